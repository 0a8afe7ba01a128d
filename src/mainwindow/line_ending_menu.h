// SPDX-License-Identifier: MIT
#pragma once

#include "mainwindow/messages_file.h"

#include <QObject>

#include <array>
#include <functional>

class QAction;
class QMenu;
class QPushButton;

namespace quay {

class MainWindow;

// Keys > Line Ending: four exclusive check items for what Enter and the second send button add
// after the typed line. The button's caption and tool tip say which.
class LineEndingMenu : public QObject {
public:
    // chosen is told when the user picks an item.
    LineEndingMenu(QMenu &keysMenu, QPushButton &secondButton, MainWindow &window,
                   std::function<void(EnterLineEnding)> chosen);

    // The ending in force: its item checked, the button's caption, the window's sends.
    void show(EnterLineEnding ending);

private:
    QPushButton &button_;
    MainWindow &window_;
    std::array<QAction *, 4> items_{};
};

} // namespace quay
