// SPDX-License-Identifier: MIT
// Connection > Close Sending Side: this end's FIN goes out, the window goes on reading, and the
// peer's answer to it arrives; the record and the capture hold both FINs where they were.
#include "connections/connection_peers.h"
#include "server/server_fixture.h"
#include "support/modal_script.h"
#include "tools/file_dialogs.h"

#include <QAction>
#include <QComboBox>
#include <QDir>
#include <QProcess>
#include <QPushButton>

#include <gtest/gtest.h>

using namespace quay::test;

namespace {

// An HTTP/1.0-style client turned round: it asks, reads the answer until the server's FIN, and
// only then says what it got, and closes.
constexpr const char *kAnswersAfterTheFin = R"(
import socket, sys
s = socket.create_connection(("127.0.0.1", int(sys.argv[1])))
s.sendall(b"GET / HTTP/1.0\r\n\r\n")
s.settimeout(10)
got = b""
while True:
    more = s.recv(1024)
    if not more:
        break
    got += more
s.sendall(b"after your FIN I got: " + got)
s.close()
)";

TEST_F(ServerWindowTest, ClosingTheSendingSideKeepsReadingUntilThePeerCloses) {
    PythonPeer peer(kAnswersAfterTheFin, {QString::number(port)});
    ASSERT_TRUE(peer.started());
    ASSERT_TRUE(waitUntil([&] {
        return window->conversation().receivedBytes() == "GET / HTTP/1.0\r\n\r\n";
    }, 10000));
    partsOf(*window).sendLine()->setEditText(QStringLiteral("HTTP/1.0 200 OK"));
    partsOf(*window).sendCrLfButton()->click();
    // The keyboard's way: Ctrl+Shift+W, wherever the focus is in the window.
    QTest::keyClick(window.get(), Qt::Key_W, Qt::ControlModifier | Qt::ShiftModifier);
    ASSERT_TRUE(waitUntil([&] {
        return partsOf(*window).trafficView()->text().find("sending side closed") != std::string::npos;
    }));
    const bool sendingWasOffered =
        partsOf(*window).sendButton()->isEnabled() || partsOf(*window).sendCrLfButton()->isEnabled();
    const std::string answer = "after your FIN I got: HTTP/1.0 200 OK\r\n";
    ASSERT_TRUE(waitUntil([&] {
        return window->conversation().receivedBytes().ends_with(answer) && isListeningAgain();
    }, 10000)) << partsOf(*window).trafficView()->text();
    EXPECT_TRUE(peer.ends());

    std::vector<std::string> events;
    for (const std::string &line : linesOf(partsOf(*window).trafficView()->text()))
        if (isEventLine(line))
            events.push_back(eventSaid(line));
    ASSERT_EQ(events.size(), 3u);
    EXPECT_TRUE(events[0].starts_with("connected from 127.0.0.1:")) << events[0];
    EXPECT_EQ(events[1], "sending side closed");
    EXPECT_EQ(events[2], "closed by the peer");
    EXPECT_EQ(errorLogLineCount(), 0);
    // Nothing more could be sent, and the window said so by its buttons until the peer closed.
    EXPECT_FALSE(sendingWasOffered);

    if (QProcess::execute(QStringLiteral("tshark"), {QStringLiteral("-v")}) != 0)
        return;
    const QString path = QDir::current().absoluteFilePath(QStringLiteral("half.pcapng"));
    ModalScript script;
    ShownMessage saved;
    script.then(chooseInFileDialog(path)).then(answerMessageBox(&saved));
    partsOf(*window).exportCaptureAction()->trigger();
    ASSERT_TRUE(saveEnds(*window, script));
    // This end's FIN first, then the answer, then the peer's FIN.
    QProcess tshark;
    tshark.start(QStringLiteral("tshark"),
                 {QStringLiteral("-r"), path, QStringLiteral("-Y"),
                  QStringLiteral("tcp.flags.fin==1 || tcp.len>0"), QStringLiteral("-T"),
                  QStringLiteral("fields"), QStringLiteral("-e"), QStringLiteral("tcp.srcport"),
                  QStringLiteral("-e"), QStringLiteral("tcp.flags.fin"), QStringLiteral("-e"),
                  QStringLiteral("tcp.len")});
    ASSERT_TRUE(tshark.waitForFinished(60000));
    const QStringList lines = QString::fromLatin1(tshark.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts);
    const QString server = QString::number(port);
    ASSERT_EQ(lines.size(), 5) << lines.join(u'|').toStdString();
    EXPECT_TRUE(lines[0].endsWith(QStringLiteral("\t0\t18")) && !lines[0].startsWith(server + u'\t'));
    EXPECT_EQ(lines[1], server + QStringLiteral("\t0\t17"));
    EXPECT_TRUE(lines[2].startsWith(server + QStringLiteral("\t1\t")));
    EXPECT_TRUE(lines[3].endsWith(QStringLiteral("\t0\t") + QString::number(answer.size())));
    EXPECT_TRUE(lines[4].endsWith(QStringLiteral("\t1\t0")) && !lines[4].startsWith(server + u'\t'));
}

} // namespace
