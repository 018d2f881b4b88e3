// Signature algorithms through the key manager against libcrypto and the
// openssl command line, both ways, and the RSA premaster secret.
#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rand.h>
#include <openssl/rsa.h>
#include <openssl/x509.h>

#include <climits>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "src/api/core/mrvctx.h"
#include "subpubki.h"
#include "suite_cli.h"
#include "suite_ossl.h"
#include "src/src/tls/tlsecdsa.h"
#include "src/src/tls/tlspublickey.h"
#include "src/src/tls/tlsrsa.h"

using namespace TLSAPI;

namespace {

using Bytes = std::vector<unsigned char>;
using suitetest::Pkey;
using suitetest::Ctx;

Bytes randomBytes(std::size_t n)
{
    Bytes b(n);
    RAND_bytes(b.data(), static_cast<int>(n));
    return b;
}

Bytes pkcs8Der(EVP_PKEY* k)
{
    std::unique_ptr<PKCS8_PRIV_KEY_INFO, decltype(&PKCS8_PRIV_KEY_INFO_free)> p8(EVP_PKEY2PKCS8(k),
                                                                                 PKCS8_PRIV_KEY_INFO_free);
    return suitetest::i2dBytes<Bytes>(p8.get(), i2d_PKCS8_PRIV_KEY_INFO);
}

Bytes spkiDer(EVP_PKEY* k) { return suitetest::i2dBytes<Bytes>(k, i2d_PUBKEY); }

const EVP_MD* mdOf(LvHashAlgo h)
{
    switch (h) {
    case LV_HASH_DHF_ALGO_SHA1:
        return EVP_sha1();
    case LV_HASH_DHF_ALGO_SHA256:
        return EVP_sha256();
    case LV_HASH_DHF_ALGO_SHA384:
        return EVP_sha384();
    default:
        return EVP_sha512();
    }
}

Bytes digestOf(LvHashAlgo h, const Bytes& data)
{
    Bytes d(EVP_MAX_MD_SIZE);
    unsigned n = 0;
    EVP_Digest(data.data(), data.size(), d.data(), &n, mdOf(h), nullptr);
    d.resize(n);
    return d;
}

enum class Pad { Raw, Pkcs1, Pss, PssNoSalt };

Ctx signCtx(EVP_PKEY* k, Pad pad, LvHashAlgo h, bool sign)
{
    Ctx c(EVP_PKEY_CTX_new(k, nullptr));
    EXPECT_EQ(1, sign ? EVP_PKEY_sign_init(c.get()) : EVP_PKEY_verify_init(c.get()));
    if (EVP_PKEY_get_base_id(k) != EVP_PKEY_RSA) {
        EXPECT_EQ(1, EVP_PKEY_CTX_set_signature_md(c.get(), mdOf(h)));
        return c;
    }
    if (pad == Pad::Raw) {
        EXPECT_EQ(1, EVP_PKEY_CTX_set_rsa_padding(c.get(), RSA_PKCS1_PADDING));
        return c;
    }
    EXPECT_EQ(1, EVP_PKEY_CTX_set_signature_md(c.get(), mdOf(h)));
    if (pad == Pad::Pkcs1) {
        EXPECT_EQ(1, EVP_PKEY_CTX_set_rsa_padding(c.get(), RSA_PKCS1_PADDING));
    } else {
        EXPECT_EQ(1, EVP_PKEY_CTX_set_rsa_padding(c.get(), RSA_PKCS1_PSS_PADDING));
        EXPECT_EQ(1, EVP_PKEY_CTX_set_rsa_mgf1_md(c.get(), mdOf(h)));
        EXPECT_EQ(1, EVP_PKEY_CTX_set_rsa_pss_saltlen(c.get(), pad == Pad::Pss ? RSA_PSS_SALTLEN_DIGEST : 0));
    }
    return c;
}

bool opensslVerify(EVP_PKEY* k, Pad pad, LvHashAlgo h, const Bytes& tbs, const Bytes& sig)
{
    Ctx c = signCtx(k, pad, h, false);
    return EVP_PKEY_verify(c.get(), sig.data(), sig.size(), tbs.data(), tbs.size()) == 1;
}

Bytes opensslSign(EVP_PKEY* k, Pad pad, LvHashAlgo h, const Bytes& tbs)
{
    Ctx c = signCtx(k, pad, h, true);
    std::size_t n = 0;
    EXPECT_EQ(1, EVP_PKEY_sign(c.get(), nullptr, &n, tbs.data(), tbs.size()));
    Bytes sig(n);
    EXPECT_EQ(1, EVP_PKEY_sign(c.get(), sig.data(), &n, tbs.data(), tbs.size()));
    sig.resize(n);
    return sig;
}

// One RSA-2048 and one P-256 key for the whole suite; each test gets a fresh
// context whose key manager holds the key of its kind.
class SigTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        rsaKey = EVP_RSA_gen(2048);
        ecKey = EVP_EC_gen("P-256");
        ASSERT_NE(nullptr, rsaKey);
        ASSERT_NE(nullptr, ecKey);
    }
    static void TearDownTestSuite()
    {
        EVP_PKEY_free(rsaKey);
        EVP_PKEY_free(ecKey);
    }
    void load(EVP_PKEY* k)
    {
        const Bytes der = pkcs8Der(k);
        ASSERT_EQ(0, ctx.keyManager.loadSoftwareKey(der.data(), der.size()));
    }
    void rsaPublic(RSAPublicKey& out)
    {
        const Bytes der = spkiDer(rsaKey);
        SubPubKeyInfo spki;
        EXPECT_GT(spki.readFromBuff(reinterpret_cast<const char*>(der.data()), static_cast<long>(der.size()), 0), 0);
        RSAPublicKey key;
        EXPECT_TRUE(spki.getRSA(key, nullptr));
        TlsPublicKey holder;
        holder.setRsaKey(key);
        out = holder.getRsa();
    }
    // The EC key as the certificate check hands it over.
    void ecPublic(TlsPublicKey& holder)
    {
        const Bytes der = spkiDer(ecKey);
        SubPubKeyInfo spki;
        ASSERT_GT(spki.readFromBuff(reinterpret_cast<const char*>(der.data()), static_cast<long>(der.size()), 0), 0);
        ECPublicKey key;
        ECDomainParameters params;
        ASSERT_TRUE(spki.getEC(key, &params));
        holder.setEcKey(key, params);
        EXPECT_EQ(SIG_ECDSA, holder.getKeyAlgo());
    }

    static EVP_PKEY* rsaKey;
    static EVP_PKEY* ecKey;
    MRVctx ctx;
    std::string error;
};

EVP_PKEY* SigTest::rsaKey = nullptr;
EVP_PKEY* SigTest::ecKey = nullptr;

TEST_F(SigTest, KeyManagerWithoutAUsableKey)
{
    const Bytes garbage = {0x30, 0x03, 0x02, 0x01, 0x00};
    EXPECT_EQ(EKM_NO_KEY, ctx.keyManager.loadSoftwareKey(garbage.data(), garbage.size()));
    EXPECT_EQ(EKM_NO_KEY, ctx.keyManager.loadSoftwareKey(nullptr, 0));
    EXPECT_EQ(0, ctx.keyManager.signKeyLength);
    Bytes out(512);
    int len = static_cast<int>(out.size());
    const Bytes digest = digestOf(LV_HASH_DHF_ALGO_SHA256, {1});
    EXPECT_EQ(EKM_NO_KEY, ctx.keyManager.createRSARawSignature(KM_SIGN_RAW, digest.data(), 32, out.data(), len,
                                                               LV_HASH_DHF_ALGO_SHA1));
    EXPECT_EQ(EKM_NO_KEY, ctx.keyManager.createECDSARawSignature(KM_SIGN_RAW, digest.data(), 32, out.data(), len,
                                                                 LV_HASH_DHF_ALGO_SHA256));
    EXPECT_EQ(EKM_NO_KEY, ctx.keyManager.decryptRSARaw(digest.data(), 32, out.data(), len));
    // Without a key there is no length to sign against.
    TLSRsa rsa(&ctx);
    std::size_t n = out.size();
    EXPECT_EQ(IO_OUT_OF_BOUNDS, rsa.sign(digest.data(), 32, LV_HASH_DHF_ALGO_SHA1, out.data(), n, error));
    n = out.size();
    EXPECT_EQ(IO_OUT_OF_BOUNDS, rsa.decrypt(digest.data(), 32, out.data(), n));
    // An EC key signs but does not decrypt.
    load(ecKey);
    EXPECT_EQ(256, ctx.keyManager.signKeyLength);
    EXPECT_EQ(0, ctx.keyManager.decryptKeyLength);
    // Random bytes for key generation differ call by call.
    Bytes r1(64), r2(64);
    ASSERT_EQ(0, ctx.keyManager.rbgFill(r1.data(), 64));
    ASSERT_EQ(0, ctx.keyManager.rbgFill(r2.data(), 64));
    EXPECT_NE(r1, r2);
}

TEST_F(SigTest, Tls10RawBlockMatchesPkeyutl)
{
    load(rsaKey);
    TLSRsa rsa(&ctx);
    const Bytes data = randomBytes(36);  // MD5 || SHA-1
    Bytes sig(256);
    std::size_t len = sig.size();
    ASSERT_EQ(IO_OK, rsa.sign(data.data(), data.size(), LV_HASH_DHF_ALGO_MD5, sig.data(), len, error)) << error;
    ASSERT_EQ(256u, len);

    // The same block through the command line: PKCS#1 v1.5 is deterministic.
    suitetest::ScratchDir dir;
    {
        std::unique_ptr<BIO, decltype(&BIO_free)> bio(BIO_new_file(dir.file("key.pem").c_str(), "w"), BIO_free);
        ASSERT_EQ(1, PEM_write_bio_PrivateKey(bio.get(), rsaKey, nullptr, nullptr, 0, nullptr, nullptr));
    }
    suitetest::writeFile(dir.file("data.bin"), suitetest::Bytes(data.begin(), data.end()));
    ASSERT_TRUE(suitetest::run(dir, "openssl pkeyutl -sign -inkey key.pem -in data.bin -out sig.bin"));
    const suitetest::Bytes ref = suitetest::readFile(dir.file("sig.bin"));
    EXPECT_EQ(Bytes(ref.begin(), ref.end()), sig);

    RSAPublicKey pub;
    rsaPublic(pub);
    EXPECT_EQ(IO_OK, rsa.verify(pub, data.data(), data.size(), ref.data(), ref.size()));
    Bytes other = data;
    other[0] ^= 1;
    EXPECT_EQ(IO_VERIFY_FAILED, rsa.verify(pub, other.data(), other.size(), ref.data(), ref.size()));
    Bytes tooLong(257, 1);
    EXPECT_EQ(IO_OUT_OF_BOUNDS, rsa.verify(pub, data.data(), data.size(), tooLong.data(), tooLong.size()));
    EXPECT_EQ(IO_OUT_OF_BOUNDS, rsa.verify(pub, data.data(), 0, ref.data(), ref.size()));
    EXPECT_EQ(IO_INTERNAL_ERROR, rsa.verify(pub, data.data(), data.size(), ref.data(), ref.size() - 1));
    // Data that leave no room for the padding cannot form a block.
    const Bytes big(254, 7);
    EXPECT_EQ(IO_INTERNAL_ERROR, rsa.verify(pub, big.data(), big.size(), ref.data(), ref.size()));
}

TEST_F(SigTest, RsaDigestSignaturesBothWays)
{
    load(rsaKey);
    TLSRsa rsa(&ctx);
    RSAPublicKey pub;
    rsaPublic(pub);
    for (LvHashAlgo h : {LV_HASH_DHF_ALGO_SHA1, LV_HASH_DHF_ALGO_SHA256, LV_HASH_DHF_ALGO_SHA384,
                         LV_HASH_DHF_ALGO_SHA512}) {
        SCOPED_TRACE(h);
        const Bytes digest = digestOf(h, randomBytes(100));
        Bytes sig(256);
        std::size_t len = sig.size();
        ASSERT_EQ(IO_OK, rsa.signPkcs1(h, digest.data(), digest.size(), sig.data(), len, error)) << error;
        ASSERT_EQ(256u, len);
        EXPECT_TRUE(opensslVerify(rsaKey, Pad::Pkcs1, h, digest, sig));
        EXPECT_EQ(opensslSign(rsaKey, Pad::Pkcs1, h, digest), sig);
        EXPECT_EQ(IO_OK, rsa.verifyPkcs1(pub, h, digest.data(), digest.size(), sig.data(), sig.size()));

        len = sig.size();
        ASSERT_EQ(IO_OK, rsa.signPss(h, digest.data(), digest.size(), sig.data(), len, error)) << error;
        EXPECT_TRUE(opensslVerify(rsaKey, Pad::Pss, h, digest, sig));
        const Bytes theirs = opensslSign(rsaKey, Pad::Pss, h, digest);
        EXPECT_EQ(IO_OK, rsa.verifyPss(pub, h, digest.data(), digest.size(), theirs.data(), theirs.size()));
        // The salt must be as long as the digest.
        const Bytes noSalt = opensslSign(rsaKey, Pad::PssNoSalt, h, digest);
        EXPECT_EQ(IO_VERIFY_FAILED, rsa.verifyPss(pub, h, digest.data(), digest.size(), noSalt.data(), noSalt.size()));
        // Each form refuses the other one's signature.
        EXPECT_EQ(IO_VERIFY_FAILED, rsa.verifyPkcs1(pub, h, digest.data(), digest.size(), theirs.data(), theirs.size()));
        Bytes bad = digest;
        bad[0] ^= 1;
        EXPECT_EQ(IO_VERIFY_FAILED, rsa.verifyPss(pub, h, bad.data(), bad.size(), theirs.data(), theirs.size()));
    }
    EXPECT_EQ(CLIENT_CRT_RSA_SIGN, rsa.getClientCrtType());
    const Bytes d = digestOf(LV_HASH_DHF_ALGO_SHA256, {1});
    EXPECT_EQ(IO_OUT_OF_BOUNDS, rsa.verifyPkcs1(pub, LV_HASH_DHF_ALGO_SHA256, d.data(), d.size(), nullptr, 0));
    EXPECT_EQ(IO_OUT_OF_BOUNDS, rsa.verifyPss(pub, LV_HASH_DHF_ALGO_SHA256, nullptr, 0, d.data(), d.size()));
}

TEST_F(SigTest, SigningLengthChecksAndTexts)
{
    load(rsaKey);
    TLSRsa rsa(&ctx);
    const Bytes data = randomBytes(36);
    Bytes sig(300);
    struct Row {
        const char* what;
        int op;  // 0 sign, 1 signPkcs1, 2 signPss
        std::size_t dataLength;
        std::size_t outLength;
        const char* text;
    } rows[] = {
        {"sign into 255 bytes", 0, 36, 255, "TLSRsa::sign. IO_INVALID_LENGTH"},
        {"sign nothing", 0, 0, 256, "TLSRsa::sign. IO_INVALID_LENGTH"},
        {"sign more than the modulus", 0, 257, 300, "TLSRsa::sign. IO_INVALID_LENGTH"},
        {"signPkcs1 into 255 bytes", 1, 32, 255, "TLSRsa::signPkcs1. IO_INVALID_LENGTH"},
        {"signPkcs1 into nothing", 1, 32, 0, "TLSRsa::signPkcs1. IO_INVALID_LENGTH"},
        {"signPss into 255 bytes", 2, 32, 255, "untouched"},
    };
    const Bytes longData = randomBytes(257);
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        error = "untouched";
        std::size_t len = r.outLength;
        const unsigned char* in = r.dataLength > 36 ? longData.data() : data.data();
        IOStatus rc = IO_OK;
        if (r.op == 0)
            rc = rsa.sign(in, r.dataLength, LV_HASH_DHF_ALGO_SHA1, sig.data(), len, error);
        else if (r.op == 1)
            rc = rsa.signPkcs1(LV_HASH_DHF_ALGO_SHA256, in, r.dataLength, sig.data(), len, error);
        else
            rc = rsa.signPss(LV_HASH_DHF_ALGO_SHA256, in, r.dataLength, sig.data(), len, error);
        EXPECT_EQ(IO_OUT_OF_BOUNDS, rc);
        EXPECT_EQ(r.text, error);
    }
    // A key manager that refuses reports its result code.
    std::size_t len = sig.size();
    EXPECT_EQ(IO_INTERNAL_ERROR, rsa.signPkcs1(LV_HASH_DHF_ALGO_SHA256, data.data(), 31, sig.data(), len, error));
    EXPECT_EQ("TLSRsa::sign. keyManager.createRawSignature. KMRet: 14", error);
}

TEST_F(SigTest, RemoteSigningDevicesGiveNoSignature)
{
    // Neither remote device gives a signature here, whatever the manager
    // holds in software; no caller may take the buffer for a signature.
    load(rsaKey);
    for (KDEV dev : {KDEV_TOLVO, KDEV_VARDO}) {
        ctx.keyManager.deviceType = dev;
        TLSRsa rsa(&ctx);
        const Bytes digest = digestOf(LV_HASH_DHF_ALGO_SHA256, {1, 2});
        Bytes sig(256, 0);
        struct Row {
            const char* text;
            std::function<IOStatus(std::size_t&)> call;
        } rows[] = {
            // Raw blocks are not offered by the remote services (3); digests
            // need the remote key's certificate, which this manager lacks (38).
            {"TLSRsa::sign. keyManager.createRawSignature. KMRet: 3",
             [&](std::size_t& len) {
                 return rsa.sign(digest.data(), 32, LV_HASH_DHF_ALGO_SHA1, sig.data(), len, error);
             }},
            {"TLSRsa::sign. keyManager.createRawSignature. KMRet: 38",
             [&](std::size_t& len) {
                 return rsa.signPkcs1(LV_HASH_DHF_ALGO_SHA256, digest.data(), 32, sig.data(), len, error);
             }},
            {"TLSRsa::signPss. keyManager.createRawSignature. KMRet: 38",
             [&](std::size_t& len) {
                 return rsa.signPss(LV_HASH_DHF_ALGO_SHA256, digest.data(), 32, sig.data(), len, error);
             }},
        };
        for (const Row& r : rows) {
            std::size_t len = sig.size();
            EXPECT_EQ(IO_INTERNAL_ERROR, r.call(len));
            EXPECT_EQ(r.text, error);
            EXPECT_EQ(256u, len);
        }
    }
    // ECDSA on such a device is not offered at all.
    load(ecKey);
    ctx.keyManager.deviceType = KDEV_TOLVO;
    TLSEcDsa ecdsa(&ctx);
    const Bytes digest = digestOf(LV_HASH_DHF_ALGO_SHA256, {1});
    Bytes sig(300);
    std::size_t len = sig.size();
    EXPECT_EQ(IO_INTERNAL_ERROR, ecdsa.sign(digest.data(), digest.size(), LV_HASH_DHF_ALGO_SHA256, sig.data(), len,
                                            error));
    EXPECT_EQ(0u, error.find("TLSEcDsa::sign. keyManager.createECDSARawSignature. "));
}

TEST_F(SigTest, TokenSessionClosedUnlessTheProfileKeepsIt)
{
    load(rsaKey);
    ctx.keyManager.deviceType = KDEV_PKCS11;
    TLSRsa rsa(&ctx);
    const Bytes digest = digestOf(LV_HASH_DHF_ALGO_SHA256, {3});
    struct Row {
        const char* what;
        bool keepOpen;
        bool pinExternal;
        bool openAfter;
    } rows[] = {
        {"plain token profile", false, false, false},
        {"profile keeps its session", true, false, true},
        {"PIN entered outside", false, true, true},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        ctx.keyManager.closeSession();
        ctx.keyManager.keepSessionOpen = r.keepOpen;
        ctx.keyManager.pinExternal = r.pinExternal;
        Bytes sig(256);
        std::size_t len = sig.size();
        ASSERT_EQ(IO_OK, rsa.signPss(LV_HASH_DHF_ALGO_SHA256, digest.data(), digest.size(), sig.data(), len, error));
        EXPECT_EQ(r.openAfter, ctx.keyManager.isSessionOpen());
        ctx.keyManager.closeSession();
        const Bytes cipher = [&] {
            Bytes secret = randomBytes(48);
            Ctx c(EVP_PKEY_CTX_new(rsaKey, nullptr));
            EVP_PKEY_encrypt_init(c.get());
            EVP_PKEY_CTX_set_rsa_padding(c.get(), RSA_PKCS1_PADDING);
            Bytes out(256);
            std::size_t n = out.size();
            EVP_PKEY_encrypt(c.get(), out.data(), &n, secret.data(), secret.size());
            return out;
        }();
        Bytes plain(256);
        len = plain.size();
        ASSERT_EQ(IO_OK, rsa.decrypt(cipher.data(), cipher.size(), plain.data(), len));
        EXPECT_EQ(r.openAfter, ctx.keyManager.isSessionOpen());
    }
}

TEST_F(SigTest, EcdsaBothWays)
{
    load(ecKey);
    TLSEcDsa ecdsa(&ctx);
    EXPECT_EQ(CLIENT_CRT_ECDSA_SIGN, ecdsa.getClientCrtType());
    TlsPublicKey holder;
    ecPublic(holder);
    for (LvHashAlgo h : {LV_HASH_DHF_ALGO_SHA256, LV_HASH_DHF_ALGO_SHA384}) {
        SCOPED_TRACE(h);
        const Bytes digest = digestOf(h, randomBytes(50));
        // The output must hold as many bytes as the key has bits.
        Bytes sig(256);
        std::size_t len = sig.size();
        ASSERT_EQ(IO_OK, ecdsa.sign(digest.data(), digest.size(), h, sig.data(), len, error)) << error;
        sig.resize(len);
        EXPECT_TRUE(opensslVerify(ecKey, Pad::Pkcs1, h, digest, sig));
        EXPECT_EQ(IO_OK, ecdsa.verify(holder.getEc(), h, digest.data(), digest.size(), sig.data(), sig.size()));
        const Bytes theirs = opensslSign(ecKey, Pad::Pkcs1, h, digest);
        EXPECT_EQ(IO_OK, ecdsa.verify(holder.getEc(), h, digest.data(), digest.size(), theirs.data(), theirs.size()));
    }
    const Bytes digest = digestOf(LV_HASH_DHF_ALGO_SHA256, {9});
    const Bytes sig = opensslSign(ecKey, Pad::Pkcs1, LV_HASH_DHF_ALGO_SHA256, digest);
    Bytes tampered = sig;
    tampered[tampered.size() - 1] ^= 1;
    Bytes trailing = sig;
    trailing.push_back(0);
    const Bytes notDer = {1, 2, 3, 4};
    // The same value with its SEQUENCE length in long form: valid BER, not DER.
    Bytes longLength = {sig[0], 0x81};
    longLength.insert(longLength.end(), sig.begin() + 1, sig.end());
    struct Row {
        const char* what;
        LvHashAlgo hash;
        Bytes sig;
        IOStatus rc;
    } rows[] = {
        {"the signature", LV_HASH_DHF_ALGO_SHA256, sig, IO_OK},
        {"a SHA-256 digest declared as SHA-384", LV_HASH_DHF_ALGO_SHA384, sig, IO_VERIFY_FAILED},
        {"a changed s", LV_HASH_DHF_ALGO_SHA256, tampered, IO_VERIFY_FAILED},
        {"not DER", LV_HASH_DHF_ALGO_SHA256, notDer, IO_INTERNAL_ERROR},
        {"bytes after the DER", LV_HASH_DHF_ALGO_SHA256, trailing, IO_INTERNAL_ERROR},
        {"a long-form length", LV_HASH_DHF_ALGO_SHA256, longLength, IO_INTERNAL_ERROR},
        {"no signature", LV_HASH_DHF_ALGO_SHA256, {}, IO_OUT_OF_BOUNDS},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        EXPECT_EQ(r.rc, ecdsa.verify(holder.getEc(), r.hash, digest.data(), digest.size(), r.sig.data(), r.sig.size()));
    }
    // Length rules, and the RSA operations it does not have.
    Bytes out(255);
    std::size_t len = out.size();
    EXPECT_EQ(IO_OUT_OF_BOUNDS, ecdsa.sign(digest.data(), digest.size(), LV_HASH_DHF_ALGO_SHA256, out.data(), len,
                                           error));
    EXPECT_EQ("TLSEcDsa::sign. IO_INVALID_LENGTH", error);
    RSAPublicKey rsaKeyObj;
    EXPECT_EQ(IO_INTERNAL_ERROR, ecdsa.verify(rsaKeyObj, digest.data(), digest.size(), sig.data(), sig.size()));
    EXPECT_EQ(IO_INTERNAL_ERROR, ecdsa.signPss(LV_HASH_DHF_ALGO_SHA256, digest.data(), digest.size(), out.data(),
                                               len, error));
    EXPECT_EQ(IO_INTERNAL_ERROR, ecdsa.decrypt(sig.data(), sig.size(), out.data(), len));
    TLSRsa rsa(&ctx);
    EXPECT_EQ(IO_INTERNAL_ERROR,
              rsa.verify(holder.getEc(), LV_HASH_DHF_ALGO_SHA256, digest.data(), digest.size(), sig.data(), sig.size()));
}

Bytes opensslEncrypt(EVP_PKEY* k, const Bytes& plain, int padding)
{
    Ctx c(EVP_PKEY_CTX_new(k, nullptr));
    EXPECT_EQ(1, EVP_PKEY_encrypt_init(c.get()));
    EXPECT_EQ(1, EVP_PKEY_CTX_set_rsa_padding(c.get(), padding));
    std::size_t n = 0;
    EXPECT_EQ(1, EVP_PKEY_encrypt(c.get(), nullptr, &n, plain.data(), plain.size()));
    Bytes out(n);
    EXPECT_EQ(1, EVP_PKEY_encrypt(c.get(), out.data(), &n, plain.data(), plain.size()));
    out.resize(n);
    return out;
}

TEST_F(SigTest, PremasterSecretThroughRsa)
{
    load(rsaKey);
    TLSRsa rsa(&ctx);
    RSAPublicKey pub;
    rsaPublic(pub);
    for (unsigned version : {0x0301u, 0x0303u}) {
        SCOPED_TRACE(version);
        // The version is the one the caller passes (the client's offered one).
        OutputBuffer pms;
        pms.data.push_back(0x55);
        ASSERT_EQ(IO_OK, rsa.generatePreMasterSecret(VarLenInt<2>(version), pms, error)) << error;
        ASSERT_EQ(49u, pms.size());
        EXPECT_EQ(0x55, pms.data[0]);
        EXPECT_EQ(version >> 8, pms.data[1]);
        EXPECT_EQ(version & 0xFF, pms.data[2]);
        const Bytes secret(pms.data.begin() + 1, pms.data.end());

        // Encrypted for the server, it opens with libcrypto and with our key.
        LvRbgHashIso18031 rbg;
        const Bytes seed = randomBytes(48);
        rbg.init(seed.data(), static_cast<unsigned>(seed.size()));
        MemFile enc;
        ASSERT_EQ(0, pub.encryptRSAPkcsV15(secret.data(), static_cast<unsigned>(secret.size()), rbg, enc));
        const Bytes cipher(enc.pBuf, enc.pBuf + enc.len);
        Ctx c(EVP_PKEY_CTX_new(rsaKey, nullptr));
        ASSERT_EQ(1, EVP_PKEY_decrypt_init(c.get()));
        ASSERT_EQ(1, EVP_PKEY_CTX_set_rsa_padding(c.get(), RSA_PKCS1_PADDING));
        Bytes plain(256);
        std::size_t n = plain.size();
        ASSERT_EQ(1, EVP_PKEY_decrypt(c.get(), plain.data(), &n, cipher.data(), cipher.size()));
        plain.resize(n);
        EXPECT_EQ(secret, plain);

        Bytes out(256);
        std::size_t len = out.size();
        ASSERT_EQ(IO_OK, rsa.decrypt(cipher.data(), cipher.size(), out.data(), len));
        out.resize(len);
        EXPECT_EQ(secret, out);
    }
    // What libcrypto encrypts we decrypt.
    const Bytes secret = randomBytes(48);
    const Bytes cipher = opensslEncrypt(rsaKey, secret, RSA_PKCS1_PADDING);
    Bytes out(256);
    std::size_t len = out.size();
    ASSERT_EQ(IO_OK, rsa.decrypt(cipher.data(), cipher.size(), out.data(), len));
    EXPECT_EQ(secret, Bytes(out.begin(), out.begin() + static_cast<long>(len)));

    // A block whose padding is not type 2 is refused as such.
    Bytes block(256, 0x11);
    block[0] = 0;
    block[1] = 1;
    const Bytes broken = opensslEncrypt(rsaKey, block, RSA_NO_PADDING);
    // Good padding around an empty message: refused as a bad padding is.
    Bytes emptyBlock(256, 0x22);
    emptyBlock[0] = 0;
    emptyBlock[1] = 2;
    emptyBlock[255] = 0;
    const Bytes empty = opensslEncrypt(rsaKey, emptyBlock, RSA_NO_PADDING);
    struct Row {
        const char* what;
        Bytes input;
        std::size_t outLength;
        IOStatus rc;
    } rows[] = {
        {"broken padding", broken, 256, IO_VERIFY_FAILED},
        {"empty message", empty, 256, IO_VERIFY_FAILED},
        {"input longer than the key", Bytes(257, 1), 300, IO_OUT_OF_BOUNDS},
        {"output smaller than the key", cipher, 255, IO_OUT_OF_BOUNDS},
        {"no input", {}, 256, IO_OUT_OF_BOUNDS},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        Bytes o(300);
        std::size_t l = r.outLength;
        EXPECT_EQ(r.rc, rsa.decrypt(r.input.data(), r.input.size(), o.data(), l));
    }
}

}  // namespace
