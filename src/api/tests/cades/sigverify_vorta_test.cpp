// The path form of the PKCS#1 v1.5 value check: on a Vorta profile the
// signer's path goes into a sequence of the scripted device, which checks the
// value; its failures end the verification with their codes. Elsewhere, or
// with the device skipped, the value is checked in software (a signature of
// the openssl command line).
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "src/api/cades/signatureverifier.h"
#include "src/api/core/MrvApiException.h"
#include "src/src/tests/keys/vorta_test_support.h"

namespace {

using vtest::Bytes;
using vtest::script;

// A root with an RSA signer below it, one with a key longer than the device
// takes, and the signer's signature over a digest.
struct Signed {
    Bytes root, signer, longKey, digest, signature;
};

const Signed& material()
{
    static const Signed m = [] {
        suitetest::ScratchDir dir;
        const bool ok = suitetest::run(
            dir,
            "printf 'keyUsage=digitalSignature\\n' > leaf.ext && printf 'signed content' > data.bin && "
            "openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:P-256 -nodes -keyout root.key -subj /CN=vroot "
            "-days 30 -addext basicConstraints=critical,CA:TRUE -addext keyUsage=critical,keyCertSign -out "
            "root.pem && "
            "for l in 'signer 2048' 'long 3072'; do set -- $l; openssl req -new -newkey rsa:$2 -nodes -keyout $1.key "
            "-subj /CN=$1 -out $1.csr 2>/dev/null && openssl x509 -req -in $1.csr -CA root.pem -CAkey root.key "
            "-set_serial 5 -days 30 -extfile leaf.ext -outform DER -out $1.der || exit 1; done && "
            "openssl x509 -in root.pem -outform DER -out root.der && "
            "openssl dgst -sha256 -binary data.bin > digest.bin && "
            "openssl dgst -sha256 -sign signer.key -out sig.bin data.bin");
        if (!ok)
            throw std::runtime_error("openssl could not make the material");
        Signed r;
        r.root = suitetest::readFile<Bytes>(dir.file("root.der"));
        r.signer = suitetest::readFile<Bytes>(dir.file("signer.der"));
        r.longKey = suitetest::readFile<Bytes>(dir.file("long.der"));
        r.digest = suitetest::readFile<Bytes>(dir.file("digest.bin"));
        r.signature = suitetest::readFile<Bytes>(dir.file("sig.bin"));
        return r;
    }();
    return m;
}

void fill(CertificatePath& path, const std::vector<const Bytes*>& ders)
{
    for (const Bytes* d : ders) {
        SignedCertificate c;
        ASSERT_EQ(static_cast<long>(d->size()),
                  c.readFromBuff(reinterpret_cast<const char*>(d->data()), static_cast<long>(d->size()), 0));
        path.add(new CertificateItem(c));
    }
}

class SigVerifyVorta : public vtest::VortaTest {
protected:
    // The check of the material's signature over `digest` with the path; the
    // code it throws (0: none).
    int run(SignatureVerifier& v, const Bytes& signer, const Bytes& digest, bool& valid, int& reason)
    {
        const Signed& m = material();
        CertificatePath path;
        fill(path, {&signer, &m.root});
        reason = 0;
        try {
            valid = v.verifySignaturePkcs1(path, m.signature.data(), static_cast<unsigned>(m.signature.size()),
                                           digest.data(), static_cast<unsigned>(digest.size()),
                                           LV_HASH_DHF_ALGO_SHA256, &reason);
        } catch (const MrvApiException& e) {
            return e.getCode();
        }
        return 0;
    }
};

TEST_F(SigVerifyVorta, TheDeviceChecksThePathAndTheValue)
{
    const Signed& m = material();
    Bytes otherDigest = m.digest;
    otherDigest[0] ^= 1;
    struct Case {
        const char* what;
        const Bytes* signer;
        std::uint32_t seq;       // the device's sequence, 0: none opens
        int failsAt;             // the certificate check that fails, -1 none
        Bytes fromDevice;        // the digest the device finds in the value
        int thrown;              // 0: none
        bool valid;
        int reason;
        std::vector<int> kinds;  // the device's certificate checks
        int ends;                // sequences ended
        const char* text;        // in the report
    } cases[] = {
        {"the device finds the digest", &m.signer, 0x61, -1, m.digest, 0, true, 0, {3, 2}, 1, nullptr},
        {"the device finds another digest", &m.signer, 0x61, -1, otherDigest, 0, false, 4, {3, 2}, 0,
         "(składniowo)"},
        {"no sequence opens", &m.signer, 0, -1, m.digest, 39, false, 0, {}, 0, "Tessarin Vorta"},
        {"the device refuses the signer's certificate", &m.signer, 0x61, 1, m.digest, 39, false, 0, {3, 2}, 0,
         "Tessarin Vorta"},
        {"a key longer than the device takes", &m.longKey, 0x61, -1, m.digest, 135, false, 0, {3}, 0, nullptr},
    };
    useScript();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        script() = vtest::Script();
        script().seqAnswer = c.seq;
        script().endAnswer = 1;
        script().checkOk = true;
        script().checkFailsAt = c.failsAt;
        script().hashOk = true;
        script().hashOut = c.fromDevice;
        MRVctx& ctx = makeVortaCtx();
        SignatureVerifier v(&ctx);
        bool valid = !c.valid;
        int reason = -1;
        EXPECT_EQ(c.thrown, run(v, *c.signer, m.digest, valid, reason));
        if (c.thrown == 0) {
            EXPECT_EQ(c.valid, valid);
            EXPECT_EQ(c.reason, reason);
        }
        EXPECT_EQ(c.kinds, script().checkCalls);
        EXPECT_EQ(c.ends, script().endCalls);
        // A closed sequence is forgotten; a failed check leaves it open.
        EXPECT_EQ(c.ends > 0 || c.seq == 0 ? 0u : c.seq, v.vortaSequence);
        if (c.text != nullptr) {
            EXPECT_NE(std::string::npos, reportText().find(c.text)) << reportText();
        }
    }
}

// Off the device the certificate's key checks the value: the device is not
// asked, also on a Vorta profile that skips it.
TEST_F(SigVerifyVorta, WithoutTheDeviceTheValueIsCheckedInSoftware)
{
    const Signed& m = material();
    Bytes otherDigest = m.digest;
    otherDigest[5] ^= 0x10;
    useScript();
    struct Case {
        const char* what;
        long profileType;
        bool skipDevice;
        const Bytes* digest;
        bool valid;
    } cases[] = {
        {"a token profile", MRVPROFILE_TYPE_PKCS11, false, &m.digest, true},
        {"a Vorta profile skipping the device", MRVPROFILE_TYPE_VORTA23, true, &m.digest, true},
        {"another digest", MRVPROFILE_TYPE_PKCS11, false, &otherDigest, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        script() = vtest::Script();
        script().seqAnswer = 0x61;
        MRVctx& ctx = makeVortaCtx(std::string(), c.profileType);
        SignatureVerifier v(&ctx);
        v.skipDevice = c.skipDevice;
        bool valid = !c.valid;
        int reason = 0;
        EXPECT_EQ(0, run(v, m.signer, *c.digest, valid, reason));
        EXPECT_EQ(c.valid, valid);
        EXPECT_EQ(c.valid ? 0 : 3, reason);
        EXPECT_TRUE(script().checkCalls.empty());
        EXPECT_EQ(0u, v.vortaSequence);
    }
}

}  // namespace
