// SPDX-License-Identifier: MIT
#include "mainwindow/save_window_text.h"
#include "mainwindow/log_to_file_command.h"

#include "app/trap.h"
#include "core/clock.h"
#include "core/failure.h"
#include "dialogs/message_box.h"
#include "dialogs/save_as_dialog.h"
#include "mainwindow/dialog_save.h"
#include "widgets/fonts.h"

#include <QAction>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QMenu>

#include <new>

namespace quay {

namespace {

constexpr const char kProcedure[] = "mnuFileLogToFile_Click";
const QString kTitle = QStringLiteral("Log to File");

// The file types of the dialog, in the order of their filter index, and the form each means.
constexpr const char kFilter[] =
    "Text File (*.txt)|*.txt|Raw Data (*.bin)|*.bin|Capture File (*.pcapng)|*.pcapng";
constexpr LogForm kForms[] = {LogForm::Text, LogForm::Raw, LogForm::Capture};

// Ask before replacing a file, no read-only box, the folder must exist: as Save asks.
constexpr int kDialogFlags =
    SaveAsDialog::kOverwritePrompt | SaveAsDialog::kHideReadOnly | SaveAsDialog::kPathMustExist;

// The label's place: the header band's free strip below its controls, right of Quaystand's
// Apply and left of the room where Quaydial tells why an attempt failed.
constexpr QRect kLabelPlace(208, 29, 148, 12);

} // namespace

LogToFileCommand::LogToFileCommand(QMenu &fileMenu, DialogSave &saves, Conversation &conversation,
                                   std::function<ShowOptions()> shown, Window window)
    : QObject(&saves), saves_(saves), conversation_(conversation), shown_(std::move(shown)),
      window_(std::move(window)) {
    action_ = fileMenu.addAction(QStringLiteral("&Log to File..."));
    action_->setObjectName(QStringLiteral("mnuFileLogToFile"));
    action_->setCheckable(true);
    // The mark says whether a log is being written, whatever the choice came to.
    connect(action_, &QAction::triggered, this, [this] {
        chooseItem();
        action_->setChecked(isLogging());
    });
    connect(this, &LogToFileCommand::writeFailed, this, &LogToFileCommand::endWithFailure,
            Qt::QueuedConnection);
}

// The window's parts go before it, its conversation and header too: the file is only finished.
LogToFileCommand::~LogToFileCommand() { writer_.reset(); }

void LogToFileCommand::chooseItem() {
    if (isLogging()) {
        stop();
        return;
    }
    SaveAsDialog &dialog = saves_.dialog();
    if (!trap(&window_.window, kProcedure, [&] { resetSaveDialog(dialog, window_.moduleName); }))
        return;
    dialog.setCancelError(true);
    dialog.setDialogTitle(kTitle);
    dialog.setFileName(proposedFileName(window_.title, QStringLiteral("Log"), QStringLiteral("txt"),
                                        localTimeNow()));
    dialog.setFilter(QString::fromLatin1(kFilter));
    dialog.setFilterIndex(1);
    dialog.setFlags(kDialogFlags);
    const std::optional<CaughtFailure> failure = catchFailure([&] { dialog.showSave(&window_.window); });
    const QString path = dialog.fileName();
    const int type = dialog.filterIndex();
    resetSaveDialog(dialog, window_.moduleName);
    if (failure && failure->number == kCancelErrorNumber)
        return;
    if (failure) {
        logFailure(window_.window.objectName().toStdString(), kProcedure, failure->description);
        return;
    }
    if (path.trimmed().isEmpty())
        return;
    start(path, kForms[type >= 1 && type <= 3 ? type - 1 : 0]);
}

bool LogToFileCommand::start(const QString &path, LogForm form) {
    stop();
    const quint64 number = ++logNumber_;
    const std::optional<CaughtFailure> failure = catchFailure([&] {
        writer_ = std::make_unique<LogWriter>(QFile::encodeName(path).toStdString(), form,
                                              [this, number](const std::string &why) {
                                                  emit writeFailed(QString::fromStdString(why), number);
                                              });
    });
    if (failure) {
        logFailure(window_.window.objectName().toStdString(), kProcedure, failure->description);
        showMessage(&window_.window,
                    QStringLiteral("The log cannot be written:\n%1")
                        .arg(QString::fromStdString(failure->description)),
                    window_.title, QMessageBox::Warning);
        return false;
    }
    path_ = path;
    conversation_.addObserver(this);
    showLabel();
    action_->setChecked(true);
    return true;
}

void LogToFileCommand::stop() {
    if (!writer_)
        return;
    conversation_.removeObserver(this);
    writer_.reset(); // writes what it was handed, then closes the file
    path_.clear();
    delete label_;
    label_ = nullptr;
    action_->setChecked(false);
}

void LogToFileCommand::waitUntilWritten() {
    if (writer_)
        writer_->waitUntilWritten();
}

void LogToFileCommand::endWithFailure(const QString &why, quint64 log) {
    if (!writer_ || log != logNumber_)
        return;
    const QString path = path_;
    stop();
    logFailure(window_.window.objectName().toStdString(), kProcedure,
               QStringLiteral("The log to %1 has stopped: %2").arg(path, why).toStdString());
    showMessage(&window_.window,
                QStringLiteral("The log to %1 has stopped: %2.\n\nWhat it holds up to now is "
                               "complete. The connection goes on.")
                    .arg(path, why),
                window_.title, QMessageBox::Warning);
}

// A small white label across the free strip of the header band: the file's name, shortened in
// the middle where it runs out of room, and its whole path in the tool tip.
void LogToFileCommand::showLabel() {
    delete label_;
    label_ = new QLabel(&window_.headerArea);
    label_->setObjectName(QStringLiteral("lblLogFile"));
    QFont small = controlFont();
    small.setPointSizeF(7);
    label_->setFont(small);
    QPalette white = label_->palette();
    white.setColor(QPalette::WindowText, Qt::white);
    label_->setPalette(white);
    label_->setGeometry(kLabelPlace);
    const QString name = QFileInfo(path_).fileName();
    label_->setText(label_->fontMetrics().elidedText(name, Qt::ElideMiddle, kLabelPlace.width()));
    label_->setToolTip(QFileInfo(path_).absoluteFilePath());
    label_->setAccessibleName(name);
    label_->setAccessibleDescription(QStringLiteral("Log to File writes to %1").arg(label_->toolTip()));
    label_->show();
}

void LogToFileCommand::received(const Piece &piece) {
    const ByteStore &store = conversation_.receivedStore();
    const ShowOptions options = shown_();
    hand({.kind = LogPiece::Kind::Received,
          .bytes = std::string_view(store.data() + piece.offset, static_cast<std::size_t>(piece.length)),
          .holder = store.lease(),
          .timeMicros = piece.timeMicros,
          .filters = options.filters,
          .stamped = options.parts.times,
          .shown = true,
          .endpoints = conversation_.endpoints(),
          .event = {}});
}

void LogToFileCommand::sent(std::string_view bytes, std::int64_t timeMicros) {
    const ShowOptions options = shown_();
    try {
        auto copy = std::make_shared<const std::string>(bytes);
        hand({.kind = LogPiece::Kind::Sent,
              .bytes = *copy,
              .holder = copy,
              .timeMicros = timeMicros,
              .filters = options.filters,
              .stamped = options.parts.times,
              .shown = options.parts.sends && conversation_.keepsSentBytes() && !bytes.empty(),
              .endpoints = conversation_.endpoints(),
          .event = {}});
    } catch (const std::bad_alloc &) {
        emit writeFailed(QStringLiteral("there is no memory left to hand a send to the log"),
                         logNumber_);
    }
}

void LogToFileCommand::connectionEvent(const ConnectionEvent &event, std::int64_t timeMicros) {
    try {
        LogPiece piece;
        piece.kind = LogPiece::Kind::Event;
        piece.timeMicros = timeMicros;
        piece.endpoints = conversation_.endpoints();
        piece.event = event;
        hand(std::move(piece));
    } catch (const std::bad_alloc &) {
        emit writeFailed(QStringLiteral("there is no memory left to hand an event to the log"),
                         logNumber_);
    }
}

// The conversation must not see this observer fail: the arrival is taken and shown already.
void LogToFileCommand::hand(LogPiece piece) {
    try {
        writer_->add(std::move(piece));
    } catch (const std::bad_alloc &) {
        emit writeFailed(QStringLiteral("there is no memory left to hand more to the log"),
                         logNumber_);
    }
}

} // namespace quay
