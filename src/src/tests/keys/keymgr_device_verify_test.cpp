// Signature checks with certificate keys: every case of the published RSA,
// RSA-PSS, DSA and ECDSA verification vectors (a valid signature gives 0, an
// invalid one never does), and the argument and identifier checks around them.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "MemFile.h"
#include "algid.h"
#include "asnoids.h"
#include "src/src/keys/keymgr.h"
#include "subpubki.h"
#include "suite_cli.h"
#include "suite_need.h"

namespace {

using suitetest::Bytes;

// SUITE_SOURCE_DIR comes from the build, so the fallback is found relative to the source tree
// whatever directory the test runs in. WYCHEPROOF_DIR, when set, replaces it completely.
std::string vectorDir()
{
    // getenv gives null for an unset variable, and building a std::string from null is undefined,
    // hence the test before the conversion.
    const char* env = std::getenv("WYCHEPROOF_DIR");
    return env != nullptr ? env : std::string(SUITE_SOURCE_DIR) + "/../shared/testvectors/wycheproof";
}

// One verification case, flattened by a small converter: the key as DER
// SubjectPublicKeyInfo, the digest of the message, the signature and the
// group's hash parameters.
struct WpCase {
    int tcId = 0;
    std::string result;
    // The digest is already computed, since the key manager's verify calls take a digest and not
    // the message. An empty sig is a legitimate test case here.
    Bytes spki, digest, sig;
    // Hash names keep the spelling of the vector file, such as "SHA-256"; hashOf turns them into
    // the enum. A group without its own mgfSha gets the signature hash in mgfHash.
    std::string hash, mgfHash;
    unsigned saltLen = 0;
};

// Decodes two digits at a time, so "0aff" gives the octets 0x0a and 0xff. std::stoi throws if a
// pair does not start with a hex digit.
Bytes unhex(const std::string& h)
{
    Bytes out;
    // The converter writes "-" for an empty signature, because an empty field would vanish between
    // the blanks and shift the later fields.
    if (h == "-")
        return out;
    for (std::size_t i = 0; i + 1 < h.size(); i += 2)
        out.push_back(static_cast<std::uint8_t>(std::stoi(h.substr(i, 2), nullptr, 16)));
    return out;
}

// Prints one line per case with eight blank-separated fields, in the order loadCases extracts
// them; change both together. A group hash outside the names table raises KeyError and ends the
// script.
const char* const kConverter = R"PY(
import hashlib, json, sys
names = {'SHA-1': 'sha1', 'SHA-224': 'sha224', 'SHA-256': 'sha256', 'SHA-384': 'sha384', 'SHA-512': 'sha512'}
d = json.load(open(sys.argv[1]))
for g in d['testGroups']:
    h = g['sha']
    for t in g['tests']:
        dg = hashlib.new(names[h], bytes.fromhex(t['msg'])).hexdigest()
        print(t['tcId'], t['result'], g['publicKeyDer'], dg, t['sig'] or '-', h, g.get('mgfSha', h), g.get('sLen', 0))
)PY";

// Runs the converter in a scratch directory and parses its output. A failed run gives an empty
// vector, which callers must treat as an error and not as a file without cases.
std::vector<WpCase> loadCases(const std::string& file)
{
    suitetest::ScratchDir d;
    suitetest::writeFile(d.file("conv.py"), std::string(kConverter));
    std::string out;
    if (!suitetest::run(d, "/usr/bin/python3 conv.py '" + file + "' > cases.txt", out))
        return {};
    std::istringstream in(suitetest::readFile<std::string>(d.file("cases.txt")));
    std::vector<WpCase> cases;
    std::string spki, digest, sig;
    WpCase c;
    // The loop ends at the first record that lacks a field or has a malformed number, and that
    // partial record is not stored. The hex fields go through local strings because they need
    // decoding first.
    while (in >> c.tcId >> c.result >> spki >> digest >> sig >> c.hash >> c.mgfHash >> c.saltLen) {
        c.spki = unhex(spki);
        c.digest = unhex(digest);
        c.sig = unhex(sig);
        cases.push_back(c);
    }
    return cases;
}

// The last return serves "SHA-512". A signature hash with any other unlisted name does not get
// this far, as the converter fails on it.
LvHashAlgo hashOf(const std::string& name)
{
    if (name == "SHA-1")
        return LV_HASH_DHF_ALGO_SHA1;
    if (name == "SHA-224")
        return LV_HASH_DHF_ALGO_SHA224;
    if (name == "SHA-256")
        return LV_HASH_DHF_ALGO_SHA256;
    if (name == "SHA-384")
        return LV_HASH_DHF_ALGO_SHA384;
    return LV_HASH_DHF_ALGO_SHA512;
}

// True just when the reader consumed the whole encoding, so octets left over after the key count
// as a failure. The const_cast is there because MemFile takes a plain char pointer.
bool readSpki(const Bytes& der, SubPubKeyInfo& spki)
{
    MemFile in(reinterpret_cast<char*>(const_cast<std::uint8_t*>(der.data())), static_cast<long>(der.size()), 0, 0);
    return spki.read(&in, static_cast<long>(der.size()), 0) == static_cast<long>(der.size());
}

// Selects both the way the key is extracted and the verify call. Pss takes hash, MGF hash and salt
// length from the test group, PssFromKeyAlgorithm from the key's own algorithm identifier.
enum class Kind { Rsa, Pss, PssFromKeyAlgorithm, Dsa, Ecdsa };

// The key manager's answer to one case.
int verifyCase(Kind kind, const WpCase& c)
{
    SubPubKeyInfo spki;
    if (!readSpki(c.spki, spki))
        return -1;
    // data() of an empty vector may be null. A non-null pointer with length 0 makes the case test
    // an empty signature and not a missing argument.
    const unsigned char* sig = c.sig.empty() ? reinterpret_cast<const unsigned char*>("") : c.sig.data();
    const int sigLen = static_cast<int>(c.sig.size());
    const int digestLen = static_cast<int>(c.digest.size());
    switch (kind) {
    case Kind::Rsa: {
        RSAPublicKey key;
        if (!spki.getRSA(key, nullptr))
            return -1;
        return KeyManager::verifySignatureRsa(&key, sig, sigLen, c.digest.data(), digestLen, hashOf(c.hash));
    }
    case Kind::Pss: {
        RSAPublicKey key;
        if (!spki.getRSA(key, nullptr))
            return -1;
        return KeyManager::verifySignatureRsaPss(&key, sig, sigLen, c.digest.data(), digestLen, hashOf(c.hash),
                                                 LV_MGF_ALGO_MGF1, hashOf(c.mgfHash), c.saltLen);
    }
    case Kind::PssFromKeyAlgorithm: {
        // The key's own RSASSA-PSS parameters are the signature parameters.
        RSAPublicKey key;
        if (!spki.getRSAPss(key, nullptr))
            return -1;
        return KeyManager::verifySignatureRsaPss(&key, sig, sigLen, c.digest.data(), digestLen, spki.algorithm);
    }
    case Kind::Dsa: {
        DSAPublicKey y;
        DSAParameters params;
        if (!spki.getDSA(y, &params))
            return -1;
        return KeyManager::verifySignatureDsa(&y, &params, sig, sigLen, c.digest.data(), digestLen, hashOf(c.hash));
    }
    case Kind::Ecdsa: {
        ECPublicKey key;
        ECDomainParameters params;
        // The curve parameters come out separately from the point and must be attached to the key
        // before it can be used for verification.
        if (!spki.getEC(key, &params) || !key.setKeyDomain(params))
            return -1;
        return KeyManager::verifySignatureECdsa(&key, sig, sigLen, c.digest.data(), digestLen, hashOf(c.hash));
    }
    }
    return -1;
}

struct VectorFile {
    const char* name;
    Kind kind;
};

// googletest finds this by argument-dependent lookup, so it has to stay in the namespace of
// VectorFile. Failures then show the file name in place of raw bytes.
void PrintTo(const VectorFile& f, std::ostream* os) { *os << f.name; }

class KeyMgrDeviceVerifyVectors : public ::testing::TestWithParam<VectorFile> {};

TEST_P(KeyMgrDeviceVerifyVectors, ValidGivesZeroInvalidNeverDoes)
{
    const std::string path = vectorDir() + "/" + GetParam().name;
    // Part of the project's published vector set, not of a package.
    ASSERT_TRUE(suitetest::havePath(path)) << path << " is missing from the vector set";
    SUITE_NEED_PROGRAM("/usr/bin/python3", "python3");
    const std::vector<WpCase> cases = loadCases(path);
    ASSERT_FALSE(cases.empty()) << path;
    int valid = 0, invalid = 0;
    for (const WpCase& c : cases) {
        const int rc = verifyCase(GetParam().kind, c);
        // -1 is verifyCase's own mark for an unreadable key. Without this stop it would pass as a
        // rejection in the invalid branch below.
        ASSERT_NE(-1, rc) << "key of tcId " << c.tcId << " does not read";
        // Other results, such as "acceptable", are left open: the key must read, but either answer
        // passes.
        if (c.result == "valid") {
            ++valid;
            EXPECT_EQ(EKM_OK, rc) << GetParam().name << " tcId " << c.tcId;
        } else if (c.result == "invalid") {
            ++invalid;
            EXPECT_NE(EKM_OK, rc) << GetParam().name << " tcId " << c.tcId;
        }
    }
    // The file must exercise both sides.
    EXPECT_GT(valid, 0);
    EXPECT_GT(invalid, 0);
}

INSTANTIATE_TEST_SUITE_P(, KeyMgrDeviceVerifyVectors,
                         ::testing::Values(VectorFile{"rsa_signature_2048_sha256_test.json", Kind::Rsa},
                                           VectorFile{"rsa_pss_2048_sha256_mgf1_32_test.json", Kind::Pss},
                                           VectorFile{"rsa_pss_2048_sha256_mgf1_32_params_test.json",
                                                      Kind::PssFromKeyAlgorithm},
                                           VectorFile{"dsa_2048_224_sha224_test.json", Kind::Dsa},
                                           VectorFile{"ecdsa_secp256r1_sha256_test.json", Kind::Ecdsa},
                                           VectorFile{"ecdsa_secp384r1_sha384_test.json", Kind::Ecdsa},
                                           VectorFile{"ecdsa_brainpoolP256r1_sha256_test.json", Kind::Ecdsa}),
                         [](const ::testing::TestParamInfo<VectorFile>& i) {
                             // Test names should hold only letters and digits, so
                             // "dsa_2048_224_sha224_test.json" becomes "dsaX2048X224Xsha224Xtest".
                             std::string n = i.param.name;
                             n = n.substr(0, n.find('.'));
                             for (char& ch : n)
                                 if (ch == '_')
                                     ch = 'X';
                             return n;
                         });

// The first valid case of a file, for the checks around the verification.
WpCase firstValid(const char* file)
{
    const std::string path = vectorDir() + "/" + file;
    for (const WpCase& c : loadCases(path))
        if (c.result == "valid" && !c.sig.empty())
            return c;
    // An empty sig tells the caller that nothing was found, whether loading failed or no case
    // matched.
    return WpCase();
}

TEST(KeyMgrDeviceVerify, AnnouncedHashAndTruncationDoNotVerify)
{
    SUITE_NEED_PROGRAM("/usr/bin/python3", "python3");
    const WpCase rsa = firstValid("rsa_signature_2048_sha256_test.json");
    const WpCase ec = firstValid("ecdsa_secp256r1_sha256_test.json");
    // The changes below call pop_back on the signature and index the digest, which is undefined on
    // empty vectors.
    ASSERT_FALSE(rsa.sig.empty()) << "no valid case in " << vectorDir() << "/rsa_signature_2048_sha256_test.json";
    ASSERT_FALSE(ec.sig.empty()) << "no valid case in " << vectorDir() << "/ecdsa_secp256r1_sha256_test.json";
    // Both untouched cases must verify first, so that each later rejection is due to the single
    // change made.
    ASSERT_EQ(EKM_OK, verifyCase(Kind::Rsa, rsa));
    ASSERT_EQ(EKM_OK, verifyCase(Kind::Ecdsa, ec));

    // A SHA-256 digest announced as SHA-1.
    WpCase sha1 = rsa;
    sha1.hash = "SHA-1";
    EXPECT_EQ(EKM_SIG_INVALID, verifyCase(Kind::Rsa, sha1));
    // A DER ECDSA signature cut short, and one with an octet trailing it.
    WpCase cut = ec;
    cut.sig.pop_back();
    EXPECT_EQ(EKM_SIG_INVALID, verifyCase(Kind::Ecdsa, cut));
    WpCase trailing = ec;
    // The DER structure itself stays intact here; the extra octet lies behind its end.
    trailing.sig.push_back(0);
    EXPECT_EQ(EKM_SIG_INVALID, verifyCase(Kind::Ecdsa, trailing));
    // One changed digest octet.
    WpCase other = ec;
    other.digest[0] ^= 1;
    EXPECT_EQ(EKM_SIG_INVALID, verifyCase(Kind::Ecdsa, other));
}

TEST(KeyMgrDeviceVerify, EmptyArgumentsGiveOneInEveryOperation)
{
    RSAPublicKey rsa;
    DSAPublicKey y;
    DSAParameters params;
    ECPublicKey ec;
    const unsigned char sig[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    const unsigned char digest[32] = {1};
    const LvHashAlgo h = LV_HASH_DHF_ALGO_SHA256;
    AlgorithmIdentifier pss(0x30);
    ASSERT_TRUE(pss.build(OID_RSASSA_PSS, nullptr));
    // The calls run while the array is initialised; the loop afterwards just compares the stored
    // codes, so one wrong row does not hide the others.
    struct Row {
        const char* what;
        int rc;
    } rows[] = {
        {"rsa sigLen 0", KeyManager::verifySignatureRsa(&rsa, sig, 0, digest, 32, h)},
        {"rsa digestLen 0", KeyManager::verifySignatureRsa(&rsa, sig, 8, digest, 0, h)},
        {"rsa null key", KeyManager::verifySignatureRsa(nullptr, sig, 8, digest, 32, h)},
        {"pss sigLen 0", KeyManager::verifySignatureRsaPss(&rsa, sig, 0, digest, 32, h, LV_MGF_ALGO_MGF1, h, 32)},
        {"pss null digest", KeyManager::verifySignatureRsaPss(&rsa, sig, 8, nullptr, 32, h, LV_MGF_ALGO_MGF1, h, 32)},
        {"pss id sigLen 0", KeyManager::verifySignatureRsaPss(&rsa, sig, 0, digest, 32, pss)},
        {"dsa sigLen 0", KeyManager::verifySignatureDsa(&y, &params, sig, 0, digest, 32, h)},
        {"dsa null params", KeyManager::verifySignatureDsa(&y, nullptr, sig, 8, digest, 32, h)},
        {"ecdsa sigLen 0", KeyManager::verifySignatureECdsa(&ec, sig, 0, digest, 32, h)},
        {"ecdsa null sig", KeyManager::verifySignatureECdsa(&ec, nullptr, 8, digest, 32, h)},
    };
    for (const Row& r : rows)
        EXPECT_EQ(EKM_BAD_ARGS, r.rc) << r.what;
}

TEST(KeyMgrDeviceVerify, PssIdentifierIsCheckedFirst)
{
    const unsigned char sig[8] = {1};
    const unsigned char digest[32] = {1};
    AlgorithmIdentifier v15(0x30);
    // The call below also passes a null key and a zero length, which alone would give
    // EKM_BAD_ARGS. Getting EKM_NOT_PSS shows that the identifier is tested earlier.
    ASSERT_TRUE(v15.build(OID_SHA256_WITH_RSA_ENC, nullptr));
    // Not RSA-PSS: 19 before the arguments are looked at.
    EXPECT_EQ(EKM_NOT_PSS, KeyManager::verifySignatureRsaPss(nullptr, sig, 0, digest, 32, v15));
    // RSA-PSS whose parameters do not decode: 14.
    AlgorithmIdentifier broken(0x30);
    // RSASSA-PSS parameters are a SEQUENCE, so an INTEGER in their place cannot decode. Key,
    // signature and digest are all supplied in this call, which keeps the argument check from
    // answering first.
    ASNinteger junk;
    junk = 7ULL;
    ASSERT_TRUE(broken.build(OID_RSASSA_PSS, &junk));
    RSAPublicKey rsa;
    EXPECT_EQ(EKM_KEY_REFUSED, KeyManager::verifySignatureRsaPss(&rsa, sig, 8, digest, 32, broken));
}

}  // namespace
