// SPDX-License-Identifier: MIT
#include "mainwindow/dialog_save.h"

#include "app/trap.h"
#include "core/failure.h"
#include "core/trim_spaces.h"
#include "dialogs/message_box.h"
#include "dialogs/save_as_dialog.h"
#include "jobs/job_progress.h"
#include "jobs/sliced_save.h"
#include "mainwindow/held_connection_requests.h"
#include "network/socket_control.h"
#include "view/traffic_view.h"

#include <QCoreApplication>
#include <QDir>
#include <QEvent>
#include <QFile>
#include <QFileInfo>
#include <QWidget>

#include <utility>

namespace quay {

namespace {

constexpr int kSaveFlags =
    SaveAsDialog::kOverwritePrompt | SaveAsDialog::kHideReadOnly | SaveAsDialog::kPathMustExist;

// A save shows its progress window once it has taken this long; a short one shows none.
constexpr std::chrono::milliseconds kProgressShownAfter{500};

} // namespace

// While it lives, the user's keys and clicks to the window are dropped: a save shows its progress
// window, which holds them off in its turn, only after a moment, so that a short save shows
// none, and meanwhile no command may change the view or start another save.
class HeldUserInput : public QObject {
public:
    explicit HeldUserInput(QWidget *window) : window_(window) {
        QCoreApplication::instance()->installEventFilter(this);
    }
    ~HeldUserInput() override { QCoreApplication::instance()->removeEventFilter(this); }
    HeldUserInput(const HeldUserInput &) = delete;
    HeldUserInput &operator=(const HeldUserInput &) = delete;

    bool eventFilter(QObject *target, QEvent *event) override {
        switch (event->type()) {
        case QEvent::ShortcutOverride: // accepted: no shortcut of the window's takes the key
        case QEvent::Shortcut:
        case QEvent::KeyPress:
        case QEvent::KeyRelease:
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick:
        case QEvent::Wheel:
        case QEvent::ContextMenu:
            break;
        default:
            return false;
        }
        auto *widget = qobject_cast<QWidget *>(target);
        if (widget == nullptr || widget->window() != window_)
            return false;
        event->accept();
        return true;
    }

private:
    QWidget *window_;
};

// The save under way, from the command's choice to its last message.
struct DialogSave::Run {
    Run(const SaveRequest &request, SocketControl &socket) : request(request), held(socket) {}

    SaveRequest request;
    // No new client, whose connection clears the view and the received bytes, is taken until
    // the file is written.
    std::optional<HeldConnectionRequests> held;
    std::shared_ptr<SaveSource> source;
    std::optional<std::string> lost;  // why the text to save is gone
    bool waitingForView = false;      // for a View switch under way to end
    bool cancelled = false;
    QPointer<SlicedSave> job;
    std::unique_ptr<HeldUserInput> heldInput;
    QString fileName;
};

void resetSaveDialog(SaveAsDialog &dialog, const std::string &moduleName) {
    trap(moduleName, "ResetCommonDialog", [&] { dialog.reset(); });
}

DialogSave::DialogSave(QWidget &window, SocketControl &socket, const TrafficView &view,
                       QString programTitle, std::string moduleName,
                       std::function<bool()> viewBeingShownAnew)
    : QObject(&window), window_(window), socket_(socket), view_(view),
      programTitle_(std::move(programTitle)), moduleName_(std::move(moduleName)),
      viewBeingShownAnew_(std::move(viewBeingShownAnew)) {
    // The dialog lives as long as the window and rests in its reset settings between uses; a
    // new one starts in them.
    dialog_ = new SaveAsDialog(this);
    dialog_->setObjectName(QStringLiteral("CommonDialog1"));
    // A view whose text is replaced after the text to save was taken (Clear Window) has lost it.
    connect(&view_, &TrafficView::textReplaced, this, [this] {
        if (run_ && run_->source && !run_->lost)
            lose(clearedReason());
    });
}

DialogSave::~DialogSave() = default;

std::string DialogSave::owner() const { return window_.objectName().toStdString(); }

// The text to save is fixed now, or once a View switch under way has shown the view anew (until
// then the view holds a notice and part of its text); then the dialog, and the write.
void DialogSave::save(const SaveRequest &request) {
    if (run_)
        return; // one save at a time; its progress window is in front
    run_ = std::make_unique<Run>(request, socket_);
    if (request.taken == SaveRequest::Taken::OnChoiceOnceShownAnew && viewBeingShownAnew_())
        run_->waitingForView = true;
    else if (request.taken != SaveRequest::Taken::OnWriting)
        takeSource();
    if (!chooseFile() || run_->cancelled) {
        run_.reset();
        return;
    }
    startWriting();
}

void DialogSave::cancel() {
    if (!run_)
        return;
    run_->cancelled = true;
    if (run_->job)
        run_->job->cancel();
}

void DialogSave::viewShownAnew(bool finished) {
    if (!run_ || !run_->waitingForView)
        return;
    run_->waitingForView = false;
    if (finished)
        takeSource();
    else // the new text never came to be
        lose(view_.length() == 0 ? clearedReason() : std::string("The view could not be shown anew"));
}

void DialogSave::takeSource() {
    if (!trap(owner(), run_->request.procedure, [&] { run_->source = run_->request.source(); }))
        lose("The text to save could not be read");
    else if (run_->job)
        run_->job->setSource(run_->source);
}

void DialogSave::lose(const std::string &why) {
    run_->lost = why;
    if (run_->job)
        run_->job->fail(why);
}

std::string DialogSave::clearedReason() const {
    return run_->job ? "The window was cleared while the file was being written"
                     : "The window was cleared while the file was being chosen";
}

// The dialog with the command's settings; whether a file was chosen. A failure of the dialog is
// recorded, not trapped: a cancel is no failure to log.
bool DialogSave::chooseFile() {
    const SaveRequest &request = run_->request;
    if (!trap(owner(), request.procedure, [&] { resetSaveDialog(*dialog_, moduleName_); }))
        return false;
    SaveAsDialog &dialog = *dialog_;
    dialog.setCancelError(true);
    dialog.setDialogTitle(request.dialogTitle);
    dialog.setFileName(request.suggestedName);
    dialog.setFilter(request.filter);
    dialog.setFilterIndex(1);
    dialog.setFlags(kSaveFlags);
    const std::optional<CaughtFailure> failure = catchFailure([&] { dialog.showSave(&window_); });
    if ((failure && failure->number == kCancelErrorNumber)
        || trimSpaces(dialog.fileName().toStdString()).empty()) {
        resetSaveDialog(dialog, moduleName_);
        return false;
    }
    if (failure) {
        logFailure(owner(), request.procedure, failure->description);
        return false;
    }
    return true;
}

// The write runs as a job; a window-modal progress window shows from a moment after its start:
// the file's name, the part written, and Cancel. Until it shows, the user's input is held off.
void DialogSave::startWriting() {
    const bool started = trap(owner(), run_->request.procedure, [&] {
        run_->fileName = dialog_->fileName();
        if (run_->request.taken == SaveRequest::Taken::OnWriting)
            takeSource();
        auto *job = new SlicedSave(QFile::encodeName(run_->fileName).toStdString(),
                                   run_->request.lineEnd, this);
        run_->job = job;
        if (run_->lost)
            job->fail(*run_->lost);
        else if (run_->source)
            job->setSource(run_->source);
        // The progress window, told first, is gone before the messages come.
        new JobProgress(*job,
                        {.objectName = QStringLiteral("frmSave"),
                         .title = programTitle_,
                         .label = QStringLiteral("Saving %1...")
                                      .arg(QFileInfo(run_->fileName).fileName()),
                         .shownAfter = kProgressShownAfter},
                        &window_);
        connect(job, &Job::finished, this, [this](Job::Outcome outcome) { written(outcome); });
        run_->heldInput = std::make_unique<HeldUserInput>(&window_);
        job->start();
    });
    if (!started) {
        delete run_->job; // and its progress window with it
        run_.reset();
    }
}

void DialogSave::written(Job::Outcome outcome) {
    if (!run_ || !run_->job)
        return;
    SlicedSave &job = *run_->job;
    job.deleteLater();
    const WriteResult result = job.result();
    run_->heldInput.reset();
    run_->held.reset();
    if (outcome == Job::Outcome::Cancelled) {
        // The user's choice: the old file is as it was, and there is nothing to report.
        resetSaveDialog(*dialog_, moduleName_);
    } else {
        trap(owner(), run_->request.procedure, [&] { report(result); });
    }
    run_.reset();
}

void DialogSave::report(const WriteResult &result) {
    const SaveRequest &request = run_->request;
    const std::string path = QFile::encodeName(run_->fileName).toStdString();
    if (!result.written) {
        // A failed write must not be confirmed as a save: say so, and leave the settings for the
        // next save to reset, as every failed save does.
        const std::string suffix =
            result.failureReason.empty() ? "." : ": " + result.failureReason + ".";
        logFailure(owner(), request.procedure, "Could not write the file " + path + suffix);
        showMessage(&window_,
                    QStringLiteral("The file %1 could not be written")
                            .arg(QDir::toNativeSeparators(run_->fileName))
                        + QString::fromStdString(suffix),
                    request.messageTitle, QMessageBox::Warning);
        return;
    }
    if (!result.folderSyncFailure.empty()) {
        // The new file is in its place: that is a save, but one the disk may not keep.
        logFailure(owner(), request.procedure,
                   "Saved " + path + ", but its folder could not be synced to the disk: "
                       + result.folderSyncFailure + ".");
        showMessage(&window_,
                    request.savedText
                        + QStringLiteral(" Its folder could not be synced to the disk (%1), so the "
                                         "save may not survive a power loss.")
                              .arg(QString::fromStdString(result.folderSyncFailure)),
                    request.messageTitle, QMessageBox::Warning);
    } else {
        showMessage(&window_, request.savedText, request.messageTitle, QMessageBox::Information);
    }
    resetSaveDialog(*dialog_, moduleName_);
}

} // namespace quay
