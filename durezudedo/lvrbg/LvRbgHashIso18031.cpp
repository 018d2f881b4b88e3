#include "LvRbgHashIso18031.h"

#include <cstring>
#include <memory>

#include "LvException.h"
#include "LvHashFactory.h"

namespace {

unsigned int roundStrength(unsigned int s) {
    if (s <= 80) return 80;
    if (s <= 112) return 112;
    if (s <= 128) return 128;
    if (s <= 192) return 192;
    return 256;
}

LvHash *hashFromTable(LvHashAlgo id) {
    switch (id) {
        case LV_HASH_DHF_ALGO_SHA1: return new LvSha1();
        case LV_HASH_DHF_ALGO_SHA384: return new LvSha384();
        case LV_HASH_DHF_ALGO_SHA512: return new LvSha512();
        case LV_HASH_DHF_ALGO_RIPEMD128: return new LvRipemd128();
        case LV_HASH_DHF_ALGO_RIPEMD160: return new LvRipemd160();
        case LV_HASH_DHF_ALGO_MD5: return new LvMd5();
        case LV_HASH_DHF_ALGO_SHA3_256: return new LvSha3(256);
        case LV_HASH_DHF_ALGO_SHA3_384: return new LvSha3(384);
        case LV_HASH_DHF_ALGO_SHA3_512: return new LvSha3(512);
        default: return new LvSha256();
    }
}

// x = x + y (big-endian), y aligned to the end of x, modulo 2^(8 |x|).
void addBigEndian(LvConvOS &x, const unsigned char *y, unsigned int yLen) {
    unsigned char *p = x.getBuf();
    unsigned int xl = x.getLen();
    unsigned int carry = 0;
    for (unsigned int k = 0; k < xl; ++k) {
        unsigned int i = xl - 1 - k;
        unsigned int s = p[i] + carry + (k < yLen ? y[yLen - 1 - k] : 0u);
        p[i] = static_cast<unsigned char>(s);
        carry = s >> 8;
        if (k >= yLen && carry == 0) break;
    }
}

void incBigEndian(LvConvOS &x) {
    const unsigned char one = 1;
    addBigEndian(x, &one, 1);
}

}  // namespace

LvRbgHashIso18031::LvRbgHashIso18031(unsigned int requestedStrength, LvHashAlgo hashAlgo)
    : hash(hashFromTable(hashAlgo)), strength(80), reseedCounter(1), seeded(false), osEntropy(true) {
    if (hash->getHashOctets() * 8 < requestedStrength) {
        delete hash;
        hash = nullptr;
        LV_THROW(LvLibNotImplementedException, "Requested strength is to large.",
                 "LvRbgHashIso18031::LvRbgHashIso18031(unsigned int requestedStrength = 80, LvHashAlgo hashAlgo = "
                 "LV_HASH_DHF_ALGO_SHA256)");
    }
    strength = roundStrength(requestedStrength);
}

LvRbgHashIso18031::LvRbgHashIso18031(const LvOctet *seed, unsigned int seedLen, const char *personalisationString,
                                     unsigned int requestedStrength, LvHashAlgo hashAlgo)
    : hash(hashFromTable(hashAlgo)), strength(80), reseedCounter(1), seeded(false), osEntropy(true) {
    if (hash->getHashOctets() * 8 < requestedStrength) {
        delete hash;
        hash = nullptr;
        LV_THROW(LvLibNotImplementedException, "Requested strength is to large.",
                 "LvRbgHashIso18031::LvRbgHashIso18031(const LvOctet *seed, unsigned int seedLen, const char "
                 "*personalisationString, LvPredictionResistance predictionResistance, unsigned int "
                 "requestedStrength = 80, LvHashAlgo hashAlgo = LV_HASH_DHF_ALGO_SHA256)");
    }
    strength = roundStrength(requestedStrength);
    try {
        init(seed, seedLen, personalisationString);
    } catch (...) {
        delete hash;
        throw;
    }
}

LvRbgHashIso18031::~LvRbgHashIso18031() { delete hash; }

void LvRbgHashIso18031::setHashAlgo(LvHashAlgo algo, unsigned int newStrength) {
    LvHash *fresh = lvHashCreateObject(algo);
    if (!fresh) LV_THROW_MEM(0);
    delete hash;
    hash = fresh;
    if (hash->getHashOctets() * 8 < newStrength)
        LV_THROW(LvArgumentRangeException, "Zbyt duza sila RBG.", "LvRbgHashIso18031::setHashAlgo");
    strength = roundStrength(newStrength);
}

unsigned int LvRbgHashIso18031::getSeedMinOctets() const { return 16; }
unsigned int LvRbgHashIso18031::getSeedMaxOctets() const { return 64; }
unsigned int LvRbgHashIso18031::getSeedStepOctets() const { return 1; }
const char *LvRbgHashIso18031::getName() const { return "HASH-DRBG-18031"; }
void LvRbgHashIso18031::abort() { seeded = false; }

unsigned int LvRbgHashIso18031::seedlenBits() const {
    unsigned int outBits = hash->getHashOctets() * 8;
    return strength > outBits ? strength : outBits;
}

void LvRbgHashIso18031::digestOf(const LvConvOS &data, LvConvOS &out) {
    hash->process(data.getBuf(), data.getLen());
    out.assign(hash->getHashPtr(), hash->getHashOctets());
}

void LvRbgHashIso18031::deriveV(LvConvOS &data, unsigned int bits) {
    const unsigned int outlen = hash->getHashOctets();
    const unsigned int m = (bits + 8 * outlen - 1) / (8 * outlen);
    const unsigned char head[3] = {1, static_cast<unsigned char>(bits % 256),
                                   static_cast<unsigned char>((bits / 256) % 256)};
    LvConvOS input(head, 3);
    input |= data;
    LvConvOS temp(m * outlen);
    for (unsigned int i = 0; i < m; ++i) {
        hash->process(input.getBuf(), input.getLen());
        temp |= LvConvOS(hash->getHashPtr(), outlen);
        input.getBuf()[0]++;
    }
    data.assign(temp.getBuf(), bits / 8);
}

void LvRbgHashIso18031::init(const LvOctet *seed, unsigned int seedLen) { init(seed, seedLen, ""); }
void LvRbgHashIso18031::reinit(const LvOctet *seed, unsigned int seedLen) { reinit(seed, seedLen, ""); }

void LvRbgHashIso18031::init(const LvOctet *seed, unsigned int seedLen, const char *personalisationString) {
    seeded = false;
    const unsigned int outBits = hash->getHashOctets() * 8;
    const unsigned int s128 = strength > 128 ? strength : 128;
    const unsigned int minEntropy = s128 / 8;
    const unsigned int materialOctets = (s128 > outBits ? s128 : outBits) / 8;
    if (seedLen < minEntropy)
        LV_THROW_ARGS(LvBadKeyLengthException, (seedLen, minEntropy, 0, 0), "Number of seed octets is too small.",
                      "void LvRbgHashIso18031::init(const LvOctet *seed, unsigned int seedLen, const char "
                      "*personalisationString)");
    // Exactly materialOctets of entropy input: the seed's head, or the seed repeated.
    LvConvOS entropy(materialOctets);
    for (unsigned int done = 0; done < materialOctets;) {
        unsigned int take = materialOctets - done < seedLen ? materialOctets - done : seedLen;
        entropy |= LvConvOS(seed, take);
        done += take;
    }
    reseedCounter = 1;
    V = entropy;
    if (personalisationString && *personalisationString)
        V |= LvConvOS(reinterpret_cast<const unsigned char *>(personalisationString),
                      static_cast<unsigned int>(std::strlen(personalisationString)));
    if (osEntropy) {
        LvOctet os[LV_RBG_OS_ENTROPY_OCTETS];
        lvRbgOsEntropy(os, sizeof os);
        V |= LvConvOS(os, sizeof os);
        lvSecureZero(os, sizeof os);
    }
    deriveV(V, seedlenBits());
    digestOf(entropy, seedDigest);
    const unsigned char zero = 0;
    LvConvOS cInput(&zero, 1);
    cInput |= V;
    digestOf(cInput, C);
    seeded = true;
}

void LvRbgHashIso18031::reinit(const LvOctet *seed, unsigned int seedLen, const char *additionalString) {
    if (!seeded) LV_THROW(LvRbgNotInitialisedException, "Niezainicjowane RBG.", "LvRbgHashIso18031::reinit");
    reseedCounter = 1;
    const unsigned char one = 1, zero = 0;
    LvConvOS material(&one, 1);
    material |= V;
    if (seedLen) material |= LvConvOS(seed, seedLen);
    if (additionalString && *additionalString)
        material |= LvConvOS(reinterpret_cast<const unsigned char *>(additionalString),
                             static_cast<unsigned int>(std::strlen(additionalString)));
    deriveV(material, seedlenBits());
    V = material;
    LvConvOS d;
    digestOf(LvConvOS(seed, seedLen), d);
    if (d == seedDigest)
        LV_THROW(LvRbgCycleException, "There is cycle in random bit generator.",
                 "void LvRbgHashIso18031::reinit(const LvOctet *seed, unsigned int seedLen, const char "
                 "*additionalString)");
    seedDigest = d;
    LvConvOS cInput(&zero, 1);
    cInput |= V;
    digestOf(cInput, C);
}

void LvRbgHashIso18031::derivePseudorandomBits(LvOctet *dst, unsigned int n) {
    const unsigned int outlen = hash->getHashOctets();
    LvConvOS data(V);
    while (n) {
        hash->process(data.getBuf(), data.getLen());
        unsigned int take = n < outlen ? n : outlen;
        std::memcpy(dst, hash->getHashPtr(), take);
        dst += take;
        n -= take;
        incBigEndian(data);
    }
}

void LvRbgHashIso18031::fillOctets(LvOctet *dst, unsigned int n) {
    if (!seeded) LV_THROW(LvRbgNotInitialisedException, "Niezainicjowane RBG.", "LvRbgHashIso18031::fillOctets");
    uint64_t taken = reseedCounter++;
    if (taken == 0)
        LV_THROW(LvRbgCycleException, "There is cycle in random bit generator.",
                 "void LvRbgHashIso18031::fillOctets(LvOctet *dst, unsigned int dstLen)");
    derivePseudorandomBits(dst, n);
    const unsigned char three = 3;
    LvConvOS hInput(&three, 1);
    hInput |= V;
    LvConvOS h;
    digestOf(hInput, h);
    incBigEndian(C);
    addBigEndian(V, h.getBuf(), h.getLen());
    addBigEndian(V, C.getBuf(), C.getLen());
}
