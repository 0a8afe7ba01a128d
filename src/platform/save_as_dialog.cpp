#include "platform/save_as_dialog.h"

#include "core/failure.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>

namespace quay {

namespace {

// Qt's own dialog accepts a name in a folder that does not exist; this one can refuse it, and
// the user stays in the dialog to correct the name.
class FileDialog : public QFileDialog {
public:
    FileDialog(QWidget *parent, const QString &title, bool pathMustExist)
        : QFileDialog(parent, title), pathMustExist_(pathMustExist) {}

    void accept() override {
        const QStringList chosen = selectedFiles();
        if (pathMustExist_ && !chosen.isEmpty()) {
            const QFileInfo file(chosen.first());
            if (!file.isDir() && !QFileInfo(file.path()).isDir()) {
                QMessageBox::warning(this, windowTitle(),
                                     tr("%1\nThe folder does not exist. Check the name and try "
                                        "again.")
                                         .arg(QDir::toNativeSeparators(file.filePath())));
                return;
            }
        }
        QFileDialog::accept();
    }

private:
    bool pathMustExist_;
};

// Filter texts write "*.*" for every file; to Qt that matches only names with a dot: use "*".
QString QtPatterns(const QString &patterns) {
    QStringList qtPatterns;
    for (const QString &pattern : patterns.split(u';', Qt::SkipEmptyParts)) {
        const QString trimmed = pattern.trimmed();
        if (!trimmed.isEmpty())
            qtPatterns << (trimmed == QStringLiteral("*.*") ? QStringLiteral("*") : trimmed);
    }
    return qtPatterns.join(u' ');
}

// The Qt name filters of a "|"-separated filter text. Each is the description followed by its
// patterns in parentheses; the dialog hides that last part, so the user sees the description
// exactly as given.
QStringList NameFilters(const QString &filter) {
    QStringList filters;
    const QStringList parts = filter.split(u'|');
    for (qsizetype at = 0; at + 1 < parts.size(); at += 2)
        filters << parts[at] + QStringLiteral(" (") + QtPatterns(parts[at + 1]) + u')';
    return filters;
}

} // namespace

SaveAsDialog::SaveAsDialog(QObject *parent) : QObject(parent) {}

void SaveAsDialog::ShowSave(QWidget *parent) {
    FileDialog dialog(parent, dialogTitle_, (flags_ & kPathMustExist) != 0);
    dialog.setObjectName(QStringLiteral("CommonDialog1"));
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setOption(QFileDialog::HideNameFilterDetails);
    dialog.setOption(QFileDialog::DontConfirmOverwrite, (flags_ & kOverwritePrompt) == 0);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    // A name without a folder starts in the working folder, the one the program's log is in.
    dialog.setDirectory(QDir::currentPath());

    const QStringList filters = NameFilters(filter_);
    if (!filters.isEmpty()) {
        dialog.setNameFilters(filters);
        if (filterIndex_ >= 1 && filterIndex_ <= filters.size())
            dialog.selectNameFilter(filters[filterIndex_ - 1]);
    }
    // After the filter: choosing a filter in a save dialog may rewrite the name's extension.
    if (!fileName_.isEmpty())
        dialog.selectFile(fileName_);

    if (dialog.exec() != QDialog::Accepted) {
        if (cancelError_)
            throw Failure("Cancel was selected.", kCancelErrorNumber);
        fileName_.clear();
        return;
    }
    fileName_ = dialog.selectedFiles().value(0);
}

} // namespace quay
