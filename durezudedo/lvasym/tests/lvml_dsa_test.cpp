// ML-DSA keys of the crypto library: cross-checks with an independent
// implementation (python cryptography) at all three levels, and the edge
// cases of lengths, contexts and seeds.
#if defined(SUITE_MODULE_BUILD)

#include <gtest/gtest.h>

#include <cstdio>
#include <stdexcept>
#include <string>
#include <vector>

#include "LvException.h"
#include "lvml_dsa.h"

namespace {

typedef LvCryptoMech::NISTSecurityLevel Level;
const Level kLevels[3] = {LvCryptoMech::LV_NIST_SECURITY_LEVEL_2, LvCryptoMech::LV_NIST_SECURITY_LEVEL_3,
                          LvCryptoMech::LV_NIST_SECURITY_LEVEL_5};
const char* const kNames[3] = {"44", "65", "87"};

std::string hex(const std::vector<char>& v)
{
    static const char d[] = "0123456789abcdef";
    std::string s;
    for (char c : v) {
        s += d[static_cast<unsigned char>(c) >> 4];
        s += d[c & 15];
    }
    return s;
}

std::vector<char> unhex(const std::string& h)
{
    std::vector<char> out;
    for (size_t i = 0; i + 1 < h.size(); i += 2)
        out.push_back(static_cast<char>(std::stoul(h.substr(i, 2), nullptr, 16)));
    return out;
}

std::vector<char> seedOf(int n)
{
    std::vector<char> s(32);
    for (int i = 0; i < 32; ++i)
        s[i] = static_cast<char>(i * 7 + n);
    return s;
}

std::vector<char> text(const char* s) { return std::vector<char>(s, s + std::string(s).size()); }

// Runs the oracle script; status 3 means the package lacks ML-DSA.
std::string oracle(const std::string& args, int* status)
{
    const std::string cmd = "python3 '" SUITE_TESTDATA_DIR "/mldsa_oracle.py' " + args + " 2>&1";
    std::string out;
    FILE* p = popen(cmd.c_str(), "r");
    if (p == nullptr) {
        *status = -1;
        return out;
    }
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0)
        out.append(buf, n);
    const int st = pclose(p);
    *status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
    while (!out.empty() && (out.back() == '\n' || out.back() == '\r'))
        out.pop_back();
    return out;
}

std::string errorOf(const std::function<void()>& f)
{
    try {
        f();
    } catch (const std::exception& e) {
        return e.what();
    }
    return "no exception";
}

}  // namespace

TEST(LvMlDsaOracle, SameKeysAndSignaturesVerifyBothWays)
{
    int st = 0;
    const std::string probe = oracle("pub 44 " + hex(seedOf(0)), &st);
    if (st == 3)
        GTEST_SKIP() << probe;
    ASSERT_EQ(0, st) << probe;
    for (int i = 0; i < 3; ++i) {
        for (int s = 0; s < 2; ++s) {
            const std::vector<char> seed = seedOf(s);
            LvMLDSAPrivateKey sk;
            LvMLDSAPublicKey pk;
            LvMLDSAPrivateKey::generate(kLevels[i], pk, sk, seed.data());
            ASSERT_EQ(oracle(std::string("pub ") + kNames[i] + " " + hex(seed), &st), hex(pk.keyBytes)) << kNames[i];

            const std::vector<char> msg = text("message to be signed");
            for (const std::vector<char>& ctx : {std::vector<char>(), text("abc")}) {
                const std::string ctxArg = ctx.empty() ? "" : " " + hex(ctx);
                const std::vector<char> ours = sk.sign(msg, ctx);
                EXPECT_EQ("ok", oracle(std::string("verify ") + kNames[i] + " " + hex(pk.keyBytes) + " " + hex(msg) +
                                           " " + hex(ours) + ctxArg,
                                       &st))
                    << kNames[i];
                const std::vector<char> theirs =
                    unhex(oracle(std::string("sign ") + kNames[i] + " " + hex(seed) + " " + hex(msg) + ctxArg, &st));
                EXPECT_TRUE(pk.verify(msg, theirs, ctx)) << kNames[i];
                // Bound to the context: the other one fails.
                EXPECT_FALSE(pk.verify(msg, theirs, ctx.empty() ? text("abc") : std::vector<char>())) << kNames[i];
            }
        }
    }
}

TEST(LvMlDsaKeys, SeedsLevelsAndSizes)
{
    struct Case {
        Level level;
        int pk, sk, sig;
    } cases[] = {{kLevels[0], 1312, 2560, 2420}, {kLevels[1], 1952, 4032, 3309}, {kLevels[2], 2592, 4896, 4627}};
    for (const Case& c : cases) {
        EXPECT_EQ(c.pk, LvMLDSAPrivateKey::getPublicKeyBytes(c.level));
        EXPECT_EQ(c.sk, LvMLDSAPrivateKey::getPrivateKeyBytes(c.level));
        EXPECT_EQ(c.sig, LvMLDSAPrivateKey::getSignatureBytes(c.level));
        EXPECT_EQ(c.level, LvMLDSAPrivateKey::getNISTSecurityLevel(c.sk));
        EXPECT_EQ(c.level, LvMLDSAPublicKey::getNISTSecurityLevel(c.pk));

        LvMLDSAPrivateKey a, b, other;
        LvMLDSAPublicKey pa, pb, po;
        LvMLDSAPrivateKey::generate(c.level, pa, a, seedOf(1).data());
        LvMLDSAPrivateKey::generate(c.level, pb, b, seedOf(1).data());
        LvMLDSAPrivateKey::generate(c.level, po, other, seedOf(2).data());
        EXPECT_EQ(a.keyBytes, b.keyBytes);
        EXPECT_EQ(pa.keyBytes, pb.keyBytes);
        EXPECT_NE(pa.keyBytes, po.keyBytes);
        EXPECT_NE(a.keyBytes, other.keyBytes);
        ASSERT_EQ(static_cast<size_t>(c.sk), a.keyBytes.size());
        ASSERT_EQ(static_cast<size_t>(c.pk), pa.keyBytes.size());
        EXPECT_EQ(c.level, a.level);

        // Hedged: two signatures of one message differ and both verify.
        const std::vector<char> m = text("m");
        const std::vector<char> s1 = a.sign(m, {}), s2 = a.sign(m, {});
        EXPECT_NE(s1, s2);
        EXPECT_TRUE(pa.verify(m, s1, {}));
        EXPECT_TRUE(pa.verify(m, s2, {}));
        EXPECT_FALSE(po.verify(m, s1, {}));
        EXPECT_FALSE(pa.verify(text("n"), s1, {}));
    }
    EXPECT_EQ("LvML_DSAPrivateKey::getSignatureBytes() invalid level",
              errorOf([] { LvMLDSAPrivateKey::getSignatureBytes(LvCryptoMech::LV_NIST_SECURITY_LEVEL_4); }));
    EXPECT_EQ("LvML_DSAPrivateKey::getPrivateKeyBytes() invalid level",
              errorOf([] { LvMLDSAPrivateKey::getPrivateKeyBytes(LvCryptoMech::LV_NIST_SECURITY_LEVEL_1); }));
    EXPECT_EQ("LvML_DSAPrivateKey::getPublicKeyBytes() invalid level",
              errorOf([] { LvMLDSAPrivateKey::getPublicKeyBytes(LvCryptoMech::LV_NIST_SECURITY_LEVEL_NONE); }));
    EXPECT_EQ("LvML_DSAPrivateKey::getNISTSecurityLevel() invalid size",
              errorOf([] { LvMLDSAPrivateKey::getNISTSecurityLevel(1312); }));
    EXPECT_THROW(LvMLDSAPublicKey::getNISTSecurityLevel(2560), LvArgumentRangeException);
}

TEST(LvMlDsaKeys, SettersTakeOnlyTheirLengths)
{
    LvMLDSAPrivateKey k, g;
    LvMLDSAPublicKey p;
    LvMLDSAPrivateKey::generate(kLevels[1], p, g, seedOf(3).data());
    EXPECT_EQ(3, k.set(g.keyBytes.data(), 4032));
    EXPECT_EQ(kLevels[1], k.level);
    const std::vector<char> before = k.keyBytes;
    std::vector<char> junk(4000, 1);
    EXPECT_EQ(0, k.set(junk.data(), 4000));
    EXPECT_EQ(before, k.keyBytes);
    EXPECT_EQ(kLevels[1], k.level);
    EXPECT_EQ("Invalid ML-DSA private key size", errorOf([&] { k.set(kLevels[0], g.keyBytes); }));
    EXPECT_EQ("Invalid ML-DSA public key size", errorOf([&] { p.set(kLevels[2], p.keyBytes); }));
    LvMLDSAPublicKey q;
    EXPECT_THROW(q.set(junk.data(), 1311), LvArgumentRangeException);
    EXPECT_EQ(0, q.level);
    EXPECT_EQ(3, q.set(p.keyBytes.data(), 1952));
}

// Contexts up to 255 octets sign; longer ones fail to sign and to verify,
// and wrong lengths are false before any arithmetic.
TEST(LvMlDsaKeys, ContextsAndLengths)
{
    LvMLDSAPrivateKey sk;
    LvMLDSAPublicKey pk;
    LvMLDSAPrivateKey::generate(kLevels[0], pk, sk, seedOf(4).data());
    const std::vector<char> msg = text("contexts");
    const std::vector<char> abc = text("abc");
    const std::vector<char> sig = sk.sign(msg, abc);
    EXPECT_TRUE(pk.verify(msg, sig, abc));
    EXPECT_FALSE(pk.verify(msg, sig, {}));
    EXPECT_FALSE(pk.verify(msg, sig, text("abd")));

    const std::vector<char> c255(255, 'x'), c256(256, 'x');
    const std::vector<char> s255 = sk.sign(msg, c255);
    EXPECT_TRUE(pk.verify(msg, s255, c255));
    EXPECT_EQ("ML-DSA signing error", errorOf([&] { sk.sign(msg, c256); }));
    EXPECT_FALSE(pk.verify(msg, s255, c256));

    struct Case {
        const char* name;
        size_t sigLen;
    } cases[] = {{"empty", 0}, {"one short", 2419}, {"one long", 2421}, {"another level's", 3309}};
    for (const Case& c : cases) {
        std::vector<char> s = sig;
        s.resize(c.sigLen, 0);
        EXPECT_FALSE(pk.verify(msg, s, abc)) << c.name;
    }
    LvMLDSAPublicKey unset;
    EXPECT_FALSE(unset.verify(msg, sig, abc));
    LvMLDSAPrivateKey empty;
    EXPECT_EQ("LvML_DSAPrivateKey::getSignatureBytes() invalid level", errorOf([&] { empty.sign(msg, {}); }));
    // Deterministic signing with the all-zero randomness repeats exactly.
    const unsigned char zero[32] = {0};
    EXPECT_EQ(sk.sign(msg, abc, zero), sk.sign(msg, abc, zero));
}

#endif
