// SPDX-License-Identifier: MIT
// The Debian package built by CPack from this build, unpacked with dpkg -x into a scratch root.
#include "install/installed_files.h"
#include "install/run_command.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QProcess>
#include <QRegularExpression>

#include <gtest/gtest.h>

namespace quay::test {
namespace {

QString controlField(const QString &package, const QString &field) {
    const CommandResult read = runCommand(QStringLiteral("dpkg-deb"),
                                          {QStringLiteral("--field"), package, field});
    EXPECT_EQ(read.exitCode, 0) << read.output.toStdString();
    return read.output.trimmed();
}

// "libc6 (>= 2.34), libqt6core6 (>= 6.4.0)" gives libc6 and libqt6core6.
QStringList packageNames(const QString &depends) {
    QStringList names;
    for (const QString &item : depends.split(u',', Qt::SkipEmptyParts))
        names.append(item.trimmed().section(u' ', 0, 0));
    return names;
}

// The lines of lintian's report that fail the package: errors and warnings. Infos stay: the
// captions "File Seperator" and so on are the menu's own spelling.
QStringList lintianComplaints(const QString &output) {
    static const QRegularExpression complaint(QStringLiteral("^[EW]: .*$"),
                                              QRegularExpression::MultilineOption);
    QStringList lines;
    for (const QRegularExpressionMatch &match : complaint.globalMatch(output))
        lines.append(match.captured());
    return lines;
}

// One package build (a few seconds) serves all the checks.
TEST(DebianPackage, HoldsEverythingInstalledPassesLintianAndDependsOnQt) {
    const QDir work = QDir::current();
    const CommandResult build = runCommand(
        QStringLiteral(QUAY_CPACK_COMMAND),
        {QStringLiteral("-G"), QStringLiteral("DEB"), QStringLiteral("--config"),
         QStringLiteral(QUAY_BINARY_DIR "/CPackConfig.cmake"), QStringLiteral("-B"),
         work.absoluteFilePath(QStringLiteral("out"))});
    ASSERT_EQ(build.exitCode, 0) << build.output.toStdString();
    const QDir out(work.absoluteFilePath(QStringLiteral("out")));
    const QStringList packages = out.entryList({QStringLiteral("*.deb")});
    ASSERT_EQ(packages.size(), 1) << build.output.toStdString();
    const QString package = out.absoluteFilePath(packages.first());
    const QStringList debugPackages = out.entryList({QStringLiteral("*.ddeb")});
    ASSERT_EQ(debugPackages.size(), 1) << build.output.toStdString();
    const QString debugPackage = out.absoluteFilePath(debugPackages.first());

    EXPECT_EQ(controlField(package, QStringLiteral("Package")), QStringLiteral("quay"));
    EXPECT_EQ(controlField(package, QStringLiteral("Section")), QStringLiteral("net"));
    EXPECT_FALSE(controlField(package, QStringLiteral("Maintainer")).isEmpty());
    EXPECT_FALSE(controlField(package, QStringLiteral("Description")).isEmpty());
    const QString depends = controlField(package, QStringLiteral("Depends"));
    const QStringList dependencies = packageNames(depends);
    for (const char *library : {"libqt6core6", "libqt6gui6", "libqt6widgets6", "libqt6network6"})
        EXPECT_TRUE(dependencies.contains(QLatin1StringView(library)))
            << library << " missing from Depends: " << depends.toStdString();

    const QString root = work.absoluteFilePath(QStringLiteral("root"));
    const CommandResult unpack = runCommand(QStringLiteral("dpkg"), {QStringLiteral("-x"), package, root});
    ASSERT_EQ(unpack.exitCode, 0) << unpack.output.toStdString();
    expectProgramsMenuEntriesAndIcons(root + QStringLiteral("/usr/bin"),
                                      root + QStringLiteral("/usr/share"));
    expectManualPages(root + QStringLiteral("/usr/share"));
    expectAppStreamMetadata(root + QStringLiteral("/usr/share"));
    const QDir doc(root + QStringLiteral("/usr/share/doc/quay"));
    for (const char *file : {"copyright", "changelog.gz"})
        EXPECT_TRUE(QFileInfo(doc.filePath(QLatin1StringView(file))).isFile()) << file;

    // The programs are stripped; their symbols are in the debug package, one file per build id.
    EXPECT_EQ(controlField(debugPackage, QStringLiteral("Package")), QStringLiteral("quay-dbgsym"));
    const QString buildIds = controlField(debugPackage, QStringLiteral("Build-Ids"));
    EXPECT_EQ(buildIds.split(u' ', Qt::SkipEmptyParts).size(), 2) << buildIds.toStdString();
    for (const char *program : {"quaystand", "quaydial"}) {
        const QString binary = root + QStringLiteral("/usr/bin/") + QLatin1StringView(program);
        const CommandResult type = runCommand(QStringLiteral("file"), {QStringLiteral("-b"), binary});
        EXPECT_TRUE(type.output.contains(QStringLiteral(", stripped"))) << type.output.toStdString();
    }

    const QString lintian = QStringLiteral(QUAY_LINTIAN);
    ASSERT_FALSE(lintian.endsWith(QStringLiteral("NOTFOUND")))
        << "lintian was not found when the build was configured; install lintian "
           "(scripts/ensure-deps does) and configure again";
    const CommandResult lint =
        runCommand(lintian, {QStringLiteral("--info"), package, debugPackage});
    EXPECT_EQ(lintianComplaints(lint.output).join(u'\n').toStdString(), "")
        << lint.output.toStdString();
    // Exit code 2 is lintian's own failure; 1 means it found errors, which the line above shows.
    EXPECT_NE(lint.exitCode, 2) << lint.output.toStdString();
    EXPECT_NE(lint.exitCode, -1) << lint.output.toStdString();
}

// The package script run twice on the same build writes the same bytes, package and debug
// package alike: nothing in them depends on when they were made.
TEST(DebianPackage, TwoRunsOfThePackageScriptGiveTheSameBytes) {
    const QDir build(QStringLiteral(QUAY_BINARY_DIR));
    QMap<QString, QByteArray> first;
    for (int run = 0; run < 2; ++run) {
        SCOPED_TRACE(run == 0 ? "first run" : "second run");
        QProcess script;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("BUILD_DIR"), build.absolutePath());
        // The build folder as it was configured: no setting that would configure it anew.
        environment.remove(QStringLiteral("QUAY_WARNINGS_AS_ERRORS"));
        script.setProcessEnvironment(environment);
        script.setProcessChannelMode(QProcess::MergedChannels);
        script.start(QStringLiteral("bash"), {QStringLiteral(QUAY_SOURCE_DIR "/scripts/package")});
        ASSERT_TRUE(script.waitForFinished(240000)) << "scripts/package did not finish";
        const QByteArray output = script.readAll();
        ASSERT_EQ(script.exitStatus(), QProcess::NormalExit) << output.toStdString();
        ASSERT_EQ(script.exitCode(), 0) << output.toStdString();
        const QStringList written =
            build.entryList({QStringLiteral("quay_*.deb"), QStringLiteral("quay-dbgsym_*.ddeb")});
        ASSERT_EQ(written.size(), 2) << written.join(u' ').toStdString();
        for (const QString &name : written) {
            QFile file(build.filePath(name));
            ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << name.toStdString();
            const QByteArray bytes = file.readAll();
            if (run == 0)
                first.insert(name, bytes);
            else
                EXPECT_TRUE(first.value(name) == bytes) << name.toStdString() << " differs";
        }
    }
}

} // namespace
} // namespace quay::test
