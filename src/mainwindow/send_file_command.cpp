// SPDX-License-Identifier: MIT
#include "mainwindow/send_file_command.h"

#include "app/trap.h"
#include "dialogs/message_box.h"
#include "dialogs/save_as_dialog.h"
#include "jobs/job_progress.h"
#include "jobs/send_file.h"
#include "mainwindow/held_connection_requests.h"
#include "network/socket_control.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QMenu>

#include <optional>

namespace quay {

namespace {

const QString kSendFileTitle = QStringLiteral("Send File");

// The file to send, chosen in the dialog that Save uses, in its open form; nothing when the user
// cancelled.
std::optional<QString> chooseFileToSend(QWidget *parent) {
    SaveAsDialog dialog;
    dialog.setDialogTitle(kSendFileTitle);
    dialog.setFilter(QStringLiteral("All Files (*.*)|*.*"));
    dialog.setCancelError(false);
    dialog.showOpen(parent);
    if (dialog.fileName().isEmpty())
        return std::nullopt;
    return dialog.fileName();
}

} // namespace

SendFileCommand::SendFileCommand(QMenu &fileMenu, SocketControl &socket, Traffic traffic,
                                 QWidget &window)
    : QObject(&window), socket_(socket), traffic_(std::move(traffic)), window_(window) {
    action_ = fileMenu.addAction(QStringLiteral("Send &File..."), this, [this] { chooseAndSend(); });
    action_->setObjectName(QStringLiteral("mnuFileSendFile"));
}

FileSender *SendFileCommand::sender() const { return sender_; }

void SendFileCommand::connectionEnded() {
    ++connectionsEnded_;
    if (sender_)
        sender_->connectionEnded();
}

void SendFileCommand::sayNotConnected() {
    showMessage(&window_, QStringLiteral("There is no connection to send a file over."),
                kSendFileTitle, QMessageBox::Warning);
}

void SendFileCommand::chooseAndSend() {
    if (sender_)
        return; // one file at a time; its progress window is in front
    if (socket_.state() != SocketControl::Connected) {
        sayNotConnected();
        return;
    }
    const std::uint64_t chosenOn = connectionsEnded_;
    std::optional<QString> path;
    {
        // The file is for this connection: while the dialog is open, a client that comes after
        // it has ended waits in the system's queue, so that it gets none of the file.
        const HeldConnectionRequests held(socket_);
        path = chooseFileToSend(&window_);
    }
    if (!path)
        return;
    // The connection may have ended while the dialog was open: the file was chosen for the one
    // that is gone, and for no other that came since.
    if (socket_.state() != SocketControl::Connected || connectionsEnded_ != chosenOn) {
        sayNotConnected();
        return;
    }
    send(*path);
}

void SendFileCommand::send(const QString &path) {
    const std::uint32_t source = traffic_.addSentFile(QFile::encodeName(path).toStdString());
    auto *sender = new FileSender(
        socket_, path,
        [queueSentPiece = traffic_.queueSentPiece, source](std::uint64_t offset,
                                                           std::string_view bytes) {
            queueSentPiece(source, offset, bytes);
        },
        this);
    sender->setObjectName(QStringLiteral("fileSender"));
    sender_ = sender;
    // The window goes on showing arrivals; it takes no input until the send is over, so that no
    // typed line lands in the middle of the file. The progress window, told of the end first, is
    // gone before the message comes.
    new JobProgress(*sender,
                    {.objectName = QStringLiteral("frmSendFile"),
                     .title = kSendFileTitle,
                     .label = QStringLiteral("Sending %1").arg(QDir::toNativeSeparators(path))},
                    &window_);
    connect(sender, &Job::finished, this,
            [this, sender](Job::Outcome outcome, const QString &description) {
                ended(*sender, outcome, description);
            });
    sender->start();
}

void SendFileCommand::ended(FileSender &sender, Job::Outcome outcome, const QString &description) {
    sender.deleteLater();
    sender_ = nullptr;
    if (outcome == Job::Outcome::Done) {
        showMessage(&window_,
                    QStringLiteral("%1 was sent: %2 bytes.").arg(sender.fileName()).arg(sender.size()),
                    kSendFileTitle, QMessageBox::Information);
    } else if (outcome == Job::Outcome::Failed) {
        logFailure(window_.objectName().toStdString(), "mnuFileSendFile_Click",
                   description.toStdString());
        showMessage(&window_, description + u'.', kSendFileTitle, QMessageBox::Warning);
    }
}

} // namespace quay
