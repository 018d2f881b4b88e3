// Prime-curve key domain: the generic curve, the special-prime curve where the
// prime has one, and the ANSI X9.62 checks of a curve and its base point.
#include <cstring>

#include "LvException.h"
#include "LvSha1.h"
#include "lvdlinternal.h"
#include "lvgeneraldsakeydomain.h"
#include "lvprime/lvprime.h"

// Keeps a prime-field curve with its base point, orders and optional seed, and checks them against
// X9.62. setCurve() builds the generic curve and, where the prime has one, a special
// implementation; group then points at the one in use, and the getters follow the same choice.
// setBase() needs that group, so it comes after setCurve(). validation() works on the generic
// curve's numbers, calls the base class for the generator checks and caches its verdict in valid
// until a setter resets it.
LvEpDsaKeyDomain::LvEpDsaKeyDomain() : specialPrime(false) {}

LvEpDsaKeyDomain::LvEpDsaKeyDomain(const char* a, const char* b, const char* p, const char* base,
                                   const char* order, const char* cof, LvValid state)
    : specialPrime(false) {
    const LvOctMem ao(a), bo(b), po(p), go(base), no(order), ho(cof);
    setCurve(ao, ao.count(), bo, bo.count(), po, po.count());
    setBase(go, go.count());
    setOrder(no, no.count());
    setCofactor(ho, ho.count());
    // Stored last, because the setters above reset valid to LV_UNCHECKED.
    valid = state;
}

LvEpDsaKeyDomain::~LvEpDsaKeyDomain() { group = nullptr; }

int LvEpDsaKeyDomain::getKeyDomainType() const { return LV_KEY_DOMAIN_TYPE_EP; }

void LvEpDsaKeyDomain::setCurve(const unsigned char* a, unsigned int aLen, const unsigned char* b, unsigned int bLen,
                                const unsigned char* p, unsigned int pLen) {
    valid = LV_UNCHECKED;
    LvEp generic(a, aLen, b, bLen, p, pLen);
    std::unique_ptr<LvCryptoEp> special;
    // A special curve is optional: when its constructor reports that these parameters are not
    // implemented, the generic curve serves alone. Other exceptions pass through before the old
    // curve and generator are replaced.
    if (LvCryptoEp::hasImplementation(generic.getP())) {
        try {
            special.reset(new LvCryptoEp(a, aLen, b, bLen, p, pLen));
        } catch (const LvLibNotImplementedException&) {
            special.reset();
        }
    }
    // The old generator belongs to the old group.
    delete gen;
    gen = nullptr;
    // The generic curve is kept even when the special one does the group arithmetic, since
    // validation() reads p, a and b from it.
    curve = generic;
    cryptoCurve = std::move(special);
    specialPrime = cryptoCurve != nullptr;
    group = specialPrime ? static_cast<const LvGroup*>(cryptoCurve.get()) : static_cast<const LvGroup*>(&curve);
}

void LvEpDsaKeyDomain::setBase(const unsigned char* oct, unsigned int len) { setGen(oct, len); }
void LvEpDsaKeyDomain::setOrder(const unsigned char* oct, unsigned int len) { setGenOrder(oct, len); }

void LvEpDsaKeyDomain::setSeed(const unsigned char* oct, unsigned int len) {
    valid = LV_UNCHECKED;
    seed = LvOctMem(oct, len, true);
}

unsigned int LvEpDsaKeyDomain::getA(unsigned char* oct, unsigned int len) const {
    return specialPrime ? cryptoCurve->getA(oct, len) : curve.getA(oct, len);
}
unsigned int LvEpDsaKeyDomain::getB(unsigned char* oct, unsigned int len) const {
    return specialPrime ? cryptoCurve->getB(oct, len) : curve.getB(oct, len);
}
unsigned int LvEpDsaKeyDomain::getPrime(unsigned char* oct, unsigned int len) const {
    return specialPrime ? cryptoCurve->getP(oct, len) : curve.getP(oct, len);
}
unsigned int LvEpDsaKeyDomain::getBase(unsigned char* oct, unsigned int len) { return getGen(oct, len); }
unsigned int LvEpDsaKeyDomain::getOrder(unsigned char* oct, unsigned int len) { return getGenOrder(oct, len); }

unsigned int LvEpDsaKeyDomain::getSeed(unsigned char* oct, unsigned int len) {
    const unsigned int n = seed.count();
    if (len < n) return 0;
    if (n) std::memcpy(oct, (const unsigned char*)seed, n);
    return n;
}

namespace {

// Hasse: |N - (q + 1)| <= 2·sqrt(q), checked as (N - (q + 1))^2 <= 4q.
bool withinHasse(const LvN& N, const LvN& q) {
    const LvN q1 = q + 1u;
    // The larger number comes first to keep the difference non-negative. For q = 23 the limit is
    // 92: a distance of 9 from 24 gives 81 and passes, 10 gives 100 and fails, so N runs from 15
    // to 33.
    const LvN d = (N < q1) ? q1 - N : N - q1;
    return !(d * d > q * 4u);
}

// No q^B = 1 (mod n) for B = 1..100 (MOV and Frey-Rueck reductions).
bool movConditionHolds(const LvN& q, const LvN& n) {
    const LvN qn = q % n;
    LvN u = LvN(1u, 1) % n;
    // u holds q^B modulo n after each step. With q = 23 and n = 7 it runs 2, 4, 1, so the
    // condition fails at B = 3.
    for (unsigned int B = 1; B <= 100; ++B) {
        u = (u * qn) % n;
        if (u == 1u) return false;
    }
    return true;
}

}  // namespace

bool LvEpDsaKeyDomain::validation() {
    if (valid == LV_VALID) return true;
    if (valid == LV_INVALID) return false;
    auto fail = [this]() {
        valid = LV_INVALID;
        return false;
    };
    const LvN& p = curve.getP();
    // The field first: no curve arithmetic over a composite modulus.
    if (p <= 3u || !isProbablePrimeHostile(p)) return fail();
    if (!LvGeneralDsaKeyDomain::validation()) return false;
    // Valid only once every check below has passed, also when one of them throws.
    valid = LV_UNCHECKED;
    const LvModulus* pm = curve.getModulus();
    const LvZn& a = curve.getA();
    const LvZn& b = curve.getB();
    const unsigned int t = p.bits();
    if (seed.count() != 0) {
        if (seed.count() < 20) return fail();
        // For t = 256, s = 1, h = 96 and w0Len = 12, so w has 32 octets: the last 12 of the first
        // hash and all 20 of the second.
        const unsigned int s = (t - 1) / 160;
        const unsigned int h = t - 160 * s;
        const unsigned int w0Len = (h + 7) / 8;
        LvOctMem w((unsigned int)(w0Len + 20 * s));
        LvSha1 sha;
        sha.init();
        sha.step(seed, seed.count());
        sha.finish();
        std::memcpy((unsigned char*)w, sha.getHashPtr() + 20 - w0Len, w0Len);
        // One bit more than the excess is cleared, which leaves t - 1 bits and so a value below p.
        // For t = 521, h = 41 and the mask is 0, leaving 520 bits; for t = 256 the mask 0x7F
        // leaves 255.
        if (h % 8 != 0)
            w[0u] &= (unsigned char)((1u << ((h % 8) - 1)) - 1u);
        else
            w[0u] &= 0x7F;
        LvOctMem work(seed);
        for (unsigned int i = 1; i <= s; ++i) {
            lvdl::incrementSeed(work, work.count());
            sha.init();
            sha.step(work, work.count());
            sha.finish();
            std::memcpy((unsigned char*)w + w0Len + 20 * (i - 1), sha.getHashPtr(), 20);
        }
        const LvZn r(LvN(w, w.count(), 0) % p, pm);
        // r stands for a^3 / b^2, so 4r + 27 = 0 is the singular case expressed in r.
        if ((r * 4 + 27) == 0) return fail();
        // Multiplied out to avoid a division: the seed fixes only the ratio of a^3 to b^2, not a
        // and b themselves.
        if (r * b * b != a * a * a) return fail();
    }
    // A zero discriminant means a singular curve; this also covers curves given without a seed.
    if ((a * a * a * 4 + b * b * 27) == 0) return fail();
    if (!isProbablePrimeHostile(genOrder)) return fail();
    // The cofactor is given, the one the field size and n fix, and the group
    // order is n·h.
    if (cofactor == 0u || cofactor > 8u) return fail();
    if (cofactor != lvdl::curveCofactor(p, genOrder)) return fail();
    if (groupOrder != LvN(genOrder) * cofactor) return fail();
    if (!withinHasse(groupOrder, p)) return fail();
    if (groupOrder == 0u) return fail();
    if (!movConditionHolds(p, genOrder)) return fail();
    // A subgroup of order p makes the curve anomalous, where discrete logarithms are easy to
    // compute.
    if (genOrder == p) return fail();
    valid = LV_VALID;
    return true;
}
