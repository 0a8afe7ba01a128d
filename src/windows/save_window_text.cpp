// SPDX-License-Identifier: MIT
// File > Save... and File > Save Raw Data...: the whole text of the traffic view, or the bytes
// received since the last Clear Window, as they were when the command was chosen, into a file
// chosen in the Save As dialog.
#include "windows/save_window_text.h"

#include "core/failure.h"
#include "core/hex_dump_text.h"
#include "core/text_files.h"
#include "core/trim_spaces.h"
#include "platform/message_box.h"
#include "platform/save_as_dialog.h"
#include "platform/socket_control.h"
#include "platform/traffic_view.h"
#include "windows/main_window.h"
#include "windows/trap.h"

#include <QCoreApplication>
#include <QDir>
#include <QEvent>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QProgressDialog>
#include <QTimer>

#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>

namespace quay {

namespace {

constexpr const char kFilter[] = "Text File (*.txt)|*.txt|AllFiles (*.*)|*.*";
constexpr const char kRawDataFilter[] = "Raw Data (*.bin)|*.bin|AllFiles (*.*)|*.*";
constexpr int kSaveFlags =
    SaveAsDialog::kOverwritePrompt | SaveAsDialog::kHideReadOnly | SaveAsDialog::kPathMustExist;

// A save shows its progress window once it has taken this long (a short one shows none), and
// brings it up to date this often.
constexpr int kProgressShownAfterMs = 500;
constexpr int kProgressIntervalMs = 50;

QString twoDigits(int value) { return QStringLiteral("%1").arg(value, 2, 10, QLatin1Char('0')); }

// While it lives, a new client waits in the system's queue: its connection would clear the view
// that is being saved.
class HeldConnectionRequests {
public:
    explicit HeldConnectionRequests(SocketControl &socket) : socket_(socket) {
        socket_.holdConnectionRequests(true);
    }
    ~HeldConnectionRequests() { socket_.holdConnectionRequests(false); }
    HeldConnectionRequests(const HeldConnectionRequests &) = delete;
    HeldConnectionRequests &operator=(const HeldConnectionRequests &) = delete;

private:
    SocketControl &socket_;
};

// "yyyymmdd hhmmss"
QString timeStamp(const LocalTime &time) {
    const QString year = QStringLiteral("%1").arg(time.year, 4, 10, QLatin1Char('0'));
    return year + twoDigits(time.month) + twoDigits(time.day) + u' ' + twoDigits(time.hour)
           + twoDigits(time.minute) + twoDigits(time.second);
}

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

// Turns the event loop until the save is over, with a window-modal progress window from a
// moment after its start: the file's name, the part written, and Cancel.
void waitWithProgress(QWidget *window, SlicedSave &save, const QString &title,
                      const QString &fileName) {
    const HeldUserInput heldInput(window);
    QProgressDialog progress(window);
    progress.setObjectName(QStringLiteral("frmSave"));
    progress.setWindowTitle(title);
    progress.setLabelText(QStringLiteral("Saving %1...").arg(QFileInfo(fileName).fileName()));
    progress.setCancelButtonText(QStringLiteral("Cancel"));
    progress.setRange(0, 1000); // per mille: a character count passes an int's range
    progress.setAutoClose(false);
    progress.setAutoReset(false);
    progress.setWindowModality(Qt::WindowModal);
    progress.setMinimumDuration(kProgressShownAfterMs);
    progress.setValue(0); // the time to its showing counts from now
    QEventLoop loop;
    QObject::connect(&progress, &QProgressDialog::canceled, &save, &SlicedSave::cancel);
    QObject::connect(&progress, &QDialog::rejected, &save, &SlicedSave::cancel);
    QObject::connect(&save, &SlicedSave::finished, &loop, &QEventLoop::quit);
    QTimer progressed;
    QObject::connect(&progressed, &QTimer::timeout, &progress, [&] {
        const std::int64_t length = save.length();
        if (progress.isVisible())
            progress.setValue(length > 0 ? static_cast<int>(save.handed() * 1000 / length) : 0);
    });
    progressed.start(kProgressIntervalMs);
    if (!save.isFinished())
        loop.exec();
}

} // namespace

QString suggestedSaveName(const QString &product, const LocalTime &time) {
    return product + QStringLiteral(" Data ") + timeStamp(time) + QStringLiteral(".txt");
}

QString suggestedRawDataName(const QString &product, const LocalTime &time) {
    return product + QStringLiteral(" Raw Data ") + timeStamp(time) + QStringLiteral(".bin");
}

void resetSaveDialog(SaveAsDialog &dialog, const std::string &moduleName) {
    trap(moduleName, "ResetCommonDialog", [&] { dialog.reset(); });
}

void MainWindow::saveWithDialog() { saveViewText(); }

void MainWindow::saveViewText() {
    QString suggestedName;
    if (!trap(this, "SaveWindowText",
              [&] { suggestedName = suggestedSaveName(variant_.title, localTimeNow()); }))
        return;
    saveThroughDialog(
        {.procedure = "SaveWindowText",
         .dialogTitle = QStringLiteral("Save As"),
         .suggestedName = suggestedName,
         .filter = QString::fromLatin1(kFilter),
         .lineEnd = LineEnd::Add,
         // Until it is cleared the view only grows, so its first characters stay what they are
         // while the file is chosen and written. A hex dump's last line fills in place as bytes
         // come: there the dump of the bytes received by now is saved, made anew from them.
         .source = [this]() -> SaveSource {
             const auto savedBytes = static_cast<std::int64_t>(conversation_.receivedBytes().size());
             if (trafficView->shownAs() == TrafficView::ShownAs::HexDump) {
                 auto dump = std::make_shared<HexDumpText>();
                 dump->setSource(savedBytes, [this, savedBytes](std::int64_t from, std::int64_t to,
                                                                std::string &out) {
                     if (static_cast<std::int64_t>(conversation_.receivedBytes().size()) < savedBytes)
                         throw Failure("The window was cleared while the file was being written");
                     out.assign(conversation_.receivedBytes(), static_cast<std::size_t>(from),
                                static_cast<std::size_t>(to - from));
                 });
                 return {dump->length(), [dump](std::int64_t from, std::int64_t to,
                                                const TextSink &sink) {
                             dump->readInPieces(from, to, sink);
                         }};
             }
             // In bulk: a range read character by character costs several times the writing.
             return {trafficView->length(),
                     [this](std::int64_t from, std::int64_t to, const TextSink &sink) {
                         trafficView->readRange(from, to, sink);
                     }};
         },
         .waitsForView = true});
}

void MainWindow::saveRawData() {
    QString suggestedName;
    if (!trap(this, "SaveRawData",
              [&] { suggestedName = suggestedRawDataName(variant_.title, localTimeNow()); }))
        return;
    saveThroughDialog(
        {.procedure = "SaveRawData",
         .dialogTitle = QStringLiteral("Save Raw Data"),
         .suggestedName = suggestedName,
         .filter = QString::fromLatin1(kRawDataFilter),
         .lineEnd = LineEnd::Omit,
         // The received bytes only grow until Clear Window, as the view does. Each piece is
         // copied where they lie at that moment: the buffer moves as it grows.
         .source = [this]() -> SaveSource {
             const auto savedLength = static_cast<std::int64_t>(conversation_.receivedBytes().size());
             return {savedLength, [this, savedLength](std::int64_t from, std::int64_t to,
                                                      const TextSink &sink) {
                         if (static_cast<std::int64_t>(conversation_.receivedBytes().size()) < savedLength)
                             throw Failure(
                                 "The window was cleared while the file was being written");
                         sink(std::string_view(conversation_.receivedBytes())
                                  .substr(static_cast<std::size_t>(from),
                                          static_cast<std::size_t>(to - from)));
                     }};
         }});
}

void MainWindow::saveThroughDialog(const SaveCommand &command) {
    if (slicedSave_)
        return; // one save at a time; its progress window is in front
    // No new client, whose connection clears the view and the received bytes, is taken until
    // the file is written.
    std::optional<HeldConnectionRequests> held(std::in_place, socket());
    const std::string owner = objectName().toStdString();

    // The text to save is fixed now, or once a View switch under way has shown the view anew
    // (until then the view holds a notice and part of its text). A view whose text is replaced
    // after that (Clear Window), or a switch that ends unfinished, has lost what was to be saved.
    std::optional<SaveSource> source;
    std::optional<std::string> lost;
    const auto lose = [&](const std::string &why) {
        lost = why;
        if (slicedSave_)
            slicedSave_->fail(why);
    };
    const auto cleared = [&] {
        return std::string(slicedSave_ ? "The window was cleared while the file was being written"
                                       : "The window was cleared while the file was being chosen");
    };
    const auto takeSource = [&] {
        if (!trap(owner, command.procedure, [&] { source = command.source(); }))
            lose("The text to save could not be read");
        else if (slicedSave_)
            slicedSave_->setSource(source->length, source->read);
    };
    QObject viewWatch;
    if (command.source) {
        connect(trafficView, &TrafficView::textReplaced, &viewWatch, [&] {
            if (source && !lost)
                lose(cleared());
        });
        if (command.waitsForView && reRendering()) {
            connect(this, &MainWindow::reRenderEnded, &viewWatch, [&](bool finished) {
                if (source || lost)
                    return;
                if (finished)
                    takeSource();
                else // the new text never came to be
                    lose(trafficView->length() == 0 ? cleared()
                                                    : std::string("The view could not be shown anew"));
            });
        } else {
            takeSource();
        }
    }

    if (!trap(owner, command.procedure, [&] { resetSaveDialog(*saveDialog, variant_.moduleName); }))
        return;

    SaveAsDialog &dialog = *saveDialog;
    dialog.setCancelError(true);
    dialog.setDialogTitle(command.dialogTitle);
    dialog.setFileName(command.suggestedName);
    dialog.setFilter(command.filter);
    dialog.setFilterIndex(1);
    dialog.setFlags(kSaveFlags);
    // A failure of the dialog is recorded, not trapped: a cancel is no failure to log.
    const std::optional<CaughtFailure> failure = catchFailure([&] { dialog.showSave(this); });
    if ((failure && failure->number == kCancelErrorNumber)
        || trimSpaces(dialog.fileName().toStdString()).empty()) {
        resetSaveDialog(dialog, variant_.moduleName);
        return;
    }
    if (failure) {
        logFailure(owner, command.procedure, failure->description);
        return;
    }

    trap(owner, command.procedure, [&] {
        const QString fileName = dialog.fileName();
        const std::string path = QFile::encodeName(fileName).toStdString();
        WriteResult result;
        if (command.source) {
            SlicedSave save(path, command.lineEnd);
            slicedSave_ = &save;
            if (lost)
                save.fail(*lost);
            else if (source)
                save.setSource(source->length, source->read);
            save.start();
            waitWithProgress(this, save, variant_.title, fileName);
            // The event loop ends early only when the program ends: the save stops there.
            if (!save.isFinished())
                save.cancel();
            result = save.wait();
            slicedSave_ = nullptr;
            if (!result.written && save.isCancelled()) {
                // The user's choice: the old file is as it was, and there is nothing to report.
                held.reset();
                resetSaveDialog(dialog, variant_.moduleName);
                return;
            }
        } else {
            result = writeTextFile(path, command.content, WriteMode::Overwrite, command.lineEnd);
        }
        held.reset();
        if (!result.written) {
            // A failed write must not be confirmed as a save: say so, and leave the settings for
            // the next save to reset, as every failed save does.
            const std::string suffix =
                result.failureReason.empty() ? "." : ": " + result.failureReason + ".";
            logFailure(owner, command.procedure, "Could not write the file " + path + suffix);
            showMessage(this,
                        QStringLiteral("The file %1 could not be written")
                                .arg(QDir::toNativeSeparators(fileName))
                            + QString::fromStdString(suffix),
                        command.messageTitle, QMessageBox::Warning);
            return;
        }
        if (!result.folderSyncFailure.empty()) {
            // The new file is in its place: that is a save, but one the disk may not keep.
            logFailure(owner, command.procedure,
                       "Saved " + path + ", but its folder could not be synced to the disk: "
                           + result.folderSyncFailure + ".");
            showMessage(this,
                        command.savedText
                            + QStringLiteral(" Its folder could not be synced to the disk (%1), so "
                                             "the save may not survive a power loss.")
                                  .arg(QString::fromStdString(result.folderSyncFailure)),
                        command.messageTitle, QMessageBox::Warning);
        } else {
            showMessage(this, command.savedText, command.messageTitle, QMessageBox::Information);
        }
        resetSaveDialog(dialog, variant_.moduleName);
    });
}

} // namespace quay
