// SPDX-License-Identifier: MIT
#pragma once

#include <QList>
#include <QObject>
#include <QString>

#include <memory>

class QAction;
class QComboBox;
class QMenu;
class QMenuBar;
class QPushButton;

namespace quay {

class AutomaticReplies;
class Conversation;
class LineEndingMenu;
class MainWindow;
class MessagesStore;
class SocketControl;

// What a window keeps between runs and the commands on it: the Messages menu (saved messages,
// each sent by a click or its Ctrl+1 to Ctrl+9; Add Send Line as Message..., Manage
// Messages..., Automatic Replies...), File > Import Messages... and Export Messages..., and
// Keys > Line Ending. They share one file (MessagesStore), read at start.
class MessagesCommands : public QObject {
public:
    struct Parts {
        QMenuBar &menuBar;          // the Messages menu goes at its end
        QMenu &fileMenu;            // Import and Export go before its last separator
        QMenu &keysMenu;            // Line Ending goes at its end
        QComboBox &sendLine;        // Add Send Line as Message... reads it
        QPushButton &secondButton;  // says which line ending it adds
    };

    MessagesCommands(const Parts &parts, Conversation &conversation, SocketControl &socket,
                     MainWindow &window, QString title);
    ~MessagesCommands() override;

    // A new connection began: rules that reply once per connection may reply again.
    void connectionStarted();

private:
    void buildMenu(QMenuBar &menuBar);
    void addFileItems(QMenu &fileMenu);
    void showBook();
    void addSendLineAsMessage();
    void manageMessages();
    void editAutomaticReplies();
    // Asks which message, then repeats it as Keys > Send Repeatedly... repeats the send line.
    void repeatMessage();
    void importMessages();
    void exportMessages();

    MainWindow &window_;
    QComboBox &sendLine_;
    const QString title_;
    MessagesStore *store_ = nullptr;
    LineEndingMenu *lineEnding_ = nullptr;
    std::unique_ptr<AutomaticReplies> replies_;
    QMenu *menu_ = nullptr;
    QAction *messagesSeparator_ = nullptr;
    QList<QAction *> messageItems_;
};

} // namespace quay
