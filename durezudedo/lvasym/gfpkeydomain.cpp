// GF(p) key domain: setters, getters and validation. Validation tests p and q
// for primality and, when the domain carries a seed, regenerates them from it.
#include <cstring>
#include <memory>

#include "LvException.h"
#include "LvRbgDss.h"
#include "LvSha1.h"
#include "lvdlinternal.h"
#include "lvgfpkeydomain.h"
#include "lvprime/lvprime.h"

LvGFpKeyDomain::LvGFpKeyDomain() : counter(0, 1) {}

LvGFpKeyDomain::~LvGFpKeyDomain() {
    // The generator refers to the group member, which dies first otherwise.
    delete gen;
    gen = nullptr;
    group = nullptr;
}

int LvGFpKeyDomain::getKeyDomainType() const { return LV_KEY_DOMAIN_TYPE_GFP; }

// The group pointer and the generator refer to the member gfp, so the old generator goes before
// gfp is replaced. Setting p therefore leaves the domain without a generator, and setG() has to
// come after setP().
void LvGFpKeyDomain::setModulus(const LvN& p) {
    // A generator of the old modulus cannot stay.
    delete gen;
    gen = nullptr;
    gfp = LvMultiplicativeModulusGroup(p, LV_MODULUS_PRIME | LV_MODULUS_MONTGOMERY);
    setGroup(&gfp);
}

void LvGFpKeyDomain::setP(const char* text) {
    // The setters reset the verdict because validation() returns a stored one without testing
    // anything again.
    valid = LV_UNCHECKED;
    setModulus(LvN(text));
}

void LvGFpKeyDomain::setP(const LvOctet* oct, unsigned len) {
    valid = LV_UNCHECKED;
    setModulus(LvN(oct, len, 0));
}

void LvGFpKeyDomain::setQ(const char* text) {
    valid = LV_UNCHECKED;
    setGenOrder(LvModulus(LvN(text), LV_MODULUS_MONTGOMERY));
}

void LvGFpKeyDomain::setQ(const LvOctet* oct, unsigned len) {
    valid = LV_UNCHECKED;
    setGenOrder(oct, len);
}

void LvGFpKeyDomain::setG(const char* text) {
    valid = LV_UNCHECKED;
    if (!group)
        LV_THROW(LvNotInitException, "Uninitialised group.", "virtual void LvGFpKeyDomain::setG(const char*)");
    const LvZn g(LvN(text) % gfp, &gfp);
    setGen(&g);
}

void LvGFpKeyDomain::setG(const LvOctet* oct, unsigned len) {
    valid = LV_UNCHECKED;
    setGen(oct, len);
}

void LvGFpKeyDomain::setSeed(const char* text) {
    valid = LV_UNCHECKED;
    seed = LvOctMem(text);
}

void LvGFpKeyDomain::setSeed(const LvOctet* oct, unsigned len) {
    valid = LV_UNCHECKED;
    seed = LvOctMem(oct, len, true);
}

void LvGFpKeyDomain::setCounter(const char* text) {
    valid = LV_UNCHECKED;
    counter = LvN(text);
}

void LvGFpKeyDomain::setCounter(const LvOctet* oct, unsigned len) {
    valid = LV_UNCHECKED;
    counter = LvN(oct, len, 0);
}

void LvGFpKeyDomain::setValidationParams(const char* s, const char* c) {
    setSeed(s);
    setCounter(c);
}

void LvGFpKeyDomain::setValidationParams(const LvOctet* s, unsigned sLen, const LvOctet* c, unsigned cLen) {
    setSeed(s, sLen);
    setCounter(c, cLen);
}

const LvMultiplicativeModulusGroup& LvGFpKeyDomain::getP() const { return gfp; }
const LvModulus& LvGFpKeyDomain::getQ() const { return genOrder; }

LvN LvGFpKeyDomain::getG() const {
    // Without a generator the answer is 0, which isCompleat() treats as unusable, just like 1. The
    // cast relies on gen being an LvZn, the type setG() passes on.
    if (!gen) return LvN(0, 1);
    return static_cast<const LvZn*>(gen)->asLvN();
}

namespace {
unsigned minimal(const LvN& v, LvOctet* oct, unsigned len) {
    // A buffer that is too short gives 0 and is not written to.
    if (len < v.octets()) return 0;
    return v.asOctetString(oct, len, false);
}
}  // namespace

unsigned LvGFpKeyDomain::getP(LvOctet* oct, unsigned len) const { return minimal(gfp, oct, len); }
unsigned LvGFpKeyDomain::getQ(LvOctet* oct, unsigned len) const { return minimal(genOrder, oct, len); }
unsigned LvGFpKeyDomain::getG(LvOctet* oct, unsigned len) const { return minimal(getG(), oct, len); }
unsigned LvGFpKeyDomain::getCounter(LvOctet* oct, unsigned len) const { return minimal(counter, oct, len); }
LvWord LvGFpKeyDomain::getCounter() const { return counter.asUI(); }

unsigned LvGFpKeyDomain::getSeed(LvOctet* oct, unsigned len) const {
    const unsigned n = seed.count();
    // A result of 0 can mean a short buffer or an empty seed.
    if (len < n) return 0;
    if (n) std::memcpy(oct, (const LvOctet*)seed, n);
    return n;
}

bool LvGFpKeyDomain::isCompleat() const {
    return gfp != 0u && genOrder != 0u && gen != nullptr && getG() > 1u;
}

namespace {

// q from the hashes of S as in the FIPS 186-2 generator (S advances by 2·nq).
LvN qFromSeed(LvOctet* S, unsigned qb) {
    // These steps must match those of generateGFpKeyDomain_Fips186_2, or validation() would refuse
    // a domain generated there. A SHA-1 hash gives 160 bits: qb = 160 needs nq = 1 and two hashes,
    // qb = 256 needs nq = 2 and four.
    const unsigned nq = (qb + 159) / 160;
    LvOctMem U(nq * 20);
    LvSha1 sha;
    for (unsigned j = 0; j < 2 * nq; ++j) {
        sha.init();
        sha.step(S, 20);
        sha.finish();
        lvdl::incrementSeed(S, 20);
        // Blocks fill from the least significant end, and hash j + nq is XORed onto hash j. With
        // nq = 2, hashes 0 and 2 meet at octet 20, hashes 1 and 3 at octet 0. The result depends
        // on U starting as zeros.
        LvOctet* block = (LvOctet*)U + 20 * (nq - 1 - (j % nq));
        for (unsigned k = 0; k < 20; ++k) block[k] ^= sha.getHashPtr()[k];
    }
    U[U.count() - 1] |= 1;
    // Reducing below 2^(qb - 1) and then adding that power sets the top bit, so q has exactly qb
    // bits.
    const LvN top = LvN(1u, 1) << (qb - 1);
    LvN u(U, U.count(), 0);
    u %= top;
    return top + u;
}

// p candidate from the next np hashes of S (S advances by np).
LvN pFromSeed(LvOctet* S, unsigned pb, const LvN& q) {
    const unsigned np = (pb + 159) / 160;
    LvOctMem W(np * 20);
    LvSha1 sha;
    for (unsigned k = 0; k < np; ++k) {
        sha.init();
        sha.step(S, 20);
        sha.finish();
        lvdl::incrementSeed(S, 20);
        std::memcpy((LvOctet*)W + 20 * (np - 1 - k), sha.getHashPtr(), 20);
    }
    const LvN top = LvN(1u, 1) << (pb - 1);
    LvN X(W, W.count(), 0);
    X %= top;
    X += top;
    // Taking off X mod 2q and adding 1 makes p - 1 a multiple of 2q, so that a prime p has a
    // subgroup of order q. With q = 11 and X = 100: c = 12, p = 89, and 88 = 8 · 11.
    const LvN c = X % (q * 2u);
    return X - c + 1u;
}

// Domain parameters come from outside: Rabin-Miller with bases a caller cannot know.
bool probablePrime(const LvN& n) { return isProbablePrimeHostile(n); }

}  // namespace

bool LvGFpKeyDomain::validation() {
    if (valid == LV_VALID) return true;
    if (valid == LV_INVALID) return false;
    if (!LvGeneralDsaKeyDomain::validation()) return false;
    auto fail = [this]() {
        valid = LV_INVALID;
        return false;
    };
    const LvN p(gfp);
    const LvN q(genOrder);
    // FIPS 186-4 A.1.1.3: p and q themselves must be prime.
    if (!probablePrime(q) || !probablePrime(p)) return fail();
    if (seed.count() != 0) {
        if (seed.count() < 20) return fail();
        // qFromSeed and pFromSeed advance the seed they are given, so they work on a copy. Only
        // the first 20 octets of the stored seed count.
        LvOctet S[20];
        std::memcpy(S, (const LvOctet*)seed, 20);
        const unsigned qb = q.bits(), pb = p.bits();
        if (qFromSeed(S, qb) != q) return fail();
        const unsigned np = (pb + 159) / 160;
        // qFromSeed has left S 2·nq past the seed, and each refused p candidate used up np more
        // values. A 1024-bit p has np = 7, so counter = 3 skips 21, and with nq = 1 the hashes for
        // p start at seed + 23. The product is taken modulo 2^32.
        lvdl::addToSeed(S, 20, (unsigned long long)(uint32_t)(np * (uint32_t)counter.asUI()));
        if (pFromSeed(S, pb, q) != p) return fail();
    }
    // 1 has order 1 and p - 1 has order 2, so neither generates a subgroup of a larger prime order
    // q.
    if (getG() == 1u || getG() == p - 1u) return fail();
    return true;
}

// ---- DSA and Diffie-Hellman domains ----

int LvDsaKeyDomain::getKeyDomainType() const { return LV_KEY_DOMAIN_TYPE_DSA; }

bool LvDsaKeyDomain::generateParams(const LvOctet* s, unsigned seedLen, unsigned qBits, unsigned pBits,
                                    int (*interrupt)(void*), void* ctx) {
    // Exactly one pair of sizes is accepted. A refusal comes before the base method runs, so seed,
    // verdict and parameters stay as they were.
    if (qBits != LV_GFP_80_BITS_SECURITY_LEVEL_Q_BITS || pBits != LV_GFP_80_BITS_SECURITY_LEVEL_P_BITS ||
        seedLen < 20)
        return false;
    return LvGFpKeyDomain::generateParams(s, seedLen, qBits, pBits, interrupt, ctx);
}

bool LvDsaKeyDomain::generateParams(LvRbg* rbg, unsigned qBits, unsigned pBits, int (*interrupt)(void*),
                                    void* ctx) {
    if (qBits != LV_GFP_80_BITS_SECURITY_LEVEL_Q_BITS || pBits != LV_GFP_80_BITS_SECURITY_LEVEL_P_BITS)
        return false;
    return LvGFpKeyDomain::generateParams(rbg, qBits, pBits, interrupt, ctx);
}

int LvDhGFpKeyDomain::getKeyDomainType() const { return LV_KEY_DOMAIN_TYPE_DH_GFP; }

bool LvDhGFpKeyDomain::generateParams(const LvOctet* s, unsigned seedLen, unsigned qBits, unsigned pBits,
                                      int (*interrupt)(void*), void* ctx) {
    // These are lower bounds only. The base method also wants p at least 32 bits longer than q, so
    // qBits = 1000 with pBits = 1024 still gives false.
    if (qBits < 160 || pBits < 1024 || seedLen < 20) return false;
    return LvGFpKeyDomain::generateParams(s, seedLen, qBits, pBits, interrupt, ctx);
}

bool LvDhGFpKeyDomain::generateParams(LvRbg* rbg, unsigned qBits, unsigned pBits, int (*interrupt)(void*),
                                      void* ctx) {
    if (qBits < 160 || pBits < 1024) return false;
    return LvGFpKeyDomain::generateParams(rbg, qBits, pBits, interrupt, ctx);
}
