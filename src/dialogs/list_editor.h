// SPDX-License-Identifier: MIT
#pragma once

#include <QStringList>
#include <QWidget>

#include <functional>
#include <optional>

class QListWidget;
class QPushButton;

namespace quay {

// A list the user edits in place: Add..., Edit..., Remove, Move Up, Move Down beside it. It holds
// no items of its own: it shows the labels its owner gives and asks the owner to change them.
// Where an item can be on or off, its label has a check box.
class ListEditor : public QWidget {
    Q_OBJECT

public:
    struct Items {
        std::function<QStringList()> labels;
        std::function<bool()> add;          // true when an item was added, at the end
        std::function<bool(int row)> edit;  // true when it changed
        std::function<void(int row)> remove;
        std::function<void(int from, int to)> move;
        // Only for items that can be on or off.
        std::function<std::optional<bool>(int row)> isOn = {};
        std::function<void(int row, bool on)> setOn = {};
    };

    // names: the list's object name and the prefix of its buttons' ("lstMessages", "cmdMessages").
    ListEditor(Items items, const QString &listName, const QString &buttonPrefix, QWidget *parent);

    QListWidget *list() const { return list_; }
    void refresh(int current);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QPushButton *addButton(const QString &caption, const QString &name);
    int currentRow() const;
    void moveBy(int step);
    void updateButtons();

    Items items_;
    QListWidget *list_ = nullptr;
    QPushButton *edit_ = nullptr;
    QPushButton *remove_ = nullptr;
    QPushButton *up_ = nullptr;
    QPushButton *down_ = nullptr;
    QString buttonPrefix_;
    bool refreshing_ = false;
};

} // namespace quay
