// SPDX-License-Identifier: MIT
// File > Export Capture...: a scripted dialogue between a window and a real peer, exported and
// read back by a packet analyser (tshark): no complaints, each direction's bytes exactly, the
// times in order and within the real ones; over IPv4 and IPv6, from either program.
#include "client/client_window.h"
#include "core/session_record.h"
#include "network/socket_control.h"
#include "server/server_window.h"
#include "support/files.h"
#include "support/modal_script.h"
#include "support/peer.h"
#include "support/wait.h"
#include "support/window_parts.h"
#include "support/x_input.h"
#include "tools/file_dialogs.h"
#include "tools/held_save.h"

#include <QAction>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QProcess>
#include <QProgressDialog>
#include <QPushButton>
#include <QTcpServer>
#include <QTcpSocket>
#include <QtTest/QTest>

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include <unistd.h>

using namespace quay::test;
using quay::SessionRecord;

namespace {

// Drives a window and a plain TCP socket over a loopback connection, keeps what each side sent in
// two strings, and has the window export its record of the session. Where the export is meant to
// succeed, tshark reads the file and its output is parsed back into two byte strings to set
// against the kept ones. The program decides the roles: a Quaystand window listens and is the
// server, a Quaydial window connects and is the client, so the direction compared with each string
// swaps with it. Dialogues are answered by a script that must be filled before the action that
// opens them is triggered.
enum class Program { Quaystand, Quaydial };

// The name becomes the last part of the test's name, where GoogleTest takes only letters, digits
// and underscores.
struct CaptureCase {
    const char *name;
    Program program;
    QHostAddress::SpecialAddress loopback;
};

// GoogleTest finds this by argument-dependent lookup; without it a failing case would be printed
// as the raw bytes of the struct.
void PrintTo(const CaptureCase &c, std::ostream *out) { *out << c.name; }

// An exitCode of -1 with both texts empty means that tshark did not start or did not finish in
// time.
struct Analysis {
    int exitCode = -1;
    std::string out;
    std::string err;
};

// tshark's output; its note about running as root is no complaint about the file.
Analysis tshark(const QStringList &arguments) {
    QProcess process;
    process.start(QStringLiteral("tshark"), arguments);
    Analysis analysis;
    // Also false when the program could not be started, so a missing tshark ends here without the
    // minute's wait.
    if (!process.waitForFinished(60000))
        return analysis;
    analysis.exitCode = process.exitCode();
    analysis.out = process.readAllStandardOutput().toStdString();
    // The split leaves an empty piece after the last newline, which is dropped with the other
    // empty lines. What remains gets its newline back, so err is "" exactly when there was nothing
    // to complain about.
    for (const QByteArray &line : process.readAllStandardError().split('\n')) {
        if (!line.isEmpty() && !line.startsWith("Running as user"))
            analysis.err += line.toStdString() + "\n";
    }
    return analysis;
}

// Takes two digits a byte: "0d0a" gives CR LF. An odd digit at the end is dropped, and std::stoi
// throws on a pair that does not begin with a hex digit.
std::string fromHex(const std::string &hex) {
    std::string bytes;
    for (std::size_t i = 0; i + 1 < hex.size(); i += 2)
        bytes += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
    return bytes;
}

// Both directions of stream 0 as "follow,tcp,raw" prints them: the first node's data at the
// start of the line, the second node's after a tab.
std::pair<std::string, std::string> followedStream(const std::string &followed) {
    std::pair<std::string, std::string> directions;
    // The heading lines down to and including "Node 1:" are not data; feeding them to fromHex
    // would throw or add false bytes.
    bool inData = false;
    std::size_t start = 0;
    while (start < followed.size()) {
        std::size_t end = followed.find('\n', start);
        // A last line without a newline ends with the text; start then becomes size() + 1, which
        // ends the loop.
        if (end == std::string::npos)
            end = followed.size();
        const std::string line = followed.substr(start, end - start);
        start = end + 1;
        if (line.rfind("Node 1:", 0) == 0) {
            inData = true;
            continue;
        }
        // The row of equals signs that closes the listing comes after the data has begun, so it
        // has to be skipped by its look.
        if (!inData || line.rfind("=====", 0) == 0 || line.empty())
            continue;
        // The tab is cut off before decoding, as it would shift the digit pairs by one. "\t6f6b"
        // adds "ok" to the second direction.
        if (line[0] == '\t')
            directions.second += fromHex(line.substr(1));
        else
            directions.first += fromHex(line);
    }
    return directions;
}

// Seconds with a decimal fraction to whole microseconds, without going through floating point. The
// fraction is padded and then cut to six digits: "12.25" gives "250000" and so 12250000, while
// nine digits lose their last three. The text must contain a dot.
std::int64_t epochMicros(const std::string &text) {
    const std::size_t dot = text.find('.');
    const std::string fraction = (text.substr(dot + 1) + "000000").substr(0, 6);
    return std::stoll(text.substr(0, dot)) * 1000000 + std::stoll(fraction);
}

// SetUp leaves a connected pair, and peerSays, windowSays and windowSendsFile add to fromPeer and
// fromWindow what they send. Data sent by any other way must be added there too, or the comparison
// with the capture fails. Whoever triggers Clear Window must clear both strings as well.
class ExportCaptureTest : public testing::TestWithParam<CaptureCase> {
protected:
    void SetUp() override {
        beforeConnecting = SessionRecord::nowMicros();
        const QHostAddress loopback(GetParam().loopback);
        if (GetParam().program == Program::Quaystand) {
            auto server = std::make_unique<quay::ServerWindow>(0, loopback);
            // Port 0 lets the system pick a free one, so the real number has to be asked for. It
            // is read before the move, after which server is null.
            const quint16 port = static_cast<quint16>(server->socket().localPort());
            window = std::move(server);
            show();
            peer = std::make_unique<QTcpSocket>();
            peer->connectToHost(loopback, port);
            // Both ends are waited for: the system can complete the peer's connection before the
            // window has accepted it.
            ASSERT_TRUE(waitUntil([&] {
                return peer->state() == QAbstractSocket::ConnectedState
                       && window->socket().state() == quay::SocketControl::Connected;
            }));
            return;
        }
        auto client = std::make_unique<quay::ClientWindow>();
        // window holds only the base class, but the host and port boxes are reached through the
        // client's own type. The reference stays good after the move, which hands over the pointer
        // and leaves the object where it is.
        quay::ClientWindow &face = *client;
        window = std::move(client);
        show();
        // Listening comes first, since the port typed into the window is known only from then on.
        ASSERT_TRUE(listener.listen(loopback, 0));
        partsOf(face).hostBox()->setText(loopback.toString());
        partsOf(face).portBox()->setText(QString::number(listener.serverPort()));
        partsOf(face).connectButton()->click();
        ASSERT_TRUE(waitUntil([&] {
            return listener.hasPendingConnections()
                   && window->socket().state() == quay::SocketControl::Connected;
        }));
        peer.reset(listener.nextPendingConnection());
        // QTcpServer hands out the socket as its own child; without a parent, the unique_ptr is
        // its only owner.
        peer->setParent(nullptr);
    }

    void show() {
        window->show();
        // The window must be on the screen before it can be given the keyboard focus.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        ASSERT_TRUE(activateAndWait(window.get()));
    }

    // The bytes count as sent only if peerSends succeeded; on failure the ASSERT returns before
    // fromPeer grows.
    void peerSays(const std::string &bytes) {
        ASSERT_TRUE(peerSends(*peer, *window, bytes));
        fromPeer += bytes;
    }

    // typed is in the send line's notation, bytes is what it must become on the wire: "new<CR>" is
    // typed for the four bytes "new\r". The peer has to receive them exactly before the method
    // returns, so the next step of a dialogue cannot overtake this one.
    void windowSays(const QString &typed, const std::string &bytes) {
        partsOf(*window).sendLine()->setEditText(typed);
        partsOf(*window).sendButton()->click();
        fromWindow += bytes;
        ASSERT_EQ(peerReceives(*peer, bytes.size()), bytes);
    }

    // Sends a file by the menu action and returns when both the peer has the bytes and the closing
    // message has been answered. piece.bin stays in the current directory afterwards; a caller may
    // delete it to test its absence.
    void windowSendsFile(const std::string &content) {
        const QString path = QDir::current().absoluteFilePath(QStringLiteral("piece.bin"));
        createFile(path.toStdString(), content);
        ModalScript script;
        ShownMessage sent;
        // A small file may be sent before the progress window is seen: then the message comes
        // next at once.
        script.then(chooseInFileDialog(path)).then([&](QWidget *modal) {
            // With a progress window the message is still to come, so its answer is added as a
            // further step; otherwise this modal is already the message and is answered on the
            // spot.
            if (qobject_cast<QProgressDialog *>(modal) != nullptr)
                script.then(answerMessageBox(&sent));
            else
                answerMessageBox(&sent)(modal);
        });
        partsOf(*window).sendFileAction()->trigger();
        fromWindow += content;
        ASSERT_EQ(peerReceives(*peer, content.size()), content);
        // The peer may have the last byte before the message appears. The steps hold references to
        // script and sent, so neither may go out of scope, nor sent be read, until the script has
        // finished.
        ASSERT_TRUE(waitUntil([&] { return script.finished(); }));
        ASSERT_TRUE(sent.text.endsWith(QStringLiteral(" was sent: %1 bytes.").arg(content.size())));
    }

    // A pause the timestamps must show.
    static void pause() {
        // 30 ms, measured by SessionRecord's own clock, the one the tests also take their time
        // limits from.
        const std::int64_t until = SessionRecord::nowMicros() + 30000;
        waitUntil([&] { return SessionRecord::nowMicros() >= until; });
    }

    // Exports to a new file and returns its path. The script has no answer for a question about
    // replacing a file, so dialogue.pcapng must not exist yet. The checks are EXPECTs because an
    // ASSERT cannot be used in a function that returns a value.
    QString exportCapture() {
        const QString path = QDir::current().absoluteFilePath(QStringLiteral("dialogue.pcapng"));
        ModalScript script;
        ShownMessage saved;
        script.then(chooseInFileDialog(path)).then(answerMessageBox(&saved));
        partsOf(*window).exportCaptureAction()->trigger();
        EXPECT_TRUE(saveEnds(*window, script));
        EXPECT_EQ(script.unexpected(), QStringList());
        EXPECT_EQ(saved.text, QStringLiteral("Capture saved."));
        return path;
    }

    // Listens only in the Quaydial cases. Being declared first it is destroyed last, after the
    // peer and the window.
    QTcpServer listener;
    std::unique_ptr<quay::MainWindow> window;
    // The socket that connected to a Quaystand window, or the one accepted from a Quaydial window.
    std::unique_ptr<QTcpSocket> peer;
    std::string fromPeer;
    std::string fromWindow;
    std::int64_t beforeConnecting = 0; // the handshake is at the connection's own time
};

// By the end fromPeer holds 12 + 200000 + 3 = 200015 bytes and fromWindow 10 + 300000 + 70000 =
// 370010.
TEST_P(ExportCaptureTest, AnalyserReadsTheDialogueBackExactly) {
    peerSays("USER guest\r\n");
    windowSays(QStringLiteral("<IAC><DO><CHR(1)>hello<CRLF>"), "\xFF\xFD\x01hello\r\n");
    pause();
    peerSays(randomBytes(200000, 1)); // arrivals of up to 64 KiB: segments are split
    windowSendsFile(randomBytes(300000, 2));
    pause();
    // 70000 bytes are more than the 65535 that one IPv4 packet can hold, so this text too needs
    // several packets.
    windowSays(QString(70000, QLatin1Char('x')), std::string(70000, 'x'));
    peerSays("bye");
    // Taken before the export, so a packet stamped with the time of writing rather than that of
    // the traffic can be told by being later.
    const std::int64_t end = SessionRecord::nowMicros();
    const QString capture = exportCapture();

    // Checksum checking is asked for outright, so that a wrong sum becomes a finding instead of
    // passing unseen. The file is named here as well; each call adds only what it wants printed.
    const QStringList strict = {QStringLiteral("-o"), QStringLiteral("tcp.check_checksum:TRUE"),
                                QStringLiteral("-o"), QStringLiteral("ip.check_checksum:TRUE"),
                                QStringLiteral("-r"), capture};

    // Every finding is listed; the handshake's two chats show that the analysis ran.
    const Analysis expert = tshark(strict + QStringList{QStringLiteral("-q"), QStringLiteral("-z"),
                                                        QStringLiteral("expert")});
    EXPECT_EQ(expert.exitCode, 0);
    EXPECT_EQ(expert.err, "");
    EXPECT_NE(expert.out.find("Chats ("), std::string::npos) << expert.out;
    EXPECT_EQ(expert.out.find("Errors ("), std::string::npos) << expert.out;
    EXPECT_EQ(expert.out.find("Warns ("), std::string::npos) << expert.out;
    // The heading is looked for in both spellings, so that warnings fail the test under either.
    EXPECT_EQ(expert.out.find("Warnings ("), std::string::npos) << expert.out;
    EXPECT_EQ(expert.out.find("Notes ("), std::string::npos) << expert.out;

    const Analysis followed = tshark(strict + QStringList{QStringLiteral("-q"), QStringLiteral("-z"),
                                                          QStringLiteral("follow,tcp,raw,0")});
    EXPECT_EQ(followed.err, "");
    // The first node is the sender of the first packet, which is the client's SYN; hence the first
    // string is always the client's.
    const auto [fromClient, fromServer] = followedStream(followed.out);
    const bool windowIsServer = GetParam().program == Program::Quaystand;
    // Compared inside EXPECT_TRUE, because EXPECT_EQ would print hundreds of thousands of binary
    // bytes on a mismatch.
    EXPECT_TRUE((windowIsServer ? fromClient : fromServer) == fromPeer)
        << "the peer's bytes differ in the capture";
    EXPECT_TRUE((windowIsServer ? fromServer : fromClient) == fromWindow)
        << "the window's bytes differ in the capture";

    // The first packet, the client's SYN, names the real ends.
    const bool ipv6 = GetParam().loopback == QHostAddress::LocalHostIPv6;
    const QString ipField = ipv6 ? QStringLiteral("ipv6") : QStringLiteral("ip");
    // Only the first packet is read, and its fields come out in the order asked for with tabs
    // between them: source address, source port, destination address, destination port.
    const Analysis ends = tshark(
        strict + QStringList{QStringLiteral("-c"), QStringLiteral("1"), QStringLiteral("-T"),
                             QStringLiteral("fields"), QStringLiteral("-e"), ipField + ".src",
                             QStringLiteral("-e"), QStringLiteral("tcp.srcport"),
                             QStringLiteral("-e"), ipField + ".dst", QStringLiteral("-e"),
                             QStringLiteral("tcp.dstport")});
    // Despite the name, this is the client's end only when the window is the server. With Quaydial
    // the socket is the server's end, so the client is its peer address and the server its local
    // one.
    const QTcpSocket &clientEnd = *peer;
    const QString client = windowIsServer
                               ? clientEnd.localAddress().toString() + u'\t' + QString::number(clientEnd.localPort())
                               : clientEnd.peerAddress().toString() + u'\t' + QString::number(clientEnd.peerPort());
    const QString server = windowIsServer
                               ? clientEnd.peerAddress().toString() + u'\t' + QString::number(clientEnd.peerPort())
                               : clientEnd.localAddress().toString() + u'\t' + QString::number(clientEnd.localPort());
    EXPECT_EQ(QString::fromStdString(ends.out).trimmed(), client + u'\t' + server);

    const Analysis times = tshark(strict + QStringList{QStringLiteral("-T"), QStringLiteral("fields"),
                                                       QStringLiteral("-e"),
                                                       QStringLiteral("frame.time_epoch")});
    // Starting from the time before the connection makes the first packet's check the lower limit
    // for the whole capture.
    std::int64_t previous = beforeConnecting;
    int packets = 0;
    for (const QString &line : QString::fromStdString(times.out).split(u'\n', Qt::SkipEmptyParts)) {
        const std::int64_t time = epochMicros(line.toStdString());
        // Equal times are allowed: segments split from one piece of data may share its time.
        EXPECT_GE(time, previous) << "packet " << packets << " is out of time order";
        previous = time;
        ++packets;
    }
    // previous is now the last packet's time. An empty listing would pass this check too, which
    // the count below rules out.
    EXPECT_LE(previous, end);
    // The handshake alone is three packets, so more than three means that data was listed as well.
    EXPECT_GT(packets, 3);
}

// Clear Window starts the record afresh: the capture holds only what came after it.
TEST_P(ExportCaptureTest, ClearWindowStartsTheRecordAfresh) {
    peerSays("before\r\n");
    windowSays(QStringLiteral("old"), "old");
    partsOf(*window).clearWindowAction()->trigger();
    // The expected bytes are dropped together with the record, so "before" or "old" turning up in
    // the capture is a mismatch.
    fromPeer.clear();
    fromWindow.clear();
    peerSays("after\r\n");
    windowSays(QStringLiteral("new<CR>"), "new\r");
    const QString capture = exportCapture();

    const Analysis followed =
        tshark({QStringLiteral("-r"), capture, QStringLiteral("-q"), QStringLiteral("-z"),
                QStringLiteral("follow,tcp,raw,0")});
    const auto [fromClient, fromServer] = followedStream(followed.out);
    const bool windowIsServer = GetParam().program == Program::Quaystand;
    // These texts are short, so EXPECT_EQ can show both in full when they differ.
    EXPECT_EQ(windowIsServer ? fromClient : fromServer, "after\r\n");
    EXPECT_EQ(windowIsServer ? fromServer : fromClient, "new\r");
}

// A long capture is written as a job, not in one go: its progress window shows, the window takes
// in what the peer sends meanwhile, and Cancel leaves the file it would replace as it was and
// says nothing.
TEST_P(ExportCaptureTest, LongCaptureShowsItsProgressAndCancelLeavesTheOldFile) {
    // 8 << 20 is 8388608 bytes, 8 MiB.
    peerSays(randomBytes(8 << 20, 3));
    const QString path = QDir::current().absoluteFilePath(QStringLiteral("dialogue.pcapng"));
    {
        // The inner scope closes the file, so that "old" is on disk before the export starts.
        QFile old(path);
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        old.write("old");
    }
    // Set up before the export is triggered and opened only in the script's last step, after
    // Cancel has been clicked and the progress window waited for.
    WriterGate gate;
    ShownMessage question;
    QString label;
    bool hidden = false;
    ModalScript script(60000);
    script.then(chooseInFileDialog(path))
        .then(answerMessageBox(&question, QMessageBox::Yes))
        .then([&](QWidget *modal) {
            QProgressDialog *progress = progressWindow(modal);
            ASSERT_NE(progress, nullptr);
            // The label is copied while the window is there; after the cancel the pointer may no
            // longer be used by the checks below.
            label = progress->labelText();
            // Sent while the export is still under way, so it succeeds only if the window goes on
            // reading from its socket.
            peerSays("meanwhile");
            cancelButton(progress)->click();
            hidden = waitUntil([&] { return !progress->isVisible(); });
            gate.open();
        });
    partsOf(*window).exportCaptureAction()->trigger();
    EXPECT_TRUE(saveEnds(*window, script));
    EXPECT_FALSE(script.timedOut());
    EXPECT_EQ(script.unexpected(), QStringList());
    EXPECT_TRUE(question.text.contains(QStringLiteral("replace")));
    EXPECT_EQ(label, QStringLiteral("Saving dialogue.pcapng..."));
    EXPECT_TRUE(hidden);
    QFile kept(path);
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(kept.readAll(), QByteArray("old"));
    // A cancelled export is not an error, so nothing may be logged either.
    EXPECT_EQ(readErrorLog(), "");
}

// A sent file deleted since it was sent: while Show Sent Data keeps what went out, the capture
// is made from that, whole and exact; without it the file's bytes cannot be had, and the export
// fails, saying which file and how many of its bytes.
TEST_P(ExportCaptureTest, SentFileDeletedSinceIsExportedFromWhatTheWindowKeeps) {
    // Both settings run over the same connection, so each pass has to put the window and the
    // expected strings in order itself.
    for (const bool shown : {true, false}) {
        SCOPED_TRACE(shown ? "Show Sent Data on" : "Show Sent Data off");
        // Triggering the action flips it, so it is done only when the state differs. This way the
        // test does not depend on the setting the window starts with.
        if (partsOf(*window).showSentDataAction()->isChecked() != shown)
            partsOf(*window).showSentDataAction()->trigger();
        ASSERT_EQ(partsOf(*window).showSentDataAction()->isChecked(), shown);
        // Clearing after the setting is changed keeps the first pass's data, recorded with the
        // setting on, out of the second pass's export.
        partsOf(*window).clearWindowAction()->trigger();
        fromPeer.clear();
        fromWindow.clear();
        peerSays("send it\r\n");
        windowSendsFile(randomBytes(300000, 4));
        windowSays(QStringLiteral("done<CR>"), "done\r");
        const QString sentFile = QDir::current().absoluteFilePath(QStringLiteral("piece.bin"));
        // Removed after the sending is over and before the export, so the export cannot read the
        // file again. The next pass creates it anew.
        ASSERT_TRUE(QFile::remove(sentFile));
        if (shown) {
            const QString capture = exportCapture();
            const Analysis followed =
                tshark({QStringLiteral("-r"), capture, QStringLiteral("-q"), QStringLiteral("-z"),
                        QStringLiteral("follow,tcp,raw,0")});
            EXPECT_EQ(followed.err, "");
            const auto [fromClient, fromServer] = followedStream(followed.out);
            const bool windowIsServer = GetParam().program == Program::Quaystand;
            EXPECT_TRUE((windowIsServer ? fromServer : fromClient) == fromWindow)
                << "the window's bytes differ in the capture";
            EXPECT_TRUE((windowIsServer ? fromClient : fromServer) == fromPeer);
            continue;
        }
        // A name the first pass has not used: no question about replacing comes up, and the check
        // at the end can tell whether this export left a file.
        const QString path = QDir::current().absoluteFilePath(QStringLiteral("gone.pcapng"));
        ModalScript script;
        ShownMessage failed;
        script.then(chooseInFileDialog(path)).then(answerMessageBox(&failed));
        partsOf(*window).exportCaptureAction()->trigger();
        EXPECT_TRUE(saveEnds(*window, script));
        EXPECT_EQ(script.unexpected(), QStringList());
        // The number is the file's share alone; the five bytes of "done\r" that were typed are not
        // counted in it. Passing both paths to one arg() call keeps a percent sign in the first
        // from being taken for a placeholder.
        EXPECT_EQ(failed.text,
                  QStringLiteral("The file %1 could not be written: The sent file %2 has changed or "
                                 "is gone since it was sent: the 300000 bytes sent from it cannot "
                                 "be read again.")
                      .arg(path, sentFile));
        // A failed export must not leave a partial capture behind.
        EXPECT_FALSE(QFile::exists(path));
    }
}

// A file that exists but cannot be written is named with the system's reason: /proc/self/status
// refuses every write, even root's; others may not open it at all. It is not "No such file or
// directory", which is what the missing file beside it would say.
TEST_P(ExportCaptureTest, FileThatCannotBeWrittenIsNamedWithTheRealReason) {
    // Gives the record some data, so there is something to write.
    peerSays("hello\r\n");
    const QString path = QStringLiteral("/proc/self/status");
    ModalScript script;
    ShownMessage question;
    ShownMessage failed;
    script.then(chooseInFileDialog(path))
        .then(answerMessageBox(&question, QMessageBox::Yes))
        .then(answerMessageBox(&failed));
    partsOf(*window).exportCaptureAction()->trigger();
    EXPECT_TRUE(saveEnds(*window, script));
    EXPECT_EQ(script.unexpected(), QStringList());
    EXPECT_TRUE(question.text.contains(QStringLiteral("replace"))) << question.text.toStdString();
    // Root gets past the permission check and is refused at the write itself (EINVAL); other users
    // are already refused when the file is opened (EACCES).
    const QString reason = ::geteuid() == 0 ? QStringLiteral("Invalid argument")
                                            : QStringLiteral("Permission denied");
    EXPECT_EQ(failed.title, QStringLiteral("Export Capture"));
    EXPECT_EQ(failed.text, QStringLiteral("The file %1 could not be written: %2.").arg(path, reason));
    // Searched for rather than compared whole, so other text in the log, such as what surrounds
    // the message, does not matter.
    EXPECT_NE(readErrorLog().find("Could not write the file /proc/self/status: "
                                  + reason.toStdString() + "."),
              std::string::npos)
        << readErrorLog();
}

// Each of the five tests runs once for each of these four cases, 20 runs in all, with names that
// end in the case's name, as in ".../QuaydialIPv6". The names must differ from one another.
INSTANTIATE_TEST_SUITE_P(
    Connections, ExportCaptureTest,
    testing::Values(CaptureCase{"QuaystandIPv4", Program::Quaystand, QHostAddress::LocalHost},
                    CaptureCase{"QuaystandIPv6", Program::Quaystand, QHostAddress::LocalHostIPv6},
                    CaptureCase{"QuaydialIPv4", Program::Quaydial, QHostAddress::LocalHost},
                    CaptureCase{"QuaydialIPv6", Program::Quaydial, QHostAddress::LocalHostIPv6}),
    [](const testing::TestParamInfo<CaptureCase> &info) { return std::string(info.param.name); });

} // namespace
