// SPDX-License-Identifier: MIT
#include "install/installed_files.h"

#include "core/tags.h"
#include "install/run_command.h"
#include "widgets/icons.h"

#include "build_settings.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QRegularExpression>

#include <gtest/gtest.h>

namespace quay::test {

namespace {

// Checks a folder tree of installed programs against what the build itself supplies: the menu
// entries in the source folder, the icon drawing code, the tag expansion and the version text. The
// checks take folders rather than a prefix, so any tree with the same layout can be passed in.
// They share only the constants here and may run in any order. File names come from the program
// names, except those of the menu entries and metadata, which come from the ids appId gives.
const QStringList kPrograms{QStringLiteral("quaystand"), QStringLiteral("quaydial")};
// Each size is expected in the file listing and then compared as a picture, so a change of the
// installed sizes has to be made here too.
constexpr int kIconSizes[] = {16, 24, 32, 48, 64};

// The desktop and AppStream id of a program, from the build settings.
QString appId(const QString &program) {
    // Every name but quaystand gets the client id, so a further program would need a case of its
    // own here.
    return QString::fromLatin1(program == QStringLiteral("quaystand") ? settings::kServerAppId
                                                                      : settings::kClientAppId);
}

// CMake leaves a value ending in NOTFOUND when a search for a program fails. The ASSERT leaves
// only this helper; the calling check goes on.
void expectToolWasFound(const char *path, const char *tool, const char *package) {
    ASSERT_FALSE(QString::fromLatin1(path).endsWith(QStringLiteral("NOTFOUND")))
        << tool << " was not found when the build was configured; install " << package
        << " (scripts/ensure-deps does) and configure again";
}

// A file that cannot be opened gives the same empty result as an empty one, so callers must rule
// out emptiness before they compare.
QByteArray fileBytes(const QString &path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Both pictures are brought to ARGB32 first, because QImage counts images of different formats as
// unequal even when their pixels look alike.
void expectIconIsTheWindowIcon(const QString &path, int size) {
    SCOPED_TRACE(path.toStdString());
    const QImage installed(path);
    ASSERT_FALSE(installed.isNull()) << "missing or not an image";
    EXPECT_EQ(installed.width(), size);
    EXPECT_EQ(installed.height(), size);
    const QImage drawn = windowIconImage(size).toImage().convertToFormat(QImage::Format_ARGB32);
    EXPECT_TRUE(installed.convertToFormat(QImage::Format_ARGB32) == drawn)
        << "differs from the window icon drawn at " << size << " pixels";
}

// Paths are relative to the folder and sorted, since directory iteration has no fixed order. A
// missing folder gives an empty list, and hidden files are left out.
QStringList filesUnder(const QString &folder) {
    QStringList files;
    QDirIterator it(folder, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext())
        files.append(QDir(folder).relativeFilePath(it.next()));
    files.sort();
    return files;
}

} // namespace

// Whole listings are compared, so a surplus file fails as surely as a missing one. Joining each
// list into one string makes a failure print both in full.
void expectProgramsMenuEntriesAndIcons(const QString &binDir, const QString &dataDir) {
    QStringList expectedPrograms = kPrograms;
    expectedPrograms.sort();
    EXPECT_EQ(filesUnder(binDir).join(u' ').toStdString(), expectedPrograms.join(u' ').toStdString());

    QStringList expectedEntries;
    for (const QString &program : kPrograms)
        expectedEntries.append(appId(program) + QStringLiteral(".desktop"));
    // The ids need not sort in the order of the program names, so the expected list is sorted the
    // way filesUnder sorts.
    expectedEntries.sort();
    EXPECT_EQ(filesUnder(dataDir + QStringLiteral("/applications")).join(u' ').toStdString(),
              expectedEntries.join(u' ').toStdString());

    // Two programs at five sizes make ten paths, such as hicolor/16x16/apps/quaydial.png; the
    // first arg fills both places of %1.
    QStringList expectedIcons;
    for (const QString &program : kPrograms)
        for (int size : kIconSizes)
            expectedIcons.append(QStringLiteral("hicolor/%1x%1/apps/%2.png").arg(size).arg(program));
    expectedIcons.sort();
    EXPECT_EQ(filesUnder(dataDir + QStringLiteral("/icons")).join(u' ').toStdString(),
              expectedIcons.join(u' ').toStdString());

    for (const QString &program : kPrograms) {
        SCOPED_TRACE(program.toStdString());
        const QFileInfo binary(binDir + u'/' + program);
        EXPECT_TRUE(binary.isFile() && binary.isExecutable()) << binary.filePath().toStdString();

        const QString entry = dataDir + QStringLiteral("/applications/") + appId(program)
                              + QStringLiteral(".desktop");
        // The source file is named after the program, the installed one after its id.
        const QByteArray committed =
            fileBytes(QStringLiteral(QUAY_SOURCE_DIR "/data/") + program + QStringLiteral(".desktop"));
        // Without this, two unreadable files would both give empty bytes and compare as equal.
        ASSERT_FALSE(committed.isEmpty());
        EXPECT_EQ(fileBytes(entry), committed) << entry.toStdString();
        // The whole value must be the bare program name: a path or an argument after it fails.
        EXPECT_EQ(desktopEntryValue(entry, QStringLiteral("Exec")), program);
        EXPECT_EQ(desktopEntryValue(entry, QStringLiteral("Icon")), program);

        for (int size : kIconSizes)
            expectIconIsTheWindowIcon(QStringLiteral("%1/icons/hicolor/%2x%2/apps/%3.png")
                                          .arg(dataDir).arg(size).arg(program),
                                      size);
    }
}

QString desktopEntryPath(const QString &dataDir, const QString &program) {
    return dataDir + QStringLiteral("/applications/") + appId(program) + QStringLiteral(".desktop");
}

void expectManualPages(const QString &dataDir) {
    expectToolWasFound(QUAY_MAN_COMMAND, "man", "man-db");
    // A tag of the tables and the bytes beside it: "<ESC>   27" or "<CRLF>    13 10".
    const QRegularExpression tagAndBytes(QStringLiteral("<([A-Z][A-Z0-9]*)>\\s+(\\d+(?: \\d+)*)"));
    for (const QString &program : kPrograms) {
        SCOPED_TRACE(program.toStdString());
        const QString page = dataDir + QStringLiteral("/man/man1/%1.1.gz").arg(program);
        ASSERT_TRUE(QFileInfo(page).isFile()) << page.toStdString();

        // Only what man writes to standard error: its warnings.
        const CommandResult warnings = runCommand(
            QStringLiteral("sh"), {QStringLiteral("-c"),
                                   QStringLiteral("\"$0\" --warnings -l \"$1\" 2>&1 >/dev/null"),
                                   QStringLiteral(QUAY_MAN_COMMAND), page});
        EXPECT_EQ(warnings.exitCode, 0);
        // Standard error is pointed at the captured stream before standard output is dropped, so
        // only warnings arrive here. With the redirections the other way round the output would be
        // empty whatever man said.
        EXPECT_EQ(warnings.output.toStdString(), "");

        const CommandResult rendered =
            runCommand(QStringLiteral(QUAY_MAN_COMMAND), {QStringLiteral("-l"), page});
        ASSERT_EQ(rendered.exitCode, 0) << rendered.output.toStdString();
        const QString text = rendered.output;
        EXPECT_TRUE(text.contains(QStringLiteral("%1 - ").arg(program))) << "no NAME line";
        EXPECT_TRUE(text.contains(QLatin1StringView(settings::kVersionText)));
        EXPECT_TRUE(text.contains(QStringLiteral("R58ERROR.LOG")));

        // Every tag the tables list sends the bytes they give, and all 54 are there.
        QStringList tags;
        // For "<CRLF>    13 10" the captures are CRLF and "13 10"; the brackets are put back for
        // the lookup and the numbers become the two bytes 13 and 10.
        for (const QRegularExpressionMatch &match : tagAndBytes.globalMatch(text)) {
            const QString tag = QStringLiteral("<%1>").arg(match.captured(1));
            std::string bytes;
            for (const QString &number : match.captured(2).split(u' '))
                bytes.push_back(static_cast<char>(number.toInt()));
            EXPECT_EQ(expandSpecialChars(tag.toStdString()), bytes) << tag.toStdString();
            // A tag listed twice has its bytes checked each time but counts once towards the
            // total.
            if (!tags.contains(tag))
                tags.append(tag);
        }
        // The count also catches table lines the pattern failed to match, which the loop alone
        // would pass over silently.
        EXPECT_EQ(tags.size(), 54) << tags.join(u' ').toStdString();
    }
}

void expectAppStreamMetadata(const QString &dataDir) {
    expectToolWasFound(QUAY_APPSTREAMCLI, "appstreamcli", "appstream");
    QStringList files;
    for (const QString &program : kPrograms) {
        SCOPED_TRACE(program.toStdString());
        const QString id = appId(program);
        QFile metainfo(dataDir + QStringLiteral("/metainfo/%1.metainfo.xml").arg(id));
        // Leaves the whole function, so the validator below runs only with both files in the list.
        ASSERT_TRUE(metainfo.open(QIODevice::ReadOnly)) << metainfo.fileName().toStdString();
        files.append(metainfo.fileName());
        const QString xml = QString::fromUtf8(metainfo.readAll());
        EXPECT_TRUE(xml.contains(QStringLiteral("<id>%1</id>").arg(id)));
        EXPECT_TRUE(xml.contains(
            QStringLiteral("<launchable type=\"desktop-id\">%1.desktop</launchable>").arg(id)));
        EXPECT_TRUE(QFileInfo(desktopEntryPath(dataDir, program)).isFile());
    }

    // Each file on its own, then the metadata with the menu entries it names, as a software
    // centre reads them. Pedantic remarks are shown but pass; infos, warnings and errors fail.
    const QStringList options{QStringLiteral("--no-net"), QStringLiteral("--pedantic")};
    // The tree is the folder above dataDir: root/usr/share gives root/usr.
    const QString tree = QDir(dataDir + QStringLiteral("/..")).absolutePath();
    // The multiline option lets ^ match at each line; without it only the very start of the report
    // would be looked at.
    static const QRegularExpression issue(QStringLiteral("^\\s+[EWI]: "),
                                          QRegularExpression::MultilineOption);
    for (const QStringList &arguments : {QStringList{QStringLiteral("validate")} + options + files,
                                         QStringList{QStringLiteral("validate-tree")} + options
                                             + QStringList{tree}}) {
        const CommandResult check = runCommand(QStringLiteral(QUAY_APPSTREAMCLI), arguments);
        EXPECT_EQ(check.exitCode, 0) << check.output.toStdString();
        // The report is searched besides the exit code, so an info line fails the check even when
        // the tool ends with 0.
        EXPECT_FALSE(check.output.contains(issue)) << check.output.toStdString();
    }
}

// Returns the first match in the group. The key must be followed directly by the equals sign, so
// asking for Name passes over Name[de]=, and a file that cannot be opened looks like an absent
// key.
QString desktopEntryValue(const QString &desktopFile, const QString &key) {
    QFile file(desktopFile);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return {};
    bool inDesktopEntry = false;
    while (!file.atEnd()) {
        const QString line = QString::fromUtf8(file.readLine()).trimmed();
        // Every group header sets the flag anew, so an Exec in a later group, such as a desktop
        // action, is not taken for the program's own.
        if (line.startsWith(u'['))
            inDesktopEntry = line == QStringLiteral("[Desktop Entry]");
        else if (inDesktopEntry && line.startsWith(key + u'='))
            return line.mid(key.size() + 1);
    }
    return {};
}

} // namespace quay::test
