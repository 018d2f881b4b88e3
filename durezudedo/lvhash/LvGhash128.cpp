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
// or H alone for the portable product (see LvGhash128Impl.h).
std::size_t keyWordsOfPath() {
    return lvghash::clmulActive() ? lvghash::kGhashWideOffset + 8 * lvghash::kGhashWidePairs
                                  : lvghash::kGhashPortableWords;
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
    // No table indexed by data on either path: the powers of H for the
    // carry-less kernels, else H for the masked integer products.
    if (lvghash::clmulActive())
        lvghash::clmulSetKey(h, table);
    else
        lvghash::portableSetKey(h, table);
}

void LvGhash128::gf128MulByConst(unsigned char *x) const {
    if (lvghash::clmulActive()) {
        lvghash::clmulMul(table, x);
        return;
    }
    lvghash::portableMul(table, x);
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
        const unsigned int whole = aadOctets & ~15u;
        if (lvghash::clmulActive())
            lvghash::clmulBlocks(table, digest, aad, whole / 16);
        else
            lvghash::portableBlocks(table, digest, aad, whole / 16);
        aadBits += uint64_t(whole) * 8;
        aad += whole;
        aadOctets -= whole;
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
