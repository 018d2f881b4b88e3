// RSA schemes cross-checked with libcrypto in both directions, key generation,
// and the refusals: bad CRT data, faulty private results, out-of-range
// representatives, short paddings and the signature driver's hash handling.
#include <gtest/gtest.h>

#include <memory>
#include <utility>

#include "lvnumbers/lvzn.h"
#include "rsa_testutil.h"
#include "suite_need.h"

using namespace rsatest;

namespace {

struct Fixture {
    EVP_PKEY* evp;
    LvRsaPublicKey pub;
    LvRsaPrivateKey priv;
    Bytes n, e, d;
    explicit Fixture(unsigned int bits) : evp(EVP_RSA_gen(bits)) {
        fromEvp(evp, pub, priv);
        n.resize(pub.getKeyOctets());
        n.resize(pub.getN(n.data(), (unsigned)n.size()));
        e.resize(8);
        e.resize(pub.getE(e.data(), (unsigned)e.size()));
    }
    ~Fixture() { EVP_PKEY_free(evp); }
};

Fixture& key2048() {
    static Fixture f(2048);
    return f;
}

Bytes digestOf(const Bytes& msg) {
    Bytes d(32);
    unsigned int len = 0;
    EVP_Digest(msg.data(), msg.size(), d.data(), &len, EVP_sha256(), nullptr);
    return d;
}

// libcrypto signature or verification of a SHA-256 digest, v1.5 or PSS (salt 32).
bool evpVerify(EVP_PKEY* k, bool pss, const Bytes& dg, const Bytes& sig) {
    EVP_PKEY_CTX* c = EVP_PKEY_CTX_new(k, nullptr);
    EVP_PKEY_verify_init(c);
    EVP_PKEY_CTX_set_rsa_padding(c, pss ? RSA_PKCS1_PSS_PADDING : RSA_PKCS1_PADDING);
    EVP_PKEY_CTX_set_signature_md(c, EVP_sha256());
    if (pss) EVP_PKEY_CTX_set_rsa_pss_saltlen(c, 32);
    const int r = EVP_PKEY_verify(c, sig.data(), sig.size(), dg.data(), dg.size());
    EVP_PKEY_CTX_free(c);
    return r == 1;
}

Bytes evpSign(EVP_PKEY* k, bool pss, const Bytes& dg) {
    EVP_PKEY_CTX* c = EVP_PKEY_CTX_new(k, nullptr);
    EVP_PKEY_sign_init(c);
    EVP_PKEY_CTX_set_rsa_padding(c, pss ? RSA_PKCS1_PSS_PADDING : RSA_PKCS1_PADDING);
    EVP_PKEY_CTX_set_signature_md(c, EVP_sha256());
    if (pss) EVP_PKEY_CTX_set_rsa_pss_saltlen(c, 32);
    size_t len = EVP_PKEY_get_size(k);
    Bytes s(len);
    EVP_PKEY_sign(c, s.data(), &len, dg.data(), dg.size());
    s.resize(len);
    EVP_PKEY_CTX_free(c);
    return s;
}

struct BnFree {
    void operator()(BIGNUM* b) const { BN_clear_free(b); }
};
struct CtxFree {
    void operator()(BN_CTX* c) const { BN_CTX_free(c); }
};
using Bn = std::unique_ptr<BIGNUM, BnFree>;
using Ctx = std::unique_ptr<BN_CTX, CtxFree>;

// An RSA key from two primes of the given lengths, ordered as asked (p > q or
// p < q) where both have the same length: libcrypto's key of those numbers and
// ours. e = 65537.
struct PrimeKey {
    EVP_PKEY* evp = nullptr;
    LvRsaPrivateKey priv;
    PrimeKey(int pBits, int qBits, bool pGreater) {
        Ctx ctx(BN_CTX_new());
        Bn P(BN_new()), Q(BN_new()), E(BN_new()), N(BN_new()), D(BN_new()), Dp(BN_new()),
            Dq(BN_new()), Qi(BN_new()), P1(BN_new()), Q1(BN_new()), Phi(BN_new()), G(BN_new());
        BN_set_word(E.get(), 65537);
        const auto prime = [&](BIGNUM* r, int bits, BIGNUM* r1) {
            do {
                BN_generate_prime_ex(r, bits, 0, nullptr, nullptr, nullptr);
                BN_sub(r1, r, BN_value_one());
                BN_gcd(G.get(), r1, E.get(), ctx.get());
            } while (!BN_is_one(G.get()));
        };
        do {
            prime(P.get(), pBits, P1.get());
            prime(Q.get(), qBits, Q1.get());
        } while (BN_cmp(P.get(), Q.get()) == 0);
        if (pBits == qBits && (BN_cmp(P.get(), Q.get()) > 0) != pGreater) {
            BN_swap(P.get(), Q.get());
            BN_swap(P1.get(), Q1.get());
        }
        BN_mul(N.get(), P.get(), Q.get(), ctx.get());
        BN_mul(Phi.get(), P1.get(), Q1.get(), ctx.get());
        BN_mod_inverse(D.get(), E.get(), Phi.get(), ctx.get());
        BN_mod(Dp.get(), D.get(), P1.get(), ctx.get());
        BN_mod(Dq.get(), D.get(), Q1.get(), ctx.get());
        BN_mod_inverse(Qi.get(), Q.get(), P.get(), ctx.get());
        OSSL_PARAM_BLD* bld = OSSL_PARAM_BLD_new();
        const std::pair<const char*, const BIGNUM*> params[] = {
            {OSSL_PKEY_PARAM_RSA_N, N.get()},         {OSSL_PKEY_PARAM_RSA_E, E.get()},
            {OSSL_PKEY_PARAM_RSA_D, D.get()},         {OSSL_PKEY_PARAM_RSA_FACTOR1, P.get()},
            {OSSL_PKEY_PARAM_RSA_FACTOR2, Q.get()},   {OSSL_PKEY_PARAM_RSA_EXPONENT1, Dp.get()},
            {OSSL_PKEY_PARAM_RSA_EXPONENT2, Dq.get()}, {OSSL_PKEY_PARAM_RSA_COEFFICIENT1, Qi.get()}};
        for (const auto& pr : params) OSSL_PARAM_BLD_push_BN(bld, pr.first, pr.second);
        OSSL_PARAM* ps = OSSL_PARAM_BLD_to_param(bld);
        EVP_PKEY_CTX* pc = EVP_PKEY_CTX_new_from_name(nullptr, "RSA", nullptr);
        EVP_PKEY_fromdata_init(pc);
        EVP_PKEY_fromdata(pc, &evp, EVP_PKEY_KEYPAIR, ps);
        EVP_PKEY_CTX_free(pc);
        OSSL_PARAM_free(ps);
        OSSL_PARAM_BLD_free(bld);
        loadPrivate(priv, PkcsKey{bnBytes(N.get()), bnBytes(E.get()), bnBytes(D.get()), bnBytes(P.get()),
                                  bnBytes(Q.get()), bnBytes(Dp.get()), bnBytes(Dq.get()), bnBytes(Qi.get()), {}});
    }
    ~PrimeKey() { EVP_PKEY_free(evp); }
    PrimeKey(const PrimeKey&) = delete;
    PrimeKey& operator=(const PrimeKey&) = delete;
};

}  // namespace

TEST(RsaSchemeOpenSsl, SignaturesBothWays) {
    Fixture& f = key2048();
    ScriptedRbg rbg;
    for (const bool pss : {false, true}) {
        LvRsaSigPkcsV15 v15;
        LvRsaSigPkcsPss p(32, &rbg, LV_HASH_DHF_ALGO_SHA256, LV_MGF_ALGO_MGF1, LV_HASH_DHF_ALGO_SHA256);
        LvRsaSig& sig = pss ? (LvRsaSig&)p : (LvRsaSig&)v15;
        sig.setHashAlgo(LV_HASH_DHF_ALGO_SHA256);
        sig.setRbg(&rbg);
        for (int i = 0; i < 4; ++i) {
            Bytes msg(17 * i + 3);
            rbg.fillOctets(msg.data(), (unsigned)msg.size());
            const Bytes dg = digestOf(msg);
            sig.setPrivateKey(&f.priv);
            sig.setOptions(LV_RSA_SIG_OPTION_MASKING);
            Bytes s(sig.getMaxSignatureOctets());
            ASSERT_EQ(sig.sign(dg.data(), 32, s.data(), (unsigned)s.size()), 256u);
            EXPECT_TRUE(evpVerify(f.evp, pss, dg, s)) << pss;
            const Bytes theirs = evpSign(f.evp, pss, dg);
            sig.setPublicKey(&f.pub);
            EXPECT_TRUE(sig.verify(dg.data(), 32, theirs.data(), (unsigned)theirs.size())) << pss;
            EXPECT_TRUE(sig.verifyProcess(msg.data(), (unsigned)msg.size(), s.data(), (unsigned)s.size(), (LvHashAlgo)0));
            Bytes other = dg;
            other[0] ^= 1;
            EXPECT_FALSE(sig.verify(other.data(), 32, theirs.data(), (unsigned)theirs.size()));
        }
    }
}

// RSA-2048 v1.5 signatures through the IFMA kernels (1024-bit CRT halves) equal
// those with the kernels off and libcrypto's, and libcrypto verifies them; the
// key without CRT data takes the 2048-bit power through them too.
TEST(RsaSchemeOpenSsl, IfmaSignaturesEqualLibcrypto) {
    SUITE_SKIP_UNLESS(lvcpu::hasIfma, "no AVX-512 IFMA/VL path on this processor or it is switched off");
    Fixture& f = key2048();
    LvRsaPrivateKey noCrt;
    noCrt.setN(f.n.data(), (unsigned)f.n.size());
    noCrt.setE(f.e.data(), (unsigned)f.e.size());
    BIGNUM* bd = nullptr;
    ASSERT_EQ(EVP_PKEY_get_bn_param(f.evp, OSSL_PKEY_PARAM_RSA_D, &bd), 1);
    const Bytes d = bnBytes(bd);
    BN_clear_free(bd);
    noCrt.setD(d.data(), (unsigned)d.size());
    ScriptedRbg rbg;
    for (int i = 0; i < 4; ++i) {
        Bytes msg(29 * i + 1);
        rbg.fillOctets(msg.data(), (unsigned)msg.size());
        const Bytes dg = digestOf(msg);
        const Bytes theirs = evpSign(f.evp, false, dg);
        for (LvRsaPrivateKey* key : {&f.priv, &noCrt}) {
            Bytes s[2];
            for (const bool ifma : {true, false}) {
                const IfmaSwitch use(ifma);
                LvRsaSigPkcsV15 sig;
                sig.setHashAlgo(LV_HASH_DHF_ALGO_SHA256);
                sig.setRbg(&rbg);
                sig.setOptions(LV_RSA_SIG_OPTION_MASKING);
                sig.setPrivateKey(key);
                Bytes& out = s[ifma ? 1 : 0];
                out.resize(sig.getMaxSignatureOctets());
                ASSERT_EQ(sig.sign(dg.data(), 32, out.data(), (unsigned)out.size()), 256u);
            }
            EXPECT_EQ(s[1], theirs) << i << (key == &noCrt ? " without CRT" : "");
            EXPECT_EQ(s[1], s[0]) << i;
            EXPECT_TRUE(evpVerify(f.evp, false, dg, s[1])) << i;
        }
    }
}

// The CRT halves of RSA-2048 run side by side in one pass (the pair kernel is
// taken: LvZn::crtPairServes) for p > q, p < q and primes one bit apart in
// length; halves of different word counts (a 1025-bit p) run one after the
// other. Either way the v1.5 signatures, masked, equal libcrypto's of the same
// numbers and those with the IFMA kernels off.
TEST(RsaSchemeOpenSsl, CrtHalvesSideBySideEqualLibcrypto) {
    SUITE_SKIP_UNLESS(lvcpu::hasIfma, "no AVX-512 IFMA/VL path on this processor or it is switched off");
    const struct {
        const char* what;
        int pBits, qBits;
        bool pGreater, pair;
    } cases[] = {
        {"p > q", 1024, 1024, true, true},
        {"p < q", 1024, 1024, false, true},
        {"p 1024, q 1023 bits", 1024, 1023, true, true},
        {"p 1023, q 1024 bits", 1023, 1024, false, true},
        {"p 1025, q 1024 bits", 1025, 1024, true, false},
    };
    ScriptedRbg rbg;
    for (const auto& c : cases) {
        PrimeKey k(c.pBits, c.qBits, c.pGreater);
        ASSERT_NE(k.evp, nullptr) << c.what;
        ASSERT_TRUE(k.priv.getN().hasRsaData()) << c.what;
        EXPECT_EQ(LvZn::crtPairServes(k.priv.getN()), c.pair) << c.what;
        for (int i = 0; i < 3; ++i) {
            Bytes msg(13 * i + 5);
            rbg.fillOctets(msg.data(), (unsigned)msg.size());
            const Bytes dg = digestOf(msg);
            const Bytes theirs = evpSign(k.evp, false, dg);
            for (const bool ifma : {true, false}) {
                const IfmaSwitch use(ifma);
                EXPECT_EQ(LvZn::crtPairServes(k.priv.getN()), c.pair && ifma) << c.what;
                LvRsaSigPkcsV15 sig;
                sig.setHashAlgo(LV_HASH_DHF_ALGO_SHA256);
                sig.setRbg(&rbg);
                sig.setOptions(LV_RSA_SIG_OPTION_MASKING);
                sig.setPrivateKey(&k.priv);
                Bytes out(sig.getMaxSignatureOctets());
                out.resize(sig.sign(dg.data(), 32, out.data(), (unsigned)out.size()));
                EXPECT_EQ(out, theirs) << c.what << " ifma " << ifma << " " << i;
            }
        }
    }
}

// Key numbers as DER gives them (a zero octet before a top bit set) make moduli
// of the value's words only, so that the CRT halves of RSA-2048 take the
// 1024-bit kernels; the signatures stay libcrypto's.
TEST(RsaSchemeOpenSsl, LeadingZeroOctetsLeaveTheModuliAtTheirLength) {
    Fixture& f = key2048();
    const char* names[] = {OSSL_PKEY_PARAM_RSA_N,         OSSL_PKEY_PARAM_RSA_E,         OSSL_PKEY_PARAM_RSA_D,
                           OSSL_PKEY_PARAM_RSA_FACTOR1,   OSSL_PKEY_PARAM_RSA_FACTOR2,   OSSL_PKEY_PARAM_RSA_EXPONENT1,
                           OSSL_PKEY_PARAM_RSA_EXPONENT2, OSSL_PKEY_PARAM_RSA_COEFFICIENT1};
    Bytes v[8];
    for (int i = 0; i < 8; ++i) {
        BIGNUM* b = nullptr;
        ASSERT_EQ(EVP_PKEY_get_bn_param(f.evp, names[i], &b), 1);
        v[i] = bnBytes(b);
        BN_clear_free(b);
        v[i].insert(v[i].begin(), 0);
    }
    LvRsaPrivateKey priv;
    loadPrivate(priv, PkcsKey{v[0], v[1], v[2], v[3], v[4], v[5], v[6], v[7], {}});
    EXPECT_EQ(priv.getN().digits(), 32u);
    ScriptedRbg rbg;
    Bytes msg(40);
    rbg.fillOctets(msg.data(), (unsigned)msg.size());
    const Bytes dg = digestOf(msg);
    for (const bool ifma : ifmaModes()) {
        const IfmaSwitch use(ifma);
        LvRsaSigPkcsV15 sig;
        sig.setHashAlgo(LV_HASH_DHF_ALGO_SHA256);
        sig.setRbg(&rbg);
        sig.setOptions(LV_RSA_SIG_OPTION_MASKING);
        sig.setPrivateKey(&priv);
        Bytes out(sig.getMaxSignatureOctets());
        ASSERT_EQ(sig.sign(dg.data(), 32, out.data(), (unsigned)out.size()), 256u);
        EXPECT_EQ(out, evpSign(f.evp, false, dg)) << "ifma " << ifma;
    }
}

// v1.5 signatures are deterministic: ours equal libcrypto's octet for octet at
// every key size whose CRT halves (and, for verification, whose moduli) take a
// different kernel length, with and without masking; libcrypto's signatures
// verify with ours, and one changed bit anywhere in them does not.
TEST(RsaSchemeOpenSsl, Pkcs1SignaturesEqualAtEveryKeySize) {
    ScriptedRbg rbg;
    for (const unsigned int bits : {1024u, 1536u, 2048u, 3072u, 4096u}) {
        Fixture f(bits);
        LvRsaSigPkcsV15 sig;
        sig.setHashAlgo(LV_HASH_DHF_ALGO_SHA256);
        sig.setRbg(&rbg);
        sig.setPrivateKey(&f.priv);
        for (int i = 0; i < 3; ++i) {
            Bytes msg(11 * i + 1);
            rbg.fillOctets(msg.data(), (unsigned)msg.size());
            const Bytes dg = digestOf(msg);
            const Bytes theirs = evpSign(f.evp, false, dg);
            for (const bool masking : {false, true}) {
                sig.setOptions(masking ? LV_RSA_SIG_OPTION_MASKING : 0);
                Bytes s(sig.getMaxSignatureOctets());
                s.resize(sig.sign(dg.data(), 32, s.data(), (unsigned)s.size()));
                EXPECT_EQ(s, theirs) << bits << " masking " << masking;
            }
            LvRsaSigPkcsV15 ver;
            ver.setHashAlgo(LV_HASH_DHF_ALGO_SHA256);
            ver.setPublicKey(&f.pub);
            EXPECT_TRUE(ver.verify(dg.data(), 32, theirs.data(), (unsigned)theirs.size())) << bits;
            for (const size_t at : {(size_t)0, theirs.size() / 2, theirs.size() - 1}) {
                Bytes bad = theirs;
                bad[at] ^= 0x10;
                EXPECT_FALSE(ver.verify(dg.data(), 32, bad.data(), (unsigned)bad.size())) << bits << " " << at;
            }
        }
    }
}

// Keys without CRT data (n, e and d only) take the secret power over the length
// of n: v1.5 signatures equal libcrypto's at whole-word and odd modulus lengths,
// with and without masking, and a decryption gives the message back; also for a
// private exponent above n (d + 2^64·φ(n), an exponent of the same powers).
TEST(RsaSchemeOpenSsl, KeysWithoutCrtDataSignAsLibcrypto) {
    ScriptedRbg rbg;
    for (const unsigned int bits : {1024u, 2047u, 3072u}) {
        Fixture f(bits);
        auto number = [&f](unsigned int (LvRsaPrivateKey::*get)(LvOctet*, unsigned int) const) {
            Bytes b(f.n.size());
            b.resize((f.priv.*get)(b.data(), (unsigned)b.size()));
            return LvN(b.data(), (unsigned)b.size(), 0);
        };
        const LvN d = number(&LvRsaPrivateKey::getD);
        const LvN phi = (number(&LvRsaPrivateKey::getP) - 1u) * (number(&LvRsaPrivateKey::getQ) - 1u);
        const Bytes dg = digestOf(Bytes{1, 2, 3});
        const Bytes theirs = evpSign(f.evp, false, dg);
        for (const LvN& exponent : {d, d + (phi << 64)}) {
            LvRsaPrivateKey plain;
            plain.setN(f.n.data(), (unsigned)f.n.size());
            plain.setE(f.e.data(), (unsigned)f.e.size());
            Bytes eb(exponent.octets());
            exponent.asOctetString(eb.data(), (unsigned)eb.size(), false);
            plain.setD(eb.data(), (unsigned)eb.size());
            ASSERT_FALSE(plain.getN().hasRsaData());
            for (const bool masking : {false, true}) {
                LvRsaSigPkcsV15 sig;
                sig.setHashAlgo(LV_HASH_DHF_ALGO_SHA256);
                sig.setRbg(&rbg);
                sig.setOptions(masking ? LV_RSA_SIG_OPTION_MASKING : 0);
                sig.setPrivateKey(&plain);
                Bytes s(sig.getMaxSignatureOctets());
                s.resize(sig.sign(dg.data(), 32, s.data(), (unsigned)s.size()));
                EXPECT_EQ(s, theirs) << bits << " masking " << masking << " d bits " << exponent.bits();
            }
            const Bytes message{'n', 'o', ' ', 'c', 'r', 't'};
            LvRsaCipherPkcsV15 enc(&rbg), dec(&rbg);
            enc.setPublicKey(&f.pub);
            dec.setPrivateKey(&plain);
            Bytes c(enc.getMaxCipherTextOctets());
            c.resize(enc.encrypt(message.data(), (unsigned)message.size(), c.data(), (unsigned)c.size()));
            Bytes m(c.size());
            m.resize(dec.decrypt(c.data(), (unsigned)c.size(), m.data(), (unsigned)m.size()));
            EXPECT_EQ(m, message) << bits << " d bits " << exponent.bits();
        }
    }
}

// The raw public operation s^e mod n against BN_mod_exp for exponents of one word
// (odd, and the ones that take the general path: 1, even, 33 bits) at every
// modulus length with its own kernels, on random, all-ones and top-bit-only
// moduli, for the representatives 0, 1, n − 1 and a random one.
TEST(RsaSchemeOpenSsl, RawPublicOperationAgainstBignum) {
    BN_CTX* ctx = BN_CTX_new();
    const unsigned long exponents[] = {1, 3, 17, 65537, 0xFFFFFFFFul, 65536, 0x100000001ul};
    for (const int bits : {1024, 1536, 2048, 3072, 4096}) {
        for (int pattern = 0; pattern < 3; ++pattern) {
            BIGNUM* n = BN_new();
            if (pattern == 0) BN_rand(n, bits, BN_RAND_TOP_ONE, BN_RAND_BOTTOM_ODD);
            if (pattern == 1) {
                BN_set_bit(n, bits);
                BN_sub_word(n, 1);
            }
            if (pattern == 2) {
                BN_set_bit(n, bits - 1);
                BN_add_word(n, 1);
            }
            const Bytes nb = bnBytes(n);
            const unsigned int k = (unsigned int)nb.size();
            std::vector<BIGNUM*> reps;
            for (int i = 0; i < 4; ++i) reps.push_back(BN_new());
            BN_zero(reps[0]);
            BN_one(reps[1]);
            BN_sub(reps[2], n, BN_value_one());
            BN_rand_range(reps[3], n);
            for (const unsigned long e : exponents) {
                BIGNUM* eb = BN_new();
                BN_set_word(eb, e);
                const Bytes ebytes = bnBytes(eb);
                LvRsaPublicKey pub(LvN(nb.data(), k, 0), LvN(ebytes.data(), (unsigned)ebytes.size(), 0));
                LvRsaSig raw;
                raw.setPublicKey(&pub);
                for (BIGNUM* sv : reps) {
                    BIGNUM* want = BN_new();
                    BN_mod_exp(want, sv, eb, n, ctx);
                    Bytes sig(k), expect(k);
                    BN_bn2binpad(sv, sig.data(), (int)k);
                    BN_bn2binpad(want, expect.data(), (int)k);
                    EXPECT_TRUE(raw.verify(expect.data(), k, sig.data(), k)) << bits << " " << pattern << " e " << e;
                    expect[k - 1] ^= 1;
                    EXPECT_FALSE(raw.verify(expect.data(), k, sig.data(), k)) << bits << " " << pattern << " e " << e;
                    BN_free(want);
                }
                BN_free(eb);
            }
            for (BIGNUM* r : reps) BN_free(r);
            BN_free(n);
        }
    }
    BN_CTX_free(ctx);
}

TEST(RsaSchemeOpenSsl, EncryptionBothWays) {
    Fixture& f = key2048();
    ScriptedRbg rbg;
    const Bytes label = {'l', 'a', 'b'};
    for (const bool oaep : {false, true}) {
        LvRsaCipherPkcsV15 v15(&rbg);
        LvRsaCipherPkcsOaep o(&rbg, LV_HASH_DHF_ALGO_SHA256, LV_MGF_ALGO_MGF1, LV_HASH_DHF_ALGO_SHA256);
        for (int i = 0; i < 3; ++i) {
            Bytes msg(40 * i + 1);
            rbg.fillOctets(msg.data(), (unsigned)msg.size());
            // Ours to theirs.
            Bytes ct(256);
            if (oaep) {
                o.setPublicKey(&f.pub);
                o.encryptWithLabel(msg.data(), (unsigned)msg.size(), label.data(), 3, ct.data(), 256);
            } else {
                v15.setPublicKey(&f.pub);
                v15.encrypt(msg.data(), (unsigned)msg.size(), ct.data(), 256);
            }
            EVP_PKEY_CTX* c = EVP_PKEY_CTX_new(f.evp, nullptr);
            // Each init resets the padding parameters.
            auto params = [&]() {
                EVP_PKEY_CTX_set_rsa_padding(c, oaep ? RSA_PKCS1_OAEP_PADDING : RSA_PKCS1_PADDING);
                if (!oaep) return;
                EVP_PKEY_CTX_set_rsa_oaep_md(c, EVP_sha256());
                EVP_PKEY_CTX_set_rsa_mgf1_md(c, EVP_sha256());
                unsigned char* l = (unsigned char*)OPENSSL_malloc(3);
                memcpy(l, label.data(), 3);
                EVP_PKEY_CTX_set0_rsa_oaep_label(c, l, 3);
            };
            EVP_PKEY_decrypt_init(c);
            params();
            Bytes pt(256);
            size_t len = pt.size();
            ASSERT_EQ(EVP_PKEY_decrypt(c, pt.data(), &len, ct.data(), ct.size()), 1);
            pt.resize(len);
            EXPECT_EQ(pt, msg);
            // Theirs to ours.
            EVP_PKEY_encrypt_init(c);
            params();
            len = ct.size();
            ASSERT_EQ(EVP_PKEY_encrypt(c, ct.data(), &len, msg.data(), msg.size()), 1);
            EVP_PKEY_CTX_free(c);
            Bytes back(256);
            unsigned int n;
            if (oaep) {
                o.setPrivateKey(&f.priv);
                n = o.decryptWithLabel(ct.data(), 256, label.data(), 3, back.data(), 256);
                EXPECT_THROW(o.decrypt(ct.data(), 256, back.data(), 256), LvWrongSyntaxException);
            } else {
                v15.setPrivateKey(&f.priv);
                n = v15.decrypt(ct.data(), 256, back.data(), 256);
            }
            back.resize(n);
            EXPECT_EQ(back, msg);
        }
    }
}

TEST(RsaSchemeKeyGen, GeneratedKeysWorkInLibcrypto) {
    ScriptedRbg rbg;
    LvRsaPublicKey pub;
    LvRsaPrivateKey priv;
    generateKeyPair(pub, priv, 1024, &rbg, 8);
    EXPECT_EQ(pub.getKeyBits(), 1024u);
    EXPECT_EQ(pub.getE(), LvN(65537, 1));
    EXPECT_TRUE(priv.getN().hasRsaData());
    Bytes n(128), e(8), d(128);
    n.resize(pub.getN(n.data(), 128));
    e.resize(pub.getE(e.data(), 8));
    d.resize(priv.getD(d.data(), 128));
    EVP_PKEY* k = toEvp(n, e);
    LvRsaSigPkcsV15 sig;
    sig.setHashAlgo(LV_HASH_DHF_ALGO_SHA256);
    sig.setPrivateKey(&priv);
    sig.setOptions(LV_RSA_SIG_OPTION_MASKING);
    sig.setRbg(&rbg);
    const Bytes dg = digestOf({1, 2, 3});
    Bytes s(128);
    sig.sign(dg.data(), 32, s.data(), 128);
    EXPECT_TRUE(evpVerify(k, false, dg, s));
    EVP_PKEY_free(k);
    // An odd size: p of 256 bits, q of 257, n of 513.
    generateKeyPair(pub, priv, 513, &rbg, 0);
    EXPECT_EQ(pub.getKeyBits(), 513u);
    EXPECT_EQ(pub.getE(), LvN(3, 1));
    EXPECT_THROW(generateKeyPair(pub, priv, 511, &rbg, 8), LvLibNotImplementedException);
    int calls = 0;
    auto stop = [](void* ctx) { return ++*(int*)ctx == 1 ? 7 : 0; };
    try {
        generateKeyPair(pub, priv, 1024, &rbg, 8, stop, &calls);
        FAIL() << "not interrupted";
    } catch (const LvInterruptException& ex) {
        EXPECT_EQ(ex.getIntNumber(), 7);
    }
}

TEST(RsaSchemeRefusals, CrtDataAndFaults) {
    Fixture& f = key2048();
    // A coefficient that is not q^-1 mod p is refused.
    LvRsaPrivateKey bad = f.priv;
    bad.setIQMP("12345");
    EXPECT_THROW(bad.optimize(), LvInvalidKeyException);
    // A key file without dP and dQ: the key derives them on loading and signs as
    // the full key does.
    {
        LvRsaPrivateKey partial = f.priv;
        partial.setDMP("0");
        partial.setDMQ("0");
        partial.optimize();
        EXPECT_TRUE(partial.getDMP() == f.priv.getDMP() && partial.getDMQ() == f.priv.getDMQ());
        LvRsaSigPkcsV15 a, b;
        for (LvRsaSigPkcsV15* s : {&a, &b}) s->setHashAlgo(LV_HASH_DHF_ALGO_SHA256);
        a.setPrivateKey(&partial);
        b.setPrivateKey(&f.priv);
        Bytes sa(256), sb(256);
        const Bytes dg(32, 7);
        ASSERT_EQ(a.sign(dg.data(), 32, sa.data(), 256), 256u);
        ASSERT_EQ(b.sign(dg.data(), 32, sb.data(), 256), 256u);
        EXPECT_EQ(sa, sb);
    }
    // CRT exponents that are not d's are refused on loading, each of them.
    for (const bool first : {true, false}) {
        LvRsaPrivateKey wrong = f.priv;
        if (first) wrong.setDMP("0x10001");
        else wrong.setDMQ("0x10001");
        EXPECT_THROW(wrong.optimize(), LvInvalidKeyException) << (first ? "dP" : "dQ");
    }
    // A wrong CRT exponent set after loading (the private operation takes the
    // stored one) gives a result that the public check catches before it is
    // released.
    LvRsaPrivateKey faulty = f.priv;
    faulty.setDMP("0x10001");
    LvRsaSigPkcsV15 sig;
    sig.setHashAlgo(LV_HASH_DHF_ALGO_SHA256);
    sig.setPrivateKey(&faulty);
    Bytes s(256, 0xEE);
    const Bytes dg(32, 1);
    EXPECT_THROW(sig.sign(dg.data(), 32, s.data(), 256), LvInvalidKeyException);
    EXPECT_EQ(s, Bytes(256, 0xEE));
}

TEST(RsaSchemeRefusals, RepresentativesOutOfRange) {
    Fixture& f = key2048();
    LvRsaSig raw;
    raw.setPublicKey(&f.pub);
    EXPECT_FALSE(raw.verify(f.n.data(), 256, f.n.data(), 256));  // s = n
    Bytes tooLong(257, 0);
    EXPECT_THROW(raw.verify(tooLong.data(), 257, tooLong.data(), 257), LvMessageToLongException);
    LvRsaCipher cipher;
    cipher.setPrivateKey(&f.priv);
    Bytes out(256);
    EXPECT_THROW(cipher.decrypt(f.n.data(), 256, out.data(), 256), LvMessageToLongException);
    cipher.setPublicKey(&f.pub);
    EXPECT_THROW(cipher.encrypt(f.n.data(), 256, out.data(), 256), LvMessageToLongException);
    // n - 1 encrypts; raw decryption gives k octets with leading zeros.
    Bytes small = {0x42};
    ASSERT_EQ(cipher.encrypt(small.data(), 1, out.data(), 256), 256u);
    cipher.setPrivateKey(&f.priv);
    Bytes back(256);
    ASSERT_EQ(cipher.decrypt(out.data(), 256, back.data(), 256), 256u);
    EXPECT_EQ(back[255], 0x42);
    EXPECT_EQ(back[0], 0);
}

TEST(RsaSchemeRefusals, Pkcs1PaddingNeedsEightOctets) {
    Fixture& f = key2048();
    LvRsaCipher raw;
    raw.setPublicKey(&f.pub);
    LvRsaCipherPkcsV15 v15(nullptr);
    v15.setPrivateKey(&f.priv);
    for (const unsigned int ps : {7u, 8u}) {
        // 0x02, ps nonzero octets, 0x00, message: k - 1 octets.
        Bytes block(255, 0x33);
        block[0] = 0x02;
        block[1 + ps] = 0x00;
        Bytes ct(256), pt(256);
        raw.encrypt(block.data(), 255, ct.data(), 256);
        if (ps == 7) {
            EXPECT_THROW(v15.decrypt(ct.data(), 256, pt.data(), 256), LvWrongSyntaxException);
        } else {
            EXPECT_EQ(v15.decrypt(ct.data(), 256, pt.data(), 256), 255u - 2 - ps);
        }
    }
    EXPECT_EQ(v15.getMaxPlainTextOctets(), 245u);
    LvRsaCipherPkcsOaep o(nullptr, LV_HASH_DHF_ALGO_SHA512, LV_MGF_ALGO_MGF1, LV_HASH_DHF_ALGO_SHA512);
    o.setPrivateKey(&f.priv);
    EXPECT_EQ(o.getMaxPlainTextOctets(), 126u);
}

TEST(RsaSchemeDriver, HashSelectionAndEncodings) {
    Fixture& f = key2048();
    LvRsaSigPkcsV15 sig;
    sig.setHashAlgo(LV_HASH_DHF_ALGO_SHA256);
    EXPECT_EQ(sig.getHashOctets(), 32u);
    LvHash* h = sig.getHash();
    sig.setHashAlgo(LV_HASH_DHF_ALGO_SHA256);
    EXPECT_EQ(sig.getHash(), h);
    sig.setHashAlgo(LV_HASH_DHF_ALGO_SHA1);
    EXPECT_EQ(sig.getHashOctets(), 20u);
    sig.actualizeHash(LV_HASH_DHF_ALGO_SHA256, 16);
    EXPECT_EQ(sig.getHashOctets(), 16u);
    sig.actualizeHash(LV_HASH_DHF_ALGO_SHA256, 40);
    EXPECT_EQ(sig.getHashOctets(), 32u);
    LvRsaSigPkcsV15 fresh;
    EXPECT_THROW(fresh.signInit((LvHashAlgo)0), LvArgumentRangeException);
    EXPECT_THROW(fresh.getMaxSignatureOctets(), LvNotInitException);

    // v1.5 encoding of a SHA-256 digest under a 2048-bit key: 0x01, 202 x 0xFF, 0x00, 51-octet DigestInfo.
    sig.setHashAlgo(LV_HASH_DHF_ALGO_SHA256);
    sig.setPublicKey(&f.pub);
    LvOctMem em;
    const Bytes dg(32, 9);
    ASSERT_EQ(sig.encode(em, dg.data(), 32), 255u);
    EXPECT_EQ(em[0u], 0x01);
    EXPECT_EQ(em[202u], 0xFF);
    EXPECT_EQ(em[203u], 0x00);
    EXPECT_EQ(em[204u], 0x30);
    Bytes buf(255);
    EXPECT_THROW(sig.encodeDigest(dg.data(), 32, buf.data(), 254), LvArgumentRangeException);
    // Stepwise hashing equals the one-call form.
    sig.setPrivateKey(&f.priv);
    const Bytes msg = {'a', 'b', 'c', 'd'};
    Bytes s1(256), s2(256);
    sig.signProcess(msg.data(), 4, s1.data(), 256, (LvHashAlgo)0);
    sig.signInit((LvHashAlgo)0);
    sig.signStep(msg.data(), 2);
    sig.signStep(nullptr, 0);
    sig.signStep(msg.data() + 2, 2);
    sig.signFinish(s2.data(), 256);
    EXPECT_EQ(s1, s2);
    // Masked and unmasked signatures are equal.
    ScriptedRbg rbg;
    sig.setRbg(&rbg);
    sig.setOptions(LV_RSA_SIG_OPTION_MASKING);
    sig.signProcess(msg.data(), 4, s2.data(), 256, (LvHashAlgo)0);
    EXPECT_EQ(s1, s2);
    sig.signProcess(msg.data(), 4, s2.data(), 256, (LvHashAlgo)0);
    EXPECT_EQ(s1, s2);
}
