// ML-DSA keys of the crypto library: published keys and signatures (the
// composite draft's pure ML-DSA entries at all three levels, Wycheproof's
// deterministic signing cases), and the edge cases of lengths, contexts and
// seeds.
#if defined(SUITE_MODULE_BUILD)

#include <gtest/gtest.h>

#include <cctype>
#include <fstream>
#include <functional>
#include <sstream>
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

// ---- published vectors (flat JSON: "key": "value" pairs in objects) ----------

const std::string kVectors = std::string(SUITE_SOURCE_DIR) + "/../shared/testvectors";

std::string readAll(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// The string value of "key" in text[from, to); npos in *at when absent.
std::string member(const std::string& text, const std::string& key, size_t from, size_t to, size_t* at = nullptr)
{
    const std::string quoted = "\"" + key + "\": \"";
    const size_t k = text.find(quoted, from);
    if (at)
        *at = k;
    if (k == std::string::npos || k >= to)
        return std::string();
    const size_t v = k + quoted.size();
    return text.substr(v, text.find('"', v) - v);
}

// The last value of "key" before `before` (a group's member for one of its tests).
std::string lastMember(const std::string& text, const std::string& key, size_t before)
{
    const size_t k = text.rfind("\"" + key + "\": \"", before);
    return k == std::string::npos ? std::string() : member(text, key, k, before);
}

std::vector<char> unbase64(const std::string& t)
{
    static const std::string alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::vector<char> out;
    unsigned acc = 0;
    int bits = 0;
    for (char c : t) {
        const size_t v = alphabet.find(c);
        if (v == std::string::npos)
            continue;  // padding
        acc = (acc << 6) | static_cast<unsigned>(v);
        bits += 6;
        if (bits >= 8) {
            bits -= 8;
            out.push_back(static_cast<char>((acc >> bits) & 0xFF));
        }
    }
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

// The pure ML-DSA entries of the composite draft's vector file, at all three
// levels: the key pair from its 32-octet seed is the published one, and the
// published signatures of the message, without and with the context, verify
// only under their own context and message.
TEST(LvMlDsaVectors, PublishedKeysAndSignaturesAtEveryLevel)
{
    const std::string path = kVectors + "/composite/testvectors.json";
    const std::string text = readAll(path);
    ASSERT_FALSE(text.empty()) << path;
    const std::vector<char> m = unbase64(member(text, "m", 0, text.size()));
    const std::vector<char> ctx = unbase64(member(text, "ctx", 0, text.size()));
    ASSERT_FALSE(m.empty());
    ASSERT_FALSE(ctx.empty());
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(kNames[i]);
        const std::string id = std::string("\"id-ML-DSA-") + kNames[i] + "\"";
        const size_t from = text.find(id);
        ASSERT_NE(from, std::string::npos) << id;
        const size_t to = text.find('}', from);
        const std::vector<char> pub = unbase64(member(text, "pk", from, to));
        const std::vector<char> seed = unbase64(member(text, "sk", from, to));
        const std::vector<char> sig = unbase64(member(text, "s", from, to));
        const std::vector<char> sigCtx = unbase64(member(text, "sWithContext", from, to));
        ASSERT_EQ(seed.size(), 32u);
        ASSERT_EQ(sig.size(), static_cast<size_t>(LvMLDSAPrivateKey::getSignatureBytes(kLevels[i])));

        LvMLDSAPrivateKey sk;
        LvMLDSAPublicKey pk;
        LvMLDSAPrivateKey::generate(kLevels[i], pk, sk, seed.data());
        EXPECT_EQ(hex(pk.keyBytes), hex(pub));

        LvMLDSAPublicKey theirs;
        ASSERT_EQ(static_cast<int>(kLevels[i]), theirs.set(pub.data(), static_cast<int>(pub.size())));
        EXPECT_TRUE(theirs.verify(m, sig, {}));
        EXPECT_TRUE(theirs.verify(m, sigCtx, ctx));
        EXPECT_FALSE(theirs.verify(m, sig, ctx));
        EXPECT_FALSE(theirs.verify(m, sigCtx, {}));
        std::vector<char> other = m;
        other.back() ^= 1;
        EXPECT_FALSE(theirs.verify(other, sig, {}));
        std::vector<char> bent = sigCtx;
        bent[bent.size() / 2] ^= 0x10;
        EXPECT_FALSE(theirs.verify(m, bent, ctx));
        // Our signatures under the published key.
        EXPECT_TRUE(theirs.verify(m, sk.sign(m, ctx), ctx));
    }
}

// Deterministic signing (all-zero randomness) gives the published signatures
// octet for octet: a message without context, a 255-octet context, and a
// message representative given directly.
TEST(LvMlDsaVectors, DeterministicSignaturesEqualPublishedOnes)
{
    const std::string path = kVectors + "/wycheproof/mldsa_44_sign_seed_test.json";
    const std::string text = readAll(path);
    ASSERT_FALSE(text.empty()) << path;
    const unsigned char zero[32] = {0};
    for (int tcId : {1, 88, 89}) {
        SCOPED_TRACE("tcId " + std::to_string(tcId));
        const std::string marker = "\"tcId\": " + std::to_string(tcId);
        size_t at = text.find(marker);
        while (at != std::string::npos && std::isdigit(static_cast<unsigned char>(text[at + marker.size()])))
            at = text.find(marker, at + 1);
        ASSERT_NE(at, std::string::npos);
        const size_t open = text.rfind('{', at), close = text.find('}', at);
        const std::vector<char> seed = unhex(lastMember(text, "privateSeed", open));
        const std::vector<char> pub = unhex(lastMember(text, "publicKey", open));
        size_t msgAt = 0;
        const std::vector<char> msg = unhex(member(text, "msg", open, close, &msgAt));
        const std::vector<char> ctx = unhex(member(text, "ctx", open, close));
        const std::vector<char> mu = unhex(member(text, "mu", open, close));
        const std::vector<char> sig = unhex(member(text, "sig", open, close));
        ASSERT_EQ(seed.size(), 32u);
        ASSERT_EQ(sig.size(), 2420u);

        LvMLDSAPrivateKey sk;
        LvMLDSAPublicKey pk;
        LvMLDSAPrivateKey::generate(kLevels[0], pk, sk, seed.data());
        EXPECT_EQ(hex(pk.keyBytes), hex(pub));
        const bool external = msgAt == std::string::npos || msgAt >= close;
        const std::vector<char> ours = external ? sk.signMu(mu, zero) : sk.sign(msg, ctx, zero);
        EXPECT_EQ(hex(ours), hex(sig));
        if (!external) {
            EXPECT_TRUE(pk.verify(msg, ours, ctx));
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
