// SPDX-License-Identifier: MIT
#include "mainwindow/manage_messages_dialog.h"

#include "dialogs/list_editor.h"
#include "mainwindow/message_dialog.h"

#include <QDialogButtonBox>
#include <QListWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <utility>

namespace quay {

QString messageLabel(const SavedMessage &message) {
    return message.shortcut == 0
               ? message.name
               : QStringLiteral("%1\tCtrl+%2").arg(message.name).arg(message.shortcut);
}

ManageMessagesDialog::ManageMessagesDialog(std::vector<SavedMessage> messages, QWidget *parent)
    : QDialog(parent), messages_(std::move(messages)) {
    setObjectName(QStringLiteral("frmManageMessages"));
    setWindowTitle(QStringLiteral("Manage Messages"));
    editor_ = new ListEditor(
        {.labels =
             [this] {
                 QStringList labels;
                 for (const SavedMessage &message : messages_)
                     labels << messageLabel(message);
                 return labels;
             },
         .add =
             [this] {
                 SavedMessage message;
                 const auto taken = shortcutsTaken(messages_);
                 const auto free = std::find(taken.begin() + 1, taken.end(), false);
                 message.shortcut = free == taken.end() ? 0 : static_cast<int>(free - taken.begin());
                 MessageDialog dialog(message, taken, QStringLiteral("Add Message"), this);
                 if (dialog.exec() != QDialog::Accepted)
                     return false;
                 messages_.push_back(dialog.message());
                 return true;
             },
         .edit = [this](int row) { return editMessage(row); },
         .remove = [this](int row) { messages_.erase(messages_.begin() + row); },
         .move =
             [this](int from, int to) {
                 std::swap(messages_[static_cast<std::size_t>(from)],
                           messages_[static_cast<std::size_t>(to)]);
             }},
        QStringLiteral("lstMessages"), QStringLiteral("cmdMessages"), this);

    editor_->list()->setAccessibleName(QStringLiteral("Messages"));
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(editor_);
    layout->addWidget(buttons);
    resize(480, 320);
}

bool ManageMessagesDialog::editMessage(int row) {
    const auto index = static_cast<std::size_t>(row);
    MessageDialog dialog(messages_[index], shortcutsTaken(messages_, row),
                         QStringLiteral("Edit Message"), this);
    if (dialog.exec() != QDialog::Accepted)
        return false;
    messages_[index] = dialog.message();
    return true;
}

} // namespace quay
