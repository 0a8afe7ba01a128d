// SPDX-License-Identifier: MIT
#include "mainwindow/pace_command.h"

#include "dialogs/pace_dialog.h"

#include <QAction>
#include <QMenu>

#include <utility>

namespace quay {

PaceCommand::PaceCommand(QMenu &menu, PaceChosen chosen, QWidget &window)
    : QObject(&window), chosen_(std::move(chosen)), window_(window) {
    action_ = menu.addAction(QStringLiteral("Send &Pace..."), this, [this] { choose(); });
    action_->setObjectName(QStringLiteral("mnuKeysSendPace"));
    // The check mark says that sends are paced; choosing the item always opens the dialog.
    action_->setCheckable(true);
}

void PaceCommand::choose() {
    PaceDialog dialog(pace_, &window_);
    if (dialog.exec() == QDialog::Accepted) {
        pace_ = dialog.pace();
        chosen_(pace_);
    }
    action_->setChecked(pace_.isOn());
}

} // namespace quay
