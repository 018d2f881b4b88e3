// The public part of a private key that neither the key nor its entry can
// give: answered by the public-key entry that belongs to the key, else by
// its certificate, each found by the stored key identifiers or the iD.
// Certificates are made by openssl, with and without a subject key
// identifier; the values are checked against openssl's.
#include <gtest/gtest.h>

#include <openssl/bn.h>
#include <openssl/core_names.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/sha.h>

#include <cstdio>

#include <cctype>
#include <string>
#include <vector>

#include "asnpkcs15dirrecord.h"
#include "pkcs15_dirfile_util.h"
#include "scpkcs15app.h"

namespace {

using p15dir::Bytes;
using p15dir::cat;
using p15dir::hex;
using p15dir::Ids;
using p15dir::tlv;
using p15test::FakeCard;

Bytes sha1(const Bytes& b)
{
    Bytes d(20);
    SHA1(b.data(), b.size(), d.data());
    return d;
}

// The last `n` octets of a file openssl wrote.
Bytes tail(const Bytes& b, size_t n) { return b.size() < n ? Bytes() : Bytes(b.end() - static_cast<long>(n), b.end()); }

// Keys and self-signed certificates made once: an RSA and a P-256 key, each
// certified with and without a subject key identifier.
struct Material {
    suitetest::ScratchDir dir;
    Bytes n, e;                  // RSA modulus and exponent, big-endian
    Bytes point;                 // the EC point, uncompressed
    Bytes rsaSki, ecSki;         // the identifiers openssl put in
    Bytes rsaCert, rsaCertNoSki, ecCert, ecCertNoSki;
    bool ok = false;

    Material()
    {
        // The certificate list gives the hash of an RSA modulus as an integer,
        // without leading zero octets; a key whose hash starts with one would
        // not be found by a stored 20-octet hash, so such keys are not used.
        for (int attempt = 0; attempt < 16 && (n.empty() || sha1(n)[0] == 0); ++attempt) {
            std::string text;
            if (!suitetest::run(dir, "openssl genpkey -algorithm RSA -pkeyopt rsa_keygen_bits:1024 -out r.pem 2>/dev/null && "
                                     "openssl rsa -in r.pem -noout -modulus",
                                text))
                return;
            const size_t at = text.find('=');
            if (at == std::string::npos)
                return;
            n = suitetest::unhex(text.substr(at + 1, text.find_first_of("\r\n", at) - at - 1));
        }
        const std::string noSki = " -addext subjectKeyIdentifier=none -addext authorityKeyIdentifier=none";
        const std::string gen =
            "openssl genpkey -algorithm EC -pkeyopt ec_paramgen_curve:P-256 -out e.pem && "
            "openssl req -x509 -key r.pem -subj /CN=R -days 2 -outform DER -out r.der "
            "-addext subjectKeyIdentifier=hash && "
            "openssl req -x509 -key r.pem -subj /CN=R -days 2 -outform DER -out r0.der" + noSki + " && "
            "openssl req -x509 -key e.pem -subj /CN=E -days 2 -outform DER -out e.der "
            "-addext subjectKeyIdentifier=hash && "
            "openssl req -x509 -key e.pem -subj /CN=E -days 2 -outform DER -out e0.der" + noSki + " && "
            "openssl rsa -in r.pem -RSAPublicKey_out -outform DER -out rpub.der 2>/dev/null && "
            "openssl pkey -in e.pem -pubout -outform DER -out epub.der && "
            "openssl x509 -inform DER -in r.der -noout -ext subjectKeyIdentifier > rski.txt && "
            "openssl x509 -inform DER -in e.der -noout -ext subjectKeyIdentifier > eski.txt";
        if (n.empty() || sha1(n)[0] == 0 || !suitetest::run(dir, gen))
            return;
        rsaCert = suitetest::readFile(dir.file("r.der"));
        rsaCertNoSki = suitetest::readFile(dir.file("r0.der"));
        ecCert = suitetest::readFile(dir.file("e.der"));
        ecCertNoSki = suitetest::readFile(dir.file("e0.der"));
        point = tail(suitetest::readFile(dir.file("epub.der")), 65);
        rsaSki = skiFrom(dir.file("rski.txt"));
        ecSki = skiFrom(dir.file("eski.txt"));
        // RSAPublicKey: SEQUENCE { INTEGER n, INTEGER e }; genpkey's exponent is 65537.
        const Bytes pub = suitetest::readFile(dir.file("rpub.der"));
        e = Bytes{0x01, 0x00, 0x01};
        ok = point.size() == 65 && point[0] == 0x04 && rsaSki.size() == 20 && ecSki.size() == 20 &&
             tail(pub, 5) == hex("0203010001");
    }

    static Bytes skiFrom(const std::string& path)
    {
        const Bytes raw = suitetest::readFile(path);
        std::string text(raw.begin(), raw.end());
        std::string digits;
        const size_t line = text.find('\n');
        for (size_t i = line == std::string::npos ? 0 : line; i < text.size(); ++i)
            if (std::isxdigit(static_cast<unsigned char>(text[i])))
                digits += text[i];
        return suitetest::unhex(digits);
    }
};

const Material& material()
{
    static Material m;
    return m;
}

const char* kTokenInfo = "30 11 02 01 00 04 03 01 02 03 80 04 43 61 72 64 03 01 00";
const char* kAodf = "302B300D0C08557365722050494E0401023003040101A1153013030203880A0101020104020108020108800101";

Bytes path(const std::string& ids) { return tlv(0x30, tlv(0x04, hex(ids))); }

// A key identifier: SEQUENCE { idType, idValue OCTET STRING }.
Bytes identifier(int type, const Bytes& value)
{
    return tlv(0x30, cat({tlv(0x02, Bytes{static_cast<unsigned char>(type)}), tlv(0x04, value)}));
}

// A private key of the card (RSA: tag 30, EC: tag A0) at 4B01, with the
// key identifiers given (none: no subclass attributes).
Bytes privateKey(bool ec, const Bytes& id, const std::vector<Bytes>& identifiers)
{
    Bytes out = cat({tlv(0x30, tlv(0x0C, p15dir::text("Key"))),
                     tlv(0x30, cat({tlv(0x04, id), hex("030206C0 020101")}))});
    if (!identifiers.empty()) {
        Bytes all;
        for (const Bytes& i : identifiers)
            all.insert(all.end(), i.begin(), i.end());
        out = cat({out, tlv(0xA0, tlv(0x30, tlv(0xA0, all)))});
    }
    const Bytes type = ec ? path("3F0050154B01") : cat({path("3F0050154B01"), hex("02020400")});
    return tlv(ec ? 0xA0 : 0x30, cat({out, tlv(0xA1, tlv(0x30, type))}));
}

// An RSA public key held in its entry.
Bytes publicKey(const Bytes& id, const Bytes& n, const Bytes& e)
{
    auto integer = [](Bytes v) {
        if (!v.empty() && (v[0] & 0x80) != 0)
            v.insert(v.begin(), 0x00);
        return tlv(0x02, v);
    };
    const Bytes key = tlv(0x30, cat({integer(n), integer(e)}));
    return tlv(0x30, cat({tlv(0x30, tlv(0x0C, p15dir::text("Pub"))),
                          tlv(0x30, cat({tlv(0x04, id), hex("0302062C")})),
                          tlv(0xA1, tlv(0x30, cat({tlv(0xA0, key), hex("02020400")})))}));
}

// A certificate entry whose certificate is in file 4C01.
Bytes certificate(const Bytes& id)
{
    return tlv(0x30, cat({tlv(0x30, tlv(0x0C, p15dir::text("Cert"))), tlv(0x30, tlv(0x04, id)),
                          tlv(0xA1, tlv(0x30, path("3F0050154C01")))}));
}

// An application on the fake card with one private key, optionally one
// public key and one certificate.
struct Card {
    FakeCard card;
    ASNPkcs15DIRRecord dir;
    SCPkcs15App app;
    void* key = nullptr;

    Card(const Bytes& prkdf, const Bytes* pukdf, const Bytes* cdf, const Bytes* cert) : app(&card, &dir)
    {
        const Ids appPath{0x3F00, 0x5015};
        dir.build(appPath.data(), 2, "App");
        card.addDir(appPath);
        card.addFile({0x3F00, 0x5015, 0x5032}, suitetest::unhex(kTokenInfo));
        card.addFile({0x3F00, 0x5015, 0x4401}, suitetest::unhex(kAodf));
        Bytes odf = cat({tlv(0xA0, path("4402")), tlv(0xA8, path("4401"))});
        card.addFile({0x3F00, 0x5015, 0x4402}, prkdf);
        if (pukdf != nullptr) {
            odf = cat({odf, tlv(0xA1, path("4403"))});
            card.addFile({0x3F00, 0x5015, 0x4403}, *pukdf);
        }
        if (cdf != nullptr) {
            odf = cat({odf, tlv(0xA4, path("4404"))});
            card.addFile({0x3F00, 0x5015, 0x4404}, *cdf);
        }
        if (cert != nullptr)
            card.addFile({0x3F00, 0x5015, 0x4C01}, *cert);
        card.addFile({0x3F00, 0x5015, 0x5031}, odf);
        if (app.ReadProfile(false) != 0)
            return;
        SCPkcs15ObjectAttributeList privateKeys;
        privateKeys.AddIntegerAttribute(SC_ATTR_OBJECT_TYPE, 0x00010100);
        PointerList found(8);
        if (app.FindObjects(&privateKeys, found, false) == 1)
            key = PointerList::GetAt(found.GetHeadPosition());
    }
};

TEST(PrivateKeyPublicPart, FromTheMatchingPublicKeyOrCertificate)
{
    const Material& m = material();
    ASSERT_TRUE(m.ok) << "openssl made no keys and certificates";
    const Bytes id1 = hex("01"), id2 = hex("02");
    const Bytes byHash = identifier(4, sha1(m.n));
    const Bytes byRsaSki = identifier(2, m.rsaSki);
    const Bytes byEcSki = identifier(2, m.ecSki);
    const Bytes otherN = [&m] {
        Bytes v = m.n;
        v.back() ^= 0x02;
        return v;
    }();
    const struct {
        const char* name;
        bool ec;
        std::vector<Bytes> identifiers;
        std::vector<Bytes> publicKeys;  // the PuKDF's entries; none: no PuKDF
        Bytes certificateId;            // empty: no certificate
        const Bytes* cert;
        SCPkcs15AttributeType asked;
        long result;
        Bytes value;
    } cases[] = {
        // The certificate is another iD's: the stored identifiers lead to it.
        {"RSA: subject key identifier to the certificate", false, {byRsaSki}, {}, id2, &m.rsaCert,
         SC_ATTR_RSA_PRKEY_MODULUS, 0, m.n},
        {"RSA without subject key identifier: stored hash to the certificate", false, {byHash}, {}, id2,
         &m.rsaCertNoSki, SC_ATTR_RSA_PRKEY_PUBLIC_EXPONENT, 0, m.e},
        {"RSA: the stored hash also finds a certificate that has an identifier", false, {byHash}, {}, id2,
         &m.rsaCert, SC_ATTR_ANY_MODULUS, 0, m.n},
        {"RSA: the same iD finds the certificate", false, {}, {}, id1, &m.rsaCertNoSki, SC_ATTR_RSA_PRKEY_MODULUS, 0,
         m.n},
        {"RSA: another iD and nothing stored finds none", false, {}, {}, id2, &m.rsaCert, SC_ATTR_RSA_PRKEY_MODULUS,
         SC_E_PKCS15_ATTR_NOT_FOUND, {}},
        {"RSA: an identifier of another key finds none", false, {identifier(2, Bytes(20, 0x11))}, {}, id2,
         &m.rsaCert, SC_ATTR_RSA_PRKEY_MODULUS, SC_E_PKCS15_ATTR_NOT_FOUND, {}},
        // The public key belongs to the key by the iD or the stored hash, and
        // answers before the certificate.
        {"RSA: the public key of the same iD", false, {}, {publicKey(id1, m.n, m.e)}, {}, nullptr,
         SC_ATTR_RSA_PRKEY_MODULUS, 0, m.n},
        {"RSA: the public key of the stored hash", false, {byHash}, {publicKey(id2, m.n, m.e)}, {}, nullptr,
         SC_ATTR_RSA_PRKEY_PUBLIC_EXPONENT, 0, m.e},
        {"RSA: the public key answers before the certificate", false, {}, {publicKey(id1, otherN, m.e)}, id1,
         &m.rsaCert, SC_ATTR_RSA_PRKEY_MODULUS, 0, otherN},
        {"RSA: a public key of another iD is not asked", false, {}, {publicKey(id2, otherN, m.e)}, id1,
         &m.rsaCert, SC_ATTR_RSA_PRKEY_MODULUS, 0, m.n},
        // EC keys read their point from the certificate's public key.
        {"EC: subject key identifier to the certificate", true, {byEcSki}, {}, id2, &m.ecCert,
         SC_ATTR_PRKEY_PUBLIC_KEY, 0, m.point},
        {"EC without subject key identifier: the same iD", true, {}, {}, id1, &m.ecCertNoSki, SC_ATTR_ANY_PUBLIC_KEY,
         0, m.point},
        {"EC: another iD and nothing stored finds none", true, {}, {}, id2, &m.ecCertNoSki, SC_ATTR_PRKEY_PUBLIC_KEY,
         SC_E_PKCS15_ATTR_NOT_FOUND, {}},
        {"EC: a certificate gives no hash of an EC key", true, {}, {}, id1, &m.ecCert,
         SC_ATTR_PRKEY_PUBLIC_KEY_HASH, SC_E_PKCS15_ATTR_NOT_FOUND, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Bytes prkdf = privateKey(c.ec, id1, c.identifiers);
        Bytes pukdf;
        for (const Bytes& p : c.publicKeys)
            pukdf.insert(pukdf.end(), p.begin(), p.end());
        const Bytes cdf = certificate(c.certificateId);
        Card card(prkdf, c.publicKeys.empty() ? nullptr : &pukdf, c.cert == nullptr ? nullptr : &cdf, c.cert);
        ASSERT_NE(card.key, nullptr);
        SCPkcs15ObjectAttribute a(c.asked);
        EXPECT_EQ(card.app.GetObjectAttribute(card.key, &a), c.result);
        if (c.result == 0) {
            EXPECT_EQ(suitetest::hexOf(Bytes(a.GetData(), a.GetData() + a.GetLength())), suitetest::hexOf(c.value));
        }
    }
}

// The certificate gives the hash of its RSA modulus as an integer, without
// leading zero octets; a key whose stored 20-octet hash starts with a zero
// octet (one key in 256) still finds its certificate by that hash.
TEST(PrivateKeyPublicPart, HashBeginningWithZeroFindsTheCertificate)
{
    suitetest::ScratchDir dir;
    Bytes n;
    EVP_PKEY* pkey = nullptr;
    for (int attempt = 0; attempt < 8000 && (n.empty() || sha1(n)[0] != 0); ++attempt) {
        EVP_PKEY_free(pkey);
        pkey = EVP_PKEY_Q_keygen(nullptr, nullptr, "RSA", static_cast<size_t>(512));
        BIGNUM* bn = nullptr;
        if (pkey == nullptr || EVP_PKEY_get_bn_param(pkey, OSSL_PKEY_PARAM_RSA_N, &bn) != 1)
            break;
        n.assign(static_cast<size_t>(BN_num_bytes(bn)), 0);
        BN_bn2bin(bn, n.data());
        BN_free(bn);
    }
    ASSERT_NE(pkey, nullptr);
    ASSERT_EQ(sha1(n)[0], 0) << "no key with such a hash in 8000 tries";
    FILE* f = std::fopen(dir.file("z.pem").c_str(), "w");
    ASSERT_NE(f, nullptr);
    PEM_write_PrivateKey(f, pkey, nullptr, nullptr, 0, nullptr, nullptr);
    std::fclose(f);
    EVP_PKEY_free(pkey);
    ASSERT_TRUE(suitetest::run(dir, "openssl req -x509 -key z.pem -subj /CN=Z -days 2 -outform DER -out z.der"));
    const Bytes cert = suitetest::readFile(dir.file("z.der"));

    // Different iDs: only the hash can pair the two.
    const Bytes prkdf = privateKey(false, hex("01"), {identifier(4, sha1(n))});
    const Bytes cdf = certificate(hex("02"));
    Card c(prkdf, nullptr, &cdf, &cert);
    ASSERT_NE(c.key, nullptr);
    void* found = nullptr;
    ASSERT_EQ(c.app.FindMatchingCertificate(c.key, &found, 0x2), 0);
    ASSERT_NE(found, nullptr);
    SCPkcs15ObjectAttribute id(SC_ATTR_CERT_ID);
    ASSERT_EQ(c.app.GetObjectAttribute(found, &id), 0);
    ASSERT_NE(id.GetData(), nullptr);
    EXPECT_EQ(Bytes(id.GetData(), id.GetData() + id.GetLength()), hex("02"));
}

}  // namespace
