// SPDX-License-Identifier: MIT
#include "support/window_parts.h"

#include "client/client_window.h"
#include "dialogs/save_as_dialog.h"
#include "mainwindow/find_box.h"
#include "server/server_window.h"
#include "view/traffic_view.h"
#include "widgets/shapes.h"

#include <QAction>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTimer>

#include <stdexcept>
#include <string>

namespace quay::test {

// Looks up the parts of a window by object name and hands them out with their real types. Each
// getter passes its name to part, which calls findPart to search all descendants of the window and
// insist on a single match of the right type. Nothing is remembered between calls: each one
// searches the window as it is at that moment, so a part must exist by then. The names are matched
// as text at run time, so renaming an object breaks its getter with an exception and not at
// compile time.
QObject *findPart(const QObject &owner, const QMetaObject &meta, const QStringList &names) {
    QList<QObject *> found;
    for (const QString &name : names) {
        // The search goes down through all levels but leaves out owner itself. Matches for several
        // names go into one list, so the single match is counted over all names together.
        for (QObject *child : owner.findChildren<QObject *>(name)) {
            // cast gives null for an object of another class, so one that merely shares the name
            // is not counted; an object of a derived class is.
            if (meta.cast(child))
                found.append(child);
        }
    }
    if (found.size() == 1)
        return found.front();
    // For the View menu this reads: QMenu named "mnuView" or "View".
    const std::string what = std::string(meta.className()) + " named \""
                             + names.join(QStringLiteral("\" or \"")).toStdString() + "\"";
    const std::string where = owner.objectName().toStdString();
    if (found.isEmpty())
        throw std::logic_error(where + " has no " + what);
    // Two matches are refused rather than the first one taken, since a test could otherwise work
    // on the wrong part unnoticed.
    throw std::logic_error(where + " has " + std::to_string(found.size()) + " parts that are "
                           + what);
}

// The body is visible in this source file only, so getters that use it belong here. T needs its
// full definition and a Q_OBJECT of its own: otherwise staticMetaObject would be that of its base,
// and findPart would check for too general a type.
template <typename T>
T *MainWindowParts::part(const QStringList &names) const {
    // findPart has checked the type and throws instead of returning null, so the cast needs no
    // check of its own.
    return static_cast<T *>(findPart(window_, T::staticMetaObject, names));
}

TrafficView *MainWindowParts::trafficView() const { return part<TrafficView>({"txtData"}); }
QComboBox *MainWindowParts::sendLine() const { return part<QComboBox>({"cmbSend"}); }
QPushButton *MainWindowParts::sendButton() const { return part<QPushButton>({"cmdSend"}); }
QPushButton *MainWindowParts::sendCrLfButton() const { return part<QPushButton>({"cmdSendCRLF"}); }
// Each program names its frame and its View menu in its own way.
QGroupBox *MainWindowParts::frame() const { return part<QGroupBox>({"fraIncoming", "fraData"}); }
QWidget *MainWindowParts::clientArea() const { return part<QWidget>({"clientArea"}); }
FilledShape *MainWindowParts::headerBand() const { return part<FilledShape>({"shpHeader"}); }
StatusLamp *MainWindowParts::statusLamp() const { return part<StatusLamp>({"shpStatus"}); }
QLabel *MainWindowParts::socketInformationPicture() const {
    return part<QLabel>({"imgSocketInformation"});
}
// A timer is no widget; it is found because findPart searches QObject children, as it does for
// actions.
QTimer *MainWindowParts::watchdogTimer() const { return part<QTimer>({"Timer1"}); }
SaveAsDialog *MainWindowParts::saveDialog() const { return part<SaveAsDialog>({"CommonDialog1"}); }
FindBox *MainWindowParts::findBox() const { return part<FindBox>({"frmFind"}); }

QMenu *MainWindowParts::fileMenu() const { return part<QMenu>({"mnuFile"}); }
// Names are compared whole, so "mnuFileSave" does not also match "mnuFileSaveRaw" below.
QAction *MainWindowParts::saveAction() const { return part<QAction>({"mnuFileSave"}); }
QAction *MainWindowParts::saveRawAction() const { return part<QAction>({"mnuFileSaveRaw"}); }
QAction *MainWindowParts::sendFileAction() const { return part<QAction>({"mnuFileSendFile"}); }
QAction *MainWindowParts::exportCaptureAction() const {
    return part<QAction>({"mnuFileExportCapture"});
}
QAction *MainWindowParts::exitAction() const { return part<QAction>({"mnuFileExit"}); }
// A window that had both a "mnuView" and a "View" menu would make this throw.
QMenu *MainWindowParts::viewMenu() const { return part<QMenu>({"mnuView", "View"}); }
QAction *MainWindowParts::clearWindowAction() const {
    return part<QAction>({"mnuViewClearWindow"});
}
QAction *MainWindowParts::hideAnsiAction() const { return part<QAction>({"mnuViewHideAnsi"}); }
QAction *MainWindowParts::hideCharCodesAction() const {
    return part<QAction>({"mnuViewHideCharCodes"});
}
QAction *MainWindowParts::hexDumpAction() const { return part<QAction>({"mnuViewHexDump"}); }
QAction *MainWindowParts::showSentDataAction() const {
    return part<QAction>({"mnuViewShowSentData"});
}
QAction *MainWindowParts::showTimesAction() const { return part<QAction>({"mnuViewShowTimes"}); }
QAction *MainWindowParts::showTelnetAction() const {
    return part<QAction>({"mnuViewShowTelnet"});
}
QAction *MainWindowParts::wrapLongLinesAction() const {
    return part<QAction>({"mnuViewWrapLongLines"});
}
QAction *MainWindowParts::socketInformationAction() const {
    return part<QAction>({"mnuViewSocketInformation"});
}
QAction *MainWindowParts::findAction() const { return part<QAction>({"mnuViewFind"}); }
QAction *MainWindowParts::findNextAction() const { return part<QAction>({"mnuViewFindNext"}); }
QAction *MainWindowParts::findPreviousAction() const {
    return part<QAction>({"mnuViewFindPrevious"});
}
QMenu *MainWindowParts::connectionMenu() const { return part<QMenu>({"mnuConnection"}); }
QAction *MainWindowParts::keepEarlierConnectionsAction() const {
    return part<QAction>({"mnuConnectionKeepEarlier"});
}
QMenu *MainWindowParts::keysMenu() const { return part<QMenu>({"mnuKeys"}); }
QMenu *MainWindowParts::helpMenu() const { return part<QMenu>({"mnuHelp"}); }
QAction *MainWindowParts::donateAction() const { return part<QAction>({"mnuHelpDonate"}); }
QAction *MainWindowParts::aboutAction() const { return part<QAction>({"mnuHelpAbout"}); }

QLabel *ServerWindowParts::listenPortLabel() const { return part<QLabel>({"lblServerPort"}); }
QLineEdit *ServerWindowParts::listenPortBox() const { return part<QLineEdit>({"txtServerPort"}); }
// The object name differs from the getter's: the button to apply the port is "cmdSave" in the
// window.
QPushButton *ServerWindowParts::applyButton() const { return part<QPushButton>({"cmdSave"}); }
QPushButton *ServerWindowParts::disconnectButton() const {
    return part<QPushButton>({"cmdDisconnect"});
}
QLabel *ServerWindowParts::notListeningLabel() const { return part<QLabel>({"lblNotListening"}); }

QAction *ClientWindowParts::reconnectAutomaticallyAction() const {
    return part<QAction>({"mnuConnectionReconnect"});
}
// The host parts carry "Server" in their object names, here and in hostBox.
QLabel *ClientWindowParts::hostLabel() const { return part<QLabel>({"lblServer"}); }
QLineEdit *ClientWindowParts::hostBox() const { return part<QLineEdit>({"txtServer"}); }
QLabel *ClientWindowParts::portLabel() const { return part<QLabel>({"lblPort"}); }
QLineEdit *ClientWindowParts::portBox() const { return part<QLineEdit>({"txtPort"}); }
QPushButton *ClientWindowParts::connectButton() const { return part<QPushButton>({"cmdConnect"}); }
QLabel *ClientWindowParts::failureLine() const { return part<QLabel>({"lblFailureReason"}); }
// The same object name as in ServerWindowParts; the two do not clash, as each search stays inside
// its own window.
QPushButton *ClientWindowParts::disconnectButton() const {
    return part<QPushButton>({"cmdDisconnect"});
}

// The static type of the argument picks the overload, so a window held as a MainWindow gives only
// the common getters. The result refers to the window and must not outlive it.
MainWindowParts partsOf(const MainWindow &window) { return MainWindowParts(window); }
ServerWindowParts partsOf(const ServerWindow &window) { return ServerWindowParts(window); }
ClientWindowParts partsOf(const ClientWindow &window) { return ClientWindowParts(window); }

} // namespace quay::test
