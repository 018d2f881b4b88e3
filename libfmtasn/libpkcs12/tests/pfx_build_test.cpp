// PKCS#12 files built here: `openssl pkcs12` accepts their MAC and structure
// and finds the same keys and certificates under every encryption offered;
// the layout of the authenticated safe, the salt chain from the seed, and the
// reading of what was built (additional bags included).
#include <gtest/gtest.h>

#include <openssl/sha.h>

#include <string>
#include <vector>

#include "asnoids.h"
#include "pfx_testutil.h"

using pfxt::Bytes;
using pfxt::hex;
using suitetest::ScratchDir;

namespace {

// The tests queue keys, certificates and further bags in a Pfx through init() and update(), let
// final() encrypt them and add the MAC, and compare what comes back with the material they started
// from. The fixture makes that material once for the whole suite and decodes it into fresh members
// before each test. Three readers check the result: the openssl command line, pfxt::Read, which
// decrypts with the password, and Reread, which looks at the outer structure without one. The seed
// is fixed, so salts and whole files can be compared octet for octet.
class PfxBuild : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        // gtest calls this once, before the first fixture object exists, so the results have to
        // live in static pointers. The tests share them: none may change the material, and files
        // written into the directory need names of their own.
        dir = new ScratchDir();
        material = new pfxt::Material();
        pfxt::makeMaterial(*dir, *material);
    }
    static void TearDownTestSuite()
    {
        delete material;
        delete dir;
    }
    void SetUp() override
    {
        // makeMaterial() returns nothing, so its outcome shows only in `ok`. A fatal failure in
        // SetUp() makes gtest skip the test body, which could do nothing useful with keys that
        // were not read.
        ASSERT_TRUE(material->ok);
        ASSERT_GT(pfxt::readDer(rsaKey, material->rsa.pkcs8), 0);
        ASSERT_GT(pfxt::readDer(ecKey, material->ec.pkcs8), 0);
        ASSERT_GT(pfxt::readDer(rsaCert, material->rsa.certDer), 0);
        ASSERT_GT(pfxt::readDer(caCert, material->ca.certDer), 0);
        ASSERT_GT(pfxt::readDer(ecCert, material->ec.certDer), 0);
    }

    // Queues the RSA key (typed form, friendly name and key id) with its
    // certificate, the EC key (key id only) and the CA and EC certificates.
    void queueAll(Pfx& pfx)
    {
        // This object dies when queueAll() returns, before the caller runs final(). The tests
        // therefore depend on update() keeping no pointer to the typed key.
        RSAPrivateKey rsa;
        ASSERT_EQ(rsaKey.getRSA(rsa), 0);
        ASSERT_EQ(pfx.init(), 1);
        // The flag before the name selects big-endian characters, as FriendlyNameByteOrder shows.
        // The id length leaves out the terminator: "id-rsa" is 6. The certificate below gets the
        // same id, which is what pairs it with this key.
        ASSERT_EQ(pfx.update(&rsa, true, L"rsa key", "id-rsa", 6), 1);
        ASSERT_EQ(pfx.update(&ecKey, "id-ec", 5), 1);
        ASSERT_EQ(pfx.update(&rsaCert, true, L"rsa key", "id-rsa", 6), 1);
        // Queued with neither name nor id, so that the tests also see an entry without attributes.
        // The order RSA, CA, EC is the one they expect the certificates to come back in.
        ASSERT_EQ(pfx.update(&caCert), 1);
        ASSERT_EQ(pfx.update(&ecCert, "id-ec", 5), 1);
    }

    // gtest constructs a new fixture object for each test, so these are decoded again each time
    // and a test may pass them to update() without affecting another.
    PrivateKeyInfo rsaKey, ecKey;
    SignedCertificate rsaCert, caCert, ecCert;
    static ScratchDir* dir;
    static pfxt::Material* material;
};

ScratchDir* PfxBuild::dir = nullptr;
pfxt::Material* PfxBuild::material = nullptr;

// The array has 21 elements with its terminator, so the calls pass the length 20 explicitly. That
// is also the size of a SHA-1 digest, the unit of the salt chain.
const char kSeed[] = "0123456789abcdefghij";

// Each call allocates its own vector, so two configurations built side by side hold equal seeds
// but share no buffer.
std::shared_ptr<std::vector<char>> ivSeed() { return std::make_shared<std::vector<char>>(20, 'i'); }

TEST_F(PfxBuild, OpensslReadsEveryEncryptionAndMac)
{
    using P1 = PfxPbes1Config;
    using P2 = PfxPbes2Config;
    using M = PfxMacConfig;
    // For the MAC key the password becomes a two-octet character string with a two-octet
    // terminator: 40 characters give 82 octets, more than one 64-octet block of SHA-256.
    const std::string pw40 = "0123456789012345678901234567890123456789";
    // `keys` is used for the private keys and `others` for the certificates, so a case can mix
    // schemes. `legacy` is set where RC2 or single DES occurs, since openssl 3 has these only in
    // its legacy provider; triple DES does without it.
    struct Case {
        const char* name;
        PfxPbeConfig keys, others;
        M mac;
        bool legacy;
        std::string password;
    } cases[] = {
        {"PBES1 triple DES, SHA-1 MAC", P1(2048, P1::TripleDes), P1(2048, P1::TripleDes), M(2048, M::Sha1), false,
         "build-pass"},
        {"PBES1 RC2-40", P1(2048, P1::Rc2With40Bits), P1(2048, P1::Rc2With40Bits), M(2048, M::Sha1), true,
         "build-pass"},
        {"PBES1 RC2-128 keys, triple DES others, SHA-256 MAC", P1(1000, P1::Rc2With128Bits),
         P1(1000, P1::TripleDes), M(1000, M::Sha256), true, "build-pass"},
        {"PBES2 default, 40-character password", P2(ivSeed()), P2(ivSeed()), M(2048, 32, M::Sha256), false, pw40},
        {"PBES2 HMAC-SHA-1 AES-128, SHA-1 MAC", P2(P2::HmacSha1, P2::Aes128Cbc, 1000, ivSeed()),
         P2(P2::HmacSha1, P2::Aes128Cbc, 1000, ivSeed()), M(1000, M::Sha1), false, "build-pass"},
        {"PBES2 HMAC-SHA-512 AES-192, SHA-512 MAC", P2(P2::HmacSha512, P2::Aes192Cbc, 1000, ivSeed()),
         P2(P2::HmacSha512, P2::Aes192Cbc, 1000, ivSeed()), M(1000, 64, M::Sha512), false, "build-pass"},
        {"PBES2 HMAC-SHA-384 triple DES, SHA-384 MAC", P2(P2::HmacSha384, P2::DesEde3Cbc, 1000, ivSeed()),
         P2(P2::HmacSha384, P2::DesEde3Cbc, 1000, ivSeed()), M(1000, M::Sha384), false, "build-pass"},
        {"PBES2 HMAC-SHA-224 DES, SHA-224 MAC", P2(P2::HmacSha224, P2::DesCbc, 1000, ivSeed()),
         P2(P2::HmacSha224, P2::DesCbc, 1000, ivSeed()), M(1000, M::Sha224), true, "build-pass"},
        {"PBES2 RC2-40 and RC2-64", P2(P2::HmacSha256, P2::Rc2Cbc40, 1000, ivSeed()),
         P2(P2::HmacSha256, P2::Rc2Cbc64, 1000, ivSeed()), M(1000, M::Sha1), true, "build-pass"},
        {"PBES2 keys, PBES1 triple DES others", P2(ivSeed()), P1(2048, P1::TripleDes), M(2048, M::Sha1), false,
         "build-pass"},
    };
    // Numbers the output files built1, built2 and so on, because all cases write into the one
    // shared directory.
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Pfx pfx;
        queueAll(pfx);
        // The password is widened character by character, which is right only for ASCII; the
        // passwords in the table are letters, digits and a hyphen.
        ASSERT_EQ(pfx.final(c.keys, c.others, c.mac, std::wstring(c.password.begin(), c.password.end()), kSeed,
                            20),
                  1);
        const std::string name = "built" + std::to_string(++n);
        suitetest::writeFile(dir->file(name + ".p12"), pfxt::der(pfx));
        const std::string opts = std::string(c.legacy ? " -legacy" : "") + " -passin 'pass:" + c.password + "'";
        EXPECT_TRUE(suitetest::run(*dir, "openssl pkcs12 -info -noout -in " + name + ".p12" + opts));
        // The run above only checks; this one also writes the decrypted contents as PEM, so that
        // the keys and certificates themselves can be compared.
        ASSERT_TRUE(
            suitetest::run(*dir, "openssl pkcs12 -nodes -in " + name + ".p12" + opts + " -out " + name + ".pem"));
        std::vector<Bytes> keys, certs;
        pfxt::pemContents(dir->file(name + ".pem"), keys, certs);
        ASSERT_EQ(keys.size(), 2u);
        // openssl decodes each key and writes it out in its own encoding, so the expected value is
        // a normalised form and not the octets that went in. Certificates are signed octets and
        // have to match exactly.
        EXPECT_EQ(hex(keys[0]), hex(pfxt::normalisedKey(material->rsa.pkcs8)));
        EXPECT_EQ(hex(keys[1]), hex(pfxt::normalisedKey(material->ec.pkcs8)));
        ASSERT_EQ(certs.size(), 3u);
        EXPECT_EQ(hex(certs[0]), hex(material->rsa.certDer));
        EXPECT_EQ(hex(certs[1]), hex(material->ca.certDer));
        EXPECT_EQ(hex(certs[2]), hex(material->ec.certDer));
        // A wrong password fails openssl's MAC check.
        EXPECT_FALSE(suitetest::run(*dir, "openssl pkcs12 -info -noout -in " + name + ".p12" +
                                              (c.legacy ? " -legacy" : "") + " -passin pass:other"));
    }
}

TEST_F(PfxBuild, BuiltFileReadsBackWithKeysCertificatesAndAttributes)
{
    Pfx built;
    queueAll(built);
    // This form of final() takes one cipher and leaves iteration counts and MAC to defaults;
    // AuthenticatedSafeLayout checks their values.
    ASSERT_EQ(built.final(LV_BC_ALGO_TDES, L"own-pass", kSeed, 20), 1);
    Pfx pfx;
    const Bytes file = pfxt::der(built);
    // readDer() returns the number of octets read, so equality with the file size also shows that
    // nothing is left over at the end.
    ASSERT_EQ(pfxt::readDer(pfx, file), static_cast<long>(file.size()));
    EXPECT_TRUE(pfx.verifyPassword(L"own-pass"));
    // One character short of the real password: a near miss has to fail as well.
    EXPECT_FALSE(pfx.verifyPassword(L"own-pas"));

    pfxt::Read r;
    r.from(pfx, L"own-pass");
    ASSERT_EQ(r.result, 1);
    ASSERT_EQ(r.keys.GetCount(), 2);
    // GetNext() returns the element at the position and moves the position on, becoming null after
    // the last one; the loops over these lists end on that.
    __ListPosition* p = r.keys.GetHeadPosition();
    const PrivateKeyInfo* rsa = r.keys.GetNext(p);
    const PrivateKeyInfo* ec = r.keys.GetNext(p);
    // The RSA key was queued in its typed form and wrapped again on the way, so both sides are
    // normalised. The EC key went in as a PrivateKeyInfo and has to return octet for octet.
    EXPECT_EQ(hex(pfxt::normalisedKey(pfxt::bareKey(*rsa))), hex(pfxt::normalisedKey(material->rsa.pkcs8)));
    EXPECT_EQ(hex(pfxt::bareKey(*ec)), hex(material->ec.pkcs8));
    std::string s;
    ASSERT_TRUE(rsa->getFriendlyNameAttribute(s));
    EXPECT_EQ(s, "rsa key");
    ASSERT_TRUE(rsa->getLocalKeyIdAttribute(s));
    EXPECT_EQ(s, "id-rsa");
    EXPECT_FALSE(ec->isFriendlyNameAttributePresent());
    ASSERT_TRUE(ec->getLocalKeyIdAttribute(s));
    EXPECT_EQ(s, "id-ec");

    ASSERT_EQ(r.certs.GetCount(), 3);
    std::vector<Bytes> certs;
    for (__ListPosition* q = r.certs.GetHeadPosition(); q;)
        certs.push_back(pfxt::der(*r.certs.GetNext(q)));
    EXPECT_EQ(hex(certs[0]), hex(material->rsa.certDer));
    EXPECT_EQ(hex(certs[1]), hex(material->ca.certDer));
    EXPECT_EQ(hex(certs[2]), hex(material->ec.certDer));
    ASSERT_EQ(r.certAttrs.GetCount(), 3);
    // The attribute lists run parallel to the certificates. The RSA one has a name and an id (2),
    // the CA one nothing (0) and the EC one an id (1). A certificate without attributes still gets
    // an entry, an empty list, or the two lists would fall out of step.
    __ListPosition* a = r.certAttrs.GetHeadPosition();
    EXPECT_EQ(r.certAttrs.GetNext(a)->GetCount(), 2);
    EXPECT_EQ(r.certAttrs.GetNext(a)->GetCount(), 0);
    EXPECT_EQ(r.certAttrs.GetNext(a)->GetCount(), 1);
}

// The content infos of a built file, read back from its DER.
struct Reread {
    Pfx pfx;
    std::vector<std::string> types;
    bool ok = false;
    // Goes through the DER so that the checks see what a file holds and not what the builder keeps
    // in memory. The loop runs even after a failed read, so `ok` has to be checked before `types`
    // means anything.
    explicit Reread(const Pfx& built)
    {
        const Bytes file = pfxt::der(built);
        ok = pfxt::readDer(pfx, file) == static_cast<long>(file.size());
        for (__ListPosition* p = pfx.authenticatedSafe.GetHeadPosition(); p;) {
            std::string t;
            pfx.authenticatedSafe.GetNext(p)->contentType.convToString(t);
            types.push_back(t);
        }
    }
};

TEST_F(PfxBuild, AuthenticatedSafeLayout)
{
    const std::string data = OID_PKCS7_DATA_TXT, encrypted = OID_PKCS7_ENCRYPTED_DATA_TXT;
    {
        // One key with a local key id and two certificates.
        Pfx pfx;
        ASSERT_EQ(pfx.init(), 1);
        ASSERT_EQ(pfx.update(&rsaKey, "kid", 3), 1);
        ASSERT_EQ(pfx.update(&rsaCert, "kid", 3), 1);
        ASSERT_EQ(pfx.update(&caCert), 1);
        ASSERT_EQ(pfx.final(LV_BC_ALGO_TDES, L"p", kSeed, 20), 1);
        Reread r(pfx);
        ASSERT_TRUE(r.ok);
        // Both certificates share the one encrypted element, which comes first although the key
        // was queued first. The key's element is plain data because its bag is encrypted by
        // itself.
        EXPECT_EQ(r.types, (std::vector<std::string>{encrypted, data}));
        EXPECT_TRUE(r.pfx.version == 3);
        EXPECT_TRUE(r.pfx.macData.iterations == 2048);
        // These are the defaults of the short final(): 2048 iterations and a MAC salt of 16
        // octets.
        EXPECT_EQ(r.pfx.macData.macSalt.getContentsLength(), 16);

        // The key element: one shrouded key bag carrying only the local key id.
        __ListPosition* p = r.pfx.authenticatedSafe.GetHeadPosition();
        r.pfx.authenticatedSafe.GetNext(p);
        ASNoctstr octets(0);
        // Two layers come off here: the element's content is an OCTET STRING, and its octets are
        // in turn the DER of a list of bags.
        ASSERT_EQ(octets.readAny(&r.pfx.authenticatedSafe.GetNext(p)->content.inner), 1);
        ASNsequenceList<SafeBag> bags;
        ASSERT_GT(bags.readFromOctStr(&octets, 0), 0);
        ASSERT_EQ(bags.GetCount(), 1);
        const SafeBag* bag = bags.GetAt(bags.GetHeadPosition());
        EXPECT_TRUE(bag->bagId == OID_PKCS12_SHROUDED_KEY_BAG);
        EXPECT_EQ(bag->bagAttributes.GetCount(), 1);
        EXPECT_TRUE(bag->isLocalKeyIdAttributePresent());
    }
    {
        // Keys only: no encrypted element; one element per key.
        Pfx pfx;
        ASSERT_EQ(pfx.init(), 1);
        ASSERT_EQ(pfx.update(&rsaKey), 1);
        ASSERT_EQ(pfx.update(&ecKey), 1);
        ASSERT_EQ(pfx.final(LV_BC_ALGO_RC2, L"p", kSeed, 20), 1);
        Reread r(pfx);
        ASSERT_TRUE(r.ok);
        EXPECT_EQ(r.types, (std::vector<std::string>{data, data}));
    }
    {
        // Another cipher builds nothing.
        Pfx pfx;
        ASSERT_EQ(pfx.init(), 1);
        ASSERT_EQ(pfx.update(&rsaKey), 1);
        // final() refuses the cipher with 0. The checks below make sure that the refusal leaves no
        // partly built safe in the object.
        EXPECT_EQ(pfx.final(LV_BC_ALGO_DES, L"p", kSeed, 20), 0);
        EXPECT_EQ(pfx.authenticatedSafe.GetCount(), 0);
        EXPECT_FALSE(pfx.authSafe.contentPresent);
    }
}

TEST_F(PfxBuild, SaltsFollowFromTheSeed)
{
    auto build = [&](const char* seed, Pfx& pfx) {
        queueAll(pfx);
        ASSERT_EQ(pfx.final(LV_BC_ALGO_TDES, L"salted", seed, 20), 1);
    };
    Pfx a, b, c;
    build(kSeed, a);
    build(kSeed, b);
    build("ABCDEFGHIJKLMNOPQRST", c);
    // Equal octets for equal seeds mean that no other source of randomness enters the file.
    EXPECT_EQ(hex(pfxt::der(a)), hex(pfxt::der(b)));

    // A second final on the same object rebuilds the same file, not a doubled one.
    ASSERT_EQ(a.final(LV_BC_ALGO_TDES, L"salted", kSeed, 20), 1);
    EXPECT_EQ(hex(pfxt::der(a)), hex(pfxt::der(b)));

    // Salts in the order certificates, keys, MAC: each the SHA-1 of the one
    // before, the first that of the seed, the MAC's cut to 16 octets.
    auto saltsOf = [](const Pfx& built) {
        Reread r(built);
        std::vector<Bytes> salts;
        for (__ListPosition* p = r.pfx.authenticatedSafe.GetHeadPosition(); p;) {
            const ContentInfo<ASNany>* ci = r.pfx.authenticatedSafe.GetNext(p);
            PbeParameters params;
            if (ci->contentType == OID_PKCS7_ENCRYPTED_DATA) {
                EncryptedData ed;
                // EXPECT and not ASSERT, since the lambda returns a value and gtest's ASSERT
                // macros need a function returning void.
                EXPECT_EQ(ed.readAny(&ci->content.inner), 1);
                EXPECT_EQ(params.readAny(&ed.encryptedContentInfo.contentEncryptionAlgorithm.parameters), 1);
            } else {
                ASNoctstr octets(0);
                EXPECT_EQ(octets.readAny(&ci->content.inner), 1);
                ASNsequenceList<SafeBag> bags;
                EXPECT_GT(bags.readFromOctStr(&octets, 0), 0);
                EncryptedPrivateKeyInfo epki;
                // Looking at the first bag is enough, as each key has an element to itself.
                EXPECT_EQ(epki.readAny(&bags.GetAt(bags.GetHeadPosition())->bagValue.inner), 1);
                EXPECT_EQ(params.readAny(&epki.encryptionAlgorithm.parameters), 1);
            }
            salts.push_back(pfxt::octets(params.salt));
        }
        // The MAC salt lies outside the authenticated safe and is appended last, matching the end
        // of the chain.
        salts.push_back(pfxt::octets(r.pfx.macData.macSalt));
        return salts;
    };
    const std::vector<Bytes> sa = saltsOf(a), sc = saltsOf(c);
    // One salt for the certificates, one for each of the two keys and one for the MAC.
    ASSERT_EQ(sa.size(), 4u);
    Bytes expect(reinterpret_cast<const uint8_t*>(kSeed), reinterpret_cast<const uint8_t*>(kSeed) + 20);
    // With H for SHA-1, the expected values are H(seed), H(H(seed)) and so on: sa[0] is the
    // certificates' salt, sa[1] and sa[2] are the keys', and sa[3] is the first 16 octets of
    // H(sa[2]). The cut comes after the hashing, so it shortens only the last value. The other
    // seed has to differ at each step.
    for (size_t i = 0; i < sa.size(); ++i) {
        Bytes next(SHA_DIGEST_LENGTH);
        SHA1(expect.data(), expect.size(), next.data());
        if (i + 1 == sa.size())
            next.resize(16);
        EXPECT_EQ(hex(sa[i]), hex(next)) << i;
        EXPECT_NE(hex(sa[i]), hex(sc[i])) << i;
        expect = next;
    }
}

TEST_F(PfxBuild, FriendlyNameByteOrder)
{
    for (bool bigEndian : {true, false}) {
        Pfx pfx;
        ASSERT_EQ(pfx.init(), 1);
        // The escape \x0142 is one character, U+0142. Its two octets are both non-zero, so a swap
        // shows there as well as in the ASCII letters.
        ASSERT_EQ(pfx.update(&caCert, bigEndian, L"Ab\x0142", nullptr, 0), 1);
        ASSERT_EQ(pfx.final(LV_BC_ALGO_TDES, L"order", kSeed, 20), 1);
        pfxt::Read r;
        r.from(pfx, L"order");
        ASSERT_EQ(r.result, 1);
        ASSERT_EQ(r.certAttrs.GetCount(), 1);
        const Attribute* name = findAttribute(*r.certAttrs.GetAt(r.certAttrs.GetHeadPosition()), OID_friendlyName);
        ASSERT_NE(name, nullptr);
        const ASNany* v = name->attrValues.GetAt(name->attrValues.GetHeadPosition());
        // 0x1E is the tag of BMPString, whose characters take two octets each.
        EXPECT_EQ(v->tag, 0x1E);
        const Bytes got(v->getMemory(), v->getMemory() + v->lenOfBody());
        // "Ab" and U+0142 give 0041 0062 0142 in big-endian order and 4100 6200 4201 with each
        // pair swapped.
        EXPECT_EQ(hex(got), bigEndian ? "004100620142" : "410062004201");
    }
}

TEST_F(PfxBuild, AdditionalBagsComeBackAsOtherBags)
{
    Pfx pfx;
    ASSERT_EQ(pfx.init(), 1);
    ASSERT_EQ(pfx.update(&rsaKey), 1);
    ASNoctstr config(0);
    ASSERT_EQ(config.build("configuration record", 20), 1);
    // The returned pointer refers to the queued bag itself: the id added through it below turns up
    // in the file, so such changes belong before final().
    SafeBag* queued = pfx.update(config, OID_MRV_SAFE_BAG_CONFIG);
    ASSERT_NE(queued, nullptr);
    ASSERT_TRUE(queued->addLocalKeyIdAttribute(reinterpret_cast<const unsigned char*>("cfg"), 3));
    ASNinteger seed(0);
    seed = 77u;
    // The pointer form reports success as a bool and refuses a null value or a null type. The
    // element count below shows that the refused calls queued nothing.
    EXPECT_TRUE(pfx.update(&seed, &OID_MRV_SAFE_BAG_SEED));
    EXPECT_FALSE(pfx.update(nullptr, &OID_MRV_SAFE_BAG_SEED));
    EXPECT_FALSE(pfx.update(&seed, nullptr));
    // Both rounds call final() on the same object, so the queue has to survive the first one and
    // the second must replace the elements, giving 3 again and not 6.
    for (const PfxPbeConfig& others :
         {PfxPbeConfig(PfxPbes1Config(2048, PfxPbes1Config::TripleDes)), PfxPbeConfig(PfxPbes2Config(ivSeed()))}) {
        ASSERT_EQ(pfx.final(others, others, PfxMacConfig(2048, PfxMacConfig::Sha1), L"more", kSeed, 20), 1);
        Reread again(pfx);
        ASSERT_TRUE(again.ok);
        EXPECT_EQ(again.types.size(), 3u);
        pfxt::Read r;
        r.from(again.pfx, L"more");
        ASSERT_EQ(r.result, 1);
        EXPECT_EQ(r.keys.GetCount(), 1);
        ASSERT_EQ(r.others.GetCount(), 2);
        __ListPosition* p = r.others.GetHeadPosition();
        const SafeBag* first = r.others.GetNext(p);
        const SafeBag* second = r.others.GetNext(p);
        EXPECT_TRUE(first->bagId == OID_MRV_SAFE_BAG_CONFIG);
        EXPECT_EQ(hex(pfxt::der(first->bagValue.inner)), hex(pfxt::der(config)));
        std::string id;
        ASSERT_TRUE(first->getAttributeLocalKeyId(id));
        EXPECT_EQ(id, "cfg");
        EXPECT_TRUE(second->bagId == OID_MRV_SAFE_BAG_SEED);
        // 02 01 4d is the INTEGER 77: tag, length 1, value 0x4d.
        EXPECT_EQ(hex(pfxt::der(second->bagValue.inner)), "02014d");
        EXPECT_FALSE(second->bagAttributesPresent);
    }
}

// The additional bags are standard secret bags: openssl walks the whole file
// and names each bag's own type and value.
TEST_F(PfxBuild, AdditionalBagsAreSecretBagsThatOpensslReads)
{
    Pfx pfx;
    ASSERT_EQ(pfx.init(), 1);
    ASSERT_EQ(pfx.update(&rsaKey, "kid", 3), 1);
    ASSERT_EQ(pfx.update(&rsaCert, "kid", 3), 1);
    ASNoctstr seed(0);
    ASSERT_EQ(seed.build("\x5a\x5a\x5a", 3), 1);
    SafeBag* queued = pfx.update(seed, OID_MRV_SAFE_BAG_SEED);
    ASSERT_NE(queued, nullptr);
    ASSERT_TRUE(queued->addLocalKeyIdAttribute(reinterpret_cast<const unsigned char*>("sd"), 2));
    ASSERT_EQ(pfx.final(LV_BC_ALGO_TDES, L"secret-pass", kSeed, 20), 1);
    suitetest::writeFile(dir->file("secret.p12"), pfxt::der(pfx));
    EXPECT_TRUE(suitetest::run(*dir, "openssl pkcs12 -info -noout -legacy -in secret.p12 -passin pass:secret-pass"));
    std::string out;
    // With -info openssl describes the bags on standard error, so this is redirected into the
    // captured output.
    ASSERT_TRUE(suitetest::run(*dir,
                               "openssl pkcs12 -info -nokeys -nocerts -legacy -in secret.p12 -passin pass:secret-pass "
                               "2>&1",
                               out));
    std::string seedOid;
    OID_MRV_SAFE_BAG_SEED.convToString(seedOid);
    EXPECT_NE(out.find("Secret bag"), std::string::npos) << out;
    EXPECT_NE(out.find("Bag Type: " + seedOid), std::string::npos) << out;
    EXPECT_NE(out.find("5A 5A 5A"), std::string::npos) << out;

    pfxt::Read r;
    r.from(pfx, L"secret-pass");
    ASSERT_EQ(r.result, 1);
    ASSERT_EQ(r.others.GetCount(), 1);
    const SafeBag* back = r.others.GetAt(r.others.GetHeadPosition());
    EXPECT_TRUE(back->bagId == OID_MRV_SAFE_BAG_SEED);
    // 04 03 5a5a5a is the OCTET STRING as it was queued: tag, length 3 and the three octets, with
    // no trace of the encryption or the secret bag around it.
    EXPECT_EQ(hex(pfxt::der(back->bagValue.inner)), "04035a5a5a");
    std::string id;
    ASSERT_TRUE(back->getAttributeLocalKeyId(id));
    EXPECT_EQ(id, "sd");
}

}  // namespace
