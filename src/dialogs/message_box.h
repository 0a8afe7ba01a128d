// SPDX-License-Identifier: MIT
#pragma once

#include <QMessageBox>
#include <QString>

namespace quay {

// A modal message box with one OK button; socket events and timers keep running while it is open.
void showMessage(QWidget *parent, const QString &text, const QString &title,
                 QMessageBox::Icon icon = QMessageBox::NoIcon);

} // namespace quay
