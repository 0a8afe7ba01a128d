// SPDX-License-Identifier: MIT
// View > Show Sent Data and Show Times: a scripted dialogue with a real peer, shown live and
// re-rendered from the session record, with every combination of the filters; File > Save and
// Copy as Tags of what is shown.
#include "client/client_window.h"
#include "network/socket_control.h"
#include "server/server_window.h"
#include "support/files.h"
#include "support/modal_script.h"
#include "support/peer.h"
#include "support/wait.h"
#include "support/window_parts.h"
#include "support/x_input.h"
#include "tools/file_dialogs.h"
#include "view/traffic_view.h"

#include <QAction>
#include <QClipboard>
#include <QComboBox>
#include <QDateTime>
#include <QDir>
#include <QGuiApplication>
#include <QLineEdit>
#include <QProgressDialog>
#include <QPushButton>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QtTest/QTest>

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <memory>
#include <ostream>
#include <tuple>

using quay::MainWindow;
using quay::SessionRecord;
using quay::TrafficView;
using namespace quay::test;

namespace {

// A piece of the expected view: text in a colour, or the time stamp of the next shown entry of
// the record.
struct Shown {
    std::string text;
    QRgb color = 0;
    bool stamp = false;
};

const Shown kStamp{{}, MainWindow::kMarkerColor, true};
Shown text(std::string chars) { return {std::move(chars), MainWindow::kDisplayTextColor}; }
Shown marker(std::string chars) { return {std::move(chars), MainWindow::kMarkerColor}; }
Shown sent(std::string chars) { return {std::move(chars), MainWindow::kSentTextColor}; }

// "[hh:mm:ss.uuuuuu] " in local time, made here by Qt rather than by the program's own routine.
std::string stampOf(std::int64_t timeMicros) {
    const QDateTime time = QDateTime::fromMSecsSinceEpoch(timeMicros / 1000);
    return QStringLiteral("[%1.%2] ")
        .arg(time.toString(QStringLiteral("HH:mm:ss")))
        .arg(timeMicros % 1000000, 6, 10, QLatin1Char('0'))
        .toStdString();
}

struct ConversationCase {
    const char *name;
    bool sentData;
    bool times;
    bool hideAnsi;
    bool hideCharCodes;
    std::vector<Shown> view;
};

void PrintTo(const ConversationCase &value, std::ostream *out) { *out << value.name; }

enum class Program { Quaystand, Quaydial };

// A window of either program connected to a peer on the loopback.
class ConversationFixture : public testing::Test {
protected:
    void start(Program program) {
        const QHostAddress loopback(QHostAddress::LocalHost);
        if (program == Program::Quaystand) {
            auto server = std::make_unique<quay::ServerWindow>(0, loopback);
            const auto port = static_cast<quint16>(server->socket().localPort());
            window = std::move(server);
            show();
            peer = std::make_unique<QTcpSocket>();
            peer->connectToHost(loopback, port);
            ASSERT_TRUE(waitUntil([&] {
                return peer->state() == QAbstractSocket::ConnectedState
                       && window->socket().state() == quay::SocketControl::Connected;
            }));
            startFromAnEmptyView();
            return;
        }
        auto client = std::make_unique<quay::ClientWindow>();
        quay::ClientWindow &face = *client;
        window = std::move(client);
        show();
        ASSERT_TRUE(listener.listen(loopback, 0));
        partsOf(face).hostBox()->setText(loopback.toString());
        partsOf(face).portBox()->setText(QString::number(listener.serverPort()));
        partsOf(face).connectButton()->click();
        ASSERT_TRUE(waitUntil([&] {
            return listener.hasPendingConnections()
                   && window->socket().state() == quay::SocketControl::Connected;
        }));
        peer.reset(listener.nextPendingConnection());
        peer->setParent(nullptr);
        startFromAnEmptyView();
    }
    // The dialogue is all the view and the record hold: the connection's event is cleared away.
    void startFromAnEmptyView() { partsOf(*window).clearWindowAction()->trigger(); }
    void show() {
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        ASSERT_TRUE(activateAndWait(window.get()));
    }
    void peerSends(QTcpSocket &to, const std::string &bytes) {
        ASSERT_TRUE(quay::test::peerSends(to, *window, bytes));
    }

    // The peer greets, the user answers with Send + CRLF, the peer answers twice.
    void dialogue() {
        peerSends(*peer, "hello\r\n");
        partsOf(*window).sendLine()->setEditText(QStringLiteral("hi"));
        partsOf(*window).sendCrLfButton()->click();
        ASSERT_EQ(peerReceives(*peer, 4), "hi\r\n");
        peerSends(*peer, "\x1b[1mok\x07");
        peerSends(*peer, "!");
    }

    void setOption(QAction *option, bool on) {
        if (option->isChecked() != on)
            option->trigger();
        ASSERT_EQ(option->isChecked(), on);
    }
    void setOptions(const ConversationCase &c) {
        setOption(partsOf(*window).hideAnsiAction(), c.hideAnsi);
        setOption(partsOf(*window).hideCharCodesAction(), c.hideCharCodes);
        setOption(partsOf(*window).showSentDataAction(), c.sentData);
        setOption(partsOf(*window).showTimesAction(), c.times);
    }

    // The expected text and colour runs, each stamp that of the next entry shown.
    void expectShown(const ConversationCase &c) {
        std::vector<std::int64_t> times;
        for (const SessionRecord::Entry &entry : window->conversation().record().entries())
            if (c.sentData || entry.direction() == SessionRecord::Direction::Received)
                times.push_back(entry.timeMicros);
        std::string expected;
        std::vector<TrafficView::ColorRun> runs;
        std::size_t stamps = 0;
        for (const Shown &piece : c.view) {
            std::string chars = piece.text;
            if (piece.stamp) {
                ASSERT_LT(stamps, times.size());
                chars = stampOf(times[stamps++]);
            }
            const auto start = static_cast<std::int64_t>(expected.size());
            expected += chars;
            if (!runs.empty() && runs.back().color == piece.color)
                runs.back().length += static_cast<std::int64_t>(chars.size());
            else
                runs.push_back({start, static_cast<std::int64_t>(chars.size()), piece.color});
        }
        EXPECT_EQ(partsOf(*window).trafficView()->text(), expected);
        EXPECT_EQ(partsOf(*window).trafficView()->colorRuns(), runs);
    }

    QTcpServer listener;
    std::unique_ptr<MainWindow> window;
    std::unique_ptr<QTcpSocket> peer;
};

class ConversationTest
    : public ConversationFixture,
      public testing::WithParamInterface<std::tuple<Program, ConversationCase>> {
protected:
    void SetUp() override { start(std::get<0>(GetParam())); }
};

// The dialogue, then the options ticked: the conversation re-rendered from the record. Then
// Clear Window and the dialogue again with the options on: the same view, built live.
TEST_P(ConversationTest, ShowsTheDialogueLiveAsARerenderDoes) {
    const ConversationCase &c = std::get<1>(GetParam());
    dialogue();
    setOptions(c);
    SCOPED_TRACE("re-rendered");
    expectShown(c);

    partsOf(*window).clearWindowAction()->trigger();
    EXPECT_EQ(partsOf(*window).trafficView()->text(), "");
    EXPECT_EQ(window->conversation().sentBytes(), "");
    dialogue();
    SCOPED_TRACE("live");
    expectShown(c);
}

const std::vector<Shown> kToday = {text("hello"), marker("CHR(13)CHR(10)"), text("\r\n"),
                                   marker("CHR(27)"), text("[1mok"), marker("CHR(7)"), text("!")};

const ConversationCase kCases[] = {
        // Both off: exactly the view without them.
        ConversationCase{"BothOff", false, false, false, false, kToday},
        ConversationCase{"BothOffFiltered", false, false, true, true, {text("hello\r\nok!")}},
        ConversationCase{"SentData", true, false, false, false,
                         {text("hello"), marker("CHR(13)CHR(10)"), text("\r\n"), sent("hi"),
                          marker("CHR(13)CHR(10)"), sent("\r\n"), marker("CHR(27)"), text("[1mok"),
                          marker("CHR(7)"), text("!")}},
        ConversationCase{"SentDataHideAnsi", true, false, true, false,
                         {text("hello"), marker("CHR(13)CHR(10)"), text("\r\n"), sent("hi"),
                          marker("CHR(13)CHR(10)"), sent("\r\n"), text("ok"), marker("CHR(7)"),
                          text("!")}},
        ConversationCase{"SentDataHideCharCodes", true, false, false, true,
                         {text("hello\r\n"), sent("hi\r\n"), text("[1mok!")}},
        // Each arrival on a line of its own after its time; a line end before a stamp only
        // where the text has not ended its line.
        ConversationCase{"Times", false, true, false, false,
                         {kStamp, text("hello"), marker("CHR(13)CHR(10)"), text("\r\n"), kStamp,
                          marker("CHR(27)"), text("[1mok"), marker("CHR(7)\r\n"), kStamp, text("!")}},
        ConversationCase{"TimesHideCharCodes", false, true, false, true,
                         {kStamp, text("hello\r\n"), kStamp, text("[1mok"), marker("\r\n"), kStamp,
                          text("!")}},
        ConversationCase{"BothOn", true, true, false, false,
                         {kStamp, text("hello"), marker("CHR(13)CHR(10)"), text("\r\n"), kStamp,
                          sent("hi"), marker("CHR(13)CHR(10)"), sent("\r\n"), kStamp,
                          marker("CHR(27)"), text("[1mok"), marker("CHR(7)\r\n"), kStamp, text("!")}},
        ConversationCase{"BothOnBothFilters", true, true, true, true,
                         {kStamp, text("hello\r\n"), kStamp, sent("hi\r\n"), kStamp, text("ok"),
                          marker("\r\n"), kStamp, text("!")}}};

INSTANTIATE_TEST_SUITE_P(
    Options, ConversationTest,
    testing::Combine(testing::Values(Program::Quaystand, Program::Quaydial), testing::ValuesIn(kCases)),
    [](const testing::TestParamInfo<std::tuple<Program, ConversationCase>> &info) {
        return std::string(std::get<0>(info.param) == Program::Quaystand ? "Quaystand" : "Quaydial")
            + std::get<1>(info.param).name;
    });

class ConversationSaveTest : public ConversationFixture {
protected:
    void SetUp() override { start(Program::Quaystand); }
};

// File > Save writes what is shown, stamps and sent data with it; Copy as Tags of the whole
// gives the bytes of both directions in order and no stamp; Save Raw Data stays the received
// bytes; the hex dump shows only them. Turning both options off gives today's view back.
TEST_F(ConversationSaveTest, SavesWhatIsShownAndCopiesOnlyBytes) {
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    setOption(partsOf(*window).showSentDataAction(), true);
    setOption(partsOf(*window).showTimesAction(), true);
    dialogue();
    const std::string shown = partsOf(*window).trafficView()->text();
    ASSERT_NE(shown.find("hi"), std::string::npos);

    auto save = [&](QAction *command, const QString &name) {
        const QString path = QDir(folder.path()).absoluteFilePath(name);
        ModalScript script;
        script.passOverProgressWindows(); // a busy disk may make the write take long
        ShownMessage saved;
        script.then(chooseInFileDialog(path)).then(answerMessageBox(&saved));
        command->trigger();
        EXPECT_TRUE(saveEnds(*window, script));
        EXPECT_EQ(saved.text, QStringLiteral("Data saved."));
        std::ifstream file(path.toStdString(), std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(file), {});
    };
    EXPECT_EQ(save(partsOf(*window).saveAction(), QStringLiteral("view.txt")), shown + "\r\n");
    EXPECT_EQ(save(partsOf(*window).saveRawAction(), QStringLiteral("raw.bin")),
              "hello\r\n\x1b[1mok\x07!");

    partsOf(*window).trafficView()->selectAll();
    partsOf(*window).trafficView()->copyAsTags();
    EXPECT_EQ(QGuiApplication::clipboard()->text().toStdString(),
              "hello<CR><LF>hi<CR><LF><ESC>[1mok<BEL>!");

    partsOf(*window).hexDumpAction()->trigger();
    EXPECT_EQ(partsOf(*window).trafficView()->textRange(0, 10), "00000000  ");
    EXPECT_NE(partsOf(*window).trafficView()->text().find("|hello...[1mok.!|"), std::string::npos);
    partsOf(*window).hexDumpAction()->trigger();

    setOption(partsOf(*window).showSentDataAction(), false);
    setOption(partsOf(*window).showTimesAction(), false);
    EXPECT_EQ(partsOf(*window).trafficView()->text(), "helloCHR(13)CHR(10)\r\nCHR(27)[1mokCHR(7)!");
    EXPECT_EQ(window->conversation().sentBytes(), "");
}

// A sent file's bytes are shown like a typed line's, live and when the option is ticked later
// (read back from the file). A file changed since it was sent cannot be shown: the user is told,
// the option stays off and the view as it was.
TEST_F(ConversationSaveTest, ShowsASentFileAndRefusesOneThatChanged) {
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString path = QDir(folder.path()).absoluteFilePath(QStringLiteral("request.bin"));
    createFile(path.toStdString(), "GET\r\n");
    setOption(partsOf(*window).showSentDataAction(), true);
    peerSends(*peer, "ready\n");
    {
        ModalScript script;
        ShownMessage done;
        // A small file may be sent before its progress window is seen.
        script.then(chooseInFileDialog(path)).then([&](QWidget *modal) {
            if (qobject_cast<QProgressDialog *>(modal) != nullptr)
                script.then(answerMessageBox(&done));
            else
                answerMessageBox(&done)(modal);
        });
        partsOf(*window).sendFileAction()->trigger();
        ASSERT_EQ(peerReceives(*peer, 5), "GET\r\n");
        ASSERT_TRUE(waitUntil([&] { return script.finished(); }));
    }
    peerSends(*peer, "ok");
    const std::string shown = "readyCHR(10)\r\nGETCHR(13)CHR(10)\r\nok";
    const std::vector<TrafficView::ColorRun> runs = {
        {0, 5, MainWindow::kDisplayTextColor}, {5, 7, MainWindow::kMarkerColor},
        {12, 2, MainWindow::kDisplayTextColor}, {14, 3, MainWindow::kSentTextColor},
        {17, 14, MainWindow::kMarkerColor}, {31, 2, MainWindow::kSentTextColor},
        {33, 2, MainWindow::kDisplayTextColor}};
    EXPECT_EQ(partsOf(*window).trafficView()->text(), shown);
    EXPECT_EQ(partsOf(*window).trafficView()->colorRuns(), runs);

    setOption(partsOf(*window).showSentDataAction(), false);
    setOption(partsOf(*window).showSentDataAction(), true);
    EXPECT_EQ(partsOf(*window).trafficView()->text(), shown);
    EXPECT_EQ(partsOf(*window).trafficView()->colorRuns(), runs);

    setOption(partsOf(*window).showSentDataAction(), false);
    createFile(path.toStdString(), "PUT /\r\n");
    ModalScript script;
    ShownMessage refused;
    script.then(answerMessageBox(&refused));
    partsOf(*window).showSentDataAction()->trigger();
    ASSERT_TRUE(waitUntil([&] { return script.finished(); }));
    EXPECT_TRUE(refused.text.contains(QStringLiteral("request.bin has changed or is gone")))
        << refused.text.toStdString();
    EXPECT_EQ(refused.icon, QMessageBox::Warning);
    EXPECT_FALSE(partsOf(*window).showSentDataAction()->isChecked());
    EXPECT_EQ(partsOf(*window).trafficView()->text(), "readyCHR(10)\r\nok");
}

} // namespace
