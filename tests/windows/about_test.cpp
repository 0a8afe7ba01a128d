// SPDX-License-Identifier: MIT
// The About box, its link and Help > Donate. Web addresses are caught by a URL handler of the
// test's own, so that no browser is ever started.
#include "client/client_window.h"
#include "dialogs/about_dialog.h"
#include "server/server_fixture.h"
#include "support/modal_script.h"
#include "support/window_parts.h"
#include "widgets/shapes.h"

#include "build_settings.h"

#include <QAccessible>
#include <QAction>
#include <QApplication>
#include <QImage>
#include <QDesktopServices>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QUrl>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <memory>

using quay::AboutDialog;
using quay::MainWindow;
using namespace quay::test;
namespace settings = quay::settings;

namespace {

// The catcher is given to QDesktopServices together with the name of its slot, "open", so it needs
// Q_OBJECT and a real slot. Because the class is declared in a .cpp file, about_test.moc has to be
// included at the end.
class AddressCatcher : public QObject {
    Q_OBJECT

public:
    // Requests stay in order of arrival and repeats are kept, so a size check also notices an
    // address opened twice.
    QList<QUrl> requested;

public slots:
    void open(const QUrl &url) { requested << url; }
};

// Both programs: their own name, and the product name of the build that their About box shows.
struct Program {
    const char *title;
    const char *product;
    QSize aboutSize;
    // A factory rather than a window: the table below is built before main(), when no QApplication
    // exists yet and no widget may be created.
    std::function<std::unique_ptr<MainWindow>()> make;
};

// The order counts. Tests pick the server window as index 0 and the client window as index 1, and
// HelpMenuHoldsDonateThenAbout pairs its captions by the same index.
const Program kPrograms[] = {
    {"Quaystand", settings::kServerProduct, QSize(345, 161),
     [] { return std::make_unique<quay::ServerWindow>(0, QHostAddress::LocalHost); }},
    {"Quaydial", settings::kClientProduct, QSize(343, 160),
     [] { return std::make_unique<quay::ClientWindow>(); }},
};

// googletest builds a new fixture for each test, so the catcher starts out with no requests.
class AboutTest : public testing::Test {
protected:
    void SetUp() override {
        // A handler is registered for a scheme, not for a whole address. If both pages share a
        // scheme, the second registration just replaces the first with the same catcher.
        for (const char *address : {settings::kWebPage, settings::kDonatePage})
            QDesktopServices::setUrlHandler(QUrl(QString::fromLatin1(address)).scheme(), &catcher,
                                            "open");
    }
    void TearDown() override {
        // Handlers are global to the process while the catcher lives only as long as one test, so
        // they are taken off here. Unsetting the same scheme twice does no harm.
        for (const char *address : {settings::kWebPage, settings::kDonatePage})
            QDesktopServices::unsetUrlHandler(QUrl(QString::fromLatin1(address)).scheme());
    }

    static std::unique_ptr<MainWindow> showWindow(const Program &program) {
        std::unique_ptr<MainWindow> window = program.make();
        window->show();
        // EXPECT and not ASSERT, since ASSERT returns without a value and this function must
        // return the window.
        EXPECT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        return window;
    }

    AddressCatcher catcher;
};

TEST_F(AboutTest, HelpMenuHoldsDonateThenAbout) {
    const QString captions[] = {QStringLiteral("&About Quaystand"), QStringLiteral("&About")};
    for (int i = 0; i < 2; ++i) {
        SCOPED_TRACE(kPrograms[i].title);
        const auto window = showWindow(kPrograms[i]);
        ASSERT_NE(partsOf(*window).helpMenu(), nullptr);
        EXPECT_EQ(partsOf(*window).helpMenu()->title(), QStringLiteral("&Help"));
        const QList<QAction *> items = partsOf(*window).helpMenu()->actions();
        // Asserted before items[0] and items[1] are read, as a shorter list would be indexed past
        // its end.
        ASSERT_EQ(items.size(), 2);
        EXPECT_EQ(items[0], partsOf(*window).donateAction());
        EXPECT_EQ(items[0]->text(), QStringLiteral("&Donate"));
        EXPECT_EQ(items[1], partsOf(*window).aboutAction());
        EXPECT_EQ(items[1]->text(), captions[i]);
    }
}

// The product name of the build changes the title line only; the caption and the description keep
// the program's own name.
TEST_F(AboutTest, BoxShowsEachProgramsNameVersionNoticeAndContact) {
    for (const Program &program : kPrograms) {
        SCOPED_TRACE(program.title);
        const auto window = showWindow(program);
        const QString title = QString::fromLatin1(program.title);
        const QString product = QString::fromLatin1(program.product).trimmed();
        // Set inside the script step. A failed ASSERT there leaves only the lambda, so the check
        // after trigger() is what shows that the right box really came up.
        bool opened = false;
        ModalScript script;
        // The step is queued before the action is triggered, because trigger() does not return
        // while the modal box is open. The locals captured by reference outlive the step for the
        // same reason.
        script.then([&](QWidget *modal) {
            auto *box = qobject_cast<AboutDialog *>(modal);
            ASSERT_NE(box, nullptr) << modal->metaObject()->className();
            opened = true;
            EXPECT_EQ(box->windowTitle(), QStringLiteral("About ") + title);
            EXPECT_EQ(box->size(), program.aboutSize);
            // With the default settings: "Quaystand version 1.1.150511".
            EXPECT_EQ(box->titleLabel->text(), product + QStringLiteral(" version ")
                                                 + QString::fromLatin1(settings::kVersionText));
            EXPECT_EQ(box->descriptionLabel->text(),
                      QStringLiteral("Simple ") + title + QStringLiteral(" for Linux"));
            EXPECT_EQ(box->copyrightLabel->text(),
                      QString::fromLatin1(settings::kLegalNotice).trimmed());
            EXPECT_EQ(
                box->disclaimerLabel->text(),
                QStringLiteral("If you have any suggestions or comments regarding this program, "
                               "please contact us at ")
                    + QString::fromLatin1(settings::kSupportEmail) + u'.');
            EXPECT_EQ(box->webLink->text(), QString::fromLatin1(settings::kWebPage));
            // Ends the box, so that the trigger() call below can return.
            box->okButton->click();
        });
        partsOf(*window).aboutAction()->trigger();
        EXPECT_TRUE(opened);
        EXPECT_TRUE(script.finished());
        EXPECT_FALSE(script.timedOut());
    }
}

TEST_F(AboutTest, EnterAndEscBothCloseTheBox) {
    const auto window = showWindow(kPrograms[0]);
    // Key_Return is the main Enter key and Key_Enter the one on the keypad; Qt reports them as
    // different keys.
    for (Qt::Key key : {Qt::Key_Return, Qt::Key_Enter, Qt::Key_Escape}) {
        SCOPED_TRACE(key);
        ModalScript script;
        script.then([key](QWidget *modal) { pressKey(modal, key); });
        partsOf(*window).aboutAction()->trigger();
        EXPECT_TRUE(script.finished());
        EXPECT_FALSE(script.timedOut()) << "the key did not close the box";
    }
    // Closing by keyboard must not follow the link on the way out.
    EXPECT_TRUE(catcher.requested.isEmpty());
}

TEST_F(AboutTest, LinkOpensTheWebPageOnADoubleClickOnly) {
    const auto window = showWindow(kPrograms[0]);
    // Built directly and opened with show(), so nothing blocks and the test can click in it. It is
    // declared after its parent window and therefore destroyed first; otherwise the parent would
    // try to delete an object on the stack.
    AboutDialog box(window->windowTitle(), QString::fromLatin1(settings::kServerProduct),
                    QSize(345, 161), window.get());
    box.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&box));

    QTest::mouseClick(box.webLink, Qt::LeftButton);
    EXPECT_TRUE(catcher.requested.isEmpty());

    QTest::mouseDClick(box.webLink, Qt::LeftButton);
    // One request for the whole gesture, not one for each press in it.
    ASSERT_EQ(catcher.requested.size(), 1);
    EXPECT_EQ(catcher.requested[0], QUrl(QString::fromLatin1(settings::kWebPage)));
    EXPECT_TRUE(box.isVisible()); // opening the page does not close the box
}

TEST_F(AboutTest, DonateRequestsTheDonationPageAndLogsNothing) {
    const auto window = showWindow(kPrograms[0]);
    ModalScript script; // a message box would block trigger() and be recorded here
    partsOf(*window).donateAction()->trigger();
    ASSERT_EQ(catcher.requested.size(), 1);
    EXPECT_EQ(catcher.requested[0], QUrl(QString::fromLatin1(settings::kDonatePage)));
    EXPECT_EQ(script.unexpected(), QStringList());
    EXPECT_EQ(readErrorLog(), "");
}

TEST_F(AboutTest, LayoutMatchesTheDesign) {
    const auto window = showWindow(kPrograms[0]);
    AboutDialog box(window->windowTitle(), QString::fromLatin1(settings::kServerProduct),
                    QSize(345, 161), window.get());
    box.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&box));

    EXPECT_EQ(box.objectName(), QStringLiteral("frmAbout"));
    // Equal minimum and maximum sizes mean that the user cannot resize the box.
    EXPECT_EQ(box.minimumSize(), box.maximumSize());
    EXPECT_FALSE(box.windowFlags() & Qt::WindowMinimizeButtonHint);
    EXPECT_FALSE(box.windowFlags() & Qt::WindowMaximizeButtonHint);

    EXPECT_EQ(box.titleLabel->geometry(), QRect(8, 8, 321, 17));
    EXPECT_TRUE(box.titleLabel->wordWrap());
    EXPECT_EQ(box.descriptionLabel->geometry(), QRect(8, 24, 321, 17));
    EXPECT_EQ(box.copyrightLabel->geometry(), QRect(8, 56, 321, 17));
    // A QRect made from two points includes both corners, so this line is 329 pixels wide (8 to
    // 336) and 1 high.
    EXPECT_EQ(box.Line1->geometry(), QRect(QPoint(8, 80), QPoint(336, 80)));
    EXPECT_EQ(box.Line1->fillColor(), box.palette().color(QPalette::Dark));
    // Directly under Line1, white below dark, so that the pair looks like an engraved rule.
    EXPECT_EQ(box.Line2->geometry(), QRect(QPoint(8, 81), QPoint(336, 81)));
    EXPECT_EQ(box.Line2->fillColor(), QColor(Qt::white));
    EXPECT_EQ(box.disclaimerLabel->geometry(), QRect(8, 88, 329, 33));
    EXPECT_TRUE(box.disclaimerLabel->wordWrap());

    EXPECT_EQ(box.webLink->geometry(), QRect(8, 136, 241, 17));
    // Blue on a light palette; the palette's own link colour on any other.
    EXPECT_EQ(box.webLink->foregroundRole(), QPalette::Link);
    EXPECT_TRUE(box.webLink->font().underline());
    EXPECT_TRUE(box.webLink->alignment() & Qt::AlignHCenter);

    EXPECT_EQ(box.okButton->text(), QStringLiteral("OK"));
    // The right edge is 264 + 73 - 1 = 336, flush with the end of the two lines.
    EXPECT_EQ(box.okButton->geometry(), QRect(264, 131, 73, 23));
    EXPECT_TRUE(box.okButton->isDefault());

    // manhattanLength() adds the horizontal and vertical distances, so centring may be off by one
    // pixel in each direction, as halving odd sizes can cause.
    EXPECT_LE((box.frameGeometry().center() - window->frameGeometry().center()).manhattanLength(),
              2);
}

// The link is a link to assistive technology, and its "press" action follows it.
TEST_F(AboutTest, LinkHasAnAccessiblePressAction) {
    const auto window = showWindow(kPrograms[1]);
    AboutDialog box(window->windowTitle(), QString::fromLatin1(settings::kClientProduct),
                    QSize(343, 160), window.get());
    box.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&box));
    QAccessibleInterface *link = QAccessible::queryAccessibleInterface(box.webLink);
    ASSERT_NE(link, nullptr);
    EXPECT_EQ(link->role(), QAccessible::Link);
    EXPECT_EQ(link->text(QAccessible::Name), QString::fromLatin1(settings::kWebPage));
    QAccessibleActionInterface *actions = link->actionInterface();
    ASSERT_NE(actions, nullptr);
    ASSERT_TRUE(actions->actionNames().contains(QAccessibleActionInterface::pressAction()));
    actions->doAction(QAccessibleActionInterface::pressAction());
    // Waits instead of checking at once, so the test also holds when the action is carried out
    // later from the event loop.
    ASSERT_TRUE(waitUntil([&] { return !catcher.requested.isEmpty(); }));
    EXPECT_EQ(catcher.requested, QList<QUrl>({QUrl(QString::fromLatin1(settings::kWebPage))}));
}

// WCAG's relative luminance and contrast ratio.
double luminance(QColor color) {
    // Turns an 0-255 sRGB value into linear light. Near black the curve is a straight line: 10
    // gives 0.0392 and is divided by 12.92, while 11 gives 0.0431 and takes the power branch.
    const auto channel = [](double value) {
        value /= 255.0;
        return value <= 0.03928 ? value / 12.92 : std::pow((value + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * channel(color.red()) + 0.7152 * channel(color.green())
           + 0.0722 * channel(color.blue());
}

double contrast(QColor a, QColor b) {
    const double la = luminance(a), lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// The contrast of a label's text on the box as painted: the label rendered with the box behind
// it, the background read where no text is, the text colour where it stands out most.
double renderedContrast(QLabel *label) {
    QImage image(label->size(), QImage::Format_RGB32);
    // The whole window is rendered but only the label's rectangle is kept. pos() is relative to
    // the label's parent, so the label must be a direct child of the window.
    label->window()->render(&image, QPoint(), QRegion(QRect(label->pos(), label->size())));
    // The bottom right pixel stands for the background, which holds only while no text reaches
    // that corner.
    const QColor background = image.pixelColor(image.width() - 1, image.height() - 1);
    // 1.0 is the lowest possible ratio, so a label that paints no visible text returns it and
    // fails the 4.5 check.
    double best = 1.0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            best = std::max(best, contrast(image.pixelColor(x, y), background));
    return best;
}

QPalette darkPalette() {
    // The arguments are the button colour, then the window colour; Qt derives the remaining roles
    // from them.
    QPalette dark(QColor(49, 54, 59), QColor(35, 38, 41));
    dark.setColor(QPalette::WindowText, QColor(239, 240, 241));
    dark.setColor(QPalette::Text, QColor(239, 240, 241));
    dark.setColor(QPalette::ButtonText, QColor(239, 240, 241));
    // The link needs a light colour of its own: pure blue on this window colour would reach only
    // about 1.8:1.
    dark.setColor(QPalette::Link, QColor(41, 128, 185).lighter(150));
    return dark;
}

// Every text of the box readable, at 4.5:1 or more, on a light and on a dark desktop.
TEST_F(AboutTest, TextsAndLinkKeepTheirContrastOnLightAndDarkPalettes) {
    const QPalette original = QApplication::palette();
    const struct {
        const char *name;
        QPalette palette;
    } palettes[] = {
        {"light", QPalette(QColor(239, 239, 239))},
        {"dark", darkPalette()},
    };
    for (const auto &entry : palettes) {
        SCOPED_TRACE(entry.name);
        // Set before the box is built, so that the box is created under the palette being tested.
        QApplication::setPalette(entry.palette);
        {
            // No parent here, so the colours come from the application palette and not from
            // another window.
            AboutDialog box(QStringLiteral("Quaystand"), QString::fromLatin1(settings::kServerProduct),
                            QSize(345, 161), nullptr);
            box.show();
            ASSERT_TRUE(QTest::qWaitForWindowExposed(&box));
            for (QLabel *label : {box.titleLabel, box.descriptionLabel, box.copyrightLabel,
                                  box.disclaimerLabel, box.webLink}) {
                const double ratio = renderedContrast(label);
                // Printed for passing labels too, so the output shows how much margin each one
                // has.
                std::printf("%s palette, %s: %.2f:1\n", entry.name,
                            label->objectName().toLatin1().constData(), ratio);
                EXPECT_GE(ratio, 4.5) << label->objectName().toStdString();
            }
            // Ties the link to the palette in use: a fixed colour could pass the contrast check
            // and still ignore the desktop's own link colour.
            EXPECT_EQ(box.webLink->palette().color(box.webLink->foregroundRole()),
                      entry.palette.color(QPalette::Link));
        }
        QApplication::setPalette(original);
    }
}

} // namespace

#include "about_test.moc"
