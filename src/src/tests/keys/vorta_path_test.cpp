// A built certification path checked on the scripted Vorta device: the anchor
// as a self-certified CA, then each certificate below it against the key the
// device holds, a key longer than the device takes refused, the device's
// failures and the preconditions.
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "libut/ZirizException.h"
#include "src/src/tests/keys/vorta_test_support.h"
#include "src/src/validation/certpath.h"

namespace {

using vtest::Bytes;
using vtest::script;

// A root, a CA below it and leaves below that, made by the openssl command
// line once: EC keys, and RSA keys of the device's longest length and longer.
struct Chain {
    Bytes root, sub, leaf, rsa2048, rsa3072;
};

const Chain& chain()
{
    static const Chain c = [] {
        suitetest::ScratchDir dir;
        const std::string ec = "-newkey ec -pkeyopt ec_paramgen_curve:P-256 -nodes";
        const bool ok = suitetest::run(
            dir,
            "printf 'basicConstraints=critical,CA:TRUE\\nkeyUsage=critical,keyCertSign\\n' > ca.ext && "
            "printf 'keyUsage=digitalSignature\\n' > leaf.ext && "
            "openssl req -x509 " + ec + " -keyout root.key -subj /CN=proot -days 30 -addext "
            "basicConstraints=critical,CA:TRUE -addext keyUsage=critical,keyCertSign -out root.pem && "
            "openssl req -new " + ec + " -keyout sub.key -subj /CN=psub -out sub.csr && "
            "openssl x509 -req -in sub.csr -CA root.pem -CAkey root.key -set_serial 2 -days 30 -extfile ca.ext "
            "-out sub.pem && "
            "for l in 'leaf ec -pkeyopt ec_paramgen_curve:P-256' 'rsa2048 rsa:2048' 'rsa3072 rsa:3072'; do "
            "set -- $l; n=$1; shift; openssl req -new -newkey \"$@\" -nodes -keyout $n.key -subj /CN=$n -out $n.csr "
            "2>/dev/null && openssl x509 -req -in $n.csr -CA sub.pem -CAkey sub.key -set_serial 3 -days 30 "
            "-extfile leaf.ext -outform DER -out $n.der || exit 1; done && "
            "openssl x509 -in root.pem -outform DER -out root.der && openssl x509 -in sub.pem -outform DER -out "
            "sub.der");
        if (!ok)
            throw std::runtime_error("openssl could not make the test chain");
        Chain r;
        r.root = suitetest::readFile<Bytes>(dir.file("root.der"));
        r.sub = suitetest::readFile<Bytes>(dir.file("sub.der"));
        r.leaf = suitetest::readFile<Bytes>(dir.file("leaf.der"));
        r.rsa2048 = suitetest::readFile<Bytes>(dir.file("rsa2048.der"));
        r.rsa3072 = suitetest::readFile<Bytes>(dir.file("rsa3072.der"));
        return r;
    }();
    return c;
}

// The path of the DER certificates, the first certificate first.
void fill(CertificatePath& path, const std::vector<const Bytes*>& ders)
{
    for (const Bytes* d : ders) {
        SignedCertificate c;
        MemFile in(const_cast<unsigned char*>(d->data()), static_cast<long>(d->size()), 0);
        ASSERT_EQ(static_cast<long>(d->size()), c.read(&in, static_cast<long>(d->size()), 0));
        path.add(new CertificateItem(c));
    }
}

class VortaPath : public vtest::VortaTest {};

TEST_F(VortaPath, PathIsCheckedFromTheAnchorDown)
{
    const Chain& k = chain();
    struct Case {
        const char* what;
        std::vector<const Bytes*> path;  // first certificate first
        int failsAt;                     // the device check that fails, -1 none
        int result;
        std::vector<int> kinds;          // the device's checks, in order
    } cases[] = {
        {"three certificates", {&k.leaf, &k.sub, &k.root}, -1, 0, {3, 2, 2}},
        {"the anchor alone", {&k.root}, -1, 0, {3}},
        {"an RSA key of the device's longest length", {&k.rsa2048, &k.sub, &k.root}, -1, 0, {3, 2, 2}},
        {"an RSA key longer than the device takes", {&k.rsa3072, &k.sub, &k.root}, -1, 44, {3, 2}},
        {"the device refuses the CA below the anchor", {&k.leaf, &k.sub, &k.root}, 1, 9, {3, 2}},
        {"the device refuses the anchor", {&k.leaf, &k.sub, &k.root}, 0, 9, {3}},
    };
    useScript();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        script() = vtest::Script();
        script().checkOk = true;
        script().checkFailsAt = c.failsAt;
        script().failError = 0x2A01;
        MRVctx& ctx = makeVortaCtx();
        EXPECT_EQ(2048, ctx.keyManager.getVortaMaxKeyLen());
        CertificatePath path;
        fill(path, c.path);
        EXPECT_EQ(c.result, ctx.certManager.vortaBuildPath(0x51, path));
        EXPECT_EQ(c.kinds, script().checkCalls);
        // The device saw the certificates from the anchor down, unchanged.
        for (std::size_t i = 0; i < script().checkedCerts.size(); ++i)
            EXPECT_EQ(*c.path[c.path.size() - 1 - i], script().checkedCerts[i]) << "check " << i;
        EXPECT_EQ(c.result == 9 ? 0x2A01u : 0u, ctx.lastDevError);
    }
}

TEST_F(VortaPath, BrokenPreconditionsAreInternalErrors)
{
    const Chain& k = chain();
    useScript();
    script().checkOk = true;
    auto message = [](const std::function<void()>& f) {
        try {
            f();
        } catch (const ZirizException& e) {
            return std::string(e.what());
        }
        return std::string("no exception");
    };
    {
        MRVctx& ctx = makeVortaCtx();
        CertificatePath empty;
        EXPECT_NE(std::string::npos, message([&] { ctx.certManager.vortaBuildPath(0x51, empty); })
                                         .find("Assertion path.GetCount() > 0 failed in certmgr"));
        CertificatePath path;
        fill(path, {&k.root});
        EXPECT_NE(std::string::npos, message([&] { ctx.certManager.vortaBuildPath(0, path); })
                                         .find("Assertion vortaSeqId != 0 failed in certmgr"));
    }
    {
        MRVctx& ctx = makeVortaCtx(std::string(), MRVPROFILE_TYPE_PKCS11);
        CertificatePath path;
        fill(path, {&k.root});
        EXPECT_NE(std::string::npos,
                  message([&] { ctx.certManager.vortaBuildPath(0x51, path); })
                      .find("Assertion mrvCtx->cfgManager.getDevType() == KDEV_VORTA failed in certmgr"));
    }
    EXPECT_TRUE(script().checkCalls.empty());
}

}  // namespace
