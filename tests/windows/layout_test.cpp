// The main window's fixed layout, menus and focus order.
#include "server/server_fixture.h"
#include "support/places.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>

using quay::MainWindow;
using namespace quay::test;

namespace {

TEST_F(ServerWindowTest, ControlsSitInTheirPlacesWithTheirCaptionsAndTips) {
    ExpectPlaces(*window, {
        {"shpHeader", {0, 0, 601, 41}, "", ""},
        {"txtServerPort", {72, 8, 41, 20}, "", "The port number to listen for connections."},
        {"cmdSave", {128, 8, 73, 23}, "Apply", "Apply the port change."},
        {"imgSocketInformation", {464, 12, 16, 16}, "", ""},
        {"cmdDisconnect", {488, 8, 73, 23}, "Disconnect", "Close the open socket."},
        {"shpStatus", {572, 10, 17, 17}, "", ""},
        {"fraIncoming", {8, 48, 585, 393}, "", ""},
        {"txtData", {8, 16, 569, 337}, "", ""},
        {"cmbSend", {8, 362, 409, 21}, "", "Enter input."},
        {"cmdSend", {424, 360, 73, 23}, "Send", "Send text."},
        {"cmdSendCRLF", {504, 360, 73, 23}, "Send + CRLF",
         "Send text with carriage return and line feed."},
    });
    // The label is sized to its text; only its place is fixed.
    EXPECT_EQ(window->lblServerPort->pos(), QPoint(8, 11));
    EXPECT_EQ(window->lblServerPort->text(), "Listen Port:");
    EXPECT_EQ(window->txtServerPort->maxLength(), 5);
    EXPECT_EQ(window->shpHeader->fillColor(), QColor(58, 110, 165));
    EXPECT_EQ(window->shpStatus->fillColor(), QColor(255, 0, 0));
}

TEST_F(ServerWindowTest, WindowHasAFixedClientAreaAndCannotBeMaximised) {
    EXPECT_EQ(window->centralWidget()->size(), QSize(600, 448));
    EXPECT_EQ(window->minimumSize(), window->maximumSize());
    EXPECT_FALSE(window->windowFlags() & Qt::WindowMaximizeButtonHint);
    EXPECT_TRUE(window->windowFlags() & Qt::WindowMinimizeButtonHint);
    EXPECT_FALSE(window->windowIcon().isNull());
    for (int size : {16, 24, 32, 48, 64})
        EXPECT_TRUE(window->windowIcon().availableSizes().contains(QSize(size, size))) << size;
}

QStringList Captions(const QMenu *menu) {
    QStringList captions;
    for (const QAction *action : menu->actions())
        captions << (action->isSeparator() ? QStringLiteral("-") : action->text());
    return captions;
}

TEST_F(ServerWindowTest, MenusHaveTheirCaptionsInOrder) {
    QStringList bar;
    for (const QAction *action : window->menuBar()->actions())
        bar << action->text();
    EXPECT_EQ(bar, QStringList({"&File", "&View", "&Keys", "&Help"}));
    EXPECT_EQ(Captions(window->mnuFile), QStringList({"&Save...", "-", "E&xit"}));
    EXPECT_EQ(Captions(window->mnuView), QStringList({"&Clear Window", "-", "Hide &ANSI Codes",
                                                      "Hide &Character Codes"}));
    EXPECT_EQ(window->mnuView->objectName(), "mnuView");
    EXPECT_EQ(Captions(window->mnuKeys),
              QStringList({"Escape", "CR", "LF", "CRLF", "-", "&Arrow Keys", "&CHR Values", "IAC Values"}));
    EXPECT_FALSE(window->mnuViewHideAnsi->isChecked());
    EXPECT_FALSE(window->mnuViewHideCharCodes->isChecked());
}

TEST_F(ServerWindowTest, AltLetterOpensItsMenu) {
    ASSERT_TRUE(ActivateWindow(window.get()));
    const std::pair<Qt::Key, QMenu *> menus[] = {
        {Qt::Key_F, window->mnuFile}, {Qt::Key_V, window->mnuView}, {Qt::Key_K, window->mnuKeys}};
    for (const auto &entry : menus) {
        QMenu *menu = entry.second;
        QTest::keyClick(window.get(), entry.first, Qt::AltModifier);
        EXPECT_TRUE(WaitUntil([&] { return menu->isVisible(); }, 2000)) << menu->title().toStdString();
        menu->close();
        WaitUntil([&] { return !menu->isVisible(); }, 2000);
    }
}

TEST_F(ServerWindowTest, TabVisitsTheEnabledControlsInOrder) {
    ASSERT_TRUE(ActivateWindow(window.get()));
    QWidget *sendLine = window->cmbSend;
    // Listening: Apply, Disconnect and the send buttons are disabled and skipped.
    EXPECT_EQ(TabWalk(window->txtServerPort, 4),
              QList<QWidget *>({window->txtServerPort, window->txtData, sendLine, window->txtServerPort}));

    auto peer = ConnectPeer();
    EXPECT_EQ(TabWalk(window->cmdDisconnect, 6),
              QList<QWidget *>({window->cmdDisconnect, window->txtData, sendLine, window->cmdSend,
                                window->cmdSendCRLF, window->cmdDisconnect}));
}

TEST_F(ServerWindowTest, FileExitClosesTheWindowAndItsSocket) {
    auto peer = ConnectPeer();
    window->mnuFileExit->trigger();
    EXPECT_FALSE(window->isVisible());
    EXPECT_EQ(window->socket().state(), quay::SocketControl::Closed);
    EXPECT_TRUE(WaitUntil([&] { return peer->state() == QAbstractSocket::UnconnectedState; }));
}

} // namespace
