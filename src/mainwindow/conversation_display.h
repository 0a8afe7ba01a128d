// SPDX-License-Identifier: MIT
#pragma once

#include "core/conversation.h"
#include "core/display_filters.h"

#include <QColor>
#include <QObject>
#include <QPointer>

#include <cstdint>
#include <functional>

namespace quay {

class ReRenderJob;
class TrafficView;

// The View options a conversation is shown with.
struct ShowOptions {
    DisplayFilters filters;
    ShownParts parts;
};

// Shows a conversation in a traffic view with the View options: each arrival, send and
// connection event as it comes (an event as a line of its own in the marker colour), and everything anew (a re-render) when an option changes. The view keeps no text of
// its own for what arrives: it makes the display text from the conversation's bytes when it is
// painted, read or saved, so appending a piece costs its indexes only. The caret goes to the end
// only while the reader follows the end: a reader who scrolled away, moved the caret or holds a
// selection keeps them, and the view stays where it is.
// A re-render is made in slices between turns of the event loop (ReRenderJob): until it is done
// the view shows a notice instead of a text that is half made, and no arrival is taken in.
// Another re-render meanwhile starts over with the options as they are then; a send shown live
// starts it over too, and clearing the conversation ends it.
class ConversationDisplay : public QObject, private ConversationObserver {
    Q_OBJECT

public:
    static constexpr QRgb kTextColor = 0xE0E0E0;
    static constexpr QRgb kMarkerColor = 0x808080;
    // Sent data under View > Show Sent Data: a light blue, 9.8:1 on the view's black.
    static constexpr QRgb kSentTextColor = 0x5FB8FF;

    // options gives the View options as they are at each call. Failures of a re-render are
    // logged as "SwitchView" of owner (a window's objectName()).
    ConversationDisplay(Conversation &conversation, TrafficView &view,
                        std::function<ShowOptions()> options, const QObject &owner);
    ~ConversationDisplay() override;

    // Everything in the conversation, shown anew with the options as they are now.
    void reRender();
    bool reRendering() const { return conversation_.reRendering(); }
    // Ends a re-render under way unfinished: the view shows again, reading goes on.
    void endReRender() { end(false); }

    // What the re-render job shows, one step after the other: a step of the conversation's
    // walk, a large received piece about sliceBytes of it now and more with each showMore
    // while isShowing() holds.
    void show(const ShowStep &step, std::int64_t sliceBytes);
    void showMore(std::int64_t sliceBytes);
    bool isShowing() const;

signals:
    // A re-render started (or started over), or ended, finished (the view shows all of its new
    // text) or not (the conversation was cleared, a failure).
    void rebuildStarted();
    void rebuildEnded(bool finished);

private:
    void received(const Piece &piece) override;
    void sent(std::string_view bytes, std::int64_t timeMicros) override;
    void connectionEvent(const ConnectionEvent &event, std::int64_t timeMicros) override;
    void clearing() override;
    // The event's line, in the marker colour, on a line of its own.
    void showEvent(const ConnectionEvent &event, std::int64_t timeMicros);
    // A step shown while the reader follows the end keeps the end in view.
    void showLive(const ShowStep &step, std::int64_t timeMicros, bool stamped);
    void end(bool finished);

    Conversation &conversation_;
    TrafficView &view_;
    std::function<ShowOptions()> options_;
    const QObject &owner_;
    QPointer<ReRenderJob> job_;
};

} // namespace quay
