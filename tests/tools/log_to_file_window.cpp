// SPDX-License-Identifier: MIT
// Quaystand in a process of its own, writing a log, for the test that kills it in the middle of
// a flood (log_to_file_test.cpp). It listens on a port of the system's choosing on loopback,
// starts the log of File > Log to File... in the form and file given (the dialog that leads
// there is the in-process tests' part), and once a peer is connected plays the user sending a
// line with Send. Each step is one line on standard output:
//   port <n>       the log is being written; a peer may connect
//   sent           the line went out
// Usage: log_to_file_window <raw|text|capture> <file name>
#include "app/application.h"
#include "mainwindow/log_to_file_command.h"
#include "network/socket_control.h"
#include "server/server_window.h"
#include "support/window_parts.h"

#include <QComboBox>
#include <QPushButton>
#include <QTimer>

#include <cstdio>
#include <string>

namespace {

void say(const std::string &line) {
    std::printf("%s\n", line.c_str());
    std::fflush(stdout);
}

} // namespace

int main(int argc, char **argv) {
    quay::Application app(argc, argv);
    if (argc != 3)
        return 2;
    const std::string form = argv[1];
    quay::ServerWindow window(0, QHostAddress::LocalHost);
    window.show();
    auto *command = window.findChild<quay::LogToFileCommand *>();
    if (!command->start(QString::fromLocal8Bit(argv[2]),
                        form == "raw"    ? quay::LogForm::Raw
                        : form == "text" ? quay::LogForm::Text
                                         : quay::LogForm::Capture))
        return 3;
    say("port " + std::to_string(window.socket().localPort()));

    bool sent = false;
    QTimer user;
    QObject::connect(&user, &QTimer::timeout, [&] {
        if (!sent && window.socket().state() == quay::SocketControl::Connected) {
            sent = true;
            quay::test::partsOf(window).sendLine()->setEditText(QStringLiteral("hello, flood"));
            quay::test::partsOf(window).sendButton()->click();
            say("sent");
        }
    });
    user.start(10);
    return app.exec();
}
