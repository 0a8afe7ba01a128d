// SPDX-License-Identifier: MIT
#include "core/reply_rules.h"

#include "core/failure.h"
#include "core/tags.h"

#include <algorithm>
#include <regex>
#include <utility>

namespace quay {

namespace {

constexpr int kLongestDelayMs = 600'000;

// A piece of a reply: typed text with its tags expanded, or a group of the match.
struct ReplyPart {
    std::string bytes;
    int group = -1;
};

// Splits the reply at its group references; a doubled backslash is one backslash, and a backslash
// before anything but a digit stays as typed.
std::vector<ReplyPart> replyParts(const std::string &typed) {
    std::vector<ReplyPart> parts;
    std::string literal;
    const auto flush = [&] {
        if (!literal.empty())
            parts.push_back({expandSpecialChars(literal)});
        literal.clear();
    };
    for (std::size_t i = 0; i < typed.size(); ++i) {
        const char next = i + 1 < typed.size() ? typed[i + 1] : '\0';
        if (typed[i] == '\\' && next >= '0' && next <= '9') {
            flush();
            parts.push_back({{}, next - '0'});
            ++i;
        } else if (typed[i] == '\\' && next == '\\') {
            literal += '\\';
            ++i;
        } else {
            literal += typed[i];
        }
    }
    flush();
    return parts;
}

int highestGroup(const std::vector<ReplyPart> &parts) {
    int highest = 0;
    for (const ReplyPart &part : parts)
        highest = std::max(highest, part.group);
    return highest;
}

} // namespace

struct ReplyMatcher::Rule {
    ReplyRuleText text;
    std::string pattern; // expanded
    std::optional<std::regex> expression;
    std::vector<ReplyPart> reply;
    bool replied = false;         // on this connection
    std::uint64_t matchedEnd = 0; // where its last match ended, counted from the connection's start

    // The reply to a match whose groups are given (the whole match first).
    std::string replyTo(const std::vector<std::string_view> &groups) const {
        std::string bytes;
        for (const ReplyPart &part : reply) {
            if (part.group < 0)
                bytes += part.bytes;
            else if (static_cast<std::size_t>(part.group) < groups.size())
                bytes += groups[static_cast<std::size_t>(part.group)];
        }
        return bytes;
    }
};

namespace {

// The rule made ready to match, or why it cannot be.
std::string prepare(const ReplyRuleText &text, std::string &pattern,
                    std::optional<std::regex> &expression, std::vector<ReplyPart> &reply) {
    if (text.pattern.empty())
        return "The text to look for is empty.";
    if (text.reply.empty())
        return "The reply is empty.";
    if (text.delayMs < 0 || text.delayMs > kLongestDelayMs)
        return "The delay must be from 0 to 600000 ms.";
    const std::optional<CaughtFailure> failure = catchFailure([&] {
        pattern = expandSpecialChars(text.pattern);
        reply = replyParts(text.reply);
    });
    if (failure)
        return failure->description;
    if (pattern.empty())
        return "The text to look for is empty once its tags are read.";
    int groups = 0;
    if (text.match == ReplyRuleText::Match::Expression) {
        try {
            expression.emplace(pattern, std::regex::ECMAScript);
        } catch (const std::regex_error &error) {
            return std::string("The regular expression cannot be read: ") + error.what();
        }
        groups = static_cast<int>(expression->mark_count());
    }
    const int wanted = highestGroup(reply);
    if (wanted > groups) {
        return text.match == ReplyRuleText::Match::Expression
                   ? "The reply uses \\" + std::to_string(wanted) + ", but the expression has "
                         + std::to_string(groups) + (groups == 1 ? " group." : " groups.")
                   : "The reply uses \\" + std::to_string(wanted)
                         + ", but only a regular expression has groups.";
    }
    return {};
}

} // namespace

std::optional<std::string> replyRuleProblem(const ReplyRuleText &rule) {
    std::string pattern;
    std::optional<std::regex> expression;
    std::vector<ReplyPart> reply;
    std::string problem;
    const std::optional<CaughtFailure> failure =
        catchFailure([&] { problem = prepare(rule, pattern, expression, reply); });
    if (failure)
        return failure->description;
    if (problem.empty())
        return std::nullopt;
    return problem;
}

ReplyMatcher::ReplyMatcher() = default;
ReplyMatcher::~ReplyMatcher() = default;

void ReplyMatcher::setRules(const std::vector<ReplyRuleText> &rules) {
    std::vector<std::unique_ptr<Rule>> prepared;
    std::size_t limit = kExpressionReach;
    for (const ReplyRuleText &text : rules) {
        if (!text.enabled)
            continue;
        auto rule = std::make_unique<Rule>();
        rule->text = text;
        std::string problem;
        if (!catchFailure([&] { problem = prepare(text, rule->pattern, rule->expression, rule->reply); })
            && problem.empty()) {
            // A rule kept from before keeps what it has done on this connection.
            for (const auto &old : rules_) {
                if (old && old->text == text) {
                    rule->replied = old->replied;
                    rule->matchedEnd = old->matchedEnd;
                }
            }
            // One byte before a pattern tells whether it starts a line.
            limit = std::max(limit, rule->pattern.size() + 1);
            prepared.push_back(std::move(rule));
        }
    }
    rules_ = std::move(prepared);
    tailLimit_ = limit;
}

void ReplyMatcher::connectionStarted() {
    tail_.clear();
    receivedCount_ = 0;
    for (const auto &rule : rules_) {
        rule->replied = false;
        rule->matchedEnd = 0;
    }
}

std::vector<DueReply> ReplyMatcher::arrived(std::string_view bytes) {
    std::vector<std::pair<std::size_t, DueReply>> due; // with where each match ended
    if (!rules_.empty() && !bytes.empty()) {
        std::string window;
        window.reserve(tail_.size() + bytes.size());
        window.append(tail_).append(bytes);
        for (std::size_t index = 0; index < rules_.size(); ++index)
            collect(*rules_[index], index, window, tail_.size(), due);
    }
    std::stable_sort(due.begin(), due.end(),
                     [](const auto &a, const auto &b) { return a.first < b.first; });

    receivedCount_ += bytes.size();
    if (bytes.size() >= tailLimit_) {
        tail_.assign(bytes.substr(bytes.size() - tailLimit_));
    } else {
        tail_.append(bytes);
        if (tail_.size() > tailLimit_)
            tail_.erase(0, tail_.size() - tailLimit_);
    }

    std::vector<DueReply> replies;
    replies.reserve(due.size());
    for (auto &entry : due)
        replies.push_back(std::move(entry.second));
    return replies;
}

// The rule's matches that end in the window from boundary on (the new bytes), each at most once.
void ReplyMatcher::collect(Rule &rule, std::size_t index, std::string_view window,
                           std::size_t boundary, std::vector<std::pair<std::size_t, DueReply>> &due) {
    if (rule.replied && rule.text.repeat == ReplyRuleText::Repeat::OncePerConnection)
        return;
    Search search{rule, index, window, boundary, receivedCount_ - boundary, due};
    if (rule.text.match == ReplyRuleText::Match::Expression)
        searchExpression(search);
    else
        searchText(search);
}

// Where a match may start at the earliest: not before the end of the rule's last match.
std::size_t ReplyMatcher::Search::notBefore() const {
    return rule.matchedEnd > windowStart ? static_cast<std::size_t>(rule.matchedEnd - windowStart) : 0;
}

// A match from start, its groups the whole match first: due, and whether to look for more.
bool ReplyMatcher::Search::accept(std::size_t start, const std::vector<std::string_view> &groups) {
    const std::uint64_t end = windowStart + start + groups.front().size();
    rule.matchedEnd = end;
    rule.replied = true;
    due.push_back({static_cast<std::size_t>(end), DueReply{index, rule.replyTo(groups), rule.text.delayMs}});
    return rule.text.repeat == ReplyRuleText::Repeat::EveryTime;
}

void ReplyMatcher::searchText(Search &search) {
    const std::string &pattern = search.rule.pattern;
    const std::string_view window = search.window;
    // A match must end in the new bytes.
    const std::size_t firstStart =
        search.boundary + 1 > pattern.size() ? search.boundary + 1 - pattern.size() : 0;
    std::size_t from = std::max(search.notBefore(), firstStart);
    for (std::size_t at = window.find(pattern, from); at != std::string_view::npos;
         at = window.find(pattern, from)) {
        // The tail holds the byte before any match that ends in the new bytes.
        const bool lineStart = search.windowStart + at == 0 || (at > 0 && window[at - 1] == '\n');
        if (search.rule.text.match == ReplyRuleText::Match::StartsLine && !lineStart) {
            from = at + 1;
            continue;
        }
        if (!search.accept(at, {window.substr(at, pattern.size())}))
            return;
        from = at + pattern.size();
    }
}

// An expression is searched a piece of the new bytes at a time, each with the reach before it,
// so that neither the search nor its depth grows with the arrival. "^" is the connection's
// start, "$" the end of what has arrived.
void ReplyMatcher::searchExpression(Search &search) {
    const std::string_view window = search.window;
    for (std::size_t pieceStart = search.boundary; pieceStart < window.size();
         pieceStart += kExpressionReach) {
        const std::size_t pieceEnd = std::min(window.size(), pieceStart + kExpressionReach);
        const std::size_t reachStart = pieceStart > kExpressionReach ? pieceStart - kExpressionReach : 0;
        // notBefore() moves on with each match accepted in the pieces before.
        std::size_t at = std::max(reachStart, search.notBefore());
        std::cmatch match;
        while (at < pieceEnd) {
            auto flags = at > 0 ? std::regex_constants::match_prev_avail
                                : std::regex_constants::match_default;
            if (search.windowStart + at > 0)
                flags |= std::regex_constants::match_not_bol;
            if (pieceEnd < window.size())
                flags |= std::regex_constants::match_not_eol;
            if (!std::regex_search(window.data() + at, window.data() + pieceEnd, match,
                                   *search.rule.expression, flags))
                break;
            const std::size_t start = at + static_cast<std::size_t>(match.position(0));
            const std::size_t end = start + static_cast<std::size_t>(match.length(0));
            if (end == start) { // an empty match replies to nothing
                at = start + 1;
                continue;
            }
            if (end > pieceStart) {
                std::vector<std::string_view> groups;
                for (const auto &group : match) {
                    groups.push_back(group.matched ? std::string_view(group.first,
                                                                      static_cast<std::size_t>(group.length()))
                                                   : std::string_view());
                }
                if (!search.accept(start, groups))
                    return;
            }
            at = end;
        }
    }
}

} // namespace quay
