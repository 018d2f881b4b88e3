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
