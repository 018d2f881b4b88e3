// The checks most fuzz targets share: FUZZ_CHECK, reading a value from the
// whole input or as a stream in pieces, writing it with the measured length,
// its running digest against the digest of its encoding, and the round trip
// of a value that reads from hostile BER (it writes, measures what it writes,
// and re-reads to the same octets).
#ifndef TOOLS_FUZZ_ROUNDTRIP_H
#define TOOLS_FUZZ_ROUNDTRIP_H

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "MemFile.h"
#include "tools/fuzz/fuzz_check.h"
#include "asnbase.h"


namespace fuzzsupport {

// Reads the value from the whole buffer: the read result.
inline long readWhole(ASNobject& value, const void* data, size_t size, unsigned char flags = 0)
{
    MemFile in(const_cast<char*>(static_cast<const char*>(data)), static_cast<long>(size), 0, 0);
    return value.read(&in, static_cast<long>(size), flags);
}

// Feeds the buffer to a streamed read in pieces of `piece` octets, streamed
// content going to `out`; the last result.
inline long streamed(ASNobject& value, const void* data, size_t size, size_t piece, GenericFile& out)
{
    const char* p = static_cast<const char*>(data);
    size_t pos = 0;
    long r = EASN_INCOMPLETE;
    while (pos < size) {
        size_t n = piece < size - pos ? piece : size - pos;
        MemFile chunk(const_cast<char*>(p + pos), static_cast<long>(n), 0, 0);
        r = value.doReadData(chunk, false, out);
        pos += static_cast<size_t>(chunk.get_pos());
        if (r != EASN_INCOMPLETE)
            break;
    }
    return r;
}

inline long streamed(ASNobject& value, const void* data, size_t size, size_t piece)
{
    MemFile out;
    return streamed(value, data, size, piece, out);
}

// The encoding; the write must succeed and write as many octets as measured.
template <class B = std::vector<char>>
B encodeChecked(const ASNobject& value)
{
    MemFile m;
    FUZZ_CHECK(value.write(&m) > 0);
    FUZZ_CHECK(value.getLength() == static_cast<long>(m.len));
    return B(m.pBuf, m.pBuf + m.len);
}

inline void checkWrite(const ASNobject& value) { (void)encodeChecked(value); }

// The encoding, empty when the write fails.
template <class B = std::vector<unsigned char>>
B encoded(const ASNobject& value)
{
    MemFile m;
    if (value.write(&m) <= 0)
        return B();
    return B(m.pBuf, m.pBuf + m.len);
}

// The value's own SHA-256 digest equals the digest of its encoding `der`.
inline void checkDigest(const ASNobject& value, const void* der, size_t size)
{
    unsigned char a[32], b[32];
    value.computeDigest(LV_HASH_DHF_ALGO_SHA256, a, 32);
    LvHash* h = value.createHashCtx(LV_HASH_DHF_ALGO_SHA256);
    h->init();
    h->step(static_cast<const unsigned char*>(der), static_cast<unsigned int>(size));
    h->finish();
    h->getHash(32, b);
    delete h;
    FUZZ_CHECK(std::memcmp(a, b, 32) == 0);
}

inline void checkDigest(const ASNobject& value, const std::vector<char>& der)
{
    checkDigest(value, der.data(), der.size());
}

// Reads a T from the input; when that succeeds, checks the round trip and
// returns true.
template <class T>
bool roundTrip(const uint8_t* data, size_t size, unsigned char readFlags = 0)
{
    T v;
    MemFile in(const_cast<char*>(reinterpret_cast<const char*>(data)), static_cast<long>(size), 0, 0);
    if (v.read(&in, static_cast<long>(size), readFlags) <= 0)
        return false;
    MemFile out;
    FUZZ_CHECK(v.write(&out) > 0);
    FUZZ_CHECK(v.getLength() == static_cast<long>(out.len));
    T again;
    MemFile in2(out.pBuf, static_cast<long>(out.len), 0, 0);
    FUZZ_CHECK(again.read(&in2, static_cast<long>(out.len), 0) == static_cast<long>(out.len));
    MemFile out2;
    FUZZ_CHECK(again.write(&out2) > 0);
    FUZZ_CHECK(out2.len == out.len && std::equal(out.pBuf, out.pBuf + out.len, out2.pBuf));
    return true;
}

} // namespace fuzzsupport

#endif
