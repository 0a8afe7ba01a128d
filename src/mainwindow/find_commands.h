// SPDX-License-Identifier: MIT
#pragma once

#include <QObject>

class QAction;
class QMenu;
class QWidget;

namespace quay {

class FindBox;
class TrafficView;

// View > Find..., Find Next and Find Previous: the menu's way to the Find box (see FindBox), which
// searches what the traffic view shows. F3 and Shift+F3 work anywhere in the window.
class FindCommands : public QObject {
    Q_OBJECT

public:
    // Adds a separator and the three items to viewMenu; the box stands beside window.
    FindCommands(QMenu &viewMenu, TrafficView &view, QWidget &window);

    FindBox *box() const { return box_; }
    QAction *findAction() const { return findAction_; }
    QAction *findNextAction() const { return findNextAction_; }
    QAction *findPreviousAction() const { return findPreviousAction_; }

private:
    FindBox *box_ = nullptr;
    QAction *findAction_ = nullptr;
    QAction *findNextAction_ = nullptr;
    QAction *findPreviousAction_ = nullptr;
};

} // namespace quay
