// SPDX-License-Identifier: MIT
#include "mainwindow/messages_store.h"

#include "core/text_files.h"
#include "dialogs/message_box.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTimer>
#include <QWidget>

#include <array>
#include <utility>

namespace quay {

namespace {

// The file's whole content, or why it could not be read.
struct FileBytes {
    QByteArray bytes;
    QString failure;
};

FileBytes readWhole(const QString &path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {{}, file.errorString()};
    FileBytes read{file.readAll(), {}};
    if (file.error() != QFileDevice::NoError)
        read.failure = file.errorString();
    return read;
}

} // namespace

MessagesStore::MessagesStore(QString title, QWidget &window)
    : QObject(&window), title_(std::move(title)), window_(window) {}

QString MessagesStore::filePath() {
    return QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation)
           + QStringLiteral("/messages.json");
}

void MessagesStore::load() {
    const QString path = filePath();
    if (!QFileInfo::exists(path))
        return;
    const FileBytes file = readWhole(path);
    if (!file.failure.isEmpty()) {
        mayWrite_ = false;
        tellLater(QStringLiteral("The saved messages in %1 could not be read: %2.\n\nChanges to "
                                 "messages, replies and the line ending are not saved until %3 "
                                 "starts again.")
                      .arg(QDir::toNativeSeparators(path), file.failure, title_));
        return;
    }
    ReadMessages read = readMessagesJson(file.bytes);
    if (read.book) {
        book_ = std::move(*read.book);
        emit changed();
        return;
    }
    const QString aside = path + QStringLiteral(".damaged-")
                          + QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-hhmmss"));
    if (!QFile::rename(path, aside)) {
        mayWrite_ = false;
        tellLater(QStringLiteral("The saved messages in %1 are damaged: %2\n\nThe file is left as "
                                 "it is and nothing is saved into it until %3 starts again.")
                      .arg(QDir::toNativeSeparators(path), read.problem, title_));
        return;
    }
    tellLater(QStringLiteral("The saved messages in %1 are damaged: %2\n\nThe file was kept "
                             "aside as %3, and %4 starts without saved messages.")
                  .arg(QDir::toNativeSeparators(path), read.problem,
                       QDir::toNativeSeparators(aside), title_));
}

void MessagesStore::tellLater(const QString &text) {
    QTimer::singleShot(0, this, [this, text] {
        showMessage(&window_, text, title_, QMessageBox::Warning);
    });
}

void MessagesStore::setBook(MessagesBook book) {
    book_ = std::move(book);
    emit changed();
    if (!mayWrite_)
        return;
    QDir().mkpath(QFileInfo(filePath()).path());
    if (const std::optional<QString> failure = write(filePath()))
        showMessage(&window_,
                    QStringLiteral("The saved messages could not be written to %1: %2.")
                        .arg(QDir::toNativeSeparators(filePath()), *failure),
                    title_, QMessageBox::Warning);
}

std::optional<QString> MessagesStore::write(const QString &path) const {
    const WriteResult result = writeTextFile(QFile::encodeName(path).toStdString(),
                                             messagesJson(book_).toStdString(), WriteMode::Overwrite,
                                             LineEnd::Omit);
    if (result.written)
        return std::nullopt;
    return QString::fromStdString(result.failureReason);
}

bool MessagesStore::exportTo(const QString &path) {
    if (const std::optional<QString> failure = write(path)) {
        showMessage(&window_,
                    QStringLiteral("The messages could not be exported to %1: %2.")
                        .arg(QDir::toNativeSeparators(path), *failure),
                    title_, QMessageBox::Warning);
        return false;
    }
    return true;
}

bool MessagesStore::importFrom(const QString &path) {
    const FileBytes file = readWhole(path);
    ReadMessages read = file.failure.isEmpty() ? readMessagesJson(file.bytes) : ReadMessages{};
    if (!read.book) {
        showMessage(&window_,
                    QStringLiteral("No messages were imported from %1: %2")
                        .arg(QDir::toNativeSeparators(path),
                             file.failure.isEmpty() ? read.problem : file.failure + QLatin1Char('.')),
                    title_, QMessageBox::Warning);
        return false;
    }
    MessagesBook book = book_;
    std::array<bool, 10> taken{};
    for (const SavedMessage &message : book.messages)
        taken[static_cast<std::size_t>(message.shortcut)] = true;
    for (SavedMessage message : read.book->messages) {
        if (message.shortcut != 0 && std::exchange(taken[static_cast<std::size_t>(message.shortcut)], true))
            message.shortcut = 0;
        book.messages.push_back(std::move(message));
    }
    book.replies.insert(book.replies.end(), read.book->replies.begin(), read.book->replies.end());
    setBook(std::move(book));
    return true;
}

} // namespace quay
