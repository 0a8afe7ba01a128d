// The send line, its two buttons and the Keys menu.
#include "windows/main_window.h"

#include "core/tags.h"
#include "platform/message_box.h"
#include "platform/socket_control.h"
#include "windows/append_text.h"
#include "windows/keys_menu.h"
#include "windows/trap.h"

#include <QAction>
#include <QComboBox>
#include <QCoreApplication>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>

namespace quay {

void MainWindow::cmdSend_Click() { SendChars(false); }

void MainWindow::cmdSendCRLF_Click() { SendChars(true); }

std::optional<std::string> MainWindow::ParseSpecialChars(const std::string &typed) {
    std::optional<std::string> expanded;
    Trap(this, "ParseSpecialChars", [&] { expanded = ExpandSpecialChars(typed); });
    return expanded;
}

void MainWindow::SendChars(bool addCrLf) {
    const QString typed = cmbSend->currentText();
    if (typed.isEmpty() && !addCrLf) {
        cmbSend->setFocus();
        return;
    }
    // One byte per character: a character beyond Latin-1 has no byte to stand for it.
    for (const QChar c : typed) {
        if (c.unicode() > 0xFF) {
            const QString code =
                QString::number(c.unicode(), 16).toUpper().rightJustified(4, QLatin1Char('0'));
            ShowMessage(this,
                        QStringLiteral("The send line holds the character U+%1, which is no single "
                                       "byte, so nothing was sent. Any byte can be typed as a "
                                       "<CHR(n)> tag, for example <CHR(200)>.")
                            .arg(code),
                        variant_.title, QMessageBox::Warning);
            cmbSend->setFocus();
            return;
        }
    }

    const std::optional<CaughtFailure> failure = CatchFailure([&] {
        cmbSend->insertItem(0, typed);
        cmbSend->setEditText(typed);
        std::optional<std::string> bytes = ParseSpecialChars(typed.toLatin1().toStdString());
        // A failed expansion sends nothing and keeps the line for another try.
        if (!bytes) {
            cmbSend->setFocus();
            return;
        }
        if (addCrLf)
            bytes->append("\r\n");
        socket_->sendData(*bytes);
        QCoreApplication::processEvents();
        cmbSend->setFocus();
        cmbSend->setEditText(QString());
    });
    if (failure)
        SendFailed(failure->description);
}

void MainWindow::buildKeysMenu() {
    mnuKeys = menuBar()->addMenu(QStringLiteral("&Keys"));
    mnuKeys->setObjectName(QStringLiteral("mnuKeys"));

    const auto &keys = KeysMenuItems();
    const std::vector<void (MainWindow::*)()> handlers = {
        &MainWindow::mnuKeysEsc_Click, &MainWindow::mnuKeysCR_Click, &MainWindow::mnuKeysLF_Click,
        &MainWindow::mnuKeysCRLF_Click};
    const char *names[] = {"mnuKeysEsc", "mnuKeysCR", "mnuKeysLF", "mnuKeysCRLF"};
    for (std::size_t i = 0; i < keys.size(); ++i) {
        QAction *action = mnuKeys->addAction(QString::fromLatin1(keys[i].caption), this,
                                             [this, handler = handlers[i]] { (this->*handler)(); });
        action->setObjectName(QString::fromLatin1(names[i]));
        action->setShortcut(keys[i].shortcut);
        action->setShortcutContext(Qt::WindowShortcut);
    }
    mnuKeys->addSeparator()->setObjectName(QStringLiteral("mnuKeysSeperator0"));

    const auto addArray = [this](const QString &caption, const char *name, const char *itemName,
                                 const std::vector<KeyItem> &items,
                                 void (MainWindow::*handler)(int)) {
        QMenu *submenu = mnuKeys->addMenu(caption);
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
    addArray(QStringLiteral("&Arrow Keys"), "mnuKeysArrow", "mnuKeysArrowArray", ArrowKeyItems(),
             &MainWindow::mnuKeysArrowArray_Click);
    addArray(QStringLiteral("&CHR Values"), "mnuKeysChr", "mnuKeysChrArray", ChrValueItems(),
             &MainWindow::mnuKeysChrArray_Click);
    addArray(QStringLiteral("IAC Values"), "mnuKeysIac", "mnuKeysIacArray", IacValueItems(),
             &MainWindow::mnuKeysIacArray_Click);

    QList<QKeySequence> shortcuts;
    for (const QAction *action : mnuKeys->findChildren<QAction *>()) {
        if (!action->shortcut().isEmpty())
            shortcuts << action->shortcut();
    }
    new KeysShortcutsFirst(shortcuts, this);
}

static void AppendTag(QComboBox &sendLine, const std::vector<KeyItem> &items, std::size_t index) {
    if (index < items.size())
        AppendText(sendLine, QString::fromLatin1(items[index].tag));
}

void MainWindow::mnuKeysEsc_Click() { AppendTag(*cmbSend, KeysMenuItems(), 0); }
void MainWindow::mnuKeysCR_Click() { AppendTag(*cmbSend, KeysMenuItems(), 1); }
void MainWindow::mnuKeysLF_Click() { AppendTag(*cmbSend, KeysMenuItems(), 2); }
void MainWindow::mnuKeysCRLF_Click() { AppendTag(*cmbSend, KeysMenuItems(), 3); }

void MainWindow::mnuKeysArrowArray_Click(int index) {
    AppendTag(*cmbSend, ArrowKeyItems(), static_cast<std::size_t>(index));
}
void MainWindow::mnuKeysChrArray_Click(int index) {
    AppendTag(*cmbSend, ChrValueItems(), static_cast<std::size_t>(index));
}
void MainWindow::mnuKeysIacArray_Click(int index) {
    AppendTag(*cmbSend, IacValueItems(), static_cast<std::size_t>(index));
}

} // namespace quay
