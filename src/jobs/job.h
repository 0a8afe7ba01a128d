// SPDX-License-Identifier: MIT
#pragma once

#include <QObject>
#include <QString>

namespace quay {

// A long operation of a window's (a save, a file send, a copy): it runs between turns of the
// event loop, tells how far it has come, can be cancelled, and ends once, with finished.
//
// A job does its work from its own timers and queued calls, never inside a signal of what it
// uses (a socket's, a dialog's): so whoever handles its signals may show a modal window, or let
// go of the job and of what it used, without pulling anything from under a caller. A job bound to
// a connection stops touching it the moment it is told the connection has ended.
class Job : public QObject {
    Q_OBJECT

public:
    enum class Outcome { Done, Cancelled, Failed };

    explicit Job(QObject *parent = nullptr) : QObject(parent) {}

    // Stops the job: it finishes Cancelled, unless it has finished already.
    virtual void cancel() = 0;

    bool isFinished() const { return finished_; }

signals:
    // done of total units (bytes, characters) so far.
    void progressed(qint64 done, qint64 total);
    // The job's end, once; description says why it failed.
    void finished(quay::Job::Outcome outcome, const QString &description);

protected:
    // Ends the job: the first call emits finished, later ones do nothing.
    void finish(Outcome outcome, const QString &description = QString()) {
        if (finished_)
            return;
        finished_ = true;
        emit finished(outcome, description);
    }

private:
    bool finished_ = false;
};

} // namespace quay
