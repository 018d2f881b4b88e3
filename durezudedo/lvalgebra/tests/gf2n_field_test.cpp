// GF(2^m): fields, element arithmetic against a plain polynomial reference, the
// inversion on reducible polynomials, trace, half-trace and quadratic solving.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "LvException.h"
#include "lvgf2n/lvgf2n.h"

namespace {

using Poly = std::vector<uint64_t>;

// ---- plain polynomial reference --------------------------------------------
unsigned degree(const Poly& p) {
    for (size_t i = p.size(); i-- > 0;)
        if (p[i]) return unsigned(64 * i + 63 - __builtin_clzll(p[i]));
    return ~0u;
}
bool bit(const Poly& p, unsigned i) { return i / 64 < p.size() && ((p[i / 64] >> (i % 64)) & 1); }
void flip(Poly& p, unsigned i) {
    if (p.size() <= i / 64) p.resize(i / 64 + 1);
    p[i / 64] ^= uint64_t(1) << (i % 64);
}
// Remainder of a modulo f by schoolbook division from the top.
Poly polyMod(Poly a, const Poly& f) {
    const unsigned m = degree(f);
    for (unsigned d = degree(a); d != ~0u && d >= m; d = degree(a))
        for (unsigned i = 0; i <= m; ++i)
            if (bit(f, i)) flip(a, d - m + i);
    return a;
}
Poly polyMulMod(const Poly& a, const Poly& b, const Poly& f) {
    Poly r;
    for (unsigned i = 0; i < 64 * a.size(); ++i)
        if (bit(a, i))
            for (unsigned j = 0; j < 64 * b.size(); ++j)
                if (bit(b, j)) flip(r, i + j);
    return polyMod(r, f);
}
Poly fromElem(const LvGF2n& x) { return Poly(x.getWords(), x.getWords() + x.getWordCount()); }
bool same(const Poly& a, const Poly& b) {
    size_t n = std::max(a.size(), b.size());
    for (size_t i = 0; i < n; ++i)
        if ((i < a.size() ? a[i] : 0) != (i < b.size() ? b[i] : 0)) return false;
    return true;
}

struct Rng {
    uint64_t s;
    explicit Rng(uint64_t seed) : s(seed * 0x9E3779B97F4A7C15ull + 7) {}
    uint64_t next() {
        s ^= s << 13;
        s ^= s >> 7;
        s ^= s << 17;
        return s;
    }
};

// A random element of degree below m.
LvGF2n randomElem(Rng& rng, const LvGF2nField* f) {
    const unsigned m = f->getDeg();
    std::vector<LvWord> w(m / 64 + 1);
    for (auto& x : w) x = rng.next();
    if (m % 64) w.back() &= (LvWord(1) << (m % 64)) - 1;
    else w.back() = 0;
    return LvGF2n(w.data(), unsigned(w.size()), f);
}

// Field polynomial from its exponents (hexadecimal text, most significant first).
std::string polyHex(std::vector<unsigned> exps) {
    unsigned m = exps[0];
    std::vector<uint8_t> oct(m / 8 + 1);
    for (unsigned e : exps) oct[oct.size() - 1 - e / 8] |= uint8_t(1u << (e % 8));
    static const char* d = "0123456789abcdef";
    std::string s;
    for (uint8_t o : oct) {
        s.push_back(d[o >> 4]);
        s.push_back(d[o & 15]);
    }
    return s;
}

struct FieldCase {
    const char* name;
    std::vector<unsigned> exps;  // exponents of f, the degree first
};

// Irreducible trinomials and pentanomials covering every kernel row: generic
// (n = 1, 2, 10, 17), the unrolled 3 to 9, 13 and 18 words.
const FieldCase kFields[] = {
    {"m3", {3, 1, 0}},           {"m113", {113, 9, 0}},      {"m131", {131, 8, 3, 2, 0}},
    {"m163", {163, 7, 6, 3, 0}}, {"m176", {176, 43, 2, 1, 0}}, {"m191", {191, 9, 0}},
    {"m193", {193, 15, 0}},      {"m233", {233, 74, 0}},      {"m283", {283, 12, 7, 5, 0}},
    {"m368", {368, 85, 2, 1, 0}}, {"m409", {409, 87, 0}},     {"m431", {431, 120, 0}},
    {"m479", {479, 104, 0}},     {"m571", {571, 10, 5, 2, 0}}, {"m650", {650, 3, 0}},
    {"m800", {800, 9, 7, 1, 0}}, {"m1050", {1050, 159, 0}},    {"m1100", {1100, 35, 0}},
    {"m1091", {1091, 12, 10, 5, 0}},
};

class Gf2nArith : public ::testing::TestWithParam<FieldCase> {};

TEST_P(Gf2nArith, MatchesPolynomialReference) {
    const FieldCase& c = GetParam();
    LvGF2nField f(polyHex(c.exps).c_str());
    ASSERT_EQ(f.getDeg(), c.exps[0]);
    Poly fp;
    for (unsigned e : c.exps) flip(fp, e);
    Rng rng(c.exps[0]);
    const int rounds = c.exps[0] > 700 ? 3 : 8;
    for (int r = 0; r < rounds; ++r) {
        LvGF2n a = randomElem(rng, &f), b = randomElem(rng, &f);
        const Poly pa = fromElem(a), pb = fromElem(b);
        EXPECT_TRUE(same(fromElem(a * b), polyMulMod(pa, pb, fp))) << c.name;
        LvGF2n sq(a);
        sq *= sq;
        EXPECT_TRUE(same(fromElem(sq), polyMulMod(pa, pa, fp))) << c.name;
        Poly sum = pa;
        for (size_t i = 0; i < pb.size(); ++i) sum[i] ^= pb[i];
        EXPECT_TRUE(same(fromElem(a + b), sum));
        EXPECT_TRUE(same(fromElem(a - b), sum));
        if (b != 0u) {
            LvGF2n q = a / b;
            EXPECT_TRUE(same(polyMulMod(fromElem(q), pb, fp), pa)) << c.name;
        }
        if (a != 0u) {
            const LvWord one = 1;
            LvGF2n inv = LvGF2n(&one, 1, &f) / a;
            EXPECT_TRUE(inv * a == 1u) << c.name;
        }
    }
}

TEST_P(Gf2nArith, TraceAndHalfTrace) {
    const FieldCase& c = GetParam();
    LvGF2nField f(polyHex(c.exps).c_str());
    const unsigned m = f.getDeg();
    Poly fp;
    for (unsigned e : c.exps) flip(fp, e);
    Rng rng(m + 100);
    // A trace costs m squarings and a half-trace m/2: fewer rounds on the large fields.
    const int rounds = m > 700 ? 3 : 6;
    for (int r = 0; r < rounds; ++r) {
        LvGF2n x = randomElem(rng, &f);
        unsigned t = trace(x);
        ASSERT_LE(t, 1u);
        if (m <= 200) {
            // Reference: the sum of the m conjugates x^(2^i).
            Poly p = fromElem(x), acc = p;
            for (unsigned i = 1; i < m; ++i) {
                p = polyMulMod(p, p, fp);
                for (size_t k = 0; k < p.size(); ++k) {
                    if (acc.size() <= k) acc.resize(k + 1);
                    acc[k] ^= p[k];
                }
            }
            EXPECT_TRUE(same(acc, Poly{t})) << c.name;
        }
        // Tr(x^2) = Tr(x) and Tr(x + y) = Tr(x) + Tr(y).
        EXPECT_EQ(trace(x * x), t);
        LvGF2n y = randomElem(rng, &f);
        EXPECT_EQ(trace(x + y), t ^ trace(y));
        if (m % 2 == 1 && t == 0) {
            LvGF2n z = halfTrace(x);
            EXPECT_TRUE(z * z + z == x) << c.name;
        }
    }
    const LvWord one = 1;
    EXPECT_EQ(trace(LvGF2n(&one, 1, &f)), m % 2);
}

INSTANTIATE_TEST_SUITE_P(Fields, Gf2nArith, ::testing::ValuesIn(kFields),
                         [](const ::testing::TestParamInfo<FieldCase>& i) { return std::string(i.param.name); });

const char* kF163 = "0800000000000000000000000000000000000000c9";  // z^163 + z^7 + z^6 + z^3 + 1
TEST(Gf2nFieldForms, SmallFieldAndPolynomialAccess) {
    const LvOctet f0b[] = {0x0b};
    const LvOctet f000b[] = {0x00, 0x00, 0x0b};
    LvGF2nField a(f0b, 1), b(f000b, 3), c("00000b");
    for (const LvGF2nField* f : {&a, &b, &c}) {
        EXPECT_EQ(f->getDeg(), 3u);
        LvOctet out[4] = {0};
        EXPECT_EQ(f->asOctetString(out, sizeof out), 1u);
        EXPECT_EQ(out[0], 0x0b);
        EXPECT_EQ(f->getNumberOfNonzero(), 3u);
        EXPECT_EQ(f->getIndexOfNonzero(0), 0u);
        EXPECT_EQ(f->getIndexOfNonzero(1), 1u);
        EXPECT_EQ(f->getIndexOfNonzero(2), 3u);
        EXPECT_EQ(f->getIndexOfNonzero(5), 4u);
    }
    EXPECT_EQ(LvGF2nField("00").getDeg(), 0u);
    EXPECT_THROW(LvGF2nField("00b"), LvWrongSyntaxException);
    EXPECT_THROW(LvGF2nField("0g"), LvWrongSyntaxException);
    LvOctet small[1];
    EXPECT_THROW(LvGF2nField(kF163).asOctetString(small, 1), LvArgumentRangeException);

    LvGF2nField p(kF163);
    EXPECT_EQ(p.getDeg(), 163u);
    EXPECT_EQ(p.getNumberOfNonzero(), 5u);
    const unsigned idx[] = {0, 3, 6, 7, 163, 164};
    for (unsigned i = 0; i < 6; ++i) EXPECT_EQ(p.getIndexOfNonzero(i), idx[i]);
    LvOctet fo[21];
    EXPECT_EQ(p.asOctetString(fo, 21), 21u);
    EXPECT_EQ(fo[0], 0x08);
    EXPECT_EQ(fo[20], 0xc9);
    EXPECT_EQ(LvGF2nField().getNumberOfNonzero(), 0u);
}

TEST(Gf2nElemForms, WordsOctetsAndText) {
    LvGF2nField f(kF163);
    LvGF2n x("03f0e1d2c3b4a5968778695a4b3c2d1e0f00112233", &f);
    EXPECT_EQ(x.getWordCount(), 3u);
    LvOctet oct[21];
    EXPECT_EQ(x.asOctetString(oct, 21), 21u);
    EXPECT_EQ(oct[0], 0x03);
    EXPECT_EQ(oct[20], 0x33);
    LvOctet small[20];
    EXPECT_THROW(x.asOctetString(small, 20), LvArgumentRangeException);
    LvConvOS os = x;
    EXPECT_EQ(os.getLen(), 21u);
    EXPECT_EQ(std::memcmp(os.getBuf(), oct, 21), 0);
    LvConvASCII text = x;
    EXPECT_STREQ((const char*)text, "00000003f0e1d2c3b4a5968778695a4b3c2d1e0f00112233");
    EXPECT_EQ(std::strlen((const char*)text), 48u);
    EXPECT_EQ(LvGF2n(oct, 21, &f), x);
    EXPECT_EQ(x.asLvN(), LvN("0x03f0e1d2c3b4a5968778695a4b3c2d1e0f00112233") );

    // More words than n: the extra ones go, and bits above m are cleared.
    const LvWord four[4] = {1, 2, ~LvWord(0), 99};
    LvGF2n y(four, 4, &f);
    EXPECT_EQ(y.getWords()[2], (LvWord(1) << 36) - 1);  // bits 128..163 kept (m + 1 bits)
    // Fewer words: zero-extended, no masking.
    LvGF2n z(x);
    const LvWord one[1] = {5};
    z.setPoly(one, 1);
    EXPECT_TRUE(z == 5u);
    EXPECT_FALSE(z == 4u);
    EXPECT_THROW(LvGF2n("123", &f), LvWrongSyntaxException);
}

TEST(Gf2nDivision, ZeroDivisorAndReduciblePolynomials) {
    LvGF2nField f(kF163);
    LvGF2n x("1234", &f), zero(&f);
    LvGF2n before(x);
    EXPECT_THROW(x /= zero, LvDivByZeroException);
    EXPECT_EQ(x, before);

    // z^5 + z^4 + 1 = (z^2 + z + 1)(z^3 + z + 1): the shared factor ends the inversion.
    LvGF2nField red("31");
    LvGF2n d("07", &red), num("01", &red);
    EXPECT_THROW(num / d, LvDivByZeroException);
    // A value equal to f survives the m+1-bit mask of setPoly.
    LvGF2n asF("31", &red);
    EXPECT_THROW(num / asF, LvDivByZeroException);
    // An f without constant term (divisible by z).
    LvGF2nField even("12");  // z^4 + z
    LvGF2n e("03", &even), one1("01", &even);
    EXPECT_THROW(one1 / e, LvDivByZeroException);
    // A large reducible f: (z^163 + ... ) * (z + 1) is not prime to z + 1.
    LvGF2nField big((std::string("18") + std::string(36, '0') + "015b").c_str());
    LvGF2n zp1("03", &big), n1("01", &big);
    EXPECT_THROW(n1 / zp1, LvDivByZeroException);
}

TEST(Gf2nAlgo, TraceOneElementAndQuadratics) {
    LvGF2nField odd(kF163);
    LvGF2n t1 = findWithTraceOne(&odd);
    EXPECT_TRUE(t1 == 1u);

    LvGF2nField ev(polyHex({176, 43, 2, 1, 0}).c_str());
    LvGF2n e1 = findWithTraceOne(&ev), e2 = findWithTraceOne(&ev);
    EXPECT_EQ(trace(e1), 1u);
    EXPECT_EQ(e1, e2);

    Rng rng(42);
    for (const LvGF2nField* f : {&odd, &ev}) {
        LvGF2n zero(f), r1, r2;
        // a = 0: the square root of b in both outputs.
        LvGF2n b = randomElem(rng, f);
        EXPECT_EQ(solve(zero, b, r1, r2), 1u);
        EXPECT_EQ(r1, r2);
        EXPECT_EQ(r1 * r1, b);
        int seen[3] = {0, 0, 0};
        for (int i = 0; i < 12; ++i) {
            LvGF2n a = randomElem(rng, f);
            b = randomElem(rng, f);
            if (a == 0u) continue;
            LvGF2n a2 = a * a;
            LvGF2n beta = b / a2;
            unsigned roots = solve(a, b, r1, r2);
            ++seen[roots];
            if (trace(beta) == 1) {
                EXPECT_EQ(roots, 0u);
                EXPECT_EQ(r1.getWordCount(), 0u);
                EXPECT_EQ(r2.getField(), nullptr);
            } else {
                ASSERT_EQ(roots, 2u);
                EXPECT_EQ(r1 + r2, a);
                EXPECT_EQ(r1 * r1 + a * r1 + b, zero);
                EXPECT_EQ(r2 * r2 + a * r2 + b, zero);
                LvGF2n s1, s2;
                solve(a, b, s1, s2);
                EXPECT_EQ(s1, r1);  // the same root first on every call
            }
        }
        EXPECT_GT(seen[0], 0);
        EXPECT_GT(seen[2], 0);
    }
}

}  // namespace
