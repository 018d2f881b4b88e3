// PKCS#12 files written by `openssl pkcs12 -export` read here: the password
// check against their MAC, the keys (compared with `openssl pkcs8 -topk8
// -nocrypt`), the certificates and the bag attributes; wrong passwords and
// files changed after their MAC yield nothing.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "asnoids.h"
#include "pfx_testutil.h"

using pfxt::Bytes;
using pfxt::hex;
using suitetest::ScratchDir;

namespace {

// Runs the openssl command line to write PKCS#12 files and reads them back through Pfx. The suite
// makes one set of keys and certificates in a shared scratch directory, and exportFile turns it
// into a fresh file for given options and a password. Tests decode that file with readDer, then
// ask Pfx for the password check, the contents or the protection settings, and compare the results
// with the DER openssl gave. The static directory and material must exist before a test body runs,
// so SetUp stops a test whose material could not be made.
class PfxOpensslRead : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        // Done once for the suite because making keys starts several openssl processes; the tests
        // only read the material afterwards.
        dir = new ScratchDir();
        material = new pfxt::Material();
        // makeMaterial sets ok itself, but this assignment replaces it, so ok ends up true only if
        // extra.pem was written as well. That file holds the CA certificate followed by the EC
        // one.
        if (pfxt::makeMaterial(*dir, *material))
            material->ok = suitetest::run(*dir, "cat ca.pem ec.pem > extra.pem");
    }
    static void TearDownTestSuite()
    {
        delete material;
        delete dir;
    }
    // SetUpTestSuite makes no assertion of its own; a failure there surfaces here, in each test,
    // before the material is used.
    void SetUp() override { ASSERT_TRUE(material->ok); }

    // The DER of `openssl pkcs12 -export` over the RSA leaf, its key and
    // `options`; empty when openssl refused.
    static Bytes exportFile(const std::string& options, const std::string& password)
    {
        // The counter gives each export its own name, out1.p12, out2.p12 and so on, so a failed
        // export cannot be mistaken for a file left by an earlier one.
        static int n = 0;
        const std::string out = dir->file("out" + std::to_string(++n) + ".p12");
        // The password stands between single quotes in a shell command, so it must not contain a
        // single quote itself. The options go in unquoted, so that the shell splits them into
        // separate arguments.
        if (!suitetest::run(*dir, "openssl pkcs12 -export -in rsa.pem -inkey rsa.key -passout 'pass:" + password +
                                      "' " + options + " -out '" + out + "'"))
            return {};
        return suitetest::readFile(out);
    }

    static ScratchDir* dir;
    static pfxt::Material* material;
};

ScratchDir* PfxOpensslRead::dir = nullptr;
pfxt::Material* PfxOpensslRead::material = nullptr;

// Widens char by char without decoding, which is right only for ASCII passwords such as those used
// here.
std::wstring wide(const std::string& s) { return std::wstring(s.begin(), s.end()); }

std::string bmpToAscii(const std::string& bytes)
{
    std::string s;
    // A BMPString stores two bytes per character, high byte first, so the odd offsets hold the
    // ASCII values: 00 70 00 66 00 78 gives "pfx". High bytes are dropped unchecked.
    for (size_t i = 1; i < bytes.size(); i += 2)
        s += bytes[i];
    return s;
}

TEST_F(PfxOpensslRead, FilesOfEveryKindYieldKeyCertificatesAndAttributes)
{
    // The PKCS#12 key derivation works on the password as two-byte characters plus a two-byte
    // terminator. Forty characters make 82 bytes, more than one 64-byte SHA-256 block.
    const std::string pw40(40, 'k');
    std::string pw100;
    // Letters run A to Z and start over, ending with 'V' (99 % 26 = 21). At 202 bytes in two-byte
    // form the password spans several derivation blocks, even the 128-byte ones of SHA-512.
    for (int i = 0; i < 100; ++i)
        pw100 += static_cast<char>('A' + i % 26);
    struct Case {
        const char* name;
        std::string options;
        std::string password;
        // Tells the test to expect the two certificates of extra.pem besides the leaf; it must
        // agree with -certfile in the options.
        bool extraCerts;
    } cases[] = {
        {"default PBES2 AES-256 and SHA-256 MAC", "", "pfx-pass", false},
        {"legacy RC2-40 certificates, 3DES key, SHA-1 MAC", "-legacy", "pfx-pass", false},
        {"SHA-512 MAC", "-macalg sha512", "pfx-pass", false},
        {"3DES key, RC2-40 certificates", "-legacy -keypbe PBE-SHA1-3DES -certpbe PBE-SHA1-RC2-40", "pfx-pass",
         false},
        {"40-character password", "", pw40, false},
        {"100-character password, legacy schemes", "-legacy", pw100, false},
        {"100-character password, SHA-512 MAC", "-macalg sha512", pw100, false},
        {"plain key bag and plain certificates", "-keypbe NONE -certpbe NONE", "pfx-pass", false},
        {"several certificates", "-certfile extra.pem", "pfx-pass", true},
        {"several certificates, legacy", "-legacy -certfile extra.pem", "pfx-pass", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Bytes file = exportFile(c.options + " -name 'pfx friendly'", c.password);
        ASSERT_FALSE(file.empty());
        Pfx pfx;
        // The read must consume exactly the whole file, so a decoder that stops early fails here.
        ASSERT_EQ(pfxt::readDer(pfx, file), static_cast<long>(file.size()));
        EXPECT_TRUE(pfx.verifyPassword(wide(c.password)));

        pfxt::Read r;
        r.from(pfx, wide(c.password));
        ASSERT_EQ(r.result, 1);
        ASSERT_EQ(r.keys.GetCount(), 1);
        // The count check above must come first: with an empty list there would be no head element
        // to dereference.
        const PrivateKeyInfo* key = r.keys.GetAt(r.keys.GetHeadPosition());
        // The key read from the file carries the bag attributes, which openssl's plain PKCS#8
        // output lacks, so they are left out before the comparison.
        EXPECT_EQ(hex(pfxt::bareKey(*key)), hex(material->rsa.pkcs8));

        // The bag attributes went into the key, and were copied out as asked.
        std::string name, keyId;
        ASSERT_TRUE(key->getFriendlyNameAttribute(name));
        EXPECT_EQ(name, "pfx friendly");
        ASSERT_TRUE(key->getLocalKeyIdAttribute(keyId));
        EXPECT_FALSE(keyId.empty());
        ASSERT_EQ(r.keyAttrs.GetCount(), 1);
        // The two are the friendly name and the local key id checked above.
        EXPECT_EQ(r.keyAttrs.GetAt(r.keyAttrs.GetHeadPosition())->GetCount(), 2);

        // The leaf first, with the same local key id; then the other certificates.
        std::vector<Bytes> want{material->rsa.certDer};
        if (c.extraCerts) {
            want.push_back(material->ca.certDer);
            want.push_back(material->ec.certDer);
        }
        ASSERT_EQ(r.certs.GetCount(), static_cast<int>(want.size()));
        ASSERT_EQ(r.certAttrs.GetCount(), r.certs.GetCount());
        std::vector<Bytes> got;
        // The loop has no step expression because GetNext both returns the element and advances p.
        for (__ListPosition* p = r.certs.GetHeadPosition(); p;)
            got.push_back(pfxt::der(*r.certs.GetNext(p)));
        EXPECT_EQ(hex(got[0]), hex(want[0]));
        // Only the leaf's place is fixed by this test; the rest are sorted on both sides so that
        // their order does not matter. With a single certificate the sorted range is empty. The
        // count check above guarantees the first element exists.
        std::sort(got.begin() + 1, got.end());
        std::sort(want.begin() + 1, want.end());
        EXPECT_TRUE(got == want);

        // certAttrs runs parallel to certs, so its head belongs to the leaf certificate.
        const TypedPointerList<Attribute>* leafAttrs = r.certAttrs.GetAt(r.certAttrs.GetHeadPosition());
        ASNoctstr certKeyId(0);
        ASSERT_TRUE(getAttribute(*leafAttrs, OID_localKeyID, certKeyId, 0));
        // An equal local key id is what ties a certificate to its private key in a PKCS#12 file.
        EXPECT_EQ(hex(pfxt::octets(certKeyId)), hex(Bytes(keyId.begin(), keyId.end())));
        const Attribute* certName = findAttribute(*leafAttrs, OID_friendlyName);
        ASSERT_NE(certName, nullptr);
        const ASNany* nameValue = certName->attrValues.GetAt(certName->attrValues.GetHeadPosition());
        // 0x1E is the ASN.1 tag of BMPString, the type PKCS#9 gives friendlyName.
        EXPECT_EQ(nameValue->tag, 0x1E);
        EXPECT_EQ(bmpToAscii(std::string(nameValue->getMemory(), nameValue->lenOfBody())), "pfx friendly");
        EXPECT_EQ(r.others.GetCount(), 0);
    }
}

TEST_F(PfxOpensslRead, ListFormReadsTheSameFile)
{
    const Bytes file = exportFile("-certfile ca.pem", "list-pass");
    Pfx pfx;
    ASSERT_GT(pfxt::readDer(pfx, file), 0);
    ASNsequenceList<PrivateKeyInfo> keys;
    ASNsequenceList<SignedCertificate> certs;
    ASNsequenceList<SafeBag> others;
    ASSERT_EQ(pfx.getContents(keys, certs, others, L"list-pass"), 1);
    ASSERT_EQ(keys.GetCount(), 1);
    EXPECT_EQ(hex(pfxt::bareKey(*keys.GetAt(keys.GetHeadPosition()))), hex(material->rsa.pkcs8));
    // The RSA leaf plus the CA certificate from -certfile.
    EXPECT_EQ(certs.GetCount(), 2);
}

TEST_F(PfxOpensslRead, WrongPasswordsAreRefused)
{
    // The last option set encrypts nothing, so there the refusal can come only from the MAC check
    // and not from a failed decryption.
    for (const char* options : {"", "-legacy", "-macalg sha512", "-keypbe NONE -certpbe NONE"}) {
        SCOPED_TRACE(options);
        const Bytes file = exportFile(options, "right");
        Pfx pfx;
        ASSERT_GT(pfxt::readDer(pfx, file), 0);
        // Besides a different word, these cover an empty password, a change of case and a trailing
        // space, so the comparison must be exact.
        for (const wchar_t* wrong : {L"wrong", L"", L"Right", L"right "}) {
            EXPECT_FALSE(pfx.verifyPassword(wrong));
            pfxt::Read r;
            r.from(pfx, wrong);
            EXPECT_EQ(r.result, 0);
            EXPECT_EQ(r.keys.GetCount() + r.certs.GetCount() + r.others.GetCount(), 0);
        }
        // Checked last on the same object, to show that the failed attempts left it usable.
        EXPECT_TRUE(pfx.verifyPassword(L"right"));
    }
}

// Offset of `needle` inside `hay`, or npos.
size_t find(const Bytes& hay, const Bytes& needle)
{
    // The search gives the first match, so callers need a needle long enough to occur only where
    // they mean.
    auto it = std::search(hay.begin(), hay.end(), needle.begin(), needle.end());
    return it == hay.end() ? std::string::npos : static_cast<size_t>(it - hay.begin());
}

TEST_F(PfxOpensslRead, FilesChangedAfterTheirMacYieldNothing)
{
    for (const char* options : {"", "-legacy", "-keypbe NONE -certpbe NONE"}) {
        SCOPED_TRACE(options);
        const Bytes file = exportFile(options, "sealed");
        Pfx pfx;
        ASSERT_GT(pfxt::readDer(pfx, file), 0);

        // A byte inside the first ContentInfo's content (the encrypted
        // certificates, or the plain certificate bag), one inside the MAC.
        const ContentInfo<ASNany>* first = pfx.authenticatedSafe.GetAt(pfx.authenticatedSafe.GetHeadPosition());
        const Bytes content(first->content.inner.getMemory(),
                            first->content.inner.getMemory() + first->content.inner.lenOfBody());
        // A 32-byte slice taken 40 to 8 bytes before the end of the content, which must therefore
        // hold at least 40 bytes. It serves as a pattern for locating the content within the file.
        const Bytes inner(content.end() - 40, content.end() - 8);
        const size_t contentAt = find(file, inner);
        const size_t macAt = find(file, pfxt::octets(pfx.macData.mac.digest));
        ASSERT_NE(contentAt, std::string::npos);
        ASSERT_NE(macAt, std::string::npos);

        // Offset 5 in the slice is 35 bytes before the content's end; the other position is the
        // fourth byte of the stored digest. One changes what the MAC covers, the other the MAC
        // itself.
        for (size_t at : {contentAt + 5, macAt + 3}) {
            Bytes changed = file;
            changed[at] ^= 0x01;
            Pfx damaged;
            // Flipping one bit leaves the file decodable, so the refusals below come from the
            // contents check and not from a parse error.
            ASSERT_GT(pfxt::readDer(damaged, changed), 0);
            EXPECT_FALSE(damaged.verifyPassword(L"sealed"));
            pfxt::Read r;
            r.from(damaged, L"sealed");
            EXPECT_EQ(r.result, 0);
            EXPECT_EQ(r.keys.GetCount() + r.certs.GetCount(), 0);
        }
    }
}

TEST_F(PfxOpensslRead, FileWithoutMacDoesNotRead)
{
    const Bytes file = exportFile("-nomac", "nomac");
    ASSERT_FALSE(file.empty());
    Pfx pfx;
    // The read itself must fail, before a password comes into play.
    EXPECT_LE(pfxt::readDer(pfx, file), 0);
}

// The protection of a file shows without its password: the scheme and count of
// every shrouded key of a plain safe and of every encrypted safe, and the MAC.
TEST_F(PfxOpensslRead, ProtectionShowsWithoutThePassword)
{
    struct Row {
        const char* what;
        const char* options;
        // keyType is what getAlternativeType returns: 1 for a PBES2 configuration, 0 for PBES1.
        // PBES1 has no separate PRF, so its row holds -1, and the test does not look at it.
        int keyType, keyAlgo, keyPrf, keyIterations;
        int safes;  // encrypted safes, all under the key's scheme kind below
        // Unused when safes is 0, as in the last row, because the loop over the encrypted safes
        // then has no turns.
        int safeType, safeAlgo;
        PfxMacConfig::HashAlgo mac;
        int macIterations, macSalt;
    } rows[] = {
        {"defaults", "", 1, PfxPbes2Config::Aes256Cbc, PfxPbes2Config::HmacSha256, 2048, 1, 1,
         PfxPbes2Config::Aes256Cbc, PfxMacConfig::Sha256, 2048, 8},
        {"legacy", "-legacy", 0, PfxPbes1Config::TripleDes, -1, 2048, 1, 0, PfxPbes1Config::Rc2With40Bits,
         PfxMacConfig::Sha1, 2048, 8},
        {"AES-128 keys at 3000 iterations, plain certificates, SHA-512 MAC",
         "-keypbe AES-128-CBC -certpbe NONE -iter 3000 -macalg sha512", 1, PfxPbes2Config::Aes128Cbc,
         PfxPbes2Config::HmacSha256, 3000, 0, 0, 0, PfxMacConfig::Sha512, 3000, 8},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        const Bytes file = exportFile(r.options, "prot-pass");
        ASSERT_FALSE(file.empty());
        Pfx pfx;
        ASSERT_GT(pfxt::readDer(pfx, file), 0);
        PfxProtection p;
        ASSERT_EQ(1, pfx.getProtection(p));
        ASSERT_EQ(1u, p.keys.size());
        const PfxPbeConfig& key = p.keys.front();
        // Must hold before the branch below, since it decides which of the two configurations may
        // be asked for.
        ASSERT_EQ(r.keyType, key.getAlternativeType());
        if (r.keyType == 1) {
            EXPECT_EQ(r.keyAlgo, key.getPbes2Config().algo);
            EXPECT_EQ(r.keyPrf, key.getPbes2Config().prf);
            EXPECT_EQ(r.keyIterations, key.getPbes2Config().iterations);
        } else {
            EXPECT_EQ(r.keyAlgo, key.getPbes1Config().algo);
            EXPECT_EQ(r.keyIterations, key.getPbes1Config().iterations);
        }
        ASSERT_EQ(static_cast<std::size_t>(r.safes), p.safes.size());
        for (const PfxPbeConfig& safe : p.safes) {
            ASSERT_EQ(r.safeType, safe.getAlternativeType());
            // The two schemes have different algorithm enums, so both are cast to int to fit the
            // one safeAlgo column.
            EXPECT_EQ(r.safeAlgo, r.safeType == 1 ? static_cast<int>(safe.getPbes2Config().algo)
                                                  : static_cast<int>(safe.getPbes1Config().algo));
        }
        ASSERT_TRUE(p.mac);
        EXPECT_EQ(r.mac, p.mac->hashAlgo);
        EXPECT_EQ(r.macIterations, p.mac->iterations);
        EXPECT_EQ(r.macSalt, p.mac->saltLength);
    }
}

// A file that is not a PKCS#12 structure inside its envelope reports so.
TEST_F(PfxOpensslRead, ProtectionOfAnAuthenticatedSafeThatDoesNotDecode)
{
    Pfx pfx;
    ASSERT_EQ(1, pfx.init());
    ContentInfo<ASNany>* info = pfx.authenticatedSafe.AddNewTail();
    info->contentType = OID_PKCS7_ENCRYPTED_DATA;
    // The content type promises encrypted data, but the body is a lone INTEGER of value 1 where a
    // SEQUENCE belongs. getProtection must report -1 for that and not an empty result.
    ASSERT_EQ(1, info->content.inner.build(0x02, "\x01", 1));
    info->contentPresent = true;
    PfxProtection p;
    EXPECT_EQ(-1, pfx.getProtection(p));
}

}  // namespace
