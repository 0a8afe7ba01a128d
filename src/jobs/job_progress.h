// SPDX-License-Identifier: MIT
#pragma once

#include <QProgressDialog>
#include <QString>
#include <QTimer>

#include <array>
#include <chrono>
#include <functional>

namespace quay {

class Job;

// The progress window of a job: its title, a line saying what is being done, the part done, and
// Cancel (or Escape), which cancels the job. It is window-modal: the window goes on showing what
// arrives, and takes no input until the job is over. It follows the job's progress a few times a
// second, from a timer of its own (a modal progress window turns the event loop as its value is
// set, which must not happen inside the job's own steps), and closes and goes once the job has
// finished.
class JobProgress : public QProgressDialog {
    Q_OBJECT

public:
    struct Look {
        QString objectName;
        QString title;
        QString label;
        // Shown at once, or only once the job has taken this long (a short job shows none).
        std::chrono::milliseconds shownAfter{0};
        // A line under the label that says how far the job has come, asked for again with each
        // update of the bar; none when empty.
        std::function<QString()> status = {};
    };

    JobProgress(Job &job, const Look &look, QWidget *window);

private:
    void end();

    QTimer updates_;
    int latest_ = 0; // per mille
    std::array<QMetaObject::Connection, 2> cancels_; // Cancel and Escape cancel the job
};

} // namespace quay
