#pragma once

#include <QObject>
#include <QString>

class QWidget;

namespace quay {

// The main window's common dialog (CommonDialog1): the settings the save command makes and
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

    explicit SaveAsDialog(QObject *parent = nullptr);

    bool cancelError() const { return cancelError_; }
    void setCancelError(bool on) { cancelError_ = on; }
    int copies() const { return copies_; }
    void setCopies(int copies) { copies_ = copies; }
    QString dialogTitle() const { return dialogTitle_; }
    void setDialogTitle(const QString &title) { dialogTitle_ = title; }
    QString fileName() const { return fileName_; }
    void setFileName(const QString &name) { fileName_ = name; }
    // Pairs of a description and its patterns, all separated by "|":
    // "Text File (*.txt)|*.txt|AllFiles (*.*)|*.*". Patterns of one pair are separated by ";".
    QString filter() const { return filter_; }
    void setFilter(const QString &filter) { filter_ = filter; }
    int filterIndex() const { return filterIndex_; } // 1 = first pair
    void setFilterIndex(int index) { filterIndex_ = index; }
    int flags() const { return flags_; }
    void setFlags(int flags) { flags_ = flags; }

    bool fontBold() const { return fontBold_; }
    void setFontBold(bool on) { fontBold_ = on; }
    bool fontItalic() const { return fontItalic_; }
    void setFontItalic(bool on) { fontItalic_ = on; }
    QString fontName() const { return fontName_; }
    void setFontName(const QString &name) { fontName_ = name; }
    float fontSize() const { return fontSize_; }
    void setFontSize(float size) { fontSize_ = size; }
    bool fontStrikethru() const { return fontStrikethru_; }
    void setFontStrikethru(bool on) { fontStrikethru_ = on; }
    bool fontUnderline() const { return fontUnderline_; }
    void setFontUnderline(bool on) { fontUnderline_ = on; }

    int fromPage() const { return fromPage_; }
    void setFromPage(int page) { fromPage_ = page; }
    int max() const { return max_; }
    void setMax(int value) { max_ = value; }
    int maxFileSize() const { return maxFileSize_; }
    void setMaxFileSize(int size) { maxFileSize_ = size; }
    int min() const { return min_; }
    void setMin(int value) { min_ = value; }
    int orientation() const { return orientation_; } // 1 portrait, 2 landscape
    void setOrientation(int orientation) { orientation_ = orientation; }
    bool printerDefault() const { return printerDefault_; }
    void setPrinterDefault(bool on) { printerDefault_ = on; }
    int toPage() const { return toPage_; }
    void setToPage(int page) { toPage_ = page; }

    // Shows the Save As dialog modally over parent and, when the user chooses a file, puts its
    // full path into fileName(). A cancel throws Failure("Cancel was selected.",
    // kCancelErrorNumber) while cancelError() is on; otherwise it empties fileName(), so that
    // a cancelled dialog never leaves a name to save under.
    void ShowSave(QWidget *parent);

private:
    bool cancelError_ = false;
    int copies_ = 1;
    QString dialogTitle_;
    QString fileName_;
    QString filter_;
    int filterIndex_ = 0;
    int flags_ = 0;
    bool fontBold_ = false;
    bool fontItalic_ = false;
    QString fontName_;
    float fontSize_ = 8.0f;
    bool fontStrikethru_ = false;
    bool fontUnderline_ = false;
    int fromPage_ = 0;
    int max_ = 0;
    int maxFileSize_ = 260;
    int min_ = 0;
    int orientation_ = 1;
    bool printerDefault_ = true;
    int toPage_ = 0;
};

} // namespace quay
