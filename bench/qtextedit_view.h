#pragma once

#include <QColor>

#include <cstdint>
#include <memory>
#include <string>

class QTextEdit;

namespace quay::bench {

// The baseline the traffic view is measured against: the same text operations (Text, SelStart,
// SelLength, SelColor, SelText, Visible) on a stock QTextEdit driven through QTextCursor, as a
// rich text box would be. Undo is off, a hidden view batches its changes in one edit block and
// the piece to colour is read back through a cursor: the cheapest ways QTextEdit offers, so that
// the baseline is not slower than it has to be.
// QTextEdit turns CR, LF and a CR LF pair into one block separator each, so a line end of the
// display text takes one position here where it takes two in the traffic view: callers count
// positions from length(), not from the text they put in.
class QTextEditView {
public:
    QTextEditView(); // a top-level QTextEdit of the traffic view's size, not shown yet
    ~QTextEditView();

    QTextEdit *widget() const { return edit_.get(); }

    std::string text() const;
    std::int64_t length() const;
    // The characters [start, start + count) as Latin-1 (block separators read as LF).
    std::string piece(std::int64_t start, std::int64_t count) const;

    void setSelStart(std::int64_t position); // the caret shows there once the view is shown
    void setSelLength(std::int64_t count);
    void setSelColor(QRgb color);
    void setSelText(const std::string &text);
    void setDisplayVisible(bool visible);

private:
    void showCaret();

    std::unique_ptr<QTextEdit> edit_;
    std::int64_t selStart_ = 0;
    std::int64_t selLength_ = 0;
};

} // namespace quay::bench
