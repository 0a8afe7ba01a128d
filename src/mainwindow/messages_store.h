// SPDX-License-Identifier: MIT
#pragma once

#include "mainwindow/messages_file.h"

#include <QObject>
#include <QString>

#include <optional>

class QWidget;

namespace quay {

// The program's saved messages, reply rules and settings, kept in messages.json in its
// configuration folder (QStandardPaths::AppConfigLocation). Every change is written at once,
// by the safe writer of File > Save: a failed write leaves the file as it was. A file that cannot
// be read is never written over: it is renamed aside (messages.json.damaged-<time>) and the
// user is told which file that is.
class MessagesStore : public QObject {
    Q_OBJECT

public:
    // Messages are titled title and shown over window.
    MessagesStore(QString title, QWidget &window);

    static QString filePath();

    // Reads the file, if there is one. What went wrong is told once the event loop runs, so that
    // the window is shown under the message.
    void load();

    const MessagesBook &book() const { return book_; }
    // The book changed as the user asked, and written; a failed write is told.
    void setBook(MessagesBook book);

    // File > Export Messages...: the whole book into another file. False, told, on failure.
    bool exportTo(const QString &path);
    // File > Import Messages...: the messages and rules of another file added after these (an
    // imported shortcut already taken is dropped); the settings stay. A file that cannot be read
    // changes nothing and is told.
    bool importFrom(const QString &path);

signals:
    void changed();

private:
    // Writes the book into path; the reason when that failed.
    std::optional<QString> write(const QString &path) const;
    void tellLater(const QString &text);

    const QString title_;
    QWidget &window_;
    MessagesBook book_;
    // A damaged file that could not be put aside is never written over.
    bool mayWrite_ = true;
};

} // namespace quay
