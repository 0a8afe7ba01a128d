// SPDX-License-Identifier: MIT
// The receive pipeline: from the socket's data-arrival event to coloured text in the view, and
// the re-render of everything received when a view option changes.
#include "windows/main_window.h"

#include "core/buffer_growth.h"
#include "platform/socket_control.h"
#include "platform/traffic_view.h"
#include "windows/trap.h"

#include <QAction>

#ifdef __GLIBC__
#include <malloc.h>
#endif

namespace quay {

// The view keeps no text of its own for what arrives: it makes the display text (CHR markers or
// the filters' output, the text colour and the grey markers) from the bytes in receivedBytes when it
// is painted, read or saved. Appending a piece, colouring it and its markers is one step of the
// view's. The caret goes to the end only while the reader follows the end: a reader who scrolled
// away, moved the caret or holds a selection keeps them, and the view stays where it is.
void MainWindow::receiveData() {
    if (receiving > 0)
        return;
    receiving = 1;
    const bool completed = trap(this, variant_.dataArrivalProcedure, [this] {
        const std::string chunk = socket_->getData();
        const auto rawStart = static_cast<std::int64_t>(receivedBytes.size());
        reserveFor(receivedBytes, chunk.size(), kReceivedBytesAhead);
        receivedBytes += chunk;
        recordArrival(rawStart, chunk.size());
        setBusy(true);
        trafficView->setDisplayVisible(false);
        const bool following = trafficView->isFollowing();
        const std::int64_t n = trafficView->appendReceived(
            rawStart, static_cast<std::int64_t>(chunk.size()), hideAnsiAction->isChecked(),
            hideCharCodesAction->isChecked(), kDisplayTextColor, kMarkerColor);
        if (following)
            trafficView->setSelStart(trafficView->length(), TrafficView::CaretView::KeepPlace);
        trafficView->setDisplayVisible(true);
        setBusy(false);
        shownLength += n;
    });
    if (!completed) {
        trafficView->setDisplayVisible(true);
        setBusy(false);
    }
    receiving = 0;
}

// A re-render is one piece: all of receivedBytes filtered and coloured as a whole.
void MainWindow::reRender(bool flag) {
    const bool completed = trap(this, "SwitchView", [&] {
        setBusy(true);
        trafficView->setDisplayVisible(false);
        // flag true keeps the Hide Character Codes mark; flag false toggles it.
        if (!flag)
            hideCharCodesAction->setChecked(!hideCharCodesAction->isChecked());
        trafficView->clear();
        shownLength = 0;
        const std::int64_t n = trafficView->appendReceived(
            0, static_cast<std::int64_t>(receivedBytes.size()), hideAnsiAction->isChecked(),
            hideCharCodesAction->isChecked(), kDisplayTextColor, kMarkerColor);
        trafficView->setSelStart(n);
        trafficView->setDisplayVisible(true);
        setBusy(false);
        shownLength = n;
    });
    if (!completed) {
        trafficView->setDisplayVisible(true);
        setBusy(false);
    }
}

// The view reads its received pieces from receivedBytes until it is cleared, and its clearing
// reads the old text once more to tell assistive technology what went: the view is emptied
// before the bytes are given back.
void MainWindow::clearWindow() {
    trafficView->clear();
    shownLength = 0;
    receivedBytes.clear();
    receivedBytes.shrink_to_fit();
    sessionRecord.clear();
#ifdef __GLIBC__
    // The view's indexes of a long session were freed inside the heap; hand those pages back
    // too, so that a cleared window costs what a fresh one does.
    malloc_trim(0);
#endif
}

void MainWindow::toggleHideAnsi() {
    trap(this, "mnuViewHideAnsi_Click", [this] {
        hideAnsiAction->setChecked(!hideAnsiAction->isChecked());
        reRender(true);
    });
}

void MainWindow::toggleHideCharCodes() { reRender(false); }

} // namespace quay
