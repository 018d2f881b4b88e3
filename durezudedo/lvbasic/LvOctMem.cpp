/*
 * Owns a heap array of octets with a capacity nAlloc and a content length nUsed. Constructors
 * build it from a size, hex text or raw octets, and assignment and reallocate reuse the array
 * while it is large enough. An array that is given up passes through release(), which calls
 * lvSecureZero over the full capacity before freeing. The access operators check against nUsed,
 * not nAlloc, and throw for an empty buffer or an index out of range.
 */
#include "LvOctMem.h"

#include <cstring>

#include "LvException.h"

namespace {

// Rounds up to a power of two: 5 becomes 8, and 0 becomes 1. Above 2^31 no 32-bit power of two is
// large enough and c would shift to 0 and loop forever, so n is returned unchanged.
uint32_t roundCapacity(uint32_t n) {
    if (n > 0x80000000u) return n;
    uint32_t c = 1;
    while (c < n) c <<= 1;
    return c;
}

// The wipe must precede delete[], and n must be the capacity, as older content may lie beyond
// nUsed.
void release(LvOctet *p, uint32_t n) {
    lvSecureZero(p, n);
    delete[] p;
}

unsigned hexValue(unsigned char c) {
    if (c >= '0' && c <= '9') return c - '0';
    // 'A' is 65 and 'a' is 97, so both give 10.
    return c <= 'Z' ? c - 55u : c - 87u;  // not refused: letters beyond F give larger values
}

}  // namespace

LvOctMem::LvOctMem() : octets(nullptr), nAlloc(0), nUsed(0) {}

LvOctMem::LvOctMem(unsigned int n) : octets(nullptr), nAlloc(roundCapacity(n)), nUsed(n) {
    // The trailing parentheses zero the whole capacity, including the part added by rounding.
    octets = new LvOctet[nAlloc]();
}

LvOctMem::LvOctMem(const char *hex) : octets(nullptr), nAlloc(0), nUsed(0) {
    if (!hex) return;
    size_t len = std::strlen(hex);
    uint32_t n = static_cast<uint32_t>((len + 1) / 2);
    octets = new LvOctet[n];
    nAlloc = nUsed = n;
    size_t pos = 0;
    for (uint32_t i = 0; i < n; ++i) {
        unsigned v = 0;
        // With an odd digit count the first digit stands alone, as if a zero preceded it: "abc"
        // gives the two octets 0a bc.
        if (i == 0 && (len & 1)) {
            v = hexValue(hex[pos++]);
        } else {
            v = hexValue(hex[pos]) << 4;
            v += hexValue(hex[pos + 1]);
            pos += 2;
        }
        octets[i] = static_cast<LvOctet>(v);
    }
}

LvOctMem::LvOctMem(const LvOctet *src, unsigned int n, bool sameOrder)
    : octets(new LvOctet[n]), nAlloc(n), nUsed(n) {
    if (n == 0) return;
    if (sameOrder) {
        std::memcpy(octets, src, n);
    } else {
        // Reverses the order, turning 01 02 03 into 03 02 01, for example between little-endian
        // and big-endian numbers.
        for (uint32_t i = 0; i < n; ++i) octets[i] = src[n - 1 - i];
    }
}

// Only the used octets are copied, so the copy's capacity can be smaller than the source's.
LvOctMem::LvOctMem(const LvOctMem &o) : octets(new LvOctet[o.nUsed]), nAlloc(o.nUsed), nUsed(o.nUsed) {
    if (nUsed) std::memcpy(octets, o.octets, nUsed);
}

LvOctMem::~LvOctMem() { release(octets, nAlloc); }

LvOctMem &LvOctMem::operator=(const LvOctMem &o) {
    if (this == &o) return *this;
    if (!octets || nAlloc < o.nUsed) {
        // Allocated before the old array is released: if new throws, this object still holds its
        // previous content.
        LvOctet *fresh = new LvOctet[o.nUsed];
        release(octets, nAlloc);
        octets = fresh;
        nAlloc = o.nUsed;
    }
    if (o.nUsed) std::memcpy(octets, o.octets, o.nUsed);
    nUsed = o.nUsed;
    return *this;
}

// Growing beyond the capacity zeroes the added octets. Otherwise only nUsed changes: shrinking
// from 8 to 4 and going back to 8 shows the old last four octets again.
void LvOctMem::reallocate(unsigned int n) {
    if (n > nAlloc || !octets) {
        LvOctet *fresh = new LvOctet[n]();
        // Copies the full old capacity rather than nUsed, so octets hidden by an earlier shrink
        // are carried along.
        if (nAlloc) std::memcpy(fresh, octets, nAlloc);
        release(octets, nAlloc);
        octets = fresh;
        nAlloc = n;
    }
    nUsed = n;
}

// Wipes the content but keeps the array and nUsed, so the length stays the same.
void LvOctMem::clear() { lvSecureZero(octets, nAlloc); }

bool LvOctMem::operator==(const LvOctMem &o) const {
    if (nUsed != o.nUsed) return false;
    // The length test comes first so that memcmp is not called with the null pointer of an empty
    // object.
    return nUsed == 0 || std::memcmp(octets, o.octets, nUsed) == 0;
}

LvOctet &LvOctMem::operator[](int i) {
    if (nUsed == 0)
        LV_THROW(LvNotInitException, "Access to uninitialised bufer.", "LvOctet& LvOctMem::operator [](int i)");
    if (i < 0 || static_cast<uint32_t>(i) >= nUsed)
        LV_THROW(LvAccessException, "To large index", "LvOctet& LvOctMem::operator [](int i)");
    return octets[i];
}

LvOctet &LvOctMem::operator[](unsigned int i) {
    if (nUsed == 0)
        LV_THROW(LvNotInitException, "Access to uninitialised bufer.",
                 "LvOctet& LvOctMem::operator [](unsigned int i)");
    if (i >= nUsed)
        LV_THROW(LvAccessException, "To large index.", "LvOctet& LvOctMem::operator [](unsigned int i)");
    return octets[i];
}

// Casting const away lets both versions share one set of checks; the element is not changed here.
const LvOctet &LvOctMem::operator[](int i) const { return const_cast<LvOctMem &>(*this)[i]; }
const LvOctet &LvOctMem::operator[](unsigned int i) const { return const_cast<LvOctMem &>(*this)[i]; }

LvOctet *LvOctMem::operator+(unsigned int offset) {
    if (nUsed == 0)
        LV_THROW(LvNotInitException, "Access to uninitialised buffer.",
                 "LvOctet* LvOctMem::operator +(unsigned int offset)");
    // An offset equal to nUsed is refused too, so this operator cannot yield a one-past-the-end
    // pointer.
    if (offset >= nUsed)
        LV_THROW(LvAccessException, "To large index.", "LvOctet* LvOctMem::operator +(unsigned int offset)");
    return octets + offset;
}

LvOctet *LvOctMem::operator+(int offset) {
    // A negative offset on an empty buffer passes this test on purpose of the next call, which
    // reports LvNotInitException instead.
    if (offset < 0 && nUsed != 0)
        LV_THROW(LvAccessException, "To large index.", "LvOctet* LvOctMem::operator +(unsigned int offset)");
    return *this + static_cast<unsigned int>(offset);
}

unsigned int LvOctMem::asOctetString(LvOctet *dst, int dstLen, bool sameOrder) const {
    // A negative dstLen skips the size check, and dst must then have room for nUsed octets. The
    // result 0 stands for both a destination that is too small and an empty buffer.
    if (dstLen >= 0 && static_cast<uint32_t>(dstLen) < nUsed) return 0;
    if (nUsed == 0) return 0;
    if (sameOrder) {
        std::memcpy(dst, octets, nUsed);
    } else {
        for (uint32_t i = 0; i < nUsed; ++i) dst[i] = octets[nUsed - 1 - i];
    }
    return nUsed;
}
