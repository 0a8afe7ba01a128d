#include "core/switches.h"
#include "platform/message_box.h"
#include "server/server_window.h"

#include "build_settings.h"

#include <QApplication>

int main(int argc, char *argv[]) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(QString::fromLatin1(quay::settings::kServerProduct));
    QApplication::setApplicationVersion(QString::fromLatin1(quay::settings::kVersionText));
    QApplication::setDesktopFileName(QStringLiteral("quaystand"));

    quay::ServerWindow window;
    window.show();
    return app.exec();
}
