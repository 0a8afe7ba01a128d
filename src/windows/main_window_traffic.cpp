// The receive pipeline: from the socket's data-arrival event to coloured text in the view, and
// the re-render of everything received when a view option changes.
#include "windows/main_window.h"

#include "core/display_text.h"
#include "core/filters.h"
#include "platform/buffer_growth.h"
#include "platform/socket_control.h"
#include "platform/traffic_view.h"
#include "windows/append_text.h"
#include "windows/trap.h"

#include <QAction>

namespace quay {

void MainWindow::DataArrival() {
    if (intReceiving > 0)
        return;
    intReceiving = 1;
    const bool completed = Trap(this, variant_.dataArrivalProcedure, [this] {
        std::string chunk = socket_->getData();
        ReserveFor(strRawData, chunk.size(), kReceivedBytesAhead);
        strRawData += chunk;
        if (mnuViewHideAnsi->isChecked())
            chunk = StripAnsiCodes(chunk);
        const std::string display = mnuViewHideCharCodes->isChecked() ? StripLowChars(chunk)
                                                                      : ConvertData(chunk);
        const auto n = static_cast<std::int64_t>(display.size());
        setBusy(true);
        txtData->setDisplayVisible(false);
        AppendText(*txtData, display);
        txtData->setSelStart(lngShownLength);
        txtData->setSelLength(n);
        txtData->setSelColor(kDisplayTextColor);
        if (!mnuViewHideCharCodes->isChecked())
            ColorizeText(lngShownLength, n);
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

std::string MainWindow::ConvertData(const std::string &chunk) {
    std::string display;
    const bool converted = Trap(this, "ConvertData", [&] {
        // A whole raw buffer (a re-render) is built where the view's appends to come have room,
        // so that handing it to the view copies nothing.
        if (chunk.size() >= kGrowthMiB)
            ReserveAhead(display, chunk.size(), kViewTextAhead);
        AppendConvertedData(chunk, display);
    });
    if (!converted)
        display.clear();
    return display;
}

std::string MainWindow::StripLowChars(const std::string &text) {
    std::string kept;
    if (!Trap(this, "StripLowChars", [&] { kept = quay::StripLowChars(text); }))
        kept.clear();
    return kept;
}

void MainWindow::ColorizeText(std::int64_t start, std::int64_t length) {
    Trap(this, "ColorizeText", [&] {
        const std::string &text = txtData->text();
        const auto size = static_cast<std::int64_t>(text.size());
        if (start < 0 || start >= size || length <= 0)
            return;
        const std::int64_t pieceLength = std::min(length, size - start);
        ForEachMarkerRange(text.data() + start, static_cast<std::size_t>(pieceLength),
                           [&](const MarkerRange &marker) {
                               txtData->setSelStart(start + static_cast<std::int64_t>(marker.offset));
                               txtData->setSelLength(static_cast<std::int64_t>(marker.length));
                               txtData->setSelColor(kMarkerColor);
                           });
    });
}

void MainWindow::SwitchView(bool flag) {
    const bool completed = Trap(this, "SwitchView", [&] {
        setBusy(true);
        txtData->setDisplayVisible(false);
        const std::string ansiStripped =
            mnuViewHideAnsi->isChecked() ? StripAnsiCodes(strRawData) : std::string();
        const std::string &source = mnuViewHideAnsi->isChecked() ? ansiStripped : strRawData;

        // flag true keeps the Hide Character Codes mark; flag false toggles it.
        if (!flag)
            mnuViewHideCharCodes->setChecked(!mnuViewHideCharCodes->isChecked());
        const bool hideCharCodes = mnuViewHideCharCodes->isChecked();
        txtData->setText(hideCharCodes ? StripLowChars(source) : ConvertData(source));

        const std::int64_t n = txtData->length();
        lngShownLength = 0;
        txtData->setSelStart(0);
        txtData->setSelLength(n);
        txtData->setSelColor(kDisplayTextColor);
        if (!hideCharCodes)
            ColorizeText(0, n);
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
    txtData->setText(std::string());
    lngShownLength = 0;
}

void MainWindow::mnuViewHideAnsi_Click() {
    Trap(this, "mnuViewHideAnsi_Click", [this] {
        mnuViewHideAnsi->setChecked(!mnuViewHideAnsi->isChecked());
        SwitchView(true);
    });
}

void MainWindow::mnuViewHideCharCodes_Click() { SwitchView(false); }

} // namespace quay
