// SPDX-License-Identifier: MIT
// The desktop the window tests run on: a window manager that frames and places windows, and
// input through the X server that reaches the focused widget as a person's does.
#include "support/wait.h"
#include "support/x_input.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>
#include <QWidget>
#include <QtTest/QTest>

#include <gtest/gtest.h>

using namespace quay::test;

namespace {

// A window with a text box and a button, as the tests meet them.
class Form : public QWidget {
public:
    Form() {
        auto *layout = new QVBoxLayout(this);
        layout->addWidget(box);
        layout->addWidget(button);
        box->installEventFilter(&keys);
        resize(300, 100);
    }

    // The keys the box received, as Qt saw them.
    struct Keys : QObject {
        QList<QKeyCombination> pressed;
        bool eventFilter(QObject *, QEvent *event) override {
            if (event->type() == QEvent::KeyPress)
                pressed << static_cast<QKeyEvent *>(event)->keyCombination();
            return false;
        }
    } keys;
    QLineEdit *box = new QLineEdit;
    QPushButton *button = new QPushButton(QStringLiteral("Press"));
};

TEST(Desktop, WindowManagerFramesTheWindow) {
    Form form;
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    // The frame is known once the window manager has put its decoration around the window.
    EXPECT_TRUE(waitUntil([&] { return form.frameGeometry().height() > form.height(); }))
        << "no title bar above the window";
    EXPECT_TRUE(form.frameGeometry().contains(form.geometry()));
}

TEST(Desktop, KeysPastesAndClicksReachTheFocusedWidget) {
    Form form;
    ASSERT_TRUE(activateAndWait(&form));
    form.box->setFocus();
    ASSERT_TRUE(waitUntil([&] { return form.box->hasFocus(); }));

    ASSERT_TRUE(typeText(QStringLiteral("Hello, <World>! ~_|\"")));
    EXPECT_EQ(form.box->text(), QStringLiteral("Hello, <World>! ~_|\""));

    form.keys.pressed.clear();
    ASSERT_TRUE(pressKey(Qt::KeypadModifier | Qt::Key_7));
    ASSERT_TRUE(pressKey(Qt::KeypadModifier | Qt::Key_Enter));
    ASSERT_TRUE(pressKey(Qt::SHIFT | Qt::Key_Home));
    EXPECT_TRUE(form.keys.pressed.contains(Qt::KeypadModifier | Qt::Key_7));
    EXPECT_TRUE(form.keys.pressed.contains(Qt::KeypadModifier | Qt::Key_Enter));
    EXPECT_TRUE(form.keys.pressed.contains(Qt::SHIFT | Qt::Key_Home));
    EXPECT_EQ(form.box->selectedText(), QStringLiteral("Hello, <World>! ~_|\"7"));

    const QString pasted(5000, QLatin1Char('p'));
    ASSERT_TRUE(pasteText(pasted));
    EXPECT_EQ(form.box->text(), pasted);

    int clicks = 0;
    QObject::connect(form.button, &QPushButton::clicked, [&] { ++clicks; });
    ASSERT_TRUE(click(form.button));
    EXPECT_EQ(clicks, 1);
}

} // namespace
