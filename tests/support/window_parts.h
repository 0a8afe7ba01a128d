// SPDX-License-Identifier: MIT
#pragma once

// The controls, menus and timers of a main window, found by their object names, for tests and
// benchmarks. The window keeps them to itself; whatever class of it creates a part, the part
// keeps the name the rest of the system knows it by.
//
//   partsOf(*window).sendLine()->setEditText("hello");
//   partsOf(*window).hexDumpAction()->trigger();
//   ASSERT_TRUE(click(partsOf(*window).applyButton())); // a ServerWindow's own part
//
// Every getter returns the one part of that type and name, never null. A name no part of the
// window has, or more than one has, throws std::logic_error naming it: the test fails there.

#include <QStringList>

class QAction;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QMenu;
class QMetaObject;
class QObject;
class QPushButton;
class QTimer;
class QWidget;

namespace quay {
class ClientWindow;
class FilledShape;
class FindBox;
class MainWindow;
class SaveAsDialog;
class ServerWindow;
class StatusLamp;
class TrafficView;
} // namespace quay

namespace quay::test {

// The one descendant of owner of the type meta describes with one of names; throws otherwise.
QObject *findPart(const QObject &owner, const QMetaObject &meta, const QStringList &names);

// The parts both main windows have.
class MainWindowParts {
public:
    explicit MainWindowParts(const QObject &window) : window_(window) {}

    TrafficView *trafficView() const;
    QComboBox *sendLine() const;
    QPushButton *sendButton() const;
    QPushButton *sendCrLfButton() const;
    QGroupBox *frame() const; // around the traffic view and the send line
    QWidget *clientArea() const;
    FilledShape *headerBand() const;
    StatusLamp *statusLamp() const;
    QLabel *socketInformationPicture() const;
    QTimer *watchdogTimer() const;
    SaveAsDialog *saveDialog() const; // the Save As dialog's settings
    FindBox *findBox() const;

    QMenu *fileMenu() const;
    QAction *saveAction() const;
    QAction *saveRawAction() const;
    QAction *sendFileAction() const;
    QAction *exportCaptureAction() const;
    QAction *exitAction() const;
    QMenu *viewMenu() const;
    QAction *clearWindowAction() const;
    QAction *hideAnsiAction() const;
    QAction *hideCharCodesAction() const;
    QAction *hexDumpAction() const;
    QAction *showSentDataAction() const;
    QAction *showTimesAction() const;
    QAction *showTelnetAction() const;
    QAction *wrapLongLinesAction() const;
    QAction *socketInformationAction() const;
    QAction *findAction() const;
    QAction *findNextAction() const;
    QAction *findPreviousAction() const;
    QMenu *connectionMenu() const;
    QAction *keepEarlierConnectionsAction() const;
    QMenu *keysMenu() const;
    QMenu *helpMenu() const;
    QAction *donateAction() const;
    QAction *aboutAction() const;

protected:
    template <typename T>
    T *part(const QStringList &names) const;

private:
    const QObject &window_;
};

// Quaystand's header band.
class ServerWindowParts : public MainWindowParts {
public:
    using MainWindowParts::MainWindowParts;

    QLabel *listenPortLabel() const;
    QLineEdit *listenPortBox() const;
    QPushButton *applyButton() const;
    QPushButton *disconnectButton() const;
    QLabel *notListeningLabel() const; // shown while nothing listens
};

// Quaydial's header band.
class ClientWindowParts : public MainWindowParts {
public:
    using MainWindowParts::MainWindowParts;

    QLabel *hostLabel() const;
    QLineEdit *hostBox() const;
    QLabel *portLabel() const;
    QLineEdit *portBox() const;
    QPushButton *connectButton() const;
    QPushButton *disconnectButton() const;
    QLabel *failureLine() const; // why the latest attempt failed, while that stands
    QAction *reconnectAutomaticallyAction() const;
};

MainWindowParts partsOf(const MainWindow &window);
ServerWindowParts partsOf(const ServerWindow &window);
ClientWindowParts partsOf(const ClientWindow &window);

} // namespace quay::test
