// EC private and public keys: RFC 5915 encodings from libcrypto read and written
// back, ECDSA signatures made here verified by libcrypto and the reverse.
#include <gtest/gtest.h>

#include <openssl/sha.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "ZirizException.h"
#include "asnoids.h"
#include "ecprvkey.h"
#include "ecpubkey.h"
#include "ecstdtab.h"
#include "eck_util.h"

using namespace ecktest;

namespace {

Bytes sha256(const std::string& s)
{
    Bytes d(32);
    SHA256(reinterpret_cast<const unsigned char*>(s.data()), s.size(), d.data());
    return d;
}

Bytes pointOf(EVP_PKEY* k)
{
    // The first call passes no buffer and only gets the length; the second fills a buffer of that
    // size.
    size_t n = 0;
    EVP_PKEY_get_octet_string_param(k, OSSL_PKEY_PARAM_PUB_KEY, nullptr, 0, &n);
    Bytes p(n);
    EVP_PKEY_get_octet_string_param(k, OSSL_PKEY_PARAM_PUB_KEY, p.data(), n, &n);
    return p;
}

Bytes sigDer(const DSASignature& s) { return encode(s); }

}  // namespace

// The flag chooses how the key carries its curve: written out in full when true, as an identifier
// when false.
struct EckCurveCase {
    const char* curve;
    bool explicitParams;
};

class EckKeysInterop : public ::testing::TestWithParam<EckCurveCase> {};

// Keys of libcrypto read here; what this side signs libcrypto verifies and the reverse.
TEST_P(EckKeysInterop, ReadSignVerify)
{
    const EckCurveCase c = GetParam();
    Pkey k = genEcKey(c.curve, c.explicitParams);
    ASSERT_TRUE(k) << c.curve;
    const Bytes der = privateDer(k.get());
    ASSERT_FALSE(der.empty());

    ECPrivateKey prv;
    // The result is the number of bytes read, so equality with the input size also shows that
    // nothing was left over.
    ASSERT_EQ(readAll(prv, der), static_cast<long>(der.size())) << c.curve;
    ASSERT_TRUE(prv.hasParameters);
    ASSERT_TRUE(prv.hasPublicKey);
    EXPECT_EQ(prv.parameters.inner.getType(), c.explicitParams ? 1 : 2);
    EXPECT_EQ(encode(prv), der);
    ASSERT_TRUE(prv.loadDomain());

    // The public point derived from the scalar alone is the stored one.
    ECPrivateKey bare;
    // Only the scalar and the curve are passed in, so build() has to compute the public point
    // itself and set hasPublicKey.
    ASSERT_TRUE(bare.build(reinterpret_cast<const unsigned char*>(prv.privateKey.getMemory()),
                           prv.privateKey.getContentsLength(), &prv.parameters.inner));
    ASSERT_TRUE(bare.hasPublicKey);
    EXPECT_TRUE(bare.publicKey.inner == prv.publicKey.inner);
    const Bytes pt = pointOf(k.get());
    ASSERT_GT(pt.size(), 0u);
    // BIT STRING contents start with the octet that counts unused bits, hence one byte more than
    // the point: 65 bytes for an uncompressed P-256 point become 66. The next comparison skips
    // that octet.
    ASSERT_EQ(bare.publicKey.inner.getContentsLength(), static_cast<long>(pt.size() + 1));
    EXPECT_EQ(Bytes(bare.publicKey.inner.getMemory() + 1, bare.publicKey.inner.getMemory() + pt.size() + 1), pt);

    TestRbg rbg;
    const Bytes digest = sha256(std::string("message over ") + c.curve);
    DSASignature sig;
    ASSERT_EQ(prv.createSignature(digest.data(), static_cast<int>(digest.size()), &rbg, sig), 1);
    EXPECT_TRUE(osslVerifyDigest(k.get(), digest, sigDer(sig))) << c.curve;

    ECPublicKey pub;
    ASNoctstr point;
    ASSERT_GT(point.build(reinterpret_cast<const char*>(pt.data()), pt.size()), 0);
    ASSERT_TRUE(pub.buildEC(point, &prv.parameters.inner));
    EXPECT_EQ(pub.verifySignatureDigest(digest.data(), static_cast<int>(digest.size()), sig), 1);
    Bytes other = digest;
    other[0] ^= 1;
    // A signature that does not match gives -1 here, not the 0 of SubPubKeyInfo. As -1 is true in
    // a condition, results must be compared with 1.
    EXPECT_EQ(pub.verifySignatureDigest(other.data(), static_cast<int>(other.size()), sig), -1);

    const Bytes theirs = osslSignDigest(k.get(), digest);
    ASSERT_FALSE(theirs.empty());
    DSASignature ts;
    ASSERT_GT(readAll(ts, theirs), 0);
    // The signature from libcrypto is checked through the overloads that name the hash, once by
    // its code and once by the ECDSA signature identifier.
    EXPECT_EQ(pub.verifySignatureDigest(digest.data(), static_cast<int>(digest.size()), LV_HASH_DHF_ALGO_SHA256, ts),
              1);
    EXPECT_EQ(pub.verifySignatureDigest(digest.data(), static_cast<int>(digest.size()), OID_ECDSA_WITH_SHA256, ts), 1);
}

INSTANTIATE_TEST_SUITE_P(Curves, EckKeysInterop,
                         ::testing::Values(EckCurveCase{"P-256", false}, EckCurveCase{"P-256", true},
                                           EckCurveCase{"P-384", false}, EckCurveCase{"P-521", true},
                                           EckCurveCase{"secp256k1", false}, EckCurveCase{"brainpoolP256r1", true},
                                           EckCurveCase{"sect233k1", false}, EckCurveCase{"sect283r1", true},
                                           EckCurveCase{"c2pnb163v1", false}));

class EckPrivateKey : public ::testing::Test {
protected:
    void SetUp() override
    {
        k = genEcKey("P-256", false);
        ASSERT_TRUE(k);
        der = privateDer(k.get());
        ASSERT_EQ(readAll(prv, der), static_cast<long>(der.size()));
    }
    // Splits the contents into their TLVs.
    std::vector<Bytes> elements() const
    {
        std::vector<Bytes> out;
        // Skips the outer SEQUENCE header: 2 bytes in short form, or 2 plus the number of length
        // bytes, so 30 81 88 puts the first element at 3.
        size_t i = 2;
        if (der[1] & 0x80)
            i = 2 + (der[1] & 0x7F);
        while (i < der.size()) {
            // Each element is copied with its header. 02 01 01 has length 1 and header 2, so the
            // next one starts 3 bytes later. In long form the length bytes are added up from the
            // most significant. Tags are taken to be one byte.
            size_t len = der[i + 1], hdr = 2;
            if (len & 0x80) {
                const size_t n = len & 0x7F;
                len = 0;
                for (size_t j = 0; j < n; ++j)
                    len = len * 256 + der[i + 2 + j];
                hdr = 2 + n;
            }
            out.emplace_back(der.begin() + i, der.begin() + i + hdr + len);
            i += hdr + len;
        }
        return out;
    }
    static Bytes seq(std::initializer_list<Bytes> parts)
    {
        Bytes c;
        for (const Bytes& p : parts)
            c.insert(c.end(), p.begin(), p.end());
        Bytes out = {0x30};
        // Lengths below 128 use one byte, others 81 and one more: 200 becomes 30 81 C8. Contents
        // must therefore stay at or below 255 bytes.
        if (c.size() < 128) {
            out.push_back(static_cast<uint8_t>(c.size()));
        } else {
            out.push_back(0x81);
            out.push_back(static_cast<uint8_t>(c.size()));
        }
        out.insert(out.end(), c.begin(), c.end());
        return out;
    }
    Pkey k;
    Bytes der;
    ECPrivateKey prv;
};

TEST_F(EckPrivateKey, OptionalElements)
{
    const std::vector<Bytes> e = elements();
    ASSERT_EQ(e.size(), 4u);
    // After version and scalar, [0] and [1] are both optional and may come in either order, but
    // neither may be repeated and no other tag may follow. The version number is not held to 1.
    struct Case {
        Bytes der;
        long ok;
        const char* what;
    } cases[] = {
        {seq({e[0], e[1]}), 1, "version and scalar only"},
        {seq({e[0], e[1], e[3], e[2]}), 1, "[1] before [0]"},
        {seq({e[0], e[1], e[2], e[2]}), 0, "two [0]"},
        {seq({e[0], e[1], e[3], e[3]}), 0, "two [1]"},
        {seq({e[0], e[1], {0x02, 0x01, 0x05}}), 0, "tag number 2"},
        {seq({{0x02, 0x01, 0x02}, e[1], e[2]}), 1, "version 2"},
    };
    for (const Case& c : cases) {
        ECPrivateKey r;
        const long res = readAll(r, c.der);
        EXPECT_EQ(res > 0, c.ok == 1) << c.what;
        if (res > 0) {
            // Only sizes are compared, because the case with [1] before [0] is written back in a
            // different order.
            EXPECT_EQ(encode(r).size(), c.der.size()) << c.what;
        }
    }
    ECPrivateKey only;
    ASSERT_GT(readAll(only, seq({e[0], e[1]})), 0);
    EXPECT_FALSE(only.hasParameters);
    EXPECT_FALSE(only.hasPublicKey);
    // With no curve stored, the size is taken from the scalar: 32 bytes give 256 bits.
    EXPECT_EQ(only.keyBits(), 256);
    EXPECT_EQ(only.prvKeyBits(), 8 * static_cast<int>(only.privateKey.getContentsLength()));
    // Without a curve there is nothing to sign with.
    const Bytes d = sha256("x");
    TestRbg rbg;
    DSASignature sig;
    EXPECT_EQ(only.createSignature(d.data(), 32, &rbg, sig), -4);
    // [1] before [0] is written back in the order [0], [1].
    ECPrivateKey swapped;
    ASSERT_GT(readAll(swapped, seq({e[0], e[1], e[3], e[2]})), 0);
    EXPECT_EQ(encode(swapped), der);
}

TEST_F(EckPrivateKey, ScalarPadding)
{
    ECDomainParameters named(0x06);
    named = OID_CERTICOM_ECC_EP_256_R1;
    Bytes s31(31, 0x11), s33z(33, 0x22), s33(33, 0x33);
    s33z[0] = 0;
    ECPrivateKey a, b, c;
    // A scalar is stored at the full width of the curve order: 31 bytes get one zero in front, and
    // 33 bytes that begin with zero lose it. Both end up with 32 bytes.
    ASSERT_TRUE(a.build(s31.data(), s31.size(), &named));
    ASSERT_EQ(a.privateKey.getContentsLength(), 32);
    EXPECT_EQ(a.privateKey.getMemory()[0], 0);
    EXPECT_TRUE(a.hasPublicKey);
    ASSERT_TRUE(b.build(s33z.data(), s33z.size(), &named));
    EXPECT_EQ(b.privateKey.getContentsLength(), 32);
    // Here the 33rd byte is not zero, so nothing can be dropped without changing the value, and
    // build() refuses.
    EXPECT_FALSE(c.build(s33.data(), s33.size(), &named));
    EXPECT_EQ(a.keyBits(), 256);
    EXPECT_EQ(a.keyBytes(), 32);
}

TEST_F(EckPrivateKey, SigningResults)
{
    const Bytes d = sha256("signed");
    TestRbg rbg;
    DSASignature sig;
    // No generator: refused, never a made-up nonce.
    ECPrivateKey fresh;
    ASSERT_GT(readAll(fresh, der), 0);
    EXPECT_EQ(fresh.createSignature(d.data(), 32, nullptr, sig), -3);
    // The digest length must agree with the named hash: 20 bytes are refused for SHA-256, which
    // needs 32.
    EXPECT_EQ(prv.createSignature(d.data(), 20, LV_HASH_DHF_ALGO_SHA256, &rbg, sig), -1);
    EXPECT_EQ(prv.createSignature(d.data(), 32, LV_HASH_DHF_ALGO_SHA256, &rbg, sig), 1);
    // Two signatures of one digest differ (fresh nonces).
    DSASignature sig2;
    ASSERT_EQ(prv.createSignature(d.data(), 32, &rbg, sig2), 1);
    EXPECT_FALSE(sig == sig2);

    ASNbitstr bits;
    ASSERT_EQ(prv.createSignature(d.data(), 32, &rbg, bits), 1);
    DSASignature fromBits;
    // The bit string holds the DER form of the signature after its unused-bits octet, so that
    // octet is skipped before parsing.
    Bytes inner(bits.getMemory() + 1, bits.getMemory() + bits.getContentsLength());
    ASSERT_GT(readAll(fromBits, inner), 0);
    EXPECT_TRUE(osslVerifyDigest(k.get(), d, inner));

    // Over an object's DER encoding.
    ASSERT_EQ(prv.createSignature(&prv.version, LV_HASH_DHF_ALGO_SHA256, &rbg, sig), 1);
    // The signed bytes are the complete encoding of the version INTEGER, tag and length included:
    // 02 01 01.
    Bytes vd = sha256(std::string("\x02\x01\x01", 3));
    EXPECT_TRUE(osslVerifyDigest(k.get(), vd, sigDer(sig)));

    // An explicit domain given with the call.
    ECSpecifiedDomain s(0x30);
    ASSERT_TRUE(buildStdECSpecifiedDomain(13, s));
    EXPECT_EQ(prv.createSignature(s, d.data(), 32, &rbg, sig), 1);
    EXPECT_TRUE(osslVerifyDigest(k.get(), d, sigDer(sig)));
    // A domain that was never filled gives -5, different from the -4 of a key that has no curve of
    // its own.
    ECSpecifiedDomain none(0x30);
    EXPECT_EQ(prv.createSignature(none, d.data(), 32, &rbg, sig), -5);

    // A null digest is not reported by a result code but by an exception, whose text names the
    // failed condition and the source file. The cast picks the overload for digest bytes, and
    // FAIL() is reached only when nothing is thrown.
    try {
        prv.createSignature(static_cast<const unsigned char*>(nullptr), 32, &rbg, sig);
        FAIL();
    } catch (const ZirizException& e) {
        EXPECT_NE(std::string(e.what()).find("Assertion digest != NULL failed in libfmtasn/libx509/ecprvkey"),
                  std::string::npos);
    }
}

// One private and one public key object, neither used before, serve six
// threads at once, each with its own generator: every signature made verifies
// here and with libcrypto, every altered digest fails, whatever the other
// threads are doing with the same key objects.
TEST(EckKeysThreads, OneKeyPairSignsAndVerifiesOnManyThreadsAtOnce)
{
    Pkey k = genEcKey("P-256", false);
    ASSERT_TRUE(k);
    ECPrivateKey prv;
    const Bytes der = privateDer(k.get());
    ASSERT_EQ(readAll(prv, der), static_cast<long>(der.size()));
    ECPublicKey pub;
    ASNoctstr point;
    const Bytes pt = pointOf(k.get());
    ASSERT_GT(point.build(reinterpret_cast<const char*>(pt.data()), pt.size()), 0);
    // Both keys are complete before a thread starts, but neither has signed, verified or had
    // loadDomain() called, so their first use happens while the threads run side by side.
    ASSERT_TRUE(pub.buildEC(point, &prv.parameters.inner));

    constexpr int kThreads = 6;
    constexpr int kRounds = 6;
    struct Made {
        Bytes digest;
        Bytes sig;
    };
    // The outer vector gets its full size here and is not resized later. Each thread appends only
    // to its own inner list, so no lock is needed; the shared counter is atomic for the same
    // reason.
    std::vector<std::vector<Made>> made(kThreads);
    std::atomic<int> wrong{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&, t] {
            TestRbg rbg;
            for (int round = 0; round < kRounds; ++round) {
                const Bytes digest = sha256("thread " + std::to_string(t) + " round " + std::to_string(round));
                DSASignature sig;
                if (prv.createSignature(digest.data(), static_cast<int>(digest.size()), &rbg, sig) != 1) {
                    ++wrong;
                    // A failed round leaves no entry, so it shows in the counter and also in the
                    // list size checked at the end.
                    continue;
                }
                Bytes other = digest;
                other[31] ^= 0x80;
                // Each comparison adds 1 when the result is not the expected one: 1 for the true
                // digest, exactly -1 for the altered one.
                wrong += pub.verifySignatureDigest(digest.data(), static_cast<int>(digest.size()), sig) != 1;
                wrong += pub.verifySignatureDigest(other.data(), static_cast<int>(other.size()), sig) != -1;
                made[static_cast<std::size_t>(t)].push_back({digest, sigDer(sig)});
            }
        });
    // All threads have to be joined before the counter and the lists are read.
    for (std::thread& th : threads)
        th.join();
    EXPECT_EQ(wrong.load(), 0);
    for (const auto& list : made) {
        ASSERT_EQ(list.size(), static_cast<std::size_t>(kRounds));
        for (const Made& m : list)
            EXPECT_TRUE(osslVerifyDigest(k.get(), m.digest, m.sig));
    }
}

TEST(EckPublicKey, SizesAndExports)
{
    // With no curve set, the size comes from the point's length and first octet: 65 bytes with 04
    // give (65 - 1) / 2 = 32 bytes, 256 bits; 33 bytes with 02 or 03 give the same; 67 with 06
    // give 33 bytes, 264 bits. Infinity and unknown prefixes give 0.
    struct Case {
        size_t pointLen;
        unsigned char first;
        int bits;
    } cases[] = {{65, 0x04, 256}, {33, 0x02, 256}, {33, 0x03, 256}, {67, 0x06, 264},
                 {1, 0x00, 0},    {5, 0x10, 0},    {49, 0x05, 0}};
    for (const Case& c : cases) {
        Bytes p(c.pointLen, 0x01);
        p[0] = c.first;
        ECPublicKey k;
        ASSERT_EQ(k.build(reinterpret_cast<const char*>(p.data()), static_cast<long>(p.size()), 0), 1);
        EXPECT_EQ(k.keyBits(), c.bits) << int(c.first) << " " << c.pointLen;
    }
    ECPublicKey empty;
    EXPECT_EQ(empty.keyBits(), 0);
    LvGeneralDsaPublicKey lk;
    // This overload answers with a code, 2 for an empty key, while the octet string overload
    // answers true or false. The two results must not be tested the same way.
    EXPECT_EQ(empty.pubExport(lk), 2);
    ASNoctstr o;
    EXPECT_FALSE(empty.pubExport(o));
    ECPublicKey odd;
    const char bits[] = {0x04, 0x01, 0x02};
    // The last argument declares one unused bit. Such a value is no whole number of octets, so it
    // can be stored but not exported as a point.
    ASSERT_EQ(odd.build(bits, 3, 1), 1);
    EXPECT_FALSE(odd.pubExport(o));
}

TEST(EckPublicKey, DomainAndReload)
{
    Pkey a = genEcKey("P-256", false), b = genEcKey("P-256", false);
    ASSERT_TRUE(a && b);
    const Bytes d = sha256("reload");
    const Bytes sa = osslSignDigest(a.get(), d), sb = osslSignDigest(b.get(), d);
    DSASignature siga, sigb;
    ASSERT_GT(readAll(siga, sa), 0);
    ASSERT_GT(readAll(sigb, sb), 0);
    const Bytes pa = pointOf(a.get()), pb = pointOf(b.get());

    ECDomainParameters named(0x06);
    named = OID_CERTICOM_ECC_EP_256_R1;
    ECPublicKey k;
    // Without a point and a curve there is nothing to verify with: -4. The codes below are
    // separate cases: -3 for a digest length that does not suit the hash, -2 for an identifier
    // that names only a hash and no ECDSA signature.
    EXPECT_EQ(k.verifySignatureDigest(d.data(), 32, siga), -4);
    ASSERT_EQ(k.build(reinterpret_cast<const char*>(pa.data()), static_cast<long>(pa.size()), 0), 1);
    ASSERT_TRUE(k.setKeyDomain(named));
    EXPECT_EQ(k.verifySignatureDigest(d.data(), 32, siga), 1);
    EXPECT_EQ(k.verifySignatureDigest(d.data(), 20, LV_HASH_DHF_ALGO_SHA256, siga), -3);
    EXPECT_EQ(k.verifySignatureDigest(d.data(), 32, OID_SHA256, siga), -2);

    // A new point read into the key is used by the next verification.
    Bytes bitsB = {0x03, static_cast<uint8_t>(pb.size() + 1), 0x00};
    bitsB.insert(bitsB.end(), pb.begin(), pb.end());
    // Reading replaces the point but keeps the curve set earlier. The next verification must work
    // with the new point, so the signature of the second key passes and that of the first, valid a
    // moment ago, now gives -1.
    ASSERT_GT(readAll(k, bitsB), 0);
    EXPECT_EQ(k.verifySignatureDigest(d.data(), 32, sigb), 1);
    EXPECT_EQ(k.verifySignatureDigest(d.data(), 32, siga), -1);

    ECDomainParameters ica(0x05);
    const LvGeneralDsaKeyDomain* before = k.getLvDomain();
    // Parameters without a domain are refused, and the key keeps the domain it had, so a failed
    // call does not make it unusable.
    EXPECT_FALSE(k.setKeyDomain(ica));
    EXPECT_EQ(k.getLvDomain(), before);

    // A point that is not on the curve is not used.
    Bytes bad = pb;
    // Changing the lowest bit of y takes the point off the curve. build() and setKeyDomain() still
    // succeed, so the error only appears at verification, where any result but 1 will do.
    bad.back() ^= 1;
    ECPublicKey kb;
    ASSERT_EQ(kb.build(reinterpret_cast<const char*>(bad.data()), static_cast<long>(bad.size()), 0), 1);
    ASSERT_TRUE(kb.setKeyDomain(named));
    EXPECT_NE(kb.verifySignatureDigest(d.data(), 32, sigb), 1);

    // Data and object forms hash first.
    const std::string msg = "data form";
    // libcrypto signs the digest computed here, while the calls below get the plain message and
    // have to hash it themselves, once by hash code and once by signature identifier.
    const Bytes dm = sha256(msg);
    DSASignature sm;
    ASSERT_GT(readAll(sm, osslSignDigest(b.get(), dm)), 0);
    EXPECT_EQ(k.verifySignatureData(reinterpret_cast<const unsigned char*>(msg.data()), msg.size(),
                                    LV_HASH_DHF_ALGO_SHA256, sm),
              1);
    EXPECT_EQ(k.verifySignatureData(reinterpret_cast<const unsigned char*>(msg.data()), msg.size(), OID_ECDSA_WITH_SHA256,
                                    sm),
              1);
}
