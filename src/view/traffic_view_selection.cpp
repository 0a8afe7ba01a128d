// SPDX-License-Identifier: MIT
// The traffic view's selection and caret, and the selection it offers as the primary selection.
#include "view/traffic_view_impl.h"

#include "core/app_version.h"
#include "core/error_log.h"
#include "view/clipboard_text.h"
#include "view/traffic_view_accessible.h"

#include <QClipboard>
#include <QGuiApplication>

#include <new>

namespace quay {

// The caret goes to the second argument, whichever way the selection runs: select(10, 4) gives
// anchor 10, caret 4, start 4 and length 6.
void TrafficView::Impl::select(std::int64_t from, std::int64_t to) {
    from = std::clamp<std::int64_t>(from, 0, size());
    to = std::clamp<std::int64_t>(to, 0, size());
    const std::int64_t start = std::min(from, to), length = std::abs(to - from);
    // Must be worked out before the fields change, as it compares with the old selection. A bare
    // caret that moves in a view without focus asks for no repaint.
    const bool moved = start != selStart || length != selLength || to != caret;
    if (moved && (selLength > 0 || length > 0 || view->hasFocus()))
        scheduleRepaint();
    anchor = from;
    caret = to;
    selStart = start;
    selLength = length;
}

void TrafficView::Impl::setSelection(std::int64_t start, std::int64_t length) {
    start = std::clamp<std::int64_t>(start, 0, size());
    length = std::clamp<std::int64_t>(length, 0, size() - start);
    select(start, start + length);
}

// The path for selections the user makes: unlike setSelection(), it tells assistive technology and
// offers the text as primary selection. During a drag the offer is held back, as each step would
// otherwise replace the last one.
void TrafficView::Impl::userSelected(std::int64_t from, std::int64_t to) {
    select(from, to);
    announceSelection(view);
    if (!dragging)
        offerPrimarySelection();
}

std::int64_t TrafficView::selStart() const { return d->selStart; }

std::int64_t TrafficView::selLength() const { return d->selLength; }

std::int64_t TrafficView::caretPosition() const { return d->caret; }

void TrafficView::setSelStart(std::int64_t position, CaretView caretView) {
    d->setSelection(position, 0);
    d->wantedColumn = -1;
    if (caretView == CaretView::Show) {
        // Only a request: applyMetrics() does the scrolling and clears it.
        d->revealCaret = true;
        d->scheduleRepaint();
    }
}

// Counts from the start of the selection, so the caret ends up at its far end even if it stood at
// the start before.
void TrafficView::setSelLength(std::int64_t count) { d->setSelection(d->selStart, count); }

void TrafficView::selectAll() { d->userSelected(0, d->size()); }

// The selection's text as the clipboard takes it, made in bounded pieces.
QString TrafficView::Impl::clipboardText(std::int64_t from, std::int64_t to) const {
    LfText text(static_cast<qsizetype>(to - from));
    shown().readInPieces(from, to, [&](std::string_view piece) {
        text.append(piece);
        return true;
    });
    return text.take();
}

void TrafficView::Impl::offerPrimarySelection() {
    QClipboard *clipboard = QGuiApplication::clipboard();
    // An empty selection leaves an earlier offer in place, so a click that drops the selection
    // doesn't take it back.
    if (selLength == 0 || !clipboard->supportsSelection())
        return;
    if (selLength > kCopyLimit) {
        takeBackPrimarySelection(); // an old selection of ours no longer stands
        return;
    }
    // The bounds are fixed now, so later selections don't change this offer, but the characters
    // are read when someone asks for them. If the text has become shorter than the range by then,
    // the answer is an empty string.
    const std::int64_t from = selStart, to = selEnd();
    auto *data = new LazyTextMimeData([this, from, to]() -> QString {
        // The request arrives through Qt, which exceptions must not pass through, so running out
        // of memory ends in a log entry and an empty string.
        try {
            return to <= size() ? clipboardText(from, to) : QString();
        } catch (const std::bad_alloc &) {
            logError("txtData_Selection", appVersion, view->window()->objectName().toStdString(),
                     "Not enough memory to hand over the selection.", std::string());
            return QString();
        }
    });
    primary = data;
    // The clipboard owns the data from here on; primary serves to recognise it later.
    clipboard->setMimeData(data, QClipboard::Selection);
}

void TrafficView::Impl::takeBackPrimarySelection() {
    if (primary.isNull())
        return;
    QClipboard *clipboard = QGuiApplication::clipboard();
    // Clears the clipboard only while it still holds our own data, so that a selection offered
    // since by another program survives.
    if (clipboard->mimeData(QClipboard::Selection) == primary.data())
        clipboard->clear(QClipboard::Selection);
    primary.clear();
}

} // namespace quay
