// SPDX-License-Identifier: MIT
// A re-render job shows a conversation anew in slices, one a turn of the event loop: the view
// then holds what showing each arrival and send live made, its progress only grows and ends at
// everything the conversation shows, and a job cancelled midway ends at once, unfinished,
// and shows nothing more.
#include "core/conversation.h"
#include "mainwindow/conversation_display.h"
#include "mainwindow/re_render_job.h"
#include "support/arrivals.h"
#include "support/bytes.h"
#include "support/wait.h"
#include "view/traffic_view.h"

#include <QCoreApplication>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace quay {
namespace {

class ReRenderJobTest : public testing::Test {
protected:
    // Arrivals of random bytes, ANSI sequences and lines, with a typed send after each: more
    // than a few slices of work.
    void SetUp() override {
        conversation.keepSentBytes();
        const std::string noise = test::randomBytes(std::size_t{3} << 19);
        for (std::size_t i = 0; i < 4; ++i) {
            test::arrive(conversation, noise.substr(i * noise.size() / 4, noise.size() / 4)
                                           + "\x1b[1;31mred\x1b[0m line\r\n");
            conversation.addSent("sent " + std::to_string(i) + "\r\n");
        }
        shownLive = view.text();
    }

    // Shows the conversation anew with a job; gives back the progress it reported.
    std::vector<std::pair<qint64, qint64>> reRenderWith(std::int64_t sliceNanoseconds,
                                                         int &slicesBeforeTheEnd) {
        conversation.setReRenderSliceNanoseconds(sliceNanoseconds);
        view.clear();
        conversation.startReRender(options.parts);
        ReRenderJob job(conversation, display);
        QSignalSpy progressed(&job, &ReRenderJob::progressed);
        QSignalSpy finished(&job, &ReRenderJob::finished);
        job.start();
        slicesBeforeTheEnd = static_cast<int>(progressed.count()) - (finished.isEmpty() ? 0 : 1);
        EXPECT_TRUE(test::waitUntil([&] { return !finished.isEmpty(); }, 60000));
        EXPECT_EQ(finished.count(), 1);
        EXPECT_TRUE(finished.value(0).value(0).toBool());
        EXPECT_FALSE(job.isRunning());
        conversation.endReRender();
        std::vector<std::pair<qint64, qint64>> progress;
        for (const QList<QVariant> &report : progressed)
            progress.emplace_back(report.value(0).toLongLong(), report.value(1).toLongLong());
        return progress;
    }

    ShowOptions options{.filters = {.hideAnsi = true},
                        .parts = {.sends = true, .times = true}};
    Conversation conversation;
    TrafficView view;
    QObject owner;
    ConversationDisplay display{conversation, view, [this] { return options; }, owner};
    std::string shownLive;
};

TEST_F(ReRenderJobTest, SlicesShowWhatWasShownLiveWithProgressUpToTheWhole) {
    const auto total = static_cast<qint64>(conversation.receivedBytes().size()
                                           + conversation.sentBytes().size());
    int turns = 0;
    const auto inOneGo = reRenderWith(std::int64_t{1} << 62, turns);
    EXPECT_EQ(turns, 0) << "a job whose slice has time for everything ends within start()";
    EXPECT_EQ(inOneGo, (std::vector<std::pair<qint64, qint64>>{{total, total}}));
    EXPECT_EQ(view.text(), shownLive);

    const auto sliced = reRenderWith(0, turns);
    EXPECT_EQ(view.text(), shownLive);
    ASSERT_GT(sliced.size(), 8u) << "a step a slice takes many slices";
    for (std::size_t i = 0; i < sliced.size(); ++i) {
        EXPECT_EQ(sliced[i].second, total);
        if (i > 0) {
            EXPECT_GE(sliced[i].first, sliced[i - 1].first) << "at report " << i;
        }
    }
    EXPECT_LT(sliced.front().first, total);
    EXPECT_EQ(sliced.back().first, total);
}

TEST_F(ReRenderJobTest, CancelledJobEndsUnfinishedAndShowsNoMore) {
    conversation.setReRenderSliceNanoseconds(0);
    view.clear();
    conversation.startReRender(options.parts);
    ReRenderJob job(conversation, display);
    QSignalSpy progressed(&job, &ReRenderJob::progressed);
    QSignalSpy finished(&job, &ReRenderJob::finished);
    job.start();
    ASSERT_TRUE(job.isRunning());
    // At most a slice each turn of the event loop: two more turns are far from the end.
    for (int turn = 0; turn < 2; ++turn)
        QCoreApplication::processEvents();
    ASSERT_TRUE(job.isRunning());
    ASSERT_LE(progressed.count(), 3);

    job.cancel();
    EXPECT_FALSE(job.isRunning());
    ASSERT_EQ(finished.count(), 1);
    EXPECT_FALSE(finished.value(0).value(0).toBool());
    const std::int64_t shown = view.length();
    const qsizetype reports = progressed.count();
    EXPECT_LT(shown, static_cast<std::int64_t>(shownLive.size()));
    for (int turn = 0; turn < 20; ++turn)
        QCoreApplication::processEvents();
    job.cancel();
    EXPECT_EQ(view.length(), shown);
    EXPECT_EQ(progressed.count(), reports);
    EXPECT_EQ(finished.count(), 1) << "a job ends once";
    conversation.endReRender();
}

} // namespace
} // namespace quay
