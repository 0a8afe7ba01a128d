// SPDX-License-Identifier: MIT
#include "widgets/frame_placement.h"

#include <QEvent>
#include <QGuiApplication>
#include <QMargins>
#include <QPointer>
#include <QScreen>
#include <QWidget>
#include <QWindow>

#include <algorithm>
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

// Where a frame of the given size goes: its top left corner.
using FrameRule = std::function<QPoint(QSize frame)>;

QPoint centredIn(const QRect &target, QSize frame) {
    return {target.left() + (target.width() - frame.width()) / 2,
            target.top() + (target.height() - frame.height()) / 2};
}

const QWidget *ownerOf(const QWidget *dialog) {
    return dialog->parentWidget() ? dialog->parentWidget()->window() : nullptr;
}

// Watches one window from its first showing until it sits where its rule puts its real frame.
// Without a window manager no frame ever comes, and the watch stays idle. A window placed by its
// owner's frame follows that frame too (moved, resized, maximised, restored), from the start, as
// the owner's frame may still be on its way to where the window manager puts it; until the user
// moves the window.
class FramePlacement : public QObject {
public:
    enum class Following { None, Owner };

    FramePlacement(QWidget *window, FrameRule rule, std::function<QMargins()> guessedMargins,
                   Following following = Following::None)
        : QObject(window), window_(window), rule_(std::move(rule)),
          guessedMargins_(std::move(guessedMargins)) {
        window_->installEventFilter(this);
        // The native window is made now, before anything moves the window, so that on X11 its
        // position stands for its client area (static gravity); and the window manager's framing
        // shows only in the native window's own events.
        window_->winId();
        window_->windowHandle()->installEventFilter(this);
        // A dialog's native window makes its owner's.
        const QWidget *owner = ownerOf(window_);
        if (following == Following::Owner && owner && owner->windowHandle()) {
            ownerHandle_ = owner->windowHandle();
            ownerHandle_->installEventFilter(this);
        }
    }

    bool eventFilter(QObject *watched, QEvent *event) override {
        if (watched == window_ && event->type() == QEvent::Show && !shown_) {
            // Sent before the window is mapped: the first place is where the frame appears.
            shown_ = true;
            const QMargins own = frameMargins(window_);
            place(isFrame(own) ? own : guessedMargins_());
        } else if (watched == window_->windowHandle() && shown_ && !framed_
                   && (event->type() == QEvent::Move || event->type() == QEvent::Expose)) {
            // Once the window has taken this event in: the widget's geometry is up to date then.
            QMetaObject::invokeMethod(this, &FramePlacement::check, Qt::QueuedConnection);
        } else if (watched == ownerHandle_ && shown_
                   && (event->type() == QEvent::Resize || event->type() == QEvent::Move)) {
            QMetaObject::invokeMethod(this, &FramePlacement::follow, Qt::QueuedConnection);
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
        if (framed_)
            return;
        // Moved by the user (or the program) meanwhile: it stays there.
        if (movedFromItsPlace()) {
            finish();
            return;
        }
        const QMargins margins = frameMargins(window_);
        if (!isFrame(margins))
            return;
        // The rule may put the window elsewhere now: its owner's frame may have been on its way
        // when the window was placed.
        if (margins != placedWith_ || ruledPlace(margins) != placedAt_)
            place(margins);
        else
            finish(); // framed and in place: the window is the user's now, or follows its owner
    }

    // The client area's place is set, not the frame's: the frame's place would be read through
    // frame margins that Qt may not have learnt yet.
    // Where the rule puts the client area for a frame with these margins.
    QPoint ruledPlace(const QMargins &margins) const {
        return rule_(window_->size().grownBy(margins)) + QPoint(margins.left(), margins.top());
    }

    void place(const QMargins &margins) {
        placedWith_ = margins;
        placedAt_ = ruledPlace(margins);
        window_->setGeometry(QRect(placedAt_, window_->size()));
    }

    bool movedFromItsPlace() const { return window_->geometry().topLeft() != placedAt_; }

    void finish() {
        framed_ = true;
        window_->removeEventFilter(this);
        if (QWindow *handle = window_->windowHandle())
            handle->removeEventFilter(this);
        if (!ownerHandle_)
            deleteLater();
    }

    // The owner's frame has moved or has a new size: the window goes where its rule puts it now,
    // unless the user has moved it from where it was put (it is the user's then). A frame that
    // changes in several steps (maximised: resized, then moved) is followed at each.
    void follow() {
        if (framed_ && movedFromItsPlace()) {
            ownerHandle_->removeEventFilter(this);
            deleteLater();
            return;
        }
        place(placedWith_);
    }

    QWidget *window_;
    FrameRule rule_;
    std::function<QMargins()> guessedMargins_;
    bool shown_ = false;
    bool framed_ = false; // framed and placed by its real frame
    QMargins placedWith_;
    QPoint placedAt_; // the client area's top left corner, where the rule put it last
    QPointer<QWindow> ownerHandle_; // while the window follows its owner
};

// A dialog is framed like its owner, as a rule: the owner's frame is the first guess.
QMargins ownerMargins(const QWidget *dialog) {
    const QWidget *owner = ownerOf(dialog);
    return owner ? frameMargins(owner) : QMargins();
}

} // namespace

void centreFrameOnScreen(QWidget *window) {
    new FramePlacement(
        window, [window](QSize frame) { return centredIn(screenArea(window), frame); },
        [] { return QMargins(); });
}

void centreFrameOnOwner(QWidget *dialog) {
    new FramePlacement(
        dialog,
        [dialog](QSize frame) {
            const QWidget *owner = ownerOf(dialog);
            return centredIn(owner ? frameGeometryOf(owner) : screenArea(dialog), frame);
        },
        [dialog] { return ownerMargins(dialog); }, FramePlacement::Following::Owner);
}

void placeFrameBesideOwner(QWidget *dialog) {
    new FramePlacement(
        dialog,
        [dialog](QSize frame) {
            const QWidget *owner = ownerOf(dialog);
            const QRect screen = screenArea(dialog);
            if (!owner)
                return centredIn(screen, frame);
            const QRect ownerFrame = frameGeometryOf(owner);
            // Level with the owner's top, kept on the screen.
            const int top = std::clamp(ownerFrame.top(), screen.top(),
                                       std::max(screen.top(), screen.bottom() + 1 - frame.height()));
            if (ownerFrame.right() + 1 + frame.width() <= screen.right() + 1)
                return QPoint(ownerFrame.right() + 1, top);
            if (ownerFrame.left() - frame.width() >= screen.left())
                return QPoint(ownerFrame.left() - frame.width(), top);
            return centredIn(ownerFrame, frame); // no room on either side
        },
        [dialog] { return ownerMargins(dialog); }, FramePlacement::Following::Owner);
}

} // namespace quay
