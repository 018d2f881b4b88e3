#pragma once
// Received TLS bytes with a read position, and the two wire templates every field
// of the stack is made of: VarLenInt<N> (an N-byte big-endian unsigned integer)
// and VarLenVector<T, L, MIN, MAX> (elements behind an L-byte length prefix whose
// value lies between MIN and MAX).
//
// Readers run on partial input: a primitive read that runs out of bytes returns 1
// and leaves `pos` unchanged; a composite reader stops at the first such read and
// returns 1, leaving `pos` inside the unfinished item. Whoever retries saves `pos`
// before the item and restores it on 1.
#include <string.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <type_traits>
#include <utility>
#include <vector>

#include "src/src/tls/outputbuffer.h"
#include "src/src/tls/tlstypes.h"

namespace TLSAPI {

class InputBuffer {
public:
    static constexpr std::size_t MAX_BUFFER_CAPACITY = 0x24000;

    // Bytes already consumed, counted from the start of `data`; pos <= data.size().
    std::size_t pos = 0;
    WireBytes data;

    // Storage comes with the first bytes and grows as they arrive.
    InputBuffer() = default;
    // A buffer holding exactly these bytes (a handshake body, a stored session).
    InputBuffer(const unsigned char* bytes, std::size_t n) {
        if (n) data.assign(bytes, bytes + n);
    }

    void add(const unsigned char* bytes, std::size_t n);
    void add(const OutputBuffer& other);
    void reorganize(std::size_t n);
    void ensure(std::size_t n) { growWireBytes(data, n); }
    // Empties the buffer and gives its storage back (wiped by the allocator).
    void release() {
        WireBytes().swap(data);
        pos = 0;
    }

    std::size_t remaining() const { return data.size() - pos; }
    const unsigned char* current() const { return data.data() + pos; }

    int read_opaque(unsigned char* out) {
        if (pos >= data.size()) return 1;
        *out = data[pos++];
        return 0;
    }

    int read_fragment(std::size_t n, unsigned char* out, std::size_t* missing) {
        if (n == 0) return 0;
        const std::size_t left = remaining();
        if (left < n) {
            if (missing) *missing = n - left;
            return 1;
        }
        std::memcpy(out, data.data() + pos, n);
        pos += n;
        return 0;
    }

    int read_fragment(std::size_t n, OutputBuffer* out, std::size_t* missing) {
        if (n == 0) return 0;
        const std::size_t left = remaining();
        if (left < n) {
            if (missing) *missing = n - left;
            return 1;
        }
        out->write_fragment(data.data() + pos, n);
        pos += n;
        return 0;
    }
};

namespace detail {
template <std::size_t N>
using VarLenStorage =
    std::conditional_t<N == 1, uint8_t, std::conditional_t<N == 2, uint16_t, uint32_t>>;
}

template <std::size_t N>
struct VarLenInt {
    static_assert(N >= 1 && N <= 4, "VarLenInt holds 1 to 4 bytes");
    using value_type = detail::VarLenStorage<N>;
    static constexpr uint32_t MASK = N == 4 ? 0xFFFFFFFFu : ((1u << (8 * N)) - 1u);

    value_type value = 0;

    constexpr VarLenInt() = default;
    constexpr explicit VarLenInt(unsigned long v) : value(static_cast<value_type>(v & MASK)) {}

    void convert(unsigned long v) { value = static_cast<value_type>(v & MASK); }

    int read(InputBuffer& in, std::size_t* missing = nullptr) {
        unsigned char b[N];
        if (in.read_fragment(N, b, missing) != 0) return 1;
        uint32_t v = 0;
        for (std::size_t i = 0; i < N; ++i) v = (v << 8) | b[i];
        value = static_cast<value_type>(v);
        return 0;
    }

    void writeTLS(OutputBuffer& out) const {
        for (std::size_t i = N; i > 0; --i)
            out.data.push_back(static_cast<unsigned char>(uint32_t(value) >> (8 * (i - 1))));
    }
    void write(OutputBuffer& out) const { writeTLS(out); }

    static constexpr std::size_t getSize() { return N; }

    friend constexpr bool operator==(const VarLenInt& a, const VarLenInt& b) { return a.value == b.value; }
    friend constexpr bool operator!=(const VarLenInt& a, const VarLenInt& b) { return a.value != b.value; }
    friend constexpr bool operator<(const VarLenInt& a, const VarLenInt& b) { return a.value < b.value; }
    friend constexpr bool operator>(const VarLenInt& a, const VarLenInt& b) { return a.value > b.value; }
    friend constexpr bool operator<=(const VarLenInt& a, const VarLenInt& b) { return a.value <= b.value; }
    friend constexpr bool operator>=(const VarLenInt& a, const VarLenInt& b) { return a.value >= b.value; }
};

static_assert(sizeof(VarLenInt<1>) == 1 && std::is_trivially_copyable<VarLenInt<1>>::value,
              "byte vectors are read and written as contiguous bytes");

inline constexpr VarLenInt<2> TLS_VERSION_31{0x0301};  // TLS 1.0
inline constexpr VarLenInt<2> TLS_VERSION_32{0x0302};  // TLS 1.1
inline constexpr VarLenInt<2> TLS_VERSION_33{0x0303};  // TLS 1.2
inline constexpr VarLenInt<2> TLS_VERSION_34{0x0304};  // TLS 1.3

// Big-endian length prefix of L bytes.
template <std::size_t L>
inline void writeLengthPrefix(OutputBuffer& out, std::size_t length) {
    for (std::size_t i = L; i > 0; --i)
        out.data.push_back(static_cast<unsigned char>(length >> (8 * (i - 1))));
}

template <typename T, std::size_t L, std::size_t MIN, std::size_t MAX>
class VarLenVector {
    static_assert(L >= 1 && L <= 3, "length prefixes have 1 to 3 bytes");
    static constexpr bool BYTES = std::is_same<T, VarLenInt<1>>::value;

public:
    using element_type = T;
    static constexpr std::size_t PREFIX = L;
    static constexpr std::size_t MIN_LENGTH = MIN;
    static constexpr std::size_t MAX_LENGTH = MAX;

    std::vector<T> items;

    // Reads the length prefix and the elements. 1: the input ended; 2: the length
    // is outside [MIN, MAX]; 4: an element runs past the declared length (or fails
    // to decode although the whole vector is there).
    IOStatus read(InputBuffer& in) {
        VarLenInt<L> len;
        if (len.read(in) != 0) return IO_MORE_INPUT;
        items.clear();
        const std::size_t length = len.value;
        if (length < MIN || length > MAX) return IO_OUT_OF_BOUNDS;
        if constexpr (BYTES) {
            // Reserve only once the declared bytes are all there.
            if (in.remaining() < length) return IO_MORE_INPUT;
            items.resize(length);
            if (length) in.read_fragment(length, reinterpret_cast<unsigned char*>(items.data()), nullptr);
            return IO_OK;
        } else {
            const bool whole = in.remaining() >= length;
            std::size_t total = 0;
            while (total < length) {
                T e;
                if (e.read(in) != 0) return whole ? IO_DECODE_ERROR : IO_MORE_INPUT;
                const std::size_t sz = e.getSize();
                if (sz == 0) return IO_DECODE_ERROR;
                total += sz;
                items.push_back(std::move(e));
            }
            if (total > length) return IO_DECODE_ERROR;
            return IO_OK;
        }
    }

    // Byte count of the elements' encodings (the value of the length prefix).
    std::size_t getLength() const {
        if constexpr (BYTES) {
            return items.size();
        } else {
            std::size_t n = 0;
            for (const T& e : items) n += e.getSize();
            return n;
        }
    }
    // Encoded size as an element of an outer vector: prefix and elements.
    std::size_t getSize() const { return L + getLength(); }

    // The elements' encodings without the length prefix.
    void write(OutputBuffer& out) const {
        if (items.empty()) return;
        const std::size_t n = getLength();
        out.ensure(n + L);
        writeElements(out, n);
    }

    // The wire form: length prefix, then the elements.
    void writeTLS(OutputBuffer& out) const {
        const std::size_t n = getLength();
        out.ensure(n + L);
        writeLengthPrefix<L>(out, n);
        writeElements(out, n);
    }

    bool empty() const { return items.empty(); }
    std::size_t size() const { return items.size(); }
    void clear() { items.clear(); }

    // Byte vectors: the contents as plain bytes.
    const unsigned char* bytes() const {
        static_assert(BYTES, "only byte vectors have plain bytes");
        return reinterpret_cast<const unsigned char*>(items.data());
    }
    unsigned char* bytes() {
        static_assert(BYTES, "only byte vectors have plain bytes");
        return reinterpret_cast<unsigned char*>(items.data());
    }
    void assign(const unsigned char* p, std::size_t n) {
        static_assert(BYTES, "only byte vectors are assigned from bytes");
        items.resize(n);
        if (n) std::memcpy(items.data(), p, n);
    }
    // Zero-fills and empties the vector (secrets: PSKs, premaster values).
    void wipe() {
        if constexpr (BYTES) {
            if (!items.empty()) explicit_bzero(items.data(), items.size());
        }
        items.clear();
    }

private:
    void writeElements(OutputBuffer& out, std::size_t n) const {
        if constexpr (BYTES) {
            out.write_fragment(reinterpret_cast<const unsigned char*>(items.data()), n);
        } else {
            (void)n;
            for (const T& e : items) e.writeTLS(out);
        }
    }
};

// One extension entry, kept raw: type (2 bytes), data length (2 bytes), data.
struct TlsExtension {
    TLSExtensionType type = TLSExtensionType(0);
    VarLenInt<2> typeValue;  // the same number; writers put this on the wire
    VarLenVector<VarLenInt<1>, 2, 0, 65535> data;

    TlsExtension() = default;
    TlsExtension(TLSExtensionType t, const unsigned char* bytes, std::size_t n)
        : type(t), typeValue(t) {
        data.assign(bytes, n);
    }

    IOStatus read(InputBuffer& in) {
        if (typeValue.read(in) != 0) return IO_MORE_INPUT;
        type = TLSExtensionType(typeValue.value);
        return data.read(in);
    }
    void writeTLS(OutputBuffer& out) const {
        typeValue.writeTLS(out);
        data.writeTLS(out);
    }
    std::size_t getSize() const { return data.getLength() + 4; }
};

}  // namespace TLSAPI
