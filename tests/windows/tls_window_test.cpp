// SPDX-License-Identifier: MIT
// Use TLS, TLS Settings and what Socket Information shows of a TLS session, in both windows,
// against openssl's s_server and s_client.
#include "client/client_window.h"
#include "core/connection_event.h"
#include "dialogs/socket_information_dialog.h"
#include "dialogs/tls_settings_dialog.h"
#include "network/socket_control.h"
#include "server/server_window.h"
#include "support/modal_script.h"
#include "support/tls_tools.h"
#include "support/wait.h"
#include "support/window_parts.h"
#include "support/x_input.h"
#include "widgets/shapes.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <QtTest/QTest>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <ostream>
#include <string>

namespace quay {
namespace {

using test::ClientWindowParts;
using test::ModalScript;
using test::partsOf;
using test::TlsFiles;
using test::waitUntil;

// Searches all descendants of the window by object name. A function that returns a value cannot
// use ASSERT_NE, so a missing name is recorded as a failure, printed with the name, and null is
// returned.
QAction *action(const QWidget &window, const char *name) {
    auto *found = window.findChild<QAction *>(QString::fromLatin1(name));
    EXPECT_NE(found, nullptr) << name;
    return found;
}

// Fills TLS Settings as a user does, through the given step, and presses OK.
void setTls(QWidget &window, const std::function<void(TlsSettingsDialog &)> &fill,
            const std::function<void(QWidget *)> &afterOk = {}) {
    // The steps are queued before the action is triggered, because trigger() returns only once the
    // modal dialog has closed. That is also why the steps may capture locals by reference: they
    // run while this call is still on the stack.
    ModalScript script;
    script.then([&](QWidget *modal) {
        // The cast gives null when some other modal is up. ASSERT_NE then leaves only this step,
        // not the calling test, so the checks after trigger() still run.
        auto *dialog = qobject_cast<TlsSettingsDialog *>(modal);
        ASSERT_NE(dialog, nullptr) << modal->metaObject()->className();
        fill(*dialog);
        dialog->okButton->click();
    });
    // An empty function counts as false, so no step is added that would wait for a second modal.
    // It is given when OK itself raises a question, as with answer("secret") for an encrypted key.
    if (afterOk)
        script.then(afterOk);
    action(window, "mnuConnectionTlsSettings")->trigger();
    EXPECT_TRUE(script.finished());
    EXPECT_EQ(script.unexpected(), QStringList());
}

// What Socket Information's TLS frame says; empty when it has none.
QString socketInformationTls(MainWindow &window, Qt::Key closingKey = Qt::Key_Return) {
    QString shown;
    ModalScript script;
    script.then([&](QWidget *modal) {
        auto *dialog = qobject_cast<SocketInformationDialog *>(modal);
        ASSERT_NE(dialog, nullptr);
        // The pointer is null when the dialog has no TLS frame; shown then stays empty, which is
        // how a caller tells the two apart.
        if (dialog->tlsValue) {
            shown = dialog->tlsValue->toPlainText();
            // The facts can be selected and copied; Enter and Esc still close the dialog.
            dialog->tlsValue->setFocus();
        }
        // Return is the default and the Quaystand test passes Escape, so the two callers between
        // them try both keys with the text box focused.
        test::pressKey(dialog, closingKey);
    });
    partsOf(window).socketInformationAction()->trigger();
    EXPECT_TRUE(script.finished());
    EXPECT_FALSE(script.timedOut()) << "the key did not close the dialog";
    return shown;
}

// Whether the Connection menu, opened, offers Start TLS Now.
bool startTlsOffered(QWidget &window) {
    // The menu is really opened before the action is read, so a state set only as the menu opens
    // is counted too. popup() returns at once, unlike exec(), hence the wait for it to be visible.
    auto *menu = window.findChild<QMenu *>(QStringLiteral("mnuConnection"));
    menu->popup(window.mapToGlobal(QPoint(100, 0)));
    EXPECT_TRUE(waitUntil([&] { return menu->isVisible(); }));
    const bool offered = action(window, "mnuConnectionStartTls")->isEnabled();
    // An open popup menu takes the mouse and keyboard input, so it is closed before the test goes
    // on.
    menu->hide();
    return offered;
}

// GoogleTest builds a new fixture for each test, so no window or setting is carried in it from one
// test to the next. The tests make their own windows and share only the helpers and the
// certificate files.
class TlsWindowTest : public testing::Test {
protected:
    TlsFiles files = test::makeTlsFiles(QDir::currentPath());

    // Waits until the window is on screen and active, since keys and shortcuts reach only an
    // active window. The checks are EXPECT because the function returns a value, so the window is
    // handed back even when one fails.
    std::unique_ptr<ClientWindow> showClient() {
        auto window = std::make_unique<ClientWindow>();
        window->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        EXPECT_TRUE(test::activateAndWait(window.get()));
        return window;
    }
    // Both signs are needed: a click on a disabled button does nothing, so a test that went by the
    // lamp alone could lose its first Send.
    bool connected(const ClientWindow &window) const {
        return partsOf(window).statusLamp()->fillColor() == QColor::fromRgb(MainWindow::kLampGreen)
               && partsOf(window).sendButton()->isEnabled();
    }
};

// The server knows only "h2" while the client offers "h2, http/1.1", so the protocol agreed on
// must be h2. The same session is then checked in the tooltip of the mark, in the recorded events
// and in Socket Information.
TEST_F(TlsWindowTest, QuaydialTalksTlsWithTheSettingsChosenAndShowsTheSession) {
    test::TlsServer server = test::startTlsServer(
        {"-cert", files.serverCertificate, "-key", files.serverKey, "-alpn", "h2"});
    const auto window = showClient();
    auto *mark = window->findChild<QLabel *>(QStringLiteral("lblTls"));
    ASSERT_NE(mark, nullptr);
    EXPECT_FALSE(mark->isVisible());
    setTls(*window, [&](TlsSettingsDialog &dialog) {
        EXPECT_EQ(dialog.serverNameBox->placeholderText(), QStringLiteral("the host typed"));
        EXPECT_EQ(dialog.caFileBox->placeholderText(), QStringLiteral("the system's"));
        // The server's certificate is issued by the test's own CA. With this box empty the
        // system's certificates would be used, as its placeholder says, and they do not include
        // that CA.
        test::typeInto(dialog.caFileBox, files.caCertificate);
        test::typeInto(dialog.alpnBox, QStringLiteral("h2, http/1.1"));
    });
    // The mark follows the setting, not the connection: it shows as soon as Use TLS is switched
    // on, before anything is connected.
    action(*window, "mnuConnectionUseTls")->trigger();
    EXPECT_TRUE(mark->isVisible());

    const ClientWindowParts parts = partsOf(*window);
    // The name typed here is also the one sent as SNI, since the server name box was left empty;
    // the last checks look for "SNI sent: localhost".
    parts.hostBox()->setText(QStringLiteral("localhost"));
    parts.portBox()->setText(QString::number(server.port));
    parts.connectButton()->click();
    ASSERT_TRUE(waitUntil([&] { return connected(*window); }, 20000)) << window->lastAttemptFailure().toStdString();
    EXPECT_TRUE(mark->toolTip().startsWith(QStringLiteral("TLS established: TLSv1.3, TLS_")));
    EXPECT_TRUE(mark->toolTip().endsWith(QStringLiteral(", ALPN h2")));

    parts.sendLine()->setEditText(QStringLiteral("EHLO<CR><CHR(0)><CHR(255)>"));
    parts.sendButton()->click();
    // The tags become single bytes: four for EHLO, then 13, 0 and 255, which makes seven.
    ASSERT_TRUE(waitUntil([&] { return server.process->output().size() >= 7; }));
    // The length is given because the array holds a zero byte; without it the literal would end at
    // "EHLO\r", five bytes.
    EXPECT_EQ(server.process->output(), QByteArray("EHLO\r\0\xff", 7));
    // s_server sends what it reads on its standard input to the client, so this line comes back
    // through TLS as received bytes.
    server.process->write("250 ok\r\n");
    ASSERT_TRUE(waitUntil([&] { return window->conversation().receivedBytes() == "250 ok\r\n"; }));

    EXPECT_FALSE(startTlsOffered(*window)); // the connection speaks TLS already

    // The session is an event of the connection, after the one of its making.
    std::vector<std::string> events;
    const quay::SessionRecord &record = window->conversation().record();
    for (const quay::SessionRecord::Entry &entry : record.entries()) {
        if (entry.direction() == quay::SessionRecord::Direction::Event)
            events.push_back(quay::connectionEventText(record.event(entry)));
    }
    // ASSERT, because the next lines index both entries. An additional event, such as the session
    // told twice, fails here as well.
    ASSERT_EQ(events.size(), 2u);
    EXPECT_TRUE(events[0].starts_with("connected to ")) << events[0];
    EXPECT_TRUE(events[1].starts_with("TLS established: TLSv1.3, TLS_")) << events[1];

    const QString shown = socketInformationTls(*window);
    EXPECT_TRUE(shown.contains(QStringLiteral("Protocol: TLSv1.3"))) << shown.toStdString();
    EXPECT_TRUE(shown.contains(QStringLiteral("ALPN: h2")));
    EXPECT_TRUE(shown.contains(QStringLiteral("SNI sent: localhost")));
    EXPECT_TRUE(shown.contains(QStringLiteral("Certificate 1 issuer: Test CA")));
}

// Each file row's underlined letter takes the focus to its box, as every other row's does.
TEST_F(TlsWindowTest, TheFileRowsLettersTakeTheFocusToTheirBoxes) {
    const auto window = showClient();
    ModalScript script;
    script.then([&](QWidget *modal) {
        auto *dialog = qobject_cast<TlsSettingsDialog *>(modal);
        ASSERT_NE(dialog, nullptr) << modal->metaObject()->className();
        // Alt with a letter works as a shortcut only in the active window, so without this the
        // keys could go elsewhere.
        ASSERT_TRUE(test::activateAndWait(dialog));
        const std::pair<Qt::Key, QLineEdit *> rows[] = {{Qt::Key_F, dialog->caFileBox},
                                                         {Qt::Key_R, dialog->certificateBox},
                                                         {Qt::Key_K, dialog->keyBox}};
        for (const auto &row : rows) {
            QLineEdit *box = row.second;
            ASSERT_TRUE(test::pressKey(Qt::ALT | row.first));
            EXPECT_TRUE(waitUntil([&] { return QApplication::focusWidget() == box; }))
                << box->objectName().toStdString();
        }
        // Closes the dialog without taking any settings, which lets the trigger() below return.
        test::pressKey(dialog, Qt::Key_Escape);
    });
    action(*window, "mnuConnectionTlsSettings")->trigger();
    EXPECT_TRUE(script.finished());
}

// The CA file is given so that the expiry is the reason reported and not an unknown issuer.
TEST_F(TlsWindowTest, QuaydialSaysWhyTheCertificateDoesNotVerify) {
    test::TlsServer server =
        test::startTlsServer({"-cert", files.expiredCertificate, "-key", files.expiredKey});
    const auto window = showClient();
    setTls(*window, [&](TlsSettingsDialog &dialog) { test::typeInto(dialog.caFileBox, files.caCertificate); });
    action(*window, "mnuConnectionUseTls")->trigger();
    const ClientWindowParts parts = partsOf(*window);
    parts.hostBox()->setText(QStringLiteral("localhost"));
    parts.portBox()->setText(QString::number(server.port));
    parts.connectButton()->click();
    // This attempt is meant to fail, so the wait is for the failure text and not for connected().
    ASSERT_TRUE(waitUntil([&] { return !window->lastAttemptFailure().isEmpty(); }, 20000));
    EXPECT_TRUE(window->lastAttemptFailure().contains(
        QStringLiteral("TLS: the certificate does not verify: The certificate has expired")))
        << window->lastAttemptFailure().toStdString();
    EXPECT_TRUE(parts.connectButton()->isVisible());
    // Told once, by the attempt's own line: the TLS layer's news of it adds no second.
    const quay::SessionRecord &record = window->conversation().record();
    // Counts afresh on each call, so it can serve both as a condition to wait for and as the final
    // count.
    const auto saysWhy = [&] {
        int lines = 0;
        for (const quay::SessionRecord::Entry &entry : record.entries()) {
            if (entry.direction() == quay::SessionRecord::Direction::Event
                && quay::connectionEventText(record.event(entry)).find("does not verify")
                       != std::string::npos)
                ++lines;
        }
        return lines;
    };
    // Waiting for at least one and checking for exactly one are separate steps. A wait for "== 1"
    // would succeed at the first line, before a second one had its chance to arrive.
    ASSERT_TRUE(waitUntil([&] { return saysWhy() >= 1; }));
    QCoreApplication::processEvents(); // a queued second line would be in by now
    EXPECT_EQ(saysWhy(), 1);
}

// On a live plain connection Start TLS Now is offered; the handshake then begins at that byte,
// and the server's plain bytes before it stay in the view.
TEST_F(TlsWindowTest, QuaydialOffersStartTlsOnALivePlainConnection) {
    const auto window = showClient();
    // Without a connection there is nothing to upgrade, so the action is disabled at first; the
    // same check gives true once the plain connection is live.
    EXPECT_FALSE(startTlsOffered(*window));
    QTcpServer plain;
    // Port 0 lets the system choose a free port; serverPort() then tells which one to dial.
    ASSERT_TRUE(plain.listen(QHostAddress::LocalHost, 0));
    const ClientWindowParts parts = partsOf(*window);
    parts.hostBox()->setText(QStringLiteral("127.0.0.1"));
    parts.portBox()->setText(QString::number(plain.serverPort()));
    parts.connectButton()->click();
    // Both ends are awaited, as either may be ready first, and nextPendingConnection() returns
    // null when nothing is pending.
    ASSERT_TRUE(waitUntil([&] { return connected(*window) && plain.hasPendingConnections(); }));
    // The socket is a child of the QTcpServer. Declared after it, this pointer is destroyed first
    // and takes the socket out of its parent, so it is not deleted twice.
    const std::unique_ptr<QTcpSocket> server(plain.nextPendingConnection());
    server->write("220 ready\r\n");
    // The greeting must have arrived before Start TLS Now is triggered, otherwise its plain bytes
    // could be read as part of the handshake.
    ASSERT_TRUE(waitUntil([&] { return window->conversation().receivedBytes() == "220 ready\r\n"; }));
    EXPECT_TRUE(startTlsOffered(*window));
    action(*window, "mnuConnectionStartTls")->trigger();
    // The ClientHello is what the server reads next.
    ASSERT_TRUE(waitUntil([&] { return server->bytesAvailable() >= 3; }));
    // A TLS record starts with its type, 0x16 for a handshake, followed by the major version 3.
    // peek() leaves the bytes unread.
    EXPECT_TRUE(server->peek(3).startsWith("\x16\x03"));
    EXPECT_EQ(window->conversation().receivedBytes(), "220 ready\r\n");
}

// The pass phrase is asked once, when the key is loaded; a wrong one is said and loads nothing.
TEST_F(TlsWindowTest, AKeyWithAPassPhraseAsksForItAndAServerThatRequiresACertificateTakesIt) {
    // -Verify makes s_server require a client certificate, where the lower-case option only asks
    // for one. -CAfile lets it check the issuer of the one it gets.
    test::TlsServer server = test::startTlsServer(
        {"-cert", files.serverCertificate, "-key", files.serverKey, "-Verify", "1", "-CAfile",
         files.caCertificate});
    const auto window = showClient();
    // Shared by both attempts below, so they differ in nothing but the pass phrase.
    const auto fill = [&](TlsSettingsDialog &dialog) {
        test::typeInto(dialog.caFileBox, files.caCertificate);
        test::typeInto(dialog.certificateBox, files.clientCertificate);
        test::typeInto(dialog.keyBox, files.clientKeyWithPassPhrase);
    };
    // Builds a script step for the pass phrase question. The pointer is copied into the step, and
    // the phrases are string literals, so it stays valid however late the step runs.
    const auto answer = [](const char *phrase) {
        return [phrase](QWidget *modal) {
            auto *asking = qobject_cast<QInputDialog *>(modal);
            ASSERT_NE(asking, nullptr) << modal->metaObject()->className();
            EXPECT_EQ(asking->textEchoMode(), QLineEdit::Password);
            asking->setTextValue(QString::fromLatin1(phrase));
            asking->accept();
        };
    };
    {
        // Written out instead of calling setTls, because here OK leads to two more modals, the
        // question and the refusal, and the settings dialog must then be closed by hand.
        test::ShownMessage refused;
        QPointer<TlsSettingsDialog> settings;
        ModalScript script;
        script.then([&](QWidget *modal) {
                  settings = qobject_cast<TlsSettingsDialog *>(modal);
                  ASSERT_NE(settings, nullptr);
                  fill(*settings);
                  settings->okButton->click();
              })
            .then(answer("wrong"))
            .then([&](QWidget *modal) {
                // answerMessageBox() returns a step, called here at once with the message box. The
                // zero timer after it runs from the event loop, when this step is over, and the
                // settings dialog as its context drops the call should the dialog be gone by then.
                test::answerMessageBox(&refused)(modal);
                // The settings stay open with all typed; the user gives up.
                QTimer::singleShot(0, settings, [&] {
                    EXPECT_EQ(settings->keyBox->text(), files.clientKeyWithPassPhrase);
                    // The refusal left the dialog open, so without this the trigger() below would
                    // not return.
                    settings->reject();
                });
            });
        action(*window, "mnuConnectionTlsSettings")->trigger();
        EXPECT_TRUE(script.finished());
        EXPECT_TRUE(refused.text.contains(QStringLiteral("the pass phrase is wrong"))) << refused.text.toStdString();
    }
    setTls(*window, fill, answer("secret"));
    action(*window, "mnuConnectionUseTls")->trigger();
    const ClientWindowParts parts = partsOf(*window);
    parts.hostBox()->setText(QStringLiteral("localhost"));
    parts.portBox()->setText(QString::number(server.port));
    parts.connectButton()->click();
    ASSERT_TRUE(waitUntil([&] { return connected(*window); }, 20000)) << window->lastAttemptFailure().toStdString();
}

TEST_F(TlsWindowTest, QuaystandListensAnewForTlsOnTheSamePortAndShowsTheClientsOffer) {
    ServerWindow window(0, QHostAddress::LocalHost);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    // The window was given port 0, so the real port is read now and compared after each new
    // listen.
    const int port = window.socket().localPort();
    auto *mark = window.findChild<QLabel *>(QStringLiteral("lblTls"));
    ASSERT_NE(mark, nullptr);
    action(window, "mnuConnectionUseTls")->trigger();
    EXPECT_TRUE(mark->isVisible());
    EXPECT_EQ(window.socket().state(), SocketControl::Listening);
    EXPECT_EQ(window.socket().localPort(), port);
    const QStringList listening = window.socket().tlsReport();
    // While listening, the report has two lines, and the second is indexed next, hence ASSERT.
    ASSERT_EQ(listening.size(), 2);
    EXPECT_TRUE(listening[1].startsWith(QStringLiteral("Session certificate SHA-256: ")));
    // Takes everything after the first ": ", so "Session certificate SHA-256: X" gives "X".
    const QString fingerprint = listening[1].section(QStringLiteral(": "), 1);
    setTls(window, [&](TlsSettingsDialog &dialog) {
        // The dialog must show the fingerprint the listener reports, so that a user can compare it
        // with what a client sees.
        EXPECT_EQ(dialog.fingerprintValue->text(), fingerprint);
        test::typeInto(dialog.alpnBox, QStringLiteral("b"));
    });

    // The client offers a and b and the server was just given b alone, so b is agreed on. No CA is
    // passed: s_client by default goes on when it cannot verify the certificate.
    test::OpensslProcess client({"s_client", "-quiet", "-connect", QStringLiteral("127.0.0.1:%1").arg(port),
                                 "-servername", "quay.test", "-alpn", "a,b"});
    ASSERT_TRUE(waitUntil([&] { return mark->toolTip().startsWith(QStringLiteral("TLS established")); }, 20000));
    EXPECT_TRUE(partsOf(window).disconnectButton()->isEnabled());
    client.write("hi\n");
    ASSERT_TRUE(waitUntil([&] { return window.conversation().receivedBytes() == "hi\n"; }));
    const QString shown = socketInformationTls(window, Qt::Key_Escape);
    EXPECT_TRUE(shown.contains(QStringLiteral("SNI of the client: quay.test"))) << shown.toStdString();
    EXPECT_TRUE(shown.contains(QStringLiteral("ALPN offered by the client: a, b")));
    EXPECT_TRUE(shown.contains(QStringLiteral("ALPN: b")));

    EXPECT_FALSE(startTlsOffered(window));
    // Cleared while a client is held: the client keeps its session, and the next listen is plain.
    action(window, "mnuConnectionUseTls")->trigger();
    EXPECT_FALSE(mark->isVisible());
    // Letting the client go makes the window listen again, now with Use TLS off: the same port,
    // and an empty report where there were two lines before.
    partsOf(window).disconnectButton()->click();
    EXPECT_EQ(window.socket().state(), SocketControl::Listening);
    EXPECT_EQ(window.socket().localPort(), port);
    EXPECT_TRUE(window.socket().tlsReport().isEmpty());
}

// One way to fill the dialog wrongly. The name becomes part of the test's name, so it must be
// unique and hold only letters and digits; the message need only occur somewhere in the text
// shown.
struct BadSettingsCase {
    const char *name;
    // The files come as an argument because the cases are made before any fixture, and so before
    // its files member, exists.
    std::function<void(TlsSettingsDialog &, const TlsFiles &)> fill;
    const char *message;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of the
// struct. Without it a failing case would be printed as raw bytes.
void PrintTo(const BadSettingsCase &c, std::ostream *out) { *out << c.name; }

// Takes the files and showClient() from the fixture and adds only GetParam().
class BadSettingsTest : public TlsWindowTest, public testing::WithParamInterface<BadSettingsCase> {};

// What cannot be used is said, and the dialog stays with everything typed in it.
TEST_P(BadSettingsTest, IsRefusedWithItsReasonAndTheDialogKeepsAllTyped) {
    const BadSettingsCase &c = GetParam();
    const auto window = showClient();
    test::ShownMessage refused;
    QPointer<TlsSettingsDialog> dialog;
    QString typedAlpn;
    ModalScript script;
    script.then([&](QWidget *modal) {
              dialog = qobject_cast<TlsSettingsDialog *>(modal);
              ASSERT_NE(dialog, nullptr);
              c.fill(*dialog, files);
              // Read back before OK is pressed, so the later comparison is with what the box
              // really held.
              typedAlpn = dialog->alpnBox->text();
              dialog->okButton->click();
          })
        .then([&](QWidget *modal) {
            test::answerMessageBox(&refused)(modal);
            // Delayed until the message box step has returned; only then is the settings dialog
            // the front modal again and fit to be checked and closed.
            QTimer::singleShot(0, dialog, [&] {
                EXPECT_EQ(dialog->alpnBox->text(), typedAlpn);
                dialog->reject();
            });
        });
    action(*window, "mnuConnectionTlsSettings")->trigger();
    EXPECT_TRUE(script.finished());
    EXPECT_TRUE(refused.text.contains(QString::fromLatin1(c.message))) << refused.text.toStdString();
    // Each case types an ALPN value, so an entry in this list would show that OK had taken part of
    // the settings before it refused.
    EXPECT_EQ(window->socket().tls().alpn, QList<QByteArray>()); // nothing was taken
}

INSTANTIATE_TEST_SUITE_P(
    Cases, BadSettingsTest,
    testing::Values(
        BadSettingsCase{"MissingCaFile",
                        [](TlsSettingsDialog &d, const TlsFiles &) {
                            // This name is valid; it is there to show whether a good field is
                            // taken along with a bad one.
                            test::typeInto(d.alpnBox, QStringLiteral("h2"));
                            test::typeInto(d.caFileBox, QStringLiteral("no-such-ca.pem"));
                        },
                        "No PEM certificate could be read from the CA file \"no-such-ca.pem\"."},
        BadSettingsCase{"CertificateWithoutKey",
                        [](TlsSettingsDialog &d, const TlsFiles &f) {
                            test::typeInto(d.alpnBox, QStringLiteral("h2"));
                            // The key box stays empty, which is the error here.
                            test::typeInto(d.certificateBox, f.clientCertificate);
                        },
                        "A certificate needs its key, and a key its certificate"},
        BadSettingsCase{"KeyThatIsACertificate",
                        [](TlsSettingsDialog &d, const TlsFiles &f) {
                            test::typeInto(d.alpnBox, QStringLiteral("h2"));
                            test::typeInto(d.certificateBox, f.clientCertificate);
                            // The file exists and is PEM, so it is refused for what it holds and
                            // not because it cannot be read.
                            test::typeInto(d.keyBox, f.clientCertificate);
                        },
                        "it is no PEM private key"},
        BadSettingsCase{"AlpnNameTooLong",
                        [](TlsSettingsDialog &d, const TlsFiles &) {
                            // One byte over the limit: ALPN stores the length of each name in a
                            // single byte, so 255 is the most. The limit is for each name, not for
                            // the whole list, and "h2" before it is fine.
                            test::typeInto(d.alpnBox, QStringLiteral("h2,") + QString(256, u'x'));
                        },
                        "An ALPN protocol name is at most 255 bytes long"}),
    [](const testing::TestParamInfo<BadSettingsCase> &info) { return std::string(info.param.name); });

// A Quaystand listening for TLS, exposed.
std::unique_ptr<ServerWindow> showTlsServer() {
    auto window = std::make_unique<ServerWindow>(0, QHostAddress::LocalHost);
    window->show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    // Switching to TLS listens anew before trigger() returns, so the state is checked without a
    // wait.
    action(*window, "mnuConnectionUseTls")->trigger();
    EXPECT_EQ(window->socket().state(), SocketControl::Listening);
    return window;
}

TEST_F(TlsWindowTest, QuaystandSaysAPlainClientIsOneAndShowsItsBytes) {
    const auto window = showTlsServer();
    QTcpSocket plain;
    plain.connectToHost(QHostAddress::LocalHost, static_cast<quint16>(window->socket().localPort()));
    // Nothing has been sent yet: the client counts as held once it is accepted, before the server
    // can know whether it speaks TLS.
    ASSERT_TRUE(waitUntil([&] { return partsOf(*window).disconnectButton()->isEnabled(); }));
    plain.write("HELO plain\r\n");
    ASSERT_TRUE(waitUntil([&] { return window->conversation().receivedBytes() == "HELO plain\r\n"; }));
    // 48 45 4c 4f are the letters HELO in hexadecimal. Only the start is compared, as more bytes
    // may follow.
    EXPECT_TRUE(window->findChild<QLabel *>(QStringLiteral("lblTls"))->toolTip().startsWith(
        QStringLiteral("A plain client on a TLS port: no TLS handshake; its first bytes: 48 45 4c 4f")));
}

// A client the handshake fails with is let go, the reason told, and the server listens again.
TEST_F(TlsWindowTest, QuaystandListensAgainAfterAFailedHandshakeAndSaysWhy) {
    const auto window = showTlsServer();
    const int port = window->socket().localPort();
    // The handshake has to fail over the version: the client below speaks TLS 1.2 only, and the
    // second entry of this box shuts it out.
    setTls(*window, [](TlsSettingsDialog &dialog) { dialog.lowestVersionBox->setCurrentIndex(1); });
    test::OpensslProcess client({"s_client", "-quiet", "-tls1_2", "-connect",
                                 QStringLiteral("127.0.0.1:%1").arg(port)});
    auto *mark = window->findChild<QLabel *>(QStringLiteral("lblTls"));
    // The colon matters: "TLS: " begins a failure, while a session that was made begins with "TLS
    // established".
    ASSERT_TRUE(waitUntil([&] { return mark->toolTip().startsWith(QStringLiteral("TLS: ")); }, 20000));
    EXPECT_TRUE(mark->toolTip().contains(QStringLiteral("protocol"), Qt::CaseInsensitive)) << mark->toolTip().toStdString();
    // The reason can show before the client is let go, so the state and the port are checked only
    // after the button is disabled.
    ASSERT_TRUE(waitUntil([&] { return !partsOf(*window).disconnectButton()->isEnabled(); }));
    EXPECT_EQ(window->socket().state(), SocketControl::Listening);
    EXPECT_EQ(window->socket().localPort(), port);
}

} // namespace
} // namespace quay
