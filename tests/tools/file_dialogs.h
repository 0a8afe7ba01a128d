// SPDX-License-Identifier: MIT
#pragma once

#include "support/bytes.h"
#include "support/modal_script.h"
#include "support/wait.h"

#include <QDialogButtonBox>
#include <QFileDialog>
#include <QLineEdit>
#include <QProgressDialog>
#include <QPushButton>

#include <gtest/gtest.h>

#include <string>

namespace quay::test {

// A step that types the name into the file dialog's name box and presses its accept button
// (Open or Save), as a user would.
inline ModalScript::Step chooseInFileDialog(const QString &name) {
    return [name](QWidget *modal) {
        auto *dialog = qobject_cast<QFileDialog *>(modal);
        ASSERT_NE(dialog, nullptr) << "expected a file dialog, got " << modal->metaObject()->className();
        typeInto(dialog->findChild<QLineEdit *>(QStringLiteral("fileNameEdit")), name);
        auto *buttons = dialog->findChild<QDialogButtonBox *>();
        const auto which = dialog->acceptMode() == QFileDialog::AcceptOpen ? QDialogButtonBox::Open
                                                                          : QDialogButtonBox::Save;
        buttons->button(which)->click();
    };
}

// Waits until the script has played out and the save it drove (File > Save..., Save Raw Data...
// or Export Capture...) is over in window: its progress window, shown or not, is gone. Whether
// every step of the script was played.
inline bool saveEnds(const QWidget &window, const ModalScript &script, int timeoutMs = 120000) {
    waitUntil(
        [&] {
            return (script.finished() || script.timedOut())
                   && window.findChild<QProgressDialog *>(QStringLiteral("frmSave")) == nullptr;
        },
        timeoutMs);
    return script.finished();
}

} // namespace quay::test
