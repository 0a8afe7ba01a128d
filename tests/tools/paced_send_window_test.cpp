// SPDX-License-Identifier: MIT
// Keys > Send Pace...: the send line and Send File spread out in time as set, seen by a real peer
// that notes when each part arrives.
#include "jobs/send_file.h"
#include "mainwindow/repeated_send.h"
#include "mainwindow/repeated_send_command.h"
#include "server/server_fixture.h"
#include "support/bytes.h"
#include "support/files.h"
#include "support/modal_script.h"
#include "support/window_parts.h"
#include "tools/file_dialogs.h"
#include "tools/sending_dialogs.h"

#include <QAction>
#include <QComboBox>
#include <QMenu>
#include <QDir>
#include <QElapsedTimer>
#include <QPointer>
#include <QProgressDialog>
#include <QRegularExpression>

#include <functional>
#include <string>
#include <vector>

using namespace quay::test;

namespace {

// What a peer read, and when: each read's bytes and the milliseconds since the watch began.
struct Arrival {
    double atMs;
    std::string bytes;
};

class PacedSendTest : public ServerWindowTest {
protected:
    QAction *paceAction() const {
        return window->findChild<QAction *>(QStringLiteral("mnuKeysSendPace"));
    }

    void choosePace(PaceChoice choice, int bytes, int delayMs) {
        ModalScript script;
        script.then(answerPaceDialog(choice, bytes, delayMs));
        paceAction()->trigger();
        ASSERT_TRUE(waitUntil([&] { return script.finished(); }));
        ASSERT_EQ(script.unexpected(), QStringList());
    }

    // Reads from the peer until count bytes have come, noting each read.
    // onArrival, if given, is run at each read.
    std::vector<Arrival> arrivals(QTcpSocket &peer, std::size_t count, int timeoutMs = 30000,
                                  const std::function<void()> &onArrival = {}) {
        std::vector<Arrival> seen;
        std::size_t total = 0;
        QElapsedTimer clock;
        clock.start();
        waitUntil(
            [&] {
                const QByteArray got = peer.readAll();
                if (!got.isEmpty()) {
                    seen.push_back({static_cast<double>(clock.nsecsElapsed()) / 1e6, got.toStdString()});
                    total += static_cast<std::size_t>(got.size());
                    if (onArrival)
                        onArrival();
                }
                return total >= count;
            },
            timeoutMs);
        return seen;
    }

    static std::string joined(const std::vector<Arrival> &seen) {
        std::string all;
        for (const Arrival &arrival : seen)
            all += arrival.bytes;
        return all;
    }

    QString path = QDir::current().absoluteFilePath(QStringLiteral("payload.bin"));
};

TEST_F(PacedSendTest, KeysMenuOffersItAndThereIsNoPaceAtTheStart) {
    ASSERT_NE(paceAction(), nullptr);
    EXPECT_EQ(paceAction()->text(), QStringLiteral("Send &Pace..."));
    EXPECT_TRUE(partsOf(*window).keysMenu()->actions().contains(paceAction()));
    EXPECT_FALSE(paceAction()->isChecked());
}

struct LineCase {
    const char *name;
    PaceChoice choice;
    int bytes;
    const char *typed;
    std::vector<std::string> steps; // what arrives between the pauses
};

void PrintTo(const LineCase &c, std::ostream *out) { *out << c.name; }

class PacedLineTest : public PacedSendTest, public testing::WithParamInterface<LineCase> {};

// The send line's bytes come in the steps of the pace, each a pause after the one before; the
// line is sent (and its history kept) as ever.
TEST_P(PacedLineTest, ArrivesInStepsAPauseApart) {
    constexpr int kDelayMs = 60;
    const LineCase &c = GetParam();
    auto peer = connectPeer();
    partsOf(*window).showSentDataAction()->trigger();
    choosePace(c.choice, c.bytes, kDelayMs);
    EXPECT_TRUE(paceAction()->isChecked());
    partsOf(*window).sendLine()->setEditText(QString::fromLatin1(c.typed));
    partsOf(*window).sendButton()->click();
    std::string expected;
    for (const std::string &step : c.steps)
        expected += step;
    const std::vector<Arrival> seen = arrivals(*peer, expected.size());
    ASSERT_EQ(joined(seen), expected);
    // Each step comes alone: a pause lies between it and the next.
    ASSERT_EQ(seen.size(), c.steps.size());
    for (std::size_t i = 0; i < seen.size(); ++i) {
        EXPECT_EQ(seen[i].bytes, c.steps[i]) << i;
        if (i > 0) {
            EXPECT_GE(seen[i].atMs - seen[i - 1].atMs, kDelayMs * 0.7) << i;
        }
    }
    EXPECT_EQ(partsOf(*window).sendLine()->itemText(0), QString::fromLatin1(c.typed));
    EXPECT_TRUE(waitUntil([&] { return window->conversation().sentBytes() == expected; }));
}

INSTANTIATE_TEST_SUITE_P(
    Paces, PacedLineTest,
    testing::Values(LineCase{"AfterEachLine", PaceChoice::Lines, 1, "one<LF>two<CRLF>three",
                             {"one\n", "two\r\n", "three"}},
                    LineCase{"EveryThreeBytes", PaceChoice::Bytes, 3, "abc<CR>efgh",
                             {"abc", "\ref", "gh"}}),
    [](const testing::TestParamInfo<LineCase> &info) { return std::string(info.param.name); });

// What a paced line had left to send when its connection ended is never sent: not to the next
// client, and it is no failure.
TEST_F(PacedSendTest, WhatAnEndedConnectionLeftIsNotSentToTheNext) {
    auto peer = connectPeer();
    choosePace(PaceChoice::Lines, 1, 100);
    partsOf(*window).sendLine()->setEditText(QStringLiteral("one<LF>two<LF>three<LF>"));
    partsOf(*window).sendButton()->click();
    EXPECT_EQ(peerReceives(*peer, 4), "one\n");
    peer->abort();
    ASSERT_TRUE(waitUntil([&] { return isListeningAgain(); }));
    auto next = connectPeer();
    partsOf(*window).sendLine()->setEditText(QStringLiteral("new<LF>"));
    partsOf(*window).sendButton()->click();
    EXPECT_EQ(peerReceives(*next, 4), "new\n");
    EXPECT_FALSE(waitUntil([&] { return next->bytesAvailable() > 0; }, 300))
        << "the old line's rest came to the next client";
    EXPECT_EQ(errorLogLineCount(), 0);
}

// A repeat faster than its pace waits for each paced send to go before it makes the next: the
// lines come a pause apart, whole and in order, and none piles up behind the others.
TEST_F(PacedSendTest, ARepeatWaitsForThePacedSendBeforeIt) {
    constexpr int kDelayMs = 40;
    auto peer = connectPeer();
    choosePace(PaceChoice::Lines, 1, kDelayMs);
    partsOf(*window).sendLine()->setEditText(QStringLiteral("x<COUNT>"));
    ModalScript script;
    script.then(answerRepeatDialog({.intervalMs = 1, .times = 4}));
    window->findChild<QAction *>(QStringLiteral("mnuKeysSendRepeatedly"))->trigger();
    ASSERT_TRUE(waitUntil([&] { return script.finished(); }));
    const std::string expected = "x1\r\nx2\r\nx3\r\nx4\r\n";
    // How many sends the repeat had made as each line arrived.
    std::vector<std::uint64_t> madeAtArrival;
    const std::vector<Arrival> seen = arrivals(*peer, expected.size(), 30000, [&] {
        madeAtArrival.push_back(window->repeatedSend().repeat().sentCount());
    });
    ASSERT_EQ(joined(seen), expected);
    ASSERT_EQ(seen.size(), 4u);
    for (std::size_t i = 1; i < seen.size(); ++i) {
        EXPECT_GE(seen[i].atMs - seen[i - 1].atMs, kDelayMs * 0.7) << i;
        EXPECT_LE(madeAtArrival[i], i + 2) << "sends piled up behind line " << i + 1;
    }
    EXPECT_TRUE(waitUntil([&] { return !window->repeatedSend().isRunning(); }));
}

// A MiB at a millisecond after every 4 KiB: the peer sees it come in small parts over at least
// the sum of the pauses, the progress window tells the bytes sent and the rate, and the file
// arrives whole.
TEST_F(PacedSendTest, SendFileKeepsThePaceAndShowsTheRate) {
    constexpr std::size_t kSize = 1u << 20;
    constexpr std::size_t kStep = 4096;
    auto peer = connectPeer();
    choosePace(PaceChoice::Bytes, static_cast<int>(kStep), 1);
    const std::string content = randomBytes(kSize);
    createFile(path.toStdString(), content);
    ModalScript script(60000);
    QPointer<QProgressDialog> progress;
    ShownMessage end;
    script.then(chooseInFileDialog(path))
        .then([&](QWidget *modal) { progress = qobject_cast<QProgressDialog *>(modal); })
        .then(answerMessageBox(&end));
    partsOf(*window).sendFileAction()->trigger();
    QString status;
    std::vector<Arrival> seen;
    std::size_t total = 0;
    QElapsedTimer clock;
    clock.start();
    ASSERT_TRUE(waitUntil(
        [&] {
            const QByteArray got = peer->readAll();
            if (!got.isEmpty()) {
                seen.push_back({static_cast<double>(clock.nsecsElapsed()) / 1e6, got.toStdString()});
                total += static_cast<std::size_t>(got.size());
            }
            if (progress && progress->labelText().contains(QStringLiteral("bytes sent")))
                status = progress->labelText();
            return total >= kSize;
        },
        60000));
    EXPECT_TRUE(joined(seen) == content) << "the peer got other bytes than the file's";
    const double spanMs = seen.back().atMs - seen.front().atMs;
    const std::size_t steps = kSize / kStep;
    // The pauses alone take a millisecond each; a timer may be late, never early.
    EXPECT_GE(spanMs, 0.8 * static_cast<double>(steps - 1)) << "the file came faster than its pace";
    // The parts come spread out: many reads, none holding more than a small run of steps.
    EXPECT_GE(seen.size(), steps / 4);
    std::size_t largest = 0;
    for (const Arrival &arrival : seen)
        largest = std::max(largest, arrival.bytes.size());
    EXPECT_LE(largest, 32 * kStep);

    const QRegularExpressionMatch said =
        QRegularExpression(QStringLiteral("(\\d+) of %1 bytes sent, [0-9.]+ (bytes|KiB|MiB)/s")
                               .arg(kSize))
            .match(status);
    EXPECT_TRUE(said.hasMatch()) << status.toStdString();
    ASSERT_TRUE(waitUntil([&] { return script.finished(); }, 20000));
    EXPECT_EQ(end.text, QStringLiteral("payload.bin was sent: %1 bytes.").arg(kSize));
    EXPECT_EQ(script.unexpected(), QStringList());
}

// Cancel in the middle of a paced file: the message says how many bytes went, and those are the
// very bytes the peer gets before a line typed after it.
TEST_F(PacedSendTest, CancelSaysHowManyBytesWent) {
    constexpr std::size_t kSize = 1u << 20;
    auto peer = connectPeer();
    choosePace(PaceChoice::Bytes, 4096, 2);
    const std::string content = randomBytes(kSize);
    createFile(path.toStdString(), content);
    ModalScript script(60000);
    QPointer<QProgressDialog> progress;
    ShownMessage cancelled;
    script.then(chooseInFileDialog(path))
        .then([&](QWidget *modal) { progress = qobject_cast<QProgressDialog *>(modal); })
        .then(answerMessageBox(&cancelled));
    partsOf(*window).sendFileAction()->trigger();
    std::string received;
    ASSERT_TRUE(waitUntil([&] {
        received += peer->readAll().toStdString();
        return progress && received.size() > 64 * 1024;
    }));
    progress->findChild<QPushButton *>()->click();
    ASSERT_TRUE(waitUntil([&] { return script.finished() && window->fileSender() == nullptr; }));
    const QRegularExpressionMatch said =
        QRegularExpression(QStringLiteral("^Sending payload\\.bin was cancelled: (\\d+) of %1 bytes "
                                          "were sent(?:, and (\\d+) more were already queued and "
                                          "follow them)?\\.$")
                               .arg(kSize))
            .match(cancelled.text);
    ASSERT_TRUE(said.hasMatch()) << cancelled.text.toStdString();
    const std::size_t went = said.captured(1).toULongLong() + said.captured(2).toULongLong();
    EXPECT_GT(went, 64u * 1024);
    EXPECT_LT(went, kSize);

    partsOf(*window).sendLine()->setEditText(QStringLiteral("after"));
    partsOf(*window).sendCrLfButton()->click();
    ASSERT_TRUE(waitUntil([&] {
        received += peer->readAll().toStdString();
        return received.size() >= went + 7;
    }));
    EXPECT_EQ(received.size(), went + 7);
    EXPECT_TRUE(received.compare(0, went, content, 0, went) == 0);
    EXPECT_EQ(received.substr(went), "after\r\n");
}

} // namespace
