// SPDX-License-Identifier: MIT
#pragma once

#include <string>

namespace quay::test {

// A file with the append-only attribute: it can be opened for appending only, so it can be neither
// emptied nor rewritten. Setting the attribute needs the CAP_LINUX_IMMUTABLE capability (root) and
// a filesystem that keeps it. The file is made in the working folder or, where that filesystem has
// no such attribute, in a folder beside the test program. The attribute is taken off again, and
// the file removed, when the object goes.
class AppendOnlyFile {
public:
    AppendOnlyFile(const std::string &name, const std::string &content);
    ~AppendOnlyFile();
    AppendOnlyFile(const AppendOnlyFile &) = delete;
    AppendOnlyFile &operator=(const AppendOnlyFile &) = delete;

    bool made() const { return whyNot_.empty(); }
    // Absolute path of the file.
    const std::string &path() const { return path_; }
    // Why the file could not be made, for a skipped test.
    const std::string &whyNot() const { return whyNot_; }

private:
    std::string path_;
    std::string spareFolder_; // the folder beside the test program, when it was needed
    std::string whyNot_;
};

} // namespace quay::test
