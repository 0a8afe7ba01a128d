// SPDX-License-Identifier: MIT
// Selection and copy over text made from received bytes, as the pipeline and a user use them.
#include "view/traffic_view.h"

#include "core/conversation.h"
#include "core/tags.h"
#include "support/arrivals.h"

#include <QClipboard>
#include <QGuiApplication>

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <string_view>

namespace quay {
namespace {

constexpr QRgb kText = 0xE0E0E0;
constexpr QRgb kMarker = 0x808080;

class ReceivedSelectionTest : public testing::TestWithParam<unsigned> {
protected:
    std::mt19937 random{GetParam()};
    std::int64_t pick(std::int64_t low, std::int64_t high) {
        return std::uniform_int_distribution<std::int64_t>(low, high)(random);
    }
};

// Arrivals of random bytes under random filters; after each, a selection from anywhere (before
// the start and past the end too) is clipped to the text and copies exactly its characters.
TEST_P(ReceivedSelectionTest, SelectionIsClippedAndCopiesItsCharacters) {
    Conversation conversation;
    const ByteStore &received = conversation.receivedStore();
    TrafficView view;
    view.setDefaultTextColor(kText);
    view.setConversation(&conversation);
    for (int step = 0; step < 160; ++step) {
        SCOPED_TRACE("step " + std::to_string(step));
        std::string bytes(static_cast<std::size_t>(pick(1, pick(0, 5) == 0 ? 9000 : 40)), '\0');
        const std::string_view rich = "CHR(\x1b[m)\r\n"; // what filters and colouring look at
        for (char &c : bytes)
            c = pick(0, 2) == 0 ? rich[static_cast<std::size_t>(pick(0, static_cast<std::int64_t>(rich.size()) - 1))]
                                : static_cast<char>(pick(0, 255));
        const auto start = static_cast<std::int64_t>(received.size());
        test::arrive(conversation, bytes);
        const quay::DisplayFilters filters{.hideAnsi = pick(0, 1) == 1,
                                           .hideCharCodes = pick(0, 1) == 1};
        view.appendReceived(start, static_cast<std::int64_t>(bytes.size()), filters, kText,
                            kMarker);

        const std::int64_t caret = pick(-2, view.length() + 2);
        view.setSelStart(caret);
        const std::int64_t clipped = std::clamp<std::int64_t>(caret, 0, view.length());
        ASSERT_EQ(view.selStart(), clipped);
        ASSERT_EQ(view.selLength(), 0);
        view.setSelLength(pick(0, 300));
        const std::int64_t length = view.selLength();
        ASSERT_LE(clipped + length, view.length());
        QGuiApplication::clipboard()->setText(QStringLiteral("before"));
        view.copy();
        // The clipboard has LF line ends: CR LF and a lone CR each become one LF.
        const std::string range = view.textRange(clipped, length);
        std::string selected;
        for (std::size_t at = 0; at < range.size(); ++at) {
            selected += range[at] == '\r' ? '\n' : range[at];
            if (range[at] == '\r' && at + 1 < range.size() && range[at + 1] == '\n')
                ++at;
        }
        ASSERT_EQ(QGuiApplication::clipboard()->text(),
                  length > 0 ? QString::fromLatin1(selected.data(), static_cast<qsizetype>(selected.size()))
                             : QStringLiteral("before"));
        view.setSelStart(view.length());
    }
}

// Copy as Tags over the same arrivals: the whole text gives back every byte received, and so do
// the two parts of the text on either side of a line start, one after the other (each byte goes
// to exactly one side, a byte the filters hid to the side of the character after it). A cut
// inside a byte's marker would give that byte to both sides: a selection takes every byte any
// of whose characters it holds.
TEST_P(ReceivedSelectionTest, CopyAsTagsOfTwoPartsGivesBackEveryByteOnce) {
    Conversation conversation;
    const ByteStore &received = conversation.receivedStore();
    TrafficView view;
    view.setConversation(&conversation);
    auto tagsOf = [&](std::int64_t from, std::int64_t to) {
        view.setSelStart(from);
        view.setSelLength(to - from);
        QGuiApplication::clipboard()->setText(QString());
        view.copyAsTags();
        return QGuiApplication::clipboard()->text().toLatin1().toStdString();
    };
    for (int step = 0; step < 60; ++step) {
        SCOPED_TRACE("step " + std::to_string(step));
        std::string bytes(static_cast<std::size_t>(pick(1, 60)), '\0');
        const std::string_view rich = "CHR(<\x1b[m)\r\n\xff";
        for (char &c : bytes)
            c = pick(0, 2) == 0 ? static_cast<char>(pick(0, 255))
                                : rich[static_cast<std::size_t>(pick(0, static_cast<std::int64_t>(rich.size()) - 1))];
        const auto start = static_cast<std::int64_t>(received.size());
        test::arrive(conversation, bytes);
        const quay::DisplayFilters filters{.hideAnsi = pick(0, 1) == 1,
                                           .hideCharCodes = pick(0, 1) == 1};
        view.appendReceived(start, static_cast<std::int64_t>(bytes.size()), filters, kText,
                            kMarker);
        if (view.length() == 0)
            continue;
        ASSERT_EQ(expandSpecialChars(tagsOf(0, view.length())), received);
        if (view.lineCount() < 2)
            continue;
        const std::int64_t cut = view.lineStart(pick(1, view.lineCount() - 1));
        ASSERT_EQ(expandSpecialChars(tagsOf(0, cut)) + expandSpecialChars(tagsOf(cut, view.length())), received)
            << "cut at " << cut << " of " << view.length();
    }
}

INSTANTIATE_TEST_SUITE_P(Seeds, ReceivedSelectionTest, testing::Values(1u, 2u, 3u, 20150511u));

} // namespace
} // namespace quay
