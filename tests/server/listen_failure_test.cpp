// SPDX-License-Identifier: MIT
// A listen that fails: the user is told the cause, the window shows that nothing listens, and
// one Apply brings a listener back.
#include "dialogs/socket_information_dialog.h"
#include "server/server_fixture.h"
#include "support/modal_script.h"
#include "support/privileged_ports.h"
#include "support/window_parts.h"

#include <QLabel>
#include <QSignalSpy>
#include <QTcpServer>

#include <optional>

using quay::ServerWindow;
using quay::SocketControl;
using quay::SocketInformationDialog;
using namespace quay::test;

namespace {

// The Socket Information dialog's state line, read as a user opens and closes it.
QString shownSocketState(ServerWindow &window) {
    // Filled by the script while the dialog is open; it stays empty if the modal widget is not
    // this dialog.
    QString state;
    ModalScript script;
    // The step is queued before the dialog is opened, because the call that opens it does not
    // return until the dialog is closed. The click on the close button lets it return.
    script.then([&](QWidget *modal) {
        auto *dialog = qobject_cast<SocketInformationDialog *>(modal);
        ASSERT_NE(dialog, nullptr);
        state = dialog->socketStateValue->text();
        dialog->closeButton->click();
    });
    window.showSocketInformation();
    return state;
}

class ListenFailureTest : public ServerWindowTest {
protected:
    bool showsNotListening() const {
        const quay::StatusLamp *lamp = partsOf(*window).statusLamp();
        return lamp->fillColor() == QColor::fromRgb(ServerWindow::kLampNotListening)
               && lamp->accessibleName() == "Not listening"
               && partsOf(*window).notListeningLabel()->isVisible();
    }

    // Types the port over the box's text and presses Enter, as a user does.
    testing::AssertionResult typePortAndEnter(quint16 typed) {
        partsOf(*window).listenPortBox()->setFocus();
        partsOf(*window).listenPortBox()->selectAll();
        if (testing::AssertionResult typedIn = typeText(QString::number(typed)); !typedIn)
            return typedIn;
        return pressKey(Qt::Key_Return);
    }
};

TEST_F(ListenFailureTest, ApplyThatCannotListenTellsWhyAndOneStepListensAgain) {
    QTcpServer occupant;
    ASSERT_TRUE(occupant.listen(QHostAddress::LocalHost, 0));
    const struct {
        const char *kind;
        QString typed;
        QString message;
        bool asUser; // a user without the right to listen below 1024 meets this
    } cases[] = {
        {"in use", QString::number(occupant.serverPort()),
         QStringLiteral("The server port is being used by another application."), false},
        {"below 1024", QStringLiteral("1000"),
         QStringLiteral("Port 1000 is below 1024, and only a user with administrator privileges "
                        "may listen on such a port. Type a port of 1024 or above in the Listen "
                        "Port box and press Apply, or see \"Listening on port 23 without root\" in "
                        "the README."),
         true},
        {"out of range", QStringLiteral("99999"),
         QStringLiteral("Port 99999 is out of range: a port is a number from 0 to 65535. Type "
                        "another in the Listen Port box and press Apply."),
         false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.kind);
        // Root, too, meets the refusal an ordinary user meets, once it has put by that right.
        std::optional<WithoutPrivilegedPorts> asUser;
        if (c.asUser) {
            asUser.emplace();
            ASSERT_TRUE(asUser->ready()) << asUser->error();
        }
        QSignalSpy failed(window.get(), &ServerWindow::listenFailed);
        partsOf(*window).listenPortBox()->setText(c.typed);
        ShownMessage shown;
        {
            ModalScript script;
            script.then(answerMessageBox(&shown));
            partsOf(*window).applyButton()->click();
        }
        if (c.asUser && window->socket().state() == SocketControl::Listening)
            GTEST_SKIP() << "this machine lets every user listen on port " << c.typed.toStdString();
        EXPECT_EQ(shown.text, c.message);
        EXPECT_EQ(shown.title, "Quaystand");
        EXPECT_EQ(shown.icon, QMessageBox::Information);

        // Nothing listens, and the window says so: the lamp, the header band, Socket Information.
        EXPECT_EQ(window->socket().state(), SocketControl::Closed);
        QTcpSocket oldPort;
        oldPort.connectToHost(QStringLiteral("127.0.0.1"), port);
        EXPECT_TRUE(waitUntil([&] { return oldPort.state() == QAbstractSocket::UnconnectedState; }));
        EXPECT_EQ(oldPort.error(), QAbstractSocket::ConnectionRefusedError);
        EXPECT_TRUE(showsNotListening());
        EXPECT_EQ(partsOf(*window).statusLamp()->toolTip(), "Not listening. " + c.message);
        EXPECT_EQ(partsOf(*window).statusLamp()->accessibleDescription(),
                  "Not listening. " + c.message);
        EXPECT_EQ(window->listenFailure(), c.message);
        ASSERT_EQ(failed.count(), 1);
        EXPECT_EQ(failed.front().front().toString(), c.message);
        EXPECT_EQ(shownSocketState(*window), "Closed");
        // Apply stays ready, for any port.
        EXPECT_TRUE(partsOf(*window).applyButton()->isEnabled());
        EXPECT_TRUE(partsOf(*window).listenPortBox()->isEnabled());

        // One step brings the listener back on the old port, typed again.
        ASSERT_TRUE(typePortAndEnter(port));
        ASSERT_EQ(window->socket().state(), SocketControl::Listening);
        EXPECT_EQ(window->socket().localPort(), port);
        EXPECT_FALSE(showsNotListening());
        EXPECT_FALSE(lampIsGreen());
        EXPECT_EQ(partsOf(*window).statusLamp()->toolTip(), "");
        EXPECT_EQ(window->listenFailure(), "");
        EXPECT_FALSE(partsOf(*window).applyButton()->isEnabled());
        connectPeer()->disconnectFromHost();
        ASSERT_TRUE(waitUntil([&] { return isListeningAgain(); }));
    }
    EXPECT_EQ(errorLogLineCount(), 0);
}

TEST_F(ListenFailureTest, SamePortAppliesAgainOnceItIsFree) {
    // A port taken while a client is held: listening again after the client fails.
    auto peer = connectPeer();
    QTcpServer occupant;
    ASSERT_TRUE(occupant.listen(QHostAddress::LocalHost, port));
    peer->disconnectFromHost();
    ASSERT_TRUE(waitUntil([&] { return showsNotListening(); }));
    EXPECT_EQ(window->listenFailure(), "The server port is being used by another application.");
    EXPECT_EQ(partsOf(*window).listenPortBox()->text(), QString::number(port));
    EXPECT_TRUE(partsOf(*window).applyButton()->isEnabled());

    // The box still shows the port: Apply as it stands listens there once it is free.
    occupant.close();
    partsOf(*window).listenPortBox()->setFocus();
    ASSERT_TRUE(pressKey(Qt::Key_Return));
    EXPECT_EQ(window->socket().state(), SocketControl::Listening);
    EXPECT_EQ(window->socket().localPort(), port);
    EXPECT_FALSE(showsNotListening());
    connectPeer();
}

TEST(ServerWindowStartFailure, PortInUseAtStartShowsNotListeningWithApplyReady) {
    QTcpServer occupant;
    ASSERT_TRUE(occupant.listen(QHostAddress::LocalHost, 0));
    ShownMessage shown;
    ModalScript script;
    script.then(answerMessageBox(&shown));
    ServerWindow window(occupant.serverPort(), QHostAddress::LocalHost);
    EXPECT_EQ(shown.text, "The server port is being used by another application.");
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    const auto parts = partsOf(window);
    EXPECT_EQ(parts.statusLamp()->fillColor(), QColor::fromRgb(ServerWindow::kLampNotListening));
    EXPECT_TRUE(parts.notListeningLabel()->isVisible());
    EXPECT_EQ(parts.statusLamp()->toolTip(), "Not listening. " + shown.text);
    EXPECT_TRUE(parts.applyButton()->isEnabled());
    EXPECT_EQ(window.defaultButton(), parts.applyButton());
    EXPECT_EQ(parts.statusLamp()->accessibleName(), "Not listening");

    // Listening again, every sign of the failure goes: the lamp's colour, name, description and
    // tool tip, and the band's line.
    occupant.close();
    parts.applyButton()->click();
    EXPECT_EQ(window.socket().state(), SocketControl::Listening);
    EXPECT_FALSE(parts.notListeningLabel()->isVisible());
    EXPECT_EQ(parts.statusLamp()->fillColor(), QColor::fromRgb(quay::MainWindow::kLampRed));
    EXPECT_EQ(parts.statusLamp()->accessibleName(), "Not connected");
    EXPECT_EQ(parts.statusLamp()->accessibleDescription(), quay::StatusLamp::description());
    EXPECT_EQ(parts.statusLamp()->toolTip(), "");
}

} // namespace
