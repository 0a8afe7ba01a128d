// SPDX-License-Identifier: MIT
#include "mainwindow/send_file_command.h"

#include "app/trap.h"
#include "core/transfer_rate.h"
#include "dialogs/message_box.h"
#include "dialogs/save_as_dialog.h"
#include "jobs/job_progress.h"
#include "jobs/send_file.h"
#include "mainwindow/held_connection_requests.h"
#include "network/socket_control.h"

#include <QAction>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QMenu>

#include <chrono>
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

// The bytes sent so far and their rate since the start.
QString progressStatus(const FileSender &sender, const QElapsedTimer &started) {
    const qint64 sent = sender.sentBytes();
    const std::string rate = transferRateText(static_cast<std::uint64_t>(sent),
                                              std::chrono::nanoseconds(started.nsecsElapsed()));
    return QStringLiteral("%1 of %2 bytes sent, %3")
        .arg(sent)
        .arg(sender.size())
        .arg(QString::fromStdString(rate));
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
    sender->setPace(pace_);
    sender_ = sender;
    QElapsedTimer started;
    started.start();
    const QPointer<FileSender> alive(sender);
    // The window goes on showing arrivals; it takes no input until the send is over, so that no
    // typed line lands in the middle of the file. The progress window, told of the end first, is
    // gone before the message comes.
    new JobProgress(*sender,
                    {.objectName = QStringLiteral("frmSendFile"),
                     .title = kSendFileTitle,
                     .label = QStringLiteral("Sending %1").arg(QDir::toNativeSeparators(path)),
                     .status = [alive, started] {
                         return alive ? progressStatus(*alive, started) : QString();
                     }},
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
    } else {
        sayCancelled(sender);
    }
}

// What the system took had gone when Cancel was pressed; what was queued already follows it.
void SendFileCommand::sayCancelled(const FileSender &sender) {
    QString text = QStringLiteral("Sending %1 was cancelled: %2 of %3 bytes were sent")
                       .arg(sender.fileName())
                       .arg(sender.sentBytes())
                       .arg(sender.size());
    const qint64 following = sender.queuedBytes() - sender.sentBytes();
    if (following > 0)
        text += QStringLiteral(", and %1 more were already queued and follow them").arg(following);
    showMessage(&window_, text + u'.', kSendFileTitle, QMessageBox::Information);
}

} // namespace quay
