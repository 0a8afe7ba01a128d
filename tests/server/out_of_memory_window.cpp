// SPDX-License-Identifier: MIT
// Quaystand in a process whose address space is limited (as under `ulimit -v`), for the test of
// memory running out while a peer sends (out_of_memory_test.cpp). It listens on a port of the
// system's choosing on loopback and plays the user: when the window says memory ran out, it
// checks what was received so far, presses OK, chooses View > Clear Window, and when the peer
// has left, checks what came after. Every step is one line on standard output:
//   port <n>
//   paused <bytes received> <ok|bad> <message>     ok: the bytes are the peer's first ones, exact
//   rest <bytes received> <ok|bad>                   ok: the peer's next ones, exact, to its end
//   log <lines in the error log>
// The peer sends numbered lines: line k is k in 15 decimal digits and a line feed.
// With "handler" instead of a figure, it runs without a limit, and once a peer has connected an
// event handler fails for want of memory, past every trap of its own; then it plays the user at
// the message, and writes
//   told <message>
//   alive <bytes received after the failure>   once the peer has sent and left
//   log <lines in the error log>
// Usage: out_of_memory_window <MiB of address space beyond what the process holds once its
// window is on the screen> (by then Qt has started the threads it paints with, as it does at
// any program's start, and they count within the limit as they would under `ulimit -v`)
#include "app/application.h"
#include "network/socket_control.h"
#include "server/server_window.h"
#include "support/wait.h"
#include "support/window_parts.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QMessageBox>
#include <QTimer>

#include <cstdio>
#include <fstream>
#include <new>
#include <string>
#include <string_view>
#include <sys/resource.h>

namespace {

// The byte the peer sends at offset i.
char expectedAt(std::size_t i) {
    const std::size_t line = i / 16, column = i % 16;
    if (column == 15)
        return '\n';
    std::size_t value = line;
    for (std::size_t digit = 14; digit > column; --digit)
        value /= 10;
    return static_cast<char>('0' + value % 10);
}

bool holdsPeerBytes(std::string_view bytes, std::size_t from) {
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        if (bytes[i] != expectedAt(from + i))
            return false;
    }
    return true;
}

long addressSpaceBytes() {
    std::ifstream statm("/proc/self/statm");
    long pages = 0;
    statm >> pages;
    return pages * sysconf(_SC_PAGESIZE);
}

void say(const std::string &line) {
    std::printf("%s\n", line.c_str());
    std::fflush(stdout);
}

} // namespace

// A step that needs more memory than there is, in whatever handler runs it.
class GreedyStep : public QObject {
protected:
    bool event(QEvent *event) override {
        if (event->type() == QEvent::User)
            throw std::bad_alloc();
        return QObject::event(event);
    }
};

int failingHandler(quay::Application &app, quay::ServerWindow &window) {
    say("port " + std::to_string(window.socket().localPort()));
    GreedyStep step;
    bool failed = false, told = false;
    std::size_t before = 0;
    QTimer user;
    QObject::connect(&user, &QTimer::timeout, [&] {
        if (!failed && window.socket().state() == quay::SocketControl::Connected) {
            failed = true;
            before = window.conversation().receivedBytes().size();
            QCoreApplication::postEvent(&step, new QEvent(QEvent::User));
        } else if (auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget()); box && !told) {
            told = true;
            QString message = box->text();
            message.replace(QLatin1Char('\n'), QLatin1Char(' '));
            say("told " + message.toStdString());
            box->button(QMessageBox::Ok)->click();
        } else if (told && window.socket().state() == quay::SocketControl::Listening) {
            say("alive " + std::string(window.conversation().receivedBytes().substr(before)));
            say("log " + std::to_string(quay::test::errorLogLineCount()));
            app.quit();
        }
    });
    user.start(10);
    return app.exec();
}

int main(int argc, char **argv) {
    quay::Application app(argc, argv);
    if (argc != 2)
        return 2;
    quay::ServerWindow window(0, QHostAddress::LocalHost);
    window.show();
    if (argv[1] == std::string("handler"))
        return failingHandler(app, window);
    window.repaint();
    QCoreApplication::processEvents();
    const rlim_t limit = static_cast<rlim_t>(addressSpaceBytes()) + (std::stoul(argv[1]) << 20);
    const rlimit addressSpace{limit, limit};
    if (setrlimit(RLIMIT_AS, &addressSpace) != 0)
        return 3;
    say("port " + std::to_string(window.socket().localPort()));

    std::size_t pausedAt = 0;
    bool cleared = false;
    QTimer user;
    QObject::connect(&user, &QTimer::timeout, [&] {
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        if (box && !cleared) {
            pausedAt = window.conversation().receivedBytes().size();
            QString message = box->text();
            message.replace(QLatin1Char('\n'), QLatin1Char(' '));
            say("paused " + std::to_string(pausedAt) + ' '
                + (holdsPeerBytes(window.conversation().receivedBytes(), 0) ? "ok " : "bad ") + message.toStdString());
            box->button(QMessageBox::Ok)->click();
            quay::test::partsOf(window).clearWindowAction()->trigger();
            cleared = true;
        } else if (cleared && window.socket().state() == quay::SocketControl::Listening) {
            say("rest " + std::to_string(window.conversation().receivedBytes().size()) + ' '
                + (holdsPeerBytes(window.conversation().receivedBytes(), pausedAt) ? "ok" : "bad"));
            say("log " + std::to_string(quay::test::errorLogLineCount()));
            app.quit();
        }
    });
    user.start(10);
    return app.exec();
}
