// SPDX-License-Identifier: MIT
#pragma once

#include <QtGlobal>

namespace quay::test {

// Ports for tests that must not race other tests for them. Servers of the tests listen on port 0
// and read back the port they got; these cover the two cases where that is not enough.

// A port on 127.0.0.1 where nothing listens, for as long as this object lives: a socket is bound
// there without listening, so a connection attempt is refused and no one else can take the port.
class ClosedPort {
public:
    ClosedPort();
    ~ClosedPort();
    ClosedPort(const ClosedPort &) = delete;
    ClosedPort &operator=(const ClosedPort &) = delete;

    quint16 port() const { return port_; }

private:
    int descriptor_ = -1;
    quint16 port_ = 0;
};

// An even port that a window under test can be told to listen on. It is bound here with
// SO_REUSEADDR but not listened on, so the system never hands it to anyone who asks for any
// port, while a Qt listener (which sets SO_REUSEADDR as well) can still take it. Test servers
// listen on port 0, which the system fills with odd ports, so no other test reaches for it.
class ReservedEvenPort {
public:
    ReservedEvenPort();
    ~ReservedEvenPort();
    ReservedEvenPort(const ReservedEvenPort &) = delete;
    ReservedEvenPort &operator=(const ReservedEvenPort &) = delete;

    quint16 port() const { return port_; }

private:
    int descriptor_ = -1;
    quint16 port_ = 0;
};

} // namespace quay::test
