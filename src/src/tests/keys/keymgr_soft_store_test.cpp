// The software key store: stores made by the openssl command line and by
// libcrypto (RSA, RSA-PSS, DSA, EC; several certificates, a CA, a key without
// certificate; legacy and PBES2 encryption) load and pair their keys; stores
// written here open in openssl with the same keys; seed and configuration
// bags, a failed write, a changed PIN, the profile's own copy of the store and
// the installation of a certificate into the store.
#include <dirent.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/pkcs7.h>
#include <openssl/pkcs12.h>
#include <openssl/x509.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <initializer_list>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "asnoids.h"
#include "src/src/profiles/mrvprofile_int.h"
#include "src/src/tests/profiles/mrvprofile_testutil.h"
#include "pfx.h"
#include "src/api/core/mrvcodes.h"
#include "src/api/core/mrvctx.h"
#include "src/src/keys/msgctx.h"
#include "suite_cli.h"

namespace {

using Blob = std::vector<char>;
const char* const kPin = "1234";

// Keys and certificates made once: a CA and leaves whose key usages decide
// the pairing.
struct Material {
    // Commands run inside this directory, so they name keys and certificates by bare file stems,
    // and the test rows refer to the same stems.
    suitetest::ScratchDir dir;
    bool ok = false;
    std::string why;

    // A failing command is kept with its output in `why`. The constructor chains its steps with
    // &&, so the first failure is the one reported.
    bool sh(const std::string& cmd)
    {
        std::string out;
        if (suitetest::run(dir, cmd, out))
            return true;
        why = cmd + "\n" + out;
        return false;
    }

    // A key (genpkey options), a request, and a certificate from the CA with
    // the extension lines `ext` (none: no certificate).
    bool leaf(const std::string& name, const std::string& keyOpts, const std::string& ext,
              const std::string& certName = std::string())
    {
        // With `certName` given, the existing key is used again and just another certificate is
        // issued: name "both" with certName "bothRenewed" reads both.key and writes
        // bothRenewed.pem. That yields a renewal for the same public key under another subject.
        const std::string c = certName.empty() ? name : certName;
        if (certName.empty() && !sh("openssl genpkey " + keyOpts + " -out " + name + ".key 2>/dev/null"))
            return false;
        if (ext.empty())
            return true;
        // The key usages are given at signing through -extfile, because `openssl x509 -req` does
        // not take them over from the request unless told to.
        return sh("openssl req -new -key " + name + ".key -subj /CN=" + c + " -out " + c + ".csr && printf '" + ext +
                  "\\n' > " + c + ".ext && openssl x509 -req -in " + c + ".csr -CA ca.pem -CAkey ca.key " +
                  "-CAcreateserial -days 30 -extfile " + c + ".ext -out " + c + ".pem 2>/dev/null");
    }

    Material()
    {
        const std::string rsa = "-algorithm RSA -pkeyopt rsa_keygen_bits:2048";
        // The order matters: the CA comes before the leaves it signs, both.key before its second
        // certificate, and the DSA parameters before the DSA key. "nocert" does get a certificate;
        // the stores are built from its key alone, and the installation test brings the
        // certificate in later.
        ok = sh("openssl req -x509 -newkey rsa:2048 -nodes -keyout ca.key -subj /CN=soft-ca -days 30 "
                "-addext basicConstraints=critical,CA:TRUE -addext keyUsage=keyCertSign,cRLSign -out ca.pem "
                "2>/dev/null") &&
             leaf("both", rsa, "keyUsage=digitalSignature,keyEncipherment") &&
             leaf("both", "", "keyUsage=digitalSignature,keyEncipherment", "bothRenewed") &&
             leaf("noku", rsa, "subjectKeyIdentifier=hash") &&
             leaf("sgn", rsa, "keyUsage=digitalSignature,nonRepudiation") &&
             leaf("enc", rsa, "keyUsage=keyEncipherment") && leaf("sgn2", rsa, "keyUsage=digitalSignature") &&
             leaf("pss", "-algorithm RSA-PSS -pkeyopt rsa_keygen_bits:2048",
                  "keyUsage=digitalSignature,keyEncipherment") &&
             sh("openssl genpkey -genparam -algorithm DSA -pkeyopt dsa_paramgen_bits:2048 -out dsa.par") &&
             leaf("dsa", "-paramfile dsa.par", "keyUsage=digitalSignature") &&
             leaf("ec", "-algorithm EC -pkeyopt ec_paramgen_curve:P-256", "keyUsage=digitalSignature") &&
             leaf("nocert", rsa, "keyUsage=digitalSignature");
    }

    std::string file(const std::string& name) const { return dir.file(name); }
};

Material& material()
{
    // The material is generated at the first call and then shared by the tests of the program. A
    // failure leaves `ok` false, which SoftBase::SetUp turns into a failed test with the reason.
    static Material m;
    return m;
}

std::string slurp(const std::string& path)
{
    const Blob b = suitetest::readFile<Blob>(path);
    return std::string(b.begin(), b.end());
}

// A store built through libcrypto with several keys: every certificate in
// one (encrypted) safe, each key in a shrouded bag of its own.
bool libcryptoStore(const std::string& out, const std::vector<std::string>& keyFiles,
                    const std::vector<std::string>& certFiles, bool legacy)
{
    // One number serves certificates and keys. A PBE number selects the PKCS#12 scheme of that
    // name, while a plain cipher number such as AES-256-CBC makes libcrypto use PBES2.
    const int nid = legacy ? NID_pbe_WithSHA1And3_Key_TripleDES_CBC : NID_aes_256_cbc;
    STACK_OF(PKCS7)* safes = nullptr;
    bool ok = true;
    STACK_OF(PKCS12_SAFEBAG)* certBags = nullptr;
    for (const std::string& f : certFiles) {
        FILE* fp = std::fopen(material().file(f).c_str(), "r");
        X509* x = fp != nullptr ? PEM_read_X509(fp, nullptr, nullptr, nullptr) : nullptr;
        if (fp != nullptr)
            std::fclose(fp);
        // The bag gets its own copy of the certificate, so `x` is freed here either way; X509_free
        // accepts null. Once false, `ok` stays false, and the loops still run on to release what
        // they read.
        ok = ok && x != nullptr && PKCS12_add_cert(&certBags, x) != nullptr;
        X509_free(x);
    }
    // With no certificate files the stack stays null and the store gets no certificate safe.
    if (certBags != nullptr) {
        ok = ok && PKCS12_add_safe(&safes, certBags, nid, 2048, kPin) == 1;
        sk_PKCS12_SAFEBAG_pop_free(certBags, PKCS12_SAFEBAG_free);
    }
    for (const std::string& f : keyFiles) {
        FILE* fp = std::fopen(material().file(f).c_str(), "r");
        EVP_PKEY* k = fp != nullptr ? PEM_read_PrivateKey(fp, nullptr, nullptr, nullptr) : nullptr;
        if (fp != nullptr)
            std::fclose(fp);
        STACK_OF(PKCS12_SAFEBAG)* keyBags = nullptr;
        // A new bag stack for each key gives it a safe of its own, in the order of `keyFiles`. The
        // -1 leaves that safe unencrypted, since the key inside is already encrypted in its
        // shrouded bag.
        ok = ok && k != nullptr && PKCS12_add_key(&keyBags, k, 0, 2048, nid, kPin) != nullptr &&
             PKCS12_add_safe(&safes, keyBags, -1, 0, nullptr) == 1;
        sk_PKCS12_SAFEBAG_pop_free(keyBags, PKCS12_SAFEBAG_free);
        EVP_PKEY_free(k);
    }
    // The safes are packed into the new store and still belong to this function, so they are freed
    // whether or not the packing worked.
    PKCS12* p12 = ok ? PKCS12_add_safes(safes, 0) : nullptr;
    sk_PKCS7_pop_free(safes, PKCS7_free);
    // The length -1 lets libcrypto measure the PIN, and the null salt makes it draw a random one.
    // A null digest leaves the MAC hash to the library's default.
    ok = p12 != nullptr && PKCS12_set_mac(p12, kPin, -1, nullptr, 0, 2048, legacy ? nullptr : EVP_sha256()) == 1;
    FILE* fp = ok ? std::fopen(out.c_str(), "wb") : nullptr;
    ok = fp != nullptr && i2d_PKCS12_fp(fp, p12) == 1;
    if (fp != nullptr)
        std::fclose(fp);
    PKCS12_free(p12);
    return ok;
}

// The certificate is converted to DER and decoded by the program's own reader, so tests compare
// two decoded certificates. It serves certificates written later by withPeriod as well, because
// those land in the same directory.
std::shared_ptr<SignedCertificate> pemCert(const std::string& name)
{
    std::string out;
    EXPECT_TRUE(suitetest::run(material().dir, "openssl x509 -in " + name + ".pem -outform DER -out " + name + ".der",
                               out))
        << out;
    auto c = std::make_shared<SignedCertificate>();
    EXPECT_GT(c->readFromVector(suitetest::readFile<Blob>(material().file(name + ".der")), 0), 0) << name;
    return c;
}

// The keys of a PEM text, each re-encoded by `openssl pkey`, sorted.
std::vector<std::string> normalisedKeys(const suitetest::ScratchDir& dir, const std::string& pem)
{
    // Sending each key through the same openssl command removes differences of encoding and bag
    // attributes, and sorting removes the order of the bags. Two stores with the same keys then
    // give equal lists.
    std::vector<std::string> keys;
    const std::string begin = "-----BEGIN", endMark = "-----END";
    std::size_t at = 0;
    int n = 0;
    while ((at = pem.find(begin, at)) != std::string::npos) {
        const std::size_t stop = pem.find(endMark, at);
        if (stop == std::string::npos)
            break;
        // The block runs to the end of the line with the END mark. If the text stops without a
        // newline there, the rest of the text is taken.
        const std::size_t lineEnd = pem.find('\n', stop);
        const std::string block = pem.substr(at, (lineEnd == std::string::npos ? pem.size() : lineEnd + 1) - at);
        // The search goes on just inside the END mark, so the next hit is the BEGIN of the
        // following block.
        at = stop + 1;
        // This passes over certificates but accepts the typed and the encrypted headings too,
        // since they also contain these words.
        if (block.find("PRIVATE KEY") == std::string::npos)
            continue;
        const std::string name = "block" + std::to_string(++n) + ".pem";
        suitetest::writeFile(dir.file(name), block);
        std::string out;
        EXPECT_TRUE(suitetest::run(dir, "openssl pkey -in " + name, out)) << out;
        keys.push_back(out);
    }
    std::sort(keys.begin(), keys.end());
    return keys;
}

struct StoreOptions {
    bool ignoreSftFile = false;
    // The bytes are borrowed: the caller keeps the vector alive while the context is made. Null
    // means that the profile holds no store.
    const Blob* inProfile = nullptr;  // the store in the profile itself
};

// Each test writes its stores to its own scratch directory and takes keys and certificates from
// the shared material. A test that checks a written store loads it into a second context, so that
// the result comes from the file and not from the first manager's memory.
class SoftBase : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(material().ok) << material().why; }

    using Options = StoreOptions;

    // A fresh context with a software-key profile over the store at `path`.
    std::unique_ptr<MRVctx> makeCtx(const std::string& path, const Options& o = Options())
    {
        // The file and the store bytes are both optional. An empty path leaves the file attribute
        // unset, which the tests use for a store inside the profile, for a key loaded from PKCS#8
        // and for the case with no file configured.
        std::unique_ptr<MRVctx> ctx(new MRVctx);
        std::unique_ptr<MrvProfile> p(createProfileOfType(MRVPROFILE_TYPE_PKCS12));
        EXPECT_EQ(0, p->setAttr(MRVPROFILE_ATTR_NAME, std::string("KM_SOFT_TEST")));
        if (!path.empty()) {
            EXPECT_EQ(0, p->setAttr(MRVPROFILE_ATTR_PKCS12_FILE, path));
        }
        if (o.inProfile != nullptr) {
            EXPECT_EQ(0, p->setAttr(MRVPROFILE_ATTR_PKCS12_DATA, o.inProfile->data(),
                                    static_cast<long>(o.inProfile->size())));
        }
        EXPECT_EQ(0, p->setAttr(MRVPROFILE_ATTR_IGNORE_SFT_FILE, proftest::le8(o.ignoreSftFile ? 1 : 0)));
        // The configuration manager gets its context and the profile before the key manager is
        // initialised. release() hands the profile over, so the unique_ptr no longer frees it.
        ctx->cfgManager.init(ctx.get());
        EXPECT_EQ(0, ctx->cfgManager.setup(p.release(), false));
        EXPECT_EQ(0, ctx->keyManager.init(ctx.get()));
        return ctx;
    }

    // A copy of a store under a name of the test's scratch directory.
    std::string copyStore(const std::string& from, const std::string& name)
    {
        const std::string to = dir.file(name);
        suitetest::writeFile(to, suitetest::readFile<suitetest::Bytes>(from));
        return to;
    }

    std::string exported(const std::string& leaf, const std::string& extra, const std::string& name)
    {
        // `extra` goes into the command line as it stands, for example -legacy or -iter 4096. The
        // export takes one key with its certificate; stores with several keys come from
        // libcryptoStore.
        const std::string out = dir.file(name);
        std::string log;
        EXPECT_TRUE(suitetest::run(material().dir, "openssl pkcs12 -export " + extra + " -in " + leaf +
                                                       ".pem -inkey " + leaf + ".key -passout pass:" + kPin +
                                                       " -out '" + out + "'",
                                   log))
            << log;
        return out;
    }

    static int flag(KeyManager& km, int bit) { return km.keyFile.keyFlags[bit]; }

    std::vector<std::string> dirEntries()
    {
        std::vector<std::string> names;
        if (DIR* d = opendir(dir.path().c_str())) {
            // Names starting with a dot are passed over, which drops "." and ".." and would also
            // hide a dot file.
            while (dirent* e = readdir(d))
                if (e->d_name[0] != '.')
                    names.push_back(e->d_name);
            closedir(d);
        }
        // readdir promises no order, so the names are sorted to compare with a fixed list.
        std::sort(names.begin(), names.end());
        return names;
    }

    suitetest::ScratchDir dir;
};

// These empty classes give the tests separate suite names over the same fixture.
class KeyMgrSoftPairing : public SoftBase {};
class KeyMgrSoftStore : public SoftBase {};
class KeyMgrSoftSeed : public SoftBase {};
class KeyMgrSoftInstallStore : public SoftBase {};

// ---------------------------------------------------------------- pairing

TEST_F(KeyMgrSoftPairing, StoresFromOpensslPairAsTheirKeyUsagesSay)
{
    const std::string ca = "-certfile ca.pem";
    // The store is a function and not a path, so that its file is made when the row runs and a
    // failure appears under that row's trace.
    struct Row {
        const char* what;
        std::function<std::string()> store;
        int rc;
        int scheme;
        int shared, sign, enc;  // key flags 2, 0, 1
        const char* signCert;   // null: none
        const char* encCert;
        int withoutCert;
        int cas;
    } rows[] = {
        {"one key for both uses, PBES2", [&] { return exported("both", ca, "a.p12"); }, 0, KS_RSA, 1, 0, 0, "both",
         "both", 0, 1},
        {"one key for both uses, legacy", [&] { return exported("both", ca + " -legacy", "b.p12"); }, 0, KS_RSA, 1, 0,
         0, "both", "both", 0, 1},
        {"no KeyUsage: both uses", [&] { return exported("noku", "", "c.p12"); }, 0, KS_RSA, 1, 0, 0, "noku", "noku",
         0, 0},
        {"separate keys",
         [&] {
             // The usages split the work: sgn.pem allows signatures and enc.pem key encipherment.
             // The signing and encryption flags are set and the shared one stays 0.
             const std::string f = dir.file("d.p12");
             EXPECT_TRUE(libcryptoStore(f, {"sgn.key", "enc.key"}, {"ca.pem", "sgn.pem", "enc.pem"}, false));
             return f;
         },
         0, KS_RSA, 0, 1, 1, "sgn", "enc", 0, 1},
        {"separate keys, legacy",
         [&] {
             // Here the encryption key and its certificate come first, so pairing by position
             // would mix up the two uses. No CA is stored, hence the 0 in the last column.
             const std::string f = dir.file("e.p12");
             EXPECT_TRUE(libcryptoStore(f, {"enc.key", "sgn.key"}, {"enc.pem", "sgn.pem"}, true));
             return f;
         },
         0, KS_RSA, 0, 1, 1, "sgn", "enc", 0, 0},
        {"two signing certificates",
         [&] {
             // Two certificates that both allow signing leave no single choice, and the load is
             // refused with 41. The other columns are fillers, as the loop skips them for a
             // refused store.
             const std::string f = dir.file("f.p12");
             EXPECT_TRUE(libcryptoStore(f, {"sgn.key", "sgn2.key"}, {"sgn.pem", "sgn2.pem"}, false));
             return f;
         },
         41, -2, -1, -1, -1, nullptr, nullptr, -1, -1},
        {"PSS signing only", [&] { return exported("pss", "", "g.p12"); }, 0, KS_RSAPSS, 0, 1, 0, "pss", nullptr, 0,
         0},
        {"DSA, legacy", [&] { return exported("dsa", "-legacy", "h.p12"); }, 0, KS_DSA, 0, 1, 0, "dsa", nullptr, 0,
         0},
        {"EC", [&] { return exported("ec", ca, "i.p12"); }, 0, KS_ECDSA, 0, 1, 0, "ec", nullptr, 0, 1},
        {"a key without certificate and a CA",
         [&] {
             // A lone key without certificate is no error: the load succeeds without a scheme, and
             // the key is counted as waiting for its certificate.
             const std::string f = dir.file("j.p12");
             EXPECT_TRUE(libcryptoStore(f, {"nocert.key"}, {"ca.pem"}, false));
             return f;
         },
         0, KS_NONE, 0, 0, 0, nullptr, nullptr, 1, 1},
        {"a key without certificate beside a signing key",
         [&] {
             // The waiting key does not get in the way of the EC key that has its certificate: one
             // signs, the other is counted in `withoutCert`.
             const std::string f = dir.file("k.p12");
             EXPECT_TRUE(libcryptoStore(f, {"nocert.key", "ec.key"}, {"ec.pem"}, false));
             return f;
         },
         0, KS_ECDSA, 0, 1, 0, "ec", nullptr, 1, 0},
        {"certificates without a key",
         [&] {
             // Without its key the certificate of "both" becomes neither a signing nor an
             // encryption certificate, and it is not counted as a CA either; the 1 stands for
             // ca.pem.
             const std::string f = dir.file("l.p12");
             std::string log;
             EXPECT_TRUE(suitetest::run(material().dir, "openssl pkcs12 -export -nokeys -in both.pem -certfile "
                                                        "ca.pem -passout pass:" + std::string(kPin) + " -out '" + f +
                                                            "'",
                                        log))
                 << log;
             return f;
         },
         0, KS_NONE, 0, 0, 0, nullptr, nullptr, 0, 1},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        std::unique_ptr<MRVctx> ctx = makeCtx(r.store());
        KeyManager& km = ctx->keyManager;
        ASSERT_EQ(r.rc, km.loadKey(kPin));
        EXPECT_EQ(r.rc == 0, ctx->profileReady);
        if (r.rc != 0)
            continue;
        EXPECT_EQ(r.scheme, km.signKeyScheme);
        // A shared key sets the shared flag alone. The signing and encryption flags stay 0
        // although both certificates are present.
        EXPECT_EQ(r.shared, flag(km, KMKeyFile::SHARED_KEY));
        EXPECT_EQ(r.sign, flag(km, KMKeyFile::SIGN_KEY));
        EXPECT_EQ(r.enc, flag(km, KMKeyFile::ENC_KEY));
        if (r.signCert != nullptr) {
            ASSERT_TRUE(km.signCert);
            EXPECT_TRUE(*km.signCert == *pemCert(r.signCert));
            // The length kept by the manager is checked against the public key in the certificate.
            EXPECT_EQ(km.signKeyLength, km.signCert->tbsCertificate.keyLen());
        } else {
            EXPECT_FALSE(km.signCert);
        }
        if (r.encCert != nullptr) {
            ASSERT_TRUE(km.encCert);
            EXPECT_TRUE(*km.encCert == *pemCert(r.encCert));
        } else {
            EXPECT_FALSE(km.encCert);
        }
        EXPECT_EQ(r.withoutCert, km.keysWithoutCerts.GetCount());
        EXPECT_EQ(r.cas, km.storeCaCerts.GetCount());
    }
}

// The key lengths in bits of the store's keys and of a key loaded from its
// PKCS#8 form; a use without a key answers 0.
TEST_F(KeyMgrSoftPairing, KeyLengthsOfSoftwareKeys)
{
    std::string log;
    // The sizes 3072 and 384 differ from the 2048 and 256 of the shared material, so a length from
    // the wrong key would show.
    ASSERT_TRUE(suitetest::run(dir,
                               "openssl genpkey -algorithm RSA -pkeyopt rsa_keygen_bits:3072 -out rsa3072.pem "
                               "2>/dev/null && openssl genpkey -algorithm EC -pkeyopt ec_paramgen_curve:P-384 -out "
                               "ec384.pem && for k in rsa3072 ec384; do openssl pkcs8 -topk8 -nocrypt -in $k.pem "
                               "-outform DER -out $k.p8 || exit 1; done",
                               log))
        << log;
    struct Row {
        const char* what;
        std::function<std::string()> store;  // null: the PKCS#8 key below
        const char* pkcs8;
        int sign, enc, both;
    } rows[] = {
        {"store: one RSA key for both uses", [&] { return exported("both", "", "a.p12"); }, nullptr, 2048, 2048, 2048},
        {"store: separate RSA keys",
         [&] {
             const std::string f = dir.file("d.p12");
             EXPECT_TRUE(libcryptoStore(f, {"sgn.key", "enc.key"}, {"sgn.pem", "enc.pem"}, false));
             return f;
         },
         nullptr, 2048, 2048, 2048},
        {"store: an EC signing key", [&] { return exported("ec", "", "i.p12"); }, nullptr, 256, 0, 256},
        {"store: a key without certificate", [&] {
             const std::string f = dir.file("j.p12");
             EXPECT_TRUE(libcryptoStore(f, {"nocert.key"}, {"ca.pem"}, false));
             return f;
         },
         nullptr, 0, 0, 0},
        {"PKCS#8: RSA 3072", nullptr, "rsa3072.p8", 3072, 3072, 3072},
        {"PKCS#8: EC P-384, a signing key only", nullptr, "ec384.p8", 384, 0, 384},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        // Rows without a store function get a context with no file, and their key comes in through
        // loadSoftwareKey.
        std::unique_ptr<MRVctx> ctx = makeCtx(r.store ? r.store() : std::string());
        KeyManager& km = ctx->keyManager;
        if (r.store) {
            ASSERT_EQ(0, km.loadKey(kPin));
        } else {
            const suitetest::Bytes der = suitetest::readFile(dir.file(r.pkcs8));
            // No certificate limits this key, so the algorithm decides: RSA answers for both uses,
            // EC for signing alone.
            ASSERT_EQ(EKM_OK, km.loadSoftwareKey(der.data(), der.size()));
        }
        EXPECT_EQ(r.sign, km.getKeyLen(KT_SIG));
        EXPECT_EQ(r.enc, km.getKeyLen(KT_ENC));
        // KT_BOTH still gives a length when just one use has a key: the EC store answers 256, 0
        // and 256. With no paired key it is 0.
        EXPECT_EQ(r.both, km.getKeyLen(KT_BOTH));
        // Values outside the key types are answered with 0 as well.
        EXPECT_EQ(0, km.getKeyLen(-1));
        EXPECT_EQ(0, km.getKeyLen(3));
    }
    // A key that does not read leaves no length of an earlier one.
    std::unique_ptr<MRVctx> ctx = makeCtx(std::string());
    const suitetest::Bytes der = suitetest::readFile(dir.file("rsa3072.p8"));
    ASSERT_EQ(EKM_OK, ctx->keyManager.loadSoftwareKey(der.data(), der.size()));
    const unsigned char junk[] = {0x30, 0x03, 0x02, 0x01, 0x00};
    // The second load runs on the manager that already holds the 3072-bit key. The zeros below
    // therefore show that a failed load drops the earlier key.
    EXPECT_EQ(EKM_NO_KEY, ctx->keyManager.loadSoftwareKey(junk, sizeof junk));
    EXPECT_EQ(0, ctx->keyManager.getKeyLen(KT_SIG));
    EXPECT_EQ(0, ctx->keyManager.getKeyLen(KT_ENC));
}

TEST_F(KeyMgrSoftPairing, TheStoreKeysSignAndDecryptAsPaired)
{
    const std::string f = dir.file("sep.p12");
    // Both keys have 2048 bits, so the length of the ciphertext would fit either one, and only the
    // right key gives the plain text back.
    ASSERT_TRUE(libcryptoStore(f, {"sgn.key", "enc.key"}, {"sgn.pem", "enc.pem"}, false));
    std::unique_ptr<MRVctx> ctx = makeCtx(f);
    KeyManager& km = ctx->keyManager;
    ASSERT_EQ(0, km.loadKey(kPin));
    // Encrypt to the encryption certificate with openssl: the manager decrypts
    // with the encryption key, not the signing key.
    std::string out;
    // pkeyutl applies PKCS#1 v1.5 padding by default, so decryptRSARaw must strip it and return
    // just the 16 octets of the text.
    ASSERT_TRUE(suitetest::run(material().dir,
                               "printf 'session key 16by' > plain.bin && openssl pkeyutl -encrypt -certin -inkey "
                               "enc.pem -in plain.bin -out '" + dir.file("ct.bin") + "'",
                               out))
        << out;
    const Blob ct = suitetest::readFile<Blob>(dir.file("ct.bin"));
    unsigned char plain[256];
    // The length goes in as the size of the buffer, 256, and comes back as the length of the plain
    // text, 16.
    int plainLen = sizeof plain;
    ASSERT_EQ(0, km.decryptRSARaw(reinterpret_cast<const unsigned char*>(ct.data()), static_cast<int>(ct.size()),
                                  plain, plainLen));
    EXPECT_EQ(std::string(reinterpret_cast<char*>(plain), static_cast<std::size_t>(plainLen)), "session key 16by");
}

TEST_F(KeyMgrSoftPairing, DamagedOrMissingStores)
{
    const std::string good = exported("both", "", "good.p12");
    const suitetest::Bytes bytes = suitetest::readFile<suitetest::Bytes>(good);
    // A single octet after the complete structure is enough for a refusal, so the reader must
    // compare the decoded length with the file length.
    suitetest::writeFile(dir.file("trailing.p12"), [&] {
        suitetest::Bytes b = bytes;
        b.push_back(0);
        return b;
    }());
    suitetest::writeFile(dir.file("cut.p12"), suitetest::Bytes(bytes.begin(), bytes.begin() + bytes.size() / 2));
    suitetest::writeFile(dir.file("text.p12"), std::string("not a key store at all"));
    // The codes separate three cases: 13 for a PIN that does not open the store, 12 for content
    // that does not read as one, and 6 when there is no file, whether missing or not configured.
    struct Row {
        const char* what;
        std::string path;
        const char* pin;
        int rc;
    } rows[] = {
        {"wrong PIN", good, "4321", 13},
        {"trailing octet", dir.file("trailing.p12"), kPin, 12},
        {"cut in half", dir.file("cut.p12"), kPin, 12},
        {"not DER", dir.file("text.p12"), kPin, 12},
        {"missing file", dir.file("absent.p12"), kPin, 6},
        {"no file configured", "", kPin, 6},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        std::unique_ptr<MRVctx> ctx = makeCtx(r.path);
        EXPECT_EQ(r.rc, ctx->keyManager.loadKey(r.pin));
        // After a refusal the profile must not count as ready and no signing certificate may be
        // left.
        EXPECT_FALSE(ctx->profileReady);
        EXPECT_FALSE(ctx->keyManager.signCert);
    }
}

// ---------------------------------------------------------------- writing

TEST_F(KeyMgrSoftStore, WrittenStoresOpenInOpensslWithTheSameKeys)
{
    struct Row {
        const char* what;
        std::function<std::string()> store;
        std::vector<std::string> keys;  // key files that must come back
        // This counts all certificates in the store, a CA included, so "both" with ca.pem makes 2.
        int certs;
    } rows[] = {
        {"one RSA key for both uses and a CA", [&] { return exported("both", "-certfile ca.pem", "a.p12"); },
         {"both.key"}, 2},
        {"separate signing and encryption keys",
         [&] {
             const std::string f = dir.file("b.p12");
             EXPECT_TRUE(libcryptoStore(f, {"sgn.key", "enc.key"}, {"sgn.pem", "enc.pem"}, false));
             return f;
         },
         {"sgn.key", "enc.key"}, 2},
        {"RSA-PSS", [&] { return exported("pss", "", "c.p12"); }, {"pss.key"}, 1},
        {"DSA", [&] { return exported("dsa", "", "d.p12"); }, {"dsa.key"}, 1},
        {"EC and a key without certificate",
         [&] {
             const std::string f = dir.file("e.p12");
             EXPECT_TRUE(libcryptoStore(f, {"ec.key", "nocert.key"}, {"ec.pem", "ca.pem"}, false));
             return f;
         },
         {"ec.key", "nocert.key"}, 2},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        const std::string path = r.store();
        {
            // The block ends the first context before the file is examined, so the checks below
            // depend on the written store alone.
            std::unique_ptr<MRVctx> ctx = makeCtx(path);
            KeyManager& km = ctx->keyManager;
            ASSERT_EQ(0, km.loadKey(kPin));
            // The generator is seeded before the save. A manager that has just loaded a store has
            // nothing to draw random values from yet, as NewSeedIsSavedWithTheStore shows.
            ASSERT_EQ(0, km.initRBGFromTheSeed());
            ASSERT_EQ(0, km.saveKey(kPin));
        }
        std::string out;
        // -info makes openssl verify the MAC and walk through the bags. -legacy lets it open the
        // older PKCS#12 ciphers too, so the check does not depend on which one was written.
        EXPECT_TRUE(suitetest::run(dir, "openssl pkcs12 -info -noout -legacy -in '" + path + "' -passin pass:" + kPin,
                                   out))
            << out;
        ASSERT_TRUE(suitetest::run(dir,
                                   "openssl pkcs12 -nocerts -nodes -legacy -in '" + path + "' -passin pass:" + kPin +
                                       " -out keys.pem",
                                   out))
            << out;
        std::vector<std::string> want;
        for (const std::string& k : r.keys) {
            ASSERT_TRUE(suitetest::run(material().dir, "openssl pkey -in " + k, out)) << out;
            want.push_back(out);
        }
        std::sort(want.begin(), want.end());
        EXPECT_EQ(want, normalisedKeys(dir, slurp(dir.file("keys.pem"))));
        // The pipe ends with the status of grep, which fails on a count of 0, so a store without
        // certificates stops at this assertion. The output carries a newline, hence the one added
        // to the expected count.
        ASSERT_TRUE(suitetest::run(dir,
                                   "openssl pkcs12 -nokeys -legacy -in '" + path + "' -passin pass:" + kPin +
                                       " 2>/dev/null | grep -c 'BEGIN CERTIFICATE'",
                                   out));
        EXPECT_EQ(std::to_string(r.certs) + "\n", out);

        // Our own store reads back with the same pairing.
        std::unique_ptr<MRVctx> again = makeCtx(path);
        EXPECT_EQ(0, again->keyManager.loadKey(kPin));
        // The expected count is the number of keys minus those with a certificate. One shared key
        // uses the same certificate object twice and is deducted once: 1 - 1 - 0 = 0. Separate
        // keys give 2 - 1 - 1 = 0, and EC beside a key without certificate gives 2 - 1 - 0 = 1.
        EXPECT_EQ(static_cast<int>(r.keys.size()) - (again->keyManager.signCert ? 1 : 0) -
                      (again->keyManager.encCert && again->keyManager.encCert != again->keyManager.signCert ? 1 : 0),
                  again->keyManager.keysWithoutCerts.GetCount());
    }
}

TEST_F(KeyMgrSoftStore, AFailedWriteKeepsTheOldStore)
{
    const std::string path = exported("both", "-certfile ca.pem", "store.p12");
    std::unique_ptr<MRVctx> ctx = makeCtx(path);
    KeyManager& km = ctx->keyManager;
    ASSERT_EQ(0, km.loadKey(kPin));
    ASSERT_EQ(0, km.initRBGFromTheSeed());
    ASSERT_EQ(0, km.saveKey(kPin));
    const suitetest::Bytes before = suitetest::readFile<suitetest::Bytes>(path);
    // The store must be larger than the limit set below, or the write would simply succeed.
    ASSERT_GT(before.size(), 1024u);

    // The temporary file is written up to 1024 bytes, then the write fails.
    struct rlimit old {};
    ASSERT_EQ(0, ::getrlimit(RLIMIT_FSIZE, &old));
    // Crossing the file size limit raises SIGXFSZ, which ends the process by default. With the
    // signal ignored, the write returns an error that the key manager can handle.
    void (*oldHandler)(int) = ::signal(SIGXFSZ, SIG_IGN);
    struct rlimit small = old;
    // Just the soft limit is lowered. The hard limit stays, so the old value can be restored
    // without privileges.
    small.rlim_cur = 1024;
    ASSERT_EQ(0, ::setrlimit(RLIMIT_FSIZE, &small));
    // The result is stored and checked later. An ASSERT before the next two calls could leave the
    // test with the limit still in force for the rest of the program.
    const int rc = km.changePin(kPin, "new-pin");
    ::setrlimit(RLIMIT_FSIZE, &old);
    ::signal(SIGXFSZ, oldHandler);

    EXPECT_EQ(7, rc);
    EXPECT_EQ(before, suitetest::readFile<suitetest::Bytes>(path));
    // The failed attempt must also remove its temporary file, so the store is the one entry left.
    EXPECT_EQ(std::vector<std::string>{"store.p12"}, dirEntries());
    std::unique_ptr<MRVctx> again = makeCtx(path);
    EXPECT_EQ(0, again->keyManager.loadKey(kPin));
    ASSERT_TRUE(again->keyManager.signCert);
    EXPECT_TRUE(*again->keyManager.signCert == *pemCert("both"));
    struct stat st {};
    ASSERT_EQ(0, ::stat(path.c_str(), &st));
    // The store saved before the failure is readable and writable by its owner alone.
    EXPECT_EQ(0600u, st.st_mode & 0777u);
}

TEST_F(KeyMgrSoftStore, ChangedPinOpensTheStoreAndTheOldOneNoLonger)
{
    const std::string path = exported("sgn", "-certfile ca.pem", "store.p12");
    {
        std::unique_ptr<MRVctx> ctx = makeCtx(path);
        ASSERT_EQ(0, ctx->keyManager.loadKey(kPin));
        ASSERT_EQ(0, ctx->keyManager.initRBGFromTheSeed());
        // The first argument is not the PIN of this store, and the change still succeeds, because
        // the manager writes from the keys it already holds. The new PIN contains letters of two
        // octets in UTF-8, so writing and reading must convert it in the same way.
        ASSERT_EQ(0, ctx->keyManager.changePin("not consulted", "n\xC3\xB3w\xC3\xBD PIN"));
    }
    std::unique_ptr<MRVctx> oldPin = makeCtx(path);
    // The old PIN now gives the same code as any wrong PIN.
    EXPECT_EQ(13, oldPin->keyManager.loadKey(kPin));
    std::unique_ptr<MRVctx> newPin = makeCtx(path);
    ASSERT_EQ(0, newPin->keyManager.loadKey("n\xC3\xB3w\xC3\xBD PIN"));
    ASSERT_TRUE(newPin->keyManager.signCert);
    EXPECT_TRUE(*newPin->keyManager.signCert == *pemCert("sgn"));
    EXPECT_EQ(1, newPin->keyManager.storeCaCerts.GetCount());
}

TEST_F(KeyMgrSoftStore, TheProfileMayHoldTheStoreItself)
{
    const std::string file = exported("ec", "", "source.p12");
    const Blob bytes = suitetest::readFile<Blob>(file);
    SoftBase::Options o;
    // This is a pointer to the local vector, which outlives the call that makes the context.
    o.inProfile = &bytes;
    std::unique_ptr<MRVctx> ctx = makeCtx("", o);
    KeyManager& km = ctx->keyManager;
    ASSERT_EQ(0, km.loadKey(kPin));
    EXPECT_EQ(KS_ECDSA, km.signKeyScheme);
    ASSERT_EQ(0, km.initRBGFromTheSeed());
    // Saving under another PIN makes the openssl check conclusive: the original bytes would not
    // open with it.
    ASSERT_EQ(0, km.saveKey("other"));
    std::vector<char> stored;
    ASSERT_EQ(0, ctx->cfgManager.getProfile()->getAttr(MRVPROFILE_ATTR_PKCS12_DATA, stored));
    EXPECT_NE(bytes, stored);
    suitetest::writeFile(dir.file("fromprofile.p12"), suitetest::Bytes(stored.begin(), stored.end()));
    std::string out;
    EXPECT_TRUE(suitetest::run(dir, "openssl pkcs12 -info -noout -legacy -in fromprofile.p12 -passin pass:other", out))
        << out;
    // No file was written beside the profile's copy.
    EXPECT_EQ((std::vector<std::string>{"fromprofile.p12", "source.p12"}), dirEntries());
}

// ---------------------------------------------------------------- seed and configuration bags

TEST_F(KeyMgrSoftSeed, SystemBagsOfTheStore)
{
    PrivateKeyInfo key;
    std::string out;
    ASSERT_TRUE(suitetest::run(material().dir, "openssl pkcs8 -topk8 -nocrypt -in both.key -outform DER -out both.p8",
                               out));
    ASSERT_GT(key.readFromVector(suitetest::readFile<Blob>(material().file("both.p8")), 0), 0);
    const std::shared_ptr<SignedCertificate> cert = pemCert("both");
    // A seed bag must be an OCTET STRING of exactly 20 octets: 19, 21 and another tag give 12.
    // With the ignore switch the malformed seed does no harm, a configuration bag that does not
    // decode is refused, and a bag of an unrelated type is passed over.
    struct Row {
        const char* what;
        const ASNobjectId* type;
        std::function<void(ASNany&)> value;
        bool ignore;
        int rc;
    } rows[] = {
        {"seed of 20 octets", &OID_MRV_SAFE_BAG_SEED, [](ASNany& v) { v.build(0x04, "01234567890123456789", 20); },
         false, 0},
        {"seed of 19 octets", &OID_MRV_SAFE_BAG_SEED, [](ASNany& v) { v.build(0x04, "0123456789012345678", 19); },
         false, 12},
        {"seed of 21 octets", &OID_MRV_SAFE_BAG_SEED, [](ASNany& v) { v.build(0x04, "012345678901234567890", 21); },
         false, 12},
        {"seed that is no OCTET STRING", &OID_MRV_SAFE_BAG_SEED, [](ASNany& v) { v.build(0x02, "\x01", 1); }, false,
         12},
        {"malformed seed ignored with IgnoreSftFile", &OID_MRV_SAFE_BAG_SEED,
         [](ASNany& v) { v.build(0x04, "0123456789012345678", 19); }, true, 0},
        {"configuration record that does not decode", &OID_MRV_SAFE_BAG_CONFIG,
         [](ASNany& v) { v.build(0x02, "\x01", 1); }, false, 12},
        {"bag of another type", &OID_PKCS7_DATA, [](ASNany& v) { v.build(0x02, "\x01", 1); }, false, 0},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        Pfx pfx;
        ASSERT_EQ(1, pfx.init());
        ASSERT_EQ(1, pfx.update(&key));
        ASSERT_EQ(1, pfx.update(cert.get()));
        ASNany value(TAG_ANY);
        r.value(value);
        ASSERT_NE(nullptr, pfx.update(value, *r.type));
        // final() closes the store after the last bag has been added, and write() follows it. The
        // PIN is a wide string here but plain characters for loadKey; both must stand for the same
        // PIN.
        ASSERT_EQ(1, pfx.final(LV_BC_ALGO_TDES, L"1234", "01234567890123456789", 20));
        MemFile der;
        ASSERT_GT(pfx.write(&der), 0);
        const std::string path = dir.file("seed.p12");
        // The octets are copied out of the memory file, which ends with this pass of the loop.
        // Each row overwrites the same path.
        suitetest::writeFile(path, suitetest::Bytes(reinterpret_cast<const unsigned char*>(der.pBuf),
                                                        reinterpret_cast<const unsigned char*>(der.pBuf) + der.len));
        SoftBase::Options o;
        o.ignoreSftFile = r.ignore;
        std::unique_ptr<MRVctx> ctx = makeCtx(path, o);
        EXPECT_EQ(r.rc, ctx->keyManager.loadKey(kPin));
        // The addresses of the identifiers are compared, which works because the rows point at the
        // same constant. A seed counts as held when the load succeeds, the bag is a seed bag and
        // the switch is off.
        const bool seeded = r.rc == 0 && r.type == &OID_MRV_SAFE_BAG_SEED && !r.ignore;
        EXPECT_EQ(seeded, (ctx->keyManager.keyFlags & KMF_SEED_HELD) != 0);
        if (seeded) {
            EXPECT_EQ(0, std::memcmp(ctx->seed, "01234567890123456789", 20));
        }
    }
}

TEST_F(KeyMgrSoftSeed, NewSeedIsSavedWithTheStore)
{
    const std::string path = exported("both", "", "store.p12");
    std::unique_ptr<MRVctx> ctx = makeCtx(path);
    KeyManager& km = ctx->keyManager;
    ASSERT_EQ(0, km.loadKey(kPin));
    // Not seeded yet: nothing to draw a seed from, nothing is written.
    const suitetest::Bytes original = suitetest::readFile<suitetest::Bytes>(path);
    // The result is 0 although nothing is saved, so callers do not see an unseeded generator as an
    // error.
    EXPECT_EQ(0, km.saveNewSeed());
    EXPECT_EQ(original, suitetest::readFile<suitetest::Bytes>(path));
    ASSERT_EQ(0, km.initRBGFromTheSeed());
    EXPECT_EQ(48, km.saveNewSeed());  // no PIN in the context
    ASSERT_TRUE(ctx->setPIN(1, kPin, 4));
    unsigned char previous[20];
    // The old seed is copied first, because saveNewSeed replaces the one in the context.
    std::memcpy(previous, ctx->seed, sizeof previous);
    ASSERT_EQ(0, km.saveNewSeed());
    EXPECT_NE(0, std::memcmp(previous, ctx->seed, sizeof previous));
    KMPin stillThere;
    EXPECT_EQ(0, ctx->getPIN(1, stillThere, nullptr, true));  // the PIN stays stored

    std::unique_ptr<MRVctx> again = makeCtx(path);
    ASSERT_EQ(0, again->keyManager.loadKey(kPin));
    EXPECT_TRUE(again->keyManager.keyFlags & KMF_SEED_HELD);
    // The seed in the file and the seed in the running context must agree after the save.
    EXPECT_EQ(0, std::memcmp(again->seed, ctx->seed, 20));
    // The stored seed feeds the next seeding.
    EXPECT_EQ(0, again->keyManager.initRBGFromTheSeed());
}

TEST_F(KeyMgrSoftSeed, IgnoreSftFileWritesNoSystemBagsAndNoSeed)
{
    const std::string path = exported("both", "", "store.p12");
    SoftBase::Options o;
    o.ignoreSftFile = true;
    std::unique_ptr<MRVctx> ctx = makeCtx(path, o);
    KeyManager& km = ctx->keyManager;
    ASSERT_EQ(0, km.loadKey(kPin));
    ASSERT_EQ(0, km.initRBGFromTheSeed());
    ASSERT_TRUE(ctx->setPIN(1, kPin, 4));
    const suitetest::Bytes original = suitetest::readFile<suitetest::Bytes>(path);
    // The generator is seeded and the PIN is stored, so neither of the reasons from the test
    // before applies. What holds back the write is the switch alone.
    EXPECT_EQ(0, km.saveNewSeed());
    EXPECT_EQ(original, suitetest::readFile<suitetest::Bytes>(path));
    ASSERT_EQ(0, km.saveKey(kPin));
    std::string out;
    // openssl reports bag details on its error stream, so 2>&1 brings them into the captured text.
    ASSERT_TRUE(suitetest::run(dir, "openssl pkcs12 -info -nokeys -nocerts -legacy -in '" + path + "' -passin pass:" +
                                        kPin + " 2>&1",
                               out))
        << out;
    EXPECT_EQ(std::string::npos, out.find("Secret bag")) << out;

    // Without the switch the seed is there, as a secret bag of the seed type.
    std::unique_ptr<MRVctx> plain = makeCtx(path);
    ASSERT_EQ(0, plain->keyManager.loadKey(kPin));
    ASSERT_EQ(0, plain->keyManager.initRBGFromTheSeed());
    ASSERT_EQ(0, plain->keyManager.saveKey(kPin));
    ASSERT_TRUE(suitetest::run(dir, "openssl pkcs12 -info -nokeys -nocerts -legacy -in '" + path + "' -passin pass:" +
                                        kPin + " 2>&1",
                               out))
        << out;
    // openssl knows no name for this bag type and prints it in dotted form.
    EXPECT_NE(std::string::npos, out.find("Bag Type: 1.3.6.1.4.1.32473.2.6.2")) << out;
}

// ---------------------------------------------------------------- installation into the store

TEST_F(KeyMgrSoftInstallStore, CertificateForAKeyWithoutOneJoinsTheStore)
{
    const std::string path = dir.file("store.p12");
    ASSERT_TRUE(libcryptoStore(path, {"nocert.key"}, {"ca.pem"}, false));
    std::unique_ptr<MRVctx> ctx = makeCtx(path);
    KeyManager& km = ctx->keyManager;
    ASSERT_EQ(0, km.loadKey(kPin));
    ASSERT_EQ(1, km.keysWithoutCerts.GetCount());
    SignedCertificate cert(*pemCert("nocert"));
    // The refusal for the missing PIN comes first and changes nothing, so the same certificate can
    // be installed further down.
    EXPECT_EQ(48, km.installUserCrt(cert));  // no signing PIN stored
    ASSERT_TRUE(ctx->setPIN(1, kPin, 4));
    SignedCertificate other(*pemCert("sgn"));
    // The certificate itself is in order, but its key is not in this store. The waiting key must
    // remain waiting.
    EXPECT_EQ(16, km.installUserCrt(other));  // no key of the store matches
    EXPECT_EQ(1, km.keysWithoutCerts.GetCount());
    ASSERT_EQ(0, km.installUserCrt(cert));
    EXPECT_EQ(0, km.keysWithoutCerts.GetCount());
    ASSERT_TRUE(km.signCert);
    EXPECT_TRUE(*km.signCert == cert);
    EXPECT_EQ(KS_RSA, km.signKeyScheme);
    EXPECT_EQ(0, km.installUserCrt(cert));  // already installed

    // Up to here the checks looked at the manager in memory. Saving and loading into a new context
    // shows that the certificate is paired with its key in the file too.
    ASSERT_EQ(0, km.initRBGFromTheSeed());
    ASSERT_EQ(0, km.saveKey(kPin));
    std::unique_ptr<MRVctx> again = makeCtx(path);
    ASSERT_EQ(0, again->keyManager.loadKey(kPin));
    ASSERT_TRUE(again->keyManager.signCert);
    EXPECT_TRUE(*again->keyManager.signCert == cert);
    EXPECT_EQ(0, again->keyManager.keysWithoutCerts.GetCount());
    EXPECT_EQ(1, again->keyManager.storeCaCerts.GetCount());
}

TEST_F(KeyMgrSoftInstallStore, RenewalOfTheSharedKeyReplacesTheSigningCertificate)
{
    std::unique_ptr<MRVctx> ctx = makeCtx(exported("both", "", "store.p12"));
    KeyManager& km = ctx->keyManager;
    ASSERT_EQ(0, km.loadKey(kPin));
    ASSERT_EQ(1, flag(km, KMKeyFile::SHARED_KEY));
    ASSERT_TRUE(ctx->setPIN(1, kPin, 4));
    // This certificate was issued for both.key, so it matches the shared key but differs from the
    // one in the store.
    SignedCertificate renewed(*pemCert("bothRenewed"));
    ASSERT_EQ(0, km.installUserCrt(renewed));
    EXPECT_TRUE(*km.signCert == renewed);
    // The encryption side keeps its old certificate; the renewal moves the signing side alone, so
    // the two pointers now differ.
    EXPECT_TRUE(*km.encCert == *pemCert("both"));
    EXPECT_EQ(1, km.userCerts.GetCount());
    // The serial number noted in the key file must follow the renewal.
    EXPECT_TRUE(km.keyFile.signSerial == renewed.tbsCertificate.serialNumber);
}

TEST_F(KeyMgrSoftInstallStore, EncryptionCertificateNeedsTheDecryptionPin)
{
    std::unique_ptr<MRVctx> ctx = makeCtx(exported("sgn", "", "store.p12"));
    ASSERT_EQ(0, ctx->keyManager.loadKey(kPin));
    ASSERT_TRUE(ctx->setPIN(1, kPin, 4));
    SignedCertificate enc(*pemCert("enc"));
    // The store holds no key for this certificate either, which gave 16 in the test above. The
    // answer 49 shows that the missing decryption PIN is reported ahead of the missing key.
    EXPECT_EQ(49, ctx->keyManager.installUserCrt(enc));
}

// A store written with our own writer from one key bag (in the given form),
// the certificate of `certName` and further bags.
std::string ownStore(const std::string& path, const std::vector<const PrivateKeyInfo*>& keys, const char* certName,
                     const std::vector<std::pair<const ASNobjectId*, const ASNany*>>& extra = {})
{
    // In contrast to libcryptoStore, this takes decoded key structures, so a test can store forms
    // that openssl would not write. The keys go in first, in the order given, then the
    // certificate, which a null name leaves out, and then the further bags. The pointers are
    // borrowed for the call.
    Pfx pfx;
    EXPECT_EQ(1, pfx.init());
    for (const PrivateKeyInfo* key : keys)
        EXPECT_EQ(1, pfx.update(key));
    std::shared_ptr<SignedCertificate> cert;
    if (certName != nullptr) {
        cert = pemCert(certName);
        EXPECT_EQ(1, pfx.update(cert.get()));
    }
    for (const auto& e : extra)
        EXPECT_NE(nullptr, pfx.update(*e.second, *e.first));
    EXPECT_EQ(1, pfx.final(LV_BC_ALGO_TDES, L"1234", "01234567890123456789", 20));
    MemFile der;
    EXPECT_GT(pfx.write(&der), 0);
    suitetest::writeFile(path, suitetest::Bytes(reinterpret_cast<const unsigned char*>(der.pBuf),
                                                reinterpret_cast<const unsigned char*>(der.pBuf) + der.len));
    return path;
}

void pkcs8Of(const std::string& name, PrivateKeyInfo& info)
{
    // This leaves an unencrypted DER copy, name.p8, beside the key in the shared directory; a
    // repeated call overwrites it.
    std::string out;
    EXPECT_TRUE(suitetest::run(material().dir,
                               "openssl pkcs8 -topk8 -nocrypt -in " + name + ".key -outform DER -out " + name + ".p8",
                               out));
    EXPECT_GT(info.readFromVector(suitetest::readFile<Blob>(material().file(name + ".p8")), 0), 0);
}

TEST_F(KeyMgrSoftPairing, KeyBagsOfOtherForms)
{
    PrivateKeyInfo rsa;
    pkcs8Of("both", rsa);
    RSAPrivateKey rsaKey;
    ASSERT_EQ(0, rsa.getRSA(rsaKey));
    PrivateKeyInfo x500;
    // The same RSA key is wrapped again under another algorithm identifier, so it still matches
    // the certificate of "both".
    ASSERT_TRUE(x500.build(OID_RSA, rsaKey, nullptr));
    PrivateKeyInfo dsa;
    pkcs8Of("dsa", dsa);
    DSAPrivateKey dsaKey;
    ASSERT_EQ(0, dsa.getDSA(dsaKey));
    PrivateKeyInfo dsaNoParams;
    ASNinteger x(0);
    x = dsaKey.x;
    // Just the private value is stored. Without the domain parameters the public key cannot be
    // computed from the bag, although the certificate is in the store.
    ASSERT_TRUE(dsaNoParams.build(OID_DSA, x, nullptr));
    PrivateKeyInfo other;
    ASSERT_TRUE(other.build(OID_PKCS7_DATA, x, nullptr));
    PrivateKeyInfo badRsa;
    // The algorithm says RSA while the content is a single integer, so the failure comes from
    // decoding the key and not from the algorithm.
    ASSERT_TRUE(badRsa.build(OID_RSA_ENC, x, nullptr));
    // The first two forms load like the usual ones. The other three leave no key that can be used
    // and end with 19 and no scheme.
    struct Row {
        const char* what;
        const PrivateKeyInfo* key;
        const char* cert;
        int rc;
        int scheme;
    } rows[] = {
        {"RSA under the X.500 identifier", &x500, "both", 0, KS_RSA},
        {"DSA in the RFC 5208 form", &dsa, "dsa", 0, KS_DSA},
        {"DSA without parameters", &dsaNoParams, "dsa", 19, KS_NONE},
        {"another key algorithm", &other, nullptr, 19, KS_NONE},
        {"rsaEncryption holding no RSAPrivateKey", &badRsa, nullptr, 19, KS_NONE},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        std::unique_ptr<MRVctx> ctx = makeCtx(ownStore(dir.file("own.p12"), {r.key}, r.cert));
        EXPECT_EQ(r.rc, ctx->keyManager.loadKey(kPin));
        EXPECT_EQ(r.scheme, ctx->keyManager.signKeyScheme);
    }
}

// The keys of a store are decoded one by one: a key that cannot be decoded is
// passed over wherever it stands, the good keys load and pair, and the load
// says so with a warning of the context. A store of undecodable keys only
// loads nothing.
TEST_F(KeyMgrSoftPairing, UndecodableKeysArePassedOverAndTheGoodOnesKept)
{
    PrivateKeyInfo good;
    pkcs8Of("both", good);
    PrivateKeyInfo dsa;
    pkcs8Of("dsa", dsa);
    DSAPrivateKey dsaKey;
    ASSERT_EQ(0, dsa.getDSA(dsaKey));
    ASNinteger x(0);
    x = dsaKey.x;
    PrivateKeyInfo bad;
    ASSERT_TRUE(bad.build(OID_RSA_ENC, x, nullptr));
    // The bad key stands once after and once before the good one, so stopping at the first failure
    // or losing earlier keys would both show.
    struct Row {
        const char* what;
        std::vector<const PrivateKeyInfo*> keys;
        int rc;
        bool loaded;
        bool warned;
    } rows[] = {
        {"the good key alone", {&good}, 0, true, false},
        {"a good key, then an undecodable one", {&good, &bad}, 0, true, true},
        {"an undecodable key, then a good one", {&bad, &good}, 0, true, true},
        {"undecodable keys only", {&bad, &bad}, 19, false, false},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        std::unique_ptr<MRVctx> ctx = makeCtx(ownStore(dir.file("late.p12"), r.keys, "both"));
        KeyManager& km = ctx->keyManager;
        EXPECT_EQ(r.rc, km.loadKey(kPin));
        EXPECT_EQ(r.loaded, ctx->profileReady);
        EXPECT_EQ(r.loaded, static_cast<bool>(km.signCert));
        EXPECT_EQ(r.loaded ? KS_RSA : KS_NONE, km.signKeyScheme);
        // The certificate is in all four stores, the last one included, yet a refused load must
        // not keep it.
        EXPECT_EQ(r.loaded ? 1 : 0, km.userCerts.GetCount());
        // A key that was passed over must not turn up as one waiting for a certificate.
        EXPECT_EQ(0, km.keysWithoutCerts.GetCount());
        // The warning goes with a load that succeeded in part. When no key decodes, the error code
        // takes its place.
        EXPECT_EQ(r.warned, (ctx->warnings & WARN_SFT_KEY_SKIPPED) != 0);
    }
}

// A copy of the certificate `from` of the material, valid from `startDays` to
// `endDays` days from now and signed again by the material's CA, as `to`.pem.
bool withPeriod(const std::string& from, const std::string& to, long startDays, long endDays)
{
    FILE* fp = std::fopen(material().file(from + ".pem").c_str(), "r");
    X509* x = fp != nullptr ? PEM_read_X509(fp, nullptr, nullptr, nullptr) : nullptr;
    if (fp != nullptr)
        std::fclose(fp);
    fp = std::fopen(material().file("ca.key").c_str(), "r");
    EVP_PKEY* ca = fp != nullptr ? PEM_read_PrivateKey(fp, nullptr, nullptr, nullptr) : nullptr;
    if (fp != nullptr)
        std::fclose(fp);
    // The dates are changed in place, counted in days from now: -20 and -10 give a certificate
    // that ended ten days ago. Signing comes last, because it has to cover the new dates.
    bool ok = x != nullptr && ca != nullptr &&
              X509_time_adj_ex(X509_getm_notBefore(x), static_cast<int>(startDays), 0, nullptr) != nullptr &&
              X509_time_adj_ex(X509_getm_notAfter(x), static_cast<int>(endDays), 0, nullptr) != nullptr &&
              X509_sign(x, ca, EVP_sha256()) > 0;
    // The output is opened after the steps before it have succeeded, so a failure there does not
    // create or empty the file.
    fp = ok ? std::fopen(material().file(to + ".pem").c_str(), "w") : nullptr;
    ok = fp != nullptr && PEM_write_X509(fp, x) == 1;
    if (fp != nullptr)
        std::fclose(fp);
    EVP_PKEY_free(ca);
    X509_free(x);
    return ok;
}

// A store whose certificate is outside its validity period is refused at
// loading, past it and before it with their own codes, and nothing of it is
// kept; option 37, which lets the token search take such certificates, lets
// the store load as well.
TEST_F(KeyMgrSoftPairing, CertificatesOutsideTheirPeriodAreRefusedUnlessAllowed)
{
    PrivateKeyInfo key;
    pkcs8Of("both", key);
    // An expired certificate gives 81 and one not yet valid 83. With the option on, the same
    // periods load with 0.
    struct Row {
        const char* what;
        const char* name;
        long startDays, endDays;
        bool allowed;  // option 37
        int rc;
    } rows[] = {
        {"valid now", "periodNow", -1, 10, false, 0},
        {"expired", "periodOver", -20, -10, false, 81},
        {"not yet valid", "periodAhead", 10, 20, false, 83},
        {"expired, allowed", "periodOver", -20, -10, true, 0},
        {"not yet valid, allowed", "periodAhead", 10, 20, true, 0},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        // The certificate is issued again for each row, so the "allowed" rows overwrite the files
        // of the refused ones with the same period.
        ASSERT_TRUE(withPeriod("both", r.name, r.startDays, r.endDays));
        std::unique_ptr<MRVctx> ctx = makeCtx(ownStore(dir.file(std::string(r.name) + ".p12"), {&key}, r.name));
        if (r.allowed) {
            // The option is set between making the context and loading the key, because the check
            // happens during the load.
            ASSERT_EQ(1, ctx->cfgManager.setIntOpt(37, 1, true));
        }
        KeyManager& km = ctx->keyManager;
        ASSERT_EQ(r.rc, km.loadKey(kPin));
        EXPECT_EQ(r.rc == 0, ctx->profileReady);
        EXPECT_EQ(r.rc == 0 ? KS_RSA : KS_NONE, km.signKeyScheme);
        // A refused store must leave the list of user certificates empty as well.
        EXPECT_EQ(r.rc == 0 ? 1 : 0, km.userCerts.GetCount());
        if (r.rc == 0) {
            ASSERT_TRUE(km.signCert);
            EXPECT_TRUE(*km.signCert == *pemCert(r.name));
        } else {
            EXPECT_FALSE(km.signCert);
            EXPECT_FALSE(km.encCert);
        }
    }
}

TEST_F(KeyMgrSoftSeed, SignedConfigurationRecordTravelsWithTheStore)
{
    // A SignedData over a record, made by openssl.
    std::string out;
    ASSERT_TRUE(suitetest::run(material().dir,
                               "printf 'configuration record' > rec.bin && openssl cms -sign -binary -nodetach -in "
                               "rec.bin -signer both.pem -inkey both.key -outform DER -out rec.p7",
                               out))
        << out;
    const Blob p7 = suitetest::readFile<Blob>(material().file("rec.p7"));
    // d2i_PKCS7 moves the pointer it is given, so it works on this separate one.
    const unsigned char* q = reinterpret_cast<const unsigned char*>(p7.data());
    std::unique_ptr<PKCS7, decltype(&PKCS7_free)> parsed(d2i_PKCS7(nullptr, &q, static_cast<long>(p7.size())),
                                                         PKCS7_free);
    ASSERT_TRUE(parsed);
    unsigned char* inner = nullptr;
    // openssl writes the SignedData inside an outer wrapper that names its type, while the bag
    // holds the SignedData alone, so the inner part is encoded by itself. With a null pointer the
    // library allocates the buffer, which is copied and then released with OPENSSL_free.
    const int innerLength = i2d_PKCS7_SIGNED(parsed->d.sign, &inner);
    ASSERT_GT(innerLength, 0);
    ASNany record(TAG_ANY);
    const Blob innerDer(inner, inner + innerLength);
    OPENSSL_free(inner);
    ASSERT_GT(record.readFromVector(innerDer, 0), 0);

    PrivateKeyInfo key;
    pkcs8Of("both", key);
    // The record is written into the bag just as openssl encoded it, and `innerDer` stays as the
    // reference for the comparison at the end.
    const std::string path = ownStore(dir.file("cfg.p12"), {&key}, "both", {{&OID_MRV_SAFE_BAG_CONFIG, &record}});
    {
        std::unique_ptr<MRVctx> ctx = makeCtx(path);
        KeyManager& km = ctx->keyManager;
        ASSERT_EQ(0, km.loadKey(kPin));
        EXPECT_TRUE(km.keyFlags & KMF_CFG_READ);
        const ASNoctstr& content = km.cfgRecord.encapContentInfo.content.inner;
        EXPECT_EQ("configuration record", std::string(content.getMemory(), static_cast<std::size_t>(
                                                                                content.getContentsLength())));
        ASSERT_EQ(0, km.initRBGFromTheSeed());
        ASSERT_EQ(0, km.saveKey(kPin));
    }
    // Written back as it was read.
    std::unique_ptr<MRVctx> again = makeCtx(path);
    ASSERT_EQ(0, again->keyManager.loadKey(kPin));
    EXPECT_TRUE(again->keyManager.keyFlags & KMF_CFG_READ);
    std::vector<char> back;
    ASSERT_GT(again->keyManager.cfgRecord.writeToVector(back), 0);
    // Equality octet for octet shows that neither loading nor saving changed the signed record.
    EXPECT_EQ(innerDer, back);
    // The switch keeps the record out of the manager.
    SoftBase::Options o;
    o.ignoreSftFile = true;
    std::unique_ptr<MRVctx> ignoring = makeCtx(path, o);
    ASSERT_EQ(0, ignoring->keyManager.loadKey(kPin));
    // The record is still in the file. With the switch on, it is not read at all.
    EXPECT_FALSE(ignoring->keyManager.keyFlags & KMF_CFG_READ);
}

// ---------------------------------------------------------------- key records

class KeyMgrSoftKeyParameters : public SoftBase {};

// The identifiers of the key records equal SHA-1 of the certificate's subject
// public key bits as libcrypto hands them out (the method-1 key identifier).
TEST_F(KeyMgrSoftKeyParameters, IdentifiersPairWithTheCertificates)
{
    for (const char* name : {"both", "pss", "dsa", "ec"}) {
        SCOPED_TRACE(name);
        std::string out;
        ASSERT_TRUE(suitetest::run(material().dir,
                                   std::string("openssl pkcs8 -topk8 -nocrypt -in ") + name + ".key -outform DER -out " +
                                       name + ".p8",
                                   out));
        PrivateKeyInfo info;
        ASSERT_GT(info.readFromVector(suitetest::readFile<Blob>(material().file(std::string(name) + ".p8")), 0), 0);
        KeyParameters k;
        // A record without a key answers null and not an identifier of zeros.
        EXPECT_EQ(nullptr, k.getKeyId());
        if (std::string(name) == "dsa") {
            DSAPrivateKey dsa;
            ASSERT_EQ(0, info.getDSA(dsa));
            ASSERT_TRUE(k.setDSAPrivateKey(dsa));
            EXPECT_EQ(1, k.dsaFlag);
        } else if (std::string(name) == "ec") {
            ECPrivateKey ec;
            ASSERT_EQ(0, info.getECDSA(ec));
            ASSERT_TRUE(k.setECPrivateKey(ec));
            EXPECT_EQ(1, k.ecFlag);
        } else {
            RSAPrivateKey rsa;
            // The reader returns the number of octets it used, so equality with the content length
            // means that the RSA key fills the octet string with nothing left over.
            ASSERT_EQ(info.privateKey.getContentsLength(), rsa.readFromOctStr(&info.privateKey, 0));
            ASSERT_TRUE(k.setRSAPrivateKey(rsa));
            EXPECT_EQ(1, k.rsaFlag);
        }
        FILE* fp = std::fopen(material().file(std::string(name) + ".pem").c_str(), "r");
        ASSERT_NE(nullptr, fp);
        std::unique_ptr<X509, decltype(&X509_free)> x(PEM_read_X509(fp, nullptr, nullptr, nullptr), X509_free);
        std::fclose(fp);
        ASSERT_TRUE(x);
        // These are the octets of the BIT STRING without tag, length and the count of unused bits,
        // which is what the method-1 identifier is computed over.
        const ASN1_BIT_STRING* bits = X509_get0_pubkey_bitstr(x.get());
        unsigned char want[20];
        unsigned int n = 0;
        ASSERT_EQ(1, EVP_Digest(bits->data, static_cast<std::size_t>(bits->length), want, &n, EVP_sha1(), nullptr));
        ASSERT_NE(nullptr, k.getKeyId());
        EXPECT_EQ(0, std::memcmp(want, k.getKeyId(), 20));
        // A length of 0 marks a software key; token keys carry the length of their CKA_ID here.
        EXPECT_EQ(0, k.getPkcs11KeyLen());

        // A copy is equal; the same identifier as a token key is not.
        KeyParameters copy(k);
        EXPECT_TRUE(copy == k);
        KeyParameters token;
        token.setPkcs11KeyIdAndLen(k.getKeyId(), 20);
        // Both records hold the same 20 octets, so the comparison must also look at the kind of
        // key.
        EXPECT_FALSE(token == k);
        EXPECT_EQ(0, std::memcmp(token.getKeyId(), k.getKeyId(), 20));
    }
}

TEST_F(KeyMgrSoftKeyParameters, TokenIdentifiersAndListCopies)
{
    const unsigned char longId[24] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23, 24};
    const unsigned char shortId[2] = {0xAB, 0xCD};
    KeyParameters a, b;
    // The record keeps 20 octets of an identifier. Of these 24 the first 20 are stored, but the
    // length stays 24, so a cut identifier can still be told from a full one.
    a.setPkcs11KeyIdAndLen(longId, 24);
    b.setPkcs11KeyIdAndLen(shortId, 2);
    EXPECT_EQ(24, a.getPkcs11KeyLen());
    EXPECT_EQ(0, std::memcmp(a.getKeyId(), longId, 20));
    // The initialiser sets the remaining 18 octets to zero, which is how a shorter identifier is
    // expected to be filled up.
    const unsigned char padded[20] = {0xAB, 0xCD};
    EXPECT_EQ(0, std::memcmp(b.getKeyId(), padded, 20));
    EXPECT_EQ(2, b.getPkcs11KeyLen());
    EXPECT_FALSE(a == b);

    KeyParametersList from, to;
    from.AddTail(new KeyParameters(a));
    from.AddTail(new KeyParameters(b));
    to.AddTail(new KeyParameters(b));
    to = from;  // appends deep copies
    ASSERT_EQ(3, to.GetCount());
    __ListPosition* p = to.GetHeadPosition();
    // GetNext returns the element at the position and moves the position on. The list reads b, a,
    // b: its own element first, then the two appended ones.
    EXPECT_TRUE(*to.GetNext(p) == b);
    const KeyParameters* first = to.GetNext(p);
    EXPECT_TRUE(*first == a);
    // Equal content at a different address shows that the element was copied, so the two lists
    // share nothing.
    EXPECT_NE(first, from.GetAt(from.GetHeadPosition()));
}

// The protection `openssl pkcs12 -info` reports for a store, by kind of line
// (the MAC, the encrypted safes, the shrouded keys): the weakest cipher (or
// MAC hash), the weakest PRF and the lowest iteration count of the kind.
struct Strength {
    // The starting values lie above any rank or count expected, so the first line read replaces
    // them: min(1048576, 8) is 8.
    int cipher = 1 << 20;
    int prf = 1 << 20;
    long iterations = 1L << 40;
};
struct ReportedProtection {
    bool opened = false;
    std::string text;
    // The key is the text before the colon of a reported line, such as "MAC".
    std::map<std::string, Strength> kinds;
};

int rankOf(const std::string& s, std::initializer_list<std::pair<const char*, int>> table)
{
    // The first hit wins, so the order of a table matters. "TripleDES-CBC" also contains "DES-CBC"
    // and must meet the triple DES entry first, and "40BitRC2" must come before the bare "RC2". A
    // name that matches nothing ranks 0, below the known ones.
    for (const auto& e : table)
        if (s.find(e.first) != std::string::npos)
            return e.second;
    return 0;
}

ReportedProtection reportedProtection(const suitetest::ScratchDir& dir, const std::string& path)
{
    ReportedProtection p;
    p.opened = suitetest::run(dir, "openssl pkcs12 -info -noout -legacy -in '" + path + "' -passin pass:" + kPin + " 2>&1",
                              p.text);
    std::istringstream lines(p.text);
    for (std::string line; std::getline(lines, line);) {
        // A line counts when it has both a colon and an iteration count. "MAC: sha256, Iteration
        // 2048" gives the kind "MAC", rank 3 and 2048 iterations; the other lines of the report
        // are skipped.
        const std::size_t colon = line.find(':');
        const std::size_t it = line.find("Iteration ");
        if (colon == std::string::npos || it == std::string::npos)
            continue;
        const std::string kind = line.substr(0, colon);
        const std::string what = line.substr(colon + 1);
        Strength s;
        if (kind == "MAC") {
            s.cipher = rankOf(what, {{"sha512", 5}, {"sha384", 4}, {"sha256", 3}, {"sha224", 2}, {"sha1", 1}});
            // A MAC line names one hash, which fills both fields so that the later comparison
            // treats all kinds alike.
            s.prf = s.cipher;
        } else {
            s.cipher = rankOf(what, {{"AES-256", 8}, {"AES-192", 7}, {"AES-128", 6}, {"TripleDES", 4},
                                     {"DES-EDE3", 4}, {"128BitRC2", 3}, {"40BitRC2", 1}, {"DES-CBC", 2}, {"RC2", 1}});
            // The schemes outside PBES2 have no selectable PRF and get rank 1, the same as HMAC
            // with SHA-1.
            s.prf = what.find("PBES2") == std::string::npos
                        ? 1
                        : rankOf(what, {{"WithSHA512", 5}, {"WithSHA384", 4}, {"WithSHA256", 3}, {"WithSHA224", 2},
                                        {"WithSHA1", 1}});
        }
        // "Iteration " is 10 characters long, so the number starts at it + 10; atol stops at the
        // first character that is no digit.
        s.iterations = std::atol(line.c_str() + it + 10);
        Strength& k = p.kinds[kind];
        // The minimum is taken for each field on its own, so with several safes or keys the result
        // may combine values from different lines.
        k.cipher = std::min(k.cipher, s.cipher);
        k.prf = std::min(k.prf, s.prf);
        k.iterations = std::min(k.iterations, s.iterations);
    }
    return p;
}

struct FileStamp {
    ino_t inode = 0;
    long long mtimeNs = 0;
};

FileStamp stampOf(const std::string& path)
{
    struct stat st {};
    EXPECT_EQ(0, ::stat(path.c_str(), &st)) << path;
    // The inode reveals a file replaced by renaming, the time one rewritten in place. Seconds and
    // nanoseconds are joined into one number for a single comparison.
    return {st.st_ino, static_cast<long long>(st.st_mtim.tv_sec) * 1000000000LL + st.st_mtim.tv_nsec};
}

class KeyMgrSoftProtection : public SoftBase {};

// A log-in and a signature leave the key file as it is (its bytes, inode and
// time); a write that must happen (here a PIN change) keeps at least the
// file's protection and takes the session's seed along.
TEST_F(KeyMgrSoftProtection, KeyFilesKeepTheirProtectionAndStayUntouchedByALogIn)
{
    PrivateKeyInfo key;
    pkcs8Of("both", key);
    ASNany seed(TAG_ANY);
    seed.build(0x04, "01234567890123456789", 20);
    // The rows differ in cipher, PRF, MAC hash or iteration count, so a writer with one fixed
    // setting below any of them would fail. The last store also brings a seed of its own.
    struct Row {
        const char* what;
        std::function<std::string()> store;
    } rows[] = {
        {"openssl defaults: PBES2, AES-256-CBC, HMAC-SHA-256", [&] { return exported("both", "", "a.p12"); }},
        {"openssl defaults at 4096 iterations", [&] { return exported("both", "-iter 4096", "b.p12"); }},
        {"openssl legacy: triple DES keys, RC2 certificates, SHA-1 MAC",
         [&] { return exported("both", "-legacy", "c.p12"); }},
        {"the system's own older form, with a seed",
         [&] { return ownStore(dir.file("d.p12"), {&key}, "both", {{&OID_MRV_SAFE_BAG_SEED, &seed}}); }},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        const std::string path = r.store();
        const ReportedProtection before = reportedProtection(dir, path);
        ASSERT_TRUE(before.opened) << before.text;
        // The MAC, the encrypted certificates and the shrouded key must all have been recognised.
        // Otherwise the loop further down would compare too little and still pass.
        ASSERT_EQ(3u, before.kinds.size()) << before.text;
        const suitetest::Bytes original = suitetest::readFile<suitetest::Bytes>(path);
        const FileStamp stamp = stampOf(path);

        std::unique_ptr<MRVctx> ctx = makeCtx(path);
        KeyManager& km = ctx->keyManager;
        // The PIN is stored beforehand because initProfile is not given one.
        ASSERT_TRUE(ctx->setPIN(1, kPin, 4));
        ASSERT_EQ(0, km.initProfile(false));
        // Any 32 octets will do as a SHA-256 digest here, since the signature is made over a
        // digest supplied by the caller.
        const unsigned char digest[32] = {1, 2, 3, 4, 5, 6, 7, 8};
        unsigned char sig[512];
        int sigLen = sizeof sig;
        MsgCtx msg;
        ASSERT_EQ(0, km.createMsgSignature(&msg, digest, sizeof digest, sig, sigLen, LV_HASH_DHF_ALGO_SHA256, nullptr));
        // A signature of a 2048-bit RSA key has 256 octets; the 512 passed in was the size of the
        // buffer.
        EXPECT_EQ(256, sigLen);
        EXPECT_EQ(original, suitetest::readFile<suitetest::Bytes>(path));
        const FileStamp now = stampOf(path);
        EXPECT_EQ(stamp.inode, now.inode);
        EXPECT_EQ(stamp.mtimeNs, now.mtimeNs);

        // Old and new PIN are the same, so the change is a plain rewrite and reportedProtection
        // can open the result with its fixed PIN.
        ASSERT_EQ(0, km.changePin(kPin, kPin));
        const ReportedProtection after = reportedProtection(dir, path);
        ASSERT_TRUE(after.opened) << after.text;
        for (const auto& k : before.kinds) {
            SCOPED_TRACE(k.first + "\nbefore:\n" + before.text + "after:\n" + after.text);
            const auto found = after.kinds.find(k.first);
            ASSERT_NE(found, after.kinds.end());
            // Stronger values are accepted, weaker ones are not: a legacy certificate safe may
            // rise from RC2 to AES-256, while 4096 iterations must not fall to 2048.
            EXPECT_GE(found->second.cipher, k.second.cipher);
            EXPECT_GE(found->second.prf, k.second.prf);
            EXPECT_GE(found->second.iterations, k.second.iterations);
            // The older PKCS#12 schemes give way to AES-256 under PBES2.
            if (k.first != "MAC") {
                EXPECT_GE(found->second.cipher, 8);
            }
        }
        // The written store opens here too, with the seed of the session.
        std::unique_ptr<MRVctx> again = makeCtx(path);
        ASSERT_EQ(0, again->keyManager.loadKey(kPin));
        EXPECT_NE(0u, again->keyManager.keyFlags & KMF_SEED_HELD);
        EXPECT_EQ(0, std::memcmp(again->seed, ctx->seed, 20));
        // This matters for the row whose store came with that seed: the file must now hold the
        // seed of the session and not the one it was loaded with.
        EXPECT_NE(0, std::memcmp(again->seed, "01234567890123456789", 20));
    }
}

}  // namespace
