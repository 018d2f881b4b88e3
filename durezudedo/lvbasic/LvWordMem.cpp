/*
 * Implements the word array with a block whose size is exactly nWords, so a change of size means a
 * new block, a copy and a release of the old one. Octet strings are converted by significance:
 * octet k of the number lives in word k / 8 at bit 8 * (k % 8), in both directions. Blocks are
 * given back through release(), which needs the old count, so nWords may only change after that
 * call.
 */
#include "LvWordMem.h"

#include <cstring>

#include "LvException.h"

namespace {

// A null p with n = 0, as the default constructor leaves it, passes through both calls without
// effect.
void release(LvWord *p, uint32_t n) {
    lvSecureZero(p, size_t(n) * sizeof(LvWord));
    delete[] p;
}

}  // namespace

LvWordMem::LvWordMem() : words(nullptr), nWords(0) {}

LvWordMem::LvWordMem(unsigned int n) : words(new LvWord[n]()), nWords(n) {}

LvWordMem::LvWordMem(const LvWord *src, unsigned int n, bool reverse) : words(new LvWord[n]), nWords(n) {
    for (uint32_t i = 0; i < n; ++i) words[i] = reverse ? src[n - 1 - i] : src[i];
}

LvWordMem::LvWordMem(const LvOctet *src, unsigned int n, bool bigEndian)
    : words(nullptr), nWords((n + 7) / 8) {
    // The zero fill matters, because the loop below only ORs octets in and may leave the top word
    // partly filled.
    words = new LvWord[nWords]();
    for (uint32_t i = 0; i < n; ++i) {
        // k: significance of the octet, 0 for the least significant.
        uint32_t k = bigEndian ? n - 1 - i : i;
        // With nine big-endian octets, src[0] has k = 8 and lands in the low octet of words[1];
        // src[8] has k = 0 and lands in words[0].
        words[k / 8] |= LvWord(src[i]) << (8 * (k % 8));
    }
}

LvWordMem::LvWordMem(const LvWordMem &o) : words(new LvWord[o.nWords]), nWords(o.nWords) {
    if (nWords) std::memcpy(words, o.words, size_t(nWords) * sizeof(LvWord));
}

LvWordMem::~LvWordMem() { release(words, nWords); }

LvWordMem &LvWordMem::operator=(const LvWordMem &o) {
    if (this == &o) return *this;
    // The null test gives a default-constructed target a block even when both counts are 0.
    if (nWords != o.nWords || !words) {
        // Allocating before the release keeps the old content intact if new throws.
        LvWord *fresh = new LvWord[o.nWords];
        release(words, nWords);
        words = fresh;
        nWords = o.nWords;
    }
    if (nWords) std::memcpy(words, o.words, size_t(nWords) * sizeof(LvWord));
    return *this;
}

void LvWordMem::reallocate(unsigned int n) {
    // A smaller n is ignored, so count() does not drop here; only assignment can shrink the array.
    if (n <= nWords) return;
    LvWord *fresh = new LvWord[n]();
    if (nWords) std::memcpy(fresh, words, size_t(nWords) * sizeof(LvWord));
    release(words, nWords);
    words = fresh;
    nWords = n;
}

LvWord *LvWordMem::operator+(unsigned int offset) {
    if (nWords == 0)
        LV_THROW(LvNotInitException, "Access to uninitialised buffer.",
                 "LvWord* LvWordMem::operator +(unsigned int offset)");
    if (offset >= nWords)
        LV_THROW(LvAccessException, "To large index.", "LvWord* LvWordMem::operator +(unsigned int offset)");
    return words + offset;
}

const LvWord *LvWordMem::operator+(unsigned int offset) const {
    if (nWords == 0)
        LV_THROW(LvNotInitException, "Access to uninitialised buffer.",
                 "const LvWord* LvWordMem::operator +(unsigned int offset) const");
    if (offset >= nWords)
        LV_THROW(LvAccessException, "To large index.",
                 "const LvWord* LvWordMem::operator +(unsigned int offset) const");
    return words + offset;
}

bool LvWordMem::operator==(const LvWordMem &o) const {
    if (nWords != o.nWords) return false;
    return nWords == 0 || std::memcmp(words, o.words, size_t(nWords) * sizeof(LvWord)) == 0;
}

unsigned int LvWordMem::asOctetString(LvOctet *dst, unsigned int dstLen, bool bigEndian) const {
    if (dstLen == 0 || nWords == 0) return 0;
    // Computed in 64 bits, since nWords * 8 can exceed 32 bits.
    uint64_t total = uint64_t(nWords) * 8;
    uint32_t n = dstLen < total ? dstLen : static_cast<uint32_t>(total);
    for (uint32_t k = 0; k < n; ++k) {  // k: significance of the octet
        LvOctet v = static_cast<LvOctet>(words[k / 8] >> (8 * (k % 8)));
        // Big-endian output is right-aligned in dst. With dstLen 20 and two words, octets 4 to 19
        // are written and 0 to 3 keep their old value.
        if (bigEndian)
            dst[dstLen - 1 - k] = v;
        else
            dst[k] = v;
    }
    return n;
}

void copy(LvWordMem &dst, const LvWordMem &src, unsigned int n) {
    if (src.count() < n)
        LV_THROW(LvArgumentRangeException, "Source argument is to large.",
                 "void copy(LvWordMem &dst, const LvWordMem &src, unsigned int n)");
    // May replace dst's block, so getWords() has to be called afterwards.
    dst.reallocate(n);
    if (n) std::memcpy(dst.getWords(), src.getWords(), size_t(n) * sizeof(LvWord));
}
