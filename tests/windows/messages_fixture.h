// SPDX-License-Identifier: MIT
#pragma once

#include "mainwindow/messages_file.h"
#include "mainwindow/messages_store.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

namespace quay::test {

// The program's configuration folder (where messages.json lies) inside the test's own working
// folder, whatever the environment says.
inline void useConfigurationFolderOfThisTest() {
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(QDir::current().filePath(QStringLiteral("config"))));
}

inline QByteArray fileBytes(const QString &path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

inline void writeFile(const QString &path, const QByteArray &bytes) {
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

// The book in the program's messages file now.
inline MessagesBook bookOnDisk() {
    const ReadMessages read = readMessagesJson(fileBytes(MessagesStore::filePath()));
    EXPECT_TRUE(read.book) << read.problem.toStdString();
    return read.book.value_or(MessagesBook{});
}

} // namespace quay::test
