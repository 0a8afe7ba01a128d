// SPDX-License-Identifier: MIT
// `cmake --install` of this build into a scratch prefix, checked the way the desktop reads it.
#include "install/installed_files.h"
#include "install/run_command.h"

#include <QDir>

#include <gtest/gtest.h>

namespace quay::test {
namespace {

class InstalledTree : public testing::Test {
protected:
    void SetUp() override {
        // Each test runs in its own empty working folder.
        prefix_ = QDir::current().absoluteFilePath(QStringLiteral("prefix"));
        const CommandResult install = runCommand(
            QStringLiteral(QUAY_CMAKE_COMMAND),
            {QStringLiteral("--install"), QStringLiteral(QUAY_BINARY_DIR), QStringLiteral("--prefix"),
             prefix_});
        ASSERT_EQ(install.exitCode, 0) << install.output.toStdString();
    }

    QString binDir() const { return prefix_ + QStringLiteral("/" QUAY_INSTALL_BINDIR); }
    QString dataDir() const { return prefix_ + QStringLiteral("/" QUAY_INSTALL_DATADIR); }

    QString prefix_;
};

TEST_F(InstalledTree, HoldsTheProgramsTheirMenuEntriesAndTheWindowIcon) {
    expectProgramsMenuEntriesAndIcons(binDir(), dataDir());
}

// Errors and warnings fail; hints (such as two main categories, which we want) do not.
TEST_F(InstalledTree, MenuEntriesPassDesktopFileValidate) {
    const QString validator = QStringLiteral(QUAY_DESKTOP_FILE_VALIDATE);
    ASSERT_FALSE(validator.endsWith(QStringLiteral("NOTFOUND")))
        << "desktop-file-validate was not found when the build was configured; install "
           "desktop-file-utils (scripts/ensure-deps does) and configure again";
    for (const char *program : {"quaystand", "quaydial"}) {
        SCOPED_TRACE(program);
        const QString entry = desktopEntryPath(dataDir(), QLatin1StringView(program));
        const CommandResult check = runCommand(validator, {entry});
        EXPECT_EQ(check.exitCode, 0) << check.output.toStdString();
        EXPECT_FALSE(check.output.contains(QStringLiteral("error:"))) << check.output.toStdString();
        EXPECT_FALSE(check.output.contains(QStringLiteral("warning:"))) << check.output.toStdString();
    }
}

TEST_F(InstalledTree, ManualPagesRenderWithoutWarningsAndListTheTags) {
    expectManualPages(dataDir());
}

TEST_F(InstalledTree, AppStreamMetadataPassesValidation) {
    expectAppStreamMetadata(dataDir());
}

} // namespace
} // namespace quay::test
