// SPDX-License-Identifier: MIT
#include "mainwindow/view_options.h"

#include "app/trap.h"
#include "core/conversation.h"
#include "core/failure.h"
#include "dialogs/message_box.h"
#include "view/traffic_view.h"

#include <QAction>
#include <QMenu>

#include <optional>

namespace quay {

ViewOptions::ViewOptions(QMenu &viewMenu, Conversation &conversation, ConversationDisplay &display,
                         TrafficView &view, QString title, QWidget &window)
    : QObject(&window), conversation_(conversation), display_(display), view_(view),
      title_(std::move(title)), window_(window) {
    // "C&lear Window": C is Hide Character Codes' access letter.
    QAction *clearWindow = viewMenu.addAction(QStringLiteral("C&lear Window"), this,
                                              [this] { conversation_.clear(); });
    clearWindow->setObjectName(QStringLiteral("mnuViewClearWindow"));
    viewMenu.addSeparator()->setObjectName(QStringLiteral("mnuViewSeperator0"));
    hideAnsi_ = addOption(viewMenu, QStringLiteral("Hide &ANSI Codes"),
                          QStringLiteral("mnuViewHideAnsi"), &ViewOptions::toggleHideAnsi);
    hideCharCodes_ = addOption(viewMenu, QStringLiteral("Hide &Character Codes"),
                               QStringLiteral("mnuViewHideCharCodes"),
                               &ViewOptions::toggleHideCharCodes);
    hexDump_ = addOption(viewMenu, QStringLiteral("&Hex Dump"), QStringLiteral("mnuViewHexDump"),
                         nullptr);
    connect(hexDump_, &QAction::toggled, this, [this](bool checked) {
        view_.setShownAs(checked ? TrafficView::ShownAs::HexDump : TrafficView::ShownAs::Text);
    });
    showSentData_ = addOption(viewMenu, QStringLiteral("Show &Sent Data"),
                              QStringLiteral("mnuViewShowSentData"),
                              &ViewOptions::toggleShowSentData);
    showTimes_ = addOption(viewMenu, QStringLiteral("Show &Times"),
                           QStringLiteral("mnuViewShowTimes"), &ViewOptions::toggleShowTimes);
    // "Show &Times" has the T.
    showTelnet_ = addOption(viewMenu, QStringLiteral("Show T&elnet Commands"),
                            QStringLiteral("mnuViewShowTelnet"), &ViewOptions::toggleShowTelnet);
    // Wrapping changes only where the view paints its text: no re-render.
    wrapLongLines_ = addOption(viewMenu, QStringLiteral("&Wrap Long Lines"),
                               QStringLiteral("mnuViewWrapLongLines"), nullptr);
    connect(wrapLongLines_, &QAction::toggled, this, [this](bool checked) { view_.setWrapping(checked); });
}

// The check marks are the only record of the options, and the handlers toggle them: QAction has
// already flipped the mark when it tells of the trigger, so it is put back first.
QAction *ViewOptions::addOption(QMenu &menu, const QString &caption, const QString &name,
                                void (ViewOptions::*toggle)()) {
    QAction *option = menu.addAction(caption);
    option->setObjectName(name);
    option->setCheckable(true);
    if (toggle) {
        connect(option, &QAction::triggered, this, [this, option, toggle](bool checked) {
            option->setChecked(!checked);
            (this->*toggle)();
        });
    }
    return option;
}

ShowOptions ViewOptions::shown() const {
    return {.filters = {.hideAnsi = hideAnsi_->isChecked(),
                        .hideCharCodes = hideCharCodes_->isChecked(),
                        .showTelnet = showTelnet_->isChecked()},
            .parts = {.sends = showSentData_->isChecked(), .times = showTimes_->isChecked()}};
}

void ViewOptions::clear() {
    hideCharCodes_->setChecked(false);
    hideAnsi_->setChecked(false);
    hexDump_->setChecked(false);
    showSentData_->setChecked(false);
    showTimes_->setChecked(false);
    showTelnet_->setChecked(false);
    wrapLongLines_->setChecked(false);
}

// A re-render shows everything received anew as the options say (ConversationDisplay), in
// slices between turns of the event loop; small data is shown within the first slice.
void ViewOptions::reRender(CharCodesMark mark) {
    const bool completed = trap(&window_, "SwitchView", [&] {
        if (mark == CharCodesMark::Toggle)
            hideCharCodes_->setChecked(!hideCharCodes_->isChecked());
        display_.reRender();
    });
    if (!completed)
        display_.endReRender();
}

void ViewOptions::toggleHideAnsi() {
    trap(&window_, "mnuViewHideAnsi_Click", [this] {
        hideAnsi_->setChecked(!hideAnsi_->isChecked());
        reRender(CharCodesMark::Keep);
    });
}

void ViewOptions::toggleHideCharCodes() { reRender(CharCodesMark::Toggle); }

// Sends are kept in the conversation only while they are shown: gathered from the record when
// the option goes on (a sent file that has changed or gone since fails, and nothing changes),
// given back when it goes off.
void ViewOptions::toggleShowSentData() {
    const bool on = !showSentData_->isChecked();
    if (on) {
        const std::optional<CaughtFailure> failure =
            catchFailure([&] { conversation_.keepSentBytes(); });
        if (failure) {
            logFailure(window_.objectName().toStdString(), "mnuViewShowSentData_Click",
                       failure->description);
            showMessage(&window_,
                        QStringLiteral("%1, so the sent data cannot be shown. The view stays as it was.")
                            .arg(QString::fromStdString(failure->description)),
                        title_, QMessageBox::Warning);
            return;
        }
    }
    trap(&window_, "mnuViewShowSentData_Click", [&] {
        // The view reads its sent pieces from the conversation's sent bytes until it is emptied.
        view_.clear();
        if (!on)
            conversation_.dropSentBytes();
        showSentData_->setChecked(on);
        reRender(CharCodesMark::Keep);
    });
}

void ViewOptions::toggleShowTelnet() {
    trap(&window_, "mnuViewShowTelnet_Click", [this] {
        showTelnet_->setChecked(!showTelnet_->isChecked());
        reRender(CharCodesMark::Keep);
    });
}

void ViewOptions::toggleShowTimes() {
    trap(&window_, "mnuViewShowTimes_Click", [this] {
        showTimes_->setChecked(!showTimes_->isChecked());
        reRender(CharCodesMark::Keep);
    });
}

} // namespace quay
