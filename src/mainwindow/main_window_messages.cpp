// SPDX-License-Identifier: MIT
// Sends that come from elsewhere than the send line: saved messages and automatic replies.
#include "mainwindow/main_window.h"

#include "core/failure.h"

#include <QApplication>
#include <QPushButton>

namespace quay {

void MainWindow::sendTaggedText(const QString &typed) {
    // The same rule as the send buttons': a message goes out only where a typed line would.
    if (!sendButton->isEnabled()) {
        QApplication::beep();
        return;
    }
    if (typed.isEmpty() || refusesWideCharacters(typed, QStringLiteral("The message")))
        return;
    if (const std::optional<std::string> bytes = expandSendLineTags(typed.toLatin1().toStdString()))
        sendBytes(*bytes);
}

bool MainWindow::sendBytes(const std::string &bytes) {
    const std::optional<CaughtFailure> failure = catchFailure([&] { handToSocket(bytes); });
    if (failure)
        sendFailed(failure->description);
    return !failure;
}

} // namespace quay
