// The key manager's trusted CA lists and certificate checks over certificates
// made with the openssl command line: which certificates are accepted as
// trusted roots at which location, duplicates and deletion, the roots file
// written and read back (and by openssl, both ways), its password and damage,
// a write that fails keeping the old file, and the key-usage reading and
// filter that token selection applies.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <dirent.h>
#include <openssl/asn1.h>
#include <openssl/objects.h>
#include <openssl/pkcs12.h>
#include <openssl/pkcs7.h>

#include <algorithm>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "ZirizException.h"
#include "asnbitst.h"
#include "asnoids.h"
#include "src/src/keys/keymgr.h"
#include "src/src/profiles/mrvprofile_int.h"
#include "src/api/core/mrvctx.h"
#include "suite_cli.h"
#include "x509ext.h"

namespace {

using Blob = std::vector<char>;
using Loc = KeyManager::KMLocation;

// Certificates of the tests, made once. Roots are self-signed; "sub" and "ee"
// are issued by rootA.
struct Certs {
    // Outlives the single tests, because a roots-file test reads rootB.pem, ee.pem and sub.pem
    // straight from here.
    suitetest::ScratchDir dir;
    // DER by short name, filled by load(); badSig is the exception, made in memory with no PEM
    // beside it. Tests also look names up with operator[], which inserts an empty blob for an
    // unknown name.
    std::map<std::string, Blob> der;

    // A failed command is recorded as a non-fatal failure with its output, and the false result
    // makes root(), issued() and load() skip their next step. The name then stays out of the map
    // and get() reports it.
    bool sh(const std::string& cmd)
    {
        std::string out;
        const bool ok = suitetest::run(dir, cmd, out);
        EXPECT_TRUE(ok) << cmd << "\n" << out;
        return ok;
    }

    // A self-signed certificate; `ext` are -addext arguments.
    void root(const std::string& name, const std::string& keyopt, const std::string& ext)
    {
        // The small d.cnf replaces the system's openssl configuration, whose usual defaults add
        // extensions such as basic constraints and would spoil certificates like noBc and noKu.
        // `ext` goes to the shell as it is, so it has to bring its own quotes.
        if (sh("openssl req -x509 -newkey " + keyopt + " -nodes -keyout " + name + ".key -out " + name +
               ".pem -subj '/O=Suite test/CN=" + name + "' -days 30 -config d.cnf " + ext))
            load(name);
    }

    // A certificate issued by rootA.
    void issued(const std::string& name, const std::string& ext)
    {
        // rootA.pem and rootA.key must exist by now, so rootA is made first. The serial is 7 for
        // both sub and ee; they differ by subject, key and extensions, not by issuer and serial.
        suitetest::writeFile(dir.file(name + ".ext"), ext);
        if (sh("openssl req -new -newkey ec -pkeyopt ec_paramgen_curve:P-256 -nodes -keyout " + name +
               ".key -subj '/O=Suite test/CN=" + name + "' -config d.cnf -out " + name +
               ".csr && openssl x509 -req -in " + name + ".csr -CA rootA.pem -CAkey rootA.key -set_serial 7"
               " -days 30 -extfile " + name + ".ext -out " + name + ".pem"))
            load(name);
    }

    void load(const std::string& name)
    {
        // The expected octets come from openssl and not from the program's own encoder, so a
        // comparison with writeToVector() checks that encoder too.
        if (sh("openssl x509 -in " + name + ".pem -outform DER -out " + name + ".der"))
            der[name] = suitetest::readFile<Blob>(dir.file(name + ".der"));
    }

    // The order matters: d.cnf serves the req commands, rootA signs sub and ee, and badSig starts
    // as a copy of rootA.
    Certs()
    {
        suitetest::writeFile(dir.file("d.cnf"), "[req]\ndistinguished_name=dn\n[dn]\n");
        const std::string ec = "ec -pkeyopt ec_paramgen_curve:P-256";
        const std::string ca = "-addext basicConstraints=critical,CA:TRUE";
        root("rootA", ec, ca + " -addext keyUsage=keyCertSign,cRLSign");
        root("rootB", "rsa:2048", ca);
        root("v1root", ec, "");
        root("noBc", ec, "-addext keyUsage=keyCertSign");
        root("caFalse", ec, "-addext basicConstraints=CA:FALSE");
        issued("sub", "basicConstraints=critical,CA:TRUE\n");
        issued("ee", "keyUsage=digitalSignature\n");
        // A root whose self-signature no longer matches its body.
        Blob bad = der["rootA"];
        // A certificate ends with its signature, so the fifth octet from the end lies in the last
        // integer of the ECDSA value. Flipping one bit there leaves tags and lengths intact: the
        // certificate still decodes and only the signature check fails. The guard keeps size() - 5
        // from wrapping round when rootA could not be made.
        if (!bad.empty())
            bad[bad.size() - 5] ^= 0x01;
        der["badSig"] = bad;

        struct Ku {
            const char* name;
            const char* value;
        };
        const Ku usages[] = {
            {"kuSign", "digitalSignature"},
            {"kuNonRep", "nonRepudiation"},
            {"kuKeyEnc", "keyEncipherment"},
            {"kuDataEnc", "dataEncipherment"},
            {"kuCertSign", "keyCertSign,cRLSign"},
            {"kuBoth", "digitalSignature,keyEncipherment"},
            {"kuDecOnly", "keyAgreement,decipherOnly"},
            {"kuNull", "DER:0500"},          // not a BIT STRING
            {"kuNoBits", "DER:030100"},      // a BIT STRING of no bits
            {"kuTrailing", "DER:0302078000"}, // octets after the BIT STRING
            {"kuCut", "DER:030307"},         // shorter than its length says
        };
        // No basic constraints are requested for these, which is why kuSign counts as an ordinary
        // certificate in AllCertsLeavesOutCaCertificates.
        for (const Ku& u : usages)
            root(u.name, ec, std::string("-addext 'keyUsage=") + u.value + "'");
        root("noKu", ec, "");
        // The counterpart of kuDecOnly: both carry keyAgreement, and the key type decides whether
        // that counts as decryption.
        root("kuAgreeRsa", "rsa:2048", "-addext keyUsage=keyAgreement");
        root("pss", "rsa-pss -pkeyopt rsa_keygen_bits:2048", "");
        root("pssBoth", "rsa-pss -pkeyopt rsa_keygen_bits:2048", "-addext keyUsage=digitalSignature,keyEncipherment");
    }

    // Decodes a new object on every call, so tests share no certificate objects. After a failure
    // the result is null, hence the ASSERT_TRUE on the pointer in most callers.
    std::shared_ptr<SignedCertificate> get(const std::string& name) const
    {
        auto cert = std::make_shared<SignedCertificate>();
        const auto it = der.find(name);
        if (it == der.end() || cert->readFromVector(it->second, 0) <= 0) {
            ADD_FAILURE() << "certificate " << name << " did not decode";
            return nullptr;
        }
        return cert;
    }
};

Certs* certs = nullptr;

class KeyMgrTokenCaTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        // The derived fixture KeyMgrTokenCaRootsTest inherits this function, and gtest runs it
        // once per suite, so each of the two suites makes its own set of certificates.
        if (certs == nullptr)
            certs = new Certs;
    }
    static void TearDownTestSuite()
    {
        // The reset to null is what lets the next suite's set-up make a new set instead of keeping
        // a dangling pointer.
        delete certs;
        certs = nullptr;
    }

    // A context bound to a software-key profile whose roots store is the file
    // `rootsFile` of the scratch directory (or a registry-like store).
    struct Context {
        MRVctx ctx;
        // Refers into ctx, so it has to be declared after it.
        KeyManager& km = ctx.keyManager;

        // An empty argument leaves its attribute unset. With both empty the profile has no roots
        // store, and adding at KML_ROOTS_STORE is refused with 3.
        Context(const std::string& rootsFile, const std::string& rootsReg)
        {
            std::unique_ptr<MrvProfile> p(createProfileOfType(MRVPROFILE_TYPE_PKCS12));
            EXPECT_EQ(0, p->setAttr(MRVPROFILE_ATTR_NAME, std::string("CA_TEST")));
            if (!rootsFile.empty()) {
                EXPECT_EQ(0, p->setAttr(MRVPROFILE_ATTR_ROOTS_FILE, rootsFile));
            }
            if (!rootsReg.empty()) {
                EXPECT_EQ(0, p->setAttr(MRVPROFILE_ATTR_ROOTS_REG, rootsReg));
            }
            // The configuration gets its context and its profile before the key manager is
            // initialised on the same context. release() gives the profile away, so `p` is null
            // from there on.
            ctx.cfgManager.init(&ctx);
            EXPECT_EQ(0, ctx.cfgManager.setup(p.release(), false));
            EXPECT_EQ(0, km.init(&ctx));
            // The initialiser fills the other 29 octets with zeros, so every context starts from
            // the same 32 octets of seed.
            const unsigned char seed[32] = {1, 2, 3};
            EXPECT_EQ(0, km.rbgInit(seed, sizeof seed));
            // Keep PINs after use, so that one setPIN serves several calls.
            ctx.pinRememberSeconds = 60;
        }
        // Has to come before the read or save that needs the password. The length is passed along,
        // so the octets are taken as they are, UTF-8 included.
        void password(const std::string& pw) { ctx.setPIN(8, pw.data(), pw.size()); }

        // Gives the DER of the entries at one location in the order of certsWithDesc. Tests index
        // into the result, so they rely on that order being the order of adding or of the file.
        std::vector<Blob> trusted(Loc location) const
        {
            std::vector<Blob> out;
            for (const KeyManager::SignedCertificateWithDesc& e : km.certsWithDesc)
                if (e.location == location) {
                    out.emplace_back();
                    e.cert->writeToVector(out.back());
                }
            return out;
        }
    };

    suitetest::ScratchDir dir;
    // Built from `dir`, so it must stay declared after it. This is only a path: gtest makes a new
    // fixture for each test, and no file is there until a test saves or writes one.
    std::string rootsPath = dir.file("roots.p12");
};

// ---------------------------------------------------------------- adding

TEST_F(KeyMgrTokenCaTest, AddAcceptsOnlySelfSignedCaCertificates)
{
    // The location is a plain int so that the table can also hold numbers such as 0 and 5, which
    // addTrustedCA() turns down with 3.
    struct Case {
        const char* cert;
        int location;
        int result;
    } cases[] = {
        {"rootA", 2, 0},      // v3 with cA TRUE
        {"rootB", 1, 0},      // RSA root at the user's list
        {"v1root", 2, 0},     // no extensions at all: the signature decides
        {"noBc", 2, 15},      // v3 without basic constraints
        {"caFalse", 2, 15},   // v3 with cA FALSE
        {"ee", 2, 15},        // issued by another CA
        {"sub", 2, 15},       // a CA, but not self-issued
        {"badSig", 2, 17},    // self-issued CA whose signature fails
        {"rootA", 3, 3},      // the built-in list takes nothing
        {"rootA", 0, 3},
        {"rootA", 5, 3},
        {"rootA", 4, 3},      // no roots store in this profile
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.cert) + " at " + std::to_string(c.location));
        // A new context for each row: rootA appears several times, and the size check below counts
        // from an empty list.
        Context t("", "");
        auto cert = certs->get(c.cert);
        ASSERT_TRUE(cert);
        // Passes the shared pointer, while the other tests pass a reference, so both ways of
        // calling are exercised.
        EXPECT_EQ(t.km.addTrustedCA(cert, static_cast<Loc>(c.location)), c.result);
        // A refused certificate must leave no entry behind, whatever the reason for the refusal.
        EXPECT_EQ(t.km.certsWithDesc.size(), c.result == 0 ? 1u : 0u);
        if (c.result == 0) {
            EXPECT_EQ(t.km.certsWithDesc[0].location, c.location);
        }
    }
}

TEST_F(KeyMgrTokenCaTest, VerifyCaWithParentIssuer)
{
    auto sub = certs->get("sub");
    auto rootA = certs->get("rootA");
    auto rootB = certs->get("rootB");
    auto ee = certs->get("ee");
    ASSERT_TRUE(sub && rootA && rootB && ee);
    // With an issuer given, the certificate need not be self-issued: sub, which addTrustedCA()
    // refuses with 15, passes against rootA. The codes match those of adding, 17 for a signature
    // that does not verify and 15 for a certificate that is no CA.
    EXPECT_EQ(KeyManager::verifyCACrt(*sub, *rootA), 0);
    EXPECT_EQ(KeyManager::verifyCACrt(*sub, *rootB), 17);
    EXPECT_EQ(KeyManager::verifyCACrt(*ee, *rootA), 15);  // signed right, but no CA
}

TEST_F(KeyMgrTokenCaTest, DuplicateIsPerLocation)
{
    // The roots path is given only so that KML_ROOTS_STORE is accepted as a location. The file
    // does not exist, and adding does not need it.
    Context t(rootsPath, "");
    auto rootA = certs->get("rootA");
    ASSERT_TRUE(rootA);
    EXPECT_EQ(t.km.addTrustedCA(*rootA, Loc::KML_ROOTS_STORE), 0);
    EXPECT_EQ(t.km.addTrustedCA(*rootA, Loc::KML_ROOTS_STORE), 39);
    EXPECT_EQ(t.km.addTrustedCA(*rootA, Loc::KML_TOKEN), 0);
    EXPECT_EQ(t.km.addTrustedCA(*rootA, Loc::KML_TOKEN), 39);
    EXPECT_EQ(t.km.certsWithDesc.size(), 2u);
    // The same subject with another certificate is no duplicate.
    auto v1 = certs->get("v1root");
    ASSERT_TRUE(v1);
    EXPECT_EQ(t.km.addTrustedCA(*v1, Loc::KML_ROOTS_STORE), 0);
}

TEST_F(KeyMgrTokenCaTest, UserListMirrorsIntoConfigurationRecord)
{
    Context t("", "");
    auto rootA = certs->get("rootA");
    auto rootB = certs->get("rootB");
    ASSERT_TRUE(rootA && rootB);
    ASSERT_EQ(t.km.addTrustedCA(*rootA, Loc::KML_USER_LIST), 0);
    ASSERT_EQ(t.km.addTrustedCA(*rootB, Loc::KML_USER_LIST), 0);
    // rootB is now in certsWithDesc twice, once per location. The counts of 2 below show that
    // neither the configuration record nor trustedCAs takes the token entry.
    ASSERT_EQ(t.km.addTrustedCA(*rootB, Loc::KML_TOKEN), 0);  // not in the record
    ASNsequenceList<SignedCertificate> record;
    ASSERT_EQ(t.ctx.cfgManager.getCfgFile().getTrustedCAs(record), 1);
    ASSERT_EQ(record.GetCount(), 2);
    EXPECT_TRUE(*record.GetAt(record.GetHeadPosition()) == *rootA);
    EXPECT_EQ(t.km.trustedCAs.GetCount(), 2);

    EXPECT_EQ(t.km.delTrustedCA(*rootA, Loc::KML_USER_LIST), 0);
    // Reads into the same list as before and expects one certificate, so getTrustedCAs() has to
    // replace the list's contents and not append to them.
    ASSERT_EQ(t.ctx.cfgManager.getCfgFile().getTrustedCAs(record), 1);
    ASSERT_EQ(record.GetCount(), 1);
    EXPECT_TRUE(*record.GetAt(record.GetHeadPosition()) == *rootB);
    EXPECT_EQ(t.km.trustedCAs.GetCount(), 1);
    // Deleting works on one location: the token entry of rootB is untouched by changes to the
    // user's list.
    EXPECT_EQ(t.trusted(Loc::KML_TOKEN).size(), 1u);

    // The lists restart from the built-in (empty) list, then take the user's.
    t.km.readStaticNonQualifiedTrustedCA();
    // The restart also drops the entry at KML_TOKEN, and copying the user's list afterwards does
    // not bring it back.
    EXPECT_TRUE(t.km.certsWithDesc.empty());
    t.km.copyUserUnqualifiedTrustedCA();
    ASSERT_EQ(t.trusted(Loc::KML_USER_LIST).size(), 1u);
    EXPECT_EQ(t.trusted(Loc::KML_USER_LIST)[0], certs->der["rootB"]);
}

TEST_F(KeyMgrTokenCaTest, AllCertsLeavesOutCaCertificates)
{
    Context t("", "");
    // The expected result keeps this order with rootA left out, so the order of the names matters.
    for (const char* name : {"kuSign", "rootA", "ee", "v1root"})
        t.km.userCerts.AddTail(new SignedCertificate(*certs->get(name)));
    std::vector<std::shared_ptr<SignedCertificate>> all;
    t.km.getAllCerts(all);
    ASSERT_EQ(all.size(), 3u);  // v1root has no basic constraints: no CA certificate
    std::vector<Blob> got(3);
    for (std::size_t i = 0; i < all.size(); ++i)
        all[i]->writeToVector(got[i]);
    EXPECT_EQ(got, (std::vector<Blob>{certs->der["kuSign"], certs->der["ee"], certs->der["v1root"]}));
    // Compares addresses, not contents: the caller gets objects of its own that do not point into
    // userCerts.
    EXPECT_NE(all[0].get(), t.km.userCerts.GetAt(t.km.userCerts.GetHeadPosition()));  // copies
}

// ---------------------------------------------------------------- deleting

TEST_F(KeyMgrTokenCaTest, Delete)
{
    Context t(rootsPath, "");
    auto rootA = certs->get("rootA");
    auto rootB = certs->get("rootB");
    ASSERT_TRUE(rootA && rootB);
    EXPECT_EQ(t.km.delTrustedCA(*rootA, Loc::KML_ROOTS_STORE), 38);  // nothing trusted yet
    ASSERT_EQ(t.km.addTrustedCA(*rootA, Loc::KML_TOKEN), 0);
    ASSERT_EQ(t.km.addTrustedCA(*rootB, Loc::KML_ROOTS_STORE), 0);
    EXPECT_EQ(t.km.delTrustedCA(*rootA, Loc::KML_USER_LIST), 38);  // only at location 2
    EXPECT_EQ(t.km.delTrustedCA(*rootA, Loc::KML_ROOTS_STORE), 38);
    // The location is judged apart from whether the certificate is there: rootA is present at
    // KML_TOKEN and absent at KML_BUILT_IN, and both deletions end with 3 and not with 38.
    EXPECT_EQ(t.km.delTrustedCA(*rootA, Loc::KML_TOKEN), 3);
    EXPECT_EQ(t.km.delTrustedCA(*rootA, Loc::KML_BUILT_IN), 3);
    EXPECT_EQ(t.km.delTrustedCA(*rootB, Loc::KML_ROOTS_STORE), 0);
    EXPECT_EQ(t.km.delTrustedCA(*rootB, Loc::KML_ROOTS_STORE), 38);
    // The refused deletions must have left the token entry in place.
    ASSERT_EQ(t.km.certsWithDesc.size(), 1u);
    EXPECT_EQ(t.km.certsWithDesc[0].location, Loc::KML_TOKEN);
}

TEST_F(KeyMgrTokenCaTest, DeleteFromUserListMissingFromTrustedCAsIsInternalError)
{
    Context t("", "");
    auto rootA = certs->get("rootA");
    ASSERT_TRUE(rootA);
    // Goes past addTrustedCA() on purpose, so that certsWithDesc has an entry at the user's list
    // which trustedCAs lacks. Normal adding keeps the two in step.
    t.km.certsWithDesc.push_back({rootA, Loc::KML_USER_LIST});
    try {
        t.km.delTrustedCA(*rootA, Loc::KML_USER_LIST);
        ADD_FAILURE() << "no exception";
    } catch (const ZirizException& e) {
        // The whole text is compared, including the name of the checked variable and the source
        // path, so renaming either in the key manager breaks this test.
        EXPECT_STREQ(e.what(), "Assertion foundOnUserList failed in src/src/keymgr");
    }
}

// ---------------------------------------------------------------- roots file

class KeyMgrTokenCaRootsTest : public KeyMgrTokenCaTest {
protected:
    // Saves rootA and rootB as the roots file under `pw`.
    void saveTwo(const std::string& pw)
    {
        // The context ends with this function, so a test that calls it can get the roots only from
        // the file. An ASSERT here leaves just this helper, and the calling test carries on.
        Context t(rootsPath, "");
        t.password(pw);
        ASSERT_EQ(t.km.addTrustedCA(*certs->get("rootA"), Loc::KML_ROOTS_STORE), 0);
        ASSERT_EQ(t.km.addTrustedCA(*certs->get("rootB"), Loc::KML_ROOTS_STORE), 0);
        ASSERT_EQ(t.km.addTrustedCA(*certs->get("v1root"), Loc::KML_TOKEN), 0);  // not saved
        // With true the save needs no existing file. With false the password is first checked
        // against the file, and a missing file gives 6, as MissingOrDamagedFile shows.
        ASSERT_EQ(t.km.saveRoots(true), 0);
    }

    // readdir() promises no order, so the result is compared only where at most one name is
    // expected.
    std::vector<std::string> dirEntries() const
    {
        std::vector<std::string> names;
        DIR* d = ::opendir(dir.path().c_str());
        while (d != nullptr) {
            const dirent* e = ::readdir(d);
            if (e == nullptr)
                break;
            if (std::string(e->d_name) != "." && std::string(e->d_name) != "..")
                names.push_back(e->d_name);
        }
        if (d != nullptr)
            ::closedir(d);
        return names;
    }
};

TEST_F(KeyMgrTokenCaRootsTest, SavedAndReadBack)
{
    // The password goes beyond ASCII to test its encoding. The escape \xA4 ends at the s because s
    // is no hexadecimal digit; a letter from a to f in that place would be read as part of the
    // escape.
    saveTwo("h\xC3\xA4sło 1");
    struct stat st {};
    ASSERT_EQ(::stat(rootsPath.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_EQ(dirEntries(), std::vector<std::string>{"roots.p12"});  // no temporary file left

    Context t(rootsPath, "");
    t.password("h\xC3\xA4sło 1");
    ASSERT_EQ(t.km.readAdditionalTrustedCA(), 0);
    const std::vector<Blob> roots = t.trusted(Loc::KML_ROOTS_STORE);
    ASSERT_EQ(roots.size(), 2u);
    EXPECT_EQ(roots[0], certs->der["rootA"]);
    EXPECT_EQ(roots[1], certs->der["rootB"]);
    // The total equals the number of roots, so v1root, which saveTwo() added at KML_TOKEN, did not
    // reach the file.
    EXPECT_EQ(t.km.certsWithDesc.size(), 2u);

    // Saved again after a delete, with the password checked against the file.
    ASSERT_EQ(t.km.delTrustedCA(*certs->get("rootA"), Loc::KML_ROOTS_STORE), 0);
    ASSERT_EQ(t.km.saveRoots(false), 0);
    // A third context, so that the result reflects the file and not the lists still held by `t`.
    Context again(rootsPath, "");
    again.password("h\xC3\xA4sło 1");
    ASSERT_EQ(again.km.readAdditionalTrustedCA(), 0);
    ASSERT_EQ(again.trusted(Loc::KML_ROOTS_STORE).size(), 1u);
    EXPECT_EQ(again.trusted(Loc::KML_ROOTS_STORE)[0], certs->der["rootB"]);
}

// libcrypto opens the roots file with the password: the MAC verifies (under
// that password only), the authenticated safe is one data element whose bag
// decrypts to the configuration bag carrying the saved certificates. (The
// command line's -info cannot print that bag: the value of the secret bag is
// the EncryptedData itself.)
TEST_F(KeyMgrTokenCaRootsTest, OpensslReadsTheRootsFile)
{
    saveTwo("secret");
    EXPECT_TRUE(suitetest::run(dir, "openssl pkcs12 -info -noout -legacy -in '" + rootsPath + "' -passin pass:secret"));
    EXPECT_FALSE(suitetest::run(dir, "openssl pkcs12 -info -noout -legacy -in '" + rootsPath + "' -passin pass:other"));
    const Blob file = suitetest::readFile<Blob>(rootsPath);
    const unsigned char* der = reinterpret_cast<const unsigned char*>(file.data());
    // d2i_PKCS12() moves the pointer it is given forward, so `der` is of no use after this call;
    // the octets themselves stay in `file`.
    std::unique_ptr<PKCS12, decltype(&PKCS12_free)> p12(d2i_PKCS12(nullptr, &der, static_cast<long>(file.size())),
                                                         PKCS12_free);
    ASSERT_TRUE(p12);
    // A length of -1 makes libcrypto measure the password itself.
    EXPECT_EQ(PKCS12_verify_mac(p12.get(), "secret", -1), 1);
    EXPECT_EQ(PKCS12_verify_mac(p12.get(), "other", -1), 0);
    // The deleter frees the elements together with the stack. It is a lambda because
    // sk_PKCS7_pop_free takes a second argument, the function that frees one element.
    std::unique_ptr<STACK_OF(PKCS7), void (*)(STACK_OF(PKCS7)*)> safes(
        PKCS12_unpack_authsafes(p12.get()), [](STACK_OF(PKCS7)* s) { sk_PKCS7_pop_free(s, PKCS7_free); });
    ASSERT_TRUE(safes);
    ASSERT_EQ(sk_PKCS7_num(safes.get()), 1);
    // Borrowed from `safes`, which frees it, so there must be no PKCS7_free for it.
    PKCS7* data = sk_PKCS7_value(safes.get(), 0);
    ASSERT_EQ(OBJ_obj2nid(data->type), NID_pkcs7_encrypted);
    EXPECT_EQ(OBJ_obj2nid(data->d.encrypted->enc_data->algorithm->algorithm), NID_pbe_WithSHA1And3_Key_TripleDES_CBC);

    // An encrypted SafeContents { secretBag { configuration bag type, [0] record holding both roots } }
    std::unique_ptr<STACK_OF(PKCS12_SAFEBAG), void (*)(STACK_OF(PKCS12_SAFEBAG)*)> bags(
        PKCS12_unpack_p7encdata(data, "secret", 6),
        [](STACK_OF(PKCS12_SAFEBAG)* s) { sk_PKCS12_SAFEBAG_pop_free(s, PKCS12_SAFEBAG_free); });
    // Unpacking decrypts with the password, whose length of 6 is passed by hand: another password
    // in saveTwo() above means changing both arguments.
    ASSERT_TRUE(bags);
    ASSERT_EQ(sk_PKCS12_SAFEBAG_num(bags.get()), 1);
    const PKCS12_SAFEBAG* secret = sk_PKCS12_SAFEBAG_value(bags.get(), 0);
    ASSERT_EQ(PKCS12_SAFEBAG_get_nid(secret), NID_secretBag);
    char type[80] = {};
    OBJ_obj2txt(type, sizeof type, PKCS12_SAFEBAG_get0_bag_type(secret), 1);
    EXPECT_STREQ(type, "1.3.6.1.4.1.32473.2.6.1");
    // A null pointer makes i2d_ASN1_TYPE() allocate the buffer itself. It belongs to this test and
    // is released with OPENSSL_free() once its octets are copied into `bag`.
    unsigned char* valueDer = nullptr;
    const int valueLength = i2d_ASN1_TYPE(PKCS12_SAFEBAG_get0_bag_obj(secret), &valueDer);
    ASSERT_GT(valueLength, 0);
    const Blob bag(valueDer, valueDer + valueLength);
    OPENSSL_free(valueDer);
    for (const char* name : {"rootA", "rootB"}) {
        // DER nests a certificate octet for octet, so a plain search for its encoding finds it
        // without decoding the program's own record type.
        const Blob& cert = certs->der[name];
        EXPECT_NE(std::search(bag.begin(), bag.end(), cert.begin(), cert.end()), bag.end()) << name;
    }
    const Blob& unsaved = certs->der["v1root"];
    EXPECT_EQ(std::search(bag.begin(), bag.end(), unsaved.begin(), unsaved.end()), bag.end());
}

TEST_F(KeyMgrTokenCaRootsTest, OpensslFileOnlyCaCertificatesAreTrusted)
{
    // An openssl PKCS#12 with certificate bags only: a root, an end-entity
    // certificate and a CA that is not self-signed.
    std::string out;
    // The input comes from the shared certificate directory, but the command runs in this test's
    // own directory, so its roots.p12 is the file at rootsPath.
    ASSERT_TRUE(suitetest::run(dir,
                               "cat '" + certs->dir.file("rootB.pem") + "' '" + certs->dir.file("ee.pem") + "' '" +
                                   certs->dir.file("sub.pem") +
                                   "' > all.pem && openssl pkcs12 -export -legacy -nokeys -in all.pem"
                                   " -passout pass:pw -out roots.p12",
                               out))
        << out;
    Context t(rootsPath, "");
    t.password("pw");
    // Certificates that are no trusted roots are passed over: the read still succeeds, where
    // addTrustedCA() would answer 15 for ee and sub.
    ASSERT_EQ(t.km.readAdditionalTrustedCA(), 0);
    const std::vector<Blob> roots = t.trusted(Loc::KML_ROOTS_STORE);
    ASSERT_EQ(roots.size(), 1u);
    EXPECT_EQ(roots[0], certs->der["rootB"]);
}

TEST_F(KeyMgrTokenCaRootsTest, WrongPasswordAndMissingPassword)
{
    saveTwo("first");
    const Blob before = suitetest::readFile<Blob>(rootsPath);
    ASSERT_FALSE(before.empty());

    Context t(rootsPath, "");
    t.password("second");
    EXPECT_EQ(t.km.readAdditionalTrustedCA(), 52);
    EXPECT_TRUE(t.km.certsWithDesc.empty());
    // Gives the save something new to write, so that the unchanged file below shows the refusal
    // and not merely an equal result.
    ASSERT_EQ(t.km.addTrustedCA(*certs->get("v1root"), Loc::KML_ROOTS_STORE), 0);
    EXPECT_EQ(t.km.saveRoots(false), 52);
    EXPECT_EQ(suitetest::readFile<Blob>(rootsPath), before);

    Context none(rootsPath, "");
    // Reading and saving differ when no password was set: the save stops with 50, while the read
    // tries the empty password and fails with 52 because the file was saved under "first".
    EXPECT_EQ(none.km.saveRoots(false), 50);
    EXPECT_EQ(none.km.readAdditionalTrustedCA(), 52);  // no password means the empty one
    EXPECT_EQ(suitetest::readFile<Blob>(rootsPath), before);
}

TEST_F(KeyMgrTokenCaRootsTest, EmptyPasswordWhenNoneIsStored)
{
    // The file is saved under an explicitly set empty password and read by a context where none
    // was set; both must lead to the same key.
    saveTwo("");
    Context t(rootsPath, "");
    ASSERT_EQ(t.km.readAdditionalTrustedCA(), 0);
    EXPECT_EQ(t.trusted(Loc::KML_ROOTS_STORE).size(), 2u);
}

TEST_F(KeyMgrTokenCaRootsTest, MissingOrDamagedFile)
{
    Context missing(rootsPath, "");
    missing.password("pw");
    EXPECT_EQ(missing.km.readAdditionalTrustedCA(), 6);
    EXPECT_EQ(missing.km.saveRoots(false), 6);  // the password cannot be checked
    // The refused save must not have created a file either.
    EXPECT_EQ(dirEntries().size(), 0u);

    saveTwo("pw");
    const Blob good = suitetest::readFile<Blob>(rootsPath);
    ASSERT_GT(good.size(), 64u);
    // Each row damages the file in a different way, starting from one that is known to be good,
    // and the context and password below stay right, so the content alone causes the failure.
    struct Case {
        const char* name;
        Blob content;
    } cases[] = {
        {"empty", {}},
        {"not DER", Blob(100, 'x')},
        {"cut in half", Blob(good.begin(), good.begin() + static_cast<long>(good.size() / 2))},
        {"trailing octets", [&] {
             Blob b = good;
             b.push_back(0);
             return b;
         }()},
        {"MAC broken", [&] {
             Blob b = good;
             // A PKCS#12 file ends with its MAC data, so an octet 30 from the end falls into that
             // part, while the encrypted roots before it stay whole.
             b[b.size() - 30] ^= 0x40;
             return b;
         }()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        suitetest::writeFile(rootsPath, std::string(c.content.begin(), c.content.end()));
        Context t(rootsPath, "");
        t.password("pw");
        const int r = t.km.readAdditionalTrustedCA();
        // Which code comes back depends on the layer that notices the damage, so a set of codes is
        // accepted. What must hold in every row is that nothing becomes trusted, not even part of
        // the file.
        EXPECT_TRUE(r == 4 || r == 8 || r == 12 || r == 52) << r;
        EXPECT_TRUE(t.km.certsWithDesc.empty());
    }
}

TEST_F(KeyMgrTokenCaRootsTest, FailedWriteKeepsTheOldFile)
{
    saveTwo("pw");
    const Blob before = suitetest::readFile<Blob>(rootsPath);
    Context t(rootsPath, "");
    t.password("pw");
    // Takes the two saved roots into memory first; with v1root added below, the repeated save at
    // the end has three to write.
    ASSERT_EQ(t.km.readAdditionalTrustedCA(), 0);
    ASSERT_EQ(t.km.addTrustedCA(*certs->get("v1root"), Loc::KML_ROOTS_STORE), 0);

    // Files of this process may not grow past 64 bytes while it saves.
    struct rlimit old {};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &old), 0);
    // The default action of SIGXFSZ ends the process. With the signal ignored, a write past the
    // limit fails with an error that saveRoots() can report.
    void (*oldHandler)(int) = ::signal(SIGXFSZ, SIG_IGN);
    struct rlimit small = old;
    // Only the soft limit is lowered. The hard limit stays, so the process may raise the soft one
    // again without privileges.
    small.rlim_cur = 64;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    // The limit holds for every file this process writes, a test report included, so the result is
    // kept and checked only after limit and handler are restored.
    const int r = t.km.saveRoots(false);
    ::setrlimit(RLIMIT_FSIZE, &old);
    ::signal(SIGXFSZ, oldHandler);

    EXPECT_EQ(r, 7);
    EXPECT_EQ(suitetest::readFile<Blob>(rootsPath), before);
    // The partly written temporary file has to be gone as well, not just the old file kept.
    EXPECT_EQ(dirEntries(), std::vector<std::string>{"roots.p12"});
    // Nothing was lost: the next save writes all three.
    ASSERT_EQ(t.km.saveRoots(false), 0);
    Context again(rootsPath, "");
    again.password("pw");
    ASSERT_EQ(again.km.readAdditionalTrustedCA(), 0);
    EXPECT_EQ(again.trusted(Loc::KML_ROOTS_STORE).size(), 3u);
}

TEST_F(KeyMgrTokenCaRootsTest, RegistryStoreReadsAndWritesNothing)
{
    Context t("", "Roots\\Store");
    t.password("pw");
    // A registry store makes KML_ROOTS_STORE a valid location; without any store the same call
    // returns 3.
    ASSERT_EQ(t.km.addTrustedCA(*certs->get("rootA"), Loc::KML_ROOTS_STORE), 0);
    EXPECT_EQ(t.km.saveRoots(false), 0);
    EXPECT_EQ(t.km.readAdditionalTrustedCA(), 0);
    // The read succeeds without touching the list: rootA, added by hand above, is still the one
    // entry.
    EXPECT_EQ(t.km.certsWithDesc.size(), 1u);
    EXPECT_TRUE(dirEntries().empty());

    Context plain("", "");
    EXPECT_EQ(plain.km.saveRoots(false), 0);
    EXPECT_EQ(plain.km.readAdditionalTrustedCA(), 0);
}

// ---------------------------------------------------------------- key usage

TEST_F(KeyMgrTokenCaTest, CertificateKeyUsage)
{
    // In `usage`, 1 stands for signing and 2 for decryption, so kuBoth gives 1 + 2 = 3. A
    // certificate without the extension is unrestricted and also gives 3, unless the key type
    // rules decryption out, as with pss.
    struct Case {
        const char* cert;
        int result;
        int usage;
    } cases[] = {
        {"kuSign", 0, 1},     {"kuNonRep", 0, 1},   {"kuKeyEnc", 0, 2},
        {"kuDataEnc", 0, 2},  {"kuBoth", 0, 3},
        {"kuCertSign", 0, 0},  // signs certificates and CRLs only: no signing key
        {"kuDecOnly", 0, 2},  // an EC key decrypts by key agreement
        {"kuAgreeRsa", 0, 0}, // key agreement is no decryption usage of an RSA key
        {"noKu", 0, 3},
        {"pss", 0, 1},         // an RSASSA-PSS key never encrypts
        {"pssBoth", 0, 1},
        {"kuNull", 19, 0},    {"kuNoBits", 19, 0},  {"kuTrailing", 19, 0},
        {"kuCut", 4, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.cert);
        auto cert = certs->get(c.cert);
        ASSERT_TRUE(cert);
        // Starts at a value that no row expects, so the zeros in the failing rows prove that
        // getCrtKeyUsage() sets the result on errors too.
        int usage = -1;
        EXPECT_EQ(KeyManager::getCrtKeyUsage(*cert, usage), c.result);
        EXPECT_EQ(usage, c.usage);
    }
}

TEST_F(KeyMgrTokenCaTest, KeyUsageFilter)
{
    // Bit n of the X.509 key usage becomes 1 << n. decipherOnly is bit 8, the first one in the
    // second octet of the BIT STRING.
    constexpr unsigned DS = 1u << 0, NR = 1u << 1, KE = 1u << 2, KCS = 1u << 5, DO = 1u << 8;
    // The upper 16 bits select which usages are looked at and the lower 16 say which of those must
    // be set. filter(DS | NR, DS) is 3 << 16 | 1: kuNonRep has only bit 1 set, so 2 & 3 = 2
    // differs from the wanted 1 and there is no match, while kuSign gives 1 and matches.
    auto filter = [](unsigned mask, unsigned wanted) { return mask << 16 | wanted; };
    struct Case {
        const char* cert;
        unsigned flags;
        bool ignoreCert;
        bool match;
    } cases[] = {
        {"kuSign", filter(DS, DS), false, true},
        {"kuSign", filter(DS | NR, DS), false, true},     // nonRepudiation must be clear
        {"kuNonRep", filter(DS | NR, DS), false, false},
        {"kuNonRep", filter(NR, NR), false, true},
        {"kuBoth", filter(KE, 0), false, false},          // keyEncipherment must be clear
        {"kuCertSign", filter(DS, DS), false, false},
        {"kuCertSign", filter(KCS, KCS), false, true},
        {"kuDecOnly", filter(DO, DO), false, true},       // a bit of the second octet
        {"kuSign", filter(DO, DO), false, false},
        {"kuSign", filter(0, DS | KE), false, true},      // nothing selected
        // Without the certificate: every selected bit must be wanted.
        {"kuCertSign", filter(DS, DS), true, true},
        {"kuSign", filter(DS | KE, DS), true, false},
        {"kuSign", filter(0, 0), true, true},
    };
    // With ignoreCert the bits do not count, only the flags: filter(DS | KE, DS) selects
    // keyEncipherment without wanting it and fails, though kuSign itself would satisfy it.
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.cert) + " flags " + std::to_string(c.flags) + (c.ignoreCert ? " ignore" : ""));
        auto cert = certs->get(c.cert);
        ASSERT_TRUE(cert);
        // The table can name only certificates that carry the extension; noKu would stop here.
        const Extension* ext = cert->tbsCertificate.extensions.inner.findExtension(OID_KEY_USAGE);
        ASSERT_NE(ext, nullptr);
        ASNbitstr bits;
        // The extension's octet string wraps a DER encoding of its own, so the BIT STRING takes a
        // second decoding step.
        ASSERT_GT(bits.readFromOctStr(&ext->extnValue, 0), 0);
        EXPECT_EQ(KeyManager::checkUsage(bits, c.flags, c.ignoreCert), c.match);
    }
}

}  // namespace
