// SPDX-License-Identifier: MIT
#pragma once

#include <QLineEdit>

namespace quay {

// A port box: a line edit that holds digits and decimal points only, whatever way the text comes
// in (typed, pasted by key, by the middle button or from the context menu, dropped). Input that
// breaks the rule is refused whole, before any length limit cuts it, and rings the bell, a typed
// letter as a pasted "424p2"; inputRejected() tells of each refusal. Every other line-edit key
// (select all, copy, cut, paste, undo) and the context menu work as usual.
class PortBox : public QLineEdit {
    Q_OBJECT

public:
    explicit PortBox(QWidget *parent = nullptr);

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;
    void dropEvent(QDropEvent *event) override;

private:
    // True, with the bell, when the rule refuses the text to be put in.
    bool refuses(const QString &inserted);
};

} // namespace quay
