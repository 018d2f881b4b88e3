// The 58-bit limb arithmetic modulo 2^521 − 1 against libcrypto's BIGNUM: the
// edge values (0, 1, p − 1, p and 2^521 in words, bits above 521, limbs at the
// top of the bounds the routines take), random values, long random chains of
// operations whose results feed the next ones (which drives the limbs to the
// bounds the routines document), squaring against the product with itself,
// the small multiples and uncarried factors, and the inverse.
#include <gtest/gtest.h>
#include <openssl/bn.h>

#include <random>
#include <string>
#include <vector>

#include "lvnumbers/lvspecial.h"
#include "lvnumbers/p521_field.h"
#include "mp_testutil.h"

using namespace mptest;

namespace {

using Limbs = std::vector<LvWord>;

const LvWord kWeakLimb = (LvWord(1) << 59) + (LvWord(1) << 11);  // bound of limbs 0 … 7 of a result
const LvWord kWeakTop = (LvWord(1) << 57) + 8;                   // bound of limb 8 of a result

struct Ref {
    Bn p{BN_new()};
    Ctx ctx{BN_CTX_new()};
    Ref() {
        BN_set_bit(p.get(), 521);
        BN_sub_word(p.get(), 1);
    }
    // Σ l_i·2^(58i) mod p.
    std::string value(const LvWord* l) const {
        Bn v(BN_new()), t(BN_new());
        BN_zero(v.get());
        for (unsigned i = lvp521::kLimbs; i-- > 0;) {
            BN_lshift(v.get(), v.get(), 58);
            BN_set_word(t.get(), l[i]);
            BN_add(v.get(), v.get(), t.get());
        }
        BN_mod(v.get(), v.get(), p.get(), ctx.get());
        return hexOf(v.get());
    }
    std::string mod(const BIGNUM* x) const {
        Bn r(BN_new());
        BN_mod(r.get(), x, p.get(), ctx.get());
        return hexOf(r.get());
    }
};

Bn bnOf(const std::string& hex) {
    BIGNUM* b = nullptr;
    BN_hex2bn(&b, hex.c_str());
    return Bn(b);
}

void expectWeak(const LvWord* l, const char* what) {
    for (unsigned i = 0; i < 8; ++i) EXPECT_LT(l[i], kWeakLimb) << what << " limb " << i;
    EXPECT_LT(l[8], kWeakTop) << what << " limb 8";
}

// Word values at the edges: 0, 1, p − 1, p, 2^521, the largest nine words and
// (p + 1)/2, with what each is modulo p.
std::vector<Words> edgeWords() {
    std::vector<Words> v;
    const LvWord ones = ~LvWord(0);
    v.push_back(Words(9, 0));
    Words one(9, 0);
    one[0] = 1;
    v.push_back(one);
    Words pm1(9, ones);
    pm1[8] = 0x1FF;
    pm1[0] = ones - 1;
    v.push_back(pm1);
    Words p(9, ones);
    p[8] = 0x1FF;
    v.push_back(p);
    Words top(9, 0);
    top[8] = 0x200;  // 2^521 ≡ 1
    v.push_back(top);
    v.push_back(Words(9, ones));  // 2^576 − 1, bits above 521 set
    Words half(9, 0);
    half[8] = 0x100;  // 2^520 = (p + 1)/2
    v.push_back(half);
    return v;
}

// Limb vectors at the edges of what the routines take and give: all zero, p
// in limbs, every limb at the top of a result's bound, every limb at the top
// of an input's bound, and alternating extremes.
std::vector<Limbs> edgeLimbs() {
    std::vector<Limbs> v;
    v.push_back(Limbs(9, 0));
    Limbs p(9, lvp521::kM58);
    p[8] = lvp521::kM57;
    v.push_back(p);
    Limbs weak(9, kWeakLimb - 1);
    weak[8] = kWeakTop - 1;
    v.push_back(weak);
    Limbs input(9, (LvWord(1) << 60) - 1);
    input[8] = (LvWord(1) << 59) - 1;
    v.push_back(input);
    Limbs alt(9, 0);
    for (unsigned i = 0; i < 9; i += 2) alt[i] = kWeakLimb - 1;
    alt[8] = kWeakTop - 1;
    v.push_back(alt);
    return v;
}

TEST(P521Limbs, WordsConvertBothWaysAtTheEdges) {
    Ref ref;
    for (const Words& w : edgeWords()) {
        Bn b = toBn(w);
        LvWord l[9], back[9];
        lvp521::fromWords(l, w.data());
        EXPECT_EQ(ref.value(l), ref.mod(b.get())) << hexOf(b.get());
        lvp521::toWords(back, l);
        Bn r = toBn(Words(back, back + 9));
        // Fully reduced: the words hold the residue itself, below p.
        EXPECT_EQ(hexOf(r.get()), ref.mod(b.get())) << hexOf(b.get());
        EXPECT_LT(BN_cmp(r.get(), ref.p.get()), 0);
    }
}

TEST(P521Limbs, CanonicalGivesTheResidueWithTightLimbs) {
    Ref ref;
    for (const Limbs& a : edgeLimbs()) {
        LvWord c[9];
        lvp521::canonical(c, a.data());
        EXPECT_EQ(ref.value(c), ref.value(a.data()));
        for (unsigned i = 0; i < 8; ++i) EXPECT_LE(c[i], lvp521::kM58);
        EXPECT_LE(c[8], lvp521::kM57);
        // p itself comes out as 0, not as p.
        bool allOnes = c[8] == lvp521::kM57;
        for (unsigned i = 0; i < 8; ++i) allOnes = allOnes && c[i] == lvp521::kM58;
        EXPECT_FALSE(allOnes);
    }
}

// The zero test on the forms of 0 the routines give (0 itself, p and 2p in
// limbs, a − a from sub for every edge and random a) and on values next to
// them (1, p − 1, p + 1, 2p + 1, the edges themselves): all ones exactly for
// a residue of 0, else 0.
TEST(P521Limbs, ZeroMaskTellsEveryFormOfZero) {
    Ref ref;
    const std::string zero = ref.value(Limbs(9, 0).data());
    std::vector<Limbs> cases = edgeLimbs();
    Limbs p(9, lvp521::kM58);
    p[8] = lvp521::kM57;
    Limbs p2(9, 2 * lvp521::kM58);
    p2[8] = 2 * lvp521::kM57;
    Limbs one(9, 0), pp1 = p, pm1 = p, p2p1 = p2;
    one[0] = 1;
    pp1[0] += 1;
    pm1[0] -= 1;
    p2p1[0] += 1;
    for (const Limbs& l : {p2, one, pp1, pm1, p2p1}) cases.push_back(l);
    std::mt19937_64 rng(521);
    std::vector<Limbs> sources = edgeLimbs();
    for (int i = 0; i < 20; ++i) {
        Limbs r(9);
        for (unsigned k = 0; k < 8; ++k) r[k] = rng() % kWeakLimb;
        r[8] = rng() % kWeakTop;
        sources.push_back(r);
    }
    for (const Limbs& a : sources) {
        Limbs d(9);
        lvp521::sub(d.data(), a.data(), a.data());
        cases.push_back(d);
        cases.push_back(a);
    }
    for (const Limbs& l : cases) {
        const LvWord m = lvp521::zeroMask(l.data());
        const bool isZero = ref.value(l.data()) == zero;
        EXPECT_EQ(m, isZero ? ~LvWord(0) : LvWord(0)) << ref.value(l.data());
    }
}

// Every routine on every pair of edge limb vectors and converted edge words.
TEST(P521Limbs, OperationsMatchBignumOnEdgePairs) {
    Ref ref;
    std::vector<Limbs> vals = edgeLimbs();
    for (const Words& w : edgeWords()) {
        Limbs l(9);
        lvp521::fromWords(l.data(), w.data());
        vals.push_back(l);
    }
    Ctx ctx(BN_CTX_new());
    for (const Limbs& a : vals) {
        const Bn A = bnOf(ref.value(a.data()));
        for (const Limbs& b : vals) {
            const Bn B = bnOf(ref.value(b.data()));
            Bn want(BN_new());
            LvWord r[9];
            lvp521::mul(r, a.data(), b.data());
            BN_mod_mul(want.get(), A.get(), B.get(), ref.p.get(), ctx.get());
            EXPECT_EQ(ref.value(r), hexOf(want.get())) << "mul";
            expectWeak(r, "mul");
            lvp521::add(r, a.data(), b.data());
            BN_mod_add(want.get(), A.get(), B.get(), ref.p.get(), ctx.get());
            EXPECT_EQ(ref.value(r), hexOf(want.get())) << "add";
            expectWeak(r, "add");
            // sub and neg take a result's bound for what they subtract.
            if (b[8] < kWeakTop && b[0] < kWeakLimb) {
                lvp521::sub(r, a.data(), b.data());
                BN_mod_sub(want.get(), A.get(), B.get(), ref.p.get(), ctx.get());
                EXPECT_EQ(ref.value(r), hexOf(want.get())) << "sub";
                expectWeak(r, "sub");
            }
        }
        LvWord s[9], m[9];
        lvp521::sqr(s, a.data());
        lvp521::mul(m, a.data(), a.data());
        EXPECT_EQ(ref.value(s), ref.value(m)) << "sqr";
        expectWeak(s, "sqr");
        Bn two(BN_new()), want(BN_new());
        BN_set_word(two.get(), 2);
        lvp521::half(s, a.data());
        BN_mod_mul(want.get(), bnOf(ref.value(s)).get(), two.get(), ref.p.get(), ctx.get());
        EXPECT_EQ(hexOf(want.get()), ref.value(a.data())) << "half";
        expectWeak(s, "half");
    }
}

// The weak-form values at the edges: those of edgeLimbs within a result's
// bound, the converted edge words and random values near the top of the bound.
std::vector<Limbs> weakEdges() {
    std::vector<Limbs> v;
    for (const Limbs& l : edgeLimbs()) {
        bool weak = l[8] < kWeakTop;
        for (unsigned i = 0; i < 8; ++i) weak = weak && l[i] < kWeakLimb;
        if (weak) v.push_back(l);
    }
    for (const Words& w : edgeWords()) {
        Limbs l(9);
        lvp521::fromWords(l.data(), w.data());
        v.push_back(l);
    }
    std::mt19937_64 rng(58);
    for (int i = 0; i < 2; ++i) {
        Limbs r(9);
        for (unsigned k = 0; k < 8; ++k) r[k] = kWeakLimb - 1 - rng() % 4096;
        r[8] = kWeakTop - 1 - rng() % 8;
        v.push_back(r);
    }
    return v;
}

// The small multiples in one carry pass, and the sums and differences left
// uncarried as factors: every pair of weak edges (so the largest sum, weak +
// weak, and the largest difference, weak + 4p − 0, are among them), each
// factor exact, and every square of a sum and product of a difference with a
// sum or of either with a weak value exact and in weak form.
TEST(P521Limbs, SmallMultiplesAndUncarriedFactorsStayExactAndWeak) {
    Ref ref;
    Ctx ctx(BN_CTX_new());
    const std::vector<Limbs> weak = weakEdges();
    std::vector<Bn> weakVal;
    for (const Limbs& w : weak) weakVal.push_back(bnOf(ref.value(w.data())));
    for (size_t i = 0; i < weak.size(); ++i) {
        for (LvWord k = 1; k <= 4; ++k) {
            LvWord r[9];
            lvp521::scale(r, weak[i].data(), k);
            Bn want(BN_new()), kb(BN_new());
            BN_set_word(kb.get(), k);
            BN_mod_mul(want.get(), weakVal[i].get(), kb.get(), ref.p.get(), ctx.get());
            EXPECT_EQ(ref.value(r), hexOf(want.get())) << "scale by " << k;
            expectWeak(r, "scale");
        }
    }
    std::vector<Limbs> sums, diffs;
    std::vector<Bn> sumVal, diffVal;
    for (size_t i = 0; i < weak.size(); ++i) {
        for (size_t j = 0; j < weak.size(); ++j) {
            Limbs s(9), d(9);
            lvp521::addLazy(s.data(), weak[i].data(), weak[j].data());
            lvp521::subLazy(d.data(), weak[i].data(), weak[j].data());
            Bn ws(BN_new()), wd(BN_new());
            BN_mod_add(ws.get(), weakVal[i].get(), weakVal[j].get(), ref.p.get(), ctx.get());
            BN_mod_sub(wd.get(), weakVal[i].get(), weakVal[j].get(), ref.p.get(), ctx.get());
            ASSERT_EQ(ref.value(s.data()), hexOf(ws.get())) << "uncarried sum";
            ASSERT_EQ(ref.value(d.data()), hexOf(wd.get())) << "uncarried difference";
            sums.push_back(s);
            diffs.push_back(d);
            sumVal.push_back(std::move(ws));
            diffVal.push_back(std::move(wd));
        }
    }
    // r = x·y (both orders: mul doubles its second factor's limbs) against the
    // reference, in weak form.
    auto expectProduct = [&](const Limbs& x, const BIGNUM* xv, const Limbs& y, const BIGNUM* yv, const char* what) {
        Bn want(BN_new());
        BN_mod_mul(want.get(), xv, yv, ref.p.get(), ctx.get());
        LvWord r[9];
        lvp521::mul(r, x.data(), y.data());
        EXPECT_EQ(ref.value(r), hexOf(want.get())) << what;
        expectWeak(r, what);
        lvp521::mul(r, y.data(), x.data());
        EXPECT_EQ(ref.value(r), hexOf(want.get())) << what;
        expectWeak(r, what);
    };
    for (size_t i = 0; i < sums.size(); ++i) {
        LvWord r[9];
        lvp521::sqr(r, sums[i].data());
        Bn want(BN_new());
        BN_mod_sqr(want.get(), sumVal[i].get(), ref.p.get(), ctx.get());
        EXPECT_EQ(ref.value(r), hexOf(want.get())) << "square of a sum";
        expectWeak(r, "square of a sum");
        for (size_t j = 0; j < weak.size(); ++j) {
            expectProduct(sums[i], sumVal[i].get(), weak[j], weakVal[j].get(), "sum times weak");
            expectProduct(diffs[i], diffVal[i].get(), weak[j], weakVal[j].get(), "difference times weak");
        }
    }
    for (size_t i = 0; i < diffs.size(); ++i)
        for (size_t j = 0; j < sums.size(); ++j)
            expectProduct(diffs[i], diffVal[i].get(), sums[j], sumVal[j].get(), "difference times sum");
}

// Random chains: each result is an operand of the next steps, so the limbs
// stay wherever the routines leave them; every step is checked against the
// reference and against the result bounds.
TEST(P521Limbs, RandomChainsStayExactAndWithinBounds) {
    Ref ref;
    Ctx ctx(BN_CTX_new());
    std::mt19937_64 rng(521);
    Rng words(521);
    std::vector<Limbs> pool;
    for (int i = 0; i < 6; ++i) {
        Words w = words.words(9);
        w[8] &= 0x3FF;  // up to 2^522, values at and above p included
        Limbs l(9);
        lvp521::fromWords(l.data(), w.data());
        pool.push_back(l);
    }
    std::vector<Bn> vals;
    for (const Limbs& l : pool) vals.push_back(bnOf(ref.value(l.data())));
    for (int step = 0; step < 3000; ++step) {
        const size_t i = rng() % pool.size(), j = rng() % pool.size(), k = rng() % pool.size();
        const unsigned op = unsigned(rng() % 6);
        LvWord r[9];
        Bn want(BN_new());
        switch (op) {
            case 0:
                lvp521::mul(r, pool[i].data(), pool[j].data());
                BN_mod_mul(want.get(), vals[i].get(), vals[j].get(), ref.p.get(), ctx.get());
                break;
            case 1:
                lvp521::sqr(r, pool[i].data());
                BN_mod_sqr(want.get(), vals[i].get(), ref.p.get(), ctx.get());
                break;
            case 2:
                lvp521::add(r, pool[i].data(), pool[j].data());
                BN_mod_add(want.get(), vals[i].get(), vals[j].get(), ref.p.get(), ctx.get());
                break;
            case 3:
                lvp521::sub(r, pool[i].data(), pool[j].data());
                BN_mod_sub(want.get(), vals[i].get(), vals[j].get(), ref.p.get(), ctx.get());
                break;
            case 4:
                lvp521::neg(r, pool[i].data());
                BN_mod_sub(want.get(), ref.p.get(), vals[i].get(), ref.p.get(), ctx.get());
                break;
            default: {
                lvp521::half(r, pool[i].data());
                Bn inv2(BN_new()), two(BN_new());
                BN_set_word(two.get(), 2);
                BN_mod_inverse(inv2.get(), two.get(), ref.p.get(), ctx.get());
                BN_mod_mul(want.get(), vals[i].get(), inv2.get(), ref.p.get(), ctx.get());
            }
        }
        ASSERT_EQ(ref.value(r), hexOf(want.get())) << "step " << step << " op " << op;
        expectWeak(r, "chain");
        pool[k].assign(r, r + 9);
        vals[k] = bnOf(hexOf(want.get()));
    }
}

TEST(P521Limbs, InverseMatchesBignumAndZeroGivesZero) {
    Ref ref;
    Ctx ctx(BN_CTX_new());
    Rng words(1);
    std::vector<Limbs> vals = edgeLimbs();
    for (int i = 0; i < 8; ++i) {
        Words w = words.words(9);
        w[8] &= 0x1FF;
        Limbs l(9);
        lvp521::fromWords(l.data(), w.data());
        vals.push_back(l);
    }
    for (const Limbs& a : vals) {
        LvWord r[9];
        lvp521::inv(r, a.data());
        const Bn A = bnOf(ref.value(a.data()));
        if (BN_is_zero(A.get())) {
            EXPECT_EQ(ref.value(r), hexOf(A.get()));
            continue;
        }
        Bn want(BN_new());
        ASSERT_NE(BN_mod_inverse(want.get(), A.get(), ref.p.get(), ctx.get()), nullptr);
        EXPECT_EQ(ref.value(r), hexOf(want.get()));
    }
}

// The word-level routines of the prime (its entry in the special-prime set)
// on the same edges: residues below p in the low nine words.
TEST(P521Limbs, WordProductsOnEdgesMatchBignum) {
    Ref ref;
    Ctx ctx(BN_CTX_new());
    const std::vector<Words> vals = edgeWords();
    for (const Words& a : vals) {
        for (const Words& b : vals) {
            Words r(18, 0);
            mul_fips_p521(r.data(), a.data(), b.data());
            Bn want(BN_new());
            BN_mod_mul(want.get(), toBn(a).get(), toBn(b).get(), ref.p.get(), ctx.get());
            Bn got = toBn(Words(r.begin(), r.begin() + 9));
            EXPECT_EQ(hexOf(got.get()), hexOf(want.get()));
        }
        Words s(18, 0);
        sqr_fips_p521(s.data(), a.data());
        Bn want(BN_new());
        BN_mod_sqr(want.get(), toBn(a).get(), ref.p.get(), ctx.get());
        EXPECT_EQ(hexOf(toBn(Words(s.begin(), s.begin() + 9)).get()), hexOf(want.get()));
    }
}

}  // namespace
