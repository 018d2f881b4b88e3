// PrivateKeyInfo against keys the openssl command line generates: each reads,
// writes back octet for octet, gives the public key that `openssl pkey
// -pubout` gives, and survives a trip through its typed key structure.
#include <gtest/gtest.h>

#include <map>
#include <memory>

#include "asnoids.h"
#include "pkcs8.h"
#include "pkcs8_testutil.h"
#include "suite_need.h"

using namespace pkcs8test;

namespace {

// Checks PrivateKeyInfo against private keys made by openssl, one table row per kind of key. The
// suite set-up runs each row's commands once and keeps the PKCS#8 and public key DER in a map
// under the row's name. Before each test, SetUp looks up the current row and decodes its DER into
// a fresh info object. The tests then compare encodings, exported public keys and typed key
// structures with what openssl wrote, and check that getters for other algorithms refuse the key.
struct KeyCase {
    const char* name;
    // Commands run in the directory; they leave the key in NAME.pem.
    const char* make;
    // The algorithm getKeyAlgo must report; it also picks the branch in the rebuild test and the
    // getters that must refuse.
    SubPubKeyInfo::KeyAlgo algo;
};

// A row's name is also the stem of its files and the suffix of its test names, so it must be
// unique, use only letters, digits and underscores, and match the -out file in its commands.
const KeyCase kKeys[] = {
    {"rsa", "openssl genpkey -algorithm RSA -pkeyopt rsa_keygen_bits:2048 -out rsa.pem", SubPubKeyInfo::KEY_ALGO_RSA},
    {"rsapss", "openssl genpkey -algorithm RSA-PSS -pkeyopt rsa_keygen_bits:2048 -out rsapss.pem",
     SubPubKeyInfo::KEY_ALGO_RSA_PSS},
    {"rsapss_params",
     "openssl genpkey -algorithm RSA-PSS -pkeyopt rsa_keygen_bits:2048 -pkeyopt rsa_pss_keygen_md:sha256 "
     "-pkeyopt rsa_pss_keygen_mgf1_md:sha256 -pkeyopt rsa_pss_keygen_saltlen:32 -out rsapss_params.pem",
     SubPubKeyInfo::KEY_ALGO_RSA_PSS},
    {"dsa",
     "openssl genpkey -genparam -algorithm DSA -pkeyopt dsa_paramgen_bits:2048 -out dsa_p.pem && "
     "openssl genpkey -paramfile dsa_p.pem -out dsa.pem",
     SubPubKeyInfo::KEY_ALGO_DSA},
    {"ec_p256", "openssl genpkey -algorithm EC -pkeyopt ec_paramgen_curve:P-256 -out ec_p256.pem",
     SubPubKeyInfo::KEY_ALGO_EC},
    {"ec_p384", "openssl genpkey -algorithm EC -pkeyopt ec_paramgen_curve:P-384 -out ec_p384.pem",
     SubPubKeyInfo::KEY_ALGO_EC},
    {"ec_p521", "openssl genpkey -algorithm EC -pkeyopt ec_paramgen_curve:P-521 -out ec_p521.pem",
     SubPubKeyInfo::KEY_ALGO_EC},
    {"ec_explicit",
     "openssl genpkey -algorithm EC -pkeyopt ec_paramgen_curve:P-256 -pkeyopt ec_param_enc:explicit "
     "-out ec_explicit.pem",
     SubPubKeyInfo::KEY_ALGO_EC},
    {"dh", "openssl genpkey -algorithm DH -pkeyopt group:ffdhe2048 -out dh.pem", SubPubKeyInfo::KEY_ALGO_DH_PKCS3},
    {"dhx",
     "openssl genpkey -genparam -algorithm DHX -pkeyopt dh_rfc5114:2 -out dhx_p.pem && "
     "openssl genpkey -paramfile dhx_p.pem -out dhx.pem",
     SubPubKeyInfo::KEY_ALGO_DH_X942},
};

struct Made {
    // Starts false, so a name missing from the map yields an entry that SetUp rejects.
    bool ok = false;
    Bytes der;  // PKCS#8 PrivateKeyInfo
    Bytes pub;  // SubjectPublicKeyInfo from openssl
};

class Pkcs8Openssl : public ::testing::TestWithParam<KeyCase> {
protected:
    static void SetUpTestSuite()
    {
        // Leaves dir null, which is how SetUp learns that openssl was not found.
        if (!suitetest::haveProgram("openssl"))
            return;
        dir = std::make_unique<TempDir>();
        for (const KeyCase& k : kKeys) {
            Made m;
            const std::string n = k.name;
            // The steps run in order and stop at the first failure, since the later two read the
            // PEM file made by the first.
            m.ok = dir->run(k.make) &&
                   dir->run("openssl pkcs8 -topk8 -nocrypt -in " + n + ".pem -outform DER -out " + n + ".der") &&
                   dir->run("openssl pkey -in " + n + ".pem -pubout -outform DER -out " + n + ".pub");
            if (m.ok) {
                m.der = dir->get(n + ".der");
                m.pub = dir->get(n + ".pub");
            }
            // Stored even after a failure, so that one kind openssl cannot make fails only its own
            // tests, by name, while the others go on.
            made[n] = m;
        }
    }
    static void TearDownTestSuite() { dir.reset(); }

    void SetUp() override
    {
        SUITE_NEED(dir != nullptr, "the openssl command line could not make the keys", "openssl");
        m = made[GetParam().name];
        ASSERT_TRUE(m.ok) << "openssl could not make " << GetParam().name;
        // Each test gets a newly decoded info, so nothing one test does to it reaches the next.
        ASSERT_GT(readAll(info, m.der), 0);
    }

    // The public key openssl derives from our encoding of a private key.
    Bytes opensslPublicOf(const Bytes& der) const
    {
        // The prefix keeps these files apart from openssl's own, for example ours_ec_p256.der
        // beside ec_p256.der, whose contents are the reference.
        const std::string n = std::string("ours_") + GetParam().name;
        dir->put(n + ".der", der);
        if (!dir->run("openssl pkey -inform DER -in " + n + ".der -pubout -outform DER -out " + n + ".pub"))
            return Bytes();
        return dir->get(n + ".pub");
    }

    static std::unique_ptr<TempDir> dir;
    static std::map<std::string, Made> made;
    Made m;
    PrivateKeyInfo info;
};

std::unique_ptr<TempDir> Pkcs8Openssl::dir;
std::map<std::string, Made> Pkcs8Openssl::made;

}  // namespace

TEST_P(Pkcs8Openssl, ReadsAndWritesBackIdentically)
{
    EXPECT_EQ(encode(info), m.der);
    EXPECT_TRUE(info.isVersionZero());
    EXPECT_EQ(info.getKeyAlgo(), GetParam().algo);
    EXPECT_EQ(info.attributes.GetCount(), 0);
    // A kept encoding is written back verbatim too.
    PrivateKeyInfo kept;
    // Must return the full length, so the kept encoding covers the whole key.
    ASSERT_EQ(readAll(kept, m.der, ASN_FLAG_CONST | ASN_FLAG_COPY), static_cast<long>(m.der.size()));
    EXPECT_EQ(encode(kept), m.der);
}

TEST_P(Pkcs8Openssl, ExportPublicMatchesOpenssl)
{
    SubPubKeyInfo spki;
    // The typed getters and exportPublic return 0 for success, unlike the build methods, which
    // return true.
    ASSERT_EQ(info.exportPublic(spki), 0);
    EXPECT_EQ(encode(spki), m.pub);
}

TEST_P(Pkcs8Openssl, TypedKeyRebuildsTheSameKey)
{
    PrivateKeyInfo rebuilt;
    switch (GetParam().algo) {
    case SubPubKeyInfo::KEY_ALGO_RSA: {
        RSAPrivateKey k;
        ASSERT_EQ(info.getRSA(k), 0);
        EXPECT_EQ(k.getKeyStatus(), 2);
        ASSERT_TRUE(rebuilt.buildRSA(k));
        EXPECT_EQ(encode(rebuilt), m.der);
        break;
    }
    case SubPubKeyInfo::KEY_ALGO_RSA_PSS: {
        RSAPrivateKey k;
        RsaPssParams params;
        // RSA-PSS keys come with or without parameters, and the table has both. Passing null when
        // they are absent keeps them absent in the rebuilt key; otherwise its bytes would differ
        // from openssl's.
        const bool withParams = info.privateKeyAlgorithm.parametersPresent;
        ASSERT_EQ(info.getRSA(k, withParams ? &params : nullptr), 0);
        ASSERT_TRUE(rebuilt.buildRSAPss(k, withParams ? &params : nullptr));
        EXPECT_EQ(encode(rebuilt), m.der);
        if (withParams) {
            // The values asked for in the rsapss_params row: SHA-256 and a salt of 32 bytes.
            EXPECT_EQ(params.getHashAlgorithm(), LV_HASH_DHF_ALGO_SHA256);
            EXPECT_EQ(params.getSaltLength(), 32);
        }
        break;
    }
    case SubPubKeyInfo::KEY_ALGO_DSA: {
        DSAPrivateKey k;
        ASSERT_EQ(info.getDSA(k), 0);
        EXPECT_EQ(k.getKeyStatus(), 7);
        EXPECT_TRUE(k.checkComponents());
        ASSERT_TRUE(rebuilt.buildDSA(k));
        EXPECT_EQ(encode(rebuilt), m.der);
        // Our own form with the whole key inside reads back to the same key.
        PrivateKeyInfo whole;
        ASSERT_TRUE(whole.buildDSAWithoutParams(k));
        DSAPrivateKey back;
        ASSERT_EQ(whole.getDSA(back), 0);
        EXPECT_TRUE(back == k);
        break;
    }
    case SubPubKeyInfo::KEY_ALGO_EC: {
        ECPrivateKey k;
        ASSERT_EQ(info.getECDSA(k), 0);
        EXPECT_TRUE(k.hasParameters);
        ASSERT_TRUE(rebuilt.buildECDSA(k));
        // Ours repeats a named curve inside the key, so compare what openssl
        // makes of it.
        EXPECT_EQ(opensslPublicOf(encode(rebuilt)), m.pub);
        // The octets are compared as well, because openssl's public output alone would not show
        // that the private value survived.
        ASNoctstr d1, d2, p1, p2;
        ASSERT_EQ(info.getEC(d1, nullptr, &p1), 0);
        ASSERT_EQ(rebuilt.getEC(d2, nullptr, &p2), 0);
        EXPECT_TRUE(d1 == d2);
        EXPECT_TRUE(p1 == p2);
        break;
    }
    case SubPubKeyInfo::KEY_ALGO_DH_PKCS3: {
        ASNinteger x, y;
        Pkcs3DHParameter params;
        // The rebuild takes only x and the parameters; y is requested to exercise that output and
        // is not needed for an identical encoding.
        ASSERT_EQ(info.getPkcs3DH(x, &params, &y), 0);
        ASSERT_TRUE(rebuilt.buildPkcs3DH(x, &params));
        EXPECT_EQ(encode(rebuilt), m.der);
        break;
    }
    case SubPubKeyInfo::KEY_ALGO_DH_X942: {
        ASNinteger x, y;
        X942DomainParameters params;
        ASSERT_EQ(info.getX942DH(x, &params, &y), 0);
        ASSERT_TRUE(rebuilt.buildX942DH(x, &params));
        EXPECT_EQ(encode(rebuilt), m.der);
        break;
    }
    default:
        // A row with an algorithm that has no branch fails here instead of passing with nothing
        // compared.
        FAIL() << "no case for " << GetParam().name;
    }
}

// A getter returns 1 for a key of another algorithm. Each check is skipped only for the kind that
// getter accepts.
TEST_P(Pkcs8Openssl, OtherTypedGettersRefuseTheKey)
{
    const SubPubKeyInfo::KeyAlgo a = GetParam().algo;
    RSAPrivateKey rsa;
    DSAPrivateKey dsa;
    ECPrivateKey ec;
    ASNinteger x;
    // getRSA serves both plain RSA and RSA-PSS keys, so neither kind may expect a refusal from it.
    const bool isRsa = a == SubPubKeyInfo::KEY_ALGO_RSA || a == SubPubKeyInfo::KEY_ALGO_RSA_PSS;
    if (!isRsa) {
        EXPECT_EQ(info.getRSA(rsa), 1);
    }
    if (a != SubPubKeyInfo::KEY_ALGO_DSA) {
        EXPECT_EQ(info.getDSA(dsa), 1);
    }
    if (a != SubPubKeyInfo::KEY_ALGO_EC) {
        EXPECT_EQ(info.getEC(ec), 1);
    }
    if (a != SubPubKeyInfo::KEY_ALGO_DH_PKCS3) {
        EXPECT_EQ(info.getPkcs3DH(x, nullptr, nullptr), 1);
    }
    if (a != SubPubKeyInfo::KEY_ALGO_DH_X942) {
        EXPECT_EQ(info.getX942DH(x, nullptr, nullptr), 1);
    }
    // Unconditional, because no row of the table makes a KEA key.
    EXPECT_EQ(info.getKEA(x, nullptr, nullptr, nullptr), 1);
    // The algorithm-blind reader takes whatever the envelope holds.
    ASNany any(TAG_ANY);
    EXPECT_EQ(info.getAnyKey(any, nullptr), 0);
    // The decoded value must encode to exactly the octets held in the privateKey field, with
    // nothing lost or added.
    EXPECT_EQ(encode(any), Bytes(info.privateKey.getMemory(),
                                 info.privateKey.getMemory() + info.privateKey.getContentsLength()));
}

// Runs the four tests for each of the ten rows, 40 in all, with names ending in the row's name,
// such as ReadsAndWritesBackIdentically/ec_p256.
INSTANTIATE_TEST_SUITE_P(Keys, Pkcs8Openssl, ::testing::ValuesIn(kKeys),
                         [](const ::testing::TestParamInfo<KeyCase>& i) { return std::string(i.param.name); });
