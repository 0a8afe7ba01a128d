// SPDX-License-Identifier: MIT
#pragma once

#include "network/tls_settings.h"

#include <QDialog>

class QCheckBox;
class QComboBox;
class QFormLayout;
class QLineEdit;
class QPushButton;

namespace quay {

// TLS Settings: the choices of the client or the server side. OK reads every file named and
// loads its certificates and key; a key with a pass phrase asks for the phrase, which is used
// once and not kept. What cannot be read is said, and the dialog stays open with all typed.
class TlsSettingsDialog : public QDialog {
    Q_OBJECT

public:
    TlsSettingsDialog(const TlsSettings &settings, TlsRole role, const QString &title,
                      QWidget *owner);

    // The settings chosen, once the dialog was accepted.
    const TlsSettings &settings() const { return settings_; }

    QLineEdit *serverNameBox = nullptr;   // client
    QLineEdit *alpnBox = nullptr;
    QLineEdit *caFileBox = nullptr;       // client: the server's CA; server: the clients'
    QLineEdit *certificateBox = nullptr;
    QLineEdit *keyBox = nullptr;
    QComboBox *lowestVersionBox = nullptr;
    QCheckBox *connectAnywayBox = nullptr; // client
    QComboBox *clientCertificatesBox = nullptr; // server
    QLineEdit *fingerprintValue = nullptr;      // server: the session certificate's
    QPushButton *okButton = nullptr;

private:
    QLineEdit *addFileRow(QFormLayout &form, const QString &caption, const QString &name,
                          const QString &placeholder);
    void addRoleRows(QFormLayout &form);
    void accept() override;
    bool readFiles(TlsSettings &chosen);
    bool readKey(TlsSettings &chosen);
    void refuse(const QString &message, QWidget *box);

    TlsSettings settings_;
    const TlsRole role_;
    const QString title_;
};

} // namespace quay
