// SPDX-License-Identifier: MIT
#pragma once

#include <QObject>

class QAction;
class QMenu;
class QMenuBar;

namespace quay {

// The Connection menu ("&Connection", between View and Keys): the commands that act on the
// connection. It holds Keep Earlier Connections itself; the commands of other parts of the
// window (closing the sending side, reconnecting by itself) add their items to menu(). Its check
// items reach assistive technology as check boxes.
class ConnectionMenu : public QObject {
    Q_OBJECT

public:
    // Adds the menu at the end of menuBar.
    explicit ConnectionMenu(QMenuBar &menuBar);

    QMenu *menu() const { return menu_; }
    // Keep Earlier Connections: a new connection or a failed attempt starts a new section after
    // its event line, rather than emptying the view, the record and the send history.
    bool keepsEarlierConnections() const;
    QAction *keepEarlierAction() const { return keepEarlier_; }
    // The options as at start-up: Keep Earlier Connections on.
    void reset();
    // A check item of menu(), off, with this caption and object name.
    QAction *addOption(const QString &caption, const QString &name);

private:
    QMenu *menu_ = nullptr;
    QAction *keepEarlier_ = nullptr;
};

} // namespace quay
