// SPDX-License-Identifier: MIT
#include "core/reply_rules.h"

#include <gtest/gtest.h>

#include <cctype>
#include <string>
#include <vector>

using quay::DueReply;
using quay::ReplyMatcher;
using quay::ReplyRuleText;
using Match = ReplyRuleText::Match;
using Repeat = ReplyRuleText::Repeat;

namespace {

// Leaves enabled and delayMs at the defaults of ReplyRuleText, so a test that needs other values
// sets them on the returned rule.
ReplyRuleText rule(Match match, std::string pattern, std::string reply,
                   Repeat repeat = Repeat::EveryTime) {
    ReplyRuleText text;
    text.match = match;
    text.pattern = std::move(pattern);
    text.reply = std::move(reply);
    text.repeat = repeat;
    return text;
}

// The replies' bytes to each arrival in turn, joined with "|" between arrivals.
std::string repliesTo(const std::vector<ReplyRuleText> &rules, const std::vector<std::string> &arrivals) {
    // One matcher takes every arrival in turn, so a match may begin in one and end in a later one.
    // A new matcher for each call keeps table rows from affecting each other.
    ReplyMatcher matcher;
    matcher.setRules(rules);
    std::string said;
    for (std::size_t i = 0; i < arrivals.size(); ++i) {
        // The bar goes in even when an arrival brings no reply, so its place shows which arrival
        // was answered: "log" then "in: " gives "|guest\r", nothing for the first and the reply
        // for the second.
        if (i > 0)
            said += '|';
        // Only the bytes are kept here; the rule index and delay of a DueReply are compared in a
        // separate test below.
        for (const DueReply &reply : matcher.arrived(arrivals[i]))
            said += reply.bytes;
    }
    return said;
}

// One row of the table: a single rule, the arrivals fed to it in order, and the expected result in
// the joined form that repliesTo builds.
struct MatchCase {
    const char *what;
    ReplyRuleText rule;
    std::vector<std::string> arrivals;
    std::string replies;
};

// GoogleTest finds this by argument-dependent lookup and prints the row's description in place of
// a dump of its bytes.
void PrintTo(const MatchCase &match, std::ostream *out) { *out << match.what; }

class MatchTable : public testing::TestWithParam<MatchCase> {};

// "spanning two arrivals" names its test spanning_two_arrivals.
std::string caseName(const char *what) {
    std::string name;
    // The cast matters because std::isalnum is undefined for negative values, which a plain char
    // can hold. Descriptions that differ only in punctuation would give the same name, and
    // GoogleTest needs the names in a suite to be unique.
    for (const char *c = what; *c != '\0'; ++c)
        name += std::isalnum(static_cast<unsigned char>(*c)) ? *c : '_';
    return name;
}

TEST_P(MatchTable, RepliesAsTheRuleSays) {
    EXPECT_EQ(repliesTo({GetParam().rule}, GetParam().arrivals), GetParam().replies)
        << GetParam().what;
}

// Patterns and replies pass through two levels of escaping: "\\1" in the source is \1 in the rule,
// and "\\\\" is an escaped backslash that comes out as one. In the line feed row the first OK
// follows a space, so "a OK\nOK" gives a single "y".
INSTANTIATE_TEST_SUITE_P(
    Rules, MatchTable,
    testing::Values(
        MatchCase{"contains", rule(Match::Contains, "OK", "yes"), {"xxOKyy"}, "yes"},
        MatchCase{"contains, not there", rule(Match::Contains, "OK", "yes"), {"xxOyy"}, ""},
        MatchCase{"each occurrence, every time", rule(Match::Contains, "OK", "y"), {"OKOK", "OK"},
                  "yy|y"},
        MatchCase{"once per connection", rule(Match::Contains, "OK", "y", Repeat::OncePerConnection),
                  {"OKOK", "OK"}, "y|"},
        MatchCase{"spanning two arrivals", rule(Match::Contains, "login:", "guest<CR>"),
                  {"log", "in: "}, "|guest\r"},
        MatchCase{"spanning three arrivals", rule(Match::Contains, "abc", "!"), {"a", "b", "c"},
                  "||!"},
        MatchCase{"a match counts once, not again in the tail", rule(Match::Contains, "ab", "!"),
                  {"ab", "x", "y"}, "!||"},
        MatchCase{"tags in the pattern and the reply",
                  rule(Match::Contains, "<IAC><DO><CHR(24)>", "<IAC><WONT><CHR(24)>"),
                  {"\xff\xfd", "\x18"}, "|\xff\xfc\x18"},
        MatchCase{"a tag's text is not its byte", rule(Match::Contains, "<CR>", "x"), {"<CR>"}, ""},
        MatchCase{"starts a line: at the first byte", rule(Match::StartsLine, "OK", "y"), {"OK"},
                  "y"},
        MatchCase{"starts a line: after a line feed", rule(Match::StartsLine, "OK", "y"),
                  {"a OK\nOK"}, "y"},
        MatchCase{"starts a line: line feed in the arrival before",
                  rule(Match::StartsLine, "OK", "y"), {"zz\n", "O", "K"}, "||y"},
        MatchCase{"expression with groups",
                  rule(Match::Expression, "user (\\w+) id=(\\d+)", "hi \\1 #\\2\\\\"),
                  {"user bob id=42;"}, "hi bob #42\\"},
        MatchCase{"expression, whole match", rule(Match::Expression, "[0-9]+;", "<\\0>"),
                  {"a12;"}, "<12;>"},
        MatchCase{"expression spanning arrivals", rule(Match::Expression, "ab+c", "!"),
                  {"xab", "bb", "c"}, "||!"},
        MatchCase{"expression with bytes from tags", rule(Match::Expression, "<IAC>[<DO><WILL>]", "y"),
                  {"\xff\xfb"}, "y"},
        MatchCase{"expression, $ is the end of what has arrived", rule(Match::Expression, "login: $", "g"),
                  {"login: x", "login: "}, "|g"},
        MatchCase{"expression, ^ is the connection's start", rule(Match::Expression, "^AB", "!"),
                  {"AB", "AB"}, "!|"},
        MatchCase{"a group that did not take part is empty",
                  rule(Match::Expression, "a(x)?b", "[\\1]"), {"ab"}, "[]"}),
    [](const auto &info) { return caseName(info.param.what); });

TEST(ReplyMatcher, OncePerConnectionRepliesAgainOnTheNextConnection) {
    ReplyMatcher matcher;
    matcher.setRules({rule(Match::Contains, "Name?", "bob", Repeat::OncePerConnection)});
    EXPECT_EQ(matcher.arrived("Name?").size(), 1u);
    EXPECT_TRUE(matcher.arrived("Name?").empty());
    // The last connection's tail is not this one's: "Na" + "me?" is no match.
    EXPECT_TRUE(matcher.arrived("Na").empty());
    // Starting a connection must reset two things: the rule's spent once-only reply, and the "Na"
    // kept from before. With only the first reset, "me?" would complete "Name?" and be answered.
    matcher.connectionStarted();
    EXPECT_TRUE(matcher.arrived("me?").empty());
    ASSERT_EQ(matcher.arrived("Name?").size(), 1u);
}

// The rule listed first matches later in the data: "A" is at offset 1 of "xAyB" and "B" at 3, so
// reply "1" comes before "2". The expected rule numbers count enabled rules only: with the
// disabled one left out, the delayed rule is 0 and the last one is 1.
TEST(ReplyMatcher, RepliesComeInTheOrderOfTheirMatchesWithRuleAndDelay) {
    ReplyMatcher matcher;
    ReplyRuleText late = rule(Match::Contains, "B", "2");
    late.delayMs = 250;
    ReplyRuleText off = rule(Match::Contains, "A", "never");
    off.enabled = false;
    matcher.setRules({off, late, rule(Match::Contains, "A", "1")});
    EXPECT_EQ(matcher.arrived("xAyB"),
              (std::vector<DueReply>{{.rule = 1, .bytes = "1", .delayMs = 0},
                                     {.rule = 0, .bytes = "2", .delayMs = 250}}));
}

TEST(ReplyMatcher, ALongArrivalIsSearchedInBoundedPieces) {
    // A match far into a large arrival is found, and one spanning its pieces too.
    ReplyMatcher matcher;
    matcher.setRules({rule(Match::Expression, "x{3}([0-9]+)!", "\\1")});
    // Two bytes short of a multiple of kExpressionReach, so "xx" lies before that boundary and
    // "x123!" after it. The filler letters cannot match the pattern themselves.
    std::string flood(3 * ReplyMatcher::kExpressionReach - 2, 'a');
    flood += "xxx123!";
    flood += std::string(50000, 'b');
    const std::vector<DueReply> replies = matcher.arrived(flood);
    // Exactly one reply also rules out the same match being answered twice. The assertion stops
    // the test before replies[0] is read from an empty vector.
    ASSERT_EQ(replies.size(), 1u);
    EXPECT_EQ(replies[0].bytes, "123");
}

struct ProblemCase {
    ReplyRuleText rule;
    const char *problem; // a part of it; "" for none
};

void PrintTo(const ProblemCase &problem, std::ostream *out) { *out << problem.rule.pattern; }

class ProblemTable : public testing::TestWithParam<ProblemCase> {};

TEST_P(ProblemTable, NamesWhatIsWrong) {
    const auto problem = quay::replyRuleProblem(GetParam().rule);
    // An empty expected text means the rule must be accepted, so the returned optional has to hold
    // nothing. The message is streamed only when the check fails, which is when there is a value
    // to dereference.
    if (*GetParam().problem == '\0') {
        EXPECT_FALSE(problem) << *problem;
    } else {
        // This has to be an ASSERT, since the next line dereferences the optional. Searching for a
        // part of the message leaves the rest of its wording free to change.
        ASSERT_TRUE(problem);
        EXPECT_NE(problem->find(GetParam().problem), std::string::npos) << *problem;
    }
}

// Tests are named by index because patterns such as "a(" or an empty one cannot serve as test
// names; inserting a row therefore renames those after it. In the "(a)" row, the reply's \2 refers
// to a second group while the pattern has just one.
INSTANTIATE_TEST_SUITE_P(
    Rules, ProblemTable,
    testing::Values(ProblemCase{rule(Match::Contains, "a", "b"), ""},
                    ProblemCase{rule(Match::Contains, "", "b"), "look for is empty"},
                    ProblemCase{rule(Match::Contains, "a", ""), "reply is empty"},
                    ProblemCase{rule(Match::Expression, "a(", "b"), "cannot be read"},
                    ProblemCase{rule(Match::Expression, "(a)", "\\2"), "has 1 group."},
                    ProblemCase{rule(Match::Contains, "a", "\\1"), "only a regular expression"},
                    ProblemCase{rule(Match::Contains, "a<CHR(9e9)>", "b"), "Overflow"}),
    [](const auto &info) { return std::to_string(info.index); });

} // namespace
