// SPDX-License-Identifier: MIT
// Both port boxes take text by one rule, whatever way it comes: typed, pasted by key, by mouse or
// from the context menu. What breaks the rule is refused whole, with the bell.
#include "client/client_window.h"
#include "server/server_fixture.h"
#include "support/window_parts.h"

#include <QClipboard>
#include <QMenu>
#include <QSignalSpy>
#include <QTimer>

#include <functional>

using quay::ClientWindow;
using quay::ServerWindow;
using namespace quay::test;

namespace {

// Opens the box's context menu with the right button and chooses its Paste item as a user
// would: the item made active, then Enter, while the menu runs its own loop.
testing::AssertionResult pasteFromContextMenu(QLineEdit *box) {
    bool chosen = false;
    QTimer chooser;
    QObject::connect(&chooser, &QTimer::timeout, [&] {
        auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
        if (menu == nullptr || chosen)
            return;
        for (QAction *action : menu->actions()) {
            if (action->text().remove(u'&').startsWith(QStringLiteral("Paste"))) {
                chosen = true;
                menu->setActiveAction(action);
                pressKey(Qt::Key_Return);
                return;
            }
        }
    });
    chooser.start(20);
    if (testing::AssertionResult clicked = click(box, Qt::RightButton); !clicked)
        return clicked;
    if (!waitUntil([&] { return chosen && QApplication::activePopupWidget() == nullptr; }))
        return testing::AssertionFailure() << "the context menu had no Paste item, or stayed open";
    return testing::AssertionSuccess();
}

struct InputPath {
    const char *name;
    QString offered; // on the clipboard or the primary selection
    std::function<testing::AssertionResult(QLineEdit *box)> enter;
};

class PortBoxTest : public testing::Test {
protected:
    void SetUp() override {
        server = std::make_unique<ServerWindow>(0, QHostAddress::LocalHost);
        client = std::make_unique<ClientWindow>();
    }

    // Puts the box's text at start with the caret at its end, the window active and the box in focus.
    testing::AssertionResult prepare(QLineEdit *box, const QString &start) {
        box->window()->show();
        if (!QTest::qWaitForWindowExposed(box->window()))
            return testing::AssertionFailure() << "the window never showed";
        if (testing::AssertionResult active = activateAndWait(box); !active)
            return active;
        box->setText(start);
        box->setFocus();
        box->end(false);
        if (!waitUntil([&] { return box->hasFocus(); }))
            return testing::AssertionFailure() << "the box never got the focus";
        return testing::AssertionSuccess();
    }

    std::unique_ptr<ServerWindow> server;
    std::unique_ptr<ClientWindow> client;
};

TEST_F(PortBoxTest, EveryWayInGoesThroughTheDigitsRule) {
    const auto typed = [](const QString &text) {
        return [text](QLineEdit *) { return typeText(text); };
    };
    const auto byKey = [](QKeyCombination key) {
        return [key](QLineEdit *) { return pressKey(key); };
    };
    const auto middleClick = [](QLineEdit *box) { return click(box, Qt::MiddleButton); };
    const auto contextMenu = [](QLineEdit *box) { return pasteFromContextMenu(box); };
    const struct {
        InputPath path;
        QString result; // the box's text afterwards, from "23"
        int bells;
    } cases[] = {
        {{"typed digits", "", typed("45")}, "2345", 0},
        {{"typed letter among digits", "", typed("4a5")}, "2345", 1},
        {{"typed decimal point", "", typed(".5")}, "23.5", 0},
        {{"Ctrl+V of digits", "42", byKey(Qt::CTRL | Qt::Key_V)}, "2342", 0},
        {{"Ctrl+V of 424p2", "424p2", byKey(Qt::CTRL | Qt::Key_V)}, "23", 1},
        {{"Ctrl+V of a line feed", "4\n2", byKey(Qt::CTRL | Qt::Key_V)}, "23", 1},
        {{"Shift+Insert of digits", "42", byKey(Qt::SHIFT | Qt::Key_Insert)}, "2342", 0},
        {{"Shift+Insert of 424p2", "424p2", byKey(Qt::SHIFT | Qt::Key_Insert)}, "23", 1},
        {{"context menu Paste of digits", "42", contextMenu}, "2342", 0},
        {{"context menu Paste of 424p2", "424p2", contextMenu}, "23", 1},
        {{"middle click of digits", "42", middleClick}, "2342", 0},
        {{"middle click of 424p2", "424p2", middleClick}, "23", 1},
    };
    for (QLineEdit *box : {partsOf(*server).listenPortBox(), partsOf(*client).portBox()}) {
        SCOPED_TRACE(box->objectName().toStdString());
        for (const auto &c : cases) {
            SCOPED_TRACE(c.path.name);
            const QString name = QString::fromLatin1(c.path.name);
            if (name.startsWith(QStringLiteral("middle click"))) {
                ASSERT_TRUE(offerText(c.path.offered, Selection::Primary));
            } else if (!c.path.offered.isEmpty()) {
                ASSERT_TRUE(offerText(c.path.offered));
            }
            ASSERT_TRUE(prepare(box, QStringLiteral("23")));
            // Each refusal rings the bell: the box tells of it once, and rings on that signal.
            QSignalSpy refusals(box, &QLineEdit::inputRejected);
            ASSERT_TRUE(c.path.enter(box));
            EXPECT_TRUE(waitUntil([&] { return box->text() == c.result; })) << box->text().toStdString();
            EXPECT_EQ(refusals.count(), c.bells);
        }
    }
}

TEST_F(PortBoxTest, LineEditKeysWorkAsInEveryLineEdit) {
    for (QLineEdit *box : {partsOf(*server).listenPortBox(), partsOf(*client).portBox()}) {
        SCOPED_TRACE(box->objectName().toStdString());
        ASSERT_TRUE(prepare(box, QStringLiteral("2345")));
        ASSERT_TRUE(pressKey(Qt::CTRL | Qt::Key_A));
        EXPECT_EQ(box->selectedText(), "2345");
        ASSERT_TRUE(pressKey(Qt::CTRL | Qt::Key_C));
        EXPECT_TRUE(waitUntil([&] { return QGuiApplication::clipboard()->text() == "2345"; }));
        ASSERT_TRUE(pressKey(Qt::CTRL | Qt::Key_X));
        EXPECT_EQ(box->text(), "");
        ASSERT_TRUE(pressKey(Qt::CTRL | Qt::Key_V));
        ASSERT_TRUE(pressKey(Qt::CTRL | Qt::Key_V));
        EXPECT_EQ(box->text(), box->maxLength() == 5 ? "23452" : "23452345");
        ASSERT_TRUE(pressKey(Qt::CTRL | Qt::Key_Z));
        EXPECT_EQ(box->text(), "2345");
        QSignalSpy refusals(box, &QLineEdit::inputRejected);
        ASSERT_TRUE(typeText(QStringLiteral("x")));
        EXPECT_EQ(box->text(), "2345");
        EXPECT_EQ(refusals.count(), 1);
    }
}

} // namespace
