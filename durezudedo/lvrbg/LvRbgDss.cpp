#include "LvRbgDss.h"

#include <cstring>

#include "LvException.h"

namespace {
const unsigned int T31[5] = {0x67452301, 0xEFCDAB89, 0x98BADCFE, 0x10325476, 0xC3D2E1F0};
const unsigned int T32[5] = {0xEFCDAB89, 0x98BADCFE, 0x10325476, 0xC3D2E1F0, 0x67452301};
}  // namespace

LvRbgDss::LvRbgDss(const unsigned int initial[5])
    : seeded(false), xkey{}, xkeyCheck{}, xkeyOctets(0), block{}, blockLeft(0), osEntropy(true) {
    std::memcpy(t, initial, sizeof t);
}

LvRbgDss::~LvRbgDss() {
    lvSecureZero(xkey, sizeof xkey);
    lvSecureZero(xkeyCheck, sizeof xkeyCheck);
    lvSecureZero(block, sizeof block);
}

unsigned int LvRbgDss::getSeedMinOctets() const { return SEED_MIN; }
unsigned int LvRbgDss::getSeedMaxOctets() const { return SEED_MAX; }
unsigned int LvRbgDss::getSeedStepOctets() const { return 1; }

void LvRbgDss::abort() { seeded = false; }

void LvRbgDss::init(const LvOctet *seed, unsigned int seedLen) {
    seeded = false;
    if (seedLen < SEED_MIN)
        LV_THROW_ARGS(LvBadKeyLengthException, (seedLen, SEED_MIN, SEED_MAX, 1), "Zbyt krótkie ziarno.",
                      "LvRbgDss::init");
    xkeyOctets = seedLen < SEED_MAX ? seedLen : SEED_MAX;
    std::memcpy(xkey, seed, xkeyOctets);
    if (osEntropy) {
        LvOctet os[LV_RBG_OS_ENTROPY_OCTETS];
        lvRbgOsEntropy(os, sizeof os);
        add(xkey, xkeyOctets, os, sizeof os);
        lvSecureZero(os, sizeof os);
    }
    std::memcpy(xkeyCheck, xkey, xkeyOctets);
    blockLeft = 0;
    seeded = true;
}

void LvRbgDss::reinit(const LvOctet *input, unsigned int len) {
    if (!seeded) LV_THROW(LvRbgNotInitialisedException, "Niezainicjowane RBG.", "LvRbgDss::reinit");
    bool any = false;
    for (unsigned int i = 0; i < len && !any; ++i) any = input[i] != 0;
    if (!any) return;
    add(xkey, xkeyOctets, input, len < xkeyOctets ? len : xkeyOctets);
    std::memcpy(xkeyCheck, xkey, xkeyOctets);
}

void LvRbgDss::fillOctets(LvOctet *dst, unsigned int n) {
    if (!seeded) LV_THROW(LvRbgNotInitialisedException, "Niezainicjowane RBG.", "LvRbgDss::fillOctets");
    while (n) {
        if (blockLeft == 0) step();
        unsigned int take = n < blockLeft ? n : blockLeft;
        std::memcpy(dst, block + (20 - blockLeft), take);
        blockLeft -= take;
        dst += take;
        n -= take;
    }
}

void LvRbgDss::step() {
    g(xkey, xkeyOctets, block);
    inc(xkey, xkeyOctets);
    add(xkey, xkeyOctets, block, 20);
    blockLeft = 20;
    LvOctet x[20];
    for (int i = 0; i < 2; ++i) {
        g(xkeyCheck, xkeyOctets, x);
        inc(xkeyCheck, xkeyOctets);
        add(xkeyCheck, xkeyOctets, x, 20);
    }
    lvSecureZero(x, sizeof x);
    if (std::memcmp(xkey, xkeyCheck, xkeyOctets) == 0)
        LV_THROW(LvRbgCycleException, "Wykryto cykl RBG", "LvRbgDss::step");
}

void LvRbgDss::g(const LvOctet *input, unsigned int inputLen, LvOctet *out) {
    LvOctet m[64] = {};
    std::memcpy(m, input, inputLen < 64 ? inputLen : 64);
    sha.ivInstall(t);
    sha.roundFunction(m);
    sha.encode(sha.chainingValue(), out, 20);
    lvSecureZero(m, sizeof m);
}

void LvRbgDss::inc(LvOctet *x, unsigned int xLen) {
    for (unsigned int i = 0; i < xLen; ++i)
        if (++x[i] != 0) break;
}

void LvRbgDss::add(LvOctet *x, unsigned int xLen, const LvOctet *y, unsigned int yLen) {
    unsigned int n = yLen < xLen ? yLen : xLen;
    unsigned int carry = 0;
    unsigned int i = 0;
    for (; i < n; ++i) {
        unsigned int s = x[i] + y[i] + carry;
        x[i] = static_cast<LvOctet>(s);
        carry = s >> 8;
    }
    for (; carry && i < xLen; ++i) {
        unsigned int s = x[i] + carry;
        x[i] = static_cast<LvOctet>(s);
        carry = s >> 8;
    }
}

LvRbgDss31::LvRbgDss31() : LvRbgDss(T31) {}
const char *LvRbgDss31::getName() const { return "DSS31"; }

LvRbgDss32::LvRbgDss32() : LvRbgDss(T32) {}
const char *LvRbgDss32::getName() const { return "DSS32"; }
