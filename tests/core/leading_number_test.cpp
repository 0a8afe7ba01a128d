// SPDX-License-Identifier: MIT
#include "core/leading_number.h"

#include "core/failure.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <string>

namespace quay {
namespace {

// Reads the number at the front of a text, rounds it to a 32-bit integer, and checks two small
// predicates, one for ranges and one for typed keys. readWholeNumber gives the result of the first
// two steps in turn. Reading is lenient: text without a number gives 0 and a huge one gives
// infinity. Failure appears at the rounding step, when the value does not fit. The tests share no
// state and can run in any order.
TEST(ReadLeadingNumberTest, ReadsTheNumberATextBeginsWith) {
    struct Case {
        const char *name;
        std::string text;
        double expected;
    };
    // Spaces, tabs and line feeds are skipped even between digits, so "1 2 3" is 123, while a
    // carriage return ends the number. An exponent counts only if digits follow it: "1e+" is 1. &H
    // and &O begin hex and octal numbers, which accept no sign and do not wrap to negative:
    // &HFFFFFFFF is 4294967295, not -1.
    const Case cases[] = {
        {"empty", "", 0},
        {"no number", "abc", 0},
        {"trailing text", "23abc", 23},
        {"leading space", " 9", 9},
        {"tab inside", "2\t3", 23},
        {"line feed inside", "2\n3", 23},
        {"spaces inside", "1 2 3", 123},
        {"carriage return is no blank", "2\r3", 2},
        {"blank after sign", "- 5", -5},
        {"plus sign", "+7", 7},
        {"minus sign", "-2.5", -2.5},
        {"fraction", "3.25", 3.25},
        {"fraction without integer part", ".5", 0.5},
        {"point without fraction", "5.", 5},
        {"second point ends it", "1.2.3", 1.2},
        {"comma ends it", "1,5", 1},
        {"exponent", "1e2", 100},
        {"capital exponent", "1E2", 100},
        {"negative exponent", "25e-1", 2.5},
        {"signed exponent", "2.5E+1", 25},
        {"exponent without digits", "1e", 1},
        {"exponent sign without digits", "1e+", 1},
        {"second exponent ends it", "1e2e3", 100},
        {"no other exponent letter", "1d2", 1},
        {"point alone", ".", 0},
        {"sign alone", "-", 0},
        {"plus alone", "+", 0},
        {"hex", "&HA", 10},
        {"hex small letters", "&hff", 255},
        {"hex mixed case digits", "&HfF", 255},
        {"hex stops at non-digit", "&H1G", 1},
        {"hex stays unsigned", "&HFFFFFFFF", 4294967295.0},
        {"hex without digits", "&H", 0},
        {"octal", "&O17", 15},
        {"octal small letter", "&o17", 15},
        {"octal stops at 8", "&O178", 15},
        {"octal without digits", "&O8", 0},
        {"ampersand alone", "&", 0},
        {"unknown radix", "&X1", 0},
        {"sign before hex is no number", "-&H1", 0},
        {"blanks inside hex", "& H 1 0", 16},
        {"underflow", "1e-400", 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_DOUBLE_EQ(readLeadingNumber(c.text), c.expected);
    }
}

// The largest double is about 1.8e308. 400 nines, or 400 hex F digits (about 10^481), go beyond it
// and must become infinity rather than fail.
TEST(ReadLeadingNumberTest, HugeValuesGrowToInfinity) {
    EXPECT_EQ(readLeadingNumber("1e400"), std::numeric_limits<double>::infinity());
    EXPECT_EQ(readLeadingNumber("-1e400"), -std::numeric_limits<double>::infinity());
    EXPECT_TRUE(std::isinf(readLeadingNumber("&H" + std::string(400, 'F'))));
    EXPECT_TRUE(std::isinf(readLeadingNumber(std::string(400, '9'))));
    // Length alone does not make a number huge: 400 zeros and a 1 are still 1.
    EXPECT_DOUBLE_EQ(readLeadingNumber(std::string(400, '0') + "1"), 1);
}

TEST(RoundToInt32Test, RoundsHalvesToTheEvenNeighbour) {
    struct Case {
        double value;
        std::int32_t expected;
    };
    // An exact half goes to the even neighbour, so 2.5 gives 2 and 3.5 gives 4.
    // 0.49999999999999994 is the largest double below 0.5; rounding by adding 0.5 and cutting off
    // would turn it into 1. -2147483648.5 still fits, because its even neighbour is the minimum
    // itself.
    const Case cases[] = {
        {0.5, 0},
        {1.5, 2},
        {2.5, 2},
        {3.5, 4},
        {-0.5, 0},
        {-1.5, -2},
        {-2.5, -2},
        {-3.5, -4},
        {2.4999999, 2},
        {2.5000001, 3},
        {-2.5000001, -3},
        {0.49999999999999994, 0},
        {0, 0},
        {2147483647, 2147483647},
        {2147483647.4, 2147483647},
        {-2147483648.0, std::numeric_limits<std::int32_t>::min()},
        {-2147483648.5, std::numeric_limits<std::int32_t>::min()},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.value);
        EXPECT_EQ(roundToInt32(c.value), c.expected);
    }
}

// What counts is the rounded value: 2147483647.5 is below 2147483648 but rounds up to it. NaN
// needs care when the check is changed, since it compares false with everything and would slip
// through a test for "too small or too large".
TEST(RoundToInt32Test, FailsOutsideThe32BitRange) {
    const double values[] = {
        2147483648.0,
        2147483647.5, // rounds to 2147483648
        -2147483649.0,
        -2147483648.6,
        9e9,
        std::numeric_limits<double>::infinity(),
        -std::numeric_limits<double>::infinity(),
        std::numeric_limits<double>::quiet_NaN(),
    };
    for (double value : values) {
        SCOPED_TRACE(value);
        EXPECT_THROW(roundToInt32(value), Failure);
    }
}

TEST(ReadWholeNumberTest, ReadsAndRounds) {
    EXPECT_EQ(readWholeNumber("2.5"), 2);
    EXPECT_EQ(readWholeNumber(" 3.5 apples"), 4);
    EXPECT_EQ(readWholeNumber("&HA"), 10);
    EXPECT_EQ(readWholeNumber("2147483647"), 2147483647);
    EXPECT_EQ(readWholeNumber(""), 0);
    EXPECT_THROW(readWholeNumber("2147483648"), Failure);
    EXPECT_THROW(readWholeNumber("9e9"), Failure);
    // EXPECT_THROW has shown that this call throws a Failure; it is repeated in a try block to
    // look at the message.
    try {
        readWholeNumber("9e9");
    } catch (const Failure &failure) {
        EXPECT_STREQ(failure.what(), "Overflow");
    }
}

TEST(InRangeTest, IncludesBothEnds) {
    struct Case {
        std::int32_t value;
        std::int32_t low;
        std::int32_t high;
        bool expected;
    };
    constexpr std::int32_t kMin = std::numeric_limits<std::int32_t>::min();
    constexpr std::int32_t kMax = std::numeric_limits<std::int32_t>::max();
    // Reversed bounds hold no value and are not swapped, so 5 is not in 10..0. The rows with kMin
    // and kMax span the whole type, where a check based on high - low would overflow.
    const Case cases[] = {
        {65, 65, 90, true},   {90, 65, 90, true},      {91, 65, 90, false},
        {64, 65, 90, false},  {-1, 0, 255, false},     {256, 0, 255, false},
        {kMin, kMin, kMax, true}, {kMax, kMin, kMax, true}, {5, 10, 0, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.value << " in " << c.low << ".." << c.high);
        EXPECT_EQ(inRange(c.value, c.low, c.high), c.expected);
    }
}

TEST(IsNumericKeyTest, AllowsBackspaceDigitsAndOptionallyThePoint) {
    struct Case {
        int keyCode;
        bool withPoint;
        bool withoutPoint;
    };
    // The two policies differ for the point alone. '0' + 65536 has the same low 16 bits as '0' and
    // must be refused, so the key code has to be compared at full width, without narrowing it to a
    // character first.
    const Case cases[] = {
        {8, true, true},     {'0', true, true},   {'5', true, true},  {'9', true, true},
        {'.', true, false},  {'/', false, false}, {':', false, false}, {',', false, false},
        {'-', false, false}, {'a', false, false}, {0, false, false},  {13, false, false},
        {127, false, false}, {'0' + 65536, false, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.keyCode);
        EXPECT_EQ(isNumericKey(c.keyCode, DecimalPoint::Allowed), c.withPoint);
        EXPECT_EQ(isNumericKey(c.keyCode, DecimalPoint::Refused), c.withoutPoint);
    }
}

} // namespace
} // namespace quay
