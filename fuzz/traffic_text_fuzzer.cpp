// SPDX-License-Identifier: MIT
// The traffic model against the conversions: random arrivals and sends, time stamps between
// them, splits, option switches and clears, after which the model's text, colours and lines are
// those of converting and filtering each piece by itself (a colour per byte; only a telnet
// command goes on into the next piece of its source), and no read walks
// more than a checkpoint span.
//
// The input is a script. Each step takes one byte, its low three bits saying what happens:
//   0..3  an arrival: a length byte, then (length + 1) input bytes
//   4     an arrival of a unit repeated: a length byte, the unit (1..8 bytes), a count byte;
//         the unit repeated (count + 1) * 16 times (long runs past many checkpoints)
//         In both, bit 5 of the step byte makes the bytes sent ones (the second source), and
//         bit 6 puts a time stamp before them (on a line of its own, as the window does).
//   5     a view option switched: the whole conversation is shown afresh, in order
//   6     the options set from the step byte's high bits (Hide ANSI Codes, Hide Character
//         Codes, Show Telnet Commands), for the arrivals that follow
//   7     Clear Window
#include "core/traffic_text.h"
#include "fuzz_check.h"
#include "reference/display_text.h"
#include "reference/filters.h"
#include "reference/telnet_names.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace {

constexpr std::uint8_t kText = 1;
constexpr std::uint8_t kMarker = 2;
constexpr std::uint8_t kSentText = 3;
constexpr std::string_view kStamp = "[12:03:04.567123] ";

// What the receive pipeline and a re-render make, the plain way.
struct Reference {
    std::string text;
    std::vector<std::uint8_t> colors;
    // Each source's telnet command that goes on in its next piece (the source told by its
    // colour); only Hide Character Codes and Show Telnet Commands frame them.
    std::array<std::string, 2> unfinished;

    void append(const std::string &bytes, bool hideAnsi, bool hideCharCodes, bool showTelnet,
                std::uint8_t textColor = kText) {
        std::string &unfinishedCommand = unfinished[textColor == kSentText ? 1 : 0];
        if (!hideCharCodes && !showTelnet)
            unfinishedCommand.clear();
        const std::string source = hideAnsi ? quay::stripAnsiCodes(bytes) : bytes;
        if (!hideCharCodes && showTelnet) {
            std::vector<bool> marker;
            text += quay::convertNamed(source, unfinishedCommand, marker);
            for (const bool inMarker : marker)
                colors.push_back(inMarker ? kMarker : textColor);
            return;
        }
        const std::string shown =
            hideCharCodes ? quay::stripLowChars(source, unfinishedCommand) : quay::convertData(source);
        text += shown;
        if (hideCharCodes) {
            colors.resize(text.size(), textColor);
            return;
        }
        // A colour per byte: the marker colour for the "CHR(n)" of a byte not shown as itself,
        // the text colour for the rest (a line feed's CR LF too), whatever the text spells.
        for (const char byte : source) {
            const auto code = static_cast<unsigned char>(byte);
            if (code >= 32 && code <= 126) {
                colors.push_back(textColor);
                continue;
            }
            colors.insert(colors.end(), ("CHR(" + std::to_string(code) + ")").size(), kMarker);
            if (code == '\n')
                colors.insert(colors.end(), 2, textColor);
        }
    }
    void appendLiteral(std::string_view literal) {
        text += literal;
        colors.resize(text.size(), kMarker);
    }
    bool endsAtLineStart() const { return text.empty() || text.back() == '\r' || text.back() == '\n'; }
    void clear() {
        text.clear();
        colors.clear();
        unfinished = {};
    }
    std::int64_t size() const { return static_cast<std::int64_t>(text.size()); }
};

// One arrival or send as the session record keeps it.
struct Entry {
    quay::ByteSource source;
    std::int64_t start;
    std::int64_t length;
    bool stamped;
};

class Script {
public:
    Script(const unsigned char *data, std::size_t size) : data_(data), size_(size) {}
    bool done() const { return at_ >= size_; }
    unsigned char next() { return at_ < size_ ? data_[at_++] : 0; }
    std::string take(std::size_t count) {
        count = std::min(count, size_ - std::min(at_, size_));
        std::string bytes(reinterpret_cast<const char *>(data_ + at_), count);
        at_ += count;
        return bytes;
    }

private:
    const unsigned char *data_;
    std::size_t size_;
    std::size_t at_ = 0;
};

struct Run {
    std::int64_t start;
    std::int64_t length;
    std::uint8_t color;
};

void checkRead(const quay::TrafficText &model, const Reference &reference, std::int64_t from,
               std::int64_t count, bool colors) {
    std::string chars;
    std::vector<std::uint8_t> shownColors;
    model.read(from, from + count, chars, colors ? &shownColors : nullptr);
    FUZZ_CHECK(model.lastReadWalk() <= quay::TrafficText::kCheckpointSpan,
               "a read walked more than a checkpoint span");
    const auto start = static_cast<std::size_t>(std::clamp<std::int64_t>(from, 0, reference.size()));
    const auto end = static_cast<std::size_t>(std::clamp<std::int64_t>(from + count, 0, reference.size()));
    FUZZ_CHECK(chars == reference.text.substr(start, end > start ? end - start : 0),
               "a read differs from the conversion");
    if (colors)
        FUZZ_CHECK(std::equal(shownColors.begin(), shownColors.end(), reference.colors.begin()
                                  + static_cast<std::ptrdiff_t>(start)),
                   "a read's colours differ from the marker colouring");
}

// The whole text, its colours and its lines.
void checkWhole(const quay::TrafficText &model, const Reference &reference) {
    FUZZ_CHECK(model.length() == reference.size(), "length differs from the conversion");
    std::string whole;
    model.readInPieces(0, model.length(), [&](std::string_view piece) {
        whole.append(piece);
        return true;
    });
    FUZZ_CHECK(whole == reference.text, "the text differs from the conversion");

    std::vector<std::uint8_t> colors;
    std::int64_t next = 0;
    model.forEachRun(0, model.length(), [&](std::uint8_t color, std::int64_t start, std::int64_t count) {
        FUZZ_CHECK(start == next && count > 0, "colour runs leave a gap");
        colors.insert(colors.end(), static_cast<std::size_t>(count), color);
        next = start + count;
    });
    FUZZ_CHECK(colors == reference.colors, "colours differ from the marker colouring");

    // Where each line starts: after every LF, and after every CR not followed by a LF.
    std::vector<std::int64_t> starts{0};
    for (std::size_t i = 0; i < reference.text.size(); ++i) {
        const char c = reference.text[i];
        if (c == '\n' || (c == '\r' && (i + 1 == reference.text.size() || reference.text[i + 1] != '\n')))
            starts.push_back(static_cast<std::int64_t>(i + 1));
    }
    FUZZ_CHECK(model.lineCount() == static_cast<std::int64_t>(starts.size()), "line count differs");
    const std::size_t step = std::max<std::size_t>(1, starts.size() / 200);
    for (std::size_t line = 0; line < starts.size(); line += step) {
        FUZZ_CHECK(model.lineStart(static_cast<std::int64_t>(line)) == starts[line], "a line starts elsewhere");
        FUZZ_CHECK(model.lineAt(starts[line]) == static_cast<std::int64_t>(line),
                   "a line's first position is on another line");
        if (starts[line] > 0)
            FUZZ_CHECK(model.lineAt(starts[line] - 1) == static_cast<std::int64_t>(line) - 1,
                       "a line's last position is on another line");
    }

    const std::int64_t length = model.length();
    const std::int64_t stride = std::max<std::int64_t>(1, length / 64);
    for (std::int64_t from = 0; from <= length; from += stride)
        checkRead(model, reference, from, 100, (from / stride) % 2 == 0);
    checkRead(model, reference, length - 100, 100, true);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const unsigned char *data, std::size_t size) {
    Script script(data, size);
    quay::ByteStore received, sent;
    quay::TrafficText model;
    model.setReceivedBytes(&received);
    model.setSentBytes(&sent);
    Reference reference;
    std::vector<Entry> entries;
    bool hideAnsi = false, hideCharCodes = false, showTelnet = false;
    int arrivals = 0;
    int switches = 0;

    // A stamp on a line of its own, then the bytes [start, start + length) of their source;
    // indexed in slices of that many bytes when slice is above 0, as a View switch does it.
    auto show = [&](const Entry &entry, std::int64_t slice = 0) {
        const bool isSent = entry.source == quay::ByteSource::Sent;
        if (entry.stamped) {
            FUZZ_CHECK(model.endsAtLineStart() == reference.endsAtLineStart(),
                       "the model tells another line start");
            const std::string stamp = (model.endsAtLineStart() ? "" : "\r\n") + std::string(kStamp);
            model.appendLiteral(stamp, kMarker);
            reference.appendLiteral(stamp);
        }
        std::int64_t added = model.appendBytesInSlices(
            entry.source, entry.start, entry.length,
            {.hideAnsi = hideAnsi, .hideCharCodes = hideCharCodes, .showTelnet = showTelnet},
            isSent ? kSentText : kText,
            kMarker, slice > 0 ? slice : entry.length);
        while (model.indexing())
            added += model.indexMore(slice);
        const std::int64_t before = reference.size();
        reference.append(std::string((isSent ? sent : received)
                                         .view()
                                         .substr(static_cast<std::size_t>(entry.start),
                                                 static_cast<std::size_t>(entry.length))),
                         hideAnsi, hideCharCodes, showTelnet, isSent ? kSentText : kText);
        return added - (reference.size() - before);
    };

    auto arrive = [&](const std::string &bytes, unsigned char step) {
        if (bytes.empty())
            return;
        const bool isSent = (step & 0x20) != 0;
        quay::ByteStore &buffer = isSent ? sent : received;
        const Entry entry{isSent ? quay::ByteSource::Sent : quay::ByteSource::Received,
                          static_cast<std::int64_t>(buffer.size()),
                          static_cast<std::int64_t>(bytes.size()), (step & 0x40) != 0};
        buffer += bytes;
        entries.push_back(entry);
        FUZZ_CHECK(show(entry) == 0, "an arrival added another length");
        // What a repaint at the end reads (now and then: a read costs up to a span).
        if (++arrivals % 8 == 0 || bytes.size() > 256)
            checkRead(model, reference, model.length() - 100, 100, true);
    };

    // Tens of checkpoint spans, and still many runs a second.
    while (!script.done() && received.size() + sent.size() < (std::size_t{128} << 10)) {
        const unsigned char step = script.next();
        switch (step & 7) {
        case 4: {
            const std::string unit = script.take(1 + script.next() % 8);
            const std::size_t count = (std::size_t{script.next()} + 1) * 16;
            std::string bytes;
            for (std::size_t i = 0; i < count && !unit.empty(); ++i)
                bytes += unit;
            arrive(bytes, step);
            break;
        }
        case 5: {
            ((step & 8) ? hideAnsi : hideCharCodes) ^= true;
            model.clear();
            reference.clear();
            // As the window shows it afresh: the bytes of one source up to the next stamp or
            // the other source as one piece, in one pass or in slices.
            const std::int64_t slice = (step & 0x10) != 0 ? 1 + script.next() * 37 : 0;
            for (std::size_t at = 0; at < entries.size();) {
                Entry joined = entries[at];
                for (++at; at < entries.size() && !entries[at].stamped
                           && entries[at].source == joined.source;
                     ++at)
                    joined.length = entries[at].start + entries[at].length - joined.start;
                FUZZ_CHECK(show(joined, slice) == 0, "a re-render added another length");
            }
            // The whole check costs a walk per line probed: a few per input keep runs short.
            if (++switches <= 4) {
                checkWhole(model, reference);
            } else {
                FUZZ_CHECK(model.length() == reference.size(), "length differs from the conversion");
                checkRead(model, reference, model.length() - 100, 100, true);
            }
            break;
        }
        case 6:
            hideAnsi = (step & 8) != 0;
            hideCharCodes = (step & 16) != 0;
            showTelnet = (step & 32) != 0;
            break;
        case 7:
            received.clear();
            sent.clear();
            entries.clear();
            model.clear();
            reference.clear();
            FUZZ_CHECK(model.length() == 0 && model.lineCount() == 1, "Clear Window left text");
            break;
        default:
            arrive(script.take(std::size_t{script.next()} + 1), step);
            break;
        }
    }
    checkWhole(model, reference);
    return 0;
}
