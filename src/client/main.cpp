#include "client/client_window.h"
#include "windows/version_rule.h"

#include "build_settings.h"

#include <QApplication>

int main(int argc, char *argv[]) {
    QApplication app(argc, argv);
    const QString product = QString::fromLatin1(quay::settings::kClientProduct);
    QApplication::setApplicationName(product);
    QApplication::setApplicationVersion(QString::fromLatin1(quay::settings::kVersionText));
    QApplication::setDesktopFileName(QStringLiteral("quaydial"));

    if (quay::ShowVersionIfAsked(argc, argv, product))
        return 0;

    quay::ClientWindow window;
    window.show();
    return app.exec();
}
