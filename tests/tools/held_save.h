// SPDX-License-Identifier: MIT
// A save held under way for as long as a test needs, and its progress window.
#pragma once

#include "jobs/sliced_save.h"

#include <QProgressDialog>
#include <QPushButton>
#include <QWidget>

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>

namespace quay::test {

// Holds a save's writer after each piece it has written until the gate opens, so that the save
// is under way for as long as a test needs. It opens by itself after a while, so that a failing
// test ends instead of holding the writer for ever.
class WriterGate {
public:
    WriterGate() {
        SlicedSave::setPieceWrittenForTesting([this] {
            std::unique_lock lock(mutex_);
            changed_.wait_for(lock, std::chrono::seconds(60), [this] { return open_; });
        });
    }
    ~WriterGate() {
        open();
        SlicedSave::setPieceWrittenForTesting({});
    }
    WriterGate(const WriterGate &) = delete;
    WriterGate &operator=(const WriterGate &) = delete;

    void open() {
        {
            const std::lock_guard lock(mutex_);
            open_ = true;
        }
        changed_.notify_all();
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    bool open_ = false;
};

inline QProgressDialog *progressWindow(QWidget *modal) {
    auto *progress = qobject_cast<QProgressDialog *>(modal);
    EXPECT_NE(progress, nullptr) << "expected the save's progress window, got "
                                 << modal->metaObject()->className() << " "
                                 << modal->windowTitle().toStdString();
    return progress;
}

inline QPushButton *cancelButton(QProgressDialog *progress) {
    for (QPushButton *button : progress->findChildren<QPushButton *>()) {
        if (button->text() == QStringLiteral("Cancel"))
            return button;
    }
    ADD_FAILURE() << "the progress window has no Cancel button";
    return nullptr;
}

} // namespace quay::test
