#include "LvGhash128.h"

#include <cstring>

#include <atomic>

#include "LvCpu.h"
#include "LvException.h"
#include "LvGhash128Impl.h"

namespace lvghash {

namespace {

bool cpuHasClmul() {
    const lvcpu::Features &f = lvcpu::features();
    return f.pclmul && f.ssse3 && f.sse41;
}

std::atomic<bool> &clmulFlag() {
    static std::atomic<bool> flag(cpuHasClmul());
    return flag;
}

}  // namespace

bool clmulSupported() { return cpuHasClmul(); }
bool clmulActive() { return clmulFlag().load(std::memory_order_relaxed); }
void setClmulForTest(bool on) { clmulFlag().store(on && cpuHasClmul(), std::memory_order_relaxed); }

}  // namespace lvghash

namespace {

// The words of the table that the running path keys: the carry-less layout
// (see LvGhash128Impl.h) or the 8-bit table.
std::size_t keyWordsOfPath() {
    return lvghash::clmulActive() ? lvghash::kGhashWideOffset + 8 * lvghash::kGhashWidePairs : 16 * 256 * 2;
}

}  // namespace

LvGhash128::LvGhash128() : table(nullptr), tableWords(0), aadBits(0), dataBits(0) {
    digest = LvOctMem(16u);
    blockBuffer = LvOctMem(16u);
    resizeTable(keyWordsOfPath());
}

LvGhash128::LvGhash128(const LvGhash128 &other)
    : LvDhf(other), table(nullptr), tableWords(0), aadBits(other.aadBits), dataBits(other.dataBits) {
    resizeTable(other.tableWords);
    std::memcpy(table, other.table, tableWords * sizeof(uint64_t));
}

LvGhash128 &LvGhash128::operator=(const LvGhash128 &other) {
    if (this == &other) return *this;
    LvDhf::operator=(other);
    resizeTable(other.tableWords);
    std::memcpy(table, other.table, tableWords * sizeof(uint64_t));
    aadBits = other.aadBits;
    dataBits = other.dataBits;
    return *this;
}

LvGhash128::~LvGhash128() {
    resizeTable(0);
    aadBits = dataBits = 0;
}

void LvGhash128::resizeTable(std::size_t words) {
    if (table != nullptr) lvSecureZero(table, tableWords * sizeof(uint64_t));
    if (words != tableWords) {
        delete[] table;
        table = nullptr;
        tableWords = 0;
        if (words == 0) return;
        table = new uint64_t[words];
        tableWords = words;
    }
    std::memset(table, 0, tableWords * sizeof(uint64_t));
}

bool LvGhash128::checkRquirements() const {
    if (standards() & LV_STANDARD_FIPS) return false;
    if (securityOptions() & LV_SECURITY_OPTION_NO_128_BIT_DIGEST) return false;
    return static_cast<int>(securityLevel()) <= 0;
}

LvHash *LvGhash128::copyObject() const { return new LvGhash128(*this); }

bool LvGhash128::init() {
    LvDhf::init();
    aadBits = dataBits = 0;
    return true;
}

LvHashAlgo LvGhash128::getHashAlgo() const { return LV_HASH_DHF_ALGO_GHASH128; }
const char *LvGhash128::getHashAlgoName() const { return "GHASH-128"; }
const unsigned int *LvGhash128::getHashAlgoOid() const { return nullptr; }
const unsigned char *LvGhash128::getHashAlgoOidDer() const { return nullptr; }
unsigned int LvGhash128::getHashOctets() const { return 16; }
unsigned int LvGhash128::getBlockOctets() const { return 16; }

void LvGhash128::setHashConst(const unsigned char *h) { gf128CreateConst(h); }

void LvGhash128::gf128CreateConst(const unsigned char *h) {
    // What an earlier key left goes, and what this one writes starts from
    // zeros in a table of the running path's size.
    resizeTable(keyWordsOfPath());
    if (lvghash::clmulActive()) {
        // No table indexed by data: the powers of H for the carry-less kernels.
        lvghash::clmulSetKey(h, table);
        return;
    }
    uint64_t vHi = lvLoad64be(h), vLo = lvLoad64be(h + 8);
    for (int k = 0; k < 16; ++k) {
        uint64_t pHi[8], pLo[8];  // V * x^j
        for (int j = 0; j < 8; ++j) {
            pHi[j] = vHi;
            pLo[j] = vLo;
            // V = V * x: shift right by one bit, reduce by E1 || 0^120.
            uint64_t carry = vLo & 1;
            vLo = (vLo >> 1) | (vHi << 63);
            vHi = (vHi >> 1) ^ (carry ? 0xE100000000000000ULL : 0);
        }
        for (int v = 0; v < 256; ++v) {
            uint64_t hi = 0, lo = 0;
            for (int j = 0; j < 8; ++j) {
                if (v & (0x80 >> j)) {
                    hi ^= pHi[j];
                    lo ^= pLo[j];
                }
            }
            table[2 * (256 * k + v)] = hi;
            table[2 * (256 * k + v) + 1] = lo;
        }
    }
}

void LvGhash128::gf128MulByConst(unsigned char *x) const {
    if (lvghash::clmulActive()) {
        lvghash::clmulMul(table, x);
        return;
    }
    uint64_t hi = 0, lo = 0;
    for (int k = 0; k < 16; ++k) {
        const uint64_t *e = table + 2 * (256 * k + x[k]);
        hi ^= e[0];
        lo ^= e[1];
    }
    lvStore64be(x, hi);
    lvStore64be(x + 8, lo);
}

void LvGhash128::absorbBlock(const unsigned char *block) {
    unsigned char *y = digest;
    for (int i = 0; i < 16; ++i) y[i] ^= block[i];
    gf128MulByConst(y);
}

void LvGhash128::transform(const unsigned char *block) {
    dataBits += 128;
    absorbBlock(block);
}

void LvGhash128::transformAAD(const unsigned char *block) {
    aadBits += 128;
    absorbBlock(block);
}

void LvGhash128::stepAAD(const unsigned char *aad, unsigned int aadOctets) {
    if (!started)
        LV_THROW(LvFsmException, "Nie wykonano funkcji init.",
                 "LvGhash128::stepAAD(const LvOctet *aad, unsigned int aadOctets)");
    unsigned char *buf = blockBuffer;
    if (bufferedOctets != 0 && aadOctets >= 16 - bufferedOctets) {
        unsigned int fill = 16 - bufferedOctets;
        std::memcpy(buf + bufferedOctets, aad, fill);
        transformAAD(buf);
        bufferedOctets = 0;
        aad += fill;
        aadOctets -= fill;
    }
    if (bufferedOctets == 0 && aadOctets >= 16) {
        if (lvghash::clmulActive()) {
            const unsigned int whole = aadOctets & ~15u;
            lvghash::clmulBlocks(table, digest, aad, whole / 16);
            aadBits += uint64_t(whole) * 8;
            aad += whole;
            aadOctets -= whole;
        }
        while (aadOctets >= 16) {
            transformAAD(aad);
            aad += 16;
            aadOctets -= 16;
        }
    }
    if (aadOctets) {
        std::memcpy(buf + bufferedOctets, aad, aadOctets);
        bufferedOctets += aadOctets;
    }
}

void LvGhash128::finishAAD() {
    if (!started) LV_THROW(LvFsmException, "Nie wykonano funkcji init.", "LvGhash128::finishAAD(void)");
    unsigned char *buf = blockBuffer;
    if (bufferedOctets > 0) {
        aadBits += uint64_t(bufferedOctets) * 8;
        std::memset(buf + bufferedOctets, 0, 16 - bufferedOctets);
        absorbBlock(buf);
    }
    bufferedOctets = 0;
    std::memset(buf, 0, 16);
}

void LvGhash128::finalTransform() {
    unsigned char *buf = blockBuffer;
    if (bufferedOctets > 0) {
        dataBits += uint64_t(bufferedOctets) * 8;
        std::memset(buf + bufferedOctets, 0, 16 - bufferedOctets);
        absorbBlock(buf);
    }
    lvStore64be(buf, aadBits);
    lvStore64be(buf + 8, dataBits);
    absorbBlock(buf);
    bufferedOctets = 0;
}
