// SPDX-License-Identifier: MIT
// The File menu's tools: Send File... and Export Capture..., and the session record that
// Export Capture writes out.
#include "windows/main_window.h"

#include "core/clock.h"
#include "core/failure.h"
#include "core/pcapng_writer.h"
#include "core/text_files.h"
#include "platform/message_box.h"
#include "platform/socket_control.h"
#include "windows/find_box.h"
#include "windows/send_file.h"
#include "windows/trap.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QHostAddress>
#include <QMenu>
#include <QProgressDialog>

#include <optional>

namespace quay {

namespace {

const QString kSendFileTitle = QStringLiteral("Send File");
const QString kExportTitle = QStringLiteral("Export Capture");

// A file dialog as the Save As dialog is: not the desktop's own, so that it is the same
// everywhere; the chosen path, or nothing when the user cancelled.
std::optional<QString> chooseFile(QWidget *parent, const QString &title, QFileDialog::AcceptMode mode,
                                  const QStringList &filters, const QString &proposedName) {
    QFileDialog dialog(parent, title, QDir::currentPath());
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setAcceptMode(mode);
    dialog.setFileMode(mode == QFileDialog::AcceptOpen ? QFileDialog::ExistingFile
                                                       : QFileDialog::AnyFile);
    dialog.setNameFilters(filters);
    if (!proposedName.isEmpty())
        dialog.selectFile(proposedName);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return std::nullopt;
    return dialog.selectedFiles().constFirst();
}

std::optional<TcpEndpoint> tcpEndpoint(const QString &addressText, int port) {
    QHostAddress address(addressText);
    bool isIPv4 = false;
    const quint32 ipv4 = address.toIPv4Address(&isIPv4);
    TcpEndpoint end;
    end.port = static_cast<std::uint16_t>(port);
    if (isIPv4) {
        for (int i = 0; i < 4; ++i)
            end.address[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(ipv4 >> (24 - 8 * i));
        return end;
    }
    if (address.protocol() != QAbstractSocket::IPv6Protocol)
        return std::nullopt;
    end.ipv6 = true;
    const Q_IPV6ADDR ipv6 = address.toIPv6Address();
    for (std::size_t i = 0; i < 16; ++i)
        end.address[i] = ipv6[static_cast<int>(i)];
    return end;
}

QString twoDigits(int value) { return QStringLiteral("%1").arg(value, 2, 10, QLatin1Char('0')); }

// "<program> Capture yyyymmdd hhmmss.pcapng", as a save proposes its name.
QString proposedCaptureName(const QString &program) {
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
    for (QAction *action : {findAction, findNextAction, findPreviousAction})
        action->setShortcutContext(Qt::WindowShortcut);
}

// The ends are read from the socket while it is connected: the capture needs them after it ends.
void MainWindow::noteSessionEndpoints() {
    if (sessionRecord.endpoints() || socket_->state() != SocketControl::Connected)
        return;
    const std::optional<TcpEndpoint> local = tcpEndpoint(socket_->localIP(), socket_->localPort());
    const std::optional<TcpEndpoint> remote =
        tcpEndpoint(socket_->remoteHostIP(), socket_->remotePort());
    if (local && remote && local->ipv6 == remote->ipv6)
        sessionRecord.setEndpoints({*local, *remote, socket_->acceptedConnection()});
}

void MainWindow::recordArrival(std::int64_t offset, std::size_t length) {
    noteSessionEndpoints();
    sessionRecord.addReceived(static_cast<std::uint64_t>(offset), length,
                              SessionRecord::nowMicros());
}

void MainWindow::recordSend(const std::string &bytes) {
    noteSessionEndpoints();
    sessionRecord.addSent(bytes, SessionRecord::nowMicros());
}

FileSender *MainWindow::fileSender() const { return fileSender_; }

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
    const std::optional<QString> path =
        chooseFile(this, kSendFileTitle, QFileDialog::AcceptOpen, {QStringLiteral("All Files (*)")}, {});
    if (!path)
        return;
    // The connection may have ended while the dialog was open.
    if (socket_->state() != SocketControl::Connected) {
        showMessage(this, QStringLiteral("There is no connection to send a file over."),
                    kSendFileTitle, QMessageBox::Warning);
        return;
    }

    const std::string owner = objectName().toStdString();
    const std::uint32_t source = sessionRecord.addSentFile(QFile::encodeName(*path).toStdString());
    auto *sender = new FileSender(
        *socket_, *path,
        [this, source](std::uint64_t offset, std::uint64_t length) {
            noteSessionEndpoints();
            sessionRecord.addSentFilePiece(source, offset, length, SessionRecord::nowMicros());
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
    if (!sessionRecord.endpoints()) {
        showMessage(this,
                    QStringLiteral("There is nothing to export: no connection has been recorded "
                                   "since the window was last cleared."),
                    kExportTitle, QMessageBox::Warning);
        return;
    }
    const std::optional<QString> fileName =
        chooseFile(this, kExportTitle, QFileDialog::AcceptSave,
                   {QStringLiteral("Capture File (*.pcapng)"), QStringLiteral("All Files (*)")},
                   proposedCaptureName(variant_.title));
    if (!fileName)
        return;

    const std::string owner = objectName().toStdString();
    trap(owner, "mnuFileExportCapture_Click", [&] {
        const std::string path = QFile::encodeName(*fileName).toStdString();
        const TextProducer capture = [this](const TextSink &sink) {
            writeSessionCapture(sessionRecord, receivedBytes, sink);
        };
        const WriteResult result =
            writeTextFile(path, capture, WriteMode::Overwrite, LineEnd::Omit);
        if (!result.written) {
            const std::string suffix =
                result.failureReason.empty() ? "." : ": " + result.failureReason + ".";
            logFailure(owner, "mnuFileExportCapture_Click", "Could not write the file " + path + suffix);
            showMessage(this,
                        QStringLiteral("The file %1 could not be written")
                                .arg(QDir::toNativeSeparators(*fileName))
                            + QString::fromStdString(suffix),
                        kExportTitle, QMessageBox::Warning);
            return;
        }
        if (!result.folderSyncFailure.empty()) {
            // The file is in its place, but the disk may not keep its name: as Save says it.
            logFailure(owner, "mnuFileExportCapture_Click",
                       "Saved " + path + ", but its folder could not be synced to the disk: "
                           + result.folderSyncFailure + ".");
            showMessage(this,
                        QStringLiteral("Capture saved. Its folder could not be synced to the disk "
                                       "(%1), so the file may not survive a power loss.")
                            .arg(QString::fromStdString(result.folderSyncFailure)),
                        kExportTitle, QMessageBox::Warning);
            return;
        }
        showMessage(this, QStringLiteral("Capture saved."), kExportTitle, QMessageBox::Information);
    });
}

} // namespace quay
