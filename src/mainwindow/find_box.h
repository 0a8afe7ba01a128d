// SPDX-License-Identifier: MIT
#pragma once

#include "core/text_search.h"

#include <QDialog>
#include <QTimer>

#include <chrono>
#include <memory>
#include <optional>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace quay {

class TrafficView;
class WorkerPool;

// View > Find...: a small box beside the window, not modal, that finds text in what the traffic
// view shows (CHR markers included). A match is selected and scrolled into view, and assistive
// technology hears of it as the view's selection; the search wraps around the text once. The
// box's status line ("Cannot find ...", "Searching...") is also the text box's description,
// which a screen reader speaks as it changes; a search that finds nothing brings the box to the
// front with the text ready to be typed anew. The box keeps its width whatever it says: a
// longer status is shown cut, and whole in the line's tool tip and description.
//
// A long search runs a slice at a time, so the window answers between slices. In a slice the
// text is searched on a pool of threads, one a core, while the window's thread takes part and
// waits for them: nothing can change the text or the received bytes under the readers, as only
// the window's thread changes them, and between slices. An arrival meanwhile adds text after
// what the search looks at (in the hex dump, it fills in the last line, where a match is then
// one in the text as it is now); a text set anew, emptied (Clear Window, a new connection, a
// filter switch, Show Sent Data, Show Times) or shown another way ends the search, as its
// positions mean other text then. While the view is being shown anew in slices (a View switch),
// its text is only partly made: a search chosen then waits, and starts on the whole new text
// once the switch is over (or on the empty text Clear Window leaves).
class FindBox : public QDialog {
    Q_OBJECT

public:
    // How long one slice searches before the event loop has its turn.
    static constexpr std::chrono::milliseconds kSliceTime{5};
    // The threads a search uses at most, the window's own included.
    static constexpr int kMaxThreads = 16;

    FindBox(TrafficView &view, QWidget *parent);
    ~FindBox() override;

    QLineEdit *textBox = nullptr;
    QCheckBox *matchCaseBox = nullptr;
    QPushButton *findNextButton = nullptr;
    QPushButton *findPreviousButton = nullptr;
    QPushButton *closeButton = nullptr;
    QLabel *statusLabel = nullptr; // "Cannot find ..." and the like, cut to the box's width
    // How long a slice searches; none makes each slice search one chunk on the window's thread.
    std::chrono::microseconds sliceTime{kSliceTime};

    // Shows the box in front with its text selected, ready for typing.
    void showForTyping();
    // Starts a search from the view's selection; with no text typed, shows the box instead.
    void findNext();
    void findPrevious();
    bool isSearching() const { return search_.has_value(); }
    // The view's text is being made anew between turns of the event loop, or is whole again.
    void setTextBeingRebuilt(bool rebuilding);
    bool isWaiting() const { return waiting_.has_value(); }

private:
    // A search as it was chosen: the text typed then, the way and the case.
    struct Wanted {
        QString text;
        TextSearch::Direction direction;
        bool matchCase;
    };

    void setStatus(const QString &text);
    void cannotFind(const QString &text);
    void start(TextSearch::Direction direction);
    void startSearch(const Wanted &wanted);
    void continueSearch();
    void endSearch();

    TrafficView &view_;
    std::optional<TextSearch> search_;
    QString searched_; // the text being searched for, as typed when the search began
    bool rebuilding_ = false;
    std::optional<Wanted> waiting_; // chosen while the text was being rebuilt
    std::unique_ptr<WorkerPool> workers_; // made with the first search
    QTimer slices_;
};

} // namespace quay
