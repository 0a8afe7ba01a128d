// SPDX-License-Identifier: MIT
#pragma once

#include "app/application.h"
#include "app/display_guard.h"
#include "app/version_rule.h"

#include "build_settings.h"

#include <QApplication>

#include <optional>

namespace quay {

// The whole life of either program: --help and --version (answered before anything else, with
// or without a display), the application, the version rule (which may end it before any window
// or socket exists), then the main window until it closes.
template <typename Window>
int runProgram(int argc, char *argv[], const char *appId, const ProgramText &text) {
    if (printInfoIfAsked(argc, argv, text))
        return 0;
    // The programs take no switches but /VER and /VERSION: the toolkit gets the program's name
    // only, so that none of its own options (-platform, -style, -reverse ...) is obeyed.
    char noName[] = "";
    int toolkitArgc = 1;
    char *toolkitArgv[] = {argc > 0 && argv[0] != nullptr ? argv[0] : noName, nullptr};
    std::optional<DisplayGuard> guard(std::in_place, text.command);
    Application app(toolkitArgc, toolkitArgv);
    guard.reset();
    const QString title = QString::fromLatin1(Window::kTitle);
    // The application's name is also the window class the desktop matches to the menu entry
    // (StartupWMClass in data/*.desktop).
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
