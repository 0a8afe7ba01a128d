// SPDX-License-Identifier: MIT
#pragma once

// Keys, pastes and mouse clicks that reach the program through the X server, the way a person's
// do: the desktop's key bindings, the shortcut map, the focus and the window manager decide where
// they go, not the test. For test programs that run on the desktop (DESKTOP in tests/CMakeLists.txt).
//
//   ASSERT_TRUE(activateAndWait(window.get()));               // the window has the keyboard
//   ASSERT_TRUE(typeText("hello<ESC>"));                     // Latin-1; Shift, AltGr as needed
//   ASSERT_TRUE(pressKey(Qt::CTRL | Qt::Key_E));             // a chord
//   ASSERT_TRUE(pressKey(Qt::KeypadModifier | Qt::Key_Enter)); // the keypad's Enter
//   ASSERT_TRUE(pressKeys(QKeySequence("Ctrl+U, Ctrl+D")));  // chords in turn
//   ASSERT_TRUE(pasteText(QString(40000, u'x')));            // another program's clipboard, Ctrl+V
//   ASSERT_TRUE(click(partsOf(*window).sendButton()));        // left button, widget's centre
//
// Each returns once Qt has handled every event the keys or buttons caused, or fails with the
// reason when the deadline passes first (for instance because no window of this program had the
// keyboard). Key bindings are those of the desktop the program was started for ("x11", "kde" or
// "gnome"; KEY_BINDINGS in tests/CMakeLists.txt); desktopKeyBindings() tells which.

#include <QKeySequence>
#include <QPoint>
#include <QString>

#include <gtest/gtest.h>

class QWidget;

namespace quay::test {

// Raises and activates the widget's window and waits until it has the keyboard focus.
testing::AssertionResult activateAndWait(QWidget *widget);

testing::AssertionResult typeText(const QString &text);
testing::AssertionResult pressKey(QKeyCombination key);
testing::AssertionResult pressKeys(const QKeySequence &keys);

// Puts text on the clipboard from another X client (xclip), waits until this program can read it
// there, then presses Ctrl+V.
testing::AssertionResult pasteText(const QString &text);

// Puts text on the clipboard (or on the primary selection, which a middle click pastes) from
// another X client (xclip) and waits until this program can read it there; no key is pressed.
enum class Selection { Clipboard, Primary };
testing::AssertionResult offerText(const QString &text, Selection selection = Selection::Clipboard);

// Moves the pointer onto the widget (at a point of its own, its centre by default) and clicks.
testing::AssertionResult click(QWidget *widget, Qt::MouseButton button = Qt::LeftButton);
testing::AssertionResult click(QWidget *widget, QPoint at, Qt::MouseButton button = Qt::LeftButton);

// Two clicks at the widget's centre sent at once, as a person's double-click.
testing::AssertionResult doubleClick(QWidget *widget);

// A drag in steps: the left button pressed at a point of the widget, the pointer moved, the
// button released; each returns once Qt has handled it. The wheel turned by notches (positive:
// away from the user, scrolling up) with the pointer on the widget.
testing::AssertionResult pressButton(QWidget *widget, QPoint at);
testing::AssertionResult movePointer(QWidget *widget, QPoint at);
testing::AssertionResult releaseButton(QWidget *widget, QPoint at);
testing::AssertionResult turnWheel(QWidget *widget, int notches);

// "x11", "kde" or "gnome": whose key bindings this program runs with.
QString desktopKeyBindings();

} // namespace quay::test
