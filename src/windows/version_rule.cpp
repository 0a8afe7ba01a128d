// SPDX-License-Identifier: MIT
#include "windows/version_rule.h"

#include "core/app_version.h"
#include "core/switches.h"
#include "platform/message_box.h"

#include "build_settings.h"

namespace quay {

// Answers the options that end a program before it has a window, one function with a message box
// and the other with text on standard output. A true result tells the caller to stop; false lets
// the start-up go on. Each reads the arguments for itself, and of the two only the message box
// path sets appVersion.
void setAppVersion() { appVersion = settings::kVersionText; }

bool showVersionIfAsked(int argc, const char *const argv[], const QString &title) {
    // The argument text as the user typed it, quotes put back where the shell took them off.
    const std::string commandLine = commandLineFromArguments(argc, argv);
    // Comes before the question, so appVersion is set even when this returns false and the program
    // goes on to its window.
    setAppVersion();
    if (!asksForVersion(commandLine))
        return false;
    showMessage(nullptr, QString::fromLatin1(appVersion), title);
    return true;
}

} // namespace quay
