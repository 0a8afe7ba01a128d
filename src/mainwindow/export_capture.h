// SPDX-License-Identifier: MIT
#pragma once

#include "core/byte_store.h"

#include <QObject>
#include <QString>

#include <functional>
#include <string>

class QAction;
class QMenu;
class QWidget;

namespace quay {

class DialogSave;
class SessionRecord;

// File > Export Capture...: the session record as a pcapng file for packet analysers, through the
// Save As dialog, the job and the messages that Save uses (see DialogSave).
class ExportCaptureCommand : public QObject {
    Q_OBJECT

public:
    // What the capture is made of: the record of the connection, the received bytes its
    // arrivals point into, and the bytes of every send while the window keeps them (Show Sent
    // Data), which stand in for a sent file that has changed or gone since; noteEndpoints lets
    // the record learn the ends of a connection that is up, should it not know them yet.
    struct Traffic {
        const SessionRecord &record;
        const ByteStore &receivedBytes;
        const ByteStore &sentBytes;
        std::function<void()> noteEndpoints;
    };

    // Adds the item to fileMenu; product names the suggested file, window owns the messages.
    ExportCaptureCommand(QMenu &fileMenu, DialogSave &saves, Traffic traffic, QString product,
                         QWidget &window);

    QAction *action() const { return action_; }

    void exportWithDialog();

private:
    DialogSave &saves_;
    Traffic traffic_;
    const QString product_;
    QWidget &window_;
    QAction *action_ = nullptr;
};

} // namespace quay
