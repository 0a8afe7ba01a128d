// SPDX-License-Identifier: MIT
#pragma once

#include "core/clock.h"

#include <QString>

#include <string>

namespace quay {

class SaveAsDialog;

// The file name a save proposes: "<product> Data yyyymmdd hhmmss.txt", without a folder.
QString suggestedSaveName(const QString &product, const LocalTime &time);

// Puts the common dialog back to its settings between uses; its failures are logged under
// moduleName ("modQuaystand" or "modQuaydial").
void resetSaveDialog(SaveAsDialog &dialog, const std::string &moduleName);

} // namespace quay
