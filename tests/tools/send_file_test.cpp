// SPDX-License-Identifier: MIT
// File > Send File...: a file's bytes streamed to a real peer, with its progress window, its
// cancel and the peer going away in the middle.
#include "jobs/send_file.h"
#include "server/server_fixture.h"
#include "support/files.h"
#include "support/modal_script.h"
#include "support/window_parts.h"
#include "tools/file_dialogs.h"

#include <QAction>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QMenu>
#include <QPointer>
#include <QProgressDialog>
#include <QRegularExpression>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

#include <fcntl.h>
#include <linux/sockios.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace quay::test;

namespace {

constexpr std::size_t kLargeFileSize = 64u << 20;

class SendFileTest : public ServerWindowTest {
protected:
    // Chooses File > Send File... and picks the file; then the progress window opens, which
    // lands in progress. The message shown at the end (if any is expected) lands in end.
    void startSending(ModalScript &script, const std::string &content, ShownMessage *end) {
        createFile(path.toStdString(), content);
        script.then(chooseInFileDialog(path)).then([this](QWidget *modal) {
            progress = qobject_cast<QProgressDialog *>(modal);
            EXPECT_NE(progress, nullptr) << "expected the progress window";
        });
        if (end != nullptr)
            script.then(answerMessageBox(end));
        partsOf(*window).sendFileAction()->trigger();
        ASSERT_TRUE(waitUntil([&] { return progress != nullptr || script.finished(); }));
    }

    // A peer that takes in no more than a little beyond what it reads, as a slow client does.
    std::unique_ptr<QTcpSocket> connectSlowPeer() {
        auto peer = connectPeer();
        peer->setReadBufferSize(64 * 1024);
        return peer;
    }

    // Waits until the file send is stuck on a peer that does not read: what the system took
    // stays the same over a few looks, with the event loop running between them.
    bool sendStalls() {
        qint64 last = -1;
        int same = 0;
        return waitUntil([&] {
            quay::FileSender *sender = window->fileSender();
            if (sender == nullptr)
                return false;
            const qint64 now = sender->sentBytes();
            same = now > 0 && now == last ? same + 1 : 0;
            last = now;
            QTest::qWait(50);
            return same >= 3;
        }, 20000);
    }

    // What the peer reads until it holds at least count bytes.
    std::string readAll(QTcpSocket &peer, std::size_t count, int timeoutMs = 60000) {
        std::string received;
        waitUntil(
            [&] {
                received += peer.readAll().toStdString();
                return received.size() >= count;
            },
            timeoutMs);
        return received;
    }

    QString path = QDir::current().absoluteFilePath(QStringLiteral("payload.bin"));
    QPointer<QProgressDialog> progress;
};

// Opens a named pipe for writing once a window has been stuck on it for a while: a window that
// waits for a writer then fails the test instead of hanging it. Any other path it leaves alone.
class PipeRescue {
public:
    explicit PipeRescue(const std::string &pipe)
        : thread_([this, pipe] {
              struct stat status {};
              if (::stat(pipe.c_str(), &status) != 0 || !S_ISFIFO(status.st_mode))
                  return;
              std::unique_lock lock(mutex_);
              if (done_.wait_for(lock, std::chrono::seconds(10), [this] { return over_; }))
                  return;
              while (!done_.wait_for(lock, std::chrono::milliseconds(50), [this] { return over_; })) {
                  const int fd = ::open(pipe.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
                  if (fd >= 0) { // a reader is there: the window, waiting
                      rescued_ = true;
                      ::close(fd);
                  }
              }
          }) {}
    ~PipeRescue() {
        {
            const std::lock_guard lock(mutex_);
            over_ = true;
        }
        done_.notify_all();
        thread_.join();
    }
    PipeRescue(const PipeRescue &) = delete;
    PipeRescue &operator=(const PipeRescue &) = delete;

    bool rescued() const { return rescued_; }

private:
    std::mutex mutex_;
    std::condition_variable done_;
    bool over_ = false;
    std::atomic<bool> rescued_ = false;
    std::thread thread_;
};

struct NoFileCase {
    const char *name;
    std::function<QString()> make; // the path the user picks
    QString reason;
};

void PrintTo(const NoFileCase &c, std::ostream *out) { *out << c.name; }

class SendFileRefusalTest : public SendFileTest, public testing::WithParamInterface<NoFileCase> {};

// What no program can send a whole of is refused the moment it is chosen, saying what it is: a
// named pipe no program writes to, a device that never ends. The window never waits on it, and
// the connection goes on.
TEST_P(SendFileRefusalTest, IsRefusedAtOnceWithTheReason) {
    auto peer = connectPeer();
    const QString chosen = GetParam().make();
    PipeRescue rescue(chosen.toStdString());
    ModalScript script(30000); // outlasts the rescue: a window that waited fails for that
    ShownMessage refusal;
    script.then(chooseInFileDialog(chosen)).then(answerMessageBox(&refusal));
    partsOf(*window).sendFileAction()->trigger();
    ASSERT_TRUE(waitUntil([&] { return script.finished(); }));
    EXPECT_FALSE(rescue.rescued()) << "the window waited for a writer to open the pipe";
    EXPECT_EQ(refusal.title, QStringLiteral("Send File"));
    EXPECT_EQ(refusal.icon, QMessageBox::Warning);
    EXPECT_EQ(refusal.text,
              QStringLiteral("Cannot send %1: %2.").arg(chosen, GetParam().reason));
    EXPECT_EQ(script.unexpected(), QStringList());
    EXPECT_EQ(window->fileSender(), nullptr);

    partsOf(*window).sendLine()->setEditText(QStringLiteral("ok"));
    partsOf(*window).sendCrLfButton()->click();
    EXPECT_EQ(peerReceives(*peer, 4), "ok\r\n");
}

INSTANTIATE_TEST_SUITE_P(
    NoFiles, SendFileRefusalTest,
    testing::Values(
        NoFileCase{"NamedPipe",
                   // In a folder of its own: the dialog lists no pipe of a folder it has shown.
                   [] {
                       EXPECT_TRUE(QDir::current().mkdir(QStringLiteral("pipes")));
                       const QString pipe =
                           QDir::current().absoluteFilePath(QStringLiteral("pipes/pipe"));
                       EXPECT_EQ(::mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
                       return pipe;
                   },
                   QStringLiteral("it is a named pipe (FIFO), not a file")},
        NoFileCase{"Device", [] { return QStringLiteral("/dev/zero"); },
                   QStringLiteral("it is a device, not a file")}),
    [](const testing::TestParamInfo<NoFileCase> &info) { return std::string(info.param.name); });

// A folder cannot be chosen in the dialog (it opens the folder instead), but a path may name one
// by the time the file is opened: the send fails at once, saying so, and sends nothing.
TEST_F(SendFileTest, FolderIsRefusedAtOnce) {
    auto peer = connectPeer();
    const QString folder = QDir::current().absoluteFilePath(QStringLiteral("folder"));
    ASSERT_TRUE(QDir::current().mkdir(QStringLiteral("folder")));
    std::string sent;
    quay::FileSender sender(window->socket(), folder,
                            [&](std::uint64_t, std::string_view bytes) { sent += bytes; });
    QString failure;
    QObject::connect(&sender, &quay::FileSender::finished,
                     [&](quay::Job::Outcome, const QString &description) { failure = description; });
    sender.start();
    EXPECT_TRUE(sender.isFinished());
    EXPECT_EQ(failure, QStringLiteral("Cannot send %1: it is a folder").arg(folder));
    EXPECT_EQ(sent, "");
}

TEST_F(SendFileTest, FileMenuOffersSendFile) {
    EXPECT_EQ(partsOf(*window).sendFileAction()->text(), QStringLiteral("Send &File..."));
    EXPECT_TRUE(partsOf(*window).fileMenu()->actions().contains(partsOf(*window).sendFileAction()));
}

// The whole file arrives exactly; meanwhile the window goes on taking arrivals in.
TEST_F(SendFileTest, LargeFileArrivesByteExactWhileTheWindowAnswers) {
    auto peer = connectSlowPeer();
    const std::string content = randomBytes(kLargeFileSize);
    ModalScript script(120000);
    ShownMessage end;
    startSending(script, content, &end);
    ASSERT_TRUE(sendStalls()) << "the peer reads nothing yet: the send must wait for it";
    // What waits in the socket stays small however large the file is.
    EXPECT_LE(window->socket().bytesToWrite(),
              quay::FileSender::kQueueLimit + quay::FileSender::kPieceSize);
    peerSends(*peer, "still here\r\n");
    EXPECT_TRUE(progress && progress->isVisible());
    EXPECT_GT(progress->value(), 0);

    const std::string received = readAll(*peer, content.size());
    ASSERT_EQ(received.size(), content.size());
    EXPECT_TRUE(received == content) << "the peer got other bytes than the file's";
    ASSERT_TRUE(waitUntil([&] { return script.finished(); }, 10000));
    EXPECT_EQ(end.title, QStringLiteral("Send File"));
    EXPECT_EQ(end.text, QStringLiteral("payload.bin was sent: %1 bytes.").arg(content.size()));
    EXPECT_EQ(script.unexpected(), QStringList());
    EXPECT_EQ(window->fileSender(), nullptr);
    EXPECT_EQ(errorLogLineCount(), 0);
}

// A modal progress window turns the event loop while it shows the progress, so the send can end
// inside its own progress report: it still ends once, with one message.
TEST_F(SendFileTest, ASendThatEndsWhileItsProgressIsShownEndsOnce) {
    auto peer = connectPeer();
    const std::string content = randomBytes(256 * 1024);
    createFile(path.toStdString(), content);
    quay::FileSender sender(window->socket(), path, [](std::uint64_t, std::string_view) {});
    int ends = 0;
    QObject::connect(&sender, &quay::FileSender::finished, [&] { ++ends; });
    QObject::connect(&sender, &quay::FileSender::progressed, [&] {
        // What QProgressDialog::setValue does when the dialog is modal.
        waitUntil([&] { return ends > 0 || window->socket().bytesToWrite() == 0; }, 10000);
        QCoreApplication::processEvents();
    });
    sender.start();
    const std::string received = readAll(*peer, content.size());
    EXPECT_TRUE(received == content);
    ASSERT_TRUE(waitUntil([&] { return ends > 0; }));
    EXPECT_EQ(ends, 1);
}

// The send's end is told once the socket has done with the last bytes: the peer leaving while
// the message is open lets the window let go of that connection's socket, and nothing of the
// send's touches it afterwards. The window then serves the next client as ever.
TEST_F(SendFileTest, PeerLeavingWhileTheSentMessageIsOpenEndsCleanly) {
    auto peer = connectPeer();
    const std::string content = randomBytes(256 * 1024);
    ModalScript script(20000);
    ShownMessage end;
    bool listeningWhileOpen = false;
    createFile(path.toStdString(), content);
    script.then(chooseInFileDialog(path)).then([&](QWidget *modal) {
        if (qobject_cast<QProgressDialog *>(modal) != nullptr) {
            script.then([&](QWidget *box) {
                peer->abort();
                listeningWhileOpen = waitUntil([&] { return isListeningAgain(); });
                answerMessageBox(&end)(box);
            });
            return;
        }
        peer->abort();
        listeningWhileOpen = waitUntil([&] { return isListeningAgain(); });
        answerMessageBox(&end)(modal);
    });
    partsOf(*window).sendFileAction()->trigger();
    ASSERT_TRUE(waitUntil([&] { return script.finished(); }, 20000));
    EXPECT_TRUE(listeningWhileOpen);
    EXPECT_EQ(end.text, QStringLiteral("payload.bin was sent: %1 bytes.").arg(content.size()));
    EXPECT_EQ(script.unexpected(), QStringList());
    EXPECT_EQ(window->fileSender(), nullptr);

    auto next = connectPeer();
    peerSends(*next, "hi");
    partsOf(*window).sendLine()->setEditText(QStringLiteral("ok"));
    partsOf(*window).sendCrLfButton()->click();
    EXPECT_EQ(peerReceives(*next, 4), "ok\r\n");
}

// A file is sent only over the connection it was chosen for: while the dialog is open, a client
// that comes after that connection has ended waits, as it does for Save; once the file is chosen
// the window says there is no connection to send it over, and then takes the new client, which
// gets nothing of the file.
TEST_F(SendFileTest, FileChosenForAConnectionThatEndedIsNotSentToTheNext) {
    auto first = connectPeer();
    createFile(path.toStdString(), randomBytes(4096));
    auto second = std::make_unique<QTcpSocket>();
    bool secondTakenWhileOpen = true;
    ShownMessage refusal;
    ModalScript script;
    script
        .then([&](QWidget *modal) {
            first->abort();
            ASSERT_TRUE(waitUntil([&] { return isListeningAgain(); }));
            second->connectToHost(QStringLiteral("127.0.0.1"), port);
            ASSERT_TRUE(waitUntil(
                [&] { return second->state() == QAbstractSocket::ConnectedState; }));
            // A window that took the client would do so within a few turns of its event loop.
            secondTakenWhileOpen = waitUntil(
                [&] { return window->socket().state() == quay::SocketControl::Connected; }, 500);
            chooseInFileDialog(path)(modal);
        })
        .then(answerMessageBox(&refusal));
    partsOf(*window).sendFileAction()->trigger();
    ASSERT_TRUE(waitUntil([&] { return script.finished(); }));
    EXPECT_FALSE(secondTakenWhileOpen) << "a new client was taken while the dialog was open";
    EXPECT_EQ(refusal.title, QStringLiteral("Send File"));
    EXPECT_EQ(refusal.text, QStringLiteral("There is no connection to send a file over."));
    EXPECT_EQ(script.unexpected(), QStringList());
    EXPECT_EQ(window->fileSender(), nullptr);

    ASSERT_TRUE(waitUntil([&] {
        return window->socket().state() == quay::SocketControl::Connected && lampIsGreen();
    })) << "the client that waited is not taken once the dialog is closed";
    partsOf(*window).sendLine()->setEditText(QStringLiteral("ok"));
    partsOf(*window).sendCrLfButton()->click();
    EXPECT_EQ(peerReceives(*second, 4), "ok\r\n");
}

// The bytes a cancelled send's message says went: those sent, and those queued that follow them.
qint64 bytesSaidToGo(const ShownMessage &cancelled, std::size_t size) {
    const QRegularExpressionMatch said =
        QRegularExpression(QStringLiteral("^Sending payload\\.bin was cancelled: (\\d+) of (\\d+) "
                                          "bytes were sent(?:, and (\\d+) more were already "
                                          "queued and follow them)?\\.$"))
            .match(cancelled.text);
    EXPECT_TRUE(said.hasMatch()) << cancelled.text.toStdString();
    EXPECT_EQ(said.captured(2).toULongLong(), size);
    EXPECT_EQ(cancelled.title, QStringLiteral("Send File"));
    return said.captured(1).toLongLong() + said.captured(3).toLongLong();
}

// Cancel stops the file where it is and says how many bytes went; the connection stays and a
// typed line follows the part sent.
TEST_F(SendFileTest, CancelStopsTheFileAndTheConnectionGoesOn) {
    auto peer = connectSlowPeer();
    const std::string content = randomBytes(kLargeFileSize);
    ModalScript script;
    ShownMessage cancelled;
    startSending(script, content, &cancelled);
    ASSERT_TRUE(sendStalls());
    ASSERT_TRUE(progress);
    auto *cancel = progress->findChild<QPushButton *>();
    ASSERT_NE(cancel, nullptr);
    cancel->click();
    EXPECT_TRUE(waitUntil(
        [&] { return window->fileSender() == nullptr && !progress && script.finished(); }));

    partsOf(*window).sendLine()->setEditText(QStringLiteral("after<CR><LF>"));
    partsOf(*window).sendButton()->click();
    std::string received;
    waitUntil(
        [&] {
            received += peer->readAll().toStdString();
            return received.size() >= 7 && received.compare(received.size() - 7, 7, "after\r\n") == 0;
        },
        20000);
    ASSERT_GE(received.size(), 7u);
    const std::size_t filePart = received.size() - 7;
    EXPECT_GT(filePart, 0u);
    EXPECT_LT(filePart, content.size());
    EXPECT_EQ(bytesSaidToGo(cancelled, content.size()), static_cast<qint64>(filePart));
    EXPECT_TRUE(received.compare(0, filePart, content, 0, filePart) == 0)
        << "the part sent is not the file's beginning";
    EXPECT_EQ(window->socket().state(), quay::SocketControl::Connected);
    EXPECT_TRUE(script.finished());
    EXPECT_EQ(script.unexpected(), QStringList());
    EXPECT_EQ(errorLogLineCount(), 0);
}

// What a stalled connection has taken from the window so far: what the window's system still
// holds to send, what the peer's system holds for it, and what the peer's socket has read in.
// Once the send is stuck, this is what has left the window: every byte the window's system took.
qint64 bytesTheSystemTook(const quay::SocketControl &window, const QTcpSocket &peer) {
    int unsent = 0;
    int unread = 0;
    EXPECT_EQ(::ioctl(static_cast<int>(window.socketHandle()), SIOCOUTQ, &unsent), 0);
    EXPECT_EQ(::ioctl(static_cast<int>(peer.socketDescriptor()), FIONREAD, &unread), 0);
    return qint64{unsent} + unread + peer.bytesAvailable();
}

// Every byte the record holds as sent, in order.
std::string recordedSends(const quay::MainWindow &window) {
    std::string sent;
    window.conversation().record().visit(
        window.conversation().receivedBytes(),
        [&](const quay::SessionRecord::Entry &entry, std::string_view bytes) {
            if (entry.direction() == quay::SessionRecord::Direction::Sent)
                sent.append(bytes);
            return true;
        });
    return sent;
}

struct EndCase {
    const char *name;
    enum { HalfClose, Reset } end;
    bool cancelThenType; // the send is cancelled and a line typed before the peer goes
};

void PrintTo(const EndCase &c, std::ostream *out) { *out << c.name; }

class SendFileEndTest : public SendFileTest, public testing::WithParamInterface<EndCase> {};

// A peer that stops reading, then half-closes or resets: the bytes counted as sent are those the
// system took, not those queued in the window. The message says how many; the record, Show Sent
// Data (and so Export Capture) hold exactly those, a line typed behind them that never left
// included; a peer that only half-closed reads exactly those bytes to the end.
TEST_P(SendFileEndTest, CountsAsSentOnlyWhatTheSystemTook) {
    const EndCase &c = GetParam();
    auto peer = connectSlowPeer();
    partsOf(*window).showSentDataAction()->trigger();
    ASSERT_TRUE(partsOf(*window).showSentDataAction()->isChecked());
    const std::string content = randomBytes(kLargeFileSize);
    ModalScript script(60000);
    ShownMessage end;
    startSending(script, content, &end);
    ASSERT_TRUE(sendStalls());
    if (c.cancelThenType) {
        ASSERT_TRUE(progress);
        progress->findChild<QPushButton *>()->click();
        ASSERT_TRUE(waitUntil(
            [&] { return window->fileSender() == nullptr && !progress && script.finished(); }));
        EXPECT_TRUE(end.text.startsWith(QStringLiteral("Sending payload.bin was cancelled: ")))
            << end.text.toStdString();
        partsOf(*window).sendLine()->setEditText(QStringLiteral("after<CR><LF>"));
        partsOf(*window).sendButton()->click();
        ASSERT_GT(window->socket().bytesToWrite(), 7) << "the line waits behind the file's bytes";
    }
    const qint64 took = bytesTheSystemTook(window->socket(), *peer);
    ASSERT_GT(took, 0);
    ASSERT_LT(took, static_cast<qint64>(content.size()));
    if (!c.cancelThenType) {
        EXPECT_EQ(window->fileSender()->sentBytes(), took);
    }

    const int peerEnd = static_cast<int>(peer->socketDescriptor());
    if (c.end == EndCase::HalfClose) {
        ASSERT_EQ(::shutdown(peerEnd, SHUT_WR), 0);
    } else {
        const struct linger now {1, 0};
        ASSERT_EQ(::setsockopt(peerEnd, SOL_SOCKET, SO_LINGER, &now, sizeof now), 0);
        peer->abort();
    }
    ASSERT_TRUE(waitUntil([&] { return isListeningAgain() && script.finished(); }, 20000));
    EXPECT_EQ(script.unexpected(), QStringList());
    if (!c.cancelThenType) {
        const QRegularExpressionMatch count =
            QRegularExpression(QStringLiteral("^The connection ended after (\\d+) of (\\d+) bytes"))
                .match(end.text);
        ASSERT_TRUE(count.hasMatch()) << end.text.toStdString();
        EXPECT_EQ(count.captured(1).toLongLong(), took) << end.text.toStdString();
        EXPECT_EQ(count.captured(2).toLongLong(), static_cast<qint64>(content.size()));
    }
    const std::string sent = content.substr(0, static_cast<std::size_t>(took));
    EXPECT_EQ(recordedSends(*window).size(), sent.size());
    EXPECT_TRUE(recordedSends(*window) == sent) << "the record holds other bytes than those sent";
    EXPECT_TRUE(window->conversation().sentBytes() == sent)
        << "Show Sent Data holds " << window->conversation().sentBytes().size() << " bytes, not "
        << sent.size();

    if (c.end == EndCase::HalfClose) {
        peer->setReadBufferSize(0);
        const std::string received = readAll(*peer, sent.size());
        EXPECT_EQ(received.size(), sent.size());
        EXPECT_TRUE(received == sent);
        EXPECT_TRUE(waitUntil([&] {
            return peer->state() == QAbstractSocket::UnconnectedState && peer->bytesAvailable() == 0;
        })) << "more bytes came than were counted as sent";
    }
}

INSTANTIATE_TEST_SUITE_P(
    PeerEnds, SendFileEndTest,
    testing::Values(EndCase{"HalfClose", EndCase::HalfClose, false},
                    EndCase{"Reset", EndCase::Reset, false},
                    EndCase{"ResetAfterCancelAndATypedLine", EndCase::Reset, true}),
    [](const testing::TestParamInfo<EndCase> &info) { return std::string(info.param.name); });

// The peer going away ends the send with a message and one log line; the server listens again
// and serves the next client as ever.
TEST_F(SendFileTest, PeerClosingMidwayEndsTheSendWithAMessage) {
    auto peer = connectSlowPeer();
    const std::string content = randomBytes(kLargeFileSize);
    ModalScript script;
    ShownMessage end;
    startSending(script, content, &end);
    ASSERT_TRUE(sendStalls());
    peer->abort();

    ASSERT_TRUE(waitUntil([&] { return script.finished(); }, 10000));
    EXPECT_EQ(end.title, QStringLiteral("Send File"));
    EXPECT_EQ(end.icon, QMessageBox::Warning);
    EXPECT_TRUE(end.text.startsWith(QStringLiteral("The connection ended after ")))
        << end.text.toStdString();
    EXPECT_TRUE(end.text.endsWith(
        QStringLiteral(" of %1 bytes of payload.bin were sent; the rest was not sent.")
            .arg(content.size())))
        << end.text.toStdString();
    EXPECT_EQ(errorLogLineCount(), 1);
    EXPECT_NE(readErrorLog().find(" frmMain mnuFileSendFile_Click - The connection ended after "),
              std::string::npos)
        << readErrorLog();
    EXPECT_TRUE(waitUntil([&] { return isListeningAgain(); }));

    auto next = connectPeer();
    peerSends(*next, "hi");
    partsOf(*window).sendLine()->setEditText(QStringLiteral("ok"));
    partsOf(*window).sendCrLfButton()->click();
    EXPECT_EQ(peerReceives(*next, 4), "ok\r\n");
}

} // namespace
