#include "windows/main_window.h"

#include "platform/socket_control.h"
#include "platform/traffic_view.h"
#include "windows/command_button.h"
#include "windows/frame_placement.h"
#include "windows/enter_key.h"
#include "windows/fonts.h"
#include "windows/icons.h"
#include "windows/picture_label.h"
#include "windows/shapes.h"
#include "windows/version_rule.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QPushButton>
#include <QTimer>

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
    setWindowIcon(WindowIcon());
    setFont(ControlFont());

    socket_ = new SocketControl(this);
    socket_->setObjectName(variant_.socketName);
    socket_->setReadBufferSize(64 * 1024); // one arrival's work stays small during a flood
    connect(socket_, &SocketControl::dataArrival, this, [this] { DataArrival(); });

    buildClientArea();
    buildMenus();

    Timer1 = new QTimer(this);
    Timer1->setObjectName(QStringLiteral("Timer1"));
    Timer1->setInterval(1000);
    connect(Timer1, &QTimer::timeout, this, [this] { Timer1_Timer(); });
    Timer1->start();

    connect(qApp, &QApplication::focusChanged, this, &MainWindow::focusChanged);
    new EnterPressesDefaultButton(
        [this] {
            if (!defaultButton_ || !defaultButton_->isVisible() || !defaultButton_->isEnabled())
                return false;
            defaultButton_->click();
            return true;
        },
        this);

    // Fixed border: the client area keeps its size; the menu bar sits above it.
    setWindowFlags((windowFlags() | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowMinimizeButtonHint
                    | Qt::WindowCloseButtonHint)
                   & ~Qt::WindowMaximizeButtonHint);
    setFixedSize(kClientAreaSize.width(), kClientAreaSize.height() + menuBar()->sizeHint().height());
    CentreFrameOnScreen(this);
}

MainWindow::~MainWindow() {
    // QApplication::focusChanged still fires while the QWidget base is being destroyed.
    disconnect(qApp, nullptr, this, nullptr);
}

void MainWindow::buildClientArea() {
    clientArea = new QWidget(this);
    clientArea->setObjectName(QStringLiteral("clientArea"));
    clientArea->setFixedSize(kClientAreaSize);
    setCentralWidget(clientArea);

    shpHeader = new FilledShape(FilledShape::Kind::Rectangle, kHeaderFill, clientArea);
    shpHeader->setObjectName(QStringLiteral("shpHeader"));
    shpHeader->setGeometry(0, 0, 601, 41);
    shpHeader->lower();

    imgSocketInformation = new PictureLabel(&SocketInformationPicture, clientArea);
    imgSocketInformation->setObjectName(QStringLiteral("imgSocketInformation"));
    imgSocketInformation->setGeometry(464, 12, 16, 16);
    imgSocketInformation->installEventFilter(this);
    imgSocketInformation->setAccessibleName(QStringLiteral("Socket Information"));
    imgSocketInformation->setAccessibleDescription(
        QStringLiteral("Double-click to show the socket information."));

    shpStatus = new FilledShape(FilledShape::Kind::Circle, QColor::fromRgb(kLampRed), clientArea);
    shpStatus->setObjectName(QStringLiteral("shpStatus"));
    shpStatus->setGeometry(572, 10, 17, 17);

    frame = new QGroupBox(clientArea);
    frame->setObjectName(variant_.frameName);
    frame->setGeometry(8, 48, 585, 393);

    txtData = new TrafficView(frame);
    txtData->setObjectName(QStringLiteral("txtData"));
    txtData->setGeometry(8, 16, 569, 337);
    txtData->setDefaultTextColor(kDisplayTextColor);
    txtData->setReceivedBytes(&strRawData);

    cmbSend = new QComboBox(frame);
    cmbSend->setObjectName(QStringLiteral("cmbSend"));
    cmbSend->setGeometry(8, 362, 409, 21);
    cmbSend->setEditable(true);
    // The line goes out as typed: the history comes back only when picked from the list, never
    // by completion.
    cmbSend->setCompleter(nullptr);
    // The history is kept by SendChars, newest first; Enter must not add entries of its own.
    cmbSend->setInsertPolicy(QComboBox::NoInsert);
    cmbSend->setDuplicatesEnabled(true);
    // A line has no length limit (a line edit's own stops at 32767 characters, silently).
    cmbSend->lineEdit()->setMaxLength(std::numeric_limits<int>::max());
    cmbSend->setToolTip(QStringLiteral("Enter input."));
    cmbSend->lineEdit()->setObjectName(QStringLiteral("cmbSendText"));
    // No label names the send line: its tool tip does, for the box and the text in it.
    cmbSend->setAccessibleName(cmbSend->toolTip());
    cmbSend->lineEdit()->setAccessibleName(cmbSend->toolTip());
    connect(cmbSend, &QComboBox::editTextChanged, this, [this] { cmbSend_Change(); });

    cmdSend = addButton(QStringLiteral("Send"), QStringLiteral("Send text."),
                        QStringLiteral("cmdSend"), QRect(424, 360, 73, 23), frame);
    connect(cmdSend, &QPushButton::clicked, this, [this] { cmdSend_Click(); });

    cmdSendCRLF = addButton(QStringLiteral("Send + CRLF"),
                            QStringLiteral("Send text with carriage return and line feed."),
                            QStringLiteral("cmdSendCRLF"), QRect(504, 360, 73, 23), frame);
    connect(cmdSendCRLF, &QPushButton::clicked, this, [this] { cmdSendCRLF_Click(); });
}

void MainWindow::buildMenus() {
    mnuFile = menuBar()->addMenu(QStringLiteral("&File"));
    mnuFile->setObjectName(QStringLiteral("mnuFile"));
    addFileSaveItem();
    mnuFile->addSeparator()->setObjectName(QStringLiteral("mnuFileSeperator0"));
    mnuFileExit = mnuFile->addAction(QStringLiteral("E&xit"), this, [this] { mnuFileExit_Click(); });
    mnuFileExit->setObjectName(QStringLiteral("mnuFileExit"));

    mnuView = menuBar()->addMenu(QStringLiteral("&View"));
    mnuView->setObjectName(variant_.viewMenuName);
    mnuViewClearWindow = mnuView->addAction(QStringLiteral("&Clear Window"), this,
                                            [this] { mnuViewClearWindow_Click(); });
    mnuViewClearWindow->setObjectName(QStringLiteral("mnuViewClearWindow"));
    mnuView->addSeparator()->setObjectName(QStringLiteral("mnuViewSeperator0"));
    // The check marks are the only record of the two options; the handlers toggle them.
    mnuViewHideAnsi = mnuView->addAction(QStringLiteral("Hide &ANSI Codes"));
    mnuViewHideAnsi->setObjectName(QStringLiteral("mnuViewHideAnsi"));
    mnuViewHideAnsi->setCheckable(true);
    connect(mnuViewHideAnsi, &QAction::triggered, this, [this](bool checked) {
        // QAction has already flipped the mark; put it back so that the handler does the toggling.
        mnuViewHideAnsi->setChecked(!checked);
        mnuViewHideAnsi_Click();
    });
    mnuViewHideCharCodes = mnuView->addAction(QStringLiteral("Hide &Character Codes"));
    mnuViewHideCharCodes->setObjectName(QStringLiteral("mnuViewHideCharCodes"));
    mnuViewHideCharCodes->setCheckable(true);
    connect(mnuViewHideCharCodes, &QAction::triggered, this, [this](bool checked) {
        mnuViewHideCharCodes->setChecked(!checked);
        mnuViewHideCharCodes_Click();
    });

    buildKeysMenu();
    buildHelpMenu();
}

QPushButton *MainWindow::addButton(const QString &caption, const QString &toolTip,
                                   const QString &name, const QRect &place, QWidget *parent) {
    auto *button = new CommandButton(caption, parent);
    button->setObjectName(name);
    button->setGeometry(place);
    button->setToolTip(toolTip);
    return button;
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
    shpStatus->setFillColor(QColor::fromRgb(green ? kLampGreen : kLampRed));
    // The colour says nothing to a screen reader or to a colour-blind user: the words do.
    const QString state = green ? QStringLiteral("Connected") : QStringLiteral("Not connected");
    shpStatus->setAccessibleName(state);
    shpStatus->setAccessibleDescription(QStringLiteral("Status lamp: %1").arg(state));
}

void MainWindow::clearSession() {
    mnuViewClearWindow_Click();
    cmbSend->clear();
    cmbSend->clearEditText();
}

void MainWindow::setFocusOrder(const QList<QWidget *> &headerControls) {
    focusOrder_ = headerControls;
    focusOrder_ << txtData << cmbSend << cmdSend << cmdSendCRLF;
    // Qt 6.4 has only the pairwise setTabOrder.
    for (qsizetype i = 1; i < focusOrder_.size(); ++i)
        setTabOrder(focusOrder_[i - 1], focusOrder_[i]);
}

void MainWindow::startUp() {
    blnLoading = true;
    SetAppVersion();
    lngShownLength = 0;
    strRawData.clear();
    mnuViewHideCharCodes->setChecked(false);
    mnuViewHideAnsi->setChecked(false);
    startConnectionFace();
    setLampGreen(false);
    // The window opens with the focus where a user starts: the first control of the focus order
    // that can take it, so that typing and Enter work at once.
    for (QWidget *control : focusOrder_) {
        if (control->isEnabled() && !control->isHidden()) {
            control->setFocus(Qt::OtherFocusReason);
            break;
        }
    }
    blnLoading = false;
}

void MainWindow::mnuFileExit_Click() { close(); }

void MainWindow::closeEvent(QCloseEvent *event) {
    socket_->close();
    event->accept();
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

bool MainWindow::eventFilter(QObject *watched, QEvent *event) {
    if (watched == imgSocketInformation && event->type() == QEvent::MouseButtonDblClick) {
        imgSocketInformation_DblClick();
        return true;
    }
    return QMainWindow::eventFilter(watched, event);
}

void MainWindow::focusChanged(QWidget *, QWidget *now) {
    // Whether the default button takes Enter depends on where the focus is: its border follows.
    if (defaultButton_)
        defaultButton_->update();
    if (now == nullptr || now->window() != this)
        return;
    if (now == cmbSend || now == cmbSend->lineEdit())
        cmbSend_GotFocus();
    else
        FocusEntered(now);
}

void MainWindow::cmbSend_GotFocus() { setDefaultButton(cmdSendCRLF); }

void MainWindow::FocusEntered(QWidget *) {}

void MainWindow::setBusy(bool busy) {
    if (busy)
        setCursor(Qt::WaitCursor);
    else
        unsetCursor();
}

} // namespace quay
