// SPDX-License-Identifier: MIT
// File > Save...: the Save As dialog driven as a user would, and the file it leaves behind.
#include "client/client_window.h"
#include "core/clock.h"
#include "core/failure.h"
#include "core/text_files.h"
#include "dialogs/save_as_dialog.h"
#include "jobs/sliced_save.h"
#include "mainwindow/save_window_text.h"
#include "server/server_fixture.h"
#include "support/append_only_file.h"
#include "support/bytes.h"
#include "support/modal_script.h"
#include "support/window_parts.h"
#include "tools/file_dialogs.h"
#include "tools/held_save.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QGuiApplication>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QFileDialog>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QMessageBox>
#include <QProgressDialog>
#include <QPushButton>

#include <QSettings>
#include <QTemporaryDir>
#include <QTimer>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <iostream>
#include <memory>
#include <mutex>
#include <optional>
#include <random>
#include <system_error>
#include <thread>

using quay::SaveAsDialog;
using namespace quay::test;

namespace {

// The digits are the date and time of fixedTime: 2015, 02, 01, then 09, 05, 07 after the space.
constexpr char kSuggestedName[] = "Quaystand Data 20150201 090507.txt";

// Month, day, hour, minute and second all have one digit, so a name built without leading zeros
// would differ from the expected one.
quay::LocalTime fixedTime() {
    return {.year = 2015, .month = 2, .day = 1, .hour = 9, .minute = 5, .second = 7, .weekday = 0};
}

// A dialog of another kind is reported with its class name and comes back as null. The check does
// not end the test, so callers test the pointer before using it.
QFileDialog *FileDialog(QWidget *modal) {
    auto *dialog = qobject_cast<QFileDialog *>(modal);
    EXPECT_NE(dialog, nullptr) << "expected the Save As dialog, got "
                               << modal->metaObject()->className();
    return dialog;
}

// The box is found by the object name Qt gives it in its own file dialog. A native dialog has no
// such child, so this depends on the dialog being Qt's.
QLineEdit *fileNameBox(QFileDialog *dialog) {
    return dialog->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
}

QPushButton *dialogButton(QFileDialog *dialog, QDialogButtonBox::StandardButton which) {
    return dialog->findChild<QDialogButtonBox *>()->button(which);
}

// The names the dialog lists in the folder it shows.
QStringList listedNames(QFileDialog *dialog) {
    // The model is a tree and the folder on show is the view's root index, so rows are counted and
    // read below that index. Reading through the view's model gives the names left after the file
    // type's filter.
    auto *list = dialog->findChild<QListView *>(QStringLiteral("listView"));
    QStringList names;
    for (int row = 0; row < list->model()->rowCount(list->rootIndex()); ++row)
        names << list->model()->index(row, 0, list->rootIndex()).data().toString();
    return names;
}

// Types the name into the dialog's file name box and presses Save.
void chooseFile(QWidget *modal, const QString &typed) {
    QFileDialog *dialog = FileDialog(modal);
    if (dialog == nullptr)
        return;
    typeInto(fileNameBox(dialog), typed);
    // A question or refusal that Save raises is shown and answered inside this click. When the
    // function returns, the caller can therefore tell from the dialog's visibility whether the
    // name was accepted.
    dialogButton(dialog, QDialogButtonBox::Save)->click();
}

void cancelDialog(QWidget *modal) {
    // FileDialog has already reported a dialog of the wrong kind, so there is nothing more to do
    // for null.
    if (QFileDialog *dialog = FileDialog(modal))
        dialogButton(dialog, QDialogButtonBox::Cancel)->click();
}

// A file that cannot be opened yields a text naming it, so a comparison fails with a readable
// message instead of looking like an empty file. The file is read without text translation, which
// keeps CR LF pairs as they are on disk.
std::string readFile(const QString &name) {
    QFile file(name);
    if (!file.open(QIODevice::ReadOnly))
        return "<no file " + name.toStdString() + ">";
    return file.readAll().toStdString();
}

// The files below folder, links to files included, by their paths relative to it.
QStringList filesBelow(const QString &folder) {
    QStringList files;
    // System entries are included so that links without a target and special files show up, and
    // hidden ones so that a leftover temporary file does. Links to folders are not followed: a
    // file saved through such a link is listed once, under the real folder.
    QDirIterator it(folder, QDir::Files | QDir::System | QDir::Hidden,
                    QDirIterator::Subdirectories);
    while (it.hasNext())
        files << QDir(folder).relativeFilePath(it.next());
    // The iterator promises no order, so the list is sorted before anyone compares it.
    files.sort();
    return files;
}

// Folders are listed along with files, so a folder made by mistake also breaks a test that expects
// an empty result.
QStringList filesInWorkingFolder() {
    return QDir::current().entryList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot);
}

// The settings a dialog has between uses are those of a new one.
void expectResetSettings(const SaveAsDialog &dialog) {
    EXPECT_TRUE(dialog.settings() == SaveAsDialog().settings());
}

// A folder this process cannot create files in, with the system's reason. A folder made
// read-only stops an ordinary user but not root; /proc takes no new files from anyone.
std::optional<std::pair<QString, std::string>> unwritableFolder() {
    // Each candidate is tried by really creating a file in it, since permissions alone do not tell
    // what root may do. The first folder that refuses is returned with the message for its errno;
    // if both accept the probe, the result is empty.
    const QString locked = QDir::current().absoluteFilePath(QStringLiteral("locked"));
    QDir().mkdir(locked);
    QFile::setPermissions(locked, QFile::ReadOwner | QFile::ExeOwner);
    for (const QString &folder : {locked, QStringLiteral("/proc")}) {
        const QByteArray probe = QFile::encodeName(folder + QStringLiteral("/probe.txt"));
        const int fd = ::open(probe.constData(), O_WRONLY | O_CREAT, 0666);
        // errno is read straight after the failed open, before another call can change it.
        if (fd < 0)
            return std::pair(folder, std::generic_category().message(errno));
        ::close(fd);
        ::unlink(probe.constData());
    }
    return std::nullopt;
}

// Ends the test program when the UI thread has not finished its part within the limit: a window
// that blocks on a file would otherwise hold the test until ctest's own limit, saying nothing.
class FreezeWatch {
public:
    // The watching thread sleeps on the condition until the destructor sets finished_ or the limit
    // runs out. It works apart from the event loop, so it still fires when the UI thread is stuck
    // in a system call.
    FreezeWatch(std::chrono::seconds limit, const char *what)
        : thread_([this, limit, what] {
              std::unique_lock lock(mutex_);
              // The predicate covers both a wake-up without cause and a watch that ends before
              // this thread has begun to wait; in the second case wait_for returns true at once.
              if (!changed_.wait_for(lock, limit, [this] { return finished_; })) {
                  std::fprintf(stderr, "The window froze: %s\n", what);
                  // _Exit runs no destructors or exit handlers, which might themselves wait for
                  // the blocked UI thread.
                  std::_Exit(EXIT_FAILURE);
              }
          }) {}
    // The flag is set under the mutex so that the thread cannot miss it between testing the
    // predicate and going to sleep. The lock is given up before the notification, and the join
    // keeps the members alive until the thread has finished with them.
    ~FreezeWatch() {
        {
            const std::lock_guard lock(mutex_);
            finished_ = true;
        }
        changed_.notify_all();
        thread_.join();
    }
    // The thread holds a pointer to this object, so a copy could not share or take over the watch.
    FreezeWatch(const FreezeWatch &) = delete;
    FreezeWatch &operator=(const FreezeWatch &) = delete;

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    bool finished_ = false;
    // Declared last because members are built in order of declaration: the thread starts in the
    // constructor and uses the three members above at once.
    std::thread thread_;
};

// A file of the working folder whose opening by anyone blocks until the lease-break time has
// passed (45 s by default), as on a hung network mount: this process holds a write lease on it.
class FileThatBlocksOpening {
public:
    // The file is created by a temporary QFile that closes at the end of the statement. That
    // matters because a write lease is granted only while nobody else has the file open.
    explicit FileThatBlocksOpening(const char *name) {
        QFile(QString::fromLatin1(name)).open(QIODevice::WriteOnly);
        // Left at its default action, SIGIO would end the process as soon as somebody else tried
        // to open the file.
        previousSignal_ = std::signal(SIGIO, SIG_IGN); // the lease's break notice
        // The descriptor stays open for the object's lifetime, since closing it gives up the
        // lease.
        fd_ = ::open(name, O_RDONLY | O_CLOEXEC);
        // A file system may refuse leases. That is recorded as a reason rather than failing the
        // test, and the file itself still exists for the dialog to list.
        if (fd_ < 0 || ::fcntl(fd_, F_SETLEASE, F_WRLCK) != 0)
            whyNot_ = "no lease could be taken here: " + std::generic_category().message(errno);
    }
    ~FileThatBlocksOpening() {
        // The lease goes first and the old signal handling comes back second. In the other order a
        // late break notice could meet the default action.
        if (fd_ >= 0)
            ::close(fd_);
        std::signal(SIGIO, previousSignal_);
    }
    FileThatBlocksOpening(const FileThatBlocksOpening &) = delete;
    FileThatBlocksOpening &operator=(const FileThatBlocksOpening &) = delete;

    // Empty while the lease is held; otherwise the system's reason for refusing it.
    const std::string &whyNot() const { return whyNot_; }

private:
    int fd_ = -1;
    void (*previousSignal_)(int) = SIG_DFL;
    std::string whyNot_;
};

class SaveTest : public ServerWindowTest {
protected:
    void SetUp() override {
        // The clock is set before the window is built, so that no part of the window sees the real
        // time.
        quay::setClockForTesting(fixedTime);
        ServerWindowTest::SetUp();
    }
    // The clock belongs to the whole program, so the replacement must not stay for the tests that
    // follow.
    void TearDown() override { quay::setClockForTesting({}); }

    // Chooses File > Save... and plays the script against the dialogs it opens.
    void save(ModalScript &script) {
        partsOf(*window).saveAction()->trigger();
        EXPECT_TRUE(saveEnds(*window, script)) << "not every expected dialog appeared";
        EXPECT_FALSE(script.timedOut());
        EXPECT_EQ(script.unexpected(), QStringList());
    }

    // Saves under the typed name and returns the confirmation shown.
    ShownMessage saveAs(const QString &typed) {
        ShownMessage confirmation;
        ModalScript script;
        script.passOverProgressWindows(); // a busy disk may make the write take long
        script.then([&](QWidget *modal) { chooseFile(modal, typed); }).then(answerMessageBox(&confirmation));
        save(script);
        return confirmation;
    }
};

TEST_F(SaveTest, FileMenuHoldsSaveBeforeTheSeparatorAndExit) {
    // The tools' items (Send File..., Export Capture...) sit between Save... and the separator.
    const QList<QAction *> items = partsOf(*window).fileMenu()->actions();
    ASSERT_GE(items.size(), 3);
    EXPECT_EQ(items[0], partsOf(*window).saveAction());
    EXPECT_EQ(items[0]->text(), QStringLiteral("&Save..."));
    EXPECT_EQ(items[0]->objectName(), QStringLiteral("mnuFileSave"));
    EXPECT_TRUE(items[items.size() - 2]->isSeparator());
    EXPECT_EQ(items.back(), partsOf(*window).exitAction());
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
        EXPECT_EQ(fileNameBox(dialog)->text(), QString::fromLatin1(kSuggestedName));
        EXPECT_EQ(dialog->directory().canonicalPath(), QDir::current().canonicalPath());

        auto *types = dialog->findChild<QComboBox *>(QStringLiteral("fileTypeCombo"));
        ASSERT_NE(types, nullptr);
        ASSERT_EQ(types->count(), 2);
        EXPECT_EQ(types->itemText(0), QStringLiteral("Text File (*.txt)"));
        EXPECT_EQ(types->itemText(1), QStringLiteral("AllFiles (*.*)"));
        EXPECT_EQ(types->currentIndex(), 0);

        const SaveAsDialog &settings = *partsOf(*window).saveDialog();
        EXPECT_TRUE(settings.cancelError());
        EXPECT_EQ(settings.dialogTitle(), QStringLiteral("Save As"));
        EXPECT_EQ(settings.fileName(), QString::fromLatin1(kSuggestedName));
        EXPECT_EQ(settings.filter(), QStringLiteral("Text File (*.txt)|*.txt|AllFiles (*.*)|*.*"));
        EXPECT_EQ(settings.filterIndex(), 1);
        EXPECT_EQ(settings.flags(), 2054);
        cancelDialog(modal);
    });
    save(script);
}

TEST_F(SaveTest, QuaydialProposesItsOwnProductName) {
    quay::ClientWindow client;
    client.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&client));
    QString proposed;
    ModalScript script;
    script.then([&](QWidget *modal) {
        if (QFileDialog *dialog = FileDialog(modal))
            proposed = fileNameBox(dialog)->text();
        cancelDialog(modal);
    });
    partsOf(client).saveAction()->trigger();
    EXPECT_TRUE(saveEnds(client, script));
    EXPECT_EQ(proposed, QStringLiteral("Quaydial Data 20150201 090507.txt"));
}

TEST_F(SaveTest, CancelWritesShowsAndLogsNothingAndResetsTheDialog) {
    partsOf(*window).trafficView()->setText("some traffic");
    ModalScript script;
    script.then(cancelDialog);
    save(script);
    EXPECT_EQ(filesInWorkingFolder(), QStringList()); // neither a file nor an error log
    expectResetSettings(*partsOf(*window).saveDialog());
}

// A short save shows no progress window, also while its confirmation stays open for longer
// than a long save takes to show one: the window that was not needed never comes up over the
// message, to take its keys.
TEST_F(SaveTest, AShortSaveShowsNoProgressWindowWhileItsMessageIsOpen) {
    auto peer = connectPeer();
    peerSends(*peer, "Hi\r\n");
    ShownMessage confirmation;
    bool progressShown = false;
    ModalScript script;
    script.then([&](QWidget *modal) { chooseFile(modal, QStringLiteral("short.txt")); })
        .then([&](QWidget *modal) {
            QElapsedTimer open;
            open.start();
            // Past the time a long save's progress window waits before it shows.
            waitUntil([&] {
                for (QWidget *widget : QApplication::topLevelWidgets())
                    progressShown = progressShown
                                    || (widget->objectName() == QLatin1String("frmSave")
                                        && widget->isVisible());
                return progressShown || open.elapsed() > 1000;
            }, 3000);
            answerMessageBox(&confirmation)(modal);
        });
    save(script);
    EXPECT_EQ(confirmation.text, QStringLiteral("Data saved."));
    EXPECT_FALSE(progressShown);
    EXPECT_EQ(script.unexpected(), QStringList());
}

TEST_F(SaveTest, SavedFileHoldsTheViewAsItWasWhenSaveWasChosen) {
    auto peer = connectPeer();
    peerSends(*peer, "Hi\r\n");
    ShownMessage confirmation;
    ModalScript script;
    script.passOverProgressWindows(); // a busy disk may make the write take long
    script
        .then([&](QWidget *modal) {
            peerSends(*peer, "\x01"
                             "end");
            chooseFile(modal, QStringLiteral("out.txt"));
        })
        .then(answerMessageBox(&confirmation));
    save(script);

    EXPECT_EQ(confirmation.title, QStringLiteral("Save"));
    EXPECT_EQ(confirmation.text, QStringLiteral("Data saved."));
    EXPECT_EQ(confirmation.icon, QMessageBox::Information);
    // The display text with its markers, not the raw bytes; what arrived while the dialog was
    // open is shown, but was not there to save when the command was chosen.
    EXPECT_EQ(partsOf(*window).trafficView()->text(), "HiCHR(13)CHR(10)\r\nCHR(1)end");
    EXPECT_EQ(readFile(QStringLiteral("out.txt")), "HiCHR(13)CHR(10)\r\n\r\n");
    EXPECT_EQ(readErrorLog(), "");
    expectResetSettings(*partsOf(*window).saveDialog());
}

// Wrapped long lines are saved as they were received: one line each, with no break where a row
// ends.
TEST_F(SaveTest, WrappedLinesAreSavedAsReceived) {
    auto peer = connectPeer();
    std::string bytes;
    for (int i = 0; i < 40; ++i)
        bytes += std::string(static_cast<std::size_t>(37 * i), 'a' + static_cast<char>(i % 26)) + "\x01\xff\r\n";
    peerSends(*peer, bytes);
    EXPECT_EQ(saveAs(QStringLiteral("unwrapped.txt")).text, QStringLiteral("Data saved."));
    partsOf(*window).wrapLongLinesAction()->trigger();
    ASSERT_TRUE(partsOf(*window).trafficView()->isWrapping());
    EXPECT_EQ(saveAs(QStringLiteral("wrapped.txt")).text, QStringLiteral("Data saved."));
    const std::string unwrapped = readFile(QStringLiteral("unwrapped.txt"));
    EXPECT_EQ(unwrapped, partsOf(*window).trafficView()->text() + "\r\n");
    EXPECT_EQ(readFile(QStringLiteral("wrapped.txt")), unwrapped);
}

// Save Raw Data writes exactly the bytes received since the last Clear Window, in arrivals of any
// size: every byte value, none of the view's markers or filters, no line end added.
TEST_F(SaveTest, RawDataIsExactlyTheBytesReceivedSinceTheLastClearWindow) {
    auto peer = connectPeer();
    peerSends(*peer, "before the clear\r\n");
    partsOf(*window).clearWindowAction()->trigger();
    // The view's filters change what it shows, not what was received.
    partsOf(*window).hideAnsiAction()->trigger();
    partsOf(*window).hideCharCodesAction()->trigger();
    std::mt19937 random(20261221);
    std::string sent(3 * 1024 * 1024 + 17, '\0');
    for (char &byte : sent)
        byte = static_cast<char>(random());
    peerSends(*peer, sent);

    ShownMessage confirmation;
    ModalScript script(30000);
    script.passOverProgressWindows(); // a busy disk may make the write take long
    script.then([&](QWidget *modal) {
        if (QFileDialog *dialog = FileDialog(modal)) {
            EXPECT_EQ(fileNameBox(dialog)->text().toStdString(),
                      "Quaystand Raw Data 20150201 090507.bin");
        }
        chooseFile(modal, QStringLiteral("raw.bin"));
    });
    script.then(answerMessageBox(&confirmation));
    partsOf(*window).saveRawAction()->trigger();
    EXPECT_TRUE(saveEnds(*window, script));

    EXPECT_EQ(confirmation.title.toStdString(), "Save");
    EXPECT_EQ(confirmation.text.toStdString(), "Data saved.");
    const std::string saved = readFile(QStringLiteral("raw.bin"));
    EXPECT_EQ(saved.size(), sent.size());
    EXPECT_TRUE(saved == sent) << "the saved bytes differ from those the peer sent";
    EXPECT_EQ(readErrorLog(), "");
}

// Client A's transcript is saved although A leaves and client B connects while the dialog is
// open: B waits until the file is written, and is then served as usual.
TEST_F(SaveTest, NewClientWhileTheDialogIsOpenWaitsUntilTheFileIsWritten) {
    keepNoEarlierConnections();
    auto first = connectPeer();
    peerSends(*first, "from A");
    QTcpSocket second;
    bool secondWaited = false;
    ShownMessage confirmation;
    ModalScript script;
    script.passOverProgressWindows(); // a busy disk may make the write take long
    auto *view = partsOf(*window).trafficView();
    script
        .then([&](QWidget *modal) {
            first->disconnectFromHost();
            ASSERT_TRUE(waitUntil([&] { return isListeningAgain(); }));
            second.connectToHost(QStringLiteral("127.0.0.1"), port);
            ASSERT_TRUE(
                waitUntil([&] { return second.state() == QAbstractSocket::ConnectedState; }));
            second.write("from B");
            second.flush();
            chooseFile(modal, QStringLiteral("a.txt"));
            secondWaited = withoutEventLines(view->text()) == "from A";
        })
        .then(answerMessageBox(&confirmation));
    save(script);

    EXPECT_EQ(confirmation.text.toStdString(), "Data saved.");
    EXPECT_TRUE(secondWaited) << view->text();
    EXPECT_EQ(readFile(QStringLiteral("a.txt")), "from A\r\n");
    EXPECT_TRUE(waitUntil([&] {
        return window->socket().state() == quay::SocketControl::Connected && lampIsGreen()
               && withoutEventLines(view->text()) == "from B";
    })) << view->text();
}

// Files whose reading blocks: /proc/kmsg (for root, while the kernel has nothing new to say), a
// FIFO without a writer, a file whose opening blocks as on a hung mount. The dialog lists them
// without reading them, the connection is served meanwhile, and the dialog keeps no settings
// file of its own in the user's configuration folder.
TEST_F(SaveTest, DialogListsFilesThatBlockReadersWithoutStoppingTheWindowAndKeepsNoSettings) {
    QTemporaryDir configuration;
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(configuration.path()));
    // Where Qt's file dialog would keep its settings: in the folder just named.
    ASSERT_TRUE(QSettings(QSettings::UserScope, QStringLiteral("QtProject"))
                    .fileName()
                    .startsWith(configuration.path() + u'/'));
    ASSERT_EQ(::mkfifo("no writer", 0666), 0);
    ASSERT_TRUE(QFile::link(QStringLiteral("/proc"), QStringLiteral("proc")));
    const FileThatBlocksOpening held("held");
    if (!held.whyNot().empty())
        std::cout << "a file whose opening blocks is not part of this run: " << held.whyNot()
                  << "\n";
    auto peer = connectPeer();
    peerSends(*peer, "before ");
    QStringList startListing;
    QStringList procListing;
    bool arrived = false;
    {
        const FreezeWatch watch(std::chrono::seconds(30), "the Save As dialog read a file");
        ModalScript script(40000);
        script.then([&](QWidget *modal) {
            QFileDialog *dialog = FileDialog(modal);
            ASSERT_NE(dialog, nullptr);
            // All files, so that /proc/kmsg is listed too.
            auto *types = dialog->findChild<QComboBox *>(QStringLiteral("fileTypeCombo"));
            types->setFocus();
            QTest::keyClick(types, Qt::Key_Down);
            // The FIFO is no file to choose, and is not listed.
            waitUntil([&] {
                const QStringList names = listedNames(dialog);
                return names.contains(QStringLiteral("proc"))
                       && names.contains(QStringLiteral("held"));
            });
            startListing = listedNames(dialog);
            // A name that is a folder opens it.
            chooseFile(modal, QStringLiteral("proc"));
            waitUntil([&] {
                procListing = listedNames(dialog);
                return procListing.contains(QStringLiteral("self"))
                       && procListing.contains(QStringLiteral("kmsg"))
                              == QFileInfo::exists(QStringLiteral("/proc/kmsg"));
            });
            peer->write("while /proc is listed");
            arrived = waitUntil(
                [&] { return partsOf(*window).trafficView()->text() == "before while /proc is listed"; });
            cancelDialog(modal);
        });
        save(script);
    }
    startListing.sort();
    EXPECT_EQ(startListing.join(u' ').toStdString(), "held proc");
    EXPECT_TRUE(procListing.contains(QStringLiteral("self")))
        << procListing.join(u' ').toStdString();
    EXPECT_TRUE(arrived) << partsOf(*window).trafficView()->text();
    EXPECT_EQ(QDir(configuration.path())
                  .entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot)
                  .join(u' ')
                  .toStdString(),
              "");
    qunsetenv("XDG_CONFIG_HOME");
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
        partsOf(*window).trafficView()->setText(c.view);
        const QString name = QStringLiteral("case%1.txt").arg(++number);
        EXPECT_EQ(saveAs(name).text, QStringLiteral("Data saved."));
        EXPECT_EQ(readFile(name), c.file);
    }
}

// A view of many mebibytes, received with Hide ANSI Codes off and on: the file holds the view's
// text exactly as it reads a range at a time, across every piece the save is written in.
TEST_F(SaveTest, LongReceivedViewIsWrittenAsItsTextReads) {
    auto peer = connectPeer();
    int number = 0;
    for (const bool hideAnsi : {false, true}) {
        SCOPED_TRACE(hideAnsi ? "Hide ANSI Codes" : "every byte shown");
        partsOf(*window).clearWindowAction()->trigger();
        if (partsOf(*window).hideAnsiAction()->isChecked() != hideAnsi)
            partsOf(*window).hideAnsiAction()->trigger();
        std::string sent = randomBytes(1536 * 1024, 20261221u + static_cast<unsigned>(hideAnsi));
        for (std::size_t at = 0; at + 8 < sent.size(); at += 4099)
            sent.replace(at, 7, "\x1b[1;31m"); // sequences for the filter to take out throughout
        peerSends(*peer, sent);
        ASSERT_GT(partsOf(*window).trafficView()->length(), 4 << 20);

        const QString name = QStringLiteral("long%1.txt").arg(++number);
        EXPECT_EQ(saveAs(name).text, QStringLiteral("Data saved."));
        const std::string saved = readFile(name);
        EXPECT_EQ(saved.size(), static_cast<std::size_t>(partsOf(*window).trafficView()->length()) + 2);
        EXPECT_TRUE(saved == partsOf(*window).trafficView()->text() + "\r\n")
            << "the file differs from the view";
    }
    EXPECT_EQ(readErrorLog(), "");
}

TEST_F(SaveTest, ReplacingALongerFileAsksFirstAndLeavesNoneOfTheOldContent) {
    {
        QFile old(QStringLiteral("old.txt"));
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        old.write(QByteArray(500, 'x'));
    }
    partsOf(*window).trafficView()->setText("new");
    ShownMessage question;
    ShownMessage confirmation;
    ModalScript script;
    script.passOverProgressWindows(); // a busy disk may make the write take long
    script.then([](QWidget *modal) { chooseFile(modal, QStringLiteral("old.txt")); })
        .then(answerMessageBox(&question, QMessageBox::Yes))
        .then(answerMessageBox(&confirmation));
    save(script);

    EXPECT_TRUE(question.text.contains(QStringLiteral("old.txt")));
    EXPECT_TRUE(question.text.contains(QStringLiteral("replace")));
    EXPECT_EQ(confirmation.text, QStringLiteral("Data saved."));
    EXPECT_EQ(readFile(QStringLiteral("old.txt")), "new\r\n");
}

TEST_F(SaveTest, TypedNameIsKeptExactlyAsTyped) {
    partsOf(*window).trafficView()->setText("kept");
    for (const QString &typed : {QStringLiteral("transcript"), QStringLiteral("transcript.log"),
                                 QStringLiteral("Stra\u00dfe \u65e5\u672c.txt")}) {
        SCOPED_TRACE(typed.toStdString());
        EXPECT_EQ(saveAs(typed).text, QStringLiteral("Data saved."));
        EXPECT_EQ(readFile(typed), "kept\r\n");
    }
    EXPECT_EQ(filesInWorkingFolder().size(), 3);
}

TEST_F(SaveTest, FolderThatDoesNotExistIsRefusedWhileTheDialogStaysOpen) {
    partsOf(*window).trafficView()->setText("kept");
    ShownMessage refusal;
    bool dialogStayedOpen = false;
    ModalScript script;
    script
        .then([&](QWidget *modal) {
            chooseFile(modal, QStringLiteral("missing/out.txt"));
            dialogStayedOpen = modal->isVisible();
            cancelDialog(modal);
        })
        .then(answerMessageBox(&refusal));
    save(script);

    EXPECT_TRUE(dialogStayedOpen);
    EXPECT_TRUE(refusal.text.contains(QStringLiteral("does not exist")))
        << refusal.text.toStdString();
    EXPECT_EQ(filesInWorkingFolder(), QStringList());
}

// A pasted name holding a control character (the name box shows it as a space) is refused with a
// message naming the character, and the user stays in the dialog to type another.
TEST_F(SaveTest, NameWithAControlCharacterIsRefusedNamingIt) {
    partsOf(*window).trafficView()->setText("kept");
    const struct {
        QString pasted;
        std::string named;
    } cases[] = {
        {QStringLiteral("line1\nline2.txt"), "U+000A"},
        {QStringLiteral("tab\there.txt"), "U+0009"},
        {QStringLiteral("rubout\x7f.txt"), "U+007F"},
        {QStringLiteral("next\u0085line.txt"), "U+0085"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.named);
        ShownMessage refusal;
        bool stayedOpen = false;
        ModalScript script;
            script
            .then([&](QWidget *modal) {
                QFileDialog *dialog = FileDialog(modal);
                ASSERT_NE(dialog, nullptr);
                QLineEdit *box = fileNameBox(dialog);
                typeInto(box, QString());
                QGuiApplication::clipboard()->setText(c.pasted);
                QTest::keyClick(box, Qt::Key_V, Qt::ControlModifier);
                EXPECT_EQ(box->text(), c.pasted);
                dialogButton(dialog, QDialogButtonBox::Save)->click();
                stayedOpen = modal->isVisible();
                cancelDialog(modal);
            })
            .then(answerMessageBox(&refusal));
        save(script);
        EXPECT_TRUE(stayedOpen);
        EXPECT_EQ(refusal.title.toStdString(), "Save As");
        EXPECT_EQ(refusal.text.toStdString(),
                  "The file name holds the character " + c.named
                      + ", a control character that no file name may hold. Type the name "
                        "without it.");
    }
    EXPECT_EQ(filesInWorkingFolder(), QStringList());
}

TEST_F(SaveTest, FileThatCannotBeWrittenIsReportedAndLoggedNotConfirmed) {
    const auto unwritable = unwritableFolder();
    ASSERT_TRUE(unwritable.has_value());
    const auto &[folder, reason] = *unwritable;
    const QString path = folder + QStringLiteral("/Quay transcript.txt");
    partsOf(*window).trafficView()->setText("lost?");

    const ShownMessage shown = saveAs(path);

    EXPECT_EQ(shown.title, QStringLiteral("Save"));
    EXPECT_EQ(shown.text, QStringLiteral("The file %1 could not be written: %2.")
                              .arg(path, QString::fromStdString(reason)));
    EXPECT_EQ(shown.icon, QMessageBox::Warning);
    EXPECT_EQ(errorLogLineCount(), 1);
    const std::string log = readErrorLog();
    EXPECT_NE(log.find("frmMain SaveWindowText - "), std::string::npos) << log;
    EXPECT_NE(log.find(path.toStdString()), std::string::npos) << log;
}

// What the user meets while saving and what the folder holds afterwards, for names where the
// chosen name and the written file could part: every message box in order (the question to
// replace, refusals, the final message) and the bytes of every file concerned.
TEST_F(SaveTest, DialogAsksAboutTheFileThatIsWrittenAndConfirmsOnlyAnExactSave) {
    struct Box {
        QString title;
        QString text;
        QMessageBox::StandardButton press = QMessageBox::Ok;
    };
    // In names and texts, "{folder}" stands for the case's own folder, "{append-only}" for the
    // append-only file's path and "{title}" for the dialog's title; a file holding "{saved}"
    // holds what the command saves.
    struct Case {
        const char *name;
        std::function<void()> prepare; // runs in the case's own empty folder
        QStringList typed;             // typed one after another, Save pressed after each
        std::vector<Box> boxes;
        // The files of the case's folder afterwards (a nullopt for one that must not exist), and
        // any file outside it that the case concerns.
        std::vector<std::pair<QString, std::optional<std::string>>> files;
        QString logged = {}; // the description of the one log line expected, if any
        std::function<std::string()> whyNotHere = {}; // after prepare: why it cannot run here
    };
    const std::string saved = "{saved}";
    const auto replace = [](const QString &name, QMessageBox::StandardButton press) {
        return Box{QStringLiteral("{title}"),
                   QStringLiteral("%1 already exists.\nDo you want to replace it?").arg(name),
                   press};
    };
    const Box dataSaved{QStringLiteral("Save"), QStringLiteral("Data saved.")};
    const auto notWritten = [](const QString &path, const QString &reason) {
        return Box{QStringLiteral("Save"),
                   QStringLiteral("The file %1 could not be written: %2.").arg(path, reason)};
    };
    const auto write = [](const char *name, const char *content) {
        QFile file(QString::fromLatin1(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(content);
    };
    std::unique_ptr<AppendOnlyFile> appendOnly;

    const Case cases[] = {
        {"trailing space against an existing file",
         [&] { write("keep.txt", "old"); },
         {QStringLiteral("keep.txt ")},
         {replace(QStringLiteral("keep.txt"), QMessageBox::Yes), dataSaved},
         {{QStringLiteral("keep.txt"), saved}, {QStringLiteral("keep.txt "), std::nullopt}}},
        {"trailing space, replacing declined",
         [&] { write("keep.txt", "old"); },
         {QStringLiteral("keep.txt ")},
         {replace(QStringLiteral("keep.txt"), QMessageBox::No)},
         {{QStringLiteral("keep.txt"), "old"}}},
        {"leading spaces against an existing file",
         [&] { write("keep.txt", "old"); },
         {QStringLiteral("  keep.txt")},
         {replace(QStringLiteral("keep.txt"), QMessageBox::Yes), dataSaved},
         {{QStringLiteral("keep.txt"), saved}, {QStringLiteral("  keep.txt"), std::nullopt}}},
        {"name without the extension of an existing file",
         [&] { write("keep.txt", "old"); },
         {QStringLiteral("keep")},
         {dataSaved},
         {{QStringLiteral("keep.txt"), "old"}, {QStringLiteral("keep"), saved}}},
        {"append-only file",
         [&] { appendOnly = std::make_unique<AppendOnlyFile>("append-only.txt", "old\r\n"); },
         {QStringLiteral("{append-only}")},
         {replace(QStringLiteral("append-only.txt"), QMessageBox::Yes),
          notWritten(QStringLiteral("{append-only}"), QStringLiteral("Operation not permitted"))},
         {{QStringLiteral("{append-only}"), "old\r\n"}},
         QStringLiteral("Could not write the file {append-only}: Operation not permitted."),
         [&] { return appendOnly->whyNot(); }},
        {"folder: the dialog opens it",
         [&] { QDir().mkdir(QStringLiteral("sub")); },
         {QStringLiteral("sub"), QStringLiteral("in.txt")},
         {dataSaved},
         {{QStringLiteral("sub/in.txt"), saved}}},
        {"folder with a trailing space",
         [&] { QDir().mkdir(QStringLiteral("sub")); },
         {QStringLiteral("sub "), QStringLiteral("in.txt")},
         {dataSaved},
         {{QStringLiteral("sub/in.txt"), saved}}},
        {"symbolic link to a folder: the dialog opens it",
         [&] {
             QDir().mkdir(QStringLiteral("real"));
             QFile::link(QStringLiteral("real"), QStringLiteral("linked"));
         },
         {QStringLiteral("linked"), QStringLiteral("in.txt")},
         {dataSaved},
         {{QStringLiteral("real/in.txt"), saved}}},
        {"symbolic link to a file: its target is replaced",
         [&] {
             write("target.txt", "old");
             QFile::link(QStringLiteral("target.txt"), QStringLiteral("link.txt"));
         },
         {QStringLiteral("link.txt")},
         {replace(QStringLiteral("link.txt"), QMessageBox::Yes), dataSaved},
         {{QStringLiteral("target.txt"), saved}, {QStringLiteral("link.txt"), saved}}},
        {"symbolic link to a file yet to be made",
         [&] { QFile::link(QStringLiteral("later.txt"), QStringLiteral("link.txt")); },
         {QStringLiteral("link.txt")},
         {replace(QStringLiteral("link.txt"), QMessageBox::Yes), dataSaved},
         {{QStringLiteral("later.txt"), saved}, {QStringLiteral("link.txt"), saved}}},
        {"file with a second hard link: both names hold the transcript",
         [&] {
             write("keep.txt", "old");
             ASSERT_EQ(::link("keep.txt", "other.txt"), 0);
         },
         {QStringLiteral("keep.txt")},
         {replace(QStringLiteral("keep.txt"), QMessageBox::Yes), dataSaved},
         {{QStringLiteral("keep.txt"), saved}, {QStringLiteral("other.txt"), saved}}},
        {"folder that cannot be synced after the rename: saved, and said so",
         [&] {
             write("keep.txt", "old");
             quay::setFolderSyncForTesting([](int) { return EIO; });
         },
         {QStringLiteral("keep.txt")},
         {replace(QStringLiteral("keep.txt"), QMessageBox::Yes),
          {QStringLiteral("Save"),
           QStringLiteral("Data saved. Its folder could not be synced to the disk (Input/output "
                          "error), so the save may not survive a power loss.")}},
         {{QStringLiteral("keep.txt"), saved}},
         QStringLiteral("Saved {folder}/keep.txt, but its folder could not be synced to the disk: "
                        "Input/output error.")},
        {"/dev/full",
         [] {},
         {QStringLiteral("/dev/full")},
         {replace(QStringLiteral("full"), QMessageBox::Yes),
          notWritten(QStringLiteral("/dev/full"), QStringLiteral("Not a regular file"))},
         {},
         QStringLiteral("Could not write the file /dev/full: Not a regular file."),
         [] {
             return QFileInfo(QStringLiteral("/dev/full")).exists() ? std::string()
                                                                    : "this system has no /dev/full";
         }},
        {"missing folder: refused, the dialog stays open",
         [] {},
         {QStringLiteral("missing/out.txt")},
         {{QStringLiteral("{title}"),
           QStringLiteral("{folder}/missing/out.txt\nThe folder does not exist. Check the name "
                          "and try again.")}},
         {{QStringLiteral("missing/out.txt"), std::nullopt}}},
        {"name of spaces only: nothing to save under",
         [] {},
         {QStringLiteral("   ")},
         {},
         {}},
    };

    // Both save commands, on a session of a real peer: the view's text with its markers, and the
    // bytes as they came.
    auto peer = connectPeer();
    peerSends(*peer, "line\r\n\x01"
                     "end");
    struct Command {
        QAction *action;
        QString title;
        QString procedure;
        std::string saved;
    };
    const Command commands[] = {
        {partsOf(*window).saveAction(), QStringLiteral("Save As"), QStringLiteral("SaveWindowText"),
         "lineCHR(13)CHR(10)\r\nCHR(1)end\r\n"},
        {partsOf(*window).saveRawAction(), QStringLiteral("Save Raw Data"), QStringLiteral("SaveRawData"),
         "line\r\n\x01"
         "end"},
    };
    const QString top = QDir::currentPath();
    int number = 0;
    std::vector<std::pair<const Command *, const Case *>> runs;
    for (const Command &command : commands) {
        for (const Case &c : cases)
            runs.emplace_back(&command, &c);
    }
    for (const auto &[each, original] : runs) {
        const Command &command = *each;
        Case c = *original;
        SCOPED_TRACE(c.name);
        SCOPED_TRACE(command.title.toStdString());
        const QString folder = top + QStringLiteral("/case%1").arg(++number);
        ASSERT_TRUE(QDir().mkdir(folder));
        ASSERT_TRUE(QDir::setCurrent(folder));
        c.prepare();
        if (const std::string why = c.whyNotHere ? c.whyNotHere() : ""; !why.empty()) {
            // Not in gtest's words for a skipped test: ctest would take the whole table for
            // skipped, and hide a failure of any other case.
            std::cout << "case \"" << c.name << "\" not run: " << why << "\n";
            QDir::setCurrent(top);
            appendOnly.reset();
            quay::setFolderSyncForTesting({});
            continue;
        }
        const auto fill = [&](QString text) {
            text.replace(QStringLiteral("{folder}"), folder);
            text.replace(QStringLiteral("{title}"), command.title);
            if (appendOnly)
                text.replace(QStringLiteral("{append-only}"),
                             QString::fromStdString(appendOnly->path()));
            return text;
        };
        for (QString &typed : c.typed)
            typed = fill(typed);
        for (Box &box : c.boxes) {
            box.title = fill(box.title);
            box.text = fill(box.text);
        }
        for (auto &file : c.files) {
            file.first = fill(file.first);
            if (file.second == saved)
                file.second = command.saved;
        }
        c.logged = fill(c.logged);
        // A save writes through a link; the link itself stays as it was.
        std::vector<std::pair<QString, QString>> links;
        for (const auto &file : c.files)
            if (QFileInfo(file.first).isSymLink())
                links.emplace_back(file.first, QFileInfo(file.first).symLinkTarget());

        std::vector<ShownMessage> shown(c.boxes.size());
        ModalScript script;
        script.passOverProgressWindows(); // a busy disk may make the write take long
        script.then([&](QWidget *modal) {
            QFileDialog *dialog = FileDialog(modal);
            ASSERT_NE(dialog, nullptr);
            for (const QString &typed : c.typed) {
                if (!dialog->isVisible())
                    break;
                typeInto(fileNameBox(dialog), typed);
                dialogButton(dialog, QDialogButtonBox::Save)->click();
            }
            if (dialog->isVisible())
                cancelDialog(dialog);
        });
        for (std::size_t i = 0; i < c.boxes.size(); ++i)
            script.then(answerMessageBox(&shown[i], c.boxes[i].press));
        command.action->trigger();
        EXPECT_TRUE(saveEnds(*window, script)) << "not every expected message box appeared";
        EXPECT_EQ(script.unexpected(), QStringList());

        for (std::size_t i = 0; i < c.boxes.size(); ++i) {
            EXPECT_EQ(shown[i].title.toStdString(), c.boxes[i].title.toStdString());
            EXPECT_EQ(shown[i].text.toStdString(), c.boxes[i].text.toStdString());
        }
        QStringList expectedHere;
        for (const auto &[name, bytes] : c.files) {
            SCOPED_TRACE(name.toStdString());
            EXPECT_EQ(QFileInfo::exists(name), bytes.has_value());
            if (bytes) {
                EXPECT_EQ(readFile(name), *bytes);
                const QString inFolder = QDir(folder).relativeFilePath(name);
                if (!inFolder.startsWith(QStringLiteral("..")) && QDir::isRelativePath(inFolder))
                    expectedHere << inFolder;
            }
        }
        for (const auto &[link, target] : links) {
            EXPECT_TRUE(QFileInfo(link).isSymLink()) << link.toStdString();
            EXPECT_EQ(QFileInfo(link).symLinkTarget(), target);
        }
        if (!c.logged.isEmpty())
            expectedHere << QStringLiteral("R58ERROR.LOG");
        expectedHere.sort();
        EXPECT_EQ(filesBelow(folder).join(u'|').toStdString(), expectedHere.join(u'|').toStdString());
        EXPECT_EQ(errorLogLineCount(), c.logged.isEmpty() ? 0 : 1);
        if (!c.logged.isEmpty()) {
            EXPECT_TRUE(QString::fromStdString(readErrorLog())
                            .endsWith(QStringLiteral(" frmMain ") + command.procedure
                                      + QStringLiteral(" - ") + c.logged
                                      + QStringLiteral("\r\n")))
                << readErrorLog();
        }
        QDir::setCurrent(top);
        appendOnly.reset();
        quay::setFolderSyncForTesting({});
    }
}

// Saves of tens of mebibytes received over the connection, with the writer held meanwhile: the
// progress window shows, the window answers and takes in and shows more from the peer, and the
// file then holds exactly what was there to save when the command was chosen.
TEST_F(SaveTest, LargeSaveLetsTheWindowTakeInAndShowMoreAndWritesWhatWasThere) {
    auto peer = connectPeer();
    peerSends(*peer, randomBytes(20 << 20, 20270102u));
    struct Command {
        QAction *action;
        const char *name;
        std::function<std::string()> saved; // what there is to save now
    };
    auto *view = partsOf(*window).trafficView();
    const Command commands[] = {
        {partsOf(*window).saveAction(), "text.txt", [&] { return partsOf(*window).trafficView()->text() + "\r\n"; }},
        {partsOf(*window).saveRawAction(), "raw.bin", [&] { return std::string(window->conversation().receivedBytes()); }},
    };
    for (const Command &command : commands) {
        SCOPED_TRACE(command.name);
        const std::string expected = command.saved();
        const std::int64_t lengthAtChoice = partsOf(*window).trafficView()->length();
        const std::size_t bytesAtChoice = window->conversation().receivedBytes().size();
        WriterGate gate;
        ShownMessage confirmation;
        int ticks = 0;
        QTimer ticking;
        QObject::connect(&ticking, &QTimer::timeout, [&] { ++ticks; });
        ModalScript script(60000);
        script.then([&](QWidget *modal) { chooseFile(modal, QString::fromLatin1(command.name)); })
            .then([&](QWidget *modal) {
                QProgressDialog *progress = progressWindow(modal);
                ASSERT_NE(progress, nullptr);
                EXPECT_EQ(progress->windowTitle(), QStringLiteral("Quaystand"));
                EXPECT_EQ(progress->labelText().toStdString(),
                          "Saving " + std::string(command.name) + "...");
                EXPECT_EQ(progress->windowModality(), Qt::WindowModal);
                EXPECT_NE(cancelButton(progress), nullptr);
                EXPECT_LT(progress->value(), progress->maximum());
                // The event loop turns while the file is written...
                ticking.start(1);
                EXPECT_TRUE(waitUntil([&] { return ticks >= 3; }));
                // ...and what the peer sends meanwhile is taken in and shown: enough to move the
                // received bytes to new room.
                peerSends(*peer, randomBytes(24 << 20, 20270103u));
                EXPECT_GT(view->length(), lengthAtChoice + (24 << 20));
                EXPECT_TRUE(progress->isVisible()) << "the save ended with its writer held";
                gate.open();
            })
            .then(answerMessageBox(&confirmation));
        command.action->trigger();
        EXPECT_TRUE(saveEnds(*window, script));
        EXPECT_FALSE(script.timedOut());
        EXPECT_EQ(script.unexpected(), QStringList());

        EXPECT_EQ(confirmation.text.toStdString(), "Data saved.");
        const std::string saved = readFile(QString::fromLatin1(command.name));
        EXPECT_EQ(saved.size(), expected.size());
        EXPECT_TRUE(saved == expected) << "the file differs from what was there to save";
        EXPECT_GT(window->conversation().receivedBytes().size(), bytesAtChoice);
    }
    EXPECT_EQ(readErrorLog(), "");
}

// Cancel in the progress window, as a user gives it: the file the save would replace stays
// exactly as it was, nothing else is left in the folder, and nothing is said or logged. The same
// for a file with a second hard link, which is written in place after a first run over the text.
TEST_F(SaveTest, CancelDuringTheWriteLeavesTheOldFileAsItWas) {
    auto peer = connectPeer();
    peerSends(*peer, randomBytes(12 << 20, 20270104u));
    const struct {
        const char *name;
        bool secondLink;
        std::function<void(QProgressDialog *)> cancel;
    } cases[] = {
        {"Cancel clicked", false, [](QProgressDialog *progress) { cancelButton(progress)->click(); }},
        {"Escape pressed", false, [](QProgressDialog *progress) { pressKey(progress, Qt::Key_Escape); }},
        {"Cancel clicked, a file written in place", true,
         [](QProgressDialog *progress) { cancelButton(progress)->click(); }},
        {"Escape pressed, a file written in place", true,
         [](QProgressDialog *progress) { pressKey(progress, Qt::Key_Escape); }},
    };
    const QString top = QDir::currentPath();
    int number = 0;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const QString folder = top + QStringLiteral("/case%1").arg(++number);
        ASSERT_TRUE(QDir().mkdir(folder));
        ASSERT_TRUE(QDir::setCurrent(folder));
        {
            QFile old(QStringLiteral("old.txt"));
            ASSERT_TRUE(old.open(QIODevice::WriteOnly));
            old.write("the old content\r\n");
        }
        if (c.secondLink) {
            ASSERT_EQ(::link("old.txt", "other.txt"), 0);
        }
        WriterGate gate;
        bool hidden = false;
        ShownMessage question;
        ModalScript script(60000);
        script.then([&](QWidget *modal) { chooseFile(modal, QStringLiteral("old.txt")); })
            .then(answerMessageBox(&question, QMessageBox::Yes))
            .then([&](QWidget *modal) {
                QProgressDialog *progress = progressWindow(modal);
                ASSERT_NE(progress, nullptr);
                c.cancel(progress);
                hidden = waitUntil([&] { return !progress->isVisible(); });
                gate.open();
            });
        partsOf(*window).saveAction()->trigger();
        EXPECT_TRUE(saveEnds(*window, script));
        EXPECT_FALSE(script.timedOut());
        EXPECT_EQ(script.unexpected(), QStringList()); // neither "saved" nor a failure
        EXPECT_TRUE(hidden);

        EXPECT_EQ(readFile(QStringLiteral("old.txt")), "the old content\r\n");
        QStringList expectedFiles{QStringLiteral("old.txt")};
        if (c.secondLink) {
            EXPECT_EQ(readFile(QStringLiteral("other.txt")), "the old content\r\n");
            expectedFiles << QStringLiteral("other.txt");
        }
        EXPECT_EQ(filesBelow(folder), expectedFiles);
        expectResetSettings(*partsOf(*window).saveDialog());
        QDir::setCurrent(top);
    }
    EXPECT_EQ(errorLogLineCount(), 0);
}

// Clear Window while the file is written, its writer held after a first piece: the save fails,
// saying so (and logs it), and the file it would replace stays as it was, for the view's text as
// for the received bytes, which are written from where they lie.
TEST_F(SaveTest, ClearWindowDuringTheWriteFailsTheSaveSayingSo) {
    QAction *const commands[] = {partsOf(*window).saveAction(), partsOf(*window).saveRawAction()};
    auto peer = connectPeer();
    for (QAction *command : commands) {
        SCOPED_TRACE(command->objectName().toStdString());
        peerSends(*peer, randomBytes(40 << 20, 20270107u));
        {
            QFile old(QStringLiteral("old.bin"));
            ASSERT_TRUE(old.open(QIODevice::WriteOnly));
            old.write("kept");
        }
        WriterGate gate;
        ShownMessage question;
        ShownMessage failure;
        ModalScript script(60000);
        script.then([&](QWidget *modal) { chooseFile(modal, QStringLiteral("old.bin")); })
            .then(answerMessageBox(&question, QMessageBox::Yes))
            .then([&](QWidget *modal) {
                ASSERT_NE(progressWindow(modal), nullptr);
                partsOf(*window).clearWindowAction()->trigger();
                gate.open();
            })
            .then(answerMessageBox(&failure));
        command->trigger();
        EXPECT_TRUE(saveEnds(*window, script));
        EXPECT_FALSE(script.timedOut());
        EXPECT_EQ(script.unexpected(), QStringList());
        EXPECT_EQ(failure.text.toStdString(),
                  "The file " + QDir::current().absoluteFilePath("old.bin").toStdString()
                      + " could not be written: The window was cleared while the file was being "
                        "written.");
        EXPECT_EQ(readFile(QStringLiteral("old.bin")), "kept");
        EXPECT_FALSE(filesBelow(QDir::currentPath()).join(u'|').contains(QStringLiteral(".old.bin")))
            << "the new file was left beside the old one";
    }
}

// Save chosen while a View switch is being made in slices: the file holds the text the switch
// makes, never the notice shown meanwhile nor a part of the text; a window cleared meanwhile fails
// the save instead, saying so, with the old file as it was.
TEST_F(SaveTest, SaveChosenDuringAViewSwitchWritesTheTextShownAnew) {
    auto peer = connectPeer();
    std::string sent;
    for (int i = 0; sent.size() < (16u << 20); ++i)
        sent += "\x1b[1;3" + std::to_string(i % 8) + "mred\x1b[0m line " + std::to_string(i) + "\r\n";
    peerSends(*peer, sent);
    const struct {
        const char *name;
        bool clear;
    } cases[] = {{"the switch ends", false}, {"the window is cleared meanwhile", true}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        if (c.clear)
            peerSends(*peer, sent);
        {
            QFile old(QStringLiteral("new.txt"));
            ASSERT_TRUE(old.open(QIODevice::WriteOnly));
            old.write("old");
        }
        window->conversation().setReRenderSliceNanoseconds(0); // a step a turn of the event loop
        partsOf(*window).hideAnsiAction()->trigger();
        ASSERT_TRUE(window->reRendering());
        bool underWayWhenChosen = false;
        std::vector<ShownMessage> shown(2);
        ModalScript script(60000);
        script.passOverProgressWindows(); // a busy disk may make the write take long
        script
            .then([&](QWidget *modal) {
                QFileDialog *dialog = FileDialog(modal);
                ASSERT_NE(dialog, nullptr);
                typeInto(fileNameBox(dialog), QStringLiteral("new.txt"));
                if (c.clear)
                    partsOf(*window).clearWindowAction()->trigger();
                underWayWhenChosen = window->reRendering();
                dialogButton(dialog, QDialogButtonBox::Save)->click();
            })
            .then(answerMessageBox(&shown[0], QMessageBox::Yes))
            .then(answerMessageBox(&shown[1]));
        partsOf(*window).saveAction()->trigger();
        EXPECT_TRUE(saveEnds(*window, script));
        EXPECT_EQ(script.unexpected(), QStringList());
        if (!c.clear && !underWayWhenChosen)
            std::cout << "the switch was done before the file was chosen: the save did not wait\n";
        ASSERT_TRUE(waitUntil([&] { return !window->reRendering(); }, 60000));
        window->conversation().setReRenderSliceNanoseconds(4'000'000);

        if (c.clear) {
            EXPECT_EQ(shown[1].text.toStdString(),
                      "The file " + QDir::current().absoluteFilePath("new.txt").toStdString()
                          + " could not be written: The window was cleared while the file was "
                            "being chosen.");
            EXPECT_EQ(readFile(QStringLiteral("new.txt")), "old");
            EXPECT_EQ(errorLogLineCount(), 1);
        } else {
            EXPECT_EQ(shown[1].text.toStdString(), "Data saved.");
            const std::string text = partsOf(*window).trafficView()->text();
            EXPECT_EQ(text.find('\x1b'), std::string::npos) << "not the text under Hide ANSI Codes";
            EXPECT_GT(text.size(), sent.size() / 2);
            const std::string saved = readFile(QStringLiteral("new.txt"));
            EXPECT_EQ(saved.size(), text.size() + 2);
            EXPECT_TRUE(saved == text + "\r\n") << saved.substr(0, 80);
            EXPECT_EQ(readErrorLog(), "");
        }
        partsOf(*window).hideAnsiAction()->trigger();
        ASSERT_TRUE(waitUntil([&] { return !window->reRendering(); }, 60000));
    }
}

// A save shows its progress window only after a moment; until then the user's keys do not reach
// the window either: neither Exit's shortcut nor typing in the send line does anything.
TEST_F(SaveTest, KeysBeforeTheProgressWindowShowsAreHeldOff) {
    auto peer = connectPeer();
    peerSends(*peer, "some traffic");
    WriterGate gate;
    bool underWay = false;
    bool stillOpen = false;
    QString typed;
    ShownMessage confirmation;
    ModalScript script(60000);
    script
        .then([&](QWidget *modal) {
            chooseFile(modal, QStringLiteral("held.txt"));
            QTimer::singleShot(50, window.get(), [&] {
                auto *progress = window->findChild<QProgressDialog *>();
                underWay = progress != nullptr && !progress->isVisible();
                ASSERT_TRUE(activateAndWait(window.get()));
                EXPECT_TRUE(pressKey(Qt::CTRL | Qt::Key_Q));
                EXPECT_TRUE(typeText(QStringLiteral("typed")));
                stillOpen = window->isVisible();
                typed = partsOf(*window).sendLine()->currentText();
            });
        })
        .then([&](QWidget *modal) {
            EXPECT_NE(progressWindow(modal), nullptr);
            gate.open();
        })
        .then(answerMessageBox(&confirmation));
    partsOf(*window).saveAction()->trigger();
    EXPECT_TRUE(saveEnds(*window, script));
    EXPECT_EQ(script.unexpected(), QStringList());

    EXPECT_TRUE(underWay) << "the keys were not pressed while the save was under way";
    EXPECT_TRUE(stillOpen);
    EXPECT_EQ(typed, QString());
    EXPECT_EQ(confirmation.text.toStdString(), "Data saved.");
    EXPECT_EQ(readFile(QStringLiteral("held.txt")), "some traffic\r\n");
}

// The window closed while a save is written: the writer stops and is waited for, the file it
// would replace stays as it was, nothing is said, and nothing is left beside it.
TEST_F(SaveTest, ClosingTheWindowDuringTheWriteStopsItCleanly) {
    auto peer = connectPeer();
    peerSends(*peer, randomBytes(12 << 20, 20270105u));
    {
        QFile old(QStringLiteral("old.txt"));
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        old.write("kept");
    }
    WriterGate gate;
    ShownMessage question;
    ModalScript script(60000);
    script.then([&](QWidget *modal) { chooseFile(modal, QStringLiteral("old.txt")); })
        .then(answerMessageBox(&question, QMessageBox::Yes))
        .then([&](QWidget *modal) {
            ASSERT_NE(progressWindow(modal), nullptr);
            window->close();
            gate.open();
        });
    partsOf(*window).saveAction()->trigger();
    EXPECT_TRUE(saveEnds(*window, script));
    EXPECT_FALSE(script.timedOut());
    EXPECT_EQ(script.unexpected(), QStringList());
    EXPECT_FALSE(window->isVisible());
    EXPECT_EQ(readFile(QStringLiteral("old.txt")), "kept");
    EXPECT_EQ(filesBelow(QDir::currentPath()), QStringList{QStringLiteral("old.txt")});
    EXPECT_EQ(readErrorLog(), "");
}

// The window going altogether while a save is written, as at the program's end: the save goes
// with it, its writer stopped and waited for, and lets go of what the window held; the file it
// would replace stays as it was, and nothing is left beside it.
TEST_F(SaveTest, WindowGoingDuringTheWriteStopsTheSaveCleanly) {
    auto peer = connectPeer();
    peerSends(*peer, randomBytes(12 << 20, 20270106u));
    {
        QFile old(QStringLiteral("old.txt"));
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        old.write("kept");
    }
    WriterGate gate;
    ShownMessage question;
    ModalScript script(60000);
    script.then([&](QWidget *modal) { chooseFile(modal, QStringLiteral("old.txt")); })
        .then(answerMessageBox(&question, QMessageBox::Yes))
        .then([&](QWidget *modal) {
            ASSERT_NE(progressWindow(modal), nullptr);
            gate.open();
            window.reset();
        });
    partsOf(*window).saveAction()->trigger();
    ASSERT_TRUE(waitUntil([&] { return script.finished() || script.timedOut(); }, 60000));
    EXPECT_FALSE(script.timedOut());
    EXPECT_EQ(script.unexpected(), QStringList());
    EXPECT_EQ(window, nullptr);
    EXPECT_EQ(readFile(QStringLiteral("old.txt")), "kept");
    EXPECT_EQ(filesBelow(QDir::currentPath()), QStringList{QStringLiteral("old.txt")});
    EXPECT_EQ(readErrorLog(), "");
}

TEST(ResetCommonDialogTest, PutsBackTheSettingsOfANewDialog) {
    SaveAsDialog dialog;
    dialog.setCancelError(false);
    dialog.setDialogTitle(QStringLiteral("Save As"));
    dialog.setFileName(QStringLiteral("x.txt"));
    dialog.setFilter(QStringLiteral("Text File (*.txt)|*.txt"));
    dialog.setFilterIndex(1);
    dialog.setFlags(2054);
    // Without a difference to begin with, the comparison after the reset would hold even if the
    // reset did nothing.
    ASSERT_FALSE(dialog.settings() == SaveAsDialog().settings());

    quay::resetSaveDialog(dialog, "modQuaystand");

    expectResetSettings(dialog);
    EXPECT_EQ(readErrorLog(), "");
}

} // namespace

namespace {

// The dialog by itself, with settings other than the save command's.
class SaveAsDialogTest : public testing::Test {
protected:
    // Shows the dialog and chooses the typed name; a question to replace is answered Yes, a
    // refusal is acknowledged and the dialog then cancelled. Returns whether the dialog closed
    // with a choice and whether it asked to replace.
    std::pair<bool, bool> choose(const QString &typed) {
        bool asked = false;
        bool accepted = false;
        // Whether the second step plays depends on the flags and the name, so unlike in save() an
        // unfinished script is no failure here.
        ModalScript script;
        script.then([&](QWidget *modal) {
            chooseFile(modal, typed); // returns once a question or refusal is answered
            if (modal->isVisible())
                cancelDialog(modal);
        });
        // The question or refusal, if any.
        script.then([&](QWidget *modal) {
            auto *box = qobject_cast<QMessageBox *>(modal);
            ASSERT_NE(box, nullptr);
            // The two kinds of box are told apart by their text: only the question speaks of
            // replacing, and it is answered Yes. Anything else is taken as a refusal and
            // acknowledged with OK.
            asked = box->text().contains(QStringLiteral("replace"));
            box->button(asked ? QMessageBox::Yes : QMessageBox::Ok)->click();
        });
        // showSave() returns normally when a name was chosen. The cancel after a refusal arrives
        // as a Failure, given that the caller has turned CancelError on, and a different error
        // number fails the test.
        try {
            dialog.showSave(nullptr);
            accepted = true;
        } catch (const quay::Failure &failure) {
            EXPECT_EQ(failure.number(), quay::kCancelErrorNumber);
        }
        return {accepted, asked};
    }

    // One object serves all the cases of a test, so each case sets whatever it depends on anew.
    SaveAsDialog dialog;
};

// The same two names are tried with and without the flag that concerns them. Without
// kOverwritePrompt an existing file is accepted with no question, and without kPathMustExist a
// name in a missing folder is accepted too.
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
        // Clears the path left by the case before, so the name checked below can come only from
        // this choice.
        dialog.setFileName(QString());
        const auto [accepted, asked] = choose(QString::fromLatin1(c.typed));
        EXPECT_EQ(accepted, c.accepted);
        EXPECT_EQ(asked, c.asked);
        if (accepted) {
            // A relative name comes back as an absolute path. This holds for missing/new.txt as
            // well, since the dialog returns a name and creates nothing.
            EXPECT_EQ(dialog.fileName(),
                      QDir::current().absoluteFilePath(QString::fromLatin1(c.typed)));
        }
    }
}

TEST_F(SaveAsDialogTest, CancelIsAFailureOnlyWhileCancelErrorIsOn) {
    for (const bool cancelError : {true, false}) {
        SCOPED_TRACE(cancelError);
        dialog.setCancelError(cancelError);
        // A name is proposed so that the check after the cancel can tell a cleared name from one
        // that was empty all along.
        dialog.setFileName(QStringLiteral("proposed.txt"));
        ModalScript script;
        script.then(cancelDialog);
        try {
            dialog.showSave(nullptr);
            // This line is reached only if showSave() returned, which a cancel may do only with
            // CancelError off.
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

// Taken as a plain wildcard, *.* asks for a dot and would leave out README. The test expects the
// type to list every file, as its label says.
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
        // Waiting for notes.txt makes sure that the list has been filled before README's absence
        // from it is taken as a result.
        waitUntil([&] { return listedNames(shown).contains(QStringLiteral("notes.txt")); });
        textListing = listedNames(shown);
        auto *types = shown->findChild<QComboBox *>(QStringLiteral("fileTypeCombo"));
        types->setFocus();
        // Down selects the second type, and the list is then filtered anew, so README is awaited
        // before the names are read.
        QTest::keyClick(types, Qt::Key_Down);
        waitUntil([&] { return listedNames(shown).contains(QStringLiteral("README")); });
        allListing = listedNames(shown);
        cancelDialog(modal);
    });
    // The script ends with a cancel while CancelError is on, so the call has to throw; the
    // listings were collected before that.
    EXPECT_THROW(dialog.showSave(nullptr), quay::Failure);
    EXPECT_EQ(textListing, QStringList{QStringLiteral("notes.txt")});
    // Sorting goes by character code, which puts the capital R of README before the small n of
    // notes.txt whatever order the dialog used.
    allListing.sort();
    EXPECT_EQ(allListing, (QStringList{QStringLiteral("README"), QStringLiteral("notes.txt")}));
}

} // namespace
