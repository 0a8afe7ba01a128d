// SPDX-License-Identifier: MIT
#include "mainwindow/repeated_send_command.h"

#include "dialogs/message_box.h"
#include "mainwindow/main_window.h"
#include "mainwindow/repeated_send.h"
#include "network/socket_control.h"

#include <QAction>
#include <QComboBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTimer>

namespace quay {

namespace {

const QString kTitle = QStringLiteral("Send Repeatedly");

// In the stretch of the header band that both windows leave free while connected.
constexpr QRect kRunningLabelPlace(360, 4, 56, 33);
constexpr QRect kStopButtonPlace(418, 8, 42, 23);

// How often the header band's count is brought up to date: a repeat every millisecond must not
// make the label repaint a thousand times a second.
constexpr int kLabelUpdateMs = 100;

} // namespace

RepeatedSendCommand::RepeatedSendCommand(QMenu &menu, QComboBox &sendLine, QWidget &header,
                                         MainWindow &window)
    : QObject(&window), sendLine_(sendLine), window_(window) {
    action_ = menu.addAction(QStringLiteral("Send &Repeatedly..."), this, [this] { choose(); });
    action_->setObjectName(QStringLiteral("mnuKeysSendRepeatedly"));

    repeat_ = new RepeatedSend(
        {.text = [this] { return source_(); },
         .earlierSendUnderWay = [this] { return window_.sendUnderWay(); },
         .send =
             [this](const std::string &typed) {
                 // The connection has ended: the repeat ends with it, and that is no failure.
                 if (window_.socket().state() != SocketControl::Connected)
                     return false;
                 return window_.sendText(typed, answers_.addCrLf ? LineEnd::Add : LineEnd::Omit);
             }},
        this);
    connect(repeat_, &RepeatedSend::ended, this, &RepeatedSendCommand::showRunning);
    connect(&window.socket(), &SocketControl::closed, this, &RepeatedSendCommand::stop);

    runningLabel_ = new QLabel(&header);
    runningLabel_->setObjectName(QStringLiteral("lblRepeating"));
    runningLabel_->setGeometry(kRunningLabelPlace);
    runningLabel_->setWordWrap(true);
    QPalette white = runningLabel_->palette();
    white.setColor(QPalette::WindowText, Qt::white);
    runningLabel_->setPalette(white);
    runningLabel_->hide();
    stopButton_ = new QPushButton(QStringLiteral("Stop"), &header);
    stopButton_->setObjectName(QStringLiteral("cmdStopRepeating"));
    stopButton_->setGeometry(kStopButtonPlace);
    stopButton_->setToolTip(QStringLiteral("Stop the repeated send (Esc in the send line)."));
    stopButton_->hide();
    connect(stopButton_, &QPushButton::clicked, this, &RepeatedSendCommand::stop);
    labelUpdates_ = new QTimer(this);
    labelUpdates_->setInterval(kLabelUpdateMs);
    connect(labelUpdates_, &QTimer::timeout, this, &RepeatedSendCommand::showRunning);

    sendLine.installEventFilter(this);
    if (sendLine.lineEdit())
        sendLine.lineEdit()->installEventFilter(this);
}

bool RepeatedSendCommand::isRunning() const { return repeat_->isRunning(); }

void RepeatedSendCommand::stop() { repeat_->stop(); }

// Esc in the send line is the one key that stops a repeat; otherwise the line keeps its own.
bool RepeatedSendCommand::eventFilter(QObject *, QEvent *event) {
    if (event->type() != QEvent::KeyPress || !isRunning())
        return false;
    const auto *key = static_cast<QKeyEvent *>(event);
    if (key->key() != Qt::Key_Escape || (key->modifiers() & ~Qt::KeypadModifier) != Qt::NoModifier)
        return false;
    stop();
    return true;
}

void RepeatedSendCommand::choose() {
    const QString typed = sendLine_.currentText();
    if (isRunning() || window_.refusesWideCharacters(typed, QStringLiteral("The send line")))
        return;
    askAndStart(typed, [text = typed.toLatin1().toStdString()] { return text; });
}

void RepeatedSendCommand::askAndStart(const QString &typed, std::function<std::string()> source) {
    if (isRunning())
        return;
    if (window_.socket().state() != SocketControl::Connected) {
        showMessage(&window_, QStringLiteral("There is no connection to send over."), kTitle,
                    QMessageBox::Warning);
        return;
    }
    RepeatDialog dialog(typed, answers_, &window_);
    if (dialog.exec() != QDialog::Accepted)
        return;
    // The connection may have ended while the dialog was open.
    if (window_.socket().state() != SocketControl::Connected)
        return;
    answers_ = dialog.answers();
    source_ = std::move(source);
    repeat_->start(answers_.plan);
    showRunning();
    sendLine_.setFocus();
}

// The header band says that a repeat runs and how far it has come.
void RepeatedSendCommand::showRunning() {
    const bool running = isRunning();
    action_->setEnabled(!running);
    runningLabel_->setVisible(running);
    stopButton_->setVisible(running);
    if (!running) {
        labelUpdates_->stop();
        return;
    }
    if (!labelUpdates_->isActive())
        labelUpdates_->start();
    const std::uint64_t sent = repeat_->sentCount();
    const QString count = repeat_->plan().untilStopped()
                              ? QString::number(sent)
                              : QStringLiteral("%1/%2").arg(sent).arg(repeat_->plan().times);
    runningLabel_->setText(QStringLiteral("Repeating %1").arg(count));
    runningLabel_->setToolTip(
        QStringLiteral("A repeated send runs: %1 sent. Esc in the send line, or Stop, stops it.")
            .arg(sent));
}

} // namespace quay
