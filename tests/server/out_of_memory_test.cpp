// SPDX-License-Identifier: MIT
// Memory running out while a peer sends: Quaystand in a process with a limited address space
// (out_of_memory_window.cpp) stops reading, says so, and after Clear Window reads on; nothing
// the peer sent is lost on the way, and the error log gets one line. And a handler that fails
// for want of memory past its own trap takes neither the program nor its connection down.
#include "support/sanitizers.h"
#include "support/wait.h"

#include <QProcess>
#include <QTcpSocket>

#include <gtest/gtest.h>

#include <string>

#ifndef QUAY_OUT_OF_MEMORY_WINDOW
#error "QUAY_OUT_OF_MEMORY_WINDOW names the program the test runs"
#endif

using namespace quay::test;

namespace {

// Line k of what the peer sends: k in 15 digits and a line feed.
std::string numberedLines(std::size_t first, std::size_t count) {
    std::string lines;
    lines.reserve(count * 16);
    char line[32];
    for (std::size_t k = first; k < first + count; ++k) {
        std::snprintf(line, sizeof line, "%015zu\n", k);
        lines.append(line, 16);
    }
    return lines;
}

TEST(OutOfMemory, ReadingStopsAndGoesOnAfterClearWindowLosingNothing) {
    if (kUnderAddressSanitizer)
        GTEST_SKIP() << "AddressSanitizer reserves more address space than any limit leaves";
    QProcess window;
    window.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    // Each thread that Qt paints with would otherwise set aside 64 MiB of address space for its
    // own heap, as many as the machine has cores: the limit is to measure memory, not that.
    environment.insert(QStringLiteral("MALLOC_ARENA_MAX"), QStringLiteral("1"));
    window.setProcessEnvironment(environment);
    window.start(QStringLiteral(QUAY_OUT_OF_MEMORY_WINDOW), {QStringLiteral("160")});
    ASSERT_TRUE(window.waitForStarted());
    QStringList lines;
    auto lineStartingWith = [&](const QString &prefix) {
        while (window.canReadLine())
            lines << QString::fromUtf8(window.readLine()).trimmed();
        for (const QString &line : lines) {
            if (line.startsWith(prefix))
                return line.mid(prefix.size());
        }
        return QString();
    };
    ASSERT_TRUE(waitUntil([&] { return !lineStartingWith(QStringLiteral("port ")).isEmpty(); }, 20000));

    QTcpSocket peer;
    peer.connectToHost(QStringLiteral("127.0.0.1"), lineStartingWith(QStringLiteral("port ")).toUShort());
    ASSERT_TRUE(peer.waitForConnected(10000));
    // Far more than the window has room for, sent as fast as the window takes it, until it says
    // it stopped; then a little more, which must wait for Clear Window, and the end.
    constexpr std::size_t kBlock = 64 * 1024 / 16;
    std::size_t sent = 0;
    ASSERT_TRUE(waitUntil([&] {
        if (peer.bytesToWrite() < 1024 * 1024) {
            peer.write(QByteArray::fromStdString(numberedLines(sent, kBlock)));
            sent += kBlock;
        }
        return !lineStartingWith(QStringLiteral("paused ")).isEmpty() || sent * 16 > (std::size_t{1} << 30);
    }, 60000));
    const QString paused = lineStartingWith(QStringLiteral("paused "));
    ASSERT_FALSE(paused.isEmpty()) << "the window never said it stopped, after " << sent * 16 << " bytes";
    peer.write(QByteArray::fromStdString(numberedLines(sent, kBlock)));
    sent += kBlock;
    peer.disconnectFromHost();

    const QStringList words = paused.split(QLatin1Char(' '));
    EXPECT_EQ(words.value(1), QStringLiteral("ok")) << "received bytes before the stop differ from the peer's";
    EXPECT_TRUE(paused.contains(QStringLiteral("Save"))) << paused.toStdString();
    EXPECT_TRUE(paused.contains(QStringLiteral("Clear Window"))) << paused.toStdString();

    ASSERT_TRUE(waitUntil([&] { return !lineStartingWith(QStringLiteral("log ")).isEmpty(); }, 60000))
        << lines.join(QLatin1Char('\n')).toStdString();
    const QStringList rest = lineStartingWith(QStringLiteral("rest ")).split(QLatin1Char(' '));
    EXPECT_EQ(rest.value(1), QStringLiteral("ok")) << "bytes after the stop differ from the peer's";
    // Nothing lost: what came before the stop and what came after make all the peer sent.
    EXPECT_EQ(words.value(0).toULongLong() + rest.value(0).toULongLong(), sent * 16);
    EXPECT_EQ(lineStartingWith(QStringLiteral("log ")), QStringLiteral("1"));
    EXPECT_TRUE(window.waitForFinished(10000));
    EXPECT_EQ(window.exitCode(), 0);
}

// A handler that fails past its own trap: the failure is logged once and told, and the program
// and its connection go on.
TEST(OutOfMemory, AFailingHandlerIsLoggedAndToldAndTheConnectionGoesOn) {
    QProcess window;
    window.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    window.setProcessEnvironment(environment);
    window.start(QStringLiteral(QUAY_OUT_OF_MEMORY_WINDOW), {QStringLiteral("handler")});
    ASSERT_TRUE(window.waitForStarted());
    QStringList lines;
    auto lineStartingWith = [&](const QString &prefix) {
        while (window.canReadLine())
            lines << QString::fromUtf8(window.readLine()).chopped(1);
        for (const QString &line : lines) {
            if (line.startsWith(prefix))
                return line.mid(prefix.size());
        }
        return QString();
    };
    ASSERT_TRUE(waitUntil([&] { return !lineStartingWith(QStringLiteral("port ")).isEmpty(); }, 20000));
    QTcpSocket peer;
    peer.connectToHost(QStringLiteral("127.0.0.1"), lineStartingWith(QStringLiteral("port ")).toUShort());
    ASSERT_TRUE(peer.waitForConnected(10000));
    ASSERT_TRUE(waitUntil([&] { return !lineStartingWith(QStringLiteral("told ")).isEmpty(); }, 20000))
        << "the program never told of the failure: " << lines.join(QLatin1Char('\n')).toStdString();
    const QString told = lineStartingWith(QStringLiteral("told "));
    EXPECT_TRUE(told.contains(QStringLiteral("ran out of memory"))) << told.toStdString();
    EXPECT_TRUE(told.contains(QStringLiteral("Clear Window"))) << told.toStdString();
    peer.write("still here");
    ASSERT_TRUE(peer.waitForBytesWritten(10000));
    peer.disconnectFromHost();
    ASSERT_TRUE(waitUntil([&] { return !lineStartingWith(QStringLiteral("log ")).isEmpty(); }, 20000))
        << lines.join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(lineStartingWith(QStringLiteral("alive ")), QStringLiteral("still here"));
    EXPECT_EQ(lineStartingWith(QStringLiteral("log ")), QStringLiteral("1"));
    EXPECT_TRUE(window.waitForFinished(10000));
    EXPECT_EQ(window.exitCode(), 0);
}

} // namespace
