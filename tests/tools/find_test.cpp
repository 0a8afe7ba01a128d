// SPDX-License-Identifier: MIT
// View > Find...: keys typed through the X server into the real window and its find box, over
// text that a real peer sent.
#include "mainwindow/find_box.h"
#include "server/server_fixture.h"
#include "support/window_parts.h"

#include <QAction>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QScreen>

#include <functional>

#include <vector>

using namespace quay::test;

namespace {

// Where the nth match of pattern starts in text, folding case unless matchCase.
std::int64_t nthMatch(std::string text, std::string pattern, bool matchCase, int n) {
    if (!matchCase) {
        for (std::string *s : {&text, &pattern})
            for (char &c : *s)
                c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    std::size_t at = text.find(pattern);
    for (int i = 0; i < n && at != std::string::npos; ++i)
        at = text.find(pattern, at + 1);
    return at == std::string::npos ? -1 : static_cast<std::int64_t>(at);
}

struct FindCase {
    const char *name;
    std::vector<std::string> arrivals;
    const char *typed;
    bool matchCase;
    // Keys pressed in the find box in turn, and which match each selects (-1: none is found).
    std::vector<std::pair<QKeyCombination, int>> steps;
};

void PrintTo(const FindCase &c, std::ostream *out) { *out << c.name; }

const QKeyCombination kEnter(Qt::Key_Return);
const QKeyCombination kNext(Qt::Key_F3);
const QKeyCombination kPrevious(Qt::SHIFT | Qt::Key_F3);

class FindTest : public ServerWindowTest, public testing::WithParamInterface<FindCase> {
protected:
    // Ctrl+F in the window, the text typed into the box that opens.
    void openAndType(const char *typed) {
        ASSERT_TRUE(pressKey(Qt::CTRL | Qt::Key_F));
        ASSERT_TRUE(waitUntil([&] { return partsOf(*window).findBox()->isActiveWindow(); }));
        ASSERT_EQ(QApplication::focusWidget(), partsOf(*window).findBox()->textBox);
        ASSERT_TRUE(typeText(QString::fromLatin1(typed)));
    }

    bool searchEnds() {
        return waitUntil([&] { return !partsOf(*window).findBox()->isSearching(); });
    }
};

TEST_P(FindTest, SelectsEachMatchInTurn) {
    const FindCase &c = GetParam();
    auto peer = connectPeer();
    for (const std::string &arrival : c.arrivals)
        peerSends(*peer, arrival);
    auto *view = partsOf(*window).trafficView();
    const std::string shown = view->text();
    openAndType(c.typed);
    auto *box = partsOf(*window).findBox();
    if (c.matchCase) {
        ASSERT_TRUE(click(box->matchCaseBox));
    }
    ASSERT_EQ(box->matchCaseBox->isChecked(), c.matchCase);
    box->textBox->setFocus();

    for (std::size_t i = 0; i < c.steps.size(); ++i) {
        SCOPED_TRACE("step " + std::to_string(i));
        const auto [key, match] = c.steps[i];
        const std::int64_t selectedBefore = view->selStart();
        ASSERT_TRUE(pressKey(key));
        ASSERT_TRUE(searchEnds());
        if (match < 0) {
            EXPECT_EQ(box->statusLabel->text(),
                      QStringLiteral("Cannot find \"%1\".").arg(QString::fromLatin1(c.typed)));
            EXPECT_EQ(view->selStart(), selectedBefore);
            continue;
        }
        EXPECT_EQ(view->selStart(), nthMatch(shown, c.typed, c.matchCase, match));
        EXPECT_EQ(view->selLength(), static_cast<std::int64_t>(std::strlen(c.typed)));
        EXPECT_EQ(box->statusLabel->text(), QString());
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FindTest,
    testing::Values(
        FindCase{"MarkerTextFindsCarriageReturns", {"a\rb\rc"}, "CHR(13)", false,
                 {{kEnter, 0}, {kNext, 1}, {kNext, 0}}},
        FindCase{"MatchSplitAcrossTwoArrivals", {"hello wo", "rld!"}, "world", false, {{kEnter, 0}}},
        FindCase{"CaseIgnoredByDefault", {"Alpha alpha ALPHA"}, "alpha", false,
                 {{kEnter, 0}, {kNext, 1}, {kNext, 2}, {kNext, 0}}},
        FindCase{"CaseOptionMatchesOnlyThatCase", {"Alpha alpha ALPHA"}, "ALPHA", true,
                 {{kEnter, 0}, {kNext, 0}, {kPrevious, 0}}},
        FindCase{"NotFoundSaysSoInTheBox", {"nothing here"}, "zebra", false, {{kEnter, -1}}},
        FindCase{"PreviousGoesBackAndWraps", {"x1 x2", " x3"}, "x", false,
                 {{kPrevious, 2}, {kPrevious, 1}, {kPrevious, 0}, {kPrevious, 2}, {kNext, 0}}}),
    [](const testing::TestParamInfo<FindCase> &info) { return std::string(info.param.name); });

// F3 in the window itself finds the next match too; the view then stays at the match while more
// arrives, as when the reader has scrolled there.
TEST_F(ServerWindowTest, FindNextFromTheWindowAndTheViewStays) {
    auto peer = connectPeer();
    std::string lines;
    for (int i = 0; i < 400; ++i)
        lines += (i == 3 || i == 7 ? "needle " : "hay ") + std::to_string(i) + "\r\n";
    peerSends(*peer, lines);
    ASSERT_TRUE(pressKey(Qt::CTRL | Qt::Key_F));
    ASSERT_TRUE(waitUntil([&] { return partsOf(*window).findBox()->isActiveWindow(); }));
    ASSERT_TRUE(typeText(QStringLiteral("needle")));
    ASSERT_TRUE(pressKey(kEnter));
    auto *view = partsOf(*window).trafficView();
    const std::string shown = view->text();
    const std::int64_t first = nthMatch(shown, "needle", false, 0);
    ASSERT_TRUE(waitUntil([&] { return view->selStart() == first; }));

    ASSERT_TRUE(activateAndWait(view));
    ASSERT_TRUE(pressKey(kNext));
    const std::int64_t second = nthMatch(shown, "needle", false, 1);
    ASSERT_TRUE(waitUntil([&] { return view->selStart() == second; }));
    const std::int64_t top = view->firstVisibleLine();
    EXPECT_LE(top, view->lineAt(second));
    EXPECT_GT(top + view->visibleLineCount(), view->lineAt(second));

    peerSends(*peer, "more\r\n");
    EXPECT_FALSE(view->isFollowing());
    EXPECT_EQ(view->selStart(), second);
    EXPECT_EQ(view->firstVisibleLine(), top);
}

// However long the needle, the box keeps the width it opened with, and its buttons stay within it
// and on the screen; a "Cannot find" too long for the box is cut there with an ellipsis, and is
// whole in the status line's tool tip and description and in the text box's description.
TEST_F(ServerWindowTest, FindBoxKeepsItsWidthWhateverItSays) {
    auto peer = connectPeer();
    peerSends(*peer, "nothing to see here\r\n");
    ASSERT_TRUE(pressKey(Qt::CTRL | Qt::Key_F));
    auto *box = partsOf(*window).findBox();
    ASSERT_TRUE(waitUntil([&] { return box->isActiveWindow(); }));
    const int width = box->width();
    const QRect screen = box->screen()->availableGeometry();
    const struct {
        const char *name;
        std::function<testing::AssertionResult()> enter; // puts the needle into the text box
        bool cut;
    } needles[] = {
        {"a hundred typed characters", [] { return typeText(QString(100, u'q')); }, true},
        {"a pasted mebibyte", [] { return pasteText(QString(1 << 20, u'q')); }, true},
        {"a short word again", [] { return typeText(QStringLiteral("zebra")); }, false},
    };
    for (const auto &needle : needles) {
        SCOPED_TRACE(needle.name);
        ASSERT_TRUE(pressKey(Qt::CTRL | Qt::Key_A));
        ASSERT_TRUE(needle.enter());
        ASSERT_TRUE(pressKey(kEnter));
        ASSERT_TRUE(waitUntil([&] { return !box->isSearching(); }));
        const QString whole = QStringLiteral("Cannot find \"%1\".").arg(box->textBox->text());
        EXPECT_EQ(box->width(), width);
        EXPECT_TRUE(screen.contains(box->frameGeometry()));
        for (QPushButton *button : {box->findNextButton, box->findPreviousButton, box->closeButton})
            EXPECT_TRUE(box->rect().contains(button->geometry())) << button->text().toStdString();
        QLabel *status = box->statusLabel;
        EXPECT_LE(status->fontMetrics().horizontalAdvance(status->text()), status->width());
        EXPECT_EQ(box->textBox->accessibleDescription(), whole);
        if (needle.cut) {
            EXPECT_TRUE(status->text().endsWith(QChar(0x2026))) << status->text().toStdString();
            EXPECT_EQ(status->toolTip(), whole);
            EXPECT_EQ(status->accessibleDescription(), whole);
        } else {
            EXPECT_EQ(status->text(), whole);
            EXPECT_EQ(status->toolTip(), QString());
        }
    }
}

// What may replace the view's text while a search runs through it.
struct Replacement {
    const char *name;
    QAction *(MainWindowParts::*action)() const;
};

void PrintTo(const Replacement &r, std::ostream *out) { *out << r.name; }

class FindDuringReplacementTest : public ServerWindowTest,
                                  public testing::WithParamInterface<Replacement> {
protected:
    // A long text with a needle at its end, and a search for it under way from the start: each
    // slice searches one chunk, so it runs for many turns of the event loop.
    void startLongSearch(QTcpSocket &peer) {
        peerSends(peer, std::string(std::size_t{3} << 20, 'x') + "needle");
        partsOf(*window).findBox()->textBox->setText(QStringLiteral("needle"));
        partsOf(*window).findBox()->sliceTime = std::chrono::microseconds(0);
        partsOf(*window).trafficView()->setSelStart(0);
        partsOf(*window).findBox()->findNext();
        ASSERT_TRUE(partsOf(*window).findBox()->isSearching());
    }
};

// The text set anew or shown another way ends the search at once: none of it reads or selects
// in the new text by the old one's positions; the next search finds in the new text.
TEST_P(FindDuringReplacementTest, EndsTheSearch) {
    auto peer = connectPeer();
    startLongSearch(*peer);
    (partsOf(*window).*GetParam().action)()->trigger();
    auto *box = partsOf(*window).findBox();
    EXPECT_FALSE(box->isSearching());
    EXPECT_EQ(box->statusLabel->text(), QString());
    auto *view = partsOf(*window).trafficView();
    EXPECT_EQ(view->selLength(), 0);

    peerSends(*peer, "a haystack with a needle");
    const std::string shown = view->text();
    box->sliceTime = quay::FindBox::kSliceTime;
    view->setSelStart(0);
    box->findNext();
    ASSERT_TRUE(waitUntil([&] { return !box->isSearching(); }));
    EXPECT_EQ(view->selStart(), nthMatch(shown, "needle", false, 0));
    EXPECT_EQ(view->selLength(), 6);
}

INSTANTIATE_TEST_SUITE_P(
    Replacements, FindDuringReplacementTest,
    testing::Values(Replacement{"ClearWindow", &MainWindowParts::clearWindowAction},
                    Replacement{"HideAnsiCodes", &MainWindowParts::hideAnsiAction},
                    Replacement{"HideCharacterCodes", &MainWindowParts::hideCharCodesAction},
                    Replacement{"HexDump", &MainWindowParts::hexDumpAction},
                    Replacement{"ShowSentData", &MainWindowParts::showSentDataAction},
                    Replacement{"ShowTimes", &MainWindowParts::showTimesAction}),
    [](const testing::TestParamInfo<Replacement> &info) { return std::string(info.param.name); });

// What happens while a Find chosen during a View switch waits for it.
struct Meanwhile {
    const char *name;
    QAction *(MainWindowParts::*action)() const; // triggered during the wait; none for nothing
    bool found;                         // whether the needle is found in the end
};

void PrintTo(const Meanwhile &m, std::ostream *out) { *out << m.name; }

class FindDuringASwitchTest : public ServerWindowTest, public testing::WithParamInterface<Meanwhile> {};

// Find Next chosen while a switch is under way, with the needle in the part not made yet: the
// box says it waits, and once the switch (or a second one) is over it finds the needle in the
// whole new text; Clear Window meanwhile leaves an empty text, where nothing is found.
TEST_P(FindDuringASwitchTest, WaitsForTheWholeText) {
    const Meanwhile &meanwhile = GetParam();
    auto peer = connectPeer();
    peerSends(*peer, std::string(std::size_t{4} << 20, 'x') + "needle");
    auto *box = partsOf(*window).findBox();
    box->textBox->setText(QStringLiteral("needle"));
    window->conversation().setReRenderSliceNanoseconds(0); // a step a turn of the event loop
    partsOf(*window).hideAnsiAction()->trigger();
    ASSERT_TRUE(window->reRendering());
    ASSERT_LT(partsOf(*window).trafficView()->length(), std::int64_t{4} << 20);

    partsOf(*window).findNextAction()->trigger();
    EXPECT_TRUE(box->isWaiting());
    EXPECT_FALSE(box->isSearching());
    EXPECT_EQ(box->statusLabel->text(), QStringLiteral("Waiting for the view to be shown anew..."));
    QCoreApplication::processEvents();
    if (meanwhile.action != nullptr) {
        (partsOf(*window).*meanwhile.action)()->trigger();
        EXPECT_EQ(box->isWaiting(), window->reRendering());
    }

    ASSERT_TRUE(waitUntil([&] {
        return !window->reRendering() && !box->isWaiting() && !box->isSearching();
    }, 60000));
    if (meanwhile.found) {
        EXPECT_EQ(partsOf(*window).trafficView()->selStart(), std::int64_t{4} << 20);
        EXPECT_EQ(partsOf(*window).trafficView()->selLength(), 6);
        EXPECT_EQ(box->statusLabel->text(), QString());
    } else {
        EXPECT_EQ(partsOf(*window).trafficView()->selLength(), 0);
        EXPECT_EQ(box->statusLabel->text(), QStringLiteral("Cannot find \"needle\"."));
    }
}

INSTANTIATE_TEST_SUITE_P(
    Switches, FindDuringASwitchTest,
    testing::Values(Meanwhile{"Nothing", nullptr, true},
                    Meanwhile{"SecondSwitch", &MainWindowParts::hideCharCodesAction, true},
                    Meanwhile{"ClearWindow", &MainWindowParts::clearWindowAction, false}),
    [](const testing::TestParamInfo<Meanwhile> &info) { return std::string(info.param.name); });

// Closing the window in the middle of a search ends it with the window.
TEST_F(ServerWindowTest, WindowClosedDuringASearch) {
    auto peer = connectPeer();
    peerSends(*peer, std::string(std::size_t{3} << 20, 'x'));
    partsOf(*window).findBox()->textBox->setText(QStringLiteral("needle"));
    partsOf(*window).findBox()->sliceTime = std::chrono::microseconds(0);
    partsOf(*window).findBox()->findNext();
    ASSERT_TRUE(partsOf(*window).findBox()->isSearching());
    QPointer<quay::FindBox> box = partsOf(*window).findBox();
    window->close();
    QCoreApplication::processEvents(); // a slice or two more with the window closed
    window.reset();
    EXPECT_TRUE(box.isNull());
    QCoreApplication::processEvents();
}

} // namespace
