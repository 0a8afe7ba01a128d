// SPDX-License-Identifier: MIT
#pragma once

#include <QObject>
#include <QString>

class QWidget;

namespace quay {

// The main window's common dialog (saveDialog): the settings the save command makes and
// resets, and a modal Save As dialog built from them. The print-related settings are only kept;
// nothing here prints. The dialog is a non-native QFileDialog, so that it looks the same
// everywhere and tests can drive it.
class SaveAsDialog : public QObject {
    Q_OBJECT

public:
    // Flags the Save As dialog honours; others are kept but have no effect.
    static constexpr int kOverwritePrompt = 2;  // ask before replacing an existing file
    static constexpr int kHideReadOnly = 4;     // there is no read-only check box anyway
    static constexpr int kPathMustExist = 2048; // the folder part must be an existing folder

    // Every setting, with the value it has in a new dialog and after reset().
    struct Settings {
        bool cancelError = true;
        int copies = 1;
        QString dialogTitle;
        QString fileName;
        // Pairs of a description and its patterns, all separated by "|":
        // "Text File (*.txt)|*.txt|AllFiles (*.*)|*.*". Patterns of one pair are separated by ";".
        QString filter;
        int filterIndex = 0; // 1 = first pair
        int flags = 0;
        bool fontBold = false;
        bool fontItalic = false;
        QString fontName;
        float fontSize = 8.0f;
        bool fontStrikethru = false;
        bool fontUnderline = false;
        int fromPage = 0; // first page of a print range
        int max = 0;
        int maxFileSize = 260; // longest file name accepted
        int min = 0;
        int orientation = 1; // 1 portrait, 2 landscape
        bool printerDefault = true;
        int toPage = 0; // last page of a print range

        bool operator==(const Settings &) const = default;
    };

    explicit SaveAsDialog(QObject *parent = nullptr);

    const Settings &settings() const { return settings_; }
    // Puts every setting back to its value in a new dialog.
    void reset() { settings_ = Settings(); }

    bool cancelError() const { return settings_.cancelError; }
    void setCancelError(bool value) { settings_.cancelError = value; }
    int copies() const { return settings_.copies; }
    void setCopies(int value) { settings_.copies = value; }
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
    bool fontBold() const { return settings_.fontBold; }
    void setFontBold(bool value) { settings_.fontBold = value; }
    bool fontItalic() const { return settings_.fontItalic; }
    void setFontItalic(bool value) { settings_.fontItalic = value; }
    QString fontName() const { return settings_.fontName; }
    void setFontName(const QString &value) { settings_.fontName = value; }
    float fontSize() const { return settings_.fontSize; }
    void setFontSize(float value) { settings_.fontSize = value; }
    bool fontStrikethru() const { return settings_.fontStrikethru; }
    void setFontStrikethru(bool value) { settings_.fontStrikethru = value; }
    bool fontUnderline() const { return settings_.fontUnderline; }
    void setFontUnderline(bool value) { settings_.fontUnderline = value; }
    int fromPage() const { return settings_.fromPage; }
    void setFromPage(int value) { settings_.fromPage = value; }
    int max() const { return settings_.max; }
    void setMax(int value) { settings_.max = value; }
    int maxFileSize() const { return settings_.maxFileSize; }
    void setMaxFileSize(int value) { settings_.maxFileSize = value; }
    int min() const { return settings_.min; }
    void setMin(int value) { settings_.min = value; }
    int orientation() const { return settings_.orientation; }
    void setOrientation(int value) { settings_.orientation = value; }
    bool printerDefault() const { return settings_.printerDefault; }
    void setPrinterDefault(bool value) { settings_.printerDefault = value; }
    int toPage() const { return settings_.toPage; }
    void setToPage(int value) { settings_.toPage = value; }

    // Shows the Save As dialog modally over parent and, when the user chooses a file, puts its
    // full path into fileName(). A cancel throws Failure("Cancel was selected.",
    // kCancelErrorNumber) while cancelError() is on; otherwise it empties fileName(), so that
    // a cancelled dialog never leaves a name to save under.
    void showSave(QWidget *parent);

private:
    Settings settings_;
};

} // namespace quay
