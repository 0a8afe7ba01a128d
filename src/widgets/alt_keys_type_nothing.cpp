// SPDX-License-Identifier: MIT
#include "widgets/alt_keys_type_nothing.h"

#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>

#include <algorithm>

namespace quay {

AltKeysTypeNothing::AltKeysTypeNothing(QComboBox *sendLine) : QObject(sendLine) {
    // An editable combo box hands keys to its line edit directly; the line edit may also have
    // the focus itself.
    sendLine->installEventFilter(this);
    if (sendLine->lineEdit())
        sendLine->lineEdit()->installEventFilter(this);
}

bool AltKeysTypeNothing::eventFilter(QObject *, QEvent *event) {
    if (event->type() != QEvent::KeyPress)
        return false;
    const auto *key = static_cast<QKeyEvent *>(event);
    const Qt::KeyboardModifiers modifiers = key->modifiers();
    if (!(modifiers & Qt::AltModifier) || (modifiers & Qt::ControlModifier))
        return false;
    const QString text = key->text();
    const bool types = !text.isEmpty()
        && std::all_of(text.begin(), text.end(), [](QChar c) { return c.isPrint(); });
    if (!types)
        return false; // Alt+Down opens the list, as the combo box does it
    event->accept();
    return true;
}

} // namespace quay
