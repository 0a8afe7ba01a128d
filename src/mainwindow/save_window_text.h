// SPDX-License-Identifier: MIT
#pragma once

#include "core/byte_store.h"
#include "core/clock.h"
#include "mainwindow/dialog_save.h"

#include <QObject>
#include <QString>

#include <string>

class QAction;
class QMenu;

namespace quay {

class TrafficView;

// The name a save proposes for a file of this kind: "<product> <kind> yyyymmdd hhmmss.<extension>",
// without a folder, at the local time given.
QString proposedFileName(const QString &product, const QString &kind, const QString &extension,
                         const LocalTime &time);
// The file name File > Save... proposes: "<product> Data yyyymmdd hhmmss.txt", without a folder.
QString suggestedSaveName(const QString &product, const LocalTime &time);
// The one File > Save Raw Data... proposes: "<product> Raw Data yyyymmdd hhmmss.bin".
QString suggestedRawDataName(const QString &product, const LocalTime &time);

// File > Save... and File > Save Raw Data...: the whole text of the traffic view, or the bytes
// received since the last Clear Window, as they were when the command was chosen, into a file
// chosen in the Save As dialog (see DialogSave).
class SaveCommands : public QObject {
    Q_OBJECT

public:
    // Adds the two items to fileMenu. receivedBytes are the bytes received since the last Clear
    // Window, which the view's received pieces are made from; product names the suggested files.
    SaveCommands(QMenu &fileMenu, DialogSave &saves, const TrafficView &view,
                 const ByteStore &receivedBytes, QString product);

    QAction *saveAction() const { return saveAction_; }
    QAction *saveRawAction() const { return saveRawAction_; }

    void saveViewText();
    void saveRawData();

private:
    DialogSave &saves_;
    const TrafficView &view_;
    const ByteStore &receivedBytes_;
    const QString product_;
    QAction *saveAction_ = nullptr;
    QAction *saveRawAction_ = nullptr;
};

} // namespace quay
