// SPDX-License-Identifier: MIT
#include "mainwindow/tls_commands.h"

#include "core/failure.h"
#include "dialogs/message_box.h"
#include "dialogs/tls_settings_dialog.h"
#include "network/socket_control.h"
#include "network/tls_session_certificate.h"

#include <QAction>
#include <QLabel>
#include <QMenu>

namespace quay {

namespace {

// Below the socket picture, in the header band's free corner in both windows.
constexpr QRect kMarkPlace(462, 28, 22, 12);

} // namespace

// Takes a copy of the socket's TLS settings. From then on settings_ is the working copy, and a
// change to it reaches the socket only through setTls().
TlsCommands::TlsCommands(QMenu &connectionMenu, SocketControl &socket, TlsRole role,
                         QWidget &headerBand, const QString &title, QWidget &window)
    : QObject(&window), socket_(socket), role_(role), title_(title), window_(window),
      settings_(socket.tls()) {
    useTls_ = connectionMenu.addAction(QStringLiteral("Use &TLS"));
    useTls_->setObjectName(QStringLiteral("mnuConnectionUseTls"));
    useTls_->setCheckable(true);
    // Connected to toggled, not triggered, so a tick set from code with setChecked() runs
    // setUseTls() as well as a click does.
    connect(useTls_, &QAction::toggled, this, &TlsCommands::setUseTls);

    settingsItem_ = connectionMenu.addAction(QStringLiteral("TLS &Settings..."), this,
                                             &TlsCommands::showSettings);
    settingsItem_->setObjectName(QStringLiteral("mnuConnectionTlsSettings"));

    startTls_ = connectionMenu.addAction(QStringLiteral("Start TLS &Now"), this,
                                         &TlsCommands::startTlsNow);
    startTls_->setObjectName(QStringLiteral("mnuConnectionStartTls"));
    startTls_->setEnabled(false);
    // Offered while a plain connection is live.
    connect(&connectionMenu, &QMenu::aboutToShow, this, [this] {
        startTls_->setEnabled(socket_.state() == SocketControl::Connected && !socket_.speaksTls());
    });

    mark_ = new QLabel(QStringLiteral("TLS"), &headerBand);
    mark_->setObjectName(QStringLiteral("lblTls"));
    mark_->setAccessibleName(QStringLiteral("TLS"));
    QFont small = mark_->font();
    small.setPointSizeF(6.5);
    small.setBold(true);
    mark_->setFont(small);
    QPalette white = mark_->palette();
    white.setColor(QPalette::WindowText, Qt::white);
    mark_->setPalette(white);
    mark_->setAlignment(Qt::AlignCenter);
    mark_->setGeometry(kMarkPlace);
    mark_->setToolTip(QStringLiteral("TLS is on."));
    mark_->hide();
    connect(&socket_, &SocketControl::tlsEvent, this, &TlsCommands::showNews);
}

void TlsCommands::setUseTls(bool on) {
    if (on && role_ == TlsRole::Server && !ensureServerCertificate()) {
        // Without the blocker, clearing the tick would enter setUseTls(false), which would emit
        // useTlsChanged(false) for a switch that never went on.
        const QSignalBlocker quiet(useTls_);
        useTls_->setChecked(false);
        return;
    }
    settings_.enabled = on;
    socket_.setTls(settings_);
    mark_->setVisible(on);
    emit useTlsChanged(on);
}

// True when settings_ holds a certificate to serve with: a configured chain, a session certificate
// from an earlier call, or one made now. It fills settings_ only; the socket learns of a new
// certificate at the next setTls().
bool TlsCommands::ensureServerCertificate() {
    if (!settings_.certificateChain.isEmpty() || !settings_.sessionCertificate.isNull())
        return true;
    const std::optional<CaughtFailure> failure = catchFailure([&] {
        // Made into a local first: if this throws, neither the certificate nor the key is set, and
        // the next call tries again.
        SessionCertificate made = makeSessionCertificate(localHostNames());
        settings_.sessionCertificate = made.certificate;
        settings_.sessionKey = made.key;
    });
    if (failure)
        showMessage(&window_, QString::fromStdString(failure->description), title_,
                    QMessageBox::Warning);
    return !failure;
}

void TlsCommands::showSettings() {
    // Runs before the dialog is given settings_, so that a new session certificate is among them.
    // After a failure, already told in a message, the dialog opens all the same.
    if (role_ == TlsRole::Server && settings_.enabled)
        ensureServerCertificate();
    TlsSettingsDialog dialog(settings_, role_, title_, &window_);
    if (dialog.exec() != QDialog::Accepted)
        return;
    // Replaces the whole struct, so enabled and the session certificate also come back by way of
    // the dialog.
    settings_ = dialog.settings();
    socket_.setTls(settings_);
}

void TlsCommands::startTlsNow() {
    if (role_ == TlsRole::Server && !ensureServerCertificate())
        return;
    // Must come before the handshake: the session certificate may have been made just above, and
    // the socket does not have it yet. Use TLS may be off here; enabled is passed on unchanged.
    socket_.setTls(settings_);
    if (const auto failure = catchFailure([&] { socket_.startTlsNow(); }))
        showMessage(&window_, QString::fromStdString(failure->description), title_,
                    QMessageBox::Information);
}

void TlsCommands::showNews(const QString &text) {
    mark_->setToolTip(text);
    mark_->setAccessibleDescription(text);
}

} // namespace quay
