// SPDX-License-Identifier: MIT
#pragma once

#include "core/text_search.h"

#include <QDialog>
#include <QTimer>

#include <optional>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace quay {

class TrafficView;

// View > Find...: a small box beside the window, not modal, that finds text in what the traffic
// view shows (CHR markers included). A match is selected and scrolled into view; the search
// wraps around the text once. A long search runs a slice at a time, so the window answers.
class FindBox : public QDialog {
    Q_OBJECT

public:
    // The most characters looked at between two turns of the event loop.
    static constexpr std::int64_t kSliceCharacters = std::int64_t{8} << 20;

    FindBox(TrafficView &view, QWidget *parent);

    QLineEdit *textBox = nullptr;
    QCheckBox *matchCaseBox = nullptr;
    QPushButton *findNextButton = nullptr;
    QPushButton *findPreviousButton = nullptr;
    QPushButton *closeButton = nullptr;
    QLabel *statusLabel = nullptr; // "Cannot find ..." and the like

    // Shows the box in front with its text selected, ready for typing.
    void showForTyping();
    // Starts a search from the view's selection; with no text typed, shows the box instead.
    void findNext();
    void findPrevious();
    bool isSearching() const { return search_.has_value(); }

private:
    void start(TextSearch::Direction direction);
    void continueSearch();

    TrafficView &view_;
    std::optional<TextSearch> search_;
    QTimer slices_;
};

} // namespace quay
