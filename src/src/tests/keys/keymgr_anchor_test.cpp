// Trust anchors versus the CA certificates that come with the user's keys:
// CAs in a PKCS#12 key store (a self-made root that issued the signer, a
// chain of an intermediate and its root) and on a SoftHSM token are path
// candidates only. Without a root the user chose, the signer's path finds no
// anchor and the roots file stays as it was; once the user trusts a root,
// paths are built through the carried CAs, and a save of the roots file
// writes the user's roots alone. Certificates and stores are made with the
// openssl command line.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "dbconfig.h"
#include "src/src/certstore/certmgr.h"
#include "src/src/keys/keymgr.h"
#include "src/src/profiles/mrvprofile_int.h"
#include "src/src/tests/keys/keymgr_token_support.h"
#include "src/api/core/mrvctx.h"
#include "suite_cli.h"
#include "suite_need.h"

namespace {

using Blob = std::vector<char>;
using Loc = KeyManager::KMLocation;

const char* const kPin = "1234";
const char* const kRootsPassword = "roots pw";

// Made once: roots own, top, r0 and x; signer issued by own; mid issued by
// top and leaf by mid. own.p12 holds signer's key with signer and own;
// chain.p12 leaf's key with leaf, mid and top; roots.p12 (the profile's roots
// file) r0.
struct Material {
    suitetest::ScratchDir dir;
    std::string failed;
    int serial = 1;

    bool sh(const std::string& cmd)
    {
        std::string out;
        if (!failed.empty())
            return false;
        if (suitetest::run(dir, cmd, out))
            return true;
        failed = cmd + "\n" + out;
        return false;
    }
    void root(const std::string& n)
    {
        sh("openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:P-256 -nodes -keyout " + n + ".key -subj /CN=" +
           n + " -days 30 -config d.cnf -addext basicConstraints=critical,CA:TRUE -addext keyUsage=keyCertSign,cRLSign"
           " -out " + n + ".pem 2>/dev/null");
    }
    void issued(const std::string& n, const std::string& issuer, const std::string& ext)
    {
        sh("openssl req -new -newkey ec -pkeyopt ec_paramgen_curve:P-256 -nodes -keyout " + n + ".key -subj /CN=" + n +
           " -config d.cnf -out " + n + ".csr 2>/dev/null && openssl x509 -req -in " + n + ".csr -CA " + issuer +
           ".pem -CAkey " + issuer + ".key -set_serial " + std::to_string(++serial) + " -days 30 -extfile " + ext +
           " -out " + n + ".pem 2>/dev/null");
    }

    Material()
    {
        sh("printf '[req]\\ndistinguished_name=dn\\n[dn]\\n' > d.cnf && printf 'basicConstraints=critical,CA:TRUE\\n"
           "keyUsage=keyCertSign,cRLSign\\n' > ca.ext && printf 'keyUsage=digitalSignature\\n' > ee.ext");
        for (const char* n : {"own", "top", "r0", "x"})
            root(n);
        issued("signer", "own", "ee.ext");
        issued("mid", "top", "ca.ext");
        issued("leaf", "mid", "ee.ext");
        const std::string pass = std::string(" -passout pass:") + kPin;
        sh("openssl pkcs12 -export -in signer.pem -inkey signer.key -certfile own.pem" + pass + " -out own.p12");
        sh("cat mid.pem top.pem > cas.pem && openssl pkcs12 -export -in leaf.pem -inkey leaf.key -certfile cas.pem" +
           pass + " -out chain.p12");
        sh(std::string("openssl pkcs12 -export -legacy -nokeys -in r0.pem -passout 'pass:") + kRootsPassword +
           "' -out roots.p12");
        for (const char* n : {"own", "top", "r0", "x", "signer", "mid", "leaf"})
            sh(std::string("openssl x509 -in ") + n + ".pem -outform DER -out " + n + ".der");
    }

    Blob der(const std::string& name) const { return suitetest::readFile<Blob>(dir.file(name + ".der")); }
    std::shared_ptr<SignedCertificate> cert(const std::string& name) const
    {
        auto c = std::make_shared<SignedCertificate>();
        const Blob d = der(name);
        EXPECT_EQ(c->readFromVector(d, 0), static_cast<long>(d.size())) << name;
        return c;
    }
};

Material* material = nullptr;

Blob derOf(const SignedCertificate& c)
{
    Blob out;
    c.writeToVector(out);
    return out;
}

// A context of a key-file profile over copies of a store and of the roots
// file in the test's scratch directory, with its PINs, the network off and
// an empty certificate database in memory.
struct Context {
    DbConfig db;
    MRVctx ctx;
    KeyManager& km = ctx.keyManager;

    Context(const std::string& store, const std::string& rootsFile)
    {
        static int instance = 0;
        std::unique_ptr<MrvProfile> p(createProfileOfType(MRVPROFILE_TYPE_PKCS12));
        EXPECT_EQ(0, p->setAttr(MRVPROFILE_ATTR_NAME, std::string("KM_ANCHOR_TEST")));
        EXPECT_EQ(0, p->setAttr(MRVPROFILE_ATTR_PKCS12_FILE, store));
        EXPECT_EQ(0, p->setAttr(MRVPROFILE_ATTR_ROOTS_FILE, rootsFile));
        ctx.cfgManager.init(&ctx);
        EXPECT_EQ(0, ctx.cfgManager.setup(p.release(), false));
        EXPECT_EQ(0, km.init(&ctx));
        ctx.cfgManager.setIntOpt(18, 1, true);
        ctx.pinRememberSeconds = 60;
        ctx.setPIN(1, kPin, std::char_traits<char>::length(kPin));
        ctx.setPIN(8, kRootsPassword, std::char_traits<char>::length(kRootsPassword));
        db.setAttr("dbtype", "w pamieci");
        db.setAttr("dbname", ("km_anchor_" + std::to_string(++instance)).c_str());
        ctx.dbManager.init(&db);
        EXPECT_EQ(ctx.dbManager.createDb(), 1);
    }
    ~Context() { ctx.dbManager.deinit(); }

    int pathOf(const SignedCertificate& cert, CertificatePath& path)
    {
        SignedCertificate c(cert);
        return ctx.certManager.findPath(path, c, PATH_TYPE_CERTIFICATE, false, nullptr, false);
    }
    std::vector<Blob> anchors(Loc location) const
    {
        std::vector<Blob> out;
        for (const KeyManager::SignedCertificateWithDesc& e : km.certsWithDesc)
            if (e.location == location)
                out.push_back(derOf(*e.cert));
        return out;
    }
    std::vector<Blob> candidates()
    {
        std::vector<Blob> out;
        for (__ListPosition* p = km.intermediateCAs.GetHeadPosition(); p != nullptr;)
            out.push_back(derOf(*km.intermediateCAs.GetNext(p)));
        return out;
    }
};

class KeyMgrAnchors : public ::testing::Test {
protected:
    static void SetUpTestSuite() { material = new Material; }
    static void TearDownTestSuite()
    {
        delete material;
        material = nullptr;
    }
    void SetUp() override
    {
        SUITE_NEED_PROGRAM("openssl", "openssl");
        ASSERT_TRUE(material->failed.empty()) << material->failed;
    }
    // A copy of a file of the material in the test's scratch directory.
    std::string copy(const std::string& name)
    {
        const std::string to = dir.file(name);
        suitetest::writeFile(to, suitetest::readFile<suitetest::Bytes>(material->dir.file(name)));
        return to;
    }

    suitetest::ScratchDir dir;
};

TEST_F(KeyMgrAnchors, StoreCAsBuildPathsButAreNoAnchors)
{
    struct Case {
        const char* what;
        const char* store;
        const char* user;                // the user's certificate in the store
        std::vector<const char*> cas;    // the store's CAs
        const char* root;                // the root the user trusts afterwards
        int items;                       // the path's items then
    } cases[] = {
        {"self-made root that issued the signer", "own.p12", "signer", {"own"}, "own", 2},
        {"intermediate and its root", "chain.p12", "leaf", {"mid", "top"}, "top", 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string roots = copy("roots.p12");
        const Blob rootsBefore = suitetest::readFile<Blob>(roots);
        Context t(copy(c.store), roots);
        ASSERT_EQ(0, t.km.initProfile(true));
        ASSERT_TRUE(t.km.signCert);
        EXPECT_EQ(derOf(*t.km.signCert), material->der(c.user));

        // The roots file's root is the only anchor; the store's CAs wait as
        // candidates.
        ASSERT_EQ(t.km.certsWithDesc.size(), 1u);
        EXPECT_EQ(t.anchors(Loc::KML_ROOTS_STORE), std::vector<Blob>{material->der("r0")});
        std::vector<Blob> want;
        for (const char* n : c.cas)
            want.push_back(material->der(n));
        std::vector<Blob> got = t.candidates();
        std::sort(want.begin(), want.end());
        std::sort(got.begin(), got.end());
        EXPECT_EQ(got, want);

        CertificatePath untrusted;
        EXPECT_EQ(t.pathOf(*t.km.signCert, untrusted), CertificateManager::CM_NO_PATH);
        EXPECT_EQ(suitetest::readFile<Blob>(roots), rootsBefore);

        // The user trusts the root for this context: the path runs through
        // the store's CAs up to it.
        ASSERT_EQ(t.km.addTrustedCA(*material->cert(c.root), Loc::KML_TOKEN), 0);
        CertificatePath trusted;
        ASSERT_EQ(t.pathOf(*t.km.signCert, trusted), CertificateManager::CM_OK);
        ASSERT_EQ(trusted.GetCount(), c.items);
        EXPECT_EQ(derOf(trusted.at(0)->certificate), material->der(c.user));
        EXPECT_EQ(derOf(trusted.at(c.items - 1)->certificate), material->der(c.root));
        EXPECT_EQ(suitetest::readFile<Blob>(roots), rootsBefore);
    }
}

// The roots file is read when the initialisation is asked to, as the log-in
// asks: its roots are anchors from then on, and a roots file that is missing
// or does not open with the roots password fails the initialisation. The card
// check does not ask, and is not stopped by the roots file.
TEST_F(KeyMgrAnchors, RootsFileIsReadWhenAsked)
{
    struct Case {
        const char* what;
        bool readRoots;
        bool rootsPresent;
        const char* rootsPassword;
        int rc;
        std::vector<Blob> anchors;
    } cases[] = {
        {"asked", true, true, kRootsPassword, 0, {material->der("r0")}},
        {"asked, no roots file", true, false, kRootsPassword, 6, {}},
        {"asked, a wrong roots password", true, true, "wrong", 52, {}},
        {"not asked", false, true, kRootsPassword, 0, {}},
        {"not asked, a wrong roots password", false, true, "wrong", 0, {}},
        {"not asked, no roots file", false, false, kRootsPassword, 0, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Context t(copy("own.p12"), c.rootsPresent ? copy("roots.p12") : dir.file("absent.p12"));
        t.ctx.setPIN(8, c.rootsPassword, std::char_traits<char>::length(c.rootsPassword));
        EXPECT_EQ(c.rc, t.km.initProfile(c.readRoots));
        EXPECT_TRUE(t.km.signCert);
        EXPECT_EQ(t.anchors(Loc::KML_ROOTS_STORE), c.anchors);
    }
}

TEST_F(KeyMgrAnchors, SavedRootsFileHoldsOnlyTheUsersRoots)
{
    const std::string roots = copy("roots.p12");
    {
        Context t(copy("own.p12"), roots);
        ASSERT_EQ(0, t.km.initProfile(true));
        ASSERT_EQ(t.km.addTrustedCA(*material->cert("x"), Loc::KML_ROOTS_STORE), 0);
        ASSERT_EQ(t.km.saveRoots(false), 0);
    }
    Context again(dir.file("own.p12"), roots);
    ASSERT_EQ(again.km.readAdditionalTrustedCA(), 0);
    EXPECT_EQ(again.anchors(Loc::KML_ROOTS_STORE), (std::vector<Blob>{material->der("r0"), material->der("x")}));
    EXPECT_EQ(again.km.certsWithDesc.size(), 2u);
}

// A SoftHSM token holding the signer's key and certificate and, as a
// certificate object of its own, the self-signed CA that issued it.
class KeyMgrTokenAnchors : public kmtest::TokenTest {
protected:
    static void SetUpTestSuite()
    {
        tokens_ = new kmtest::SoftHsmTokens;
        const kmtest::SoftHsmTokens& t = *tokens_;
        std::string why;
        if (!t.setUp({t.initToken("anc"), t.keyPair("anc", "01", "EC:prime256v1"),
                      t.cert("anc", "01", "/CN=signer", "keyUsage=digitalSignature"),
                      "openssl x509 -in ca.crt -outform DER -out ca.der",
                      t.tool("anc") + "--write-object ca.der --type cert --id 0c --label cac"},
                     why))
            failed_ = why;
    }
    static void TearDownTestSuite()
    {
        delete tokens_;
        tokens_ = nullptr;
    }
    void SetUp() override
    {
        kmtest::TokenTest::SetUp();
        SUITE_NEED_PATH(kmtest::SoftHsmTokens::kModule, "softhsm2");
        SUITE_NEED_PROGRAM("softhsm2-util", "softhsm2");
        SUITE_NEED_PROGRAM("pkcs11-tool", "opensc");
        SUITE_NEED_PROGRAM("openssl", "openssl");
        ASSERT_TRUE(failed_.empty()) << failed_;
    }
    void TearDown() override
    {
        kmtest::TokenTest::TearDown();
        PKCS11Device::unloadHandles();
    }

    static inline kmtest::SoftHsmTokens* tokens_ = nullptr;
    static inline std::string failed_;
};

TEST_F(KeyMgrTokenAnchors, TokenCaIsAPathCandidateOnly)
{
    kmtest::ProfileSpec want;
    want.lib = kmtest::SoftHsmTokens::kModule;
    KeyManager& km = makeCtx(want).keyManager;
    ASSERT_EQ(EKM_OK, km.deviceInit());
    MrvProfile& profile = *ctx->cfgManager.getProfile();
    ASSERT_EQ(0, profile.setAttr(MRVPROFILE_ATTR_SKEY_TOKEN, std::string("anc")));
    ASSERT_EQ(0, profile.setAttr(MRVPROFILE_ATTR_SKEY_ID, std::string(1, '\x01')));
    ctx->cfgManager.setIntOpt(18, 1, true);
    DbConfig db;
    db.setAttr("dbtype", "w pamieci");
    db.setAttr("dbname", "km_token_anchor");
    ctx->dbManager.init(&db);
    ASSERT_EQ(ctx->dbManager.createDb(), 1);
    struct DbEnd {
        MRVctx& c;
        ~DbEnd() { c.dbManager.deinit(); }
    } dbEnd{*ctx};

    ASSERT_EQ(EKM_OK, km.initProfile(false)) << reportText();
    ASSERT_TRUE(km.signCert);
    const auto signer = tokens_->certificate("01");
    ASSERT_TRUE(signer);
    EXPECT_TRUE(*km.signCert == *signer);
    EXPECT_TRUE(km.certsWithDesc.empty());
    const Blob ca = suitetest::readFile<Blob>(tokens_->dir.file("ca.der"));
    ASSERT_EQ(km.intermediateCAs.GetCount(), 1);
    EXPECT_EQ(derOf(*km.intermediateCAs.GetAt(km.intermediateCAs.GetHeadPosition())), ca);

    CertificatePath path;
    SignedCertificate cert(*km.signCert);
    EXPECT_EQ(ctx->certManager.findPath(path, cert, PATH_TYPE_CERTIFICATE, false, nullptr, false),
              CertificateManager::CM_NO_PATH);
}

}  // namespace
