// SPDX-License-Identifier: MIT
#include "network/tls_client_hello.h"

#include <gtest/gtest.h>

#include <string>

namespace quay {
namespace {

using namespace std::string_literals;

TEST(FirstBytesTest, AHandshakeRecordIsToldFromAPlainClient) {
    const struct {
        std::string bytes;
        FirstBytes kind;
    } cases[] = {
        {"", FirstBytes::TooFew},
        {"\x16"s, FirstBytes::TooFew},
        {"\x16\x03"s, FirstBytes::TooFew},
        {"\x16\x03\x01"s, FirstBytes::ClientHello},
        {"\x16\x03\x04\x00"s, FirstBytes::ClientHello},
        {"\x16\x03\x05"s, FirstBytes::Other},
        {"\x16\x02"s, FirstBytes::Other},
        {"GET / HTTP/1.1\r\n", FirstBytes::Other},
        {"\xff\xfd\x18"s, FirstBytes::Other}, // telnet's IAC DO
    };
    for (const auto &c : cases)
        EXPECT_EQ(classifyFirstBytes(c.bytes), c.kind) << hexBytes(c.bytes, 8);
}

// A ClientHello as a client builds it: record and handshake headers around the hello body.
std::string clientHello(const std::string &extensions) {
    std::string body = "\x03\x03"s + std::string(32, 'r') + "\x00"s + "\x00\x02\x13\x01"s + "\x01\x00"s;
    const auto length2 = [](std::size_t n) { return std::string{char(n >> 8), char(n & 255)}; };
    body += length2(extensions.size()) + extensions;
    const std::string handshake = "\x01\x00"s + length2(body.size()) + body;
    return "\x16\x03\x01"s + length2(handshake.size()) + handshake;
}

TEST(ClientHelloTest, SniAndAlpnAreReadAndBrokenHellosAreNot) {
    const std::string sni = "\x00\x00\x00\x0e\x00\x0c\x00\x00\x09quay.test"s;
    const std::string alpn = "\x00\x10\x00\x0b\x00\x09\x02h2\x03" "a,b\x01x"s;
    const std::string both = clientHello(sni + alpn);
    ASSERT_EQ(firstRecordLength(both), both.size());
    const auto offer = parseClientHello(both);
    ASSERT_TRUE(offer);
    EXPECT_EQ(offer->serverName, "quay.test");
    EXPECT_EQ(offer->alpn, (std::vector<std::string>{"h2", "a,b", "x"}));

    const auto none = parseClientHello(clientHello(""));
    ASSERT_TRUE(none);
    EXPECT_EQ(none->serverName, "");
    EXPECT_TRUE(none->alpn.empty());

    EXPECT_FALSE(parseClientHello(both.substr(0, both.size() - 3)));   // cut short
    EXPECT_FALSE(parseClientHello("\x17\x03\x03\x00\x00"s));           // not a handshake
    std::string serverHello = both;
    serverHello[5] = '\x02';
    EXPECT_FALSE(parseClientHello(serverHello));
    EXPECT_FALSE(firstRecordLength("\x16\x03\x01\x00"s));
}

TEST(HexBytesTest, PairsUpToTheLimitThenAnEllipsis) {
    EXPECT_EQ(hexBytes("\x16\x03\x01"s, 8), "16 03 01");
    EXPECT_EQ(hexBytes("abcdef", 3), "61 62 63 ...");
    EXPECT_EQ(hexBytes("", 3), "");
}

} // namespace
} // namespace quay
