// SPDX-License-Identifier: MIT
#pragma once

#include <QApplication>

#include <string>

namespace quay {

// The programs' application object. An event handler that fails past its own trap (memory that
// runs out in the middle of painting, copying or a toolkit's own work) never takes the program
// down: the failure is caught where the event is delivered, logged, and the user is told once,
// while the program and its connection go on.
class Application : public QApplication {
public:
    Application(int &argc, char **argv);

    bool notify(QObject *receiver, QEvent *event) override;

private:
    void eventFailed(QObject *receiver, const std::string &description, bool outOfMemory);

    bool telling_ = false; // the user is being told of a failure; later ones add nothing
};

} // namespace quay
