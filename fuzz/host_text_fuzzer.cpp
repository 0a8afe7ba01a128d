// SPDX-License-Identifier: MIT
// The host box's text on its way to a connection attempt in Quaydial: the spaces trimmed and
// nothing else changed, the characters no host name can hold refused (against a plain list),
// and an IPv6 address in brackets or without them connecting to that very address (against a
// plain reader of IPv6 text), however it is written.
//
// The first byte says what the rest is:
//   0  text, a byte a character (0..255), with a few bytes standing for characters that matter
//      to a host name (spaces of other kinds, line separators, halves of UTF-16 pairs)
//   1  text, two bytes a UTF-16 unit
//   2  an IPv6 address (16 bytes) and how to write it: groups in full or short, in capitals or
//      not, a run of zero groups left out, the last 32 bits as IPv4, a zone, brackets, spaces
#include "client/host_text.h"
#include "core/code_points.h"
#include "fuzz_check.h"
#include "network/host_name.h"

#include <QHostAddress>

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

namespace {

using Address = std::array<std::uint8_t, 16>;

struct Ipv6 {
    Address address{};
    QString zone;
};

// Characters that stand out in a host name, for the bytes 0xF0..0xFF of the first kind of input.
constexpr char16_t kNotable[16] = {0x00A0, 0x1680, 0x2000, 0x200A, 0x202F, 0x205F, 0x3000, 0x2028,
                                   0x2029, 0xD83D, 0xDE00, 0xDC00, 0xFEFF, 0x200B, 0x0085, 0x00AD};

// Leading and trailing U+0020 removed, every other unit as it was.
QString trimmedSpaces(const QString &text) {
    qsizetype from = 0, to = text.size();
    while (from < to && text[from] == u' ')
        ++from;
    while (to > from && text[to - 1] == u' ')
        --to;
    return text.mid(from, to - from);
}

// What no host name can hold, listed: the control characters, the spaces of every kind (the
// Unicode space separators), the line and paragraph separators, and a lone half of a pair.
bool refusedByList(char32_t c) {
    if (c < 0x20 || (c >= 0x7F && c <= 0x9F))
        return true;
    if (c >= 0xD800 && c <= 0xDFFF)
        return true;
    switch (c) {
    case 0x0020: case 0x00A0: case 0x1680: case 0x202F: case 0x205F: case 0x3000:
    case 0x2028: case 0x2029:
        return true;
    default:
        return c >= 0x2000 && c <= 0x200A;
    }
}

int hexValue(QChar c) {
    const char16_t u = c.unicode();
    if (u >= '0' && u <= '9')
        return u - '0';
    if (u >= 'a' && u <= 'f')
        return u - 'a' + 10;
    if (u >= 'A' && u <= 'F')
        return u - 'A' + 10;
    return -1;
}

// A dotted IPv4 address of four decimal numbers 0..255 without leading zeros.
std::optional<std::array<std::uint8_t, 4>> readIpv4(const QString &text) {
    const QStringList parts = text.split(u'.');
    if (parts.size() != 4)
        return std::nullopt;
    std::array<std::uint8_t, 4> bytes{};
    for (int i = 0; i < 4; ++i) {
        const QString &part = parts[i];
        if (part.isEmpty() || part.size() > 3 || (part.size() > 1 && part[0] == u'0'))
            return std::nullopt;
        int value = 0;
        for (QChar c : part) {
            if (c < u'0' || c > u'9')
                return std::nullopt;
            value = value * 10 + (c.unicode() - '0');
        }
        if (value > 255)
            return std::nullopt;
        bytes[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(value);
    }
    return bytes;
}

// Groups of one to four hex digits, the last of them perhaps a dotted IPv4 address (two groups).
std::optional<std::vector<std::uint16_t>> readGroups(const QString &text, bool last) {
    std::vector<std::uint16_t> groups;
    if (text.isEmpty())
        return groups;
    const QStringList parts = text.split(u':');
    for (qsizetype i = 0; i < parts.size(); ++i) {
        const QString &part = parts[i];
        if (last && i + 1 == parts.size() && part.contains(u'.')) {
            const auto ipv4 = readIpv4(part);
            if (!ipv4)
                return std::nullopt;
            groups.push_back(static_cast<std::uint16_t>((*ipv4)[0] << 8 | (*ipv4)[1]));
            groups.push_back(static_cast<std::uint16_t>((*ipv4)[2] << 8 | (*ipv4)[3]));
            continue;
        }
        if (part.isEmpty() || part.size() > 4)
            return std::nullopt;
        int value = 0;
        for (QChar c : part) {
            const int digit = hexValue(c);
            if (digit < 0)
                return std::nullopt;
            value = value * 16 + digit;
        }
        groups.push_back(static_cast<std::uint16_t>(value));
    }
    return groups;
}

// IPv6 text in the forms of RFC 4291 (eight groups, or fewer with one "::" for the zero groups
// left out, the last 32 bits perhaps as IPv4), with a zone of letters, digits, "." "_" "-".
std::optional<Ipv6> readIpv6(QString text) {
    Ipv6 result;
    if (const qsizetype percent = text.indexOf(u'%'); percent >= 0) {
        result.zone = text.mid(percent + 1);
        text.truncate(percent);
        if (result.zone.isEmpty())
            return std::nullopt;
        for (QChar c : std::as_const(result.zone)) {
            if (!((c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z')
                  || c == u'.' || c == u'_' || c == u'-'))
                return std::nullopt;
        }
    }
    const qsizetype gap = text.indexOf(QStringLiteral("::"));
    std::vector<std::uint16_t> groups;
    if (gap < 0) {
        const auto all = readGroups(text, true);
        if (!all || all->size() != 8)
            return std::nullopt;
        groups = *all;
    } else {
        if (text.indexOf(QStringLiteral("::"), gap + 1) >= 0)
            return std::nullopt;
        const auto head = readGroups(text.left(gap), false);
        const auto tail = readGroups(text.mid(gap + 2), true);
        if (!head || !tail || head->size() + tail->size() > 7)
            return std::nullopt;
        groups = *head;
        groups.resize(8 - tail->size(), 0);
        groups.insert(groups.end(), tail->begin(), tail->end());
    }
    for (std::size_t i = 0; i < 8; ++i) {
        result.address[2 * i] = static_cast<std::uint8_t>(groups[i] >> 8);
        result.address[2 * i + 1] = static_cast<std::uint8_t>(groups[i]);
    }
    return result;
}

Address bytesOf(const QHostAddress &address) {
    const Q_IPV6ADDR raw = address.toIPv6Address();
    Address bytes{};
    for (std::size_t i = 0; i < 16; ++i)
        bytes[i] = raw[static_cast<int>(i)];
    return bytes;
}

// The address as Qt reads it: what a connection attempt to the text is aimed at.
bool qtReadsAs(const QString &text, const Ipv6 &ipv6) {
    const QHostAddress address(text);
    return address.protocol() == QAbstractSocket::IPv6Protocol && bytesOf(address) == ipv6.address
           && address.scopeId() == ipv6.zone;
}

// What the host box's text becomes: the checks of a text of any kind. Returns what the socket
// looks up, or nothing when the text is refused.
std::optional<QString> checkHostText(const QString &text) {
    const QString host = quay::hostOfBoxText(text);
    FUZZ_CHECK(host == trimmedSpaces(text), "the host is not the box's text with only its spaces trimmed");

    // The characters, a pair one and a lone half itself, written as UTF-16 again are the host.
    const std::u32string characters = quay::codePoints(host.toStdU16String());
    std::u16string units;
    for (char32_t c : characters) {
        if (c > 0xFFFF) {
            units += static_cast<char16_t>(0xD800 + ((c - 0x10000) >> 10));
            units += static_cast<char16_t>(0xDC00 + ((c - 0x10000) & 0x3FF));
        } else {
            units += static_cast<char16_t>(c);
        }
    }
    FUZZ_CHECK(units == host.toStdU16String(), "the host's characters do not make the host again");
    bool refused = false;
    for (char32_t c : characters) {
        FUZZ_CHECK(quay::isRefusedInHostName(c) == refusedByList(c),
                   "a character is refused, or let through, otherwise than the list says");
        refused = refused || refusedByList(c);
    }
    if (host.isEmpty() || refused)
        return std::nullopt;

    const QString lookup = quay::withoutAddressBrackets(host);
    const bool bracketed = host.size() > 2 && host.startsWith(u'[') && host.endsWith(u']');
    const QString inner = bracketed ? host.mid(1, host.size() - 2) : host;
    if (const auto ipv6 = readIpv6(inner)) {
        FUZZ_CHECK(lookup == inner, "the brackets around an IPv6 address are not taken off");
        FUZZ_CHECK(qtReadsAs(lookup, *ipv6), "an IPv6 address connects to another address");
    } else if (!bracketed) {
        FUZZ_CHECK(lookup == host, "a host without brackets is changed");
    } else {
        FUZZ_CHECK(lookup == host
                       || (lookup == inner && QHostAddress(inner).protocol() == QAbstractSocket::IPv6Protocol),
                   "brackets are taken off what is no IPv6 address");
    }
    return lookup;
}

// The address written in one of the ways the input picks; reading it back must give the address.
QString written(const Address &address, unsigned how, const QString &zone) {
    std::array<std::uint16_t, 8> groups{};
    for (std::size_t i = 0; i < 8; ++i)
        groups[i] = static_cast<std::uint16_t>(address[2 * i] << 8 | address[2 * i + 1]);
    const bool capitals = (how & 1) != 0, full = (how & 2) != 0, ipv4 = (how & 4) != 0;
    const std::size_t count = ipv4 ? 6 : 8; // groups before the IPv4 part
    // The runs of zero groups, [from, to); one of them, picked by the input, is left out, perhaps
    // but for its last group.
    std::vector<std::pair<std::size_t, std::size_t>> runs;
    for (std::size_t i = 0; i < count; ++i) {
        if (groups[i] != 0)
            continue;
        std::size_t end = i;
        while (end < count && groups[end] == 0)
            ++end;
        runs.emplace_back(i, end);
        i = end;
    }
    std::size_t gapFrom = count, gapTo = count;
    if ((how & 0x20) != 0 && !runs.empty()) {
        std::tie(gapFrom, gapTo) = runs[(how >> 3) % runs.size()];
        if ((how & 0x40) != 0 && gapTo - gapFrom > 1)
            --gapTo;
    }
    QString text;
    for (std::size_t i = 0; i < count; ++i) {
        if (i == gapFrom) {
            text += QStringLiteral("::");
            i = gapTo - 1;
            continue;
        }
        if (!text.isEmpty() && !text.endsWith(u':'))
            text += u':';
        QString group = QString::number(groups[i], 16);
        if (full)
            group = group.rightJustified(4, u'0');
        text += capitals ? group.toUpper() : group;
    }
    if (ipv4) {
        if (!text.isEmpty() && !text.endsWith(u':'))
            text += u':';
        text += QStringLiteral("%1.%2.%3.%4").arg(address[12]).arg(address[13]).arg(address[14]).arg(address[15]);
    }
    if (!zone.isEmpty())
        text += u'%' + zone;
    return text;
}

void checkAddress(const unsigned char *data, std::size_t size) {
    Address address{};
    for (std::size_t i = 0; i < 16; ++i)
        address[i] = i + 1 < size ? data[i + 1] : 0;
    const unsigned how = size > 17 ? data[17] : 0;
    const unsigned wrap = size > 18 ? data[18] : 0;
    const QString zones[] = {QString(), QStringLiteral("eth0"), QStringLiteral("1"), QStringLiteral("wlp2s0.7")};
    const QString zone = zones[wrap % 4];
    const Ipv6 ipv6{address, zone};

    QString text = (how & 0x80) != 0 ? QHostAddress(address.data()).toString() + (zone.isEmpty() ? QString() : u'%' + zone)
                                     : written(address, how, zone);
    FUZZ_CHECK(readIpv6(text).has_value(), "the address as written does not read back by the plain reader");
    if ((wrap & 4) != 0)
        text = u'[' + text + u']';
    const QString spaces(static_cast<qsizetype>(wrap >> 4 & 3), u' ');
    text = spaces + text + spaces;
    const std::optional<QString> lookup = checkHostText(text);
    FUZZ_CHECK(lookup.has_value() && qtReadsAs(*lookup, ipv6), "an IPv6 address does not connect to itself");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const unsigned char *data, std::size_t size) {
    const unsigned kind = size > 0 ? data[0] % 3 : 0;
    if (kind == 2) {
        checkAddress(data, size);
        return 0;
    }
    QString text;
    if (kind == 0) {
        for (std::size_t i = 1; i < size; ++i)
            text += data[i] >= 0xF0 ? QChar(kNotable[data[i] - 0xF0]) : QChar(data[i]);
    } else {
        for (std::size_t i = 1; i + 1 < size; i += 2)
            text += QChar(static_cast<char16_t>(data[i] | data[i + 1] << 8));
    }
    checkHostText(text);
    return 0;
}
