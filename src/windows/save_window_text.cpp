// File > Save...: the whole text of the traffic view into a file chosen in the Save As dialog.
#include "windows/save_window_text.h"

#include "core/failure.h"
#include "core/text_files.h"
#include "platform/message_box.h"
#include "platform/save_as_dialog.h"
#include "platform/traffic_view.h"
#include "windows/main_window.h"
#include "windows/trap.h"

#include <QDir>
#include <QFile>

namespace quay {

namespace {

constexpr const char kFilter[] = "Text File (*.txt)|*.txt|AllFiles (*.*)|*.*";
constexpr int kSaveFlags =
    SaveAsDialog::kOverwritePrompt | SaveAsDialog::kHideReadOnly | SaveAsDialog::kPathMustExist;

QString TwoDigits(int value) { return QStringLiteral("%1").arg(value, 2, 10, QLatin1Char('0')); }

QString WithoutLeadingSpaces(const QString &text) {
    qsizetype first = 0;
    while (first < text.size() && text[first] == u' ')
        ++first;
    return text.mid(first);
}

} // namespace

QString SuggestedSaveName(const QString &product, const LocalTime &time) {
    const QString year = QStringLiteral("%1").arg(time.year, 4, 10, QLatin1Char('0'));
    return product + QStringLiteral(" Data ") + year + TwoDigits(time.month) + TwoDigits(time.day)
           + u' ' + TwoDigits(time.hour) + TwoDigits(time.minute) + TwoDigits(time.second)
           + QStringLiteral(".txt");
}

void ResetCommonDialog(SaveAsDialog &dialog, const std::string &moduleName) {
    Trap(moduleName, "ResetCommonDialog", [&] {
        dialog.setCancelError(true);
        dialog.setCopies(1);
        dialog.setDialogTitle(QString());
        dialog.setFileName(QString());
        dialog.setFilter(QString());
        dialog.setFilterIndex(0);
        dialog.setFlags(0);
        dialog.setFontBold(false);
        dialog.setFontItalic(false);
        dialog.setFontName(QString());
        dialog.setFontSize(8.0f);
        dialog.setFontStrikethru(false);
        dialog.setFontUnderline(false);
        dialog.setFromPage(0);
        dialog.setMax(0);
        dialog.setMaxFileSize(260);
        dialog.setMin(0);
        dialog.setOrientation(1);
        dialog.setPrinterDefault(true);
        dialog.setToPage(0);
    });
}

void MainWindow::mnuFileSave_Click() { SaveWindowText(); }

void MainWindow::SaveWindowText() {
    const std::string owner = objectName().toStdString();
    QString suggestedName;
    const bool prepared = Trap(owner, "SaveWindowText", [&] {
        suggestedName = SuggestedSaveName(variant_.title, Now());
        ResetCommonDialog(*CommonDialog1, variant_.moduleName);
    });
    if (!prepared)
        return;

    SaveAsDialog &dialog = *CommonDialog1;
    dialog.setCancelError(true);
    dialog.setDialogTitle(QStringLiteral("Save As"));
    dialog.setFileName(suggestedName);
    dialog.setFilter(QString::fromLatin1(kFilter));
    dialog.setFilterIndex(1);
    dialog.setFlags(kSaveFlags);
    int failureNumber = 0;
    std::string failureDescription;
    bool failed = false;
    try {
        dialog.ShowSave(this);
    } catch (const Failure &failure) {
        failed = true;
        failureNumber = failure.number();
        failureDescription = failure.what();
    } catch (const std::exception &failure) {
        failed = true;
        failureDescription = failure.what();
    } catch (...) {
        failed = true;
        failureDescription = "Unexpected failure";
    }

    if (failureNumber == kCancelErrorNumber || WithoutLeadingSpaces(dialog.fileName()).isEmpty()) {
        ResetCommonDialog(dialog, variant_.moduleName);
        return;
    }
    if (failed) {
        LogFailure(owner, "SaveWindowText", failureDescription);
        return;
    }

    Trap(owner, "SaveWindowText", [&] {
        const QString fileName = dialog.fileName();
        const std::string path = QFile::encodeName(fileName).toStdString();
        std::string reason;
        // The view hands its text over piece by piece: a view of gigabytes is never built whole.
        const TextProducer viewText = [this](const TextSink &sink) { txtData->readText(sink); };
        if (!WriteTextFile(path, viewText, false, false, true, reason)) {
            // A failed write must not be confirmed as a save: say so, and leave the settings for
            // the next save to reset, as every failed save does.
            const std::string suffix = reason.empty() ? "." : ": " + reason + ".";
            LogFailure(owner, "SaveWindowText", "Could not write the file " + path + suffix);
            ShowMessage(this,
                        QStringLiteral("The file %1 could not be written")
                                .arg(QDir::toNativeSeparators(fileName))
                            + QString::fromStdString(suffix),
                        QStringLiteral("Save"), QMessageBox::Warning);
            return;
        }
        ShowMessage(this, QStringLiteral("Data saved."), QStringLiteral("Save"),
                    QMessageBox::Information);
        ResetCommonDialog(dialog, variant_.moduleName);
    });
}

} // namespace quay
