// SPDX-License-Identifier: MIT
// A normal session of each program says nothing on standard error: every message Qt would print
// there during it is caught, and there must be none. The session is a person's, at the keyboard
// through the X server: connecting, receiving, typing a line, every View option on and off,
// each dialog opened and closed, a save, Find, Clear Window and the end of the connection.
#include "client/client_window.h"
#include "mainwindow/find_box.h"
#include "server/server_fixture.h"
#include "support/modal_script.h"
#include "support/window_parts.h"
#include "support/x_input.h"
#include "view/traffic_view.h"
#include "widgets/icons.h"

#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QTcpServer>
#include <QTemporaryDir>

#include <sys/stat.h>

#include <memory>
#include <string>
#include <vector>

using namespace quay::test;

namespace {

// Every message Qt gives out while it lives, in the words it would print.
class CaughtMessages {
public:
    CaughtMessages() {
        caught_ = &lines_;
        previous_ = qInstallMessageHandler(catchMessage);
    }
    ~CaughtMessages() {
        qInstallMessageHandler(previous_);
        caught_ = nullptr;
    }
    CaughtMessages(const CaughtMessages &) = delete;
    CaughtMessages &operator=(const CaughtMessages &) = delete;

    const QStringList &lines() const { return lines_; }

private:
    static void catchMessage(QtMsgType, const QMessageLogContext &context, const QString &text) {
        if (caught_)
            *caught_ << QString::fromLatin1(context.category ? context.category : "") + u' ' + text;
    }

    static inline QStringList *caught_ = nullptr;
    QStringList lines_;
    QtMessageHandler previous_ = nullptr;
};

// The session's own runtime folder, as a desktop session gives one (private to the user);
// without one Qt warns each time it is asked for it.
class RuntimeFolder {
public:
    RuntimeFolder() : previous_(qgetenv("XDG_RUNTIME_DIR")) {
        ::chmod(QFile::encodeName(folder_.path()).constData(), 0700);
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(folder_.path()));
    }
    ~RuntimeFolder() {
        if (previous_.isEmpty())
            qunsetenv("XDG_RUNTIME_DIR");
        else
            qputenv("XDG_RUNTIME_DIR", previous_);
    }

private:
    QTemporaryDir folder_;
    QByteArray previous_;
};

// Keys that open a modal window; the steps do what the person does in it, and in each modal
// window that follows.
void inModalWindows(QWidget &window, const std::vector<QKeyCombination> &keys,
                    const std::vector<ModalScript::Step> &steps) {
    ModalScript script;
    for (const ModalScript::Step &step : steps)
        script.then(step);
    for (std::size_t i = 0; i + 1 < keys.size(); ++i)
        ASSERT_TRUE(pressKey(keys[i]));
    // Its release may go to the window it opened, and that may have closed by then.
    pressKey(keys.back());
    ASSERT_TRUE(waitUntil([&] { return script.finished(); }));
    EXPECT_FALSE(script.timedOut()) << "no window opened, or it stayed open";
    ASSERT_TRUE(activateAndWait(&window));
}

const ModalScript::Step kEscape = [](QWidget *modal) {
    ASSERT_TRUE(activateAndWait(modal));
    EXPECT_TRUE(pressKey(Qt::Key_Escape));
};

// What a person does with a connected window whose peer is on the other end.
void playSession(quay::MainWindow &window, QTcpSocket &peer, QPushButton *disconnect,
                 const QString &folder) {
    const auto parts = partsOf(window);
    const std::string arrival = "hello\r\n\x1b[1mbold\x1b[0m\x07\xff\xfb\x01 text\r\n";
    peer.write(arrival.data(), static_cast<qint64>(arrival.size()));
    ASSERT_TRUE(waitUntil([&] { return window.conversation().receivedBytes() == arrival; }));

    ASSERT_TRUE(click(parts.sendLine()->lineEdit()));
    ASSERT_TRUE(typeText(QStringLiteral("reply<CR>")));
    ASSERT_TRUE(pressKey(Qt::Key_Return));
    QByteArray got;
    ASSERT_TRUE(waitUntil([&] { return (got += peer.readAll()) == "reply\r\r\n"; }));

    for (Qt::Key option : {Qt::Key_A, Qt::Key_C, Qt::Key_H, Qt::Key_S, Qt::Key_T}) {
        for (int turn = 0; turn < 2; ++turn) {
            ASSERT_TRUE(pressKey(Qt::ALT | Qt::Key_V));
            ASSERT_TRUE(waitUntil([&] { return parts.viewMenu()->isVisible(); }));
            ASSERT_TRUE(pressKey(option));
            ASSERT_TRUE(waitUntil([&] { return !parts.viewMenu()->isVisible(); }));
        }
    }

    inModalWindows(window, {Qt::ALT | Qt::Key_V, Qt::Key_I}, {kEscape});  // Socket Information...
    inModalWindows(window, {Qt::Key_F1}, {kEscape});                     // the About box
    inModalWindows(window, {Qt::ALT | Qt::Key_F, Qt::Key_R}, {kEscape}); // Save Raw Data...
    inModalWindows(window, {Qt::ALT | Qt::Key_F, Qt::Key_F}, {kEscape}); // Send File...
    inModalWindows(window, {Qt::ALT | Qt::Key_F, Qt::Key_C}, {kEscape}); // Export Capture...
    inModalWindows(window, {Qt::ALT | Qt::Key_K, Qt::Key_R}, {kEscape}); // Send Repeatedly...
    inModalWindows(window, {Qt::ALT | Qt::Key_K, Qt::Key_P}, {kEscape}); // Send Pace...
    // File > Save... into a file, and the message that tells it was saved.
    const ModalScript::Step typeName = [&](QWidget *modal) {
        ASSERT_TRUE(activateAndWait(modal));
        auto *name = modal->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
        ASSERT_NE(name, nullptr) << modal->metaObject()->className();
        typeInto(name, folder + QStringLiteral("/saved.txt"));
        EXPECT_TRUE(pressKey(Qt::Key_Return));
    };
    const ModalScript::Step pressOk = [](QWidget *message) {
        ASSERT_TRUE(activateAndWait(message));
        EXPECT_TRUE(pressKey(Qt::Key_Return));
    };
    inModalWindows(window, {Qt::CTRL | Qt::Key_S}, {typeName, pressOk});
    EXPECT_TRUE(QFile::exists(folder + QStringLiteral("/saved.txt")));

    ASSERT_TRUE(pressKey(Qt::CTRL | Qt::Key_F));
    // The box is a window of its own: the needle is typed once it has the keyboard.
    ASSERT_TRUE(waitUntil([&] { return parts.findBox()->isVisible(); }));
    ASSERT_TRUE(activateAndWait(parts.findBox()));
    ASSERT_TRUE(typeText(QStringLiteral("text")));
    ASSERT_TRUE(pressKey(Qt::Key_F3));
    ASSERT_TRUE(waitUntil([&] { return parts.trafficView()->selLength() == 4; }));
    ASSERT_TRUE(pressKey(Qt::Key_Escape)); // the Find box closes
    ASSERT_TRUE(waitUntil([&] { return !parts.findBox()->isVisible(); }));
    ASSERT_TRUE(activateAndWait(&window));
    ASSERT_TRUE(pressKey(Qt::ALT | Qt::Key_V));
    ASSERT_TRUE(waitUntil([&] { return parts.viewMenu()->isVisible(); }));
    ASSERT_TRUE(pressKey(Qt::Key_L)); // Clear Window
    ASSERT_TRUE(waitUntil([&] { return parts.trafficView()->length() == 0; }));

    // Quaydial drops a press on Disconnect within the double-click time of Connect, as the
    // second click of a double-click; this session is quicker than any person.
    QElapsedTimer pause;
    pause.start();
    waitUntil([&] { return pause.elapsed() > QApplication::doubleClickInterval(); });
    ASSERT_TRUE(click(disconnect));
    EXPECT_TRUE(waitUntil([&] { return peer.state() == QAbstractSocket::UnconnectedState; }));
}

class QuietSession : public testing::Test {
protected:
    RuntimeFolder runtime;
    QTemporaryDir folder;
    CaughtMessages messages;
};

TEST_F(QuietSession, QuaystandSaysNothingOnStandardError) {
    quay::ServerWindow window(0, QHostAddress::LocalHost);
    window.show();
    ASSERT_TRUE(activateAndWait(&window));
    QTcpSocket peer;
    peer.connectToHost(QStringLiteral("127.0.0.1"), window.socket().localPort());
    ASSERT_TRUE(waitUntil([&] { return partsOf(window).disconnectButton()->isEnabled(); }));
    playSession(window, peer, partsOf(window).disconnectButton(), folder.path());
    EXPECT_EQ(messages.lines().join(u'\n').toStdString(), "");
}

TEST_F(QuietSession, QuaydialSaysNothingOnStandardError) {
    QTcpServer server;
    ASSERT_TRUE(server.listen(QHostAddress::LocalHost, 0));
    quay::ClientWindow window;
    window.show();
    ASSERT_TRUE(activateAndWait(&window));
    // Each box's text replaced as a person does it: selected from its start, then typed over.
    const auto typeOver = [](QLineEdit *box, const QString &text) {
        ASSERT_TRUE(click(box));
        ASSERT_TRUE(pressKey(Qt::Key_Home));
        ASSERT_TRUE(pressKey(Qt::SHIFT | Qt::Key_End));
        ASSERT_TRUE(typeText(text));
    };
    typeOver(partsOf(window).hostBox(), QStringLiteral("127.0.0.1"));
    typeOver(partsOf(window).portBox(), QString::number(server.serverPort()));
    ASSERT_TRUE(pressKey(Qt::Key_Return)); // Connect
    ASSERT_TRUE(waitUntil([&] { return server.hasPendingConnections(); }));
    std::unique_ptr<QTcpSocket> peer(server.nextPendingConnection());
    ASSERT_TRUE(waitUntil([&] { return partsOf(window).disconnectButton()->isVisible(); }));
    playSession(window, *peer, partsOf(window).disconnectButton(), folder.path());
    EXPECT_EQ(messages.lines().join(u'\n').toStdString(), "");
}

// Asked for no pixels, the window icon draws nothing, and says nothing.
TEST(QuietIcon, TheWindowIconAtNoSizeIsEmpty) {
    const CaughtMessages messages;
    const QIcon icon = quay::drawnWindowIcon();
    EXPECT_TRUE(icon.pixmap(QSize(0, 0)).isNull());
    EXPECT_TRUE(quay::windowIconImage(0).isNull());
    QPixmap canvas(8, 8);
    QPainter painter(&canvas);
    icon.paint(&painter, QRect(2, 2, 0, 0));
    EXPECT_EQ(messages.lines().join(u'\n').toStdString(), "");
}

} // namespace
