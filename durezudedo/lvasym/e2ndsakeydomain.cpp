// Binary-curve key domain: the curve over its field polynomial and the ANSI
// X9.62 checks of a curve and its base point.
#include <cstring>
#include <vector>

#include "LvException.h"
#include "LvSha1.h"
#include "lvdlinternal.h"
#include "lvgeneraldsakeydomain.h"
#include "lvprime/lvprime.h"

// Keeps an elliptic curve over GF(2^m) with its base point, orders and optional seed, and decides
// whether they meet the X9.62 conditions. setCurve() comes first: it stores the curve and points
// the inherited group at it, and setBase() throws while there is no group. The overloads taking
// exponents turn them into polynomial octets and hand over to the octet form. The setters drop the
// cached verdict in valid, so they belong before validation(), which runs the generic checks of
// the base class, then its own, and keeps the result for later calls.
LvE2nDsaKeyDomain::LvE2nDsaKeyDomain() {}

LvE2nDsaKeyDomain::LvE2nDsaKeyDomain(const char* a, const char* b, const char* f, const char* base,
                                     const char* order, const char* cof, LvValid state, const char* seedText) {
    const LvOctMem ao(a), bo(b), fo(f), go(base), no(order), ho(cof);
    setCurve(ao, ao.count(), bo, bo.count(), fo, fo.count());
    setBase(go, go.count());
    setOrder(no, no.count());
    setCofactor(ho, ho.count());
    // The setters above put valid back to LV_UNCHECKED, so the caller's state has to be stored
    // after them. The seed is assigned directly because setSeed() would drop that state again.
    valid = state;
    seed = LvOctMem(seedText);
}

// group points at the member curve, which is destroyed before the base class part, so the pointer
// is cleared first.
LvE2nDsaKeyDomain::~LvE2nDsaKeyDomain() { group = nullptr; }

int LvE2nDsaKeyDomain::getKeyDomainType() const { return LV_KEY_DOMAIN_TYPE_E2N; }

void LvE2nDsaKeyDomain::setCurve(const unsigned char* a, unsigned int aLen, const unsigned char* b,
                                 unsigned int bLen, const unsigned char* f, unsigned int fLen) {
    valid = LV_UNCHECKED;
    // Built before the old curve is touched: an exception here leaves curve, gen and group as they
    // were, only unchecked.
    LvE2n c(a, aLen, b, bLen, f, fLen);
    // The generator is an element of the previous curve, so setBase() has to follow each
    // setCurve().
    delete gen;
    gen = nullptr;
    curve = c;
    group = &curve;
}

namespace {
// x^m + the given middle terms + 1 as m/8 + 1 big-endian octets.
std::vector<unsigned char> polynomial(unsigned int m, const unsigned int* ks, unsigned int count) {
    // For m = 233 and one middle term 74 this gives 30 octets: f[0] = 0x02 for x^233, f[20] = 0x04
    // for x^74 and f[29] = 0x01 for the constant term.
    std::vector<unsigned char> f(m / 8 + 1, 0);
    const size_t n = f.size();
    f[n - 1] |= 1;
    // A term at or above m is left out, as it could raise the degree or index before the start of
    // f.
    for (unsigned int i = 0; i < count; ++i)
        if (ks[i] < m) f[n - 1 - ks[i] / 8] |= (unsigned char)(1u << (ks[i] % 8));
    f[0] |= (unsigned char)(1u << (m % 8));
    return f;
}
}  // namespace

void LvE2nDsaKeyDomain::setCurve(const unsigned char* a, unsigned int aLen, const unsigned char* b,
                                 unsigned int bLen, unsigned int m, unsigned int k) {
    if (m > LV_E2N_MAX_DEGREE)
        LV_THROW(LvArgumentRangeException, "Degree of the field is too large.",
                 "virtual void LvE2nDsaKeyDomain::setCurve(const unsigned char*, unsigned int, const unsigned char*, "
                 "unsigned int, unsigned int, unsigned int)");
    const std::vector<unsigned char> f = polynomial(m, &k, 1);
    setCurve(a, aLen, b, bLen, f.data(), (unsigned int)f.size());
}

void LvE2nDsaKeyDomain::setCurve(const unsigned char* a, unsigned int aLen, const unsigned char* b,
                                 unsigned int bLen, unsigned int m, unsigned int k1, unsigned int k2,
                                 unsigned int k3) {
    if (m > LV_E2N_MAX_DEGREE)
        LV_THROW(LvArgumentRangeException, "Degree of the field is too large.",
                 "virtual void LvE2nDsaKeyDomain::setCurve(const unsigned char*, unsigned int, const unsigned char*, "
                 "unsigned int, unsigned int, unsigned int, unsigned int, unsigned int)");
    const unsigned int ks[3] = {k1, k2, k3};
    const std::vector<unsigned char> f = polynomial(m, ks, 3);
    setCurve(a, aLen, b, bLen, f.data(), (unsigned int)f.size());
}

void LvE2nDsaKeyDomain::setBase(const unsigned char* oct, unsigned int len) { setGen(oct, len); }
void LvE2nDsaKeyDomain::setOrder(const unsigned char* oct, unsigned int len) { setGenOrder(oct, len); }

void LvE2nDsaKeyDomain::setSeed(const unsigned char* oct, unsigned int len) {
    valid = LV_UNCHECKED;
    seed = LvOctMem(oct, len, true);
}

unsigned int LvE2nDsaKeyDomain::getA(unsigned char* oct, unsigned int len) { return curve.getA()->asOctetString(oct, len); }
unsigned int LvE2nDsaKeyDomain::getB(unsigned char* oct, unsigned int len) { return curve.getB()->asOctetString(oct, len); }

unsigned int LvE2nDsaKeyDomain::getGF2nBaseType() const {
    // The count includes x^m and 1, so 3 is a trinomial and 5 a pentanomial; 0 means neither form.
    const unsigned int n = curve.getField()->getNumberOfNonzero();
    return (n == 3 || n == 5) ? n : 0;
}

unsigned int LvE2nDsaKeyDomain::getF(unsigned int& m, unsigned char* oct, unsigned int len) {
    m = curve.getField()->getDeg();
    return curve.getField()->asOctetString(oct, len);
}

unsigned int LvE2nDsaKeyDomain::getTrinomial(unsigned int& m, unsigned int& k) const {
    m = curve.getField()->getDeg();
    k = curve.getField()->getIndexOfNonzero(1);
    return 0;
}

unsigned int LvE2nDsaKeyDomain::getPentanomial(unsigned int& m, unsigned int& k1, unsigned int& k2,
                                               unsigned int& k3) const {
    m = curve.getField()->getDeg();
    k1 = curve.getField()->getIndexOfNonzero(1);
    k2 = curve.getField()->getIndexOfNonzero(2);
    k3 = curve.getField()->getIndexOfNonzero(3);
    return 0;
}

unsigned int LvE2nDsaKeyDomain::getBase(unsigned char* oct, unsigned int len) { return getGen(oct, len); }
unsigned int LvE2nDsaKeyDomain::getOrder(unsigned char* oct, unsigned int len) { return getGenOrder(oct, len); }

unsigned int LvE2nDsaKeyDomain::getSeed(unsigned char* oct, unsigned int len) {
    const unsigned int n = seed.count();
    // A result of 0 stands both for an empty seed and for a buffer that is too short.
    if (len < n) return 0;
    if (n) std::memcpy(oct, (const unsigned char*)seed, n);
    return n;
}

bool LvE2nDsaKeyDomain::validation() {
    if (valid == LV_VALID) return true;
    if (valid == LV_INVALID) return false;
    if (!LvGeneralDsaKeyDomain::validation()) return false;
    // Valid only once every check below has passed, also when one of them throws.
    valid = LV_UNCHECKED;
    // Stores the refusal, so later calls return false at once until a setter resets valid.
    auto fail = [this]() {
        valid = LV_INVALID;
        return false;
    };
    const LvGF2nField* field = curve.getField();
    const unsigned int m = field->getDeg();
    // With no seed there is nothing to derive b from, and the comparison is skipped.
    if (seed.count() != 0) {
        if (seed.count() < 20) return fail();
        // The derived value has m bits: h from the end of the first hash and 160 from each of s
        // further ones. For m = 163, s = 1, h = 3 and w0Len = 1, so w has 21 octets and the mask
        // 0x07 cuts its 168 bits to 163.
        const unsigned int s = (m - 1) / 160;
        const unsigned int h = m - 160 * s;
        const unsigned int w0Len = (h + 7) / 8;
        LvOctMem w((unsigned int)(w0Len + 20 * s));
        LvSha1 sha;
        sha.init();
        sha.step(seed, seed.count());
        sha.finish();
        std::memcpy((unsigned char*)w, sha.getHashPtr() + 20 - w0Len, w0Len);
        if (m % 8 != 0) w[0u] &= (unsigned char)((1u << (m % 8)) - 1u);
        LvOctMem work(seed);
        for (unsigned int i = 1; i <= s; ++i) {
            lvdl::incrementSeed(work, work.count());
            sha.init();
            sha.step(work, work.count());
            sha.finish();
            std::memcpy((unsigned char*)w + w0Len + 20 * (i - 1), sha.getHashPtr(), 20);
        }
        const LvGF2n r(w, w.count(), field);
        if (r != *curve.getB()) return fail();
    }
    // With b = 0 the curve is singular and its points form no elliptic-curve group.
    if (*curve.getB() == 0u) return fail();
    if (!isProbablePrimeHostile(genOrder)) return fail();
    const LvN q = LvN(1u, 1) << m;
    // The cofactor is given, the one the field size and n fix, and the group
    // order is n·h.
    if (cofactor == 0u || cofactor > 8u) return fail();
    if (cofactor != lvdl::curveCofactor(q, genOrder)) return fail();
    if (groupOrder != LvN(genOrder) * cofactor) return fail();
    const LvN q1 = q + 1u;
    // Hasse's bound in squared form avoids a square root; the larger number comes first in the
    // subtraction to keep the difference non-negative. For q = 16 the limit is 64, so orders from
    // 9 to 25 pass.
    const LvN d = (groupOrder < q1) ? q1 - groupOrder : groupOrder - q1;
    if (groupOrder == 0u || d * d > q * 4u) return fail();
    LvN u = LvN(1u, 1) % genOrder;
    // The MOV condition asks that q^B is not 1 modulo n for B up to 100. As q = 2^m, doubling
    // 100·m times passes through each of these powers, and the test also refuses the powers of 2
    // between them.
    for (unsigned int j = 1; j <= 100 * m; ++j) {
        u = (u * 2u) % genOrder;
        if (u == 1u) return fail();
    }
    // A curve with exactly q points is the anomalous case, which X9.62 excludes.
    if (groupOrder == q) return fail();
    valid = LV_VALID;
    return true;
}
