// SPDX-License-Identifier: MIT
#pragma once

#include "core/paced_bytes.h"
#include "jobs/job.h"

#include <QObject>
#include <QPointer>
#include <QString>

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

class QAction;
class QMenu;
class QWidget;

namespace quay {

class FileSender;
class SocketControl;

// File > Send File...: a file the user chooses, streamed to the peer of the connection the
// command was chosen on (see FileSender), with a progress window and Cancel; its end is told in a
// message, a failure logged too. While the dialog is open, new clients wait, as for Save; a file
// chosen for a connection that ended meanwhile is not sent. One file at a time. The progress
// window shows the bytes sent and their rate; a cancelled send says how many bytes went.
class SendFileCommand : public QObject {
    Q_OBJECT

public:
    // What a file send writes into the connection's traffic: the file it sends (giving the source
    // its pieces are recorded under), and each piece of it as it is handed to the socket (it is
    // sent, and recorded, once the system takes it).
    struct Traffic {
        std::function<std::uint32_t(const std::string &path)> addSentFile;
        std::function<void(std::uint32_t source, std::uint64_t offset, std::string_view bytes)>
            queueSentPiece;
    };

    // Adds the item to fileMenu; window is the one whose connection it sends over, and the
    // owner of its dialogs.
    SendFileCommand(QMenu &fileMenu, SocketControl &socket, Traffic traffic, QWidget &window);

    QAction *action() const { return action_; }
    // The running file send, if any.
    FileSender *sender() const;
    // How the files sent from now on are spread out in time.
    void setPace(const Pace &pace) { pace_ = pace; }

    // The connection has ended, or another one has started: a send under way ends, and a file
    // chosen for the old connection is not sent to a new one.
    void connectionEnded();

private:
    void chooseAndSend();
    void send(const QString &path);
    void ended(FileSender &sender, Job::Outcome outcome, const QString &description);
    void sayNotConnected();
    void sayCancelled(const FileSender &sender);

    SocketControl &socket_;
    Traffic traffic_;
    QWidget &window_;
    QAction *action_ = nullptr;
    QPointer<FileSender> sender_;
    std::uint64_t connectionsEnded_ = 0;
    Pace pace_;
};

} // namespace quay
