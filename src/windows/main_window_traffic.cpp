// SPDX-License-Identifier: MIT
// The receive pipeline: from the socket's data-arrival event to coloured text in the view, and
// the re-render of everything received when a view option changes.
#include "windows/main_window.h"

#include "core/buffer_growth.h"
#include "platform/message_box.h"
#include "platform/socket_control.h"
#include "platform/traffic_view.h"
#include "windows/find_box.h"
#include "windows/trap.h"

#include <QAction>
#include <QElapsedTimer>
#include <QTimer>

#include <algorithm>
#include <new>
#include <utility>

namespace quay {

// The view keeps no text of its own for what arrives: it makes the display text (CHR markers or
// the filters' output, the text colour and the grey markers) from the bytes in receivedBytes when it
// is painted, read or saved. Appending a piece, colouring it and its markers is one step of the
// view's. The caret goes to the end only while the reader follows the end: a reader who scrolled
// away, moved the caret or holds a selection keeps them, and the view stays where it is.
// The socket's bytes are read straight onto the end of receivedBytes, whose room is made first.
// When memory runs out, the chunk is neither taken in nor thrown away: see holdBack.
void MainWindow::receiveData() {
    if (receiving > 0 || readingPaused_ || reRendering())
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

// Appends the chunk to the bytes: a chunk held back, or what waits in the socket and in the
// system behind it, up to kArrivalBytes, read straight into its place. So a flood comes in large
// chunks, one a turn of the event loop, each byte copied once; what comes meanwhile waits for the
// next turn rather than being chased in small reads. Throws std::bad_alloc with nothing fetched
// when there is no room for the chunk.
void MainWindow::fetchInto(std::string &bytes) {
    const std::size_t size = bytes.size();
    const std::size_t count =
        heldBack_.empty() ? std::min(static_cast<std::size_t>(socket_->bytesWaiting()), kArrivalBytes)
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
        bytes.resize(size + socket_->readThrough(bytes.data() + size, count));
    }
    // Past a mebibyte the bytes have room reserved far ahead (see buffer_growth.h): the pages
    // for what a flood brings next are made present meanwhile, a small share of what is held and
    // at least as much as this chunk brought, for the next is likely as large.
    if (bytes.capacity() >= kGrowthMiB) {
        const std::size_t ahead = std::min(std::max(bytes.size() / 256, bytes.size() - size),
                                           bytes.capacity() - bytes.size());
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

// A re-render shows everything received anew as the options say. Received bytes with nothing
// shown between them are one piece, filtered and coloured as a whole: without Show Sent Data and
// Show Times all of receivedBytes, with them the conversation in the order of the record, each
// piece after its time stamp. The received bytes are all shown, in order, even those the record
// missed (it could not grow), so that nothing received is hidden.
//
// A large re-render would freeze the window, so it is made in slices of a few milliseconds
// between turns of the event loop, a large piece a part at a time (TrafficView::appendMore).
// Until it is done the view shows a notice instead of a text that is half made, and the socket
// reads nothing: arrivals wait in the kernel, and are taken in after it as they would have been.
// Another switch meanwhile starts over with the options as they are then; Clear Window, a new
// connection and a send shown live end or restart it. Small data is shown within the first slice,
// without a turn of the event loop.
void MainWindow::reRender(CharCodesMark mark) {
    const bool completed = trap(this, "SwitchView", [&] {
        if (mark == CharCodesMark::Toggle)
            hideCharCodesAction->setChecked(!hideCharCodesAction->isChecked());
        startReRender();
    });
    if (!completed)
        endReRender();
}

namespace {
// Bytes of a piece indexed in one step: well under a millisecond's work.
constexpr std::int64_t kReRenderSliceBytes = 256 * 1024;
} // namespace

void MainWindow::startReRender() {
    reRenderSlices_.stop();
    reRender_.reset();
    findBox->setTextBeingRebuilt(true);
    setBusy(true);
    trafficView->setDisplayVisible(false, QStringLiteral("Showing the received data anew..."));
    socket_->setReadingPaused(true);
    trafficView->clear();
    shownLength = 0;
    reRender_.emplace();
    reRender_->conversation = showSentDataAction->isChecked() || showTimesAction->isChecked();
    reRender_->entry = sessionRecord.entries().begin();
    if (continueReRender())
        finishReRender();
    else
        reRenderSlices_.start();
}

bool MainWindow::continueReRender() {
    ReRenderState &job = *reRender_;
    const DisplayFilters filters = shownFilters();
    const bool sendsShown = showSentDataAction->isChecked();
    const bool timesShown = showTimesAction->isChecked();
    const auto received = static_cast<std::int64_t>(receivedBytes.size());
    auto showRun = [&] {
        if (job.runEnd > job.receivedShown)
            job.shown += trafficView->appendBytesInSlices(
                ByteSource::Received, job.receivedShown, job.runEnd - job.receivedShown, filters,
                kDisplayTextColor, kMarkerColor, kReRenderSliceBytes);
        job.receivedShown = std::max(job.receivedShown, job.runEnd);
    };
    const SessionRecord::Entries entries = sessionRecord.entries();
    QElapsedTimer slice;
    slice.start();
    do {
        if (trafficView->isAppending()) {
            job.shown += trafficView->appendMore(kReRenderSliceBytes);
        } else if (job.conversation && job.entry != entries.end()) {
            const SessionRecord::Entry entry = *job.entry++;
            const auto end = std::min(static_cast<std::int64_t>(entry.offset + entry.length), received);
            if (entry.direction() == SessionRecord::Direction::Received) {
                if (timesShown) {
                    showRun();
                    job.shown += showTimeStamp(entry.timeMicros);
                }
                job.runEnd = std::max(job.runEnd, end);
            } else if (sendsShown) {
                showRun();
                const auto length = static_cast<std::int64_t>(entry.length);
                job.shown += showSend(job.sentOffset, length, entry.timeMicros);
                job.sentOffset += length;
            }
        } else if (!job.tailShown) {
            job.runEnd = received;
            showRun();
            job.tailShown = true;
        } else {
            return true;
        }
    } while (slice.nsecsElapsed() < reRenderSliceNanoseconds);
    return false;
}

void MainWindow::finishReRender() {
    const std::int64_t n = reRender_->shown;
    trafficView->setSelStart(n);
    shownLength = n;
    endReRender(true);
}

void MainWindow::endReRender(bool finished) {
    reRenderSlices_.stop();
    reRender_.reset();
    trafficView->setDisplayVisible(true);
    setBusy(false);
    if (!readingPaused_)
        socket_->setReadingPaused(false); // what waits in the socket is taken in now
    findBox->setTextBeingRebuilt(false); // a Find chosen meanwhile searches the text now
    emit reRenderEnded(finished);
}

// The view reads its received pieces from receivedBytes until it is cleared, and its clearing
// reads the old text once more to tell assistive technology what went: the view is emptied
// before the bytes are given back, and before a switch under way ends, so that a Find waiting
// for the switch finds the text empty. Unmapping the pages of a large buffer takes tens of
// milliseconds, so the buffers are freed on a thread of their own, which then hands the heap's
// free pages back too (the view's indexes of a long session were freed inside the heap), so that
// a cleared window costs what a fresh one does. New arrivals go into fresh buffers meanwhile.
void MainWindow::clearWindow() {
    trafficView->clear();
    if (reRendering())
        endReRender();
    shownLength = 0;
    pagesAhead_.cancel();
    releases_.release(std::exchange(receivedBytes, std::string()));
    releases_.release(std::exchange(sentBytes, std::string()));
    sessionRecord.clear();
    // After memory ran out, reading on waits until the memory is back indeed.
    if (readingPaused_)
        releases_.waitUntilDone();
    readOn();
}

void MainWindow::toggleHideAnsi() {
    trap(this, "mnuViewHideAnsi_Click", [this] {
        hideAnsiAction->setChecked(!hideAnsiAction->isChecked());
        reRender(CharCodesMark::Keep);
    });
}

void MainWindow::toggleHideCharCodes() { reRender(CharCodesMark::Toggle); }

} // namespace quay
