// SPDX-License-Identifier: MIT
#pragma once

#include <QKeySequence>
#include <QList>
#include <QObject>

#include <vector>

class QComboBox;
class QMenu;
class QMenuBar;
class QWidget;

namespace quay {

// One item of the Keys menu or of its three arrays; an empty caption is a separator bar, which
// appends nothing.
struct KeyItem {
    const char *caption;
    const char *tag;
    QKeySequence shortcut = {};
};

const std::vector<KeyItem> &keysMenuItems();   // Escape, CR, LF, CRLF
const std::vector<KeyItem> &arrowKeyItems();   // mnuKeysArrowArray
const std::vector<KeyItem> &chrValueItems();   // mnuKeysChrArray
const std::vector<KeyItem> &iacValueItems();   // mnuKeysIacArray

// Lets the Keys menu's shortcuts win, wherever the focus is in one window, over the widgets' own
// key bindings (a line edit claims Ctrl+E, Ctrl+U, Ctrl+D ... for editing on some desktops): a
// widget's claim on one of these keys is refused before the widget sees it. The filter sits on
// the window and on every widget in it, those added later too, and on nothing else.
class KeysShortcutsFirst : public QObject {
public:
    KeysShortcutsFirst(QList<QKeySequence> shortcuts, QWidget *window);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void watch(QObject *object); // the widget and everything in it

    QList<QKeySequence> shortcuts_;
};

// The Keys menu: each item appends its tag at the end of the send line, where it waits to be
// sent with the rest of the line.
class KeysMenu : public QObject {
public:
    // Adds the menu to menuBar; its shortcuts act wherever the focus is in window.
    KeysMenu(QMenuBar &menuBar, QComboBox &sendLine, QWidget &window);

    QMenu *menu() const { return menu_; }

private:
    void addItem(QMenu &menu, const KeyItem &item, const QString &name);
    void addArray(const QString &caption, const char *name, const char *itemName,
                  const std::vector<KeyItem> &items);

    QComboBox &sendLine_;
    QMenu *menu_ = nullptr;
};

} // namespace quay
