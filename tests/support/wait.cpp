#include "support/wait.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QMessageBox>
#include <QTimer>
#include <QtTest/QTest>

namespace quay::test {

bool WaitUntil(const std::function<bool()> &condition, int timeoutMs) {
    QDeadlineTimer deadline(timeoutMs);
    while (!condition()) {
        if (deadline.hasExpired())
            return condition();
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QTest::qWait(1);
    }
    return true;
}

std::string ReadErrorLog() {
    QFile file(QStringLiteral("R58ERROR.LOG"));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll().toStdString();
}

int ErrorLogLineCount() {
    const std::string log = ReadErrorLog();
    int lines = 0;
    for (std::size_t at = log.find("\r\n"); at != std::string::npos; at = log.find("\r\n", at + 2))
        ++lines;
    return lines;
}

static QMessageBox *ActiveMessageBox() {
    return qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
}

QString CloseNextMessageBox(int timeoutMs) {
    if (!WaitUntil([] { return ActiveMessageBox() != nullptr; }, timeoutMs))
        return {};
    QMessageBox *box = ActiveMessageBox();
    const QString text = box->text();
    const auto buttons = box->buttons();
    if (!buttons.isEmpty())
        buttons.first()->click();
    return text;
}

void CloseMessageBoxWhenShown(QString *text, QString *title, int timeoutMs) {
    auto *timer = new QTimer;
    auto deadline = std::make_shared<QDeadlineTimer>(timeoutMs);
    QObject::connect(timer, &QTimer::timeout, [timer, text, title, deadline] {
        QMessageBox *box = ActiveMessageBox();
        if (box == nullptr && !deadline->hasExpired())
            return;
        timer->stop();
        timer->deleteLater();
        if (box == nullptr)
            return;
        if (text)
            *text = box->text();
        if (title)
            *title = box->windowTitle();
        const auto buttons = box->buttons();
        if (!buttons.isEmpty())
            buttons.first()->click();
    });
    timer->start(10);
}

} // namespace quay::test

#include <QTcpServer>

namespace quay::test {

quint16 FreePort() {
    QTcpServer probe;
    probe.listen(QHostAddress::Any, 0);
    return probe.serverPort();
}

int OpenDescriptorCount() {
    const QDir descriptors(QStringLiteral("/proc/self/fd"));
    return static_cast<int>(
        descriptors.entryList(QDir::NoDotAndDotDot | QDir::AllEntries | QDir::System).size());
}

QList<QWidget *> TabWalk(QWidget *first, int steps) {
    QList<QWidget *> visited;
    first->setFocus();
    WaitUntil([&] { return QApplication::focusWidget() == first; }, 2000);
    visited << QApplication::focusWidget();
    for (int i = 1; i < steps; ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        visited << QApplication::focusWidget();
    }
    return visited;
}

} // namespace quay::test
