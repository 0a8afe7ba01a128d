// SPDX-License-Identifier: MIT
#include "support/privileged_ports.h"

#include <cerrno>
#include <cstring>
#include <linux/capability.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace quay::test {

namespace {

// The thread's capability sets, read and written with the system calls themselves: the one bit
// this needs is not worth a library.
struct Capabilities {
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0}; // pid 0: this thread
    __user_cap_data_struct sets[_LINUX_CAPABILITY_U32S_3]{};

    bool read() { return syscall(SYS_capget, &header, sets) == 0; }
    bool write() { return syscall(SYS_capset, &header, sets) == 0; }
    __u32 &effective() { return sets[CAP_NET_BIND_SERVICE / 32].effective; }
};

constexpr __u32 kBindService = 1u << (CAP_NET_BIND_SERVICE % 32);

std::string systemError(const char *call) { return std::string(call) + ": " + std::strerror(errno); }

} // namespace

WithoutPrivilegedPorts::WithoutPrivilegedPorts() {
    Capabilities capabilities;
    if (!capabilities.read()) {
        error_ = systemError("capget");
        return;
    }
    if ((capabilities.effective() & kBindService) == 0)
        return; // an ordinary user already
    // Only the effective set loses it; the permitted set keeps it, so that it can come back.
    capabilities.effective() &= ~kBindService;
    if (!capabilities.write()) {
        error_ = systemError("capset");
        return;
    }
    putBy_ = true;
}

WithoutPrivilegedPorts::~WithoutPrivilegedPorts() {
    Capabilities capabilities;
    if (!putBy_ || !capabilities.read())
        return;
    capabilities.effective() |= kBindService;
    capabilities.write();
}

} // namespace quay::test
