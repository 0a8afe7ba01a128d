// SPDX-License-Identifier: MIT
#pragma once

#include <QAccessibleWidget>

#include <cstdint>
#include <memory>
#include <string_view>

namespace quay {

class TrafficView;

// The traffic view as assistive technology (a screen reader such as Orca) sees it: a read-only,
// multi-line terminal text named "Received data", with the text interface, so that received
// lines can be read, reviewed line by line and selected.
//
// Offsets are the view's own positions: characters counted from 0, one per character of the
// display text, a CR LF pair taking two, exactly as TrafficView::textRange counts. The interface
// counts in int, so a text beyond 2^31 - 1 characters is seen up to there. The caret is the
// view's, the selection's moving end; a non-empty selection is the one selection.
// Boundaries: a line runs from its first character to the next line's first character, its line
// end included (as AT-SPI's line boundaries expect); sentences and paragraphs are lines. Words
// are those of view/view_words.h, the runs of other characters between them words too; they are
// looked for within kWordReach characters of the offset.
// Character rectangles are exact for the lines on screen; elsewhere they lie outside the view.
// offsetAtPoint answers for points inside the view only.
// No answer copies more than kMaxAnsweredCharacters: longer ranges and lines are cut there, and
// the offsets returned with them say where the cut fell.
class TrafficViewAccessible : public QAccessibleWidget, public QAccessibleTextInterface {
public:
    static constexpr int kMaxAnsweredCharacters = 1 << 20;

    explicit TrafficViewAccessible(TrafficView *view);

    void *interface_cast(QAccessible::InterfaceType type) override;
    QString text(QAccessible::Text type) const override;
    QAccessible::State state() const override;

    void selection(int selectionIndex, int *startOffset, int *endOffset) const override;
    int selectionCount() const override;
    void addSelection(int startOffset, int endOffset) override;
    void removeSelection(int selectionIndex) override;
    void setSelection(int selectionIndex, int startOffset, int endOffset) override;
    int cursorPosition() const override;
    void setCursorPosition(int position) override;
    QString text(int startOffset, int endOffset) const override;
    QString textBeforeOffset(int offset, QAccessible::TextBoundaryType boundaryType,
                             int *startOffset, int *endOffset) const override;
    QString textAfterOffset(int offset, QAccessible::TextBoundaryType boundaryType,
                            int *startOffset, int *endOffset) const override;
    QString textAtOffset(int offset, QAccessible::TextBoundaryType boundaryType, int *startOffset,
                         int *endOffset) const override;
    int characterCount() const override;
    QRect characterRect(int offset) const override;
    int offsetAtPoint(const QPoint &point) const override;
    void scrollToSubstring(int startIndex, int endIndex) override;
    // The colour of the run of one colour around offset, as "color:rgb(r,g,b);" (the form Qt
    // hands on to AT-SPI as fg-color), the run looked for within kWordReach characters.
    QString attributes(int offset, int *startOffset, int *endOffset) const override;

private:
    struct Range {
        std::int64_t start = 0;
        std::int64_t end = 0;
    };

    TrafficView *view() const;
    Range unitAt(std::int64_t offset, QAccessible::TextBoundaryType boundaryType) const;
    Range wordAt(std::int64_t offset, std::int64_t lineStart, std::int64_t lineEnd) const;
    QString answer(Range range, int *startOffset, int *endOffset) const;
};

// Makes QAccessible build a TrafficViewAccessible for every traffic view. Safe to call often.
void installTrafficViewAccessibility();

// Whether anyone listens for the announcements below; when not, they cost nothing.
bool textChangesAreAnnounced();

// Announcements carry at most this many characters: a screen reader reads them out, and a
// megabyte of traffic is no more use to a listener than its newest lines.
inline constexpr int kMaxAnnouncedCharacters = 2048;
// Appended text is announced at most once in this many milliseconds, all of it together.
inline constexpr int kAnnouncementIntervalMs = 250;

// The event that tells of a change of the view's text: `removed` went at position and
// `inserted` came in its place (an insertion, a removal or both). Each text is carried up to
// kMaxAnnouncedCharacters, so the event costs little whatever the change. None when nothing
// changed or the position lies beyond what the interface can name.
std::unique_ptr<QAccessibleEvent> textChangeEvent(TrafficView *view, std::int64_t position,
                                                  std::string_view removed, std::string_view inserted);
// Sends that event, after the change, when assistive technology listens. Appended text not yet
// announced is announced first, unless the change replaced it (a change that does not begin at
// the end of the text it follows).
void announceTextChange(TrafficView *view, std::int64_t position, std::string_view removed,
                        std::string_view inserted);
// Tells that count characters were appended at position (the end of the text before them).
// Appends are gathered and announced from the event loop, at most once an interval, as one
// insertion: all of them, or where they are more than kMaxAnnouncedCharacters, the newest of
// them from a line start, or, within one line, from the edge of a word or marker among the last
// kMaxAnnouncedCharacters. The event's offset and length are those of the text it carries. A
// flood of arrivals costs the listener a few short events a second, and the arrival itself
// reads nothing for them.
void announceAppended(TrafficView *view, std::int64_t position, std::int64_t count);
// Tells assistive technology that the selection (and so the caret) changed as the reader sees it:
// moved by the user, or a match that Find selected.
void announceSelection(TrafficView *view);

} // namespace quay
