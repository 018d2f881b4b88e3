// P-256: the field product and square (MULX/ADX and portable) and the reduction
// against libcrypto at the edge residues and over every carry of the reduction,
// the Fermat inverse against BN_mod_inverse, and the multiples (the generator's
// 7-bit comb, the sum over 2^i·G and the fixed window, each on its
// constant-time and its public-scalar path, every table entry) and the joint
// public sum k·G + l·Q against EC_POINT_mul.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "ec_testutil.h"
#include "lvcryptoep/cryptoep_impl.h"
#include "lvcryptoep/lvcryptoeppoint.h"
#include "lvnumbers/lvaddmul_cpu.h"
#include "lvnumbers/lvspecial.h"
#include "suite_need.h"

using namespace ectest;

namespace {

using Elem = std::unique_ptr<LvGroupElem>;
typedef std::vector<LvWord> Words;

Bn pBn() {
    BIGNUM* p = nullptr;
    BN_hex2bn(&p, "ffffffff00000001000000000000000000000000ffffffffffffffffffffffff");
    return Bn(p);
}

Words wordsOf(const BIGNUM* x, unsigned n) {
    Words w(n, 0);
    const LvN v = toLvN(x);
    for (unsigned i = 0; i < n && i < v.digits(); ++i) w[i] = v.words()[i];
    return w;
}

Bn bnOf(const LvWord* w, unsigned n) { return toBn(LvN(reinterpret_cast<const unsigned long*>(w), n)); }

// Runs f with the MULX/ADX routines switched on (fast) or off.
template <class Fn>
void withPath(bool fast, Fn f) {
    const bool saved = lvcpu::hasMulxAdx;
    lvcpu::hasMulxAdx = fast && saved;
    f();
    lvcpu::hasMulxAdx = saved;
}

// The residues where the corrections switch, then random ones.
std::vector<Bn> operands() {
    const Bn p = pBn();
    std::vector<Bn> v;
    auto add = [&](const char* hexText) {
        BIGNUM* b = nullptr;
        BN_hex2bn(&b, hexText);
        v.emplace_back(b);
    };
    add("0");
    add("1");
    add("2");
    add("ffffffff00000001000000000000000000000000fffffffffffffffffffffffe");  // p − 1
    add("ffffffff00000001000000000000000000000000fffffffffffffffffffffffd");  // p − 2
    add("00000000fffffffeffffffffffffffffffffffff000000000000000000000000");  // 2^256 − 1 mod p
    add("ffffffff00000000ffffffffffffffffffffffffffffffffffffffffffffffff");  // 2^256 − 2^224 − 1
    add("ffffffffffffffff");
    add("100000000000000000000000000000000");
    for (int i = 0; i < 300; ++i) v.push_back(randBelow(p.get()));
    return v;
}

struct Ctxs {
    Ctx ctx{BN_CTX_new()};
};

// One product through mul_fips_p256 (or sqr when b is null), as a number.
Bn ourProduct(bool fast, const BIGNUM* a, const BIGNUM* b) {
    Words r(8, 0xA5A5A5A5A5A5A5A5ull);
    const Words x = wordsOf(a, 4), y = b ? wordsOf(b, 4) : x;
    withPath(fast, [&] {
        if (b)
            mul_fips_p256(r.data(), x.data(), y.data());
        else
            sqr_fips_p256(r.data(), x.data());
    });
    for (unsigned i = 4; i < 8; ++i) EXPECT_EQ(r[i], 0u) << "word " << i;
    return bnOf(r.data(), 4);
}

void expectProducts(bool fast) {
    const Bn p = pBn();
    Ctxs c;
    const std::vector<Bn> ops = operands();
    Bn want(BN_new());
    for (size_t i = 0; i < ops.size(); ++i) {
        // Every edge value with every other, the random ones with a neighbour.
        const size_t lim = i < 9 ? ops.size() : i + 2 < ops.size() ? i + 2 : ops.size();
        for (size_t j = i; j < lim; ++j) {
            BN_mod_mul(want.get(), ops[i].get(), ops[j].get(), p.get(), c.ctx.get());
            Bn got = ourProduct(fast, ops[i].get(), ops[j].get());
            ASSERT_EQ(BN_cmp(got.get(), want.get()), 0) << BN_bn2hex(ops[i].get()) << " * " << BN_bn2hex(ops[j].get());
        }
        BN_mod_sqr(want.get(), ops[i].get(), p.get(), c.ctx.get());
        Bn got = ourProduct(fast, ops[i].get(), nullptr);
        ASSERT_EQ(BN_cmp(got.get(), want.get()), 0) << BN_bn2hex(ops[i].get()) << "^2";
    }
}

TEST(P256Field, PortableProductsMatchLibcrypto) { expectProducts(false); }

TEST(P256Field, FastProductsMatchLibcrypto) {
    SUITE_SKIP_UNLESS(lvcpu::hasMulxAdx, "no MULX/ADX path on this run");
    expectProducts(true);
}

TEST(P256Field, FastAndPortableAgreeWordForWord) {
    SUITE_SKIP_UNLESS(lvcpu::hasMulxAdx, "no MULX/ADX path on this run");
    for (const Bn& a : operands()) {
        const Bn b = randBelow(pBn().get());
        for (const BIGNUM* y : {static_cast<const BIGNUM*>(b.get()), static_cast<const BIGNUM*>(a.get()), static_cast<const BIGNUM*>(nullptr)}) {
            Bn slow = ourProduct(false, a.get(), y), fast = ourProduct(true, a.get(), y);
            ASSERT_EQ(BN_cmp(slow.get(), fast.get()), 0);
        }
    }
}

// Eight-word inputs whose 32-bit limbs are 0, all ones or random drive the
// signed carry of the reduction through its whole range −4 … 4.
TEST(P256Field, ReductionOfEveryCarryMatchesLibcrypto) {
    const Bn p = pBn();
    Ctxs c;
    Bn want(BN_new());
    uint64_t s = 0x9E3779B97F4A7C15ull;
    auto next = [&] {
        s ^= s << 13;
        s ^= s >> 7;
        s ^= s << 17;
        return s;
    };
    for (int round = 0; round < 20000; ++round) {
        Words t(8);
        for (unsigned i = 0; i < 8; ++i) {
            LvWord w = 0;
            for (unsigned h = 0; h < 2; ++h) {
                const uint64_t pick = next() % 3;
                const LvWord limb = pick == 0 ? 0 : pick == 1 ? 0xFFFFFFFFull : (next() & 0xFFFFFFFFull);
                w |= limb << (32 * h);
            }
            t[i] = w;
        }
        Bn in = bnOf(t.data(), 8);
        BN_mod(want.get(), in.get(), p.get(), c.ctx.get());
        reduction_fips_p256(t.data());
        ASSERT_EQ(BN_cmp(bnOf(t.data(), 4).get(), want.get()), 0) << BN_bn2hex(in.get());
    }
}

TEST(P256Field, FermatInverseMatchesLibcrypto) {
    const Bn p = pBn();
    Ctxs c;
    Bn want(BN_new());
    std::vector<Bn> ops = operands();
    for (size_t i = 1; i < ops.size(); ++i) {  // ops[0] is 0
        if (BN_is_zero(ops[i].get())) continue;
        ASSERT_TRUE(BN_mod_inverse(want.get(), ops[i].get(), p.get(), c.ctx.get()));
        Words w = wordsOf(ops[i].get(), 4);
        lvcryptoep::kFastP256.inv(w.data(), w.data());
        ASSERT_EQ(BN_cmp(bnOf(w.data(), 4).get(), want.get()), 0) << BN_bn2hex(ops[i].get());
    }
    Words zero(4, 0);
    lvcryptoep::kFastP256.inv(zero.data(), zero.data());
    EXPECT_EQ(zero, Words(4, 0));
}

struct OurP256 {
    Domain dom{NID_X9_62_prime256v1};
    std::unique_ptr<LvCryptoEp> curve;
    Elem G, plainG;
    OurP256() {
        curve.reset(new LvCryptoEp(dom.aOct.data(), unsigned(dom.aOct.size()), dom.bOct.data(),
                                   unsigned(dom.bOct.size()), dom.pOct.data(), unsigned(dom.pOct.size())));
        Bytes g = dom.generatorOctets();
        G.reset(curve->createNew(g.data(), unsigned(g.size())));
        plainG.reset(curve->createNew(G.get()));
        G->asGenerator();
    }
    std::string encoded(const LvGroupElem* r) const {
        Bytes out(2 * dom.fieldOctets + 1);
        out.resize(curve->asOctetString(r, out.data(), unsigned(out.size())));
        return hex(out);
    }
    std::string ours(const LvN& k, const LvGroupElem* base, bool isPublic) const {
        Elem r(isPublic ? curve->createMultiplePublic(k, base) : curve->createMultiple(k, base));
        return encoded(r.get());
    }
    std::string ours(const LvN& k, bool table) const { return ours(k, table ? G.get() : plainG.get(), false); }
    std::string theirs(const LvN& k) const {
        Bn kb = toBn(k);
        return hex(dom.mul(kb.get(), nullptr, nullptr, POINT_CONVERSION_UNCOMPRESSED));
    }
    // k·G + l·Q by libcrypto, Q given by its encoding.
    std::string theirs(const LvN& k, const Bytes& q, const LvN& l) const {
        Bn kb = toBn(k), lb = toBn(l);
        Point qp = dom.decode(q);
        return hex(dom.mul(kb.get(), qp.get(), lb.get(), POINT_CONVERSION_UNCOMPRESSED));
    }
};

std::string txt(const LvN& k) { return std::string((const char*)LvConvASCII(k)); }

// Scalars whose digits are long runs of zeros (and of ones) around single bits,
// then random ones below n and a few above it.
std::vector<LvN> edgeScalars(const LvN& n) {
    const LvN one(1, 1);
    std::vector<LvN> ks = {one, LvN(2, 1), LvN(3, 1), n - 1u, n - 2u, n - 3u};
    for (unsigned b : {5u, 6u, 63u, 64u, 128u, 200u, 255u}) ks.push_back(one << b);
    ks.push_back((one << 255) + one);
    ks.push_back((one << 130) + (one << 7));
    ks.push_back((one << 200) - one);
    ks.push_back(n - (one << 140));
    for (int i = 0; i < 8; ++i) ks.push_back(toLvN(randBelow(toBn(n).get()).get()));
    return ks;
}


// The generator's comb and the fixed window, both with the scalar padded, at
// the ends of the scalar range and at random scalars.
TEST(P256FixedBase, MultiplesMatchLibcrypto) {
    OurP256 c;
    const LvN n = toLvN(c.dom.order.get());
    std::vector<LvN> ks = {LvN(1, 1), LvN(2, 1), LvN(3, 1), n - 1u, n - 2u, n - 3u};
    for (int i = 0; i < 12; ++i) ks.push_back(toLvN(randBelow(c.dom.order.get()).get()));
    for (const LvN& k : ks) {
        const std::string want = c.theirs(k);
        EXPECT_EQ(c.ours(k, true), want);
        EXPECT_EQ(c.ours(k, false), want);
    }
}

// Scalars made of one window digit j repeated (for widths 4 and 5) select
// every table entry of the window method, 0 included, many times over.
TEST(P256FixedBase, EveryWindowEntryIsSelected) {
    OurP256 c;
    const LvN n = toLvN(c.dom.order.get());
    for (unsigned w : {4u, 5u}) {
        for (unsigned j = 0; j < (1u << w); ++j) {
            LvN k(0, 1);
            for (unsigned pos = 0; pos + w <= 250; pos += w) k = (k << w) + j;
            k = k % n;
            if (k == 0u) continue;
            EXPECT_EQ(c.ours(k, false), c.theirs(k)) << "w " << w << " digit " << j;
        }
    }
}

// Every base and path against libcrypto: the standard generator (comb), another
// generator with its 2^i·G table (the sum over it), and a point without a table
// (the window), each constant-time and public.
TEST(P256Multiples, EveryPathMatchesLibcrypto) {
    OurP256 c;
    const LvN n = toLvN(c.dom.order.get());
    Elem G2(c.curve->createMultiple(LvN(2, 1), c.plainG.get()));
    G2->asGenerator();
    const LvN two(2, 1);
    for (const LvN& k : edgeScalars(n)) {
        const std::string want = c.theirs(k), want2 = c.theirs((k * two) % n);
        for (bool isPublic : {false, true}) {
            EXPECT_EQ(c.ours(k, c.G.get(), isPublic), want) << txt(k) << " public " << isPublic;
            EXPECT_EQ(c.ours(k, c.plainG.get(), isPublic), want) << txt(k) << " public " << isPublic;
            EXPECT_EQ(c.ours(k, G2.get(), isPublic), want2) << txt(k) << " public " << isPublic;
        }
    }
}

// Scalars reaching past the comb's 258 bits, and n itself (the point at
// infinity), on the public path; the constant-time one reduces them mod n.
TEST(P256Multiples, LongScalarsAndTheOrder) {
    OurP256 c;
    const LvN n = toLvN(c.dom.order.get()), one(1, 1);
    for (const LvN& k : {n, n + one, (one << 262) + one, (one << 300) + n - one, n * n}) {
        const std::string want = c.theirs(k % n);
        for (bool isPublic : {false, true}) {
            EXPECT_EQ(c.ours(k, c.G.get(), isPublic), want) << txt(k) << " public " << isPublic;
            EXPECT_EQ(c.ours(k, c.plainG.get(), isPublic), want) << txt(k) << " public " << isPublic;
        }
    }
}

// One signed 7-bit digit j repeated, for every j: each entry of every comb row
// is selected, with both signs (j ≥ 64 borrows from the next window).
TEST(P256Multiples, EveryCombEntryIsSelected) {
    OurP256 c;
    const LvN n = toLvN(c.dom.order.get());
    for (unsigned j = 0; j < 128; ++j) {
        LvN k(0, 1);
        for (unsigned pos = 0; pos + 7 <= 252; pos += 7) k = (k << 7) + j;
        k = k % n;
        if (k == 0u) continue;
        const std::string want = c.theirs(k);
        EXPECT_EQ(c.ours(k, c.G.get(), false), want) << "digit " << j;
        EXPECT_EQ(c.ours(k, c.G.get(), true), want) << "digit " << j;
    }
}

// k·G + l·Q on the public path: random pairs, a zero scalar on either side, Q
// equal to G (the two parts add as a doubling) and l·Q = −k·G (infinity).
TEST(P256Multiples, PublicJointSumMatchesLibcrypto) {
    OurP256 c;
    const LvN n = toLvN(c.dom.order.get());
    const LvN s = toLvN(randBelow(c.dom.order.get()).get());
    Elem Q(c.curve->createMultiple(s, c.plainG.get()));
    Bytes qo(2 * c.dom.fieldOctets + 1);
    qo.resize(c.curve->asOctetString(Q.get(), qo.data(), unsigned(qo.size())));
    struct Case {
        LvN k, l;
        const LvGroupElem* q;
        Bytes qOct;
    };
    const Bytes gOct = c.dom.generatorOctets();
    std::vector<Case> cases;
    for (int i = 0; i < 10; ++i)
        cases.push_back({toLvN(randBelow(c.dom.order.get()).get()), toLvN(randBelow(c.dom.order.get()).get()),
                         Q.get(), qo});
    cases.push_back({LvN(0, 1), LvN(5, 1), Q.get(), qo});
    cases.push_back({LvN(7, 1), LvN(0, 1), Q.get(), qo});
    cases.push_back({LvN(12345, 1), LvN(12345, 1), c.plainG.get(), gOct});
    cases.push_back({LvN(3, 1), n - 3u, c.plainG.get(), gOct});
    // l·Q = −k·G for Q = s·G: l = −k/s mod n, taken as k = s, l = n − 1.
    cases.push_back({s, n - 1u, Q.get(), qo});
    for (const Case& t : cases) {
        Elem r(c.curve->createScalarProductPublic(t.k, c.G.get(), t.l, t.q));
        EXPECT_EQ(c.encoded(r.get()), c.theirs(t.k, t.qOct, t.l)) << txt(t.k) << " " << txt(t.l);
        Elem ct(c.curve->createScalarProduct(t.k, c.G.get(), t.l, t.q));
        EXPECT_EQ(c.encoded(ct.get()), c.encoded(r.get()));
    }
}

}  // namespace
