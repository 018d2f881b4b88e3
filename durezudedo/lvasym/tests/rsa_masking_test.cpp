// The masking pair a private RSA key holds: reused by squaring across
// operations and scheme objects, renewed after a bounded number of uses and
// after a failure, dropped when the key changes, safe from several threads.
#include <gtest/gtest.h>

#include <thread>

#include "rsa_testutil.h"

using namespace rsatest;

namespace {

// Counts the octets the masking draws take from the generator.
class CountingRbg : public ScriptedRbg {
public:
    void fillOctets(LvOctet* dst, unsigned int len) override {
        drawn += len;
        ScriptedRbg::fillOctets(dst, len);
    }
    unsigned int drawn = 0;
};

// Keys of the PKCS#1 example files (1024 to 2048 bits, CRT form).
const std::vector<PkcsKey>& exampleKeys() {
    static const std::vector<PkcsKey> keys = readPkcsExamples(VECTORS + "pkcs-1v2-1d2-vec/pss-vect.txt");
    return keys;
}

Bytes digestOf(unsigned int i) {
    Bytes d(32);
    for (unsigned int j = 0; j < d.size(); ++j) d[j] = (uint8_t)(i * 31 + j);
    return d;
}

// PKCS#1 v1.5 signing is deterministic: a masked signature must equal the
// unmasked one, whatever pair was used.
Bytes signWith(const LvRsaPrivateKey& key, LvRbg* rbg, const Bytes& digest, bool masking) {
    LvRsaSigPkcsV15 sig;  // a new scheme object per operation, as the key store does
    sig.setHashAlgo(LV_HASH_DHF_ALGO_SHA256);
    sig.setPrivateKey(&key);
    sig.setOptions(masking ? LV_RSA_SIG_OPTION_MASKING : 0);
    sig.setRbg(rbg);
    Bytes s(sig.getMaxSignatureOctets());
    s.resize(sig.sign(digest.data(), (unsigned)digest.size(), s.data(), (unsigned)s.size()));
    return s;
}

const unsigned int MASK_OCTETS = 16;  // the masking random of keys up to 3072 bits

}  // namespace

TEST(RsaMasking, ManySignaturesWithOneKeyAreAllRight) {
    ASSERT_GE(exampleKeys().size(), 10u);
    for (const size_t which : {size_t(0), size_t(9)}) {
        const PkcsKey& v = exampleKeys()[which];
        LvRsaPrivateKey key;
        loadPrivate(key, v);
        CountingRbg rbg;
        const unsigned int ops = 3 * LvRsaPrivateKey::MASK_USES + 5;
        for (unsigned int i = 0; i < ops; ++i) {
            const Bytes d = digestOf(i);
            ASSERT_EQ(signWith(key, &rbg, d, true), signWith(key, nullptr, d, false)) << "key " << which << " op " << i;
        }
        // One draw (and one inversion) per MASK_USES operations, not one per
        // operation, and never one draw for ever.
        const unsigned int draws = (ops + LvRsaPrivateKey::MASK_USES - 1) / LvRsaPrivateKey::MASK_USES;
        EXPECT_EQ(rbg.drawn, draws * MASK_OCTETS) << "key " << which;
    }
}

TEST(RsaMasking, FailedOperationDrawsAFreshPair) {
    LvRsaPrivateKey key;
    loadPrivate(key, exampleKeys()[9]);
    CountingRbg rbg;
    const Bytes d = digestOf(1);
    const Bytes want = signWith(key, nullptr, d, false);
    EXPECT_EQ(signWith(key, &rbg, d, true), want);
    EXPECT_EQ(signWith(key, &rbg, d, true), want);
    EXPECT_EQ(rbg.drawn, MASK_OCTETS);
    // A buffer too small fails after the pair was taken.
    LvRsaSig raw;
    raw.setPrivateKey(&key);
    raw.setOptions(LV_RSA_SIG_OPTION_MASKING);
    raw.setRbg(&rbg);
    Bytes small(want.size() - 1);
    EXPECT_THROW(raw.sign(d.data(), (unsigned)d.size(), small.data(), (unsigned)small.size()),
                 LvArgumentRangeException);
    EXPECT_EQ(signWith(key, &rbg, d, true), want);
    EXPECT_EQ(rbg.drawn, 2 * MASK_OCTETS);
}

// A pair held over one modulus must not serve another: after the key object
// takes other numbers of the same size (as a re-read key store does),
// results stay right.
TEST(RsaMasking, KeyChangeDropsThePair) {
    struct Case {
        const char* name;
        void (*change)(LvRsaPrivateKey& key, const PkcsKey& other);
    };
    const Case cases[] = {
        {"setters", [](LvRsaPrivateKey& key, const PkcsKey& other) { loadPrivate(key, other); }},
        {"assignment",
         [](LvRsaPrivateKey& key, const PkcsKey& other) {
             LvRsaPrivateKey fresh;
             loadPrivate(fresh, other);
             key = fresh;
         }},
    };
    const auto others = readPkcsExamples(VECTORS + "pkcs-1v2-1d2-vec/oaep-vect.txt");
    ASSERT_FALSE(others.empty());
    ASSERT_EQ(others[0].n.size(), exampleKeys()[0].n.size());
    ASSERT_NE(others[0].n, exampleKeys()[0].n);
    for (const Case& c : cases) {
        LvRsaPrivateKey key;
        loadPrivate(key, exampleKeys()[0]);
        ScriptedRbg rbg;
        const Bytes d = digestOf(7);
        signWith(key, &rbg, d, true);
        c.change(key, others[0]);
        EXPECT_EQ(signWith(key, &rbg, d, true), signWith(key, nullptr, d, false)) << c.name;
    }
}

// A copy holds no pair of the original (whose pair refers to the original's
// modulus) and outlives it.
TEST(RsaMasking, CopyOutlivesTheOriginal) {
    ScriptedRbg rbg;
    const Bytes d = digestOf(3);
    std::unique_ptr<LvRsaPrivateKey> original(new LvRsaPrivateKey);
    loadPrivate(*original, exampleKeys()[9]);
    const Bytes want = signWith(*original, &rbg, d, true);
    LvRsaPrivateKey copy(*original);
    original.reset();
    for (int i = 0; i < 3; ++i) EXPECT_EQ(signWith(copy, &rbg, d, true), want);
}

// Decryption takes the same pair from the key, drawn from the system.
TEST(RsaMasking, ManyDecryptionsWithOneKey) {
    const PkcsKey& v = exampleKeys()[9];
    LvRsaPrivateKey key;
    loadPrivate(key, v);
    const LvRsaPublicKey pub(LvN(v.n.data(), (unsigned)v.n.size(), 0), LvN(v.e.data(), (unsigned)v.e.size(), 0));
    ScriptedRbg rbg;
    for (unsigned int i = 0; i < 2 * LvRsaPrivateKey::MASK_USES + 3; ++i) {
        const Bytes msg = digestOf(i);
        LvRsaCipherPkcsV15 enc(&rbg);
        enc.setPublicKey(&pub);
        Bytes c(enc.getMaxCipherTextOctets());
        enc.encrypt(msg.data(), (unsigned)msg.size(), c.data(), (unsigned)c.size());
        LvRsaCipherPkcsV15 dec(nullptr);
        dec.setPrivateKey(&key);
        Bytes m(dec.getMaxPlainTextOctets());
        m.resize(dec.decrypt(c.data(), (unsigned)c.size(), m.data(), (unsigned)m.size()));
        ASSERT_EQ(m, msg) << "op " << i;
    }
}

// Four threads sign and decrypt with one shared key; every result is right.
TEST(RsaMasking, ConcurrentUseOfOneKey) {
    const PkcsKey& v = exampleKeys()[9];
    LvRsaPrivateKey key;
    loadPrivate(key, v);
    const LvRsaPublicKey pub(LvN(v.n.data(), (unsigned)v.n.size(), 0), LvN(v.e.data(), (unsigned)v.e.size(), 0));
    const unsigned int perThread = LvRsaPrivateKey::MASK_USES + 8;
    std::vector<Bytes> want;
    for (unsigned int i = 0; i < perThread; ++i) want.push_back(signWith(key, nullptr, digestOf(i), false));
    ScriptedRbg encRbg;
    LvRsaCipherPkcsV15 enc(&encRbg);
    enc.setPublicKey(&pub);
    const Bytes secret = digestOf(99);
    Bytes c(enc.getMaxCipherTextOctets());
    enc.encrypt(secret.data(), (unsigned)secret.size(), c.data(), (unsigned)c.size());

    unsigned int bad[4] = {0, 0, 0, 0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&, t]() {
            ScriptedRbg rbg;  // a generator per thread, as each connection has
            for (unsigned int i = 0; i < perThread; ++i) {
                try {
                    if (signWith(key, &rbg, digestOf(i), true) != want[i]) ++bad[t];
                    LvRsaCipherPkcsV15 dec(nullptr);
                    dec.setPrivateKey(&key);
                    Bytes m(dec.getMaxPlainTextOctets());
                    m.resize(dec.decrypt(c.data(), (unsigned)c.size(), m.data(), (unsigned)m.size()));
                    if (m != secret) ++bad[t];
                } catch (const std::exception&) {
                    ++bad[t];
                }
            }
        });
    for (std::thread& th : threads) th.join();
    for (int t = 0; t < 4; ++t) EXPECT_EQ(bad[t], 0u) << "thread " << t;
}

// The pair's inverse (the constant-time safe gcd) over every modulus length
// the keys take, for scripted draws r: b = r^-1 and a = r^e (mod n) against
// BIGNUM, r = 1, a toy modulus no longer than the draw (which is reduced below
// it, r = n − 1 among them), an even one (which keeps the division), and draws
// that share a factor with n, refused as the division refused them.
TEST(RsaMasking, PairInverseOverEveryModulusLength) {
    struct Case {
        const char* name;
        unsigned int bits;  // of a drawn odd modulus; 0: a toy modulus
        bool even;          // the toy modulus 2·3·7·7·11, else 61·53
        bool factor;        // n carries the prime 2^64 − 59
        const char* r;      // hex, or null for a drawn value of the draw's size
        bool inverse;
    } cases[] = {
        {"toy, r = 2", 0, false, false, "02", true},
        {"toy, r = n - 1", 0, false, false, "0CA0", true},
        {"toy, r = 61 + 5n", 0, false, false, "3F62", false},
        {"toy, r above n", 0, false, false, "F00000000000000000000000000000D1", true},
        {"even toy, r = 5", 0, true, false, "05", true},
        {"1024, r = 1", 1024, false, false, "01", true},
        {"1024", 1024, false, false, nullptr, true},
        {"2048", 2048, false, false, nullptr, true},
        {"2048, r a factor of n", 2048, false, true, "FFFFFFFFFFFFFFC5", false},
        {"2048, r twice a factor of n", 2048, false, true, "01FFFFFFFFFFFFFF8A", false},
        {"3072", 3072, false, false, nullptr, true},
        {"4096 (192-bit draws)", 4096, false, false, nullptr, true},
        {"8192 (256-bit draws)", 8192, false, false, nullptr, true},
        {"16384", 16384, false, false, nullptr, true},
    };
    uint64_t s = 0x243F6A8885A308D3ull;
    auto next = [&]() {
        s ^= s << 13;
        s ^= s >> 7;
        s ^= s << 17;
        return s;
    };
    auto drawn = [&](unsigned int bits) {
        Bytes o((bits + 7) / 8);
        for (auto& x : o) x = (uint8_t)next();
        return BN_bin2bn(o.data(), (int)o.size(), nullptr);
    };
    BN_CTX* ctx = BN_CTX_new();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        BIGNUM* n = BN_new();
        if (c.bits == 0) {
            BN_set_word(n, c.even ? 2 * 3 * 7 * 7 * 11 : 61 * 53);
        } else {
            BIGNUM* t = drawn(c.bits - (c.factor ? 64 : 0));
            BN_set_bit(t, c.bits - (c.factor ? 64 : 0) - 1);
            BN_set_bit(t, 0);
            if (c.factor) BN_mul_word(t, 0xFFFFFFFFFFFFFFC5ull);
            BN_copy(n, t);
            BN_free(t);
        }
        const unsigned int drawOctets = BN_num_bits(n) <= 3072 ? 16 : BN_num_bits(n) <= 7680 ? 24 : 32;
        BIGNUM* r = nullptr;
        if (c.r) {
            BN_hex2bn(&r, c.r);
        } else {
            r = drawn(8 * drawOctets);
        }
        // The draw's words, the lowest first, each as eight octets from the top.
        Bytes be(drawOctets), script;
        ASSERT_EQ(BN_bn2binpad(r, be.data(), (int)drawOctets), (int)drawOctets);
        for (size_t i = drawOctets; i >= 8; i -= 8) script.insert(script.end(), be.begin() + (i - 8), be.begin() + i);
        ScriptedRbg rbg;
        rbg.queue(script);

        LvRsaPrivateKey key;
        const Bytes nb = bnBytes(n), e{1, 0, 1};
        key.setN(nb.data(), (unsigned)nb.size());
        key.setE(e.data(), (unsigned)e.size());
        LvZn a, b;
        if (!c.inverse) {
            EXPECT_THROW(key.takeMask(&rbg, a, b), LvInvException);
        } else {
            key.takeMask(&rbg, a, b);
            EXPECT_EQ(rbg.pending(), 0u);
            BIGNUM* inv = BN_mod_inverse(nullptr, r, n, ctx);
            ASSERT_NE(inv, nullptr);
            BIGNUM* pw = BN_new();
            BIGNUM* be65537 = BN_new();
            BN_set_word(be65537, 65537);
            BN_mod_exp(pw, r, be65537, n, ctx);
            Bytes gotB(nb.size()), gotA(nb.size()), wantB(nb.size()), wantA(nb.size());
            b.asLvN().asOctetString(gotB.data(), (unsigned)gotB.size(), true);
            a.asLvN().asOctetString(gotA.data(), (unsigned)gotA.size(), true);
            BN_bn2binpad(inv, wantB.data(), (int)wantB.size());
            BN_bn2binpad(pw, wantA.data(), (int)wantA.size());
            EXPECT_EQ(gotB, wantB);
            EXPECT_EQ(gotA, wantA);
            BN_free(inv);
            BN_free(pw);
            BN_free(be65537);
        }
        BN_free(r);
        BN_free(n);
    }
    BN_CTX_free(ctx);
}
