// SPDX-License-Identifier: MIT
// The traffic view's context menu, opened and used as a person would: a right click, the Menu
// key or Shift+F10 through the X server, then a click on an item.
#include "server/server_fixture.h"
#include "support/window_parts.h"
#include "support/x_input.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QMenu>

using namespace quay::test;

namespace {

// Drives the traffic view's context menu with real pointer and key input and checks its items
// through the selection and the clipboard. SetUp connects a peer, lets it send two lines and
// activates the window, so a test starts with text to select. A test then opens the menu by
// rightClick or a key followed by openedMenu, finds an entry with item and hands it to choose,
// which returns once no popup is left.
class TrafficViewMenuTest : public ServerWindowTest {
protected:
    void SetUp() override {
        ServerWindowTest::SetUp();
        peer = connectPeer();
        peerSends(*peer, "alpha beta\r\ngamma");
        ASSERT_TRUE(waitUntil([&] { return partsOf(*window).trafficView()->length() > 0; }));
        ASSERT_TRUE(activateAndWait(window.get()));
    }

    // Waits for the view's menu to pop up; nullptr when it did not.
    static QMenu *openedMenu() {
        QMenu *menu = nullptr;
        waitUntil([&] {
            menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
            return menu && menu->objectName() == QLatin1String("trafficViewMenu") && menu->isVisible();
        });
        return menu;
    }

    QMenu *rightClick(QPoint place) {
        QWidget *viewport = partsOf(*window).trafficView()->viewport();
        EXPECT_TRUE(quay::test::click(viewport, place, Qt::RightButton));
        return openedMenu();
    }

    static QAction *item(QMenu *menu, const QString &caption) {
        // text() returns a copy, so stripping the ampersands leaves the action unchanged: "Copy as
        // &Tags" is found as "Copy as Tags".
        for (QAction *action : menu->actions())
            if (action->text().remove(QLatin1Char('&')) == caption)
                return action;
        return nullptr;
    }

    static void choose(QMenu *menu, QAction *action) {
        // Callers pass the result of item unchecked, so a missing entry is caught here. The
        // failure ends only this function; the calling test runs on.
        ASSERT_NE(action, nullptr);
        EXPECT_TRUE(quay::test::click(menu, menu->actionGeometry(action).center()));
        EXPECT_TRUE(waitUntil([&] { return QApplication::activePopupWidget() == nullptr; }));
    }

    std::unique_ptr<QTcpSocket> peer;
};

TEST_F(TrafficViewMenuTest, CopyIsOfferedOnlyWithASelectionAndCopiesIt) {
    // If Copy did nothing, the clipboard would still read "before" at the end.
    QGuiApplication::clipboard()->setText(QStringLiteral("before"));
    QMenu *menu = rightClick({40, 5});
    ASSERT_NE(menu, nullptr);
    QStringList captions;
    for (const QAction *action : menu->actions())
        captions << action->text();
    // The raw texts are compared, so order and access keys count too, and a separator would show
    // up as an empty string.
    EXPECT_EQ(captions, (QStringList{"&Copy", "Copy as &Tags", "Select &All"}));
    QAction *copy = item(menu, QStringLiteral("Copy"));
    ASSERT_NE(copy, nullptr);
    EXPECT_FALSE(copy->isEnabled());
    ASSERT_TRUE(pressKey(Qt::Key_Escape));
    // While the menu is up it takes the mouse, and the clicks below would not reach the view.
    ASSERT_TRUE(waitUntil([&] { return QApplication::activePopupWidget() == nullptr; }));

    // "alpha" by a double click, as a user selects a word.
    auto *view = partsOf(*window).trafficView();
    ASSERT_TRUE(quay::test::click(view->viewport(), {8, 5}));
    ASSERT_TRUE(quay::test::click(view->viewport(), {8, 5}));
    ASSERT_EQ(view->selLength(), 5);
    // The right click lands on the selected word and must leave the selection as it is for Copy to
    // be enabled.
    menu = rightClick({8, 5});
    ASSERT_NE(menu, nullptr);
    copy = item(menu, QStringLiteral("Copy"));
    ASSERT_NE(copy, nullptr);
    EXPECT_TRUE(copy->isEnabled());
    choose(menu, copy);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("alpha"));
}

TEST_F(TrafficViewMenuTest, MenuKeyOpensItAndSelectAllThenCopyTakesEverythingAsLatin1WithLfLineEnds) {
    // With the character codes hidden, bytes from 128 on show as their Latin-1 characters.
    partsOf(*window).hideCharCodesAction()->trigger();
    peerSends(*peer, " \xe9t\xe9");
    auto *view = partsOf(*window).trafficView();
    ASSERT_TRUE(waitUntil([&] { return view->text().find("\xe9t\xe9") != std::string::npos; }));
    // Keys go to the widget with the focus, not to the one under the pointer.
    view->setFocus();
    ASSERT_TRUE(waitUntil([&] { return view->hasFocus(); }));
    ASSERT_TRUE(pressKey(Qt::Key_Menu));
    QMenu *menu = openedMenu();
    ASSERT_NE(menu, nullptr);
    QAction *selectAll = item(menu, QStringLiteral("Select All"));
    ASSERT_NE(selectAll, nullptr);
    choose(menu, selectAll);
    EXPECT_EQ(view->selStart(), 0);
    EXPECT_EQ(view->selLength(), view->length());

    menu = rightClick({40, 5});
    ASSERT_NE(menu, nullptr);
    choose(menu, item(menu, QStringLiteral("Copy")));
    // The 21 bytes sent become 20 characters: CR LF turns into one LF, and each byte E9 into
    // U+00E9.
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("alpha beta\ngamma \u00E9t\u00E9"));
}

TEST_F(TrafficViewMenuTest, ShiftF10OpensItLikeTheMenuKey) {
    auto *view = partsOf(*window).trafficView();
    view->setFocus();
    ASSERT_TRUE(waitUntil([&] { return view->hasFocus(); }));
    ASSERT_TRUE(pressKeys(QKeySequence(QStringLiteral("Shift+F10"))));
    QMenu *menu = openedMenu();
    ASSERT_NE(menu, nullptr);
    choose(menu, item(menu, QStringLiteral("Select All")));
    // A selection as long as the text can only start at 0, so the length is enough.
    EXPECT_EQ(view->selLength(), view->length());
}

} // namespace
