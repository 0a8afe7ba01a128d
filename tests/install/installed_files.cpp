#include "install/installed_files.h"

#include "windows/icons.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QImage>

#include <gtest/gtest.h>

namespace quay::test {

namespace {

const QStringList kPrograms{QStringLiteral("quaystand"), QStringLiteral("quaydial")};
constexpr int kIconSizes[] = {16, 24, 32, 48, 64};

QByteArray FileBytes(const QString &path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void ExpectIconIsTheWindowIcon(const QString &path, int size) {
    SCOPED_TRACE(path.toStdString());
    const QImage installed(path);
    ASSERT_FALSE(installed.isNull()) << "missing or not an image";
    EXPECT_EQ(installed.width(), size);
    EXPECT_EQ(installed.height(), size);
    const QImage drawn = WindowIconImage(size).toImage().convertToFormat(QImage::Format_ARGB32);
    EXPECT_TRUE(installed.convertToFormat(QImage::Format_ARGB32) == drawn)
        << "differs from the window icon drawn at " << size << " pixels";
}

QStringList FilesUnder(const QString &folder) {
    QStringList files;
    QDirIterator it(folder, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext())
        files.append(QDir(folder).relativeFilePath(it.next()));
    files.sort();
    return files;
}

} // namespace

void ExpectProgramsMenuEntriesAndIcons(const QString &binDir, const QString &dataDir) {
    QStringList expectedPrograms = kPrograms;
    expectedPrograms.sort();
    EXPECT_EQ(FilesUnder(binDir).join(u' ').toStdString(), expectedPrograms.join(u' ').toStdString());

    QStringList expectedEntries;
    for (const QString &program : kPrograms)
        expectedEntries.append(program + QStringLiteral(".desktop"));
    expectedEntries.sort();
    EXPECT_EQ(FilesUnder(dataDir + QStringLiteral("/applications")).join(u' ').toStdString(),
              expectedEntries.join(u' ').toStdString());

    QStringList expectedIcons;
    for (const QString &program : kPrograms)
        for (int size : kIconSizes)
            expectedIcons.append(QStringLiteral("hicolor/%1x%1/apps/%2.png").arg(size).arg(program));
    expectedIcons.sort();
    EXPECT_EQ(FilesUnder(dataDir + QStringLiteral("/icons")).join(u' ').toStdString(),
              expectedIcons.join(u' ').toStdString());

    for (const QString &program : kPrograms) {
        SCOPED_TRACE(program.toStdString());
        const QFileInfo binary(binDir + u'/' + program);
        EXPECT_TRUE(binary.isFile() && binary.isExecutable()) << binary.filePath().toStdString();

        const QString entry = dataDir + QStringLiteral("/applications/") + program
                              + QStringLiteral(".desktop");
        const QByteArray committed =
            FileBytes(QStringLiteral(QUAY_SOURCE_DIR "/data/") + program + QStringLiteral(".desktop"));
        ASSERT_FALSE(committed.isEmpty());
        EXPECT_EQ(FileBytes(entry), committed) << entry.toStdString();
        EXPECT_EQ(DesktopEntryValue(entry, QStringLiteral("Exec")), program);
        EXPECT_EQ(DesktopEntryValue(entry, QStringLiteral("Icon")), program);

        for (int size : kIconSizes)
            ExpectIconIsTheWindowIcon(QStringLiteral("%1/icons/hicolor/%2x%2/apps/%3.png")
                                          .arg(dataDir).arg(size).arg(program),
                                      size);
    }
}

QString DesktopEntryValue(const QString &desktopFile, const QString &key) {
    QFile file(desktopFile);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return {};
    bool inDesktopEntry = false;
    while (!file.atEnd()) {
        const QString line = QString::fromUtf8(file.readLine()).trimmed();
        if (line.startsWith(u'['))
            inDesktopEntry = line == QStringLiteral("[Desktop Entry]");
        else if (inDesktopEntry && line.startsWith(key + u'='))
            return line.mid(key.size() + 1);
    }
    return {};
}

} // namespace quay::test
