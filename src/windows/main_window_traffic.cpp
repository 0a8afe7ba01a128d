// The receive pipeline: from the socket's data-arrival event to coloured text in the view, and
// the re-render of everything received when a view option changes.
#include "windows/main_window.h"

#include "platform/buffer_growth.h"
#include "platform/socket_control.h"
#include "platform/traffic_view.h"
#include "windows/trap.h"

#include <QAction>

#ifdef __GLIBC__
#include <malloc.h>
#endif

namespace quay {

// The view keeps no text of its own for what arrives: it makes the display text (CHR markers or
// the filters' output, the text colour and the grey markers) from the bytes in strRawData when it
// is painted, read or saved. Appending a piece, colouring it and its markers and putting the
// caret at the end is one step of the view's.
void MainWindow::DataArrival() {
    if (intReceiving > 0)
        return;
    intReceiving = 1;
    const bool completed = Trap(this, variant_.dataArrivalProcedure, [this] {
        const std::string chunk = socket_->getData();
        const auto rawStart = static_cast<std::int64_t>(strRawData.size());
        ReserveFor(strRawData, chunk.size(), kReceivedBytesAhead);
        strRawData += chunk;
        setBusy(true);
        txtData->setDisplayVisible(false);
        const std::int64_t n = txtData->appendReceived(
            rawStart, static_cast<std::int64_t>(chunk.size()), mnuViewHideAnsi->isChecked(),
            mnuViewHideCharCodes->isChecked(), kDisplayTextColor, kMarkerColor);
        txtData->setSelStart(txtData->length());
        txtData->setDisplayVisible(true);
        setBusy(false);
        lngShownLength += n;
    });
    if (!completed) {
        txtData->setDisplayVisible(true);
        setBusy(false);
    }
    intReceiving = 0;
}

// A re-render is one piece: all of strRawData filtered and coloured as a whole.
void MainWindow::SwitchView(bool flag) {
    const bool completed = Trap(this, "SwitchView", [&] {
        setBusy(true);
        txtData->setDisplayVisible(false);
        // flag true keeps the Hide Character Codes mark; flag false toggles it.
        if (!flag)
            mnuViewHideCharCodes->setChecked(!mnuViewHideCharCodes->isChecked());
        txtData->clear();
        lngShownLength = 0;
        const std::int64_t n = txtData->appendReceived(
            0, static_cast<std::int64_t>(strRawData.size()), mnuViewHideAnsi->isChecked(),
            mnuViewHideCharCodes->isChecked(), kDisplayTextColor, kMarkerColor);
        txtData->setSelStart(n);
        txtData->setDisplayVisible(true);
        setBusy(false);
        lngShownLength = n;
    });
    if (!completed) {
        txtData->setDisplayVisible(true);
        setBusy(false);
    }
}

void MainWindow::mnuViewClearWindow_Click() {
    strRawData.clear();
    strRawData.shrink_to_fit();
    txtData->clear();
    lngShownLength = 0;
#ifdef __GLIBC__
    // The view's indexes of a long session were freed inside the heap; hand those pages back
    // too, so that a cleared window costs what a fresh one does.
    malloc_trim(0);
#endif
}

void MainWindow::mnuViewHideAnsi_Click() {
    Trap(this, "mnuViewHideAnsi_Click", [this] {
        mnuViewHideAnsi->setChecked(!mnuViewHideAnsi->isChecked());
        SwitchView(true);
    });
}

void MainWindow::mnuViewHideCharCodes_Click() { SwitchView(false); }

} // namespace quay
