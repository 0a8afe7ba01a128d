// SPDX-License-Identifier: MIT
// The host box's text on its way to a connection attempt: the spaces around it trimmed, the
// characters no host name can hold found, and the brackets around an IPv6 address taken off.
#include "client/host_text.h"
#include "network/host_name.h"

#include <gtest/gtest.h>

namespace quay {
namespace {

TEST(HostTextTest, OnlyTheSpacesAroundTheHostAreTrimmed) {
    const struct {
        const char *name;
        QString box, host;
    } cases[] = {
        {"a name", QStringLiteral("localhost"), QStringLiteral("localhost")},
        {"spaces around", QStringLiteral("  localhost   "), QStringLiteral("localhost")},
        {"a space inside stays", QStringLiteral(" local host "), QStringLiteral("local host")},
        {"a tab stays", QStringLiteral("\tlocalhost \t"), QStringLiteral("\tlocalhost \t")},
        {"other spaces stay", QStringLiteral("\u3000localhost\u00A0"), QStringLiteral("\u3000localhost\u00A0")},
        {"only spaces", QStringLiteral("   "), QString()},
        {"an IPv6 address in brackets", QStringLiteral(" [::1] "), QStringLiteral("[::1]")},
        {"letters of another script", QStringLiteral(" b\u00FCcher.example \u65E5\u672C "),
         QStringLiteral("b\u00FCcher.example \u65E5\u672C")},
        // Pasted text can hold half of a UTF-16 pair; it must reach the socket as it is, which
        // then names it, not as a replacement character that a lookup fails to find.
        {"half of a pair", QStringLiteral(" host") + QChar(0xD83D) + u' ', QStringLiteral("host") + QChar(0xD83D)},
        {"a pair and a lone low half", QStringLiteral("\U0001F600") + QChar(0xDE00),
         QStringLiteral("\U0001F600") + QChar(0xDE00)},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(hostOfBoxText(c.box), c.host);
    }
}

TEST(HostTextTest, BracketsComeOffAnIPv6AddressOnly) {
    const struct {
        QString host, lookedUp;
    } cases[] = {
        {QStringLiteral("[::1]"), QStringLiteral("::1")},
        {QStringLiteral("::1"), QStringLiteral("::1")},
        {QStringLiteral("[2001:db8::8:800:200c:417a]"), QStringLiteral("2001:db8::8:800:200c:417a")},
        {QStringLiteral("[::ffff:192.0.2.1]"), QStringLiteral("::ffff:192.0.2.1")},
        {QStringLiteral("[fe80::1%eth0]"), QStringLiteral("fe80::1%eth0")},
        {QStringLiteral("[192.0.2.1]"), QStringLiteral("[192.0.2.1]")},
        {QStringLiteral("[localhost]"), QStringLiteral("[localhost]")},
        {QStringLiteral("[::1]:23"), QStringLiteral("[::1]:23")},
        {QStringLiteral("[::1"), QStringLiteral("[::1")},
        {QStringLiteral("[]"), QStringLiteral("[]")},
        {QStringLiteral("[[::1]]"), QStringLiteral("[[::1]]")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.host.toStdString());
        EXPECT_EQ(withoutAddressBrackets(c.host), c.lookedUp);
    }
}

TEST(HostTextTest, ControlsSpacesAndLoneHalvesOfPairsAreRefused) {
    const struct {
        char32_t c;
        bool refused;
    } cases[] = {
        {U'a', false},    {U'-', false},    {U'.', false},    {U'\u00FC', false}, {U'\u65E5', false},
        {U'\U0001F600', false}, {U'\u00AD', false}, {U'\u200B', false}, {U'\uFFFD', false},
        {U'\0', true},    {U'\t', true},    {U'\x1F', true},  {U'\x7F', true},    {U'\u0085', true},
        {U'\u009F', true}, {U' ', true},    {U'\u00A0', true}, {U'\u2000', true},   {U'\u200A', true},
        {U'\u3000', true}, {U'\u2028', true}, {U'\u2029', true}, {0xD800, true},     {0xDFFF, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(static_cast<unsigned>(c.c));
        EXPECT_EQ(isRefusedInHostName(c.c), c.refused);
    }
}

} // namespace
} // namespace quay
