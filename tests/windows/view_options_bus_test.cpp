// SPDX-License-Identifier: MIT
// The View menu's options as a screen reader finds them on the real accessibility bus: check
// items that say whether they are ticked, next to the commands, which are plain menu items; and
// news of each tick, whether the user ticks an option at the keyboard or the reader does it.
#include "server/server_fixture.h"
#include "support/accessibility_bus.h"
#include "support/window_parts.h"
#include "support/x_input.h"

#include <QAction>
#include <QMenu>
#include <QMenuBar>

#include <string>

using namespace quay::test;

namespace {

class ViewMenuOnTheBus : public ServerWindowTest {
protected:
    void SetUp() override {
        ASSERT_TRUE(reader.start()) << reader.error().toStdString();
        ServerWindowTest::SetUp();
    }
    void TearDown() override {
        EXPECT_TRUE(reader.running());
        EXPECT_EQ(reader.linesStartingWith(QStringLiteral("failed")), QStringList());
    }

    // A click on View in the menu bar. (With a reader listening, Qt hands each key to the
    // accessibility bus first and handles it once the bus answers; Alt+V sent all at once, as
    // the tests' keys are, then leaves the menu closed.)
    void openViewMenu() {
        QMenuBar *bar = window->menuBar();
        ASSERT_TRUE(click(bar, bar->actionGeometry(partsOf(*window).viewMenu()->menuAction()).center()));
        ASSERT_TRUE(waitUntil([&] { return partsOf(*window).viewMenu()->isVisible(); }));
    }

    // The reader's answer, as text that a failure prints readably.
    std::string describe(const QString &name) {
        return reader.ask(QStringLiteral("object ") + name).toStdString();
    }
    bool heard(const QString &line) {
        return waitUntil([&] { return reader.lines().contains(line); }, 10000);
    }

    ScreenReader reader;
};

struct Option {
    const char *name;
    int index; // in the menu, separators counted
    Qt::Key accessKey;
    QAction *(MainWindowParts::*action)() const;
};

const Option kOptions[] = {
    {"Hide ANSI Codes", 2, Qt::Key_A, &MainWindowParts::hideAnsiAction},
    {"Hide Character Codes", 3, Qt::Key_C, &MainWindowParts::hideCharCodesAction},
    {"Hex Dump", 4, Qt::Key_H, &MainWindowParts::hexDumpAction},
    {"Show Sent Data", 5, Qt::Key_S, &MainWindowParts::showSentDataAction},
    {"Show Times", 6, Qt::Key_T, &MainWindowParts::showTimesAction},
    {"Show Telnet Commands", 7, Qt::Key_E, &MainWindowParts::showTelnetAction},
    {"Wrap Long Lines", 8, Qt::Key_W, &MainWindowParts::wrapLongLinesAction},
};

// The bus reports no "checkable" state of any item (Qt passes none on): the role says it. Each
// item keeps its index in the menu, as a reader counts them ("3 of 13").
TEST_F(ViewMenuOnTheBus, EachOptionIsACheckItemThatSaysWhetherItIsTicked) {
    EXPECT_EQ(describe(QStringLiteral("Clear Window")), "menu-item enabled 0");
    EXPECT_EQ(describe(QStringLiteral("Find...")), "menu-item enabled 12");
    const auto parts = partsOf(*window);
    for (const Option &option : kOptions) {
        SCOPED_TRACE(option.name);
        const QString name = QString::fromLatin1(option.name);
        QAction *action = (parts.*option.action)();
        const std::string index = ' ' + std::to_string(option.index);
        EXPECT_EQ(describe(name), "check-box enabled" + index);

        // Ticked as a person ticks it: the View menu, then the option's access letter.
        openViewMenu();
        ASSERT_TRUE(pressKey(option.accessKey));
        ASSERT_TRUE(waitUntil([&] { return action->isChecked(); }));
        EXPECT_TRUE(heard(QStringLiteral("checked 1 ") + name)) << reader.lines().join(u'\n').toStdString();
        EXPECT_EQ(describe(name), "check-box checked,enabled" + index);

        // Cleared by the reader, through the item's own action.
        EXPECT_EQ(reader.ask(QStringLiteral("press ") + name).toStdString(), "Press");
        ASSERT_TRUE(waitUntil([&] { return !action->isChecked(); }));
        EXPECT_TRUE(heard(QStringLiteral("checked 0 ") + name));
        EXPECT_EQ(describe(name), "check-box enabled" + index);
    }
}

// The File menu's one check item, File > Log to File..., among its commands.
TEST_F(ViewMenuOnTheBus, LogToFileInTheFileMenuIsACheckItemToo) {
    EXPECT_EQ(describe(QStringLiteral("Export Capture...")), "menu-item enabled 3");
    EXPECT_EQ(describe(QStringLiteral("Log to File...")), "check-box enabled 4");
}

// Pointing at the open menu's items in turn, the reader hears each take the focus, and finds
// the option it is on focused.
TEST_F(ViewMenuOnTheBus, TheOpenMenusItemsTakeTheFocusInTurn) {
    openViewMenu();
    const auto parts = partsOf(*window);
    QMenu *menu = parts.viewMenu();
    const QList<QAction *> walked = {parts.clearWindowAction(), parts.hideAnsiAction(),
                                     parts.hideCharCodesAction()};
    QStringList names;
    for (QAction *item : walked) {
        ASSERT_TRUE(movePointer(menu, menu->actionGeometry(item).center()));
        names << item->text().remove(u'&');
    }
    // The last the reader heard, after the menu bar's View and whatever had the focus before.
    const auto lastFocused = [&] {
        QStringList heard;
        for (const QString &line : reader.linesStartingWith(QStringLiteral("focus ")))
            heard << line.section(u' ', 1, -2);
        return heard.mid(heard.size() - names.size());
    };
    EXPECT_TRUE(waitUntil([&] { return lastFocused() == names; }, 10000))
        << reader.lines().join(u'\n').toStdString();
    EXPECT_EQ(describe(QStringLiteral("Hide Character Codes")), "check-box enabled,focused 3");
    menu->close();
}

} // namespace
