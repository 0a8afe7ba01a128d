// SPDX-License-Identifier: MIT
#include "server/server_window.h"
#include "windows/run_program.h"

int main(int argc, char *argv[]) {
    return quay::runProgram<quay::ServerWindow>(argc, argv, quay::settings::kServerAppId);
}
