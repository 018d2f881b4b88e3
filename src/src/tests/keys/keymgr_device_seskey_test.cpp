// Session keys for recipients and for the user: RSA key transport checked
// both ways with the openssl command line, the raw RSA decryption over the
// published PKCS#1 decryption vectors, ephemeral-static EC agreement checked
// both ways with python3-cryptography (X9.63 KDF, AES key unwrap) on P-256
// and P-384, the X9.63 derivation over the published X9.63 vectors, the token
// paths on SoftHSM, and keys fetched from the key archive.
#include <dlfcn.h>
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "MemFile.h"
#include "asnoids.h"
#include "src/src/keys/keymgr.h"
#include "src/src/tests/keys/keymgr_token_support.h"
#include "keytrans.h"
#include "subpubki.h"
#include "suite_cli.h"
#include "suite_need.h"

namespace {

using suitetest::Bytes;

std::string hexOf(const unsigned char* p, std::size_t n)
{
    static const char* d = "0123456789abcdef";
    std::string s;
    for (std::size_t i = 0; i < n; ++i) {
        s += d[p[i] >> 4];
        s += d[p[i] & 15];
    }
    return s;
}
std::string hexOf(const Bytes& b) { return hexOf(b.data(), b.size()); }

Bytes unhex(const std::string& h)
{
    Bytes out;
    for (std::size_t i = 0; i + 1 < h.size(); i += 2)
        out.push_back(static_cast<std::uint8_t>(std::stoi(h.substr(i, 2), nullptr, 16)));
    return out;
}

std::string trimEnd(std::string s)
{
    while (!s.empty() && (s.back() == '\n' || s.back() == '\r' || s.back() == ' '))
        s.pop_back();
    return s;
}

// The other side of EC agreement, in python3-cryptography.
//   open PRIVPEM HASH SHAREDINFO POINT WRAPPED  -> the unwrapped key
//   wrap PUBPEM HASH SHAREDINFO CEK             -> ephemeral point, wrapped key
//   secret PRIVPEM HASH SHAREDINFO PEERPUBPEM   -> 32 octets of X9.63 over Z
const char* const kEcPeer = R"PY(
import sys
from cryptography.hazmat.primitives import hashes, serialization
from cryptography.hazmat.primitives.asymmetric import ec
from cryptography.hazmat.primitives.kdf.x963kdf import X963KDF
from cryptography.hazmat.primitives.keywrap import aes_key_wrap, aes_key_unwrap
H = {'sha256': hashes.SHA256(), 'sha384': hashes.SHA384()}
op, pem, h, si = sys.argv[1], open(sys.argv[2], 'rb').read(), H[sys.argv[3]], bytes.fromhex(sys.argv[4])
def kek(z):
    return X963KDF(algorithm=h, length=32, sharedinfo=si).derive(z)
if op == 'secret':
    priv = serialization.load_pem_private_key(pem, None)
    print(kek(priv.exchange(ec.ECDH(), serialization.load_pem_public_key(open(sys.argv[5], 'rb').read()))).hex())
elif op == 'open':
    priv = serialization.load_pem_private_key(pem, None)
    peer = ec.EllipticCurvePublicKey.from_encoded_point(priv.curve, bytes.fromhex(sys.argv[5]))
    print(aes_key_unwrap(kek(priv.exchange(ec.ECDH(), peer)), bytes.fromhex(sys.argv[6])).hex())
else:
    pub = serialization.load_pem_public_key(pem)
    eph = ec.generate_private_key(pub.curve)
    point = eph.public_key().public_bytes(serialization.Encoding.X962, serialization.PublicFormat.UncompressedPoint)
    print(point.hex(), aes_key_wrap(kek(eph.exchange(ec.ECDH(), pub)), bytes.fromhex(sys.argv[5])).hex())
)PY";

std::shared_ptr<SignedCertificate> readCert(const std::string& path)
{
    const std::vector<char> der = suitetest::readFile<std::vector<char>>(path);
    auto c = std::make_shared<SignedCertificate>();
    if (der.empty() || c->readFromVector(der, 0) != static_cast<long>(der.size()))
        return nullptr;
    return c;
}

// The DER of an ECC-CMS-SharedInfo.
std::string sharedInfoHex(const SharedInfo& si)
{
    MemFile m;
    EXPECT_GT(si.write(&m), 0);
    return hexOf(reinterpret_cast<const unsigned char*>(m.pBuf), static_cast<std::size_t>(m.len));
}

// Keys and certificates made once by the command line: RSA 2048, EC P-256
// and P-384 users (PEM and PKCS#8 DER keys, self-signed DER certificates),
// and the EC peer script.
class KeyMgrDeviceSeskey : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        dir_ = new suitetest::ScratchDir;
        suitetest::writeFile(dir_->file("ecpeer.py"), std::string(kEcPeer));
        const std::string mk[] = {
            "openssl genpkey -algorithm RSA -pkeyopt rsa_keygen_bits:2048 -out rsa.pem",
            "openssl genpkey -algorithm EC -pkeyopt ec_paramgen_curve:P-256 -out p256.pem",
            "openssl genpkey -algorithm EC -pkeyopt ec_paramgen_curve:P-384 -out p384.pem",
        };
        for (const std::string& c : mk) {
            std::string out;
            ASSERT_TRUE(suitetest::run(*dir_, c, out)) << c << "\n" << out;
        }
        for (const char* k : {"rsa", "p256", "p384"}) {
            const std::string n = k;
            const std::string c = "openssl pkcs8 -topk8 -nocrypt -in " + n + ".pem -outform DER -out " + n +
                                  ".p8 && openssl pkey -in " + n + ".pem -pubout -out " + n +
                                  ".pub && openssl req -x509 -new -key " + n + ".pem -subj /CN=" + n +
                                  " -days 30 -outform DER -out " + n + ".crt";
            std::string out;
            ASSERT_TRUE(suitetest::run(*dir_, c, out)) << c << "\n" << out;
        }
    }
    static void TearDownTestSuite()
    {
        delete dir_;
        dir_ = nullptr;
    }

    // A software manager holding the user's key and certificate `name`.
    std::unique_ptr<KeyManager> userManager(const std::string& name)
    {
        std::unique_ptr<KeyManager> km(new KeyManager);
        const Bytes der = suitetest::readFile(dir_->file(name + ".p8"));
        EXPECT_EQ(EKM_OK, km->loadSoftwareKey(der.data(), der.size()));
        km->signCert = km->encCert = readCert(dir_->file(name + ".crt"));
        EXPECT_TRUE(km->encCert != nullptr);
        return km;
    }

    static std::string run(const std::string& command)
    {
        std::string out;
        EXPECT_TRUE(suitetest::run(*dir_, command, out)) << command << "\n" << out;
        return trimEnd(out);
    }

    static inline suitetest::ScratchDir* dir_ = nullptr;
};

// ---------------------------------------------------------------------------
// RSA key transport

TEST_F(KeyMgrDeviceSeskey, RsaTransportOpensWithOpensslAndTheReverse)
{
    std::unique_ptr<KeyManager> km = userManager("rsa");
    for (const ASNobjectId* algo : {&OID_AES128_CBC, &OID_AES256_CBC, &OID_DES_EDE3_CBC}) {
        // Ours to openssl.
        MsgCtx enc;
        enc.processMode = MSG_ENCRYPT;
        ASSERT_EQ(EKM_OK, km->generateSesKey(&enc, *algo));
        enc.typeOfKey = 0;
        ASSERT_TRUE(km->encCert->tbsCertificate.subjectPublicKeyInfo.getRSA(enc.rsaKey, nullptr));
        SessionKeyData kd;
        unsigned char iv[32] = {};
        ASSERT_EQ(EKM_OK, km->encryptSesKey(&enc, iv, 32, false, kd));
        EXPECT_EQ(256u, kd.encryptedKey.size());
        EXPECT_EQ(0, std::memcmp(iv, enc.iv, 32));
        suitetest::writeFile(dir_->file("ek.bin"), Bytes(kd.encryptedKey.begin(), kd.encryptedKey.end()));
        run("openssl pkeyutl -decrypt -inkey rsa.pem -pkeyopt rsa_padding_mode:pkcs1 -in ek.bin -out ck.bin");
        EXPECT_EQ(hexOf(enc.sesKey, static_cast<std::size_t>(enc.sesKeyLen)),
                  hexOf(suitetest::readFile(dir_->file("ck.bin"))));

        // Openssl's to us.
        const int len = enc.sesKeyLen;
        run("openssl rand -out k.bin " + std::to_string(len) +
            " && openssl pkeyutl -encrypt -pubin -inkey rsa.pub -pkeyopt rsa_padding_mode:pkcs1 -in k.bin -out e.bin");
        const Bytes key = suitetest::readFile(dir_->file("k.bin"));
        const Bytes e = suitetest::readFile(dir_->file("e.bin"));
        MsgCtx dec;
        SessionKeyData in;
        in.encryptedKey.assign(e.begin(), e.end());
        in.contentAlgorithm = *algo;
        const TBSCertificate& tbs = km->encCert->tbsCertificate;
        ASSERT_TRUE(km->canDecrypt(tbs.serialNumber, tbs.issuer, false));
        ASSERT_EQ(EKM_OK, km->decryptSesKey(tbs.issuer, tbs.serialNumber, &dec, in));
        EXPECT_EQ(1, dec.sesKeyReady);
        EXPECT_TRUE(dec.bcAlgo == *algo);
        EXPECT_EQ(hexOf(key), hexOf(dec.sesKey, static_cast<std::size_t>(dec.sesKeyLen)));
    }
}

// A padding or length that is wrong leaves a stand-in key of the cipher's
// length and the same result code as a good one: nothing tells them apart,
// not even opening the same message twice (the stand-in is the same each
// time, where a new random key would give a new outcome).
TEST_F(KeyMgrDeviceSeskey, RsaTransportFailureGoesOnWithAStandInKey)
{
    std::unique_ptr<KeyManager> km = userManager("rsa");
    const TBSCertificate& tbs = km->encCert->tbsCertificate;
    run("openssl rand -out k16.bin 16 && openssl pkeyutl -encrypt -pubin -inkey rsa.pub -in k16.bin -out e16.bin && "
        "openssl rand -out k33.bin 33 && openssl pkeyutl -encrypt -pubin -inkey rsa.pub -in k33.bin -out e33.bin && "
        "openssl rand -out k256.bin 256 && openssl pkeyutl -encrypt -pubin -inkey rsa.pub -pkeyopt "
        "rsa_padding_mode:none -in k256.bin -out enone.bin 2>/dev/null || "
        "{ printf '\\000' > z && head -c 255 k256.bin >> z && openssl pkeyutl -encrypt -pubin -inkey rsa.pub "
        "-pkeyopt rsa_padding_mode:none -in z -out enone.bin; }");
    struct Case {
        const char* what;
        const char* file;
        const char* plain;
    } cases[] = {
        {"a 16-octet key for AES-256", "e16.bin", "k16.bin"},
        {"a 33-octet key for AES-256", "e33.bin", "k33.bin"},
        {"no padding at all", "enone.bin", "k256.bin"},
    };
    std::set<std::string> standIns;
    for (const Case& c : cases) {
        std::set<std::string> keys;
        for (int round = 0; round < 2; ++round) {
            const Bytes e = suitetest::readFile(dir_->file(c.file));
            ASSERT_FALSE(e.empty()) << c.what;
            MsgCtx dec;
            SessionKeyData in;
            in.encryptedKey.assign(e.begin(), e.end());
            in.contentAlgorithm = OID_AES256_CBC;
            ASSERT_EQ(EKM_OK, km->decryptSesKey(tbs.issuer, tbs.serialNumber, &dec, in)) << c.what;
            EXPECT_EQ(32, dec.sesKeyLen) << c.what;
            keys.insert(hexOf(dec.sesKey, 32));
        }
        // The same for the same message, and never the transported octets.
        ASSERT_EQ(1u, keys.size()) << c.what;
        const Bytes plain = suitetest::readFile(dir_->file(c.plain));
        EXPECT_EQ(std::string::npos, hexOf(plain).find(keys.begin()->substr(0, 32))) << c.what;
        EXPECT_NE(std::string(64, '0'), *keys.begin()) << c.what;
        standIns.insert(*keys.begin());
    }
    // Another message, another stand-in.
    EXPECT_EQ(3u, standIns.size());
    // A ciphertext longer than the modulus is refused openly: its length is public.
    MsgCtx dec;
    SessionKeyData longer;
    longer.encryptedKey.assign(257, 1);
    longer.contentAlgorithm = OID_AES256_CBC;
    EXPECT_EQ(EKM_BAD_SES_KEY, km->decryptSesKey(tbs.issuer, tbs.serialNumber, &dec, longer));
    EXPECT_EQ(0, dec.sesKeyReady);
}

TEST_F(KeyMgrDeviceSeskey, DeviceKeyOrderOfTripleDes)
{
    std::unique_ptr<KeyManager> km = userManager("rsa");
    const TBSCertificate& tbs = km->encCert->tbsCertificate;
    // K1 K2 K3 handed to the device's order becomes K3 K2 K1 ...
    MsgCtx enc;
    enc.processMode = MSG_ENCRYPT;
    ASSERT_EQ(EKM_OK, km->generateSesKey(&enc, OID_DES_EDE3_CBC));
    enc.typeOfKey = 0;
    ASSERT_TRUE(tbs.subjectPublicKeyInfo.getRSA(enc.rsaKey, nullptr));
    SessionKeyData kd;
    ASSERT_EQ(EKM_OK, km->encryptSesKey(&enc, nullptr, 0, true, kd));
    suitetest::writeFile(dir_->file("ek.bin"), Bytes(kd.encryptedKey.begin(), kd.encryptedKey.end()));
    run("openssl pkeyutl -decrypt -inkey rsa.pem -in ek.bin -out ck.bin");
    const Bytes got = suitetest::readFile(dir_->file("ck.bin"));
    ASSERT_EQ(24u, got.size());
    const std::string k = hexOf(enc.sesKey, 24);
    EXPECT_EQ(k.substr(32, 16) + k.substr(16, 16) + k.substr(0, 16), hexOf(got));
    // ... and comes back in the software order under the device's identifier.
    SessionKeyData in;
    in.encryptedKey = kd.encryptedKey;
    in.contentAlgorithm = OID_DES_EDE3_CBC_VORTA;
    MsgCtx dec;
    ASSERT_EQ(EKM_OK, km->decryptSesKey(tbs.issuer, tbs.serialNumber, &dec, in));
    EXPECT_EQ(k, hexOf(dec.sesKey, 24));
    EXPECT_TRUE(dec.bcAlgo == OID_DES_EDE3_CBC_VORTA);
}

TEST_F(KeyMgrDeviceSeskey, EncryptionRefusals)
{
    std::unique_ptr<KeyManager> km = userManager("rsa");
    SessionKeyData kd;
    EXPECT_EQ(EKM_BAD_ARGS, km->encryptSesKey(nullptr, nullptr, 0, false, kd));
    MsgCtx ctx;
    EXPECT_EQ(EKM_NO_KEY, km->encryptSesKey(&ctx, nullptr, 0, false, kd));
    ctx.processMode = MSG_ENCRYPT;
    ASSERT_EQ(EKM_OK, km->generateSesKey(&ctx, OID_AES256_CBC));
    ctx.typeOfKey = 1;
    EXPECT_EQ(EKM_EC_KEY_UNUSABLE, km->encryptSesKey(&ctx, nullptr, 0, false, kd)) << "no shared info";
    std::shared_ptr<SharedInfo> si = KeyManager::generateKeyEncSharedInfo(OID_AES256_CBC, LV_HASH_DHF_ALGO_SHA256);
    kd.sharedInfo = si.get();
    EXPECT_EQ(EKM_BAD_ARGS, km->encryptSesKey(&ctx, nullptr, 0, false, kd)) << "no derivation hash";
    ctx.typeOfKey = 7;
    EXPECT_EQ(EKM_KEY_KIND, km->encryptSesKey(&ctx, nullptr, 0, false, kd));
    km->deviceType = KDEV_TOLVO;
    EXPECT_EQ(EKM_NO_DEVICE_OP, km->encryptSesKey(&ctx, nullptr, 0, false, kd));
    EXPECT_TRUE(kd.encryptedKey.empty());
}

// ---------------------------------------------------------------------------
// Raw RSA decryption over the published vectors

const char* const kPkcs1Converter = R"PY(
import json, sys
d = json.load(open(sys.argv[1]))
for g in d['testGroups']:
    for t in g['tests']:
        print(t['tcId'], t['result'], g['privateKeyPkcs8'], t['ct'] or '-', t['msg'] or '-')
)PY";

TEST_F(KeyMgrDeviceSeskey, RawRsaDecryptionOpensNoInvalidCase)
{
    const char* env = std::getenv("WYCHEPROOF_DIR");
    const std::string path = std::string(env != nullptr ? env : std::string(SUITE_SOURCE_DIR) +
                                                                    "/../shared/testvectors/wycheproof") +
                             "/rsa_pkcs1_2048_test.json";
    // Part of the project's published vector set, not of a package.
    ASSERT_TRUE(suitetest::havePath(path)) << path << " is missing from the vector set";
    SUITE_NEED_PROGRAM("/usr/bin/python3", "python3");
    suitetest::writeFile(dir_->file("pkcs1.py"), std::string(kPkcs1Converter));
    run("/usr/bin/python3 pkcs1.py '" + path + "' > pkcs1.txt");
    std::istringstream in(suitetest::readFile<std::string>(dir_->file("pkcs1.txt")));
    int tcId = 0, valid = 0, invalid = 0;
    std::string result, p8, ct, msg, lastP8;
    std::unique_ptr<KeyManager> km;
    while (in >> tcId >> result >> p8 >> ct >> msg) {
        if (p8 != lastP8) {
            km.reset(new KeyManager);
            const Bytes der = unhex(p8);
            ASSERT_EQ(EKM_OK, km->loadSoftwareKey(der.data(), der.size()));
            lastP8 = p8;
        }
        const Bytes c = ct == "-" ? Bytes() : unhex(ct);
        unsigned char out[256] = {};
        int outLen = sizeof out;
        const int rc = c.empty() ? km->decryptRSARaw(reinterpret_cast<const unsigned char*>(""), 0, out, outLen)
                                 : km->decryptRSARaw(c.data(), static_cast<int>(c.size()), out, outLen);
        if (result == "valid") {
            ++valid;
            const std::string want = msg == "-" ? std::string() : msg;
            // An empty message cannot be a session key and is refused.
            if (want.empty())
                EXPECT_NE(EKM_OK, rc) << "tcId " << tcId;
            else {
                EXPECT_EQ(EKM_OK, rc) << "tcId " << tcId;
                if (rc == EKM_OK) {
                    EXPECT_EQ(want, hexOf(out, static_cast<std::size_t>(outLen))) << "tcId " << tcId;
                }
            }
        } else if (result == "invalid") {
            ++invalid;
            EXPECT_NE(EKM_OK, rc) << "tcId " << tcId;
        }
    }
    EXPECT_GT(valid, 0);
    EXPECT_GT(invalid, 0);
}

// ---------------------------------------------------------------------------
// EC agreement

TEST(KeyMgrDeviceSeskeySharedInfo, WrapAlgorithmAndItsLengthByContentCipher)
{
    struct Row {
        const ASNobjectId* content;
        const char* der;
    } rows[] = {
        {&OID_AES128_CBC, "3017300d06096086480165030401050500a206040400000080"},
        {&OID_AES192_CBC, "3017300d06096086480165030401190500a2060404000000c0"},
        {&OID_AES256_CBC, "3017300d060960864801650304012d0500a206040400000100"},
        {&OID_DES_EDE3_CBC, "3017300d060960864801650304012d0500a206040400000100"},
    };
    for (const Row& r : rows) {
        std::shared_ptr<SharedInfo> si = KeyManager::generateKeyEncSharedInfo(*r.content, LV_HASH_DHF_ALGO_SHA256);
        ASSERT_TRUE(si != nullptr);
        EXPECT_EQ(r.der, sharedInfoHex(*si));
    }
}

struct EcCurve {
    const char* name;
    const char* hash;
    LvHashAlgo kdfHash;
};

void PrintTo(const EcCurve& c, std::ostream* os) { *os << c.name; }

class KeyMgrDeviceSeskeyEc : public KeyMgrDeviceSeskey, public ::testing::WithParamInterface<EcCurve> {};

// The recipient's public key and curve as the engine hands them over.
void recipientInto(const SignedCertificate& cert, MsgCtx& ctx, SessionKeyData& kd)
{
    ECDomainParameters params;
    ASSERT_TRUE(cert.tbsCertificate.subjectPublicKeyInfo.getEC(ctx.ecKey, &params));
    ASSERT_TRUE(ctx.ecKey.setKeyDomain(params));
    ASSERT_EQ(2, params.getType());
    kd.curveOid = params.namedCurve;
    ctx.typeOfKey = 1;
}


TEST_P(KeyMgrDeviceSeskeyEc, OurEphemeralPointAndWrappedKeyOpenWithPython)
{
    const EcCurve& curve = GetParam();
    std::unique_ptr<KeyManager> sender = userManager("rsa");  // the sender's own key plays no part
    std::shared_ptr<SignedCertificate> recipient = readCert(dir_->file(std::string(curve.name) + ".crt"));
    ASSERT_TRUE(recipient != nullptr);
    std::shared_ptr<SharedInfo> si = KeyManager::generateKeyEncSharedInfo(OID_AES256_CBC, curve.kdfHash);
    std::set<std::string> points;
    for (int message = 0; message < 2; ++message) {
        MsgCtx ctx;
        ctx.processMode = MSG_ENCRYPT;
        ASSERT_EQ(EKM_OK, sender->generateSesKey(&ctx, OID_AES256_CBC));
        SessionKeyData kd;
        recipientInto(*recipient, ctx, kd);
        kd.sharedInfo = si.get();
        kd.kdfHash = curve.kdfHash;
        kd.kdfVariant = LV_MGF_ALGO_KDF2;
        ASSERT_EQ(EKM_OK, sender->encryptSesKey(&ctx, nullptr, 0, false, kd));
        ASSERT_EQ(40u, kd.encryptedKey.size());
        ASSERT_FALSE(kd.ephemeralPoint.empty());
        EXPECT_EQ(0x04, kd.ephemeralPoint[0]);
        EXPECT_FALSE(kd.ephemeralKey.empty());
        points.insert(hexOf(kd.ephemeralPoint));
        const std::string opened = run(std::string("/usr/bin/python3 ecpeer.py open ") + curve.name + ".pem " +
                                       curve.hash + " " + sharedInfoHex(*si) + " " + hexOf(kd.ephemeralPoint) +
                                       " " + hexOf(Bytes(kd.encryptedKey.begin(), kd.encryptedKey.end())));
        EXPECT_EQ(hexOf(ctx.sesKey, 32), opened);
    }
    // A fresh ephemeral key for every message.
    EXPECT_EQ(2u, points.size());
}

TEST_P(KeyMgrDeviceSeskeyEc, PythonsWrappedKeyOpensWithTheUserKey)
{
    const EcCurve& curve = GetParam();
    std::unique_ptr<KeyManager> km = userManager(curve.name);
    std::shared_ptr<SharedInfo> si = KeyManager::generateKeyEncSharedInfo(OID_AES256_CBC, curve.kdfHash);
    const std::string cek = run("openssl rand -hex 32");
    std::istringstream reply(run(std::string("/usr/bin/python3 ecpeer.py wrap ") + curve.name + ".pub " +
                                 curve.hash + " " + sharedInfoHex(*si) + " " + cek));
    std::string point, wrapped;
    reply >> point >> wrapped;
    ASSERT_EQ(80u, wrapped.size());

    auto attempt = [&](const std::string& originator, const std::string& wrappedHex, MsgCtx& ctx) {
        const Bytes p = unhex(originator);
        ASNoctstr octets;
        EXPECT_EQ(1, octets.build(reinterpret_cast<const char*>(p.data()), static_cast<unsigned long>(p.size())));
        ECDomainParameters params;
        ECPublicKey own;
        EXPECT_TRUE(km->encCert->tbsCertificate.subjectPublicKeyInfo.getEC(own, &params));
        km->originatorEcKey = std::make_shared<ECPublicKey>();
        EXPECT_TRUE(km->originatorEcKey->buildEC(octets, &params));
        SessionKeyData kd;
        const Bytes w = unhex(wrappedHex);
        kd.encryptedKey.assign(w.begin(), w.end());
        kd.contentAlgorithm = OID_AES256_CBC;
        kd.sharedInfo = si.get();
        kd.kdfHash = curve.kdfHash;
        ctx.typeOfKey = 1;
        const TBSCertificate& tbs = km->encCert->tbsCertificate;
        return km->decryptSesKey(tbs.issuer, tbs.serialNumber, &ctx, kd);
    };
    MsgCtx ctx;
    ASSERT_EQ(EKM_OK, attempt(point, wrapped, ctx));
    EXPECT_EQ(cek, hexOf(ctx.sesKey, static_cast<std::size_t>(ctx.sesKeyLen)));
    EXPECT_TRUE(ctx.bcAlgo == OID_AES256_CBC);

    // A changed wrapped key fails its integrity check; nothing is installed.
    std::string bad = wrapped;
    bad[10] = bad[10] == '0' ? '1' : '0';
    MsgCtx tampered;
    EXPECT_EQ(EKM_BAD_SES_KEY, attempt(point, bad, tampered));
    EXPECT_EQ(0, tampered.sesKeyReady);
    // An originator point off the curve is refused before any derivation.
    std::string off = point;
    off[off.size() - 1] = off[off.size() - 1] == '0' ? '1' : '0';
    MsgCtx offCurve;
    EXPECT_EQ(EKM_EC_KEY_UNUSABLE, attempt(off, wrapped, offCurve));
    EXPECT_EQ(0, offCurve.sesKeyReady);
}

INSTANTIATE_TEST_SUITE_P(, KeyMgrDeviceSeskeyEc,
                         ::testing::Values(EcCurve{"p256", "sha256", LV_HASH_DHF_ALGO_SHA256},
                                           EcCurve{"p384", "sha384", LV_HASH_DHF_ALGO_SHA384}),
                         [](const ::testing::TestParamInfo<EcCurve>& i) { return std::string(i.param.name); });

// The interface's secret with a peer's SubjectPublicKeyInfo: X9.63 with
// SHA-256 over Z and no other information.
TEST_F(KeyMgrDeviceSeskey, SecretForAPeerKeyMatchesPython)
{
    std::unique_ptr<KeyManager> km = userManager("p256");
    run("openssl genpkey -algorithm EC -pkeyopt ec_paramgen_curve:P-256 -out peer2.pem && openssl pkey -in peer2.pem "
        "-pubout -out peer2.pub && openssl pkey -pubin -in peer2.pub -outform DER -out peer2.der && openssl pkey "
        "-pubin -in p384.pub -outform DER -out p384pub.der");
    const Bytes peer = suitetest::readFile(dir_->file("peer2.der"));
    unsigned char out[64];
    int outLen = sizeof out;
    ASSERT_EQ(EKM_OK, km->generateSecretECIES(peer.data(), static_cast<int>(peer.size()), 256, out, outLen));
    ASSERT_EQ(32, outLen);
    EXPECT_EQ(run("/usr/bin/python3 ecpeer.py secret p256.pem sha256 '' peer2.pub"), hexOf(out, 32));

    // A peer on another curve produces nothing.
    const Bytes other = suitetest::readFile(dir_->file("p384pub.der"));
    unsigned char none[64] = {};
    int noneLen = sizeof none;
    EXPECT_NE(EKM_OK, km->generateSecretECIES(other.data(), static_cast<int>(other.size()), 256, none, noneLen));
    EXPECT_EQ(static_cast<int>(sizeof none), noneLen);
    EXPECT_EQ(std::string(128, '0'), hexOf(none, sizeof none));
    // Garbage for the peer key, and an encryption certificate with an RSA key.
    EXPECT_EQ(EKM_BAD_ARGS, km->generateSecretECIES(out, 16, 256, none, noneLen));
    km->encCert = readCert(dir_->file("rsa.crt"));
    EXPECT_EQ(EKM_BAD_ALGO, km->generateSecretECIES(peer.data(), static_cast<int>(peer.size()), 256, none, noneLen));
}

// ---------------------------------------------------------------------------
// The X9.63 derivation over the published vectors

TEST(KeyMgrDeviceSeskeyKdf, X963AgainstPublishedVectors)
{
    const char* path = "/usr/lib/python3/dist-packages/cryptography_vectors/KDF/ansx963_2001.txt";
    SUITE_NEED_PATH(path, "python3-cryptography-vectors");
    std::ifstream in(path);
    ASSERT_TRUE(in) << path;
    LvHashAlgo hash = LV_HASH_DHF_ALGO_SHA1;
    std::string line, z, shared;
    int checked = 0;
    auto value = [](const std::string& l) { return trimEnd(l.substr(l.find('=') + 1).erase(0, 1)); };
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (line.rfind("[SHA-", 0) == 0) {
            const std::string n = line.substr(5, line.size() - 6);
            hash = n == "1" ? LV_HASH_DHF_ALGO_SHA1
                 : n == "224" ? LV_HASH_DHF_ALGO_SHA224
                 : n == "256" ? LV_HASH_DHF_ALGO_SHA256
                 : n == "384" ? LV_HASH_DHF_ALGO_SHA384
                              : LV_HASH_DHF_ALGO_SHA512;
        } else if (line.rfind("Z = ", 0) == 0) {
            z = value(line);
        } else if (line.rfind("SharedInfo =", 0) == 0) {
            shared = line.size() > 13 ? value(line) : std::string();
        } else if (line.rfind("key_data = ", 0) == 0) {
            const Bytes want = unhex(value(line));
            const Bytes zz = unhex(z), si = unhex(shared);
            Bytes got(want.size());
            ASSERT_TRUE(KeyManager::deriveKek(LV_MGF_ALGO_KDF2, hash, zz.data(), static_cast<unsigned>(zz.size()),
                                              si.empty() ? nullptr : si.data(), static_cast<unsigned>(si.size()),
                                              got.data(), static_cast<unsigned>(got.size())));
            EXPECT_EQ(hexOf(want), hexOf(got)) << "Z " << z;
            ++checked;
        }
    }
    EXPECT_GT(checked, 0);
}

// ---------------------------------------------------------------------------
// Keys from the key archive

// An RSA private key of a PEM file, through its PKCS#1 DER.
bool readRsaKey(suitetest::ScratchDir& d, const std::string& pem, RSAPrivateKey& key)
{
    std::string out;
    if (!suitetest::run(d, "openssl rsa -traditional -in " + pem + " -outform DER -out rsa1.der 2>/dev/null", out))
        return false;
    const Bytes der = suitetest::readFile(d.file("rsa1.der"));
    MemFile in(reinterpret_cast<char*>(const_cast<std::uint8_t*>(der.data())), static_cast<long>(der.size()), 0, 0);
    return !der.empty() && key.read(&in, static_cast<long>(der.size()), 0) == static_cast<long>(der.size());
}

TEST_F(KeyMgrDeviceSeskey, ArchivedKeyIsFoundAndUsedAFailedQueryChangesNothing)
{
    // The user holds an EC key; the entry is addressed to an RSA certificate
    // whose key only the archive has.
    std::unique_ptr<KeyManager> km = userManager("p256");
    std::shared_ptr<SignedCertificate> archived = readCert(dir_->file("rsa.crt"));
    ASSERT_TRUE(archived != nullptr);
    const TBSCertificate& tbs = archived->tbsCertificate;
    int queries = 0;
    int answer = 27;
    std::shared_ptr<SignedCertificate> handedOut = archived;
    km->archivedKeySource = [&](const DistinguishedName& issuer, const ASNinteger&, RSAPrivateKey& key,
                                SignedCertificate& cert) {
        ++queries;
        EXPECT_TRUE(issuer == tbs.issuer);
        if (answer != 0)
            return answer;
        cert = *handedOut;
        return readRsaKey(*dir_, "rsa.pem", key) ? 0 : 28;
    };

    EXPECT_FALSE(km->canDecrypt(tbs.serialNumber, tbs.issuer, false));
    EXPECT_EQ(0, queries) << "without the archive switch nothing is asked";
    EXPECT_FALSE(km->canDecrypt(tbs.serialNumber, tbs.issuer, true));
    EXPECT_EQ(1, queries);
    EXPECT_TRUE(km->tmpPrivKeys.empty()) << "a refused query leaves no entry";

    // An answer whose certificate is another one is not kept either.
    answer = 0;
    handedOut = km->encCert;
    EXPECT_FALSE(km->canDecrypt(tbs.serialNumber, tbs.issuer, true));
    EXPECT_TRUE(km->tmpPrivKeys.empty());

    handedOut = archived;
    ASSERT_TRUE(km->canDecrypt(tbs.serialNumber, tbs.issuer, true));
    ASSERT_EQ(1u, km->tmpPrivKeys.size());
    const int asked = queries;
    EXPECT_TRUE(km->canDecrypt(tbs.serialNumber, tbs.issuer, true));
    EXPECT_EQ(asked, queries) << "a key already fetched is not asked for again";
    EXPECT_EQ(1u, km->tmpPrivKeys.size());

    run("openssl rand -out ka.bin 32 && openssl pkeyutl -encrypt -pubin -inkey rsa.pub -in ka.bin -out ea.bin");
    const Bytes e = suitetest::readFile(dir_->file("ea.bin"));
    MsgCtx ctx;
    SessionKeyData kd;
    kd.encryptedKey.assign(e.begin(), e.end());
    kd.contentAlgorithm = OID_AES256_CBC;
    ASSERT_EQ(EKM_OK, km->decryptSesKey(tbs.issuer, tbs.serialNumber, &ctx, kd));
    EXPECT_EQ(hexOf(suitetest::readFile(dir_->file("ka.bin"))), hexOf(ctx.sesKey, 32));
}

// ---------------------------------------------------------------------------
// The token paths on SoftHSM

std::string label32(const char* label)
{
    std::string l(label);
    l.resize(32, ' ');
    return l;
}

class KeyMgrDeviceSeskeySoftHsm : public kmtest::TokenTest {
protected:
    static constexpr const char* kSoftHsm = "/usr/lib/softhsm/libsofthsm2.so";
    static void SetUpTestSuite()
    {
        dir_ = new suitetest::ScratchDir;
        ASSERT_EQ(0, mkdir(dir_->file("tokens").c_str(), 0700));
        suitetest::writeFile(dir_->file("softhsm2.conf"), "directories.tokendir = " + dir_->path() +
                                                              "/tokens\nobjectstore.backend = file\nlog.level = ERROR\n");
        conf_ = new suitetest::EnvScope("SOFTHSM2_CONF", dir_->file("softhsm2.conf").c_str());
        suitetest::writeFile(dir_->file("ecpeer.py"), std::string(kEcPeer));
        const std::string tool = std::string("pkcs11-tool --module ") + kSoftHsm + " --login --pin 1234 ";
        const std::string certFor =
            "openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:P-256 -nodes -keyout ca.key -subj /CN=ca "
            "-days 30 -out ca.crt 2>/dev/null; cert() { " + tool + "--read-object --type pubkey --id $2 -o pub$1.der "
            "&& openssl pkey -pubin -inform DER -in pub$1.der -out pub$1.pem && openssl req -new -newkey ec -pkeyopt "
            "ec_paramgen_curve:P-256 -nodes -keyout t.key -subj /CN=user$1 -out t.csr 2>/dev/null && openssl x509 "
            "-req -in t.csr -CA ca.crt -CAkey ca.key -days 30 -force_pubkey pub$1.pem -outform DER -out cert$1.der "
            "2>/dev/null; }; ";
        const std::string setup[] = {
            "softhsm2-util --init-token --free --label seskey --so-pin 12345678 --pin 1234",
            tool + "--keypairgen --key-type rsa:2048 --id 11 --label rsa",
            tool + "--keypairgen --key-type rsa:2048 --id 14 --label rsa2",
            tool + "--keypairgen --key-type EC:prime256v1 --usage-derive --id 12 --label p256",
            certFor + "cert rsa 11 && cert p256 12 && cert rsa2 14",
            // The P-384 key is made outside and written to the token.
            "openssl genpkey -algorithm EC -pkeyopt ec_paramgen_curve:P-384 -out p384tok.pem && openssl pkey -in "
            "p384tok.pem -pubout -out pubp384.pem && " + tool + "--write-object p384tok.pem --type privkey "
            "--usage-derive --id 13 --label p384 && openssl req -new -key p384tok.pem -subj /CN=userp384 -out "
            "t3.csr && openssl x509 -req -in t3.csr -CA ca.crt -CAkey ca.key -days 30 -outform DER -out "
            "certp384.der 2>/dev/null",
            "openssl genpkey -algorithm EC -pkeyopt ec_paramgen_curve:P-256 -out peer.pem && openssl req -x509 -new "
            "-key peer.pem -subj /CN=peer -days 30 -outform DER -out peer.crt",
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
        delete conf_;
        delete dir_;
    }

    // A token profile whose decryption key is the token key `id` with the
    // certificate `name`, and the PINs of `pinKinds` in the context; with
    // `keepSession` the profile keeps its token session open.
    KeyManager& decryptionProfile(const std::string& name, const std::string& id, std::initializer_list<int> pinKinds,
                                  bool keepSession = false)
    {
        ProfileSpec_ want;
        want.lib = kSoftHsm;
        want.keepSessionOpen = keepSession;
        KeyManager& km = makeCtx(want).keyManager;
        EXPECT_EQ(EKM_OK, km.deviceInit());
        EXPECT_EQ(E_P11D_OK, km.pkcs11Dev.initSlots(1));
        std::strcpy(km.decTokenDesc, label32("seskey").c_str());
        std::strcpy(km.sgnTokenDesc, km.decTokenDesc);
        km.signCert = km.encCert = readCert(dir_->file("cert" + name + ".der"));
        EXPECT_TRUE(km.encCert != nullptr);
        km.keyFlags |= KMF_DEC_KEY;
        km.encKeyIds = {unhex(id)};
        for (int kind : pinKinds)
            EXPECT_TRUE(ctx->setPIN(kind, "1234", 4));
        // The generators of a context's manager are seeded by its login.
        EXPECT_EQ(EKM_OK, km.rbgInit("seed for the session-key tests.", 32));
        return km;
    }
    static std::string run(const std::string& command)
    {
        std::string out;
        EXPECT_TRUE(suitetest::run(*dir_, command, out)) << command << "\n" << out;
        return trimEnd(out);
    }
    using ProfileSpec_ = kmtest::ProfileSpec;

    static inline suitetest::ScratchDir* dir_ = nullptr;
    static inline suitetest::EnvScope* conf_ = nullptr;
};

TEST_F(KeyMgrDeviceSeskeySoftHsm, RsaTransportOpensOnTheTokenWithTheDecryptionPin)
{
    run("openssl rand -out k.bin 32 && openssl pkeyutl -encrypt -pubin -inkey pubrsa.pem -in k.bin -out e.bin");
    const Bytes e = suitetest::readFile(dir_->file("e.bin"));
    {
        // Only the signing PIN: the decryption token is not logged in with it,
        // and the decryption PIN is missing (no card error: the token was
        // never asked).
        KeyManager& km = decryptionProfile("rsa", "11", {1});
        const TBSCertificate& tbs = km.encCert->tbsCertificate;
        MsgCtx ctx;
        SessionKeyData kd;
        kd.encryptedKey.assign(e.begin(), e.end());
        kd.contentAlgorithm = OID_AES256_CBC;
        EXPECT_EQ(EKM_NO_DEC_PIN, km.decryptSesKey(tbs.issuer, tbs.serialNumber, &ctx, kd));
        EXPECT_EQ(0, ctx.sesKeyReady);
    }
    KeyManager& km = decryptionProfile("rsa", "11", {2});
    const TBSCertificate& tbs = km.encCert->tbsCertificate;
    MsgCtx ctx;
    SessionKeyData kd;
    kd.encryptedKey.assign(e.begin(), e.end());
    kd.contentAlgorithm = OID_AES256_CBC;
    ASSERT_EQ(EKM_OK, km.decryptSesKey(tbs.issuer, tbs.serialNumber, &ctx, kd));
    EXPECT_EQ(hexOf(suitetest::readFile(dir_->file("k.bin"))), hexOf(ctx.sesKey, 32));

    // A key of the wrong length for the cipher goes on with a random one.
    run("openssl rand -out k16.bin 16 && openssl pkeyutl -encrypt -pubin -inkey pubrsa.pem -in k16.bin -out e16.bin");
    const Bytes e16 = suitetest::readFile(dir_->file("e16.bin"));
    // The context hands a PIN out for one use.
    EXPECT_TRUE(kmtest::TokenTest::ctx->setPIN(2, "1234", 4));
    MsgCtx other;
    SessionKeyData kd16;
    kd16.encryptedKey.assign(e16.begin(), e16.end());
    kd16.contentAlgorithm = OID_AES256_CBC;
    ASSERT_EQ(EKM_OK, km.decryptSesKey(tbs.issuer, tbs.serialNumber, &other, kd16));
    EXPECT_EQ(32, other.sesKeyLen);
    EXPECT_NE(hexOf(suitetest::readFile(dir_->file("k16.bin"))), hexOf(other.sesKey, 16));
}

// After a decryption fails on the token (SoftHSM answers CKR_GENERAL_ERROR to
// a ciphertext for another key, which goes on with the stand-in key as a bad
// padding does) or the token drops the session, the session closes cleanly
// and the document for the second token certificate opens, whether the
// profile keeps its session open or not.
TEST_F(KeyMgrDeviceSeskeySoftHsm, SecondCertificateOpensAfterAFailedDecryption)
{
    run("openssl rand -out k2.bin 32 && openssl pkeyutl -encrypt -pubin -inkey pubrsa2.pem -in k2.bin -out e2.bin");
    run("openssl rand -out k1.bin 32 && openssl pkeyutl -encrypt -pubin -inkey pubrsa.pem -in k1.bin -out e1.bin");
    const Bytes forSecond = suitetest::readFile(dir_->file("e2.bin"));
    const Bytes forFirst = suitetest::readFile(dir_->file("e1.bin"));
    enum Fault { kWrongKey, kSessionDropped };
    struct Row {
        const char* what;
        bool keepSession;
        Fault fault;
    } rows[] = {
        {"wrong key", false, kWrongKey},
        {"wrong key, session kept", true, kWrongKey},
        {"session dropped by the token, session kept", true, kSessionDropped},
        {"session dropped by the token", false, kSessionDropped},
    };
    auto open = [](KeyManager& km, const Bytes& e, MsgCtx& ctx) {
        const TBSCertificate& tbs = km.encCert->tbsCertificate;
        SessionKeyData kd;
        kd.encryptedKey.assign(e.begin(), e.end());
        kd.contentAlgorithm = OID_AES256_CBC;
        return km.decryptSesKey(tbs.issuer, tbs.serialNumber, &ctx, kd);
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        KeyManager& km = decryptionProfile("rsa", "11", {2}, r.keepSession);
        MsgCtx first;
        if (r.fault == kWrongKey) {
            // The token's refusal is no answer of its own: the content then
            // fails to decrypt, as it does for a key in software.
            EXPECT_EQ(EKM_OK, open(km, forSecond, first));
            EXPECT_EQ(CKR_GENERAL_ERROR, km.pkcs11Dev.lastRv);
            EXPECT_EQ(32, first.sesKeyLen);
            EXPECT_NE(hexOf(suitetest::readFile(dir_->file("k2.bin"))), hexOf(first.sesKey, 32));
            ASSERT_NE(-1, km.pkcs11Dev.isSession);
            EXPECT_EQ(E_P11D_OK, km.pkcs11Dev.closeSession());
        } else {
            ASSERT_EQ(EKM_OK, open(km, forFirst, first));
            EXPECT_EQ(hexOf(suitetest::readFile(dir_->file("k1.bin"))), hexOf(first.sesKey, 32));
            ASSERT_NE(-1, km.pkcs11Dev.isSession);
            // The token forgets the session (and with it the login) behind
            // the client's back.
            void* lib = dlopen(kSoftHsm, RTLD_NOW | RTLD_NOLOAD);
            ASSERT_NE(nullptr, lib);
            auto getList = reinterpret_cast<CK_RV (*)(CK_FUNCTION_LIST_PTR_PTR)>(dlsym(lib, "C_GetFunctionList"));
            CK_FUNCTION_LIST_PTR list = nullptr;
            ASSERT_EQ(CKR_OK, getList(&list));
            EXPECT_EQ(CKR_OK, list->C_CloseSession(km.pkcs11Dev.hSession));
            dlclose(lib);
        }
        // The second certificate on the token, with the PIN given again.
        km.encCert = readCert(dir_->file("certrsa2.der"));
        km.signCert = km.encCert;
        km.encKeyIds = {unhex("14")};
        km.selectedEncKeyId.clear();
        EXPECT_TRUE(kmtest::TokenTest::ctx->setPIN(2, "1234", 4));
        MsgCtx second;
        ASSERT_EQ(EKM_OK, open(km, forSecond, second));
        EXPECT_EQ(hexOf(suitetest::readFile(dir_->file("k2.bin"))), hexOf(second.sesKey, 32));
        EXPECT_EQ(E_P11D_OK, km.pkcs11Dev.closeSession());
    }
}

TEST_F(KeyMgrDeviceSeskeySoftHsm, EcAgreementOpensOnTheTokenAndEncryptsForPython)
{
    struct Row {
        const char* name;
        const char* id;
        const char* hash;
        LvHashAlgo kdfHash;
    } rows[] = {{"p256", "12", "sha256", LV_HASH_DHF_ALGO_SHA256}, {"p384", "13", "sha384", LV_HASH_DHF_ALGO_SHA384}};
    for (const Row& r : rows) {
        KeyManager& km = decryptionProfile(r.name, r.id, {2});
        std::shared_ptr<SharedInfo> si = KeyManager::generateKeyEncSharedInfo(OID_AES256_CBC, r.kdfHash);
        const std::string cek = run("openssl rand -hex 32");
        std::istringstream reply(run(std::string("/usr/bin/python3 ecpeer.py wrap pub") + r.name + ".pem " + r.hash +
                                     " " + sharedInfoHex(*si) + " " + cek));
        std::string point, wrapped;
        reply >> point >> wrapped;
        const Bytes p = unhex(point);
        ASNoctstr octets;
        ASSERT_EQ(1, octets.build(reinterpret_cast<const char*>(p.data()), static_cast<unsigned long>(p.size())));
        ECDomainParameters params;
        ECPublicKey own;
        ASSERT_TRUE(km.encCert->tbsCertificate.subjectPublicKeyInfo.getEC(own, &params));
        km.originatorEcKey = std::make_shared<ECPublicKey>();
        ASSERT_TRUE(km.originatorEcKey->buildEC(octets, &params));
        MsgCtx ctx;
        ctx.typeOfKey = 1;
        SessionKeyData kd;
        const Bytes w = unhex(wrapped);
        kd.encryptedKey.assign(w.begin(), w.end());
        kd.contentAlgorithm = OID_AES256_CBC;
        kd.sharedInfo = si.get();
        kd.kdfHash = r.kdfHash;
        const TBSCertificate& tbs = km.encCert->tbsCertificate;
        ASSERT_EQ(EKM_OK, km.decryptSesKey(tbs.issuer, tbs.serialNumber, &ctx, kd)) << r.name;
        EXPECT_EQ(cek, hexOf(ctx.sesKey, static_cast<std::size_t>(ctx.sesKeyLen))) << r.name;

        // Encrypting for a recipient on a token profile: the ephemeral
        // agreement runs in software and the recipient opens it.
        std::shared_ptr<SignedCertificate> peer = readCert(dir_->file("peer.crt"));
        ASSERT_TRUE(peer != nullptr);
        MsgCtx enc;
        enc.processMode = MSG_ENCRYPT;
        ASSERT_EQ(EKM_OK, km.generateSesKey(&enc, OID_AES256_CBC));
        SessionKeyData out;
        recipientInto(*peer, enc, out);
        std::shared_ptr<SharedInfo> si256 = KeyManager::generateKeyEncSharedInfo(OID_AES256_CBC, r.kdfHash);
        out.sharedInfo = si256.get();
        out.kdfHash = LV_HASH_DHF_ALGO_SHA256;
        ASSERT_EQ(EKM_OK, km.encryptSesKey(&enc, nullptr, 0, false, out));
        EXPECT_EQ(hexOf(enc.sesKey, 32),
                  run("/usr/bin/python3 ecpeer.py open peer.pem sha256 " + sharedInfoHex(*si256) + " " +
                      hexOf(out.ephemeralPoint) + " " + hexOf(Bytes(out.encryptedKey.begin(), out.encryptedKey.end()))));
    }
}

}  // namespace
