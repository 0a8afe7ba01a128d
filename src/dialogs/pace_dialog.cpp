// SPDX-License-Identifier: MIT
#include "dialogs/pace_dialog.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>

#include <algorithm>

namespace quay {

// Builds a form that turns a starting pace into widgets and, through pace(), turns the widgets
// back into a pace. The radio buttons hold the choice of unit, and each change of them runs
// showChoice(), which enables only the number boxes that matter. The caller reads pace() itself
// after the dialog is accepted; nothing is written back to the starting value.
PaceDialog::PaceDialog(const Pace &start, QWidget *parent) : QDialog(parent) {
    setObjectName(QStringLiteral("frmSendPace"));
    setWindowTitle(QStringLiteral("Send Pace"));
    auto *form = new QFormLayout(this);
    form->addRow(new QLabel(
        QStringLiteral("The pace of the send line, of repeated sends and of Send File."), this));

    // The three buttons share this dialog as parent, which makes them exclusive: checking one
    // unchecks the others.
    offButton = new QRadioButton(QStringLiteral("&Everything at once (no pace)"), this);
    offButton->setObjectName(QStringLiteral("optPaceOff"));
    bytesButton = new QRadioButton(QStringLiteral("Pause after every N &bytes"), this);
    bytesButton->setObjectName(QStringLiteral("optPaceBytes"));
    linesButton = new QRadioButton(QStringLiteral("Pause after each &line (LF)"), this);
    linesButton->setObjectName(QStringLiteral("optPaceLines"));
    form->addRow(offButton);
    form->addRow(bytesButton);
    form->addRow(linesButton);

    bytesBox = new QSpinBox(this);
    bytesBox->setObjectName(QStringLiteral("txtPaceBytes"));
    bytesBox->setRange(1, 1 << 20);
    // Clamped in the wide type before the cast, so a huge count cannot wrap in int: 0 shows as 1,
    // and 5000000 as 1048576.
    bytesBox->setValue(static_cast<int>(std::clamp<std::size_t>(start.bytesPerStep, 1, 1 << 20)));
    form->addRow(QStringLiteral("&N:"), bytesBox);

    delayBox = new QSpinBox(this);
    delayBox->setObjectName(QStringLiteral("txtPaceDelay"));
    delayBox->setRange(1, 60 * 1000);
    delayBox->setValue(static_cast<int>(std::clamp<long long>(start.delay.count(), 1, 60 * 1000)));
    form->addRow(QStringLiteral("&Pause (ms):"), delayBox);

    const bool on = start.isOn();
    offButton->setChecked(!on);
    bytesButton->setChecked(on && start.unit == Pace::Unit::Bytes);
    linesButton->setChecked(on && start.unit == Pace::Unit::Lines);
    // Connected after the starting choice is set, so the boxes are set up by the one direct call
    // below.
    for (QRadioButton *button : {offButton, bytesButton, linesButton})
        connect(button, &QRadioButton::toggled, this, &PaceDialog::showChoice);
    showChoice();

    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->button(QDialogButtonBox::Ok)->setObjectName(QStringLiteral("cmdPaceOk"));
    buttons->button(QDialogButtonBox::Cancel)->setObjectName(QStringLiteral("cmdPaceCancel"));
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    form->addRow(buttons);
}

// Only what the choice uses can be changed.
void PaceDialog::showChoice() {
    bytesBox->setEnabled(bytesButton->isChecked());
    delayBox->setEnabled(!offButton->isChecked());
}

Pace PaceDialog::pace() const {
    // With no pace, the numbers left in the boxes are dropped.
    if (offButton->isChecked())
        return {};
    // A disabled box keeps its value, so a pace by lines still carries the N shown.
    return {.unit = bytesButton->isChecked() ? Pace::Unit::Bytes : Pace::Unit::Lines,
            .delay = std::chrono::milliseconds(delayBox->value()),
            .bytesPerStep = static_cast<std::size_t>(bytesBox->value())};
}

} // namespace quay
