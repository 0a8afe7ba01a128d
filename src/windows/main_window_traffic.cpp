// SPDX-License-Identifier: MIT
// The receive pipeline: from the socket's data-arrival event to coloured text in the view, and
// the re-render of everything received when a view option changes.
#include "windows/main_window.h"

#include "core/buffer_growth.h"
#include "platform/message_box.h"
#include "platform/socket_control.h"
#include "platform/traffic_view.h"
#include "windows/trap.h"

#include <QAction>
#include <QTimer>

#include <algorithm>
#include <new>
#include <utility>

#ifdef __GLIBC__
#include <malloc.h>
#endif

namespace quay {

// The view keeps no text of its own for what arrives: it makes the display text (CHR markers or
// the filters' output, the text colour and the grey markers) from the bytes in receivedBytes when it
// is painted, read or saved. Appending a piece, colouring it and its markers is one step of the
// view's. The caret goes to the end only while the reader follows the end: a reader who scrolled
// away, moved the caret or holds a selection keeps them, and the view stays where it is.
// The socket's bytes are read straight onto the end of receivedBytes, whose room is made first.
// When memory runs out, the chunk is neither taken in nor thrown away: see holdBack.
void MainWindow::receiveData() {
    if (receiving > 0 || readingPaused_)
        return;
    receiving = 1;
    const bool completed = trap(this, variant_.dataArrivalProcedure, [this] {
        const auto rawStart = static_cast<std::int64_t>(receivedBytes.size());
        try {
            fetchInto(receivedBytes);
        } catch (const std::bad_alloc &) {
            holdBack(); // nothing was fetched: the bytes wait in the socket
            return;
        }
        const std::int64_t arrivalTime = SessionRecord::nowMicros();
        const auto chunkSize = receivedBytes.size() - static_cast<std::size_t>(rawStart);
        std::int64_t n = 0;
        bool following = false;
        try {
            setBusy(true);
            trafficView->setDisplayVisible(false);
            following = trafficView->isFollowing();
            n = showArrival(rawStart, static_cast<std::int64_t>(chunkSize), arrivalTime);
        } catch (const std::bad_alloc &) {
            // The view is as it was; the chunk waits aside, in room kept for it, and the store
            // drops it (shrinking allocates nothing).
            heldBack_.assign(receivedBytes, static_cast<std::size_t>(rawStart));
            receivedBytes.resize(static_cast<std::size_t>(rawStart));
            trafficView->setDisplayVisible(true);
            setBusy(false);
            holdBack();
            return;
        }
        recordArrival(rawStart, chunkSize, arrivalTime);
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

// Appends the chunk to the bytes: a chunk held back, or every byte the socket holds, read into
// their place. Throws std::bad_alloc with nothing fetched when there is no room for them.
void MainWindow::fetchInto(std::string &bytes) {
    const std::size_t size = bytes.size();
    const std::size_t count = heldBack_.empty() ? static_cast<std::size_t>(socket_->bytesAvailable())
                                                : heldBack_.size();
    if (size + count > bytes.capacity()) {
        pagesAhead_.cancel(); // the bytes move
        reserveFor(bytes, count, kReceivedBytesAhead);
    }
    if (!heldBack_.empty()) {
        bytes += heldBack_;
        heldBack_.clear(); // keeps its room for the next time memory runs out
    } else {
        bytes.resize(size + count);
        bytes.resize(size + socket_->read(bytes.data() + size, count));
    }
    // Past a mebibyte the bytes have room reserved far ahead (see buffer_growth.h): the pages
    // for what a flood brings next are made present meanwhile, a small share of what is held.
    if (bytes.capacity() >= kGrowthMiB) {
        const std::size_t ahead = std::min(bytes.size() / 256, bytes.capacity() - bytes.size());
        pagesAhead_.request(bytes.data() + bytes.size(), bytes.data() + bytes.size() + ahead);
    }
}

// Memory ran out while a chunk was taken in. The chunk is kept aside (or left in the socket) and
// the socket stops reading, so that TCP holds the peer back and nothing it sends is lost; the
// user is told once what to do (save, then Clear Window), and the log gets one line for the
// event, not one per arrival. Clear Window gives the memory back and reads on, the held chunk
// first.
void MainWindow::holdBack() {
    if (readingPaused_)
        return;
    readingPaused_ = true;
    socket_->setReadingPaused(true);
    logFailure(objectName().toStdString(), variant_.dataArrivalProcedure,
               "Out of memory: the received data cannot grow; reading from the connection has "
               "stopped until View > Clear Window");
    QTimer::singleShot(0, this, [this] {
        showMessage(this,
                    QStringLiteral("There is no memory left for more received data, so %1 has "
                                   "stopped reading from the connection. Nothing is lost: the peer "
                                   "waits until you make room.\n\nSave the window's text with File > "
                                   "Save..., then choose View > Clear Window to read on.")
                        .arg(variant_.title),
                    variant_.title, QMessageBox::Warning);
    });
}

void MainWindow::readOn() {
    if (!readingPaused_)
        return;
    readingPaused_ = false;
    if (!heldBack_.empty())
        receiveData(); // the held chunk comes before anything the socket still has
    if (!readingPaused_)
        socket_->setReadingPaused(false);
}

DisplayFilters MainWindow::shownFilters() const {
    return {.hideAnsi = hideAnsiAction->isChecked(),
            .hideCharCodes = hideCharCodesAction->isChecked()};
}

// A re-render is one piece: all of receivedBytes filtered and coloured as a whole; with sent data
// or times shown, the conversation from the record (showConversation).
void MainWindow::reRender(CharCodesMark mark) {
    const bool completed = trap(this, "SwitchView", [&] {
        setBusy(true);
        trafficView->setDisplayVisible(false);
        if (mark == CharCodesMark::Toggle)
            hideCharCodesAction->setChecked(!hideCharCodesAction->isChecked());
        trafficView->clear();
        shownLength = 0;
        const std::int64_t n = showSentDataAction->isChecked() || showTimesAction->isChecked()
            ? showConversation()
            : trafficView->appendReceived(0, static_cast<std::int64_t>(receivedBytes.size()),
                                          shownFilters(), kDisplayTextColor, kMarkerColor);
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
    pagesAhead_.cancel();
    receivedBytes.clear();
    receivedBytes.shrink_to_fit();
    sentBytes.clear();
    sentBytes.shrink_to_fit();
    sessionRecord.clear();
#ifdef __GLIBC__
    // The view's indexes of a long session were freed inside the heap; hand those pages back
    // too, so that a cleared window costs what a fresh one does.
    malloc_trim(0);
#endif
    readOn(); // memory is back
}

void MainWindow::toggleHideAnsi() {
    trap(this, "mnuViewHideAnsi_Click", [this] {
        hideAnsiAction->setChecked(!hideAnsiAction->isChecked());
        reRender(CharCodesMark::Keep);
    });
}

void MainWindow::toggleHideCharCodes() { reRender(CharCodesMark::Toggle); }

} // namespace quay
