// SPDX-License-Identifier: MIT
// The send line and the Keys shortcuts as a person at the desktop uses them: every key goes
// through the X server, so the desktop's key bindings, the shortcut map and the focus decide
// what happens, and the bytes are read by a real peer on 127.0.0.1. The program runs once per
// desktop whose key bindings differ (x11, kde, gnome).
#include "client/client_window.h"
#include "network/socket_control.h"
#include "server/server_window.h"
#include "support/ports.h"
#include "support/wait.h"
#include "support/window_parts.h"
#include "support/x_input.h"
#include "view/traffic_view.h"

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QMenu>
#include <QProcess>
#include <QPushButton>
#include <QTcpServer>
#include <QTcpSocket>
#include <QtTest/QTest>

#include <gtest/gtest.h>

#include <memory>
#include <ostream>
#include <string>
#include <vector>

void PrintTo(const QString &text, std::ostream *out) { *out << '"' << text.toStdString() << '"'; }

using quay::ClientWindow;
using quay::MainWindow;
using quay::ServerWindow;
using quay::SocketControl;
using namespace quay::test;

namespace {

enum class Program { Quaystand, Quaydial };

// Where the person puts the focus before the keys: by a click, or for a button (which a click
// would press) by the keyboard.
enum class Box { SendLine, TrafficView, SendCrLfButton, PortBox, HostBox, PortField };

// One thing the person does. Typed text goes out in one burst of keys: a "\n" in it is Return,
// pressed as quickly after the key before as the X server delivers it.
struct Stroke {
    enum class Kind { Text, Key, pasted, ClickSend, ClickInto } kind;
    QString text;
    QKeyCombination key = {};
    Box box = Box::SendLine;
};

Stroke typed(const QString &text) { return {Stroke::Kind::Text, text}; }
Stroke press(QKeyCombination key) { return {Stroke::Kind::Key, {}, key}; }
Stroke pasted(const QString &text) { return {Stroke::Kind::pasted, text}; }
Stroke clickInto(Box box) { return {Stroke::Kind::ClickInto, {}, {}, box}; }
const Stroke kClickSend{Stroke::Kind::ClickSend, {}};
const Stroke kReturn = press(Qt::Key_Return);
const Stroke kKeypadEnter = press(Qt::KeypadModifier | Qt::Key_Enter);
const Stroke kUp = press(Qt::Key_Up);
const Stroke kDown = press(Qt::Key_Down);

const std::vector<Stroke> kEveryKeysShortcut = {
    press(Qt::CTRL | Qt::Key_E), press(Qt::CTRL | Qt::Key_U), press(Qt::CTRL | Qt::Key_D),
    press(Qt::CTRL | Qt::Key_R), press(Qt::CTRL | Qt::Key_L)};
constexpr char kEveryKeysTag[] = "<ESC><UP><DOWN><RIGHT><LEFT>";
constexpr char kEveryKeysBytes[] = "\x1b\x1b[A\x1b[B\x1b[C\x1b[D";

std::vector<Stroke> then(std::vector<Stroke> first, const std::vector<Stroke> &more) {
    first.insert(first.end(), more.begin(), more.end());
    return first;
}

// 40,000 characters whose end shows where a cut would fall.
QString makeLongLine() {
    QString line;
    for (int i = 0; line.size() < 40000; ++i)
        line += QString::number(i % 10);
    return line.left(39995) + QStringLiteral("[end]");
}

struct Case {
    const char *name;
    Program program;
    QStringList history; // lines sent before, oldest first
    Box focus;
    std::vector<Stroke> strokes;
    std::string wire;        // every byte the peer receives from the strokes
    QString lineAfter;       // the send line afterwards
    QStringList historyAfter; // the drop-down list afterwards, newest first
};

// The case's name stands for it in the test's name and messages.
void PrintTo(const Case &c, std::ostream *out) { *out << c.name; }

const QStringList kNoHistory;
const QStringList kThreeSent = {"one", "two", "three"};
const QStringList kThreeSentList = {"three", "two", "one"};

std::vector<Case> cases() {
    const QString longLine = makeLongLine();
    return {
        // The line goes out as typed; history comes back only when picked from the list.
        {"TypedLineWithoutHistory", Program::Quaystand, kNoHistory, Box::SendLine,
         {typed("hello"), kReturn}, "hello\r\n", "", {"hello"}},
        {"PrefixOfAHistoryLineWithEnter", Program::Quaystand, {"hello"}, Box::SendLine,
         {typed("hel"), kReturn}, "hel\r\n", "", {"hel", "hello"}},
        {"PrefixOfAHistoryLineWithSend", Program::Quaystand, {"hello"}, Box::SendLine,
         {typed("h"), kClickSend}, "h", "", {"h", "hello"}},
        {"OtherCaseOfAHistoryLine", Program::Quaystand, {"hello"}, Box::SendLine,
         {typed("HE"), kReturn}, "HE\r\n", "", {"HE", "hello"}},
        {"HistoryLineTypedInFull", Program::Quaystand, {"hello"}, Box::SendLine,
         {typed("hello"), kReturn}, "hello\r\n", "", {"hello", "hello"}},
        {"LinePickedFromTheList", Program::Quaystand, {"hello", "other"}, Box::SendLine,
         {typed("x"), press(Qt::Key_F4), press(Qt::Key_End), kReturn, kReturn}, "hello\r\n", "",
         {"hello", "other", "hello"}},
        {"QuaydialPrefixOfAHistoryLine", Program::Quaydial, {"hello"}, Box::SendLine,
         {typed("hel"), kReturn}, "hel\r\n", "", {"hel", "hello"}},

        // Typing and the Keys shortcuts with the caret in the middle of the line.
        {"TypingAtTheCaretInTheMiddle", Program::Quaystand, kNoHistory, Box::SendLine,
         {typed("ac"), press(Qt::Key_Left), typed("b"), kReturn}, "abc\r\n", "", {"abc"}},
        {"EscapeAppendsAtTheEndFromTheMiddle", Program::Quaystand, {"hello"}, Box::SendLine,
         {typed("abc"), press(Qt::Key_Left), press(Qt::Key_Left), press(Qt::CTRL | Qt::Key_E),
          kReturn},
         "abc\x1b\r\n", "", {"abc<ESC>", "hello"}},
        {"ArrowTagsAppendAtTheEndFromTheStart", Program::Quaydial, kNoHistory, Box::SendLine,
         {typed("abc"), press(Qt::Key_Home), press(Qt::CTRL | Qt::Key_U),
          press(Qt::CTRL | Qt::Key_D), kClickSend},
         "abc\x1b[A\x1b[B", "", {"abc<UP><DOWN>"}},

        // Every Keys shortcut wherever the focus is; the focused box keeps its own text.
        {"ShortcutsInTheSendLine", Program::Quaystand, kNoHistory, Box::SendLine,
         then(kEveryKeysShortcut, {kClickSend}), kEveryKeysBytes, "", {kEveryKeysTag}},
        {"ShortcutsInTheQuaydialSendLine", Program::Quaydial, kNoHistory, Box::SendLine,
         then(kEveryKeysShortcut, {kClickSend}), kEveryKeysBytes, "", {kEveryKeysTag}},
        {"ShortcutsInTheTrafficView", Program::Quaystand, kNoHistory, Box::TrafficView,
         then(kEveryKeysShortcut, {kClickSend}), kEveryKeysBytes, "", {kEveryKeysTag}},
        {"ShortcutsOnTheSendCrLfButton", Program::Quaydial, kNoHistory, Box::SendCrLfButton,
         then(kEveryKeysShortcut, {kClickSend}), kEveryKeysBytes, "", {kEveryKeysTag}},
        {"ShortcutsInTheHostBox", Program::Quaydial, kNoHistory, Box::HostBox,
         then(kEveryKeysShortcut, {kClickSend}), kEveryKeysBytes, "", {kEveryKeysTag}},
        {"ShortcutsInThePortField", Program::Quaydial, kNoHistory, Box::PortField,
         then(kEveryKeysShortcut, {kClickSend}), kEveryKeysBytes, "", {kEveryKeysTag}},
        // The port box takes keys only while no client is connected: nothing to send then.
        {"ShortcutsInThePortBox", Program::Quaystand, kNoHistory, Box::PortBox,
         kEveryKeysShortcut, "", kEveryKeysTag, {}},

        // Alt with a key that is no access key or shortcut types nothing, in the line or from
        // the view; an access key still opens its menu (Alt+K: the Keys menu, its first item
        // Escape), and Ctrl shortcuts still work.
        {"AltKeysTypeNothing", Program::Quaystand, kNoHistory, Box::SendLine,
         {typed("a"), press(Qt::ALT | Qt::Key_Z), press(Qt::ALT | Qt::Key_Q),
          press(Qt::ALT | Qt::Key_1), press(Qt::ALT | Qt::SHIFT | Qt::Key_Z), typed("b"), kReturn},
         "ab\r\n", "", {"ab"}},
        {"AltKeysFromTheViewTypeNothing", Program::Quaydial, kNoHistory, Box::TrafficView,
         {press(Qt::ALT | Qt::Key_Z), press(Qt::ALT | Qt::Key_2), typed("b"), kReturn}, "b\r\n", "",
         {"b"}},
        {"AnAccessKeyStillOpensItsMenu", Program::Quaydial, kNoHistory, Box::SendLine,
         {typed("a"), press(Qt::ALT | Qt::Key_K), kReturn, press(Qt::CTRL | Qt::Key_U), kClickSend},
         "a\x1b\x1b[A", "", {"a<ESC><UP>"}},

        // The keypad's Enter is Return; its digits type digits.
        {"KeypadEnterInTheSendLine", Program::Quaystand, kNoHistory, Box::SendLine,
         {typed("kp"), kKeypadEnter}, "kp\r\n", "", {"kp"}},
        {"KeypadDigitsAndEnterInTheQuaydialSendLine", Program::Quaydial, kNoHistory,
         Box::SendLine,
         {press(Qt::KeypadModifier | Qt::Key_4), press(Qt::KeypadModifier | Qt::Key_2),
          kKeypadEnter},
         "42\r\n", "", {"42"}},
        {"KeypadEnterOnAnEmptyLine", Program::Quaydial, {"x"}, Box::SendLine, {kKeypadEnter},
         "\r\n", "", {"", "x"}},

        // A long pasted line is kept whole, and a Keys tag still lands at its end.
        {"PastedLineOf40000Characters", Program::Quaystand, kNoHistory, Box::SendLine,
         {pasted(longLine), press(Qt::CTRL | Qt::Key_E), kClickSend},
         longLine.toStdString() + "\x1b", "", {longLine + "<ESC>"}},

        // A printable key pressed in the traffic view lands at the end of the send line, which
        // takes the focus: the rest of the typing follows it there, and Enter sends.
        {"TypingInTheViewThenEnter", Program::Quaystand, kNoHistory, Box::TrafficView,
         {typed("reply"), kReturn}, "reply\r\n", "", {"reply"}},
        {"QuaydialTypingInTheViewThenKeypadEnter", Program::Quaydial, kNoHistory,
         Box::TrafficView, {typed("Re: 2 + 2 ~ {4}"), kKeypadEnter}, "Re: 2 + 2 ~ {4}\r\n", "",
         {"Re: 2 + 2 ~ {4}"}},
        {"TypingInTheViewGoesBehindTheSendLinesText", Program::Quaystand, kNoHistory,
         Box::SendLine,
         {typed("ab"), press(Qt::Key_Home), clickInto(Box::TrafficView), typed("cd"), kReturn},
         "abcd\r\n", "", {"abcd"}},

        // Pasted control characters show as the tags that send them, and send the same bytes.
        {"PastedCrLfShowsAsTags", Program::Quaystand, kNoHistory, Box::SendLine,
         {pasted("one\r\ntwo\tthree\x1b[A")}, "", "one<CR><LF>two<TAB>three<ESC>[A", {}},
        {"PastedCrLfSendsItsBytes", Program::Quaydial, kNoHistory, Box::SendLine,
         {pasted("one\r\ntwo\tthree\x1b[A"), kClickSend}, "one\r\ntwo\tthree\x1b[A", "",
         {"one<CR><LF>two<TAB>three<ESC>[A"}},
        {"PastedCrLfInTheMiddleLeavesTheCaretBehindIt", Program::Quaystand, kNoHistory,
         Box::SendLine, {typed("ab"), press(Qt::Key_Left), pasted("\r\n"), typed("x"), kReturn},
         "a\r\nxb\r\n", "", {"a<CR><LF>xb"}},
        // Blanks and tabs inside a numeric tag are read past: the tab's tag must keep that.
        {"PastedTabInsideANumericTag", Program::Quaystand, kNoHistory, Box::SendLine,
         {pasted("<CHR(\t65)>"), kClickSend}, "A", "", {"<CHR(<TAB>65)>"}},
        {"PastedC1ControlCharacter", Program::Quaystand, kNoHistory, Box::SendLine,
         {pasted(QStringLiteral("x\u0085y")), kClickSend}, "x\x85y", "", {"x<CHR(133)>y"}},

        // Up and Down walk the history as a shell does: Up the line sent last, then the ones
        // before; Down back, and past the newest to the text being typed.
        {"UpRecallsTheLineSentLast", Program::Quaystand, kThreeSent, Box::SendLine, {kUp}, "",
         "three", kThreeSentList},
        {"UpTwiceThenEnterSendsTheLineBefore", Program::Quaystand, kThreeSent, Box::SendLine,
         {kUp, kUp, kReturn}, "two\r\n", "", {"two", "three", "two", "one"}},
        {"UpStopsAtTheOldestLine", Program::Quaydial, kThreeSent, Box::SendLine,
         {kUp, kUp, kUp, kUp, kClickSend}, "one", "", {"one", "three", "two", "one"}},
        {"DownPastTheNewestGivesBackTheTypedText", Program::Quaystand, kThreeSent,
         Box::SendLine, {typed("dra"), kUp, kUp, kDown, kDown, kDown, typed("ft"), kReturn},
         "draft\r\n", "", {"draft", "three", "two", "one"}},
        {"DownAfterUpThenEnter", Program::Quaydial, kThreeSent, Box::SendLine,
         {kUp, kUp, kUp, kDown, kKeypadEnter}, "two\r\n", "", {"two", "three", "two", "one"}},
        {"EditingARecalledLineKeepsTheEdit", Program::Quaystand, kThreeSent, Box::SendLine,
         {kUp, typed("x"), kUp, kDown}, "", "threex", kThreeSentList},
        {"DownFromALinePickedFromTheList", Program::Quaystand, kThreeSent, Box::SendLine,
         {press(Qt::Key_F4), press(Qt::Key_End), kReturn, kDown, kReturn}, "two\r\n", "",
         {"two", "three", "two", "one"}},

        // Keys typed while a send is under way act after it, on the emptied line.
        {"ThreeQuickEnters", Program::Quaystand, kNoHistory, Box::SendLine,
         {typed("abc\n\n\n")}, "abc\r\n\r\n\r\n", "", {"", "", "abc"}},
        {"QuaydialThreeQuickEnters", Program::Quaydial, kNoHistory, Box::SendLine,
         {typed("abc\n\n\n")}, "abc\r\n\r\n\r\n", "", {"", "", "abc"}},
        {"TypingOnRightAfterEnter", Program::Quaystand, kNoHistory, Box::SendLine,
         {typed("abc\nxyz")}, "abc\r\n", "xyz", {"abc"}},
    };
}

// One program's window, active, and (unless only its port box is under test) connected to a
// real peer on 127.0.0.1.
class Session {
public:
    Session(Program program, bool connect) {
        if (program == Program::Quaystand) {
            auto *server = new ServerWindow(0, QHostAddress::LocalHost);
            window.reset(server);
            portBox = partsOf(*server).listenPortBox();
        } else {
            auto *client = new ClientWindow;
            window.reset(client);
            hostBox = partsOf(*client).hostBox();
            portField = partsOf(*client).portBox();
        }
        window->show();
        started = activateAndWait(window.get());
        if (started && connect)
            started = connectProgram(program);
    }

    testing::AssertionResult connectProgram(Program program) {
        if (program == Program::Quaystand) {
            peer = std::make_unique<QTcpSocket>();
            peer->connectToHost(QStringLiteral("127.0.0.1"), window->socket().localPort());
        } else {
            if (!listener.listen(QHostAddress::LocalHost, 0))
                return testing::AssertionFailure() << "no listener";
            hostBox->setText(QStringLiteral("127.0.0.1"));
            portField->setText(QString::number(listener.serverPort()));
            partsOf(static_cast<ClientWindow &>(*window)).connectButton()->click();
            if (!waitUntil([&] { return listener.hasPendingConnections(); }))
                return testing::AssertionFailure() << "the client did not connect";
            peer.reset(listener.nextPendingConnection());
            peer->setParent(nullptr);
        }
        if (!waitUntil([&] {
                return window->socket().state() == SocketControl::Connected
                       && peer->state() == QAbstractSocket::ConnectedState
                       && partsOf(*window).sendCrLfButton()->isEnabled();
            }))
            return testing::AssertionFailure() << "no connection";
        return testing::AssertionSuccess();
    }

    // What the peer receives up to a mark the window sends after everything else.
    std::string receivedUpToMark() {
        constexpr char kMark = '\x7f';
        window->socket().sendData(std::string(1, kMark));
        std::string received;
        waitUntil([&] {
            received += peer->readAll().toStdString();
            return !received.empty() && received.back() == kMark;
        }, 10000);
        if (!received.empty() && received.back() == kMark)
            received.pop_back();
        return received;
    }

    QWidget *focus(Box box) const {
        switch (box) {
        case Box::SendLine: return partsOf(*window).sendLine()->lineEdit();
        case Box::TrafficView: return partsOf(*window).trafficView();
        case Box::SendCrLfButton: return partsOf(*window).sendCrLfButton();
        case Box::PortBox: return portBox;
        case Box::HostBox: return hostBox;
        case Box::PortField: return portField;
        }
        return nullptr;
    }

    QStringList history() const {
        QStringList items;
        for (int i = 0; i < partsOf(*window).sendLine()->count(); ++i)
            items << partsOf(*window).sendLine()->itemText(i);
        return items;
    }

    std::unique_ptr<MainWindow> window;
    QLineEdit *portBox = nullptr;
    QLineEdit *hostBox = nullptr;
    QLineEdit *portField = nullptr;
    QTcpServer listener;
    std::unique_ptr<QTcpSocket> peer;
    testing::AssertionResult started = testing::AssertionFailure();
};

testing::AssertionResult perform(Session &session, const Stroke &stroke) {
    switch (stroke.kind) {
    case Stroke::Kind::Text: return typeText(stroke.text);
    case Stroke::Kind::Key: return pressKey(stroke.key);
    case Stroke::Kind::pasted: return pasteText(stroke.text);
    case Stroke::Kind::ClickSend: return click(partsOf(*session.window).sendButton());
    case Stroke::Kind::ClickInto: return click(session.focus(stroke.box));
    }
    return testing::AssertionFailure();
}

class SendLineKeys : public testing::TestWithParam<Case> {};

TEST_P(SendLineKeys, BytesOnTheWire) {
    const Case &c = GetParam();
    const bool connect = c.focus != Box::PortBox;
    Session session(c.program, connect);
    ASSERT_TRUE(session.started);
    MainWindow &window = *session.window;

    std::string historyBytes;
    for (const QString &line : c.history) {
        partsOf(window).sendLine()->setEditText(line);
        partsOf(window).sendCrLfButton()->click();
        historyBytes += line.toStdString() + "\r\n";
    }
    if (connect) {
        ASSERT_EQ(session.receivedUpToMark(), historyBytes);
    }

    QWidget *focus = session.focus(c.focus);
    ASSERT_NE(focus, nullptr);
    if (c.focus == Box::SendCrLfButton)
        focus->setFocus(Qt::TabFocusReason);
    else
        ASSERT_TRUE(click(focus));
    // The send line's combo box holds the focus for its line edit.
    QWidget *owner = c.focus == Box::SendLine ? partsOf(window).sendLine() : focus;
    ASSERT_TRUE(waitUntil([&] { return QApplication::focusWidget() == owner; }));
    auto *box = qobject_cast<QLineEdit *>(focus);
    const QString boxText = box ? box->text() : QString();

    for (const Stroke &stroke : c.strokes)
        ASSERT_TRUE(perform(session, stroke));

    if (connect) {
        const std::string received = session.receivedUpToMark();
        EXPECT_EQ(received.size(), c.wire.size());
        EXPECT_TRUE(received == c.wire) << "received: " << received.substr(0, 200);
    }
    EXPECT_EQ(partsOf(window).sendLine()->currentText(), c.lineAfter);
    EXPECT_EQ(session.history(), c.historyAfter);
    if (box != nullptr && box != partsOf(window).sendLine()->lineEdit()) {
        EXPECT_EQ(box->text(), boxText) << "the focused box's own text changed";
    }
}

INSTANTIATE_TEST_SUITE_P(AsTyped, SendLineKeys, testing::ValuesIn(cases()),
                         [](const testing::TestParamInfo<Case> &info) {
                             return std::string(info.param.name);
                         });

// The keypad's Enter presses the default button of the box it is pressed in, as Return does.
TEST(KeypadEnter, AppliesANewPortFromThePortBox) {
    Session session(Program::Quaystand, false);
    ASSERT_TRUE(session.started);
    auto &server = static_cast<ServerWindow &>(*session.window);
    const ReservedEvenPort reserved;
    const quint16 newPort = reserved.port();
    ASSERT_TRUE(click(partsOf(server).listenPortBox()));
    ASSERT_TRUE(pressKey(Qt::Key_End));
    for (int i = 0; i < 6; ++i)
        ASSERT_TRUE(pressKey(Qt::Key_Backspace));
    ASSERT_TRUE(typeText(QString::number(newPort)));
    EXPECT_EQ(server.defaultButton(), partsOf(server).applyButton());
    ASSERT_TRUE(pressKey(Qt::KeypadModifier | Qt::Key_Enter));
    EXPECT_TRUE(waitUntil([&] {
        return server.socket().state() == SocketControl::Listening
               && server.socket().localPort() == newPort;
    }));
}

TEST(KeypadEnter, ConnectsFromTheHostBoxAndThePortField) {
    for (Box box : {Box::HostBox, Box::PortField}) {
        SCOPED_TRACE(box == Box::HostBox ? "host box" : "port field");
        Session session(Program::Quaydial, false);
        ASSERT_TRUE(session.started);
        QTcpServer listener;
        ASSERT_TRUE(listener.listen(QHostAddress::LocalHost, 0));
        session.hostBox->setText(QStringLiteral("127.0.0.1"));
        session.portField->setText(QString::number(listener.serverPort()));
        ASSERT_TRUE(click(session.focus(box)));
        ASSERT_TRUE(pressKey(Qt::KeypadModifier | Qt::Key_Enter));
        EXPECT_TRUE(waitUntil([&] { return listener.hasPendingConnections(); }));
    }
}

// The keyboard layout of the test's own X server while it lives; the server's first one, US,
// afterwards.
class KeyboardLayout {
public:
    explicit KeyboardLayout(const QString &name) : taken_(use(name)) {}
    ~KeyboardLayout() { use(QStringLiteral("us")); }
    KeyboardLayout(const KeyboardLayout &) = delete;
    KeyboardLayout &operator=(const KeyboardLayout &) = delete;
    bool taken() const { return taken_; }

private:
    static bool use(const QString &name) {
        QProcess layout;
        layout.start(QStringLiteral("setxkbmap"), {QStringLiteral("-layout"), name});
        return layout.waitForFinished(10000) && layout.exitStatus() == QProcess::NormalExit
            && layout.exitCode() == 0;
    }

    bool taken_;
};

// On a German layout the third level's characters are typed with AltGr, which is no Alt: they
// go out as typed, while Alt with the same keys types nothing.
TEST(AltGr, TypesTheThirdLevelOfAGermanLayout) {
    const KeyboardLayout german(QStringLiteral("de"));
    ASSERT_TRUE(german.taken());
    Session session(Program::Quaystand, true);
    ASSERT_TRUE(session.started);
    MainWindow &window = *session.window;
    ASSERT_TRUE(click(partsOf(window).sendLine()->lineEdit()));
    const QString thirdLevel = QStringLiteral("@{[]}\\~|");
    for (const QChar c : thirdLevel)
        ASSERT_TRUE(typeText(c)) << "the layout did not take: no AltGr key types " << QString(c).toStdString();
    ASSERT_TRUE(pressKey(Qt::ALT | Qt::Key_Q));
    ASSERT_TRUE(pressKey(Qt::ALT | Qt::Key_7));
    EXPECT_EQ(partsOf(window).sendLine()->currentText(), thirdLevel);
    ASSERT_TRUE(pressKey(Qt::Key_Return));
    EXPECT_EQ(session.receivedUpToMark(), thirdLevel.toStdString() + "\r\n");
}

// The menu bar takes Enter itself: with the keyboard in it, Enter opens the menu and sends nothing.
TEST(Enter, OnTheMenuBarOpensItsMenuAndSendsNothing) {
    Session session(Program::Quaystand, true);
    ASSERT_TRUE(session.started);
    MainWindow &window = *session.window;
    ASSERT_TRUE(click(partsOf(window).sendLine()->lineEdit()));
    ASSERT_TRUE(typeText(QStringLiteral("x")));
    ASSERT_TRUE(pressKey(Qt::Key_Alt));
    ASSERT_TRUE(pressKey(Qt::Key_Return));
    EXPECT_TRUE(waitUntil([&] { return partsOf(window).fileMenu()->isVisible(); }));
    ASSERT_TRUE(pressKey(Qt::Key_Escape));
    EXPECT_EQ(session.receivedUpToMark(), "");
    EXPECT_EQ(partsOf(window).sendLine()->currentText(), "x");
}

} // namespace
