// SPDX-License-Identifier: MIT
#pragma once

#include <QMessageBox>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <QWidget>

#include <deque>
#include <functional>

namespace quay::test {

// The one way tests meet the modal windows (dialogs, message boxes) that the code under test opens
// while it blocks in exec().
//
// Plays the user at the modal windows that the code under test opens while it blocks in exec():
// each step acts on the next modal window that opens, as a user would (typing, clicking). A modal
// window that opens when no step is left is unexpected: it is recorded and closed. When the
// deadline passes, every modal window is closed, so that a faulty program cannot hang a test.
class ModalScript {
public:
    using Step = std::function<void(QWidget *modal)>;

    explicit ModalScript(int timeoutMs = 10000);
    ~ModalScript();
    ModalScript(const ModalScript &) = delete;
    ModalScript &operator=(const ModalScript &) = delete;

    ModalScript &then(Step step);
    // Progress windows that open are left to come and go by themselves rather than taken for the
    // next step's window: for a command whose progress window shows only when it takes long
    // (a save while the disk is busy).
    ModalScript &passOverProgressWindows();

    bool finished() const { return steps_.empty() && running_ == 0; }
    bool timedOut() const { return timedOut_; }
    // Titles and texts of the unexpected windows, e.g. "Save: Data saved.".
    const QStringList &unexpected() const { return unexpected_; }

private:
    void poll();

    QTimer timer_;
    std::deque<Step> steps_;
    int running_ = 0;
    bool timedOut_ = false;
    bool passOverProgress_ = false;
    QStringList unexpected_;
};

// What a message box showed.
struct ShownMessage {
    QString title;
    QString text;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
};

// A step that reads the message box into *shown and presses the given button, as a user would.
// A modal window that is no message box, or has no such button, fails the test.
ModalScript::Step answerMessageBox(ShownMessage *shown,
                                   QMessageBox::StandardButton button = QMessageBox::Ok);

// A user's input on a widget of a modal window.
void pressKey(QWidget *window, Qt::Key key);
void typeInto(QWidget *lineEdit, const QString &text); // replaces what the box holds

} // namespace quay::test
