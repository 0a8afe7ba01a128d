// SPDX-License-Identifier: MIT
// The chunked, threaded search against a plain search of the whole text.
#include "core/text_search.h"
#include "core/worker_pool.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

namespace quay {
namespace {

using Direction = TextSearch::Direction;
using Case = TextSearch::Case;

// Lower case as Latin-1 has it: A-Z, and U+00C0..U+00DE but the multiplication sign.
char lowerLatin1(char c) {
    const auto u = static_cast<unsigned char>(c);
    if ((u >= 'A' && u <= 'Z') || (u >= 0xC0 && u <= 0xDE && u != 0xD7))
        return static_cast<char>(u + 0x20);
    return c;
}

// Every start of pattern in text, by a plain search of the whole of it.
std::vector<std::int64_t> allMatches(std::string text, std::string pattern, Case matchCase) {
    if (matchCase == Case::Ignore) {
        std::transform(text.begin(), text.end(), text.begin(), lowerLatin1);
        std::transform(pattern.begin(), pattern.end(), pattern.begin(), lowerLatin1);
    }
    std::vector<std::int64_t> starts;
    for (std::size_t at = text.find(pattern); !pattern.empty() && at != std::string::npos;
         at = text.find(pattern, at + 1))
        starts.push_back(static_cast<std::int64_t>(at));
    return starts;
}

// What the search is to find: going forward the first match at or after from, else the first of
// all; going back the last one before from, else the last of all; -1 when there is none.
std::int64_t expectedMatch(const std::vector<std::int64_t> &starts, std::int64_t from,
                           Direction direction) {
    if (starts.empty())
        return -1;
    if (direction == Direction::Forward) {
        const auto after = std::lower_bound(starts.begin(), starts.end(), from);
        return after != starts.end() ? *after : starts.front();
    }
    const auto before = std::lower_bound(starts.begin(), starts.end(), from);
    return before != starts.begin() ? *(before - 1) : starts.back();
}

// Hands the text over in pieces of pieceSize characters, as the view's reader does in its own.
TextSearch::Reader readerOf(const std::string &text, std::size_t pieceSize) {
    return [&text, pieceSize](std::int64_t from, std::int64_t to, const TextSearch::Visit &visit) {
        const auto size = static_cast<std::int64_t>(text.size());
        from = std::clamp<std::int64_t>(from, 0, size);
        to = std::clamp<std::int64_t>(to, from, size);
        for (std::int64_t at = from; at < to; at += static_cast<std::int64_t>(pieceSize)) {
            const auto count = std::min<std::int64_t>(static_cast<std::int64_t>(pieceSize), to - at);
            if (!visit(std::string_view(text).substr(static_cast<std::size_t>(at),
                                                     static_cast<std::size_t>(count))))
                return;
        }
    };
}

enum class Steps { OneChunkEach, AllAtOnce };

struct Outcome {
    std::int64_t match = -1;
};

Outcome search(const std::string &text, const std::string &pattern, std::int64_t from,
           Direction direction, Case matchCase, std::int64_t chunk, WorkerPool *pool, Steps steps,
           std::size_t pieceSize = 5) {
    TextSearch search(pattern, static_cast<std::int64_t>(text.size()), from, direction, matchCase,
                      chunk);
    const TextSearch::Reader read = readerOf(text, pieceSize);
    // A deadline already past lets a step search one chunk, on the caller's thread; one far
    // off, every chunk, on all the pool's threads.
    if (steps == Steps::OneChunkEach)
        pool = nullptr;
    const auto deadline = steps == Steps::OneChunkEach
                              ? TextSearch::Clock::time_point{}
                              : TextSearch::Clock::now() + std::chrono::hours(1);
    Outcome outcome;
    while (search.state() == TextSearch::State::Searching) {
        search.step(read, deadline, pool);
    }
    if (search.state() == TextSearch::State::Found)
        outcome.match = search.match();
    return outcome;
}

class TextSearchTest : public testing::Test {
protected:
    WorkerPool pool{3};
};

// A match at every place of a plain text, looked for from every position with chunk sizes that
// put chunk edges everywhere in and around it: at the text's first and last position, straddling
// an edge by each of its characters, and with the match whole in a chunk.
TEST_F(TextSearchTest, MatchAcrossEveryChunkEdgeAndAtBothEnds) {
    // By memchr for a character rare in the text, and in text of markers, where every character
    // of the pattern is common, by a pair of them.
    struct Placing {
        std::string pattern;
        std::string filler; // repeated around the match
    };
    for (const Placing &placing : {Placing{"abcd", "x"}, Placing{"CHR(1)", "x"},
                                   Placing{"CHR(1)", "CHR(12)"}, Placing{"CHR(999)", "CHR(12)"}}) {
        const std::string &pattern = placing.pattern;
        for (std::size_t place = 0; place + pattern.size() <= 23; ++place) {
            std::string text;
            while (text.size() < 23)
                text += placing.filler;
            text.resize(23);
            text.replace(place, pattern.size(), pattern);
            for (const std::int64_t chunk : {1, 2, 3, 4, 5, 7, 100}) {
                for (std::int64_t from = 0; from <= static_cast<std::int64_t>(text.size()); ++from) {
                    for (const Direction direction : {Direction::Forward, Direction::Backward}) {
                        for (const Steps steps : {Steps::OneChunkEach, Steps::AllAtOnce}) {
                            SCOPED_TRACE(pattern + " in " + placing.filler + " at "
                                         + std::to_string(place) + " chunk "
                                         + std::to_string(chunk) + " from " + std::to_string(from)
                                         + (direction == Direction::Forward ? " forward"
                                                                            : " backward"));
                            const Outcome outcome = search(text, pattern, from, direction,
                                                           Case::Match, chunk, &pool, steps, 3);
                            EXPECT_EQ(outcome.match, static_cast<std::int64_t>(place));
                        }
                    }
                }
            }
        }
    }
}

// Many matches, overlapping ones among them, in both cases and Latin-1: the threads and the
// slicing give the match a plain search gives, whatever the chunk size and the start.
TEST_F(TextSearchTest, SameMatchAsAPlainSearch) {
    std::mt19937 random(20240611);
    const std::string alphabet = "aAbB \xC0\xE0\xD7\xF7\xDE\xFE\xFF";
    std::string text(3000, ' ');
    for (char &c : text)
        c = alphabet[random() % alphabet.size()];
    // Rare characters and common ones, short and long patterns: every way of searching.
    std::vector<std::string> patterns = {"a", "ab", "aa", "\xE0" "b", "\xC0\xC0", "\xD7",
                                         "B\xDE", "not in it: z", "aaa", "A a", " aAa ",
                                         "a\xE0" "a"};
    for (int i = 0; i < 6; ++i) // pieces of the text itself, some across many chunks
        patterns.push_back(text.substr(random() % 2900, 1 + random() % 6));
    patterns.push_back(text.substr(0, 9));
    patterns.push_back(text.substr(text.size() - 9));
    for (const std::string &pattern : patterns) {
        for (const Case matchCase : {Case::Match, Case::Ignore}) {
            const std::vector<std::int64_t> starts = allMatches(text, pattern, matchCase);
            for (const std::int64_t chunk : {1, 6, 97, 1 << 20}) {
                for (const std::int64_t from : {std::int64_t{0}, std::int64_t{1}, std::int64_t{1500},
                                                std::int64_t{2999}, std::int64_t{3000}}) {
                    for (const Direction direction : {Direction::Forward, Direction::Backward}) {
                        for (const Steps steps : {Steps::OneChunkEach, Steps::AllAtOnce}) {
                            SCOPED_TRACE("pattern \"" + pattern + "\" chunk "
                                         + std::to_string(chunk) + " from " + std::to_string(from));
                            const Outcome outcome = search(text, pattern, from, direction, matchCase, chunk,
                                                   &pool, steps, 64);
                            EXPECT_EQ(outcome.match, expectedMatch(starts, from, direction));
                        }
                    }
                }
            }
        }
    }
}

// Ignoring case folds exactly the Latin-1 letters, at every place of the words it folds at once.
TEST_F(TextSearchTest, IgnoringCaseFoldsLatin1Letters) {
    std::string text;
    for (int c = 0; c < 256; ++c)
        text += static_cast<char>(c);
    text += text.substr(3); // the same bytes at other offsets
    for (int c = 0; c < 256; ++c) {
        const std::string pattern(1, static_cast<char>(c));
        const std::vector<std::int64_t> starts = allMatches(text, pattern, Case::Ignore);
        std::vector<std::int64_t> found;
        for (std::int64_t from = 0;;) {
            const Outcome outcome = search(text, pattern, from, Direction::Forward, Case::Ignore, 40,
                                   &pool, Steps::AllAtOnce);
            if (outcome.match < from)
                break;
            found.push_back(outcome.match);
            from = outcome.match + 1;
        }
        EXPECT_EQ(found, starts) << "byte " << c;
    }
}

TEST_F(TextSearchTest, NothingToFind) {
    for (const std::string &pattern : {std::string(), std::string("longer than the text")}) {
        TextSearch search(pattern, 5, 0, Direction::Forward, Case::Ignore);
        EXPECT_EQ(search.state(), TextSearch::State::NotFound);
    }
    // Without a pool, on the caller's thread alone.
    const std::string text = "one two one";
    EXPECT_EQ(search(text, "one", 1, Direction::Forward, Case::Match, 2, nullptr,
                     Steps::OneChunkEach).match, 8);
    EXPECT_EQ(search(text, "three", 1, Direction::Backward, Case::Match, 2, nullptr,
                     Steps::AllAtOnce).match, -1);
}

// A reader's failure on any thread comes out of the step; the pool still runs the next one.
TEST_F(TextSearchTest, ReaderFailureLeavesTheStep) {
    const std::string text(1000, 'x');
    TextSearch search("y", 1000, 0, Direction::Forward, Case::Match, 10);
    std::atomic<int> reads{0};
    const TextSearch::Reader failing = [&](std::int64_t, std::int64_t, const TextSearch::Visit &) {
        if (++reads == 7)
            throw std::runtime_error("the text is gone");
    };
    EXPECT_THROW(search.step(failing, TextSearch::Clock::now() + std::chrono::hours(1), &pool),
                 std::runtime_error);
    EXPECT_EQ(search.state(), TextSearch::State::Searching);
    EXPECT_EQ(TextSearch::State::NotFound,
              search.step(readerOf(text, 5), TextSearch::Clock::now() + std::chrono::hours(1),
                          &pool));
}

} // namespace
} // namespace quay
