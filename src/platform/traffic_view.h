#pragma once

#include <QAbstractScrollArea>
#include <QColor>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace quay {

// The traffic view: a read-only text whose characters each carry a colour, held as bytes
// (one char per byte) with compact colour runs and an index of line starts, painted a visible
// line at a time. CR LF, a lone CR and a lone LF each end a line. The selection operations work
// like a rich text box: set SelStart, then SelLength, then SelColor or SelText.
// Appending at the end, colouring a range near the end and reading text() cost time in
// proportion to the piece, never to the whole text.
// Colours are 24-bit values 0xRRGGBB; an alpha byte passed in is ignored. The view keeps a palette
// of 256 colours; a colour beyond that is shown and reported as the nearest colour it holds.
// Scroll bars and the view's position follow the text lazily, at the next paint.
class TrafficView : public QAbstractScrollArea {
    Q_OBJECT

public:
    struct ColorRun {
        std::int64_t start;
        std::int64_t length;
        QRgb color; // 0xRRGGBB
        bool operator==(const ColorRun &) const = default;
    };

    explicit TrafficView(QWidget *parent = nullptr);
    ~TrafficView() override;

    const std::string &text() const;
    std::int64_t length() const;
    // Replaces the whole text; it takes the default text colour.
    void setText(std::string text);

    std::int64_t selStart() const;
    std::int64_t selLength() const;
    void setSelStart(std::int64_t position); // empty selection there; past the end means the end
    void setSelLength(std::int64_t count);   // clipped at the end of the text
    void setSelColor(QRgb color);            // colours the selected characters (none when empty)
    // Replaces the selection with text (inserts at the caret when it is empty); the new
    // characters take the colour of the character before them, else the default text colour.
    void setSelText(const std::string &text);

    // False suspends painting (the view is being rebuilt) without touching the keyboard focus.
    void setDisplayVisible(bool visible);
    bool isDisplayVisible() const;

    void setDefaultTextColor(QRgb color);
    QRgb colorAt(std::int64_t position) const; // throws quay::Failure outside the text
    std::vector<ColorRun> colorRuns() const;   // merged, covering the whole text
    std::int64_t lineCount() const;            // line ends + 1; an empty text has one line

    // Copies the selection to the clipboard as Latin-1 text.
    void copy() const;

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void changeEvent(QEvent *event) override;
    void scrollContentsBy(int dx, int dy) override;

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};

} // namespace quay
