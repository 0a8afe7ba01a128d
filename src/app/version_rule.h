// SPDX-License-Identifier: MIT
#pragma once

#include <QString>

namespace quay {

// Sets appVersion to the version text of the build: the first step of every start-up.
void setAppVersion();

// The start-up version check of both programs: sets appVersion and, when /VER or /VERSION is
// on the command line, shows the version text in a message box titled title. Returns true when it
// showed the box; the program then ends without creating its window or socket.
bool showVersionIfAsked(int argc, const char *const argv[], const QString &title);

// What --help and --version print about a program.
struct ProgramText {
    const char *command; // the executable's name: "quaystand"
    const char *title;   // "Quaystand"
    const char *summary; // one line on what it does
};

// --help or --version: prints the text asked for on standard output and returns true; the
// program then ends with status 0. Needs no display and no application object.
bool printInfoIfAsked(int argc, const char *const argv[], const ProgramText &program);

} // namespace quay
