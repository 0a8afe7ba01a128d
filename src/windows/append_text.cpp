/*
 * Appends through the caret, for the traffic view and for a combo box's edit line.
 */
#include "windows/append_text.h"

#include "platform/traffic_view.h"

#include <QComboBox>
#include <QLineEdit>

namespace quay {

void AppendText(TrafficView &control, const std::string &text) {
    try {
        control.setSelStart(control.length());
        control.setSelText(text);
    } catch (...) {
    }
}

void AppendText(QComboBox &control, const QString &text) {
    QLineEdit *edit = control.lineEdit();
    // A combo box that is not editable has no line edit.
    if (edit == nullptr)
        return;
    // Moving the caret also drops any selection, which insert() would replace.
    edit->setCursorPosition(edit->text().size());
    edit->insert(text);
}

} // namespace quay
