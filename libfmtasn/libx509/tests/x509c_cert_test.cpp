// X.509 certificates: every certificate of the system store read, written back,
// copied and self-verified as libcrypto does; certificates we build and sign
// with our keys and through the key interfaces (backed by libcrypto signers)
// verified by libcrypto and by us; DUD reading through the read hook; the
// structural edge cases of the body.
#include <gtest/gtest.h>

#include <openssl/bio.h>
#include <openssl/bn.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rsa.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <atomic>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "Dud.h"
#include "MemFile.h"
#include "ZirizException.h"
#include "algmap.h"
#include "asnoids.h"
#include "keys_testutil.h"
#include "signcert.h"
#include "x509c_util.h"

using x509c::der;
using x509c::hexBytes;
using x509c::toHex;

namespace {

// As the C interface does at start-up: every certificate read accepts DER or DUD.
const bool kHooksInstalled = SignedCertificate::setReadBinAndBase64Callback();

using Bytes = std::vector<char>;

using suitetest::X509Ptr;
using keystest::Pkey;

// Returns null in two cases: libcrypto cannot parse the octets, or it parses them but leaves some
// over. A certificate followed by even one stray octet therefore counts as unreadable, and callers
// have to test the pointer.
X509Ptr toX509(const Bytes& d)
{
    // d2i_X509 moves the pointer it is given past what it consumed. It works on a copy, and the
    // end position shows whether all of d was used.
    const unsigned char* p = reinterpret_cast<const unsigned char*>(d.data());
    X509* x = d2i_X509(nullptr, &p, static_cast<long>(d.size()));
    // x is not yet owned by a smart pointer here, so this path has to free it by hand.
    if (x != nullptr && p != reinterpret_cast<const unsigned char*>(d.data()) + d.size()) {
        X509_free(x);
        return nullptr;
    }
    return X509Ptr(x);
}

// Writes through a memory BIO. The text ends with a newline after the END line, which matters
// wherever a test compares lengths.
std::string pemOf(X509* x)
{
    BIO* b = BIO_new(BIO_s_mem());
    PEM_write_bio_X509(b, x);
    char* data = nullptr;
    long n = BIO_get_mem_data(b, &data);
    // data points into the BIO's own buffer, so the string has to be copied out before BIO_free.
    std::string s(data, static_cast<size_t>(n));
    BIO_free(b);
    return s;
}

// Reads from memory and returns what SignedCertificate::read returns: the count of octets used on
// success, and 0 for the malformed texts tried below. n serves both as the size of the stream and
// as the read limit. A test that needs the two to differ builds its own MemFile.
long readCert(SignedCertificate& c, const void* data, size_t n, unsigned char flags = 0)
{
    MemFile in(const_cast<void*>(data), static_cast<long>(n), 0, 0);
    return c.read(&in, static_cast<long>(n), flags);
}

// BN_bn2hex writes whole octets, so 0x123 comes out as "0123". Stripping the zeros gives "123",
// the form noLeadingZeros produces for our side. One digit is kept, so a serial number of zero
// stays "0" and does not become an empty string.
std::string asn1IntHex(const ASN1_INTEGER* i)
{
    BIGNUM* bn = ASN1_INTEGER_to_BN(i, nullptr);
    char* h = BN_bn2hex(bn);
    std::string s(h);
    OPENSSL_free(h);
    BN_free(bn);
    while (s.size() > 1 && s[0] == '0')
        s.erase(0, 1);
    return s;
}

// Brings our hexadecimal text to the same form as asn1IntHex, so the comparison does not depend on
// how either side pads.
std::string noLeadingZeros(std::string s)
{
    while (s.size() > 1 && s[0] == '0')
        s.erase(0, 1);
    return s;
}

// A result of zero or less from encode becomes an empty string, which cannot match the text of a
// libcrypto time, so a failed encoding shows as a plain mismatch.
std::string timeText(const X509time& t)
{
    char buf[64];
    const int n = t.encode(buf, sizeof buf);
    return n > 0 ? std::string(buf, static_cast<size_t>(n)) : std::string();
}

// Takes the content octets with their explicit length and does not rely on a terminating zero.
// Only the text is compared, so the tag (UTCTime or GeneralizedTime) has to be checked separately
// where it matters.
std::string asn1TimeText(const ASN1_TIME* t)
{
    return std::string(reinterpret_cast<const char*>(t->data), static_cast<size_t>(t->length));
}

// ---------------------------------------------------------------------------
// The system store

TEST(X509cCertificate, SystemStoreReadsWritesAndVerifiesAsLibcrypto)
{
    // The hook is installed while namespace-scope objects are initialised, before any test runs.
    // The PEM half of this test depends on it.
    ASSERT_TRUE(kHooksInstalled);
    const DerObjectList certs = getSystemCertificates();
    ASSERT_FALSE(certs.empty());
    int selfSigned = 0;
    for (const DerObject& d : certs) {
        const Bytes bytes(d.begin(), d.end());
        X509Ptr x = toX509(bytes);
        // An entry that libcrypto itself does not parse gives nothing to compare with, so it is
        // passed over and not counted as a failure.
        if (!x)
            continue;
        char subject[256];
        SCOPED_TRACE(X509_NAME_oneline(X509_get_subject_name(x.get()), subject, sizeof subject));
        SignedCertificate c;
        // The count has to be the full size: a shorter one would mean that part of the certificate
        // was left unread.
        ASSERT_EQ(readCert(c, bytes.data(), bytes.size()), static_cast<long>(bytes.size()));
        // After reading DER the flag is set and the octets are kept. The write below then has to
        // give back the input byte for byte.
        EXPECT_TRUE(c.flags & ASN_FLAG_CONST);
        EXPECT_EQ(der(c), bytes);

        // Serial number, dates, fingerprint and CA flag as libcrypto sees them.
        EXPECT_EQ(noLeadingZeros(c.tbsCertificate.serialNumber.getHex(true)), asn1IntHex(X509_get0_serialNumber(x.get())));
        EXPECT_EQ(timeText(c.tbsCertificate.validity.notBefore), asn1TimeText(X509_get0_notBefore(x.get())));
        EXPECT_EQ(timeText(c.tbsCertificate.validity.notAfter), asn1TimeText(X509_get0_notAfter(x.get())));
        unsigned char ours[32];
        unsigned char theirs[32];
        unsigned int tn = 0;
        // The digest here is taken over the whole certificate, signature included, which is what
        // X509_digest covers. The digest of the body alone is tested with X509cBody.
        c.computeDigest(LV_HASH_DHF_ALGO_SHA256, ours, sizeof ours);
        X509_digest(x.get(), EVP_sha256(), theirs, &tn);
        EXPECT_EQ(0, std::memcmp(ours, theirs, 32));
        // libcrypto returns a bit mask, so it is reduced to a bool before the comparison.
        EXPECT_EQ(c.isCaCrt(), (X509_get_extension_flags(x.get()) & EXFLAG_CA) != 0);

        // Self-signed certificates verify with their own key as libcrypto says.
        EVP_PKEY* pub = X509_get0_pubkey(x.get());
        // X509_check_issued compares names and extensions but does not check the signature.
        // Whether the signature holds is asked of X509_verify, and our answer has to agree with it
        // in both directions, refusals included.
        if (pub != nullptr && X509_check_issued(x.get(), x.get()) == X509_V_OK) {
            const int theirsOk = X509_verify(x.get(), pub);
            EXPECT_EQ(c.autoVerify() == 1, theirsOk == 1);
            // Counts the certificates that really verified. The check after the loop fails if
            // there were none, so the self-signed branch cannot pass by never being taken.
            selfSigned += theirsOk == 1;
        }

        // A copy re-reads the kept octets; the DUD form decodes to the same DER.
        SignedCertificate copy(c);
        EXPECT_TRUE(copy.flags & ASN_FLAG_CONST);
        EXPECT_EQ(der(copy), bytes);
        EXPECT_TRUE(copy == c);
        const std::string pem = pemOf(x.get());
        SignedCertificate fromPem;
        // One less than the text: reading stops right after the last dash of the END line and
        // leaves the final newline in the stream.
        ASSERT_EQ(readCert(fromPem, pem.data(), pem.size()), static_cast<long>(pem.size()) - 1);
        // A certificate decoded from text does not carry the kept-encoding flag, so the next line
        // tests a real encoding from components against the original DER.
        EXPECT_FALSE(fromPem.flags & ASN_FLAG_CONST);
        EXPECT_EQ(toHex(der(fromPem)), toHex(bytes));
        EXPECT_TRUE(fromPem == c);
        // Component copy of a decoded certificate into one that kept an encoding.
        copy = fromPem;
        // The assignment has to drop the flag the target held from its earlier DER source; left
        // set, it would claim a kept encoding that the new value does not have.
        EXPECT_FALSE(copy.flags & ASN_FLAG_CONST);
        EXPECT_EQ(der(copy), bytes);
    }
    EXPECT_GT(selfSigned, 0);
}

// ---------------------------------------------------------------------------
// Keys: made by libcrypto, loaded into our classes through their DER.

Pkey genKey(const char* alg, const char* param, int bits)
{
    EVP_PKEY* k = nullptr;
    if (std::strcmp(alg, "EC") == 0)
        k = EVP_PKEY_Q_keygen(nullptr, nullptr, "EC", param);
    else
        k = EVP_PKEY_Q_keygen(nullptr, nullptr, "RSA", static_cast<size_t>(bits));
    return Pkey(k);
}

// Gives a complete SubjectPublicKeyInfo, algorithm and parameters included, in the form fillBody
// reads straight into the body.
Bytes spkiDer(EVP_PKEY* k) { return x509c::i2dVec(k, i2d_PUBKEY); }
// Gives the key type's own structure and not a PKCS#8 wrapper, so RSAPrivateKey and ECPrivateKey
// can read it directly.
Bytes privDer(EVP_PKEY* k) { return x509c::i2dVec(k, i2d_PrivateKey); }

// Key interfaces backed by libcrypto: the signatures of an independent implementation.
class OsslRsaKey : public IRSAPrivateKey {
public:
    // The key is borrowed: the Pkey it came from has to outlive this object, and nothing here
    // frees it.
    explicit OsslRsaKey(EVP_PKEY* k) : key(k) {}
    std::vector<char> signPkcs(LvHashAlgo hash, const std::vector<char>& digest) const override
    {
        return signWith(hash, digest, RSA_PKCS1_PADDING, 0);
    }
    std::vector<char> signPss(LvHashAlgo hash, const std::vector<char>& digest, LvMgfAlgo mgf,
                              unsigned long saltLength) const override
    {
        // The context below is set up for MGF1, so any other mask function is refused with an
        // exception and not quietly signed as MGF1.
        if (mgf != LV_MGF_ALGO_MGF1)
            throw std::runtime_error("MGF1 only");
        return signWith(hash, digest, RSA_PKCS1_PSS_PADDING, static_cast<int>(saltLength));
    }
    // The length is in bits, 2048 for the keys used here.
    long getKeyLength() const override { return EVP_PKEY_get_bits(key); }
    // The tests only sign with this key, so the method just satisfies the interface with an empty
    // result.
    std::vector<char> decrypt(const unsigned char*, int) const override { return {}; }

private:
    // Signs a digest that has already been computed, so it uses EVP_PKEY_sign and not a DigestSign
    // call, which would hash a second time. PKCS#1 v1.5 and PSS share this path and differ in the
    // padding and in the two PSS settings.
    std::vector<char> signWith(LvHashAlgo hash, const std::vector<char>& digest, int padding, int salt) const
    {
        EVP_PKEY_CTX* ctx = EVP_PKEY_CTX_new(key, nullptr);
        EVP_PKEY_sign_init(ctx);
        // The padding has to be chosen before the salt length, because libcrypto refuses the PSS
        // settings while the context is in another padding mode.
        EVP_PKEY_CTX_set_rsa_padding(ctx, padding);
        // Naming the hash is needed though the digest is ready: PKCS#1 v1.5 puts its identifier
        // into the signed DigestInfo, and libcrypto checks the digest length against it.
        EVP_PKEY_CTX_set_signature_md(ctx, mdOf(hash));
        if (padding == RSA_PKCS1_PSS_PADDING) {
            EVP_PKEY_CTX_set_rsa_pss_saltlen(ctx, salt);
            // signPss receives no separate hash for the mask function, so the message hash is used
            // for both.
            EVP_PKEY_CTX_set_rsa_mgf1_md(ctx, mdOf(hash));
        }
        size_t n = 0;
        // With a null output the call signs nothing and stores the space needed in n: 256 octets
        // for a 2048-bit key.
        EVP_PKEY_sign(ctx, nullptr, &n, reinterpret_cast<const unsigned char*>(digest.data()), digest.size());
        std::vector<char> out(n);
        if (EVP_PKEY_sign(ctx, reinterpret_cast<unsigned char*>(out.data()), &n,
                          reinterpret_cast<const unsigned char*>(digest.data()), digest.size()) != 1)
            out.clear();
        out.resize(n);
        EVP_PKEY_CTX_free(ctx);
        return out;
    }

public:
    // A hash without a case of its own falls through to SHA-512. That serves the SHA-512 test;
    // using a further hash means adding a case here first.
    static const EVP_MD* mdOf(LvHashAlgo h)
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

private:
    EVP_PKEY* key;
};

class OsslEcKey : public IECDSAPrivateKey {
public:
    // As with OsslRsaKey, the key is borrowed and has to outlive the object.
    explicit OsslEcKey(EVP_PKEY* k) : key(k) {}
    // The hash argument has no name because ECDSA signs the digest octets as they come and puts no
    // hash identifier into the signature. The result is the DER pair of integers that goes into
    // the certificate's bit string.
    std::vector<char> sign(LvHashAlgo, const std::vector<char>& digest) const override
    {
        EVP_PKEY_CTX* ctx = EVP_PKEY_CTX_new(key, nullptr);
        EVP_PKEY_sign_init(ctx);
        size_t n = 0;
        // For EC the size query gives an upper bound: 72 octets for P-256, from two integers of up
        // to 33 octets with their headers and the outer header.
        EVP_PKEY_sign(ctx, nullptr, &n, reinterpret_cast<const unsigned char*>(digest.data()), digest.size());
        std::vector<char> out(n);
        EVP_PKEY_sign(ctx, reinterpret_cast<unsigned char*>(out.data()), &n,
                      reinterpret_cast<const unsigned char*>(digest.data()), digest.size());
        // The real signature is often shorter than the bound, as the length of each integer
        // depends on its value. Without the cut, zero octets would trail the DER value, and
        // VerificationCodes shows that such a value is unreadable.
        out.resize(n);
        EVP_PKEY_CTX_free(ctx);
        return out;
    }
    // There is no library key object behind this signer, so callers get null and have to sign
    // through sign().
    ECPrivateKey* getKey() const override { return nullptr; }

private:
    EVP_PKEY* key;
};

// Appends an extension whose value is the DER of `value`, wrapped in an octet string. The new node
// goes into the list before it is filled; nothing here deletes it, and the returned pointer refers
// to the node in that list.
Extension* addExtension(TBSCertificate& tbs, const ASNobjectId& oid, bool critical, const ASNobject& value)
{
    Extension* e = new Extension();
    tbs.extensions.inner.AddTail(e);
    e->extnID = oid;
    e->critical = critical ? 1 : 0;
    value.writeToOctStr(&e->extnValue);
    return e;
}

// A v3 body for `spki` with basicConstraints (CA, pathLen 0) and an authority key identifier.
void fillBody(SignedCertificate& c, const Bytes& spki, int notAfterYear = 2034)
{
    TBSCertificate& t = c.tbsCertificate;
    // Versions are numbered from zero, so 2 means v3, the version extensions need.
    t.version.inner = 2ULL;
    // Nine octets, one more than a 64-bit integer holds, so the serial number has to be handled as
    // a string of octets throughout.
    t.serialNumber.buildHex("0123456789ABCDEF01");
    ASSERT_TRUE(t.issuer.buildRfc2253("CN=Suite Test CA,O=Suite,C=PL", -1, false));
    ASSERT_EQ(t.issuer.GetCount(), 3);
    // The same name on both sides makes the certificate self-issued, matching tests that sign with
    // the very key the body carries.
    t.subject = t.issuer;
    // Replaced by the signing operations.
    t.signature.buildEcdsaSignAlgoId(LV_HASH_DHF_ALGO_SHA256);
    t.validity.notBefore.build(2024, 1, 2, 3, 4, 5, 0, true);
    t.validity.notAfter.build(notAfterYear, 12, 31, 23, 59, 59, 0, true);
    ASSERT_EQ(x509c::readInto(t.subjectPublicKeyInfo, spki), static_cast<long>(spki.size()));
    BasicConstraints bc;
    bc.cA = 1;
    bc.pathLenConstraint = 0ULL;
    // The value and its presence are separate members, so an optional field is given by setting
    // both; the same holds for keyIdentifier below.
    bc.pathLenConstraintPresent = true;
    addExtension(t, OID_BASIC_CONSTRAINTS, true, bc);
    AuthorityKeyIdentifier aki;
    aki.keyIdentifier.build("\x01\x02\x03\x04\x05", 5);
    aki.keyIdentifierPresent = true;
    addExtension(t, OID_AUTHORITY_KEY_IDENTIFIER, false, aki);
}

// libcrypto accepts the certificate we wrote: it parses, its signature
// verifies under `pub`, it is a CA, and the identifiers inside and outside agree.
void expectLibcryptoAccepts(const SignedCertificate& c, EVP_PKEY* pub)
{
    const Bytes d = der(c);
    X509Ptr x = toX509(d);
    ASSERT_TRUE(x);
    EXPECT_EQ(X509_verify(x.get(), pub), 1);
    EXPECT_NE(X509_get_extension_flags(x.get()) & EXFLAG_CA, 0u);
    // Compares the object identifiers only. The X509_ALGOR_cmp below also covers the parameters,
    // where two PSS identifiers with the same OID can still differ.
    EXPECT_EQ(X509_get_signature_nid(x.get()), OBJ_obj2nid(X509_get0_tbs_sigalg(x.get())->algorithm));
    const X509_ALGOR* outer = nullptr;
    X509_get0_signature(nullptr, &outer, x.get());
    EXPECT_EQ(X509_ALGOR_cmp(outer, X509_get0_tbs_sigalg(x.get())), 0);
    // Read back: same octets, self-verifies.
    SignedCertificate back;
    // `back` is read from octets and `c` was built in memory, so this tests verification over a
    // kept encoding as well.
    ASSERT_EQ(readCert(back, d.data(), d.size()), static_cast<long>(d.size()));
    EXPECT_EQ(der(back), d);
    EXPECT_EQ(back.autoVerify(), 1);
    EXPECT_TRUE(back.isCaCrt());
}

TEST(X509cCertificate, LibraryKeysSignWhatLibcryptoVerifies)
{
    keystest::TestRbg rbg;
    struct RsaCase {
        const char* name;
        int form;  // 0 PKCS#1 v1.5, 1 PSS defaults, 2 PSS salt 0 with SHA-512 MGF hash
        LvHashAlgo hash;
    } cases[] = {
        {"pkcs1 sha256", 0, LV_HASH_DHF_ALGO_SHA256},
        {"pkcs1 sha1", 0, LV_HASH_DHF_ALGO_SHA1},
        {"pss sha256", 1, LV_HASH_DHF_ALGO_SHA256},
        {"pss sha384 salt 0", 2, LV_HASH_DHF_ALGO_SHA384},
    };
    // One key serves all the RSA cases; what varies is the padding, the hash and the salt.
    Pkey rsa = genKey("RSA", nullptr, 2048);
    ASSERT_TRUE(rsa);
    RSAPrivateKey prv;
    const Bytes pd = privDer(rsa.get());
    ASSERT_GT(x509c::readInto(prv, pd), 0);
    for (const RsaCase& rc : cases) {
        SCOPED_TRACE(rc.name);
        SignedCertificate c;
        fillBody(c, spkiDer(rsa.get()));
        int r = 0;
        if (rc.form == 0)
            r = c.signRSAPkcs(prv, rc.hash, rbg);
        else if (rc.form == 1)
            r = c.SignRSAPss(prv, rc.hash, rbg);
        else
            r = c.SignRSAPss(prv, rc.hash, rbg, LV_MGF_ALGO_MGF1, LV_HASH_DHF_ALGO_SHA512, 0);
        ASSERT_EQ(r, 1);
        // The inner identifier is part of the signed body, so signing has to set it before
        // hashing. Changed afterwards, it would spoil the signature it describes.
        EXPECT_TRUE(c.tbsCertificate.signature == c.signatureAlgorithm);
        expectLibcryptoAccepts(c, rsa.get());
        EXPECT_EQ(c.autoVerify(), 1);
        EXPECT_EQ(c.verifyRSA(c.tbsCertificate.subjectPublicKeyInfo.rsaKey), 1);
    }

    // DSA with the committed key (SHA-1 is its only signature hash here).
    DSAPrivateKey dsa;
    ASSERT_GT(keystest::readAll(dsa, keystest::readFixture("keys_dsa_prv.der")), 0);
    {
        // The same file is loaded a second time, into libcrypto, which supplies the public key for
        // the body and acts as the independent verifier.
        const keystest::Bytes raw = keystest::readFixture("keys_dsa_prv.der");
        const unsigned char* p = raw.data();
        Pkey dk(d2i_PrivateKey(EVP_PKEY_DSA, nullptr, &p, static_cast<long>(raw.size())));
        ASSERT_TRUE(dk);
        SignedCertificate c;
        fillBody(c, spkiDer(dk.get()));
        // The refused hash gives -3, and the next line signs the same object successfully, so a
        // refusal leaves the certificate usable.
        EXPECT_EQ(c.signDSA(dsa, LV_HASH_DHF_ALGO_SHA256, rbg), -3);
        ASSERT_EQ(c.signDSA(dsa, LV_HASH_DHF_ALGO_SHA1, rbg), 1);
        expectLibcryptoAccepts(c, dk.get());
        SubPubKeyInfo& k = c.tbsCertificate.subjectPublicKeyInfo;
        // The domain parameters are held apart from the public value in the key info, so verifyDSA
        // needs both.
        EXPECT_EQ(c.verifyDSA(k.dsaKey, k.dsaParams), 1);
    }

    // ECDSA with the key's named curve and with an explicit domain.
    for (const char* curve : {"P-256", "P-384"}) {
        SCOPED_TRACE(curve);
        Pkey ek = genKey("EC", curve, 0);
        ASSERT_TRUE(ek);
        ECPrivateKey ec;
        ASSERT_GT(x509c::readInto(ec, privDer(ek.get())), 0);
        SignedCertificate c;
        fillBody(c, spkiDer(ek.get()));
        // With P-256 the SHA-384 digest is longer than the group order, so ECDSA uses its leftmost
        // 256 bits of 384. With P-384 the whole digest is used. Signer and verifier have to cut
        // alike.
        ASSERT_EQ(c.signECDSA(ec, nullptr, LV_HASH_DHF_ALGO_SHA384, &rbg), 1);
        expectLibcryptoAccepts(c, ek.get());
        SubPubKeyInfo& k = c.tbsCertificate.subjectPublicKeyInfo;
        EXPECT_EQ(c.verifyECDSA(k.ecKey, k.ecParams), 1);

        // The same curve given as an explicit domain.
        ASSERT_NE(k.ecParams.getLvDomain(), nullptr);
        ECSpecifiedDomain sd;
        ASSERT_TRUE(sd.build(*k.ecParams.getLvDomain()));
        SignedCertificate e;
        // The body still names the curve by identifier. The explicit domain goes to the signing
        // and verifying calls and does not appear in the certificate.
        fillBody(e, spkiDer(ek.get()));
        ASSERT_EQ(e.signECDSA(ec, &sd, LV_HASH_DHF_ALGO_SHA256, &rbg), 1);
        expectLibcryptoAccepts(e, ek.get());
        ECPublicKey point;
        // k belongs to the first certificate, but both carry the same public key, so its point
        // verifies the second one too.
        point = k.ecKey;
        EXPECT_EQ(e.verifyECDSA(point, sd), 1);
    }
}

TEST(X509cCertificate, KeyInterfacesSignWhatBothVerify)
{
    Pkey rsa = genKey("RSA", nullptr, 2048);
    Pkey ek = genKey("EC", "P-256", 0);
    ASSERT_TRUE(rsa && ek);
    // Both adapters borrow their keys from rsa and ek, which stay alive to the end of the test.
    OsslRsaKey rk(rsa.get());
    OsslEcKey eck(ek.get());
    struct Case {
        const char* name;
        int form;
        LvHashAlgo hash;
    } cases[] = {
        {"pkcs1 sha256", 0, LV_HASH_DHF_ALGO_SHA256}, {"pkcs1 sha512", 0, LV_HASH_DHF_ALGO_SHA512},
        {"pss sha256", 1, LV_HASH_DHF_ALGO_SHA256},   {"pss sha1 salt 20", 2, LV_HASH_DHF_ALGO_SHA1},
        {"ecdsa sha256", 3, LV_HASH_DHF_ALGO_SHA256}, {"ecdsa reference form", 4, LV_HASH_DHF_ALGO_SHA384},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        SignedCertificate c;
        // Forms 0 to 2 are RSA, 3 and 4 are ECDSA. This flag picks the key in the body and the key
        // libcrypto verifies with, and the two must match.
        const bool ec = k.form >= 3;
        fillBody(c, spkiDer(ec ? ek.get() : rsa.get()), 2051);
        switch (k.form) {
        case 0:
            c.signRSAPkcs(rk, k.hash);
            break;
        case 1:
            c.signRSAPss(rk, k.hash);
            break;
        case 2:
            c.signRSAPss(rk, k.hash, LV_MGF_ALGO_MGF1, 20);
            // SHA-1 with a 20-octet salt is all DEFAULT: empty parameters.
            EXPECT_EQ(toHex(der(c.signatureAlgorithm)), "300D06092A864886F70D01010A3000");
            break;
        case 3:
            // The pointer form, which can be handed null; the reference form is the default case
            // below.
            c.signECDSA(&eck, k.hash);
            break;
        default:
            c.signECDSA(static_cast<const IECDSAPrivateKey&>(eck), k.hash);
            break;
        }
        EXPECT_TRUE(c.tbsCertificate.signature == c.signatureAlgorithm);
        expectLibcryptoAccepts(c, ec ? ek.get() : rsa.get());
        EXPECT_EQ(c.autoVerify(), 1);
        // notAfter in 2051 is a GeneralizedTime, notBefore in 2024 a UTCTime.
        X509Ptr x = toX509(der(c));
        ASSERT_TRUE(x);
        EXPECT_EQ(ASN1_STRING_type(X509_get0_notBefore(x.get())), V_ASN1_UTCTIME);
        EXPECT_EQ(ASN1_STRING_type(X509_get0_notAfter(x.get())), V_ASN1_GENERALIZEDTIME);
        // A changed signature octet no longer verifies.
        SignedCertificate bad(c);
        // The first content octet of a bit string counts its unused bits and is not part of the
        // signature. The copy keeps it, so the rebuild below starts at sig.data() + 1 and passes
        // that count as the separate 0.
        Bytes sig(bad.signatureValue.getMemory(), bad.signatureValue.getMemory() + bad.signatureValue.getContentsLength());
        sig[sig.size() / 2] ^= 0x01;
        bad.signatureValue.build(sig.data() + 1, static_cast<long>(sig.size() - 1), 0);
        // Only "not 1" is required: with ECDSA the changed octet may give a wrong number or a
        // broken encoding, and these can end in different codes.
        EXPECT_NE(bad.autoVerify(), 1);
    }

    SignedCertificate c;
    // The pointer form reports a null key by exception, not by a return code.
    EXPECT_THROW(c.signECDSA(static_cast<const IECDSAPrivateKey*>(nullptr), LV_HASH_DHF_ALGO_SHA256),
                 std::runtime_error);
    try {
        c.signRSAPss(rk, LV_HASH_DHF_ALGO_RIPEMD128, LV_MGF_ALGO_MGF1, 16);
        // Reached only if nothing was thrown. The exact message is compared as well, so rewording
        // it in the library breaks this test.
        ADD_FAILURE();
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "SignedCertificate::signRSAPss Zle parametry");
    }
    try {
        c.signRSAPkcs(rk, LV_HASH_DHF_ALGO_RIPEMD128);
        ADD_FAILURE();
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "SignedCertificate::signRSAPkcs Brak pamieci");
    }
}

// What libcrypto signs (RSA-PSS, ECDSA), we verify; the issuer form checks a chain.
TEST(X509cCertificate, VerifiesCertificatesSignedByLibcrypto)
{
    Pkey caKey = genKey("EC", "P-384", 0);
    Pkey leafKey = genKey("RSA", nullptr, 2048);
    ASSERT_TRUE(caKey && leafKey);
    // Builds a one-hour v3 certificate whose subject and issuer are both "oracle", whoever signs
    // it. Passing a different `signer` makes a leaf certificate without touching the names.
    auto make = [](EVP_PKEY* subjectKey, EVP_PKEY* signer, bool pss) {
        X509* x = X509_new();
        X509_set_version(x, 2);
        ASN1_INTEGER_set(X509_get_serialNumber(x), 77);
        X509_gmtime_adj(X509_getm_notBefore(x), 0);
        X509_gmtime_adj(X509_getm_notAfter(x), 3600);
        X509_NAME* n = X509_get_subject_name(x);
        X509_NAME_add_entry_by_txt(n, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>("oracle"), -1, -1,
                                   0);
        X509_set_issuer_name(x, n);
        X509_set_pubkey(x, subjectKey);
        EVP_MD_CTX* md = EVP_MD_CTX_new();
        EVP_PKEY_CTX* pctx = nullptr;
        // pctx belongs to md and is freed with it. The PSS options have to be set between this
        // call and X509_sign_ctx, which takes both the signature and the algorithm identifiers
        // from the context.
        EVP_DigestSignInit(md, &pctx, EVP_sha256(), nullptr, signer);
        if (pss) {
            EVP_PKEY_CTX_set_rsa_padding(pctx, RSA_PKCS1_PSS_PADDING);
            // 32 octets is the SHA-256 digest length, the usual salt size for that hash.
            EVP_PKEY_CTX_set_rsa_pss_saltlen(pctx, 32);
        }
        X509_sign_ctx(x, md);
        EVP_MD_CTX_free(md);
        return X509Ptr(x);
    };
    X509Ptr ca = make(caKey.get(), caKey.get(), false);
    X509Ptr leaf = make(leafKey.get(), caKey.get(), false);
    X509Ptr pss = make(leafKey.get(), leafKey.get(), true);
    SignedCertificate oca, oleaf, opss;
    const Bytes dca = x509c::i2dVec(ca.get(), i2d_X509);
    const Bytes dleaf = x509c::i2dVec(leaf.get(), i2d_X509);
    const Bytes dpss = x509c::i2dVec(pss.get(), i2d_X509);
    ASSERT_GT(readCert(oca, dca.data(), dca.size()), 0);
    ASSERT_GT(readCert(oleaf, dleaf.data(), dleaf.size()), 0);
    ASSERT_GT(readCert(opss, dpss.data(), dpss.size()), 0);
    EXPECT_EQ(oca.autoVerify(), 1);
    EXPECT_EQ(oleaf.verify(oca), 1);
    // The leaf carries an RSA key but was signed with the CA's EC key, so checking it against its
    // own key cannot succeed.
    EXPECT_NE(oleaf.autoVerify(), 1);
    EXPECT_EQ(opss.autoVerify(), 1);
    EXPECT_EQ(opss.verifyRSA(opss.tbsCertificate.subjectPublicKeyInfo.rsaKey), 1);
    SubPubKeyInfo& k = oca.tbsCertificate.subjectPublicKeyInfo;
    EXPECT_EQ(oca.verifyECDSA(k.ecKey, k.ecParams), 1);
    // The wrong verification form for the algorithm.
    EXPECT_EQ(oca.verifyRSA(opss.tbsCertificate.subjectPublicKeyInfo.rsaKey), -3);
}

TEST(X509cCertificate, CopiesShareTheBuiltKeyUntilOneChanges)
{
    Pkey caKey = genKey("RSA", nullptr, 2048);
    Pkey otherKey = genKey("RSA", nullptr, 2048);
    ASSERT_TRUE(caKey && otherKey);
    // The issuer is set to the subject's own name even for a leaf, so `leaf` names "leaf" as its
    // issuer though "ca" signed it. That oleaf.verify(oca) still gives 1 shows that verify goes by
    // the signature and does not match names.
    auto make = [](EVP_PKEY* subjectKey, EVP_PKEY* signer, const char* cn) {
        X509* x = X509_new();
        X509_set_version(x, 2);
        ASN1_INTEGER_set(X509_get_serialNumber(x), 5);
        X509_gmtime_adj(X509_getm_notBefore(x), 0);
        X509_gmtime_adj(X509_getm_notAfter(x), 3600);
        X509_NAME* n = X509_get_subject_name(x);
        X509_NAME_add_entry_by_txt(n, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>(cn), -1, -1, 0);
        X509_set_issuer_name(x, n);
        X509_set_pubkey(x, subjectKey);
        X509_sign(x, signer, EVP_sha256());
        return X509Ptr(x);
    };
    const X509Ptr ca = make(caKey.get(), caKey.get(), "ca");
    const X509Ptr leaf = make(otherKey.get(), caKey.get(), "leaf");
    const X509Ptr other = make(otherKey.get(), otherKey.get(), "other");
    SignedCertificate oca, oleaf, oother;
    const Bytes dca = x509c::i2dVec(ca.get(), i2d_X509);
    const Bytes dleaf = x509c::i2dVec(leaf.get(), i2d_X509);
    const Bytes dother = x509c::i2dVec(other.get(), i2d_X509);
    ASSERT_GT(readCert(oca, dca.data(), dca.size()), 0);
    ASSERT_GT(readCert(oleaf, dleaf.data(), dleaf.size()), 0);
    ASSERT_GT(readCert(oother, dother.data(), dother.size()), 0);

    // A copy builds the key for both; the source verifies with it afterwards.
    SignedCertificate copy(oca);
    EXPECT_EQ(oleaf.verify(copy), 1);
    EXPECT_EQ(oleaf.verify(oca), 1);

    // A copy whose key is replaced verifies with the new key only, and the
    // source keeps its own.
    SignedCertificate changed(oca);
    // This verification makes sure a built key exists before the replacement. Without it, a stale
    // key surviving the assignment below could go unnoticed.
    EXPECT_EQ(oleaf.verify(changed), 1);
    changed.tbsCertificate.subjectPublicKeyInfo.rsaKey = oother.tbsCertificate.subjectPublicKeyInfo.rsaKey;
    EXPECT_NE(oleaf.verify(changed), 1);
    EXPECT_EQ(oother.verify(changed), 1);
    EXPECT_EQ(oleaf.verify(oca), 1);
    RSAPublicKey& key = changed.tbsCertificate.subjectPublicKeyInfo.rsaKey;
    const RSAPublicKey& caRsa = oca.tbsCertificate.subjectPublicKeyInfo.rsaKey;
    // Generated RSA keys share the default public exponent 65537, so changing the modulus alone
    // turns this key into the CA's.
    ASSERT_TRUE(key.setModulus(caRsa.modulus));
    EXPECT_EQ(oleaf.verify(changed), 1);
    EXPECT_NE(oother.verify(changed), 1);
    // The modulus was changed in `changed` after its key had been copied from oother. The source
    // still verifies itself, so the change did not reach back.
    EXPECT_EQ(oother.autoVerify(), 1);

    // Copies of one certificate used at once from several threads.
    std::vector<std::thread> threads;
    std::atomic<int> good{0};
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&] {
            for (int i = 0; i < 5; ++i) {
                SignedCertificate mine(oca);
                // The comparison adds 0 or 1. Four threads with five rounds each give the 20
                // expected below.
                good += oleaf.verify(mine) == 1;
            }
        });
    for (std::thread& t : threads)
        t.join();
    EXPECT_EQ(good.load(), 20);
}

// One issuer object, never copied, verifies for several threads at once: each
// verification keeps its scheme and hash state to itself, so a good signature
// stays good and a bad one bad whatever the other threads are doing.
TEST(X509cCertificate, OneSharedIssuerVerifiesOnManyThreadsAtOnce)
{
    Pkey caKey = genKey("RSA", nullptr, 2048);
    Pkey otherKey = genKey("RSA", nullptr, 2048);
    ASSERT_TRUE(caKey && otherKey);
    // Unlike the earlier helpers this one always names "ca" as issuer, so the forged certificates
    // look right by name and differ in their signature alone.
    auto make = [](EVP_PKEY* subjectKey, EVP_PKEY* signer, const EVP_MD* md, const char* cn) {
        X509* x = X509_new();
        X509_set_version(x, 2);
        ASN1_INTEGER_set(X509_get_serialNumber(x), 9);
        X509_gmtime_adj(X509_getm_notBefore(x), 0);
        X509_gmtime_adj(X509_getm_notAfter(x), 3600);
        X509_NAME_add_entry_by_txt(X509_get_subject_name(x), "CN", MBSTRING_ASC,
                                   reinterpret_cast<const unsigned char*>(cn), -1, -1, 0);
        X509_NAME_add_entry_by_txt(X509_get_issuer_name(x), "CN", MBSTRING_ASC,
                                   reinterpret_cast<const unsigned char*>("ca"), -1, -1, 0);
        X509_set_pubkey(x, subjectKey);
        X509_sign(x, signer, md);
        return X509Ptr(x);
    };
    SignedCertificate ca;
    // The temporary X509 lives until the end of the full expression, long enough for i2dVec to
    // encode it.
    const Bytes dca = x509c::i2dVec(make(caKey.get(), caKey.get(), EVP_sha256(), "ca").get(), i2d_X509);
    ASSERT_GT(readCert(ca, dca.data(), dca.size()), 0);

    // Subjects with different digests, so that racing hash or scheme state
    // would show as a wrong answer; the forged ones carry the issuer's name
    // but another key's signature.
    struct Case {
        const char* name;
        EVP_PKEY* signer;
        const EVP_MD* md;
        bool good;
    };
    const Case cases[] = {
        {"sha256 leaf", caKey.get(), EVP_sha256(), true},
        {"sha384 leaf", caKey.get(), EVP_sha384(), true},
        {"sha1 leaf", caKey.get(), EVP_sha1(), true},
        {"sha512 leaf", caKey.get(), EVP_sha512(), true},
        {"forged sha256", otherKey.get(), EVP_sha256(), false},
        {"forged sha512", otherKey.get(), EVP_sha512(), false},
    };
    // Keeps the certificate together with the raw parts the key's own verification takes. All of
    // it is filled before the threads start and only read by them.
    struct Subject {
        SignedCertificate cert;
        Bytes tbs;
        Bytes sig;
        LvHashAlgo hash = static_cast<LvHashAlgo>(0);
        bool good = false;
    };
    // Held by pointer so that moving an entry into the vector does not move or copy the
    // certificate inside.
    std::vector<std::unique_ptr<Subject>> subjects;
    for (const Case& c : cases) {
        auto s = std::make_unique<Subject>();
        const X509Ptr x = make(otherKey.get(), c.signer, c.md, c.name);
        const Bytes d = x509c::i2dVec(x.get(), i2d_X509);
        ASSERT_GT(readCert(s->cert, d.data(), d.size()), 0) << c.name;
        // The first call returns the length and the second writes. i2d moves tp past the output,
        // so it needs its own pointer and cannot be the vector's.
        const int tbsLen = i2d_re_X509_tbs(x.get(), nullptr);
        ASSERT_GT(tbsLen, 0);
        s->tbs.resize(static_cast<std::size_t>(tbsLen));
        unsigned char* tp = reinterpret_cast<unsigned char*>(s->tbs.data());
        ASSERT_EQ(i2d_re_X509_tbs(x.get(), &tp), tbsLen);
        const ASN1_BIT_STRING* sig = nullptr;
        X509_get0_signature(&sig, nullptr, x.get());
        // libcrypto's bit string data leaves out the unused-bits octet, so these are the bare
        // signature octets.
        s->sig.assign(sig->data, sig->data + sig->length);
        int digestLen = 0;
        // Splits a combined identifier such as sha256WithRSAEncryption into its hash. The length
        // is required by the call but not used afterwards.
        ASSERT_TRUE(rsaPkcsV15SigAndDigOidToDigestParameters(s->cert.signatureAlgorithm.algorithm, &digestLen,
                                                             &s->hash))
            << c.name;
        s->good = c.good;
        // Single-threaded answers first: the oracle for the threads below.
        ASSERT_EQ(s->cert.verify(ca) == 1, c.good) << c.name;
        subjects.push_back(std::move(s));
    }

    // A reference to the key inside `ca`, not a copy, so both verification paths below work on the
    // same key object.
    RSAPublicKey& shared = ca.tbsCertificate.subjectPublicKeyInfo.rsaKey;
    std::atomic<int> wrong{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 6; ++t)
        threads.emplace_back([&, t] {
            for (int round = 0; round < 8; ++round) {
                for (std::size_t i = 0; i < subjects.size(); ++i) {
                    // Shifts the start per thread: thread 2 goes 2, 3, 4, 5, 0, 1. At the outset
                    // the six threads hold six different certificates, so their hashes and
                    // expected answers differ.
                    const Subject& s = *subjects[(i + static_cast<std::size_t>(t)) % subjects.size()];
                    // The certificate path and the key's own data path (which hashes).
                    const bool viaCert = s.cert.verify(ca) == 1;
                    // The two calls report success differently: verify returns 1,
                    // verifySignaturePkcsV15 returns 0.
                    const bool viaKey =
                        shared.verifySignaturePkcsV15(reinterpret_cast<const unsigned char*>(s.tbs.data()),
                                                      static_cast<unsigned int>(s.tbs.size()), s.hash,
                                                      reinterpret_cast<const unsigned char*>(s.sig.data()),
                                                      static_cast<unsigned int>(s.sig.size())) == 0;
                    // Each wrong answer adds one. In all, 6 threads, 8 rounds and 6 subjects with
                    // two checks each make 576 answers.
                    wrong += (viaCert != s.good) + (viaKey != s.good);
                }
            }
        });
    for (std::thread& t : threads)
        t.join();
    EXPECT_EQ(wrong.load(), 0);
}

// ---------------------------------------------------------------------------
// DUD text

TEST(X509cCertificate, DudTextYieldsOneCertificatePerRead)
{
    const DerObjectList certs = getSystemCertificates();
    ASSERT_GE(certs.size(), 2u);
    X509Ptr a = toX509(Bytes(certs[0].begin(), certs[0].end()));
    X509Ptr b = toX509(Bytes(certs[1].begin(), certs[1].end()));
    ASSERT_TRUE(a && b);
    const std::string pa = pemOf(a.get());
    // Free text stands before the first certificate, with mixed line ends, and between the two, so
    // each read has to search for its BEGIN line.
    const std::string text = "Comment line\r\nsubject=whatever\n" + pa + "between\n" + pemOf(b.get());
    // One stream serves the three reads, so each continues where the one before stopped.
    MemFile in(const_cast<char*>(text.data()), static_cast<long>(text.size()), 0, 0);
    SignedCertificate c1, c2, c3;
    const long r1 = c1.read(&in, -1, 0);
    // 25 is the length of the END line itself, so this is the position just after its last dash,
    // before the newline.
    const long endOfFirst = static_cast<long>(text.find("-----END CERTIFICATE-----") + 25);
    ASSERT_EQ(r1, endOfFirst);
    EXPECT_EQ(static_cast<long>(in.get_pos()), endOfFirst);
    EXPECT_EQ(der(c1), Bytes(certs[0].begin(), certs[0].end()));
    const long r2 = c2.read(&in, -1, 0);
    ASSERT_GT(r2, 0);
    EXPECT_EQ(der(c2), Bytes(certs[1].begin(), certs[1].end()));
    // Only the last newline is left by now, and running out of certificates gives 0, not an error
    // code.
    EXPECT_EQ(c3.read(&in, -1, 0), 0);

    // The copy bound: the markers must lie within the length given.
    SignedCertificate c4;
    // Here the data itself ends one octet early, cutting the last dash of the END line.
    EXPECT_EQ(readCert(c4, text.data(), static_cast<size_t>(endOfFirst - 1)), 0);
    MemFile in2(const_cast<char*>(text.data()), static_cast<long>(text.size()), 0, 0);
    // Here the stream holds both certificates in full and the limit alone falls short, so the
    // reader has to respect it rather than what the stream could still give.
    EXPECT_EQ(c4.read(&in2, endOfFirst - 2, 0), 0);

    // Bad Base64 or a body that is not a certificate.
    const std::string broken = "-----BEGIN CERTIFICATE-----\nMIIB!!!\n-----END CERTIFICATE-----\n";
    EXPECT_EQ(readCert(c4, broken.data(), broken.size()), 0);
    const std::string notCert = "-----BEGIN CERTIFICATE-----\nMAA=\n-----END CERTIFICATE-----\n";
    // MAA= decodes to 30 00, an empty SEQUENCE: good Base64 and good DER, but without the parts of
    // a certificate.
    EXPECT_EQ(readCert(c4, notCert.data(), notCert.size()), 0);
    const std::string noEnd = "-----BEGIN CERTIFICATE-----\nMAA=\n";
    EXPECT_EQ(readCert(c4, noEnd.data(), noEnd.size()), 0);
}

// ---------------------------------------------------------------------------
// Structure of the body

Bytes wrap(unsigned char tag, const Bytes& contents) { return suitetest::tlvOf(tag, contents); }

Bytes concat(std::initializer_list<Bytes> parts) { return suitetest::catOf(parts); }

// Holds the body in separately encoded pieces, so a test can join them in an order, or with a
// version, that the library's own writer would not produce.
class X509cBody : public ::testing::Test {
protected:
    void SetUp() override
    {
        key = genKey("EC", "P-256", 0);
        ASSERT_TRUE(key);
        fillBody(cert, spkiDer(key.get()));
        // The required part of the body, without version and extensions.
        const TBSCertificate& t = cert.tbsCertificate;
        // The pieces follow the order of the body; the version would stand before them and the
        // optional elements after them.
        required = concat({der(t.serialNumber), der(t.signature), der(t.issuer), der(t.validity), der(t.subject),
                           der(t.subjectPublicKeyInfo)});
        exts = der(t.extensions);
    }
    // Gives for example A0 03 02 01 02 for v3. The number is written as one signed octet, so v has
    // to stay within 0 to 127.
    static Bytes version(int v) { return wrap(0xA0, wrap(0x02, Bytes{static_cast<char>(v)})); }
    Pkey key;
    SignedCertificate cert;
    Bytes required;
    Bytes exts;
};

TEST_F(X509cBody, OptionalElements)
{
    // Tag 81 is [1] and 82 is [2], both primitive. Their contents are a bit string with no unused
    // bits and one octet of data.
    const Bytes uid1 = hexBytes("8102 00AA");
    const Bytes uid2 = hexBytes("8202 00BB");
    // The rules the table sets: v1 takes no optional element, v2 takes the unique identifiers but
    // no extensions, and v3 or later takes all three. They may come in any order, but each at most
    // once and with the right primitive or constructed form.
    struct Case {
        const char* name;
        Bytes body;
        bool ok;
    } cases[] = {
        {"v1", concat({required}), true},
        {"v1 with a unique identifier", concat({required, uid1}), false},
        {"v1 with explicit version 0 and extensions", concat({version(0), required, exts}), false},
        {"v3, [3] then [1]", concat({version(2), required, exts, uid1}), true},
        {"v3, [2] [1] [3]", concat({version(2), required, uid2, uid1, exts}), true},
        {"v3, fourth optional element", concat({version(2), required, uid1, uid2, exts, uid1}), false},
        {"v3, [1] twice", concat({version(2), required, uid1, uid1}), false},
        {"v2 with extensions", concat({version(1), required, exts}), false},
        {"v2 with unique identifiers", concat({version(1), required, uid1, uid2}), true},
        // A later version is read as v3 is, so it is written back with all it holds.
        {"a version after v3 with extensions", concat({version(102), required, uid1, exts}), true},
        {"v3, constructed [1]", concat({version(2), required, hexBytes("A102 0500")}), false},
        {"v3, primitive [3]", concat({version(2), required, hexBytes("8302 3000")}), false},
        {"v3, [4]", concat({version(2), required, hexBytes("8400")}), false},
        {"v3, universal element", concat({version(2), required, hexBytes("0500")}), false},
        {"[3] with bytes after the list", concat({version(2), required, wrap(0xA3, concat({exts, hexBytes("0500")}))}), false},
        {"version too large for any integer",
         concat({wrap(0xA0, wrap(0x02, hexBytes("010000000000000000"))), required}), false},
        {"serial with a context tag", concat({hexBytes("8101 05"), Bytes(required.begin() + static_cast<long>(der(cert.tbsCertificate.serialNumber).size()), required.end())}), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Bytes tbs = wrap(0x30, c.body);
        TBSCertificate t;
        const long r = x509c::readInto(t, tbs);
        if (!c.ok) {
            // The exact code is left open: zero and negative results both count as refusal.
            EXPECT_LE(r, 0);
            continue;
        }
        ASSERT_EQ(r, static_cast<long>(tbs.size())) << toHex(tbs);
        // Optional elements are written in DER order; the length and the digest agree with the writing.
        const Bytes w = der(t);
        EXPECT_EQ(t.getLength(), static_cast<long>(w.size()));
        TBSCertificate again;
        EXPECT_EQ(x509c::readInto(again, w), static_cast<long>(w.size()));
        EXPECT_TRUE(again == t);
        EXPECT_EQ(again.getVersion(), t.getVersion());
        // Needed beside the == above, which passes over the subject key, as the comparison in
        // RereadClearsExtensionsAndComparisons shows.
        EXPECT_EQ(der(again), w);
        unsigned char d1[32], d2[32];
        t.computeDigest(LV_HASH_DHF_ALGO_SHA256, d1, 32);
        EVP_Digest(w.data(), w.size(), d2, nullptr, EVP_sha256(), nullptr);
        EXPECT_EQ(0, std::memcmp(d1, d2, 32));
    }
}

TEST_F(X509cBody, VersionZeroWritesNoExtensions)
{
    TBSCertificate& t = cert.tbsCertificate;
    t.version.inner = 0ULL;
    // Makes sure there are extensions to leave out; with an empty list the test would prove
    // nothing.
    ASSERT_GT(t.extensions.inner.GetCount(), 0);
    const Bytes w = der(t);
    // Version 0 is the default and DER omits defaults, so neither a version element nor the
    // extensions appear, only the required part.
    EXPECT_EQ(toHex(w), toHex(wrap(0x30, required)));
    EXPECT_EQ(t.getLength(), static_cast<long>(w.size()));
    unsigned char d1[32], d2[32];
    t.computeDigest(LV_HASH_DHF_ALGO_SHA256, d1, 32);
    EVP_Digest(w.data(), w.size(), d2, nullptr, EVP_sha256(), nullptr);
    // The length, the digest and the writer each have to leave out the same elements. If the
    // digest still took in the extensions, a signature would not match the octets written.
    EXPECT_EQ(0, std::memcmp(d1, d2, 32));
}

TEST_F(X509cBody, RereadClearsExtensionsAndComparisons)
{
    keystest::TestRbg rbg;
    ECPrivateKey ec;
    ASSERT_GT(x509c::readInto(ec, privDer(key.get())), 0);
    ASSERT_EQ(cert.signECDSA(ec, nullptr, LV_HASH_DHF_ALGO_SHA256, &rbg), 1);
    SignedCertificate withExts;
    const Bytes d = der(cert);
    ASSERT_GT(readCert(withExts, d.data(), d.size()), 0);
    // The two extensions fillBody adds: basicConstraints and the authority key identifier.
    ASSERT_EQ(withExts.tbsCertificate.extensions.inner.GetCount(), 2);
    // The same certificate without extensions, read into the used object.
    SignedCertificate plain;
    plain = cert;
    // The signature copied from cert no longer fits this body. Reading does not check signatures,
    // so it is still good for this test.
    plain.tbsCertificate.extensions.inner.clean();
    const Bytes dp = der(plain);
    // withExts holds two extensions and a kept encoding from its first read; both have to give way
    // to the new contents.
    ASSERT_EQ(readCert(withExts, dp.data(), dp.size()), static_cast<long>(dp.size()));
    EXPECT_EQ(withExts.tbsCertificate.extensions.inner.GetCount(), 0);
    EXPECT_FALSE(withExts.isCaCrt());

    // Certificates that differ only in their subject keys.
    Pkey other = genKey("EC", "P-256", 0);
    SignedCertificate otherKey;
    otherKey = cert;
    const Bytes spki = spkiDer(other.get());
    ASSERT_GT(x509c::readInto(otherKey.tbsCertificate.subjectPublicKeyInfo, spki), 0);
    EXPECT_FALSE(otherKey == cert);
    // Equality of bodies does not look at the subject key, while equality of certificates does
    // tell the two apart. Code that must notice a changed key cannot rely on comparing the bodies.
    EXPECT_TRUE(otherKey.tbsCertificate == cert.tbsCertificate);
    // Self-assignment changes nothing.
    const SignedCertificate& self = otherKey;
    otherKey = self;
    EXPECT_TRUE(otherKey.tbsCertificate == cert.tbsCertificate);
}

TEST_F(X509cBody, KeyLengthsValidityAndCaFlag)
{
    TBSCertificate& t = cert.tbsCertificate;
    // keyLen uses different units by algorithm: 256 is the size in bits for P-256 here, but in
    // octets for the 2048-bit RSA key below (2048 / 8). keyBits gives bits for RSA.
    EXPECT_EQ(t.keyLen(), 256);
    EXPECT_EQ(t.getKeyAlgo(), SubPubKeyInfo::KEY_ALGO_EC);
    Pkey rsa = genKey("RSA", nullptr, 2048);
    SignedCertificate r;
    fillBody(r, spkiDer(rsa.get()));
    EXPECT_EQ(r.tbsCertificate.keyLen(), 256);
    EXPECT_EQ(r.tbsCertificate.keyBits(), 2048);

    // notAfter 2034-12-31 23:59:59: the whole minute counts, the next one not.
    struct TimeCase {
        long t;
        int expect;
    } times[] = {
        {2051222340L, 0},   // 2034-12-31 23:59:00
        {2051222370L, 0},   // 23:59:30
        {2051222399L, 0},   // 23:59:59
        {2051222400L, 1},   // 2035-01-01 00:00:00
        {1704164640L, 0},   // 2024-01-02 03:04:00, seconds before notBefore's 03:04:05
        {1704164639L, -1},  // 03:03:59
    };
    for (const TimeCase& c : times)
        EXPECT_EQ(t.timeVerify(c.t), c.expect) << c.t;
    X509time inside(TAG_GENERAL_TIME), before(TAG_GENERAL_TIME), after(TAG_GENERAL_TIME);
    inside.build(2030, 6, 1, 0, 0, 0, 0, true);
    // One second before notBefore. The X509time form refuses it, whereas the form taking seconds
    // since 1970 would still accept any time in that minute.
    before.build(2024, 1, 2, 3, 4, 4, 0, true);
    after.build(2035, 1, 1, 0, 0, 0, 0, true);
    EXPECT_EQ(t.timeVerify(inside), 0);
    EXPECT_EQ(t.timeVerify(before), -1);
    EXPECT_EQ(t.timeVerify(after), 1);

    // The value decides, not the critical flag. 30030101FF is a SEQUENCE holding BOOLEAN TRUE; an
    // empty SEQUENCE leaves cA at its default of FALSE. A value that cannot be decoded, or no
    // extension, also means "not a CA".
    struct CaCase {
        const char* name;
        const char* bcValue;  // empty: no extension
        bool critical;
        bool ca;
    } cas[] = {
        {"cA TRUE", "30030101FF", true, true},
        {"cA TRUE, not critical", "30030101FF", false, true},
        {"empty SEQUENCE", "3000", true, false},
        {"not decodable", "0500", true, false},
        {"no extension", "", false, false},
    };
    for (const CaCase& c : cas) {
        SCOPED_TRACE(c.name);
        // The cases share one certificate, so the extension of the case before has to go first.
        t.extensions.inner.clean();
        if (c.bcValue[0]) {
            Extension* e = new Extension();
            t.extensions.inner.AddTail(e);
            e->extnID = OID_BASIC_CONSTRAINTS;
            e->critical = c.critical ? 1 : 0;
            const Bytes v = hexBytes(c.bcValue);
            e->extnValue.build(v.data(), v.size());
        }
        EXPECT_EQ(cert.isCaCrt(), c.ca);
    }
}

TEST_F(X509cBody, VerificationCodes)
{
    keystest::TestRbg rbg;
    ECPrivateKey ec;
    ASSERT_GT(x509c::readInto(ec, privDer(key.get())), 0);
    ASSERT_EQ(cert.signECDSA(ec, nullptr, LV_HASH_DHF_ALGO_SHA256, &rbg), 1);
    SubPubKeyInfo& k = cert.tbsCertificate.subjectPublicKeyInfo;

    SignedCertificate empty(cert);
    // An absent signature gives -3 from autoVerify but -1 from verifyECDSA. The codes belong to
    // the method called, so a caller cannot read them by one common table.
    empty.signatureValue.build(nullptr, 0, 0);
    EXPECT_EQ(empty.autoVerify(), -3);
    EXPECT_EQ(empty.verifyECDSA(k.ecKey, k.ecParams), -1);

    SignedCertificate unknown(cert);
    // Only the identifier inside the body is replaced and signatureAlgorithm stays valid, yet both
    // calls fail, so verification depends on the inner one.
    unknown.tbsCertificate.signature.build("1.2.3.4", nullptr);
    EXPECT_EQ(unknown.autoVerify(), -4);
    EXPECT_EQ(unknown.verifyECDSA(k.ecKey, k.ecParams), -3);

    // Trailing octets after the Ecdsa-Sig-Value make the value unreadable.
    SignedCertificate trailing(cert);
    // Starts at +1 to skip the unused-bits octet, which build receives as its third argument.
    Bytes sig(cert.signatureValue.getMemory() + 1,
              cert.signatureValue.getMemory() + cert.signatureValue.getContentsLength());
    sig.push_back(0);
    trailing.signatureValue.build(sig.data(), static_cast<long>(sig.size()), 0);
    EXPECT_NE(trailing.autoVerify(), 1);
    EXPECT_EQ(trailing.verifyECDSA(k.ecKey, k.ecParams), -1);

    // No domain on the key: nothing to sign with.
    ECPrivateKey bare;
    // A null domain builds a key with just the private value. With the null domain argument in the
    // next call there is no curve from either source; earlier calls with null worked because the
    // key named its curve.
    ASSERT_TRUE(bare.build(reinterpret_cast<const unsigned char*>(ec.privateKey.getMemory()),
                           static_cast<unsigned long>(ec.privateKey.getContentsLength()), nullptr));
    EXPECT_EQ(cert.signECDSA(bare, nullptr, LV_HASH_DHF_ALGO_SHA256, &rbg), -4);

    // The digest that is signed is the SHA-256 of the body's DER.
    const std::vector<char> v = cert.createVectorDataToBeSigned(LV_HASH_DHF_ALGO_SHA256);
    const Bytes body = der(cert.tbsCertificate);
    unsigned char d[32];
    EVP_Digest(body.data(), body.size(), d, nullptr, EVP_sha256(), nullptr);
    ASSERT_EQ(v.size(), 32u);
    EXPECT_EQ(0, std::memcmp(v.data(), d, 32));
}

}  // namespace
