// Secret powers (LvZn::secretExp) against the variable-window powers and BIGNUM
// on every kind of modulus, for exponents at and beyond the bound they are read
// over; the group of residues takes them for its secret multiples.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <thread>

#include "LvException.h"
#include "lvmultiplicativemodulusgroup.h"
#include "lvnumbers/lvzn.h"
#include "mp_testutil.h"

using namespace mptest;

namespace {

const char* P256 = "0xffffffff00000001000000000000000000000000ffffffffffffffffffffffff";

LvN bnToN(const BIGNUM* b) {
    std::string s = "0x" + hexOf(b);
    return LvN(s.c_str());
}

Bn nToBn(const LvN& n) {
    std::vector<unsigned char> o(n.octets() + 1);
    unsigned len = n.asOctetString(o.data(), (unsigned)o.size(), false);
    return Bn(BN_bin2bn(o.data(), (int)len, nullptr));
}

Bn randomBits(int bits, bool odd) {
    Bn r(BN_new());
    BN_rand(r.get(), bits, BN_RAND_TOP_ONE, odd ? BN_RAND_BOTTOM_ODD : BN_RAND_BOTTOM_ANY);
    return r;
}

LvN below(const LvN& m) {
    Bn r(BN_new());
    BN_rand_range(r.get(), nToBn(m).get());
    return bnToN(r.get());
}

LvN powerOf(const LvN& x, const LvN& e, const LvN& m) {
    Ctx ctx(BN_CTX_new());
    Bn r(BN_new());
    BN_mod_exp(r.get(), nToBn(x).get(), nToBn(e).get(), nToBn(m).get(), ctx.get());
    return bnToN(r.get());
}

struct ModCase {
    std::string what;
    std::unique_ptr<LvModulus> m;
};

ModCase kindOf(const std::string& what, const LvN& value, unsigned long options) {
    return {what, std::unique_ptr<LvModulus>(new LvModulus(value, options))};
}

// Every kind a residue can have: Montgomery, the RSA kind, plain (odd, a special
// prime, even), and moduli that know their factorisation (CRT).
std::vector<ModCase> moduli() {
    std::vector<ModCase> out;
    for (const int bits : {64, 192, 521, 1024}) {
        const LvN m = bnToN(randomBits(bits, true).get());
        const std::string b = std::to_string(bits);
        out.push_back(kindOf("montgomery " + b, m, LV_MODULUS_MONTGOMERY));
        out.push_back(kindOf("rsa kind " + b, m, LV_MODULUS_MONTGOMERY_RSA));
        out.push_back(kindOf("plain " + b, m, 0));
    }
    out.push_back(kindOf("montgomery 2048", bnToN(randomBits(2048, true).get()), LV_MODULUS_MONTGOMERY));
    out.push_back(kindOf("special P-256", LvN(P256), LV_MODULUS_SPECIAL));
    out.push_back(kindOf("montgomery P-256", LvN(P256), LV_MODULUS_MONTGOMERY));
    out.push_back(kindOf("even", bnToN(randomBits(256, false).get()) << 1, LV_MODULUS_MONTGOMERY));
    Bn P(BN_new()), Q(BN_new()), C(BN_new());
    Ctx ctx(BN_CTX_new());
    BN_generate_prime_ex(P.get(), 256, 0, nullptr, nullptr, nullptr);
    BN_generate_prime_ex(Q.get(), 256, 0, nullptr, nullptr, nullptr);
    BN_mod_inverse(C.get(), Q.get(), P.get(), ctx.get());
    const LvN p = bnToN(P.get()), q = bnToN(Q.get()), n = p * q;
    ModCase crt = kindOf("rsa data", n, LV_MODULUS_MONTGOMERY);
    crt.m->setRsaData(LvModulus(p, 9), LvModulus(q, 9), bnToN(C.get()));
    EXPECT_TRUE(crt.m->hasRsaData());
    out.push_back(std::move(crt));
    ModCase factored = kindOf("prime factorisation", n, LV_MODULUS_MONTGOMERY);
    factored.m->setPrimeFactorization(p);
    out.push_back(std::move(factored));
    return out;
}

struct ExpCase {
    std::string what;
    LvN e;
    unsigned int bits;
};

// Exponents 0 and 1, short ones and ones of leading zero words read at the
// bound, every bit set and random at the bound, and beyond it: in the top word
// of the bound, with more words, and over a bound of 0.
std::vector<ExpCase> exponents(unsigned int B) {
    const LvN top = LvN(1, 1) << B;
    std::vector<unsigned char> padded(24, 0);
    BN_bn2binpad(randomBits(60, false).get(), padded.data() + 16, 8);
    return {{"0", LvN(0, 1), B},
            {"1", LvN(1, 1), B},
            {"one short word", bnToN(randomBits(40, false).get()), B},
            {"leading zero words", LvN(padded.data(), 24, 0), B},
            {"all ones", top - 1u, B},
            {"random below the bound", below(top), B},
            {"above the bound, its top word", top + 5u, B},
            {"above the bound, more words", bnToN(randomBits((int)B + 70, false).get()), B},
            {"bound 0", LvN(3, 1), 0}};
}

}  // namespace

TEST(MpSecretExpTest, EqualToWindowPowersAndBignum) {
    for (const ModCase& mc : moduli()) {
        const LvModulus& m = *mc.m;
        const LvN mv(m);
        const bool canonical = LvZn(1, m).getRepresentation() != 2;  // the RSA kind keeps values below 2m
        const LvN bases[] = {LvN(0, 1), LvN(1, 1), mv - 1u, below(mv)};
        for (const LvN& x : bases) {
            for (const ExpCase& ec : exponents(m.bits())) {
                LvZn secret(x, m), window(x, m);
                secret.secretExp(ec.e, ec.bits);
                window.windowExp(ec.e);
                const LvN want = powerOf(x, ec.e, mv);
                EXPECT_TRUE(secret.asLvN() == want) << mc.what << ", " << ec.what;
                EXPECT_TRUE(window.asLvN() == want) << mc.what << ", " << ec.what;
                EXPECT_EQ(secret.getRepresentation(), window.getRepresentation()) << mc.what;
                // The same words as the window power: the result is left reduced,
                // in the modulus's representation.
                if (canonical) {
                    EXPECT_TRUE(secret == window) << mc.what << ", " << ec.what;
                }
            }
        }
    }
}

// operator^= takes public exponents; on a modulus that knows its factorisation
// it runs the CRT of secret powers and still gives the plain power.
TEST(MpSecretExpTest, PublicOperatorOnEveryKind) {
    for (const ModCase& mc : moduli()) {
        const LvModulus& m = *mc.m;
        const LvN x = below(LvN(m));
        for (const LvN& e : {LvN(65537, 1), bnToN(randomBits(33, false).get()), bnToN(randomBits(300, false).get())}) {
            EXPECT_TRUE((LvZn(x, m) ^ e).asLvN() == powerOf(x, e, m)) << mc.what;
        }
    }
}

// The residues of an odd modulus as a group: secret multiples and scalar
// products by secretExp, public ones by the variable windows and the joint
// table, all equal to BIGNUM's powers; scalars of 0 and beyond the modulus.
TEST(MpSecretExpTest, GroupOfResiduesSecretAndPublicMultiples) {
    const LvMultiplicativeModulusGroup G(bnToN(randomBits(1024, true).get()), LV_MODULUS_MONTGOMERY);
    const LvN p(G);
    const LvZn g(below(p), &G), h(below(p), &G);
    const LvN scalars[] = {LvN(0, 1), LvN(1, 1), below(p), bnToN(randomBits(1100, false).get())};
    Ctx ctx(BN_CTX_new());
    for (const LvN& k : scalars) {
        std::unique_ptr<LvGroupElem> secret(G.createMultiple(k, &g)), open(G.createMultiplePublic(k, &g));
        const LvN want = powerOf(g.asLvN(), k, p);
        EXPECT_TRUE(G.asLvN(secret.get()) == want);
        EXPECT_TRUE(G.asLvN(open.get()) == want);
        for (const LvN& k2 : scalars) {
            std::unique_ptr<LvGroupElem> s2(G.createScalarProduct(k, &g, k2, &h));
            std::unique_ptr<LvGroupElem> p2(G.createScalarProductPublic(k, &g, k2, &h));
            Bn both(BN_new());
            BN_mod_mul(both.get(), nToBn(want).get(), nToBn(powerOf(h.asLvN(), k2, p)).get(), nToBn(p).get(),
                       ctx.get());
            EXPECT_TRUE(G.asLvN(s2.get()) == bnToN(both.get()));
            EXPECT_TRUE(G.asLvN(p2.get()) == bnToN(both.get()));
        }
    }
    // The element may be the result itself.
    LvZn r(g);
    G.assignMultiple(&r, LvN(3, 1), &r);
    EXPECT_TRUE(r.asLvN() == powerOf(g.asLvN(), LvN(3, 1), p));
}

// The private power by the CRT with stored exponents (secretCrtExp) equals
// BIGNUM's x^d mod n: primes of the same words (either one the larger, and the
// 16-word halves the pair kernel takes where the processor has it) and of
// different word counts (X then reduced block by block), bases at the edges (0,
// 1, n − 1, multiples of p and of q) and random, exponents 0, the halves of a
// random d, and halves longer than their primes, by a word and by many blocks
// of their words (reduced on the way).
TEST(MpSecretExpTest, CrtPowerOfStoredHalvesEqualsBignum) {
    struct Shape {
        const char* what;
        int pBits, qBits;
    };
    const Shape shapes[] = {
        {"balanced 256", 256, 256},
        {"p of 3 words, q of 5", 192, 320},
        {"p of 6 words, q of 1", 384, 64},
        {"halves of RSA-2048", 1024, 1024},
    };
    Ctx ctx(BN_CTX_new());
    for (const Shape& sh : shapes) {
        Bn P(BN_new()), Q(BN_new()), C(BN_new());
        BN_generate_prime_ex(P.get(), sh.pBits, 0, nullptr, nullptr, nullptr);
        do BN_generate_prime_ex(Q.get(), sh.qBits, 0, nullptr, nullptr, nullptr);
        while (BN_cmp(P.get(), Q.get()) == 0);
        ASSERT_NE(BN_mod_inverse(C.get(), Q.get(), P.get(), ctx.get()), nullptr);
        const LvN p = bnToN(P.get()), q = bnToN(Q.get()), nv = p * q;
        LvModulus n(nv, LV_MODULUS_MONTGOMERY);
        n.setRsaData(LvModulus(p, LV_MODULUS_PRIME | LV_MODULUS_MONTGOMERY),
                     LvModulus(q, LV_MODULUS_PRIME | LV_MODULUS_MONTGOMERY), bnToN(C.get()));
        ASSERT_TRUE(n.hasRsaData()) << sh.what;
        const LvN p1 = p - 1u, q1 = q - 1u;
        const LvN d = below(nv);
        struct Halves {
            const char* what;
            LvN d, dP, dQ;
        };
        const Halves halves[] = {
            {"0", LvN(0, 1), LvN(0, 1), LvN(0, 1)},
            {"of a random d", d, d % p1, d % q1},
            {"longer than their primes", d, d % p1 + p1 * (p1 + 3u), d % q1 + q1 * (q1 + 5u)},
            {"of many blocks", d, d % p1 + p1 * bnToN(randomBits(3 * sh.pBits + 70, false).get()),
             d % q1 + q1 * bnToN(randomBits(4 * sh.qBits, false).get())},
        };
        const LvN bases[] = {LvN(0, 1), LvN(1, 1), nv - 1u, p, q * 3u, below(nv), below(nv)};
        for (const Halves& hv : halves) {
            for (const LvN& x : bases) {
                LvZn z(x, n);
                z.secretCrtExp(hv.dP, hv.dQ);
                EXPECT_TRUE(z.asLvN() == powerOf(x, hv.d, nv)) << sh.what << ", halves " << hv.what;
                EXPECT_EQ(z.getRepresentation(), LvZn(x, n).getRepresentation()) << sh.what;
            }
        }
    }
    // Without CRT data there are no halves to take.
    const LvModulus plain(bnToN(randomBits(256, true).get()), LV_MODULUS_MONTGOMERY);
    LvZn z(LvN(5, 1), plain);
    EXPECT_THROW(z.secretCrtExp(LvN(3, 1), LvN(3, 1)), LvNotInitException);
}

// The reciprocals of p − 1 and q − 1 are taken at the first power by a whole d
// and shared by the copies of the modulus: threads that all take their first
// power at once, on one modulus and on copies of it, get BIGNUM's powers.
TEST(MpSecretExpTest, FirstWholeExponentPowersFromSeveralThreadsAtOnce) {
    Bn P(BN_new()), Q(BN_new()), C(BN_new());
    Ctx ctx(BN_CTX_new());
    BN_generate_prime_ex(P.get(), 1024, 0, nullptr, nullptr, nullptr);
    do BN_generate_prime_ex(Q.get(), 1024, 0, nullptr, nullptr, nullptr);
    while (BN_cmp(P.get(), Q.get()) == 0);
    ASSERT_NE(BN_mod_inverse(C.get(), Q.get(), P.get(), ctx.get()), nullptr);
    const LvN p = bnToN(P.get()), q = bnToN(Q.get()), nv = p * q;
    LvModulus n(nv, LV_MODULUS_MONTGOMERY);
    n.setRsaData(LvModulus(p, LV_MODULUS_PRIME | LV_MODULUS_MONTGOMERY),
                 LvModulus(q, LV_MODULUS_PRIME | LV_MODULUS_MONTGOMERY), bnToN(C.get()));
    ASSERT_TRUE(n.hasRsaData());
    const LvModulus copy(n);
    constexpr int kThreads = 8;
    std::vector<LvN> xs, ds, want;
    for (int i = 0; i < kThreads; ++i) {
        xs.push_back(below(nv));
        ds.push_back(below(nv));
        want.push_back(powerOf(xs.back(), ds.back(), nv));
    }
    std::vector<LvN> got(kThreads);
    std::vector<std::thread> threads;
    for (int i = 0; i < kThreads; ++i)
        threads.emplace_back([&, i] {
            LvZn z(xs[i], i % 2 ? copy : n);
            z.secretExp(ds[i], nv.bits());
            got[i] = z.asLvN();
        });
    for (std::thread& t : threads) t.join();
    for (int i = 0; i < kThreads; ++i) EXPECT_TRUE(got[i] == want[i]) << "thread " << i;
}
