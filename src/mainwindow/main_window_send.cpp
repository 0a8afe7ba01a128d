// SPDX-License-Identifier: MIT
// The send line and its two buttons.
#include "mainwindow/main_window.h"

#include "app/trap.h"
#include "core/code_points.h"
#include "core/tags.h"
#include "dialogs/message_box.h"
#include "mainwindow/paced_writer.h"
#include "network/socket_control.h"

#include <QAction>
#include <QComboBox>

namespace quay {

void MainWindow::send() { sendTypedLine(LineEnd::Omit); }

void MainWindow::sendWithCrLf() { sendTypedLine(LineEnd::Add); }

std::optional<std::string> MainWindow::expandSendLineTags(const std::string &typed) {
    std::optional<std::string> expanded;
    trap(this, "ParseSpecialChars", [&] { expanded = expandSpecialChars(typed); });
    return expanded;
}

void MainWindow::sendTypedLine(LineEnd lineEnd) {
    const QString typed = sendLine->currentText();
    if (typed.isEmpty() && lineEnd == LineEnd::Omit) {
        sendLine->setFocus();
        return;
    }
    if (refusesWideCharacters(typed, QStringLiteral("The send line"))) {
        sendLine->setFocus();
        return;
    }

    const std::optional<CaughtFailure> failure = catchFailure([&] {
        sendLine->insertItem(0, typed);
        sendLine->setEditText(typed);
        std::optional<std::string> bytes = expandSendLineTags(typed.toLatin1().toStdString());
        // A failed expansion sends nothing and keeps the line for another try.
        if (!bytes) {
            sendLine->setFocus();
            return;
        }
        if (lineEnd == LineEnd::Add)
            bytes->append(enterLineEnding_);
        handToSocket(*bytes);
        // The line is cleared before the event loop turns again: keys typed during the send wait
        // in its queue, and act on the next line, not on this one again.
        sendLine->setFocus();
        sendLine->setEditText(QString());
    });
    if (failure)
        sendFailed(failure->description);
}

// One byte per character: a character beyond Latin-1 has no byte to stand for it. It is named as
// typed: a character beyond U+FFFF is one, not two UTF-16 halves.
bool MainWindow::refusesWideCharacters(const QString &typed, const QString &holder) {
    for (const char32_t c : codePoints(typed.toStdU16String())) {
        if (c > 0xFF) {
            const QString code = QString::fromStdString(codePointName(c));
            showMessage(this,
                        QStringLiteral("%1 holds the character %2, which is no single byte, so "
                                       "nothing was sent. Any byte can be typed as a <CHR(n)> "
                                       "tag, for example <CHR(200)>.")
                            .arg(holder, code),
                        variant_.title, QMessageBox::Warning);
            return true;
        }
    }
    return false;
}

// Every send goes out here, at the pace set, and into the record as the system takes it.
void MainWindow::handToSocket(const std::string &bytes) { pacedWriter_->write(bytes); }

bool MainWindow::sendText(const std::string &typed, LineEnd lineEnd) {
    std::optional<std::string> bytes = expandSendLineTags(typed);
    if (!bytes)
        return false;
    if (lineEnd == LineEnd::Add)
        bytes->append(enterLineEnding_);
    return sendBytes(*bytes);
}

} // namespace quay
