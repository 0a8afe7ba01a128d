// SPDX-License-Identifier: MIT
// Build-time tool: writes the window icon into an icon theme folder, so that the desktop's menu
// shows the very pictures the windows draw.
//
//   quay_render_icons THEME_FOLDER SIZES NAME...
//
// SIZES is a comma-separated list such as 16,24,32,48,64; it must name exactly the sizes the
// window icon holds, so that the theme and the windows can never drift apart. Each NAME gets
// THEME_FOLDER/<n>x<n>/apps/NAME.png for every size n.
#include "widgets/icons.h"

#include <QDir>
#include <QGuiApplication>
#include <QStringList>

#include <algorithm>
#include <cstdio>

namespace {

int fail(const QString &message) {
    std::fprintf(stderr, "quay_render_icons: %s\n", qPrintable(message));
    return 1;
}

QList<int> sizesOfWindowIcon() {
    QList<int> sizes;
    for (const QSize &size : quay::drawnWindowIcon().availableSizes())
        sizes.append(size.width());
    std::sort(sizes.begin(), sizes.end());
    return sizes;
}

} // namespace

int main(int argc, char *argv[]) {
    QGuiApplication app(argc, argv);
    const QStringList arguments = QGuiApplication::arguments().mid(1);
    if (arguments.size() < 3)
        return fail(QStringLiteral("usage: quay_render_icons THEME_FOLDER SIZES NAME..."));

    const QString themeFolder = arguments.at(0);
    QList<int> sizes;
    for (const QString &text : arguments.at(1).split(u',')) {
        bool isNumber = false;
        const int size = text.toInt(&isNumber);
        if (!isNumber || size <= 0)
            return fail(QStringLiteral("\"%1\" is not an icon size").arg(text));
        sizes.append(size);
    }
    std::sort(sizes.begin(), sizes.end());
    if (sizes != sizesOfWindowIcon()) {
        QStringList drawn;
        for (int size : sizesOfWindowIcon())
            drawn.append(QString::number(size));
        return fail(QStringLiteral("the sizes asked for (%1) are not those of the window icon (%2)")
                        .arg(arguments.at(1), drawn.join(u',')));
    }

    const QStringList names = arguments.mid(2);
    for (int size : sizes) {
        const QString folder = QStringLiteral("%1/%2x%2/apps").arg(themeFolder).arg(size);
        if (!QDir().mkpath(folder))
            return fail(QStringLiteral("cannot create the folder %1").arg(folder));
        const QImage image = quay::windowIconImage(size).toImage();
        for (const QString &name : names) {
            const QString path = QStringLiteral("%1/%2.png").arg(folder, name);
            if (!image.save(path, "PNG"))
                return fail(QStringLiteral("cannot write %1").arg(path));
        }
    }
    return 0;
}
