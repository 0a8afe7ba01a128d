// SPDX-License-Identifier: MIT
#pragma once

#include "core/conversation.h"
#include "core/log_writer.h"
#include "mainwindow/conversation_display.h"

#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>
#include <memory>
#include <string>

class QAction;
class QLabel;
class QMenu;
class QWidget;

namespace quay {

class DialogSave;

// File > Log to File...: from the moment a file is chosen, every arrival and send of the
// window's conversation is appended to it as it happens, in the form the user picks by the
// file type (the received bytes, the view's text, or a capture), across connections and Clear
// Window, until the item is chosen again. A LogWriter writes it on a thread of its own; this
// command only hands pieces over. While a log is written, a small label in the header band
// names its file. A failing write ends the log, with a message and one error-log line, and the
// traffic goes on.
class LogToFileCommand : public QObject, private ConversationObserver {
    Q_OBJECT

public:
    struct Window {
        QWidget &window;     // owns the messages; its name is the owner in the error log
        QWidget &headerArea; // where the label goes
        QString title;       // of the program: messages' titles and the proposed name
        std::string moduleName;
    };

    // Adds the item to fileMenu. shown gives the View options as they are at each call: the
    // text form shows each piece with them.
    LogToFileCommand(QMenu &fileMenu, DialogSave &saves, Conversation &conversation,
                     std::function<ShowOptions()> shown, Window window);
    ~LogToFileCommand() override;

    QAction *action() const { return action_; }
    bool isLogging() const { return writer_ != nullptr; }
    // The file being written, or empty.
    QString path() const { return path_; }

    // What choosing the item does: stops the log under way, or asks for a file and starts one.
    void chooseItem();
    // Starts a log of form into path, replacing what the file held; false, the user told and
    // the error log written, when the file cannot be made.
    bool start(const QString &path, LogForm form);
    void stop();
    // Returns once everything handed over is written (or the log has failed).
    void waitUntilWritten();

signals:
    // The writer thread's news of a failed write of the log numbered log, for the UI thread.
    void writeFailed(const QString &why, quint64 log);

private:
    void received(const Piece &piece) override;
    void sent(std::string_view bytes, std::int64_t timeMicros) override;
    void connectionEvent(const ConnectionEvent &event, std::int64_t timeMicros) override;
    // Hands a piece to the writer; a hand-over that fails for want of memory ends the log.
    void hand(LogPiece piece);
    void endWithFailure(const QString &why, quint64 log);
    void showLabel();

    DialogSave &saves_;
    Conversation &conversation_;
    const std::function<ShowOptions()> shown_;
    Window window_;
    QAction *action_ = nullptr;
    QPointer<QLabel> label_;
    QString path_;
    std::unique_ptr<LogWriter> writer_;
    quint64 logNumber_ = 0; // of the log under way: news of an earlier one is old news
};

} // namespace quay
