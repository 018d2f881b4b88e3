#pragma once
// The byte sink of the TLS encoders: messages, records and stored sessions are
// appended to an OutputBuffer and nothing is ever removed from its front.
#include <string.h>

#include <cstddef>
#include <iterator>
#include <memory>
#include <new>
#include <type_traits>
#include <utility>
#include <vector>

namespace TLSAPI {

// What OutputBuffer::extend appends: the allocator constructs nothing from it,
// so the bytes are written once, by the caller, and not zero-filled first.
struct UnsetByte {
    // Used only by the container's copy paths that move no element.
    operator unsigned char() const noexcept { return 0; }
};

// n UnsetByte values, as the range a vector inserts from.
class UnsetBytes {
public:
    using iterator_category = std::random_access_iterator_tag;
    using value_type = UnsetByte;
    using difference_type = std::ptrdiff_t;
    using pointer = const UnsetByte*;
    using reference = UnsetByte;

    explicit UnsetBytes(std::size_t i = 0) noexcept : i(i) {}
    UnsetByte operator*() const noexcept { return {}; }
    UnsetByte operator[](difference_type) const noexcept { return {}; }
    UnsetBytes& operator++() noexcept { ++i; return *this; }
    UnsetBytes operator++(int) noexcept { UnsetBytes t = *this; ++i; return t; }
    UnsetBytes& operator--() noexcept { --i; return *this; }
    UnsetBytes operator--(int) noexcept { UnsetBytes t = *this; --i; return t; }
    UnsetBytes& operator+=(difference_type d) noexcept { i += static_cast<std::size_t>(d); return *this; }
    UnsetBytes& operator-=(difference_type d) noexcept { i -= static_cast<std::size_t>(d); return *this; }
    UnsetBytes operator+(difference_type d) const noexcept { UnsetBytes t = *this; return t += d; }
    UnsetBytes operator-(difference_type d) const noexcept { UnsetBytes t = *this; return t -= d; }
    difference_type operator-(const UnsetBytes& o) const noexcept {
        return static_cast<difference_type>(i) - static_cast<difference_type>(o.i);
    }
    bool operator==(const UnsetBytes& o) const noexcept { return i == o.i; }
    bool operator!=(const UnsetBytes& o) const noexcept { return i != o.i; }
    bool operator<(const UnsetBytes& o) const noexcept { return i < o.i; }
    bool operator>(const UnsetBytes& o) const noexcept { return i > o.i; }
    bool operator<=(const UnsetBytes& o) const noexcept { return i <= o.i; }
    bool operator>=(const UnsetBytes& o) const noexcept { return i >= o.i; }

private:
    std::size_t i;
};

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
    // GCC 12 at -O2 vectorises the element-wise relocation of vector::reserve and
    // then reports the copy of the (possibly empty) old contents as overflowing
    // the new block; the copy never exceeds the old size, which is below it.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wstringop-overflow"
#endif
    template <typename U, typename... Args>
    void construct(U* p, Args&&... args) noexcept(std::is_nothrow_constructible<U, Args...>::value) {
        ::new (static_cast<void*>(p)) U(std::forward<Args>(args)...);
    }
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif
    // Elements made from UnsetByte stay uninitialised (see OutputBuffer::extend).
    void construct(T* p, UnsetByte) noexcept { ::new (static_cast<void*>(p)) T; }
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

    // Appends n bytes that the caller must write before anything reads them,
    // and returns where they start. Growth goes through ensure, so a replaced
    // block is wiped by the allocator as for every other append.
    unsigned char* extend(std::size_t n) {
        ensure(n);
        const std::size_t at = data.size();
        data.insert(data.end(), UnsetBytes(0), UnsetBytes(n));
        return data.data() + at;
    }

    // One block copy: a range insert of bytes would construct them one by one
    // through the allocator.
    void write_fragment(const unsigned char* bytes, std::size_t n) {
        if (n == 0) return;
        memcpy(extend(n), bytes, n);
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
