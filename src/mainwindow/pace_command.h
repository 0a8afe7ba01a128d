// SPDX-License-Identifier: MIT
#pragma once

#include "core/paced_bytes.h"

#include <QObject>

#include <functional>

class QAction;
class QMenu;
class QWidget;

namespace quay {

// Keys > Send Pace...: asks how sends are spread out in time, and hands the answer on. There is
// no pace at the start; the item is checked while one is set.
class PaceCommand : public QObject {
public:
    using PaceChosen = std::function<void(const Pace &pace)>;

    PaceCommand(QMenu &menu, PaceChosen chosen, QWidget &window);

    QAction *action() const { return action_; }
    const Pace &pace() const { return pace_; }

private:
    void choose();

    PaceChosen chosen_;
    QWidget &window_;
    QAction *action_ = nullptr;
    Pace pace_;
};

} // namespace quay
