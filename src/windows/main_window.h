// SPDX-License-Identifier: MIT
#pragma once

#include "core/background_release.h"
#include "core/display_filters.h"
#include "core/pages_ahead.h"
#include "core/session_record.h"
#include "core/text_files.h"
#include "windows/shapes.h"

#include <QList>
#include <QMainWindow>
#include <QPointer>
#include <QSize>
#include <QTimer>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

class QAction;
class QComboBox;
class QGroupBox;
class QLabel;
class QMenu;
class QPushButton;
class QTimer;

namespace quay {

class EnterPressesDefaultButton;
class FileSender;
class FindBox;
class SaveAsDialog;
struct SaveCommand;
class SlicedSave;
class SocketControl;
class TrafficView;

// What differs between the two main windows' shared part.
struct MainWindowVariant {
    QString title;                            // program's name: caption, message-box titles, save name
    QString product;                          // product name of the build: the About box's title line
    QString socketName;                       // "sckListen" or "sckConnect"
    QString frameName;                        // "fraIncoming" or "fraData"
    QString viewMenuName;                     // "viewMenu" or "View"
    QString aboutCaption;                     // Help menu's About item
    const char *dataArrivalProcedure = "";    // logged when the arrival handler fails
    std::string moduleName;                   // "modQuaystand" or "modQuaydial"
    QSize aboutSize;                          // client area of the About box
};

// How far a re-render of the window's view has come (MainWindow::reRender).
struct ReRenderState {
    bool conversation = false;      // Show Sent Data or Show Times: the record in order
    SessionRecord::Iterator entry;  // the next record entry to show
    std::int64_t shown = 0;         // characters shown so far
    std::int64_t receivedShown = 0; // received bytes shown so far
    std::int64_t runEnd = 0;        // received bytes [receivedShown, runEnd) wait to be shown
    std::int64_t sentOffset = 0;    // in sentBytes, of the next send
    bool tailShown = false;         // the received bytes after the last entry
};

// The main window both programs share (frmMain): header band, traffic view, send line, menus,
// the connection watchdog's timer, the receive pipeline, view switching and sending. The server
// and client windows add their header controls and connection logic.
class MainWindow : public QMainWindow {
    Q_OBJECT

public:
    static constexpr QRgb kDisplayTextColor = 0xE0E0E0;
    static constexpr QRgb kMarkerColor = 0x808080;
    // Sent data under View > Show Sent Data: a light blue, 9.8:1 on the view's black.
    static constexpr QRgb kSentTextColor = 0x5FB8FF;
    static constexpr QRgb kLampRed = StatusLamp::kRed;
    static constexpr QRgb kLampGreen = StatusLamp::kGreen;

    ~MainWindow() override;

    bool loading = false;
    std::int32_t receiving = 0;
    // 64-bit: the display text of a few hundred megabytes of binary traffic passes 2^31 chars.
    std::int64_t shownLength = 0;
    // A View switch is being shown, in slices between turns of the event loop.
    bool reRendering() const { return reRender_.has_value(); }
    // The time a slice of a re-render may take before the event loop turns (a frame is 16 ms);
    // a slice does at least one step, whatever the time.
    std::int64_t reRenderSliceNanoseconds = 4'000'000;
    std::string receivedBytes;
    // Every arrival and send of the connection, from its start until Clear Window or the next.
    SessionRecord sessionRecord;
    // While View > Show Sent Data is on: the bytes of every send in the record, in order (what
    // the view's sent pieces are made from); empty while it is off.
    std::string sentBytes;

    SocketControl &socket() const { return *socket_; }
    QPushButton *defaultButton() const { return defaultButton_; }
    void setDefaultButton(QPushButton *button);

    // Receive pipeline and view.
    void receiveData();
    // Everything received, shown anew with the View options; the Hide Character Codes mark is
    // kept or toggled first.
    enum class CharCodesMark { Keep, Toggle };
    void reRender(CharCodesMark mark);
    // The View options arrivals are shown with now.
    DisplayFilters shownFilters() const;
    void clearWindow();
    void toggleHideAnsi();
    void toggleHideCharCodes();
    // View > Show Sent Data and Show Times: the whole conversation shown afresh from the record.
    void toggleShowSentData();
    void toggleShowTimes();

    // Sending.
    void send();
    void sendWithCrLf();
    void sendTypedLine(LineEnd lineEnd); // Add: CR LF after the typed line
    // The typed text with its tags expanded; nothing when the expansion failed (logged).
    std::optional<std::string> expandSendLineTags(const std::string &typed);

    // Keys menu: each appends its tag at the end of the send line.
    void appendEscapeTag();
    void appendCrTag();
    void appendLfTag();
    void appendCrLfTag();
    void appendArrowTag(int index);
    void appendControlCharTag(int index);
    void appendTelnetTag(int index);

    // File > Save...: the whole view's text into a file the user chooses.
    void saveWithDialog();
    void saveViewText();
    // File > Save Raw Data...: the bytes received since the last Clear Window, exactly.
    void saveRawData();
    // File > Send File...: a chosen file's bytes to the peer, streamed, with progress and cancel.
    void sendFileWithDialog();
    // The running file send, if any.
    FileSender *fileSender() const;
    // File > Export Capture...: the session record as a pcapng file.
    void exportCaptureWithDialog();
    void exitProgram();
    void showSocketInformation();
    void showAbout();
    void openDonatePage();

signals:
    // A View switch has ended, finished (the view shows all of its new text) or not (Clear
    // Window, a new connection, a failure).
    void reRenderEnded(bool finished);

protected:
    MainWindow(const MainWindowVariant &variant, QWidget *parent);

    // Connection logic of each program.
    virtual void watchdogTick() = 0;
    // A send failed with this description; each program reacts in its own way.
    virtual void sendFailed(const std::string &description) = 0;
    // The send line got the focus / its text changed.
    virtual void sendLineFocused();
    virtual void sendLineEdited() {}
    // Another widget of the window got the focus.
    virtual void focusEntered(QWidget *widget);

    void closeEvent(QCloseEvent *event) override;

    // Header band pieces both programs place.
    QLabel *addHeaderLabel(const QString &caption, const QString &name, QPoint place);
    QPushButton *addButton(const QString &caption, const QString &toolTip, const QString &name,
                           const QRect &place, QWidget *parent);
    void setLampGreen(bool green);
    void setLampState(StatusLamp::State state);
    // Each new connection starts with an empty view, raw buffer and send history.
    void clearSession();

    // The focus order (Tab key): the program's header controls, then the traffic view, the send
    // line and the two send buttons.
    void setFocusOrder(const QList<QWidget *> &headerControls);
    // Enter in this box presses the window's default button (the box's own Enter is not used).
    void pressDefaultOnEnterIn(QWidget *box);
    // The start-up both programs run once their window is built: loading flag, version text,
    // empty view state, View options cleared, the program's own steps (startConnectionFace),
    // lamp red, the focus on the first control of the focus order, loading flag cleared.
    void startUp();
    // The program's own start-up steps: its header fields, button states and socket.
    virtual void startConnectionFace() = 0;

    const MainWindowVariant variant_;

    // The controls the programs' header bands and connection logic use, named as the rest of
    // the system knows them. Tests find them by their object names (tests/support/window_parts.h).
    QWidget *clientArea = nullptr;
    StatusLamp *statusLamp = nullptr;
    QComboBox *sendLine = nullptr;
    QPushButton *sendButton = nullptr;
    QPushButton *sendCrLfButton = nullptr;

private:
    void buildClientArea();
    void buildMenus();
    void buildKeysMenu();
    void addFileSaveItem(); // File > Save... and Save Raw Data...
    // The Save As dialog, the write and the messages every save command shares.
    void saveThroughDialog(const SaveCommand &command);
    void addFileToolItems(); // File > Send File..., Export Capture...
    void addViewFindItems(); // View > Find..., Find Next, Find Previous
    // The session record's steps: what arrived at offset of receivedBytes, what a send put out.
    void recordArrival(std::int64_t offset, std::size_t length, std::int64_t timeMicros);
    void recordSend(std::string_view bytes);
    // What the view shows of an arrival or a send with the View options, added at its end;
    // each returns the characters added.
    std::int64_t showArrival(std::int64_t offset, std::int64_t length, std::int64_t timeMicros);
    std::int64_t showSend(std::int64_t sentOffset, std::int64_t length, std::int64_t timeMicros);
    std::int64_t showTimeStamp(std::int64_t timeMicros);
    // Bytes that went out at timeMicros: while Show Sent Data is on they join sentBytes and
    // the view.
    void showSentLive(std::string_view bytes, std::int64_t timeMicros);
    // A re-render is made in slices between turns of the event loop (see reRender).
    void startReRender();
    // Shows more of the re-render until it is done or a slice's time is up; whether it is done.
    bool continueReRender();
    void finishReRender();
    // Ends a re-render under way, finished or not: the view shows again, reading goes on.
    void endReRender(bool finished = false);
    void noteSessionEndpoints();
    void endFileSend(); // the connection a file send was for has ended
    void addSocketInformationItem(); // View > Socket Information...
    void buildHelpMenu();
    void focusChanged(QWidget *old, QWidget *now);
    void setBusy(bool busy);
    // Appends what arrived to bytes; throws std::bad_alloc, nothing fetched, without room.
    void fetchInto(std::string &bytes);
    // The most one arrival takes in: one turn of the event loop reads and indexes this much at
    // most during a flood, a few milliseconds' work.
    static constexpr std::size_t kArrivalBytes = 1024 * 1024;
    void holdBack(); // memory ran out taking an arrival in
    void readOn();                    // after Clear Window: memory is back

    // The window's other controls and its menus.
    TrafficView *trafficView = nullptr;
    QGroupBox *frame = nullptr;
    FilledShape *headerBand = nullptr;
    QLabel *socketInformationPicture = nullptr;
    QTimer *watchdogTimer = nullptr;
    SaveAsDialog *saveDialog = nullptr; // the Save As dialog's settings; owned by the window

    QMenu *fileMenu = nullptr;
    QAction *saveAction = nullptr;
    QAction *saveRawAction = nullptr;
    QAction *sendFileAction = nullptr;
    QAction *exportCaptureAction = nullptr;
    QAction *exitAction = nullptr;
    QMenu *viewMenu = nullptr;
    QAction *clearWindowAction = nullptr;
    QAction *hideAnsiAction = nullptr;
    QAction *hideCharCodesAction = nullptr;
    QAction *hexDumpAction = nullptr;
    QAction *showSentDataAction = nullptr;
    QAction *showTimesAction = nullptr;
    QAction *socketInformationAction = nullptr;
    QAction *findAction = nullptr;
    QAction *findNextAction = nullptr;
    QAction *findPreviousAction = nullptr;
    FindBox *findBox = nullptr; // View > Find...'s box; owned by the window
    QMenu *keysMenu = nullptr;
    QMenu *helpMenu = nullptr;
    QAction *donateAction = nullptr;
    QAction *aboutAction = nullptr;

    SocketControl *socket_ = nullptr;
    QPushButton *defaultButton_ = nullptr;
    QList<QWidget *> focusOrder_;
    EnterPressesDefaultButton *enterKey_ = nullptr;
    QPointer<FileSender> fileSender_;
    QPointer<SlicedSave> slicedSave_; // the save being written, if any
    // Memory ran out: the socket reads nothing until Clear Window, and the chunk fetched but not
    // taken in waits here, in room kept for one arrival (holding it back needs no memory).
    bool readingPaused_ = false;
    std::string heldBack_;
    PagesAhead pagesAhead_; // for receivedBytes
    BackgroundRelease releases_; // frees the buffers Clear Window lets go of
    // The re-render under way, and the timer that runs its next slice.
    std::optional<ReRenderState> reRender_;
    QTimer reRenderSlices_;
};

} // namespace quay
