// SPDX-License-Identifier: MIT
#pragma once

#include "core/connection_event.h"
#include "core/display_filters.h"
#include "core/session_record.h"

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace quay {

// What a log file holds: the received bytes as they came (Raw), the view's text as a save
// writes it (Text), or a pcapng capture as an export writes it (Capture).
enum class LogForm { Raw, Text, Capture };

// One thing that happened on a connection, as a log is handed it: the bytes where they lie,
// kept there by holder, and what each form needs to know of it.
struct LogPiece {
    enum class Kind : std::uint8_t { Received, Sent, Event };
    Kind kind = Kind::Received;
    std::string_view bytes;
    std::shared_ptr<const void> holder; // keeps bytes where they are until they are written
    std::int64_t timeMicros = 0;
    // As the view showed it when it came: the filters, whether a time stamp went before it and,
    // for a send, whether the view shows sends at all.
    DisplayFilters filters;
    bool stamped = false;
    bool shown = true;
    // The connection it came over, as far as it is known.
    std::optional<SessionEndpoints> endpoints;
    // Of an Event: what happened to the connection (no bytes).
    ConnectionEvent event;
};

// Turns pieces into the bytes of one form's file, in order, handing them to the sink.
class LogFormat {
public:
    using Sink = std::function<void(std::string_view bytes)>;
    virtual ~LogFormat() = default;
    // A batch of pieces that came one after the other.
    virtual void write(const std::deque<LogPiece> &batch, const Sink &sink) = 0;

    static std::unique_ptr<LogFormat> make(LogForm form);
};

// Writes a log file on threads of its own: the thread that hands pieces over never waits for
// the disk. One thread makes the file's bytes from the pieces, another writes them, so that
// making and writing overlap. Each batch of pieces is written as soon as it is handed over, so
// the file is complete a moment after each one, in the system's cache, which a kill of the
// program does not lose. A write that fails ends the log: failed is called once, on a writer
// thread, with the system's reason, and what is handed over later is dropped. The destructor
// writes what was handed over, then closes the file.
class LogWriter {
public:
    using Failed = std::function<void(const std::string &why)>;

    // Creates the file at path, or opens it to be emptied (on a thread of its own). Throws
    // Failure, saying why, when it cannot.
    LogWriter(const std::string &path, LogForm form, Failed failed);
    ~LogWriter();
    LogWriter(const LogWriter &) = delete;
    LogWriter &operator=(const LogWriter &) = delete;

    void add(LogPiece piece);
    // Returns once everything handed over so far is written, or the log's failure is told.
    void waitUntilWritten();
    bool hasFailed() const;

private:
    void make();  // the thread that makes the bytes
    void write(); // the thread that writes them
    // Hands what is made to the writing thread: all of it, or only up to a page of the file.
    void handOver(bool whole);
    // Writes bytes at the end of the file; false, with why set, when the system refuses.
    bool writeOut(std::string_view bytes, std::string &why);
    // Ends the log: once, whichever thread finds the failure first.
    void fail(const std::string &why);

    const int file_;
    const std::unique_ptr<LogFormat> format_;
    const Failed onFailure_;
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<LogPiece> queue_;
    std::deque<std::string> made_; // bytes made, waiting to be written
    std::vector<std::string> spare_; // buffers written out, for the making thread to fill again
    bool stopping_ = false;
    bool failed_ = false;
    bool reported_ = false; // the failure has been told
    bool making_ = false;  // the making thread holds a batch
    bool writing_ = false; // the writing thread holds bytes
    bool madeAll_ = false; // the making thread has ended
    // The making thread's own: bytes made and not handed over, and all it has handed over.
    std::string out_;
    std::uint64_t handedOver_ = 0;
    std::thread maker_;
    std::thread writer_;
};

} // namespace quay
