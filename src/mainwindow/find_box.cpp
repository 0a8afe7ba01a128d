// SPDX-License-Identifier: MIT
#include "mainwindow/find_box.h"

#include "app/trap.h"
#include "core/worker_pool.h"
#include "view/traffic_view.h"
#include "view/traffic_view_accessible.h"
#include "widgets/frame_placement.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QResizeEvent>
#include <QShowEvent>
#include <QShortcut>

namespace quay {

namespace {

// The box's status line: as wide as the box makes it, never wider. A text too long for it is
// shown cut, with an ellipsis, and whole in its tool tip and description.
class StatusLine : public QLabel {
public:
    explicit StatusLine(QWidget *parent) : QLabel(parent) {
        setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred); // its text widens nothing
    }

    void setWholeText(const QString &text) {
        whole_ = text;
        fit();
    }

protected:
    void resizeEvent(QResizeEvent *event) override {
        QLabel::resizeEvent(event);
        fit();
    }
    void showEvent(QShowEvent *event) override {
        QLabel::showEvent(event);
        fit();
    }

private:
    void fit() {
        // No screen is as wide as this many characters: the rest is cut in any case, and
        // laying out a needle of megabytes would cost a moment. Until the line is shown it has
        // no width of its own to be cut to.
        constexpr qsizetype kMeasured = 4096;
        const QString shown = isVisible()
            ? fontMetrics().elidedText(whole_.left(kMeasured), Qt::ElideRight, width())
            : whole_;
        const QString whole = shown == whole_ ? QString() : whole_;
        setText(shown);
        if (toolTip() != whole)
            setToolTip(whole);
        if (accessibleDescription() != whole)
            setAccessibleDescription(whole);
    }

    QString whole_;
};

} // namespace

FindBox::FindBox(TrafficView &view, QWidget *parent) : QDialog(parent), view_(view) {
    setObjectName(QStringLiteral("frmFind"));
    setWindowTitle(QStringLiteral("Find"));
    setModal(false);
    placeFrameBesideOwner(this); // where it hides none of the view it searches

    auto *label = new QLabel(QStringLiteral("Fi&nd what:"), this);
    textBox = new QLineEdit(this);
    textBox->setObjectName(QStringLiteral("txtFind"));
    label->setBuddy(textBox);
    matchCaseBox = new QCheckBox(QStringLiteral("Match &case"), this);
    matchCaseBox->setObjectName(QStringLiteral("chkMatchCase"));
    statusLabel = new StatusLine(this);
    statusLabel->setObjectName(QStringLiteral("lblFindStatus"));
    findNextButton = new QPushButton(QStringLiteral("Find &Next"), this);
    findNextButton->setObjectName(QStringLiteral("cmdFindNext"));
    findNextButton->setDefault(true); // Enter in the box finds the next match
    findPreviousButton = new QPushButton(QStringLiteral("Find &Previous"), this);
    findPreviousButton->setObjectName(QStringLiteral("cmdFindPrevious"));
    closeButton = new QPushButton(QStringLiteral("Close"), this);
    closeButton->setObjectName(QStringLiteral("cmdFindClose"));

    auto *grid = new QGridLayout(this);
    grid->addWidget(label, 0, 0);
    grid->addWidget(textBox, 0, 1);
    grid->addWidget(findNextButton, 0, 2);
    grid->addWidget(matchCaseBox, 1, 1);
    grid->addWidget(findPreviousButton, 1, 2);
    grid->addWidget(statusLabel, 2, 0, 1, 2);
    grid->addWidget(closeButton, 2, 2);

    connect(findNextButton, &QPushButton::clicked, this, &FindBox::findNext);
    connect(findPreviousButton, &QPushButton::clicked, this, &FindBox::findPrevious);
    connect(closeButton, &QPushButton::clicked, this, &QDialog::close);
    connect(textBox, &QLineEdit::textEdited, this, [this] { setStatus(QString()); });
    for (const auto &[keys, slot] :
         {std::pair{QKeySequence(Qt::Key_F3), &FindBox::findNext},
          std::pair{QKeySequence(Qt::SHIFT | Qt::Key_F3), &FindBox::findPrevious}}) {
        auto *shortcut = new QShortcut(keys, this);
        connect(shortcut, &QShortcut::activated, this, slot);
    }

    slices_.setInterval(0);
    connect(&slices_, &QTimer::timeout, this, &FindBox::continueSearch);
    connect(&view_, &TrafficView::textReplaced, this, [this] {
        if (!search_)
            return;
        endSearch();
        setStatus(QString());
    });
}

FindBox::~FindBox() = default;

void FindBox::setStatus(const QString &text) {
    static_cast<StatusLine *>(statusLabel)->setWholeText(text);
    if (textBox->accessibleDescription() != text)
        textBox->setAccessibleDescription(text);
}

void FindBox::cannotFind(const QString &text) {
    setStatus(QStringLiteral("Cannot find \"%1\".").arg(text));
    if (!isActiveWindow())
        showForTyping();
}

void FindBox::endSearch() {
    search_.reset();
    slices_.stop();
}

void FindBox::showForTyping() {
    show();
    raise();
    activateWindow();
    textBox->setFocus(Qt::ShortcutFocusReason);
    textBox->selectAll();
}

void FindBox::findNext() { start(TextSearch::Direction::Forward); }

void FindBox::findPrevious() { start(TextSearch::Direction::Backward); }

void FindBox::start(TextSearch::Direction direction) {
    if (textBox->text().isEmpty()) {
        showForTyping();
        return;
    }
    // The view's text is one byte per character: a character beyond Latin-1 is in no view.
    const QString typed = textBox->text();
    for (const QChar c : typed) {
        if (c.unicode() > 0xFF) {
            endSearch();
            waiting_.reset();
            cannotFind(typed);
            return;
        }
    }
    const Wanted wanted{typed, direction, matchCaseBox->isChecked()};
    if (rebuilding_) {
        endSearch();
        waiting_ = wanted; // a later choice replaces an earlier one
        setStatus(QStringLiteral("Waiting for the view to be shown anew..."));
        return;
    }
    startSearch(wanted);
}

void FindBox::setTextBeingRebuilt(bool rebuilding) {
    rebuilding_ = rebuilding;
    if (rebuilding_ || !waiting_)
        return;
    const Wanted wanted = *waiting_;
    waiting_.reset();
    startSearch(wanted);
}

void FindBox::startSearch(const Wanted &wanted) {
    // Forward goes on after the start of the current match, so that the next one is found.
    const TextSearch::Direction direction = wanted.direction;
    const std::int64_t from = direction == TextSearch::Direction::Forward
                                  ? view_.selStart() + (view_.selLength() > 0 ? 1 : 0)
                                  : view_.selStart();
    search_.emplace(wanted.text.toLatin1().toStdString(), view_.length(), from, direction,
                    wanted.matchCase ? TextSearch::Case::Match : TextSearch::Case::Ignore);
    searched_ = wanted.text;
    if (!workers_)
        workers_ = std::make_unique<WorkerPool>(WorkerPool::extraThreadsFor(kMaxThreads));
    setStatus(QStringLiteral("Searching..."));
    continueSearch();
}

void FindBox::continueSearch() {
    if (!search_) {
        slices_.stop();
        return;
    }
    TextSearch::State state = TextSearch::State::Searching;
    const bool searched = trap(this, "FindText", [&] {
        state = search_->step(
            [this](std::int64_t from, std::int64_t to, const TextSearch::Visit &visit) {
                view_.readRange(from, to, visit);
            },
            TextSearch::Clock::now() + sliceTime, workers_.get());
    });
    if (!searched) { // logged; the search cannot go on
        endSearch();
        setStatus(QString());
        return;
    }
    if (state == TextSearch::State::Searching) {
        slices_.start();
        return;
    }
    if (state == TextSearch::State::Found) {
        // The view then stays where the match is, as when the reader scrolls there.
        view_.setSelStart(search_->match());
        view_.setSelLength(searched_.size());
        announceSelection(&view_); // a reader hears the match as a selection in the view
        setStatus(QString());
        endSearch();
    } else {
        endSearch();
        cannotFind(searched_);
    }
}

} // namespace quay
