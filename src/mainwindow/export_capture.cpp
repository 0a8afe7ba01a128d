// SPDX-License-Identifier: MIT
#include "mainwindow/save_window_text.h"
#include "mainwindow/export_capture.h"

#include "core/clock.h"
#include "core/failure.h"
#include "core/pcapng_writer.h"
#include "core/session_record.h"
#include "dialogs/message_box.h"
#include "jobs/sliced_save.h"
#include "mainwindow/dialog_save.h"

#include <QAction>
#include <QMenu>

#include <memory>

namespace quay {

namespace {

const QString kExportTitle = QStringLiteral("Export Capture");

// The capture of the record as a save writes it, a part at a time; progress counts the bytes of
// the entries.
class CaptureSaveSource : public SaveSource {
public:
    CaptureSaveSource(const SessionRecord &record, const ByteStore &received,
                      const ByteStore &sent)
        : record_(record), packedSize_(record.packedSize()), capture_(record, received, sent) {}

    std::int64_t size() const override { return static_cast<std::int64_t>(capture_.size()); }
    std::int64_t made() const override { return static_cast<std::int64_t>(capture_.done()); }
    bool atEnd() const override { return capture_.atEnd(); }
    void rewind() override { capture_.rewind(); }
    void next(std::string &piece, std::int64_t most) override {
        // Clear Window empties the record: the entries the capture covers are gone.
        if (record_.packedSize() < packedSize_)
            throw Failure("The window was cleared while the file was being written");
        capture_.writeSome(
            [&piece](std::string_view bytes) {
                piece.append(bytes);
                return true;
            },
            static_cast<std::uint64_t>(most));
    }

private:
    const SessionRecord &record_;
    const std::size_t packedSize_;
    SessionCapture capture_;
};

} // namespace

ExportCaptureCommand::ExportCaptureCommand(QMenu &fileMenu, DialogSave &saves, Traffic traffic,
                                           QString product, QWidget &window)
    : QObject(&saves), saves_(saves), traffic_(std::move(traffic)), product_(std::move(product)),
      window_(window) {
    action_ = fileMenu.addAction(QStringLiteral("Export &Capture..."), this,
                                 [this] { exportWithDialog(); });
    action_->setObjectName(QStringLiteral("mnuFileExportCapture"));
}

void ExportCaptureCommand::exportWithDialog() {
    traffic_.noteEndpoints();
    if (!traffic_.record.endpoints()) {
        showMessage(&window_,
                    QStringLiteral("There is nothing to export: no connection has been recorded "
                                   "since the window was last cleared."),
                    kExportTitle, QMessageBox::Warning);
        return;
    }
    // Through the same dialog and writer as Save: a new client waits until the file is written,
    // so the record it would clear stays whole. The capture holds what the record holds once
    // the file is chosen.
    saves_.save({.procedure = "mnuFileExportCapture_Click",
                 .dialogTitle = kExportTitle,
                 .suggestedName = proposedFileName(product_, QStringLiteral("Capture"),
                                                   QStringLiteral("pcapng"), localTimeNow()),
                 .filter = QStringLiteral("Capture File (*.pcapng)|*.pcapng|All Files (*.*)|*.*"),
                 .lineEnd = LineEnd::Omit,
                 .savedText = QStringLiteral("Capture saved."),
                 .messageTitle = kExportTitle,
                 .source = [this]() -> std::shared_ptr<SaveSource> {
                     return std::make_shared<CaptureSaveSource>(
                         traffic_.record, traffic_.receivedBytes, traffic_.sentBytes);
                 },
                 .taken = SaveRequest::Taken::OnWriting});
}

} // namespace quay
