// SPDX-License-Identifier: MIT
#pragma once

#include "windows/version_rule.h"

#include "build_settings.h"

#include <QApplication>

namespace quay {

// The whole life of either program: the application, the version rule (which may end it before
// any window or socket exists), then the main window until it closes.
template <typename Window>
int runProgram(int argc, char *argv[], const char *appId) {
    // The programs take no switches but /VER and /VERSION: the toolkit gets the program's name
    // only, so that none of its own options (-platform, -style, -reverse ...) is obeyed.
    char noName[] = "";
    int toolkitArgc = 1;
    char *toolkitArgv[] = {argc > 0 && argv[0] != nullptr ? argv[0] : noName, nullptr};
    QApplication app(toolkitArgc, toolkitArgv);
    const QString title = QString::fromLatin1(Window::kTitle);
    QApplication::setApplicationName(title);
    QApplication::setApplicationVersion(QString::fromLatin1(settings::kVersionText));
    // The window tells the desktop which menu entry (<appId>.desktop) it belongs to.
    QApplication::setDesktopFileName(QString::fromLatin1(appId));

    if (showVersionIfAsked(argc, argv, title))
        return 0;

    Window window;
    window.show();
    return app.exec();
}

} // namespace quay
