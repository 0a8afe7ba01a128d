// SPDX-License-Identifier: MIT
#include "dialogs/tls_settings_dialog.h"

#include "dialogs/message_box.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFile>
#include <QFileDialog>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <utility>

namespace quay {

namespace {

// Lets the user edit one side's TLS settings and, on OK, turns the file names typed into loaded
// certificates and a key. The constructor, with addFileRow and addRoleRows, builds the boxes from
// settings_; boxes of the other role stay null, and accept tests for that. accept works on a local
// copy: it takes the plain values, then readFiles loads the certificates and readKey the key. Any
// step may stop it, mostly through refuse, and settings_ is replaced only when all have passed, so
// settings() never shows a half-made choice.
QString withoutAccessMark(QString caption) { return caption.remove(u'&'); }

// The caption's ampersand marks a shortcut letter and would be noise in an accessible name: "&ALPN
// protocols:" is announced as "ALPN protocols:". Every ampersand goes, so a caption cannot carry a
// literal one into the name.
QLineEdit *namedBox(const QString &caption, const QString &name, QWidget *parent) {
    auto *box = new QLineEdit(parent);
    box->setObjectName(name);
    box->setAccessibleName(withoutAccessMark(caption));
    return box;
}

// Tries each kind of key Qt reads; an empty pass phrase for a key that has none.
QSslKey keyOf(const QByteArray &pem, const QByteArray &passPhrase) {
    // QSslKey must be told the algorithm beforehand and comes out null on a mismatch, just as it
    // does for a wrong pass phrase. A null result therefore does not tell the caller which of the
    // two it was.
    for (const QSsl::KeyAlgorithm algorithm : {QSsl::Rsa, QSsl::Ec, QSsl::Dsa}) {
        QSslKey key(pem, algorithm, QSsl::Pem, QSsl::PrivateKey, passPhrase);
        if (!key.isNull())
            return key;
    }
    return {};
}

} // namespace

TlsSettingsDialog::TlsSettingsDialog(const TlsSettings &settings, TlsRole role,
                                     const QString &title, QWidget *owner)
    : QDialog(owner), settings_(settings), role_(role), title_(title) {
    setObjectName(QStringLiteral("frmTlsSettings"));
    setWindowTitle(QStringLiteral("TLS Settings"));
    auto *layout = new QVBoxLayout(this);
    auto *form = new QFormLayout;
    layout->addLayout(form);
    const bool client = role_ == TlsRole::Client;

    if (client) {
        const QString caption = QStringLiteral("Server &name (SNI):");
        serverNameBox = namedBox(caption, QStringLiteral("txtTlsServerName"), this);
        // A placeholder is only a hint: left empty, the box gives accept an empty string, not this
        // text.
        serverNameBox->setPlaceholderText(QStringLiteral("the host typed"));
        serverNameBox->setText(settings_.serverName);
        form->addRow(caption, serverNameBox);
    }
    const QString alpnCaption = QStringLiteral("&ALPN protocols:");
    alpnBox = namedBox(alpnCaption, QStringLiteral("txtTlsAlpn"), this);
    alpnBox->setPlaceholderText(QStringLiteral("comma list, e.g. h2,http/1.1"));
    alpnBox->setText(alpnText(settings_.alpn));
    form->addRow(alpnCaption, alpnBox);

    caFileBox = addFileRow(*form, client ? QStringLiteral("CA &file:")
                                         : QStringLiteral("CA &file for client certificates:"),
                           QStringLiteral("txtTlsCaFile"),
                           QStringLiteral("the system's"));
    // One box serves two fields, chosen by role; readFiles writes back by the same rule, and the
    // two must stay in step.
    caFileBox->setText(client ? settings_.caFile : settings_.clientCaFile);
    // The shortcut letter differs by role: on the client C belongs to the "Connect even if..."
    // check box, so the certificate takes R there.
    certificateBox = addFileRow(
        *form, client ? QStringLiteral("Client ce&rtificate (PEM):") : QStringLiteral("&Certificate (PEM):"),
        QStringLiteral("txtTlsCertificate"),
        client ? QStringLiteral("none") : QStringLiteral("the session certificate"));
    certificateBox->setText(settings_.certificateFile);
    keyBox = addFileRow(*form, QStringLiteral("&Key (PEM):"), QStringLiteral("txtTlsKey"),
                        client ? QStringLiteral("none") : QStringLiteral("the session certificate's"));
    keyBox->setText(settings_.keyFile);

    const QString versionCaption = QStringLiteral("&Lowest version:");
    lowestVersionBox = new QComboBox(this);
    lowestVersionBox->setObjectName(QStringLiteral("cmbTlsLowestVersion"));
    lowestVersionBox->setAccessibleName(withoutAccessMark(versionCaption));
    // The protocol travels as the item's data, which accept reads back, so items may be reordered
    // here as long as the index chosen below follows.
    lowestVersionBox->addItem(QStringLiteral("TLS 1.2"), static_cast<int>(QSsl::TlsV1_2OrLater));
    lowestVersionBox->addItem(QStringLiteral("TLS 1.3"), static_cast<int>(QSsl::TlsV1_3OrLater));
    // Any value other than TlsV1_3OrLater shows as TLS 1.2, and OK then stores TlsV1_2OrLater in
    // its place.
    lowestVersionBox->setCurrentIndex(settings_.lowestProtocol == QSsl::TlsV1_3OrLater ? 1 : 0);
    form->addRow(versionCaption, lowestVersionBox);

    addRoleRows(*form);

    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    okButton = buttons->button(QDialogButtonBox::Ok);
    okButton->setObjectName(QStringLiteral("cmdOK"));
    okButton->setAccessibleName(QStringLiteral("OK"));
    buttons->button(QDialogButtonBox::Cancel)->setObjectName(QStringLiteral("cmdCancel"));
    buttons->button(QDialogButtonBox::Cancel)->setAccessibleName(QStringLiteral("Cancel"));
    connect(buttons, &QDialogButtonBox::accepted, this, &TlsSettingsDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &TlsSettingsDialog::reject);
    layout->addWidget(buttons);
    // The height comes from the finished layout, so this has to follow the last row and the
    // buttons.
    resize(520, sizeHint().height());
}

// What only one side chooses: the client whether to go on unverified, the server what it asks
// of a client's certificate; and the server shows its session certificate's fingerprint.
void TlsSettingsDialog::addRoleRows(QFormLayout &form) {
    if (role_ == TlsRole::Client) {
        connectAnywayBox =
            new QCheckBox(QStringLiteral("&Connect even if the certificate does not verify"), this);
        connectAnywayBox->setObjectName(QStringLiteral("chkTlsConnectAnyway"));
        connectAnywayBox->setAccessibleName(withoutAccessMark(connectAnywayBox->text()));
        connectAnywayBox->setChecked(settings_.connectEvenIfUnverified);
        form.addRow(connectAnywayBox);
    } else {
        const QString askCaption = QStringLiteral("Client certificates:");
        clientCertificatesBox = new QComboBox(this);
        clientCertificatesBox->setObjectName(QStringLiteral("cmbTlsClientCertificates"));
        clientCertificatesBox->setAccessibleName(askCaption);
        // The order must match the values of ClientCertificates: the index is cast from the enum
        // here and back to it in accept, so "Not asked" stands for 0, "Requested" for 1 and
        // "Required" for 2.
        clientCertificatesBox->addItems(
            {QStringLiteral("Not asked"), QStringLiteral("Requested"), QStringLiteral("Required")});
        clientCertificatesBox->setCurrentIndex(static_cast<int>(settings_.clientCertificates));
        form.addRow(askCaption, clientCertificatesBox);

        const QString fingerprintCaption = QStringLiteral("Session certificate SHA-256:");
        fingerprintValue = namedBox(fingerprintCaption, QStringLiteral("txtTlsFingerprint"), this);
        // Read-only rather than disabled, so the fingerprint can still be selected and copied.
        fingerprintValue->setReadOnly(true);
        fingerprintValue->setText(settings_.sessionCertificate.isNull()
                                      ? QStringLiteral("made when TLS is first used")
                                      : sha256Fingerprint(settings_.sessionCertificate));
        // setText leaves the cursor at the end, which would scroll a long fingerprint until its
        // beginning is out of sight.
        fingerprintValue->setCursorPosition(0);
        form.addRow(fingerprintCaption, fingerprintValue);
    }
}

// Adds a row of a path box and its Browse button, and returns the box for the caller to keep and
// fill. The button's object name is derived from the box's: "txtTlsKey" gives "txtTlsKeyBrowse".
QLineEdit *TlsSettingsDialog::addFileRow(QFormLayout &form, const QString &caption,
                                         const QString &name, const QString &placeholder) {
    auto *row = new QHBoxLayout;
    QLineEdit *box = namedBox(caption, name, this);
    box->setPlaceholderText(placeholder);
    auto *browse = new QPushButton(QStringLiteral("Browse..."), this);
    browse->setObjectName(name + QStringLiteral("Browse"));
    browse->setAccessibleName(browse->text());
    browse->setAccessibleDescription(QStringLiteral("Chooses the file for ") + withoutAccessMark(caption));
    // The caption is captured by value, since the reference passed in may be gone by the time of a
    // click. The box is a child of this dialog, which is also the connection's context.
    connect(browse, &QPushButton::clicked, this, [this, box, caption] {
        const QString file = QFileDialog::getOpenFileName(this, withoutAccessMark(caption), box->text(),
                                                          QStringLiteral("PEM files (*.pem *.crt *.key);;All files (*)"),
                                                          nullptr, QFileDialog::DontUseNativeDialog);
        // An empty name means the file dialog was cancelled; what the box held stays.
        if (!file.isEmpty())
            box->setText(file);
    });
    row->addWidget(box);
    row->addWidget(browse);
    // The form gives a label no buddy when its field is a row of two: the label's own buddy then
    // makes its letter a shortcut to the box, and hides the mark.
    auto *label = new QLabel(caption, this);
    label->setBuddy(box);
    form.addRow(label, row);
    return box;
}

void TlsSettingsDialog::accept() {
    // Starting from the present settings carries along what has no box here: the certificates and
    // key already loaded, which readFiles and readKey may reuse, and the fields of the other role.
    TlsSettings chosen = settings_;
    if (serverNameBox)
        chosen.serverName = serverNameBox->text().trimmed();
    chosen.alpn = alpnFromText(alpnBox->text());
    for (const QByteArray &protocol : std::as_const(chosen.alpn)) {
        // ALPN sends each name behind a length of one byte, hence 255. The size is counted in
        // bytes, not characters: 130 letters of two UTF-8 bytes each make 260 and are refused.
        if (protocol.size() > 255) {
            refuse(QStringLiteral("An ALPN protocol name is at most 255 bytes long; \"%1...\" is longer.")
                       .arg(QString::fromUtf8(protocol.left(20))),
                   alpnBox);
            return;
        }
    }
    chosen.lowestProtocol = static_cast<QSsl::SslProtocol>(lowestVersionBox->currentData().toInt());
    if (connectAnywayBox)
        chosen.connectEvenIfUnverified = connectAnywayBox->isChecked();
    if (clientCertificatesBox)
        chosen.clientCertificates = static_cast<ClientCertificates>(clientCertificatesBox->currentIndex());
    // The files come last, so a mistake in the values above is told before anything is read from
    // disk or a pass phrase is asked for.
    if (!readFiles(chosen))
        return;
    settings_ = chosen;
    QDialog::accept();
}

// Fills chosen step by step and may return false with part of it changed already. That does no
// harm because accept passes a local copy and drops it on failure.
bool TlsSettingsDialog::readFiles(TlsSettings &chosen) {
    const QString caFile = caFileBox->text().trimmed();
    QList<QSslCertificate> authorities;
    if (!caFile.isEmpty()) {
        // FixedString takes the path literally, so a * or [ in a file name is not read as a
        // pattern. This file is read anew on every OK, unlike the certificate and key below, which
        // are kept while their names stay the same.
        authorities = QSslCertificate::fromPath(caFile, QSsl::Pem, QSslCertificate::PatternSyntax::FixedString);
        if (authorities.isEmpty()) {
            refuse(QStringLiteral("No PEM certificate could be read from the CA file \"%1\".").arg(caFile), caFileBox);
            return false;
        }
    }
    if (role_ == TlsRole::Client) {
        chosen.caFile = caFile;
        chosen.caCertificates = authorities;
    } else {
        chosen.clientCaFile = caFile;
        chosen.clientCaCertificates = authorities;
    }
    const QString certificateFile = certificateBox->text().trimmed();
    // True when just one of the two is named. The focus then goes to the empty box, the one still
    // to be filled: with a certificate but no key, that is keyBox.
    if (certificateFile.isEmpty() != keyBox->text().trimmed().isEmpty()) {
        refuse(QStringLiteral("A certificate needs its key, and a key its certificate: name both or neither."),
               certificateFile.isEmpty() ? certificateBox : keyBox);
        return false;
    }
    // A chain already loaded under the same name is kept without reading the file again. An
    // emptied box differs from the old name, so it comes in here and clears the chain.
    if (certificateFile != chosen.certificateFile || chosen.certificateChain.isEmpty()) {
        chosen.certificateChain =
            certificateFile.isEmpty()
                ? QList<QSslCertificate>()
                : QSslCertificate::fromPath(certificateFile, QSsl::Pem,
                                            QSslCertificate::PatternSyntax::FixedString);
        if (!certificateFile.isEmpty() && chosen.certificateChain.isEmpty()) {
            refuse(QStringLiteral("No PEM certificate could be read from \"%1\".").arg(certificateFile),
                   certificateBox);
            return false;
        }
        chosen.certificateFile = certificateFile;
    }
    return readKey(chosen);
}

// Sets the key and its file name together, or leaves both alone and returns false. The reuse test
// below relies on this: an equal name means that the key held came from that file.
bool TlsSettingsDialog::readKey(TlsSettings &chosen) {
    const QString keyFile = keyBox->text().trimmed();
    if (keyFile.isEmpty()) {
        chosen.keyFile.clear();
        chosen.privateKey = QSslKey();
        return true;
    }
    if (keyFile == chosen.keyFile && !chosen.privateKey.isNull())
        return true; // loaded before: its pass phrase is not asked again
    QFile file(keyFile);
    if (!file.open(QIODevice::ReadOnly)) {
        refuse(QStringLiteral("The key file \"%1\" cannot be read: %2").arg(keyFile, file.errorString()), keyBox);
        return false;
    }
    QByteArray pem = file.readAll();
    QSslKey key = keyOf(pem, {});
    // Only a private key that did not read as it is can want a pass phrase.
    if (key.isNull() && pem.contains("PRIVATE KEY-----")) {
        // Tells a cancelled question from an empty answer: OK with nothing typed still counts as
        // given, and is tried.
        bool given = false;
        QString phrase = QInputDialog::getText(this, QStringLiteral("Pass Phrase"),
                                               QStringLiteral("Pass phrase of the key \"%1\":").arg(keyFile),
                                               QLineEdit::Password, QString(), &given);
        if (given) {
            QByteArray phraseBytes = phrase.toUtf8();
            key = keyOf(pem, phraseBytes);
            // The text and its UTF-8 form are separate buffers, so each is overwritten once the
            // key has been tried.
            phraseBytes.fill('\0');
            phrase.fill(u'\0');
        }
        if (!given) {
            // This return leaves before the common wipe below, so the file's bytes are overwritten
            // here too.
            pem.fill('\0');
            return false; // the user chose not to give it: the dialog stays as it was
        }
    }
    pem.fill('\0');
    if (key.isNull()) {
        refuse(QStringLiteral("The key \"%1\" cannot be read: it is no PEM private key, or the pass phrase is wrong.")
                   .arg(keyFile),
               keyBox);
        return false;
    }
    chosen.privateKey = key;
    chosen.keyFile = keyFile;
    return true;
}

// Only tells and moves the focus to the box concerned. The caller must return afterwards without
// reaching QDialog::accept, which is what keeps the dialog open.
void TlsSettingsDialog::refuse(const QString &message, QWidget *box) {
    showMessage(this, message, title_, QMessageBox::Warning);
    box->setFocus();
}

} // namespace quay
