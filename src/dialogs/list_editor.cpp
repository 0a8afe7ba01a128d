// SPDX-License-Identifier: MIT
#include "dialogs/list_editor.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

namespace quay {

// Shows a list beside a column of buttons and turns each click into a call on the owner's
// functions. After a change the owner reports or is asked to make, refresh() rebuilds all rows
// from its labels, so the widget keeps no second copy to hold in step. The row made current then
// decides which buttons are enabled. The add, edit, remove, move and labels functions are called
// without a test and must be set; isOn and setOn may be empty.
ListEditor::ListEditor(Items items, const QString &listName, const QString &buttonPrefix,
                       QWidget *parent)
    : QWidget(parent), items_(std::move(items)), buttonPrefix_(buttonPrefix) {
    list_ = new QListWidget(this);
    list_->setObjectName(listName);
    auto *buttons = new QVBoxLayout;
    QPushButton *add = addButton(QStringLiteral("&Add..."), QStringLiteral("Add"));
    edit_ = addButton(QStringLiteral("&Edit..."), QStringLiteral("Edit"));
    remove_ = addButton(QStringLiteral("&Remove"), QStringLiteral("Remove"));
    up_ = addButton(QStringLiteral("Move &Up"), QStringLiteral("Up"));
    down_ = addButton(QStringLiteral("Move &Down"), QStringLiteral("Down"));
    for (QPushButton *button : {add, edit_, remove_, up_, down_})
        buttons->addWidget(button);
    buttons->addStretch();
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(list_, 1);
    layout->addLayout(buttons);

    connect(add, &QPushButton::clicked, this, [this] {
        // The rows are still the old ones here, so the new item's row comes from the owner's
        // labels, not from the list's count.
        if (items_.add())
            refresh(static_cast<int>(items_.labels().size()) - 1);
    });
    connect(edit_, &QPushButton::clicked, this, [this] {
        if (currentRow() >= 0 && items_.edit(currentRow()))
            refresh(currentRow());
    });
    connect(list_, &QListWidget::itemActivated, this, [this] { edit_->click(); });
    list_->installEventFilter(this);
    connect(remove_, &QPushButton::clicked, this, [this] {
        const int row = currentRow();
        if (row < 0)
            return;
        items_.remove(row);
        // The list still counts the removed item, so count() - 2 is the last row left: removing
        // row 2 of 3 selects row 1.
        refresh(std::min(row, list_->count() - 2));
    });
    connect(up_, &QPushButton::clicked, this, [this] { moveBy(-1); });
    connect(down_, &QPushButton::clicked, this, [this] { moveBy(1); });
    connect(list_, &QListWidget::currentRowChanged, this, [this] { updateButtons(); });
    connect(list_, &QListWidget::itemChanged, this, [this](QListWidgetItem *item) {
        if (!refreshing_ && items_.setOn)
            items_.setOn(list_->row(item), item->checkState() == Qt::Checked);
    });
    refresh(0);
}

// The list passes Enter on to its dialog once it has opened the item, so that the dialog's
// default button took it too as the item's own dialog closed, and the whole list was kept and
// closed. Enter on the list opens the item and ends there.
bool ListEditor::eventFilter(QObject *watched, QEvent *event) {
    if (watched == list_ && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent *>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            if (currentRow() >= 0)
                edit_->click();
            // Enter is consumed even with no current row, so that on an empty list it does not
            // reach the dialog's default button.
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

QPushButton *ListEditor::addButton(const QString &caption, const QString &name) {
    auto *button = new QPushButton(caption, this);
    button->setObjectName(buttonPrefix_ + name);
    // Push buttons in a dialog are auto-default unless told otherwise, and Enter could then press
    // one of these.
    button->setAutoDefault(false);
    return button;
}

int ListEditor::currentRow() const { return list_->currentRow(); }

void ListEditor::moveBy(int step) {
    const int from = currentRow();
    const int to = from + step;
    if (from < 0 || to < 0 || to >= list_->count())
        return;
    items_.move(from, to);
    refresh(to);
}

void ListEditor::refresh(int current) {
    // Setting flags or a check state on an item in the list emits itemChanged; the flag keeps a
    // rebuild from calling setOn as if the user had clicked.
    refreshing_ = true;
    list_->clear();
    const QStringList labels = items_.labels();
    for (int row = 0; row < labels.size(); ++row) {
        auto *item = new QListWidgetItem(labels[row], list_);
        if (items_.isOn) {
            // A row without a value gets no check state, and so no box.
            if (const std::optional<bool> on = items_.isOn(row)) {
                item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
                item->setCheckState(*on ? Qt::Checked : Qt::Unchecked);
            }
        }
    }
    refreshing_ = false;
    if (list_->count() > 0)
        list_->setCurrentRow(std::clamp(current, 0, list_->count() - 1));
    // An empty list has no row to select, so the buttons are brought up to date here as well.
    updateButtons();
}

void ListEditor::updateButtons() {
    const int row = currentRow();
    edit_->setEnabled(row >= 0);
    remove_->setEnabled(row >= 0);
    up_->setEnabled(row > 0);
    down_->setEnabled(row >= 0 && row + 1 < list_->count());
}

} // namespace quay
