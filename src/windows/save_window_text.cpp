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

#include <QDir>
#include <QFile>

#include <cstdint>
#include <optional>
#include <string_view>

namespace quay {

namespace {

constexpr const char kFilter[] = "Text File (*.txt)|*.txt|AllFiles (*.*)|*.*";
constexpr const char kRawDataFilter[] = "Raw Data (*.bin)|*.bin|AllFiles (*.*)|*.*";
constexpr int kSaveFlags =
    SaveAsDialog::kOverwritePrompt | SaveAsDialog::kHideReadOnly | SaveAsDialog::kPathMustExist;

// The received bytes go to the file in pieces of this many bytes (the view's text goes in the
// pieces its reader hands over, about as large).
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

// "yyyymmdd hhmmss"
QString timeStamp(const LocalTime &time) {
    const QString year = QStringLiteral("%1").arg(time.year, 4, 10, QLatin1Char('0'));
    return year + twoDigits(time.month) + twoDigits(time.day) + u' ' + twoDigits(time.hour)
           + twoDigits(time.minute) + twoDigits(time.second);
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
    // Until it is cleared the view only grows, so its first savedLength characters stay what they
    // are while the user chooses the file. A hex dump's last line fills in place as bytes come:
    // there the dump of the bytes received by now is saved, made anew from them.
    const std::int64_t savedLength = trafficView->length();
    const bool hexDump = trafficView->shownAs() == TrafficView::ShownAs::HexDump;
    const auto savedBytes = static_cast<std::int64_t>(receivedBytes.size());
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
         // The view hands its text over piece by piece: a view of gigabytes is never built whole.
         .content = [this, savedLength, hexDump, savedBytes](const TextSink &sink) {
             if (trafficView->length() < savedLength
                 || static_cast<std::int64_t>(receivedBytes.size()) < savedBytes)
                 throw Failure("The window was cleared while the file was being chosen");
             if (hexDump) {
                 HexDumpText dump;
                 dump.setSource(savedBytes, [this](std::int64_t from, std::int64_t to,
                                                   std::string &out) {
                     out.assign(receivedBytes, static_cast<std::size_t>(from),
                                static_cast<std::size_t>(to - from));
                 });
                 dump.readInPieces(0, dump.length(), sink);
                 return;
             }
             // In bulk: a range read character by character costs several times the writing.
             trafficView->readRange(0, savedLength, sink);
         }});
}

void MainWindow::saveRawData() {
    // The received bytes only grow until Clear Window, as the view does.
    const std::size_t savedLength = receivedBytes.size();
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
         .content = [this, savedLength](const TextSink &sink) {
             if (receivedBytes.size() < savedLength)
                 throw Failure("The window was cleared while the file was being chosen");
             // Read where they lie at the moment they are written: the buffer may have moved.
             const std::string_view bytes = std::string_view(receivedBytes).substr(0, savedLength);
             for (std::size_t at = 0; at < bytes.size(); at += kSavePiece) {
                 if (!sink(bytes.substr(at, kSavePiece)))
                     return;
             }
         }});
}

void MainWindow::saveThroughDialog(const SaveCommand &command) {
    // No new client, whose connection clears the view and the received bytes, is taken until
    // the file is written.
    std::optional<HeldConnectionRequests> held(std::in_place, socket());
    const std::string owner = objectName().toStdString();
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
        const WriteResult result =
            writeTextFile(path, command.content, WriteMode::Overwrite, command.lineEnd);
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
