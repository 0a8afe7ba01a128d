// SPDX-License-Identifier: MIT
#include "core/switches.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace quay {
namespace {

// Checks the command-line helpers against tables of exact inputs and outputs: splitting text into
// an array, reading one switch's value, recognising a request for the version, and joining program
// arguments into one line. Each table is walked in a loop with a trace naming the row, so one
// mismatch does not hide the rows after it. The last test chains the helpers: the line built from
// the arguments is read back for its switches, so the quotes put in while joining must be
// understood while reading.
TEST(SplitToArrayTest, NumbersPiecesFromOne) {
    struct Case {
        const char *name;
        std::string delimiter;
        std::string text;
        // The most pieces to make, the last one keeping the unsplit rest: "a b c" with 2 gives "a"
        // and "b c". Both 0 and -1 mean no limit.
        std::int32_t limit;
        // Counts pieces without the element at position 0: "a" with a minimum of 3 gives three
        // pieces in an array of four elements. A minimum below the real count cuts nothing off.
        std::int32_t minimumCount;
        std::vector<std::string> expected; // positions 1, 2, ...
    };
    const Case cases[] = {
        {"spaces", " ", "a b c", -1, 0, {"a", "b", "c"}},
        {"limit 2 keeps the rest", " ", "a b c", 2, 0, {"a", "b c"}},
        {"limit 1 keeps all", " ", "a b c", 1, 0, {"a b c"}},
        {"limit 0 means none", " ", "a b c", 0, 0, {"a", "b", "c"}},
        {"empty text with minimum 2", " ", "", -1, 2, {"", ""}},
        {"empty text still has position 1", " ", "", -1, 0, {""}},
        {"minimum pads with empty pieces", ",", "a", -1, 3, {"a", "", ""}},
        {"minimum below the count", ",", "a,b,c", -1, 2, {"a", "b", "c"}},
        {"adjacent and trailing delimiters", ",", "a,,b,", -1, 0, {"a", "", "b", ""}},
        {"leading delimiter", ",", ",a", -1, 0, {"", "a"}},
        {"empty delimiter gives the whole text", "", "a b", -1, 0, {"a b"}},
        {"exact case", "AB", "xabyABz", -1, 0, {"xaby", "z"}},
        {"two-character delimiter", " /", " /VER /X=1", -1, 0, {"", "VER", "X=1"}},
        {"delimiter absent", ",", "abc", -1, 0, {"abc"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Six old elements are more than the longest expected array, which has five, so an array
        // that was only overwritten and not shortened would fail the comparison.
        std::vector<std::string> pieces = {"stale", "stale", "stale", "stale", "stale", "stale"};
        ASSERT_TRUE(splitToArray(c.delimiter, c.text, pieces, c.limit, c.minimumCount));
        // Position 0 exists but stays empty, so that the pieces are numbered from one: "a b c"
        // becomes {"", "a", "b", "c"}.
        std::vector<std::string> expected = {""};
        expected.insert(expected.end(), c.expected.begin(), c.expected.end());
        EXPECT_EQ(pieces, expected);
    }
}

TEST(GetSwitchValueTest, ReadsTheFirstMatchingSwitch) {
    struct Case {
        const char *name;
        std::string commandLine;
        std::string switchName;
        SwitchValueOptions options;
        // Empty both for an absent switch and for a bare one read with noDefault, so the result
        // alone does not tell these two apart.
        std::string expected;
    };
    // A value starts right after an equals sign that touches the name, and runs to the next
    // switch: "/A=1 /B=2" gives "2" for /B, and "/NAME=a b" gives "a b". With a space before the
    // equals sign the switch counts as bare and reads as "1".
    const Case cases[] = {
        {"bare switch", "/VER", "/VER", {}, "1"},
        {"small letters", "/ver", "/VER", {}, "1"},
        {"mixed case", "/Version", "/VERSION", {}, "1"},
        {"name without slash, spaces around", "/VER", "  ver ", {}, "1"},
        {"value zero", "/VER=0", "/VER", {}, "0"},
        {"empty value", "/VER=", "/VER", {}, "1"},
        {"blank value", "/VER=   ", "/VER", {}, "1"},
        {"word after a space is ignored", "/VER anything", "/VER", {}, "1"},
        {"longer name does not match", "/VERBOSE", "/VER", {}, ""},
        {"longer name does not match either", "/VERSIONS", "/VERSION", {}, ""},
        {"first word without slash", "VER", "/VER", {}, "1"},
        {"first word without slash, small letters", "version", "/VERSION", {}, "1"},
        {"no space before the slash", "x/VER", "/VER", {}, ""},
        {"quoted value", "/NAME=\"a b\"", "/NAME", {}, "a b"},
        {"quoted value, first word", "/NAME=\"a b\"", "/NAME", {.firstWordOnly = true}, "a"},
        {"unclosed quote keeps the rest", "/NAME=\"a b", "/NAME", {}, "a b"},
        {"quote inside the value stays", "/NAME=x\"y\"", "/NAME", {}, "x\"y\""},
        {"value with equals signs", "/NAME=a=b", "/NAME", {}, "a=b"},
        {"bare switch, no default", "/NAME", "/NAME", {.noDefault = true}, ""},
        {"value after a space", "/NAME value", "/NAME", {}, "1"},
        {"spaced equals sign", "/NAME = value", "/NAME", {}, "1"},
        {"equals sign after a space", "/NAME =value", "/NAME", {}, "1"},
        {"space after the equals sign", "/NAME= value", "/NAME", {}, "value"},
        {"value with a space", "/NAME=a b", "/NAME", {}, "a b"},
        {"value with a space, first word", "/NAME=a b", "/NAME", {.firstWordOnly = true}, "a"},
        {"two occurrences, the first counts", "/NAME=1 /NAME=2", "/NAME", {}, "1"},
        {"later switch", "/A=1 /B=2", "/B", {}, "2"},
        {"later bare switch", "/A=1 /B", "/B", {}, "1"},
        {"surrounding spaces", "   /VER   ", "/VER", {}, "1"},
        {"tab is an ordinary character", "/VER\tx", "/VER", {}, ""},
        {"empty command line", "", "/VER", {}, ""},
        {"blank command line", "   ", "/VER", {}, ""},
        {"absent switch", "/OTHER=1", "/VER", {}, ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(getSwitchValue(c.commandLine, c.switchName, c.options),
                  c.expected);
    }
}

// Only the presence of the switch counts, not its value: "/VER=0" still asks for the version,
// although getSwitchValue reads "0" from it.
TEST(AsksForVersionTest, LooksForVerAndVersion) {
    struct Case {
        std::string commandLine;
        bool expected;
    };
    const Case cases[] = {
        {"/VER", true},        {"/VERSION", true},       {"/ver", true},
        {"/Version", true},    {"/VER=0", true},         {"/VER=", true},
        {"/VER anything", true}, {"/X /VERSION=1", true}, {"VER", true},
        {"version", true},     {"/VERBOSE", false},      {"/VERSIONS", false},
        {"x/VER", false},      {"", false},              {"/OTHER", false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.commandLine);
        EXPECT_EQ(asksForVersion(c.commandLine), c.expected);
    }
}

TEST(CommandLineFromArgumentsTest, JoinsArgumentsAfterTheProgramName) {
    struct Case {
        const char *name;
        // The vector has no closing null pointer, unlike the argv of main, so the function must
        // stop at the count it is given.
        std::vector<const char *> argv;
        std::string expected;
    };
    // A space after the first equals sign of a switch puts quotes around the value only, as in
    // /VER="a b", so the name stays readable as a switch. A space before that sign, as in "/N x=a
    // b", puts the whole argument in quotes.
    const Case cases[] = {
        {"no arguments", {"prog"}, ""},
        {"one switch", {"prog", "/VER"}, "/VER"},
        {"several", {"prog", "/A=1", "/B"}, "/A=1 /B"},
        {"argument with a space is quoted", {"prog", "a b", "c"}, "\"a b\" c"},
        {"empty argument is quoted", {"prog", "", "x"}, "\"\" x"},
        {"tab needs no quotes", {"prog", "a\tb"}, "a\tb"},
        {"quoted switch value", {"prog", "/VER=a b"}, "/VER=\"a b\""},
        {"quoted value keeps later equals signs", {"prog", "/N=a b=c"}, "/N=\"a b=c\""},
        {"space before the equals sign", {"prog", "/N x=a b"}, "\"/N x=a b\""},
        {"empty value needs no quotes", {"prog", "/VER="}, "/VER="},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(commandLineFromArguments(static_cast<int>(c.argv.size()), c.argv.data()),
                  c.expected);
    }
    // With a count of zero there is not even a program name to skip, and the null array must not
    // be read.
    EXPECT_EQ(commandLineFromArguments(0, nullptr), "");
}

TEST(CommandLineFromArgumentsTest, RebuiltLineReadsAsTyped) {
    struct Case {
        std::vector<const char *> argv;
        bool asksForVersion;
    };
    // The arguments as the shell hands them over for what the comment shows was typed.
    const Case cases[] = {
        {{"prog", "/Version"}, true},
        {{"prog", "/VER=a b"}, true},         // /VER="a b"
        {{"prog", "/x", "/VER=a b c"}, true}, // /x /VER="a b c"
        {{"prog", "x /VER"}, false},          // "x /VER": one argument, not a switch
        {{"prog", "/N=x /VER"}, false},       // /N="x /VER": the switch is inside a value
    };
    for (const Case &c : cases) {
        // The joined line is kept in a variable so that the trace can show it when a row does not
        // match.
        const std::string line =
            commandLineFromArguments(static_cast<int>(c.argv.size()), c.argv.data());
        SCOPED_TRACE(line);
        EXPECT_EQ(asksForVersion(line), c.asksForVersion);
    }
    const char *const quoted[] = {"prog", "/NAME=a b"};
    const std::string line = commandLineFromArguments(2, quoted);
    // The line is now /NAME="a b", and the quotes added by the joining are gone again from the
    // value.
    EXPECT_EQ(getSwitchValue(line, "/NAME"), "a b");
    // The first word is taken from inside the quotes, so the result is a plain "a" without a
    // leading quote mark.
    EXPECT_EQ(getSwitchValue(line, "/NAME", {.firstWordOnly = true}), "a");
}

} // namespace
} // namespace quay
