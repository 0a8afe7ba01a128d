// SPDX-License-Identifier: MIT
#include "jobs/job_progress.h"

#include "jobs/job.h"
#include "widgets/frame_placement.h"

namespace quay {

namespace {

// How often the window brings its bar up to date.
constexpr std::chrono::milliseconds kUpdateInterval{50};

} // namespace

JobProgress::JobProgress(Job &job, const Look &look, QWidget *window) : QProgressDialog(window) {
    setObjectName(look.objectName);
    setWindowTitle(look.title);
    setLabelText(look.label);
    setCancelButtonText(QStringLiteral("Cancel"));
    setRange(0, 1000); // per mille: a byte count passes an int's range
    setAutoClose(false);
    setAutoReset(false);
    setWindowModality(Qt::WindowModal);
    centreFrameOnOwner(this); // and again as the window is moved, resized or maximised
    cancels_ = {connect(this, &QProgressDialog::canceled, &job, &Job::cancel),
                connect(this, &QDialog::rejected, &job, &Job::cancel)};
    connect(&job, &Job::progressed, this, [this](qint64 done, qint64 total) {
        latest_ = total > 0 ? static_cast<int>(done * 1000 / total) : 1000;
    });
    connect(&updates_, &QTimer::timeout, this, [this, label = look.label, status = look.status] {
        if (!isVisible())
            return;
        if (status)
            setLabelText(label + u'\n' + status());
        setValue(latest_);
    });
    connect(&job, &Job::finished, this, [this, &job] {
        job.disconnect(this);
        end();
    });
    // A job that could not even start goes without finishing.
    connect(&job, &QObject::destroyed, this, &JobProgress::end);
    updates_.start(kUpdateInterval);
    setMinimumDuration(static_cast<int>(look.shownAfter.count()));
    if (look.shownAfter.count() == 0) {
        open();
    } else {
        setValue(0); // the time to its showing counts from now
    }
}

// Closing the window would cancel the job: it is over already. The dialog's own timer that
// shows it after the minimum duration stops too (reset): the job's messages may hold the event
// loop in a message box of theirs before this window is deleted, and it must not come up then.
void JobProgress::end() {
    for (const QMetaObject::Connection &cancel : cancels_)
        disconnect(cancel);
    updates_.stop();
    reset();
    close();
    deleteLater();
}

} // namespace quay
