// Installing an issued certificate on a PKCS#11 token: on SoftHSM a
// certificate for a key made by pkcs11-tool lands with the key's CKA_ID and
// the profile's label, a renewal replaces the old object; on the fake module
// a failing creation leaves the old object alone.
#include <sys/stat.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "src/src/tests/keys/keymgr_token_support.h"
#include "suite_env.h"

namespace {

using kmtest::ProfileSpec;

const char* const kSoftHsm = "/usr/lib/softhsm/libsofthsm2.so";

// PKCS#11 token labels are 32 characters, filled up with blanks, so "install" (7 characters) gains
// 25 spaces here. The name must not exceed 32 characters, because the subtraction is unsigned.
std::string padded(const std::string& label) { return label + std::string(32 - label.size(), ' '); }

// The token and the two certificates are made once and shared, so an object that one test leaves
// on the token is still there for the next.
class KeyMgrSoftInstall : public kmtest::TokenTest {
protected:
    static void SetUpTestSuite()
    {
        dir_ = new suitetest::ScratchDir;
        ASSERT_EQ(0, mkdir(dir_->file("tokens").c_str(), 0700));
        suitetest::writeFile(dir_->file("softhsm2.conf"), "directories.tokendir = " + dir_->path() +
                                                              "/tokens\nobjectstore.backend = file\nlog.level = ERROR\n");
        // SoftHSM finds its token directory through this variable. It must be set before the first
        // command, and the child processes inherit it.
        conf_ = new suitetest::EnvScope("SOFTHSM2_CONF", dir_->file("softhsm2.conf").c_str());
        // The steps build on each other: the key pair needs the initialised token, and its public
        // key is read back for the certificates. The request is signed by the helper key t.key,
        // since openssl has no access to the token's private key here; -force_pubkey then puts the
        // token's public key in. Serial numbers 1 and 2 give two different certificates for one
        // key.
        const std::string setup[] = {
            "softhsm2-util --init-token --free --label install --so-pin 12345678 --pin 1234",
            tool() + "--keypairgen --key-type rsa:2048 --id 0a --label k0a",
            tool() + "--read-object --type pubkey --id 0a -o pub.der && openssl pkey -pubin -inform DER -in pub.der "
                     "-out pub.pem",
            "openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:P-256 -nodes -keyout ca.key -subj /CN=ca -days 30 "
            "-out ca.crt && openssl req -new -newkey ec -pkeyopt ec_paramgen_curve:P-256 -nodes -keyout t.key -subj "
            "/CN=u -out t.csr && printf 'keyUsage=digitalSignature\\n' > ku.cnf && for i in 1 2; do openssl x509 -req "
            "-in t.csr -CA ca.crt -CAkey ca.key -days 30 -set_serial $i -force_pubkey pub.pem -subj /CN=installed "
            "-extfile ku.cnf -outform DER -out cert$i.der || exit 1; done",
        };
        for (const std::string& c : setup) {
            std::string out;
            ASSERT_TRUE(suitetest::run(*dir_, c, out)) << c << "\n" << out;
        }
        PKCS11Device::unloadHandles();
    }
    static void TearDownTestSuite()
    {
        PKCS11Device::unloadHandles();
        // The variable goes before the directory it points into.
        delete conf_;
        delete dir_;
    }
    static std::string tool()
    {
        // The prefix ends in a space so that callers can append options directly. The token is
        // picked by label, because --free leaves the choice of slot to SoftHSM.
        return std::string("pkcs11-tool --module ") + kSoftHsm + " --login --pin 1234 --token-label install ";
    }
    static SignedCertificate cert(int n)
    {
        SignedCertificate c;
        // EXPECT is used because ASSERT needs a function returning void; after a failed read the
        // caller still gets the certificate object.
        EXPECT_GT(c.readFromVector(suitetest::readFile<std::vector<char>>(dir_->file("cert" + std::to_string(n) +
                                                                                     ".der")),
                                   0),
                  0);
        return c;
    }

    // A token profile whose signing key (CKA_ID 0a) has no certificate yet.
    KeyManager& prepared(const std::string& lib, const std::string& token)
    {
        // The manager gets its signing token, key identifier and PIN by hand instead of through a
        // log-in. The slots are initialised after the device, and a test may then spoil single
        // values in the returned manager.
        ProfileSpec want;
        want.lib = lib;
        MRVctx& c = makeCtx(want);
        KeyManager& km = c.keyManager;
        EXPECT_EQ(EKM_OK, km.deviceInit());
        EXPECT_EQ(E_P11D_OK, km.pkcs11Dev.initSlots(1));
        // The copy writes 33 characters: the 32 of the padded label and the terminator.
        std::strcpy(km.sgnTokenDesc, padded(token).c_str());
        km.signKeyIds = {{0x0a}};
        EXPECT_TRUE(c.setPIN(1, "1234", 4));
        return km;
    }

    // The certificate objects on the token as pkcs11-tool lists them.
    static std::string listed()
    {
        // The listing comes from a separate process, so it shows what is stored on the token and
        // not what the manager holds in memory.
        std::string out;
        EXPECT_TRUE(suitetest::run(*dir_, tool() + "--list-objects --type cert", out)) << out;
        return out;
    }

    static inline suitetest::ScratchDir* dir_ = nullptr;
    static inline suitetest::EnvScope* conf_ = nullptr;
};

std::size_t count(const std::string& text, const std::string& what)
{
    // The search goes on one character after each hit, so overlapping hits count too: "aa" is
    // found twice in "aaa".
    std::size_t n = 0;
    for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
        ++n;
    return n;
}

TEST_F(KeyMgrSoftInstall, CertificateLandsWithTheKeyIdAndRenewalReplacesIt)
{
    KeyManager& km = prepared(kSoftHsm, "install");
    SignedCertificate first = cert(1);
    ASSERT_EQ(0, km.installUserCrt(first));
    ASSERT_TRUE(km.signCert);
    EXPECT_TRUE(*km.signCert == first);
    EXPECT_EQ(1, km.keyFile.keyFlags[KMKeyFile::SIGN_KEY]);
    // An installation must close the token session it worked with.
    EXPECT_FALSE(km.isSessionOpen());
    std::string objects = listed();
    EXPECT_EQ(1u, count(objects, "Certificate Object")) << objects;
    EXPECT_NE(std::string::npos, objects.find("label:      KM_TOKEN_TEST-SGN")) << objects;
    EXPECT_NE(std::string::npos, objects.find("ID:         0a")) << objects;
    std::string out;
    // The && makes the command fail if either the reading or the octet comparison fails.
    ASSERT_TRUE(suitetest::run(*dir_, tool() + "--read-object --type cert --id 0a -o got1.der && cmp got1.der cert1.der",
                               out))
        << out;

    // Installing it again touches nothing.
    EXPECT_EQ(0, km.installUserCrt(first));
    EXPECT_EQ(1u, count(listed(), "Certificate Object"));

    // The renewal for the same key replaces the object.
    SignedCertificate second = cert(2);
    ASSERT_EQ(0, km.installUserCrt(second));
    EXPECT_TRUE(*km.signCert == second);
    // One entry shows that the renewal took the place of the first certificate in the manager's
    // list too.
    EXPECT_EQ(1, km.userCerts.GetCount());
    objects = listed();
    EXPECT_EQ(1u, count(objects, "Certificate Object")) << objects;
    EXPECT_NE(std::string::npos, objects.find("label:      KM_TOKEN_TEST-SGN")) << objects;
    EXPECT_NE(std::string::npos, objects.find("ID:         0a")) << objects;
    ASSERT_TRUE(suitetest::run(*dir_, tool() + "--read-object --type cert --id 0a -o got2.der && cmp got2.der cert2.der",
                               out))
        << out;
}

TEST_F(KeyMgrSoftInstall, KeysAndPinsTheInstallationNeeds)
{
    // Each row spoils one condition of a setup that otherwise works. A missing PIN gives 48; a
    // missing key and a missing signing token both give 16.
    struct Row {
        const char* what;
        std::vector<std::vector<unsigned char>> ids;
        const char* token;
        bool pin;
        int rc;
    } rows[] = {
        {"no signing PIN", {{0x0a}}, "install", false, 48},
        {"no key of that CKA_ID", {{0x0b}}, "install", true, 16},
        {"no signing token", {{0x0a}}, "", true, 16},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        KeyManager& km = prepared(kSoftHsm, r.token);
        // The label helper turns an empty name into 32 blanks, which is not an empty description,
        // so the first character is zeroed here.
        if (r.token[0] == '\0')
            km.sgnTokenDesc[0] = '\0';
        km.signKeyIds = r.ids;
        if (!r.pin)
            ctx->setPIN(1, nullptr, 0);
        SignedCertificate c = cert(1);
        EXPECT_EQ(r.rc, km.installUserCrt(c));
        EXPECT_FALSE(km.signCert);
    }
}

TEST_F(KeyMgrSoftInstall, FailingCreationKeepsTheOldObject)
{
    fake.reset();
    KeyManager& km = prepared(FAKEP11_PATH, "fake token");
    // A renewal: the first certificate is held for the signing key.
    SignedCertificate first = cert(1);
    // This builds by hand the state of a finished first installation: the list entry, the signing
    // certificate and the flags.
    km.userCerts.AddTail(new SignedCertificate(first));
    km.signCert = std::make_shared<SignedCertificate>(first);
    km.keyFile.keyFlags.setBit(KMKeyFile::SIGN_KEY, 1);
    km.keyFlags |= KMF_SIGN_KEY | KMF_SIGN_CRT;
    fake.set("rv.C_CreateObject", CKR_DEVICE_ERROR);
    SignedCertificate second = cert(2);
    EXPECT_EQ(25, km.installUserCrt(second));
    EXPECT_EQ(1u, fake.calls("C_CreateObject"));
    // No destroy call may appear, because the new object is created before the old one is removed.
    // A failed creation then leaves the token with its certificate.
    EXPECT_EQ(0u, fake.calls("C_DestroyObject"));
    // With a creation that succeeds the same renewal goes through.
    fake.clear("rv.C_CreateObject");
    // The list is put back to the first certificate alone, so the second attempt starts as a
    // renewal whatever the first one left there.
    km.userCerts.Clean();
    km.userCerts.AddTail(new SignedCertificate(first));
    EXPECT_EQ(0, km.installUserCrt(second));
    // The counter runs on from the failed attempt: one failing and one successful creation make 2.
    EXPECT_EQ(2u, fake.calls("C_CreateObject"));
}

}  // namespace
