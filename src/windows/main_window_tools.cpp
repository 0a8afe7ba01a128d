// SPDX-License-Identifier: MIT
// The File menu's tools: Send File... and Export Capture..., and the session record that
// Export Capture writes out.
#include "windows/main_window.h"

#include "core/clock.h"
#include "core/failure.h"
#include "core/pcapng_writer.h"
#include "core/text_files.h"
#include "platform/message_box.h"
#include "platform/save_as_dialog.h"
#include "platform/socket_control.h"
#include "windows/socket_feed.h"
#include "windows/find_box.h"
#include "windows/save_window_text.h"
#include "windows/send_file.h"
#include "windows/trap.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QMenu>
#include <QProgressDialog>

#include <optional>

namespace quay {

namespace {

// Adds the file-sending, capture-export and find commands to the window's menus, and keeps the
// session record that an export is written from. Arrivals, typed sends and pieces of a sent file
// each go through noteSessionEndpoints() before they are added to sessionRecord, so the addresses
// are caught while the socket can still tell them. Sends are also shown live, under the same time
// as their entry in the record. A file send lives in fileSender_ from its start until its finished
// signal. Export Capture then hands the record, together with receivedBytes, to the capture
// writer.
const QString kSendFileTitle = QStringLiteral("Send File");
const QString kExportTitle = QStringLiteral("Export Capture");

// The file to send, chosen in the dialog that Save uses, in its open form; nothing when the user
// cancelled.
std::optional<QString> chooseFileToSend(QWidget *parent) {
    SaveAsDialog dialog;
    dialog.setDialogTitle(kSendFileTitle);
    dialog.setFilter(QStringLiteral("All Files (*.*)|*.*"));
    dialog.setCancelError(false);
    dialog.showOpen(parent);
    // A cancelled dialog is told by its empty file name.
    if (dialog.fileName().isEmpty())
        return std::nullopt;
    return dialog.fileName();
}

// Pads with a zero on the left, so 7 becomes "07"; a longer number is not cut.
QString twoDigits(int value) { return QStringLiteral("%1").arg(value, 2, 10, QLatin1Char('0')); }

// "<program> Capture yyyymmdd hhmmss.pcapng", as a save proposes its name.
QString proposedCaptureName(const QString &program) {
    // The clock is read once, so that the date and the time in the name belong to the same moment.
    // Five past nine and seven seconds ends the name in "090507".
    const LocalTime time = localTimeNow();
    return program + QStringLiteral(" Capture ")
           + QStringLiteral("%1").arg(time.year, 4, 10, QLatin1Char('0')) + twoDigits(time.month)
           + twoDigits(time.day) + u' ' + twoDigits(time.hour) + twoDigits(time.minute)
           + twoDigits(time.second) + QStringLiteral(".pcapng");
}

} // namespace

void MainWindow::addFileToolItems() {
    sendFileAction = fileMenu->addAction(QStringLiteral("Send &File..."), this,
                                         [this] { sendFileWithDialog(); });
    sendFileAction->setObjectName(QStringLiteral("mnuFileSendFile"));
    exportCaptureAction = fileMenu->addAction(QStringLiteral("Export &Capture..."), this,
                                              [this] { exportCaptureWithDialog(); });
    exportCaptureAction->setObjectName(QStringLiteral("mnuFileExportCapture"));
}

// Needs trafficView and viewMenu to exist already: the find box is bound to the view here.
void MainWindow::addViewFindItems() {
    findBox = new FindBox(*trafficView, this);
    viewMenu->addSeparator()->setObjectName(QStringLiteral("mnuViewSeperatorFind"));
    findAction = viewMenu->addAction(QStringLiteral("&Find..."), this,
                                     [this] { findBox->showForTyping(); });
    findAction->setObjectName(QStringLiteral("mnuViewFind"));
    findAction->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_F));
    findNextAction = viewMenu->addAction(QStringLiteral("Find &Next"), this,
                                         [this] { findBox->findNext(); });
    findNextAction->setObjectName(QStringLiteral("mnuViewFindNext"));
    findNextAction->setShortcut(QKeySequence(Qt::Key_F3));
    findPreviousAction = viewMenu->addAction(QStringLiteral("Find Pre&vious"), this,
                                             [this] { findBox->findPrevious(); });
    findPreviousAction->setObjectName(QStringLiteral("mnuViewFindPrevious"));
    findPreviousAction->setShortcut(QKeySequence(Qt::SHIFT | Qt::Key_F3));
    // The shortcuts work wherever in this window the focus is.
    for (QAction *action : {findAction, findNextAction, findPreviousAction})
        action->setShortcutContext(Qt::WindowShortcut);
}

// The ends are read from the socket while it is connected: the capture needs them after it ends.
void MainWindow::noteSessionEndpoints() { feed_->noteEndpoints(); }

void MainWindow::recordSend(std::string_view bytes) {
    noteSessionEndpoints();
    conversation_.addSent(bytes);
}

FileSender *MainWindow::fileSender() const { return fileSender_; }

// Does nothing when no file is being sent. The pointer is not cleared here but in the sender's
// finished handler.
void MainWindow::endFileSend() {
    if (fileSender_)
        fileSender_->connectionEnded();
}

void MainWindow::sendFileWithDialog() {
    if (fileSender_)
        return; // one file at a time; its progress window is in front
    if (socket_->state() != SocketControl::Connected) {
        showMessage(this, QStringLiteral("There is no connection to send a file over."),
                    kSendFileTitle, QMessageBox::Warning);
        return;
    }
    const std::optional<QString> path = chooseFileToSend(this);
    if (!path)
        return;
    // The connection may have ended while the dialog was open.
    if (socket_->state() != SocketControl::Connected) {
        showMessage(this, QStringLiteral("There is no connection to send a file over."),
                    kSendFileTitle, QMessageBox::Warning);
        return;
    }

    const std::string owner = objectName().toStdString();
    const std::uint32_t source = conversation_.addSentFile(QFile::encodeName(*path).toStdString());
    auto *sender = new FileSender(
        *socket_, *path,
        [this, source](std::uint64_t offset, std::string_view bytes) {
            noteSessionEndpoints();
            conversation_.addSentFilePiece(source, offset, bytes);
        },
        this);
    sender->setObjectName(QStringLiteral("fileSender"));

    auto *progress = new QProgressDialog(this);
    progress->setObjectName(QStringLiteral("frmSendFile"));
    progress->setWindowTitle(kSendFileTitle);
    progress->setLabelText(QStringLiteral("Sending %1").arg(QDir::toNativeSeparators(*path)));
    progress->setCancelButtonText(QStringLiteral("Cancel"));
    progress->setRange(0, 1000); // per mille: a byte count passes an int's range
    progress->setAutoClose(false);
    progress->setAutoReset(false);
    progress->setMinimumDuration(0);
    // The window goes on showing arrivals; it takes no input until the send is over, so that no
    // typed line lands in the middle of the file.
    progress->setWindowModality(Qt::WindowModal);
    connect(progress, &QProgressDialog::canceled, sender, &FileSender::cancel);
    connect(sender, &FileSender::progressed, progress, [progress](qint64 sent, qint64 size) {
        progress->setValue(size > 0 ? static_cast<int>(sent * 1000 / size) : 1000);
    });
    connect(sender, &FileSender::finished, this,
            [this, owner, sender, progress](FileSender::Outcome outcome, const QString &description) {
                const QString sent =
                    QStringLiteral("%1 was sent: %2 bytes.").arg(sender->fileName()).arg(sender->size());
                progress->disconnect(sender);
                progress->close();
                progress->deleteLater();
                sender->deleteLater();
                fileSender_ = nullptr;
                if (outcome == FileSender::Outcome::Sent) {
                    showMessage(this, sent, kSendFileTitle, QMessageBox::Information);
                } else if (outcome == FileSender::Outcome::Failed) {
                    logFailure(owner, "mnuFileSendFile_Click", description.toStdString());
                    showMessage(this, description + u'.', kSendFileTitle, QMessageBox::Warning);
                }
            });

    fileSender_ = sender;
    progress->open();
    sender->start();
}

void MainWindow::exportCaptureWithDialog() {
    noteSessionEndpoints();
    if (!conversation_.endpoints()) {
        showMessage(this,
                    QStringLiteral("There is nothing to export: no connection has been recorded "
                                   "since the window was last cleared."),
                    kExportTitle, QMessageBox::Warning);
        return;
    }
    // Through the same dialog and writer as Save: a new client waits until the file is written,
    // so the record it would clear stays whole.
    saveThroughDialog({.procedure = "mnuFileExportCapture_Click",
                       .dialogTitle = kExportTitle,
                       .suggestedName = proposedCaptureName(variant_.title),
                       .filter = QStringLiteral("Capture File (*.pcapng)|*.pcapng|All Files (*.*)|*.*"),
                       .lineEnd = LineEnd::Omit,
                       .savedText = QStringLiteral("Capture saved."),
                       .messageTitle = kExportTitle,
                       .content = [this](const TextSink &sink) {
                           writeSessionCapture(conversation_.record(), conversation_.receivedBytes(), sink);
                       }});
}

} // namespace quay
