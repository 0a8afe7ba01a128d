// SPDX-License-Identifier: MIT
// View > Show Sent Data and Show Times: the view as the whole conversation, both directions in
// the order of the session record, each piece after its time stamp.
#include "windows/main_window.h"

#include "core/buffer_growth.h"
#include "core/failure.h"
#include "core/time_stamp.h"
#include "platform/message_box.h"
#include "platform/traffic_view.h"
#include "windows/trap.h"

#include <QAction>

namespace quay {

std::int64_t MainWindow::showTimeStamp(std::int64_t timeMicros) {
    // Each stamp starts a line: after text that has not ended its own, a line end comes first.
    std::string stamp = trafficView->textEndsAtLineStart() ? std::string() : std::string("\r\n");
    stamp += timeStamp(timeMicros);
    return trafficView->appendText(stamp, kMarkerColor);
}

std::int64_t MainWindow::showArrival(std::int64_t offset, std::int64_t length,
                                     std::int64_t timeMicros) {
    const std::int64_t stamp = showTimesAction->isChecked() ? showTimeStamp(timeMicros) : 0;
    return stamp + trafficView->appendReceived(offset, length, shownFilters(), kDisplayTextColor,
                                               kMarkerColor);
}

std::int64_t MainWindow::showSend(std::int64_t sentOffset, std::int64_t length,
                                  std::int64_t timeMicros) {
    const std::int64_t stamp = showTimesAction->isChecked() ? showTimeStamp(timeMicros) : 0;
    return stamp + trafficView->appendBytes(ByteSource::Sent, sentOffset, length, shownFilters(),
                                            kSentTextColor, kMarkerColor);
}

void MainWindow::showSentLive(std::string_view bytes, std::int64_t timeMicros) {
    if (!showSentDataAction->isChecked() || bytes.empty())
        return;
    const auto offset = static_cast<std::int64_t>(sentBytes.size());
    reserveFor(sentBytes, bytes.size(), kReceivedBytesAhead);
    sentBytes.append(bytes);
    if (reRendering()) { // the view is shown anew from the record, which holds this send
        startReRender();
        return;
    }
    const bool following = trafficView->isFollowing();
    shownLength += showSend(offset, static_cast<std::int64_t>(bytes.size()), timeMicros);
    if (following)
        trafficView->setSelStart(trafficView->length(), TrafficView::CaretView::KeepPlace);
}

// Every byte the record holds as sent, in order: typed sends as kept, file pieces read again
// from their files (a file that has changed or gone since fails).
static std::string sentBytesOf(const SessionRecord &record, const std::string &received) {
    std::string bytes;
    record.visit(received, [&](const SessionRecord::Entry &entry, std::string_view piece) {
        if (entry.direction() == SessionRecord::Direction::Sent)
            bytes.append(piece);
        return true;
    });
    return bytes;
}

void MainWindow::toggleShowSentData() {
    const bool on = !showSentDataAction->isChecked();
    std::string bytes;
    if (on) {
        const std::optional<CaughtFailure> failure =
            catchFailure([&] { bytes = sentBytesOf(sessionRecord, receivedBytes); });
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
        // The view reads its sent pieces from sentBytes until it is emptied.
        trafficView->clear();
        sentBytes = std::move(bytes);
        sentBytes.shrink_to_fit();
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

} // namespace quay
