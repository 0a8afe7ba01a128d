// SPDX-License-Identifier: MIT
// Keys > Send Repeatedly...: the send line's text sent again and again to a real peer, with its
// counter, while the window goes on answering; Esc in the send line or Stop ends it.
#include "mainwindow/repeated_send.h"
#include "mainwindow/repeated_send_command.h"
#include "client/client_fixture.h"
#include "server/server_fixture.h"
#include "support/modal_script.h"
#include "support/window_parts.h"
#include "tools/sending_dialogs.h"

#include <QAbstractSpinBox>
#include <QAccessible>
#include <QAction>
#include <QComboBox>
#include <QMenu>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <map>
#include <string>

using namespace quay::test;

namespace {

// Watches the event loop turn: a precise timer that should tick every millisecond, and the
// longest the loop went without ticking it.
class LoopWatch {
public:
    LoopWatch() {
        timer_.setTimerType(Qt::PreciseTimer);
        QObject::connect(&timer_, &QTimer::timeout, [this] {
            longest_ = std::max(longest_, since_.restart());
        });
        since_.start();
        timer_.start(1);
    }

    qint64 longestGapMs() const { return std::max(longest_, since_.elapsed()); }

private:
    QTimer timer_;
    QElapsedTimer since_;
    qint64 longest_ = 0;
};

class RepeatedSendTest : public ServerWindowTest {
protected:
    QAction *repeatAction() const {
        return window->findChild<QAction *>(QStringLiteral("mnuKeysSendRepeatedly"));
    }
    QLabel *runningLabel() const {
        return window->findChild<QLabel *>(QStringLiteral("lblRepeating"));
    }
    QPushButton *stopButton() const {
        return window->findChild<QPushButton *>(QStringLiteral("cmdStopRepeating"));
    }
    bool running() const { return window->repeatedSend().isRunning(); }

    // Types the line, chooses Keys > Send Repeatedly... and answers its dialog.
    void startRepeat(const QString &line, const RepeatAnswers &answers) {
        partsOf(*window).sendLine()->setEditText(line);
        ModalScript script;
        script.then(answerRepeatDialog(answers));
        repeatAction()->trigger();
        ASSERT_TRUE(waitUntil([&] { return script.finished(); }));
        ASSERT_EQ(script.unexpected(), QStringList());
    }

    // What the peer has read so far, added to received.
    static void readInto(QTcpSocket &peer, std::string &received) {
        received += peer.readAll().toStdString();
    }
};

std::string numberedLines(const std::string &prefix, int first, int last) {
    std::string lines;
    for (int n = first; n <= last; ++n)
        lines += prefix + std::to_string(n) + "\r\n";
    return lines;
}

TEST_F(RepeatedSendTest, KeysMenuOffersItBesideTheTags) {
    ASSERT_NE(repeatAction(), nullptr);
    EXPECT_EQ(repeatAction()->text(), QStringLiteral("Send &Repeatedly..."));
    EXPECT_TRUE(partsOf(*window).keysMenu()->actions().contains(repeatAction()));
    EXPECT_TRUE(runningLabel()->isHidden());
    EXPECT_TRUE(stopButton()->isHidden());
}

// A thousand lines at a millisecond: each arrives once, in order, with its number; the window's
// event loop turns all the while; the record and Show Sent Data hold each send as Send's are.
TEST_F(RepeatedSendTest, AThousandLinesAtAMillisecondArriveInOrderWhileTheWindowAnswers) {
    auto peer = connectPeer();
    partsOf(*window).showSentDataAction()->trigger();
    startRepeat(QStringLiteral("line <COUNT>"), {.intervalMs = 1, .times = 1000});
    const LoopWatch watch;
    EXPECT_TRUE(running());
    EXPECT_TRUE(waitUntil([&] { return runningLabel()->isVisible(); }));
    EXPECT_TRUE(runningLabel()->text().startsWith(QStringLiteral("Repeating ")))
        << runningLabel()->text().toStdString();
    EXPECT_TRUE(stopButton()->isVisible());

    const std::string expected = numberedLines("line ", 1, 1000);
    std::string received;
    ASSERT_TRUE(waitUntil(
        [&] {
            readInto(*peer, received);
            return received.size() >= expected.size() && !running();
        },
        30000));
    // Only a window that stops answering shows here: a loaded or sanitized machine stalls the
    // loop for tens of milliseconds by itself, so the frame-time figure is left to benchmarks.
    EXPECT_LT(watch.longestGapMs(), 1000) << "the event loop stood still that long";
    EXPECT_EQ(received, expected);
    EXPECT_EQ(window->repeatedSend().repeat().sentCount(), 1000u);
    EXPECT_TRUE(waitUntil([&] { return runningLabel()->isHidden() && stopButton()->isHidden(); }));
    EXPECT_EQ(partsOf(*window).sendLine()->currentText(), QStringLiteral("line <COUNT>"))
        << "the line that was repeated stays for another go";
    EXPECT_TRUE(waitUntil([&] { return window->conversation().sentBytes() == expected; }))
        << "the record holds other bytes than those sent";
    EXPECT_EQ(errorLogLineCount(), 0);
}

struct StopCase {
    const char *name;
    bool byEscape; // Esc in the send line, or else the header band's Stop
};

void PrintTo(const StopCase &c, std::ostream *out) { *out << c.name; }

class RepeatStopTest : public RepeatedSendTest, public testing::WithParamInterface<StopCase> {};

// A repeat until stopped stops at the key or the click: nothing more goes out, and the lines
// that went are whole and numbered from 1.
TEST_P(RepeatStopTest, StopsAtOnce) {
    auto peer = connectPeer();
    startRepeat(QStringLiteral("n=<COUNT>"), {.intervalMs = 1, .times = 0});
    std::string received;
    ASSERT_TRUE(waitUntil([&] {
        readInto(*peer, received);
        return received.size() > 200;
    }));
    ASSERT_TRUE(running());
    if (GetParam().byEscape) {
        // As a user back from the dialog: the window active, the caret in the send line.
        ASSERT_TRUE(activateAndWait(window.get()));
        ASSERT_TRUE(click(partsOf(*window).sendLine()->lineEdit()));
        ASSERT_TRUE(waitUntil([&] { return partsOf(*window).sendLine()->hasFocus(); }));
        ASSERT_TRUE(pressKey(Qt::Key_Escape));
    } else {
        ASSERT_TRUE(click(stopButton()));
    }
    EXPECT_FALSE(running());
    const auto sent = static_cast<int>(window->repeatedSend().repeat().sentCount());
    const std::string expected = numberedLines("n=", 1, sent);
    EXPECT_TRUE(waitUntil([&] {
        readInto(*peer, received);
        return received.size() >= expected.size();
    }));
    // Whatever else was to come would come within a few turns of the loop.
    EXPECT_FALSE(waitUntil(
        [&] {
            readInto(*peer, received);
            return received.size() > expected.size();
        },
        300))
        << "sends went on after the stop";
    EXPECT_EQ(received, expected);
    EXPECT_TRUE(runningLabel()->isHidden());
    EXPECT_EQ(partsOf(*window).sendLine()->currentText(), QStringLiteral("n=<COUNT>"))
        << "Esc left the line as it was";
}

INSTANTIATE_TEST_SUITE_P(Ways, RepeatStopTest,
                         testing::Values(StopCase{"Escape", true}, StopCase{"StopButton", false}),
                         [](const testing::TestParamInfo<StopCase> &info) {
                             return std::string(info.param.name);
                         });

// The peer going away ends the repeat quietly: the connection's end is no failure of a send.
TEST_F(RepeatedSendTest, EndsWithItsConnection) {
    auto peer = connectPeer();
    startRepeat(QStringLiteral("beat"), {.intervalMs = 5, .times = 0, .count = false});
    ASSERT_TRUE(waitUntil([&] { return peer->bytesAvailable() > 0; }));
    peer->abort();
    EXPECT_TRUE(waitUntil([&] { return !running() && isListeningAgain(); }));
    EXPECT_TRUE(runningLabel()->isHidden());
    EXPECT_EQ(errorLogLineCount(), 0);
}

// Each control of the two dialogs, by object name: the accessible name it has.
std::map<QString, QString> accessibleNamesIn(QWidget &dialog) {
    std::map<QString, QString> names;
    for (QWidget *widget : dialog.findChildren<QWidget *>()) {
        const bool control = qobject_cast<QAbstractButton *>(widget) != nullptr
                             || qobject_cast<QAbstractSpinBox *>(widget) != nullptr;
        if (!control || widget->objectName().startsWith(QLatin1String("qt_")))
            continue;
        QAccessibleInterface *accessible = QAccessible::queryAccessibleInterface(widget);
        names[widget->objectName()] = accessible ? accessible->text(QAccessible::Name) : QString();
    }
    return names;
}

// The dialogs' controls are named by their captions, the access letters left out; Cancel closes
// each without a change.
TEST_F(RepeatedSendTest, DialogControlsAreNamedByTheirCaptions) {
    auto peer = connectPeer();
    std::map<QString, QString> repeatNames;
    std::map<QString, QString> paceNames;
    const auto cancelAfter = [](std::map<QString, QString> *names, const char *cancel) {
        return [names, cancel](QWidget *modal) {
            *names = accessibleNamesIn(*modal);
            modal->findChild<QPushButton *>(QLatin1String(cancel))->click();
        };
    };
    ModalScript script;
    script.then(cancelAfter(&repeatNames, "cmdRepeatCancel"))
        .then(cancelAfter(&paceNames, "cmdPaceCancel"));
    repeatAction()->trigger();
    window->findChild<QAction *>(QStringLiteral("mnuKeysSendPace"))->trigger();
    ASSERT_TRUE(waitUntil([&] { return script.finished(); }));
    EXPECT_EQ(script.unexpected(), QStringList());
    EXPECT_FALSE(running());
    EXPECT_EQ(repeatNames, (std::map<QString, QString>{
                               {"txtRepeatInterval", "Every (ms):"},
                               {"txtRepeatTimes", "Times:"},
                               {"chkRepeatUntilStopped", "Until stopped (Esc in the send line)"},
                               {"chkRepeatCount", "<COUNT> sends the number of the send, from 1"},
                               {"chkRepeatCrLf", "Add Enter's line ending to each send"},
                               {"cmdRepeatStart", "Start"},
                               {"cmdRepeatCancel", "Cancel"},
                           }));
    EXPECT_EQ(paceNames, (std::map<QString, QString>{
                             {"optPaceOff", "Everything at once (no pace)"},
                             {"optPaceBytes", "Pause after every N bytes"},
                             {"optPaceLines", "Pause after each line (LF)"},
                             {"txtPaceBytes", "N:"},
                             {"txtPaceDelay", "Pause (ms):"},
                             {"cmdPaceOk", "OK"},
                             {"cmdPaceCancel", "Cancel"},
                         }));
    EXPECT_FALSE(window->findChild<QAction *>(QStringLiteral("mnuKeysSendPace"))->isChecked());
}

// The other visible controls of the header band that the part lies over, by object name.
QStringList controlsUnder(const QWidget &part) {
    QStringList under;
    for (QWidget *control : part.parentWidget()->findChildren<QWidget *>(Qt::FindDirectChildrenOnly)) {
        if (control != &part && control->isVisible()
            && control->objectName() != QLatin1String("shpHeader")
            && control->geometry().intersects(part.geometry()))
            under << control->objectName();
    }
    return under;
}

// While a repeat runs, its label and Stop stand in the header band of either window, over none
// of its other controls; Stop ends the repeat.
void expectRepeatShownInTheHeader(quay::MainWindow &window) {
    auto *label = window.findChild<QLabel *>(QStringLiteral("lblRepeating"));
    auto *stop = window.findChild<QPushButton *>(QStringLiteral("cmdStopRepeating"));
    partsOf(window).sendLine()->setEditText(QStringLiteral("beat"));
    ModalScript script;
    script.then(answerRepeatDialog({.intervalMs = 20, .times = 0}));
    window.findChild<QAction *>(QStringLiteral("mnuKeysSendRepeatedly"))->trigger();
    ASSERT_TRUE(waitUntil([&] { return script.finished(); }));
    ASSERT_TRUE(waitUntil([&] { return label->isVisible() && stop->isVisible(); }));
    EXPECT_LE(label->geometry().bottom(), 40);
    EXPECT_LE(stop->geometry().bottom(), 40);
    EXPECT_EQ(controlsUnder(*label), QStringList());
    EXPECT_EQ(controlsUnder(*stop), QStringList());
    ASSERT_TRUE(click(stop));
    EXPECT_FALSE(window.repeatedSend().isRunning());
    EXPECT_TRUE(label->isHidden() && stop->isHidden());
}

TEST_F(RepeatedSendTest, ServerHeaderBandShowsTheRepeat) {
    auto peer = connectPeer();
    expectRepeatShownInTheHeader(*window);
}

TEST_F(ClientWindowTest, ClientHeaderBandShowsTheRepeat) {
    QTcpServer server;
    ASSERT_TRUE(server.listen(QHostAddress::LocalHost, 0));
    std::unique_ptr<QTcpSocket> peer(connectTo(server));
    ASSERT_NE(peer, nullptr);
    ASSERT_TRUE(waitUntil([&] { return showsConnectedFace(); }));
    expectRepeatShownInTheHeader(*window);
    EXPECT_TRUE(waitUntil([&] { return peer->bytesAvailable() >= 6; }));
    EXPECT_TRUE(peer->readAll().startsWith("beat\r\n"));
}

// Without a connection there is nothing to repeat over: the user is told, no dialog opens.
TEST_F(RepeatedSendTest, WithoutAConnectionSaysSo) {
    ModalScript script;
    ShownMessage refusal;
    script.then(answerMessageBox(&refusal));
    repeatAction()->trigger();
    ASSERT_TRUE(waitUntil([&] { return script.finished(); }));
    EXPECT_EQ(refusal.title, QStringLiteral("Send Repeatedly"));
    EXPECT_EQ(refusal.text, QStringLiteral("There is no connection to send over."));
    EXPECT_FALSE(running());
}

} // namespace
