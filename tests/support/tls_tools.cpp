// SPDX-License-Identifier: MIT
#include "support/tls_tools.h"

#include "support/wait.h"

#include <QDir>
#include <QFile>
#include <QTcpServer>

#include <stdexcept>
#include <string>

#include <unistd.h>

namespace quay::test {

namespace {

// Builds TLS test material by running the openssl program. makeTlsFiles sets up a small
// certificate authority in the folder, then signs certificates with it, so the configuration, the
// database and the CA key must exist before makeSigned runs. A step that fails throws
// std::runtime_error, so no paths are returned for a set left half made. startTlsServer finds a
// port with a probe socket, hands it to an OpensslProcess and uses listensOn to tell its own
// server from a stranger on that port.
void runOpenssl(const QStringList &arguments, const QString &folder) {
    QProcess openssl;
    // Arguments name files relative to here, and ca.cnf says dir = ./ca, so the CA is found only
    // from this folder.
    openssl.setWorkingDirectory(folder);
    openssl.start(QStringLiteral("openssl"), arguments);
    if (!openssl.waitForFinished(30000) || openssl.exitCode() != 0)
        throw std::runtime_error("openssl " + arguments.join(u' ').toStdString() + " failed: "
                                 + openssl.readAllStandardError().toStdString());
}

void writeFile(const QString &path, const QByteArray &text) {
    QFile file(path);
    // A short write throws too. Empty text passes as 0 == 0, which is how the empty index.txt is
    // made.
    if (!file.open(QIODevice::WriteOnly) || file.write(text) != text.size())
        throw std::runtime_error("cannot write " + path.toStdString());
}

// A key and a certificate request; then the CA signs it with these names, valid between the
// two dates (openssl ca's YYYYMMDDHHMMSSZ form).
void makeSigned(const QString &folder, const QString &name, const QString &commonName,
                const QString &altNames, const QString &start, const QString &end) {
    runOpenssl({"req", "-new", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:P-256", "-nodes",
                "-keyout", name + "-key.pem", "-out", name + ".csr", "-subj", "/CN=" + commonName},
               folder);
    // The names come from this file because ca.cnf sets copy_extensions = none: the CA takes no
    // extension over from the request.
    writeFile(folder + "/" + name + ".ext", "subjectAltName=" + altNames.toUtf8() + "\n");
    runOpenssl({"ca", "-batch", "-config", "ca.cnf", "-notext", "-in", name + ".csr", "-out",
                name + ".pem", "-startdate", start, "-enddate", end, "-extfile", name + ".ext"},
               folder);
}

// Whether process pid itself listens on 127.0.0.1:port: the listening socket's inode, from the
// system's table, is one of the process's descriptors. (Someone else may have taken the port.)
bool listensOn(qint64 pid, quint16 port) {
    QFile table(QStringLiteral("/proc/net/tcp"));
    if (!table.open(QIODevice::ReadOnly))
        return false;
    // local address 0100007F:PORT (127.0.0.1), remote 0, state 0A (LISTEN); the inode is field 10
    const QByteArray wanted = QStringLiteral("0100007F:%1 00000000:0000 0A")
                                  .arg(port, 4, 16, QLatin1Char('0'))
                                  .toUpper()
                                  .toLatin1();
    // For port 8080 the text sought is "0100007F:1F90 00000000:0000 0A"; it was put in upper case
    // because the table prints its hex digits so.
    for (const QByteArray &line : table.readAll().split('\n')) {
        if (!line.contains(wanted))
            continue;
        // The columns are padded with spaces; without simplified() the split would give empty
        // fields and move the inode from index 9.
        const QList<QByteArray> fields = line.simplified().split(' ');
        if (fields.size() < 10)
            continue;
        const std::string socket = "socket:[" + fields[9].toStdString() + "]";
        const QDir descriptors(QStringLiteral("/proc/%1/fd").arg(pid));
        // Sockets are not regular files: QDir lists them only with QDir::System.
        const QStringList entries = descriptors.entryList(QDir::Files | QDir::System);
        for (const QString &entry : entries) {
            // readlink adds no terminator; the zeroed array, filled to 63 characters at most,
            // keeps one.
            char target[64] = {};
            const std::string link = descriptors.filePath(entry).toStdString();
            if (::readlink(link.c_str(), target, sizeof target - 1) > 0 && socket == target)
                return true;
        }
    }
    return false;
}

} // namespace

TlsFiles makeTlsFiles(const QString &folder) {
    QDir().mkpath(folder + "/ca");
    // openssl ca wants its database file to exist; an empty one means nothing was signed yet.
    writeFile(folder + "/ca/index.txt", "");
    // rand_serial spares a serial file. unique_subject = no lets the CA sign both server and
    // expired, which share the subject localhost.
    writeFile(folder + "/ca.cnf",
              "[ca]\ndefault_ca = own\n[own]\ndir = ./ca\ndatabase = $dir/index.txt\n"
              "new_certs_dir = $dir\ncertificate = ca.pem\nprivate_key = ca-key.pem\n"
              "serial = $dir/serial\nrand_serial = yes\ndefault_md = sha256\npolicy = any\n"
              "unique_subject = no\ncopy_extensions = none\n[any]\ncommonName = supplied\n");
    runOpenssl({"req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:P-256", "-nodes",
                "-keyout", "ca-key.pem", "-out", "ca.pem", "-days", "2", "-subj", "/CN=Test CA"},
               folder);
    const QString now = QStringLiteral("20200101000000Z");
    const QString later = QStringLiteral("20991231000000Z");
    makeSigned(folder, "server", "localhost", "DNS:localhost,IP:127.0.0.1", now, later);
    // Same names and signer as server, but it ended in 2021, so only the date tells them apart.
    makeSigned(folder, "expired", "localhost", "DNS:localhost,IP:127.0.0.1", now,
               QStringLiteral("20210101000000Z"));
    makeSigned(folder, "wrong-name", "wrong.example", "DNS:wrong.example", now, later);
    makeSigned(folder, "client", "Test Client", "DNS:client.test", now, later);
    makeSigned(folder, "other", "other.test", "DNS:other.test", now, later);
    runOpenssl({"req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:P-256", "-nodes",
                "-keyout", "self-signed-key.pem", "-out", "self-signed.pem", "-days", "2",
                "-subj", "/CN=localhost", "-addext", "subjectAltName=DNS:localhost,IP:127.0.0.1"},
               folder);
    // Needs client-key.pem from the step above. It is the same key encrypted, so client.pem fits
    // both files.
    runOpenssl({"pkey", "-in", "client-key.pem", "-aes256", "-passout", "pass:secret", "-out",
                "client-key-locked.pem"},
               folder);
    const auto at = [&](const char *file) { return folder + "/" + QString::fromLatin1(file); };
    // The order must be that of the fields in TlsFiles: all are QString, so a swapped pair would
    // still compile.
    return {at("ca.pem"),          at("server.pem"),          at("server-key.pem"),
            at("expired.pem"),     at("expired-key.pem"),     at("wrong-name.pem"),
            at("wrong-name-key.pem"), at("self-signed.pem"),  at("self-signed-key.pem"),
            at("client.pem"),      at("client-key.pem"),      at("client-key-locked.pem"),
            at("other.pem"),       at("other-key.pem")};
}

OpensslProcess::OpensslProcess(const QStringList &arguments) : process_(new QProcess) {
    process_->start(QStringLiteral("openssl"), arguments);
    // A program that could not start does not throw here; running() is then false.
    process_->waitForStarted(10000);
}

OpensslProcess::~OpensslProcess() {
    if (process_->state() != QProcess::NotRunning) {
        process_->kill();
        process_->waitForFinished(10000);
    }
}

void OpensslProcess::write(const QByteArray &bytes) { process_->write(bytes); }

QByteArray OpensslProcess::output() {
    // Reading empties QProcess's buffer, so earlier output is kept here and each call returns
    // everything since the start.
    gathered_ += process_->readAllStandardOutput();
    return gathered_;
}

QByteArray OpensslProcess::errors() {
    gatheredErrors_ += process_->readAllStandardError();
    return gatheredErrors_;
}

qint64 OpensslProcess::pid() const { return process_->processId(); }

bool OpensslProcess::running() const { return process_->state() == QProcess::Running; }

TlsServer startTlsServer(const QStringList &arguments) {
    for (int attempt = 0; attempt < 20; ++attempt) {
        quint16 port = 0;
        {
            // The probe must close at the end of this block, or it would hold the port itself when
            // openssl tries to take it.
            QTcpServer probe;
            if (!probe.listen(QHostAddress::LocalHost, 0))
                continue;
            port = probe.serverPort();
        }
        auto process = std::make_unique<OpensslProcess>(
            QStringList{"s_server", "-quiet", "-accept", QStringLiteral("127.0.0.1:%1").arg(port)}
            + arguments);
        // The wait also ends when openssl exits, so a lost port costs no 10 seconds. A failed
        // attempt's process is killed as the pointer goes out of scope.
        if (waitUntil([&] { return listensOn(process->pid(), port) || !process->running(); }, 10000)
            && process->running())
            return {std::move(process), port};
    }
    throw std::runtime_error("openssl s_server could not take a port");
}

} // namespace quay::test
