// SPDX-License-Identifier: MIT
#pragma once

#include <QString>

namespace quay::test {

// Checks an installed copy of the programs (from `cmake --install` or from the package): binDir
// holds the two programs and nothing else; dataDir/applications holds each program's menu entry,
// the same file as in data/, starting that program with its own icon; and the hicolor theme under
// dataDir/icons holds that icon at every size, pixel for pixel the picture the windows draw.
// Reports through non-fatal GoogleTest failures.
void expectProgramsMenuEntriesAndIcons(const QString &binDir, const QString &dataDir);

// The path of a program's menu entry ("quaystand" or "quaydial") under dataDir.
QString desktopEntryPath(const QString &dataDir, const QString &program);

// Checks the programs' manual pages under dataDir/man/man1: man renders each without a warning,
// naming the program and the version text of this build, and every tag its tables list expands
// to the bytes the table gives, all 54 of them.
void expectManualPages(const QString &dataDir);

// Checks each program's AppStream metadata under dataDir/metainfo: named after the program's id,
// launching the menu entry of that id, and passing `appstreamcli validate-tree` with the menu
// entries.
void expectAppStreamMetadata(const QString &dataDir);

// The value of one key of a .desktop file's [Desktop Entry] group ("" when absent).
QString desktopEntryValue(const QString &desktopFile, const QString &key);

} // namespace quay::test
