// The main window's commands that open dialogs: Save..., Socket Information, About, Donate.
#include "windows/main_window.h"

namespace quay {

void MainWindow::imgSocketInformation_DblClick() {}

} // namespace quay
