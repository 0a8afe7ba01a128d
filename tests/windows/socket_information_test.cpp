// The Socket Information dialog, opened by a double-click on the header band's picture.
#include "client/client_window.h"
#include "server/server_fixture.h"
#include "support/modal_script.h"
#include "windows/socket_information_dialog.h"

#include <QGroupBox>
#include <QLabel>
#include <QPushButton>

using quay::SocketInformationDialog;
using namespace quay::test;

namespace {

// What the dialog showed, read while it was open.
struct Shown {
    QString localIp, localHostname, localPort;
    QString remoteIp, remoteHostname, remotePort;
    QString protocol, socketHandle, socketState;
};

Shown Read(const SocketInformationDialog &dialog) {
    return {dialog.lblLocalIpValue->text(),        dialog.lblLocalHostnameValue->text(),
            dialog.lblLocalPortValue->text(),      dialog.lblRemoteIpValue->text(),
            dialog.lblRemoteHostnameValue->text(), dialog.lblRemotePortValue->text(),
            dialog.lblProtocolValue->text(),       dialog.lblSocketHandleValue->text(),
            dialog.lblSocketStateValue->text()};
}

// Double-clicks the window's socket picture and closes the dialog with the key, as a user would.
Shown OpenAndClose(quay::MainWindow &window, Qt::Key closingKey = Qt::Key_Return) {
    Shown shown;
    bool opened = false;
    ModalScript script;
    script.then([&](QWidget *modal) {
        auto *dialog = qobject_cast<SocketInformationDialog *>(modal);
        ASSERT_NE(dialog, nullptr) << modal->metaObject()->className();
        opened = true;
        shown = Read(*dialog);
        PressKey(dialog, closingKey);
    });
    QTest::mouseDClick(window.imgSocketInformation, Qt::LeftButton);
    EXPECT_TRUE(opened);
    EXPECT_TRUE(script.finished());
    EXPECT_FALSE(script.timedOut()) << "the key did not close the dialog";
    EXPECT_EQ(script.unexpected(), QStringList());
    return shown;
}

class SocketInformationTest : public ServerWindowTest {};

TEST_F(SocketInformationTest, ListeningServerShowsItsPortAndState) {
    const Shown shown = OpenAndClose(*window);
    EXPECT_EQ(shown.socketState, QStringLiteral("Listening"));
    EXPECT_EQ(shown.localPort, QString::number(port));
    EXPECT_EQ(shown.localIp, window->socket().localIP());
    EXPECT_EQ(shown.localHostname, window->socket().localHostName());
    EXPECT_EQ(shown.protocol, QStringLiteral("TCP"));
    EXPECT_EQ(shown.socketHandle, QString::number(window->socket().socketHandle()));
}

TEST_F(SocketInformationTest, ConnectedServerShowsThePeerInTheRemoteFrame) {
    auto peer = ConnectPeer();
    const Shown shown = OpenAndClose(*window, Qt::Key_Escape);
    EXPECT_EQ(shown.socketState, QStringLiteral("Connected"));
    EXPECT_EQ(shown.remoteIp, QStringLiteral("127.0.0.1"));
    EXPECT_EQ(shown.remotePort, QString::number(peer->localPort()));
    EXPECT_EQ(shown.localPort, QString::number(port));
    EXPECT_EQ(shown.protocol, QStringLiteral("TCP"));
    EXPECT_NE(shown.socketHandle, QStringLiteral("-1"));
    EXPECT_EQ(shown.socketHandle, QString::number(window->socket().socketHandle()));
}

TEST_F(SocketInformationTest, EveryOpeningReadsTheSocketAfresh) {
    EXPECT_EQ(OpenAndClose(*window).socketState, QStringLiteral("Listening"));
    auto peer = ConnectPeer();
    const Shown second = OpenAndClose(*window);
    EXPECT_EQ(second.socketState, QStringLiteral("Connected"));
    EXPECT_EQ(second.remotePort, QString::number(peer->localPort()));
}

TEST_F(SocketInformationTest, EnterAndEscBothCloseTheDialog) {
    for (Qt::Key key : {Qt::Key_Return, Qt::Key_Enter, Qt::Key_Escape}) {
        SCOPED_TRACE(key);
        EXPECT_EQ(OpenAndClose(*window, key).socketState, QStringLiteral("Listening"));
    }
}

TEST(SocketInformationClientTest, IdleClientShowsClosed) {
    quay::ClientWindow window;
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    const Shown shown = OpenAndClose(window);
    EXPECT_EQ(shown.socketState, QStringLiteral("Closed"));
    EXPECT_EQ(shown.protocol, QStringLiteral("TCP"));
    EXPECT_EQ(shown.socketHandle, QStringLiteral("-1"));
}

TEST_F(SocketInformationTest, LayoutMatchesTheDesign) {
    SocketInformationDialog dialog(window->socket(), window.get());
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));

    EXPECT_EQ(dialog.objectName(), QStringLiteral("frmSocketInformation"));
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Socket Information"));
    EXPECT_EQ(dialog.size(), QSize(265, 282));
    EXPECT_EQ(dialog.minimumSize(), dialog.maximumSize());
    EXPECT_FALSE(dialog.windowFlags() & Qt::WindowMinimizeButtonHint);
    EXPECT_FALSE(dialog.windowFlags() & Qt::WindowMaximizeButtonHint);
    EXPECT_LE(
        (dialog.frameGeometry().center() - window->frameGeometry().center()).manhattanLength(), 2);

    const struct {
        QGroupBox *frame;
        const char *caption;
        QRect place;
    } frames[] = {
        {dialog.fraSocketInformation, "Local", QRect(8, 8, 249, 73)},
        {dialog.fraRemote, "Remote", QRect(8, 88, 249, 73)},
        {dialog.fraOther, "Other Information", QRect(8, 168, 249, 73)},
    };
    for (const auto &f : frames) {
        SCOPED_TRACE(f.caption);
        EXPECT_EQ(f.frame->title(), QString::fromLatin1(f.caption));
        EXPECT_EQ(f.frame->geometry(), f.place);
        EXPECT_TRUE(f.frame->font().bold());
    }

    const struct {
        const char *name;
        const char *caption;
        QGroupBox *frame;
        int y;
        QLabel *value;
        int valueWidth;
    } rows[] = {
        {"lblLocalIp", "Local IP:", dialog.fraSocketInformation, 16, dialog.lblLocalIpValue, 71},
        {"lblLocalHostname", "Local Hostname:", dialog.fraSocketInformation, 32,
         dialog.lblLocalHostnameValue, 135},
        {"lblLocalPort", "Local Port:", dialog.fraSocketInformation, 48, dialog.lblLocalPortValue,
         71},
        {"lblRemoteIp", "Remote IP:", dialog.fraRemote, 16, dialog.lblRemoteIpValue, 71},
        {"lblRemoteHostname", "Remote Hostname:", dialog.fraRemote, 32,
         dialog.lblRemoteHostnameValue, 135},
        {"lblRemotePort", "Remote Port:", dialog.fraRemote, 48, dialog.lblRemotePortValue, 71},
        {"lblProtocol", "Protocol:", dialog.fraOther, 16, dialog.lblProtocolValue, 71},
        {"lblSocketHandle", "Socket Handle:", dialog.fraOther, 32, dialog.lblSocketHandleValue, 71},
        {"lblSocketState", "Socket State:", dialog.fraOther, 48, dialog.lblSocketStateValue, 71},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        auto *caption = row.frame->findChild<QLabel *>(QString::fromLatin1(row.name));
        ASSERT_NE(caption, nullptr);
        EXPECT_EQ(caption->text(), QString::fromLatin1(row.caption));
        EXPECT_EQ(caption->pos(), QPoint(8, row.y));
        EXPECT_EQ(caption->height(), 13);
        EXPECT_GE(caption->width(), caption->fontMetrics().horizontalAdvance(caption->text()));
        EXPECT_FALSE(caption->font().bold());
        EXPECT_EQ(row.value->parentWidget(), row.frame);
        EXPECT_EQ(row.value->geometry(), QRect(104, row.y, row.valueWidth, 13));
        EXPECT_FALSE(row.value->font().bold());
    }

    EXPECT_EQ(dialog.cmdClose->text(), QStringLiteral("Close"));
    EXPECT_EQ(dialog.cmdClose->geometry(), QRect(184, 248, 73, 23));
    EXPECT_TRUE(dialog.cmdClose->isDefault());
}

} // namespace
