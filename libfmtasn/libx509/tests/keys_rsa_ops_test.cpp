// RSA operations on the key structures, cross-checked with libcrypto both
// ways: PKCS#1 v1.5 and PSS signatures, v1.5 and OAEP (with label) encryption,
// raw RSA, and EMSA-PSS against RSA_padding_add/verify_PKCS1_PSS_mgf1.
#define OPENSSL_SUPPRESS_DEPRECATED
#include <gtest/gtest.h>
#include <openssl/rsa.h>

#include <cstring>

#include "ZirizException.h"
#include "algid.h"
#include "asnoids.h"
#include "asnocstr.h"
#include "keys_testutil.h"
#include "rsaparam.h"
#include "rsaprkey.h"
#include "rsapukey.h"

using namespace keystest;

namespace {

// One RSA key pair in three forms: the library's private and public structures and a libcrypto
// key, so that what one side produces can be checked by the other. The private structure and the
// libcrypto key are read from the same DER octets. The public structure comes from a fixture file
// of its own, so the pair must really match for the cross-checks to pass.
struct Keys {
    RSAPrivateKey prv;
    RSAPublicKey pub;
    Pkey ossl;
    explicit Keys(const std::string& name)
    {
        const Bytes der = readFixture("keys_" + name + "_prv.der");
        // These are EXPECT checks because the fatal ASSERT forms cannot be used in a constructor.
        // A failed load is recorded, but the object still exists and the test runs on with an
        // unfilled key.
        EXPECT_GT(readAll(prv, der), 0);
        EXPECT_GT(readAll(pub, readFixture("keys_" + name + "_pub.der")), 0);
        ossl = privateKeyFromDer(EVP_PKEY_RSA, der);
        EXPECT_TRUE(ossl != nullptr);
    }
};

// The pair is loaded at the first call and then shared by reference between the tests of this
// program. A test must therefore not change its fields; one that needs to, such as RSAKeysCache,
// reads a private key of its own.
Keys& keys2048()
{
    static Keys k("rsa2048");
    return k;
}

const LvHashAlgo kSha1 = LV_HASH_DHF_ALGO_SHA1, kSha256 = LV_HASH_DHF_ALGO_SHA256, kSha384 = LV_HASH_DHF_ALGO_SHA384,
                 kSha512 = LV_HASH_DHF_ALGO_SHA512;
const LvMgfAlgo MGF1 = LV_MGF_ALGO_MGF1;

// RSA_PKCS1_PSS_PADDING with saltLen >= 0, RSA_PKCS1_PADDING with saltLen < -5.
Bytes osslSign(EVP_PKEY* key, LvHashAlgo hash, const Bytes& digest, int saltLen, LvHashAlgo mgfHash = (LvHashAlgo)0)
{
    Ctx ctx(EVP_PKEY_CTX_new(key, nullptr));
    EXPECT_EQ(EVP_PKEY_sign_init(ctx.get()), 1);
    // Naming the digest tells libcrypto that the input is already a hash of that kind. For v1.5
    // padding it is also what makes libcrypto wrap the hash in a DigestInfo; without it the bare
    // octets would be padded and the signatures would not match the library's.
    EXPECT_EQ(EVP_PKEY_CTX_set_signature_md(ctx.get(), mdOf(hash)), 1);
    // The salt length doubles as the padding selector. The split is at -2 because libcrypto gives
    // -1 and -2 special meanings as PSS salt lengths, so both still select PSS. The tests pass -10
    // to ask for v1.5.
    if (saltLen >= -2) {
        // The padding has to be set before the salt length and the MGF1 hash, since libcrypto
        // refuses those settings while the context is not in PSS mode.
        EXPECT_EQ(EVP_PKEY_CTX_set_rsa_padding(ctx.get(), RSA_PKCS1_PSS_PADDING), 1);
        EXPECT_EQ(EVP_PKEY_CTX_set_rsa_pss_saltlen(ctx.get(), saltLen), 1);
        // With a zero mgfHash the setting is left alone, and libcrypto then uses the signature
        // hash for MGF1 as well.
        if (mgfHash) {
            EXPECT_EQ(EVP_PKEY_CTX_set_rsa_mgf1_md(ctx.get(), mdOf(mgfHash)), 1);
        }
    } else {
        EXPECT_EQ(EVP_PKEY_CTX_set_rsa_padding(ctx.get(), RSA_PKCS1_PADDING), 1);
    }
    size_t n = 0;
    // Called without an output buffer, this only reports how much room a signature needs; the
    // second call does the signing.
    EXPECT_EQ(EVP_PKEY_sign(ctx.get(), nullptr, &n, digest.data(), digest.size()), 1);
    Bytes sig(n);
    EXPECT_EQ(EVP_PKEY_sign(ctx.get(), sig.data(), &n, digest.data(), digest.size()), 1);
    sig.resize(n);
    return sig;
}

// Counterpart of osslSign with the same meaning of saltLen and mgfHash. Errors while setting up
// the context are recorded as test failures, while the verdict on the signature is the return
// value.
bool osslVerify(EVP_PKEY* key, LvHashAlgo hash, const Bytes& digest, const Bytes& sig, int saltLen,
                LvHashAlgo mgfHash = (LvHashAlgo)0)
{
    Ctx ctx(EVP_PKEY_CTX_new(key, nullptr));
    EXPECT_EQ(EVP_PKEY_verify_init(ctx.get()), 1);
    EXPECT_EQ(EVP_PKEY_CTX_set_signature_md(ctx.get(), mdOf(hash)), 1);
    if (saltLen >= -2) {
        EXPECT_EQ(EVP_PKEY_CTX_set_rsa_padding(ctx.get(), RSA_PKCS1_PSS_PADDING), 1);
        EXPECT_EQ(EVP_PKEY_CTX_set_rsa_pss_saltlen(ctx.get(), saltLen), 1);
        if (mgfHash) {
            EXPECT_EQ(EVP_PKEY_CTX_set_rsa_mgf1_md(ctx.get(), mdOf(mgfHash)), 1);
        }
    } else {
        EXPECT_EQ(EVP_PKEY_CTX_set_rsa_padding(ctx.get(), RSA_PKCS1_PADDING), 1);
    }
    // Only 1 means a valid signature. Zero and negative results both become false, so a caller
    // cannot tell a mismatch from a malformed signature.
    return EVP_PKEY_verify(ctx.get(), sig.data(), sig.size(), digest.data(), digest.size()) == 1;
}

// padding: RSA_PKCS1_PADDING, RSA_PKCS1_OAEP_PADDING (SHA-256 / MGF1-SHA-256 unless sha1) or RSA_NO_PADDING.
Bytes osslCrypt(EVP_PKEY* key, bool encrypt, int padding, const Bytes& in, const Bytes& label = {}, bool sha1 = false)
{
    Ctx ctx(EVP_PKEY_CTX_new(key, nullptr));
    EXPECT_EQ(encrypt ? EVP_PKEY_encrypt_init(ctx.get()) : EVP_PKEY_decrypt_init(ctx.get()), 1);
    EXPECT_EQ(EVP_PKEY_CTX_set_rsa_padding(ctx.get(), padding), 1);
    // The hash settings are accepted only once OAEP padding has been chosen. Both hashes are set
    // explicitly because libcrypto would otherwise fall back to SHA-1 for OAEP, and the library
    // calls under test mostly use SHA-256.
    if (padding == RSA_PKCS1_OAEP_PADDING) {
        EXPECT_EQ(EVP_PKEY_CTX_set_rsa_oaep_md(ctx.get(), sha1 ? EVP_sha1() : EVP_sha256()), 1);
        EXPECT_EQ(EVP_PKEY_CTX_set_rsa_mgf1_md(ctx.get(), sha1 ? EVP_sha1() : EVP_sha256()), 1);
        // The set0 call hands ownership of the label to the context, which later frees it with
        // OPENSSL_free. It therefore needs a copy from OPENSSL_memdup; passing the vector's own
        // memory would free it twice. An empty label is simply not set.
        if (!label.empty()) {
            unsigned char* l = static_cast<unsigned char*>(OPENSSL_memdup(label.data(), label.size()));
            EXPECT_EQ(EVP_PKEY_CTX_set0_rsa_oaep_label(ctx.get(), l, static_cast<int>(label.size())), 1);
        }
    }
    size_t n = 0;
    // Both passes go through one lambda so that the size query and the real operation use the same
    // context and input. A null out asks for the size only.
    auto run = [&](unsigned char* out, size_t* len) {
        return encrypt ? EVP_PKEY_encrypt(ctx.get(), out, len, in.data(), in.size())
                       : EVP_PKEY_decrypt(ctx.get(), out, len, in.data(), in.size());
    };
    // A failed operation gives an empty result instead of a test failure here. Callers compare the
    // result with a non-empty expected value, so the failure shows up there.
    if (run(nullptr, &n) != 1)
        return {};
    Bytes out(n);
    if (run(out.data(), &n) != 1)
        return {};
    // For decryption the first pass reports an upper bound, not the message length. With a
    // 2048-bit key that can be 256 octets for a 40-octet message, and the second pass puts the
    // true length in n.
    out.resize(n);
    return out;
}

// Repeatable test data: octet i is seed + 7 * i modulo 256, so seed 9 gives 9, 16, 23 and so on.
// Different seeds give different messages, and a failure can be reproduced from the length and
// seed alone.
Bytes message(size_t n, uint8_t seed)
{
    Bytes m(n);
    for (size_t i = 0; i < n; ++i)
        m[i] = static_cast<uint8_t>(seed + 7 * i);
    return m;
}

}  // namespace

TEST(RSAKeysPkcsV15, SignaturesVerifyBothWays)
{
    Keys& k = keys2048();
    TestRbg rbg;
    for (LvHashAlgo h : {kSha1, kSha256, kSha384, kSha512}) {
        SCOPED_TRACE(h);
        const Bytes d = digestOf(h, message(100, static_cast<uint8_t>(h)));
        // The -10 lies below the PSS range of osslSign and so selects v1.5 padding.
        const Bytes theirs = osslSign(k.ossl.get(), h, d, -10);
        EXPECT_EQ(k.pub.verifySignatureDigestPkcsV15(d.data(), d.size(), h, theirs.data(), theirs.size()), 0);
        MemFile out;
        ASSERT_EQ(k.prv.signRsaPkcs(d.data(), d.size(), h, rbg, out), 0);
        const Bytes ours = memFileBytes(out);
        EXPECT_EQ(ours, theirs);  // v1.5 signatures are deterministic
        EXPECT_TRUE(osslVerify(k.ossl.get(), h, d, ours, -10));
        // One flipped bit in a signature of the right length must give 1, the result for a
        // signature that does not match. The codes 2 and 3 are kept for an unusable key and
        // unusable arguments, as ResultCodes shows.
        Bytes bad = theirs;
        bad[100] ^= 1;
        EXPECT_EQ(k.pub.verifySignatureDigestPkcsV15(d.data(), d.size(), h, bad.data(), bad.size()), 1);
    }
}

TEST(RSAKeysPkcsV15, ResultCodes)
{
    Keys& k = keys2048();
    const Bytes d = digestOf(kSha256, message(10, 1));
    const Bytes sig = osslSign(k.ossl.get(), kSha256, d, -10);
    // The extra leading zero leaves the number unchanged but makes the signature 257 octets for a
    // 256-octet modulus. Verification must go by the length too, and reports this as a mismatch
    // (1), not as a bad argument.
    Bytes longer = sig;
    longer.insert(longer.begin(), 0);
    // A digest of 20 octets cannot be SHA-256, which has 32, so the arguments are refused with 3
    // although the signature itself is good.
    EXPECT_EQ(k.pub.verifySignatureDigestPkcsV15(d.data(), 20, kSha256, sig.data(), sig.size()), 3);
    EXPECT_EQ(k.pub.verifySignatureDigestPkcsV15(d.data(), d.size(), kSha256, longer.data(), longer.size()), 1);
    RSAPublicKey empty;
    // A key without modulus and exponent gives 2, which keeps "no usable key" apart from
    // "signature does not match".
    EXPECT_EQ(empty.verifySignatureDigestPkcsV15(d.data(), d.size(), kSha256, sig.data(), sig.size()), 2);
    // A null digest with a non-zero length is the one misuse in this test that makes verification
    // throw instead of returning a code.
    EXPECT_THROW(k.pub.verifySignatureDigestPkcsV15(nullptr, 32, kSha256, sig.data(), sig.size()), ZirizException);
    const Bytes data = message(10, 1);
    // This form hashes the data itself. The data repeats the message behind d, so the same
    // signature must verify; with a length of zero the call is refused with 3.
    EXPECT_EQ(k.pub.verifySignaturePkcsV15(data.data(), data.size(), kSha256, sig.data(), sig.size()), 0);
    EXPECT_EQ(k.pub.verifySignaturePkcsV15(data.data(), 0, kSha256, sig.data(), sig.size()), 3);

    // A DigestInfo of SHA-512 does not fit a 512-bit key: the library's text.
    Keys small("rsa512");
    TestRbg rbg;
    MemFile out;
    const Bytes d512 = digestOf(kSha512, data);
    // The DigestInfo of SHA-512 takes 19 + 64 = 83 octets and v1.5 padding needs at least 11 more,
    // while a 512-bit modulus offers 64. Signing reports this by an exception and not by a result
    // code, so the test fails if the call returns at all.
    try {
        small.prv.signRsaPkcs(d512.data(), d512.size(), kSha512, rbg, out);
        ADD_FAILURE() << "no exception";
    } catch (const ZirizException& e) {
        EXPECT_NE(std::string(e.what()).find("Digest you are trying encode is too long."), std::string::npos) << e.what();
    }
}

TEST(RSAKeysPss, SignaturesVerifyBothWaysForSeveralSaltLengths)
{
    Keys& k = keys2048();
    TestRbg rbg;
    struct Case {
        // The hash of MGF1 is varied independently of the message hash. Salt 222 is the largest
        // that fits a 2048-bit key with SHA-256: 256 - 32 - 2 = 222.
        LvHashAlgo hash, mgfHash;
        long salt;
    } cases[] = {{kSha256, kSha256, 32}, {kSha256, kSha256, 0}, {kSha256, kSha1, 20}, {kSha1, kSha1, 20},
                 {kSha384, kSha384, 48}, {kSha512, kSha256, 100}, {kSha256, kSha256, 222}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.salt);
        const Bytes d = digestOf(c.hash, message(33, static_cast<uint8_t>(c.salt)));
        const Bytes theirs = osslSign(k.ossl.get(), c.hash, d, static_cast<int>(c.salt), c.mgfHash);
        // In verification a salt length of 0 means an empty salt, and the second case relies on
        // that.
        EXPECT_EQ(k.pub.verifySignatureDigestPkcsPss(d.data(), d.size(), c.hash, theirs.data(), theirs.size(), MGF1,
                                                     c.mgfHash, c.salt),
                  0);
        // The wrong salt length does not verify.
        EXPECT_EQ(k.pub.verifySignatureDigestPkcsPss(d.data(), d.size(), c.hash, theirs.data(), theirs.size(), MGF1,
                                                     c.mgfHash, c.salt + 1),
                  1);
        // Only the signing half is skipped for an empty salt; verification of libcrypto's
        // signature has already been checked above.
        if (c.salt == 0)
            continue;  // signing takes 0 as "the digest length"
        MemFile out;
        // PSS signatures carry a random salt, so unlike the v1.5 test this one cannot compare the
        // octets with libcrypto's signature. Acceptance by osslVerify is the check.
        ASSERT_EQ(k.prv.signRsaPss(d.data(), d.size(), c.hash, rbg, out, MGF1, c.mgfHash,
                                   static_cast<unsigned int>(c.salt)),
                  0);
        EXPECT_TRUE(osslVerify(k.ossl.get(), c.hash, d, memFileBytes(out), static_cast<int>(c.salt), c.mgfHash));
    }
}

TEST(RSAKeysPss, DefaultsAndResultCodes)
{
    Keys& k = keys2048();
    TestRbg rbg;
    const Bytes d = digestOf(kSha256, message(5, 5));
    // Salt length 0 signs with a salt of the digest length; -1 verifies one.
    MemFile out;
    ASSERT_EQ(k.prv.signRsaPss(d.data(), d.size(), kSha256, rbg, out, MGF1, (LvHashAlgo)0, 0), 0);
    const Bytes sig = memFileBytes(out);
    // The signature was made with a zero MGF hash and a zero salt length. Verifying it with
    // explicit values proves what they stood for: MGF1 with SHA-256 and a salt of 32 octets.
    EXPECT_TRUE(osslVerify(k.ossl.get(), kSha256, d, sig, 32, kSha256));
    EXPECT_EQ(k.pub.verifySignatureDigestPkcsPss(d.data(), d.size(), kSha256, sig.data(), sig.size(), MGF1,
                                                 (LvHashAlgo)0, -1),
              0);
    // Dropping the first octet leaves 255 octets. As with v1.5, a signature of the wrong length is
    // a mismatch (1), whereas the short digests below are argument errors (3) for both verifying
    // and signing.
    const Bytes shorter(sig.begin() + 1, sig.end());
    EXPECT_EQ(k.pub.verifySignatureDigestPkcsPss(d.data(), d.size(), kSha256, shorter.data(), shorter.size(), MGF1,
                                                 kSha256, 32),
              1);
    EXPECT_EQ(k.pub.verifySignatureDigestPkcsPss(d.data(), 20, kSha256, sig.data(), sig.size(), MGF1, kSha256, 32), 3);
    EXPECT_EQ(k.prv.signRsaPss(d.data(), 20, kSha256, rbg, out, MGF1, kSha256, 32), 3);

    // 64 + 64 + 2 > 128: no room in a 1024-bit key.
    Keys small("rsa1024");
    const Bytes d512 = digestOf(kSha512, message(5, 5));
    EXPECT_EQ(small.prv.signRsaPss(d512.data(), d512.size(), kSha512, rbg, out, MGF1, kSha512, 64), 3);
    // The boundary from the other side: 62 + 64 + 2 = 128 fills the 1024-bit key exactly and must
    // succeed.
    EXPECT_EQ(small.prv.signRsaPss(d512.data(), d512.size(), kSha512, rbg, out, MGF1, kSha512, 62), 0);
}

TEST(RSAKeysPss, ModulusOfOddBitLength)
{
    // 2047 bits: EM is one octet shorter than the modulus.
    Keys k("rsa2047");
    TestRbg rbg;
    const Bytes d = digestOf(kSha256, message(9, 3));
    MemFile out;
    // PSS encodes into one bit less than the modulus has, which is 2046 bits here. Two top bits of
    // the block must then be clear, where a 2048-bit key needs one. A signer that took the size
    // from whole octets would mask wrongly, and libcrypto would reject the result.
    ASSERT_EQ(k.prv.signRsaPss(d.data(), d.size(), kSha256, rbg, out, MGF1, kSha256, 32), 0);
    EXPECT_TRUE(osslVerify(k.ossl.get(), kSha256, d, memFileBytes(out), 32, kSha256));
    const Bytes theirs = osslSign(k.ossl.get(), kSha256, d, 32, kSha256);
    EXPECT_EQ(k.pub.verifySignatureDigestPkcsPss(d.data(), d.size(), kSha256, theirs.data(), theirs.size(), MGF1,
                                                 kSha256, 32),
              0);
}

TEST(RSAKeysByAlgorithmId, DispatchOnIdentifier)
{
    Keys& k = keys2048();
    ASNoctstr obj;
    ASSERT_EQ(obj.build(std::string("signed contents")), 1);
    // The object forms of verifySignature cover the whole DER encoding, tag and length included,
    // and not just the text. The digest is therefore taken over der, and one signature serves the
    // object, octet and digest forms alike.
    const Bytes der = encode(obj);
    const Bytes d = digestOf(kSha256, der);

    AlgorithmIdentifier v15;
    ASSERT_TRUE(v15.buildRsaPkcsV15SignAlgoId(kSha256));
    const Bytes sigV15 = osslSign(k.ossl.get(), kSha256, d, -10);
    EXPECT_EQ(k.pub.verifySignature(obj, v15, sigV15.data(), sigV15.size()), 0);
    EXPECT_EQ(k.pub.verifySignature(der.data(), der.size(), v15, sigV15.data(), sigV15.size()), 0);
    EXPECT_EQ(k.pub.verifySignatureDigest(d.data(), d.size(), v15, sigV15.data(), sigV15.size()), 0);
    // The PSS-only form does not take a v1.5 identifier.
    EXPECT_EQ(k.pub.verifySignaturePkcsPss(obj, v15, sigV15.data(), sigV15.size()), 4);

    RsaPssParams params;
    ASSERT_TRUE(params.build(kSha256, MGF1, kSha256, 32, 1));
    AlgorithmIdentifier pss;
    ASSERT_TRUE(pss.build(OID_RSASSA_PSS, &params));
    const Bytes sigPss = osslSign(k.ossl.get(), kSha256, d, 32, kSha256);
    EXPECT_EQ(k.pub.verifySignature(obj, pss, sigPss.data(), sigPss.size()), 0);
    EXPECT_EQ(k.pub.verifySignature(der.data(), der.size(), pss, sigPss.data(), sigPss.size()), 0);
    EXPECT_EQ(k.pub.verifySignatureDigest(d.data(), d.size(), pss, sigPss.data(), sigPss.size()), 0);
    // The identifier is a valid PSS one and is accepted, so a v1.5 signature under it is merely a
    // mismatch (1) and not an unsupported algorithm (4).
    EXPECT_EQ(k.pub.verifySignature(obj, pss, sigV15.data(), sigV15.size()), 1);

    // Two identifiers that an RSA key cannot act on: one of another signature scheme, and PSS
    // without parameters. The second is refused with 4 and not read as the SHA-1 defaults, in the
    // digest form as well.
    AlgorithmIdentifier ecdsa, pssNoParams;
    ASSERT_TRUE(ecdsa.build(OID_ECDSA_WITH_SHA256, nullptr));
    ASSERT_TRUE(pssNoParams.build(OID_RSASSA_PSS, nullptr));
    EXPECT_EQ(k.pub.verifySignature(obj, ecdsa, sigV15.data(), sigV15.size()), 4);
    EXPECT_EQ(k.pub.verifySignature(obj, pssNoParams, sigPss.data(), sigPss.size()), 4);
    EXPECT_EQ(k.pub.verifySignatureDigest(d.data(), d.size(), pssNoParams, sigPss.data(), sigPss.size()), 4);
}

TEST(RSAKeysEncryption, PkcsV15AndOaepBothWays)
{
    Keys& k = keys2048();
    TestRbg rbg;
    const Bytes msg = message(40, 9);
    const Bytes label = {'l', 'a', 'b', 'e', 'l'};
    struct Case {
        const char* what;
        bool oaep;
        Bytes label;
    } cases[] = {{"v1.5", false, {}}, {"OAEP", true, {}}, {"OAEP with label", true, label}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        MemFile ct;
        // An empty label is passed as a null pointer with length zero, so the second case covers
        // OAEP without a label and the third one with it.
        int r = c.oaep ? k.pub.encryptRSAPkcsOaep(msg.data(), msg.size(), rbg, ct, kSha256, MGF1, kSha256,
                                                   c.label.empty() ? nullptr : c.label.data(), c.label.size())
                       : k.pub.encryptRSAPkcsV15(msg.data(), msg.size(), rbg, ct);
        ASSERT_EQ(r, 0);
        const int pad = c.oaep ? RSA_PKCS1_OAEP_PADDING : RSA_PKCS1_PADDING;
        // Both paddings are randomised, so the ciphertexts of the two sides cannot be compared.
        // Each direction is instead encrypted by one side and decrypted by the other.
        EXPECT_EQ(osslCrypt(k.ossl.get(), false, pad, memFileBytes(ct), c.label), msg);

        const Bytes theirs = osslCrypt(k.ossl.get(), true, pad, msg, c.label);
        MemFile pt;
        r = c.oaep ? k.prv.decryptRsaOaep(theirs.data(), theirs.size(), pt, kSha256, MGF1, kSha256,
                                          c.label.empty() ? nullptr : c.label.data(), c.label.size())
                   : k.prv.decryptRsaPkcs(theirs.data(), theirs.size(), pt);
        ASSERT_EQ(r, 0);
        EXPECT_EQ(memFileBytes(pt), msg);
        // Bad padding is a result, not an exception.
        Bytes bad = theirs;
        // A changed ciphertext bit alters the whole decrypted block, so the padding check fails.
        // The octet is not the leading one, which keeps the number in the range of the modulus.
        bad[5] ^= 0x40;
        r = c.oaep ? k.prv.decryptRsaOaep(bad.data(), bad.size(), pt, kSha256, MGF1, kSha256,
                                          c.label.empty() ? nullptr : c.label.data(), c.label.size())
                   : k.prv.decryptRsaPkcs(bad.data(), bad.size(), pt);
        EXPECT_EQ(r, 1);
    }
    // A ciphertext of another label does not decrypt.
    const Bytes theirs = osslCrypt(k.ossl.get(), true, RSA_PKCS1_OAEP_PADDING, msg, label);
    MemFile pt;
    // OAEP puts the hash of the label into the padded block. Decrypting without a label compares
    // it with the hash of an empty string, so the result is 1, the same as for damaged padding.
    EXPECT_EQ(k.prv.decryptRsaOaep(theirs.data(), theirs.size(), pt, kSha256, MGF1, kSha256, nullptr, 0), 1);
}

TEST(RSAKeysEncryption, OaepParametersAndLimits)
{
    Keys& k = keys2048();
    TestRbg rbg;
    const Bytes msg = message(16, 2);
    MemFile ct;
    // Null parameters: SHA-1, MGF1-SHA-1, empty label.
    ASSERT_EQ(k.pub.encryptRSAPkcsOaep(msg.data(), msg.size(), rbg, ct, static_cast<const RsaOaepParams*>(nullptr)),
              0);
    // The last argument switches osslCrypt to SHA-1 for both hashes; decryption succeeds only if
    // the library really used those defaults.
    EXPECT_EQ(osslCrypt(k.ossl.get(), false, RSA_PKCS1_OAEP_PADDING, memFileBytes(ct), {}, true), msg);

    RsaOaepParams params;
    const Bytes label = {1, 2, 3};
    ASSERT_TRUE(params.build(kSha256, MGF1, kSha256, label.data(), label.size()));
    AlgorithmIdentifier id;
    ASSERT_TRUE(id.build(OID_RSAES_OAEP, &params));
    // Here hash, MGF and label all come from the identifier's parameters. ct is used again, which
    // relies on the new ciphertext replacing the old one.
    ASSERT_EQ(k.pub.encryptRSAPkcsOaep(msg.data(), msg.size(), rbg, ct, id), 0);
    EXPECT_EQ(osslCrypt(k.ossl.get(), false, RSA_PKCS1_OAEP_PADDING, memFileBytes(ct), label), msg);
    AlgorithmIdentifier noParams;
    ASSERT_TRUE(noParams.build(OID_RSAES_OAEP, nullptr));
    // An OAEP identifier without parameters is refused with 3, although a null parameter pointer
    // in the first call of this test stands for the defaults.
    EXPECT_EQ(k.pub.encryptRSAPkcsOaep(msg.data(), msg.size(), rbg, ct, noParams), 3);

    // OAEP leaves 256 - 2 * 32 - 2 = 190 octets for the message with SHA-256, so these 191 are one
    // too many.
    const Bytes tooLong = message(256 - 2 * 32 - 1, 0);
    EXPECT_EQ(k.pub.encryptRSAPkcsOaep(tooLong.data(), tooLong.size(), rbg, ct, kSha256, MGF1, kSha256, nullptr, 0), 3);
    // PKCS#1 v1.5 needs 11 octets of overhead, which leaves 245; these 246 are again one over the
    // limit.
    const Bytes tooLongV15 = message(256 - 10, 0);
    EXPECT_EQ(k.pub.encryptRSAPkcsV15(tooLongV15.data(), tooLongV15.size(), rbg, ct), 3);
    // A ciphertext longer than the modulus is an argument error (3), unlike damaged padding, which
    // gives 1.
    const Bytes big(257, 1);
    EXPECT_EQ(k.prv.decryptRsaPkcs(big.data(), big.size(), ct), 3);
}

TEST(RSAKeysRaw, RawOperationsBothWays)
{
    Keys& k = keys2048();
    TestRbg rbg;
    Bytes block = message(256, 3);
    // Raw RSA works on a number that must be below n. A 2048-bit modulus has its top bit set, so a
    // first octet of 0x01 keeps the block in range.
    block[0] = 0x01;
    MemFile ct;
    ASSERT_EQ(k.pub.encryptRaw(block.data(), block.size(), ct), 0);
    EXPECT_EQ(osslCrypt(k.ossl.get(), false, RSA_NO_PADDING, memFileBytes(ct)), block);
    const Bytes theirs = osslCrypt(k.ossl.get(), true, RSA_NO_PADDING, block);
    Bytes pt(256);
    ASSERT_EQ(k.prv.decryptRsaRaw(theirs.data(), theirs.size(), pt.data()), 0);
    EXPECT_EQ(pt, block);
    // Raw decryption wants exactly as many octets as the modulus has; 255 are refused, not padded
    // with a zero.
    EXPECT_EQ(k.prv.decryptRsaRaw(theirs.data(), 255, pt.data()), 3);

    MemFile sig;
    ASSERT_EQ(k.prv.signRsaRaw(block.data(), block.size(), rbg, sig), 0);
    const Bytes s = memFileBytes(sig);
    EXPECT_EQ(s, osslCrypt(k.ossl.get(), false, RSA_NO_PADDING, block));  // block^d mod n
    EXPECT_EQ(k.pub.verifyRaw(block.data(), block.size(), s.data(), s.size()), 0);
    Bytes other = block;
    // The three verifyRaw results: 0 for the signed block, 1 for a block that differs in one bit,
    // and 3 for a signature that does not have the length of the modulus.
    other[200] ^= 1;
    EXPECT_EQ(k.pub.verifyRaw(other.data(), other.size(), s.data(), s.size()), 1);
    EXPECT_EQ(k.pub.verifyRaw(block.data(), block.size(), s.data(), 100), 3);

    // A caller buffer one octet short is refused and left untouched.
    Bytes buf(255, 0xAA);
    EXPECT_EQ(k.pub.encryptRaw(block.data(), block.size(), buf.data(), buf.size()), 3);
    EXPECT_EQ(buf, Bytes(255, 0xAA));
    Bytes full(256);
    EXPECT_EQ(k.pub.encryptRaw(block.data(), block.size(), full.data(), full.size()), 0);
    // Raw encryption has no random part, so the buffer form must give the same octets as the file
    // form did at the start of the test.
    EXPECT_EQ(full, memFileBytes(ct));
    // A block not below n has no image.
    Bytes ff(256, 0xFF);
    EXPECT_EQ(k.pub.encryptRaw(ff.data(), ff.size(), ct), 1);
}

TEST(RSAKeysCache, FieldChangesDropTheKeptKey)
{
    Keys& a = keys2048();
    Keys b("rsa1024");
    TestRbg rbg;
    const Bytes d = digestOf(kSha256, message(3, 3));
    // This test changes the fields of its key, so it reads its own copy and leaves the shared pair
    // alone.
    RSAPrivateKey k;
    ASSERT_GT(readAll(k, readFixture("keys_rsa2048_prv.der")), 0);
    MemFile out;
    ASSERT_EQ(k.signRsaPkcs(d.data(), d.size(), kSha256, rbg, out), 0);
    EXPECT_TRUE(osslVerify(a.ossl.get(), kSha256, d, memFileBytes(out), -10));
    ASSERT_GT(readAll(k, readFixture("keys_rsa1024_prv.der")), 0);
    // Reading new contents must drop the converted key kept from the first signature. Otherwise
    // the next call would sign with the old 2048-bit key; the 128-octet length below shows that
    // the 1024-bit one was used.
    EXPECT_FALSE(k.cachedKeyReady);
    ASSERT_EQ(k.signRsaPkcs(d.data(), d.size(), kSha256, rbg, out), 0);
    EXPECT_EQ(out.length(), 128);
    EXPECT_TRUE(osslVerify(b.ossl.get(), kSha256, d, memFileBytes(out), -10));
    k.clean();
    // After clean() the key counts as missing (2). A converted key that outlived the fields would
    // still sign here.
    EXPECT_EQ(k.signRsaPkcs(d.data(), d.size(), kSha256, rbg, out), 2);

    RSAPublicKey pub;
    ASSERT_GT(readAll(pub, readFixture("keys_rsa2048_pub.der")), 0);
    const Bytes sig = osslSign(b.ossl.get(), kSha256, d, -10);
    // This verification runs with the 2048-bit key first, so that a converted public key can exist
    // before the assignment. The assignment must drop it too, or the good signature would still be
    // refused below.
    EXPECT_EQ(pub.verifySignatureDigestPkcsV15(d.data(), d.size(), kSha256, sig.data(), sig.size()), 1);
    pub = b.pub;
    EXPECT_EQ(pub.verifySignatureDigestPkcsV15(d.data(), d.size(), kSha256, sig.data(), sig.size()), 0);
}

TEST(RSAKeysEmsaPss, AgainstLibcryptoPadding)
{
    Keys& k = keys2048();
    // The get1 call returns a reference of its own, which RSA_free gives back at the end of the
    // test.
    RSA* rsa = EVP_PKEY_get1_RSA(k.ossl.get());
    ASSERT_NE(rsa, nullptr);
    TestRbg rbg;
    // Unlike in signRsaPss, a salt length of 0 means an empty salt here, and -1 asks for the
    // digest length. The libcrypto calls below get 32 spelled out for -1.
    for (long salt : {0L, 20L, 32L, -1L}) {
        SCOPED_TRACE(salt);
        const Bytes mHash = digestOf(kSha256, message(12, static_cast<uint8_t>(salt)));
        MemFile em;
        // The first argument is the size of the modulus in bits, not the size of the encoded
        // block; libcrypto works out its own from the RSA key, and the two must agree.
        ASSERT_EQ(RSAPrivateKey::encodeRsaPssDigest(2048, mHash.data(), 32, em, &rbg, kSha256, MGF1, kSha256, salt), 0);
        ASSERT_EQ(em.length(), 256);
        EXPECT_EQ(RSA_verify_PKCS1_PSS_mgf1(rsa, mHash.data(), EVP_sha256(), EVP_sha256(), em[0],
                                            salt == -1 ? 32 : static_cast<int>(salt)),
                  1);
        EXPECT_EQ(RSAPublicKey::decodeRsaPssDigest(2048, em[0], mHash.data(), 32, kSha256, MGF1, kSha256, salt), 0);

        Bytes theirs(256);
        ASSERT_EQ(RSA_padding_add_PKCS1_PSS_mgf1(rsa, theirs.data(), mHash.data(), EVP_sha256(), EVP_sha256(),
                                                 salt == -1 ? 32 : static_cast<int>(salt)),
                  1);
        EXPECT_EQ(RSAPublicKey::decodeRsaPssDigest(2048, theirs.data(), mHash.data(), 32, kSha256, MGF1, kSha256, salt),
                  0);
        Bytes flipped = theirs;
        // The encoded block is a masked part of 223 octets, then the 32 octets of H, then one
        // trailer octet. Offset 246 falls within H, which spans 223 to 254.
        flipped[256 - 10] ^= 0x04;  // inside H
        EXPECT_EQ(RSAPublicKey::decodeRsaPssDigest(2048, flipped.data(), mHash.data(), 32, kSha256, MGF1, kSha256, salt),
                  1);
        // Any MGF other than MGF1 is refused with 3, so it is not confused with an encoding that
        // fails to match (1).
        EXPECT_EQ(RSAPublicKey::decodeRsaPssDigest(2048, theirs.data(), mHash.data(), 32, kSha256, (LvMgfAlgo)2, kSha256,
                                                   salt),
                  3);
    }
    // A given salt gives a reproducible encoding.
    const Bytes mHash = digestOf(kSha1, message(1, 1));
    const Bytes salt = message(20, 77);
    MemFile em1, em2;
    ASSERT_EQ(RSAPrivateKey::encodeRsaPssDigest(2048, mHash.data(), 20, em1, kSha1, MGF1, (LvHashAlgo)0, salt.data(),
                                                20),
              0);
    // The only difference from the first call is that MGF1's hash is named instead of zero. Equal
    // octets therefore prove both that the encoding is repeatable and that zero means the message
    // hash.
    ASSERT_EQ(RSAPrivateKey::encodeRsaPssDigest(2048, mHash.data(), 20, em2, kSha1, MGF1, kSha1, salt.data(), 20), 0);
    EXPECT_EQ(memFileBytes(em1), memFileBytes(em2));
    EXPECT_EQ(RSA_verify_PKCS1_PSS_mgf1(rsa, mHash.data(), EVP_sha1(), EVP_sha1(), em1[0], 20), 1);
    // At most 256 - 20 - 2 = 234 salt octets would fit. The length must be refused before the salt
    // is read, since the vector holds just 20 octets.
    EXPECT_EQ(RSAPrivateKey::encodeRsaPssDigest(2048, mHash.data(), 20, em1, kSha1, MGF1, kSha1, salt.data(), 300), 3);
    EXPECT_EQ(RSAPrivateKey::encodeRsaPssDigest(0, mHash.data(), 20, em1, kSha1, MGF1, kSha1, salt.data(), 20), 3);
    // Without a given salt a generator is required, so a null one is refused with 3 when 20 octets
    // of salt are asked for.
    EXPECT_EQ(RSAPrivateKey::encodeRsaPssDigest(2048, mHash.data(), 20, em1, nullptr, kSha1, MGF1, kSha1, 20), 3);
    RSA_free(rsa);
}
