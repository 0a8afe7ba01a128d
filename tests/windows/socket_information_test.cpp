// SPDX-License-Identifier: MIT
// The Socket Information dialog, opened by a double-click on the header band's picture.
#include "client/client_window.h"
#include "dialogs/socket_information_dialog.h"
#include "server/server_fixture.h"
#include "support/modal_script.h"
#include "support/window_parts.h"

#include <QGroupBox>
#include <QImage>
#include <QClipboard>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include <algorithm>
#include <cstdlib>

using quay::SocketInformationDialog;
using namespace quay::test;

namespace {

// What the dialog showed, read while it was open.
struct Shown {
    // Holds the strings as the dialog's fields displayed them, numbers included, so a test
    // compares with QString::number(...). They are copies and stay usable once the dialog has
    // closed.
    QString localIp, localHostname, localPort;
    QString remoteIp, remoteHostname, remotePort;
    QString protocol, socketHandle, socketState;
};

// The values are matched to the members of Shown by position alone. All nine are QString, so a
// changed order in either place still compiles and silently swaps values: keep the two lists in
// step.
Shown read(const SocketInformationDialog &dialog) {
    return {dialog.localIpValue->text(),        dialog.localHostNameValue->text(),
            dialog.localPortValue->text(),      dialog.remoteIpValue->text(),
            dialog.remoteHostNameValue->text(), dialog.remotePortValue->text(),
            dialog.protocolValue->text(),       dialog.socketHandleValue->text(),
            dialog.socketStateValue->text()};
}

// Double-clicks the window's socket picture and closes the dialog with the key, as a user would.
Shown openAndClose(quay::MainWindow &window, Qt::Key closingKey = Qt::Key_Return) {
    // Stays all empty when the scripted step does not get as far as reading the dialog, so the
    // caller's comparisons with real values fail as well.
    Shown shown;
    bool opened = false;
    ModalScript script;
    // The step has to be registered before the double-click below, because it runs while that call
    // is still in progress: the checks straight after the click already expect it to be done.
    script.then([&](QWidget *modal) {
        auto *dialog = qobject_cast<SocketInformationDialog *>(modal);
        // A fatal assertion inside a lambda leaves only the lambda. The outer function carries on,
        // and `opened`, still false, reports there that the wrong window came up.
        ASSERT_NE(dialog, nullptr) << modal->metaObject()->className();
        opened = true;
        // Read before the key goes out, since the key closes the dialog whose fields are being
        // read.
        shown = read(*dialog);
        pressKey(dialog, closingKey);
    });
    QTest::mouseDClick(partsOf(window).socketInformationPicture(), Qt::LeftButton);
    // These are EXPECT and not ASSERT because gtest's fatal assertions need a function returning
    // void, and this one returns what was shown.
    EXPECT_TRUE(opened);
    EXPECT_TRUE(script.finished());
    EXPECT_FALSE(script.timedOut()) << "the key did not close the dialog";
    EXPECT_EQ(script.unexpected(), QStringList());
    return shown;
}

// Adds nothing to the fixture; it only gives these tests a suite name of their own.
class SocketInformationTest : public ServerWindowTest {};

TEST_F(SocketInformationTest, ListeningServerShowsItsPortAndState) {
    const Shown shown = openAndClose(*window);
    EXPECT_EQ(shown.socketState, QStringLiteral("Listening"));
    EXPECT_EQ(shown.localPort, QString::number(port));
    // Address, host name and handle depend on the machine, so they are compared with what the
    // window's socket reports and not with fixed texts.
    EXPECT_EQ(shown.localIp, window->socket().localIP());
    EXPECT_EQ(shown.localHostname, window->socket().localHostName());
    EXPECT_EQ(shown.protocol, QStringLiteral("TCP"));
    EXPECT_EQ(shown.socketHandle, QString::number(window->socket().socketHandle()));
}

TEST_F(SocketInformationTest, ConnectedServerShowsThePeerInTheRemoteFrame) {
    auto peer = connectPeer();
    const Shown shown = openAndClose(*window, Qt::Key_Escape);
    EXPECT_EQ(shown.socketState, QStringLiteral("Connected"));
    EXPECT_EQ(shown.remoteIp, QStringLiteral("127.0.0.1"));
    // The two ends see the connection mirrored: the port that is local to the peer is the remote
    // port for the server window.
    EXPECT_EQ(shown.remotePort, QString::number(peer->localPort()));
    EXPECT_EQ(shown.localPort, QString::number(port));
    EXPECT_EQ(shown.protocol, QStringLiteral("TCP"));
    // An idle client shows -1 for its handle, so without this line the comparison below would also
    // pass if the socket and the dialog both had no handle.
    EXPECT_NE(shown.socketHandle, QStringLiteral("-1"));
    EXPECT_EQ(shown.socketHandle, QString::number(window->socket().socketHandle()));
}

// Opens the dialog twice on one window with a connection made in between. Values kept from the
// first opening would still say Listening and lack the peer's port.
TEST_F(SocketInformationTest, EveryOpeningReadsTheSocketAfresh) {
    EXPECT_EQ(openAndClose(*window).socketState, QStringLiteral("Listening"));
    auto peer = connectPeer();
    const Shown second = openAndClose(*window);
    EXPECT_EQ(second.socketState, QStringLiteral("Connected"));
    EXPECT_EQ(second.remotePort, QString::number(peer->localPort()));
}

TEST_F(SocketInformationTest, EnterAndEscBothCloseTheDialog) {
    // Qt tells the main Return key from the keypad's Enter, so both are tried. Each round opens
    // the dialog anew, which also shows that the previous key left the window usable.
    for (Qt::Key key : {Qt::Key_Return, Qt::Key_Enter, Qt::Key_Escape}) {
        SCOPED_TRACE(key);
        EXPECT_EQ(openAndClose(*window, key).socketState, QStringLiteral("Listening"));
    }
}

// Uses a client window with no connection and no server fixture, so the state and the handle are
// those of a socket that was never opened.
TEST(SocketInformationClientTest, IdleClientShowsClosed) {
    quay::ClientWindow window;
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    const Shown shown = openAndClose(window);
    EXPECT_EQ(shown.socketState, QStringLiteral("Closed"));
    EXPECT_EQ(shown.protocol, QStringLiteral("TCP"));
    EXPECT_EQ(shown.socketHandle, QStringLiteral("-1"));
}

// The colour images are filled with before painting, and the one painted() measures against. The
// caption is also made invisible with it, so all three uses have to agree.
constexpr QRgb kBackground = qRgb(255, 255, 255);

// What a widget paints itself, without its children and its background, on white pixels.
QImage ownPainting(QWidget *widget) {
    QImage image(widget->size(), QImage::Format_RGB32);
    image.fill(kBackground);
    // The empty flags matter: render() by default draws the window background and the children
    // too, and either would count as ink. The empty region stands for the whole widget.
    widget->render(&image, QPoint(), QRegion(), QWidget::RenderFlags());
    return image;
}

// Any visible change counts: styles draw frame lines in faint, translucent colours.
bool painted(const QImage &image, int x, int y) {
    // The largest difference in a single channel decides. A grey of 250 is 5 away from white and
    // counts as background; a grey of 240 is 15 away and counts as painted.
    const QRgb pixel = image.pixel(x, y);
    return std::max({std::abs(qRed(pixel) - qRed(kBackground)),
                     std::abs(qGreen(pixel) - qGreen(kBackground)),
                     std::abs(qBlue(pixel) - qBlue(kBackground))})
           > 8;
}

// The box round every painted pixel (invalid when nothing is painted).
QRect inkBox(const QImage &image) {
    // Starts out null, and uniting a null rectangle with another gives the other, so the first
    // painted pixel sets the box. Pixels at (3, 2) and (10, 5) alone give QRect(3, 2, 8, 4).
    QRect box;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (painted(image, x, y))
                box |= QRect(x, y, 1, 1);
    return box;
}

int paintedPixelsIn(const QImage &image, const QRect &area) {
    int count = 0;
    // Callers pass boxes widened by a pixel, which can reach past the image, where pixel() must
    // not be asked. With no overlap the right end lies left of the left end and the loops do not
    // run, so the count is 0.
    const QRect inside = area & image.rect();
    for (int y = inside.top(); y <= inside.bottom(); ++y)
        for (int x = inside.left(); x <= inside.right(); ++x)
            count += painted(image, x, y) ? 1 : 0;
    return count;
}

// Every text of the dialog is readable whatever font stands in for the one the layout was made
// for: each caption and value whole, none crossed by a frame line or touching another text.
TEST_F(SocketInformationTest, EveryCaptionAndValueIsReadable) {
    // Built directly and shown without a modal loop, so the test can overwrite the values and
    // paint the widgets while the dialog stays open.
    SocketInformationDialog dialog(window->socket(), window.get());
    // The widest values the dialog shows.
    for (QLineEdit *address : {dialog.localIpValue, dialog.remoteIpValue})
        address->setText(QStringLiteral("255.255.255.255"));
    for (QLineEdit *name : {dialog.localHostNameValue, dialog.remoteHostNameValue})
        name->setText(QStringLiteral("localhost.localdomain"));
    for (QLineEdit *number :
         {dialog.localPortValue, dialog.remotePortValue, dialog.socketHandleValue})
        number->setText(QStringLiteral("65535"));
    dialog.socketStateValue->setText(QStringLiteral("Connection Pending"));
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));

    for (QGroupBox *frame : {dialog.localFrame, dialog.remoteFrame, dialog.otherFrame}) {
        SCOPED_TRACE(frame->title().toStdString());
        // The frame is painted twice, with its caption and with the caption invisible. Comparing
        // the two images separates the caption's pixels from the frame lines, which a single image
        // could not do.
        const QImage withCaption = ownPainting(frame);
        const QString caption = frame->title();
        // The lines alone: the caption written in an invisible colour.
        const QPalette palette = frame->palette();
        QPalette invisibleText = palette;
        invisibleText.setColor(QPalette::WindowText, QColor::fromRgb(kBackground));
        frame->setPalette(invisibleText);
        const QImage lines = ownPainting(frame);
        // The palette goes back before the children are painted further down: they inherit from
        // the frame, and text in the background colour would leave no ink to measure.
        frame->setPalette(palette);

        // The caption: what the title adds to the frame's own painting.
        QRect captionBox;
        // A pixel where caption and line coincide is painted in both images and so is not
        // collected here. The caption's other pixels still stretch the box across it, and the
        // count below then finds the line.
        for (int y = 0; y < lines.height(); ++y)
            for (int x = 0; x < lines.width(); ++x)
                if (painted(withCaption, x, y) && !painted(lines, x, y))
                    captionBox |= QRect(x, y, 1, 1);
        ASSERT_TRUE(captionBox.isValid()) << "no caption painted";
        EXPECT_EQ(paintedPixelsIn(lines, captionBox.adjusted(-1, 0, 1, 0)), 0)
            << "a frame line runs through the caption";

        // Collects each text with its box in the frame's coordinates, the caption first, for the
        // pairwise comparison at the end.
        QList<QPair<QString, QRect>> texts = {{caption, captionBox}};
        // Captions are labels, values read-only lines.
        for (QWidget *label : frame->findChildren<QWidget *>()) {
            // At most one of the two casts succeeds, and a child that is neither is skipped. This
            // `caption` hides the frame's title of the same name inside the loop.
            const auto *caption = qobject_cast<QLabel *>(label);
            const auto *value = qobject_cast<QLineEdit *>(label);
            if (!caption && !value)
                continue;
            const QString text = caption ? caption->text() : value->text();
            SCOPED_TRACE(label->objectName().toStdString());
            // Checks the width from the font's metrics, because clipped text still paints ink and
            // would pass the checks that follow.
            EXPECT_LE(label->fontMetrics().horizontalAdvance(text), label->width())
                << "the text is cut off";
            // The child's image starts at its own corner. Moving the ink by the child's position
            // puts it in the frame's coordinates, those of `lines` and `captionBox`.
            const QRect ink = inkBox(ownPainting(label)).translated(label->pos());
            ASSERT_TRUE(ink.isValid()) << "nothing painted";
            EXPECT_EQ(paintedPixelsIn(lines, ink.adjusted(-1, -1, 1, 1)), 0)
                << "a frame line touches " << text.toStdString();
            texts.append({text, ink});
        }
        // Texts side by side keep a few pixels apart, lines of text at least one.
        for (qsizetype i = 0; i < texts.size(); ++i)
            for (qsizetype j = i + 1; j < texts.size(); ++j)
                EXPECT_FALSE(texts[i].second.adjusted(-3, -1, 3, 1).intersects(texts[j].second))
                    << texts[i].first.toStdString() << " and " << texts[j].first.toStdString()
                    << " run into each other";
    }
}

// Pins the dialog's geometry in pixels. Only the left edge of the value column may give way to a
// wider font; the other positions are exact.
TEST_F(SocketInformationTest, LayoutMatchesTheDesign) {
    SocketInformationDialog dialog(window->socket(), window.get());
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));

    EXPECT_EQ(dialog.objectName(), QStringLiteral("frmSocketInformation"));
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Socket Information"));
    EXPECT_EQ(dialog.size(), QSize(265, 282));
    // Equal minimum and maximum sizes mean that the user cannot resize the dialog.
    EXPECT_EQ(dialog.minimumSize(), dialog.maximumSize());
    EXPECT_FALSE(dialog.windowFlags() & Qt::WindowMinimizeButtonHint);
    EXPECT_FALSE(dialog.windowFlags() & Qt::WindowMaximizeButtonHint);

    // Places are in the dialog's coordinates. The frames follow each other every 80 pixels and are
    // 73 high, which leaves 7 between them; 8 + 249 = 257 leaves a margin of 8 in the width of
    // 265.
    const struct {
        QGroupBox *frame;
        const char *caption;
        QRect place;
    } frames[] = {
        {dialog.localFrame, "Local", QRect(8, 8, 249, 73)},
        {dialog.remoteFrame, "Remote", QRect(8, 88, 249, 73)},
        {dialog.otherFrame, "Other Information", QRect(8, 168, 249, 73)},
    };
    for (const auto &f : frames) {
        SCOPED_TRACE(f.caption);
        EXPECT_EQ(f.frame->title(), QString::fromLatin1(f.caption));
        EXPECT_EQ(f.frame->geometry(), f.place);
        EXPECT_TRUE(f.frame->font().bold());
    }

    // Here y counts from the top of the row's frame, so each frame repeats 16, 32, 48. With a
    // height of 13 that leaves 3 pixels between rows.
    const struct {
        const char *name;
        const char *caption;
        QGroupBox *frame;
        int y;
        QLineEdit *value;
    } rows[] = {
        {"lblLocalIp", "Local IP:", dialog.localFrame, 16, dialog.localIpValue},
        {"lblLocalHostname", "Local Hostname:", dialog.localFrame, 32,
         dialog.localHostNameValue},
        {"lblLocalPort", "Local Port:", dialog.localFrame, 48, dialog.localPortValue},
        {"lblRemoteIp", "Remote IP:", dialog.remoteFrame, 16, dialog.remoteIpValue},
        {"lblRemoteHostname", "Remote Hostname:", dialog.remoteFrame, 32,
         dialog.remoteHostNameValue},
        {"lblRemotePort", "Remote Port:", dialog.remoteFrame, 48, dialog.remotePortValue},
        {"lblProtocol", "Protocol:", dialog.otherFrame, 16, dialog.protocolValue},
        {"lblSocketHandle", "Socket Handle:", dialog.otherFrame, 32, dialog.socketHandleValue},
        {"lblSocketState", "Socket State:", dialog.otherFrame, 48, dialog.socketStateValue},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        // Looks the caption up by object name within its own frame, so a label that moved to
        // another frame is not found and fails the next line.
        auto *caption = row.frame->findChild<QLabel *>(QString::fromLatin1(row.name));
        ASSERT_NE(caption, nullptr);
        EXPECT_EQ(caption->text(), QString::fromLatin1(row.caption));
        EXPECT_EQ(caption->pos(), QPoint(8, row.y));
        EXPECT_EQ(caption->height(), 13);
        EXPECT_GE(caption->width(), caption->fontMetrics().horizontalAdvance(caption->text()));
        EXPECT_FALSE(caption->font().bold());
        EXPECT_EQ(row.value->parentWidget(), row.frame);
        // One column of values, at x 104 unless the font in use needs more room for the
        // captions; every value runs to the host names' right end.
        EXPECT_GE(row.value->x(), 104);
        // Compares with the first value's x and not with a number, so the column may shift to the
        // right, but only as a whole.
        EXPECT_EQ(row.value->x(), dialog.localIpValue->x());
        // QRect::right() is left + width - 1, hence the -1: a value at x 104 and 135 wide ends at
        // 238. When the column starts further right, the values get narrower and this edge stays.
        EXPECT_EQ(row.value->geometry().right(), 104 + 135 - 1);
        EXPECT_EQ(row.value->y(), row.y);
        EXPECT_EQ(row.value->height(), 13);
        EXPECT_FALSE(row.value->font().bold());
    }

    EXPECT_EQ(dialog.closeButton->text(), QStringLiteral("Close"));
    // The button's right edge, 184 + 73 = 257, lines up with that of the frames.
    EXPECT_EQ(dialog.closeButton->geometry(), QRect(184, 248, 73, 23));
    EXPECT_TRUE(dialog.closeButton->isDefault());

    // The dialog stands centred on its window. The two pixels, summed over both directions, leave
    // room for halves lost when odd sizes are centred.
    EXPECT_LE(
        (dialog.frameGeometry().center() - window->frameGeometry().center()).manhattanLength(), 2);
}

// A value longer than its place is all there: its beginning shows, the tool tip holds it whole,
// and selecting it with the keyboard and copying gives all of it.
TEST(SocketInformationLongValues, ShownFromTheStartWholeInTheToolTipAndCopiedWhole) {
    quay::ClientWindow window;
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    // An address in full IPv6 form and a name under .invalid, a domain reserved so that it does
    // not exist. The two differ, so a clipboard left over from the first round cannot pass for the
    // second.
    const char *hosts[] = {
        "2001:db8:1234:5678:9abc:def0:1234:5678",
        "a-host-name-much-longer-than-the-dialog-is-wide.example.invalid",
    };
    for (const char *host : hosts) {
        SCOPED_TRACE(host);
        const QString whole = QString::fromLatin1(host);
        partsOf(window).hostBox()->setText(whole);
        partsOf(window).portBox()->setText(QStringLiteral("9"));
        // Still resolving or connecting when the dialog opens: the typed name is the remote host.
        partsOf(window).connectButton()->click();
        // Declared outside the step because the dialog is closed by the time they are compared.
        QString toolTip, copied, shownFrom;
        ModalScript script;
        script.then([&](QWidget *modal) {
            auto *dialog = qobject_cast<SocketInformationDialog *>(modal);
            ASSERT_NE(dialog, nullptr);
            QLineEdit *value = dialog->remoteHostNameValue;
            EXPECT_EQ(value->text(), whole);
            // Makes sure that the value really is too long for its field; if it fitted, the rest
            // would prove nothing about long values.
            EXPECT_GT(value->fontMetrics().horizontalAdvance(whole), value->width());
            toolTip = value->toolTip();
            // A line edit scrolls to keep its cursor in sight, so position 0 means that the
            // beginning shows. It has to be read before Ctrl+A, which moves the cursor.
            shownFrom = QString::number(value->cursorPosition());
            // The two shortcuts below name no widget, so the dialog must be active and the field
            // must have the focus before they are pressed.
            ASSERT_TRUE(activateAndWait(value));
            value->setFocus();
            EXPECT_TRUE(pressKey(Qt::CTRL | Qt::Key_A));
            EXPECT_TRUE(pressKey(Qt::CTRL | Qt::Key_C));
            copied = QGuiApplication::clipboard()->text();
            EXPECT_TRUE(value->isReadOnly());
            pressKey(dialog, Qt::Key_Escape);
        });
        // Opens the dialog through the window's action this time, not by the double-click on the
        // picture. The step above has run by the time trigger() returns.
        partsOf(window).socketInformationAction()->trigger();
        EXPECT_TRUE(script.finished());
        EXPECT_EQ(shownFrom, QStringLiteral("0"));
        EXPECT_EQ(toolTip, whole);
        EXPECT_EQ(copied, whole);
        partsOf(window).disconnectButton()->click();
        // The next round types a new host and clicks Connect, so it has to wait until the attempt
        // is given up and that button is back.
        ASSERT_TRUE(waitUntil([&] { return partsOf(window).connectButton()->isVisible(); }));
    }
}

} // namespace
