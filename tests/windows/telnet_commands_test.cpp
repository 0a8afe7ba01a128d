// SPDX-License-Identifier: MIT
// View > Show Telnet Commands: each telnet command a real peer sends shows as one marker naming
// it; Copy as Tags gives its bytes and Find finds its names.
#include "mainwindow/find_box.h"
#include "server/server_fixture.h"
#include "support/bytes.h"
#include "support/window_parts.h"

#include <QAccessible>
#include <QAction>
#include <QClipboard>
#include <QGuiApplication>
#include <QLineEdit>
#include <QMenu>

using quay::MainWindow;
using quay::TrafficView;
using namespace quay::test;

namespace {

class TelnetCommandsTest : public ServerWindowTest {
protected:
    void SetUp() override {
        ServerWindowTest::SetUp();
        peer = connectPeer();
        showTelnet = window->findChild<QAction *>(QStringLiteral("mnuViewShowTelnet"));
        ASSERT_NE(showTelnet, nullptr);
    }

    std::unique_ptr<QTcpSocket> peer;
    QAction *showTelnet = nullptr;
};

// What a server sends a telnet client as it logs in: its requests, then a prompt.
const std::string kNegotiation = bytesOf({255, 253, 24, 255, 251, 1, 255, 250, 24, 1, 255, 240}) + "login: ";
const std::string kNamed = "IAC DO TERMINAL-TYPEIAC WILL ECHOIAC SB TERMINAL-TYPE SEND IAC SElogin: ";
const std::string kAsToday = "CHR(255)CHR(253)CHR(24)CHR(255)CHR(251)CHR(1)CHR(255)CHR(250)CHR(24)"
                             "CHR(1)CHR(255)CHR(240)login: ";

TEST_F(TelnetCommandsTest, SwitchingShowsEveryCommandAsOneNamedMarker) {
    EXPECT_EQ(showTelnet->text(), QStringLiteral("Show T&elnet Commands"));
    QMenu *menu = partsOf(*window).viewMenu();
    QAccessibleInterface *item =
        QAccessible::queryAccessibleInterface(menu)->child(static_cast<int>(menu->actions().indexOf(showTelnet)));
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(item->text(QAccessible::Name), QStringLiteral("Show Telnet Commands"));
    EXPECT_TRUE(showTelnet->isCheckable());
    EXPECT_FALSE(showTelnet->isChecked());
    auto *view = partsOf(*window).trafficView();
    peerSends(*peer, kNegotiation);
    EXPECT_EQ(view->text(), kAsToday);

    showTelnet->trigger();
    EXPECT_TRUE(showTelnet->isChecked());
    EXPECT_EQ(view->text(), kNamed);
    const std::vector<TrafficView::Marker> markers = {{0, 20}, {20, 13}, {33, 32}};
    EXPECT_EQ(view->markers(0, view->length()), markers);
    EXPECT_EQ(view->colorRuns(0, 65).size(), 1u);
    EXPECT_EQ(view->colorRuns(0, 1).at(0).color, MainWindow::kMarkerColor);
    EXPECT_EQ(view->colorRuns(65, 1).at(0).color, MainWindow::kDisplayTextColor);

    showTelnet->trigger();
    EXPECT_FALSE(showTelnet->isChecked());
    EXPECT_EQ(view->text(), kAsToday);
}

// Live, a command split across two arrivals is one marker; Hide Character Codes still hides it.
TEST_F(TelnetCommandsTest, ACommandSplitAcrossArrivalsIsOneMarker) {
    showTelnet->trigger();
    auto *view = partsOf(*window).trafficView();
    for (std::size_t split = 1; split < kNegotiation.size(); ++split) {
        SCOPED_TRACE(split);
        partsOf(*window).clearWindowAction()->trigger();
        peerSends(*peer, kNegotiation.substr(0, split));
        peerSends(*peer, kNegotiation.substr(split));
        EXPECT_EQ(view->text(), kNamed);
        EXPECT_EQ(view->markers(0, view->length()).size(), 3u);
    }
    partsOf(*window).hideCharCodesAction()->trigger();
    EXPECT_EQ(view->text(), "login: ");
}

TEST_F(TelnetCommandsTest, CopyAsTagsOfAMarkerGivesTheTagsOfItsBytes) {
    showTelnet->trigger();
    peerSends(*peer, kNegotiation);
    auto *view = partsOf(*window).trafficView();
    ASSERT_EQ(view->text(), kNamed);
    QGuiApplication::clipboard()->setText(QStringLiteral("before"));
    view->setSelStart(0);
    view->setSelLength(20); // "IAC DO TERMINAL-TYPE"
    view->copyAsTags();
    EXPECT_TRUE(waitUntil([] { return QGuiApplication::clipboard()->text() == "<IAC><DO><CHR(24)>"; }))
        << QGuiApplication::clipboard()->text().toStdString();

    // From inside the marker: the bytes from the one whose name the selection starts in.
    view->setSelStart(5); // the "O" of "DO"
    view->setSelLength(15);
    view->copyAsTags();
    EXPECT_TRUE(waitUntil([] { return QGuiApplication::clipboard()->text() == "<DO><CHR(24)>"; }))
        << QGuiApplication::clipboard()->text().toStdString();
}

TEST_F(TelnetCommandsTest, FindFindsTheNames) {
    showTelnet->trigger();
    peerSends(*peer, kNegotiation);
    auto *view = partsOf(*window).trafficView();
    partsOf(*window).findAction()->trigger();
    auto *box = partsOf(*window).findBox();
    ASSERT_TRUE(waitUntil([&] { return box->isVisible(); }));
    box->textBox->setText(QStringLiteral("send"));
    box->findNext();
    ASSERT_TRUE(waitUntil([&] { return !box->isSearching(); }));
    EXPECT_EQ(view->selStart(), static_cast<std::int64_t>(kNamed.find("SEND")));
    EXPECT_EQ(view->selLength(), 4);
}

} // namespace
