// SPDX-License-Identifier: MIT
#include "mainwindow/message_dialog.h"

#include "dialogs/message_box.h"
#include "mainwindow/control_char_tags.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLineEdit>

#include <limits>

namespace quay {

std::array<bool, 10> shortcutsTaken(const std::vector<SavedMessage> &messages, int except) {
    std::array<bool, 10> taken{};
    for (std::size_t row = 0; row < messages.size(); ++row) {
        if (static_cast<int>(row) != except && messages[row].shortcut != 0)
            taken[static_cast<std::size_t>(messages[row].shortcut)] = true;
    }
    return taken;
}

MessageDialog::MessageDialog(const SavedMessage &message, const std::array<bool, 10> &taken,
                             const QString &caption, QWidget *parent)
    : QDialog(parent) {
    setObjectName(QStringLiteral("frmMessage"));
    setWindowTitle(caption);
    nameBox = new QLineEdit(message.name, this);
    nameBox->setObjectName(QStringLiteral("txtMessageName"));
    textBox = new QLineEdit(this);
    textBox->setObjectName(QStringLiteral("txtMessageText"));
    textBox->setMaxLength(std::numeric_limits<int>::max());
    textBox->setValidator(new ControlCharsAsTags(textBox));
    textBox->setText(message.text);
    textBox->setMinimumWidth(360);
    shortcutBox = new QComboBox(this);
    shortcutBox->setObjectName(QStringLiteral("cmbMessageShortcut"));
    shortcutBox->addItem(QStringLiteral("None"), 0);
    for (int n = 1; n <= 9; ++n) {
        if (!taken[static_cast<std::size_t>(n)] || n == message.shortcut)
            shortcutBox->addItem(QStringLiteral("Ctrl+%1").arg(n), n);
    }
    shortcutBox->setCurrentIndex(std::max(0, shortcutBox->findData(message.shortcut)));

    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    auto *form = new QFormLayout(this);
    form->addRow(QStringLiteral("&Name:"), nameBox);
    form->addRow(QStringLiteral("&Text:"), textBox);
    form->addRow(QStringLiteral("&Shortcut:"), shortcutBox);
    form->addRow(buttons);
}

SavedMessage MessageDialog::message() const {
    return {nameBox->text().trimmed(), textBox->text(), shortcutBox->currentData().toInt()};
}

void MessageDialog::accept() {
    if (nameBox->text().trimmed().isEmpty()) {
        showMessage(this, QStringLiteral("A message needs a name: it is its caption in the "
                                         "Messages menu."),
                    windowTitle(), QMessageBox::Warning);
        nameBox->setFocus();
        return;
    }
    if (textBox->text().isEmpty()) {
        showMessage(this, QStringLiteral("A message needs text to send."), windowTitle(),
                    QMessageBox::Warning);
        textBox->setFocus();
        return;
    }
    QDialog::accept();
}

} // namespace quay
