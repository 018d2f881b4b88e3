// The dedicated P-256 kernel, each build this processor runs (portable, and
// BMI2/ADX/AVX2), against libcrypto: the Montgomery product and square on raw
// operands at the edge residues (one operand at or above p included), sums and
// differences, the conversions, the inverses modulo p and modulo the order, the
// generator's comb (masked and public), the public width-5 multiple of a point
// with Z ≠ 1 at the edge scalars and the secret fixed window where its last
// addition is a doubling or gives infinity; then the two builds word for word.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "LvCpu.h"
#include "ec_testutil.h"
#include "lvcryptoep/p256_kernel.h"
#include "lvnumbers/lvaddmul_cpu.h"
#include "suite_need.h"

using namespace ectest;

namespace {

typedef std::vector<LvWord> Words;

struct Build {
    const char* name;
    const lvp256k::Kernel* k;
};

bool fastBuildRuns() { return lvp256k::bmi2Kernel() && lvcpu::hasMulxAdx && lvcpu::features().avx2; }

std::vector<Build> builds() {
    std::vector<Build> v = {{"portable", &lvp256k::portableKernel()}};
    if (fastBuildRuns()) v.push_back({"bmi2-adx-avx2", lvp256k::bmi2Kernel()});
    return v;
}

Bn bnHex(const char* h) {
    BIGNUM* b = nullptr;
    BN_hex2bn(&b, h);
    return Bn(b);
}

Words wordsOf(const BIGNUM* x, unsigned n = 4) {
    Words w(n, 0);
    const LvN v = toLvN(x);
    for (unsigned i = 0; i < n && i < v.digits(); ++i) w[i] = v.words()[i];
    return w;
}

Bn bnOf(const LvWord* w, unsigned n = 4) { return toBn(LvN(reinterpret_cast<const unsigned long*>(w), n)); }

std::string hexOf(const BIGNUM* b) {
    char* s = BN_bn2hex(b);
    std::string r(s);
    OPENSSL_free(s);
    return r;
}

struct Fixture {
    Domain dom{NID_X9_62_prime256v1};
    Ctx ctx{BN_CTX_new()};
    Bn rInv{BN_new()};  // 1/2^256 mod p
    Fixture() {
        Bn r(BN_new());
        BN_set_bit(r.get(), 256);
        BN_mod_inverse(rInv.get(), r.get(), dom.p.get(), ctx.get());
    }
    // Residues where the corrections switch, then random ones below m.
    std::vector<Bn> edges(const BIGNUM* m, int randoms) const {
        std::vector<Bn> v;
        for (const char* h : {"0", "1", "2", "FFFFFFFFFFFFFFFF", "100000000000000000000000000000000",
                              "FFFFFFFF00000000FFFFFFFFFFFFFFFFFFFFFFFF00000000FFFFFFFFFFFFFFFF"})
            v.push_back(bnHex(h));
        for (unsigned d : {1u, 2u, 3u}) {
            Bn x(BN_dup(m));
            BN_sub_word(x.get(), d);
            v.push_back(std::move(x));
        }
        for (int i = 0; i < randoms; ++i) v.push_back(randBelow(m));
        for (Bn& x : v) BN_nnmod(x.get(), x.get(), m, ctx.get());
        return v;
    }
    Bn modMul(const BIGNUM* a, const BIGNUM* b) const {
        Bn r(BN_new());
        BN_mod_mul(r.get(), a, b, dom.p.get(), ctx.get());
        return r;
    }
    // The affine coordinates of k·G by libcrypto; false for infinity.
    bool multiple(const BIGNUM* k, Bn& x, Bn& y) const {
        Point r(EC_POINT_new(dom.group.get()));
        EC_POINT_mul(dom.group.get(), r.get(), k, nullptr, nullptr, ctx.get());
        if (EC_POINT_is_at_infinity(dom.group.get(), r.get())) return false;
        x.reset(BN_new());
        y.reset(BN_new());
        EC_POINT_get_affine_coordinates(dom.group.get(), r.get(), x.get(), y.get(), ctx.get());
        return true;
    }
    // Checks the Jacobian point R (stride 4) against k·G.
    void expectPoint(const lvp256k::Kernel& k, const Words& R, const BIGNUM* scalar, const std::string& what) const {
        Bn x, y;
        if (!multiple(scalar, x, y)) {
            EXPECT_EQ(Words(R.begin() + 8, R.end()), Words(4, 0)) << what << ": want infinity";
            EXPECT_EQ(Words(R.begin(), R.begin() + 8), Words({1, 0, 0, 0, 1, 0, 0, 0})) << what;
            return;
        }
        Words ax(4), ay(4);
        k.affine(ax.data(), ay.data(), R.data(), 4);
        EXPECT_EQ(hexOf(bnOf(ax.data()).get()), hexOf(x.get())) << what;
        EXPECT_EQ(hexOf(bnOf(ay.data()).get()), hexOf(y.get())) << what;
    }
    // The scalars of the multiple tests: both ends of the range, the order and
    // past it, single bits, runs of window digits, then random ones.
    std::vector<Bn> scalars() const {
        std::vector<Bn> v;
        for (const char* h : {"0", "1", "2", "1F", "20", "21", "3F", "40", "FFFFFFFFFFFFFFFF"}) v.push_back(bnHex(h));
        for (unsigned d : {1u, 2u}) {
            Bn x(BN_dup(dom.order.get()));
            BN_sub_word(x.get(), d);
            v.push_back(std::move(x));
        }
        v.emplace_back(BN_dup(dom.order.get()));
        Bn n1(BN_dup(dom.order.get()));
        BN_add_word(n1.get(), 1);
        v.push_back(std::move(n1));
        v.push_back(bnHex("7FFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFF"));  // 2^263 − 1
        v.push_back(bnHex("3FFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFF"));  // 2^258 − 1
        v.push_back(bnHex("20820820820820820820820820820820820820820820820820820820820820820"));  // digit 32 runs
        v.push_back(bnHex("FBEFBEFBEFBEFBEFBEFBEFBEFBEFBEFBEFBEFBEFBEFBEFBEFBEFBEFBEFBEFBEF"));  // negative digits
        v.push_back(bnHex("810204081020408102040810204081020408102040810204081020408102040"));  // 7-bit digit 64 runs
        v.push_back(bnHex("F7EFDFBF7EFDFBF7EFDFBF7EFDFBF7EFDFBF7EFDFBF7EFDFBF7EFDFBF7EFDFB"));  // 7-bit negative digits
        for (int i = 0; i < 12; ++i) v.push_back(randBelow(dom.order.get()));
        return v;
    }
};

// a·b/2^256 mod p on raw operands (a up to 2^256 − 1, b below p), a² on
// residues, and a·2^256 mod p back and forth for values at and above p.
TEST(P256Kernel, MontgomeryProductsMatchLibcrypto) {
    Fixture f;
    const std::vector<Bn> ops = f.edges(f.dom.p.get(), 40);
    std::vector<Bn> raw;
    for (const char* h : {"FFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFF",
                          "FFFFFFFF00000001000000000000000000000000FFFFFFFFFFFFFFFFFFFFFFFF",
                          "FFFFFFFF00000001000000000000000000000001000000000000000000000000"})
        raw.push_back(bnHex(h));  // 2^256 − 1, p, p + 2^96 + 1
    for (const Bn& b : ops) raw.emplace_back(BN_dup(b.get()));
    for (const Build& b : builds()) {
        for (const Bn& x : raw) {
            const Words xw = wordsOf(x.get());
            Words t(4), u(4);
            b.k->toMont(t.data(), xw.data());
            b.k->fromMont(u.data(), t.data());
            Bn xm(BN_new());
            BN_nnmod(xm.get(), x.get(), f.dom.p.get(), f.ctx.get());
            ASSERT_EQ(hexOf(bnOf(u.data()).get()), hexOf(xm.get())) << b.name << " conversion of " << hexOf(x.get());
            for (size_t j = 0; j < ops.size(); j += 3) {
                const Words yw = wordsOf(ops[j].get());
                Words r(4);
                b.k->mul(r.data(), xw.data(), yw.data());
                const Bn want = f.modMul(f.modMul(x.get(), ops[j].get()).get(), f.rInv.get());
                ASSERT_EQ(hexOf(bnOf(r.data()).get()), hexOf(want.get()))
                    << b.name << ": " << hexOf(x.get()) << " * " << hexOf(ops[j].get());
            }
        }
        for (const Bn& x : ops) {
            Words r = wordsOf(x.get());
            b.k->sqr(r.data(), r.data());  // in place
            const Bn want = f.modMul(f.modMul(x.get(), x.get()).get(), f.rInv.get());
            ASSERT_EQ(hexOf(bnOf(r.data()).get()), hexOf(want.get())) << b.name << ": " << hexOf(x.get()) << "^2";
        }
    }
}

// a + b and a − b mod p over every pair of the edge residues, in place on
// either operand: sums that reach p exactly, carry out of 256 bits (p − 1 +
// p − 1) or stay below p, differences that are 0 or borrow.
TEST(P256Kernel, SumsAndDifferencesMatchLibcrypto) {
    Fixture f;
    const std::vector<Bn> ops = f.edges(f.dom.p.get(), 10);
    for (const Build& b : builds()) {
        for (const Bn& x : ops) {
            for (const Bn& y : ops) {
                const Words xw = wordsOf(x.get()), yw = wordsOf(y.get());
                Bn sum(BN_new()), dif(BN_new());
                BN_mod_add(sum.get(), x.get(), y.get(), f.dom.p.get(), f.ctx.get());
                BN_mod_sub(dif.get(), x.get(), y.get(), f.dom.p.get(), f.ctx.get());
                const std::string what = std::string(b.name) + ": " + hexOf(x.get()) + ", " + hexOf(y.get());
                Words r = xw;
                b.k->add(r.data(), r.data(), yw.data());
                ASSERT_EQ(hexOf(bnOf(r.data()).get()), hexOf(sum.get())) << what << " sum";
                r = yw;
                b.k->sub(r.data(), xw.data(), r.data());
                ASSERT_EQ(hexOf(bnOf(r.data()).get()), hexOf(dif.get())) << what << " difference";
            }
        }
    }
}

// 1/a modulo p and modulo the order by the fixed chains, 0 for 0.
TEST(P256Kernel, InversesMatchLibcrypto) {
    Fixture f;
    for (const Build& b : builds()) {
        struct Case {
            const BIGNUM* m;
            void (*inv)(LvWord*, const LvWord*);
            const char* what;
        };
        for (const Case& c : {Case{f.dom.p.get(), b.k->inv, "mod p"}, Case{f.dom.order.get(), b.k->invOrder, "mod n"}}) {
            for (const Bn& x : f.edges(c.m, 20)) {
                Words w = wordsOf(x.get());
                c.inv(w.data(), w.data());
                if (BN_is_zero(x.get())) {
                    EXPECT_EQ(w, Words(4, 0)) << b.name << " " << c.what;
                    continue;
                }
                Bn want(BN_new());
                ASSERT_TRUE(BN_mod_inverse(want.get(), x.get(), c.m, f.ctx.get()));
                ASSERT_EQ(hexOf(bnOf(w.data()).get()), hexOf(want.get())) << b.name << " " << c.what << " of "
                                                                          << hexOf(x.get());
            }
        }
        // The order's words as the library compares them.
        EXPECT_EQ(hexOf(bnOf(lvp256k::kOrder).get()), hexOf(f.dom.order.get()));
    }
}

// e·G from the comb on both paths, and e·P by the width-5 form and by the
// secret fixed window for P = s·G given with a random Z, against libcrypto;
// both also for P at infinity and for a scalar longer than they take (refused,
// R untouched).
TEST(P256Kernel, MultiplesMatchLibcrypto) {
    Fixture f;
    const Bn s = randBelow(f.dom.order.get()), z = randBelow(f.dom.p.get());
    Bn sx, sy;
    ASSERT_TRUE(f.multiple(s.get(), sx, sy));
    const Bn z2 = f.modMul(z.get(), z.get()), z3 = f.modMul(z2.get(), z.get());
    Words P;
    for (const Bn& c : {f.modMul(sx.get(), z2.get()), f.modMul(sy.get(), z3.get()), Bn(BN_dup(z.get()))}) {
        const Words w = wordsOf(c.get());
        P.insert(P.end(), w.begin(), w.end());
    }
    for (const Build& b : builds()) {
        for (const Bn& e : f.scalars()) {
            const Words ew = wordsOf(e.get(), 5);
            const std::string name = std::string(b.name) + " e " + hexOf(e.get());
            // The comb takes scalars below 2^258 (its 37 signed 7-bit digits).
            for (bool secret : {true, false}) {
                if (BN_num_bits(e.get()) > 258) break;
                Words R(12, 0xA5);
                b.k->comb(R.data(), 4, ew.data(), 5, secret);
                f.expectPoint(*b.k, R, e.get(), name + (secret ? " comb masked" : " comb public"));
            }
            Words R(12, 0xA5);
            ASSERT_TRUE(b.k->wnaf(R.data(), 4, ew.data(), 5, P.data()));
            Bn es(BN_new());
            BN_mod_mul(es.get(), e.get(), s.get(), f.dom.order.get(), f.ctx.get());
            f.expectPoint(*b.k, R, es.get(), name + " wnaf");
            // The secret fixed window, also on the scalar padded by twice the
            // order (its length then fixed at 257 bits); past 2^259 refused.
            Bn padded(BN_dup(e.get()));
            BN_add(padded.get(), padded.get(), f.dom.order.get());
            BN_add(padded.get(), padded.get(), f.dom.order.get());
            const Bn* const withPadding[] = {&e, &padded};
            for (const Bn* k : withPadding) {
                const Words kw = wordsOf(k->get(), 5);
                const bool fits = BN_num_bits(k->get()) <= 259;
                Words M(12, 0xA5);
                ASSERT_EQ(b.k->mulSecret(M.data(), 4, kw.data(), 5, P.data()), fits) << name;
                if (fits)
                    f.expectPoint(*b.k, M, es.get(), name + (k == &e ? " fixed window" : " fixed window padded"));
                else
                    EXPECT_EQ(M, Words(12, 0xA5)) << name << ": R untouched";
            }
        }
        // A scalar of eight full words still runs; nine are refused.
        Words big(9, ~LvWord(0)), R(12, 0xA5);
        big[8] = 0;
        ASSERT_TRUE(b.k->wnaf(R.data(), 4, big.data(), 9, P.data()));
        Bn e = bnOf(big.data(), 9), es(BN_new());
        BN_mod_mul(es.get(), e.get(), s.get(), f.dom.order.get(), f.ctx.get());
        f.expectPoint(*b.k, R, es.get(), std::string(b.name) + " wnaf 512 bits");
        big[8] = 1;
        const Words before = R;
        EXPECT_FALSE(b.k->wnaf(R.data(), 4, big.data(), 9, P.data()));
        EXPECT_EQ(R, before);
        Words inf = {1, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0}, one = {5, 0, 0, 0, 0};
        ASSERT_TRUE(b.k->wnaf(R.data(), 4, one.data(), 5, inf.data()));
        EXPECT_EQ(Words(R.begin() + 8, R.end()), Words(4, 0)) << b.name << ": 5·O";
        R.assign(12, 0xA5);
        ASSERT_TRUE(b.k->mulSecret(R.data(), 4, one.data(), 5, inf.data()));
        EXPECT_EQ(Words(R.begin() + 8, R.end()), Words(4, 0)) << b.name << ": 5·O, fixed window";
        // The affine form of infinity is 0, 0 (as the fixed inverse of 0 gives).
        Words ax(4, 7), ay(4, 7);
        b.k->affine(ax.data(), ay.data(), inf.data(), 4);
        EXPECT_EQ(ax, Words(4, 0));
        EXPECT_EQ(ay, Words(4, 0));
    }
}

// The secret fixed window on scalars whose last addition meets the special
// cases: k = t·n (the sum before it is −d·P, so P + (−P) gives infinity) and
// k = 2d + t·n with last digit d (the sum before it is d·P: a doubling), for
// every t that keeps k within the 259 bits the window takes.
TEST(P256Kernel, FixedWindowMeetsDoublingAndInfinity) {
    Fixture f;
    const Bn s = randBelow(f.dom.order.get());
    Bn sx, sy;
    ASSERT_TRUE(f.multiple(s.get(), sx, sy));
    Words P = wordsOf(sx.get());
    const Words yw = wordsOf(sy.get());
    P.insert(P.end(), yw.begin(), yw.end());
    P.insert(P.end(), {1, 0, 0, 0});
    std::vector<Bn> ks;
    for (unsigned t = 1; t < 8; ++t) {
        Bn k(BN_dup(f.dom.order.get()));
        BN_mul_word(k.get(), t);
        ks.push_back(std::move(k));
    }
    // k ≡ d (mod 32) for the signed last digit d: d + t·n ≡ 0 (mod 32).
    const unsigned n32 = unsigned(BN_mod_word(f.dom.order.get(), 32));
    int doublings = 0;
    for (int d = -15; d <= 15; ++d) {
        if (d == 0) continue;
        for (unsigned t = 1; t < 8; ++t) {
            if ((unsigned(d + 64) + t * n32) % 32 != 0) continue;
            Bn k(BN_dup(f.dom.order.get()));
            BN_mul_word(k.get(), t);
            if (d > 0)
                BN_add_word(k.get(), unsigned(2 * d));
            else
                BN_sub_word(k.get(), unsigned(-2 * d));
            ks.push_back(std::move(k));
            ++doublings;
        }
    }
    ASSERT_GT(doublings, 0);
    for (const Build& b : builds()) {
        for (const Bn& k : ks) {
            ASSERT_LE(BN_num_bits(k.get()), 259);
            const Words kw = wordsOf(k.get(), 5);
            Bn es(BN_new());
            BN_mod_mul(es.get(), k.get(), s.get(), f.dom.order.get(), f.ctx.get());
            Words M(12, 0xA5);
            ASSERT_TRUE(b.k->mulSecret(M.data(), 4, kw.data(), 5, P.data()));
            f.expectPoint(*b.k, M, es.get(), std::string(b.name) + " fixed window k " + hexOf(k.get()));
        }
    }
}

// The two builds give the same words for every entry, Jacobian outputs included
// (the same formulas in the same order).
TEST(P256Kernel, BuildsAgreeWordForWord) {
    SUITE_SKIP_UNLESS(fastBuildRuns(), "the BMI2/ADX/AVX2 build does not run on this processor or run");
    Fixture f;
    const lvp256k::Kernel &a = lvp256k::portableKernel(), &b = *lvp256k::bmi2Kernel();
    auto same = [](const lvp256k::Kernel& k1, const lvp256k::Kernel& k2, auto call) {
        Words r1(12, 0x5A), r2(12, 0x5A);
        call(k1, r1.data());
        call(k2, r2.data());
        return r1 == r2;
    };
    for (int i = 0; i < 200; ++i) {
        const Words x = wordsOf(randBelow(f.dom.p.get()).get()), y = wordsOf(randBelow(f.dom.p.get()).get());
        const Words n = wordsOf(randBelow(f.dom.order.get()).get(), 5);
        ASSERT_TRUE(same(a, b, [&](const lvp256k::Kernel& k, LvWord* r) { k.mul(r, x.data(), y.data()); }));
        ASSERT_TRUE(same(a, b, [&](const lvp256k::Kernel& k, LvWord* r) { k.sqr(r, x.data()); }));
        ASSERT_TRUE(same(a, b, [&](const lvp256k::Kernel& k, LvWord* r) { k.toMont(r, x.data()); }));
        ASSERT_TRUE(same(a, b, [&](const lvp256k::Kernel& k, LvWord* r) { k.invOrder(r, n.data()); }));
        if (i % 20 == 0) {
            ASSERT_TRUE(same(a, b, [&](const lvp256k::Kernel& k, LvWord* r) { k.inv(r, x.data()); }));
            ASSERT_TRUE(same(a, b, [&](const lvp256k::Kernel& k, LvWord* r) { k.comb(r, 4, n.data(), 5, true); }));
            ASSERT_TRUE(same(a, b, [&](const lvp256k::Kernel& k, LvWord* r) { k.comb(r, 4, n.data(), 5, false); }));
            Words P(12, 0);
            std::copy(x.begin(), x.end(), P.begin());
            std::copy(y.begin(), y.end(), P.begin() + 4);
            P[8] = 1;  // not on the curve: the formulas run the same all the same
            ASSERT_TRUE(same(a, b, [&](const lvp256k::Kernel& k, LvWord* r) { k.wnaf(r, 4, n.data(), 5, P.data()); }));
            ASSERT_TRUE(
                same(a, b, [&](const lvp256k::Kernel& k, LvWord* r) { k.mulSecret(r, 4, n.data(), 5, P.data()); }));
        }
    }
}

}  // namespace
