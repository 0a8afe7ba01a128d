// SPDX-License-Identifier: MIT
#include "app/version_rule.h"

#include "core/app_version.h"
#include "core/switches.h"
#include "dialogs/message_box.h"

#include "build_settings.h"

#include <cstdio>
#include <string>

namespace quay {

// Answers requests for the version or the usage text, either in a message box or on standard
// output. The message box path stores the build's version in the shared appVersion; the printing
// path reads the build setting directly, so it can run first. Both return true when they have
// answered, and runProgram then ends with status 0.
void setAppVersion() { appVersion = settings::kVersionText; }

bool showVersionIfAsked(int argc, const char *const argv[], const QString &title) {
    // The argument text as the user typed it, quotes put back where the shell took them off.
    const std::string commandLine = commandLineFromArguments(argc, argv);
    // Done before the test, so that lines logFailure writes later carry the version even when no
    // box was asked for.
    setAppVersion();
    if (!asksForVersion(commandLine))
        return false;
    showMessage(nullptr, QString::fromLatin1(appVersion), title);
    return true;
}

bool printInfoIfAsked(int argc, const char *const argv[], const ProgramText &program) {
    const InfoOption option = infoOptionOf(argc, argv);
    if (option == InfoOption::None)
        return false;
    const std::string command = program.command;
    std::string text;
    if (option == InfoOption::Version) {
        text = std::string(program.title) + ' ' + settings::kVersionText + '\n';
    } else {
        text = "Usage: " + command + " [/VER | /VERSION] [--help] [--version]\n"
               + program.summary + "\n\n"
               + "  /VER, /VERSION  show the version text in a message box, then end\n"
                 "  --help          print this help, then end\n"
                 "  --version       print the name and version, then end\n\n"
               + "Other arguments are ignored. See " + command + "(1) for the window and its keys.\n";
    }
    std::fputs(text.c_str(), stdout);
    std::fflush(stdout);
    return true;
}

} // namespace quay
