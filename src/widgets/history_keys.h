// SPDX-License-Identifier: MIT
#pragma once

#include <QObject>
#include <QString>

class QComboBox;

namespace quay {

// Up and Down in the send line walk its history as a shell does: Up recalls the line sent last,
// then the one before; Down goes back towards the newest and, past it, to the text that was being
// typed. The list keeps its own order (newest first). Any change of the text or of the list that
// these keys did not make (typing, a send, a pick from the list) makes the line the text being
// typed again, so nothing typed is lost.
class HistoryKeys : public QObject {
public:
    explicit HistoryKeys(QComboBox *sendLine);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void recall(int entry);
    void startOver();

    QComboBox *sendLine_ = nullptr;
    int entry_ = -1;   // the history entry on show; -1 for the text being typed
    QString typed_;    // the text being typed, while an entry is on show
    bool recalling_ = false;
};

} // namespace quay
