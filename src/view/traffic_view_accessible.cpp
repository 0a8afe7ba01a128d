// SPDX-License-Identifier: MIT
#include "view/traffic_view_accessible.h"

#include "view/traffic_view.h"
#include "view/view_words.h"

#include <QElapsedTimer>
#include <QScrollBar>
#include <QTimer>

#include <algorithm>
#include <climits>
#include <memory>
#include <string>
#include <vector>

namespace quay {

namespace {

// Lets assistive technology read a TrafficView through Qt's accessibility interface and tells it
// when the text or the selection changes. Questions reach the interface object that the factory
// builds; it keeps no text of its own, but asks the view and narrows the view's 64-bit positions
// to int. Announcements go the other way: a replacement is sent at once, while appended text is
// only noted as a range, and read from the view when a timer fires. A replacement first settles
// the noted range, so that listeners hear the changes in order.
int clampToInt(std::int64_t value) {
    return static_cast<int>(std::clamp<std::int64_t>(value, 0, INT_MAX));
}

// The limit is applied to the bytes before the conversion. Latin-1 makes one QChar of each byte,
// so the characters returned match the view's positions one for one, also for bytes from 0x80 up.
QString latin1(std::string_view text, std::size_t limit = TrafficViewAccessible::kMaxAnsweredCharacters) {
    const auto size = std::min(text.size(), limit);
    return QString::fromLatin1(text.data(), static_cast<qsizetype>(size));
}

// Where the announcement of the text appended at [from, end) begins: at from when it can carry
// all of it, else among the last kMaxAnnouncedCharacters characters at the first line start, or,
// where they lie in one line, at the first edge of a word or a marker (view/view_words.h), so
// that no token is heard cut in two.
std::int64_t announcementStart(const TrafficView &view, std::int64_t from, std::int64_t end) {
    // With from 0 and end 5000, earliest is 2952. If the next line starts at 3000, the
    // announcement starts there; if the line runs on to 5000, it starts at the first span from
    // 2952 on.
    const std::int64_t earliest = end - kMaxAnnouncedCharacters;
    if (from >= earliest)
        return from;
    const std::int64_t line = view.lineAt(earliest);
    if (view.lineStart(line) == earliest)
        return earliest;
    // A line start equal to end is refused: the text then closes with a line break, and the
    // announcement would be empty.
    if (line + 1 < view.lineCount() && view.lineStart(line + 1) < end)
        return view.lineStart(line + 1);
    // From the character before, which lies in the same line: a span that begins at earliest
    // then begins there in the text too.
    for (const WordSpan &span : wordSpans(view, earliest - 1, end)) {
        if (span.start >= earliest)
            return span.start;
    }
    return earliest; // one word fills them all
}

// Appended text waiting to be announced, and the timer that announces it; one per view, a child
// of it, found by its name.
class AppendAnnouncer : public QObject {
public:
    static constexpr const char *kName = "quay_appendAnnouncer";

    explicit AppendAnnouncer(TrafficView *view) : QObject(view), view_(view) {
        setObjectName(QLatin1String(kName));
        timer_.setSingleShot(true);
        QObject::connect(&timer_, &QTimer::timeout, this, [this] { flush(); });
    }

    // The class has no Q_OBJECT macro, so it is looked up by name as a plain QObject and cast
    // unchecked: no other direct child of the view may carry this name.
    static AppendAnnouncer *of(TrafficView *view) {
        return static_cast<AppendAnnouncer *>(
            view->findChild<QObject *>(QLatin1String(kName), Qt::FindDirectChildrenOnly));
    }

    // Notes the range only, not the characters. An append that begins where the last one ended
    // extends it: 20 characters at 100 and then 5 at 120 wait as [100, 125). At another position a
    // new range replaces the old one.
    void appended(std::int64_t position, std::int64_t count) {
        if (from_ < 0 || position != to_)
            from_ = position;
        to_ = position + count;
        // A running timer is not restarted, or a steady stream of appends would put the
        // announcement off for as long as it lasted.
        if (timer_.isActive())
            return;
        // 100 ms after the last announcement 150 ms remain to wait; after 400 ms the difference is
        // negative and becomes 0. Even then the timer is used, so that the text is read from the
        // event loop and not within the append.
        const qint64 wait = sinceLast_.isValid() ? kAnnouncementIntervalMs - sinceLast_.elapsed() : 0;
        timer_.start(static_cast<int>(std::max<qint64>(0, wait)));
    }

    // Before another change at position: what waits is announced when the change comes after
    // it, and dropped when the change replaced it.
    void settleBefore(std::int64_t position) {
        if (from_ >= 0 && position >= to_)
            flush();
        // If from_ is still set here, the change began before to_, and the range no longer matches
        // the text: it is forgotten unread.
        from_ = -1;
        timer_.stop();
    }

private:
    void flush() {
        const std::int64_t from = from_;
        from_ = -1;
        timer_.stop();
        if (from < 0 || !QAccessible::isActive())
            return;
        // Offsets beyond what the interface counts cannot be told.
        const std::int64_t end = std::min({to_, view_->length(), std::int64_t{INT_MAX}});
        sinceLast_.start();
        if (from >= end)
            return;
        const std::int64_t start = announcementStart(*view_, from, end);
        QAccessibleTextInsertEvent event(view_, static_cast<int>(start),
                                         latin1(view_->textRange(start, end - start)));
        QAccessible::updateAccessibility(&event);
    }

    TrafficView *view_;
    QTimer timer_;
    QElapsedTimer sinceLast_;
    std::int64_t from_ = -1; // first appended character not yet announced; -1 when none waits
    std::int64_t to_ = 0;
};

// Qt asks with the object's own class name first and then with those of its base classes, so a
// subclass of TrafficView is served too. Null leaves the object to other factories.
QAccessibleInterface *createForTrafficView(const QString &className, QObject *object) {
    if (className == QLatin1String(TrafficView::staticMetaObject.className()) && object
        && object->isWidgetType())
        return new TrafficViewAccessible(static_cast<TrafficView *>(object));
    return nullptr;
}

} // namespace

TrafficViewAccessible::TrafficViewAccessible(TrafficView *view)
    : QAccessibleWidget(view, QAccessible::Terminal) {}

TrafficView *TrafficViewAccessible::view() const { return static_cast<TrafficView *>(widget()); }

// The class has two bases, so this is converted to the text interface before it becomes a void
// pointer: the caller casts it straight back to that type, without any adjustment.
void *TrafficViewAccessible::interface_cast(QAccessible::InterfaceType type) {
    if (type == QAccessible::TextInterface)
        return static_cast<QAccessibleTextInterface *>(this);
    return QAccessibleWidget::interface_cast(type);
}

QString TrafficViewAccessible::text(QAccessible::Text type) const {
    if (type == QAccessible::Name && view()->accessibleName().isEmpty())
        return QStringLiteral("Received data");
    return QAccessibleWidget::text(type);
}

QAccessible::State TrafficViewAccessible::state() const {
    QAccessible::State state = QAccessibleWidget::state();
    state.readOnly = true;
    state.multiLine = true;
    state.selectableText = true;
    state.focusable = true;
    return state;
}

// Both offsets are written before the checks, so that an unknown index or an empty selection
// reports an empty range at 0.
void TrafficViewAccessible::selection(int selectionIndex, int *startOffset, int *endOffset) const {
    *startOffset = *endOffset = 0;
    if (selectionIndex != 0 || view()->selLength() == 0)
        return;
    *startOffset = clampToInt(view()->selStart());
    *endOffset = clampToInt(view()->selStart() + view()->selLength());
}

int TrafficViewAccessible::selectionCount() const { return view()->selLength() > 0 ? 1 : 0; }

void TrafficViewAccessible::addSelection(int startOffset, int endOffset) {
    setSelection(0, startOffset, endOffset);
}

void TrafficViewAccessible::removeSelection(int selectionIndex) {
    if (selectionIndex == 0)
        view()->setSelStart(view()->selStart());
}

// The ends may come in either order: 12 and 5 select 7 characters from 5. The subtraction is made
// in 64 bits, as the difference of two ints need not fit in an int.
void TrafficViewAccessible::setSelection(int selectionIndex, int startOffset, int endOffset) {
    if (selectionIndex != 0)
        return;
    view()->setSelStart(std::min(startOffset, endOffset));
    view()->setSelLength(std::abs(std::int64_t{endOffset} - startOffset));
}

int TrafficViewAccessible::cursorPosition() const { return clampToInt(view()->caretPosition()); }

void TrafficViewAccessible::setCursorPosition(int position) { view()->setSelStart(position); }

QString TrafficViewAccessible::text(int startOffset, int endOffset) const {
    if (endOffset < 0) // "to the end", as AT-SPI asks for it
        endOffset = characterCount();
    const std::int64_t count =
        std::min<std::int64_t>(std::int64_t{endOffset} - startOffset, kMaxAnsweredCharacters);
    return latin1(view()->textRange(startOffset, count));
}

TrafficViewAccessible::Range
TrafficViewAccessible::unitAt(std::int64_t offset, QAccessible::TextBoundaryType boundaryType) const {
    const TrafficView &v = *view();
    const std::int64_t length = characterCount();
    // The length itself is allowed, since the caret can stand behind the last character; the
    // character unit there is empty.
    offset = std::clamp<std::int64_t>(offset, 0, length);
    const std::int64_t line = v.lineAt(offset);
    const std::int64_t lineEnd = line + 1 < v.lineCount() ? v.lineStart(line + 1) : v.length();
    Range range;
    switch (boundaryType) {
    case QAccessible::CharBoundary:
        range = {offset, std::min(offset + 1, length)};
        break;
    case QAccessible::WordBoundary:
        range = wordAt(offset, v.lineStart(line), lineEnd);
        break;
    case QAccessible::SentenceBoundary:
    case QAccessible::ParagraphBoundary:
    case QAccessible::LineBoundary:
        range = {v.lineStart(line), lineEnd};
        break;
    case QAccessible::NoBoundary:
        range = {0, length};
        break;
    }
    range.end = std::min(range.end, length);
    if (range.end - range.start > kMaxAnsweredCharacters) { // cut around the offset
        // For a line [0, 3000000) and offset 2000000 the cut is [1475712, 2524288), half the
        // allowance on each side. Near the unit's start, range.start holds and the whole allowance
        // follows it; near its end, fewer characters are returned.
        range.start = std::max(range.start, std::min(offset, range.end) - kMaxAnsweredCharacters / 2);
        range.end = std::min(range.end, range.start + kMaxAnsweredCharacters);
    }
    return range;
}

// The word around offset in [lineStart, lineEnd), looked for from lineStart or from kWordReach
// characters before offset.
TrafficViewAccessible::Range TrafficViewAccessible::wordAt(std::int64_t offset, std::int64_t lineStart,
                                                           std::int64_t lineEnd) const {
    const std::int64_t from = std::max(lineStart, offset - kWordReach);
    const std::int64_t to = std::min(lineEnd, offset + kWordReach);
    for (const WordSpan &span : wordSpans(*view(), from, to)) {
        // The spans come in order and without gaps, so the first that ends after offset holds it.
        // At the end of the text none does, and the answer is empty.
        if (offset < span.end)
            return {span.start, span.end};
    }
    return {offset, offset};
}

QString TrafficViewAccessible::answer(Range range, int *startOffset, int *endOffset) const {
    *startOffset = clampToInt(range.start);
    *endOffset = clampToInt(range.end);
    return latin1(view()->textRange(range.start, range.end - range.start));
}

QString TrafficViewAccessible::textAtOffset(int offset, QAccessible::TextBoundaryType boundaryType,
                                            int *startOffset, int *endOffset) const {
    return answer(unitAt(offset, boundaryType), startOffset, endOffset);
}

QString TrafficViewAccessible::textBeforeOffset(int offset, QAccessible::TextBoundaryType boundaryType,
                                                int *startOffset, int *endOffset) const {
    const Range at = unitAt(offset, boundaryType);
    // Nothing precedes the first unit. Otherwise the character before this unit lies in the
    // previous one: with lines [0, 10) and [10, 25), offset 12 gives start 10, and the unit at 9
    // is [0, 10).
    if (at.start == 0)
        return answer({0, 0}, startOffset, endOffset);
    return answer(unitAt(at.start - 1, boundaryType), startOffset, endOffset);
}

QString TrafficViewAccessible::textAfterOffset(int offset, QAccessible::TextBoundaryType boundaryType,
                                               int *startOffset, int *endOffset) const {
    const Range at = unitAt(offset, boundaryType);
    const std::int64_t length = characterCount();
    if (at.end >= length)
        return answer({length, length}, startOffset, endOffset);
    return answer(unitAt(at.end, boundaryType), startOffset, endOffset);
}

int TrafficViewAccessible::characterCount() const { return clampToInt(view()->length()); }

QRect TrafficViewAccessible::characterRect(int offset) const {
    const QRect cell = view()->cellRect(offset);
    return QRect(view()->viewport()->mapToGlobal(cell.topLeft()), cell.size());
}

int TrafficViewAccessible::offsetAtPoint(const QPoint &point) const {
    const QWidget *viewport = view()->viewport();
    const QPoint local = viewport->mapFromGlobal(point);
    // The point comes in screen coordinates; outside the viewport the answer is -1, not the
    // nearest character.
    if (!viewport->rect().contains(local))
        return -1;
    return clampToInt(view()->positionAt(local));
}

void TrafficViewAccessible::scrollToSubstring(int startIndex, int) { view()->scrollToShow(startIndex); }

QString TrafficViewAccessible::attributes(int offset, int *startOffset, int *endOffset) const {
    *startOffset = *endOffset = offset;
    if (offset < 0 || offset >= view()->length())
        return QString();
    const std::int64_t from = std::max(0, offset - kWordReach);
    for (const TrafficView::ColorRun &run : view()->colorRuns(from, std::int64_t{offset} + kWordReach - from)) {
        // Runs that end at or before offset are passed over; the first one left gives the colour
        // and the offsets.
        if (run.start + run.length <= offset)
            continue;
        *startOffset = clampToInt(run.start);
        *endOffset = clampToInt(run.start + run.length);
        const QColor color = QColor::fromRgb(run.color);
        return QStringLiteral("color:rgb(%1,%2,%3);").arg(color.red()).arg(color.green()).arg(color.blue());
    }
    return QString();
}

void installTrafficViewAccessibility() {
    // A static local is initialized once, on the first call, so later calls do not install the
    // factory again.
    static const bool installed = [] {
        QAccessible::installFactory(&createForTrafficView);
        return true;
    }();
    Q_UNUSED(installed);
}

bool textChangesAreAnnounced() { return QAccessible::isActive(); }

std::unique_ptr<QAccessibleEvent> textChangeEvent(TrafficView *view, std::int64_t position,
                                                  std::string_view removed, std::string_view inserted) {
    if (position > INT_MAX || (removed.empty() && inserted.empty()))
        return nullptr;
    const int at = static_cast<int>(position);
    constexpr std::size_t kLimit = kMaxAnnouncedCharacters;
    if (removed.empty())
        return std::make_unique<QAccessibleTextInsertEvent>(view, at, latin1(inserted, kLimit));
    if (inserted.empty())
        return std::make_unique<QAccessibleTextRemoveEvent>(view, at, latin1(removed, kLimit));
    return std::make_unique<QAccessibleTextUpdateEvent>(view, at, latin1(removed, kLimit),
                                                        latin1(inserted, kLimit));
}

void announceTextChange(TrafficView *view, std::int64_t position, std::string_view removed,
                        std::string_view inserted) {
    // This comes before the check for a listener, so that a waiting range is settled even when
    // nobody listens any more and cannot outlive the change.
    if (AppendAnnouncer *announcer = AppendAnnouncer::of(view))
        announcer->settleBefore(position);
    if (!QAccessible::isActive())
        return;
    if (const auto event = textChangeEvent(view, position, removed, inserted))
        QAccessible::updateAccessibility(event.get());
}

void announceAppended(TrafficView *view, std::int64_t position, std::int64_t count) {
    if (count <= 0 || !QAccessible::isActive())
        return;
    AppendAnnouncer *announcer = AppendAnnouncer::of(view);
    // Made on first need, so a view that nobody listens to has none; the view, as its parent,
    // deletes it.
    if (!announcer)
        announcer = new AppendAnnouncer(view);
    announcer->appended(position, count);
}

void announceSelection(TrafficView *view) {
    if (!QAccessible::isActive())
        return;
    const int caret = clampToInt(view->caretPosition());
    QAccessibleTextSelectionEvent selection(view, caret, clampToInt(view->selStart() + view->selLength()));
    selection.setCursorPosition(caret);
    QAccessible::updateAccessibility(&selection);
    QAccessibleTextCursorEvent moved(view, caret);
    QAccessible::updateAccessibility(&moved);
}

} // namespace quay
