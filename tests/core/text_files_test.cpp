#include "core/text_files.h"

#include "support/append_only_file.h"
#include "support/files.h"

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include <sys/resource.h>
#include <sys/stat.h>

namespace quay {
namespace {

namespace fs = std::filesystem;

// Each test runs in its own empty working folder, so relative names are private to it.
using test::CreateFile;
using test::ReadFile;

bool FolderIsEmpty() {
    return fs::is_empty(fs::current_path());
}

std::string AllByteValues() {
    std::string text;
    for (int code = 0; code < 256; ++code)
        text += static_cast<char>(static_cast<unsigned char>(code));
    return text;
}

TEST(WriteTextFileTest, EachModeWritesWhereItShould) {
    struct Case {
        const char *name;
        std::optional<std::string> before; // nullopt: no file yet
        std::string text;
        bool noLineEnd;
        bool append;
        bool binaryMode;
        std::string after;
    };
    const std::string longer = "old content, longer than the new text\r\n";
    const Case cases[] = {
        {"print overwrite, existing", longer, "new", false, false, false, "new\r\n"},
        {"print overwrite, missing", std::nullopt, "new", false, false, false, "new\r\n"},
        {"print overwrite, no line end", longer, "new", true, false, false, "new"},
        {"print append, existing", "old\r\n", "new", false, true, false, "old\r\nnew\r\n"},
        {"print append, missing", std::nullopt, "new", false, true, false, "new\r\n"},
        {"print append, no line end", "old", "new", true, true, false, "oldnew"},
        {"binary overwrite, existing", longer, "new", false, false, true, "new\r\n"},
        {"binary overwrite, missing", std::nullopt, "new", false, false, true, "new\r\n"},
        {"binary overwrite, no line end", longer, "new", true, false, true, "new"},
        {"binary append, existing", "old", "new", false, true, true, "oldnew\r\n"},
        {"binary append, missing", std::nullopt, "new", false, true, true, "new\r\n"},
        {"binary append, no line end", "old", "new", true, true, true, "oldnew"},
        {"empty text, binary, line end", longer, "", false, false, true, "\r\n"},
        {"empty text, binary overwrite, no line end", longer, "", true, false, true, ""},
        {"empty text, binary append, no line end, missing", std::nullopt, "", true, true, true,
         ""},
        {"empty text, print overwrite, no line end", longer, "", true, false, false, ""},
    };
    int index = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = "file" + std::to_string(index++) + ".txt";
        if (c.before)
            CreateFile(path, *c.before);
        EXPECT_TRUE(WriteTextFile(path, c.text, c.noLineEnd, c.append, c.binaryMode));
        EXPECT_EQ(ReadFile(path), c.after);
    }
}

TEST(WriteTextFileTest, WritesEveryByteValueAsOneByte) {
    const std::string text = AllByteValues();
    for (bool binaryMode : {false, true}) {
        SCOPED_TRACE(binaryMode ? "binary" : "print");
        ASSERT_TRUE(WriteTextFile("bytes.bin", text, false, false, binaryMode));
        EXPECT_EQ(ReadFile("bytes.bin"), text + "\r\n");
    }
}

TEST(WriteTextFileTest, BlankPathFailsAndCreatesNothing) {
    for (const std::string path : {"", " ", "    "}) {
        for (int mode = 0; mode < 4; ++mode) {
            SCOPED_TRACE(testing::Message() << "path \"" << path << "\" mode " << mode);
            EXPECT_FALSE(WriteTextFile(path, "text", false, mode & 1, mode & 2));
        }
        EXPECT_FALSE(WriteNewFile(path, "text"));
        EXPECT_FALSE(WriteNewFile(path, ""));
    }
    EXPECT_TRUE(FolderIsEmpty());
}

TEST(WriteTextFileTest, PathIsTrimmedOfSpacesOnly) {
    EXPECT_TRUE(WriteTextFile("  out.txt  ", "x", false, false, true));
    EXPECT_EQ(ReadFile("out.txt"), "x\r\n");
    EXPECT_TRUE(WriteNewFile(" new.txt ", "y"));
    EXPECT_EQ(ReadFile("new.txt"), "y\r\n");
    EXPECT_FALSE(fs::exists("  out.txt  "));
}

TEST(WriteTextFileTest, UnwritablePathsFailWithoutThrowing) {
    fs::create_directory("folder");
    const std::string paths[] = {"folder", "missing/file.txt", std::string("a\0b", 3)};
    for (const std::string &path : paths) {
        SCOPED_TRACE(path);
        for (int mode = 0; mode < 4; ++mode)
            EXPECT_FALSE(WriteTextFile(path, "text", false, mode & 1, mode & 2));
        EXPECT_FALSE(WriteNewFile(path, "text"));
    }
    EXPECT_FALSE(fs::exists("a")) << "a path with a NUL byte must not write a shorter name";
    EXPECT_TRUE(fs::is_directory("folder"));
}

TEST(WriteTextFileTest, ContentInPiecesIsWrittenInOrder) {
    // Small pieces are gathered, large ones written through; both kinds and empty ones mixed.
    const std::string large(200 * 1024, 'L');
    const std::vector<std::string> pieces = {"a", "", std::string(70 * 1024, 's'), large, "z",
                                             large};
    std::string whole;
    for (const std::string &piece : pieces)
        whole += piece;
    for (const bool append : {false, true}) {
        SCOPED_TRACE(append ? "append" : "overwrite");
        CreateFile("pieces.txt", "old");
        std::string reason;
        EXPECT_TRUE(WriteTextFile(
            "pieces.txt",
            [&](const TextSink &sink) {
                for (const std::string &piece : pieces)
                    sink(piece);
            },
            false, append, true, reason));
        EXPECT_EQ(reason, "");
        EXPECT_EQ(ReadFile("pieces.txt"), (append ? "old" : "") + whole + "\r\n");
    }
}

TEST(WriteTextFileTest, FailedOverwriteSaysWhyAndLeavesNoPartOfTheText) {
    fs::create_directory("folder");
    ::mkfifo("pipe", 0666);
    const struct {
        const char *path;
        const char *reason;
    } cases[] = {
        {"folder", "Is a directory"},
        {"missing/file.txt", "No such file or directory"},
        {"/dev/full", "Not a regular file"},
        {"pipe", "No such device or address"}, // no reader: fails at once instead of waiting
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.path);
        std::string reason;
        EXPECT_FALSE(WriteTextFile(c.path, "text", false, false, true, reason));
        EXPECT_EQ(reason, c.reason);
    }

    // A producer that fails part way: the file is left empty, not holding half a text.
    CreateFile("half.txt", "old");
    std::string reason;
    EXPECT_FALSE(WriteTextFile(
        "half.txt",
        [](const TextSink &sink) {
            sink(std::string(100 * 1024, 'x'));
            throw std::runtime_error("The view could not be read");
        },
        false, false, true, reason));
    EXPECT_EQ(reason, "The view could not be read");
    EXPECT_EQ(ReadFile("half.txt"), "");
}

// A write that the system refuses half way, as on a full disk: the file size limit of the process
// makes write() fail with EFBIG once the file would grow past it.
TEST(WriteTextFileTest, WriteRefusedHalfWayFailsAndLeavesTheFileEmpty) {
    struct rlimit previous {};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &previous), 0);
    const auto previousSignal = std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit limited = previous;
    limited.rlim_cur = 100 * 1024;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &limited), 0);
    std::string reason;
    const bool written =
        WriteTextFile("big.txt", std::string(300 * 1024, 'b'), false, false, true, reason);
    ::setrlimit(RLIMIT_FSIZE, &previous);
    std::signal(SIGXFSZ, previousSignal);

    EXPECT_FALSE(written);
    EXPECT_EQ(reason, "File too large");
    EXPECT_EQ(ReadFile("big.txt"), "");
}

TEST(WriteTextFileTest, AppendOnlyFileCannotBeOverwrittenButTakesAppendedLines) {
    test::AppendOnlyFile file("append-only.txt", "old\r\n");
    if (!file.made())
        GTEST_SKIP() << file.whyNot();
    std::string reason;
    EXPECT_FALSE(WriteTextFile(file.path(), "new", false, false, true, reason));
    EXPECT_EQ(reason, "Operation not permitted");
    EXPECT_FALSE(WriteTextFile(file.path(), "new", false, false, false, reason));
    EXPECT_FALSE(WriteNewFile(file.path(), "new"));
    EXPECT_EQ(ReadFile(file.path()), "old\r\n");

    EXPECT_TRUE(WriteTextFile(file.path(), "more", false, true, true));
    EXPECT_EQ(ReadFile(file.path()), "old\r\nmore\r\n");
}

TEST(WriteNewFileTest, CreatesOrEmptiesTheFile) {
    EXPECT_TRUE(WriteNewFile("a.txt", "abc"));
    EXPECT_EQ(ReadFile("a.txt"), "abc\r\n");

    CreateFile("b.txt", "old content");
    EXPECT_TRUE(WriteNewFile("b.txt", ""));
    EXPECT_EQ(ReadFile("b.txt"), "");

    EXPECT_TRUE(WriteNewFile("c.txt", ""));
    EXPECT_EQ(ReadFile("c.txt"), "");

    EXPECT_TRUE(WriteNewFile("d.bin", AllByteValues()));
    EXPECT_EQ(ReadFile("d.bin"), AllByteValues() + "\r\n");
}

} // namespace
} // namespace quay
