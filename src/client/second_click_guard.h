// SPDX-License-Identifier: MIT
#pragma once

#include <QElapsedTimer>
#include <QList>
#include <QObject>

class QAbstractButton;

namespace quay {

// Buttons that take one another's place (Connect and Disconnect): once one of them is clicked, a
// mouse press on any of them within the double-click time is dropped, so that the second click of
// a double-click cannot undo the first. Clicks from the keyboard or from code always count.
class SecondClickGuard : public QObject {
    Q_OBJECT

public:
    SecondClickGuard(const QList<QAbstractButton *> &buttons, QObject *parent);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QList<QAbstractButton *> buttons_;
    QElapsedTimer sinceClick_; // from the end of the latest click's handlers
};

} // namespace quay
