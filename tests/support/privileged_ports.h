// SPDX-License-Identifier: MIT
#pragma once

#include <string>

namespace quay::test {

// While it lives, the calling thread listens as an ordinary user does: without the capability to
// listen on ports below 1024 (CAP_NET_BIND_SERVICE), which root holds, and so do some containers'
// users. Everything else stays as it was: root stays root and reaches every file of the test, as
// another user, in a checkout under a folder of root's own, could not. Capabilities belong to a
// thread: the listen must happen on the thread that made this.
class WithoutPrivilegedPorts {
public:
    WithoutPrivilegedPorts();
    ~WithoutPrivilegedPorts();
    WithoutPrivilegedPorts(const WithoutPrivilegedPorts &) = delete;
    WithoutPrivilegedPorts &operator=(const WithoutPrivilegedPorts &) = delete;

    bool ready() const { return error_.empty(); }
    const std::string &error() const { return error_; } // why the capability could not be put by

private:
    bool putBy_ = false; // the thread held it, and takes it up again at the end
    std::string error_;
};

} // namespace quay::test
