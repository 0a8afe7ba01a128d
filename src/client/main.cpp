// SPDX-License-Identifier: MIT
#include "app/run_program.h"
#include "client/client_window.h"

// Hands the command line to runProgram, instantiated for ClientWindow, with the client's settings
// id, name and description.
int main(int argc, char *argv[]) {
    return quay::runProgram<quay::ClientWindow>(
        argc, argv, quay::settings::kClientAppId,
        {"quaydial", quay::ClientWindow::kTitle,
         "Connect to a TCP server, watch every byte it sends and type replies."});
}
