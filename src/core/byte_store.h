// SPDX-License-Identifier: MIT
#pragma once

#include <cstddef>
#include <memory>
#include <string_view>

namespace quay {

// Bytes that only grow until they are cleared, in one range of memory that never moves: a flood
// of gigabytes is never copied to make room, and a reader may keep data() for as long as the
// store lives. The range is reserved as address space up front (it costs no memory), and made
// usable a few mebibytes at a time as the bytes reach it; a page costs memory once it is written.
// Out of memory is an answer (makeRoom false), not an end: the bytes held stay as they are.
class ByteStore {
public:
    // The address space reserved at the first byte: far more than any machine's memory, so that
    // memory, not the reservation, is what runs out. Where the system grants less, less is taken.
    static constexpr std::size_t kDefaultReservation =
        sizeof(void *) >= 8 ? std::size_t{1} << 40 : std::size_t{1} << 30;

    explicit ByteStore(std::size_t reservation = kDefaultReservation);
    ~ByteStore();
    ByteStore(ByteStore &&other) noexcept;
    ByteStore &operator=(ByteStore &&other) noexcept;
    ByteStore(const ByteStore &) = delete;
    ByteStore &operator=(const ByteStore &) = delete;

    const char *data() const { return base_ != nullptr ? base_ : ""; }
    std::size_t size() const { return size_; }
    bool empty() const { return size_ == 0; }
    char operator[](std::size_t at) const { return base_[at]; }
    // The bytes as they are now; a store that grows later leaves the view as it was.
    std::string_view view() const { return {data(), size_}; }
    operator std::string_view() const { return view(); }
    friend bool operator==(const ByteStore &store, std::string_view bytes) { return store.view() == bytes; }

    // Bytes past size() that can be written now, at end().
    std::size_t room() const { return usable_ - size_; }
    // Room for count more bytes at end(); false, nothing changed, when the reservation is full or
    // the system has no memory for them.
    bool makeRoom(std::size_t count);
    char *end() { return base_ + size_; }
    // count bytes written at end() (within room()) are part of the store now.
    void grow(std::size_t count) { size_ += count; }
    // Drops the bytes from size on; the memory stays usable for the next ones.
    void shrink(std::size_t size) { size_ = size < size_ ? size : size_; }
    // Appends bytes; throws std::bad_alloc, nothing changed, when there is no room for them.
    void append(std::string_view bytes);
    ByteStore &operator+=(std::string_view bytes) {
        append(bytes);
        return *this;
    }
    // Keeps the range as it is, at data(), for as long as the lease lives, even when the store is
    // cleared or goes meanwhile: a writer on a thread of its own reads the bytes where they are.
    // Nothing to keep (a null lease) while the store has no range.
    std::shared_ptr<const void> lease() const { return range_; }
    // Empties the store and gives its memory and address space back: at once, or, while a lease
    // holds the range, once the last lease goes (hand a large store to a BackgroundRelease
    // instead, by moving it, where that must not wait).
    void clear();

private:
    bool reserve();

    std::shared_ptr<void> range_; // unmaps the reservation when the store and its leases are gone
    char *base_ = nullptr;
    std::size_t size_ = 0;
    std::size_t usable_ = 0;   // readable and writable from base_
    std::size_t reserved_ = 0; // the address space taken from base_
    std::size_t wanted_;       // the reservation asked for at the first byte
};

} // namespace quay
