// SPDX-License-Identifier: MIT
#include "mainwindow/keys_menu.h"

#include "widgets/append_text.h"

#include <QAction>
#include <QChildEvent>
#include <QComboBox>
#include <QKeyEvent>
#include <QMenu>
#include <QMenuBar>
#include <QWidget>

namespace quay {

KeysShortcutsFirst::KeysShortcutsFirst(QList<QKeySequence> shortcuts, QWidget *window)
    : QObject(window), shortcuts_(std::move(shortcuts)) {
    watch(window);
}

void KeysShortcutsFirst::watch(QObject *object) {
    if (!object->isWidgetType())
        return;
    object->installEventFilter(this);
    for (QObject *child : object->children())
        watch(child);
}

bool KeysShortcutsFirst::eventFilter(QObject *watched, QEvent *event) {
    if (event->type() == QEvent::ChildAdded) {
        watch(static_cast<QChildEvent *>(event)->child());
        return false;
    }
    // A menu or a drop-down list open over the window is a window of its own: its keys are its own.
    if (event->type() != QEvent::ShortcutOverride
        || static_cast<QWidget *>(watched)->window() != parent())
        return false;
    const auto *key = static_cast<QKeyEvent *>(event);
    const QKeySequence pressed(
        QKeyCombination(key->modifiers() & ~Qt::KeypadModifier, Qt::Key(key->key())));
    if (!shortcuts_.contains(pressed))
        return false;
    // Not accepted: the shortcut map goes on to the Keys menu's action.
    event->ignore();
    return true;
}

const std::vector<KeyItem> &keysMenuItems() {
    static const std::vector<KeyItem> items = {
        {"Escape", "<ESC>", QKeySequence(Qt::CTRL | Qt::Key_E)},
        {"CR", "<CR>"},
        {"LF", "<LF>"},
        {"CRLF", "<CRLF>"},
    };
    return items;
}

const std::vector<KeyItem> &arrowKeyItems() {
    static const std::vector<KeyItem> items = {
        {"&Up", "<UP>", QKeySequence(Qt::CTRL | Qt::Key_U)},
        {"&Down", "<DOWN>", QKeySequence(Qt::CTRL | Qt::Key_D)},
        {"&Right", "<RIGHT>", QKeySequence(Qt::CTRL | Qt::Key_R)},
        {"&Left", "<LEFT>", QKeySequence(Qt::CTRL | Qt::Key_L)},
    };
    return items;
}

const std::vector<KeyItem> &chrValueItems() {
    static const std::vector<KeyItem> items = {
        {"0 - Null", "<NUL>"},
        {"1 - Start of Heading", "<SOH>"},
        {"2 - Start of Text", "<STX>"},
        {"3 - End of Text", "<ETX>"},
        {"4 - End of Transmission", "<EOT>"},
        {"5 - Enquiry", "<ENQ>"},
        {"6 - Acknowledge", "<ACK>"},
        {"7 - Bell", "<BEL>"},
        {"8 - Backspace", "<BS>"},
        {"9 - Horizontal Tab", "<TAB>"},
        {"10 - Line Feed", "<LF>"},
        {"11 - Vertical Tab", "<VT>"},
        {"12 - Form Feed", "<FF>"},
        {"13 - Carriage Return", "<CR>"},
        {"14 - Shift Out", "<SO>"},
        {"15 - Shift In", "<SI>"},
        {"16 - Data Link Escape", "<DLE>"},
        {"17 - Device Control 1", "<DC1>"},
        {"18 - Device Control 2", "<DC2>"},
        {"19 - Device Control 3", "<DC3>"},
        {"20 - Device Control 4", "<DC4>"},
        {"21 - Negative Acknowledge", "<NAK>"},
        {"22 - Synchronous Idle", "<SYN>"},
        {"23 - End of Trans. Block", "<ETB>"},
        {"24 - Cancel", "<CAN>"},
        {"25 - End of Medium", "<EM>"},
        {"26 - Substitute", "<SUB>"},
        {"27 - Escape", "<ESC>"},
        {"28 - File Seperator", "<FS>"},
        {"29 - Group Seperator", "<GS>"},
        {"30 - Record Seperator", "<RS>"},
        {"31 - Unit Seperator", "<US>"},
        {"127 - Delete", "<DEL>"},
    };
    return items;
}

const std::vector<KeyItem> &iacValueItems() {
    static const std::vector<KeyItem> items = {
        {"255 - Interpret As Command", "<IAC>"},
        {"", ""},
        {"240 - End of Subnegotiation", "<SE>"},
        {"241 - No Operation", "<NOP>"},
        {"242 - Data Mark", "<DM>"},
        {"243 - Break", "<BRK>"},
        {"244 - Interrupt Process", "<IP>"},
        {"245 - Abort Output", "<AO>"},
        {"246 - Are You There", "<AYT>"},
        {"247 - Erase Character", "<EC>"},
        {"248 - Erase Line", "<EL>"},
        {"249 - Go Ahead", "<GA>"},
        {"250 - Subnegotiation", "<SB>"},
        {"251 - WILL Perform", "<WILL>"},
        {"252 - WONT Perform", "<WONT>"},
        {"253 - DO Perform", "<DO>"},
        {"254 - DONT Perform", "<DONT>"},
        {"", ""},
        {"0 - Transmit Binary", "<CHR(0)>"},
        {"1 - Echo", "<CHR(1)>"},
        {"3 - Suppress Go Ahead", "<CHR(3)>"},
        {"5 - Status", "<CHR(5)>"},
        {"6 - Timing Mark", "<CHR(6)>"},
        {"24 - Terminal Type", "<CHR(24)>"},
        {"31 - Window Size", "<CHR(31)>"},
        {"32 - Terminal Speed", "<CHR(32)>"},
        {"33 - Remote Flow Control", "<CHR(33)>"},
        {"34 - Linemode", "<CHR(34)>"},
        {"36 - Environment Variables", "<CHR(36)>"},
    };
    return items;
}

KeysMenu::KeysMenu(QMenuBar &menuBar, QComboBox &sendLine, QWidget &window)
    : QObject(&window), sendLine_(sendLine) {
    menu_ = menuBar.addMenu(QStringLiteral("&Keys"));
    menu_->setObjectName(QStringLiteral("mnuKeys"));
    const auto &keys = keysMenuItems();
    const char *names[] = {"mnuKeysEsc", "mnuKeysCR", "mnuKeysLF", "mnuKeysCRLF"};
    for (std::size_t i = 0; i < keys.size(); ++i)
        addItem(*menu_, keys[i], QString::fromLatin1(names[i]));
    menu_->addSeparator()->setObjectName(QStringLiteral("mnuKeysSeperator0"));
    addArray(QStringLiteral("&Arrow Keys"), "mnuKeysArrow", "mnuKeysArrowArray", arrowKeyItems());
    addArray(QStringLiteral("&CHR Values"), "mnuKeysChr", "mnuKeysChrArray", chrValueItems());
    addArray(QStringLiteral("IAC Values"), "mnuKeysIac", "mnuKeysIacArray", iacValueItems());

    QList<QKeySequence> shortcuts;
    for (const QAction *action : menu_->findChildren<QAction *>()) {
        if (!action->shortcut().isEmpty())
            shortcuts << action->shortcut();
    }
    new KeysShortcutsFirst(shortcuts, &window);
}

void KeysMenu::addItem(QMenu &menu, const KeyItem &item, const QString &name) {
    QAction *action = *item.caption == '\0' ? menu.addSeparator()
                                            : menu.addAction(QString::fromLatin1(item.caption));
    action->setObjectName(name);
    action->setShortcut(item.shortcut);
    action->setShortcutContext(Qt::WindowShortcut);
    if (*item.caption != '\0') {
        const QString tag = QString::fromLatin1(item.tag);
        connect(action, &QAction::triggered, this, [this, tag] { appendText(sendLine_, tag); });
    }
}

void KeysMenu::addArray(const QString &caption, const char *name, const char *itemName,
                        const std::vector<KeyItem> &items) {
    QMenu *submenu = menu_->addMenu(caption);
    submenu->setObjectName(QString::fromLatin1(name));
    for (std::size_t index = 0; index < items.size(); ++index)
        addItem(*submenu, items[index],
                QStringLiteral("%1(%2)").arg(QLatin1String(itemName)).arg(index));
}

} // namespace quay
