// SPDX-License-Identifier: MIT
#pragma once

#include "dialogs/repeat_dialog.h"

#include <QObject>

#include <functional>
#include <string>

class QAction;
class QComboBox;
class QLabel;
class QMenu;
class QPushButton;
class QTimer;
class QWidget;

namespace quay {

class MainWindow;
class RepeatedSend;

// Keys > Send Repeatedly...: sends the send line's text again and again, as its dialog asks, by
// the path of the Send button. While it runs, the header band says so and offers Stop; Esc in the
// send line stops it too. It ends with its connection.
class RepeatedSendCommand : public QObject {
public:
    // header is the area of the header band the running repeat shows in.
    RepeatedSendCommand(QMenu &menu, QComboBox &sendLine, QWidget &header, MainWindow &window);

    QAction *action() const { return action_; }
    RepeatedSend &repeat() const { return *repeat_; }
    bool isRunning() const;
    // What the header band shows while a repeat runs.
    QLabel *runningLabel() const { return runningLabel_; }
    QPushButton *stopButton() const { return stopButton_; }
    // Stops the running repeat, if any.
    void stop();
    // Asks how to repeat text (shown as typed) and starts the repeat, each send's text taken
    // from source: the send line's text as it was is one source, a saved message may be another.
    void askAndStart(const QString &typed, std::function<std::string()> source);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void choose();
    void showRunning();

    QComboBox &sendLine_;
    MainWindow &window_;
    QAction *action_ = nullptr;
    RepeatedSend *repeat_ = nullptr;
    QLabel *runningLabel_ = nullptr;
    QPushButton *stopButton_ = nullptr;
    QTimer *labelUpdates_ = nullptr;
    RepeatDialog::Answers answers_;
    std::function<std::string()> source_; // the text of each send, as typed
};

} // namespace quay
