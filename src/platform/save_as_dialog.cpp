// SPDX-License-Identifier: MIT
#include "platform/save_as_dialog.h"

#include "core/failure.h"
#include "core/trim_spaces.h"

#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QLineEdit>
#include <QMessageBox>

namespace quay {

namespace {

// The name as the file writer takes it: the same trimming on the same bytes.
QString withoutSurroundingSpaces(const QString &name) {
    return QFile::decodeName(
        QByteArray::fromStdString(trimSpaces(QFile::encodeName(name).toStdString())));
}

// Qt's dialog, made to choose the very file that the save then writes:
// - the file writer drops the spaces around a name, so the dialog takes the typed name without
//   them before it looks at it, and shows the name as it will be used;
// - a link to a file yet to be made is a name in use, and writing goes through it, so it is
//   asked about like an existing file;
// - a name in a folder that does not exist can be refused, and the user stays in the dialog to
//   correct it (Qt's own dialog accepts it).
// A name that is a folder, or a link to one, opens that folder, as in Qt's dialog.
class FileDialog : public QFileDialog {
public:
    FileDialog(QWidget *parent, const QString &title, bool pathMustExist, bool confirmOverwrite)
        : QFileDialog(parent, title), pathMustExist_(pathMustExist),
          confirmOverwrite_(confirmOverwrite) {
        setOption(QFileDialog::DontConfirmOverwrite, !confirmOverwrite);
    }

    void accept() override {
        if (auto *nameBox = findChild<QLineEdit *>(QStringLiteral("fileNameEdit"))) {
            const QString typed = nameBox->text();
            const QString name = withoutSurroundingSpaces(typed);
            if (name.isEmpty())
                return;
            if (name != typed)
                nameBox->setText(name);
        }
        const QStringList chosen = selectedFiles();
        if (chosen.isEmpty())
            return;
        const QFileInfo file(chosen.first());
        if (pathMustExist_ && !file.isDir() && !QFileInfo(file.path()).isDir()) {
            QMessageBox::warning(this, windowTitle(),
                                 tr("%1\nThe folder does not exist. Check the name and try "
                                    "again.")
                                     .arg(QDir::toNativeSeparators(file.filePath())));
            return;
        }
        if (confirmOverwrite_ && file.isSymLink() && !file.exists()
            && QMessageBox::warning(this, windowTitle(),
                                    tr("%1 already exists.\nDo you want to replace it?")
                                        .arg(file.fileName()),
                                    QMessageBox::Yes | QMessageBox::No, QMessageBox::No)
                   != QMessageBox::Yes)
            return;
        QFileDialog::accept();
    }

private:
    bool pathMustExist_;
    bool confirmOverwrite_;
};

// Filter texts write "*.*" for every file; to Qt that matches only names with a dot: use "*".
QString qtPatterns(const QString &patterns) {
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
QStringList nameFilters(const QString &filter) {
    QStringList filters;
    const QStringList parts = filter.split(u'|');
    for (qsizetype at = 0; at + 1 < parts.size(); at += 2)
        filters << parts[at] + QStringLiteral(" (") + qtPatterns(parts[at + 1]) + u')';
    return filters;
}

} // namespace

SaveAsDialog::SaveAsDialog(QObject *parent) : QObject(parent) {}

void SaveAsDialog::showSave(QWidget *parent) {
    FileDialog dialog(parent, settings_.dialogTitle, (settings_.flags & kPathMustExist) != 0,
                      (settings_.flags & kOverwritePrompt) != 0);
    dialog.setObjectName(QStringLiteral("CommonDialog1"));
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setOption(QFileDialog::HideNameFilterDetails);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    // A name without a folder starts in the working folder, the one the program's log is in.
    dialog.setDirectory(QDir::currentPath());

    const QStringList filters = nameFilters(settings_.filter);
    if (!filters.isEmpty()) {
        dialog.setNameFilters(filters);
        if (settings_.filterIndex >= 1 && settings_.filterIndex <= filters.size())
            dialog.selectNameFilter(filters[settings_.filterIndex - 1]);
    }
    // After the filter: choosing a filter in a save dialog may rewrite the name's extension.
    if (!settings_.fileName.isEmpty())
        dialog.selectFile(settings_.fileName);

    if (dialog.exec() != QDialog::Accepted) {
        if (settings_.cancelError)
            throw Failure("Cancel was selected.", kCancelErrorNumber);
        settings_.fileName.clear();
        return;
    }
    settings_.fileName = dialog.selectedFiles().value(0);
}

} // namespace quay
