// SPDX-License-Identifier: MIT
#include "widgets/history_keys.h"

#include <QAbstractItemModel>
#include <QComboBox>
#include <QKeyEvent>

namespace quay {

// Plain Up and Down reach recall(), which moves entry_ and replaces the text, while the combo
// box's and its model's signals lead to startOver(), which gives the position up.
HistoryKeys::HistoryKeys(QComboBox *sendLine) : QObject(sendLine), sendLine_(sendLine) {
    sendLine_->installEventFilter(this);
    connect(sendLine_, &QComboBox::editTextChanged, this, [this] {
        if (!recalling_)
            startOver();
    });
    // entry_ is a row number, so rows coming or going could leave it pointing at another line.
    QAbstractItemModel *list = sendLine_->model();
    connect(list, &QAbstractItemModel::rowsInserted, this, &HistoryKeys::startOver);
    connect(list, &QAbstractItemModel::rowsRemoved, this, &HistoryKeys::startOver);
    connect(list, &QAbstractItemModel::modelReset, this, &HistoryKeys::startOver);
    // A line picked from the list (which sets the text first) is where Up and Down go on from.
    connect(sendLine_, &QComboBox::activated, this, [this](int index) { entry_ = index; });
}

bool HistoryKeys::eventFilter(QObject *watched, QEvent *event) {
    if (watched != sendLine_ || event->type() != QEvent::KeyPress)
        return false;
    const auto *key = static_cast<QKeyEvent *>(event);
    if ((key->modifiers() & ~Qt::KeypadModifier) != Qt::NoModifier)
        return false; // Alt+Down opens the list, as the combo box does it
    if (key->key() == Qt::Key_Up) {
        if (entry_ + 1 < sendLine_->count())
            recall(entry_ + 1);
        // Taken even at the oldest entry, so the combo box does not act on the key itself.
        return true;
    }
    if (key->key() == Qt::Key_Down) {
        // From entry 0 this recalls -1, the typed text; at -1 nothing changes.
        if (entry_ >= 0)
            recall(entry_ - 1);
        return true;
    }
    return false;
}

void HistoryKeys::recall(int entry) {
    // Saved only on leaving the typed text: going from entry 0 to 1 must not overwrite it with a
    // recalled line.
    if (entry_ < 0)
        typed_ = sendLine_->currentText();
    // setEditText emits editTextChanged before it returns; without the flag, startOver() would
    // clear typed_.
    recalling_ = true;
    sendLine_->setEditText(entry < 0 ? typed_ : sendLine_->itemText(entry));
    recalling_ = false;
    entry_ = entry;
}

void HistoryKeys::startOver() {
    entry_ = -1;
    typed_.clear();
}

} // namespace quay
