#pragma once

#include <QString>

namespace quay::test {

// Checks an installed copy of the programs (from `cmake --install` or from the package): binDir
// holds the two programs and nothing else; dataDir/applications holds each program's menu entry,
// the same file as in data/, starting that program with its own icon; and the hicolor theme under
// dataDir/icons holds that icon at every size, pixel for pixel the picture the windows draw.
// Reports through non-fatal GoogleTest failures.
void ExpectProgramsMenuEntriesAndIcons(const QString &binDir, const QString &dataDir);

// The value of one key of a .desktop file's [Desktop Entry] group ("" when absent).
QString DesktopEntryValue(const QString &desktopFile, const QString &key);

} // namespace quay::test
