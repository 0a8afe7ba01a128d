#include "client/client_window.h"

#include "core/leading_number.h"
#include "core/trim_spaces.h"
#include "platform/socket_control.h"
#include "platform/traffic_view.h"
#include "windows/shapes.h"
#include "windows/trap.h"

#include "build_settings.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace quay {

namespace {

MainWindowVariant ClientVariant() {
    return {.title = QString::fromLatin1(ClientWindow::kTitle),
            .product = QString::fromLatin1(settings::kClientProduct),
            .socketName = QStringLiteral("sckConnect"),
            .frameName = QStringLiteral("fraData"),
            .viewMenuName = QStringLiteral("View"),
            .aboutCaption = QStringLiteral("&About"),
            .dataArrivalProcedure = "sckConnect_DataArrival",
            .moduleName = "mod" + std::string(ClientWindow::kTitle),
            .aboutSize = QSize(343, 160)};
}

bool IsUnderWay(int state) {
    return state == SocketControl::ResolvingHost || state == SocketControl::HostResolved
           || state == SocketControl::Connecting;
}

} // namespace

ClientWindow::ClientWindow(QWidget *parent) : MainWindow(ClientVariant(), parent) {
    buildHeaderBand();
    setFocusOrder({txtServer, txtPort, cmdConnect, cmdDisconnect});

    connect(&socket(), &SocketControl::closed, this, [this] { sckConnect_Close(); });

    startUp();
}

void ClientWindow::buildHeaderBand() {
    lblServer = addHeaderLabel(QStringLiteral("Server:"), QStringLiteral("lblServer"), {8, 11});

    txtServer = new QLineEdit(clientArea);
    txtServer->setObjectName(QStringLiteral("txtServer"));
    txtServer->setGeometry(56, 8, 201, 21);
    txtServer->setToolTip(QStringLiteral("Server hostname or IP address."));
    lblServer->setBuddy(txtServer); // the labels name the boxes for a screen reader

    lblPort = addHeaderLabel(QStringLiteral("Port:"), QStringLiteral("lblPort"), {272, 11});

    txtPort = new QLineEdit(clientArea);
    txtPort->setObjectName(QStringLiteral("txtPort"));
    txtPort->setGeometry(304, 8, 49, 21);
    txtPort->setToolTip(QStringLiteral("The port number of the server."));
    lblPort->setBuddy(txtPort);

    cmdConnect = addButton(QStringLiteral("Connect"), QStringLiteral("Connect to server."),
                           QStringLiteral("cmdConnect"), QRect(488, 8, 73, 23), clientArea);
    connect(cmdConnect, &QPushButton::clicked, this, [this] { cmdConnect_Click(); });

    // Same place as Connect; exactly one of the two is visible.
    cmdDisconnect = addButton(QStringLiteral("Disconnect"), QString(), QStringLiteral("cmdDisconnect"),
                              QRect(488, 8, 73, 23), clientArea);
    cmdDisconnect->hide();
    connect(cmdDisconnect, &QPushButton::clicked, this, [this] { sckConnect_Close(); });
}

void ClientWindow::startConnectionFace() {
    txtServer->setText(QStringLiteral("localhost"));
    txtPort->setText(QStringLiteral("23"));
    txtServer->setSelection(0, txtServer->text().size());
    DisableSendButtons();
    socket().close();
}

void ClientWindow::cmdConnect_Click() {
    Trap(this, "cmdConnect_Click", [&] {
        if (txtPort->text().isEmpty() || txtServer->text().isEmpty())
            return;
        clearSession();
        socket().close();
        // The socket refuses a port outside 1..65535 at once; the window then stays idle.
        // Only the space character is trimmed: a tab typed into the host box stays in the name.
        const QString host = QString::fromStdString(TrimSpaces(txtServer->text().toStdString()));
        socket().connectToHost(host,
                               ReadWholeNumber(txtPort->text().toStdString()));
        attemptClock_.start();
        setLampGreen(true);
        cmdDisconnect->show();
        cmdConnect->hide();
        EnableSendButtons();
        cmbSend->setFocus();
    });
}

void ClientWindow::sckConnect_Close() {
    Trap(this, "sckConnect_Close", [&] {
        socket().close();
        setLampGreen(false);
        cmdConnect->show();
        cmdDisconnect->hide();
        DisableSendButtons();
        txtServer->setFocus();
    });
}

// The watchdog: the client learns of a failed or refused attempt, and of a connection that
// dropped without a close event, only here. An attempt still under way is left alone until the
// connect timeout: a host more than a tick away would otherwise never be reached.
void ClientWindow::Timer1_Timer() {
    if (cmdDisconnect->isHidden())
        return;
    const int state = socket().state();
    if (state == SocketControl::Connected)
        return;
    if (IsUnderWay(state) && attemptClock_.elapsed() < kConnectTimeoutMs)
        return;
    sckConnect_Close();
}

void ClientWindow::SendFailed(const std::string &description) {
    if (socket().state() == SocketControl::Connected) {
        cmbSend->setFocus();
        LogFailure(objectName().toStdString(), "SendChars", description);
    } else {
        // Not connected (yet, or any more): the send ends the attempt or the connection.
        sckConnect_Close();
    }
}

void ClientWindow::FocusEntered(QWidget *widget) {
    if (widget == txtServer || widget == txtPort)
        setDefaultButton(cmdConnect);
}

void ClientWindow::DisableSendButtons() {
    cmdSend->setEnabled(false);
    cmdSendCRLF->setEnabled(false);
}

void ClientWindow::EnableSendButtons() {
    cmdSend->setEnabled(true);
    cmdSendCRLF->setEnabled(true);
}

} // namespace quay
