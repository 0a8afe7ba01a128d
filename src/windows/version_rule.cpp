#include "windows/version_rule.h"

#include "core/app_version.h"
#include "core/switches.h"
#include "platform/message_box.h"

#include "build_settings.h"

namespace quay {

void SetAppVersion() { strAppVersion = settings::kVersionText; }

bool ShowVersionIfAsked(int argc, const char *const argv[], const QString &title) {
    // The argument text as the user typed it, quotes put back where the shell took them off.
    const std::string commandLine = CommandLineFromArguments(argc, argv);
    SetAppVersion();
    if (!AsksForVersion(commandLine))
        return false;
    ShowMessage(nullptr, QString::fromLatin1(strAppVersion), title);
    return true;
}

} // namespace quay
