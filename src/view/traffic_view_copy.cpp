// SPDX-License-Identifier: MIT
// Copy and Copy as Tags: the selection's characters, or the bytes behind it, to the clipboard,
// made in slices between turns of the event loop when it is large.
#include "view/traffic_view_impl.h"

#include "core/app_version.h"
#include "core/error_log.h"
#include "dialogs/message_box.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QLocale>

#include <new>

namespace quay {

namespace {

QString tooLargeMessage() {
    return QStringLiteral("The selection is too large to copy: the clipboard takes at most %1 "
                          "characters. Nothing was copied. Use File > Save... to keep the text "
                          "in a file.")
        .arg(QLocale(QLocale::English).toString(static_cast<qlonglong>(TrafficView::kCopyLimit)));
}

} // namespace

void TrafficView::copy() {
    if (d->selLength == 0)
        return;
    d->startCopy(SlicedCopy::Kind::Characters, d->selLength,
                 d->charactersOf(d->selStart, d->selEnd()), "txtData_Copy");
}

void TrafficView::copyAsTags() {
    if (d->selLength == 0)
        return;
    auto [count, read] = d->bytesBehind(d->selStart, d->selEnd());
    // Bytes shown under Show Telnet Commands are written as their markers name them, from the
    // framing at the selection's first byte on (a selection may start inside a command).
    const std::optional<TelnetFrame> telnet = d->madeOfPieces && !d->showsHexDump()
        ? d->model.telnetFrameAt(d->selStart)
        : std::nullopt;
    d->startCopy(SlicedCopy::Kind::Tags, count, std::move(read), "txtData_CopyAsTags", telnet);
}

// The characters [from, to) of what is shown, as a copy reads them. A hex dump's last line
// fills in as bytes arrive: the copy reads the dump as it was when the copy began.
SlicedCopy::Read TrafficView::Impl::charactersOf(std::int64_t from, std::int64_t to) const {
    if (showsHexDump())
        return [dump = hexDump, from, to](std::int64_t at, std::int64_t end,
                                          const std::function<bool(std::string_view)> &visit) {
            dump.readInPieces(std::min(from + at, to), std::min(from + end, to), visit);
        };
    return [this, from, to](std::int64_t at, std::int64_t end,
                            const std::function<bool(std::string_view)> &visit) {
        model.readInPieces(std::min(from + at, to), std::min(from + end, to), visit);
    };
}

// The bytes behind the selection, as Copy as Tags reads them, and their count: in the hex dump
// the bytes it covers; in a text made of pieces the bytes of both directions in order (time
// stamps stand for no byte and are left out); in a set text its characters. The ranges are
// found now; the bytes are read from the stores as they stand at each read.
std::pair<std::int64_t, SlicedCopy::Read> TrafficView::Impl::bytesBehind(std::int64_t from,
                                                                         std::int64_t to) const {
    // Ranges of the received or sent bytes; of the model's own characters in a set text.
    std::vector<SourceRange> ranges;
    const bool ownText = !madeOfPieces;
    auto sourceOf = [this](const SourceRange &range) -> const ByteStore & {
        return range.source == ByteSource::Received ? *received : *sent;
    };
    if (showsHexDump()) {
        auto [first, end] = hexDump.bytesCovered(from, to);
        if (madeOfPieces) {
            const std::int64_t base = std::max<std::int64_t>(receivedFrom, 0);
            const auto available = static_cast<std::int64_t>(received->size());
            first = std::min(base + first, available);
            end = std::clamp(base + end, first, available);
        }
        ranges.push_back({ByteSource::Received, first, end});
    } else if (madeOfPieces) {
        ranges = model.sourceRanges(from, to);
        for (SourceRange &range : ranges) {
            const auto available = static_cast<std::int64_t>(sourceOf(range).size());
            range.to = std::max(range.from, std::min(range.to, available));
        }
    } else {
        ranges.push_back({ByteSource::Received, from, to});
    }
    // Where each range starts in the bytes behind the selection.
    std::vector<std::int64_t> starts;
    std::int64_t total = 0;
    for (const SourceRange &range : ranges) {
        starts.push_back(total);
        total += range.to - range.from;
    }
    auto read = [this, sourceOf, ranges = std::move(ranges), starts = std::move(starts),
                 ownText](std::int64_t at, std::int64_t end,
                          const std::function<bool(std::string_view)> &visit) {
        const auto after = std::upper_bound(starts.begin(), starts.end(), at);
        for (auto i = static_cast<std::size_t>(after - starts.begin()) - 1;
             i < ranges.size() && starts[i] < end; ++i) {
            const SourceRange &range = ranges[i];
            const std::int64_t a = range.from + std::max<std::int64_t>(0, at - starts[i]);
            const std::int64_t b = range.from + std::min(range.to - range.from, end - starts[i]);
            if (b <= a)
                continue;
            if (ownText) {
                model.readInPieces(a, b, visit);
                continue;
            }
            const std::string_view bytes(sourceOf(range));
            if (!visit(bytes.substr(static_cast<std::size_t>(a), static_cast<std::size_t>(b - a))))
                return;
        }
    };
    return {total, std::move(read)};
}

// A copy that ran out of memory: written to the error log once, and told.
void TrafficView::Impl::copyFailed(const char *procedure) const {
    logError(procedure, appVersion, view->window()->objectName().toStdString(),
             "Not enough memory to copy the selection.", std::string());
    showMessage(view,
                QStringLiteral("There was not enough memory to copy the selection, so nothing was "
                               "copied. Use File > Save... to keep the text in a file, or copy "
                               "a smaller part."),
                QGuiApplication::applicationName(), QMessageBox::Warning);
}

// A copy of up to kCopyAtOnce characters or bytes is made at once; a larger one a slice of
// kCopySliceTime at a time between turns of the event loop, on this thread, as nothing but this
// thread changes the text; the view shows a wait cursor meanwhile. The clipboard gets the text
// once it is whole. A later copy replaces one under way.
void TrafficView::Impl::startCopy(SlicedCopy::Kind kind, std::int64_t count, SlicedCopy::Read read,
                                  const char *procedure, std::optional<TelnetFrame> telnet) {
    endCopy();
    copyProcedure = procedure;
    copying = new SlicedCopy(kind, count, std::move(read), kCopyLimit, view);
    if (telnet)
        copying->nameTelnetCommands(*telnet);
    QObject::connect(copying, &Job::finished, view, [this, copy = copying] { copyEnded(*copy); });
    if (count <= kCopyAtOnce) {
        copying->makeAtOnce();
        return;
    }
    view->viewport()->setCursor(Qt::WaitCursor);
    copying->startInSlices(kCopySliceTime);
}

void TrafficView::Impl::copyEnded(SlicedCopy &copy) {
    copying = nullptr;
    copy.deleteLater();
    view->viewport()->setCursor(Qt::IBeamCursor);
    switch (copy.state()) {
    case SlicedCopy::State::Done:
        try {
            QGuiApplication::clipboard()->setText(copy.take());
        } catch (const std::bad_alloc &) {
            copyFailed(copyProcedure);
        }
        break;
    case SlicedCopy::State::TooLarge:
        showMessage(view, tooLargeMessage(), QGuiApplication::applicationName(),
                    QMessageBox::Warning);
        break;
    case SlicedCopy::State::OutOfMemory:
        copyFailed(copyProcedure);
        break;
    case SlicedCopy::State::Working:
    case SlicedCopy::State::Cancelled:
        break;
    }
}

// A copy under way stops: it ends Cancelled, and copyEnded lets go of it.
void TrafficView::Impl::endCopy() {
    if (copying)
        copying->cancel();
}

// The text was set anew or is shown another way under a copy: the characters it was copying are
// gone, so the copy stops, the clipboard keeps what it had, and the user is told. The message
// waits for the event loop: the change may be halfway through a step of the window's.
void TrafficView::Impl::stopCopyForChangedText() {
    if (!copying)
        return;
    endCopy();
    QTimer::singleShot(0, view, [view = view] {
        showMessage(view,
                    QStringLiteral("The copy was stopped because the window's text changed. "
                                   "Nothing was copied; the clipboard holds what it held before."),
                    QGuiApplication::applicationName(), QMessageBox::Warning);
    });
}

} // namespace quay
