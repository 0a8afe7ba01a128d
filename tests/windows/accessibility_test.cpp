// SPDX-License-Identifier: MIT
// What a screen reader finds in the main windows: the traffic view's text after a known
// arrival, the status lamp's state in words, and a name on every control a user can reach.
#include "client/client_window.h"
#include "server/server_fixture.h"
#include "support/window_parts.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>

#include <map>
#include <ostream>

void PrintTo(const QString &text, std::ostream *out) { *out << '"' << text.toStdString() << '"'; }

using namespace quay::test;

namespace {

QAccessibleInterface *accessibleOf(QObject *object) {
    QAccessibleInterface *accessible = QAccessible::queryAccessibleInterface(object);
    EXPECT_NE(accessible, nullptr) << object->objectName().toStdString();
    return accessible;
}

TEST_F(ServerWindowTest, TrafficViewReadsTheReceivedLinesAsTheyAreShown) {
    auto peer = connectPeer();
    peerSends(*peer, "Hi\r\nlogin: \xff\xfb\x01");
    ASSERT_TRUE(waitUntil([&] { return partsOf(*window).trafficView()->length() > 0; }));
    QAccessibleInterface *accessible = accessibleOf(partsOf(*window).trafficView());
    ASSERT_NE(accessible, nullptr);
    EXPECT_EQ(accessible->role(), QAccessible::Terminal);
    QAccessibleTextInterface *text = accessible->textInterface();
    ASSERT_NE(text, nullptr);

    const QString shown = QStringLiteral("HiCHR(13)CHR(10)\r\nlogin: CHR(255)CHR(251)CHR(1)");
    EXPECT_EQ(text->characterCount(), shown.size());
    EXPECT_EQ(text->text(0, text->characterCount()), shown);
    int start = -1, end = -1;
    EXPECT_EQ(text->textAtOffset(0, QAccessible::LineBoundary, &start, &end),
              QStringLiteral("HiCHR(13)CHR(10)\r\n"));
    EXPECT_EQ(text->textAfterOffset(0, QAccessible::LineBoundary, &start, &end),
              QStringLiteral("login: CHR(255)CHR(251)CHR(1)"));
    EXPECT_EQ(start, 18);
    // The pipeline leaves the caret at the end, after the last arrival.
    EXPECT_EQ(text->cursorPosition(), shown.size());
    EXPECT_EQ(text->selectionCount(), 0);
    // The markers are told apart from the text by their colour, and are words of their own.
    EXPECT_EQ(text->attributes(0, &start, &end), QStringLiteral("color:rgb(224,224,224);"));
    EXPECT_EQ(end, 2);
    EXPECT_EQ(text->attributes(2, &start, &end), QStringLiteral("color:rgb(128,128,128);"));
    EXPECT_EQ(start, 2);
    EXPECT_EQ(end, 16);
    EXPECT_EQ(text->textAtOffset(1, QAccessible::WordBoundary, &start, &end), QStringLiteral("Hi"));
    EXPECT_EQ(text->textAtOffset(2, QAccessible::WordBoundary, &start, &end), QStringLiteral("CHR(13)"));
    EXPECT_EQ(text->textAfterOffset(2, QAccessible::WordBoundary, &start, &end), QStringLiteral("CHR(10)"));
    EXPECT_EQ(text->textAtOffset(20, QAccessible::WordBoundary, &start, &end), QStringLiteral("login"));
}

TEST_F(ServerWindowTest, StatusLampSaysWhetherAClientIsConnected) {
    QAccessibleInterface *lamp = accessibleOf(partsOf(*window).statusLamp());
    ASSERT_NE(lamp, nullptr);
    // A status indicator, not a filler: screen readers read its changes as news.
    EXPECT_EQ(lamp->role(), QAccessible::StatusBar);
    EXPECT_EQ(lamp->text(QAccessible::Name), QStringLiteral("Not connected"));
    EXPECT_TRUE(lamp->text(QAccessible::Description).contains(QStringLiteral("green")));
    auto peer = connectPeer();
    EXPECT_EQ(lamp->text(QAccessible::Name), QStringLiteral("Connected"));
    peer->disconnectFromHost();
    ASSERT_TRUE(waitUntil([&] { return isListeningAgain(); }));
    EXPECT_EQ(lamp->text(QAccessible::Name), QStringLiteral("Not connected"));
}

// Every button and box of a window, and the socket picture, by object name: the accessible
// name it must have.
void expectAccessibleNames(QWidget &window, const std::map<QString, QString> &expected) {
    std::map<QString, QString> found;
    for (QWidget *widget : window.findChildren<QWidget *>()) {
        const bool control = qobject_cast<QAbstractButton *>(widget) || qobject_cast<QComboBox *>(widget)
            || qobject_cast<QLineEdit *>(widget)
            || widget->objectName() == QLatin1String("imgSocketInformation");
        // Qt's own pieces (the menu bar's overflow button) are named by Qt.
        if (!control || widget->objectName().startsWith(QLatin1String("qt_")))
            continue;
        QAccessibleInterface *accessible = accessibleOf(widget);
        ASSERT_NE(accessible, nullptr);
        found[widget->objectName()] = accessible->text(QAccessible::Name);
    }
    EXPECT_EQ(found, expected);
}

TEST_F(ServerWindowTest, EveryControlHasANameFromItsCaptionOrToolTip) {
    expectAccessibleNames(*window, {
        {"txtServerPort", "Listen Port:"},
        {"cmdSave", "Apply"},
        {"imgSocketInformation", "Socket Information"},
        {"cmdDisconnect", "Disconnect"},
        {"cmbSend", "Enter input."},
        {"cmbSendText", "Enter input."},
        {"cmdSend", "Send"},
        {"cmdSendCRLF", "Send + CRLF"},
        // Shown in the header band while a repeated send runs.
        {"cmdStopRepeating", "Stop"},
        // The Find box (View > Find...) belongs to the window too.
        {"txtFind", "Find what:"},
        {"chkMatchCase", "Match case"},
        {"cmdFindNext", "Find Next"},
        {"cmdFindPrevious", "Find Previous"},
        {"cmdFindClose", "Close"},
    });
}

TEST(ClientWindowAccessibility, EveryControlHasANameFromItsCaptionOrToolTip) {
    quay::ClientWindow window;
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    expectAccessibleNames(window, {
        {"txtServer", "Server:"},
        {"txtPort", "Port:"},
        {"cmdConnect", "Connect"},
        {"cmdDisconnect", "Disconnect"},
        {"imgSocketInformation", "Socket Information"},
        {"cmbSend", "Enter input."},
        {"cmbSendText", "Enter input."},
        {"cmdSend", "Send"},
        {"cmdSendCRLF", "Send + CRLF"},
        // Shown in the header band while a repeated send runs.
        {"cmdStopRepeating", "Stop"},
        // The Find box (View > Find...) belongs to the window too.
        {"txtFind", "Find what:"},
        {"chkMatchCase", "Match case"},
        {"cmdFindNext", "Find Next"},
        {"cmdFindPrevious", "Find Previous"},
        {"cmdFindClose", "Close"},
    });
    QAccessibleInterface *lamp = accessibleOf(partsOf(window).statusLamp());
    ASSERT_NE(lamp, nullptr);
    EXPECT_EQ(lamp->text(QAccessible::Name), QStringLiteral("Not connected"));
}

} // namespace
