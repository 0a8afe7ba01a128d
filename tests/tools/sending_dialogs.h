// SPDX-License-Identifier: MIT
#pragma once

// Keys > Send Repeatedly... and Send Pace..., answered as a user answers their dialogs.

#include "support/modal_script.h"

#include <QAbstractButton>
#include <QAction>
#include <QCheckBox>
#include <QDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>

#include <gtest/gtest.h>

namespace quay::test {

// Types the number into the spin box, as a user would.
inline void typeNumber(QDialog &dialog, const char *box, long long number) {
    auto *spin = dialog.findChild<QSpinBox *>(QLatin1String(box));
    ASSERT_NE(spin, nullptr) << box;
    typeInto(spin->findChild<QLineEdit *>(), QString::number(number));
    EXPECT_EQ(spin->value(), number) << box;
}

// Puts a check box or an option in the state asked for, by clicking it when it is not.
inline void setChecked(QDialog &dialog, const char *name, bool checked) {
    auto *button = dialog.findChild<QAbstractButton *>(QLatin1String(name));
    ASSERT_NE(button, nullptr) << name;
    if (button->isChecked() != checked)
        button->click();
    EXPECT_EQ(button->isChecked(), checked) << name;
}

inline QDialog *expectDialog(QWidget *modal, const char *name) {
    auto *dialog = qobject_cast<QDialog *>(modal);
    EXPECT_TRUE(dialog != nullptr && dialog->objectName() == QLatin1String(name))
        << "expected " << name << ", got " << modal->objectName().toStdString();
    return dialog != nullptr && dialog->objectName() == QLatin1String(name) ? dialog : nullptr;
}

struct RepeatAnswers {
    int intervalMs = 1;
    int times = 0; // 0: until stopped
    bool count = true;
    bool crLf = true;
};

// Fills in the Send Repeatedly dialog and presses Start.
inline ModalScript::Step answerRepeatDialog(const RepeatAnswers &answers) {
    return [answers](QWidget *modal) {
        QDialog *dialog = expectDialog(modal, "frmSendRepeatedly");
        ASSERT_NE(dialog, nullptr);
        typeNumber(*dialog, "txtRepeatInterval", answers.intervalMs);
        setChecked(*dialog, "chkRepeatUntilStopped", answers.times == 0);
        if (answers.times > 0)
            typeNumber(*dialog, "txtRepeatTimes", answers.times);
        setChecked(*dialog, "chkRepeatCount", answers.count);
        setChecked(*dialog, "chkRepeatCrLf", answers.crLf);
        dialog->findChild<QPushButton *>(QStringLiteral("cmdRepeatStart"))->click();
    };
}

enum class PaceChoice { Off, Bytes, Lines };

// Fills in the Send Pace dialog and presses OK.
inline ModalScript::Step answerPaceDialog(PaceChoice choice, int bytes, int delayMs) {
    return [=](QWidget *modal) {
        QDialog *dialog = expectDialog(modal, "frmSendPace");
        ASSERT_NE(dialog, nullptr);
        const char *option = choice == PaceChoice::Off     ? "optPaceOff"
                             : choice == PaceChoice::Bytes ? "optPaceBytes"
                                                           : "optPaceLines";
        setChecked(*dialog, option, true);
        if (choice == PaceChoice::Bytes)
            typeNumber(*dialog, "txtPaceBytes", bytes);
        if (choice != PaceChoice::Off)
            typeNumber(*dialog, "txtPaceDelay", delayMs);
        dialog->findChild<QPushButton *>(QStringLiteral("cmdPaceOk"))->click();
    };
}

} // namespace quay::test
