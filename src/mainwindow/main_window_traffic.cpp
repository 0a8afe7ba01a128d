// SPDX-License-Identifier: MIT
// The window's conversation: wired to the socket (SocketFeed) and to the view
// (ConversationDisplay), cleared by View > Clear Window, and shown anew when a View option
// changes.
#include "mainwindow/main_window.h"

#include "app/trap.h"
#include "dialogs/message_box.h"
#include "mainwindow/find_box.h"
#include "mainwindow/socket_feed.h"
#include "view/traffic_view.h"

#include <QAction>

namespace quay {

void MainWindow::wireConversation() {
    // The display first: it is the observer that can refuse an arrival for want of memory.
    display_ = std::make_unique<ConversationDisplay>(conversation_, *trafficView,
                                                     [this] { return shownOptions(); }, *this);
    feed_ = std::make_unique<SocketFeed>(*socket_, conversation_, *this,
                                         variant_.dataArrivalProcedure);
    connect(feed_.get(), &SocketFeed::memoryRanOut, this, [this] { tellMemoryRanOut(); },
            Qt::QueuedConnection);
    // While the view is being rebuilt, a Find chosen meanwhile waits for the whole new text.
    connect(display_.get(), &ConversationDisplay::rebuildStarted, this, [this] {
        findBox->setTextBeingRebuilt(true);
        setBusy(true);
    });
    connect(display_.get(), &ConversationDisplay::rebuildEnded, this, [this](bool finished) {
        setBusy(false);
        findBox->setTextBeingRebuilt(false);
        emit reRenderEnded(finished);
    });
}

void MainWindow::tellMemoryRanOut() {
    showMessage(this,
                QStringLiteral("There is no memory left for more received data, so %1 has "
                               "stopped reading from the connection. Nothing is lost: the peer "
                               "waits until you make room.\n\nSave the window's text with File > "
                               "Save..., then choose View > Clear Window to read on.")
                    .arg(variant_.title),
                variant_.title, QMessageBox::Warning);
}

ShowOptions MainWindow::shownOptions() const {
    return {.filters = {.hideAnsi = hideAnsiAction->isChecked(),
                        .hideCharCodes = hideCharCodesAction->isChecked()},
            .parts = {.sends = showSentDataAction->isChecked(),
                      .times = showTimesAction->isChecked()}};
}

bool MainWindow::reRendering() const { return display_->reRendering(); }

// A re-render shows everything received anew as the options say (ConversationDisplay), in
// slices between turns of the event loop; small data is shown within the first slice.
void MainWindow::reRender(CharCodesMark mark) {
    const bool completed = trap(this, "SwitchView", [&] {
        if (mark == CharCodesMark::Toggle)
            hideCharCodesAction->setChecked(!hideCharCodesAction->isChecked());
        display_->reRender();
    });
    if (!completed)
        display_->endReRender();
}

void MainWindow::clearWindow() { conversation_.clear(); }

void MainWindow::toggleHideAnsi() {
    trap(this, "mnuViewHideAnsi_Click", [this] {
        hideAnsiAction->setChecked(!hideAnsiAction->isChecked());
        reRender(CharCodesMark::Keep);
    });
}

void MainWindow::toggleHideCharCodes() { reRender(CharCodesMark::Toggle); }

} // namespace quay
