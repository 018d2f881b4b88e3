#pragma once
// The byte sink of the TLS encoders: messages, records and stored sessions are
// appended to an OutputBuffer and nothing is ever removed from its front.
#include <string.h>

#include <cstddef>
#include <memory>
#include <vector>

namespace TLSAPI {

// Storage for wire bytes. Records, premaster secrets and key blocks pass through
// these buffers, so released storage (also the old block when a buffer grows) is
// zero-filled before it goes back to the heap.
template <typename T>
struct WipingAllocator {
    using value_type = T;
    WipingAllocator() noexcept = default;
    template <typename U>
    WipingAllocator(const WipingAllocator<U>&) noexcept {}
    T* allocate(std::size_t n) { return std::allocator<T>().allocate(n); }
    void deallocate(T* p, std::size_t n) noexcept {
        explicit_bzero(p, n * sizeof(T));
        std::allocator<T>().deallocate(p, n);
    }
    template <typename U>
    bool operator==(const WipingAllocator<U>&) const noexcept { return true; }
    template <typename U>
    bool operator!=(const WipingAllocator<U>&) const noexcept { return false; }
};

using WireBytes = std::vector<unsigned char, WipingAllocator<unsigned char>>;

// Growth shared by both buffers: when s + n reaches the capacity, the storage is
// replaced by one of 2 * (s + n) + 1 bytes, so appends are amortised constant time.
inline void growWireBytes(WireBytes& v, std::size_t n) {
    const std::size_t need = v.size() + n;
    if (need < v.capacity()) return;
    v.reserve(2 * need + 1);
}

class OutputBuffer {
public:
    WireBytes data;

    void ensure(std::size_t n) { growWireBytes(data, n); }

    void write_fragment(const unsigned char* bytes, std::size_t n) {
        if (n == 0) return;
        ensure(n);
        data.insert(data.end(), bytes, bytes + n);
    }

    void write(const OutputBuffer& other) {
        if (other.data.empty()) return;
        write_fragment(other.data.data(), other.data.size());
    }

    // Appends the bytes last first: host-order integers go out in network order.
    void write_fragment_reverse(const unsigned char* bytes, std::size_t n) {
        if (n == 0) return;
        ensure(n);
        for (std::size_t i = n; i > 0; --i) data.push_back(bytes[i - 1]);
    }

    void dumpBuffer() const {}

    std::size_t size() const { return data.size(); }
    bool empty() const { return data.empty(); }
};

}  // namespace TLSAPI
