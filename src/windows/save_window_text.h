// SPDX-License-Identifier: MIT
#pragma once

#include "core/clock.h"
#include "core/text_files.h"

#include <QString>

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

// One of the save commands: what its Save As dialog proposes, and the bytes it writes.
struct SaveCommand {
    const char *procedure = "";  // the name its failures are logged under
    QString dialogTitle;
    QString suggestedName;
    QString filter;              // as SaveAsDialog takes it
    LineEnd lineEnd = LineEnd::Add;
    QString savedText = QStringLiteral("Data saved."); // the confirmation of a good save
    QString messageTitle = QStringLiteral("Save");     // the title of its messages
    TextProducer content;        // the bytes as they were when the command was chosen
};

} // namespace quay
