// SPDX-License-Identifier: MIT
// The send line, its two buttons and the Keys menu.
#include "mainwindow/main_window.h"

#include "core/code_points.h"
#include "core/tags.h"
#include "dialogs/message_box.h"
#include "network/socket_control.h"
#include "widgets/append_text.h"
#include "mainwindow/keys_menu.h"
#include "app/trap.h"

#include <QAction>
#include <QComboBox>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>

namespace quay {

void MainWindow::send() { sendTypedLine(LineEnd::Omit); }

void MainWindow::sendWithCrLf() { sendTypedLine(LineEnd::Add); }

std::optional<std::string> MainWindow::expandSendLineTags(const std::string &typed) {
    std::optional<std::string> expanded;
    trap(this, "ParseSpecialChars", [&] { expanded = expandSpecialChars(typed); });
    return expanded;
}

void MainWindow::sendTypedLine(LineEnd lineEnd) {
    const QString typed = sendLine->currentText();
    if (typed.isEmpty() && lineEnd == LineEnd::Omit) {
        sendLine->setFocus();
        return;
    }
    // One byte per character: a character beyond Latin-1 has no byte to stand for it. It is
    // named as typed: a character beyond U+FFFF is one, not two UTF-16 halves.
    for (const char32_t c : codePoints(typed.toStdU16String())) {
        if (c > 0xFF) {
            const QString code = QString::fromStdString(codePointName(c));
            showMessage(this,
                        QStringLiteral("The send line holds the character %1, which is no single "
                                       "byte, so nothing was sent. Any byte can be typed as a "
                                       "<CHR(n)> tag, for example <CHR(200)>.")
                            .arg(code),
                        variant_.title, QMessageBox::Warning);
            sendLine->setFocus();
            return;
        }
    }

    const std::optional<CaughtFailure> failure = catchFailure([&] {
        sendLine->insertItem(0, typed);
        sendLine->setEditText(typed);
        std::optional<std::string> bytes = expandSendLineTags(typed.toLatin1().toStdString());
        // A failed expansion sends nothing and keeps the line for another try.
        if (!bytes) {
            sendLine->setFocus();
            return;
        }
        if (lineEnd == LineEnd::Add)
            bytes->append("\r\n");
        socket_->sendData(*bytes);
        recordSend(*bytes);
        // The line is cleared before the event loop turns again: keys typed during the send wait
        // in its queue, and act on the next line, not on this one again.
        sendLine->setFocus();
        sendLine->setEditText(QString());
    });
    if (failure)
        sendFailed(failure->description);
}

void MainWindow::buildKeysMenu() {
    keysMenu = menuBar()->addMenu(QStringLiteral("&Keys"));
    keysMenu->setObjectName(QStringLiteral("mnuKeys"));

    const auto &keys = keysMenuItems();
    const std::vector<void (MainWindow::*)()> handlers = {
        &MainWindow::appendEscapeTag, &MainWindow::appendCrTag, &MainWindow::appendLfTag,
        &MainWindow::appendCrLfTag};
    const char *names[] = {"mnuKeysEsc", "mnuKeysCR", "mnuKeysLF", "mnuKeysCRLF"};
    for (std::size_t i = 0; i < keys.size(); ++i) {
        QAction *action = keysMenu->addAction(QString::fromLatin1(keys[i].caption), this,
                                             [this, handler = handlers[i]] { (this->*handler)(); });
        action->setObjectName(QString::fromLatin1(names[i]));
        action->setShortcut(keys[i].shortcut);
        action->setShortcutContext(Qt::WindowShortcut);
    }
    keysMenu->addSeparator()->setObjectName(QStringLiteral("mnuKeysSeperator0"));

    const auto addArray = [this](const QString &caption, const char *name, const char *itemName,
                                 const std::vector<KeyItem> &items,
                                 void (MainWindow::*handler)(int)) {
        QMenu *submenu = keysMenu->addMenu(caption);
        submenu->setObjectName(QString::fromLatin1(name));
        for (std::size_t index = 0; index < items.size(); ++index) {
            const KeyItem &item = items[index];
            QAction *action = *item.caption == '\0' ? submenu->addSeparator()
                                                    : submenu->addAction(QString::fromLatin1(item.caption));
            action->setObjectName(QStringLiteral("%1(%2)").arg(QLatin1String(itemName)).arg(index));
            action->setShortcut(item.shortcut);
            action->setShortcutContext(Qt::WindowShortcut);
            connect(action, &QAction::triggered, this,
                    [this, handler, index] { (this->*handler)(static_cast<int>(index)); });
        }
    };
    addArray(QStringLiteral("&Arrow Keys"), "mnuKeysArrow", "mnuKeysArrowArray", arrowKeyItems(),
             &MainWindow::appendArrowTag);
    addArray(QStringLiteral("&CHR Values"), "mnuKeysChr", "mnuKeysChrArray", chrValueItems(),
             &MainWindow::appendControlCharTag);
    addArray(QStringLiteral("IAC Values"), "mnuKeysIac", "mnuKeysIacArray", iacValueItems(),
             &MainWindow::appendTelnetTag);

    QList<QKeySequence> shortcuts;
    for (const QAction *action : keysMenu->findChildren<QAction *>()) {
        if (!action->shortcut().isEmpty())
            shortcuts << action->shortcut();
    }
    new KeysShortcutsFirst(shortcuts, this);
}

static void appendTag(QComboBox &sendLine, const std::vector<KeyItem> &items, std::size_t index) {
    if (index < items.size())
        appendText(sendLine, QString::fromLatin1(items[index].tag));
}

void MainWindow::appendEscapeTag() { appendTag(*sendLine, keysMenuItems(), 0); }
void MainWindow::appendCrTag() { appendTag(*sendLine, keysMenuItems(), 1); }
void MainWindow::appendLfTag() { appendTag(*sendLine, keysMenuItems(), 2); }
void MainWindow::appendCrLfTag() { appendTag(*sendLine, keysMenuItems(), 3); }

void MainWindow::appendArrowTag(int index) {
    appendTag(*sendLine, arrowKeyItems(), static_cast<std::size_t>(index));
}
void MainWindow::appendControlCharTag(int index) {
    appendTag(*sendLine, chrValueItems(), static_cast<std::size_t>(index));
}
void MainWindow::appendTelnetTag(int index) {
    appendTag(*sendLine, iacValueItems(), static_cast<std::size_t>(index));
}

} // namespace quay
