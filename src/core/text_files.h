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

// What a write came to.
struct WriteResult {
    // Every byte reached the file and, when overwriting, the file then holds exactly those bytes.
    bool written = false;
    // Why not, in a few words (e.g. "Permission denied"); empty when written.
    std::string failureReason;
    // Written, and the new file is in its place, but the folder could not be synced after the
    // rename, so the new name may not survive a power loss: why; empty otherwise.
    std::string folderSyncFailure;
};

// Where writeTextFile puts the content: in place of the file's old content, or after its end.
enum class WriteMode { Overwrite, Append };

// Whether CR LF follows the content.
enum class LineEnd { Add, Omit };

// Writes content to the trimmed path, one byte per character, followed by CR LF unless the line
// end is omitted. Every step is checked. Never throws.
// - Appending: one open, write and close of the file itself.
// - Overwriting: the content is written into a new file beside the one it replaces (through any
//   symbolic links: the links stay links), which takes the old one's place only once it is
//   complete and on the disk, with the old file's permission bits and owner. So a failed
//   overwrite leaves the old file exactly as it was, or no file where there was none. A file
//   with more than one hard link, one whose owner cannot be kept, or one in a folder that takes
//   no new files is written in place instead: the producer runs once to measure the content, and
//   room for all of it is reserved before a byte of the old file changes, so that a full disk,
//   a file size limit or a failing producer leave the old file as it was. Only a failure after
//   that (the disk failing, a producer handing more the second time) leaves it empty.
// - The target must be a regular file (a device or pipe holds nothing) that takes writes; a file
//   that exists but takes none (a file of the system's) is refused with the system's reason.
WriteResult writeTextFile(const std::string &path, const TextProducer &content, WriteMode mode,
                          LineEnd lineEnd);

// As above, for content held in one string.
WriteResult writeTextFile(const std::string &path, const std::string &text, WriteMode mode,
                          LineEnd lineEnd);

// Tests make the sync of a folder fail with this: it gets the open folder and returns 0 or the
// error number. An empty function restores the system's fsync.
void setFolderSyncForTesting(std::function<int(int folder)> sync);

} // namespace quay
