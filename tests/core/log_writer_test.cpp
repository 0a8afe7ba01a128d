// SPDX-License-Identifier: MIT
// LogWriter: each form's file as pieces are handed over (the received bytes, the view's text by
// the plain reference of the display conversion, a capture whose blocks keep within pages and
// carry each direction's bytes), and a write the system refuses.
#include "core/failure.h"
#include "core/log_writer.h"
#include "reference/display_text.h"
#include "support/files.h"

#include <algorithm>
#include <map>
#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <unistd.h>

using namespace quay;
using quay::test::readFile;

namespace {

// The process id keeps test programs running at the same time apart, and the name keeps the files
// of one program apart.
std::string tempPath(const std::string &name) {
    return (std::filesystem::temp_directory_path()
            / ("log_writer_test_" + std::to_string(getpid()) + "_" + name))
        .string();
}

// Makes a piece that is shown, unfiltered and unstamped. The holder shares ownership of the copied
// string, so the bytes do not depend on the caller's argument staying alive. Local port 23 is what
// readCapture later tells the directions by, so the two must change together.
LogPiece piece(LogPiece::Kind kind, const std::string &bytes, std::int64_t time = 0) {
    auto copy = std::make_shared<const std::string>(bytes);
    SessionEndpoints ends;
    ends.local.address = {127, 0, 0, 1};
    ends.local.port = 23;
    ends.remote.address = {127, 0, 0, 1};
    ends.remote.port = 50000;
    ends.localIsServer = true;
    return {.kind = kind,
            .bytes = *copy,
            .holder = copy,
            .timeMicros = time,
            .filters = {},
            .stamped = false,
            .shown = true,
            .endpoints = ends,
            .event = {}};
}

// Goes from the highest byte down to the lowest: 06 00 00 00 gives 6. The caller makes sure that
// four bytes are there.
std::uint32_t little32(const std::string &bytes, std::size_t at) {
    std::uint32_t v = 0;
    for (int i = 3; i >= 0; --i)
        v = (v << 8) | static_cast<unsigned char>(bytes[at + static_cast<std::size_t>(i)]);
    return v;
}

// Each direction's bytes in a capture of raw IPv4 packets, by source port; false when a block
// crosses a page of the file or the file does not end with a whole block.
bool readCapture(const std::string &file, std::string &toLocal, std::string &fromLocal) {
    std::size_t at = 0;
    while (at < file.size()) {
        if (at + 12 > file.size())
            return false;
        const std::uint32_t type = little32(file, at), length = little32(file, at + 4);
        // The lower limit on the length also keeps the loop moving, since a length of 0 would
        // never advance it. The last part compares the pages of the block's first and last byte: a
        // block at 4000 may be 96 bytes long, ending at 4095, but not 97.
        if (length < 12 || at + length > file.size() || at / 4096 != (at + length - 1) / 4096)
            return false;
        if (type == 6) {
            const std::string packet = file.substr(at + 28, little32(file, at + 20));
            // Both headers give their size in words of four bytes, IPv4 in the low half of its
            // first byte and TCP in the high half of its byte 12. A first byte of 0x45 means 5 * 4
            // = 20 bytes. Options are thus stepped over and only the payload is collected.
            const std::size_t ipHeader = (static_cast<unsigned char>(packet[0]) & 0x0F) * 4u;
            const std::size_t tcpHeader = (static_cast<unsigned char>(packet[ipHeader + 12]) >> 4) * 4u;
            const unsigned sourcePort = (static_cast<unsigned char>(packet[ipHeader]) << 8)
                                        | static_cast<unsigned char>(packet[ipHeader + 1]);
            (sourcePort == 23 ? fromLocal : toLocal) += packet.substr(ipHeader + tcpHeader);
        }
        at += length;
    }
    return true;
}

// As 7 and 256 have no common factor, any 256 bytes in a row hold each value once: 0, 7, 14, ...
// 252, 3. A shorter result is the beginning of a longer one, which the capture test relies on.
std::string bytesOfAllValues(std::size_t count) {
    std::string bytes;
    for (std::size_t i = 0; i < count; ++i)
        bytes += static_cast<char>((i * 7) % 256);
    return bytes;
}

TEST(LogWriter, RawHoldsTheReceivedBytesOnly) {
    const std::string path = tempPath("raw");
    // The old file is longer than the 3,000,004 bytes written below, so any of it left behind
    // would show at the end.
    quay::test::createFile(path, std::string(5'000'000, 'x')); // what was there goes
    {
        LogWriter writer(path, LogForm::Raw, [](const std::string &) {});
        writer.add(piece(LogPiece::Kind::Received, "Hi\r\n"));
        writer.add(piece(LogPiece::Kind::Sent, "sent"));
        writer.add(piece(LogPiece::Kind::Received, bytesOfAllValues(3'000'000)));
        // The writer is still open here, so the file may be read only after this wait.
        writer.waitUntilWritten();
        EXPECT_EQ(readFile(path), "Hi\r\n" + bytesOfAllValues(3'000'000)) << "complete while it runs";
    }
    std::filesystem::remove(path);
}

TEST(LogWriter, TextIsTheViewsTextOfEachPieceWithStampsStartingLines) {
    const std::string path = tempPath("text");
    {
        LogWriter writer(path, LogForm::Text, [](const std::string &) {});
        writer.add(piece(LogPiece::Kind::Received, "Hi\r"));
        // The line feed comes apart from its carriage return, in the next piece. The text before
        // it, "HiCHR(13)", has ended no line yet, which is why the stamp must begin one.
        LogPiece stamped = piece(LogPiece::Kind::Received, "\n\x1b[1m", 1'700'000'000'000'000);
        stamped.stamped = true;
        writer.add(stamped);
        LogPiece hiddenSend = piece(LogPiece::Kind::Sent, "not shown");
        hiddenSend.shown = false;
        writer.add(hiddenSend);
        // Each filter has something to remove: the escape sequence goes by the first and the code
        // 7 by the second, leaving "ab".
        LogPiece filtered = piece(LogPiece::Kind::Received, "a\x1b[0mb\x07");
        filtered.filters = {.hideAnsi = true, .hideCharCodes = true};
        writer.add(filtered);
        writer.add(piece(LogPiece::Kind::Sent, "ok\xff"));
        writer.add(piece(LogPiece::Kind::Received, bytesOfAllValues(2'500'000)));
    }
    // Nothing waited for the writes above: the test relies on the writer's destructor, run at the
    // end of the block, to finish the file.
    const std::optional<std::string> text = readFile(path);
    ASSERT_TRUE(text);
    const std::string start = "HiCHR(13)";
    ASSERT_EQ(text->substr(0, start.size()), start);
    // A stamp after text that ended no line starts one: "\r\n[hh:mm:ss.uuuuuu] ".
    EXPECT_EQ(text->substr(start.size(), 3), "\r\n[");
    // The time itself is not compared, only stepped over up to the end of its bracket.
    const std::size_t afterStamp = text->find("] ", start.size()) + 2;
    const std::string rest = convertData("\n\x1b[1m") + "ab" + convertData("ok\xff")
                             + convertData(bytesOfAllValues(2'500'000));
    EXPECT_EQ(text->substr(afterStamp), rest);
    std::filesystem::remove(path);
}

TEST(LogWriter, CaptureKeepsBlocksWithinPagesAndEachDirectionsBytes) {
    const std::string path = tempPath("capture");
    std::string received, sent;
    {
        LogWriter writer(path, LogForm::Capture, [](const std::string &) {});
        // The sizes run from a single byte to far more than a page. As no block may cross a page,
        // the large pieces have to be spread over many packets.
        for (std::size_t size : {1u, 5u, 4000u, 70000u, 3u, 1'000'000u, 17u}) {
            // Continues the pattern where the last piece stopped: after 1 and 5 bytes the next
            // piece starts at index 6, with the value 42.
            const std::string bytes = bytesOfAllValues(size + received.size()).substr(received.size());
            writer.add(piece(LogPiece::Kind::Received, bytes));
            received += bytes;
            const std::string reply = std::to_string(size);
            writer.add(piece(LogPiece::Kind::Sent, reply));
            sent += reply;
            writer.waitUntilWritten();
            // Declared anew in each round because readCapture appends to them, and the whole file
            // is read again each time.
            std::string toLocal, fromLocal;
            ASSERT_TRUE(readCapture(*readFile(path), toLocal, fromLocal)) << "after " << size;
            EXPECT_EQ(toLocal, received);
            EXPECT_EQ(fromLocal, sent);
        }
    }
    std::filesystem::remove(path);
}

// An event piece has no bytes and sets no endpoints of its own; in the test below the Connected
// event carries them.
LogPiece eventPiece(ConnectionEvent event, std::int64_t time) {
    LogPiece piece;
    piece.kind = LogPiece::Kind::Event;
    piece.timeMicros = time;
    piece.event = std::move(event);
    return piece;
}

// The TCP flags of each packet of a capture, in order.
std::vector<std::uint8_t> tcpFlags(const std::string &file) {
    std::vector<std::uint8_t> flags;
    for (std::size_t at = 0; at + 12 <= file.size();) {
        const std::uint32_t type = little32(file, at), length = little32(file, at + 4);
        if (type == 6) {
            const std::string packet = file.substr(at + 28, little32(file, at + 20));
            const std::size_t ipHeader = (static_cast<unsigned char>(packet[0]) & 0x0F) * 4u;
            flags.push_back(static_cast<std::uint8_t>(packet[ipHeader + 13]));
        }
        at += length;
    }
    return flags;
}

// A connection's events are lines of their own in the text, as the view shows them, and end or
// begin the capture's streams; the raw form has no bytes for them.
TEST(LogWriter, EventsAreLinesOfTheTextAndEndsOfTheCapturesStreams) {
    const std::int64_t time = 1'700'000'000'000'000;
    LogPiece second = piece(LogPiece::Kind::Received, "again");
    // Another remote port makes this a second connection. The Connected event gets the same
    // endpoints, so the event and the bytes after it belong to one stream.
    second.endpoints->remote.port = 50001;
    ConnectionEvent connected = ConnectionEvent::of(ConnectionEvent::Kind::Connected);
    connected.peer = "127.0.0.1:50001";
    connected.localPort = 23;
    connected.accepted = true;
    connected.endpoints = second.endpoints;
    const ConnectionEvent closed = ConnectionEvent::of(ConnectionEvent::Kind::PeerClosed);
    std::map<LogForm, std::string> files;
    for (const LogForm form : {LogForm::Raw, LogForm::Text, LogForm::Capture}) {
        const std::string path = tempPath("events" + std::to_string(static_cast<int>(form)));
        {
            LogWriter writer(path, form, [](const std::string &) {});
            writer.add(piece(LogPiece::Kind::Received, "Hi"));
            writer.add(eventPiece(closed, time));
            writer.add(eventPiece(connected, time + 1));
            writer.add(second);
        }
        files[form] = *readFile(path);
        std::filesystem::remove(path);
    }
    EXPECT_EQ(files[LogForm::Raw], "Hiagain");
    // "Hi" ended no line, so a line end comes before the first event. The second event needs none,
    // because each event line brings its own.
    EXPECT_EQ(files[LogForm::Text], "Hi\r\n" + connectionEventLine(closed, time) + "\r\n"
                                        + connectionEventLine(connected, time + 1) + "\r\nagain");
    constexpr std::uint8_t kFin = 0x01, kSyn = 0x02, kAck = 0x10;
    const std::vector<std::uint8_t> flags = tcpFlags(files[LogForm::Capture]);
    // Counts packets whose flags are exactly SYN, so an answer with SYN and ACK is not included.
    // The first connection has no Connected event here and still gets its opening packet.
    EXPECT_EQ(std::count(flags.begin(), flags.end(), kSyn), 2) << "a stream for each connection";
    EXPECT_EQ(std::count(flags.begin(), flags.end(), kFin | kAck), 2) << "the close's two FINs";
    std::string toLocal, fromLocal;
    EXPECT_TRUE(readCapture(files[LogForm::Capture], toLocal, fromLocal));
    // Both streams end up in one string, since readCapture looks at the source port alone and not
    // at the remote one.
    EXPECT_EQ(toLocal, "Hiagain");
}

TEST(LogWriter, AFailedWriteEndsTheLogOnceWithTheSystemsReason) {
    std::atomic<int> failures = 0;
    std::string why;
    // On Linux this device opens normally and refuses every write as if the disk were full, so the
    // failure comes from writing, not from the constructor. The variables the callback refers to
    // are declared before the writer and so outlive it.
    LogWriter writer("/dev/full", LogForm::Raw, [&](const std::string &reason) {
        why = reason;
        ++failures;
    });
    writer.add(piece(LogPiece::Kind::Received, "lost"));
    writer.waitUntilWritten();
    EXPECT_TRUE(writer.hasFailed());
    // A piece added after the failure must neither report again nor block the wait.
    writer.add(piece(LogPiece::Kind::Received, "dropped"));
    writer.waitUntilWritten();
    EXPECT_EQ(failures, 1);
    EXPECT_EQ(why, "No space left on device");
}

TEST(LogWriter, AFileThatCannotBeMadeIsAFailureSayingWhy) {
    try {
        // The file is opened in the constructor, so this failure is thrown to the caller and does
        // not go through the callback.
        LogWriter writer("/nonexistent-folder/log.txt", LogForm::Raw, [](const std::string &) {});
        FAIL() << "made a file in a folder that does not exist";
    } catch (const Failure &failure) {
        EXPECT_EQ(std::string(failure.what()), "/nonexistent-folder/log.txt: No such file or directory");
    }
}

} // namespace
