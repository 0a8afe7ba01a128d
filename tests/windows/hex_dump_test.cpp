// SPDX-License-Identifier: MIT
// View > Hex Dump: the received bytes as offset, hex and characters, chosen through the menu by
// its access letters, saved, copied and switched back, against a peer on loopback.
#include "mainwindow/find_box.h"
#include "server/server_fixture.h"
#include "support/modal_script.h"
#include "support/window_parts.h"
#include "support/x_input.h"
#include "tools/file_dialogs.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QDialogButtonBox>
#include <QFile>
#include <QFileDialog>
#include <QLineEdit>
#include <QMenu>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QTemporaryDir>

using quay::TrafficView;
using namespace quay::test;

namespace {

// One line of a dump, whatever program wrote it.
struct DumpLine {
    std::int64_t offset = -1;
    QStringList hex;
    QString chars;
    bool operator==(const DumpLine &) const = default;
};

void PrintTo(const DumpLine &line, std::ostream *out) {
    *out << line.offset << " [" << line.hex.join(u' ').toStdString() << "] |"
         << line.chars.toStdString() << "|";
}

// Lines of `od -A x -t x1z -v`: "000010 48 65 ... >He..<", and a last line holding only the
// offset past the end, which is left out.
std::vector<DumpLine> parseOd(const QString &text) {
    static const QRegularExpression shape(QStringLiteral("^([0-9a-f]+)((?: [0-9a-f]{2})+) +>(.*)<$"));
    std::vector<DumpLine> lines;
    for (const QString &row : text.split(u'\n', Qt::SkipEmptyParts)) {
        const QRegularExpressionMatch match = shape.match(row);
        if (!match.hasMatch())
            continue;
        lines.push_back({match.captured(1).toLongLong(nullptr, 16),
                         match.captured(2).split(u' ', Qt::SkipEmptyParts), match.captured(3)});
    }
    return lines;
}

// Lines of the view's dump: "00000010  48 65 ...  |He..|", exactly 8 offset digits, the hex
// columns 50 wide (gaps after the 8th and the 16th byte), each line ended by CR LF.
std::vector<DumpLine> parseView(const std::string &text) {
    static const QRegularExpression shape(QStringLiteral("^([0-9a-f]{8})  (.{50})\\|(.*)\\|$"));
    std::vector<DumpLine> lines;
    const QString all = QString::fromLatin1(text.data(), static_cast<qsizetype>(text.size()));
    for (const QString &row : all.split(QStringLiteral("\r\n"), Qt::SkipEmptyParts)) {
        const QRegularExpressionMatch match = shape.match(row);
        if (!match.hasMatch()) {
            ADD_FAILURE() << "not a dump line: " << row.toStdString();
            continue;
        }
        const QString hex = match.captured(2);
        const QString expectedGaps = hex.mid(23, 2) + hex.mid(48, 2);
        EXPECT_TRUE(expectedGaps.trimmed().isEmpty()) << row.toStdString();
        lines.push_back({match.captured(1).toLongLong(nullptr, 16),
                         hex.split(u' ', Qt::SkipEmptyParts), match.captured(3)});
    }
    return lines;
}

std::string readFile(const QString &name) {
    QFile file(name);
    if (!file.open(QIODevice::ReadOnly))
        return "<no file " + name.toStdString() + ">";
    return file.readAll().toStdString();
}

class HexDumpTest : public ServerWindowTest {
protected:
    void SetUp() override {
        ServerWindowTest::SetUp();
        ASSERT_TRUE(folder.isValid());
        peer = connectPeer();
    }

    // View > Hex Dump by its access letters, through the X server, as a user picks it.
    void chooseHexDump() {
        const bool wasChecked = partsOf(*window).hexDumpAction()->isChecked();
        ASSERT_TRUE(activateAndWait(window.get()));
        ASSERT_TRUE(pressKey(QKeyCombination(Qt::AltModifier, Qt::Key_V)));
        ASSERT_TRUE(waitUntil([&] { return partsOf(*window).viewMenu()->isVisible(); }));
        ASSERT_TRUE(pressKey(Qt::Key_H));
        ASSERT_TRUE(waitUntil([&] {
            return !partsOf(*window).viewMenu()->isVisible()
                   && partsOf(*window).hexDumpAction()->isChecked() != wasChecked;
        }));
    }

    // File > Save... into the temporary folder; the file's content. whileOpen runs while the
    // dialog is open, before the name is typed.
    std::string saveShownText(const QString &name, const std::function<void()> &whileOpen = {}) {
        const QString path = folder.filePath(name);
        ShownMessage confirmation;
        ModalScript script;
        script.passOverProgressWindows(); // a busy disk may make the write take long
        script
            .then([&](QWidget *modal) {
                auto *dialog = qobject_cast<QFileDialog *>(modal);
                if (dialog == nullptr)
                    return;
                if (whileOpen)
                    whileOpen();
                typeInto(dialog->findChild<QLineEdit *>(QStringLiteral("fileNameEdit")), path);
                dialog->findChild<QDialogButtonBox *>()->button(QDialogButtonBox::Save)->click();
            })
            .then(answerMessageBox(&confirmation));
        partsOf(*window).saveAction()->trigger();
        EXPECT_TRUE(saveEnds(*window, script));
        EXPECT_EQ(confirmation.text, QStringLiteral("Data saved."));
        return readFile(path);
    }

    // The same bytes dumped by od(1), run as a process on a file of them.
    std::string odDump(const std::string &bytes) {
        QFile file(folder.filePath(QStringLiteral("bytes.bin")));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes.data(), static_cast<qint64>(bytes.size()));
        file.close();
        QProcess od;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("LC_ALL"), QStringLiteral("C"));
        od.setProcessEnvironment(environment);
        od.start(QStringLiteral("od"), {QStringLiteral("-A"), QStringLiteral("x"), QStringLiteral("-t"),
                                        QStringLiteral("x1z"), QStringLiteral("-v"), file.fileName()});
        EXPECT_TRUE(od.waitForFinished(10000));
        EXPECT_EQ(od.exitCode(), 0);
        return od.readAllStandardOutput().toStdString();
    }

    QTemporaryDir folder;
    std::unique_ptr<QTcpSocket> peer;
};

std::string allByteValues() {
    std::string bytes;
    for (int b = 0; b < 256; ++b)
        bytes += static_cast<char>(b);
    return bytes;
}

TEST_F(HexDumpTest, SavedDumpOfEveryByteValueMatchesOd) {
    // Every byte value, then a short line, so that the last line's columns are checked too.
    const std::string bytes = allByteValues() + "tail\x7f";
    peerSends(*peer, bytes.substr(0, 100));
    peerSends(*peer, bytes.substr(100));
    chooseHexDump();
    auto *view = partsOf(*window).trafficView();
    EXPECT_EQ(view->shownAs(), TrafficView::ShownAs::HexDump);

    const std::string saved = saveShownText(QStringLiteral("dump.txt"));
    // Save ends the text with CR LF; the dump's lines are joined by it.
    ASSERT_GE(saved.size(), 2u);
    EXPECT_EQ(saved.substr(saved.size() - 2), "\r\n");
    EXPECT_EQ(saved.substr(0, saved.size() - 2), view->text());

    const std::vector<DumpLine> ours = parseView(saved);
    const std::vector<DumpLine> reference = parseOd(QString::fromLatin1(odDump(bytes)));
    ASSERT_EQ(reference.size(), 17u);
    EXPECT_EQ(ours, reference);
    // The short last line keeps the columns of the full ones.
    const std::string text = view->text();
    EXPECT_EQ(text.substr(text.rfind('\n') + 1),
              "00000100  74 61 69 6c 7f" + std::string(36, ' ') + "|tail.|");
}

TEST_F(HexDumpTest, SaveWritesTheDumpAsItWasWhenChosen) {
    // A short last line, which bytes arriving under the open dialog would fill in place.
    peerSends(*peer, "0123456789");
    chooseHexDump();
    const std::string shown = partsOf(*window).trafficView()->text();
    const std::string saved = saveShownText(QStringLiteral("chosen.txt"),
                                            [&] { peerSends(*peer, "abcde"); });
    EXPECT_EQ(saved, shown + "\r\n");
    EXPECT_NE(partsOf(*window).trafficView()->text(), shown)
        << "the bytes under the dialog did not arrive";
}

TEST_F(HexDumpTest, SwitchingInAndOutGivesBackTheTextViewExactly) {
    peerSends(*peer, "A\x1b[1mB\r\n\x01\xe9");
    partsOf(*window).hideAnsiAction()->trigger();
    peerSends(*peer, "\x1b[0mC");
    auto *view = partsOf(*window).trafficView();
    const std::string text = view->text();
    const auto runs = view->colorRuns();

    chooseHexDump();
    // Every received byte is in the dump, the ones Hide ANSI Codes hides included.
    EXPECT_EQ(view->text(),
              "00000000  41 1b 5b 31 6d 42 0d 0a  01 e9 1b 5b 30 6d 43     "
              "|A.[1mB.....[0mC|");
    // What comes while the dump is shown joins it, and the text it makes is there on return.
    peerSends(*peer, "DEFG");
    EXPECT_EQ(view->text(),
              "00000000  41 1b 5b 31 6d 42 0d 0a  01 e9 1b 5b 30 6d 43 44  |A.[1mB.....[0mCD|\r\n"
              "00000010  45 46 47" + std::string(42, ' ') + "|EFG|");
    chooseHexDump();
    EXPECT_EQ(view->shownAs(), TrafficView::ShownAs::Text);
    EXPECT_EQ(view->text(), text + "DEFG");
    auto expectedRuns = runs;
    expectedRuns.back().length += 4;
    EXPECT_EQ(partsOf(*window).trafficView()->colorRuns(), expectedRuns);
}

TEST_F(HexDumpTest, CopyTakesTheSelectedDumpTextAndCopyAsTagsItsBytes) {
    peerSends(*peer, allByteValues().substr(0x3e, 40));
    chooseHexDump();
    TrafficView *view = partsOf(*window).trafficView();
    view->setFocus();
    ASSERT_TRUE(waitUntil([&] { return view->hasFocus(); }));
    // The whole second line, from its start to its end, by keys.
    ASSERT_TRUE(pressKey(QKeyCombination(Qt::ControlModifier, Qt::Key_Home)));
    ASSERT_TRUE(pressKey(Qt::Key_Down));
    ASSERT_TRUE(pressKey(QKeyCombination(Qt::ShiftModifier, Qt::Key_End)));
    ASSERT_TRUE(waitUntil([&] { return view->selLength() > 0; }));

    QGuiApplication::clipboard()->clear();
    ASSERT_TRUE(pressKey(QKeyCombination(Qt::ControlModifier, Qt::Key_C)));
    ASSERT_TRUE(waitUntil([&] { return !QGuiApplication::clipboard()->text().isEmpty(); }));
    EXPECT_EQ(QGuiApplication::clipboard()->text(),
              QStringLiteral("00000010  4e 4f 50 51 52 53 54 55  56 57 58 59 5a 5b 5c 5d  |NOPQRSTUVWXYZ[\\]|"));

    // Copy as Tags gives the bytes of the hex digits and characters held: here 16 bytes.
    QGuiApplication::clipboard()->clear();
    ASSERT_TRUE(pressKey(QKeyCombination(Qt::ControlModifier | Qt::ShiftModifier, Qt::Key_C)));
    ASSERT_TRUE(waitUntil([&] { return !QGuiApplication::clipboard()->text().isEmpty(); }));
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("NOPQRSTUVWXYZ[\\]"));

    // Two lines and a part of a third: CR LF comes out as LF, the tags cover the first two
    // bytes of the third line through the hex digits.
    ASSERT_TRUE(pressKey(QKeyCombination(Qt::ControlModifier, Qt::Key_Home)));
    ASSERT_TRUE(pressKey(QKeyCombination(Qt::ShiftModifier, Qt::Key_Down)));
    ASSERT_TRUE(pressKey(QKeyCombination(Qt::ShiftModifier, Qt::Key_Down)));
    for (int i = 0; i < 10 + 6; ++i)
        ASSERT_TRUE(pressKey(QKeyCombination(Qt::ShiftModifier, Qt::Key_Right)));
    ASSERT_TRUE(waitUntil([&] { return view->selLength() == 2 * 80 + 16; }));
    ASSERT_TRUE(pressKey(QKeyCombination(Qt::ControlModifier, Qt::Key_C)));
    const QString lines = QString::fromLatin1(view->textRange(0, 2 * 80 + 16)).replace(
        QStringLiteral("\r\n"), QStringLiteral("\n"));
    ASSERT_TRUE(waitUntil([&] { return QGuiApplication::clipboard()->text() == lines; }));
    EXPECT_TRUE(lines.endsWith(QStringLiteral("\n00000020  5e 5f ")));
    ASSERT_TRUE(pressKey(QKeyCombination(Qt::ControlModifier | Qt::ShiftModifier, Qt::Key_C)));
    ASSERT_TRUE(waitUntil([&] {
        return QGuiApplication::clipboard()->text().endsWith(QStringLiteral("]^_"));
    }));
    EXPECT_EQ(QGuiApplication::clipboard()->text().size(), 34);
}

// Find searches what is shown: in the dump, the hex digits and the character column.
TEST_F(HexDumpTest, FindSearchesTheDumpText) {
    peerSends(*peer, "ab\r\nneedle");
    chooseHexDump();
    ASSERT_TRUE(pressKey(Qt::CTRL | Qt::Key_F));
    ASSERT_TRUE(waitUntil([&] { return partsOf(*window).findBox()->isActiveWindow(); }));
    ASSERT_TRUE(typeText(QStringLiteral("0d 0a 6e")));
    ASSERT_TRUE(pressKey(QKeyCombination(Qt::Key_Return)));
    auto *view = partsOf(*window).trafficView();
    const std::string shown = view->text();
    const auto at = static_cast<std::int64_t>(shown.find("0d 0a 6e"));
    ASSERT_EQ(at, 16);
    ASSERT_TRUE(waitUntil([&] {
        return view->selStart() == at && view->selLength() == 8;
    }));
    // The character column: CR LF are dots there.
    partsOf(*window).findBox()->textBox->clear();
    ASSERT_TRUE(typeText(QStringLiteral("ab..ne")));
    ASSERT_TRUE(pressKey(QKeyCombination(Qt::Key_Return)));
    const auto chars = static_cast<std::int64_t>(shown.find("|ab..ne") + 1);
    ASSERT_TRUE(waitUntil([&] { return view->selStart() == chars; }));
}

} // namespace
