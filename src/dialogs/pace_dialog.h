// SPDX-License-Identifier: MIT
#pragma once

#include "core/paced_bytes.h"

#include <QDialog>

class QRadioButton;
class QSpinBox;

namespace quay {

// Keys > Send Pace...: no pace, a pause after every so many bytes, or a pause after each line
// feed, and how long the pause is. OK accepts.
class PaceDialog : public QDialog {
    Q_OBJECT

public:
    PaceDialog(const Pace &start, QWidget *parent);

    Pace pace() const;

private:
    void showChoice();

    QRadioButton *offButton = nullptr;
    QRadioButton *bytesButton = nullptr;
    QRadioButton *linesButton = nullptr;
    QSpinBox *bytesBox = nullptr;
    QSpinBox *delayBox = nullptr;
};

} // namespace quay
