// SPDX-License-Identifier: MIT
// What a screen reader on the real accessibility bus hears of the connection's state: why an
// attempt of Quaydial's failed, read out once whatever the cause, and Quaystand's lamp telling
// that it listens again after an Apply.
#include "client/client_window.h"
#include "network/socket_control.h"
#include "server/server_window.h"
#include "support/accessibility_bus.h"
#include "support/modal_script.h"
#include "support/ports.h"
#include "support/wait.h"
#include "support/window_parts.h"
#include "support/x_input.h"
#include "widgets/shapes.h"

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTcpServer>
#include <QtTest/QTest>

#include <gtest/gtest.h>

using namespace quay::test;

namespace {

// The reader's lines that begin with prefix, each without it and without the milliseconds that
// end it: the names it heard, in order.
QStringList heardNames(ScreenReader &reader, const QString &prefix) {
    QStringList names;
    for (const QString &line : reader.linesStartingWith(prefix))
        names << line.mid(prefix.size()).section(QLatin1Char(' '), 0, -2);
    return names;
}

// The status lamp's names after each change ("name-changed status-bar <ms> <name>").
QStringList lampNews(ScreenReader &reader) {
    const QString prefix = QStringLiteral("name-changed status-bar ");
    QStringList said;
    for (const QString &line : reader.linesStartingWith(prefix))
        said << line.mid(prefix.size()).section(QLatin1Char(' '), 1);
    return said;
}

// The names of what took the focus ("focus <name> <ms>").
QStringList focusNews(ScreenReader &reader) { return heardNames(reader, QStringLiteral("focus ")); }

bool heardLamp(ScreenReader &reader, const QString &news) {
    return waitUntil([&] { return lampNews(reader).contains(news); }, 10000);
}

// Moves the focus to widget and waits until the reader has told it. The reader hears the
// program's events in order, and answers each before the next, reading names back as they are
// then: once it has told this focus, it has told everything before.
testing::AssertionResult focusAndHear(ScreenReader &reader, QWidget *widget, const QString &name) {
    widget->setFocus();
    if (!waitUntil([&] { return focusNews(reader).endsWith(name); }, 10000))
        return testing::AssertionFailure() << "the reader did not tell the focus on " << name.toStdString()
                                           << ":\n" << reader.lines().join(u'\n').toStdString();
    return testing::AssertionSuccess();
}

void expectReaderWell(ScreenReader &reader) {
    EXPECT_TRUE(reader.running());
    EXPECT_EQ(reader.linesStartingWith(QStringLiteral("failed")), QStringList());
}

// Refused, not found, out of range at once, and the same again: each reason is heard, once, as
// the line that says it takes the focus. The user types the port and presses Enter.
TEST(ClientWithReader, WhyAnAttemptFailedIsReadOutOnce) {
    ScreenReader reader;
    ASSERT_TRUE(reader.start(ScreenReader::Listening::TextAndNames)) << reader.error().toStdString();
    quay::ClientWindow window;
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    ASSERT_TRUE(activateAndWait(&window));
    const ClientWindowParts parts = partsOf(window);
    ASSERT_TRUE(heardLamp(reader, QStringLiteral("Not connected")));

    const ClosedPort nobodyListens;
    const QString closed = QString::number(nobodyListens.port());
    const struct {
        const char *kind;
        QString host, port, reason;
    } attempts[] = {
        {"refused", QStringLiteral("127.0.0.1"), closed,
         QStringLiteral("127.0.0.1 refused the connection on port %1: nothing listens there.").arg(closed)},
        {"host not found", QStringLiteral("nonexistent.invalid"), closed,
         QStringLiteral("The host \"nonexistent.invalid\" was not found.")},
        {"port 99999", QStringLiteral("localhost"), QStringLiteral("99999"),
         QStringLiteral("Port 99999 is out of range; use 1 to 65535.")},
        {"port 99999 again", QStringLiteral("localhost"), QStringLiteral("99999"),
         QStringLiteral("Port 99999 is out of range; use 1 to 65535.")},
    };
    for (const auto &attempt : attempts) {
        SCOPED_TRACE(attempt.kind);
        reader.forgetLines();
        parts.hostBox()->setText(attempt.host);
        parts.portBox()->setFocus();
        ASSERT_TRUE(waitUntil([&] { return parts.portBox()->hasFocus(); }));
        parts.portBox()->selectAll();
        ASSERT_TRUE(typeText(attempt.port));
        ASSERT_TRUE(pressKey(Qt::Key_Return));
        ASSERT_TRUE(waitUntil([&] { return window.lastAttemptFailure() == attempt.reason; }, 12000))
            << window.lastAttemptFailure().toStdString();
        EXPECT_TRUE(parts.failureLine()->isVisible());
        ASSERT_TRUE(waitUntil([&] { return focusNews(reader).contains(attempt.reason); }, 10000))
            << reader.lines().join(u'\n').toStdString();

        // Once: the focus goes on to the host box, and by then nothing has told it again.
        ASSERT_TRUE(focusAndHear(reader, parts.hostBox(), QStringLiteral("Server:")));
        EXPECT_EQ(focusNews(reader).count(attempt.reason), 1) << reader.lines().join(u'\n').toStdString();
    }
    expectReaderWell(reader);
}

// Started while its port is taken, then Apply to a free one (port 0: the system picks it): the
// lamp's name says it listens again, with an event a reader hears, and every other sign of
// "Not listening" goes.
TEST(ServerWithReader, ListeningAgainAfterApplyIsAnnounced) {
    ScreenReader reader;
    ASSERT_TRUE(reader.start(ScreenReader::Listening::TextAndNames)) << reader.error().toStdString();
    QTcpServer occupant;
    ASSERT_TRUE(occupant.listen(QHostAddress::LocalHost, 0));
    ShownMessage shown;
    ModalScript script;
    script.then(answerMessageBox(&shown));
    quay::ServerWindow window(occupant.serverPort(), QHostAddress::LocalHost);
    ASSERT_EQ(shown.text, "The server port is being used by another application.");
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    ASSERT_TRUE(activateAndWait(&window));
    const ServerWindowParts parts = partsOf(window);
    quay::StatusLamp *lamp = parts.statusLamp();
    ASSERT_EQ(lamp->accessibleName(), "Not listening");
    ASSERT_TRUE(heardLamp(reader, QStringLiteral("Not listening")));
    // What the start told is all heard before the Apply.
    ASSERT_TRUE(focusAndHear(reader, parts.applyButton(), QStringLiteral("Apply")));
    reader.forgetLines();

    ASSERT_TRUE(focusAndHear(reader, parts.listenPortBox(), QStringLiteral("Listen Port:")));
    parts.listenPortBox()->selectAll();
    ASSERT_TRUE(typeText(QStringLiteral("0")));
    ASSERT_TRUE(pressKey(Qt::Key_Return));
    // With a reader listening, Qt hands keys to the accessibility bus first: the press comes a
    // moment later.
    ASSERT_TRUE(waitUntil([&] { return window.socket().state() == quay::SocketControl::Listening; }));
    ASSERT_NE(window.socket().localPort(), 0);

    EXPECT_TRUE(heardLamp(reader, QStringLiteral("Not connected"))) << reader.lines().join(u'\n').toStdString();
    // Told once: nothing more of the lamp by the time the next focus is told.
    ASSERT_TRUE(focusAndHear(reader, parts.sendLine(), QStringLiteral("Enter input.")));
    EXPECT_EQ(lampNews(reader).join(u',').toStdString(), "Not connected");
    EXPECT_EQ(lamp->accessibleName(), "Not connected");
    EXPECT_EQ(lamp->accessibleDescription(), quay::StatusLamp::description());
    EXPECT_EQ(lamp->toolTip(), "");
    EXPECT_EQ(lamp->fillColor(), QColor::fromRgb(quay::StatusLamp::kRed));
    EXPECT_FALSE(parts.notListeningLabel()->isVisible());
    EXPECT_EQ(window.listenFailure(), "");
    expectReaderWell(reader);
}

} // namespace
