// SPDX-License-Identifier: MIT
// File > Log to File...: the program killed (-9) in the middle of a flood leaves a file that
// holds what came, in each form (an exact prefix of the received bytes; the view's text of a
// prefix; a capture a packet analyser reads without complaint, each direction's bytes exact);
// a full disk stops the log with a message while the traffic goes on; the log goes on across
// Clear Window and a new connection.
#include "mainwindow/log_to_file_command.h"
#include "network/socket_control.h"
#include "reference/display_text.h"
#include "server/server_window.h"
#include "support/event_lines.h"
#include "support/files.h"
#include "support/modal_script.h"
#include "support/peer.h"
#include "support/wait.h"
#include "support/window_parts.h"
#include "tools/file_dialogs.h"
#include "tools/log_to_file.h"

#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QPushButton>
#include <QProcess>
#include <QTcpSocket>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include <unistd.h>

#ifndef QUAY_LOG_TO_FILE_WINDOW
#error "QUAY_LOG_TO_FILE_WINDOW names the program the test runs"
#endif

using namespace quay::test;

namespace {

struct Analysis {
    int exitCode = -1;
    std::string out;
    std::string err;
};

// tshark's output; its note about running as root is no complaint about the file. exitCode -1
// when it cannot be run.
Analysis tshark(const QStringList &arguments) {
    QProcess process;
    process.start(QStringLiteral("tshark"), arguments);
    Analysis analysis;
    if (!process.waitForStarted(10000) || !process.waitForFinished(120000))
        return analysis;
    analysis.exitCode = process.exitCode();
    analysis.out = process.readAllStandardOutput().toStdString();
    for (const QByteArray &line : process.readAllStandardError().split('\n')) {
        if (!line.isEmpty() && !line.startsWith("Running as user"))
            analysis.err += line.toStdString() + "\n";
    }
    return analysis;
}

bool tsharkCanRun() { return tshark({QStringLiteral("-v")}).exitCode == 0; }

std::string fromHex(const std::string &hex) {
    std::string bytes;
    for (std::size_t i = 0; i + 1 < hex.size(); i += 2)
        bytes += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
    return bytes;
}

// Both directions of one stream as "follow,tcp,raw" prints them: the client's data at the start
// of the line, the server's after a tab.
std::pair<std::string, std::string> followedStream(const QString &capture, int stream) {
    const Analysis followed =
        tshark({QStringLiteral("-r"), capture, QStringLiteral("-q"), QStringLiteral("-z"),
                QStringLiteral("follow,tcp,raw,%1").arg(stream)});
    std::pair<std::string, std::string> directions;
    bool inData = false;
    std::size_t start = 0;
    while (start < followed.out.size()) {
        std::size_t end = followed.out.find('\n', start);
        if (end == std::string::npos)
            end = followed.out.size();
        const std::string line = followed.out.substr(start, end - start);
        start = end + 1;
        if (line.rfind("Node 1:", 0) == 0) {
            inData = true;
            continue;
        }
        if (!inData || line.rfind("=====", 0) == 0 || line.empty())
            continue;
        if (line[0] == '\t')
            directions.second += fromHex(line.substr(1));
        else
            directions.first += fromHex(line);
    }
    return directions;
}

// Every byte value, in an order where control bytes, line feeds and CR LF pairs all come.
std::string floodBlock() {
    std::string block;
    for (std::size_t i = 0; i < 1024 * 1024; ++i)
        block += static_cast<char>((i * 7 + i / 256) % 256);
    return block;
}

bool isPrefix(const std::string &prefix, const std::string &of) {
    return prefix.size() <= of.size() && of.compare(0, prefix.size(), prefix) == 0;
}

struct KillCase {
    const char *name;
    const char *form; // as log_to_file_window takes it
    const char *fileName;
};

void PrintTo(const KillCase &c, std::ostream *out) { *out << c.name; }

class LogKilledMidFlood : public testing::TestWithParam<KillCase> {};

// The flood the peer sends: the block again and again, far more than is sent before the kill.
TEST_P(LogKilledMidFlood, LeavesAFileHoldingWhatCame) {
    const std::string form = GetParam().form;
    if (form == "capture" && !tsharkCanRun())
        GTEST_SKIP() << "tshark cannot be run here (scripts/ensure-deps installs it)";
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString path = folder.filePath(QString::fromLatin1(GetParam().fileName));

    QProcess window;
    window.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    window.setProcessEnvironment(environment);
    window.setWorkingDirectory(folder.path());
    window.start(QStringLiteral(QUAY_LOG_TO_FILE_WINDOW),
                 {QString::fromStdString(form), path});
    ASSERT_TRUE(window.waitForStarted());
    QString output;
    auto said = [&](const QString &prefix) {
        output += QString::fromUtf8(window.readAllStandardOutput());
        for (const QString &line : output.split(u'\n')) {
            if (line.startsWith(prefix))
                return line.mid(prefix.size());
        }
        return QString();
    };
    ASSERT_TRUE(waitUntil([&] { return !said(QStringLiteral("port ")).isEmpty(); }, 20000));

    QTcpSocket peer;
    peer.connectToHost(QHostAddress::LocalHost, static_cast<quint16>(said(QStringLiteral("port ")).toUInt()));
    const std::string greeting = "hello, flood";
    ASSERT_EQ(peerReceives(peer, greeting.size()), greeting);
    ASSERT_TRUE(waitUntil([&] { return !said(QStringLiteral("sent")).isNull(); }));

    // Sent while the log grows; killed once it holds some mebibytes, with the flood far from
    // its end.
    const std::string block = floodBlock();
    std::string flood;
    const qint64 killAt = 8 << 20;
    ASSERT_TRUE(waitUntil(
        [&] {
            while (peer.bytesToWrite() < (4 << 20) && flood.size() < (std::size_t{1} << 30)) {
                peer.write(block.data(), static_cast<qint64>(block.size()));
                flood += block;
            }
            return QFileInfo(path).size() >= killAt;
        },
        60000));
    const qint64 unsent = peer.bytesToWrite();
    window.kill();
    ASSERT_TRUE(window.waitForFinished());
    ASSERT_GT(unsent, 0) << "the flood had ended";

    const std::optional<std::string> file = readFile(path.toStdString());
    ASSERT_TRUE(file);
    if (form == "raw") {
        EXPECT_TRUE(isPrefix(*file, flood)) << "the file is no prefix of what was sent";
    } else if (form == "text") {
        // The view's text of the bytes that came, byte by byte, until it is as long as the file:
        // the file ends where one byte's text ends, or, where the kill cut a write short, at a
        // page of the file.
        // The log began before the peer came: its first line is the connection's.
        const std::size_t lineEnd = file->find("\r\n");
        ASSERT_NE(lineEnd, std::string::npos);
        EXPECT_TRUE(quay::test::isEventLine(file->substr(0, lineEnd))) << file->substr(0, lineEnd);
        std::string text = file->substr(0, lineEnd + 2);
        std::size_t bytes = 0;
        while (text.size() < file->size() && bytes < flood.size())
            quay::appendConvertedData(flood.substr(bytes++, 1), text);
        EXPECT_TRUE(isPrefix(*file, text)) << "the file is no prefix of the view's text";
        EXPECT_TRUE(text.size() == file->size() || file->size() % 4096 == 0)
            << "the file ends inside a byte's text, " << file->size() << " bytes long";
    } else {
        const QStringList strict = {QStringLiteral("-o"), QStringLiteral("tcp.check_checksum:TRUE"),
                                    QStringLiteral("-o"), QStringLiteral("ip.check_checksum:TRUE"),
                                    QStringLiteral("-r"), path};
        const Analysis expert = tshark(strict + QStringList{QStringLiteral("-q"), QStringLiteral("-z"),
                                                            QStringLiteral("expert")});
        EXPECT_EQ(expert.exitCode, 0);
        EXPECT_EQ(expert.err, "");
        EXPECT_EQ(expert.out.find("Errors ("), std::string::npos) << expert.out;
        EXPECT_EQ(expert.out.find("Warns ("), std::string::npos) << expert.out;
        const auto [fromPeer, fromWindow] = followedStream(path, 0);
        EXPECT_EQ(fromWindow, greeting);
        EXPECT_FALSE(fromPeer.empty());
        EXPECT_TRUE(isPrefix(fromPeer, flood)) << "the peer's bytes in the capture are no prefix of the flood";
    }
}

INSTANTIATE_TEST_SUITE_P(Forms, LogKilledMidFlood,
                         testing::Values(KillCase{"Raw", "raw", "log.bin"},
                                         KillCase{"Text", "text", "log.txt"},
                                         KillCase{"Capture", "capture", "log.pcapng"}),
                         [](const auto &info) { return std::string(info.param.name); });

// A window of Quaystand with a connected peer, and Log to File started through its dialog.
class LogWindow : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(folder.isValid());
        window = std::make_unique<quay::ServerWindow>(0, QHostAddress::LocalHost);
        window->show();
        connectPeer();
    }

    void connectPeer() {
        peer = std::make_unique<QTcpSocket>();
        peer->connectToHost(QHostAddress::LocalHost, static_cast<quint16>(window->socket().localPort()));
        ASSERT_TRUE(waitUntil([&] {
            return peer->state() == QAbstractSocket::ConnectedState
                   && window->socket().state() == quay::SocketControl::Connected;
        }));
    }

    void startLog(const QString &path, const QString &fileType) {
        ModalScript script;
        script.then(chooseLogFile(path, fileType));
        logToFileAction(*window)->trigger();
        ASSERT_TRUE(script.finished());
        ASSERT_TRUE(logToFileAction(*window)->isChecked());
        const auto *label = window->findChild<QLabel *>(QStringLiteral("lblLogFile"));
        ASSERT_NE(label, nullptr);
        EXPECT_EQ(label->text(), QFileInfo(path).fileName());
        EXPECT_EQ(label->toolTip(), QFileInfo(path).absoluteFilePath());
    }

    quay::LogToFileCommand &command() const {
        return *window->findChild<quay::LogToFileCommand *>();
    }

    QTemporaryDir folder;
    std::unique_ptr<quay::ServerWindow> window;
    std::unique_ptr<QTcpSocket> peer;
};

TEST_F(LogWindow, GoesOnAcrossClearWindowAndANewConnectionUntilChosenAgain) {
    const QString path = folder.filePath(QStringLiteral("log.bin"));
    startLog(path, QStringLiteral("Raw Data"));
    ASSERT_TRUE(peerSends(*peer, *window, "first "));
    partsOf(*window).clearWindowAction()->trigger();
    ASSERT_TRUE(peerSends(*peer, *window, "second "));
    peer->disconnectFromHost();
    ASSERT_TRUE(waitUntil([&] { return window->socket().state() == quay::SocketControl::Listening; }));
    connectPeer();
    ASSERT_TRUE(peerSends(*peer, *window, "third"));
    command().waitUntilWritten();
    EXPECT_EQ(readFile(path.toStdString()), "first second third");

    logToFileAction(*window)->trigger(); // stops the log
    EXPECT_FALSE(logToFileAction(*window)->isChecked());
    EXPECT_EQ(window->findChild<QLabel *>(QStringLiteral("lblLogFile")), nullptr);
    ASSERT_TRUE(peerSends(*peer, *window, " after"));
    EXPECT_EQ(readFile(path.toStdString()), "first second third");
}

TEST_F(LogWindow, CaptureHoldsEachConnectionAsAStreamOfItsOwn) {
    if (!tsharkCanRun())
        GTEST_SKIP() << "tshark cannot be run here (scripts/ensure-deps installs it)";
    const QString path = folder.filePath(QStringLiteral("log.pcapng"));
    startLog(path, QStringLiteral("Capture File"));
    ASSERT_TRUE(peerSends(*peer, *window, "first "));
    partsOf(*window).clearWindowAction()->trigger();
    ASSERT_TRUE(peerSends(*peer, *window, "second"));
    peer->disconnectFromHost();
    ASSERT_TRUE(waitUntil([&] { return window->socket().state() == quay::SocketControl::Listening; }));
    connectPeer();
    ASSERT_TRUE(peerSends(*peer, *window, "third"));
    command().waitUntilWritten();
    EXPECT_EQ(followedStream(path, 0).first, "first second");
    EXPECT_EQ(followedStream(path, 1).first, "third");
}

// With Show Sent Data, Show Times and Hide ANSI Codes on, the text log is what File > Save
// writes afterwards, but for the CR LF a save adds at the end.
TEST_F(LogWindow, TextIsWhatSaveWritesOfTheSameView) {
    for (QAction *option : {partsOf(*window).showSentDataAction(), partsOf(*window).showTimesAction(),
                            partsOf(*window).hideAnsiAction()}) {
        option->trigger();
        ASSERT_TRUE(waitUntil([&] { return !window->reRendering(); }));
    }
    const QString path = folder.filePath(QStringLiteral("log.txt"));
    startLog(path, QStringLiteral("Text File"));
    ASSERT_TRUE(peerSends(*peer, *window, "Hi\r"));
    ASSERT_TRUE(peerSends(*peer, *window, "\n\x1b[1mbold\x1b[0m\xff\xfb\x01"));
    partsOf(*window).sendLine()->setEditText(QStringLiteral("ok<CR>"));
    partsOf(*window).sendButton()->click();
    ASSERT_EQ(peerReceives(*peer, 3), "ok\r");
    ASSERT_TRUE(waitUntil([&] { return window->conversation().sentBytes() == "ok\r"; }));
    ASSERT_TRUE(peerSends(*peer, *window, "\x07end"));
    command().waitUntilWritten();

    const QString saved = folder.filePath(QStringLiteral("saved.txt"));
    ModalScript script;
    script.passOverProgressWindows();
    ShownMessage confirmation;
    script.then(chooseInFileDialog(saved)).then(answerMessageBox(&confirmation));
    partsOf(*window).saveAction()->trigger();
    ASSERT_TRUE(saveEnds(*window, script));
    EXPECT_EQ(confirmation.text, QStringLiteral("Data saved."));
    const std::optional<std::string> log = readFile(path.toStdString());
    ASSERT_TRUE(log);
    EXPECT_NE(log->find("CHR(255)"), std::string::npos) << *log;
    // The save also holds the line of the connection, which was made before the log began.
    const std::string savedText = *readFile(saved.toStdString());
    ASSERT_TRUE(savedText.ends_with(*log + "\r\n")) << savedText;
    const std::string before = savedText.substr(0, savedText.size() - log->size() - 2);
    EXPECT_TRUE(before.ends_with("\r\n") && quay::test::isEventLine(before.substr(0, before.size() - 2)))
        << before;
}

// As root the test mounts a file system of 64 KiB in its folder, and the log fills it.
TEST_F(LogWindow, AFullDiskStopsTheLogWithAMessageAndTheTrafficGoesOn) {
    if (geteuid() != 0)
        GTEST_SKIP() << "mounting a small file system takes root";
    const QString small = folder.filePath(QStringLiteral("small"));
    ASSERT_TRUE(QDir().mkpath(small));
    if (QProcess::execute(QStringLiteral("mount"), {QStringLiteral("-t"), QStringLiteral("tmpfs"),
                                                    QStringLiteral("-o"), QStringLiteral("size=64k"),
                                                    QStringLiteral("tmpfs"), small})
        != 0)
        GTEST_SKIP() << "a tmpfs cannot be mounted here";
    struct Unmount {
        QString where;
        ~Unmount() { QProcess::execute(QStringLiteral("umount"), {where}); }
    } const unmount{small};

    const QString path = small + QStringLiteral("/log.bin");
    startLog(path, QStringLiteral("Raw Data"));
    const int logLines = errorLogLineCount();
    ShownMessage shown;
    ModalScript script;
    script.then(answerMessageBox(&shown));
    const std::string flood = floodBlock().substr(0, 256 * 1024);
    ASSERT_TRUE(peerSends(*peer, *window, flood));
    ASSERT_TRUE(waitUntil([&] { return script.finished(); }));
    EXPECT_EQ(shown.title, window->windowTitle());
    EXPECT_TRUE(shown.text.contains(QStringLiteral("No space left on device"))) << shown.text.toStdString();
    EXPECT_TRUE(shown.text.contains(path)) << shown.text.toStdString();
    EXPECT_EQ(errorLogLineCount(), logLines + 1);
    EXPECT_NE(readErrorLog().find("mnuFileLogToFile_Click"), std::string::npos);
    EXPECT_FALSE(logToFileAction(*window)->isChecked());
    EXPECT_EQ(window->findChild<QLabel *>(QStringLiteral("lblLogFile")), nullptr);

    // The traffic goes on, both ways.
    EXPECT_TRUE(window->conversation().receivedBytes() == flood);
    ASSERT_TRUE(peerSends(*peer, *window, "more"));
    partsOf(*window).sendLine()->setEditText(QStringLiteral("still here"));
    partsOf(*window).sendButton()->click();
    EXPECT_EQ(peerReceives(*peer, 10), "still here");
    EXPECT_TRUE(script.unexpected().isEmpty()) << script.unexpected().join(u'\n').toStdString();
}

} // namespace
