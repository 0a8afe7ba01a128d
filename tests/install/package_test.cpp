// The Debian package built by CPack from this build, unpacked with dpkg -x into a scratch root.
#include "install/installed_files.h"
#include "install/run_command.h"

#include <QDir>

#include <gtest/gtest.h>

namespace quay::test {
namespace {

QString ControlField(const QString &package, const QString &field) {
    const CommandResult read = RunCommand(QStringLiteral("dpkg-deb"),
                                          {QStringLiteral("--field"), package, field});
    EXPECT_EQ(read.exitCode, 0) << read.output.toStdString();
    return read.output.trimmed();
}

// "libc6 (>= 2.34), libqt6core6 (>= 6.4.0)" gives libc6 and libqt6core6.
QStringList PackageNames(const QString &depends) {
    QStringList names;
    for (const QString &item : depends.split(u',', Qt::SkipEmptyParts))
        names.append(item.trimmed().section(u' ', 0, 0));
    return names;
}

// One package build (a few seconds) serves all the checks.
TEST(DebianPackage, HoldsTheProgramsMenuEntriesAndIconsAndDependsOnQt) {
    const QDir work = QDir::current();
    const CommandResult build = RunCommand(
        QStringLiteral(QUAY_CPACK_COMMAND),
        {QStringLiteral("-G"), QStringLiteral("DEB"), QStringLiteral("--config"),
         QStringLiteral(QUAY_BINARY_DIR "/CPackConfig.cmake"), QStringLiteral("-B"),
         work.absoluteFilePath(QStringLiteral("out"))});
    ASSERT_EQ(build.exitCode, 0) << build.output.toStdString();
    const QStringList packages =
        QDir(work.absoluteFilePath(QStringLiteral("out"))).entryList({QStringLiteral("*.deb")});
    ASSERT_EQ(packages.size(), 1) << build.output.toStdString();
    const QString package = work.absoluteFilePath(QStringLiteral("out/") + packages.first());

    EXPECT_EQ(ControlField(package, QStringLiteral("Package")), QStringLiteral("quay"));
    EXPECT_EQ(ControlField(package, QStringLiteral("Section")), QStringLiteral("net"));
    EXPECT_FALSE(ControlField(package, QStringLiteral("Maintainer")).isEmpty());
    EXPECT_FALSE(ControlField(package, QStringLiteral("Description")).isEmpty());
    const QString depends = ControlField(package, QStringLiteral("Depends"));
    const QStringList dependencies = PackageNames(depends);
    for (const char *library : {"libqt6core6", "libqt6gui6", "libqt6widgets6", "libqt6network6"})
        EXPECT_TRUE(dependencies.contains(QLatin1StringView(library)))
            << library << " missing from Depends: " << depends.toStdString();

    const QString root = work.absoluteFilePath(QStringLiteral("root"));
    const CommandResult unpack = RunCommand(QStringLiteral("dpkg"), {QStringLiteral("-x"), package, root});
    ASSERT_EQ(unpack.exitCode, 0) << unpack.output.toStdString();
    ExpectProgramsMenuEntriesAndIcons(root + QStringLiteral("/usr/bin"),
                                      root + QStringLiteral("/usr/share"));
}

} // namespace
} // namespace quay::test
