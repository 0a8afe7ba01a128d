// SPDX-License-Identifier: MIT
#include "dialogs/save_as_dialog.h"

#include "core/code_points.h"
#include "core/failure.h"
#include "core/trim_spaces.h"

#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileIconProvider>
#include <QFileInfo>
#include <QLineEdit>
#include <QMessageBox>
#include <QMimeDatabase>
#include <QSettings>

#include <optional>

namespace quay {

namespace {

// The name as the file writer takes it: the same trimming on the same bytes.
QString withoutSurroundingSpaces(const QString &name) {
    return QFile::decodeName(
        QByteArray::fromStdString(trimSpaces(QFile::encodeName(name).toStdString())));
}

// The first control character of a name (a line feed pasted with it, a tab): no file name should
// hold one, and the name box shows it as a space, so the user would never see it. Nothing when
// there is none.
std::optional<char32_t> controlCharacterIn(const QString &name) {
    for (const char32_t c : codePoints(name.toStdU16String())) {
        if (QChar::category(c) == QChar::Other_Control)
            return c;
    }
    return std::nullopt;
}

// Qt's dialog, made to choose the very file that the save then writes:
// - the file writer drops the spaces around a name, so the dialog takes the typed name without
//   them before it looks at it, and shows the name as it will be used;
// - a link to a file yet to be made is a name in use, and writing goes through it, so it is
//   asked about like an existing file;
// - a name in a folder that does not exist can be refused, and the user stays in the dialog to
//   correct it (Qt's own dialog accepts it);
// - a name holding a control character is refused, and the user stays in the dialog.
// A name that is a folder, or a link to one, opens that folder, as in Qt's dialog.
class FileDialog : public QFileDialog {
public:
    // The icons are set before any event is handled: the model asks for them as the listings it
    // has started come in.
    FileDialog(QWidget *parent, const QString &title, bool pathMustExist, bool confirmOverwrite,
               QAbstractFileIconProvider *icons)
        : QFileDialog(parent, title), pathMustExist_(pathMustExist),
          confirmOverwrite_(confirmOverwrite) {
        // First: the icon provider is a setting of Qt's own dialog only.
        setOption(QFileDialog::DontUseNativeDialog);
        setIconProvider(icons);
        setOption(QFileDialog::DontConfirmOverwrite, !confirmOverwrite);
    }

    void accept() override {
        QString typedName;
        if (auto *nameBox = findChild<QLineEdit *>(QStringLiteral("fileNameEdit"))) {
            const QString typed = nameBox->text();
            const QString name = withoutSurroundingSpaces(typed);
            if (name.isEmpty())
                return;
            if (name != typed)
                nameBox->setText(name);
            typedName = name;
        }
        if (const std::optional<char32_t> c = controlCharacterIn(typedName)) {
            QMessageBox::warning(this, windowTitle(),
                                 tr("The file name holds the character %1, a control character "
                                    "that no file name may hold. Type the name without it.")
                                     .arg(QString::fromStdString(codePointName(*c))));
            return;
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

// Icons and type names from what the folder listing says of an entry (its kind and name), never
// from its content. Qt's file dialog asks for them on the UI thread, and its own provider reads a
// file to learn its type: /proc/kmsg, a FIFO without a writer or a hung network mount then block
// the window, and the socket with it, for good. The icons of the kinds are the style's, which
// has its own pictures where the desktop has no icon theme (the platform's alone would be empty
// there, and the dialog's side bar would scale nothing to its size).
class PlainIconProvider : public QFileIconProvider {
public:
    QIcon icon(IconType type) const override { return QFileIconProvider::icon(type); }

    QIcon icon(const QFileInfo &info) const override {
        if (info.isRoot())
            return icon(Drive);
        return icon(info.isDir() ? Folder : File);
    }

    // Qt's own answer for everything but files, which it names by their content; a file's type
    // comes from its name here.
    QString type(const QFileInfo &info) const override {
        if (!info.isFile() || info.isRoot())
            return QFileIconProvider::type(info);
        const QMimeType mime =
            QMimeDatabase().mimeTypeForFile(info.fileName(), QMimeDatabase::MatchExtension);
        return mime.comment().isEmpty() ? mime.name() : mime.comment();
    }
};

// While it lives, the user's settings in Qt's native format (Qt's file dialog reads and writes its
// history, last folder and column widths so, in QtProject.conf of the user's configuration folder)
// are looked for in a folder that can never be made, a device being no folder: nothing is read,
// and nothing is written, not even a lock file or a probe.
class NoUserSettingsFile {
public:
    NoUserSettingsFile() : previous_(userSettingsFolder()) {
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope,
                           QStringLiteral("/dev/null"));
    }
    ~NoUserSettingsFile() {
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, previous_);
    }
    NoUserSettingsFile(const NoUserSettingsFile &) = delete;
    NoUserSettingsFile &operator=(const NoUserSettingsFile &) = delete;

private:
    // Qt tells the folder only through the file name of a settings object; making one reads at
    // most, and a name of no one's finds nothing to read.
    static QString userSettingsFolder() {
        return QFileInfo(QSettings(QSettings::NativeFormat, QSettings::UserScope,
                                   QStringLiteral("quay-settings-folder"))
                             .fileName())
            .path();
    }

    QString previous_;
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

void SaveAsDialog::showSave(QWidget *parent) { show(parent, QFileDialog::AcceptSave); }

void SaveAsDialog::showOpen(QWidget *parent) { show(parent, QFileDialog::AcceptOpen); }

void SaveAsDialog::show(QWidget *parent, int acceptMode) {
    const bool saving = acceptMode == QFileDialog::AcceptSave;
    // Both outlive the dialog: it reads its settings when made and writes them when destroyed.
    const NoUserSettingsFile noSettingsFile;
    PlainIconProvider icons;
    FileDialog dialog(parent, settings_.dialogTitle, (settings_.flags & kPathMustExist) != 0,
                      saving && (settings_.flags & kOverwritePrompt) != 0, &icons);
    dialog.setObjectName(QStringLiteral("CommonDialog1"));
    dialog.setOption(QFileDialog::HideNameFilterDetails);
    dialog.setAcceptMode(saving ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    dialog.setFileMode(saving ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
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
    // The file type chosen; the dialog names it without its patterns, as it shows it.
    const QString chosen = dialog.selectedNameFilter();
    for (qsizetype at = 0; at < filters.size(); ++at) {
        if (filters[at] == chosen || filters[at].startsWith(chosen + QStringLiteral(" (")))
            settings_.filterIndex = static_cast<int>(at) + 1;
    }
}

} // namespace quay
