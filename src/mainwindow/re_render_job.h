// SPDX-License-Identifier: MIT
#pragma once

#include <QObject>
#include <QString>
#include <QTimer>

#include <cstdint>

namespace quay {

class Conversation;
class ConversationDisplay;

// Shows a conversation anew: the steps of its re-render under way (Conversation::
// startReRender), shown by the display in slices of the conversation's slice time between turns
// of the event loop, a large piece a part at a time. Small data is shown within the first slice,
// without a turn of the event loop.
class ReRenderJob : public QObject {
    Q_OBJECT

public:
    // Bytes of a piece shown in one step: well under a millisecond's work.
    static constexpr std::int64_t kSliceBytes = 256 * 1024;

    ReRenderJob(Conversation &conversation, ConversationDisplay &display, QObject *parent = nullptr);

    // Shows the first slice now, the rest a slice a turn of the event loop.
    void start();
    // Stops where it is: finished(false). Nothing once the job has ended.
    void cancel();
    bool isRunning() const { return running_; }

signals:
    // The bytes of the conversation shown so far, of all that it shows.
    void progressed(qint64 done, qint64 total);
    // A step failed; finished(false) follows.
    void failed(const QString &description);
    void finished(bool completed);

private:
    // One slice; whether everything is shown.
    bool showSlice();
    // Runs a slice and ends the job when it is done or failed.
    void runSlice();
    void finish(bool completed);
    std::int64_t total() const;

    Conversation &conversation_;
    ConversationDisplay &display_;
    QTimer slices_;
    bool running_ = false;
    std::int64_t done_ = 0;        // bytes shown so far
    std::int64_t pieceLeft_ = 0;   // bytes of the piece being shown in parts still to show
};

} // namespace quay
