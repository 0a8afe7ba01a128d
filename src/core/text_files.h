#pragma once

#include <functional>
#include <string>
#include <string_view>

namespace quay {

// Receives the bytes to write, one piece at a time, in order. Returns false once the write has
// failed; the producer may then stop early.
using TextSink = std::function<bool(std::string_view piece)>;

// Hands a file's whole content to the sink, piece by piece, so that a long text need never be held
// in one string. A producer that throws fails the write.
using TextProducer = std::function<void(const TextSink &sink)>;

// Creates or empties the file at the trimmed path and writes text followed by CR LF (nothing at
// all for an empty text). False on any failure; never throws.
bool WriteNewFile(const std::string &path, const std::string &text);

// Writes content to the trimmed path, one byte per character, in print or binary mode,
// overwriting or appending, followed by CR LF unless noLineEnd: one open, write and close, each
// step checked. True only when every byte reached the file and, when overwriting, the file then
// holds exactly those bytes; a failed overwrite leaves the file empty. The target must be a
// regular file (a device or pipe holds nothing). Never throws. On failure, failureReason says
// why in a few words (e.g. "Permission denied").
bool WriteTextFile(const std::string &path, const TextProducer &content, bool noLineEnd,
                   bool append, bool binaryMode, std::string &failureReason);

// As above, for content held in one string.
bool WriteTextFile(const std::string &path, const std::string &text, bool noLineEnd, bool append,
                   bool binaryMode, std::string &failureReason);
bool WriteTextFile(const std::string &path, const std::string &text, bool noLineEnd, bool append,
                   bool binaryMode);

} // namespace quay
