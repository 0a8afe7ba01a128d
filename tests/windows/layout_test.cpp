// SPDX-License-Identifier: MIT
// The main window's layout at its opening size, menus and focus order.
#include "server/server_fixture.h"
#include "support/places.h"
#include "support/window_parts.h"
#include "support/x_input.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>

#include <map>

using quay::MainWindow;
using namespace quay::test;

namespace {

// Each row gives a widget's name, rectangle, caption and tip. The rows from txtData down fit
// inside fraIncoming only when read from that frame's own corner: the rightmost, cmdSendCRLF, ends
// at 504 + 73 = 577 of 585, and the buttons end at 360 + 23 = 383 of 393. Moving the frame
// therefore leaves their numbers alone.
TEST_F(ServerWindowTest, ControlsSitInTheirPlacesWithTheirCaptionsAndTips) {
    expectPlaces(*window, {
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
    EXPECT_EQ(partsOf(*window).listenPortLabel()->pos(), QPoint(8, 11));
    EXPECT_EQ(partsOf(*window).listenPortLabel()->text(), "Listen Port:");
    // Five characters hold the largest port number, 65535.
    EXPECT_EQ(partsOf(*window).listenPortBox()->maxLength(), 5);
    EXPECT_EQ(partsOf(*window).headerBand()->fillColor(), QColor(58, 110, 165));
    // No peer has connected in this test, so this is the lamp's colour without a connection.
    EXPECT_EQ(partsOf(*window).statusLamp()->fillColor(), QColor(255, 0, 0));
}

// The layout's size is the window's at start and its least; resizing and maximising are played
// through the window manager in tests/desktop/resize_test.cpp.
TEST_F(ServerWindowTest, WindowOpensAtItsLeastSizeAndCanBeMaximised) {
    // The fixed numbers are for the area below the menu bar. The whole window is taller by the
    // bar, whose height depends on font and style, so the next check compares the window with
    // itself.
    EXPECT_EQ(window->centralWidget()->size(), QSize(600, 448));
    EXPECT_EQ(window->minimumSize(), window->size());
    // A window of fixed size would have its maximum equal to its size, and maximising would have
    // no room to grow into.
    EXPECT_GT(window->maximumSize().width(), window->width());
    EXPECT_GT(window->maximumSize().height(), window->height());
    EXPECT_TRUE(window->windowFlags() & Qt::WindowMaximizeButtonHint);
    EXPECT_TRUE(window->windowFlags() & Qt::WindowMinimizeButtonHint);
    EXPECT_FALSE(window->windowIcon().isNull());
    for (int size : {16, 24, 32, 48, 64})
        EXPECT_TRUE(window->windowIcon().availableSizes().contains(QSize(size, size))) << size;
}

// Hidden actions are listed too, because actions() returns them whether or not they show. Captions
// keep their ampersands, so a moved access letter fails a comparison just as a changed word does.
QStringList captions(const QMenu *menu) {
    QStringList captions;
    for (const QAction *action : menu->actions())
        captions << (action->isSeparator() ? QStringLiteral("-") : action->text());
    return captions;
}

// Whole lists are compared, so an item added, removed or moved in one of these menus has to be
// entered here as well.
TEST_F(ServerWindowTest, MenusHaveTheirCaptionsInOrder) {
    QStringList bar;
    for (const QAction *action : window->menuBar()->actions())
        bar << action->text();
    EXPECT_EQ(bar, QStringList({"&File", "&View", "&Connection", "&Keys", "&Messages", "&Help"}));
    const auto parts = partsOf(*window);
    EXPECT_EQ(captions(parts.fileMenu()),
              QStringList({"&Save...", "Save &Raw Data...", "Send &File...", "Export &Capture...",
                           "&Log to File...", "&Import Messages...", "Export &Messages...", "-",
                           "E&xit"}));
    EXPECT_EQ(captions(parts.viewMenu()), QStringList({"C&lear Window", "-", "Hide &ANSI Codes",
                                                       "Hide &Character Codes", "&Hex Dump",
                                                       "Show &Sent Data", "Show &Times",
                                                       "Show T&elnet Commands", "&Wrap Long Lines", "-",
                                                       "Socket &Information...", "-", "&Find...",
                                                       "Find &Next", "Find Pre&vious"}));
    EXPECT_EQ(parts.viewMenu()->objectName(), "mnuView");
    EXPECT_EQ(captions(parts.connectionMenu()),
              QStringList({"&Keep Earlier Connections", "Close Sen&ding Side",
                           "Stay Open After the Peer's &FIN", "Use &TLS", "TLS &Settings...",
                           "Start TLS &Now"}));
    EXPECT_TRUE(parts.keepEarlierConnectionsAction()->isChecked());
    EXPECT_EQ(captions(parts.keysMenu()),
              QStringList({"Escape", "CR", "LF", "CRLF", "-", "&Arrow Keys", "&CHR Values", "IAC Values",
                           "-", "Send &Repeatedly...", "Send &Pace...", "&Line Ending"}));
    EXPECT_EQ(captions(window->findChild<QMenu *>("mnuKeysLineEnding")),
              QStringList({"CR LF", "LF", "CR", "None"}));
    // With no saved messages, the commands alone: the separator before the messages is hidden.
    EXPECT_EQ(captions(window->findChild<QMenu *>("mnuMessages")),
              QStringList({"Add &Send Line as Message...", "&Manage Messages...",
                           "&Automatic Replies...", "Send a Message &Repeatedly...", "-"}));
    // The switches that change what the traffic view shows start off, so received bytes first
    // appear in the plain text view.
    EXPECT_FALSE(parts.hideAnsiAction()->isChecked());
    EXPECT_FALSE(parts.hideCharCodesAction()->isChecked());
    EXPECT_FALSE(parts.hexDumpAction()->isChecked());
    EXPECT_FALSE(parts.showSentDataAction()->isChecked());
    EXPECT_FALSE(parts.showTimesAction()->isChecked());
    EXPECT_FALSE(parts.wrapLongLinesAction()->isChecked());
}

TEST_F(ServerWindowTest, AltLetterOpensItsMenu) {
    ASSERT_TRUE(activateAndWait(window.get()));
    const auto parts = partsOf(*window);
    const std::pair<Qt::Key, QMenu *> menus[] = {
        {Qt::Key_F, parts.fileMenu()}, {Qt::Key_V, parts.viewMenu()},
        {Qt::Key_C, parts.connectionMenu()}, {Qt::Key_K, parts.keysMenu()},
        {Qt::Key_M, window->findChild<QMenu *>("mnuMessages")}};
    for (const auto &entry : menus) {
        QMenu *menu = entry.second;
        // This key event is handed straight to the window by Qt, without passing through the X
        // server as pressKey's do.
        QTest::keyClick(window.get(), entry.first, Qt::AltModifier);
        EXPECT_TRUE(waitUntil([&] { return menu->isVisible(); }, 2000)) << menu->title().toStdString();
        // An open popup takes the keyboard, so each menu has to be gone before the next letter is
        // tried.
        menu->close();
        waitUntil([&] { return !menu->isVisible(); }, 2000);
    }
}

// An access letter picks its item at once only where no other item of the menu has it; with two
// items on one letter, the letter only moves between them.
TEST_F(ServerWindowTest, NoTwoItemsOfAMenuShareAnAccessLetter) {
    // The menu bar counts as a menu here, since its titles share the Alt letters among themselves.
    // The search below it is recursive and so takes in submenus, each judged on its own: a letter
    // may recur in different menus.
    QList<QWidget *> menus = {window->menuBar()};
    for (QMenu *menu : window->findChildren<QMenu *>())
        menus << menu;
    for (const QWidget *menu : menus) {
        std::map<QString, QStringList> captionsByLetter;
        for (const QAction *action : menu->actions()) {
            // The letter comes back as an upper case Alt sequence, so "E&xit" gives Alt+X and
            // letters differing only in case collide. Separators and captions without an
            // ampersand, such as "IAC Values", give an empty one and are passed over.
            const QString letter = QKeySequence::mnemonic(action->text()).toString();
            if (!letter.isEmpty())
                captionsByLetter[letter] << action->text();
        }
        for (const auto &[letter, captions] : captionsByLetter)
            EXPECT_EQ(captions.size(), 1) << letter.toStdString() << ": " << captions.join(u", ").toStdString();
    }
}

TEST_F(ServerWindowTest, ViewAccessLettersPickTheirItems) {
    auto peer = connectPeer();
    peerSends(*peer, "Hi\r\n");
    const auto parts = partsOf(*window);
    // The letter may go only once the menu is up, or it would be typed into whatever has the
    // focus. The menu closing does not prove that the item's command has run, so the checks after
    // each call wait for the effect itself.
    const auto choose = [&](Qt::Key letter) {
        ASSERT_TRUE(pressKey(Qt::ALT | Qt::Key_V));
        ASSERT_TRUE(waitUntil([&] { return parts.viewMenu()->isVisible(); }));
        ASSERT_TRUE(pressKey(letter));
        ASSERT_TRUE(waitUntil([&] { return !parts.viewMenu()->isVisible(); }));
    };
    choose(Qt::Key_C);
    EXPECT_TRUE(waitUntil([&] { return parts.hideCharCodesAction()->isChecked(); }));
    EXPECT_TRUE(waitUntil([&] { return parts.trafficView()->text() == "Hi\r\n"; }));
    choose(Qt::Key_L);
    EXPECT_TRUE(waitUntil([&] { return parts.trafficView()->length() == 0; }));
    // Clearing empties the stored bytes along with the view, so switching a display option
    // afterwards has nothing to bring back. The option chosen before stays on.
    EXPECT_TRUE(window->conversation().receivedBytes().empty());
    EXPECT_TRUE(parts.hideCharCodesAction()->isChecked());
}

TEST_F(ServerWindowTest, TabVisitsTheEnabledControlsInOrder) {
    // Keyboard focus moves between controls only in the active window.
    ASSERT_TRUE(activateAndWait(window.get()));
    const auto parts = partsOf(*window);
    QWidget *sendLine = parts.sendLine();
    // Listening: Apply, Disconnect and the send buttons are disabled and skipped.
    EXPECT_EQ(tabWalk(parts.listenPortBox(), 4),
              QList<QWidget *>({parts.listenPortBox(), parts.trafficView(), sendLine, parts.listenPortBox()}));

    auto peer = connectPeer();
    // The walk is one longer than the number of controls, so that its last entry shows Tab coming
    // round to the start: five controls here, six entries. With a peer connected the port box
    // drops out, and Disconnect and both send buttons join.
    EXPECT_EQ(tabWalk(parts.disconnectButton(), 6),
              QList<QWidget *>({parts.disconnectButton(), parts.trafficView(), sendLine, parts.sendButton(),
                                parts.sendCrLfButton(), parts.disconnectButton()}));
}

TEST_F(ServerWindowTest, FileExitClosesTheWindowAndItsSocket) {
    // The socket is held to the end of the test, since destroying it would close the connection
    // from the peer's side.
    auto peer = connectPeer();
    partsOf(*window).exitAction()->trigger();
    EXPECT_FALSE(window->isVisible());
    EXPECT_EQ(window->socket().state(), quay::SocketControl::Closed);
    // The window's own state is checked at once after the trigger, but the peer learns of the
    // close through the network and needs the event loop to run.
    EXPECT_TRUE(waitUntil([&] { return peer->state() == QAbstractSocket::UnconnectedState; }));
}

} // namespace
