// SPDX-License-Identifier: MIT
#pragma once

#include "mainwindow/messages_file.h"

#include <QDialog>

#include <array>

class QComboBox;
class QLineEdit;

namespace quay {

// One saved message: its name, its send-line text with tags, and its shortcut (none, or one of
// Ctrl+1 to Ctrl+9 that no other message has).
class MessageDialog : public QDialog {
    Q_OBJECT

public:
    // taken[n]: another message has Ctrl+n.
    MessageDialog(const SavedMessage &message, const std::array<bool, 10> &taken,
                  const QString &caption, QWidget *parent);

    SavedMessage message() const;
    void accept() override;

    QLineEdit *nameBox = nullptr;
    QLineEdit *textBox = nullptr;
    QComboBox *shortcutBox = nullptr;
};

// The shortcuts the messages have, all but the one at row except.
std::array<bool, 10> shortcutsTaken(const std::vector<SavedMessage> &messages, int except = -1);

} // namespace quay
