#pragma once

#include <QString>

#include <string>

class QComboBox;

namespace quay {

class TrafficView;

// Puts text at the end of a text control: caret to the end, then insert there. Failures are
// swallowed and the text is then not appended.
void AppendText(TrafficView &control, const std::string &text);
void AppendText(QComboBox &control, const QString &text);

} // namespace quay
