#include "windows/version_rule.h"

#include "core/app_version.h"
#include "core/switches.h"
#include "platform/message_box.h"

#include "build_settings.h"

namespace quay {

bool ShowVersionIfAsked(int argc, const char *const argv[], const QString &title) {
    // The argument text is rebuilt from argv: the arguments joined by single spaces, each one that
    // holds a space or is empty wrapped in double quotes.
    const std::string commandLine = CommandLineFromArguments(argc, argv);
    strAppVersion = settings::kVersionText;
    if (!AsksForVersion(commandLine))
        return false;
    ShowMessage(nullptr, QString::fromLatin1(strAppVersion), title);
    return true;
}

} // namespace quay
