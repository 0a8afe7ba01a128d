// SPDX-License-Identifier: MIT
// The three forms of a log file, each made by the code that makes the same form elsewhere: the
// view's text by the traffic model (TrafficText), the capture by PcapngTcpWriter.
#include "core/byte_store.h"
#include "core/failure.h"
#include "core/log_writer.h"
#include "core/pcapng_writer.h"
#include "core/time_stamp.h"
#include "core/traffic_text.h"
#include "core/worker_pool.h"

#include <algorithm>
#include <array>
#include <optional>
#include <vector>

namespace quay {

namespace {

// A form that makes each piece by itself, in order.
class PieceByPieceLog : public LogFormat {
public:
    void write(const std::deque<LogPiece> &batch, const Sink &sink) override {
        for (const LogPiece &piece : batch)
            writePiece(piece, sink);
    }

private:
    virtual void writePiece(const LogPiece &piece, const Sink &sink) = 0;
};

class RawLog : public PieceByPieceLog {
    void writePiece(const LogPiece &piece, const Sink &sink) override {
        if (piece.kind == LogPiece::Kind::Received)
            sink(piece.bytes);
    }
};

// The view's text of one piece by itself, with the filters it was shown with, as the traffic
// model makes it; only the piece is held.
class PieceText {
public:
    PieceText() {
        text_.setReceivedBytes(&bytes_[0]);
        text_.setSentBytes(&bytes_[1]);
    }

    void make(const LogPiece &piece, std::string &out) {
        const bool received = piece.kind == LogPiece::Kind::Received;
        ByteStore &bytes = bytes_[received ? 0 : 1];
        text_.clear();
        bytes.shrink(0);
        bytes.append(piece.bytes);
        text_.appendBytes(received ? ByteSource::Received : ByteSource::Sent, 0,
                          static_cast<std::int64_t>(piece.bytes.size()), piece.filters, 0, 1);
        out.clear();
        text_.readInPieces(0, text_.length(), [&](std::string_view chars) {
            out.append(chars);
            return true;
        });
    }

private:
    std::array<ByteStore, 2> bytes_; // received, sent: the piece being made
    TrafficText text_;
};

// Each piece is made as the view makes it when it comes, a time stamp starting a line before it
// when the view showed one. The pieces of a large batch are made side by side on a few threads
// (each piece's text depends on its bytes alone), then written in their order.
class TextLog : public LogFormat {
public:
    TextLog() : pool_(WorkerPool::extraThreadsFor(4)), makers_(static_cast<std::size_t>(pool_.size())),
                texts_(makers_.size()) {}

    void write(const std::deque<LogPiece> &batch, const Sink &sink) override {
        const std::size_t width = makers_.size();
        for (std::size_t first = 0; first < batch.size(); first += width) {
            const std::size_t count = std::min(width, batch.size() - first);
            std::size_t bytes = 0;
            for (std::size_t i = 0; i < count; ++i)
                bytes += batch[first + i].bytes.size();
            auto makeOne = [&](std::size_t i) {
                if (i < count && batch[first + i].shown
                    && batch[first + i].kind != LogPiece::Kind::Event)
                    makers_[i].make(batch[first + i], texts_[i]);
            };
            if (bytes >= kSideBySideBytes && count > 1) {
                pool_.run([&](int index) { makeOne(static_cast<std::size_t>(index)); });
            } else {
                for (std::size_t i = 0; i < count; ++i)
                    makeOne(i);
            }
            for (std::size_t i = 0; i < count; ++i)
                emit(batch[first + i], texts_[i], sink);
        }
    }

private:
    // Below this many bytes, the pieces are made one after the other: waking threads costs more.
    static constexpr std::size_t kSideBySideBytes = 256 * 1024;

    void emit(const LogPiece &piece, const std::string &text, const Sink &sink) {
        if (!piece.shown)
            return;
        if (piece.kind == LogPiece::Kind::Event) {
            // A line of its own, as the view shows it.
            sink((atLineStart_ ? std::string() : std::string("\r\n"))
                 + connectionEventLine(piece.event, piece.timeMicros) + "\r\n");
            atLineStart_ = true;
            return;
        }
        if (piece.stamped) {
            const std::string stamp = (atLineStart_ ? std::string() : std::string("\r\n"))
                                      + timeStamp(piece.timeMicros);
            sink(stamp);
            atLineStart_ = false;
        }
        if (text.empty())
            return;
        sink(text);
        atLineStart_ = text.back() == '\r' || text.back() == '\n';
    }

    WorkerPool pool_;
    std::vector<PieceText> makers_;
    std::vector<std::string> texts_;
    bool atLineStart_ = true; // the text written so far is empty or ends with a line end
};

// One TCP stream for each connection, in one file: its header once, then each connection's
// handshake and data, blocks laid out within pages so that a kill leaves whole blocks.
class CaptureLog : public PieceByPieceLog {
    void writePiece(const LogPiece &piece, const Sink &sink) override {
        if (piece.kind == LogPiece::Kind::Event) {
            writeEvent(piece, sink);
            return;
        }
        if (!piece.endpoints)
            throw Failure("The connection's addresses are not known, so its traffic cannot be "
                          "logged as a capture");
        openStream(*piece.endpoints, piece.timeMicros, sink);
        stream_->data(piece.timeMicros, piece.kind == LogPiece::Kind::Received ? remote() : local(),
                      piece.bytes);
        offset_ = stream_->fileOffset();
    }

    // The stream of the connection between ends, begun with its handshake at timeMicros unless
    // it is the one open; the file's header first of all.
    void openStream(const SessionEndpoints &ends, std::int64_t timeMicros, const Sink &sink) {
        const bool newStream = !stream_ || ended_ || !(ends_.local == ends.local)
                               || !(ends_.remote == ends.remote);
        if (newStream) {
            stream_.emplace(ends.localIsServer ? ends.remote : ends.local,
                            ends.localIsServer ? ends.local : ends.remote,
                            [this](std::string_view bytes) {
                                (*sink_)(bytes);
                                return true;
                            });
            ends_ = ends;
            stream_->keepBlocksWithinPages(offset_);
        }
        sink_ = &sink;
        if (offset_ == 0)
            stream_->header();
        if (newStream) {
            stream_->handshake(timeMicros);
            ended_ = false;
            finSent_ = {false, false};
        }
        offset_ = stream_->fileOffset();
    }

    using Side = PcapngTcpWriter::Side;
    Side local() const { return ends_.localIsServer ? Side::Server : Side::Client; }
    Side remote() const { return ends_.localIsServer ? Side::Client : Side::Server; }

    // A connection begins with its handshake at its time, and ends as it ended: both FINs for a
    // close, this end's alone for a Disconnect, a reset for a reset.
    void writeEvent(const LogPiece &piece, const Sink &sink) {
        using Kind = ConnectionEvent::Kind;
        const ConnectionEvent &event = piece.event;
        if (event.kind == Kind::Connected) {
            if (event.endpoints)
                openStream(*event.endpoints, piece.timeMicros, sink);
            return;
        }
        if (!stream_ || ended_)
            return;
        sink_ = &sink;
        const std::int64_t t = piece.timeMicros;
        switch (event.kind) {
        case Kind::PeerClosedSending:
            fin(remote(), t);
            break;
        case Kind::SendingSideClosed:
            fin(local(), t);
            break;
        case Kind::PeerClosed:
            fin(remote(), t);
            fin(local(), t);
            ended_ = true;
            break;
        case Kind::ClosedByUser:
            fin(local(), t);
            ended_ = true;
            break;
        case Kind::PeerReset:
            stream_->reset(t, remote());
            ended_ = true;
            break;
        default:
            break;
        }
        offset_ = stream_->fileOffset();
    }

    void fin(Side from, std::int64_t timeMicros) {
        bool &sent = finSent_[static_cast<std::size_t>(from)];
        if (!sent)
            stream_->fin(timeMicros, from);
        sent = true;
    }

private:
    std::optional<PcapngTcpWriter> stream_;
    SessionEndpoints ends_;
    bool ended_ = false; // the stream's connection has ended: what follows is another's
    std::array<bool, 2> finSent_{false, false}; // by Side, in the open stream
    std::uint64_t offset_ = 0; // where the file ends
    const Sink *sink_ = nullptr;
};

} // namespace

std::unique_ptr<LogFormat> LogFormat::make(LogForm form) {
    switch (form) {
    case LogForm::Raw:
        return std::make_unique<RawLog>();
    case LogForm::Text:
        return std::make_unique<TextLog>();
    case LogForm::Capture:
        return std::make_unique<CaptureLog>();
    }
    return nullptr;
}

} // namespace quay
