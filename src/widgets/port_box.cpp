// SPDX-License-Identifier: MIT
#include "widgets/port_box.h"

#include "core/leading_number.h"

#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QDropEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QValidator>

#include <memory>

namespace quay {

namespace {

// The key filter's rule, applied to the whole text the box would hold. A line edit asks its
// validator after every change it makes and undoes a change found invalid.
class DigitsRule : public QValidator {
public:
    using QValidator::QValidator;

    State validate(QString &input, int &) const override {
        for (const QChar c : input) {
            // Backspace passes the key filter as a key, never as a character of the text.
            if (c == u'\b' || !isNumericKey(c.unicode(), DecimalPoint::Allowed))
                return Invalid;
        }
        return Acceptable;
    }
};

QString clipboardText(QClipboard::Mode mode) { return QGuiApplication::clipboard()->text(mode); }

} // namespace

PortBox::PortBox(QWidget *parent) : QLineEdit(parent) {
    setValidator(new DigitsRule(this));
    // A refused key or paste is not lost without a word.
    connect(this, &QLineEdit::inputRejected, this, [] { QApplication::beep(); });
}

// A line edit cuts a paste to its length limit before it asks the validator, so "424p2" pasted
// into "23" of at most five characters would come in as "424". The pasted text is judged whole,
// here, by the same rule.
bool PortBox::refuses(const QString &inserted) {
    QString text = inserted;
    int position = 0;
    if (validator()->validate(text, position) != QValidator::Invalid)
        return false;
    emit inputRejected();
    return true;
}

void PortBox::keyPressEvent(QKeyEvent *event) {
    if (event->matches(QKeySequence::Paste) && !isReadOnly() && refuses(clipboardText(QClipboard::Clipboard))) {
        event->accept();
        return;
    }
    QLineEdit::keyPressEvent(event);
}

void PortBox::mouseReleaseEvent(QMouseEvent *event) {
    if (event->button() == Qt::MiddleButton && QGuiApplication::clipboard()->supportsSelection()
        && !isReadOnly() && refuses(clipboardText(QClipboard::Selection))) {
        event->accept();
        return;
    }
    QLineEdit::mouseReleaseEvent(event);
}

void PortBox::contextMenuEvent(QContextMenuEvent *event) {
    const std::unique_ptr<QMenu> menu(createStandardContextMenu());
    // The menu's Paste item, known by the line edit's own caption for it (shortcut aside).
    for (QAction *paste : menu->actions()) {
        if (paste->text().section(u'\t', 0, 0) != QLineEdit::tr("&Paste"))
            continue;
        paste->disconnect(this);
        connect(paste, &QAction::triggered, this, [this] {
            if (!refuses(clipboardText(QClipboard::Clipboard)))
                this->paste();
        });
    }
    menu->exec(event->globalPos());
}

void PortBox::dropEvent(QDropEvent *event) {
    if (event->mimeData()->hasText() && !isReadOnly() && refuses(event->mimeData()->text())) {
        event->ignore();
        return;
    }
    QLineEdit::dropEvent(event);
}

} // namespace quay
