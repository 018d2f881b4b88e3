// Signing and verifying SignedData: messages of the openssl command (attached,
// detached, streamed with indefinite lengths, RSA PKCS#1 v1.5, RSA-PSS, EC
// P-256 and P-384, SHA-256 to SHA-512, without signed attributes) verify
// here, read whole and streamed alike, and fail once the content or a signed
// attribute changes; what we sign (RSA, PSS and ECDSA through key interfaces
// over our own keys and over libcrypto keys, attached and detached) is
// verified by the openssl command, alone and with the certificate chain.
#include <gtest/gtest.h>

#include <openssl/evp.h>
#include <openssl/rsa.h>
#include <openssl/sha.h>

#include <algorithm>
#include <ctime>
#include <cstring>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "LvRbgHashIso18031.h"
#include "MemFile.h"
#include "asnoids.h"
#include "cms_sd_util.h"
#include "continfo/continfo.h"
#include "dsapukey.h"
#include "ecprvkey.h"
#include "essattr.h"
#include "rsaparam.h"
#include "rsaprkey.h"
#include "signeddata.h"
#include "suite_asn.h"
#include "suite_keyiface.h"
#include "suite_ossl.h"
#include "x509time.h"

using asnc::encode;
using asnc::readFrom;
using cmssd::Bytes;

namespace {

using SignedMessage = ContentInfo<SignedData>;

const LvHashAlgo H_SHA1 = LV_HASH_DHF_ALGO_SHA1;
const LvHashAlgo H_SHA256 = LV_HASH_DHF_ALGO_SHA256;
const LvHashAlgo H_SHA384 = LV_HASH_DHF_ALGO_SHA384;
const LvHashAlgo H_SHA512 = LV_HASH_DHF_ALGO_SHA512;

using suitetest::mdOf;

Bytes shaBytes(LvHashAlgo h, const Bytes& data)
{
    std::vector<unsigned char> d = cmssd::sha(mdOf(h), data);
    return Bytes(d.begin(), d.end());
}

Bytes octets(const ASNoctstr& o) { return suitetest::octets<Bytes>(o); }

using TestRbg = suitetest::SeededRbg<9, 8, 7, 6, 5, 4, 3, 2, 1, 0, 11, 12, 13, 14, 15, 16,
                                     17, 18, 19, 20, 21, 22, 23, 24, 25, 26, 27, 28, 29, 30, 31, 32>;

// ---------------------------------------------------------------------------
// Key interfaces: over our own key objects, and over libcrypto keys.

class LibraryRsaKey : public IRSAPrivateKey {
public:
    explicit LibraryRsaKey(const Bytes& pkcs1Der) { ok = readFrom(key, pkcs1Der) == static_cast<long>(pkcs1Der.size()); }
    std::vector<char> signPkcs(LvHashAlgo hash, const std::vector<char>& digest) const override
    {
        MemFile out;
        if (key.signRsaPkcs(reinterpret_cast<const unsigned char*>(digest.data()),
                            static_cast<unsigned int>(digest.size()), hash, rbg, out) != 0)
            return {};
        return std::vector<char>(out.pBuf, out.pBuf + out.len);
    }
    std::vector<char> signPss(LvHashAlgo hash, const std::vector<char>& digest, LvMgfAlgo mgf,
                              unsigned long saltLength) const override
    {
        MemFile out;
        if (key.signRsaPss(reinterpret_cast<const unsigned char*>(digest.data()),
                           static_cast<unsigned int>(digest.size()), hash, rbg, out, mgf, hash,
                           static_cast<unsigned int>(saltLength)) != 0)
            return {};
        return std::vector<char>(out.pBuf, out.pBuf + out.len);
    }
    long getKeyLength() const override { return key.keyBits(); }
    std::vector<char> decrypt(const unsigned char*, int) const override { return {}; }

    bool ok = false;
    mutable RSAPrivateKey key;
    mutable TestRbg rbg;
};

class LibraryEcKey : public IECDSAPrivateKey {
public:
    explicit LibraryEcKey(const Bytes& sec1Der) { ok = readFrom(key, sec1Der) == static_cast<long>(sec1Der.size()); }
    std::vector<char> sign(LvHashAlgo hash, const std::vector<char>& digest) const override
    {
        DSASignature sig;
        if (key.createSignature(reinterpret_cast<const unsigned char*>(digest.data()), static_cast<int>(digest.size()),
                                hash, &rbg, sig) != 1)
            return {};
        return encode(sig);
    }
    ECPrivateKey* getKey() const override { return &key; }

    bool ok = false;
    mutable ECPrivateKey key;
    mutable TestRbg rbg;
};

using suitetest::Pkey;

Pkey loadKey(const std::string& path)
{
    BIO* b = BIO_new_file(path.c_str(), "r");
    EVP_PKEY* k = b ? PEM_read_bio_PrivateKey(b, nullptr, nullptr, nullptr) : nullptr;
    BIO_free(b);
    return Pkey(k);
}

std::vector<char> evpSign(EVP_PKEY* key, LvHashAlgo hash, const std::vector<char>& digest,
                          const std::function<bool(EVP_PKEY_CTX*)>& setup)
{
    EVP_PKEY_CTX* c = EVP_PKEY_CTX_new(key, nullptr);
    std::vector<char> out;
    std::size_t n = 0;
    if (c && EVP_PKEY_sign_init(c) == 1 && EVP_PKEY_CTX_set_signature_md(c, mdOf(hash)) == 1 && setup(c) &&
        EVP_PKEY_sign(c, nullptr, &n, reinterpret_cast<const unsigned char*>(digest.data()), digest.size()) == 1) {
        out.resize(n);
        if (EVP_PKEY_sign(c, reinterpret_cast<unsigned char*>(out.data()), &n,
                          reinterpret_cast<const unsigned char*>(digest.data()), digest.size()) == 1)
            out.resize(n);
        else
            out.clear();
    }
    EVP_PKEY_CTX_free(c);
    return out;
}

class OpensslRsaKey : public IRSAPrivateKey {
public:
    explicit OpensslRsaKey(const std::string& pem) : key(loadKey(pem)) {}
    std::vector<char> signPkcs(LvHashAlgo hash, const std::vector<char>& digest) const override
    {
        return evpSign(key.get(), hash, digest,
                       [](EVP_PKEY_CTX* c) { return EVP_PKEY_CTX_set_rsa_padding(c, RSA_PKCS1_PADDING) == 1; });
    }
    std::vector<char> signPss(LvHashAlgo hash, const std::vector<char>& digest, LvMgfAlgo,
                              unsigned long saltLength) const override
    {
        return evpSign(key.get(), hash, digest, [&](EVP_PKEY_CTX* c) {
            return EVP_PKEY_CTX_set_rsa_padding(c, RSA_PKCS1_PSS_PADDING) == 1 &&
                   EVP_PKEY_CTX_set_rsa_mgf1_md(c, mdOf(hash)) == 1 &&
                   EVP_PKEY_CTX_set_rsa_pss_saltlen(c, static_cast<int>(saltLength)) == 1;
        });
    }
    long getKeyLength() const override { return EVP_PKEY_get_bits(key.get()); }
    std::vector<char> decrypt(const unsigned char*, int) const override { return {}; }

    Pkey key;
};

class OpensslEcKey : public IECDSAPrivateKey {
public:
    explicit OpensslEcKey(const std::string& pem) : key(loadKey(pem)) {}
    std::vector<char> sign(LvHashAlgo hash, const std::vector<char>& digest) const override
    {
        return evpSign(key.get(), hash, digest, [](EVP_PKEY_CTX*) { return true; });
    }
    ECPrivateKey* getKey() const override { return nullptr; }

    Pkey key;
};

// A key that answers nothing, as a failing token would.
class SilentRsaKey : public IRSAPrivateKey {
public:
    std::vector<char> signPkcs(LvHashAlgo, const std::vector<char>&) const override { return {}; }
    std::vector<char> signPss(LvHashAlgo, const std::vector<char>&, LvMgfAlgo, unsigned long) const override
    {
        return {};
    }
    long getKeyLength() const override { return 2048; }
    std::vector<char> decrypt(const unsigned char*, int) const override { return {}; }
};

// Records what the signing asked the key for.
class RecordingRsaKey : public OpensslRsaKey {
public:
    using OpensslRsaKey::OpensslRsaKey;
    std::vector<char> signPss(LvHashAlgo hash, const std::vector<char>& digest, LvMgfAlgo mgf,
                              unsigned long saltLength) const override
    {
        lastHash = hash;
        lastSalt = saltLength;
        return OpensslRsaKey::signPss(hash, digest, mgf, saltLength);
    }
    mutable LvHashAlgo lastHash = LV_HASH_DHF_ALGO_SHA1;
    mutable unsigned long lastSalt = 0;
};

// ---------------------------------------------------------------------------
// Fixtures: the signed-data tests' CA and signers, with more signers and
// messages of the openssl command.

struct SignFixtures {
    asnc::TempDir dir;
    bool ok = false;
    Bytes content;
    std::map<std::string, Bytes> msg;
    std::string f(const std::string& n) const { return dir.file(n); }
};

bool makeSignFixtures(SignFixtures& sf)
{
    cmssd::Fixtures& fx = cmssd::fixtures();
    if (!fx.ok)
        return false;
    using asnc::run;
    auto F = [&](const std::string& n) { return sf.f(n); };
    sf.content.assign(fx.content.begin(), fx.content.end());
    asnc::writeFile(F("m.bin"), fx.content);
    const std::string ca = " -CA " + fx.f("ca.pem") + " -CAkey " + fx.f("ca.key");
    // Our own signers: a P-384 key, RSA-PSS keys restricted to SHA-256 with
    // salt 32 and salt 64, and DER forms of the keys for our key objects.
    struct Ee {
        const char* name;
        const char* keygen;
    } ees[] = {
        {"ec384", "openssl genpkey -algorithm EC -pkeyopt ec_paramgen_curve:P-384"},
        {"pss32", "openssl genpkey -algorithm RSA-PSS -pkeyopt rsa_keygen_bits:2048 -pkeyopt rsa_pss_keygen_md:sha256 "
                  "-pkeyopt rsa_pss_keygen_mgf1_md:sha256 -pkeyopt rsa_pss_keygen_saltlen:32"},
        {"pss64", "openssl genpkey -algorithm RSA-PSS -pkeyopt rsa_keygen_bits:2048 -pkeyopt rsa_pss_keygen_md:sha256 "
                  "-pkeyopt rsa_pss_keygen_mgf1_md:sha256 -pkeyopt rsa_pss_keygen_saltlen:64"},
    };
    int serial = 40;
    for (const Ee& e : ees) {
        std::string n = e.name;
        if (!run(std::string(e.keygen) + " -out " + F(n + ".key")) ||
            !run("openssl req -new -key " + F(n + ".key") + " -subj /O=Test/CN=signer-" + n + " -out " +
                 F(n + ".csr")) ||
            !run("openssl x509 -req -in " + F(n + ".csr") + ca + " -set_serial " + std::to_string(serial++) +
                 " -days 30 -sha256 -extfile " + fx.f("ext.cnf") + " -extensions ee -out " + F(n + ".pem")))
            return false;
    }
    if (!run("cp " + fx.f("rsa.key") + " " + F("rsa.key") + " && cp " + fx.f("rsa.pem") + " " + F("rsa.pem") +
             " && cp " + fx.f("ec.key") + " " + F("ec.key") + " && cp " + fx.f("ec.pem") + " " + F("ec.pem") +
             " && cp " + fx.f("ca.pem") + " " + F("ca.pem")) ||
        !run("openssl rsa -in " + F("rsa.key") + " -traditional -outform DER -out " + F("rsa.der")) ||
        !run("openssl ec -in " + F("ec.key") + " -outform DER -out " + F("ec.der")) ||
        !run("openssl ec -in " + F("ec384.key") + " -outform DER -out " + F("ec384.der")))
        return false;

    auto signer = [&](const std::string& n) { return " -signer " + F(n + ".pem") + " -inkey " + F(n + ".key"); };
    struct Msg {
        const char* name;
        std::string args;
    } msgs[] = {
        {"rsa-sha256", "-nodetach -md sha256" + signer("rsa")},
        {"rsa-sha512", "-nodetach -md sha512" + signer("rsa")},
        {"rsa-sha384-detached", "-md sha384" + signer("rsa")},
        {"rsa-stream", "-stream -nodetach -md sha256" + signer("rsa")},
        {"pss-sha256", "-nodetach -md sha256" + signer("rsa") + " -keyopt rsa_padding_mode:pss"},
        {"pss-sha384-salt20",
         "-nodetach -md sha384" + signer("rsa") + " -keyopt rsa_padding_mode:pss -keyopt rsa_pss_saltlen:20"},
        {"ec256-sha256", "-nodetach -md sha256" + signer("ec")},
        {"ec384-sha384", "-nodetach -md sha384" + signer("ec384")},
        {"ec384-sha512-stream", "-stream -nodetach -md sha512" + signer("ec384")},
        {"rsa-noattr", "-nodetach -noattr -md sha256" + signer("rsa")},
        {"ec-noattr", "-nodetach -noattr -md sha384" + signer("ec384")},
    };
    for (const Msg& m : msgs) {
        std::string out = F(std::string(m.name) + ".der");
        if (!run("openssl cms -sign -binary -in " + F("m.bin") + " -outform DER -out " + out + " " + m.args))
            return false;
        sf.msg[m.name] = asnc::readFile(out);
    }
    return true;
}

SignFixtures& signFixtures()
{
    static SignFixtures sf;
    static bool made = (sf.ok = makeSignFixtures(sf), true);
    (void)made;
    return sf;
}

bool readCert(SignedCertificate& c, const std::string& pemPath)
{
    X509* x = cmssd::loadCert(pemPath);
    if (x == nullptr)
        return false;
    Bytes der = cmssd::derOfCert(x);
    X509_free(x);
    return readFrom(c, der) == static_cast<long>(der.size());
}

// The certificate's EC key with its curve domain.
bool ecKeyOf(SignedCertificate& c, ECPublicKey& key)
{
    ECDomainParameters params(0x30);
    return c.tbsCertificate.subjectPublicKeyInfo.getEC(key, &params) && key.setKeyDomain(params);
}

void attachContent(SignedData& sd, const Bytes& content)
{
    sd.encapContentInfo.contentPresent = 1;
    ASSERT_EQ(sd.encapContentInfo.content.inner.build(content.data(), content.size()), 1);
}

// ---------------------------------------------------------------------------
// openssl messages verify here

struct OpensslCase {
    const char* name;
    const char* cert;
    bool attached;
    LvHashAlgo hash;
    bool signedAttrs;
};

const OpensslCase kOpensslCases[] = {
    {"rsa-sha256", "rsa", true, H_SHA256, true},
    {"rsa-sha512", "rsa", true, H_SHA512, true},
    {"rsa-sha384-detached", "rsa", false, H_SHA384, true},
    {"rsa-stream", "rsa", true, H_SHA256, true},
    {"pss-sha256", "rsa", true, H_SHA256, true},
    {"pss-sha384-salt20", "rsa", true, H_SHA384, true},
    {"ec256-sha256", "ec", true, H_SHA256, true},
    {"ec384-sha384", "ec384", true, H_SHA384, true},
    {"ec384-sha512-stream", "ec384", true, H_SHA512, true},
    {"rsa-noattr", "rsa", true, H_SHA256, false},
    {"ec-noattr", "ec384", true, H_SHA384, false},
};

// Verifies with the certificate (and the EC key for EC signers): the result
// and the message digest handed back.
int verifyBoth(SignedData& sd, SignedCertificate& cert, std::string& md)
{
    const int r = sd.verify(&cert, md);
    if (cert.tbsCertificate.subjectPublicKeyInfo.isEcKey()) {
        ECPublicKey key;
        EXPECT_TRUE(ecKeyOf(cert, key));
        std::string md2;
        EXPECT_EQ(sd.verify(&key, md2), r);
        if (r == 1) {
            EXPECT_EQ(md2, md);
        }
    }
    return r;
}

TEST(CmsSign, OpensslMessagesVerifyWholeAndStreamed)
{
    SignFixtures& sf = signFixtures();
    ASSERT_TRUE(sf.ok);
    unsigned seed = 7;
    for (const OpensslCase& c : kOpensslCases) {
        SCOPED_TRACE(c.name);
        const Bytes& der = sf.msg[c.name];
        SignedCertificate cert;
        ASSERT_TRUE(readCert(cert, sf.f(std::string(c.cert) + ".pem")));
        const Bytes digest = shaBytes(c.hash, sf.content);

        std::vector<std::unique_ptr<SignedMessage>> reads;
        reads.emplace_back(new SignedMessage());
        ASSERT_EQ(readFrom(*reads.back(), der), static_cast<long>(der.size()));
        for (const auto& table : cmssd::chunkTables(seed++)) {
            reads.emplace_back(new SignedMessage());
            MemFile out;
            ASSERT_EQ(cmssd::streamChunks(*reads.back(), der, table, out), static_cast<long>(der.size()));
        }
        for (std::size_t i = 0; i < reads.size(); ++i) {
            SCOPED_TRACE(i == 0 ? "whole" : "streamed, table " + std::to_string(i));
            SignedData& sd = reads[i]->content.inner;
            std::string md;
            if (!c.attached) {
                EXPECT_EQ(verifyBoth(sd, cert, md), -5);
                EXPECT_EQ(Bytes(md.begin(), md.end()), digest);
                attachContent(sd, sf.content);
            }
            md.clear();
            EXPECT_EQ(verifyBoth(sd, cert, md), 1);
            EXPECT_EQ(Bytes(md.begin(), md.end()), digest);

            // Changed content: the message digest no longer matches, or
            // without signed attributes the signature no longer verifies.
            Bytes changed = sf.content;
            changed[changed.size() / 2] ^= 0x01;
            attachContent(sd, changed);
            EXPECT_EQ(verifyBoth(sd, cert, md), c.signedAttrs ? -6 : 0);
        }
    }
}

// A streamed read that moves the content out to its output leaves the content
// marked present with no octets held: verifying then fails as for absent
// content, with and without signed attributes, and raises nothing.
TEST(CmsSign, ContentStreamedOutDoesNotVerify)
{
    SignFixtures& sf = signFixtures();
    ASSERT_TRUE(sf.ok);
    for (const OpensslCase& c : kOpensslCases) {
        if (!c.attached)
            continue;
        SCOPED_TRACE(c.name);
        const Bytes& der = sf.msg[c.name];
        SignedCertificate cert;
        ASSERT_TRUE(readCert(cert, sf.f(std::string(c.cert) + ".pem")));
        for (const std::vector<std::size_t>& table : {std::vector<std::size_t>{64}, std::vector<std::size_t>{1, 4096}}) {
            SignedMessage m;
            ASSERT_EQ(m.content.inner.encapContentInfo.content.inner.setMoveBodyToOut(true, -1), 1);
            MemFile out;
            ASSERT_EQ(cmssd::streamChunks(m, der, table, out), static_cast<long>(der.size()));
            SignedData& sd = m.content.inner;
            ASSERT_EQ(sd.encapContentInfo.contentPresent, 1);
            ASSERT_EQ(sd.encapContentInfo.content.inner.getMemory(), nullptr);
            ASSERT_GT(sd.encapContentInfo.content.inner.getContentsLength(), 0);
            // The content did pass to the output.
            EXPECT_EQ(Bytes(out.pBuf, out.pBuf + out.len), sf.content);
            std::string md;
            EXPECT_EQ(verifyBoth(sd, cert, md), -5);
        }
    }
}

// OpenSSL names the key algorithm as the signature algorithm of an RSA
// signer; the digest algorithm then gives the hash.
TEST(CmsSign, RsaEncryptionSignerTakesItsDigestAlgorithm)
{
    SignFixtures& sf = signFixtures();
    ASSERT_TRUE(sf.ok);
    SignedMessage m;
    const Bytes& der = sf.msg["rsa-sha512"];
    ASSERT_EQ(readFrom(m, der), static_cast<long>(der.size()));
    SignerInfo* si = m.content.inner.signerInfos.GetAt(m.content.inner.signerInfos.GetHeadPosition());
    ASSERT_TRUE(si->signatureAlgorithm.algorithm == OID_rsaEncryption);
    SignedCertificate cert;
    ASSERT_TRUE(readCert(cert, sf.f("rsa.pem")));
    std::string md;
    EXPECT_EQ(m.content.inner.verify(&cert, md), 1);
    // Another digest algorithm: the signature was made over another hash.
    ASSERT_TRUE(si->digestAlgorithm.buildDigestAlgoId(H_SHA256));
    EXPECT_EQ(m.content.inner.verify(&cert, md), 0);
}

// A signer certificate whose RSA key is too short for the DigestInfo (the
// crypto library refuses the encoding): the signer does not verify, with and
// without signed attributes, and nothing is raised.
TEST(CmsSign, SignerKeyTooShortForTheDigestDoesNotVerify)
{
    SignFixtures& sf = signFixtures();
    ASSERT_TRUE(sf.ok);
    // RSAPublicKey { n = 0x01000209, e = 23 } and a signature as long as n.
    const Bytes shortKey = {0x30, 0x09, 0x02, 0x04, 0x01, 0x00, 0x02, 0x09, 0x02, 0x01, 0x17};
    RSAPublicKey key;
    ASSERT_EQ(readFrom(key, shortKey), static_cast<long>(shortKey.size()));
    // Only the certificate's key takes part in the verification.
    SignedCertificate cert;
    ASSERT_TRUE(cert.tbsCertificate.subjectPublicKeyInfo.buildRSA(key));
    for (const char* name : {"rsa-sha256", "rsa-noattr"}) {
        SCOPED_TRACE(name);
        SignedMessage m;
        const Bytes& der = sf.msg[name];
        ASSERT_EQ(readFrom(m, der), static_cast<long>(der.size()));
        SignerInfo* si = m.content.inner.signerInfos.GetAt(m.content.inner.signerInfos.GetHeadPosition());
        ASSERT_GT(si->signature.build("\x00\x5A\x5A\x5A", 4), 0);
        std::string md;
        int r = 1;
        EXPECT_NO_THROW(r = m.content.inner.verify(&cert, md));
        EXPECT_EQ(r, 0);
    }
}

// A changed signed attribute breaks the signature: a new signing time, or a
// message digest changed in the encoding (which fails the signature, not the
// content check).
TEST(CmsSign, ChangedSignedAttributesFail)
{
    SignFixtures& sf = signFixtures();
    ASSERT_TRUE(sf.ok);
    for (const char* name : {"rsa-sha256", "pss-sha256", "ec384-sha384", "rsa-stream"}) {
        SCOPED_TRACE(name);
        const OpensslCase* c = std::find_if(std::begin(kOpensslCases), std::end(kOpensslCases),
                                            [&](const OpensslCase& k) { return std::strcmp(k.name, name) == 0; });
        SignedCertificate cert;
        ASSERT_TRUE(readCert(cert, sf.f(std::string(c->cert) + ".pem")));
        const Bytes& der = sf.msg[name];
        std::string md;
        {
            SignedMessage m;
            ASSERT_EQ(readFrom(m, der), static_cast<long>(der.size()));
            SignerInfo* si = m.content.inner.signerInfos.GetAt(m.content.inner.signerInfos.GetHeadPosition());
            X509time t(TAG_UTCT_TIME);
            t.build(2000, 1, 2, 3, 4, 5, 0, true);
            ASSERT_TRUE(addAttribute(si->signedAttrs, OID_PKCS9_signingTime, t, true));
            EXPECT_EQ(verifyBoth(m.content.inner, cert, md), 0);
        }
        {
            Bytes tampered = der;
            const Bytes d = shaBytes(c->hash, sf.content);
            auto at = std::search(tampered.begin(), tampered.end(), d.begin(), d.end());
            ASSERT_NE(at, tampered.end());
            at[3] ^= 0x40;
            SignedMessage m;
            ASSERT_EQ(readFrom(m, tampered), static_cast<long>(tampered.size()));
            EXPECT_EQ(verifyBoth(m.content.inner, cert, md), 0);
        }
    }
}

// ---------------------------------------------------------------------------
// What we sign, openssl verifies

enum class KeyKind { LibraryRsa, OpensslRsa, LibraryEc, OpensslEc };
enum class Form { Pkcs, Pss, ECDsa };

struct SignCase {
    const char* name;
    Form form;
    KeyKind key;
    const char* cert;  // signer certificate and key file stem
    LvHashAlgo hash;
    bool attached;
};

std::unique_ptr<IRSAPrivateKey> rsaKey(KeyKind k, const SignFixtures& sf, const std::string& stem)
{
    if (k == KeyKind::LibraryRsa) {
        std::unique_ptr<LibraryRsaKey> key(new LibraryRsaKey(asnc::readFile(sf.f(stem + ".der"))));
        EXPECT_TRUE(key->ok);
        return key;
    }
    return std::unique_ptr<IRSAPrivateKey>(new OpensslRsaKey(sf.f(stem + ".key")));
}

std::unique_ptr<IECDSAPrivateKey> ecKey(KeyKind k, const SignFixtures& sf, const std::string& stem)
{
    if (k == KeyKind::LibraryEc) {
        std::unique_ptr<LibraryEcKey> key(new LibraryEcKey(asnc::readFile(sf.f(stem + ".der"))));
        EXPECT_TRUE(key->ok);
        return key;
    }
    return std::unique_ptr<IECDSAPrivateKey>(new OpensslEcKey(sf.f(stem + ".key")));
}

// A fresh message around `content` (null: detached).
void startMessage(SignedMessage& m, const Bytes* content)
{
    m.contentType = OID_PKCS7_SIGNED_DATA;
    m.contentPresent = 1;
    SignedData& sd = m.content.inner;
    sd.version = 1ULL;
    sd.encapContentInfo.contentType = OID_PKCS7_DATA;
    if (content != nullptr) {
        sd.encapContentInfo.contentPresent = 1;
        sd.encapContentInfo.content.inner.build(content->data(), content->size());
    }
}

// The caller's messageDigest attribute of a detached signature.
void digestAttribute(ASNsetList<Attribute>& attrs, const Bytes& digest)
{
    ASNoctstr v;
    v.build(digest.data(), digest.size());
    addAttribute(attrs, OID_PKCS9_MESSAGE_DIGEST, v, true);
}

void signOne(SignedData& sd, const SignCase& c, const SignFixtures& sf, const SignedCertificate& cert,
             ASNsetList<Attribute>* signedAttrs)
{
    switch (c.form) {
    case Form::Pkcs:
        sd.signPkcs(*rsaKey(c.key, sf, c.cert), c.hash, cert, signedAttrs, nullptr);
        break;
    case Form::Pss:
        sd.signPss(*rsaKey(c.key, sf, c.cert), c.hash, cert, LV_MGF_ALGO_MGF1, signedAttrs, nullptr);
        break;
    case Form::ECDsa:
        sd.signECDsa(*ecKey(c.key, sf, c.cert), c.hash, cert, signedAttrs, nullptr);
        break;
    }
}

bool opensslVerifies(const SignFixtures& sf, const Bytes& der, bool attached, const std::string& extra = "")
{
    asnc::TempDir d;
    std::ofstream(d.file("s.der"), std::ios::binary).write(der.data(), static_cast<std::streamsize>(der.size()));
    const std::string content = attached ? "" : " -content " + sf.f("m.bin");
    const std::string base = "openssl cms -verify -binary -inform DER -in " + d.file("s.der") + content + extra;
    if (!asnc::run(base + " -noverify -out " + d.file("o1.bin")) ||
        !asnc::run(base + " -CAfile " + sf.f("ca.pem") + " -purpose any -out " + d.file("o2.bin")))
        return false;
    const Bytes want(sf.content.begin(), sf.content.end());
    return asnc::readFile(d.file("o1.bin")) == want && asnc::readFile(d.file("o2.bin")) == want;
}

TEST(CmsSign, WhatWeSignOpensslVerifies)
{
    SignFixtures& sf = signFixtures();
    ASSERT_TRUE(sf.ok);
    const SignCase cases[] = {
        {"pkcs library sha256", Form::Pkcs, KeyKind::LibraryRsa, "rsa", H_SHA256, true},
        {"pkcs library sha1 detached", Form::Pkcs, KeyKind::LibraryRsa, "rsa", H_SHA1, false},
        {"pkcs interface sha512", Form::Pkcs, KeyKind::OpensslRsa, "rsa", H_SHA512, true},
        {"pss library sha256", Form::Pss, KeyKind::LibraryRsa, "rsa", H_SHA256, true},
        {"pss interface sha384 detached", Form::Pss, KeyKind::OpensslRsa, "rsa", H_SHA384, false},
        {"pss restricted key salt 32", Form::Pss, KeyKind::OpensslRsa, "pss32", H_SHA256, true},
        {"pss restricted key salt 64", Form::Pss, KeyKind::OpensslRsa, "pss64", H_SHA256, true},
        {"ecdsa library p256 sha256", Form::ECDsa, KeyKind::LibraryEc, "ec", H_SHA256, true},
        {"ecdsa library p384 sha384 detached", Form::ECDsa, KeyKind::LibraryEc, "ec384", H_SHA384, false},
        {"ecdsa interface p384 sha512", Form::ECDsa, KeyKind::OpensslEc, "ec384", H_SHA512, true},
    };
    for (const SignCase& c : cases) {
        SCOPED_TRACE(c.name);
        SignedCertificate cert;
        ASSERT_TRUE(readCert(cert, sf.f(std::string(c.cert) + ".pem")));
        SignedMessage m;
        startMessage(m, c.attached ? &sf.content : nullptr);
        SignedData& sd = m.content.inner;
        ASNsetList<Attribute> attrs(0xA0);
        digestAttribute(attrs, shaBytes(c.hash, sf.content));
        signOne(sd, c, sf, cert, c.attached ? nullptr : &attrs);
        const Bytes der = encode(m);
        EXPECT_TRUE(opensslVerifies(sf, der, c.attached));

        // And here, after reading it back.
        SignedMessage back;
        ASSERT_EQ(readFrom(back, der), static_cast<long>(der.size()));
        if (!c.attached)
            attachContent(back.content.inner, sf.content);
        std::string md;
        EXPECT_EQ(verifyBoth(back.content.inner, cert, md), 1);
    }
}

// The signed attributes of a new signer: content type, message digest, ESS
// signing certificate and signing time, in DER order; SHA-1 takes the first
// signing-certificate form with a 20-octet hash.
TEST(CmsSign, SignedAttributesOfANewSigner)
{
    SignFixtures& sf = signFixtures();
    ASSERT_TRUE(sf.ok);
    SignedCertificate cert;
    ASSERT_TRUE(readCert(cert, sf.f("rsa.pem")));
    const Bytes certDer = encode(cert);
    OpensslRsaKey key(sf.f("rsa.key"));
    for (LvHashAlgo h : {H_SHA256, H_SHA1}) {
        SCOPED_TRACE(h == H_SHA1 ? "sha1" : "sha256");
        SignedMessage m;
        startMessage(m, &sf.content);
        SignedData& sd = m.content.inner;
        const long before = static_cast<long>(std::time(nullptr));
        sd.signPkcs(key, h, cert, nullptr, nullptr);
        ASSERT_EQ(sd.signerInfos.GetCount(), 1);
        SignerInfo* si = sd.signerInfos.GetAt(sd.signerInfos.GetHeadPosition());
        EXPECT_TRUE(si->version == 1);
        EXPECT_EQ(si->sidIsKeyId, 0);
        EXPECT_EQ(encode(si->issuerAndSerialNumber.issuer), encode(cert.tbsCertificate.issuer));
        EXPECT_EQ(si->signedAttrs.GetCount(), 4);

        // Written in DER order: each attribute's encoding not above the next.
        std::vector<Bytes> encs;
        for (__ListPosition* p = si->signedAttrs.GetHeadPosition(); p != nullptr;)
            encs.push_back(encode(*si->signedAttrs.GetNext(p)));
        EXPECT_TRUE(std::is_sorted(encs.begin(), encs.end(), [](const Bytes& a, const Bytes& b) {
            return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(),
                                                [](char x, char y) { return static_cast<unsigned char>(x) <
                                                                            static_cast<unsigned char>(y); });
        }));

        ASNobjectId ct;
        ASSERT_TRUE(getAttribute(si->signedAttrs, OID_PKCS9_CONTENT_TYPE, ct, 0));
        EXPECT_TRUE(ct == OID_PKCS7_DATA);
        ASNoctstr md;
        ASSERT_TRUE(getAttribute(si->signedAttrs, OID_PKCS9_MESSAGE_DIGEST, md, 0));
        EXPECT_EQ(octets(md), shaBytes(h, sf.content));
        X509time st;
        ASSERT_TRUE(getAttribute(si->signedAttrs, OID_PKCS9_signingTime, st, 0));
        EXPECT_EQ(st.getType(), 0);
        EXPECT_GE(st.exportTime(true), before - 5);
        EXPECT_LE(st.exportTime(true), before + 600);

        if (h == H_SHA256) {
            EXPECT_EQ(findAttribute(si->signedAttrs, OID_PKCS9_signingCertificate), nullptr);
            SigningCertificateV2 sc;
            ASSERT_TRUE(getAttribute(si->signedAttrs, OID_PKCS9_signingCertificateV2, sc, 0));
            ASSERT_EQ(sc.certs.GetCount(), 1);
            ESSCertIDV2* id = sc.certs.GetAt(sc.certs.GetHeadPosition());
            EXPECT_TRUE(id->hashAlgorithm.algorithm == OID_SHA256);
            EXPECT_FALSE(id->hashAlgorithm.parametersPresent);
            EXPECT_EQ(octets(id->certHash), shaBytes(H_SHA256, certDer));
            ASSERT_TRUE(id->issuerSerialPresent);
            EXPECT_EQ(encode(id->issuerSerial.serial), encode(cert.tbsCertificate.serialNumber));
            ASSERT_EQ(id->issuerSerial.issuer.GetCount(), 1);
            EXPECT_EQ(id->issuerSerial.issuer.GetAt(id->issuerSerial.issuer.GetHeadPosition())->getChosenType(),
                      static_cast<int>(GeneralName::directoryName));
        } else {
            EXPECT_EQ(findAttribute(si->signedAttrs, OID_PKCS9_signingCertificateV2), nullptr);
            SigningCertificate sc;
            ASSERT_TRUE(getAttribute(si->signedAttrs, OID_PKCS9_signingCertificate, sc, 0));
            ASSERT_EQ(sc.certs.GetCount(), 1);
            ESSCertID* id = sc.certs.GetAt(sc.certs.GetHeadPosition());
            EXPECT_EQ(octets(id->certHash), shaBytes(H_SHA1, certDer));
            EXPECT_TRUE(id->issuerSerialPresent);
        }
        // The signature covers these attributes (libcrypto as the judge).
        cmssd::CmsPtr cms = cmssd::parseCms(encode(m));
        ASSERT_TRUE(cms);
        EXPECT_EQ(CMS_verify(cms.get(), nullptr, nullptr, nullptr, nullptr, CMS_NO_SIGNER_CERT_VERIFY | CMS_BINARY),
                  1);
    }
}

// Attributes the caller gives: a messageDigest is replaced by the content's,
// a signing time and a content type are kept, a signing certificate
// suppresses ours and the signing time; no type appears twice.
TEST(CmsSign, CallerAttributesAreKeptOrReplacedNeverDoubled)
{
    SignFixtures& sf = signFixtures();
    ASSERT_TRUE(sf.ok);
    SignedCertificate cert;
    ASSERT_TRUE(readCert(cert, sf.f("rsa.pem")));
    OpensslRsaKey key(sf.f("rsa.key"));
    auto countOf = [](const SignerInfo* si, const ASNobjectId& type) {
        int n = 0;
        for (__ListPosition* p = si->signedAttrs.GetHeadPosition(); p != nullptr;)
            n += si->signedAttrs.GetNext(p)->attrType == type ? 1 : 0;
        return n;
    };

    {
        SCOPED_TRACE("stale message digest, own signing time and content type");
        ASNsetList<Attribute> attrs(0xA0);
        digestAttribute(attrs, Bytes(32, '\x11'));
        X509time t(TAG_UTCT_TIME);
        t.build(2020, 5, 6, 7, 8, 9, 0, true);
        ASSERT_TRUE(addAttribute(attrs, OID_PKCS9_signingTime, t, true));
        ASSERT_TRUE(addAttribute(attrs, OID_PKCS9_CONTENT_TYPE, OID_PKCS7_DATA, true));
        SignedMessage m;
        startMessage(m, &sf.content);
        m.content.inner.signPkcs(key, H_SHA256, cert, &attrs, nullptr);
        SignerInfo* si = m.content.inner.signerInfos.GetAt(m.content.inner.signerInfos.GetHeadPosition());
        for (const ASNobjectId* type : {&OID_PKCS9_MESSAGE_DIGEST, &OID_PKCS9_signingTime, &OID_PKCS9_CONTENT_TYPE,
                                        &OID_PKCS9_signingCertificateV2})
            EXPECT_EQ(countOf(si, *type), 1);
        ASNoctstr md;
        ASSERT_TRUE(getAttribute(si->signedAttrs, OID_PKCS9_MESSAGE_DIGEST, md, 0));
        EXPECT_EQ(octets(md), shaBytes(H_SHA256, sf.content));
        X509time st;
        ASSERT_TRUE(getAttribute(si->signedAttrs, OID_PKCS9_signingTime, st, 0));
        EXPECT_EQ(st.year, 2020);
        EXPECT_TRUE(opensslVerifies(sf, encode(m), true));
    }
    {
        SCOPED_TRACE("caller's signing certificate");
        ASNsetList<Attribute> attrs(0xA0);
        SigningCertificateV2 sc;
        ESSCertIDV2* id = asnAddNewElement<ESSCertIDV2>(sc.certs);
        ASSERT_TRUE(id->hashAlgorithm.build(OID_SHA256, nullptr));
        const Bytes h = shaBytes(H_SHA256, encode(cert));
        ASSERT_EQ(id->certHash.build(h.data(), h.size()), 1);
        ASSERT_TRUE(addAttribute(attrs, OID_PKCS9_signingCertificateV2, sc, true));
        SignedMessage m;
        startMessage(m, &sf.content);
        m.content.inner.signPkcs(key, H_SHA256, cert, &attrs, nullptr);
        SignerInfo* si = m.content.inner.signerInfos.GetAt(m.content.inner.signerInfos.GetHeadPosition());
        EXPECT_EQ(countOf(si, OID_PKCS9_signingCertificateV2), 1);
        EXPECT_EQ(countOf(si, OID_PKCS9_signingTime), 0);
        EXPECT_EQ(si->signedAttrs.GetCount(), 3);
        SigningCertificateV2 back;
        ASSERT_TRUE(getAttribute(si->signedAttrs, OID_PKCS9_signingCertificateV2, back, 0));
        EXPECT_FALSE(back.certs.GetAt(back.certs.GetHeadPosition())->issuerSerialPresent);
        EXPECT_TRUE(opensslVerifies(sf, encode(m), true));
    }
}

TEST(CmsSign, DetachedWithoutMessageDigestIsRefused)
{
    SignFixtures& sf = signFixtures();
    ASSERT_TRUE(sf.ok);
    SignedCertificate cert;
    ASSERT_TRUE(readCert(cert, sf.f("rsa.pem")));
    OpensslRsaKey key(sf.f("rsa.key"));
    SignedMessage m;
    startMessage(m, nullptr);
    try {
        m.content.inner.signPkcs(key, H_SHA256, cert, nullptr, nullptr);
        FAIL() << "no error";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "SignedData::newSignerInfo brak skrotu");
    }
    // The digest algorithm stays, the signer does not.
    EXPECT_EQ(m.content.inner.digestAlgorithms.GetCount(), 1);
    EXPECT_EQ(m.content.inner.signerInfos.GetCount(), 0);
}

TEST(CmsSign, SigningErrors)
{
    SignFixtures& sf = signFixtures();
    ASSERT_TRUE(sf.ok);
    SignedCertificate rsa, ec;
    ASSERT_TRUE(readCert(rsa, sf.f("rsa.pem")));
    ASSERT_TRUE(readCert(ec, sf.f("ec.pem")));
    OpensslRsaKey rsaKey(sf.f("rsa.key"));
    OpensslEcKey ecKey(sf.f("ec.key"));
    SilentRsaKey silent;
    struct Case {
        const char* name;
        std::function<void(SignedData&)> op;
        const char* text;
        bool certificateStays;
    } cases[] = {
        {"pkcs with RIPEMD-128",
         [&](SignedData& sd) { sd.signPkcs(rsaKey, LV_HASH_DHF_ALGO_RIPEMD128, rsa, nullptr, nullptr); },
         "SignedData::attrForPkcs Funkcja skrótu niewspierana z używanym algorytmem klucza prywatnego", false},
        {"ecdsa with MD5", [&](SignedData& sd) { sd.signECDsa(ecKey, LV_HASH_DHF_ALGO_MD5, ec, nullptr, nullptr); },
         "SignedData::attrForECDsa Funkcja skrótu niewspierana z używanym algorytmem klucza prywatnego", false},
        {"pss with RIPEMD-128",
         [&](SignedData& sd) { sd.signPss(rsaKey, LV_HASH_DHF_ALGO_RIPEMD128, rsa, LV_MGF_ALGO_MGF1, nullptr, nullptr); },
         "SignedData::attrForPss Funkcja skrótu niewspierana z używanym algorytmem klucza prywatnego", false},
        {"key without answer", [&](SignedData& sd) { sd.signPkcs(silent, H_SHA256, rsa, nullptr, nullptr); },
         "SignedData::createSignaturePkcs Zle zbudowany encyrptedDigest", true},
        {"pss key without answer",
         [&](SignedData& sd) { sd.signPss(silent, H_SHA256, rsa, LV_MGF_ALGO_MGF1, nullptr, nullptr); },
         "SignedData::createSignaturePss zle zbudowany encryptedDigest", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SignedMessage m;
        startMessage(m, &sf.content);
        try {
            c.op(m.content.inner);
            ADD_FAILURE() << "no error";
        } catch (const std::runtime_error& e) {
            EXPECT_STREQ(e.what(), c.text);
        }
        EXPECT_EQ(m.content.inner.signerInfos.GetCount(), 0);
        EXPECT_EQ(m.content.inner.certificatesPresent, c.certificateStays);
        EXPECT_EQ(m.content.inner.certificates.GetCount(), c.certificateStays ? 1 : 0);
    }
}

// A restricted key whose parameters say trailer field 2: refused before
// anything is signed.
TEST(CmsSign, UnusablePssParametersOfTheCertificate)
{
    SignFixtures& sf = signFixtures();
    ASSERT_TRUE(sf.ok);
    X509* x = cmssd::loadCert(sf.f("pss32.pem"));
    ASSERT_NE(x, nullptr);
    Bytes der = cmssd::derOfCert(x);
    X509_free(x);
    const Bytes salt32 = {'\xA2', 3, 2, 1, 32};
    auto at = std::search(der.begin(), der.end(), salt32.begin(), salt32.end());
    ASSERT_NE(at, der.end());
    const Bytes trailer2 = {'\xA3', 3, 2, 1, 2};
    std::copy(trailer2.begin(), trailer2.end(), at);
    SignedCertificate cert;
    ASSERT_EQ(readFrom(cert, der), static_cast<long>(der.size()));
    OpensslRsaKey key(sf.f("pss32.key"));
    SignedMessage m;
    startMessage(m, &sf.content);
    try {
        m.content.inner.signPss(key, H_SHA256, cert, LV_MGF_ALGO_MGF1, nullptr, nullptr);
        ADD_FAILURE() << "no error";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "SignedData::signPss Niepoprawne parametry podpisu RSA-PSS w certyfikacie użytkownika");
    }
    EXPECT_EQ(m.content.inner.digestAlgorithms.GetCount(), 0);
    SignerInfo si;
    try {
        m.content.inner.attrForPss(&si, H_SHA256, &cert, LV_MGF_ALGO_MGF1);
        ADD_FAILURE() << "no error";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(),
                     "SignedData::attrForPss Niepoprawne parametry podpisu RSA-PSS w certyfikacie użytkownika");
    }
}

TEST(CmsSign, TwoSignersShareOneDigestAlgorithm)
{
    SignFixtures& sf = signFixtures();
    ASSERT_TRUE(sf.ok);
    SignedCertificate rsa, ec;
    ASSERT_TRUE(readCert(rsa, sf.f("rsa.pem")));
    ASSERT_TRUE(readCert(ec, sf.f("ec.pem")));
    OpensslRsaKey rsaKey(sf.f("rsa.key"));
    LibraryEcKey ecKey(asnc::readFile(sf.f("ec.der")));
    ASSERT_TRUE(ecKey.ok);
    SignedMessage m;
    startMessage(m, &sf.content);
    SignedData& sd = m.content.inner;
    sd.signPkcs(rsaKey, H_SHA256, rsa, nullptr, nullptr);
    sd.signPkcs(rsaKey, H_SHA256, rsa, nullptr, nullptr);
    sd.signECDsa(ecKey, H_SHA256, ec, nullptr, nullptr);
    EXPECT_EQ(sd.digestAlgorithms.GetCount(), 1);
    EXPECT_EQ(sd.certificates.GetCount(), 3);
    EXPECT_EQ(sd.signerInfos.GetCount(), 3);
    sd.signPkcs(rsaKey, H_SHA384, rsa, nullptr, nullptr);
    EXPECT_EQ(sd.digestAlgorithms.GetCount(), 2);
    const Bytes der = encode(m);
    EXPECT_TRUE(opensslVerifies(sf, der, true));
    SignedMessage back;
    ASSERT_EQ(readFrom(back, der), static_cast<long>(der.size()));
    std::string md;
    EXPECT_EQ(back.content.inner.verify(&rsa, md), 1);
    EXPECT_EQ(back.content.inner.verify(&ec, md), 1);

    // A signer without message digest ahead of valid ones ends the search.
    SignerInfo* first = back.content.inner.signerInfos.GetAt(back.content.inner.signerInfos.GetHeadPosition());
    ASSERT_TRUE(removeAttribute(first->signedAttrs, OID_PKCS9_MESSAGE_DIGEST));
    EXPECT_EQ(back.content.inner.verify(&rsa, md), 0);
}

TEST(CmsSign, SubjectKeyIdentifierSigner)
{
    SignFixtures& sf = signFixtures();
    ASSERT_TRUE(sf.ok);
    SignedCertificate ec;
    ASSERT_TRUE(readCert(ec, sf.f("ec384.pem")));
    LibraryEcKey key(asnc::readFile(sf.f("ec384.der")));
    ASSERT_TRUE(key.ok);
    // The key identifier openssl computes for the certificate.
    X509* x = cmssd::loadCert(sf.f("ec384.pem"));
    ASSERT_NE(x, nullptr);
    const ASN1_OCTET_STRING* kid = X509_get0_subject_key_id(x);
    ASSERT_NE(kid, nullptr);
    ASNoctstr keyId;
    ASSERT_EQ(keyId.build(reinterpret_cast<const char*>(kid->data), static_cast<unsigned long>(kid->length)), 1);
    const int kidLength = kid->length;
    X509_free(x);

    SignedMessage m;
    startMessage(m, &sf.content);
    SignedData& sd = m.content.inner;
    sd.signPkcs(key, H_SHA384, keyId, nullptr, nullptr);
    EXPECT_FALSE(sd.certificatesPresent);
    SignerInfo* si = sd.signerInfos.GetAt(sd.signerInfos.GetHeadPosition());
    EXPECT_TRUE(si->version == 3);
    EXPECT_EQ(si->sidIsKeyId, 1);
    EXPECT_EQ(findAttribute(si->signedAttrs, OID_PKCS9_signingTime), nullptr);
    const Bytes der = encode(m);
    // The identifier is written as [0].
    const Bytes want = Bytes{'\x80', static_cast<char>(kidLength)};
    EXPECT_NE(std::search(der.begin(), der.end(), want.begin(), want.end()), der.end());
    EXPECT_TRUE(opensslVerifies(sf, der, true, " -certfile " + sf.f("ec384.pem")));

    SignedMessage back;
    ASSERT_EQ(readFrom(back, der), static_cast<long>(der.size()));
    ECPublicKey pub;
    ASSERT_TRUE(ecKeyOf(ec, pub));
    std::string md;
    EXPECT_EQ(back.content.inner.verify(&pub, md), 1);
    EXPECT_EQ(Bytes(md.begin(), md.end()), shaBytes(H_SHA384, sf.content));
}

// RSA-PSS parameters: the requested hash, MGF1 with the same hash and a salt
// of the digest length; a restricted key's own parameters, with the larger
// salt. The key is asked for exactly what the identifier says.
TEST(CmsSign, PssParametersFollowRequestAndCertificate)
{
    SignFixtures& sf = signFixtures();
    ASSERT_TRUE(sf.ok);
    struct Case {
        const char* cert;
        LvHashAlgo requested;
        LvHashAlgo hash;
        long salt;
        bool libcryptoAccepts;
    } cases[] = {
        {"rsa", H_SHA256, H_SHA256, 32, true},
        {"rsa", H_SHA512, H_SHA512, 64, true},
        {"pss32", H_SHA256, H_SHA256, 32, true},
        {"pss64", H_SHA256, H_SHA256, 64, true},
        // The key's hash signs and the salt is the larger of the two digest
        // lengths, while the message digest keeps the requested hash: libcrypto
        // wants one hash for both and refuses such a signer.
        {"pss32", H_SHA384, H_SHA256, 48, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.cert) + " asked " + std::to_string(c.requested));
        SignedCertificate cert;
        ASSERT_TRUE(readCert(cert, sf.f(std::string(c.cert) + ".pem")));
        RecordingRsaKey key(sf.f(std::string(c.cert) + ".key"));
        SignedMessage m;
        startMessage(m, &sf.content);
        m.content.inner.signPss(key, c.requested, cert, LV_MGF_ALGO_MGF1, nullptr, nullptr);
        SignerInfo* si = m.content.inner.signerInfos.GetAt(m.content.inner.signerInfos.GetHeadPosition());
        ASSERT_TRUE(si->signatureAlgorithm.algorithm == OID_RSASSA_PSS);
        ASSERT_TRUE(si->signatureAlgorithm.parametersPresent);
        RsaPssParams params;
        ASSERT_EQ(params.readAny(&si->signatureAlgorithm.parameters), 1);
        LvHashAlgo mgfHash = H_SHA1;
        EXPECT_EQ(params.getHashAlgorithm(), c.hash);
        EXPECT_EQ(params.getMaskGenAlgorithm(&mgfHash), 1);
        EXPECT_EQ(mgfHash, c.hash);
        EXPECT_EQ(params.getSaltLength(), c.salt);
        EXPECT_EQ(key.lastHash, c.hash);
        EXPECT_EQ(key.lastSalt, static_cast<unsigned long>(c.salt));
        AlgorithmIdentifier want;
        ASSERT_TRUE(want.buildDigestAlgoId(c.requested));
        EXPECT_TRUE(si->digestAlgorithm.algorithm == want.algorithm);
        EXPECT_EQ(opensslVerifies(sf, encode(m), true), c.libcryptoAccepts);
        std::string md;
        EXPECT_EQ(m.content.inner.verify(&cert, md), 1);
    }
}

// The message digest compared in full: a digest that agrees in its first
// octets only is a mismatch.
TEST(CmsSign, MessageDigestComparedInFull)
{
    SignFixtures& sf = signFixtures();
    ASSERT_TRUE(sf.ok);
    SignedCertificate cert;
    ASSERT_TRUE(readCert(cert, sf.f("rsa.pem")));
    LibraryRsaKey key(asnc::readFile(sf.f("rsa.der")));
    ASSERT_TRUE(key.ok);
    Bytes almost = shaBytes(H_SHA256, sf.content);
    almost.back() ^= 0x01;
    ASNsetList<Attribute> attrs(0xA0);
        digestAttribute(attrs, almost);
    SignedMessage m;
    startMessage(m, nullptr);
    m.content.inner.signPkcs(key, H_SHA256, cert, &attrs, nullptr);
    std::string md;
    EXPECT_EQ(m.content.inner.verify(&cert, md), -5);
    attachContent(m.content.inner, sf.content);
    EXPECT_EQ(m.content.inner.verify(&cert, md), -6);
    EXPECT_EQ(Bytes(md.begin(), md.end()), almost);
    // A digest algorithm we cannot name.
    SignerInfo* si = m.content.inner.signerInfos.GetAt(m.content.inner.signerInfos.GetHeadPosition());
    ASSERT_TRUE(si->digestAlgorithm.build("1.2.3.4", nullptr));
    EXPECT_EQ(m.content.inner.verify(&cert, md), -5);
}

TEST(CmsSign, VerifyWithoutKeyOrSigners)
{
    SignFixtures& sf = signFixtures();
    ASSERT_TRUE(sf.ok);
    SignedMessage m;
    const Bytes& der = sf.msg["ec256-sha256"];
    ASSERT_EQ(readFrom(m, der), static_cast<long>(der.size()));
    std::string md;
    EXPECT_EQ(m.content.inner.verify(static_cast<SignedCertificate*>(nullptr), md), 0);
    EXPECT_EQ(m.content.inner.verify(static_cast<ECPublicKey*>(nullptr), md), -1);
    // Another key: nothing verifies.
    SignedCertificate other;
    ASSERT_TRUE(readCert(other, sf.f("ec384.pem")));
    EXPECT_EQ(verifyBoth(m.content.inner, other, md), 0);
    // An EC signature that is no DER SEQUENCE leaves the signer unverified;
    // an unknown EC signature algorithm ends with -4.
    SignedCertificate ec;
    ASSERT_TRUE(readCert(ec, sf.f("ec.pem")));
    ECPublicKey pub;
    ASSERT_TRUE(ecKeyOf(ec, pub));
    {
        SignedMessage t;
        ASSERT_EQ(readFrom(t, der), static_cast<long>(der.size()));
        SignerInfo* si = t.content.inner.signerInfos.GetAt(t.content.inner.signerInfos.GetHeadPosition());
        ASSERT_EQ(si->signature.build("\x02\x01\x01", 3), 1);
        EXPECT_EQ(t.content.inner.verify(&pub, md), 0);
    }
    {
        SignedMessage t;
        ASSERT_EQ(readFrom(t, der), static_cast<long>(der.size()));
        SignerInfo* si = t.content.inner.signerInfos.GetAt(t.content.inner.signerInfos.GetHeadPosition());
        ASSERT_TRUE(si->signatureAlgorithm.build("1.2.3.4", nullptr));
        EXPECT_EQ(t.content.inner.verify(&pub, md), -4);
    }
    SignedData empty;
    EXPECT_EQ(empty.verify(&ec, md), 0);
    EXPECT_EQ(empty.verify(&pub, md), 0);
}

TEST(CmsSign, CountHash)
{
    unsigned char data[] = "abc";
    unsigned char out[64] = {0};
    unsigned int n = 32;
    SignedData::countHash(H_SHA256, data, 3, out[0], n);
    unsigned char want[32];
    SHA256(data, 3, want);
    EXPECT_EQ(0, std::memcmp(out, want, 32));
    n = 10;
    std::memset(out, 0, sizeof out);
    SignedData::countHash(H_SHA512, data, 3, out[0], n);
    unsigned char want512[64];
    SHA512(data, 3, want512);
    EXPECT_EQ(0, std::memcmp(out, want512, 10));
    EXPECT_EQ(out[10], 0);
}

}  // namespace
