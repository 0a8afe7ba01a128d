// SPDX-License-Identifier: MIT
#pragma once

#include <QObject>
#include <QString>

class QWidget;

namespace quay {

// The main window's common dialog (saveDialog): the settings the save command makes and
// resets, and a modal Save As dialog built from them. The dialog is a non-native QFileDialog, so
// that it looks the same everywhere and tests can drive it.
class SaveAsDialog : public QObject {
    Q_OBJECT

public:
    // Flags the Save As dialog honours; others are kept but have no effect.
    static constexpr int kOverwritePrompt = 2;  // ask before replacing an existing file
    static constexpr int kHideReadOnly = 4;     // there is no read-only check box anyway
    static constexpr int kPathMustExist = 2048; // the folder part must be an existing folder

    // Every setting the save command makes, with the value it has in a new dialog and after
    // reset().
    struct Settings {
        bool cancelError = true;
        QString dialogTitle;
        QString fileName;
        // Pairs of a description and its patterns, all separated by "|":
        // "Text File (*.txt)|*.txt|AllFiles (*.*)|*.*". Patterns of one pair are separated by ";".
        QString filter;
        int filterIndex = 0; // 1 = first pair
        int flags = 0;

        bool operator==(const Settings &) const = default;
    };

    explicit SaveAsDialog(QObject *parent = nullptr);

    const Settings &settings() const { return settings_; }
    // Puts every setting back to its value in a new dialog.
    void reset() { settings_ = Settings(); }

    bool cancelError() const { return settings_.cancelError; }
    void setCancelError(bool value) { settings_.cancelError = value; }
    QString dialogTitle() const { return settings_.dialogTitle; }
    void setDialogTitle(const QString &value) { settings_.dialogTitle = value; }
    QString fileName() const { return settings_.fileName; }
    void setFileName(const QString &value) { settings_.fileName = value; }
    QString filter() const { return settings_.filter; }
    void setFilter(const QString &value) { settings_.filter = value; }
    int filterIndex() const { return settings_.filterIndex; }
    void setFilterIndex(int value) { settings_.filterIndex = value; }
    int flags() const { return settings_.flags; }
    void setFlags(int value) { settings_.flags = value; }

    // Shows the Save As dialog modally over parent and, when the user chooses a file, puts its
    // full path into fileName(), and the file type chosen into filterIndex(). A cancel throws Failure("Cancel was selected.",
    // kCancelErrorNumber) while cancelError() is on; otherwise it empties fileName(), so that
    // a cancelled dialog never leaves a name to save under.
    void showSave(QWidget *parent);
    // The same for an existing file to open: no replace question, the file must exist.
    void showOpen(QWidget *parent);

private:
    void show(QWidget *parent, int acceptMode); // a QFileDialog::AcceptMode

    Settings settings_;
};

} // namespace quay
