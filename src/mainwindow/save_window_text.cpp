// SPDX-License-Identifier: MIT
#include "mainwindow/save_window_text.h"

#include "app/trap.h"
#include "core/failure.h"
#include "core/hex_dump_text.h"
#include "jobs/sliced_save.h"
#include "view/traffic_view.h"

#include <QAction>
#include <QMenu>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>

namespace quay {

namespace {

constexpr const char kFilter[] = "Text File (*.txt)|*.txt|AllFiles (*.*)|*.*";
constexpr const char kRawDataFilter[] = "Raw Data (*.bin)|*.bin|AllFiles (*.*)|*.*";

QString twoDigits(int value) { return QStringLiteral("%1").arg(value, 2, 10, QLatin1Char('0')); }

// "yyyymmdd hhmmss"
QString timeStamp(const LocalTime &time) {
    const QString year = QStringLiteral("%1").arg(time.year, 4, 10, QLatin1Char('0'));
    return year + twoDigits(time.month) + twoDigits(time.day) + u' ' + twoDigits(time.hour)
           + twoDigits(time.minute) + twoDigits(time.second);
}

// The received bytes are saved as they were when the command was chosen: they only grow until
// Clear Window, which the saved ones do not survive.
void checkNotCleared(const ByteStore &received, std::size_t length) {
    if (received.size() < length)
        throw Failure("The window was cleared while the file was being written");
}

} // namespace

QString proposedFileName(const QString &product, const QString &kind, const QString &extension,
                         const LocalTime &time) {
    return product + u' ' + kind + u' ' + timeStamp(time) + u'.' + extension;
}

QString suggestedSaveName(const QString &product, const LocalTime &time) {
    return proposedFileName(product, QStringLiteral("Data"), QStringLiteral("txt"), time);
}

QString suggestedRawDataName(const QString &product, const LocalTime &time) {
    return proposedFileName(product, QStringLiteral("Raw Data"), QStringLiteral("bin"), time);
}

SaveCommands::SaveCommands(QMenu &fileMenu, DialogSave &saves, const TrafficView &view,
                           const ByteStore &receivedBytes, QString product)
    : QObject(&saves), saves_(saves), view_(view), receivedBytes_(receivedBytes),
      product_(std::move(product)) {
    saveAction_ = fileMenu.addAction(QStringLiteral("&Save..."), this, [this] { saveViewText(); });
    saveAction_->setObjectName(QStringLiteral("mnuFileSave"));
    saveAction_->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_S));
    saveRawAction_ =
        fileMenu.addAction(QStringLiteral("Save &Raw Data..."), this, [this] { saveRawData(); });
    saveRawAction_->setObjectName(QStringLiteral("mnuFileSaveRaw"));
}

void SaveCommands::saveViewText() {
    QString suggestedName;
    if (!trap(saves_.owner(), "SaveWindowText",
              [&] { suggestedName = suggestedSaveName(product_, localTimeNow()); }))
        return;
    saves_.save(
        {.procedure = "SaveWindowText",
         .dialogTitle = QStringLiteral("Save As"),
         .suggestedName = suggestedName,
         .filter = QString::fromLatin1(kFilter),
         .lineEnd = LineEnd::Add,
         // Until it is cleared the view only grows, so its first characters stay what they are
         // while the file is chosen and written. A hex dump's last line fills in place as bytes
         // come: there the dump of the bytes received by now is saved, made anew from them.
         .source = [this]() -> std::shared_ptr<SaveSource> {
             if (view_.shownAs() == TrafficView::ShownAs::HexDump) {
                 const auto savedBytes = static_cast<std::int64_t>(receivedBytes_.size());
                 auto dump = std::make_shared<HexDumpText>();
                 dump->setSource(savedBytes, [this, savedBytes](std::int64_t from, std::int64_t to,
                                                                std::string &out) {
                     if (static_cast<std::int64_t>(receivedBytes_.size()) < savedBytes)
                         throw Failure("The window was cleared while the file was being written");
                     out.assign(receivedBytes_, static_cast<std::size_t>(from),
                                static_cast<std::size_t>(to - from));
                 });
                 return std::make_shared<RangeSaveSource>(
                     dump->length(), [dump](std::int64_t from, std::int64_t to, const TextSink &sink) {
                         dump->readInPieces(from, to, sink);
                     });
             }
             // In bulk: a range read character by character costs several times the writing.
             return std::make_shared<RangeSaveSource>(
                 view_.length(), [this](std::int64_t from, std::int64_t to, const TextSink &sink) {
                     view_.readRange(from, to, sink);
                 });
         },
         .taken = SaveRequest::Taken::OnChoiceOnceShownAnew});
}

void SaveCommands::saveRawData() {
    QString suggestedName;
    if (!trap(saves_.owner(), "SaveRawData",
              [&] { suggestedName = suggestedRawDataName(product_, localTimeNow()); }))
        return;
    saves_.save({.procedure = "SaveRawData",
                 .dialogTitle = QStringLiteral("Save Raw Data"),
                 .suggestedName = suggestedName,
                 .filter = QString::fromLatin1(kRawDataFilter),
                 .lineEnd = LineEnd::Omit,
                 // Written from where they lie, which the lease keeps even past a Clear Window
                 // under way; the bytes written then are the old ones, and the save fails.
                 .source = [this]() -> std::shared_ptr<SaveSource> {
                     const std::size_t length = receivedBytes_.size();
                     return std::make_shared<HeldSaveSource>(
                         std::string_view(receivedBytes_.data(), length), receivedBytes_.lease(),
                         [this, length] { checkNotCleared(receivedBytes_, length); });
                 }});
}

} // namespace quay
