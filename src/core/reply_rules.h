// SPDX-License-Identifier: MIT
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace quay {

// A rule of automatic replies as the user writes it: both texts are send-line text with tags.
struct ReplyRuleText {
    enum class Match { Contains, StartsLine, Expression };
    enum class Repeat { OncePerConnection, EveryTime };

    bool enabled = true;
    Match match = Match::Contains;
    std::string pattern; // what the received bytes must hold
    std::string reply;   // what goes back; \1 to \9 stand for the expression's groups, \0 for all
    Repeat repeat = Repeat::OncePerConnection;
    int delayMs = 0;

    bool operator==(const ReplyRuleText &) const = default;
};

// A reply that is due: these bytes, after this delay.
struct DueReply {
    std::size_t rule = 0; // index of the rule that matched
    std::string bytes;
    int delayMs = 0;

    bool operator==(const DueReply &) const = default;
};

// What is wrong with a rule, in a sentence for the user; nothing when the rule can be used.
// Throws nothing.
std::optional<std::string> replyRuleProblem(const ReplyRuleText &rule);

// Watches the received bytes of a connection, an arrival at a time, and says which replies the
// rules call for. It keeps a bounded tail of what arrived before, so that a match spanning
// arrivals counts, and looks at each byte a bounded number of times: an arrival is searched
// together with the tail only, never with everything received. A match counts once, when the
// arrival that completes it comes; a rule that replies every time replies to each match.
// "Starts a line" matches at the connection's first byte or right after a line feed. An
// expression matches at most kExpressionReach bytes (a longer match is not seen); in it "^" is
// the connection's start and "$" the end of what has arrived.
class ReplyMatcher {
public:
    static constexpr std::size_t kExpressionReach = 4096;

    ReplyMatcher();
    ~ReplyMatcher();
    ReplyMatcher(const ReplyMatcher &) = delete;
    ReplyMatcher &operator=(const ReplyMatcher &) = delete;

    // The rules from now on; a rule that is off or has a problem never replies. The connection
    // goes on: what arrived before still counts for a match spanning into the next arrival.
    void setRules(const std::vector<ReplyRuleText> &rules);
    // A new connection: nothing received yet, and every rule may reply once again.
    void connectionStarted();
    // Bytes arrived: the replies they call for, in the order of their matches' ends (rules in
    // their order where two end at the same byte).
    std::vector<DueReply> arrived(std::string_view bytes);

private:
    struct Rule;
    // One rule's search of one arrival: the window is the tail followed by the arrival, which
    // starts at boundary; windowStart counts the window's first byte from the connection's start.
    struct Search {
        Rule &rule;
        std::size_t index;
        std::string_view window;
        std::size_t boundary;
        std::uint64_t windowStart;
        std::vector<std::pair<std::size_t, DueReply>> &due; // with where each match ended

        std::size_t notBefore() const;
        bool accept(std::size_t start, const std::vector<std::string_view> &groups);
    };
    void collect(Rule &rule, std::size_t index, std::string_view window, std::size_t boundary,
                 std::vector<std::pair<std::size_t, DueReply>> &due);
    static void searchText(Search &search);
    static void searchExpression(Search &search);

    std::vector<std::unique_ptr<Rule>> rules_;
    std::string tail_;            // the last bytes received, at most tailLimit_
    std::size_t tailLimit_ = 0;
    std::uint64_t receivedCount_ = 0; // bytes received on this connection before the tail's end
};

} // namespace quay
