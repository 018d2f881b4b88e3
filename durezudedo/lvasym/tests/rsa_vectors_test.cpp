// RSA schemes against published vectors: PKCS#1 v2.1 PSS and OAEP examples
// (salts and seeds injected through the generator), FIPS 186-2 SigGen15 and
// SigGenPSS, FIPS 186-3 SigVer15 and SigVerPSS.
#include <gtest/gtest.h>

#include "rsa_testutil.h"

using namespace rsatest;

namespace {

// Runs the RSA signature and OAEP classes on published examples and compares the results octet for
// octet. Each test reads a vector file, builds keys from its numbers and, where a salt or seed is
// involved in producing output, queues the published one in a ScriptedRbg before the operation.
// The same scheme object is then given the other key for the reverse direction. Tests with private
// operations repeat under the modes of ifmaModes, while SigVer15AndPss uses public keys alone and
// runs once per file.
LvRsaPublicKey publicOf(const Bytes& n, const Bytes& e) {
    LvRsaPublicKey k;
    k.setN(n.data(), (unsigned)n.size());
    k.setE(e.data(), (unsigned)e.size());
    return k;
}

}  // namespace

TEST(RsaVectorsPss, Pkcs1ExamplesSignAndVerify) {
    const auto keys = readPkcsExamples(VECTORS + "pkcs-1v2-1d2-vec/pss-vect.txt");
    // A file that cannot be opened reads as no keys at all, which would let the loops below pass
    // without a single check.
    ASSERT_EQ(keys.size(), 10u);
    size_t checked = 0;
    for (const bool ifma : ifmaModes()) {
    const IfmaSwitch use(ifma);
    for (const PkcsKey& v : keys) {
        LvRsaPrivateKey priv;
        loadPrivate(priv, v);
        const LvRsaPublicKey pub = publicOf(v.n, v.e);
        for (const auto& c : v.cases) {
            ScriptedRbg rbg;
            // Queued before signing, since the generator serves the queue first; a different salt
            // would give a valid signature that differs from the published one. at() throws if the
            // label is missing.
            rbg.queue(c.at("Salt"));
            // The salt length of 20 octets is also the length of a SHA-1 digest.
            LvRsaSigPkcsPss pss(20, &rbg, LV_HASH_DHF_ALGO_SHA1, LV_MGF_ALGO_MGF1, LV_HASH_DHF_ALGO_SHA1);
            pss.setPrivateKey(&priv);
            pss.setOptions(LV_RSA_SIG_OPTION_MASKING);
            const Bytes& msg = c.at("Message to be signed");
            Bytes sig(pss.getMaxSignatureOctets());
            ASSERT_EQ(pss.signProcess(msg.data(), (unsigned)msg.size(), sig.data(), (unsigned)sig.size(),
                                      (LvHashAlgo)0),
                      sig.size());
            EXPECT_EQ(sig, c.at("Signature")) << "ifma " << ifma;
            pss.setPublicKey(&pub);
            EXPECT_TRUE(pss.verifyProcess(msg.data(), (unsigned)msg.size(), sig.data(), (unsigned)sig.size(),
                                          (LvHashAlgo)0));
            // One flipped bit in the middle must make verification return false, not throw.
            sig[sig.size() / 2] ^= 1;
            EXPECT_FALSE(pss.verifyProcess(msg.data(), (unsigned)msg.size(), sig.data(), (unsigned)sig.size(),
                                           (LvHashAlgo)0));
            ++checked;
        }
    }
    }
    // 60 examples per mode, so 120 where the processor has IFMA. The switch has left its scope by
    // now, so ifmaModes sees the restored flag and gives the same count as the loop.
    EXPECT_EQ(checked, 60u * ifmaModes().size());
}

TEST(RsaVectorsOaep, Pkcs1ExamplesEncryptAndDecrypt) {
    const auto keys = readPkcsExamples(VECTORS + "pkcs-1v2-1d2-vec/oaep-vect.txt");
    ASSERT_EQ(keys.size(), 10u);
    size_t checked = 0;
    for (const bool ifma : ifmaModes()) {
    const IfmaSwitch use(ifma);
    for (const PkcsKey& v : keys) {
        LvRsaPrivateKey priv;
        loadPrivate(priv, v);
        const LvRsaPublicKey pub = publicOf(v.n, v.e);
        for (const auto& c : v.cases) {
            ScriptedRbg rbg;
            // The seed takes the part the salt has in PSS: it makes the ciphertext reproducible.
            rbg.queue(c.at("Seed"));
            LvRsaCipherPkcsOaep oaep(&rbg, LV_HASH_DHF_ALGO_SHA1, LV_MGF_ALGO_MGF1, LV_HASH_DHF_ALGO_SHA1);
            oaep.setPublicKey(&pub);
            const Bytes& msg = c.at("Message");
            Bytes ct(oaep.getMaxCipherTextOctets());
            ASSERT_EQ(oaep.encrypt(msg.data(), (unsigned)msg.size(), ct.data(), (unsigned)ct.size()), ct.size());
            EXPECT_EQ(ct, c.at("Encryption"));
            oaep.setPrivateKey(&priv);
            // The plaintext is shorter than the ciphertext, so this buffer is large enough; the
            // returned length then trims it for the comparison.
            Bytes pt(ct.size());
            const unsigned int n = oaep.decrypt(ct.data(), (unsigned)ct.size(), pt.data(), (unsigned)pt.size());
            pt.resize(n);
            EXPECT_EQ(pt, msg) << "ifma " << ifma;
            ++checked;
        }
    }
    }
    EXPECT_EQ(checked, 60u * ifmaModes().size());
}

// SigGen15 and SigGenPSS of FIPS 186-2 carry d with each modulus: sign
// without CRT data, compare, verify (the whole power at 1024, 1536 and 2048
// bits, the sizes of the IFMA kernels, with them on and off).
TEST(RsaVectorsFips, SigGen15AndPss) {
    // Two files times the IFMA modes: four passes with the kernels, two without.
    for (const bool ifma : ifmaModes())
    for (const bool pssFile : {false, true}) {
        const IfmaSwitch use(ifma);
        const auto recs = readCavs(VECTORS + (pssFile ? "FIPS_186-2/SigGenPSS_186-2.txt" : "FIPS_186-2/SigGen15_186-2.txt"));
        ASSERT_GT(recs.size(), 40u);
        for (const CavsRecord& r : recs) {
            const Bytes n = unhex(r["n"]), e = unhex(r["e"]), d = unhex(r["d"]);
            // 256 octets are 2048 bits, so a 3072-bit modulus of 384 octets is passed over.
            if (n.size() > 256) continue;  // keeps the run short: no CRT data in these files
            const Bytes msg = unhex(r["Msg"]), s = unhex(r["S"]);
            const LvHashAlgo h = hashByName(r["SHAAlg"]);
            LvRsaPrivateKey priv;
            priv.setN(n.data(), (unsigned)n.size());
            priv.setE(e.data(), (unsigned)e.size());
            priv.setD(d.data(), (unsigned)d.size());
            const LvRsaPublicKey pub = publicOf(n, e);
            ScriptedRbg rbg;
            LvRsaSigPkcsV15 v15;
            LvRsaSigPkcsPss pss(20, &rbg, h, LV_MGF_ALGO_MGF1, h);
            // Both schemes are built and the file picks one. The casts to the common base give the
            // conditional a single type, as the two classes do not convert to each other.
            LvRsaSig& sig = pssFile ? (LvRsaSig&)pss : (LvRsaSig&)v15;
            if (pssFile) rbg.queue(unhex(r["SaltVal"]));
            sig.setHashAlgo(h);
            sig.setRbg(&rbg);
            sig.setOptions(LV_RSA_SIG_OPTION_MASKING);
            sig.setPrivateKey(&priv);
            // Sized after the private key is set, because the length follows from its modulus.
            Bytes out(sig.getMaxSignatureOctets());
            sig.signProcess(msg.data(), (unsigned)msg.size(), out.data(), (unsigned)out.size(), (LvHashAlgo)0);
            EXPECT_EQ(out, s) << r["n"].substr(0, 16) << " " << r["SHAAlg"] << " ifma " << ifma;
            sig.setPublicKey(&pub);
            // Checks the published signature s, not our own output, so verification is tested even
            // if signing went wrong.
            EXPECT_TRUE(sig.verifyProcess(msg.data(), (unsigned)msg.size(), s.data(), (unsigned)s.size(), (LvHashAlgo)0));
        }
    }
}

TEST(RsaVectorsFips, SigVer15AndPss) {
    for (const bool pssFile : {false, true}) {
        const auto recs = readCavs(VECTORS + (pssFile ? "FIPS_186-2/SigVerPSS_186-3.rsp" : "FIPS_186-2/SigVer15_186-3.rsp"));
        ASSERT_GT(recs.size(), 100u);
        size_t pass = 0, fail = 0;
        for (const CavsRecord& r : recs) {
            const Bytes n = unhex(r["n"]), e = unhex(r["e"]);
            const Bytes msg = unhex(r["Msg"]), s = unhex(r["S"]);
            const LvHashAlgo h = hashByName(r["SHAAlg"]);
            const LvRsaPublicKey pub = publicOf(n, e);
            // The salt length comes from the record: 40 hex digits give 20. PKCS#1 v1.5 records
            // have no salt and give 0.
            const unsigned int sLen = (unsigned)unhex(r["SaltVal"]).size();
            LvRsaSigPkcsV15 v15;
            // "00" decodes to one octet but stands for an empty salt, hence the special case.
            // Verification draws no random octets, so there is no generator.
            LvRsaSigPkcsPss pss(r["SaltVal"] == "00" ? 0 : sLen, nullptr, h, LV_MGF_ALGO_MGF1, h);
            LvRsaSig& sig = pssFile ? (LvRsaSig&)pss : (LvRsaSig&)v15;
            sig.setHashAlgo(h);
            sig.setPublicKey(&pub);
            // The first letter decides, so text after it, such as a reason for failure, has no
            // effect.
            const bool expected = r["Result"][0] == 'P';
            bool got;
            try {
                got = sig.verifyProcess(msg.data(), (unsigned)msg.size(), s.data(), (unsigned)s.size(), (LvHashAlgo)0);
            } catch (const LvException&) {
                // Malformed input may be refused by an exception, which counts the same as a false
                // result.
                got = false;
            }
            EXPECT_EQ(got, expected) << r["Result"] << " " << r["SHAAlg"] << " " << r["S"].substr(0, 16);
            (expected ? pass : fail)++;
        }
        // Both outcomes must occur often enough; a verifier that gave one constant answer could
        // not pass.
        EXPECT_GT(pass, 10u);
        EXPECT_GT(fail, 10u);
    }
}
