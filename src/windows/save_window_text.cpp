// SPDX-License-Identifier: MIT
// File > Save...: the whole text of the traffic view, as it was when the command was chosen, into a
// file chosen in the Save As dialog.
#include "windows/save_window_text.h"

#include "core/failure.h"
#include "core/text_files.h"
#include "core/trim_spaces.h"
#include "platform/message_box.h"
#include "platform/save_as_dialog.h"
#include "platform/socket_control.h"
#include "platform/traffic_view.h"
#include "windows/main_window.h"
#include "windows/trap.h"

#include <QDir>
#include <QFile>

#include <algorithm>
#include <cstdint>
#include <optional>

namespace quay {

namespace {

constexpr const char kFilter[] = "Text File (*.txt)|*.txt|AllFiles (*.*)|*.*";
constexpr int kSaveFlags =
    SaveAsDialog::kOverwritePrompt | SaveAsDialog::kHideReadOnly | SaveAsDialog::kPathMustExist;

// The view's text goes to the file in pieces of this many characters.
constexpr std::int64_t kSavePiece = 1 << 20;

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

} // namespace

QString suggestedSaveName(const QString &product, const LocalTime &time) {
    const QString year = QStringLiteral("%1").arg(time.year, 4, 10, QLatin1Char('0'));
    return product + QStringLiteral(" Data ") + year + twoDigits(time.month) + twoDigits(time.day)
           + u' ' + twoDigits(time.hour) + twoDigits(time.minute) + twoDigits(time.second)
           + QStringLiteral(".txt");
}

void resetSaveDialog(SaveAsDialog &dialog, const std::string &moduleName) {
    trap(moduleName, "ResetCommonDialog", [&] { dialog.reset(); });
}

void MainWindow::saveWithDialog() { saveViewText(); }

void MainWindow::saveViewText() {
    // What is saved is the view as it is now, whatever arrives while the user chooses the file.
    // Until it is cleared the view only grows, so its first savedLength characters stay as they
    // are; and no new client, whose connection clears it, is taken until the file is written.
    const std::int64_t savedLength = trafficView->length();
    std::optional<HeldConnectionRequests> held(std::in_place, socket());
    const std::string owner = objectName().toStdString();
    QString suggestedName;
    const bool prepared = trap(owner, "SaveWindowText", [&] {
        suggestedName = suggestedSaveName(variant_.title, localTimeNow());
        resetSaveDialog(*saveDialog, variant_.moduleName);
    });
    if (!prepared)
        return;

    SaveAsDialog &dialog = *saveDialog;
    dialog.setCancelError(true);
    dialog.setDialogTitle(QStringLiteral("Save As"));
    dialog.setFileName(suggestedName);
    dialog.setFilter(QString::fromLatin1(kFilter));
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
        logFailure(owner, "SaveWindowText", failure->description);
        return;
    }

    trap(owner, "SaveWindowText", [&] {
        const QString fileName = dialog.fileName();
        const std::string path = QFile::encodeName(fileName).toStdString();
        // The view hands its text over piece by piece: a view of gigabytes is never built whole.
        const TextProducer transcript = [this, savedLength](const TextSink &sink) {
            if (trafficView->length() < savedLength)
                throw Failure("The window was cleared while the file was being chosen");
            for (std::int64_t at = 0; at < savedLength; at += kSavePiece) {
                if (!sink(trafficView->textRange(at, std::min(kSavePiece, savedLength - at))))
                    return;
            }
        };
        const WriteResult result =
            writeTextFile(path, transcript, WriteMode::Overwrite, LineEnd::Add);
        held.reset();
        if (!result.written) {
            // A failed write must not be confirmed as a save: say so, and leave the settings for
            // the next save to reset, as every failed save does.
            const std::string suffix =
                result.failureReason.empty() ? "." : ": " + result.failureReason + ".";
            logFailure(owner, "SaveWindowText", "Could not write the file " + path + suffix);
            showMessage(this,
                        QStringLiteral("The file %1 could not be written")
                                .arg(QDir::toNativeSeparators(fileName))
                            + QString::fromStdString(suffix),
                        QStringLiteral("Save"), QMessageBox::Warning);
            return;
        }
        if (!result.folderSyncFailure.empty()) {
            // The new file is in its place: that is a save, but one the disk may not keep.
            logFailure(owner, "SaveWindowText",
                       "Saved " + path + ", but its folder could not be synced to the disk: "
                           + result.folderSyncFailure + ".");
            showMessage(this,
                        QStringLiteral("Data saved. Its folder could not be synced to the disk "
                                       "(%1), so the save may not survive a power loss.")
                            .arg(QString::fromStdString(result.folderSyncFailure)),
                        QStringLiteral("Save"), QMessageBox::Warning);
        } else {
            showMessage(this, QStringLiteral("Data saved."), QStringLiteral("Save"),
                        QMessageBox::Information);
        }
        resetSaveDialog(dialog, variant_.moduleName);
    });
}

} // namespace quay
