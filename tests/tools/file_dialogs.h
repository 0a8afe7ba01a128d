// SPDX-License-Identifier: MIT
#pragma once

#include "support/modal_script.h"

#include <QDialogButtonBox>
#include <QFileDialog>
#include <QLineEdit>
#include <QPushButton>

#include <gtest/gtest.h>

#include <random>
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

// size bytes of every value, from a fixed seed.
inline std::string randomBytes(std::size_t size, unsigned seed = 20150511) {
    std::mt19937_64 generator(seed);
    std::string bytes(size, '\0');
    for (std::size_t i = 0; i < size; i += 8) {
        const std::uint64_t word = generator();
        for (std::size_t j = 0; j < 8 && i + j < size; ++j)
            bytes[i + j] = static_cast<char>(word >> (8 * j));
    }
    return bytes;
}

} // namespace quay::test
