// SPDX-License-Identifier: MIT
#include "widgets/fonts.h"

#include <QFontDatabase>
#include <QFontMetricsF>
#include <QStringList>

namespace quay {

static bool isInstalled(const QString &family) {
    return QFontDatabase::families().contains(family, Qt::CaseInsensitive);
}

// How many of the characters the traffic view paints as glyphs differ in width from the space:
// 0 for a font in which every one of them, fallback glyphs from other fonts included, takes one
// column.
static int unequalWidths(const QFont &font) {
    const QFontMetricsF metrics(font);
    const qreal advance = metrics.horizontalAdvance(QLatin1Char(' '));
    int unequal = 0;
    for (int code = 33; code < 256; ++code) {
        if (code >= 127 && code < 160)
            continue; // no glyph: the view draws a box in the cell
        if (!qFuzzyCompare(metrics.horizontalAdvance(QChar(code)), advance))
            ++unequal;
    }
    return unequal;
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

QFont fixedPitchFont(const QFont &font) {
    // The metrics are those of the font really matched, whatever family was asked for.
    QFont best = font;
    int bestUnequal = unequalWidths(font);
    for (const QString &family : QFontDatabase::families()) {
        if (bestUnequal == 0)
            break;
        if (!QFontDatabase::isFixedPitch(family))
            continue;
        QFont candidate = font;
        candidate.setFamily(family);
        const int unequal = unequalWidths(candidate);
        if (unequal < bestUnequal) {
            best = candidate;
            bestUnequal = unequal;
        }
    }
    return best;
}

} // namespace quay
