// SPDX-License-Identifier: MIT
#pragma once

#include "core/text_files.h"
#include "jobs/job.h"

#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <string>

class QWidget;

namespace quay {

class HeldUserInput;
class SaveAsDialog;
class SaveSource;
class SlicedSave;
class SocketControl;
class TrafficView;

// Puts the common dialog back to its settings between uses; its failures are logged under
// moduleName ("modQuaystand" or "modQuaydial").
void resetSaveDialog(SaveAsDialog &dialog, const std::string &moduleName);

// One of the save commands: what its Save As dialog proposes, and what it writes.
struct SaveRequest {
    const char *procedure = "";  // the name its failures are logged under
    QString dialogTitle;
    QString suggestedName;
    QString filter;              // as SaveAsDialog takes it
    LineEnd lineEnd = LineEnd::Add;
    QString savedText = QStringLiteral("Data saved."); // the confirmation of a good save
    QString messageTitle = QStringLiteral("Save");     // the title of its messages
    // What is saved, as it is when taken (see Taken). It is made in slices between turns of the
    // event loop while the file is written (see SlicedSave).
    std::function<std::shared_ptr<SaveSource>()> source;
    // When the source is taken: as the command is chosen; the same, but once a View switch
    // under way then has shown the view anew; or once the file is chosen, as its write starts.
    enum class Taken { OnChoice, OnChoiceOnceShownAnew, OnWriting };
    Taken taken = Taken::OnChoice;
};

// What every save command shares: the window's Save As dialog (CommonDialog1), which rests in
// its reset settings between uses; the write, a SlicedSave job with its progress window; and the
// messages at its end. One save at a time. From the command's choice until the file is written,
// new clients wait in the system's queue (their connection would clear what is being saved); a
// text replaced meanwhile (Clear Window) fails the save, saying so, and leaves the old file as
// it was.
class DialogSave : public QObject {
    Q_OBJECT

public:
    // window owns the dialogs and is the owner named in the log; programTitle is the progress
    // window's title; viewBeingShownAnew tells whether a View switch is under way.
    DialogSave(QWidget &window, SocketControl &socket, const TrafficView &view,
               QString programTitle, std::string moduleName,
               std::function<bool()> viewBeingShownAnew);
    ~DialogSave() override;

    SaveAsDialog &dialog() const { return *dialog_; }
    // The owner failures are logged under: the window's name.
    std::string owner() const;
    bool isSaving() const { return run_ != nullptr; }

    // Runs the save: the dialog now, the write after it, its messages once it is written.
    void save(const SaveRequest &request);
    // A save under way stops, leaving the file it would replace as it was, and says nothing.
    void cancel();
    // A View switch under way has ended, finished (the view shows its whole new text) or not
    // (Clear Window, a new connection, a failure).
    void viewShownAnew(bool finished);

private:
    struct Run;

    bool chooseFile();
    void startWriting();
    void written(Job::Outcome outcome);
    void report(const WriteResult &result);
    void takeSource();
    void lose(const std::string &why);
    std::string clearedReason() const;

    QWidget &window_;
    SocketControl &socket_;
    const TrafficView &view_;
    const QString programTitle_;
    const std::string moduleName_;
    const std::function<bool()> viewBeingShownAnew_;
    SaveAsDialog *dialog_ = nullptr;
    std::unique_ptr<Run> run_;
};

} // namespace quay
