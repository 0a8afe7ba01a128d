// SPDX-License-Identifier: MIT
#pragma once

#include "core/repeat_plan.h"

#include <QDialog>

class QCheckBox;
class QSpinBox;

namespace quay {

// Keys > Send Repeatedly...'s questions: how often, how many times or until stopped, whether
// <COUNT> is the number of each send, and whether each send ends with CR LF. Start accepts.
class RepeatDialog : public QDialog {
    Q_OBJECT

public:
    struct Answers {
        RepeatPlan plan;
        bool addCrLf = true;
    };

    // typed is the text that will be sent, shown as typed.
    RepeatDialog(const QString &typed, const Answers &start, QWidget *parent);

    Answers answers() const;

private:
    QSpinBox *intervalBox = nullptr;
    QSpinBox *timesBox = nullptr;
    QCheckBox *untilStoppedBox = nullptr;
    QCheckBox *countBox = nullptr;
    QCheckBox *crLfBox = nullptr;
};

} // namespace quay
