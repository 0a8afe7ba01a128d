// SPDX-License-Identifier: MIT
#include "app/application.h"

#include "app/trap.h"
#include "dialogs/message_box.h"

#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <exception>
#include <new>

namespace quay {

Application::Application(int &argc, char **argv) : QApplication(argc, argv) {}

bool Application::notify(QObject *receiver, QEvent *event) {
    try {
        return QApplication::notify(receiver, event);
    } catch (const std::bad_alloc &) {
        eventFailed(receiver, "Out of memory", true);
    } catch (const std::exception &failure) {
        eventFailed(receiver, failure.what(), false);
    } catch (...) {
        eventFailed(receiver, "Unexpected failure", false);
    }
    return false;
}

// One log line and one message for a failure, and none for those that follow while the message
// is open: a paint that fails for want of memory fails again at every frame.
void Application::eventFailed(QObject *receiver, const std::string &description, bool outOfMemory) {
    if (telling_)
        return;
    telling_ = true;
    QWidget *window = receiver && receiver->isWidgetType() ? static_cast<QWidget *>(receiver)->window()
                                                           : activeWindow();
    const QPointer<QWidget> owner = window;
    try {
        logFailure(owner ? owner->objectName().toStdString() : applicationName().toStdString(),
                   "EventHandler", description);
    } catch (...) {
    }
    // Told from the event loop, after the failed handler is left behind.
    const QString text = outOfMemory
        ? QStringLiteral("%1 ran out of memory, and the last step asked of it was not done. The "
                         "connection and everything received are kept.\n\nTo free memory, save the "
                         "window's text with File > Save..., then choose View > Clear Window.")
              .arg(applicationName())
        : QStringLiteral("%1 could not finish the last step asked of it: %2\n\nThe connection and "
                         "everything received are kept.")
              .arg(applicationName(), QString::fromStdString(description));
    QTimer::singleShot(0, this, [this, owner, text] {
        try {
            showMessage(owner, text, applicationName(), QMessageBox::Warning);
        } catch (...) {
        }
        telling_ = false;
    });
}

} // namespace quay
