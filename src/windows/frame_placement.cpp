// SPDX-License-Identifier: MIT
#include "windows/frame_placement.h"

#include <QEvent>
#include <QGuiApplication>
#include <QMargins>
#include <QScreen>
#include <QWidget>
#include <QWindow>

#include <functional>

namespace quay {

namespace {

// How far the window manager's frame reaches beyond the window's client area.
QMargins frameMargins(const QWidget *window) {
    if (const QWindow *handle = window->windowHandle())
        return handle->frameMargins();
    const QRect frame = window->frameGeometry();
    const QRect client = window->geometry();
    return QMargins(client.left() - frame.left(), client.top() - frame.top(),
                    frame.right() - client.right(), frame.bottom() - client.bottom());
}

// The window's frame as the native window knows it: QWidget::frameGeometry() can still lack
// margins that the window manager has already reported.
QRect frameGeometryOf(const QWidget *window) {
    if (const QWindow *handle = window->windowHandle())
        return handle->frameGeometry();
    return window->frameGeometry();
}

QRect screenArea(const QWidget *window) {
    const QScreen *screen = window->screen() ? window->screen() : QGuiApplication::primaryScreen();
    return screen ? screen->availableGeometry() : QRect();
}

// Watches one window from its first showing until it sits centred with its real frame. Without a
// window manager no frame ever comes, and the watch stays idle.
class FrameCentring : public QObject {
public:
    FrameCentring(QWidget *window, std::function<QRect()> target,
                  std::function<QMargins()> guessedMargins)
        : QObject(window), window_(window), target_(std::move(target)),
          guessedMargins_(std::move(guessedMargins)) {
        window_->installEventFilter(this);
        // The native window is made now, before anything moves the window, so that on X11 its
        // position stands for its client area (static gravity); and the window manager's framing
        // shows only in the native window's own events.
        window_->winId();
        window_->windowHandle()->installEventFilter(this);
    }

    bool eventFilter(QObject *watched, QEvent *event) override {
        if (watched == window_ && event->type() == QEvent::Show && !shown_) {
            // Sent before the window is mapped: the first place is where the frame appears.
            shown_ = true;
            const QMargins own = frameMargins(window_);
            place(isFrame(own) ? own : guessedMargins_());
        } else if (watched == window_->windowHandle() && shown_
                   && (event->type() == QEvent::Move || event->type() == QEvent::Expose)) {
            // Once the window has taken this event in: the widget's geometry is up to date then.
            QMetaObject::invokeMethod(this, &FrameCentring::check, Qt::QueuedConnection);
        }
        return false;
    }

private:
    // A frame the window manager has finished: some margin, none negative.
    static bool isFrame(const QMargins &margins) {
        return !margins.isNull() && margins.left() >= 0 && margins.top() >= 0
               && margins.right() >= 0 && margins.bottom() >= 0;
    }

    void check() {
        const QMargins margins = frameMargins(window_);
        if (!isFrame(margins))
            return;
        if (margins != placedWith_)
            place(margins);
        else
            finish(); // framed and centred: the window is the user's now
    }

    // The client area's place is set, not the frame's: the frame's place would be read through
    // frame margins that Qt may not have learnt yet.
    void place(const QMargins &margins) {
        placedWith_ = margins;
        const QSize frame = window_->size().grownBy(margins);
        const QRect target = target_();
        const QPoint frameTopLeft(target.left() + (target.width() - frame.width()) / 2,
                                  target.top() + (target.height() - frame.height()) / 2);
        window_->setGeometry(
            QRect(frameTopLeft + QPoint(margins.left(), margins.top()), window_->size()));
    }

    void finish() {
        window_->removeEventFilter(this);
        if (QWindow *handle = window_->windowHandle())
            handle->removeEventFilter(this);
        deleteLater();
    }

    QWidget *window_;
    std::function<QRect()> target_;
    std::function<QMargins()> guessedMargins_;
    bool shown_ = false;
    QMargins placedWith_;
};

} // namespace

void centreFrameOnScreen(QWidget *window) {
    new FrameCentring(
        window, [window] { return screenArea(window); }, [] { return QMargins(); });
}

void centreFrameOnOwner(QWidget *dialog) {
    const auto owner = [dialog]() -> const QWidget * {
        return dialog->parentWidget() ? dialog->parentWidget()->window() : nullptr;
    };
    // A dialog is framed like its owner, as a rule: the owner's frame is the first guess.
    new FrameCentring(
        dialog, [=] { return owner() ? frameGeometryOf(owner()) : screenArea(dialog); },
        [=] { return owner() ? frameMargins(owner()) : QMargins(); });
}

} // namespace quay
