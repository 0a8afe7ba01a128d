// SPDX-License-Identifier: MIT
#pragma once

#include "core/conversation.h"
#include "core/text_files.h"
#include "mainwindow/conversation_display.h"
#include "widgets/shapes.h"

#include <QList>
#include <QMainWindow>
#include <QPointer>
#include <QSize>

#include <chrono>
#include <cstdint>
#include <memory>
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

class ConnectionMenu;
class DialogSave;
class EdgeAnchors;
class EnterPressesDefaultButton;
class FileSender;
class FindBox;
class MessagesCommands;
struct Pace;
class PacedWriter;
class RepeatedSendCommand;
class SaveAsDialog;
class SendFileCommand;
class SocketControl;
class SocketFeed;
class TrafficView;
class ViewOptions;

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

// The main window both programs share (frmMain): header band, traffic view, send line, menus,
// the connection watchdog's timer, view switching and sending. Its connection's traffic is a
// Conversation, which the window wires to the socket (SocketFeed) and the view
// (ConversationDisplay). The server and client windows add their header controls and
// connection logic.
class MainWindow : public QMainWindow {
    Q_OBJECT

public:
    static constexpr QRgb kDisplayTextColor = ConversationDisplay::kTextColor;
    static constexpr QRgb kMarkerColor = ConversationDisplay::kMarkerColor;
    static constexpr QRgb kSentTextColor = ConversationDisplay::kSentTextColor;
    static constexpr QRgb kLampRed = StatusLamp::kRed;
    static constexpr QRgb kLampGreen = StatusLamp::kGreen;

    ~MainWindow() override;

    // The start-up (startUp) is under way.
    bool isLoading() const { return loading_; }
    // The traffic of the window's connections, their events included, from the start until
    // Clear Window (or the next connection, when earlier connections are not kept).
    const Conversation &conversation() const { return conversation_; }
    Conversation &conversation() { return conversation_; }
    // A View switch is being shown, in slices between turns of the event loop.
    bool reRendering() const;

    SocketControl &socket() const { return *socket_; }
    QPushButton *defaultButton() const { return defaultButton_; }
    void setDefaultButton(QPushButton *button);
    // The watchdog ticks every second; tests make it tick sooner, to see its work sooner.
    void setWatchdogInterval(std::chrono::milliseconds interval);

    // Sending.
    void send();
    void sendWithCrLf();
    void sendTypedLine(LineEnd lineEnd); // Add: CR LF after the typed line
    // The typed text with its tags expanded; nothing when the expansion failed (logged).
    std::optional<std::string> expandSendLineTags(const std::string &typed);
    // A text holding a character that no byte stands for is refused with a message naming
    // where the text is ("The send line").
    bool refusesWideCharacters(const QString &typed, const QString &holder);
    // Sends a text not taken from the send line (a repeated send's) as Send does: tags expanded,
    // the line end added, the same pace and record, a failure handled as Send's. False when
    // nothing was sent.
    bool sendText(const std::string &typed, LineEnd lineEnd);
    // An earlier send is still going out: paced bytes wait for their turn, or a file is sent.
    bool sendUnderWay() const;
    // How every send is spread out in time: the send line's, repeated sends and Send File.
    void setSendPace(const Pace &pace);
    // Keys > Send Repeatedly...: whether a repeat runs, how far it has come, and its Stop.
    RepeatedSendCommand &repeatedSend() const { return *repeats_; }
    // Sends text typed with tags (a saved message) as the send line's text goes, leaving the send
    // line and its history as they are; nothing while the send buttons are off.
    void sendTaggedText(const QString &typed);
    // Hands bytes to the socket at the pace set, recorded as a send; a failure is handled as a
    // send's. Whether they went.
    bool sendBytes(const std::string &bytes);
    // What Enter and the second send button add after the line (CR LF at start).
    void setEnterLineEnding(std::string_view bytes) { enterLineEnding_ = bytes; }

    // The running file send of File > Send File..., if any.
    FileSender *fileSender() const;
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
    // Whether this news of the TLS layer gets an event line of its own (another line of the
    // program's may say it already).
    virtual bool recordsTlsNews(const QString &) const { return true; }

    void closeEvent(QCloseEvent *event) override;

    // Header band pieces both programs place.
    QLabel *addHeaderLabel(const QString &caption, const QString &name, QPoint place);
    QPushButton *addButton(const QString &caption, const QString &toolTip, const QString &name,
                           const QRect &place, QWidget *parent);
    // A control of the client area, placed for the window's opening size, keeps its distance from
    // these edges as the window is resized (from the left and top where none is named).
    void anchorInClientArea(QWidget *control, Qt::Edges edges);
    void setLampGreen(bool green);
    void setLampState(StatusLamp::State state);
    // A new connection or connection attempt: what the last connection left unsent or unread
    // is not the new one's. Unless Keep Earlier Connections is on, the view, the record and the
    // send history are emptied too; with it, the new connection's event line starts its section.
    void clearSession();
    // Something happened to the connection: into the record and the view (logged as procedure
    // when it cannot be recorded).
    void recordEvent(const ConnectionEvent &event, const char *procedure);
    // The event of the connection the socket has just made or accepted.
    ConnectionEvent connectedEvent() const;
    ConnectionMenu &connectionMenu() const { return *connectionMenu_; }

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
    void buildFrame(); // the traffic view, the send line and the send buttons
    void buildEnterKey();
    void buildMenus();
    // File > Save..., Save Raw Data..., Send File..., Export Capture..., Exit: the commands and
    // the traffic each reads.
    void buildFileMenu();
    void buildViewMenu();
    // What a send handed to the socket, into the conversation.
    void recordSend(std::string_view bytes);
    // Hands a send's bytes to the socket (through the pace) and into the record; throws when
    // the socket refuses them.
    void handToSocket(const std::string &bytes);
    // Keys > Send Repeatedly... and Send Pace...
    void addSendingCommands(QMenu &keysMenu);
    void noteSessionEndpoints();
    void addSocketInformationItem(); // View > Socket Information...
    void buildHelpMenu();
    void focusChanged(QWidget *old, QWidget *now);
    void setBusy(bool busy);
    // Connects the conversation to the socket and the view.
    void wireConversation();
    // Memory ran out taking an arrival in: the user is told what to do.
    void tellMemoryRanOut();

    // The window's other controls and its menus.
    TrafficView *trafficView = nullptr;
    QGroupBox *frame = nullptr;
    FilledShape *headerBand = nullptr;
    QLabel *socketInformationPicture = nullptr;
    EdgeAnchors *clientAreaAnchors_ = nullptr;
    QTimer *watchdogTimer = nullptr;
    SaveAsDialog *saveDialog = nullptr; // the Save As dialog's settings; owned by the window

    QMenu *fileMenu = nullptr;
    QAction *saveAction = nullptr;
    QAction *saveRawAction = nullptr;
    QAction *sendFileAction = nullptr;
    QAction *exportCaptureAction = nullptr;
    QAction *exitAction = nullptr;
    QMenu *viewMenu = nullptr;
    QAction *socketInformationAction = nullptr;
    QAction *findAction = nullptr;
    QAction *findNextAction = nullptr;
    QAction *findPreviousAction = nullptr;
    FindBox *findBox = nullptr; // View > Find...'s box; owned by the window
    QMenu *helpMenu = nullptr;
    QAction *donateAction = nullptr;
    QAction *aboutAction = nullptr;

    bool loading_ = false;
    SocketControl *socket_ = nullptr;
    QPushButton *defaultButton_ = nullptr;
    QList<QWidget *> focusOrder_;
    EnterPressesDefaultButton *enterKey_ = nullptr;
    DialogSave *saves_ = nullptr;          // File > Save..., Save Raw Data..., Export Capture...
    SendFileCommand *sendFile_ = nullptr; // File > Send File...
    PacedWriter *pacedWriter_ = nullptr;   // every send's way to the socket
    RepeatedSendCommand *repeats_ = nullptr;
    // Declared in this order so that the parts that follow the conversation go before it.
    Conversation conversation_;
    std::unique_ptr<SocketFeed> feed_;
    std::unique_ptr<ConversationDisplay> display_;
    ViewOptions *viewOptions_ = nullptr; // View > Clear Window and the options
    // The Messages menu, automatic replies and Enter's ending; they observe the conversation.
    std::unique_ptr<MessagesCommands> messages_;
    std::string enterLineEnding_ = "\r\n";
    ConnectionMenu *connectionMenu_ = nullptr;
};

} // namespace quay
