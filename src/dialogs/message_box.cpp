// SPDX-License-Identifier: MIT
#include "dialogs/message_box.h"

namespace quay {

// Shows one message and returns only after the user has closed the box.
void showMessage(QWidget *parent, const QString &text, const QString &title, QMessageBox::Icon icon) {
    QMessageBox box(icon, title, text, QMessageBox::Ok, parent);
    box.exec();
}

} // namespace quay
