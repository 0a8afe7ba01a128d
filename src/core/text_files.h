// SPDX-License-Identifier: MIT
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
// all for an empty text), as an overwrite by writeTextFile. False on any failure; never throws.
bool writeNewFile(const std::string &path, const std::string &text);

// Writes content to the trimmed path, one byte per character, in print or binary mode,
// overwriting or appending, followed by CR LF unless noLineEnd. True only when every byte reached
// the file and, when overwriting, the file then holds exactly those bytes. Every step is checked.
// Never throws. On failure, failureReason says why in a few words (e.g. "Permission denied").
// - Appending: one open, write and close of the file itself.
// - Overwriting: the content is written into a new file beside the one it replaces (through any
//   symbolic links: the links stay links), which takes the old one's place only once it is
//   complete and on the disk, with the old file's permission bits and owner. So a failed
//   overwrite leaves the old file exactly as it was, or no file where there was none. A file
//   with more than one hard link, one whose owner cannot be kept, or one in a folder that takes
//   no new files is emptied and written in place instead; a failure there leaves it empty.
// - The target must be a regular file (a device or pipe holds nothing).
bool writeTextFile(const std::string &path, const TextProducer &content, bool noLineEnd,
                   bool append, bool binaryMode, std::string &failureReason);

// As above, for content held in one string.
bool writeTextFile(const std::string &path, const std::string &text, bool noLineEnd, bool append,
                   bool binaryMode, std::string &failureReason);
bool writeTextFile(const std::string &path, const std::string &text, bool noLineEnd, bool append,
                   bool binaryMode);

} // namespace quay
