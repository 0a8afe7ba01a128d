// SPDX-License-Identifier: MIT
#include "core/byte_store.h"

#include "core/buffer_growth.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <utility>

#include <sys/mman.h>
#include <unistd.h>

namespace quay {

namespace {

// The least made usable at a time; a store past a few hundred mebibytes takes a 64th of itself,
// so that a flood asks the system a few times a second, not thousands.
constexpr std::size_t kStepBytes = 4 * kGrowthMiB;

std::size_t pageSize() {
    static const auto size = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
    return size;
}

std::size_t pagesFor(std::size_t bytes) { return (bytes + pageSize() - 1) / pageSize() * pageSize(); }

} // namespace

ByteStore::ByteStore(std::size_t reservation) : wanted_(reservation) {}

ByteStore::~ByteStore() { clear(); }

ByteStore::ByteStore(ByteStore &&other) noexcept
    : range_(std::move(other.range_)), base_(std::exchange(other.base_, nullptr)),
      size_(std::exchange(other.size_, 0)), usable_(std::exchange(other.usable_, 0)),
      reserved_(std::exchange(other.reserved_, 0)),
      wanted_(other.wanted_) {}

ByteStore &ByteStore::operator=(ByteStore &&other) noexcept {
    if (this != &other) {
        clear();
        range_ = std::move(other.range_);
        base_ = std::exchange(other.base_, nullptr);
        size_ = std::exchange(other.size_, 0);
        usable_ = std::exchange(other.usable_, 0);
        reserved_ = std::exchange(other.reserved_, 0);
        wanted_ = other.wanted_;
    }
    return *this;
}

// Address space only: no page of it may be touched yet, so the system charges nothing for it.
// Halves while the system refuses, or would be left without the headroom the rest of the
// program needs to say that memory ran out (under a limit such as `ulimit -v`).
bool ByteStore::reserve() {
    for (std::size_t size = pagesFor(wanted_); size >= pageSize(); size = size / 2 / pageSize() * pageSize()) {
        void *range = mmap(nullptr, size, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (range == MAP_FAILED)
            continue;
        if (!roomFor(0)) {
            munmap(range, size);
            continue;
        }
        try {
            range_ = std::shared_ptr<void>(range, [size](void *at) { munmap(at, size); });
        } catch (const std::bad_alloc &) { // the deleter has unmapped it
            return false;
        }
        base_ = static_cast<char *>(range);
        reserved_ = size;
        return true;
    }
    return false;
}

bool ByteStore::makeRoom(std::size_t count) {
    if (count <= room())
        return true;
    if (base_ == nullptr && !reserve())
        return false;
    if (count > reserved_ - size_)
        return false;
    const std::size_t needed = pagesFor(size_ + count);
    const std::size_t step = std::max(kStepBytes, usable_ / 64);
    // A step ahead where the system grants it, else just what is needed.
    for (std::size_t target : {std::min(reserved_, std::max(needed, pagesFor(usable_ + step))), needed}) {
        if (mprotect(base_ + usable_, target - usable_, PROT_READ | PROT_WRITE) == 0) {
            usable_ = target;
            return true;
        }
    }
    return false;
}

void ByteStore::append(std::string_view bytes) {
    if (!makeRoom(bytes.size()))
        throw std::bad_alloc();
    if (!bytes.empty())
        std::memcpy(end(), bytes.data(), bytes.size());
    grow(bytes.size());
}

void ByteStore::clear() {
    range_.reset();
    base_ = nullptr;
    size_ = usable_ = reserved_ = 0;
}

} // namespace quay
