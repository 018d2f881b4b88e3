#include "LvMgf.h"

#include <cstring>
#include <memory>

#include "LvException.h"
#include "LvHashFactory.h"
#include "LvHmac.h"

namespace {

inline void storeCounter(LvOctet *p, uint32_t c) {
    p[0] = static_cast<LvOctet>(c >> 24);
    p[1] = static_cast<LvOctet>(c >> 16);
    p[2] = static_cast<LvOctet>(c >> 8);
    p[3] = static_cast<LvOctet>(c);
}

}  // namespace

// ---------------------------------------------------------------- LvMgf

LvMgf::LvMgf() {}
LvMgf::LvMgf(const LvMgf &o) : LvSym(o) {}
LvMgf::~LvMgf() {}

// ---------------------------------------------------------------- MGF1 and KDF2

LvHashCounterMgf::LvHashCounterMgf(LvHashAlgo hashAlgo, unsigned int perBlock, uint32_t first)
    : hashOctets(0), remaining(0), offset(0), counter(first), started(false), hash(lvHashCreateObject(hashAlgo)),
      octetsPerBlock(0), firstCounter(first) {
    const unsigned int digest = hash->getHashOctets();
    octetsPerBlock = perBlock > 0 && perBlock < digest ? perBlock : digest;
}

LvHashCounterMgf::LvHashCounterMgf(const LvHashCounterMgf &o)
    : LvMgf(o), hashOctets(0), remaining(0), offset(0), counter(o.firstCounter), started(false),
      hash(o.hash->copyObject()), octetsPerBlock(o.octetsPerBlock), firstCounter(o.firstCounter) {}

LvHashCounterMgf::~LvHashCounterMgf() { delete hash; }

void LvHashCounterMgf::mask(LvOctet *out, unsigned int n, const LvOctet *s, unsigned int sOctets, bool xorInto) {
    LvOctet c[4];
    uint32_t ctr = firstCounter;
    while (n > 0) {
        storeCounter(c, ctr++);
        hash->init();
        hash->step(s, sOctets);
        hash->step(c, 4);
        hash->finish();
        const LvOctet *d = hash->getHashPtr();
        const unsigned int take = n < octetsPerBlock ? n : octetsPerBlock;
        if (xorInto) {
            for (unsigned int i = 0; i < take; ++i) out[i] ^= d[i];
        } else {
            std::memcpy(out, d, take);
        }
        out += take;
        n -= take;
    }
}

void LvHashCounterMgf::generateMask(LvOctet *out, unsigned int outOctets, const LvOctet *s, unsigned int sOctets) {
    mask(out, outOctets, s, sOctets, false);
}

void LvHashCounterMgf::xorMask(LvOctet *buf, unsigned int octets, const LvOctet *s, unsigned int sOctets) {
    mask(buf, octets, s, sOctets, true);
}

void LvHashCounterMgf::init(const LvOctet *s, unsigned int sOctets) {
    seed = LvOctMem(sOctets);
    if (sOctets) std::memcpy(static_cast<LvOctet *>(seed), s, sOctets);
    counter = firstCounter;
    hashOctets = hash->getHashOctets();
    block.reallocate(hashOctets);
    block.clear();
    remaining = 0;
    offset = 0;
    started = true;
}

void LvHashCounterMgf::deliver(LvOctet *out, unsigned int n) {
    LvOctet c[4];
    while (n > 0) {
        if (remaining == 0) {
            storeCounter(c, counter++);
            hash->init();
            hash->step(seed, seed.count());
            hash->step(c, 4);
            hash->finish();
            std::memcpy(static_cast<LvOctet *>(block), hash->getHashPtr(), octetsPerBlock);
            offset = 0;
            remaining = octetsPerBlock;
        }
        const unsigned int take = n < remaining ? n : remaining;
        std::memcpy(out, static_cast<const LvOctet *>(block) + offset, take);
        out += take;
        n -= take;
        offset += take;
        remaining -= take;
    }
}

void LvHashCounterMgf::finish() { started = false; }
unsigned int LvHashCounterMgf::getSeedMaxOctets() const { return 128; }

LvMgf1::LvMgf1(LvHashAlgo hashAlgo, unsigned int perBlock) : LvHashCounterMgf(hashAlgo, perBlock, 0) {}
LvMgf1::LvMgf1(const LvMgf1 &o) : LvHashCounterMgf(o) {}
LvMgf1::~LvMgf1() {}
LvMgf *LvMgf1::copyObject() const { return new LvMgf1(*this); }

void LvMgf1::step(LvOctet *out, unsigned int outOctets, const LvOctet *, unsigned int) {
    if (!started) LV_THROW(LvFsmException, "Nie rozpoczęta sesja.", "LvMgf1::step");
    deliver(out, outOctets);
}

LvKdf2::LvKdf2(LvHashAlgo hashAlgo, unsigned int perBlock) : LvHashCounterMgf(hashAlgo, perBlock, 1) {}
LvKdf2::LvKdf2(const LvKdf2 &o) : LvHashCounterMgf(o) {}
LvKdf2::~LvKdf2() {}
LvMgf *LvKdf2::copyObject() const { return new LvKdf2(*this); }

void LvKdf2::step(LvOctet *out, unsigned int outOctets, const LvOctet *extra, unsigned int) {
    if (!started) LV_THROW(LvFsmException, "Nie rozpoczęta sesja.", "LvKdf2::step");
    if (extra)
        LV_THROW(LvLibNotImplementedException, "Struktura sharedInfo nie jest wspierana dla funkcji LvKdf2",
                 "LvKdf2::step");
    deliver(out, outOctets);
}

// ---------------------------------------------------------------- HKDF

LvHKdf::LvHKdf(LvHashAlgo hashAlgo, const unsigned char *s, unsigned int sOctets)
    : started(false), hash(lvHashCreateObject(hashAlgo)) {
    if (s) salt = LvOctMem(s, sOctets, true);
}

LvHKdf::LvHKdf(const LvHKdf &o) : LvMgf(o), started(o.started), hash(o.hash->copyObject()), salt(o.salt) {
    seed = o.seed;
}

LvHKdf::~LvHKdf() { delete hash; }

LvMgf *LvHKdf::copyObject() const { return new LvHKdf(*this); }

void LvHKdf::generateMask(LvOctet *, unsigned int, const LvOctet *, unsigned int) {
    LV_THROW(LvLibNotImplementedException, "generateMask not implemented for LvKdf", "LvHKdf::generateMask");
}

void LvHKdf::xorMask(LvOctet *, unsigned int, const LvOctet *, unsigned int) {
    LV_THROW(LvLibNotImplementedException, "xorMask not implemented for LvKdf", "LvHKdf::xorMask");
}

void LvHKdf::init(const LvOctet *ikm, unsigned int ikmOctets) {
    seed = LvOctMem(ikmOctets);
    if (ikmOctets) std::memcpy(static_cast<LvOctet *>(seed), ikm, ikmOctets);
    started = true;
}

void LvHKdf::step(LvOctet *out, unsigned int outOctets, const LvOctet *info, unsigned int infoOctets) {
    if (!started) LV_THROW(LvFsmException, "Nie rozpoczęta sesja.", "LvHKdf::step");
    const unsigned int l = hash->getHashOctets();
    LvOctMem prk(l);
    extract(*hash, salt, salt.count(), seed, seed.count(), prk, l);
    expand(*hash, prk, l, info, infoOctets, out, outOctets);
}

void LvHKdf::finish() { started = false; }
unsigned int LvHKdf::getSeedMaxOctets() const { return 128; }

void LvHKdf::extract(LvHash &h, const LvOctet *s, unsigned int sOctets, const LvOctet *ikm, unsigned int ikmOctets,
                     LvOctet *prk, unsigned int prkOctets) {
    LvHmac hmac(h.getHashAlgo());
    const unsigned int l = hmac.getMacOctets();
    if (prkOctets < l)
        LV_THROW_ARGS(LvBadKeyLengthException, (prkOctets, 0, l, 0), "Zbyt maly bufor wyjsciowy", "LvHdf::extract");
    // A null salt is the empty salt; HMAC hashes a salt longer than its block.
    hmac.setKey(s, s ? sOctets : 0);
    hmac.process(ikm, ikmOctets);
    hmac.getMac(l, prk);
}

void LvHKdf::expand(LvHash &h, const LvOctet *prk, unsigned int prkOctets, const LvOctet *info,
                    unsigned int infoOctets, LvOctet *okm, unsigned int okmOctets) {
    LvHmac hmac(h.getHashAlgo());
    const unsigned int l = hmac.getMacOctets();
    if (l == 0) LV_THROW(LvDivByZeroException, "division by zero", "LvHKdf::expand, dkhHmacLen");
    const uint64_t blocks = (uint64_t(okmOctets) + l - 1) / l;
    if (blocks > 255)
        LV_THROW_ARGS(LvBadKeyLengthException, (static_cast<uint32_t>(blocks), 0, 255, 0), "Zbyt duzy bufor wyjsciowy",
                      "LvHdf::expand");
    hmac.setKey(prk, prkOctets);
    // T(i) = HMAC(PRK, T(i-1) || info || i)
    LvOctMem t(l);
    unsigned int produced = 0;
    for (unsigned int i = 1; i <= blocks; ++i) {
        const LvOctet counter = static_cast<LvOctet>(i);
        hmac.init();
        if (i > 1) hmac.step(t, l);
        hmac.step(info, info ? infoOctets : 0);
        hmac.step(&counter, 1);
        hmac.finish();
        hmac.getMac(l, t);
        const unsigned int take = okmOctets - produced < l ? okmOctets - produced : l;
        std::memcpy(okm + produced, static_cast<const LvOctet *>(t), take);
        produced += take;
    }
}

// ---------------------------------------------------------------- PBKDF2

LvPbKdf2::LvPbKdf2(LvHashAlgo hashAlgo, const unsigned char *s, unsigned int sOctets, unsigned int iter)
    : iterations(iter), started(false), hash(lvHashCreateObject(hashAlgo)) {
    if (s) salt = LvOctMem(s, sOctets, true);
}

LvPbKdf2::LvPbKdf2(const LvPbKdf2 &o)
    : LvMgf(o), iterations(o.iterations), started(o.started), hash(o.hash->copyObject()), salt(o.salt) {}

LvPbKdf2::~LvPbKdf2() { delete hash; }

LvMgf *LvPbKdf2::copyObject() const { return new LvPbKdf2(*this); }

void LvPbKdf2::generateMask(LvOctet *, unsigned int, const LvOctet *, unsigned int) {
    LV_THROW(LvLibNotImplementedException, "generateMask not implemented for LvPbKdf2", "LvPbKdf2::generateMask");
}

void LvPbKdf2::xorMask(LvOctet *, unsigned int, const LvOctet *, unsigned int) {
    LV_THROW(LvLibNotImplementedException, "xorMask not implemented for LvPbKdf2", "LvPbKdf2::xorMask");
}

void LvPbKdf2::init(const LvOctet *, unsigned int) { started = true; }
void LvPbKdf2::finish() { started = false; }
unsigned int LvPbKdf2::getSeedMaxOctets() const { return 0; }

void LvPbKdf2::step(LvOctet *out, unsigned int n, const LvOctet *password, unsigned int passwordOctets) {
    if (n == 0) LV_THROW(LvArgumentRangeException, "Zbyt maly bufor wyjsciowy", "LvPbKdf2::step");
    if (iterations == 0)
        LV_THROW(LvArgumentRangeException, "Liczba iteracji musi byc dodatnia", "LvPbKdf2::step");
    LvHmac hmac(hash->getHashAlgo());
    // A password longer than the hash block is hashed first (RFC 8018 with RFC 2104).
    hmac.setKey(password, password ? passwordOctets : 0);
    const unsigned int hLen = hmac.getMacOctets();
    const unsigned int saltOctets = salt.count();
    // salt || INT(i), of any salt length
    LvOctMem saltInt(saltOctets + 4);
    if (saltOctets) std::memcpy(static_cast<LvOctet *>(saltInt), static_cast<const LvOctet *>(salt), saltOctets);
    LvOctMem u(hLen), t(hLen);
    LvOctet *up = u;
    LvOctet *tp = t;
    const uint64_t blocks = (uint64_t(n) + hLen - 1) / hLen;
    unsigned int produced = 0;
    for (uint64_t i = 1; i <= blocks; ++i) {
        storeCounter(static_cast<LvOctet *>(saltInt) + saltOctets, static_cast<uint32_t>(i));
        hmac.process(saltInt, saltOctets + 4);
        std::memcpy(up, hmac.getMacPtr(), hLen);
        std::memcpy(tp, up, hLen);
        for (uint32_t j = 1; j < iterations; ++j) {
            hmac.process(up, hLen);
            const LvOctet *m = hmac.getMacPtr();
            for (unsigned int k = 0; k < hLen; ++k) {
                up[k] = m[k];
                tp[k] ^= m[k];
            }
        }
        const unsigned int take = n - produced < hLen ? n - produced : hLen;
        std::memcpy(out + produced, tp, take);
        produced += take;
    }
}

void LvPBKDF2::pbkdf2(LvHashAlgo hashAlgo, const std::vector<unsigned char> &password,
                      const std::vector<unsigned char> &salt, int32_t iterations, int32_t keyOctets,
                      std::vector<unsigned char> &key) {
    if (keyOctets <= 0) LV_THROW(LvArgumentRangeException, "Zbyt maly bufor wyjsciowy", "LvPBKDF2::pbkdf2");
    if (iterations <= 0)
        LV_THROW(LvArgumentRangeException, "Liczba iteracji musi byc dodatnia", "LvPBKDF2::pbkdf2");
    LvPbKdf2 kdf(hashAlgo, salt.empty() ? nullptr : salt.data(), static_cast<unsigned int>(salt.size()),
                 static_cast<unsigned int>(iterations));
    // Derived in a wiping buffer of the requested size; no length limit.
    LvOctMem work(static_cast<unsigned int>(keyOctets));
    kdf.init(nullptr, 0);
    kdf.step(work, static_cast<unsigned int>(keyOctets), password.empty() ? nullptr : password.data(),
             static_cast<unsigned int>(password.size()));
    kdf.finish();
    const LvOctet *w = work;
    key.assign(w, w + keyOctets);
}

LvMgf *lvKdfCreateObject(LvMgfAlgo algo) {
    switch (algo) {
        case LV_MGF_ALGO_MGF1: return new LvMgf1(LV_HASH_DHF_ALGO_SHA256, 0);
        case LV_MGF_ALGO_KDF2: return new LvKdf2(LV_HASH_DHF_ALGO_SHA256, 0);
        case LV_MGF_ALGO_HKDF: return new LvHKdf(LV_HASH_DHF_ALGO_SHA256, nullptr, 0);
    }
    LV_THROW(LvLibNotImplementedException, "Nieznany algorytm.", "lvKdfCreateObject");
}
