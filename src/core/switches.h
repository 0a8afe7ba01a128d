// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace quay {

// Splits text at delimiter into pieces numbered from 1 (pieces[0] is always empty). limit < 1 means
// no limit; the list holds at least max(count, minimumCount, 1) positions after position 0.
bool splitToArray(const std::string &delimiter, const std::string &text,
                  std::vector<std::string> &pieces, std::int32_t limit, std::int32_t minimumCount);

// How getSwitchValue reads a value.
struct SwitchValueOptions {
    bool firstWordOnly = false; // only the value's text before its first space
    bool noDefault = false;     // a bare switch gives "" instead of "1"
};

// Value of the switch /name on the command line: its value, "1" for a bare switch (empty with
// noDefault), empty when absent. Never throws.
std::string getSwitchValue(const std::string &commandLine, const std::string &switchName,
                           SwitchValueOptions options = {});

// True when /VER or /VERSION is on the command line.
bool asksForVersion(const std::string &commandLine);

// The desktop's long options, which both programs answer on standard output before anything
// else, with or without a display: the first of --help and --version among the arguments.
enum class InfoOption { None, Help, Version };
InfoOption infoOptionOf(int argc, const char *const argv[]);

// The argument text after the program's name as the user typed it, rebuilt from argv: arguments
// joined by single spaces; an argument that holds a space gets back the double quotes the shell
// removed, around its value when it reads NAME=value (its first "=" before its first space), else
// around the whole argument; an empty argument is written as "".
std::string commandLineFromArguments(int argc, const char *const argv[]);

} // namespace quay
