// SPDX-License-Identifier: MIT
#pragma once

#include "mainwindow/messages_file.h"

#include <QDialog>

#include <vector>

namespace quay {

class ListEditor;

// Messages > Manage Messages...: the saved messages in their menu order, to add, edit, remove
// and reorder. OK keeps the changes, Cancel drops them.
class ManageMessagesDialog : public QDialog {
    Q_OBJECT

public:
    ManageMessagesDialog(std::vector<SavedMessage> messages, QWidget *parent);

    const std::vector<SavedMessage> &messages() const { return messages_; }
    ListEditor *editor() const { return editor_; }

private:
    bool editMessage(int row);

    std::vector<SavedMessage> messages_;
    ListEditor *editor_ = nullptr;
};

// A message's line in lists: its name, and its shortcut when it has one.
QString messageLabel(const SavedMessage &message);

} // namespace quay
