// SPDX-License-Identifier: MIT
#include "mainwindow/main_window.h"

#include "app/trap.h"
#include "app/version_rule.h"
#include "dialogs/about_dialog.h"
#include "dialogs/open_address.h"
#include "dialogs/socket_information_dialog.h"
#include "mainwindow/close_sending_side.h"
#include "mainwindow/connection_menu.h"
#include "mainwindow/control_char_tags.h"
#include "mainwindow/dialog_save.h"
#include "mainwindow/export_capture.h"
#include "mainwindow/find_commands.h"
#include "mainwindow/keys_menu.h"
#include "mainwindow/log_to_file_command.h"
#include "mainwindow/messages_commands.h"
#include "mainwindow/pace_command.h"
#include "mainwindow/paced_writer.h"
#include "mainwindow/repeated_send_command.h"
#include "mainwindow/save_window_text.h"
#include "mainwindow/send_file_command.h"
#include "mainwindow/socket_feed.h"
#include "mainwindow/view_options.h"
#include "network/socket_control.h"
#include "view/traffic_view.h"
#include "widgets/alt_keys_type_nothing.h"
#include "widgets/check_items_accessible.h"
#include "widgets/command_button.h"
#include "widgets/edge_anchors.h"
#include "widgets/enter_key.h"
#include "widgets/fonts.h"
#include "widgets/frame_placement.h"
#include "widgets/history_keys.h"
#include "widgets/icons.h"
#include "widgets/picture_label.h"
#include "widgets/shapes.h"
#include "widgets/typing_into_send_line.h"

#include "build_settings.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QTimer>
#include <QWindow>

#include <limits>

namespace quay {

namespace {

constexpr QSize kClientAreaSize(600, 448);
constexpr QColor kHeaderFill(58, 110, 165);

} // namespace

MainWindow::MainWindow(const MainWindowVariant &variant, QWidget *parent)
    : QMainWindow(parent), variant_(variant) {
    setObjectName(QStringLiteral("frmMain"));
    setWindowTitle(variant_.title);
    setWindowIcon(drawnWindowIcon());
    setFont(controlFont());

    socket_ = new SocketControl(this);
    socket_->setObjectName(variant_.socketName);
    pacedWriter_ = new PacedWriter(
        *socket_, [this](std::string_view bytes) { recordSend(bytes); },
        [this](const std::string &description) { sendFailed(description); },
        [this] { return fileSender() != nullptr; }, this);

    buildClientArea();
    // Before the menus: the View options act on the conversation's display.
    wireConversation();
    buildMenus();

    watchdogTimer = new QTimer(this);
    watchdogTimer->setObjectName(QStringLiteral("Timer1"));
    watchdogTimer->setInterval(1000);
    connect(watchdogTimer, &QTimer::timeout, this, [this] { watchdogTick(); });
    watchdogTimer->start();

    connect(qApp, &QApplication::focusChanged, this, &MainWindow::focusChanged);
    buildEnterKey();

    // The layout's size is where the window opens and the least it can be; the menu bar sits
    // above the client area. Nothing of a former size is kept.
    setWindowFlags(windowFlags() | Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint
                   | Qt::WindowCloseButtonHint);
    resize(kClientAreaSize.width(), kClientAreaSize.height() + menuBar()->sizeHint().height());
    // The Find box's placement has made the native window already, at the default size; a hidden
    // widget's new size would reach it only as it is shown, in a race with the window manager,
    // which may then keep the default size.
    if (QWindow *handle = windowHandle())
        handle->resize(size());
    centreFrameOnScreen(this);
}

MainWindow::~MainWindow() {
    // QApplication::focusChanged still fires while the QWidget base is being destroyed.
    disconnect(qApp, nullptr, this, nullptr);
}

// Enter in the traffic view and the send line presses the default button.
void MainWindow::buildEnterKey() {
    enterKey_ = new EnterPressesDefaultButton(
        [this] {
            if (!defaultButton_ || !defaultButton_->isVisible() || !defaultButton_->isEnabled())
                return false;
            defaultButton_->click();
            return true;
        },
        this);
    pressDefaultOnEnterIn(trafficView);
    pressDefaultOnEnterIn(sendLine);
}

void MainWindow::buildClientArea() {
    clientArea = new QWidget(this);
    clientArea->setObjectName(QStringLiteral("clientArea"));
    clientArea->setMinimumSize(kClientAreaSize);
    setCentralWidget(clientArea);
    // As the window grows, the view grows with it; the header band's controls keep their
    // distances from the edges they belong to, the send line and its buttons stay at the bottom.
    clientAreaAnchors_ = new EdgeAnchors(*clientArea, kClientAreaSize);

    headerBand = new FilledShape(FilledShape::Kind::Rectangle, kHeaderFill, clientArea);
    headerBand->setObjectName(QStringLiteral("shpHeader"));
    headerBand->setGeometry(0, 0, 601, 41);
    headerBand->lower();
    anchorInClientArea(headerBand, Qt::LeftEdge | Qt::RightEdge);

    auto *picture = new PictureLabel(&socketInformationPixmap, clientArea);
    picture->setObjectName(QStringLiteral("imgSocketInformation"));
    picture->setGeometry(464, 12, 16, 16);
    picture->setAccessibleName(QStringLiteral("Socket Information"));
    picture->setAccessibleDescription(
        QStringLiteral("Double-click, or View > Socket Information, to show the socket information."));
    connect(picture, &PictureLabel::activated, this, [this] { showSocketInformation(); });
    socketInformationPicture = picture;
    anchorInClientArea(picture, Qt::RightEdge);

    statusLamp = new StatusLamp(clientArea);
    statusLamp->setObjectName(QStringLiteral("shpStatus"));
    statusLamp->setGeometry(572, 10, 17, 17);
    anchorInClientArea(statusLamp, Qt::RightEdge);

    frame = new QGroupBox(clientArea);
    frame->setObjectName(variant_.frameName);
    frame->setGeometry(8, 48, 585, 393);
    anchorInClientArea(frame, Qt::LeftEdge | Qt::TopEdge | Qt::RightEdge | Qt::BottomEdge);
    buildFrame();
}

void MainWindow::buildFrame() {
    auto *frameAnchors = new EdgeAnchors(*frame, frame->size());

    trafficView = new TrafficView(frame);
    trafficView->setObjectName(QStringLiteral("txtData"));
    trafficView->setGeometry(8, 16, 569, 337);
    trafficView->setDefaultTextColor(kDisplayTextColor);
    trafficView->setFont(fixedPitchFont(trafficView->font()));
    frameAnchors->anchor(trafficView, Qt::LeftEdge | Qt::TopEdge | Qt::RightEdge | Qt::BottomEdge);

    sendLine = new QComboBox(frame);
    sendLine->setObjectName(QStringLiteral("cmbSend"));
    sendLine->setGeometry(8, 362, 409, 21);
    frameAnchors->anchor(sendLine, Qt::LeftEdge | Qt::RightEdge | Qt::BottomEdge);
    sendLine->setEditable(true);
    // The line goes out as typed: the history comes back only when picked from the list, never
    // by completion.
    sendLine->setCompleter(nullptr);
    // The history is kept by sendTypedLine, newest first; Enter must not add entries of its own.
    sendLine->setInsertPolicy(QComboBox::NoInsert);
    sendLine->setDuplicatesEnabled(true);
    // A line has no length limit (a line edit's own stops at 32767 characters, silently).
    sendLine->lineEdit()->setMaxLength(std::numeric_limits<int>::max());
    sendLine->setToolTip(QStringLiteral("Enter input."));
    sendLine->lineEdit()->setObjectName(QStringLiteral("cmbSendText"));
    // No label names the send line: its tool tip does, for the box and the text in it.
    sendLine->setAccessibleName(sendLine->toolTip());
    sendLine->lineEdit()->setAccessibleName(sendLine->toolTip());
    connect(sendLine, &QComboBox::editTextChanged, this, [this] { sendLineEdited(); });
    sendLine->setValidator(new ControlCharsAsTags(sendLine));
    new HistoryKeys(sendLine);
    new AltKeysTypeNothing(sendLine);
    new TypingIntoSendLine(trafficView, sendLine);

    sendButton = addButton(QStringLiteral("Send"), QStringLiteral("Send text."),
                        QStringLiteral("cmdSend"), QRect(424, 360, 73, 23), frame);
    connect(sendButton, &QPushButton::clicked, this, [this] { send(); });
    frameAnchors->anchor(sendButton, Qt::RightEdge | Qt::BottomEdge);

    sendCrLfButton = addButton(QStringLiteral("Send + CRLF"),
                            QStringLiteral("Send text with carriage return and line feed."),
                            QStringLiteral("cmdSendCRLF"), QRect(504, 360, 73, 23), frame);
    connect(sendCrLfButton, &QPushButton::clicked, this, [this] { sendWithCrLf(); });
    frameAnchors->anchor(sendCrLfButton, Qt::RightEdge | Qt::BottomEdge);
}

void MainWindow::buildMenus() {
    buildFileMenu();
    buildViewMenu();
    connectionMenu_ = new ConnectionMenu(*menuBar());
    new CloseSendingSideCommand(
        *connectionMenu_, *socket_,
        [this](const ConnectionEvent &event) { recordEvent(event, "sckSendingSide_Close"); }, *this);
    auto *keys = new KeysMenu(*menuBar(), *sendLine, *this);
    addSendingCommands(*keys->menu());
    messages_ = std::make_unique<MessagesCommands>(
        MessagesCommands::Parts{*menuBar(), *fileMenu, *keys->menu(), *sendLine, *sendCrLfButton},
        conversation_, *socket_, *this, variant_.title);
    buildHelpMenu();
}

void MainWindow::addSendingCommands(QMenu &keysMenu) {
    keysMenu.addSeparator()->setObjectName(QStringLiteral("mnuKeysSeperator1"));
    repeats_ = new RepeatedSendCommand(keysMenu, *sendLine, *clientArea, *this);
    // Beside the right-hand group of the header band.
    anchorInClientArea(repeats_->runningLabel(), Qt::RightEdge);
    anchorInClientArea(repeats_->stopButton(), Qt::RightEdge);
    new PaceCommand(keysMenu, [this](const Pace &pace) { setSendPace(pace); }, *this);
}

bool MainWindow::sendUnderWay() const {
    return pacedWriter_->waitingBytes() > 0 || fileSender() != nullptr;
}

void MainWindow::setSendPace(const Pace &pace) {
    pacedWriter_->setPace(pace);
    sendFile_->setPace(pace);
}

// The commands read the connection's traffic through the references given here, and write a
// sent file into it through the functions given here: the one place they meet the window's
// traffic state.
void MainWindow::buildFileMenu() {
    fileMenu = menuBar()->addMenu(QStringLiteral("&File"));
    fileMenu->setObjectName(QStringLiteral("mnuFile"));
    exposeCheckItems(fileMenu); // Log to File... is a check item
    saves_ = new DialogSave(*this, *socket_, *trafficView, variant_.title, variant_.moduleName,
                            [this] { return reRendering(); });
    saveDialog = &saves_->dialog();
    connect(this, &MainWindow::reRenderEnded, saves_, &DialogSave::viewShownAnew);
    const auto *saveCommands =
        new SaveCommands(*fileMenu, *saves_, *trafficView, conversation_.receivedStore(),
                         variant_.title);
    saveAction = saveCommands->saveAction();
    saveRawAction = saveCommands->saveRawAction();
    sendFile_ = new SendFileCommand(
        *fileMenu, *socket_,
        {.addSentFile =
             [this](const std::string &path) { return conversation_.addSentFile(path); },
         .queueSentPiece =
             [this](std::uint32_t source, std::uint64_t offset, std::string_view bytes) {
                 noteSessionEndpoints();
                 conversation_.queueSentFilePiece(source, offset, bytes);
             }},
        *this);
    sendFileAction = sendFile_->action();
    exportCaptureAction =
        (new ExportCaptureCommand(*fileMenu, *saves_,
                                  {.record = conversation_.record(),
                                   .receivedBytes = conversation_.receivedStore(),
                                   .sentBytes = conversation_.sentStore(),
                                   .noteEndpoints = [this] { noteSessionEndpoints(); }},
                                  variant_.title, *this))
            ->action();
    new LogToFileCommand(*fileMenu, *saves_, conversation_, [this] { return viewOptions_->shown(); },
                         {*this, *clientArea, variant_.title, variant_.moduleName});
    fileMenu->addSeparator()->setObjectName(QStringLiteral("mnuFileSeperator0"));
    exitAction = fileMenu->addAction(QStringLiteral("E&xit"), this, [this] { exitProgram(); });
    exitAction->setObjectName(QStringLiteral("mnuFileExit"));
    exitAction->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q));
}

void MainWindow::buildViewMenu() {
    // Made here rather than by the menu bar, so that its options reach assistive technology as
    // check items from the first question on.
    viewMenu = new QMenu(QStringLiteral("&View"), menuBar());
    viewMenu->setObjectName(variant_.viewMenuName);
    exposeCheckItems(viewMenu);
    menuBar()->addMenu(viewMenu);
    viewOptions_ = new ViewOptions(*viewMenu, conversation_, *display_, *trafficView,
                                   variant_.title, *this);
    addSocketInformationItem();
    const auto *find = new FindCommands(*viewMenu, *trafficView, *this);
    findBox = find->box();
    findAction = find->findAction();
    findNextAction = find->findNextAction();
    findPreviousAction = find->findPreviousAction();
}

void MainWindow::addSocketInformationItem() {
    // The keyboard's way to what a double-click on the header band's picture shows. Its access
    // letter is free in the View menu; the Keys menu's shortcuts keep theirs.
    viewMenu->addSeparator()->setObjectName(QStringLiteral("mnuViewSeperator1"));
    socketInformationAction = viewMenu->addAction(QStringLiteral("Socket &Information..."), this,
                                                  [this] { showSocketInformation(); });
    socketInformationAction->setObjectName(QStringLiteral("mnuViewSocketInformation"));
}

void MainWindow::buildHelpMenu() {
    helpMenu = menuBar()->addMenu(QStringLiteral("&Help"));
    helpMenu->setObjectName(QStringLiteral("mnuHelp"));
    donateAction =
        helpMenu->addAction(QStringLiteral("&Donate"), this, [this] { openDonatePage(); });
    donateAction->setObjectName(QStringLiteral("mnuHelpDonate"));
    aboutAction =
        helpMenu->addAction(variant_.aboutCaption, this, [this] { showAbout(); });
    aboutAction->setObjectName(QStringLiteral("mnuHelpAbout"));
    aboutAction->setShortcut(QKeySequence(Qt::Key_F1));
}

void MainWindow::showSocketInformation() {
    SocketInformationDialog dialog(socket(), this);
    dialog.exec();
}

void MainWindow::showAbout() {
    AboutDialog box(variant_.title, variant_.product, variant_.aboutSize, this);
    box.exec();
}

void MainWindow::openDonatePage() {
    trap(this, "mnuHelpDonate_Click",
         [] { openWebAddress(QString::fromLatin1(settings::kDonatePage)); });
}

FileSender *MainWindow::fileSender() const { return sendFile_->sender(); }

QPushButton *MainWindow::addButton(const QString &caption, const QString &toolTip,
                                   const QString &name, const QRect &place, QWidget *parent) {
    auto *button = new CommandButton(caption, parent);
    button->setObjectName(name);
    button->setGeometry(place);
    button->setToolTip(toolTip);
    return button;
}

void MainWindow::anchorInClientArea(QWidget *control, Qt::Edges edges) {
    clientAreaAnchors_->anchor(control, edges);
}

// White text on the header band, sized to its text.
QLabel *MainWindow::addHeaderLabel(const QString &caption, const QString &name, QPoint place) {
    auto *label = new QLabel(caption, clientArea);
    label->setObjectName(name);
    label->move(place);
    QPalette white = label->palette();
    white.setColor(QPalette::WindowText, Qt::white);
    label->setPalette(white);
    label->adjustSize();
    return label;
}

void MainWindow::setLampGreen(bool green) {
    setLampState(green ? StatusLamp::State::Connected : StatusLamp::State::NotConnected);
}

void MainWindow::setLampState(StatusLamp::State state) { statusLamp->setState(state); }

void MainWindow::clearSession() {
    // A file send belongs to the connection that has ended; the new one gets none of it, nor
    // anything else the last one had not taken: that was never sent.
    sendFile_->connectionEnded();
    repeats_->stop();
    pacedWriter_->dropWaiting();
    conversation_.dropQueued();
    feed_->forgetHeldBytes();
    messages_->connectionStarted();
    if (connectionMenu_->keepsEarlierConnections())
        return;
    conversation_.clear();
    sendLine->clear();
    sendLine->clearEditText();
}

void MainWindow::pressDefaultOnEnterIn(QWidget *box) { enterKey_->pressDefaultFrom(box); }

void MainWindow::setFocusOrder(const QList<QWidget *> &headerControls) {
    focusOrder_ = headerControls;
    focusOrder_ << trafficView << sendLine << sendButton << sendCrLfButton;
    // Qt 6.4 has only the pairwise setTabOrder.
    for (qsizetype i = 1; i < focusOrder_.size(); ++i)
        setTabOrder(focusOrder_[i - 1], focusOrder_[i]);
}

void MainWindow::startUp() {
    loading_ = true;
    setAppVersion();
    conversation_.clear();
    viewOptions_->clear();
    connectionMenu_->reset();
    // Red before the program's own steps, which may give the lamp a look of their own (a server
    // that cannot listen).
    setLampGreen(false);
    startConnectionFace();
    // The window opens with the focus where a user starts: the first control of the focus order
    // that can take it, so that typing and Enter work at once.
    for (QWidget *control : focusOrder_) {
        if (control->isEnabled() && !control->isHidden()) {
            control->setFocus(Qt::OtherFocusReason);
            break;
        }
    }
    loading_ = false;
}

void MainWindow::exitProgram() { close(); }

void MainWindow::closeEvent(QCloseEvent *event) {
    // A save under way stops, leaving the file it would replace as it was.
    saves_->cancel();
    socket_->close();
    event->accept();
}

void MainWindow::setWatchdogInterval(std::chrono::milliseconds interval) {
    watchdogTimer->setInterval(interval);
}

void MainWindow::setDefaultButton(QPushButton *button) {
    if (defaultButton_ == button)
        return;
    if (defaultButton_)
        defaultButton_->setDefault(false);
    defaultButton_ = button;
    if (defaultButton_)
        defaultButton_->setDefault(true);
}

void MainWindow::focusChanged(QWidget *, QWidget *now) {
    // Whether the default button takes Enter depends on where the focus is: its border follows.
    if (defaultButton_)
        defaultButton_->update();
    if (now == nullptr || now->window() != this)
        return;
    if (now == sendLine || now == sendLine->lineEdit())
        sendLineFocused();
    else
        focusEntered(now);
}

void MainWindow::sendLineFocused() { setDefaultButton(sendCrLfButton); }

void MainWindow::focusEntered(QWidget *) {}

void MainWindow::setBusy(bool busy) {
    if (busy)
        setCursor(Qt::WaitCursor);
    else
        unsetCursor();
}

} // namespace quay
