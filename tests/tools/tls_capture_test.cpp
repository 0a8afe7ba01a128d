// SPDX-License-Identifier: MIT
// File > Export Capture... of a TLS connection: the application bytes as they are, and a comment
// that names the session, read back by the packet analyser's tools.
#include "client/client_window.h"
#include "network/socket_control.h"
#include "support/modal_script.h"
#include "support/tls_tools.h"
#include "support/wait.h"
#include "support/window_parts.h"
#include "support/x_input.h"
#include "tools/file_dialogs.h"
#include "tools/held_save.h"

#include <QAction>
#include <QComboBox>
#include <QDir>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QSslCertificate>
#include <QtTest/QTest>

#include <gtest/gtest.h>

using namespace quay::test;

namespace {

// Drives a client window through a TLS session with a local server process, exports the capture by
// way of the dialogs, and reads the file back with capinfos and tshark. The function here runs
// such a tool and returns its standard output; a tool that cannot start gives an empty string, so
// the checks on its text fail. The order matters: TLS settings before the connect click, traffic
// in both directions before the export, and the export finished before the tools open the file.
QString run(const QString &program, const QStringList &arguments) {
    QProcess process;
    process.start(program, arguments);
    process.waitForFinished(60000);
    return QString::fromUtf8(process.readAllStandardOutput());
}

TEST(TlsCaptureTest, TheCaptureHoldsThePlainBytesAndNamesTheSession) {
    const TlsFiles files = makeTlsFiles(QDir::currentPath());
    TlsServer server = startTlsServer({"-cert", files.serverCertificate, "-key", files.serverKey});
    quay::ClientWindow window;
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    ASSERT_TRUE(activateAndWait(&window));
    quay::TlsSettings settings = window.socket().tls();
    settings.enabled = true;
    settings.caFile = files.caCertificate;
    // The parsed certificates are filled in beside the path, so that both fields describe the same
    // CA file.
    settings.caCertificates = QSslCertificate::fromPath(files.caCertificate);
    window.socket().setTls(settings);
    const ClientWindowParts parts = partsOf(window);
    parts.hostBox()->setText(QStringLiteral("localhost"));
    parts.portBox()->setText(QString::number(server.port));
    parts.connectButton()->click();
    // An enabled Send button is taken as the sign that the connection is up.
    ASSERT_TRUE(waitUntil([&] { return parts.sendButton()->isEnabled(); }, 20000));
    parts.sendLine()->setEditText(QStringLiteral("hello<CRLF>"));
    parts.sendButton()->click();
    ASSERT_TRUE(waitUntil([&] { return server.process->output() == "hello\r\n"; }));
    server.process->write("hi there\n");
    // The reply has to be in the conversation before the export starts, or the file could lack it.
    ASSERT_TRUE(waitUntil([&] { return window.conversation().receivedBytes() == "hi there\n"; }));

    const QString path = QDir::current().absoluteFilePath(QStringLiteral("tls.pcapng"));
    ModalScript script;
    ShownMessage saved;
    // The answers are queued before the action is triggered, in the order in which the dialogs
    // open.
    script.then(chooseInFileDialog(path)).then(answerMessageBox(&saved));
    parts.exportCaptureAction()->trigger();
    ASSERT_TRUE(saveEnds(window, script));
    EXPECT_EQ(saved.text, QStringLiteral("Capture saved."));

    // Computed from the server's own certificate file, not from the connection, so the comparison
    // is independent of the client.
    const QString fingerprint = quay::sha256Fingerprint(QSslCertificate::fromPath(files.serverCertificate).value(0));
    const QString info = run(QStringLiteral("capinfos"), {QStringLiteral("-k"), path});
    // Just the prefix of the cipher suite is matched, as the suite itself is negotiated.
    EXPECT_TRUE(info.contains(QStringLiteral("TLS TLSv1.3, TLS_"))) << info.toStdString();
    EXPECT_TRUE(info.contains(QStringLiteral("peer certificate SHA-256 ") + fingerprint)) << info.toStdString();
    // Stream 0 is followed as plain TCP with no keys given, so the words are found only if the
    // packets hold unencrypted bytes.
    const QString followed = run(QStringLiteral("tshark"),
                                 {QStringLiteral("-r"), path, QStringLiteral("-q"), QStringLiteral("-z"),
                                  QStringLiteral("follow,tcp,ascii,0")});
    EXPECT_TRUE(followed.contains(QStringLiteral("hello"))) << followed.toStdString();
    EXPECT_TRUE(followed.contains(QStringLiteral("hi there"))) << followed.toStdString();
}

} // namespace
