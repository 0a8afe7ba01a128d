// SPDX-License-Identifier: MIT
#pragma once

#include "core/clock.h"
#include "core/text_files.h"
#include "windows/sliced_save.h"

#include <QString>

#include <cstdint>
#include <functional>
#include <string>

namespace quay {

class SaveAsDialog;

// The file name File > Save... proposes: "<product> Data yyyymmdd hhmmss.txt", without a folder.
QString suggestedSaveName(const QString &product, const LocalTime &time);
// The one File > Save Raw Data... proposes: "<product> Raw Data yyyymmdd hhmmss.bin".
QString suggestedRawDataName(const QString &product, const LocalTime &time);

// Puts the common dialog back to its settings between uses; its failures are logged under
// moduleName ("modQuaystand" or "modQuaydial").
void resetSaveDialog(SaveAsDialog &dialog, const std::string &moduleName);

// The text a save writes: its length, and its characters read a range at a time on the window's
// thread.
struct SaveSource {
    std::int64_t length = 0;
    SlicedSave::ReadRange read;
};

// One of the save commands: what its Save As dialog proposes, and the bytes it writes.
struct SaveCommand {
    const char *procedure = "";  // the name its failures are logged under
    QString dialogTitle;
    QString suggestedName;
    QString filter;              // as SaveAsDialog takes it
    LineEnd lineEnd = LineEnd::Add;
    QString savedText = QStringLiteral("Data saved."); // the confirmation of a good save
    QString messageTitle = QStringLiteral("Save");     // the title of its messages
    // The bytes as they were when the command was chosen, made in slices between turns of the
    // event loop while a progress window shows (see SlicedSave). Taken when the command is
    // chosen or, with waitsForView, once a View switch under way then has shown the view anew.
    std::function<SaveSource()> source{};
    bool waitsForView = false;
    // Without a source: the bytes, produced in one go while the event loop waits.
    TextProducer content{};
};

} // namespace quay
