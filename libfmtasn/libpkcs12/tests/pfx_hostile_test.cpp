// PKCS#12 files with changed contents under a matching MAC, and with MAC
// parameters out of range: unknown bag and content types, foreign certificate
// kinds, and key-derivation parameters that are refused before any derivation.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "asnoids.h"
#include "pfx_testutil.h"

using pfxt::Bytes;
using pfxt::hex;
using suitetest::ScratchDir;

namespace {

// Each case starts from a valid file made by baseFile(), changes one thing in a decoded copy,
// writes it out and reads the result as a new file. For changes to the contents the MAC is
// computed again with reseal(), so the reader gets past it and meets the change itself; for
// changes to the MAC parameters it is left alone. The expected codes tell the outcomes apart: 1
// for a file that reads, 0 for a password or key that does not fit, -1 for contents that do not
// decode or are not supported, and -2 for refused parameters.
const std::wstring kPassword = L"hostile";

class PfxHostile : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        dir = new ScratchDir();
        material = new pfxt::Material();
        pfxt::makeMaterial(*dir, *material);
    }
    static void TearDownTestSuite()
    {
        delete material;
        delete dir;
    }
    // The result of the suite-wide preparation is checked here because a fatal failure in SetUp()
    // keeps the test body from running.
    void SetUp() override { ASSERT_TRUE(material->ok); }

    // A file with the EC key and certificate: [encryptedData(cert), data(key)].
    static Bytes baseFile(const PfxPbeConfig& config)
    {
        PrivateKeyInfo key;
        SignedCertificate cert;
        EXPECT_GT(pfxt::readDer(key, material->ec.pkcs8), 0);
        EXPECT_GT(pfxt::readDer(cert, material->ec.certDer), 0);
        Pfx pfx;
        pfx.init();
        // The key is queued first, yet the certificate's element comes first in the file.
        // editCertAlgorithm() and editKeyParams() find their targets by that position.
        EXPECT_EQ(pfx.update(&key, "k", 1), 1);
        EXPECT_EQ(pfx.update(&cert, "k", 1), 1);
        EXPECT_EQ(pfx.final(config, PfxMacConfig(2048, PfxMacConfig::Sha1), kPassword, "seed", 4), 1);
        return pfxt::der(pfx);
    }

    static ScratchDir* dir;
    static pfxt::Material* material;
};

ScratchDir* PfxHostile::dir = nullptr;
pfxt::Material* PfxHostile::material = nullptr;

// Appends ContentInfo { type, content } to the authenticated safe.
void appendInfo(Pfx& pfx, const char* type, const ASNobject& content)
{
    // The new element belongs to the list; the pointer is only for filling it in.
    ContentInfo<ASNany>* ci = asnAddNewElement<ContentInfo<ASNany>>(pfx.authenticatedSafe);
    ci->contentType = type;
    ci->content.inner = content;
    // The content of a ContentInfo is optional, so it has to be marked present as well as
    // assigned.
    ci->contentPresent = 1;
}

// Appends an id-data element whose SafeContents holds one bag.
void appendBag(Pfx& pfx, const char* bagType, const ASNobject& value)
{
    // The bag is wrapped from the inside out: a list of one bag, its DER in an OCTET STRING, and
    // that as the content of a data element. The outer layers are well formed, so a refusal comes
    // from the bag itself.
    ASNsequenceList<SafeBag> contents;
    SafeBag* bag = asnAddNewElement<SafeBag>(contents);
    bag->bagId = bagType;
    bag->bagValue.inner = value;
    ASNoctstr octets(0);
    ASSERT_GT(contents.writeToOctStr(&octets), 0);
    appendInfo(pfx, OID_PKCS7_DATA_TXT, octets);
}

// The algorithm identifier of the first (certificate) element, changed by
// `edit` and put back.
void editCertAlgorithm(Pfx& pfx, const std::function<void(AlgorithmIdentifier&)>& edit)
{
    ContentInfo<ASNany>* ci = pfx.authenticatedSafe.GetAt(pfx.authenticatedSafe.GetHeadPosition());
    EncryptedData ed;
    ASSERT_EQ(ed.readAny(&ci->content.inner), 1);
    edit(ed.encryptedContentInfo.contentEncryptionAlgorithm);
    // `ed` is a decoded copy, so without this assignment the element would keep its old algorithm.
    // The ciphertext stays as it was.
    ci->content.inner = ed;
}

void editPbes1Params(Pfx& pfx, const std::function<void(PbeParameters&)>& edit)
{
    // The parameters are one more encoded layer inside the algorithm identifier: decoded, edited
    // and encoded here, after which editCertAlgorithm() puts the whole back.
    editCertAlgorithm(pfx, [&](AlgorithmIdentifier& alg) {
        PbeParameters params;
        ASSERT_EQ(params.readAny(&alg.parameters), 1);
        edit(params);
        alg.parameters = params;
    });
}

void editPbes2Params(Pfx& pfx, const std::function<void(Pbe2Parameters&)>& edit)
{
    // Works only on a file built with PBES2, as other parameters do not decode as Pbe2Parameters;
    // such cases set usePbes2 in the table.
    editCertAlgorithm(pfx, [&](AlgorithmIdentifier& alg) {
        Pbe2Parameters params;
        ASSERT_EQ(params.readAny(&alg.parameters), 1);
        edit(params);
        alg.parameters = params;
    });
}

// The PBE parameters of the shrouded key (second element), changed by `edit`.
void editKeyParams(Pfx& pfx, const std::function<void(PbeParameters&)>& edit)
{
    // The first GetNext() only steps over the certificates; the second returns the key's element.
    __ListPosition* p = pfx.authenticatedSafe.GetHeadPosition();
    pfx.authenticatedSafe.GetNext(p);
    ContentInfo<ASNany>* ci = pfx.authenticatedSafe.GetNext(p);
    ASNoctstr octets(0);
    ASSERT_EQ(octets.readAny(&ci->content.inner), 1);
    ASNsequenceList<SafeBag> bags;
    ASSERT_GT(bags.readFromOctStr(&octets, 0), 0);
    SafeBag* bag = bags.GetAt(bags.GetHeadPosition());
    EncryptedPrivateKeyInfo epki;
    ASSERT_EQ(epki.readAny(&bag->bagValue.inner), 1);
    PbeParameters params;
    ASSERT_EQ(params.readAny(&epki.encryptionAlgorithm.parameters), 1);
    edit(params);
    // The change travels back through each layer that was decoded: parameters into the encrypted
    // key, key into the bag, bags into the octets, octets into the element. Leaving out one step
    // would write the old parameters, and the case would test an unchanged file.
    epki.encryptionAlgorithm.parameters = params;
    bag->bagValue.inner = epki;
    ASSERT_GT(bags.writeToOctStr(&octets), 0);
    ci->content.inner = octets;
}

TEST_F(PfxHostile, ChangedContentsUnderAMatchingMac)
{
    const PfxPbeConfig pbes1(PfxPbes1Config(2048, PfxPbes1Config::TripleDes));
    const PfxPbeConfig pbes2(PfxPbes2Config(std::make_shared<std::vector<char>>(8, 'v')));
    // `one` serves as well-formed DER of the wrong type (02 01 01) wherever another structure is
    // expected. The lambdas capture these by reference, so they have to outlive the table.
    ASNinteger one(0), five(0);
    one = 1ull;
    five = 5ull;
    // A wrong key's output fails the padding check (0), or, about once in 256
    // keys, passes it and then fails to decode (-1): either is a refusal.
    constexpr int kWrongKey = 100;
    // `edit` changes the decoded file and `expect` is the code for reading it. An unknown content
    // type is skipped with result 1, while the unsupported bag types give -1: a bag is not passed
    // over silently.
    struct Case {
        const char* name;
        bool usePbes2;
        std::function<void(Pfx&)> edit;
        int expect;
    } cases[] = {
        {"unchanged", false, [](Pfx&) {}, 1},
        {"crlBag", false, [&](Pfx& p) { appendBag(p, "1.2.840.113549.1.12.10.1.4", one); }, -1},
        {"safeContentsBag", false, [&](Pfx& p) { appendBag(p, "1.2.840.113549.1.12.10.1.6", one); }, -1},
        {"id-envelopedData element", false, [&](Pfx& p) { appendInfo(p, OID_PKCS7_ENVELOPED_DATA_TXT, one); },
         -1},
        {"element of an unknown type is skipped", false, [&](Pfx& p) { appendInfo(p, "1.2.3.4", one); }, 1},
        {"id-data content not an OCTET STRING", false, [&](Pfx& p) { appendInfo(p, OID_PKCS7_DATA_TXT, one); },
         -1},
        {"id-encryptedData content not EncryptedData", false,
         [&](Pfx& p) { appendInfo(p, OID_PKCS7_ENCRYPTED_DATA_TXT, one); }, -1},
        {"SDSI certificate", false,
         [&](Pfx& p) {
             // A proper certificate bag whose type is SDSI and not X.509. It has to fail the read
             // as a whole, even though the file also holds a usable certificate.
             CertBag sdsi;
             sdsi.certId = "1.2.840.113549.1.9.22.2";
             sdsi.certValue.inner.build("(certificate)", 13);
             appendBag(p, OID_PKCS12_CERT_BAG_TXT, sdsi);
         },
         -1},
        {"certificate bag holding no certificate", false,
         [&](Pfx& p) {
             CertBag bad;
             bad.certId = OID_x509Certificate;
             // 30 03 02 01 01 is a valid SEQUENCE holding the INTEGER 1. The bag and its value
             // decode, and only the reading as a certificate fails.
             bad.certValue.inner.build("\x30\x03\x02\x01\x01", 5);
             appendBag(p, OID_PKCS12_CERT_BAG_TXT, bad);
         },
         -1},
        {"key bag holding no key", false, [&](Pfx& p) { appendBag(p, OID_PKCS12_KEY_BAG_TXT, one); }, -1},
        {"shrouded key bag holding no encrypted key", false,
         [&](Pfx& p) { appendBag(p, OID_PKCS12_SHROUDED_KEY_BAG_TXT, one); }, -1},
        {"secret bag whose plaintext is not a bag", false,
         [&](Pfx& p) {
             std::vector<char> salt(20, 's');
             PfxPbes1Encryption enc(PfxPbes1Config(2048, PfxPbes1Config::TripleDes), kPassword, salt);
             // Encrypted under the right password, so decryption succeeds and yields the INTEGER
             // 5. The failure is then certainly one of decoding, which is why exactly -1 is
             // expected here and not kWrongKey.
             std::unique_ptr<EncryptedData> ed = enc.encrypt(five);
             ASSERT_TRUE(ed);
             appendBag(p, OID_PKCS12_SECRET_BAG_TXT, *ed);
         },
         -1},
        {"secret bag holding neither a SecretBag nor an EncryptedData", false,
         [&](Pfx& p) { appendBag(p, OID_PKCS12_SECRET_BAG_TXT, one); }, -1},
        {"secret bag under another password", false,
         [&](Pfx& p) {
             std::vector<char> salt(20, 's');
             PfxPbes1Encryption enc(PfxPbes1Config(2048, PfxPbes1Config::TripleDes), L"other", salt);
             // The reverse of the case above: the bag inside is well formed and only the password
             // differs.
             SafeBag inner;
             inner.bagId = OID_MRV_SAFE_BAG_SEED;
             inner.bagValue.inner = five;
             std::unique_ptr<EncryptedData> ed = enc.encrypt(inner);
             ASSERT_TRUE(ed);
             appendBag(p, OID_PKCS12_SECRET_BAG_TXT, *ed);
         },
         kWrongKey},
        {"PBES1 iterations above the limit", false,
         [](Pfx& p) { editPbes1Params(p, [](PbeParameters& q) { q.iterations = 10000001ull; }); }, -2},
        {"PBES1 iterations negative", false,
         [](Pfx& p) { editPbes1Params(p, [](PbeParameters& q) { q.iterations.build("\xff", 1); }); }, -2},
        {"shrouded key iterations above the limit", false,
         [](Pfx& p) { editKeyParams(p, [](PbeParameters& q) { q.iterations = 10000001ull; }); }, -2},
        {"shrouded key with an empty salt", false,
         [](Pfx& p) { editKeyParams(p, [](PbeParameters& q) { q.salt.build("", 0); }); }, -2},
        {"shrouded key under changed parameters", false,
         [](Pfx& p) { editKeyParams(p, [](PbeParameters& q) { q.iterations = 2049ull; }); }, kWrongKey},
        {"PBES1 empty salt", false, [](Pfx& p) { editPbes1Params(p, [](PbeParameters& q) { q.salt.build("", 0); }); },
         -2},
        {"PKCS#12 RC4 scheme", false,
         [](Pfx& p) { editCertAlgorithm(p, [](AlgorithmIdentifier& a) { a.algorithm = OID_pbeWithSHAAnd128BitRC4_CBC; }); },
         -2},
        {"PBES2 IV of 8 octets for AES", true,
         [](Pfx& p) {
             // AES in CBC mode needs an IV of one block, 16 octets. Eight would fit DES or RC2, so
             // the length has to be judged against the cipher named beside it.
             editPbes2Params(p, [](Pbe2Parameters& q) {
                 ASNoctstr iv(0);
                 iv.build("12345678", 8);
                 q.encryptionScheme.parameters = iv;
             });
         },
         -2},
        {"PBKDF2 iterations above the limit", true,
         [](Pfx& p) {
             // The count sits one layer deeper than in PBES1, within the parameters of the key
             // derivation function, so these are decoded and put back as well.
             editPbes2Params(p, [](Pbe2Parameters& q) {
                 Pbkdf2Params kdf;
                 ASSERT_EQ(kdf.readAny(&q.keyDerivationFunc.parameters), 1);
                 kdf.iterationCount = 20000000ull;
                 q.keyDerivationFunc.parameters = kdf;
             });
         },
         -2},
    };
    // The two files are built once and decoded anew for each case, so no edit carries over into
    // the next.
    const Bytes base1 = baseFile(pbes1), base2 = baseFile(pbes2);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Pfx pfx;
        const Bytes& base = c.usePbes2 ? base2 : base1;
        ASSERT_EQ(pfxt::readDer(pfx, base), static_cast<long>(base.size()));
        c.edit(pfx);
        // Has to follow the edit: the new MAC then covers the changed contents.
        ASSERT_TRUE(pfxt::reseal(pfx, kPassword));
        // What a reader of the written file sees.
        Pfx file;
        const Bytes written = pfxt::der(pfx);
        ASSERT_EQ(pfxt::readDer(file, written), static_cast<long>(written.size()));
        // Confirms that the MAC fits, so the result below comes from the contents alone.
        EXPECT_TRUE(file.verifyPassword(kPassword));
        pfxt::Read r;
        r.from(file, kPassword);
        if (c.expect == kWrongKey)
            EXPECT_TRUE(r.result == 0 || r.result == -1) << r.result;
        else
            EXPECT_EQ(r.result, c.expect);
        // Success also means that the original key and certificate are still delivered, including
        // next to the skipped element.
        if (c.expect == 1) {
            EXPECT_EQ(r.keys.GetCount(), 1);
            EXPECT_EQ(r.certs.GetCount(), 1);
        }
    }
}

TEST_F(PfxHostile, MacParametersOutOfRange)
{
    // The cases with -2 have parameters refused outright; those with 0 have usable ones that lead
    // to a different digest. Nine octets starting with 01 are 2^64, whose low 64 bits are all
    // zero, so a count cut to 64 bits would look like 0. The single octet 80 is -128 as a signed
    // INTEGER.
    struct Case {
        const char* name;
        std::function<void(MacData&)> edit;
        int expect;
    } cases[] = {
        {"MD5 MAC", [](MacData& m) { m.mac.digestAlgorithm.algorithm = "1.2.840.113549.2.5"; }, -2},
        {"unknown MAC algorithm", [](MacData& m) { m.mac.digestAlgorithm.algorithm = "1.2.3.4"; }, -2},
        {"iterations above the limit", [](MacData& m) { m.iterations = 10000001ull; }, -2},
        {"iterations beyond 64 bits", [](MacData& m) { m.iterations.build("\x01\x00\x00\x00\x00\x00\x00\x00\x00", 9); },
         -2},
        {"negative iterations", [](MacData& m) { m.iterations.build("\x80", 1); }, -2},
        {"empty salt", [](MacData& m) { m.macSalt.build("", 0); }, -2},
        {"other salt", [](MacData& m) { m.macSalt.build("0123456789abcdef", 16); }, 0},
        {"other iterations", [](MacData& m) { m.iterations = 2047ull; }, 0},
        {"digest cut short", [](MacData& m) {
             // The octets are copied out first because build() replaces the very buffer they come
             // from. 19 of the 20 octets of a SHA-1 digest match, so a comparison over only the
             // stored length would accept it.
             const std::string d(m.mac.digest.getMemory(), 19);
             m.mac.digest.build(d.data(), d.size());
         }, 0},
        {"SHA-256 named over a SHA-1 digest", [](MacData& m) { m.mac.digestAlgorithm.algorithm = OID_SHA256; }, 0},
    };
    const Bytes base = baseFile(PfxPbeConfig(PfxPbes1Config(2048, PfxPbes1Config::TripleDes)));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Pfx pfx;
        ASSERT_GT(pfxt::readDer(pfx, base), 0);
        // No reseal() here, since it would replace the MAC that the case has just changed.
        c.edit(pfx.macData);
        Pfx file;
        const Bytes written = pfxt::der(pfx);
        ASSERT_EQ(pfxt::readDer(file, written), static_cast<long>(written.size()));
        // verifyPassword() gives a plain false for both kinds of failure; checkMac() keeps 0 and
        // -2 apart.
        EXPECT_FALSE(file.verifyPassword(kPassword));
        EXPECT_EQ(file.checkMac(kPassword), c.expect);
        pfxt::Read r;
        r.from(file, kPassword);
        // Reading stops at the MAC with the same code and hands out no key or certificate,
        // although the contents themselves are unchanged and would decrypt.
        EXPECT_EQ(r.result, c.expect);
        EXPECT_EQ(r.keys.GetCount() + r.certs.GetCount(), 0);
    }
}

TEST_F(PfxHostile, OuterEncodings)
{
    const Bytes base = baseFile(PfxPbeConfig(PfxPbes1Config(2048, PfxPbes1Config::TripleDes)));
    Pfx plain;
    ASSERT_GT(pfxt::readDer(plain, base), 0);
    // The contents without the outer tag and length, ready to be put under another header.
    const Bytes contents(base.begin() + plain.getHeaderLength(), base.end());

    // The indefinite-length form of the outer SEQUENCE reads the same file.
    Bytes ndef{0x30, 0x80};
    ndef.insert(ndef.end(), contents.begin(), contents.end());
    // Two zero octets end an indefinite-length encoding. They count towards the length that
    // readDer() returns.
    ndef.push_back(0);
    ndef.push_back(0);
    {
        Pfx pfx;
        ASSERT_EQ(pfxt::readDer(pfx, ndef), static_cast<long>(ndef.size()));
        pfxt::Read r;
        r.from(pfx, kPassword);
        EXPECT_EQ(r.result, 1);
        // The object remembers the form it was read in, so writing it gives the indefinite length
        // again and not the DER form of `base`.
        EXPECT_EQ(hex(pfxt::der(pfx)), hex(ndef));
    }
    // Without its end-of-contents octets, or cut anywhere, it does not read.
    for (size_t cut : {ndef.size() - 2, ndef.size() - 1, ndef.size() / 2, size_t(3)}) {
        Pfx pfx;
        // The cuts remove both closing octets, one of them, or about half of the file; the last
        // leaves 30 80 and a single octet of contents.
        EXPECT_LE(pfxt::readDer(pfx, Bytes(ndef.begin(), ndef.begin() + cut)), 0) << cut;
    }
    // macData left out, or an AuthenticatedSafe with octets after it.
    {
        Pfx pfx;
        ASSERT_GT(pfxt::readDer(pfx, base), 0);
        // 82 announces a length in two octets, filled in below once the size is known.
        Bytes noMac{0x30, 0x82, 0, 0};
        const Bytes v = pfxt::der(pfx.version), a = pfxt::der(pfx.authSafe);
        noMac.insert(noMac.end(), v.begin(), v.end());
        noMac.insert(noMac.end(), a.begin(), a.end());
        // The length does not count the 4 header octets: 1000 octets in all would give 996, or
        // 0x03E4, stored as 03 and E4.
        noMac[2] = static_cast<uint8_t>((noMac.size() - 4) >> 8);
        noMac[3] = static_cast<uint8_t>(noMac.size() - 4);
        Pfx again;
        EXPECT_LE(pfxt::readDer(again, noMac), 0);
    }
    {
        Pfx pfx;
        ASSERT_GT(pfxt::readDer(pfx, base), 0);
        Bytes safe = pfxt::der(pfx.authenticatedSafe);
        // The extra octet goes inside the OCTET STRING, and build() sets a length that includes
        // it. The outer encoding is therefore consistent, and only the reading of the safe within
        // can notice the remainder. No password is involved, so the failure has to come from
        // readDer().
        safe.push_back(0);
        pfx.authSafe.content.inner.build(reinterpret_cast<const char*>(safe.data()), safe.size());
        Pfx again;
        EXPECT_LE(pfxt::readDer(again, pfxt::der(pfx)), 0);
    }
}

}  // namespace
