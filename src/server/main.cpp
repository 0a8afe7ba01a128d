// SPDX-License-Identifier: MIT
#include "app/run_program.h"
#include "server/server_window.h"

// Hands ServerWindow, the application id and the program's descriptive texts to runProgram and
// returns its result.
int main(int argc, char *argv[]) {
    return quay::runProgram<quay::ServerWindow>(
        argc, argv, quay::settings::kServerAppId,
        {"quaystand", quay::ServerWindow::kTitle,
         "Listen on a TCP port, watch every byte a client sends and type replies."});
}
