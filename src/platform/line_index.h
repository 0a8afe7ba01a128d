#pragma once

#include "platform/buffer_growth.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace quay {

// Where each line starts. CR LF, a lone CR and a lone LF each end a line.
class LineIndex {
public:
    void clear() {
        starts_.clear();
        starts_.shrink_to_fit();
    }

    // Brings the index up to date after the text changed from `from` on. A line start at p
    // depends on the characters at p - 1 and p only, so starts before `from` stay valid.
    void update(const std::string &text, std::int64_t from) {
        starts_.erase(std::lower_bound(starts_.begin(), starts_.end(), from), starts_.end());
        const char *data = text.data();
        const std::int64_t size = static_cast<std::int64_t>(text.size());
        auto next = [&](char c, std::int64_t at) {
            const void *found = std::memchr(data + at, c, static_cast<std::size_t>(size - at));
            return found ? static_cast<const char *>(found) - data : size;
        };
        const std::int64_t begin = std::max<std::int64_t>(from - 1, 0);
        std::int64_t lf = next('\n', begin), cr = next('\r', begin);
        while (lf < size || cr < size) {
            if (lf < cr) {
                addStart(lf + 1);
                lf = next('\n', lf + 1);
            } else {
                if (cr + 1 == size || data[cr + 1] != '\n') // else the LF ends the pair
                    addStart(cr + 1);
                cr = next('\r', cr + 1);
            }
        }
    }

    std::int64_t count() const { return static_cast<std::int64_t>(starts_.size()) + 1; }
    std::int64_t start(std::int64_t line) const {
        return line == 0 ? 0 : starts_[static_cast<std::size_t>(line - 1)];
    }
    std::int64_t lineOf(std::int64_t position) const {
        return std::upper_bound(starts_.begin(), starts_.end(), position) - starts_.begin();
    }
    // End of the line's characters, before its line end.
    std::int64_t contentEnd(const std::string &text, std::int64_t line) const {
        if (line + 1 >= count())
            return static_cast<std::int64_t>(text.size());
        std::int64_t end = start(line + 1);
        if (text[static_cast<std::size_t>(end - 1)] == '\n')
            --end;
        if (end > start(line) && text[static_cast<std::size_t>(end - 1)] == '\r')
            --end;
        return end;
    }

private:
    // How far ahead the index reserves (see platform/buffer_growth.h).
    static constexpr std::size_t kLineStartsAhead = 256 * kGrowthMiB;

    // Forced inline into update's loop: left to itself the compiler calls it once per line end.
    [[gnu::always_inline]] void addStart(std::int64_t position) {
        if (starts_.size() == starts_.capacity())
            ReserveFor(starts_, 1, kLineStartsAhead);
        starts_.push_back(position);
    }

    std::vector<std::int64_t> starts_; // the position after each line end
};

} // namespace quay
