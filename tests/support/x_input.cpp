// SPDX-License-Identifier: MIT
#include "support/x_input.h"

#include "support/wait.h"

#include <QAbstractNativeEventFilter>
#include <QApplication>
#include <QClipboard>
#include <QCursor>
#include <QEvent>
#include <QProcess>
#include <QWidget>
#include <QWindow>

#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#include <xcb/xcb.h>
// Xlib's event names would hide QEvent's.
#undef KeyPress
#undef KeyRelease
#undef ButtonPress
#undef ButtonRelease

#include <algorithm>
#include <cstdlib>
#include <vector>

namespace quay::test {

namespace {

// Drives the program with input sent through the X server, so that it takes the same way in as a
// user's. Keys are gathered in Strokes as key codes, pointer events are sent at a widget's place
// on the screen, both through XTest on a connection apart from Qt's. Each sender notes a count in
// ReleaseCounter, sends, then runs the event loop until the count has risen as far as it should,
// so a step is done before the next begins. Keys carry no target: they go to the window that has
// the keyboard, so activateAndWait comes before typing.
constexpr int kDeadlineMs = 10000;

// Counts the key and button releases Qt has delivered to its windows. Each release the X server
// sends arrives at exactly one QWindow first (then Qt forwards it to the focus widget), after the
// press before it was handled, so a count reached means every event sent so far is done.
//
// Key releases are counted as Qt reads them from the X server instead: a key whose press closes a
// menu or a dialog has its release addressed to that window, which Qt drops once it is hidden.
// Qt hands a read key event to its window in the same pass, so the count still means "handled".
class ReleaseCounter : public QObject, public QAbstractNativeEventFilter {
public:
    explicit ReleaseCounter(QObject *parent) : QObject(parent) {}
    // The counts only rise and are never reset. Senders read one before sending and wait for a
    // higher value.
    int keys = 0;
    int buttons = 0;
    int presses = 0;
    int moves = 0;
    int wheels = 0;

    bool nativeEventFilter(const QByteArray &eventType, void *message, qintptr *) override {
        if (eventType == "xcb_generic_event_t") {
            const auto *event = static_cast<const xcb_generic_event_t *>(message);
            // The top bit marks events that another client sent; without it 0x83 and 3 both
            // compare as a key release.
            if ((event->response_type & ~0x80) == XCB_KEY_RELEASE)
                ++keys;
        }
        // False passes the event on to Qt; true would swallow the key.
        return false;
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override {
        // Only a QWindow is a window type, so the copy forwarded to a widget is not counted again.
        // spontaneous() leaves out events the program made itself.
        if (watched->isWindowType() && event->spontaneous()) {
            if (event->type() == QEvent::MouseButtonRelease)
                ++buttons;
            else if (event->type() == QEvent::MouseButtonPress)
                ++presses;
            else if (event->type() == QEvent::MouseMove)
                ++moves;
            else if (event->type() == QEvent::Wheel)
                ++wheels;
        }
        return false;
    }
};

// The first call installs both filters, and input handled before it is not counted. It needs the
// QApplication, which also owns the counter.
ReleaseCounter &releaseCounter() {
    static ReleaseCounter *counter = [] {
        auto *created = new ReleaseCounter(qApp);
        qApp->installEventFilter(created);
        qApp->installNativeEventFilter(created);
        return created;
    }();
    return *counter;
}

// This test's own connection to the server, apart from Qt's.
Display *XDisplay() {
    // Opened once, from DISPLAY as it is at the first call; the result is kept for the rest of the
    // process, even when it is null.
    static Display *display = XOpenDisplay(nullptr);
    return display;
}

struct KeyEvent {
    KeyCode code;
    bool press;
};

// Collects the key events of a whole text or key combination; nothing reaches the server until
// send(), so a symbol that add refuses leaves nothing half typed. send() does not empty the list.
class Strokes {
public:
    // Presses and releases one key symbol with the modifiers held; adds Shift or Num Lock where
    // the symbol sits on the key's second level, and AltGr where it sits on the third (as on a
    // European layout). False if the keyboard has no key for it.
    bool add(KeySym symbol, std::vector<KeySym> modifiers = {}) {
        Display *display = XDisplay();
        const KeyCode code = XKeysymToKeycode(display, symbol);
        if (code == 0)
            return false;
        bool numLock = false;
        // Index 0 is the plain key, 1 the Shift level, 2 the AltGr level. On a US layout "a"
        // matches at once, while "A" is found at index 1 and gets Shift.
        if (XkbKeycodeToKeysym(display, code, 0, 0) != symbol) {
            if (XkbKeycodeToKeysym(display, code, 0, 2) == symbol) {
                modifiers.push_back(XK_ISO_Level3_Shift);
            } else if (XkbKeycodeToKeysym(display, code, 0, 1) != symbol) {
                // The key has the symbol only at a place these modifiers cannot reach.
                return false;
            } else if (IsKeypadKey(symbol)) {
                // Num Lock is tapped before and after the key, which leaves it as it was. As a tap
                // toggles it, this counts on Num Lock being off beforehand.
                numLock = true;
            } else if (std::find(modifiers.begin(), modifiers.end(), XK_Shift_L) == modifiers.end()) {
                // Reached only if the caller did not ask for Shift already, so it is not pressed
                // twice.
                modifiers.push_back(XK_Shift_L);
            }
        }
        if (numLock)
            tap(XK_Num_Lock);
        for (KeySym modifier : modifiers)
            events_.push_back({XKeysymToKeycode(display, modifier), true});
        tap(symbol, code);
        // Released in reverse order, so the modifiers enclose the key. "A" becomes Shift down, key
        // down, key up, Shift up: four events, two of them releases.
        for (auto it = modifiers.rbegin(); it != modifiers.rend(); ++it)
            events_.push_back({XKeysymToKeycode(display, *it), false});
        if (numLock)
            tap(XK_Num_Lock);
        return true;
    }

    testing::AssertionResult send() const {
        Display *display = XDisplay();
        if (display == nullptr)
            return testing::AssertionFailure() << "no X display: the test program runs offscreen";
        // Modifier releases count as well, since the filter sees each of them: "Ab" adds two for
        // "A" and one for "b", so the wait is for three more. With no events the target is already
        // met.
        const int expected = releaseCounter().keys + releases();
        // The last argument is a delay in milliseconds; CurrentTime is 0, so the events follow
        // each other at once.
        for (const KeyEvent &event : events_)
            XTestFakeKeyEvent(display, event.code, event.press ? True : False, CurrentTime);
        // Qt's event loop does not serve this connection: without the sync the requests could stay
        // in Xlib's buffer while the wait below runs out.
        XSync(display, False);
        if (!waitUntil([&] { return releaseCounter().keys >= expected; }, kDeadlineMs))
            return testing::AssertionFailure()
                   << "the program handled " << (expected - releaseCounter().keys)
                   << " fewer key releases than were sent; has a window of it the keyboard?";
        return testing::AssertionSuccess();
    }

private:
    void tap(KeySym symbol, KeyCode code = 0) {
        // Code 0 means it was not looked up yet, as for Num Lock.
        if (code == 0)
            code = XKeysymToKeycode(XDisplay(), symbol);
        events_.push_back({code, true});
        events_.push_back({code, false});
    }
    int releases() const {
        return static_cast<int>(std::count_if(events_.begin(), events_.end(),
                                              [](const KeyEvent &event) { return !event.press; }));
    }

    std::vector<KeyEvent> events_;
};

// The key symbol a character is typed with, or 0.
KeySym symbolOfCharacter(QChar c) {
    if (c == u'\n')
        return XK_Return;
    if (c == u'\t')
        return XK_Tab;
    const char16_t code = c.unicode();
    // The gap from 0x7F to 0x9F holds control characters. For example "é", U+00E9, gives the
    // symbol 0xE9.
    if ((code >= 0x20 && code <= 0x7E) || (code >= 0xA0 && code <= 0xFF))
        return code; // Latin-1 key symbols are the character codes
    return 0;
}

KeySym symbolOfKey(Qt::Key key, bool keypad) {
    // Qt gives a digit the same key value on both blocks; only the keypad modifier tells them
    // apart. Key_7 becomes XK_KP_0 + 7, which is XK_KP_7.
    if (keypad) {
        if (key >= Qt::Key_0 && key <= Qt::Key_9)
            return XK_KP_0 + (key - Qt::Key_0);
        switch (key) {
        case Qt::Key_Plus: return XK_KP_Add;
        case Qt::Key_Minus: return XK_KP_Subtract;
        case Qt::Key_Asterisk: return XK_KP_Multiply;
        case Qt::Key_Slash: return XK_KP_Divide;
        case Qt::Key_Period: return XK_KP_Decimal;
        case Qt::Key_Enter: return XK_KP_Enter;
        // Other keys fall through to the tables below, so Home with the keypad modifier gives the
        // ordinary XK_Home.
        default: break;
        }
    }
    if (key >= Qt::Key_A && key <= Qt::Key_Z)
        return XK_a + (key - Qt::Key_A);
    if (key >= Qt::Key_F1 && key <= Qt::Key_F12)
        return XK_F1 + (key - Qt::Key_F1);
    switch (key) {
    case Qt::Key_Return: return XK_Return;
    // Enter is the keypad's key even without the keypad modifier; the main one is Return.
    case Qt::Key_Enter: return XK_KP_Enter;
    case Qt::Key_Escape: return XK_Escape;
    case Qt::Key_Tab: return XK_Tab;
    case Qt::Key_Backspace: return XK_BackSpace;
    case Qt::Key_Delete: return XK_Delete;
    case Qt::Key_Insert: return XK_Insert;
    case Qt::Key_Home: return XK_Home;
    case Qt::Key_End: return XK_End;
    case Qt::Key_Left: return XK_Left;
    case Qt::Key_Right: return XK_Right;
    case Qt::Key_Up: return XK_Up;
    case Qt::Key_Down: return XK_Down;
    case Qt::Key_PageUp: return XK_Prior;
    case Qt::Key_PageDown: return XK_Next;
    case Qt::Key_Space: return XK_space;
    case Qt::Key_Alt: return XK_Alt_L;
    case Qt::Key_Control: return XK_Control_L;
    case Qt::Key_Shift: return XK_Shift_L;
    case Qt::Key_Menu: return XK_Menu;
    default: break;
    }
    // For the remaining printable keys Qt's value is the Latin-1 code, and so is the X symbol:
    // Key_Plus and XK_plus are both 0x2B.
    if (key > 0x20 && key <= 0xFF)
        return static_cast<KeySym>(key);
    return 0;
}

// The order here is the order of pressing. The keypad modifier is left out because it chooses the
// key in symbolOfKey and is not itself a key.
std::vector<KeySym> modifierSymbols(Qt::KeyboardModifiers modifiers) {
    std::vector<KeySym> symbols;
    if (modifiers & Qt::ControlModifier)
        symbols.push_back(XK_Control_L);
    if (modifiers & Qt::AltModifier)
        symbols.push_back(XK_Alt_L);
    if (modifiers & Qt::ShiftModifier)
        symbols.push_back(XK_Shift_L);
    if (modifiers & Qt::MetaModifier)
        symbols.push_back(XK_Super_L);
    return symbols;
}

} // namespace

testing::AssertionResult activateAndWait(QWidget *widget) {
    QWidget *window = widget->window();
    releaseCounter(); // counting starts before the first key
    if (!window->isVisible())
        window->show();
    // Raised as well as activated, because a click goes to whichever window is on top at that
    // point.
    window->raise();
    window->activateWindow();
    const bool active = waitUntil(
        [&] {
            // Both views must agree: the widgets' active window and the QWindow that key events
            // are delivered to. The handle is null until the native window exists.
            return QApplication::activeWindow() == window && window->windowHandle() != nullptr
                   && QGuiApplication::focusWindow() == window->windowHandle();
        },
        kDeadlineMs);
    if (!active)
        return testing::AssertionFailure() << "the window " << window->objectName().toStdString()
                                           << " did not get the keyboard";
    return testing::AssertionSuccess();
}

testing::AssertionResult typeText(const QString &text) {
    Strokes strokes;
    for (const QChar c : text) {
        if (!strokes.add(symbolOfCharacter(c)))
            return testing::AssertionFailure()
                   << "no key types the character U+" << std::hex << int(c.unicode());
    }
    // Sent only once every character has its strokes, so a refused character means that none of
    // the text is typed.
    return strokes.send();
}

testing::AssertionResult pressKey(QKeyCombination key) {
    Strokes strokes;
    const KeySym symbol = symbolOfKey(key.key(), key.keyboardModifiers() & Qt::KeypadModifier);
    // Ctrl+C gives XK_c with Control_L: Ctrl down, c down, c up, Ctrl up, and send() waits for two
    // releases.
    if (symbol == 0 || !strokes.add(symbol, modifierSymbols(key.keyboardModifiers())))
        return testing::AssertionFailure()
               << "no key for " << QKeySequence(key).toString().toStdString();
    return strokes.send();
}

testing::AssertionResult pressKeys(const QKeySequence &keys) {
    // Each combination is handled before the next is sent, and the first failure ends the
    // sequence. An empty sequence presses nothing and succeeds.
    for (int i = 0; i < keys.count(); ++i) {
        if (testing::AssertionResult pressed = pressKey(keys[i]); !pressed)
            return pressed;
    }
    return testing::AssertionSuccess();
}

testing::AssertionResult offerText(const QString &text, Selection selection) {
    // One owner per selection at a time; the previous one ends when a new one takes it.
    static QProcess *owners[2] = {nullptr, nullptr};
    const bool primary = selection == Selection::Primary;
    // A reference into the array, so that the new process stored below is the one the next call
    // finds and ends.
    QProcess *&owner = owners[primary ? 1 : 0];
    if (owner != nullptr) {
        owner->kill();
        owner->waitForFinished();
        delete owner;
    }
    // An X selection lasts only while its owner runs, so the process stays alive after the return.
    // Its parent qApp ends the last one.
    owner = new QProcess(qApp);
    // With -quiet xclip stays in the foreground; otherwise it would go on in a background process
    // that kill() above does not reach.
    owner->start(QStringLiteral("xclip"),
                 {QStringLiteral("-quiet"), QStringLiteral("-selection"),
                  primary ? QStringLiteral("primary") : QStringLiteral("clipboard"),
                  QStringLiteral("-in")});
    if (!owner->waitForStarted())
        return testing::AssertionFailure() << "cannot start xclip (is the xclip package installed?)";
    owner->write(text.toUtf8());
    // xclip reads its input to the end before it offers the text, so the channel must be closed.
    owner->closeWriteChannel();
    const QClipboard::Mode mode = primary ? QClipboard::Selection : QClipboard::Clipboard;
    // Waits for Qt's own view of the selection, since a paste before that could still insert the
    // earlier text.
    if (!waitUntil([&] { return QGuiApplication::clipboard()->text(mode) == text; }, kDeadlineMs))
        return testing::AssertionFailure() << "the selection never held the text";
    return testing::AssertionSuccess();
}

testing::AssertionResult pasteText(const QString &text) {
    if (testing::AssertionResult offered = offerText(text); !offered)
        return offered;
    return pressKey(Qt::CTRL | Qt::Key_V);
}

testing::AssertionResult click(QWidget *widget, Qt::MouseButton button) {
    return click(widget, widget->rect().center(), button);
}

testing::AssertionResult click(QWidget *widget, QPoint at, Qt::MouseButton button) {
    Display *display = XDisplay();
    if (display == nullptr)
        return testing::AssertionFailure() << "no X display: the test program runs offscreen";
    // X numbers the buttons 1 left, 2 middle, 3 right; any other Qt button is sent as 1.
    const unsigned int number = button == Qt::RightButton ? 3 : button == Qt::MiddleButton ? 2 : 1;
    const QPoint global = widget->mapToGlobal(at);
    const int expected = releaseCounter().buttons + 1;
    // A button event carries no position and happens where the pointer is, so the motion must go
    // first.
    XTestFakeMotionEvent(display, DefaultScreen(display), global.x(), global.y(), CurrentTime);
    XTestFakeButtonEvent(display, number, True, CurrentTime);
    XTestFakeButtonEvent(display, number, False, CurrentTime);
    XSync(display, False);
    if (!waitUntil([&] { return releaseCounter().buttons >= expected; }, kDeadlineMs))
        return testing::AssertionFailure() << "the click never reached a window of the program";
    return testing::AssertionSuccess();
}

testing::AssertionResult doubleClick(QWidget *widget) {
    Display *display = XDisplay();
    if (display == nullptr)
        return testing::AssertionFailure() << "no X display: the test program runs offscreen";
    const QPoint global = widget->mapToGlobal(widget->rect().center());
    const int expected = releaseCounter().buttons + 2;
    XTestFakeMotionEvent(display, DefaultScreen(display), global.x(), global.y(), CurrentTime);
    // Both clicks go out in one batch with no delay or wait between them, to fall within the
    // double-click time. With 5 releases counted before, the wait is for 7.
    for (int i = 0; i < 2; ++i) {
        XTestFakeButtonEvent(display, 1, True, CurrentTime);
        XTestFakeButtonEvent(display, 1, False, CurrentTime);
    }
    XSync(display, False);
    if (!waitUntil([&] { return releaseCounter().buttons >= expected; }, kDeadlineMs))
        return testing::AssertionFailure() << "the clicks never reached a window of the program";
    return testing::AssertionSuccess();
}

namespace {

// Sends what post does to the X server and waits until counter() reaches one more than it was.
template <typename Post>
testing::AssertionResult sendPointerEvent(int &counter, const char *what, Post &&post) {
    // counter refers to a field of ReleaseCounter, so the wait sees it rise. Fetching that field
    // for the call has already installed the filters before post sends anything.
    Display *display = XDisplay();
    if (display == nullptr)
        return testing::AssertionFailure() << "no X display: the test program runs offscreen";
    const int expected = counter + 1;
    post(display);
    XSync(display, False);
    if (!waitUntil([&] { return counter >= expected; }, kDeadlineMs))
        return testing::AssertionFailure() << "the " << what << " never reached a window of the program";
    return testing::AssertionSuccess();
}

// Only queues the motion: the caller syncs, and a button event queued after it happens at the new
// place.
void movePointerTo(Display *display, QWidget *widget, QPoint at) {
    const QPoint global = widget->mapToGlobal(at);
    XTestFakeMotionEvent(display, DefaultScreen(display), global.x(), global.y(), CurrentTime);
}

} // namespace

// Leaves the left button down until releaseButton, so movePointer calls in between make a drag.
testing::AssertionResult pressButton(QWidget *widget, QPoint at) {
    return sendPointerEvent(releaseCounter().presses, "button press", [&](Display *display) {
        movePointerTo(display, widget, at);
        XTestFakeButtonEvent(display, 1, True, CurrentTime);
    });
}

testing::AssertionResult movePointer(QWidget *widget, QPoint at) {
    return sendPointerEvent(releaseCounter().moves, "pointer motion",
                            [&](Display *display) { movePointerTo(display, widget, at); });
}

// The motion goes first, so the button comes up at this point even if the pointer was elsewhere.
testing::AssertionResult releaseButton(QWidget *widget, QPoint at) {
    return sendPointerEvent(releaseCounter().buttons, "button release", [&](Display *display) {
        movePointerTo(display, widget, at);
        XTestFakeButtonEvent(display, 1, False, CurrentTime);
    });
}

testing::AssertionResult turnWheel(QWidget *widget, int notches) {
    // Each notch is waited for before the next is sent. Zero notches send nothing and succeed.
    for (int i = 0; i < std::abs(notches); ++i) {
        const testing::AssertionResult turned =
            sendPointerEvent(releaseCounter().wheels, "wheel turn", [&](Display *display) {
                movePointerTo(display, widget, widget->rect().center());
                // X reports the wheel as buttons, 4 for up and 5 for down, so -3 notches are three
                // clicks of button 5.
                const unsigned int button = notches > 0 ? 4 : 5;
                XTestFakeButtonEvent(display, button, True, CurrentTime);
                XTestFakeButtonEvent(display, button, False, CurrentTime);
            });
        if (!turned)
            return turned;
    }
    return testing::AssertionSuccess();
}

QString desktopKeyBindings() {
    const QString desktop = qEnvironmentVariable("QUAY_TEST_KEY_BINDINGS");
    // Unset and empty count alike as x11, so callers get a name in either case.
    return desktop.isEmpty() ? QStringLiteral("x11") : desktop;
}

} // namespace quay::test
