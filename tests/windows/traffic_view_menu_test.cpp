// The traffic view's context menu, opened and used as a person would: a right click, the Menu
// key or Shift+F10 through the X server, then a click on an item.
#include "server/server_fixture.h"
#include "support/x_input.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QMenu>

using namespace quay::test;

namespace {

class TrafficViewMenuTest : public ServerWindowTest {
protected:
    void SetUp() override {
        ServerWindowTest::SetUp();
        peer = ConnectPeer();
        PeerSends(*peer, "alpha beta\r\ngamma");
        ASSERT_TRUE(WaitUntil([&] { return window->txtData->length() > 0; }));
        ASSERT_TRUE(ActivateWindow(window.get()));
    }

    // Waits for the view's menu to pop up; nullptr when it did not.
    static QMenu *OpenedMenu() {
        QMenu *menu = nullptr;
        WaitUntil([&] {
            menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
            return menu && menu->objectName() == QLatin1String("trafficViewMenu") && menu->isVisible();
        });
        return menu;
    }

    QMenu *RightClick(QPoint place) {
        EXPECT_TRUE(quay::test::Click(window->txtData->viewport(), place, Qt::RightButton));
        return OpenedMenu();
    }

    static QAction *Item(QMenu *menu, const QString &caption) {
        for (QAction *action : menu->actions())
            if (action->text().remove(QLatin1Char('&')) == caption)
                return action;
        return nullptr;
    }

    static void Choose(QMenu *menu, QAction *action) {
        ASSERT_NE(action, nullptr);
        EXPECT_TRUE(quay::test::Click(menu, menu->actionGeometry(action).center()));
        EXPECT_TRUE(WaitUntil([&] { return QApplication::activePopupWidget() == nullptr; }));
    }

    std::unique_ptr<QTcpSocket> peer;
};

TEST_F(TrafficViewMenuTest, CopyIsOfferedOnlyWithASelectionAndCopiesIt) {
    QGuiApplication::clipboard()->setText(QStringLiteral("before"));
    QMenu *menu = RightClick({40, 5});
    ASSERT_NE(menu, nullptr);
    QStringList captions;
    for (const QAction *action : menu->actions())
        captions << action->text();
    EXPECT_EQ(captions, (QStringList{"&Copy", "Select &All"}));
    QAction *copy = Item(menu, QStringLiteral("Copy"));
    ASSERT_NE(copy, nullptr);
    EXPECT_FALSE(copy->isEnabled());
    ASSERT_TRUE(PressKey(Qt::Key_Escape));
    ASSERT_TRUE(WaitUntil([&] { return QApplication::activePopupWidget() == nullptr; }));

    // "alpha" by a double click, as a user selects a word.
    ASSERT_TRUE(quay::test::Click(window->txtData->viewport(), {8, 5}));
    ASSERT_TRUE(quay::test::Click(window->txtData->viewport(), {8, 5}));
    ASSERT_EQ(window->txtData->selLength(), 5);
    menu = RightClick({8, 5});
    ASSERT_NE(menu, nullptr);
    copy = Item(menu, QStringLiteral("Copy"));
    ASSERT_NE(copy, nullptr);
    EXPECT_TRUE(copy->isEnabled());
    Choose(menu, copy);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("alpha"));
}

TEST_F(TrafficViewMenuTest, MenuKeyOpensItAndSelectAllThenCopyTakesEverythingAsLatin1) {
    // With the character codes hidden, bytes from 128 on show as their Latin-1 characters.
    window->mnuViewHideCharCodes->trigger();
    PeerSends(*peer, " \xe9t\xe9");
    ASSERT_TRUE(WaitUntil([&] { return window->txtData->text().find("\xe9t\xe9") != std::string::npos; }));
    window->txtData->setFocus();
    ASSERT_TRUE(WaitUntil([&] { return window->txtData->hasFocus(); }));
    ASSERT_TRUE(PressKey(Qt::Key_Menu));
    QMenu *menu = OpenedMenu();
    ASSERT_NE(menu, nullptr);
    QAction *selectAll = Item(menu, QStringLiteral("Select All"));
    ASSERT_NE(selectAll, nullptr);
    Choose(menu, selectAll);
    EXPECT_EQ(window->txtData->selStart(), 0);
    EXPECT_EQ(window->txtData->selLength(), window->txtData->length());

    menu = RightClick({40, 5});
    ASSERT_NE(menu, nullptr);
    Choose(menu, Item(menu, QStringLiteral("Copy")));
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("alpha beta\r\ngamma \u00E9t\u00E9"));
}

TEST_F(TrafficViewMenuTest, ShiftF10OpensItLikeTheMenuKey) {
    window->txtData->setFocus();
    ASSERT_TRUE(WaitUntil([&] { return window->txtData->hasFocus(); }));
    ASSERT_TRUE(PressKeys(QKeySequence(QStringLiteral("Shift+F10"))));
    QMenu *menu = OpenedMenu();
    ASSERT_NE(menu, nullptr);
    Choose(menu, Item(menu, QStringLiteral("Select All")));
    EXPECT_EQ(window->txtData->selLength(), window->txtData->length());
}

} // namespace
