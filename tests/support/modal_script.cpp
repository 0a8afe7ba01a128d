// SPDX-License-Identifier: MIT
#include "support/modal_script.h"

#include "support/wait.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDeadlineTimer>
#include <QDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QProgressDialog>
#include <QtTest/QTest>

#include <gtest/gtest.h>

#include <memory>

namespace quay::test {

namespace {

constexpr char kHandled[] = "quayTestHandled";

QString describe(QWidget *window) {
    if (auto *box = qobject_cast<QMessageBox *>(window))
        return box->windowTitle() + QStringLiteral(": ") + box->text();
    return window->windowTitle();
}

void dismiss(QWidget *window) {
    if (auto *dialog = qobject_cast<QDialog *>(window))
        dialog->reject();
    else
        window->close();
}

} // namespace

ModalScript::ModalScript(int timeoutMs) {
    auto deadline = std::make_shared<QDeadlineTimer>(timeoutMs);
    QObject::connect(&timer_, &QTimer::timeout, [this, deadline] {
        if (deadline->hasExpired()) {
            timedOut_ = timedOut_ || !finished();
            // A window that a failing step left open is closed too, so that the test goes on.
            QWidget *modal = QApplication::activeModalWidget();
            if (modal != nullptr && (timedOut_ || modal->property(kHandled).toBool())) {
                timedOut_ = true;
                dismiss(modal);
                return;
            }
        }
        poll();
    });
    timer_.start(10);
}

ModalScript::~ModalScript() { timer_.stop(); }

ModalScript &ModalScript::then(Step step) {
    steps_.push_back(std::move(step));
    return *this;
}

ModalScript &ModalScript::passOverProgressWindows() {
    passOverProgress_ = true;
    return *this;
}

void ModalScript::poll() {
    QWidget *modal = QApplication::activeModalWidget();
    if (modal == nullptr || !modal->isVisible() || modal->property(kHandled).toBool())
        return;
    if (passOverProgress_ && qobject_cast<QProgressDialog *>(modal) != nullptr)
        return;
    modal->setProperty(kHandled, true);
    if (steps_.empty()) {
        unexpected_ << describe(modal);
        dismiss(modal);
        return;
    }
    // The step runs from an event of its own: when it opens a nested modal window, this poll
    // must keep running to answer that one too.
    Step step = std::move(steps_.front());
    steps_.pop_front();
    ++running_;
    QPointer<QWidget> target(modal);
    QTimer::singleShot(0, &timer_, [this, step = std::move(step), target] {
        if (target)
            step(target);
        --running_;
    });
}

ModalScript::Step answerMessageBox(ShownMessage *shown, QMessageBox::StandardButton button) {
    return [shown, button](QWidget *modal) {
        auto *box = qobject_cast<QMessageBox *>(modal);
        ASSERT_NE(box, nullptr) << "expected a message box, got "
                                << modal->metaObject()->className() << " "
                                << modal->windowTitle().toStdString();
        *shown = {box->windowTitle(), box->text(), box->icon()};
        ASSERT_NE(box->button(button), nullptr) << box->text().toStdString();
        box->button(button)->click();
    };
}

void pressKey(QWidget *window, Qt::Key key) {
    QWidget *focus = QApplication::focusWidget();
    QWidget *receiver = focus != nullptr && focus->window() == window ? focus : window;
    QTest::keyClick(receiver, key);
}

void typeInto(QWidget *lineEdit, const QString &text) {
    auto *edit = qobject_cast<QLineEdit *>(lineEdit);
    // A person types into the active window only; until the window manager or X server has made
    // it active, the box cannot hold the focus, and widgets that react to focus (the file
    // dialog's completer, for one) act otherwise.
    EXPECT_TRUE(QTest::qWaitForWindowActive(edit->window())) << "the window never became active";
    edit->setFocus();
    waitUntil([edit] { return edit->hasFocus(); }, 2000);
    edit->selectAll();
    QTest::keyClick(edit, Qt::Key_Backspace);
    for (const QChar c : text) {
        if (c.unicode() < 128)
            QTest::keyClick(edit, c.toLatin1());
        else // typed through a keyboard layout or input method: no key code, only the text
            QTest::sendKeyEvent(QTest::Click, edit, Qt::Key_unknown, QString(c), Qt::NoModifier);
    }
}

} // namespace quay::test
