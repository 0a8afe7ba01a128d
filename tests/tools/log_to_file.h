// SPDX-License-Identifier: MIT
#pragma once

#include "support/modal_script.h"

#include <QAction>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QLineEdit>
#include <QPushButton>

#include <gtest/gtest.h>

namespace quay::test {

// File > Log to File..., found by its name.
inline QAction *logToFileAction(const QObject &window) {
    return window.findChild<QAction *>(QStringLiteral("mnuFileLogToFile"));
}

// A step that picks the file type whose description starts with fileType ("Raw Data", "Text
// File", "Capture File") in the Log to File dialog, types the name and presses Save.
inline ModalScript::Step chooseLogFile(const QString &name, const QString &fileType) {
    return [name, fileType](QWidget *modal) {
        auto *dialog = qobject_cast<QFileDialog *>(modal);
        ASSERT_NE(dialog, nullptr) << "expected a file dialog, got " << modal->metaObject()->className();
        bool picked = false;
        for (const QString &filter : dialog->nameFilters()) {
            if (filter.startsWith(fileType)) {
                dialog->selectNameFilter(filter);
                picked = true;
            }
        }
        ASSERT_TRUE(picked) << "no file type " << fileType.toStdString();
        typeInto(dialog->findChild<QLineEdit *>(QStringLiteral("fileNameEdit")), name);
        dialog->findChild<QDialogButtonBox *>()->button(QDialogButtonBox::Save)->click();
    };
}

} // namespace quay::test
