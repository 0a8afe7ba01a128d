// SPDX-License-Identifier: MIT
#include "core/error_log.h"

#include "core/clock.h"
#include "core/program_name.h"
#include "support/files.h"
#include "support/wait.h"

#include <gtest/gtest.h>

#include <clocale>
#include <filesystem>
#include <optional>
#include <string>

namespace quay {
namespace {

namespace fs = std::filesystem;

// Each test runs in its own empty working folder, so relative names are private to it.
using test::createFile;
using test::readFile;

// The weekday name follows LC_TIME; tests that check it use the C locale.
class CLocaleTime {
public:
    // setlocale with a null name only asks for the current locale. The text it returns may be
    // overwritten by the next setlocale call, so it is copied into previous_ first; the member is
    // initialised before the body switches to C.
    CLocaleTime() : previous_(std::setlocale(LC_TIME, nullptr)) { std::setlocale(LC_TIME, "C"); }
    // The locale belongs to the whole process, so it is put back in the destructor, which also
    // runs when a test returns early.
    ~CLocaleTime() { std::setlocale(LC_TIME, previous_.c_str()); }

private:
    std::string previous_;
};

// The last two fields are second 6 and weekday 1; weekdays count from Sunday as 0.
constexpr LocalTime kMonday{2015, 5, 11, 23, 19, 6, 1};

TEST(AbbreviatedWeekdayTest, NamesEachDayInTheCLocale) {
    CLocaleTime cLocale;
    const char *const names[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
    for (int day = 0; day < 7; ++day)
        EXPECT_EQ(abbreviatedWeekday(day), names[day]);
}

TEST(FormatLogLineTest, BuildsTheLineFieldByField) {
    CLocaleTime cLocale;
    struct Case {
        const char *name;
        LocalTime time;
        std::string program, procedure, version, owner, description;
        std::string expected;
    };
    // The version is the one field that keeps its outer blanks: "1.1.150511 " leaves three spaces
    // before the owner instead of two. Empty fields keep their separators, so the last row still
    // has both spaces before the v and four between it and the dash.
    const Case cases[] = {
        {"example line", kMonday, "Quaystand", "SendChars", "1.1.150511", "frmMain",
         "Permission denied",
         "Mon 2015-05-11 23:19:06 Quaystand v1.1.150511  frmMain SendChars - Permission denied"},
        {"version kept as passed", kMonday, "Quaystand", "SendChars", "1.1.150511 ", "frmMain",
         "Permission denied",
         "Mon 2015-05-11 23:19:06 Quaystand v1.1.150511   frmMain SendChars - Permission denied"},
        {"other fields trimmed", kMonday, "  Quaystand ", " SendChars ", "1.1.150511",
         "  frmMain  ", " Permission denied  ",
         "Mon 2015-05-11 23:19:06 Quaystand v1.1.150511  frmMain SendChars - Permission denied"},
        {"zero padding", LocalTime{2015, 1, 2, 3, 4, 5, 5}, "Quaydial", "P", "1", "modQuaydial",
         "D", "Fri 2015-01-02 03:04:05 Quaydial v1  modQuaydial P - D"},
        {"empty fields", LocalTime{2024, 12, 31, 0, 0, 0, 2}, "", "", "", "", "",
         "Tue 2024-12-31 00:00:00  v    - "},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The procedure is passed before the version and owner but printed after them. All five
        // texts are strings, so swapped arguments would still compile.
        EXPECT_EQ(formatLogLine(c.time, c.program, c.procedure, c.version, c.owner,
                                c.description),
                  c.expected);
    }
}

// Ties the test to the name of its executable. The log lines expected further down contain
// core_tests too, so renaming the target means changing them as well.
TEST(ProgramNameTest, IsTheExecutableNameWithoutFolder) {
    EXPECT_EQ(programName(), "core_tests");
}

TEST(ClockTest, TestClockReplacesAndRestoresTheSystemClock) {
    setClockForTesting([] { return kMonday; });
    EXPECT_EQ(localTimeNow().year, 2015);
    EXPECT_EQ(localTimeNow().second, 6);
    // An empty function brings the system clock back. From here on the values are real, so they
    // can be checked only against ranges.
    setClockForTesting({});
    const LocalTime now = localTimeNow();
    EXPECT_GE(now.year, 2024);
    EXPECT_TRUE(now.month >= 1 && now.month <= 12);
    EXPECT_TRUE(now.day >= 1 && now.day <= 31);
    EXPECT_TRUE(now.weekday >= 0 && now.weekday <= 6);
}

// The replaced clock is global, so TearDown restores it before another test can see it. The locale
// member lives as long as the fixture object, which puts the C locale in force before SetUp and
// keeps it until after TearDown.
class LogErrorTest : public testing::Test {
protected:
    void SetUp() override { setClockForTesting([] { return kMonday; }); }
    void TearDown() override { setClockForTesting({}); }

    CLocaleTime cLocale_;
};

// A name of blanks counts as no name, just like an empty one, so both calls reach the same file
// and the second has to append.
TEST_F(LogErrorTest, BlankLogNameAppendsLinesToTheDefaultLog) {
    EXPECT_TRUE(logError("SendChars", "1.1.150511", "frmMain", "Permission denied", "  "));
    EXPECT_TRUE(logError(" SwitchView", "1.1.150511", "frmMain ", "Out of memory ", ""));
    EXPECT_EQ(test::readErrorLog(),
              "Mon 2015-05-11 23:19:06 core_tests v1.1.150511  frmMain SendChars - Permission "
              "denied\r\n"
              "Mon 2015-05-11 23:19:06 core_tests v1.1.150511  frmMain SwitchView - Out of "
              "memory\r\n");
}

TEST_F(LogErrorTest, KeepsOldLinesAndUsesTheTrimmedName) {
    createFile(kErrorLogName, "earlier line\r\n");
    EXPECT_TRUE(logError("P", "1", "frmMain", "D", kErrorLogName));
    EXPECT_EQ(test::readErrorLog(), "earlier line\r\nMon 2015-05-11 23:19:06 core_tests v1  "
                                    "frmMain P - D\r\n");

    // The blanks around the name are dropped before the file is opened; otherwise readFile would
    // not find other.log.
    EXPECT_TRUE(logError("P", "1", "frmMain", "D", " other.log "));
    EXPECT_EQ(readFile("other.log"), "Mon 2015-05-11 23:19:06 core_tests v1  frmMain P - D\r\n");
}

// Provokes failure in two ways: a folder occupies the default log's name, and then the path leads
// into a folder that does not exist. The caller learns of both from the return value, not from an
// exception.
TEST_F(LogErrorTest, UnwritableLogReturnsFalseWithoutThrowing) {
    fs::create_directory(kErrorLogName);
    // Starts as true so that the false expected below has to come from the call.
    bool written = true;
    EXPECT_NO_THROW(written = logError("P", "1", "frmMain", "D", ""));
    EXPECT_FALSE(written);
    EXPECT_NO_THROW(written = logError("P", "1", "frmMain", "D", "missing/log.txt"));
    EXPECT_FALSE(written);
}

} // namespace
} // namespace quay
