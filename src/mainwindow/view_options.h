// SPDX-License-Identifier: MIT
#pragma once

#include "mainwindow/conversation_display.h"

#include <QObject>
#include <QString>

class QAction;
class QMenu;
class QWidget;

namespace quay {

class Conversation;
class TrafficView;

// View > Clear Window and the options that say how the conversation is shown: Hide ANSI Codes,
// Hide Character Codes, Hex Dump, Show Sent Data, Show Times, Show Telnet Commands and Wrap
// Long Lines. The check marks are the options' only record; a change of a filter or of the parts
// shown shows the conversation anew.
class ViewOptions : public QObject {
public:
    // Adds the items to viewMenu. Failures are logged for window, and told in its messages
    // titled title.
    ViewOptions(QMenu &viewMenu, Conversation &conversation, ConversationDisplay &display,
                TrafficView &view, QString title, QWidget &window);

    // The options arrivals and sends are shown with now.
    ShowOptions shown() const;
    // Every option off, as at start-up.
    void clear();

private:
    enum class CharCodesMark { Keep, Toggle };
    QAction *addOption(QMenu &menu, const QString &caption, const QString &name,
                       void (ViewOptions::*toggle)());
    // Everything shown anew with the options; the Hide Character Codes mark is kept or toggled
    // first.
    void reRender(CharCodesMark mark);
    void toggleHideAnsi();
    void toggleHideCharCodes();
    void toggleShowSentData();
    void toggleShowTimes();
    void toggleShowTelnet();

    Conversation &conversation_;
    ConversationDisplay &display_;
    TrafficView &view_;
    const QString title_;
    QWidget &window_;
    QAction *hideAnsi_ = nullptr;
    QAction *hideCharCodes_ = nullptr;
    QAction *hexDump_ = nullptr;
    QAction *showSentData_ = nullptr;
    QAction *showTimes_ = nullptr;
    QAction *showTelnet_ = nullptr;
    QAction *wrapLongLines_ = nullptr;
};

} // namespace quay
