// SPDX-License-Identifier: MIT
#include "windows/fonts.h"

#include <QFontDatabase>
#include <QStringList>

namespace quay {

static bool isInstalled(const QString &family) {
    return QFontDatabase::families().contains(family, Qt::CaseInsensitive);
}

QFont controlFont() {
    QFont font;
    if (isInstalled(QStringLiteral("Tahoma"))) {
        font.setFamily(QStringLiteral("Tahoma"));
    } else {
        font = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
        font.setStyleHint(QFont::SansSerif);
        // Common Linux sans fonts (DejaVu Sans, Noto Sans) run about 15 % wider than Tahoma, so
        // captions such as "Send + CRLF" would overflow their fixed places; their semi-condensed
        // faces (DejaVu Sans Condensed) come close to Tahoma's widths.
        font.setStretch(QFont::SemiCondensed);
    }
    font.setPointSizeF(8.25);
    font.setWeight(QFont::Normal);
    return font;
}

} // namespace quay
