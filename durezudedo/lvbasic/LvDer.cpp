/*
 * Finds the borders of BER and DER elements by moving pointers, and writes DER length octets.
 * leaveI passes the identifier, leaveIL builds on it to pass the length, and the length queries
 * and walk build on both. Reads are covered by need(), directly or through an earlier step on the
 * same element, and an overrun ends in LvAccessException. Nothing is copied or kept between calls,
 * so results point into the caller's buffer.
 */
#include "LvDer.h"

#include <cstdint>

#include "LvException.h"

namespace {

// Indefinite-length elements nest at most this deep.
const int MAX_DEPTH = 64;

[[noreturn]] void overrun(const char *) {
    LV_THROW(LvAccessException, "Encoding exceeds its buffer.", "DER element walk");
}

[[noreturn]] void tooDeep() {
    LV_THROW(LvAccessException, "Encoding nested too deeply.", "const unsigned char* leaveILC(const unsigned char *p, const unsigned char *end)");
}

// The order of the tests matters: end - p is only formed once both pointers are set and p is not
// past end. The 64-bit compare keeps large counts intact.
void need(const unsigned char *p, const unsigned char *end, uint64_t n, const char *func) {
    if (!p || !end || p > end || uint64_t(end - p) < n) overrun(func);
}

// Returns the position after one element. A definite length is skipped in one step without looking
// inside; an indefinite one is walked child by child. For 30 80 02 01 05 00 00 the contents start
// at p + 2, the inner integer ends at p + 5, and the result is p + 7.
const unsigned char *walk(const unsigned char *p, const unsigned char *end, int depth) {
    if (depth > MAX_DEPTH) tooDeep();
    const unsigned char *c = leaveIL(p, end);
    if (!isReallyConstructed(p, end)) {
        uint32_t n = getLengthC(p, end);  // checks the contents fit
        return c + n;
    }
    while (true) {
        need(c, end, 1, "leaveILC");
        if (*c == 0x00) break;
        c = walk(c, end, depth + 1);
    }
    need(c, end, 2, "leaveILC");
    return c + 2;
}

}  // namespace

const unsigned char *leaveI(const unsigned char *p, const unsigned char *end) {
    need(p, end, 1, "leaveI");
    // Low five bits all set announce a tag number in the following octets, each with its high bit
    // set except the last. 1F 81 01 is thus a three-octet identifier.
    if ((p[0] & 0x1F) != 0x1F) return p + 1;
    const unsigned char *q = p + 1;
    while (true) {
        need(q, end, 1, "leaveI");
        if (!(*q++ & 0x80)) return q;
    }
}

const unsigned char *getL(const unsigned char *p, const unsigned char *end) { return leaveI(p, end); }

unsigned int getLengthI(const unsigned char *p, const unsigned char *end) {
    return static_cast<unsigned int>(leaveI(p, end) - p);
}

const unsigned char *leaveIL(const unsigned char *p, const unsigned char *end) {
    const unsigned char *l = leaveI(p, end);
    need(l, end, 1, "leaveIL");
    // Octets taken by the length field: 05 gives 1, 82 gives 1 + 2 = 3, and the indefinite marker
    // 80 gives 1.
    unsigned int n = (l[0] & 0x80) && l[0] != 0x80 ? 1u + (l[0] & 0x7F) : 1u;
    need(l, end, n, "leaveIL");
    return l + n;
}

const unsigned char *getC(const unsigned char *p, const unsigned char *end) { return leaveIL(p, end); }

unsigned int getLengthC(const unsigned char *p, const unsigned char *end) {
    const unsigned char *l = leaveI(p, end);
    const unsigned char *c = leaveIL(p, end);
    // Must come before the long-form branch, because 0x80 also has the high bit set.
    if (l[0] == 0x80) return 0;
    uint32_t n = 0;
    if (!(l[0] & 0x80)) {
        n = l[0];
    } else {
        for (const unsigned char *q = l + 1; q < c; ++q) n = (n << 8) | *q;  // only the last four count
    }
    need(c, end, n, "getLengthC");
    return n;
}

unsigned int getLengthILC(const unsigned char *p, const unsigned char *end) {
    const unsigned char *c = leaveIL(p, end);
    // Summed in 64 bits, so a contents length near the 32-bit limit cannot wrap before the test
    // below.
    uint64_t total = uint64_t(c - p) + getLengthC(p, end);
    if (total > UINT32_MAX) overrun("getLengthILC");
    return static_cast<unsigned int>(total);
}

bool isReallyConstructed(const unsigned char *p, const unsigned char *end) {
    const unsigned char *l = leaveI(p, end);
    need(l, end, 1, "isReallyConstructed");
    return l[0] == 0x80;
}

const unsigned char *leaveILC(const unsigned char *p, const unsigned char *end) { return walk(p, end, 0); }

const unsigned char *getNext(const unsigned char *p, const unsigned char *end) { return walk(p, end, 0); }

unsigned int getLengthCodingOctets(unsigned int n) {
    if (n < 0x80) return 1;
    if (n < 0x100) return 2;
    if (n < 0x10000) return 3;
    if (n < 0x1000000) return 4;
    return 5;
}

// Does not check the room at out; the caller provides up to five octets or asks
// getLengthCodingOctets first. For n = 300 (0x12C) the total is 3, k is 2, and the octets are 82
// 01 2C.
unsigned int writeL(unsigned int n, unsigned char *out) {
    unsigned int total = getLengthCodingOctets(n);
    if (total == 1) {
        out[0] = static_cast<unsigned char>(n);
        return 1;
    }
    unsigned int k = total - 1;
    out[0] = static_cast<unsigned char>(0x80 + k);
    for (unsigned int i = 0; i < k; ++i) out[1 + i] = static_cast<unsigned char>(n >> (8 * (k - 1 - i)));
    return total;
}
