// SPDX-License-Identifier: MIT
// View > Show Sent Data and Show Times: the view as the whole conversation, both directions in
// the order of the session record, each piece after its time stamp; and the record's steps.
#include "mainwindow/main_window.h"

#include "app/trap.h"
#include "core/failure.h"
#include "dialogs/message_box.h"
#include "mainwindow/socket_feed.h"
#include "view/traffic_view.h"

#include <QAction>

#include <optional>

namespace quay {

// Sends are kept in the conversation only while they are shown: gathered from the record when
// the option goes on (a sent file that has changed or gone since fails, and nothing changes),
// given back when it goes off.
void MainWindow::toggleShowSentData() {
    const bool on = !showSentDataAction->isChecked();
    if (on) {
        const std::optional<CaughtFailure> failure =
            catchFailure([&] { conversation_.keepSentBytes(); });
        if (failure) {
            logFailure(objectName().toStdString(), "mnuViewShowSentData_Click", failure->description);
            showMessage(this,
                        QStringLiteral("%1, so the sent data cannot be shown. The view stays as it was.")
                            .arg(QString::fromStdString(failure->description)),
                        variant_.title, QMessageBox::Warning);
            return;
        }
    }
    trap(this, "mnuViewShowSentData_Click", [&] {
        // The view reads its sent pieces from the conversation's sent bytes until it is emptied.
        trafficView->clear();
        if (!on)
            conversation_.dropSentBytes();
        showSentDataAction->setChecked(on);
        reRender(CharCodesMark::Keep);
    });
}

void MainWindow::toggleShowTimes() {
    trap(this, "mnuViewShowTimes_Click", [this] {
        showTimesAction->setChecked(!showTimesAction->isChecked());
        reRender(CharCodesMark::Keep);
    });
}

// The ends are read from the socket while it is connected: the capture needs them after it ends.
void MainWindow::noteSessionEndpoints() { feed_->noteEndpoints(); }

// Recorded as sent once the system takes the bytes (see SocketFeed).
void MainWindow::recordSend(std::string_view bytes) {
    noteSessionEndpoints();
    conversation_.queueSent(bytes);
}

} // namespace quay
