// SPDX-License-Identifier: MIT
#pragma once

#include "core/background_release.h"
#include "core/byte_store.h"
#include "core/conversation_walk.h"
#include "core/pages_ahead.h"
#include "core/pending_sends.h"
#include "core/session_record.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quay {

// What a conversation tells the parts that follow it (a view, the reader of its socket). Each
// call comes after the change it tells of, on the thread that made it; an observer does not add
// or remove observers from inside a call.
class ConversationObserver {
public:
    struct Piece {
        std::int64_t offset = 0; // in the received bytes
        std::int64_t length = 0;
        std::int64_t timeMicros = 0;
    };

    // Bytes arrived; they are the end of receivedBytes(). An observer with no memory to take
    // them in throws std::bad_alloc: the conversation then gives the arrival back (see
    // Conversation::receive), so an observer that can run out of memory is added first.
    virtual void received(const Piece &) {}
    // Bytes went out at timeMicros; they are in the record, and at the end of sentBytes() while
    // it keeps sends.
    virtual void sent(std::string_view, std::int64_t /*timeMicros*/) {}
    // Something happened to a connection at timeMicros (it was made, shut, ended or could not be
    // made); it is in the record.
    virtual void connectionEvent(const ConnectionEvent &, std::int64_t /*timeMicros*/) {}
    // Everything is about to go: whatever reads the bytes lets go of them now.
    virtual void clearing() {}
    // Everything has gone, and the memory it took is on its way back.
    virtual void cleared() {}
    // A re-render started (or started over), or ended: no arrival is taken in meanwhile.
    virtual void reRenderStarted() {}
    virtual void reRenderEnded() {}

protected:
    ~ConversationObserver() = default;
};

// A session's traffic, from its start until it is cleared, over one connection or several one
// after the other: the received bytes, the bytes sent while they are kept, the record of every
// arrival, send and connection event in order with their times, the bytes handed to the socket
// that the system has not taken yet, and the state of a re-render (showing everything anew)
// under way. A byte counts as sent once the system has taken it: only then is it recorded, kept
// and told. It knows nothing of sockets or windows: the reader of a socket feeds it, the window
// adds the events of its connection, and views (and any other reader, such as a log) observe it,
// events included; a window holds one for each connection it holds at once.
// The received bytes only grow until clear(), in a store that never moves (ByteStore): a flood
// is copied once, straight into its place, and a reader may keep the store's start.
class Conversation {
public:
    // The wall clock in microseconds since 1970 (UTC) that times arrivals and sends.
    using Clock = std::function<std::int64_t()>;

    Conversation();
    ~Conversation();
    Conversation(const Conversation &) = delete;
    Conversation &operator=(const Conversation &) = delete;

    void addObserver(ConversationObserver *observer);
    void removeObserver(ConversationObserver *observer);
    void setClock(Clock clock) { clock_ = std::move(clock); }

    // The received bytes as they are now; receivedStore() for a reader that follows their growth.
    std::string_view receivedBytes() const { return received_.view(); }
    const ByteStore &receivedStore() const { return received_; }
    // While sends are kept (keepSentBytes), the bytes of every send in the record, in order;
    // empty otherwise.
    std::string_view sentBytes() const { return sent_.view(); }
    const ByteStore &sentStore() const { return sent_; }
    const SessionRecord &record() const { return record_; }

    // What became of an arrival (receive).
    enum class Arrival {
        Taken,   // in the received bytes, told and recorded
        NoRoom,  // memory ran out making room for it: nothing was read
        Refused, // an observer had no memory for it: it is back in spill, all as it was
    };
    // Takes an arrival in: read(into, count) writes at most count bytes at into, straight onto
    // the end of the received bytes, and returns how many it wrote. The observers are told, then
    // the record gets the entry. spill has room kept for count bytes, so that giving an arrival
    // back allocates nothing. A failure of read leaves the received bytes as they were; one of
    // the record's leaves the arrival shown but not recorded.
    template <typename Read>
    Arrival receive(std::size_t count, Read &&read, std::string &spill) {
        const std::size_t start = received_.size();
        if (!received_.makeRoom(count))
            return Arrival::NoRoom;
        const std::size_t written = read(received_.end(), count);
        received_.grow(std::min(written, count));
        return announceArrival(start, spill);
    }

    // Something that happened to a connection, now: recorded, then told.
    void addEvent(const ConnectionEvent &event);

    // Sends, as they went out: typed bytes, and the pieces of a sent file.
    void addSent(std::string_view bytes);
    // A file whose pieces are sent next; the source its pieces are added under.
    std::uint32_t addSentFile(const std::string &path);
    void addSentFilePiece(std::uint32_t source, std::uint64_t offset, std::string_view bytes);

    // Sends as they are handed to the socket: they go out (addSent, addSentFilePiece) as the
    // system takes them, told by queuedBytesTaken, with the time they are taken.
    void queueSent(std::string_view bytes);
    void queueSentFilePiece(std::uint32_t source, std::uint64_t offset, std::string_view bytes);
    // The system took count more of the queued bytes, in the order they were queued. Throws
    // when the record has no memory for them; they are off the queue all the same.
    void queuedBytesTaken(std::uint64_t count);
    // Bytes queued that the system has not taken yet.
    std::uint64_t queuedBytes() const { return pending_.size(); }
    // The connection the queued bytes were for has ended: those it had not taken were never sent.
    void dropQueued() { pending_.clear(); }

    bool keepsSentBytes() const { return keepsSent_; }
    // From now on sentBytes() holds every send: those the record holds (file pieces read again
    // from their files) and each one after. Throws Failure, nothing changed, when a sent file
    // cannot be read or has changed since it was sent.
    void keepSentBytes();
    // sentBytes() is emptied and given back, and no more sends are kept; whatever reads it must
    // have let go of it.
    void dropSentBytes();

    const std::optional<SessionEndpoints> &endpoints() const { return record_.endpoints(); }
    void setEndpoints(const SessionEndpoints &endpoints) { record_.setEndpoints(endpoints); }

    // Everything goes: the bytes, the record with its ends, a re-render under way. Whether sends
    // are kept stays as it was. Bytes queued still go out, but belong to what went before: they
    // are not recorded. The bytes' memory is given back on a thread of its own.
    void clear();
    // Returns once the memory clear() let go of is given back.
    void waitUntilReleased() { releases_.waitUntilDone(); }

    // A re-render: the conversation shown anew, a step at a time (ConversationWalk), sends
    // only while they are kept. Starting again while one is under way starts over.
    void startReRender(ShownParts parts);
    // The next step of the re-render under way; nothing once all is shown or none is under way.
    std::optional<ShowStep> nextReRenderStep();
    void endReRender();
    bool reRendering() const { return reRender_.has_value(); }
    // The time a slice of a re-render may take before its owner's event loop turns (a frame is
    // 16 ms); a slice does at least one step, whatever the time.
    std::int64_t reRenderSliceNanoseconds() const { return sliceNanoseconds_; }
    void setReRenderSliceNanoseconds(std::int64_t nanoseconds) { sliceNanoseconds_ = nanoseconds; }

private:
    // The bytes from start on arrived: pages ahead asked for, observers told, record added.
    Arrival announceArrival(std::size_t start, std::string &spill);
    // Room in sentBytes() for bytes about to be kept, made before they are recorded, so that a
    // send is recorded and kept, or neither.
    void makeRoomToKeep(std::string_view bytes);
    template <typename Call>
    void tell(Call &&call) {
        for (ConversationObserver *observer : observers_)
            call(*observer);
    }

    // Declared before pagesAhead_, which may still touch its pages until it is destroyed.
    ByteStore received_;
    ByteStore sent_;
    SessionRecord record_;
    PendingSends pending_;
    bool keepsSent_ = false;
    std::optional<ConversationWalk> reRender_;
    std::int64_t sliceNanoseconds_ = 4'000'000;
    std::vector<ConversationObserver *> observers_;
    Clock clock_;
    PagesAhead pagesAhead_;      // for received_
    BackgroundRelease releases_; // frees the buffers clear() lets go of
};

} // namespace quay
