// SPDX-License-Identifier: MIT
// Every command a mouse reaches, reached with the keyboard through the X server as a person
// types: the desktop's shortcuts, the View menu's Socket Information item by its access letter,
// and the About box's link by Tab and then Enter or Space.
#include "dialogs/about_dialog.h"
#include "server/server_fixture.h"
#include "support/modal_script.h"
#include "support/window_parts.h"

#include "build_settings.h"

#include <QComboBox>
#include <QDesktopServices>
#include <QLabel>
#include <QUrl>

#include <vector>

using namespace quay::test;
namespace settings = quay::settings;

namespace {

class AddressCatcher : public QObject {
    Q_OBJECT

public:
    QList<QUrl> requested;

public slots:
    void open(const QUrl &url) { requested << url; }
};

class KeyboardPathTest : public ServerWindowTest {
protected:
    void SetUp() override {
        ServerWindowTest::SetUp();
        QDesktopServices::setUrlHandler(scheme(), &catcher, "open");
    }
    void TearDown() override { QDesktopServices::unsetUrlHandler(scheme()); }

    static QString scheme() { return QUrl(QString::fromLatin1(settings::kWebPage)).scheme(); }

    AddressCatcher catcher;
};

// Keys typed from the send line, the dialog each opens, and what is typed in that dialog (the
// last key closes it).
TEST_F(KeyboardPathTest, KeysOpenEachDialogAndTheLinkFollowsWithTheKeyboard) {
    const QUrl page(QString::fromLatin1(settings::kWebPage));
    const struct {
        const char *what;
        std::vector<QKeyCombination> keys;
        const char *opens;
        std::vector<QKeyCombination> inside;
        QList<QUrl> requested;
    } paths[] = {
        {"Ctrl+S: File > Save...", {Qt::CTRL | Qt::Key_S}, "QFileDialog", {Qt::Key_Escape}, {}},
        {"F1: the About box", {Qt::Key_F1}, "quay::AboutDialog", {Qt::Key_Escape}, {}},
        {"Alt+V, I: View > Socket Information...", {Qt::ALT | Qt::Key_V, Qt::Key_I},
         "quay::SocketInformationDialog", {Qt::Key_Escape}, {}},
        {"the About box's link by Tab and Enter", {Qt::Key_F1}, "quay::AboutDialog",
         {Qt::Key_Tab, Qt::Key_Return, Qt::Key_Escape}, {page}},
        {"the About box's link by Tab and Space", {Qt::Key_F1}, "quay::AboutDialog",
         {Qt::Key_Tab, Qt::Key_Space, Qt::Key_Escape}, {page}},
        {"Enter on the About box's OK, the link untouched", {Qt::Key_F1}, "quay::AboutDialog",
         {Qt::Key_Return}, {}},
    };
    for (const auto &path : paths) {
        SCOPED_TRACE(path.what);
        catcher.requested.clear();
        partsOf(*window).sendLine()->setFocus();
        ASSERT_TRUE(activateAndWait(partsOf(*window).sendLine()));
        QString opened;
        ModalScript script;
        script.then([&](QWidget *modal) {
            opened = QString::fromLatin1(modal->metaObject()->className());
            ASSERT_TRUE(activateAndWait(modal));
            for (QKeyCombination key : path.inside)
                EXPECT_TRUE(pressKey(key));
        });
        // The last key opens the dialog, and its release may go to the dialog that then closed:
        // what opened tells whether it worked.
        for (std::size_t i = 0; i + 1 < path.keys.size(); ++i)
            ASSERT_TRUE(pressKey(path.keys[i]));
        pressKey(path.keys.back());
        ASSERT_TRUE(waitUntil([&] { return script.finished(); }));
        EXPECT_FALSE(script.timedOut()) << "the keys did not close it";
        EXPECT_EQ(opened, QString::fromLatin1(path.opens));
        EXPECT_EQ(catcher.requested, path.requested);
        EXPECT_TRUE(window->isVisible());
    }
}

TEST_F(KeyboardPathTest, CtrlQEndsTheProgramLikeFileExit) {
    auto peer = connectPeer();
    partsOf(*window).trafficView()->setFocus();
    ASSERT_TRUE(activateAndWait(partsOf(*window).trafficView()));
    ASSERT_TRUE(pressKey(Qt::CTRL | Qt::Key_Q));
    EXPECT_TRUE(waitUntil([&] { return !window->isVisible(); }));
    EXPECT_EQ(window->socket().state(), quay::SocketControl::Closed);
}

} // namespace

#include "keyboard_paths_test.moc"
