#include "qtextedit_view.h"

#include <QFontDatabase>
#include <QTextCharFormat>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextEdit>

#include <algorithm>

namespace quay::bench {

QTextEditView::QTextEditView() : edit_(std::make_unique<QTextEdit>()) {
    edit_->setReadOnly(true);
    edit_->setUndoRedoEnabled(false);
    edit_->setAcceptRichText(false);
    edit_->setLineWrapMode(QTextEdit::NoWrap);
    QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    font.setPointSize(9);
    edit_->setFont(font);
    edit_->setStyleSheet(QStringLiteral("QTextEdit { background: black; }"));
    edit_->resize(569, 337); // the traffic view's size in the main window
}

QTextEditView::~QTextEditView() = default;

std::string QTextEditView::text() const { return edit_->toPlainText().toLatin1().toStdString(); }

std::int64_t QTextEditView::length() const {
    return edit_->document()->characterCount() - 1; // the document's closing separator
}

std::string QTextEditView::piece(std::int64_t start, std::int64_t count) const {
    QTextCursor cursor(edit_->document());
    cursor.setPosition(static_cast<int>(start));
    cursor.setPosition(static_cast<int>(std::min(start + count, length())), QTextCursor::KeepAnchor);
    QString selected = cursor.selectedText();
    selected.replace(QChar::ParagraphSeparator, QLatin1Char('\n'));
    return selected.toLatin1().toStdString();
}

void QTextEditView::setSelStart(std::int64_t position) {
    selStart_ = std::clamp<std::int64_t>(position, 0, length());
    selLength_ = 0;
    if (edit_->updatesEnabled())
        showCaret();
}

// The widget's caret, and the scrolling that shows it, follow only while the view is shown:
// moving them for every marker of a hidden view would lay the document out again each time.
void QTextEditView::showCaret() {
    QTextCursor cursor(edit_->document());
    cursor.setPosition(static_cast<int>(selStart_));
    edit_->setTextCursor(cursor);
}

void QTextEditView::setSelLength(std::int64_t count) {
    selLength_ = std::clamp<std::int64_t>(count, 0, length() - selStart_);
}

void QTextEditView::setSelColor(QRgb color) {
    if (selLength_ == 0)
        return;
    QTextCursor cursor(edit_->document());
    cursor.setPosition(static_cast<int>(selStart_));
    cursor.setPosition(static_cast<int>(selStart_ + selLength_), QTextCursor::KeepAnchor);
    QTextCharFormat format;
    format.setForeground(QColor::fromRgb(color));
    cursor.mergeCharFormat(format);
}

void QTextEditView::setSelText(const std::string &text) {
    QTextCursor cursor(edit_->document());
    cursor.setPosition(static_cast<int>(selStart_));
    cursor.setPosition(static_cast<int>(selStart_ + selLength_), QTextCursor::KeepAnchor);
    cursor.insertText(QString::fromLatin1(text.data(), static_cast<qsizetype>(text.size())));
    selStart_ += static_cast<std::int64_t>(text.size());
    selLength_ = 0;
}

// A hidden view gathers its changes into one edit block, so that the document is laid out once
// when it is shown again rather than after every change.
void QTextEditView::setDisplayVisible(bool visible) {
    if (visible == edit_->updatesEnabled())
        return;
    if (visible) {
        QTextCursor(edit_->document()).endEditBlock();
        edit_->setUpdatesEnabled(true);
        showCaret();
    } else {
        edit_->setUpdatesEnabled(false);
        QTextCursor(edit_->document()).beginEditBlock();
    }
}

} // namespace quay::bench
