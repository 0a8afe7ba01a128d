// SPDX-License-Identifier: MIT
// What the traffic view shows: the pieces appended to it, a text set whole, the text or the
// hex dump of the bytes behind it.
#include "view/traffic_view_impl.h"

#include "core/conversation.h"

#include "view/traffic_view_accessible.h"

namespace quay {

// Keeps what the view shows in step with its source: pieces appended one by one, or one text set
// whole. Each append ends in gained, which brings the hex dump's byte count up to date, whether or
// not the dump is shown, and announces the change. madeOfPieces decides what the dump is made of:
// the received bytes from receivedFrom to receivedTo, or the model's own text. Setting a text and
// switching between text and dump both reset the caret, the wrapping and the scrolling, and end
// with textReplaced.
std::int64_t TrafficView::Impl::dumpedBytes() const {
    if (!madeOfPieces)
        return model.length();
    return receivedFrom >= 0 ? receivedTo - receivedFrom : 0;
}

// Offsets count from the dump's first byte. For pieces they are moved up by receivedFrom and held
// to the end of the store: with receivedFrom 100 and 130 bytes stored, 10 to 50 gives the 20 bytes
// from 110 to 130. So out can be shorter than asked for.
void TrafficView::Impl::readDumped(std::int64_t from, std::int64_t to, std::string &out) const {
    if (!madeOfPieces) {
        // In bulk, and with no state of the model's touched: the find box reads on several
        // threads at once.
        out.clear();
        model.readInPieces(from, to, [&out](std::string_view piece) {
            out.append(piece);
            return true;
        });
        return;
    }
    out.clear();
    if (receivedFrom < 0)
        return;
    const auto available = static_cast<std::int64_t>(received->size());
    from = std::min(receivedFrom + from, available);
    to = std::clamp(receivedFrom + to, from, available);
    out.assign(*received, static_cast<std::size_t>(from), static_cast<std::size_t>(to - from));
}

void TrafficView::setConversation(const Conversation *conversation) {
    // Only the addresses of the stores are kept, so the conversation must live as long as it is
    // set here; null takes it away.
    d->received = conversation ? &conversation->receivedStore() : nullptr;
    d->sent = conversation ? &conversation->sentStore() : nullptr;
    d->model.setReceivedBytes(d->received);
    d->model.setSentBytes(d->sent);
}

std::int64_t TrafficView::appendReceived(std::int64_t rawStart, std::int64_t rawLength,
                                         DisplayFilters filters, QRgb textColor,
                                         QRgb markerColor) {
    return appendBytes(ByteSource::Received, rawStart, rawLength, filters, textColor, markerColor);
}

std::int64_t TrafficView::appendBytes(ByteSource source, std::int64_t rawStart,
                                      std::int64_t rawLength, DisplayFilters filters,
                                      QRgb textColor, QRgb markerColor) {
    return appendBytesInSlices(source, rawStart, rawLength, filters, textColor, markerColor,
                               rawLength);
}

std::int64_t TrafficView::appendBytesInSlices(ByteSource source, std::int64_t rawStart,
                                              std::int64_t rawLength, DisplayFilters filters,
                                              QRgb textColor, QRgb markerColor,
                                              std::int64_t sliceBytes) {
    const std::int64_t added = d->model.appendBytesInSlices(source, rawStart, rawLength, filters,
                                                            d->palette.indexOf(textColor),
                                                            d->palette.indexOf(markerColor), sliceBytes);
    const std::int64_t oldDumped = d->hexDump.byteCount();
    // Only received bytes widen the dump's range, and it has no holes: 20 bytes at 100 and then 10
    // at 150 make it 100 to 160, the 30 between included. All of rawLength counts at once, even
    // when the text is taken in by slices.
    if (source == ByteSource::Received) {
        if (d->receivedFrom < 0)
            d->receivedFrom = rawStart;
        d->receivedTo = std::max(d->receivedTo, rawStart + rawLength);
    }
    d->gained(added, oldDumped);
    return added;
}

std::int64_t TrafficView::appendMore(std::int64_t sliceBytes) {
    const std::int64_t oldDumped = d->hexDump.byteCount();
    // receivedTo was already moved past these bytes when they were appended, so the dump's range
    // stays as it is and only the text can grow.
    const std::int64_t added = d->model.indexMore(sliceBytes);
    d->gained(added, oldDumped);
    return added;
}

bool TrafficView::isAppending() const { return d->model.indexing(); }

std::int64_t TrafficView::appendText(std::string_view text, QRgb color) {
    const std::int64_t oldDumped = d->hexDump.byteCount();
    const std::int64_t before = d->model.length();
    d->model.appendLiteral(text, d->palette.indexOf(color));
    const std::int64_t added = d->model.length() - before;
    d->gained(added, oldDumped);
    return added;
}

bool TrafficView::textEndsAtLineStart() const { return d->model.endsAtLineStart(); }

// The text gained added characters at its end; the hex dump held oldDumped bytes before.
void TrafficView::Impl::gained(std::int64_t added, std::int64_t oldDumped) {
    // Set before dumpedBytes is asked below, since its answer depends on it. From here on a text
    // set whole no longer feeds the dump.
    madeOfPieces = true;
    if (!showsHexDump()) {
        hexDump.setByteCount(dumpedBytes());
        if (added > 0) {
            textChanged();
            announceAppended(view, size() - added, added);
        }
        return;
    }
    // The dump's last line gains the new bytes in place (its columns stay aligned): it is told
    // as replaced, from its start.
    const std::int64_t changedFrom = hexDump.lineStart(hexDump.lineAt(hexDump.length()) - 1);
    // Read before the byte count changes, because afterwards the dump gives the line with the new
    // bytes in it.
    const std::string removed = announcedRange(changedFrom, size() - changedFrom);
    hexDump.setByteCount(dumpedBytes());
    if (hexDump.byteCount() != oldDumped) {
        textChanged();
        announceTextChange(view, changedFrom, removed, announcedRange(changedFrom, size() - changedFrom));
    }
}

std::string TrafficView::Impl::announcedRange(std::int64_t start, std::int64_t count) const {
    std::string chars;
    if (textChangesAreAnnounced())
        shown().read(start, start + std::min<std::int64_t>(count, kMaxAnnouncedCharacters), chars);
    return chars;
}

void TrafficView::setText(const std::string &text) {
    d->stopCopyForChangedText();
    const std::string oldText = d->announcedRange(0, d->size());
    d->takeBackPrimarySelection();
    d->model.clear();
    d->model.appendLiteral(text, d->defaultColor);
    d->wrapped.forget();
    d->wrapTop = 0;
    d->followSideways = true;
    // These must be set before dumpedBytes is asked: with madeOfPieces false it returns the length
    // of the text just appended.
    d->madeOfPieces = false;
    d->receivedFrom = -1;
    d->receivedTo = 0;
    d->hexDump.setByteCount(d->dumpedBytes());
    d->select(0, 0);
    d->wantedColumn = -1;
    d->followEnd = true;
    d->leftColumn = 0;
    d->revealCaret = true;
    d->textChanged();
    // The text can be handed over whole, as textChangeEvent cuts it; a dump has to be read from
    // the view.
    announceTextChange(this, 0, oldText, d->showsHexDump() ? d->announcedRange(0, d->size()) : text);
    emit textReplaced();
}

void TrafficView::clear() { setText(std::string()); }

void TrafficView::setDefaultTextColor(QRgb color) {
    // The dump is given the colour here, while setText uses it for the next text it appends.
    d->defaultColor = d->palette.indexOf(color);
    d->hexDump.setColor(d->defaultColor);
}

void TrafficView::setShownAs(ShownAs shownAs) {
    const ViewText *wanted = shownAs == ShownAs::HexDump ? static_cast<const ViewText *>(&d->hexDump)
                                                         : &d->modelText;
    if (wanted == d->shownText)
        return;
    d->stopCopyForChangedText();
    // Must be read before shownText changes, since announcedRange reads whichever text is shown.
    const std::string oldText = d->announcedRange(0, d->size());
    d->takeBackPrimarySelection();
    d->shownText = wanted;
    d->setUpWrapping();
    // Positions mean other characters now: the caret goes to the end, and the view follows it.
    d->select(d->size(), d->size());
    d->wantedColumn = -1;
    d->followEnd = true;
    d->followSideways = true;
    d->leftColumn = 0;
    d->wrapTop = 0;
    d->revealCaret = true;
    d->textChanged();
    announceTextChange(this, 0, oldText, d->announcedRange(0, d->size()));
    emit textReplaced();
}

TrafficView::ShownAs TrafficView::shownAs() const {
    return d->showsHexDump() ? ShownAs::HexDump : ShownAs::Text;
}

} // namespace quay
