#pragma once
// The byte sink of the TLS encoders: messages, records and stored sessions are
// appended to an OutputBuffer and nothing is ever removed from its front.
#include <string.h>

#include <cstddef>
#include <cstdint>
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

#if defined(__SANITIZE_ADDRESS__)
#define TLS_WIRE_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define TLS_WIRE_ASAN 1
#endif
#endif
#ifdef TLS_WIRE_ASAN
#include <sanitizer/asan_interface.h>
#endif

// Blocks of wire bytes from WIRE_BLOCK_ALIGNED_MIN bytes on start WIRE_BLOCK_PHASE
// bytes past a 32-byte boundary (0 unless a caller asks otherwise through
// OutputBuffer::reserveAligned): record buffers, where a cipher's bulk loop
// writes 32-byte vectors that should not straddle cache lines.
constexpr std::size_t WIRE_BLOCK_ALIGN = 32;
constexpr std::size_t WIRE_BLOCK_ALIGNED_MIN = 2048;
inline thread_local std::size_t wireBlockPhase = 0;

// Storage for wire bytes. Records, premaster secrets and key blocks pass through
// these buffers, so released storage (also the old block when a buffer grows) is
// zero-filled before it goes back to the heap.
template <typename T>
struct WipingAllocator {
    using value_type = T;
    WipingAllocator() noexcept = default;
    template <typename U>
    WipingAllocator(const WipingAllocator<U>&) noexcept {}
    T* allocate(std::size_t n) {
        if constexpr (sizeof(T) == 1) {
            if (n >= WIRE_BLOCK_ALIGNED_MIN) {
                // One spare alignment's worth: the byte before the block keeps
                // its distance from the start of the raw storage (1 to 32).
                unsigned char* raw = std::allocator<unsigned char>().allocate(n + WIRE_BLOCK_ALIGN);
                const std::size_t mis = reinterpret_cast<std::uintptr_t>(raw) % WIRE_BLOCK_ALIGN;
                std::size_t off = (WIRE_BLOCK_ALIGN + wireBlockPhase % WIRE_BLOCK_ALIGN - mis) % WIRE_BLOCK_ALIGN;
                if (off == 0) off = WIRE_BLOCK_ALIGN;
                raw[off - 1] = static_cast<unsigned char>(off);
#ifdef TLS_WIRE_ASAN
                ASAN_POISON_MEMORY_REGION(raw, off);
                ASAN_POISON_MEMORY_REGION(raw + off + n, WIRE_BLOCK_ALIGN - off);
#endif
                return reinterpret_cast<T*>(raw + off);
            }
        }
        return std::allocator<T>().allocate(n);
    }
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
        if constexpr (sizeof(T) == 1) {
            if (n >= WIRE_BLOCK_ALIGNED_MIN) {
                unsigned char* q = reinterpret_cast<unsigned char*>(p);
#ifdef TLS_WIRE_ASAN
                ASAN_UNPOISON_MEMORY_REGION(q - 1, 1);
#endif
                const std::size_t off = q[-1];
                unsigned char* raw = q - off;
#ifdef TLS_WIRE_ASAN
                ASAN_UNPOISON_MEMORY_REGION(raw, n + WIRE_BLOCK_ALIGN);
#endif
                explicit_bzero(raw, n + WIRE_BLOCK_ALIGN);
                std::allocator<unsigned char>().deallocate(raw, n + WIRE_BLOCK_ALIGN);
                return;
            }
        }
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

    // For an empty buffer: storage for at least `capacity` bytes in which
    // offset `at` falls on a 32-byte boundary (from WIRE_BLOCK_ALIGNED_MIN bytes
    // on; smaller requests only reserve). Storage that already fits is kept.
    void reserveAligned(std::size_t capacity, std::size_t at) {
        if (!data.empty() || capacity < WIRE_BLOCK_ALIGNED_MIN) {
            if (capacity > data.capacity()) data.reserve(capacity);
            return;
        }
        if (capacity <= data.capacity() &&
            reinterpret_cast<std::uintptr_t>(data.data() + at) % WIRE_BLOCK_ALIGN == 0)
            return;
        WireBytes fresh;
        const std::size_t before = wireBlockPhase;
        wireBlockPhase = (WIRE_BLOCK_ALIGN - at % WIRE_BLOCK_ALIGN) % WIRE_BLOCK_ALIGN;
        try {
            fresh.reserve(capacity > data.capacity() ? capacity : data.capacity());
        } catch (...) {
            wireBlockPhase = before;
            throw;
        }
        wireBlockPhase = before;
        data.swap(fresh);
    }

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
