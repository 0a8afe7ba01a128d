// SPDX-License-Identifier: MIT
// Reading the traffic view: its characters, colours and lines.
#include "view/traffic_view_impl.h"

namespace quay {

std::string TrafficView::Impl::charsAt(std::int64_t from, std::int64_t to) const {
    std::string chars;
    shown().read(from, to, chars);
    return chars;
}

std::int64_t TrafficView::Impl::contentEnd(std::int64_t line) const {
    return lineContentEnd(shown(), line);
}

std::int64_t TrafficView::length() const { return d->size(); }

// Clamping start first lets count be cut to what remains after it: of 10 characters, start 8 and
// count 5 give the last 2. A negative start moves to 0 without shortening count, so -3 and 5 read
// positions 0 to 5.
std::string TrafficView::textRange(std::int64_t start, std::int64_t count) const {
    start = std::clamp<std::int64_t>(start, 0, d->size());
    count = std::clamp<std::int64_t>(count, 0, d->size() - start);
    return d->charsAt(start, start + count);
}

// Hands the text over in pieces rather than gathering it in one string as textRange() does. The
// bounds are passed on as given, without the clamping done there.
void TrafficView::readRange(std::int64_t from, std::int64_t to,
                            const std::function<bool(std::string_view)> &visit) const {
    d->shown().readInPieces(from, to, visit);
}

std::string TrafficView::text() const { return textRange(0, d->size()); }

std::vector<TrafficView::ColorRun> TrafficView::colorRuns() const { return colorRuns(0, d->size()); }

std::vector<TrafficView::ColorRun> TrafficView::colorRuns(std::int64_t start, std::int64_t count) const {
    std::vector<ColorRun> result;
    // A negative count becomes an empty range instead of one that ends before it starts. The
    // palette index of each run is turned into its colour here, so callers don't need the palette.
    d->shown().forEachRun(start, start + std::max<std::int64_t>(count, 0),
                        [&](std::uint8_t color, std::int64_t runStart, std::int64_t runCount) {
                            result.push_back({runStart, runCount, d->palette.color(color)});
                        });
    return result;
}

std::vector<TrafficView::Marker> TrafficView::markers(std::int64_t start, std::int64_t count) const {
    std::vector<Marker> result;
    // Marker positions come from the model's text, and would not fit the characters of a hex dump.
    if (d->showsHexDump())
        return result;
    d->model.forEachMarker(start, start + std::max<std::int64_t>(count, 0),
                           [&](std::int64_t markerStart, std::int64_t length) {
                               result.push_back({markerStart, length});
                           });
    return result;
}

std::int64_t TrafficView::lineCount() const { return d->shown().lineCount(); }

std::int64_t TrafficView::lineStart(std::int64_t line) const { return d->shown().lineStart(line); }

std::int64_t TrafficView::lineAt(std::int64_t position) const { return d->shown().lineAt(position); }

} // namespace quay
