// SPDX-License-Identifier: MIT
#include "core/tags.h"

#include "core/leading_number.h"
#include "core/telnet_names.h"

#include <array>
#include <string>
#include <string_view>

namespace quay {

namespace {

struct NamedTag {
    std::string_view name;
    std::string_view bytes;
};

using namespace std::string_view_literals;

// In the order they are replaced. None contains another and no replacement holds "<" or ">",
// so the order never changes the result; it is kept as the one documented order all the same.
constexpr std::array<NamedTag, 54> kNamedTags = {{
    {"<NUL>", "\x00"sv},  {"<SOH>", "\x01"sv},  {"<STX>", "\x02"sv},  {"<ETX>", "\x03"sv},
    {"<EOT>", "\x04"sv},  {"<ENQ>", "\x05"sv},  {"<ACK>", "\x06"sv},  {"<BEL>", "\x07"sv},
    {"<BS>", "\x08"sv},   {"<TAB>", "\x09"sv},  {"<LF>", "\x0a"sv},   {"<VT>", "\x0b"sv},
    {"<FF>", "\x0c"sv},   {"<CR>", "\x0d"sv},   {"<SO>", "\x0e"sv},   {"<SI>", "\x0f"sv},
    {"<DLE>", "\x10"sv},  {"<DC1>", "\x11"sv},  {"<DC2>", "\x12"sv},  {"<DC3>", "\x13"sv},
    {"<DC4>", "\x14"sv},  {"<NAK>", "\x15"sv},  {"<SYN>", "\x16"sv},  {"<ETB>", "\x17"sv},
    {"<CAN>", "\x18"sv},  {"<EM>", "\x19"sv},   {"<SUB>", "\x1a"sv},  {"<ESC>", "\x1b"sv},
    {"<FS>", "\x1c"sv},   {"<GS>", "\x1d"sv},   {"<RS>", "\x1e"sv},   {"<US>", "\x1f"sv},
    {"<DEL>", "\x7f"sv},
    // Telnet command bytes.
    {"<SE>", "\xf0"sv},   {"<NOP>", "\xf1"sv},  {"<DM>", "\xf2"sv},   {"<BRK>", "\xf3"sv},
    {"<IP>", "\xf4"sv},   {"<AO>", "\xf5"sv},   {"<AYT>", "\xf6"sv},  {"<EC>", "\xf7"sv},
    {"<EL>", "\xf8"sv},   {"<GA>", "\xf9"sv},   {"<SB>", "\xfa"sv},   {"<WILL>", "\xfb"sv},
    {"<WONT>", "\xfc"sv}, {"<DO>", "\xfd"sv},   {"<DONT>", "\xfe"sv}, {"<IAC>", "\xff"sv},
    {"<CRLF>", "\r\n"sv},
    // Terminal arrow keys.
    {"<UP>", "\x1b[A"sv}, {"<DOWN>", "\x1b[B"sv}, {"<LEFT>", "\x1b[D"sv}, {"<RIGHT>", "\x1b[C"sv},
}};

constexpr std::string_view kNumericTagOpen = "<CHR(";
constexpr std::string_view kNumericTagClose = ")>";
constexpr std::size_t kMaxNumericTagChars = 3;

// Replaces the first count occurrences (all when count < 1), left to right, in one pass.
std::string replaceOccurrences(const std::string &text, const std::string &find,
                               const std::string &replacement, std::int32_t count) {
    std::string out;
    out.reserve(text.size());
    std::size_t copied = 0;
    std::int32_t replaced = 0;
    for (std::size_t at = text.find(find); at != std::string::npos; at = text.find(find, copied)) {
        out.append(text, copied, at - copied);
        out += replacement;
        copied = at + find.size();
        if (count >= 1 && ++replaced == count)
            break;
    }
    out.append(text, copied, std::string::npos);
    return out;
}

std::string expandNumericTags(const std::string &text) {
    std::string out;
    out.reserve(text.size());
    std::size_t copied = 0; // text before this is in out already
    std::size_t from = 0;   // where the search for the next tag starts
    while (true) {
        const std::size_t open = text.find(kNumericTagOpen, from);
        if (open == std::string::npos)
            break;
        const std::size_t close = text.find(kNumericTagClose, open);
        if (close == std::string::npos)
            break;
        const std::size_t valueStart = open + kNumericTagOpen.size();
        const std::size_t valueChars = close - valueStart;
        if (valueChars > kMaxNumericTagChars) {
            from = close;
            continue;
        }
        const std::int32_t code = readWholeNumber(text.substr(valueStart, valueChars));
        if (!inRange(code, 0, 255)) {
            from = close;
            continue;
        }
        out.append(text, copied, open - copied);
        out += static_cast<char>(static_cast<unsigned char>(code));
        // The scan goes on behind the produced character, which is thus never read again.
        copied = close + kNumericTagClose.size();
        from = copied;
    }
    out.append(text, copied, std::string::npos);
    return out;
}

// The tag written for each byte that does not stand for itself: its name where it has one.
std::array<std::string, 256> makeTagOfByte() {
    std::array<std::string, 256> tags;
    for (int code = 0; code < 256; ++code) {
        const std::string_view name = namedTagOf(static_cast<unsigned char>(code));
        tags[static_cast<std::size_t>(code)] =
            name.empty() ? "<CHR(" + std::to_string(code) + ")>" : std::string(name);
    }
    return tags;
}

bool standsForItself(unsigned char code) {
    return (code >= 32 && code <= 126) || (code >= 160 && code != 0xAD);
}

// What one byte becomes in send-line text; rest is what follows it.
std::string_view tagTextOf(unsigned char code, std::string_view rest) {
    static const std::array<std::string, 256> tagOfByte = makeTagOfByte();
    static const std::array<std::string, 256> textOfByte = [] {
        std::array<std::string, 256> texts = tagOfByte;
        for (int code = 0; code < 256; ++code) {
            if (standsForItself(static_cast<unsigned char>(code)))
                texts[static_cast<std::size_t>(code)] = std::string(1, static_cast<char>(code));
        }
        return texts;
    }();
    const bool mayStartTag =
        code == '<' && (rest.empty() || (rest.front() >= 'A' && rest.front() <= 'Z'));
    return mayStartTag ? tagOfByte[code] : textOfByte[code];
}

// What a byte of a telnet command becomes: the commands 240..255 their named tags ("<IAC>",
// "<DO>"), a printable ASCII character itself, any other byte (an option, a number) its numeric
// tag, as the command's marker names them.
std::string_view telnetTagOf(unsigned char code, std::string_view rest) {
    static const std::array<std::string, 256> numbered = [] {
        std::array<std::string, 256> tags;
        for (int c = 0; c < 256; ++c)
            tags[static_cast<std::size_t>(c)] = "<CHR(" + std::to_string(c) + ")>";
        return tags;
    }();
    if (code >= kTelnetSubnegotiationEnd)
        return namedTagOf(code);
    if (code > ' ' && code < 127)
        return tagTextOf(code, rest);
    return numbered[code];
}

// Hands what each byte becomes to take, in order; with a frame, a telnet command's bytes as tags.
template <typename Take>
void forEachTagText(std::string_view bytes, std::string_view after, TelnetFrame *frame, Take &&take) {
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        const std::string_view rest = i + 1 < bytes.size() ? bytes.substr(i + 1) : after;
        const auto code = static_cast<unsigned char>(bytes[i]);
        const bool command = frame != nullptr && inTelnetMarker(code, *frame);
        if (frame != nullptr)
            telnetData(code, *frame);
        take(command ? telnetTagOf(code, rest) : tagTextOf(code, rest));
    }
}

} // namespace

std::string replaceText(const std::string &text, const std::string &find,
                        const std::string &replacement, std::int32_t count, bool repeat) {
    try {
        if (find.empty() || find == replacement || text.find(find) == std::string::npos)
            return text;
        if (!repeat)
            return replaceOccurrences(text, find, replacement, count);
        // A replacement that holds the find text would be found again after every pass and the
        // repetition would never end; one pass over the occurrences is all that can be done.
        if (replacement.find(find) != std::string::npos)
            return replaceOccurrences(text, find, replacement, -1);
        std::string result = replaceOccurrences(text, find, replacement, -1);
        while (result.find(find) != std::string::npos)
            result = replaceOccurrences(result, find, replacement, -1);
        return result;
    } catch (...) {
        return {};
    }
}

std::string_view namedTagOf(unsigned char byte) {
    for (const NamedTag &tag : kNamedTags) {
        if (tag.bytes.size() == 1 && static_cast<unsigned char>(tag.bytes[0]) == byte)
            return tag.name;
    }
    return {};
}

std::string expandSpecialChars(const std::string &typed) {
    std::string text = typed;
    for (const NamedTag &tag : kNamedTags) {
        if (text.find(tag.name) != std::string::npos)
            text = replaceText(text, std::string(tag.name), std::string(tag.bytes), -1, false);
    }
    return expandNumericTags(text);
}

} // namespace quay

namespace quay {

namespace {

std::string tagsOf(std::string_view bytes, std::string_view after, TelnetFrame *frame) {
    std::string out;
    out.reserve(bytes.size());
    forEachTagText(bytes, after, frame, [&](std::string_view text) { out += text; });
    return out;
}

std::size_t tagsLength(std::string_view bytes, std::string_view after, TelnetFrame *frame) {
    std::size_t length = 0;
    forEachTagText(bytes, after, frame, [&](std::string_view text) { length += text.size(); });
    return length;
}

} // namespace

std::string bytesAsTags(std::string_view bytes, std::string_view after) {
    return tagsOf(bytes, after, nullptr);
}

std::size_t tagTextLength(std::string_view bytes, std::string_view after) {
    return tagsLength(bytes, after, nullptr);
}

std::string bytesAsTags(std::string_view bytes, std::string_view after, TelnetFrame &frame) {
    return tagsOf(bytes, after, &frame);
}

std::size_t tagTextLength(std::string_view bytes, std::string_view after, TelnetFrame &frame) {
    return tagsLength(bytes, after, &frame);
}

} // namespace quay
