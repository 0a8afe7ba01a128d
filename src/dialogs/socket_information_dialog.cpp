// SPDX-License-Identifier: MIT
#include "dialogs/socket_information_dialog.h"

#include "network/socket_control.h"
#include "widgets/caption_frame.h"
#include "widgets/fonts.h"
#include "widgets/frame_placement.h"

#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>

#include <algorithm>

namespace quay {

namespace {

constexpr QSize kClientAreaSize(265, 282);
constexpr int kRowHeight = 13;
constexpr int kCaptionX = 8;
constexpr int kValueX = 104;
// Every value runs to the right end of the host names' column (x 104, 135 wide), so that the
// longer values ("Connection Pending", a dotted address) are not cut off.
constexpr int kValueRight = 104 + 135;
// Space kept between the widest caption and the values, where a wider font than the one the
// layout was made for needs it.
constexpr int kCaptionGap = 6;

QGroupBox *makeFrame(const QString &name, const QString &caption, int y, QWidget *parent) {
    auto *frame = new CaptionFrame(caption, parent);
    frame->setObjectName(name);
    frame->setGeometry(8, y, 249, 73);
    // Only the caption is bold; the labels inside set their own plain font.
    QFont bold = controlFont();
    bold.setBold(true);
    frame->setFont(bold);
    return frame;
}

// A caption label, sized to its text.
QLabel *addCaption(QGroupBox *frame, const QString &name, const QString &caption, int y) {
    auto *label = new QLabel(caption, frame);
    label->setObjectName(name);
    label->setFont(controlFont());
    label->move(kCaptionX, y);
    label->adjustSize();
    label->resize(label->width(), kRowHeight);
    return label;
}

// A value looks like a label but is a read-only line, so that it can be selected and copied
// whole, and a value longer than its place (an IPv6 address, a long host name) can be scrolled
// through; its tool tip then holds all of it.
QLineEdit *addValue(QGroupBox *frame, const QString &name, QRect place) {
    auto *value = new QLineEdit(frame);
    value->setObjectName(name);
    value->setFont(controlFont());
    value->setReadOnly(true);
    value->setFrame(false);
    value->setTextMargins(0, 0, 0, 0);
    value->setContentsMargins(0, 0, 0, 0);
    // The frame's own background shows through, as behind a label.
    QPalette palette = value->palette();
    palette.setColor(QPalette::Base, Qt::transparent);
    palette.setColor(QPalette::Text, palette.color(QPalette::WindowText));
    value->setPalette(palette);
    value->setAutoFillBackground(false);
    value->setGeometry(place);
    return value;
}

void showValue(QLineEdit *value, const QString &text) {
    value->setText(text);
    value->setCursorPosition(0); // the beginning shows when the value is longer than its place
    const bool fits = value->fontMetrics().horizontalAdvance(text) <= value->contentsRect().width() - 4;
    value->setToolTip(fits ? QString() : text);
}

// "TCP" for 0, "UDP" for 1, nothing for anything else.
QString protocolName(int protocol) {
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

SocketInformationDialog::SocketInformationDialog(const SocketControl &socket, QWidget *owner)
    : QDialog(owner, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint
                         | Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint) {
    setObjectName(QStringLiteral("frmSocketInformation"));
    setWindowTitle(QStringLiteral("Socket Information"));
    setFont(controlFont());
    setFixedSize(kClientAreaSize);
    centreFrameOnOwner(this);

    localFrame =
        makeFrame(QStringLiteral("fraSocketInformation"), QStringLiteral("Local"), 8, this);
    remoteFrame = makeFrame(QStringLiteral("fraRemote"), QStringLiteral("Remote"), 88, this);
    otherFrame =
        makeFrame(QStringLiteral("fraOther"), QStringLiteral("Other Information"), 168, this);

    const struct {
        QGroupBox *frame;
        const char *name;
        const char *caption;
        int y;
        QLineEdit **value;
    } rows[] = {
        {localFrame, "lblLocalIp", "Local IP:", 16, &localIpValue},
        {localFrame, "lblLocalHostname", "Local Hostname:", 32, &localHostNameValue},
        {localFrame, "lblLocalPort", "Local Port:", 48, &localPortValue},
        {remoteFrame, "lblRemoteIp", "Remote IP:", 16, &remoteIpValue},
        {remoteFrame, "lblRemoteHostname", "Remote Hostname:", 32, &remoteHostNameValue},
        {remoteFrame, "lblRemotePort", "Remote Port:", 48, &remotePortValue},
        {otherFrame, "lblProtocol", "Protocol:", 16, &protocolValue},
        {otherFrame, "lblSocketHandle", "Socket Handle:", 32, &socketHandleValue},
        {otherFrame, "lblSocketState", "Socket State:", 48, &socketStateValue},
    };
    // The values stand in one column in all three frames, clear of the widest caption.
    int valueX = kValueX;
    QList<QLabel *> captions;
    for (const auto &row : rows) {
        captions << addCaption(row.frame, QString::fromLatin1(row.name),
                               QString::fromLatin1(row.caption), row.y);
        valueX = std::max(valueX, captions.last()->geometry().right() + 1 + kCaptionGap);
    }
    for (qsizetype i = 0; i < captions.size(); ++i) {
        const auto &row = rows[i];
        *row.value = addValue(row.frame, QString::fromLatin1(row.name) + QStringLiteral("Value"),
                              QRect(valueX, row.y, kValueRight - valueX, kRowHeight));
        // The caption names its value to assistive technology.
        captions[i]->setBuddy(*row.value);
    }

    // Default and cancel button at once: Enter presses it, and Esc closes the dialog as well.
    closeButton = new QPushButton(QStringLiteral("Close"), this);
    closeButton->setObjectName(QStringLiteral("cmdClose"));
    closeButton->setGeometry(184, 248, 73, 23);
    closeButton->setDefault(true);
    connect(closeButton, &QPushButton::clicked, this, &QDialog::accept);

    loadValues(socket);
    addTlsFrame(socket.tlsReport());
}

// A TLS connection, or a server that listens for TLS, has more to tell than the nine values: a
// frame below them lists the session's facts, a line each, which can be selected and copied.
void SocketInformationDialog::addTlsFrame(const QStringList &report) {
    if (report.isEmpty())
        return;
    constexpr int kTlsHeight = 160;
    tlsFrame = makeFrame(QStringLiteral("fraTls"), QStringLiteral("TLS"), 248, this);
    tlsFrame->resize(249, kTlsHeight);
    tlsValue = new QPlainTextEdit(tlsFrame);
    tlsValue->setObjectName(QStringLiteral("txtTlsValue"));
    tlsValue->setAccessibleName(QStringLiteral("TLS"));
    tlsValue->setFont(controlFont());
    tlsValue->setReadOnly(true);
    tlsValue->setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    tlsValue->setPlainText(report.join(u'\n'));
    tlsValue->setGeometry(8, 16, 233, kTlsHeight - 24);
    closeButton->move(184, 248 + kTlsHeight + 8);
    setFixedSize(kClientAreaSize.width(), kClientAreaSize.height() + kTlsHeight + 8);
    centreFrameOnOwner(this);
}

void SocketInformationDialog::loadValues(const SocketControl &socket) {
    showValue(localIpValue, socket.localIP());
    showValue(localHostNameValue, socket.localHostName());
    showValue(localPortValue, QString::number(socket.localPort()));
    showValue(remoteIpValue, socket.remoteHostIP());
    showValue(remoteHostNameValue, socket.remoteHost());
    showValue(remotePortValue, QString::number(socket.remotePort()));
    showValue(protocolValue, protocolName(socket.protocol()));
    showValue(socketHandleValue, QString::number(socket.socketHandle()));
    showValue(socketStateValue, QString::fromLatin1(socketStateName(socket.state())));
}

} // namespace quay
