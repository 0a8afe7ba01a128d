// SPDX-License-Identifier: MIT
#include "app/display_guard.h"

#include <QDebug>
#include <QStringList>

#include <cstdio>
#include <cstdlib>

namespace quay {

namespace {

// A message handler is a plain function: the guard's state lives here, for the one guard there is.
const char *guardedCommand = "";
QStringList heldMessages;

void watchStartUp(QtMsgType type, const QMessageLogContext &, const QString &message) {
    if (type != QtFatalMsg) {
        // The platform's own complaints come just before its fatal one; hold them.
        heldMessages.append(message);
        return;
    }
    const QByteArray display = qgetenv("DISPLAY");
    if (display.isEmpty())
        std::fprintf(stderr, "%s: no display to show the window on (DISPLAY is not set)\n",
                     guardedCommand);
    else
        std::fprintf(stderr, "%s: cannot open the display \"%s\"\n", guardedCommand,
                     display.constData());
    std::fflush(stderr);
    // Not exit(): Qt is half made, and its global objects must not be destroyed now.
    std::_Exit(1);
}

} // namespace

DisplayGuard::DisplayGuard(const char *command) {
    guardedCommand = command;
    heldMessages.clear();
    previous_ = qInstallMessageHandler(watchStartUp);
}

DisplayGuard::~DisplayGuard() {
    qInstallMessageHandler(previous_);
    for (const QString &message : std::as_const(heldMessages))
        qWarning().noquote() << message;
    heldMessages.clear();
}

} // namespace quay
