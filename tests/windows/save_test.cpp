// File > Save...: the Save As dialog driven as a user would, and the file it leaves behind.
#include "client/client_window.h"
#include "core/clock.h"
#include "core/failure.h"
#include "platform/save_as_dialog.h"
#include "server/server_fixture.h"
#include "windows/modal_script.h"
#include "windows/save_window_text.h"

#include <QAction>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <optional>
#include <system_error>

using quay::SaveAsDialog;
using namespace quay::test;

namespace {

constexpr char kSuggestedName[] = "Quaystand Data 20150201 090507.txt";

quay::LocalTime FixedTime() {
    return {.year = 2015, .month = 2, .day = 1, .hour = 9, .minute = 5, .second = 7, .weekday = 0};
}

QFileDialog *FileDialog(QWidget *modal) {
    auto *dialog = qobject_cast<QFileDialog *>(modal);
    EXPECT_NE(dialog, nullptr) << "expected the Save As dialog, got "
                               << modal->metaObject()->className();
    return dialog;
}

QLineEdit *FileNameBox(QFileDialog *dialog) {
    return dialog->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
}

QPushButton *DialogButton(QFileDialog *dialog, QDialogButtonBox::StandardButton which) {
    return dialog->findChild<QDialogButtonBox *>()->button(which);
}

// Types the name into the dialog's file name box and presses Save.
void ChooseFile(QWidget *modal, const QString &typed) {
    QFileDialog *dialog = FileDialog(modal);
    if (dialog == nullptr)
        return;
    TypeInto(FileNameBox(dialog), typed);
    DialogButton(dialog, QDialogButtonBox::Save)->click();
}

void Cancel(QWidget *modal) {
    if (QFileDialog *dialog = FileDialog(modal))
        DialogButton(dialog, QDialogButtonBox::Cancel)->click();
}

struct ShownMessage {
    QString title;
    QString text;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
};

// Reads a message box and answers it with the given button.
ModalScript::Step Answer(ShownMessage *shown,
                         QMessageBox::StandardButton button = QMessageBox::Ok) {
    return [shown, button](QWidget *modal) {
        auto *box = qobject_cast<QMessageBox *>(modal);
        ASSERT_NE(box, nullptr) << "expected a message box, got "
                                << modal->windowTitle().toStdString();
        *shown = {box->windowTitle(), box->text(), box->icon()};
        ASSERT_NE(box->button(button), nullptr);
        box->button(button)->click();
    };
}

std::string ReadFile(const QString &name) {
    QFile file(name);
    if (!file.open(QIODevice::ReadOnly))
        return "<no file " + name.toStdString() + ">";
    return file.readAll().toStdString();
}

QStringList FilesInWorkingFolder() {
    return QDir::current().entryList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot);
}

void ExpectResetSettings(const SaveAsDialog &dialog) {
    EXPECT_TRUE(dialog.cancelError());
    EXPECT_EQ(dialog.copies(), 1);
    EXPECT_EQ(dialog.dialogTitle(), QString());
    EXPECT_EQ(dialog.fileName(), QString());
    EXPECT_EQ(dialog.filter(), QString());
    EXPECT_EQ(dialog.filterIndex(), 0);
    EXPECT_EQ(dialog.flags(), 0);
    EXPECT_FALSE(dialog.fontBold());
    EXPECT_FALSE(dialog.fontItalic());
    EXPECT_EQ(dialog.fontName(), QString());
    EXPECT_EQ(dialog.fontSize(), 8.0f);
    EXPECT_FALSE(dialog.fontStrikethru());
    EXPECT_FALSE(dialog.fontUnderline());
    EXPECT_EQ(dialog.fromPage(), 0);
    EXPECT_EQ(dialog.max(), 0);
    EXPECT_EQ(dialog.maxFileSize(), 260);
    EXPECT_EQ(dialog.min(), 0);
    EXPECT_EQ(dialog.orientation(), 1);
    EXPECT_TRUE(dialog.printerDefault());
    EXPECT_EQ(dialog.toPage(), 0);
}

// A folder this process cannot create files in, with the system's reason. A folder made
// read-only stops an ordinary user but not root; /proc takes no new files from anyone.
std::optional<std::pair<QString, std::string>> UnwritableFolder() {
    const QString locked = QDir::current().absoluteFilePath(QStringLiteral("locked"));
    QDir().mkdir(locked);
    QFile::setPermissions(locked, QFile::ReadOwner | QFile::ExeOwner);
    for (const QString &folder : {locked, QStringLiteral("/proc")}) {
        const QByteArray probe = QFile::encodeName(folder + QStringLiteral("/probe.txt"));
        const int fd = ::open(probe.constData(), O_WRONLY | O_CREAT, 0666);
        if (fd < 0)
            return std::pair(folder, std::generic_category().message(errno));
        ::close(fd);
        ::unlink(probe.constData());
    }
    return std::nullopt;
}

class SaveTest : public ServerWindowTest {
protected:
    void SetUp() override {
        quay::SetClockForTesting(FixedTime);
        ServerWindowTest::SetUp();
    }
    void TearDown() override { quay::SetClockForTesting({}); }

    // Chooses File > Save... and plays the script against the dialogs it opens.
    void Save(ModalScript &script) {
        window->mnuFileSave->trigger();
        EXPECT_TRUE(script.finished()) << "not every expected dialog appeared";
        EXPECT_FALSE(script.timedOut());
        EXPECT_EQ(script.unexpected(), QStringList());
    }

    // Saves under the typed name and returns the confirmation shown.
    ShownMessage SaveAs(const QString &typed) {
        ShownMessage confirmation;
        ModalScript script;
        script.then([&](QWidget *modal) { ChooseFile(modal, typed); }).then(Answer(&confirmation));
        Save(script);
        return confirmation;
    }
};

TEST_F(SaveTest, FileMenuHoldsSaveBeforeTheSeparatorAndExit) {
    const QList<QAction *> items = window->mnuFile->actions();
    ASSERT_EQ(items.size(), 3);
    EXPECT_EQ(items[0], window->mnuFileSave);
    EXPECT_EQ(items[0]->text(), QStringLiteral("&Save..."));
    EXPECT_EQ(items[0]->objectName(), QStringLiteral("mnuFileSave"));
    EXPECT_TRUE(items[1]->isSeparator());
    EXPECT_EQ(items[2], window->mnuFileExit);
}

TEST_F(SaveTest, ShownDialogProposesTheTimedNameWithTheSaveSettings) {
    ModalScript script;
    script.then([&](QWidget *modal) {
        QFileDialog *dialog = FileDialog(modal);
        ASSERT_NE(dialog, nullptr);
        EXPECT_EQ(dialog->objectName(), QStringLiteral("CommonDialog1"));
        EXPECT_EQ(dialog->windowTitle(), QStringLiteral("Save As"));
        EXPECT_EQ(dialog->acceptMode(), QFileDialog::AcceptSave);
        EXPECT_TRUE(dialog->testOption(QFileDialog::DontUseNativeDialog));
        EXPECT_FALSE(dialog->testOption(QFileDialog::DontConfirmOverwrite));
        EXPECT_EQ(dialog->defaultSuffix(), QString());
        EXPECT_EQ(FileNameBox(dialog)->text(), QString::fromLatin1(kSuggestedName));
        EXPECT_EQ(dialog->directory().canonicalPath(), QDir::current().canonicalPath());

        auto *types = dialog->findChild<QComboBox *>(QStringLiteral("fileTypeCombo"));
        ASSERT_NE(types, nullptr);
        ASSERT_EQ(types->count(), 2);
        EXPECT_EQ(types->itemText(0), QStringLiteral("Text File (*.txt)"));
        EXPECT_EQ(types->itemText(1), QStringLiteral("AllFiles (*.*)"));
        EXPECT_EQ(types->currentIndex(), 0);

        const SaveAsDialog &settings = *window->CommonDialog1;
        EXPECT_TRUE(settings.cancelError());
        EXPECT_EQ(settings.dialogTitle(), QStringLiteral("Save As"));
        EXPECT_EQ(settings.fileName(), QString::fromLatin1(kSuggestedName));
        EXPECT_EQ(settings.filter(), QStringLiteral("Text File (*.txt)|*.txt|AllFiles (*.*)|*.*"));
        EXPECT_EQ(settings.filterIndex(), 1);
        EXPECT_EQ(settings.flags(), 2054);
        Cancel(modal);
    });
    Save(script);
}

TEST_F(SaveTest, QuaydialProposesItsOwnProductName) {
    quay::ClientWindow client;
    client.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&client));
    QString proposed;
    ModalScript script;
    script.then([&](QWidget *modal) {
        if (QFileDialog *dialog = FileDialog(modal))
            proposed = FileNameBox(dialog)->text();
        Cancel(modal);
    });
    client.mnuFileSave->trigger();
    EXPECT_TRUE(script.finished());
    EXPECT_EQ(proposed, QStringLiteral("Quaydial Data 20150201 090507.txt"));
}

TEST_F(SaveTest, CancelWritesShowsAndLogsNothingAndResetsTheDialog) {
    window->txtData->setText("some traffic");
    ModalScript script;
    script.then(Cancel);
    Save(script);
    EXPECT_EQ(FilesInWorkingFolder(), QStringList()); // neither a file nor an error log
    ExpectResetSettings(*window->CommonDialog1);
}

TEST_F(SaveTest, SavedFileHoldsTheViewsTextIncludingWhatArrivedWhileTheDialogWasOpen) {
    auto peer = ConnectPeer();
    PeerSends(*peer, "Hi\r\n");
    ShownMessage confirmation;
    ModalScript script;
    script
        .then([&](QWidget *modal) {
            PeerSends(*peer, "\x01"
                             "end");
            ChooseFile(modal, QStringLiteral("out.txt"));
        })
        .then(Answer(&confirmation));
    Save(script);

    EXPECT_EQ(confirmation.title, QStringLiteral("Save"));
    EXPECT_EQ(confirmation.text, QStringLiteral("Data saved."));
    EXPECT_EQ(confirmation.icon, QMessageBox::Information);
    // The display text with its markers, not the raw bytes.
    EXPECT_EQ(window->txtData->text(), "HiCHR(13)CHR(10)\r\nCHR(1)end");
    EXPECT_EQ(ReadFile(QStringLiteral("out.txt")), window->txtData->text() + "\r\n");
    EXPECT_EQ(ReadErrorLog(), "");
    ExpectResetSettings(*window->CommonDialog1);
}

TEST_F(SaveTest, ViewTextIsWrittenOneBytePerCharacterFollowedByCrLf) {
    const struct {
        std::string view;
        std::string file;
    } cases[] = {
        {"", "\r\n"},
        {"plain", "plain\r\n"},
        {"caf\xe9 \x80\xff", "caf\xe9 \x80\xff\r\n"},
        {"two\r\nlines", "two\r\nlines\r\n"},
    };
    int number = 0;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.view);
        window->txtData->setText(c.view);
        const QString name = QStringLiteral("case%1.txt").arg(++number);
        EXPECT_EQ(SaveAs(name).text, QStringLiteral("Data saved."));
        EXPECT_EQ(ReadFile(name), c.file);
    }
}

TEST_F(SaveTest, ReplacingALongerFileAsksFirstAndLeavesNoneOfTheOldContent) {
    {
        QFile old(QStringLiteral("old.txt"));
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        old.write(QByteArray(500, 'x'));
    }
    window->txtData->setText("new");
    ShownMessage question;
    ShownMessage confirmation;
    ModalScript script;
    script.then([](QWidget *modal) { ChooseFile(modal, QStringLiteral("old.txt")); })
        .then(Answer(&question, QMessageBox::Yes))
        .then(Answer(&confirmation));
    Save(script);

    EXPECT_TRUE(question.text.contains(QStringLiteral("old.txt")));
    EXPECT_TRUE(question.text.contains(QStringLiteral("replace")));
    EXPECT_EQ(confirmation.text, QStringLiteral("Data saved."));
    EXPECT_EQ(ReadFile(QStringLiteral("old.txt")), "new\r\n");
}

TEST_F(SaveTest, TypedNameIsKeptExactlyAsTyped) {
    window->txtData->setText("kept");
    for (const QString &typed : {QStringLiteral("transcript"), QStringLiteral("transcript.log"),
                                 QStringLiteral("Stra\u00dfe \u65e5\u672c.txt")}) {
        SCOPED_TRACE(typed.toStdString());
        EXPECT_EQ(SaveAs(typed).text, QStringLiteral("Data saved."));
        EXPECT_EQ(ReadFile(typed), "kept\r\n");
    }
    EXPECT_EQ(FilesInWorkingFolder().size(), 3);
}

TEST_F(SaveTest, FolderThatDoesNotExistIsRefusedWhileTheDialogStaysOpen) {
    window->txtData->setText("kept");
    ShownMessage refusal;
    bool dialogStayedOpen = false;
    ModalScript script;
    script
        .then([&](QWidget *modal) {
            ChooseFile(modal, QStringLiteral("missing/out.txt"));
            dialogStayedOpen = modal->isVisible();
            Cancel(modal);
        })
        .then(Answer(&refusal));
    Save(script);

    EXPECT_TRUE(dialogStayedOpen);
    EXPECT_TRUE(refusal.text.contains(QStringLiteral("does not exist")))
        << refusal.text.toStdString();
    EXPECT_EQ(FilesInWorkingFolder(), QStringList());
}

TEST_F(SaveTest, FileThatCannotBeWrittenIsReportedAndLoggedNotConfirmed) {
    const auto unwritable = UnwritableFolder();
    ASSERT_TRUE(unwritable.has_value());
    const auto &[folder, reason] = *unwritable;
    const QString path = folder + QStringLiteral("/Quay transcript.txt");
    window->txtData->setText("lost?");

    const ShownMessage shown = SaveAs(path);

    EXPECT_EQ(shown.title, QStringLiteral("Save"));
    EXPECT_EQ(shown.text, QStringLiteral("The file %1 could not be written: %2.")
                              .arg(path, QString::fromStdString(reason)));
    EXPECT_EQ(shown.icon, QMessageBox::Warning);
    EXPECT_EQ(ErrorLogLineCount(), 1);
    const std::string log = ReadErrorLog();
    EXPECT_NE(log.find("frmMain SaveWindowText - "), std::string::npos) << log;
    EXPECT_NE(log.find(path.toStdString()), std::string::npos) << log;
}

TEST(ResetCommonDialogTest, PutsBackAllTwentySettings) {
    SaveAsDialog dialog;
    dialog.setCancelError(false);
    dialog.setCopies(3);
    dialog.setDialogTitle(QStringLiteral("Save As"));
    dialog.setFileName(QStringLiteral("x.txt"));
    dialog.setFilter(QStringLiteral("All|*.*"));
    dialog.setFilterIndex(2);
    dialog.setFlags(2054);
    dialog.setFontBold(true);
    dialog.setFontItalic(true);
    dialog.setFontName(QStringLiteral("Tahoma"));
    dialog.setFontSize(12.5f);
    dialog.setFontStrikethru(true);
    dialog.setFontUnderline(true);
    dialog.setFromPage(2);
    dialog.setMax(9);
    dialog.setMaxFileSize(1024);
    dialog.setMin(1);
    dialog.setOrientation(2);
    dialog.setPrinterDefault(false);
    dialog.setToPage(4);

    quay::ResetCommonDialog(dialog, "modQuaystand");

    ExpectResetSettings(dialog);
    EXPECT_EQ(ReadErrorLog(), "");
}

} // namespace

namespace {

QStringList ListedNames(QFileDialog *dialog) {
    auto *list = dialog->findChild<QListView *>(QStringLiteral("listView"));
    QStringList names;
    for (int row = 0; row < list->model()->rowCount(list->rootIndex()); ++row)
        names << list->model()->index(row, 0, list->rootIndex()).data().toString();
    return names;
}

// The dialog by itself, with settings other than the save command's.
class SaveAsDialogTest : public testing::Test {
protected:
    // Shows the dialog and chooses the typed name; a question to replace is answered Yes, a
    // refusal is acknowledged and the dialog then cancelled. Returns whether the dialog closed
    // with a choice and whether it asked to replace.
    std::pair<bool, bool> Choose(const QString &typed) {
        bool asked = false;
        bool accepted = false;
        ModalScript script;
        script.then([&](QWidget *modal) {
            ChooseFile(modal, typed); // returns once a question or refusal is answered
            if (modal->isVisible())
                Cancel(modal);
        });
        // The question or refusal, if any.
        script.then([&](QWidget *modal) {
            auto *box = qobject_cast<QMessageBox *>(modal);
            ASSERT_NE(box, nullptr);
            asked = box->text().contains(QStringLiteral("replace"));
            box->button(asked ? QMessageBox::Yes : QMessageBox::Ok)->click();
        });
        try {
            dialog.ShowSave(nullptr);
            accepted = true;
        } catch (const quay::Failure &failure) {
            EXPECT_EQ(failure.number(), quay::kCancelErrorNumber);
        }
        return {accepted, asked};
    }

    SaveAsDialog dialog;
};

TEST_F(SaveAsDialogTest, FlagsDecideWhetherItAsksAndWhetherTheFolderMustExist) {
    QFile(QStringLiteral("old.txt")).open(QIODevice::WriteOnly);
    const struct {
        int flags;
        const char *typed;
        bool accepted;
        bool asked;
    } cases[] = {
        {0, "old.txt", true, false},
        {SaveAsDialog::kOverwritePrompt, "old.txt", true, true},
        {0, "missing/new.txt", true, false},
        {SaveAsDialog::kPathMustExist, "missing/new.txt", false, false},
        {SaveAsDialog::kPathMustExist, "new.txt", true, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::to_string(c.flags) + " " + c.typed);
        dialog.setCancelError(true);
        dialog.setFlags(c.flags);
        dialog.setFileName(QString());
        const auto [accepted, asked] = Choose(QString::fromLatin1(c.typed));
        EXPECT_EQ(accepted, c.accepted);
        EXPECT_EQ(asked, c.asked);
        if (accepted) {
            EXPECT_EQ(dialog.fileName(),
                      QDir::current().absoluteFilePath(QString::fromLatin1(c.typed)));
        }
    }
}

TEST_F(SaveAsDialogTest, CancelIsAFailureOnlyWhileCancelErrorIsOn) {
    for (const bool cancelError : {true, false}) {
        SCOPED_TRACE(cancelError);
        dialog.setCancelError(cancelError);
        dialog.setFileName(QStringLiteral("proposed.txt"));
        ModalScript script;
        script.then(Cancel);
        try {
            dialog.ShowSave(nullptr);
            EXPECT_FALSE(cancelError) << "a cancel must throw while CancelError is on";
            // No name is left behind to save under.
            EXPECT_EQ(dialog.fileName(), QString());
        } catch (const quay::Failure &failure) {
            EXPECT_TRUE(cancelError);
            EXPECT_EQ(failure.number(), quay::kCancelErrorNumber);
            EXPECT_STREQ(failure.what(), "Cancel was selected.");
        }
        EXPECT_TRUE(script.finished());
    }
}

TEST_F(SaveAsDialogTest, AllFilesTypeListsNamesWithoutAnExtensionToo) {
    for (const char *name : {"README", "notes.txt"})
        QFile(QString::fromLatin1(name)).open(QIODevice::WriteOnly);
    dialog.setCancelError(true);
    dialog.setFilter(QStringLiteral("Text File (*.txt)|*.txt|AllFiles (*.*)|*.*"));
    dialog.setFilterIndex(1);
    QStringList textListing;
    QStringList allListing;
    ModalScript script;
    script.then([&](QWidget *modal) {
        QFileDialog *shown = FileDialog(modal);
        ASSERT_NE(shown, nullptr);
        WaitUntil([&] { return ListedNames(shown).contains(QStringLiteral("notes.txt")); });
        textListing = ListedNames(shown);
        auto *types = shown->findChild<QComboBox *>(QStringLiteral("fileTypeCombo"));
        types->setFocus();
        QTest::keyClick(types, Qt::Key_Down);
        WaitUntil([&] { return ListedNames(shown).contains(QStringLiteral("README")); });
        allListing = ListedNames(shown);
        Cancel(modal);
    });
    EXPECT_THROW(dialog.ShowSave(nullptr), quay::Failure);
    EXPECT_EQ(textListing, QStringList{QStringLiteral("notes.txt")});
    allListing.sort();
    EXPECT_EQ(allListing, (QStringList{QStringLiteral("README"), QStringLiteral("notes.txt")}));
}

} // namespace
