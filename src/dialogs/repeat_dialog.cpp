// SPDX-License-Identifier: MIT
#include "dialogs/repeat_dialog.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>

#include <limits>

namespace quay {

// Asks how a text is to be sent again and again, and gives the answers back as the same structure
// it was started from. The constructor fills the widgets from the starting answers, and answers()
// reads them back, so the caller calls it after the dialog is accepted. A count of 0 means until
// stopped, on the way in and on the way out; the check box carries that meaning, since the number
// box cannot hold 0.
RepeatDialog::RepeatDialog(const QString &typed, const Answers &start, QWidget *parent)
    : QDialog(parent) {
    setObjectName(QStringLiteral("frmSendRepeatedly"));
    setWindowTitle(QStringLiteral("Send Repeatedly"));
    auto *form = new QFormLayout(this);

    auto *text = new QLabel(typed.isEmpty() ? QStringLiteral("(an empty line)") : typed, this);
    text->setObjectName(QStringLiteral("lblRepeatText"));
    // Without this, a typed text that looks like HTML could be shown as rich text, with its tags
    // gone.
    text->setTextFormat(Qt::PlainText);
    text->setWordWrap(true);
    form->addRow(QStringLiteral("Sends:"), text);

    intervalBox = new QSpinBox(this);
    intervalBox->setObjectName(QStringLiteral("txtRepeatInterval"));
    // From 1 ms to one day, 86400000 ms. Set before the value, because a new spin box stops at 99
    // and would cut 1000 down to it.
    intervalBox->setRange(1, 24 * 60 * 60 * 1000);
    intervalBox->setValue(static_cast<int>(start.plan.interval.count()));
    form->addRow(QStringLiteral("&Every (ms):"), intervalBox);

    timesBox = new QSpinBox(this);
    timesBox->setObjectName(QStringLiteral("txtRepeatTimes"));
    timesBox->setRange(1, std::numeric_limits<int>::max());
    // 0 is below the box's range, so 10 is offered for when the user unticks the check box.
    timesBox->setValue(start.plan.times == 0 ? 10 : static_cast<int>(start.plan.times));
    form->addRow(QStringLiteral("&Times:"), timesBox);

    untilStoppedBox = new QCheckBox(QStringLiteral("&Until stopped (Esc in the send line)"), this);
    untilStoppedBox->setObjectName(QStringLiteral("chkRepeatUntilStopped"));
    untilStoppedBox->setChecked(start.plan.times == 0);
    // Set by hand, since the starting tick came before the connection below.
    timesBox->setEnabled(start.plan.times != 0);
    connect(untilStoppedBox, &QCheckBox::toggled, timesBox, &QWidget::setDisabled);
    form->addRow(untilStoppedBox);

    countBox = new QCheckBox(QStringLiteral("<COUNT> sends the &number of the send, from 1"), this);
    countBox->setObjectName(QStringLiteral("chkRepeatCount"));
    countBox->setChecked(start.plan.expandCount);
    form->addRow(countBox);

    crLfBox = new QCheckBox(QStringLiteral("&Add Enter's line ending to each send"), this);
    crLfBox->setObjectName(QStringLiteral("chkRepeatCrLf"));
    crLfBox->setChecked(start.addCrLf);
    form->addRow(crLfBox);

    auto *buttons = new QDialogButtonBox(this);
    QPushButton *startButton = buttons->addButton(QStringLiteral("&Start"), QDialogButtonBox::AcceptRole);
    startButton->setObjectName(QStringLiteral("cmdRepeatStart"));
    startButton->setDefault(true);
    buttons->addButton(QDialogButtonBox::Cancel)->setObjectName(QStringLiteral("cmdRepeatCancel"));
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    form->addRow(buttons);
}

RepeatDialog::Answers RepeatDialog::answers() const {
    // Ticked, the result is 0 even if the disabled box still shows 10.
    return {.plan = {.interval = std::chrono::milliseconds(intervalBox->value()),
                     .times = untilStoppedBox->isChecked()
                                  ? 0
                                  : static_cast<std::uint64_t>(timesBox->value()),
                     .expandCount = countBox->isChecked()},
            .addCrLf = crLfBox->isChecked()};
}

} // namespace quay
