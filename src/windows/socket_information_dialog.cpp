/*
 * Builds a fixed-size dialog of three framed groups, each with three rows of a caption and a
 * value, and a Close button below them. The constructor makes each frame and then its rows, whose
 * value labels it keeps, and fills those labels last, since they must exist before the socket is
 * read. The socket is not kept and no signal of it is connected, so the values stay as they were
 * at opening.
 */
#include "windows/socket_information_dialog.h"

#include "platform/socket_control.h"
#include "windows/fonts.h"

#include <QGroupBox>
#include <QLabel>
#include <QPushButton>

namespace quay {

namespace {

// The frames start at y 8, 88 and 168 and are 73 high, so the last ends at 241; the button spans
// 248 to 271 within the height of 282. Frames and button both end at x 257, which leaves a margin
// of 8 on the right. A change to one of these numbers affects the others.
constexpr QSize kClientAreaSize(265, 282);
constexpr int kRowHeight = 13;
// Measured from the frame's left edge. A host name value ends at 104 + 135 = 239, inside the
// frame's width of 249; the other values end at 175.
constexpr int kValueX = 104;
constexpr int kValueWidth = 71;
constexpr int kHostNameWidth = 135;

// The frame belongs to parent, which deletes it; the rows belong to their frame in the same way.
QGroupBox *MakeFrame(const QString &name, const QString &caption, int y, QWidget *parent) {
    auto *frame = new QGroupBox(caption, parent);
    frame->setObjectName(name);
    frame->setGeometry(8, y, 249, 73);
    // Only the caption is bold; the labels inside set their own plain font.
    QFont bold = ControlFont();
    bold.setBold(true);
    frame->setFont(bold);
    return frame;
}

// One row of a frame: the caption label sized to its text, and the value label.
QLabel *AddRow(QGroupBox *frame, const QString &name, const QString &caption, int y,
               int valueWidth) {
    auto *captionLabel = new QLabel(caption, frame);
    captionLabel->setObjectName(name);
    captionLabel->setFont(ControlFont());
    captionLabel->move(8, y);
    // The width comes from the text in the font set above, so the font has to be set first. The
    // resize then keeps that width and gives the label the common row height.
    captionLabel->adjustSize();
    captionLabel->resize(captionLabel->width(), kRowHeight);

    auto *value = new QLabel(frame);
    // The value's object name is derived from the caption's: lblLocalIp gives lblLocalIpValue.
    value->setObjectName(name + QStringLiteral("Value"));
    value->setFont(ControlFont());
    // A QLabel otherwise guesses the format, and a host name that looks like markup would be
    // rendered instead of shown as it is.
    value->setTextFormat(Qt::PlainText);
    value->setGeometry(kValueX, y, valueWidth, kRowHeight);
    return value;
}

// "TCP" for 0, "UDP" for 1, nothing for anything else.
QString ProtocolName(int protocol) {
    switch (protocol) {
    case 0:
        return QStringLiteral("TCP");
    case 1:
        return QStringLiteral("UDP");
    default:
        return QString();
    }
}

} // namespace

// CustomizeWindowHint drops the default title bar buttons, so that just the title and the close
// button named here remain.
SocketInformationDialog::SocketInformationDialog(const SocketControl &socket, QWidget *owner)
    : QDialog(owner, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint
                         | Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint) {
    setObjectName(QStringLiteral("frmSocketInformation"));
    setWindowTitle(QStringLiteral("Socket Information"));
    setFont(ControlFont());
    setFixedSize(kClientAreaSize);

    fraSocketInformation =
        MakeFrame(QStringLiteral("fraSocketInformation"), QStringLiteral("Local"), 8, this);
    // Rows sit at y 16, 32 and 48 in each frame: 13 high with a gap of 3, the last ending at 61 of
    // 73.
    lblLocalIpValue = AddRow(fraSocketInformation, QStringLiteral("lblLocalIp"),
                             QStringLiteral("Local IP:"), 16, kValueWidth);
    lblLocalHostnameValue = AddRow(fraSocketInformation, QStringLiteral("lblLocalHostname"),
                                   QStringLiteral("Local Hostname:"), 32, kHostNameWidth);
    lblLocalPortValue = AddRow(fraSocketInformation, QStringLiteral("lblLocalPort"),
                               QStringLiteral("Local Port:"), 48, kValueWidth);

    fraRemote = MakeFrame(QStringLiteral("fraRemote"), QStringLiteral("Remote"), 88, this);
    lblRemoteIpValue = AddRow(fraRemote, QStringLiteral("lblRemoteIp"),
                              QStringLiteral("Remote IP:"), 16, kValueWidth);
    lblRemoteHostnameValue = AddRow(fraRemote, QStringLiteral("lblRemoteHostname"),
                                    QStringLiteral("Remote Hostname:"), 32, kHostNameWidth);
    lblRemotePortValue = AddRow(fraRemote, QStringLiteral("lblRemotePort"),
                                QStringLiteral("Remote Port:"), 48, kValueWidth);

    fraOther =
        MakeFrame(QStringLiteral("fraOther"), QStringLiteral("Other Information"), 168, this);
    lblProtocolValue = AddRow(fraOther, QStringLiteral("lblProtocol"), QStringLiteral("Protocol:"),
                              16, kValueWidth);
    lblSocketHandleValue = AddRow(fraOther, QStringLiteral("lblSocketHandle"),
                                  QStringLiteral("Socket Handle:"), 32, kValueWidth);
    lblSocketStateValue = AddRow(fraOther, QStringLiteral("lblSocketState"),
                                 QStringLiteral("Socket State:"), 48, kValueWidth);

    // Default and cancel button at once: Enter presses it, and Esc closes the dialog as well.
    cmdClose = new QPushButton(QStringLiteral("Close"), this);
    cmdClose->setObjectName(QStringLiteral("cmdClose"));
    cmdClose->setGeometry(184, 248, 73, 23);
    cmdClose->setDefault(true);
    connect(cmdClose, &QPushButton::clicked, this, &QDialog::accept);

    Form_Load(socket);
}

// Each call overwrites all nine values. Numbers go through QString::number, which uses no digit
// grouping, so port 8080 reads "8080" in every locale.
void SocketInformationDialog::Form_Load(const SocketControl &socket) {
    lblLocalIpValue->setText(socket.localIP());
    lblLocalHostnameValue->setText(socket.localHostName());
    lblLocalPortValue->setText(QString::number(socket.localPort()));
    lblRemoteIpValue->setText(socket.remoteHostIP());
    lblRemoteHostnameValue->setText(socket.remoteHost());
    lblRemotePortValue->setText(QString::number(socket.remotePort()));
    // A protocol number other than 0 or 1 leaves this value blank.
    lblProtocolValue->setText(ProtocolName(socket.protocol()));
    lblSocketHandleValue->setText(QString::number(socket.socketHandle()));
    lblSocketStateValue->setText(QString::fromLatin1(SocketStateName(socket.state())));
}

} // namespace quay
