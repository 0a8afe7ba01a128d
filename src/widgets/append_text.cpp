// SPDX-License-Identifier: MIT
#include "widgets/append_text.h"

#include <QComboBox>
#include <QLineEdit>

namespace quay {

void appendText(QComboBox &control, const QString &text) {
    QLineEdit *edit = control.lineEdit();
    if (edit == nullptr)
        return;
    edit->setCursorPosition(edit->text().size());
    edit->insert(text);
}

} // namespace quay
