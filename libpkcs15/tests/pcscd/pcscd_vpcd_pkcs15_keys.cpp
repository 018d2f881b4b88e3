// The card-side key objects against a real pcscd: the virtual reader
// driver (vpcd) relays to the card simulators. On the ClassIC card the card
// is set up, a key pair is generated through the key objects, signatures of
// every sign type are made through them and verified with the openssl
// command line, openssl's PKCS#1 ciphertext is decrypted, and the key is
// deleted again; a table of generations (sizes, exponents, where the public
// key goes) and generations and imports cut short by a card reset or an
// ended connection follow. On the SetCOS 4.4.1 card its existing key signs
// through the key object, also when the card refuses a DigestInfo, and a
// reader with a short maximum response makes the signatures checked and
// retried, and a table of generations into new key files follows. On the
// IAS-ECC card EC key pairs (P-256, P-384) and RSA key pairs (1024 and 2048
// bits, with and without an exponent) are generated, and the generated keys
// and the card's own EC key sign and derive or decrypt what openssl checks
// against the public keys read back from the card. cardsim's switches (refuse,
// corrupt, resetat, endat, cmdlog) shape the card's answers. pcscd and
// its companions are needs of their Debian packages.
#include <gtest/gtest.h>

#include <openssl/bn.h>
#include <openssl/core_names.h>
#include <openssl/ecdsa.h>
#include <openssl/evp.h>
#include <openssl/param_build.h>
#include <openssl/pem.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "MemFile.h"
#include "cardsim_ias.h"
#include "libpkcs15/scpkcs15app.h"
#include "rsa_components.h"
#include "libpkcs15/scpkcs15card.h"
#include "libpkcs15/scpkcs15objectlist.h"
#include "libpkcs15/scpkcs15eckeyobject.h"
#include "libpkcs15/scpkcs15rsaprvkeyobject.h"
#include "libpkcs15/scpkcs15rsapubkeyobject.h"
#include "sc_card_classic.h"
#include "sc_card_ias.h"
#include "sc_card_setcos441.h"
#include "sc_pcsc.h"
#include "smoke_harness.h"

namespace {

using smoke::kReader;
using smoke::kViccPort;

class PcscdPkcs15Keys : public smoke::PcscdCardSuite<PcscdPkcs15Keys> {
protected:
    static void SetUpTestSuite() { StartSuite("pcscd_pkcs15_keys", {"classic-empty"}); }
};

bool writeBytes(const std::string& path, const std::vector<unsigned char>& data)
{
    FILE* f = std::fopen(path.c_str(), "wb");
    if (f == nullptr)
        return false;
    const bool ok = std::fwrite(data.data(), 1, data.size(), f) == data.size();
    return std::fclose(f) == 0 && ok;
}

std::vector<unsigned char> readBytes(const std::string& path)
{
    std::vector<unsigned char> out;
    FILE* f = std::fopen(path.c_str(), "rb");
    if (f == nullptr)
        return out;
    unsigned char buf[4096];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0)
        out.insert(out.end(), buf, buf + n);
    std::fclose(f);
    return out;
}

std::vector<unsigned char> intBytes(const ASNinteger& v)
{
    std::vector<unsigned char> b(v.getMemory(), v.getMemory() + v.getContentsLength());
    while (!b.empty() && b[0] == 0)
        b.erase(b.begin());
    return b;
}

bool writePublicKey(const std::string& path, const std::vector<unsigned char>& n, const std::vector<unsigned char>& e)
{
    BIGNUM* bn = BN_bin2bn(n.data(), static_cast<int>(n.size()), nullptr);
    BIGNUM* be = BN_bin2bn(e.data(), static_cast<int>(e.size()), nullptr);
    OSSL_PARAM_BLD* bld = OSSL_PARAM_BLD_new();
    OSSL_PARAM_BLD_push_BN(bld, OSSL_PKEY_PARAM_RSA_N, bn);
    OSSL_PARAM_BLD_push_BN(bld, OSSL_PKEY_PARAM_RSA_E, be);
    OSSL_PARAM* params = OSSL_PARAM_BLD_to_param(bld);
    EVP_PKEY_CTX* ctx = EVP_PKEY_CTX_new_from_name(nullptr, "RSA", nullptr);
    EVP_PKEY* key = nullptr;
    bool ok = ctx != nullptr && EVP_PKEY_fromdata_init(ctx) > 0 &&
              EVP_PKEY_fromdata(ctx, &key, EVP_PKEY_PUBLIC_KEY, params) > 0;
    FILE* f = ok ? std::fopen(path.c_str(), "w") : nullptr;
    ok = f != nullptr && PEM_write_PUBKEY(f, key) == 1;
    if (f != nullptr)
        ok = std::fclose(f) == 0 && ok;
    EVP_PKEY_free(key);
    EVP_PKEY_CTX_free(ctx);
    OSSL_PARAM_free(params);
    OSSL_PARAM_BLD_free(bld);
    BN_free(bn);
    BN_free(be);
    return ok;
}

int run(const std::string& cmd) { return std::system(cmd.c_str()); }

std::vector<std::string> readLines(const std::string& path)
{
    std::vector<std::string> lines;
    std::ifstream in(path);
    for (std::string l; std::getline(in, l);)
        lines.push_back(l);
    return lines;
}

// The data lengths of the signing commands (PSO COMPUTE DIGITAL SIGNATURE)
// in a command log of cardsim.
std::vector<unsigned long> signLengths(const std::string& cmdLog)
{
    std::vector<unsigned long> out;
    for (const std::string& l : readLines(cmdLog))
        if (l.compare(3, 8, "2A 9E 9A") == 0)
            out.push_back(std::strtoul(l.c_str() + 12, nullptr, 10));
    return out;
}

// Puts the simulated card back into the reader with these arguments (the
// card's state starts afresh) and connects to it; null with the reason in
// `why` when that fails.
std::unique_ptr<SCReaderPcsc> insertCard(smoke::PcscdHarness& h, smoke::Proc& vicc,
                                         const std::vector<std::string>& args, const std::string& log,
                                         std::string* why)
{
    std::unique_ptr<SCReaderPcsc> reader(new SCReaderPcsc(kReader));
    if (reader->Init(0) != SC_OK) {
        *why = "no reader";
        return nullptr;
    }
    // A card that ended its connection itself may still be shown for a moment:
    // a new card must not be taken for it.
    vicc.Stop();
    reader->WaitForCardRemove(15000);
    if (!h.StartVicc(vicc, kViccPort, args, log)) {
        *why = "cannot start the virtual card";
        return nullptr;
    }
    if (reader->WaitForCardInsert(20000) != SC_OK) {
        *why = "no card: " + vicc.Output();
        return nullptr;
    }
    SCReader::SetCardFactory(SCCard::CreateCard);
    if (reader->Connect(SC_RF_SHARED) != SC_OK) {
        *why = "cannot connect: " + vicc.Output();
        return nullptr;
    }
    return reader;
}

TEST_F(PcscdPkcs15Keys, GenerateSignDecryptAndDeleteOnClassIC)
{
    std::unique_ptr<SCReaderPcsc> reader(new SCReaderPcsc(kReader));
    ASSERT_EQ(reader->Init(0), SC_OK);
    ASSERT_EQ(reader->WaitForCardInsert(20000), SC_OK) << vicc.Output();
    SCReader::SetCardFactory(SCCard::CreateCard);
    ASSERT_EQ(reader->Connect(SC_RF_SHARED), SC_OK) << vicc.Output();
    auto* card = dynamic_cast<SCCard_ClassIC*>(reader->GetCard());
    ASSERT_NE(card, nullptr) << "the card got no ClassIC driver";

    SCSecurityObjectInfo info;
    info.extAuthKeyRef = 0x01;
    info.soPinRef = 0x02;
    info.userPinRef = 0x03;
    info.admObjectRef = 0x04;
    SCCard::PinInitParams so, user;
    ASSERT_EQ(card->InitializeCard(0x80000010ull, info, SC_FLS_UNKNOWN, "SMOKE", 5, nullptr, 0, "87654321", &so,
                                   nullptr, nullptr, nullptr, 0),
              SC_OK)
        << vicc.Output();
    unsigned char gpKey[16];
    ASSERT_TRUE(SCCard_GlobalPlatform::GetDefaultGpKey(gpKey));
    ASSERT_EQ(card->CreateDefaultMfBSObjects(info, nullptr, gpKey, 16, "4711", -1, &user, nullptr, 0, nullptr,
                                             0x80000010, nullptr, 0, 0x0130),
              SC_OK);
    ASSERT_EQ(card->VerifyPin(0x02, "87654321", -1), SC_OK);
    ASSERT_EQ(card->VerifyPin(0x03, "4711", -1), SC_OK);

    // The key in its own directory 3F00 4B00 under reference 3, its public
    // key as a file beside it.
    SCPkcs15App app(card, nullptr);
    SCPkcs15PrivateRsaKeyObject prv(card);
    SCPkcs15PublicRsaKeyObject pub(card);
    const unsigned short prvPath[] = {0x3F00, 0x4B00};
    const unsigned short pubPath[] = {0x3F00, 0x4B00, 0x5F01};
    ASSERT_TRUE(prv.SetPath(prvPath, 2, 0, 0));
    ASSERT_TRUE(pub.SetPath(pubPath, 3, 0, 0));
    prv.SetKeyReference(0x03);
    for (SCPkcs15RsaKeyObject* k : {static_cast<SCPkcs15RsaKeyObject*>(&prv), static_cast<SCPkcs15RsaKeyObject*>(&pub)}) {
        k->SetPkcs15AppPointer(&app);
        k->SetCreationParams(SC_FLS_UNKNOWN, 0ull, info);
    }
    ASSERT_EQ(card->SelectById(0x3F00, nullptr), SC_OK);
    const long generated = SCPkcs15RsaKeyObject::GenerateRsaKeyPair(&prv, &pub, 1024, nullptr, 0, 0);
    ASSERT_EQ(generated, SC_OK) << std::hex << generated << "\n" << vicc.Output();
    EXPECT_TRUE(prv.IsNative());
    EXPECT_TRUE(prv.IsLocal());
    const std::vector<unsigned char> n = intBytes(prv.GetKeyValue().modulus);
    const std::vector<unsigned char> e = intBytes(prv.GetKeyValue().publicExponent);
    ASSERT_EQ(n.size(), 128u);

    const std::string dir = h.dir;
    ASSERT_TRUE(writePublicKey(dir + "/pub.pem", n, e));
    std::vector<unsigned char> hash(32), digestInfo = {0x30, 0x31, 0x30, 0x0d, 0x06, 0x09, 0x60, 0x86, 0x48, 0x01,
                                                        0x65, 0x03, 0x04, 0x02, 0x01, 0x05, 0x00, 0x04, 0x20};
    for (int i = 0; i < 32; ++i)
        hash[static_cast<size_t>(i)] = static_cast<unsigned char>(i * 7 + 3);
    digestInfo.insert(digestInfo.end(), hash.begin(), hash.end());
    std::vector<unsigned char> raw(128, 0x2D);
    raw[0] = 0x00;
    struct Case {
        const char* name;
        SCRsaSignType type;
        SCHashAlgo hashAlgo;
        std::vector<unsigned char> data;
        const char* opts;
    } cases[] = {
        {"PKCS#1 over a hash", SC_RSA_SIGN_PKCS1_HASH, SC_HASH_ALGO_SHA256, hash, "-pkeyopt digest:sha256"},
        {"PKCS#1 over a DigestInfo", SC_RSA_SIGN_PKCS1, SC_HASH_ALGO_NONE, digestInfo,
         "-pkeyopt rsa_padding_mode:pkcs1"},
        {"raw", SC_RSA_SIGN_RAW, SC_HASH_ALGO_NONE, raw, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<unsigned char> sig(128);
        unsigned int length = 128;
        const long r = prv.RsaSign(c.type, c.hashAlgo, c.data.data(), static_cast<unsigned int>(c.data.size()),
                                   sig.data(), &length);
        ASSERT_EQ(r, SC_OK) << std::hex << r << "\n" << vicc.Output();
        ASSERT_EQ(length, 128u);
        ASSERT_TRUE(writeBytes(dir + "/data.bin", c.data));
        ASSERT_TRUE(writeBytes(dir + "/sig.bin", sig));
        if (c.opts != nullptr) {
            EXPECT_EQ(run("openssl pkeyutl -verify -pubin -inkey '" + dir + "/pub.pem' -in '" + dir +
                          "/data.bin' -sigfile '" + dir + "/sig.bin' " + c.opts + " >/dev/null 2>&1"),
                      0);
        } else {
            ASSERT_EQ(run("openssl pkeyutl -encrypt -pubin -inkey '" + dir + "/pub.pem' -pkeyopt rsa_padding_mode:none "
                          "-in '" + dir + "/sig.bin' -out '" + dir + "/rec.bin' >/dev/null 2>&1"),
                      0);
            EXPECT_EQ(readBytes(dir + "/rec.bin"), c.data);
        }
    }

    // The public key object holds the same key.
    EXPECT_EQ(intBytes(pub.GetKeyValue().modulus), n);

    // openssl's ciphertext decrypts on the card.
    std::vector<unsigned char> message = {'s', 'e', 's', 's', 'i', 'o', 'n', ' ', 'k', 'e', 'y'};
    ASSERT_TRUE(writeBytes(dir + "/msg.bin", message));
    ASSERT_EQ(run("openssl pkeyutl -encrypt -pubin -inkey '" + dir + "/pub.pem' -pkeyopt rsa_padding_mode:pkcs1 -in '" +
                  dir + "/msg.bin' -out '" + dir + "/ct.bin' >/dev/null 2>&1"),
              0);
    const std::vector<unsigned char> ct = readBytes(dir + "/ct.bin");
    ASSERT_EQ(ct.size(), 128u);
    std::vector<unsigned char> plain(128);
    unsigned int plainLength = 128;
    const long d = prv.RsaDecrypt(SC_RSA_DECRYPT_PKCS1, ct.data(), 128, plain.data(), &plainLength);
    ASSERT_EQ(d, SC_OK) << std::hex << d;
    plain.resize(plainLength);
    EXPECT_EQ(plain, message);

    // Deleted by reference, with its directory; a later read knows it is gone.
    const long removed = prv.RemoveFile();
    EXPECT_EQ(removed, SC_OK) << std::hex << removed << "\n" << vicc.Output();
    EXPECT_EQ(prv.ReadFromFile(false), SC_E_FILE_NOT_FOUND);
    reader->Disconnect(0);
    reader->Release();
}

// The SetCOS 4.4.1 card of the simulator holds a key file at 3F00 4B01
// under PIN 1: its signatures through the key object verify with openssl.
class PcscdPkcs15KeysSetcos : public smoke::PcscdCardSuite<PcscdPkcs15KeysSetcos> {
protected:
    static void SetUpTestSuite() { StartSuite("pcscd_pkcs15_keys_setcos", {"setcos441"}); }
};

TEST_F(PcscdPkcs15KeysSetcos, ExistingKeySignsThroughTheKeyObject)
{
    std::unique_ptr<SCReaderPcsc> reader(new SCReaderPcsc(kReader));
    ASSERT_EQ(reader->Init(0), SC_OK);
    ASSERT_EQ(reader->WaitForCardInsert(20000), SC_OK) << vicc.Output();
    SCReader::SetCardFactory(SCCard::CreateCard);
    ASSERT_EQ(reader->Connect(SC_RF_SHARED), SC_OK) << vicc.Output();
    auto* card = dynamic_cast<SCCard_SetCOS441*>(reader->GetCard());
    ASSERT_NE(card, nullptr) << "the card got no SetCOS 4.4.1 driver";
    ASSERT_EQ(card->VerifyPin(0x01, "1234", -1), SC_OK);

    SCPkcs15PrivateRsaKeyObject prv(card);
    const unsigned short path[] = {0x3F00, 0x4B01};
    ASSERT_TRUE(prv.SetPath(path, 2, 0, 0));
    prv.SetKeyReference(0);
    // The directory entry states the modulus length: the card signs at once.
    ASNPkcs15PrivateKeyType entry(ASNPkcs15PrivateKeyType::RSA);
    entry.getRsaKeyAttributes().modulusLength = 1024ull;
    prv.SetPrivateKeyEntry(&entry);
    std::vector<unsigned char> hash(32);
    for (int i = 0; i < 32; ++i)
        hash[static_cast<size_t>(i)] = static_cast<unsigned char>(i * 11 + 5);
    std::vector<unsigned char> sig(256);
    unsigned int length = 256;
    const long r = prv.RsaSign(SC_RSA_SIGN_PKCS1_HASH, SC_HASH_ALGO_SHA256, hash.data(), 32, sig.data(), &length);
    ASSERT_EQ(r, SC_OK) << std::hex << r << "\n" << vicc.Output();
    sig.resize(length);
    ASSERT_EQ(length, 128u);
    // The public key as the driver reads it, for openssl.
    std::vector<unsigned char> n(256), e(32);
    unsigned short nl = 256, el = 32;
    ASSERT_EQ(card->SelectByPath(path, 2, nullptr), SC_OK);
    ASSERT_EQ(card->RsaGetPublicKey(&nl, &el, n.data(), e.data(), nullptr, 0), SC_OK);
    n.resize(nl);
    e.resize(el);
    const std::string dir = h.dir;
    ASSERT_TRUE(writePublicKey(dir + "/pub.pem", n, e));
    ASSERT_TRUE(writeBytes(dir + "/data.bin", hash));
    ASSERT_TRUE(writeBytes(dir + "/sig.bin", sig));
    EXPECT_EQ(run("openssl pkeyutl -verify -pubin -inkey '" + dir + "/pub.pem' -in '" + dir + "/data.bin' -sigfile '" +
                  dir + "/sig.bin' -pkeyopt digest:sha256 >/dev/null 2>&1"),
              0);
    reader->Disconnect(0);
    reader->Release();
}

// A SHA-1 DigestInfo over "abc" (35 bytes).
std::vector<unsigned char> sha1AbcDigestInfo()
{
    return {0x30, 0x21, 0x30, 0x09, 0x06, 0x05, 0x2B, 0x0E, 0x03, 0x02, 0x1A, 0x05, 0x00, 0x04,
            0x14, 0xA9, 0x99, 0x3E, 0x36, 0x47, 0x06, 0x81, 0x6A, 0xBA, 0x3E, 0x25, 0x71, 0x78,
            0x50, 0xC2, 0x6C, 0x9C, 0xD0, 0xD8, 0x9D};
}

// The SetCOS 4.4.1 key of the simulator, signing through its key object.
struct SetcosKey {
    SCCard_SetCOS441* card = nullptr;
    SCPkcs15PrivateRsaKeyObject* prv = nullptr;
    ASNPkcs15PrivateKeyType entry{ASNPkcs15PrivateKeyType::RSA};
    std::unique_ptr<SCPkcs15PrivateRsaKeyObject> owned;
    std::string pubPem;
    std::vector<unsigned char> n, e;  // the public key as the driver reads it

    // Logs in and writes the card's public key as PEM to `pem`.
    ::testing::AssertionResult Open(SCReaderPcsc* reader, const std::string& pem)
    {
        card = dynamic_cast<SCCard_SetCOS441*>(reader->GetCard());
        if (card == nullptr)
            return ::testing::AssertionFailure() << "the card got no SetCOS 4.4.1 driver";
        if (card->VerifyPin(0x01, "1234", -1) != SC_OK)
            return ::testing::AssertionFailure() << "PIN refused";
        owned.reset(new SCPkcs15PrivateRsaKeyObject(card));
        prv = owned.get();
        const unsigned short path[] = {0x3F00, 0x4B01};
        prv->SetPath(path, 2, 0, 0);
        prv->SetKeyReference(0);
        entry.getRsaKeyAttributes().modulusLength = 1024ull;
        prv->SetPrivateKeyEntry(&entry);
        n.assign(256, 0);
        e.assign(32, 0);
        unsigned short nl = 256, el = 32;
        if (card->SelectByPath(path, 2, nullptr) != SC_OK ||
            card->RsaGetPublicKey(&nl, &el, n.data(), e.data(), nullptr, 0) != SC_OK)
            return ::testing::AssertionFailure() << "no public key";
        n.resize(nl);
        e.resize(el);
        pubPem = pem;
        if (!writePublicKey(pem, n, e))
            return ::testing::AssertionFailure() << "cannot write " << pem;
        return ::testing::AssertionSuccess();
    }
};

bool opensslVerifies(const std::string& dir, const std::string& pem, const std::vector<unsigned char>& data,
                     const std::vector<unsigned char>& sig, const std::string& opts)
{
    return writeBytes(dir + "/vdata.bin", data) && writeBytes(dir + "/vsig.bin", sig) &&
           run("openssl pkeyutl -verify -pubin -inkey '" + pem + "' -in '" + dir + "/vdata.bin' -sigfile '" + dir +
               "/vsig.bin' " + opts + " >/dev/null 2>&1") == 0;
}

// A card that refuses the 35-byte DigestInfo is asked for the SHA-1 hash
// alone (type 258); refusing that too, for the block padded here and signed
// raw. Each road ends with a signature that openssl verifies.
TEST_F(PcscdPkcs15KeysSetcos, RefusedDigestInfoIsRetriedWithTheHashThenPaddedHere)
{
    const std::string dir = h.dir;
    const std::vector<unsigned char> di = sha1AbcDigestInfo();
    struct Case {
        const char* name;
        const char* refuse;
        std::vector<unsigned long> signCommands;  // data lengths the card saw
    } cases[] = {
        {"accepted at once", nullptr, {35}},
        {"DigestInfo refused: the hash", "refuse=35", {35, 20}},
        {"hash refused too: padded here", "refuse=35,20", {35, 20, 128}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string cmdLog = dir + "/cmd_" + std::to_string(&c - cases) + ".log";
        std::vector<std::string> args = {"setcos441", "cmdlog=" + cmdLog};
        if (c.refuse != nullptr)
            args.emplace_back(c.refuse);
        std::string why;
        std::unique_ptr<SCReaderPcsc> reader = insertCard(h, vicc, args, "vicc_refuse.log", &why);
        ASSERT_NE(reader, nullptr) << why;
        SetcosKey key;
        ASSERT_TRUE(key.Open(reader.get(), dir + "/setcos.pem"));
        std::vector<unsigned char> sig(128);
        unsigned int length = 128;
        const long r = key.prv->RsaSign(SC_RSA_SIGN_PKCS1, SC_HASH_ALGO_NONE, di.data(),
                                        static_cast<unsigned int>(di.size()), sig.data(), &length);
        ASSERT_EQ(r, SC_OK) << std::hex << r << "\n" << vicc.Output();
        ASSERT_EQ(length, 128u);
        EXPECT_EQ(signLengths(cmdLog), c.signCommands);
        EXPECT_TRUE(opensslVerifies(dir, key.pubPem, di, sig, "-pkeyopt rsa_padding_mode:pkcs1"));
        reader->Disconnect(0);
        reader->Release();
    }
}

// A reader whose largest response is shorter than the modulus makes every
// signature unreliable: the private-key list's check passes a good one after
// one card operation, and asks again for a corrupted one only when the key
// wants the user's consent.
TEST_F(PcscdPkcs15KeysSetcos, UnreliableSignaturesAreCheckedAndRetriedOnlyWithConsent)
{
    const std::string dir = h.dir;
    std::vector<unsigned char> hash(32);
    for (int i = 0; i < 32; ++i)
        hash[static_cast<size_t>(i)] = static_cast<unsigned char>(i * 3 + 1);
    struct Case {
        const char* name;
        const char* corrupt;
        long consentResult;  // of reading userConsent
        unsigned long long consent;
        long result;
        std::size_t signCommands;
    } cases[] = {
        {"good signature", nullptr, SC_E_PKCS15_ATTR_NOT_FOUND, 0, SC_OK, 1},
        {"corrupted, no userConsent", "corrupt=1", SC_E_PKCS15_ATTR_NOT_FOUND, 0, SC_E_CRYPT_ERROR, 1},
        {"corrupted, userConsent 0", "corrupt=1", SC_OK, 0, SC_E_CRYPT_ERROR, 1},
        {"corrupted once, userConsent 1", "corrupt=1", SC_OK, 1, SC_OK, 2},
        {"corrupted three times, userConsent 3", "corrupt=1,2,3", SC_OK, 3, SC_OK, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string cmdLog = dir + "/unrel_" + std::to_string(&c - cases) + ".log";
        std::vector<std::string> args = {"setcos441", "cmdlog=" + cmdLog};
        if (c.corrupt != nullptr)
            args.emplace_back(c.corrupt);
        std::string why;
        std::unique_ptr<SCReaderPcsc> reader = insertCard(h, vicc, args, "vicc_unreliable.log", &why);
        ASSERT_NE(reader, nullptr) << why;
        SetcosKey key;
        ASSERT_TRUE(key.Open(reader.get(), dir + "/setcos.pem"));
        // What the reader configuration's maximum response sets.
        reader->GetParams().maxT0Recv = 100;
        reader->GetParams().maxT1Recv = 100;
        ASSERT_LT(reader->GetMaxApduRecvBytes(), 128);
        auto once = [&](unsigned char* out, unsigned int* outLen) {
            return key.prv->RsaSign(SC_RSA_SIGN_PKCS1_HASH, SC_HASH_ALGO_SHA256, hash.data(), 32, out, outLen);
        };
        auto pub = [&](ASNinteger& n, ASNinteger& e) {
            const bool built = n.buildNonNegative(key.n.data(), static_cast<unsigned long>(key.n.size())) &&
                               e.buildNonNegative(key.e.data(), static_cast<unsigned long>(key.e.size()));
            return built ? 0L : SC_E_NO_MEMORY;
        };
        auto consent = [&](unsigned long long& v) {
            v = c.consent;
            return c.consentResult;
        };
        std::vector<unsigned char> sig(128);
        unsigned int length = 128;
        const long r = SCPkcs15PrivateRsaKeyObject::SignChecked(once, pub, consent, SC_RSA_SIGN_PKCS1_HASH,
                                                                SC_HASH_ALGO_SHA256, hash.data(), 32, sig.data(),
                                                                &length);
        EXPECT_EQ(r, c.result) << std::hex << r << "\n" << vicc.Output();
        EXPECT_EQ(signLengths(cmdLog).size(), c.signCommands);
        if (c.result == SC_OK) {
            sig.resize(length);
            EXPECT_TRUE(opensslVerifies(dir, key.pubPem, hash, sig, "-pkeyopt digest:sha256"));
        }
        reader->Disconnect(0);
        reader->Release();
    }
}

// ---- the ClassIC card: generation table and interrupted generation ----

constexpr const char* kSoPin = "87654321";
constexpr const char* kUserPin = "4711";

::testing::AssertionResult loginClassic(SCCard_ClassIC* card);

// Installs the applet and its base security objects on an empty ClassIC
// card and logs in with both PINs.
::testing::AssertionResult setUpClassic(SCCard_ClassIC* card, SCSecurityObjectInfo& info)
{
    if (card == nullptr)
        return ::testing::AssertionFailure() << "the card got no ClassIC driver";
    info.extAuthKeyRef = 0x01;
    info.soPinRef = 0x02;
    info.userPinRef = 0x03;
    info.admObjectRef = 0x04;
    SCCard::PinInitParams so, user;
    long r = card->InitializeCard(0x80000010ull, info, SC_FLS_UNKNOWN, "SMOKE", 5, nullptr, 0, kSoPin, &so, nullptr,
                                  nullptr, nullptr, 0);
    if (r != SC_OK)
        return ::testing::AssertionFailure() << "InitializeCard " << std::hex << r;
    unsigned char gpKey[16];
    if (!SCCard_GlobalPlatform::GetDefaultGpKey(gpKey))
        return ::testing::AssertionFailure() << "no default key";
    r = card->CreateDefaultMfBSObjects(info, nullptr, gpKey, 16, kUserPin, -1, &user, nullptr, 0, nullptr, 0x80000010,
                                       nullptr, 0, 0x0130);
    if (r != SC_OK)
        return ::testing::AssertionFailure() << "CreateDefaultMfBSObjects " << std::hex << r;
    return loginClassic(card);
}

::testing::AssertionResult loginClassic(SCCard_ClassIC* card)
{
    long r = card->SelectClassICApplet(nullptr);
    if (r != SC_OK)
        return ::testing::AssertionFailure() << "SelectClassICApplet " << std::hex << r;
    r = card->VerifyPin(0x02, kSoPin, -1);
    if (r == SC_OK)
        r = card->VerifyPin(0x03, kUserPin, -1);
    if (r != SC_OK)
        return ::testing::AssertionFailure() << "VerifyPin " << std::hex << r;
    return ::testing::AssertionSuccess();
}

// A key pair to be generated: the private key in its own directory under
// reference 3, the public key beside it or as a file in the MF.
struct GenKeys {
    SCPkcs15App app;
    SCPkcs15PrivateRsaKeyObject prv;
    SCPkcs15PublicRsaKeyObject pub;
    std::vector<unsigned short> prvPath, pubPath;

    GenKeys(SCCard_ClassIC* card, const SCSecurityObjectInfo& info, unsigned short dir, unsigned short pubFid,
            bool pubElsewhere)
        : GenKeys(card, info, {0x3F00, dir},
                  pubElsewhere ? std::vector<unsigned short>{0x3F00, pubFid}
                               : std::vector<unsigned short>{0x3F00, dir, pubFid},
                  0x03, 0ull)
    {
    }

    // The private key at `prvAt` (a key file, or the directory of a key
    // `keyRef` refers to) under the access template `prvTemplate`, and the
    // public key at `pubAt`.
    GenKeys(SCCard* card, const SCSecurityObjectInfo& info, std::vector<unsigned short> prvAt,
            std::vector<unsigned short> pubAt, unsigned char keyRef, unsigned long long prvTemplate)
        : app(card, nullptr), prv(card), pub(card), prvPath(std::move(prvAt)), pubPath(std::move(pubAt))
    {
        prv.SetPath(prvPath.data(), static_cast<unsigned short>(prvPath.size()), 0, 0);
        pub.SetPath(pubPath.data(), static_cast<unsigned short>(pubPath.size()), 0, 0);
        prv.SetKeyReference(keyRef);
        for (SCPkcs15RsaKeyObject* k : {static_cast<SCPkcs15RsaKeyObject*>(&prv), static_cast<SCPkcs15RsaKeyObject*>(&pub)}) {
            k->SetPkcs15AppPointer(&app);
            k->SetCreationParams(SC_FLS_UNKNOWN, k == &prv ? prvTemplate : 0ull, info);
        }
    }
};

// The contents of a transparent file.
std::vector<unsigned char> readFile(SCCard* card, const std::vector<unsigned short>& path)
{
    SCFileHeader* header = nullptr;
    if (card->SelectByPath(path.data(), static_cast<unsigned short>(path.size()), &header) != SC_OK || header == nullptr)
        return {};
    const unsigned short size = header->GetSize();
    SCFileHeader::Destroy(header);
    std::vector<unsigned char> data(size);
    const long got = card->ReadBinaryFile(data.data(), size);
    if (got < 0)
        return {};
    data.resize(std::min<std::size_t>(data.size(), static_cast<std::size_t>(got == 0 ? size : got)));
    return data;
}

// A DER value cut to the length its header states (files are larger).
std::vector<unsigned char> derPrefix(std::vector<unsigned char> d)
{
    if (d.size() < 2)
        return {};
    std::size_t len = d[1], head = 2;
    if (d[1] & 0x80) {
        const std::size_t n = d[1] & 0x7F;
        if (n == 0 || n > 3 || d.size() < 2 + n)
            return {};
        len = 0;
        for (std::size_t i = 0; i < n; ++i)
            len = len << 8 | d[2 + i];
        head = 2 + n;
    }
    if (d.size() < head + len)
        return {};
    d.resize(head + len);
    return d;
}

std::string hexUpper(const std::vector<unsigned char>& b)
{
    static const char* digits = "0123456789ABCDEF";
    std::string s;
    for (unsigned char c : b) {
        s += digits[c >> 4];
        s += digits[c & 15];
    }
    return s;
}

class PcscdPkcs15KeysClassicGen : public smoke::PcscdCardSuite<PcscdPkcs15KeysClassicGen> {
protected:
    static void SetUpTestSuite() { StartSuite("pcscd_pkcs15_keys_gen"); }
};

// 1024 and 1536 bits (the ClassIC public key records carry one-byte
// lengths: a 256-byte modulus does not fit), with and without an exponent,
// with the public key beside the private key or in another directory: the card's key signs what openssl
// verifies, the public key object holds it, a public key file elsewhere
// holds the PKCS#1 RSAPublicKey that openssl reads, and the scratch file
// the card needed beside the private key is gone.
TEST_F(PcscdPkcs15KeysClassicGen, GeneratedKeysSignAndLeaveNoScratchFile)
{
    std::string why;
    std::unique_ptr<SCReaderPcsc> reader = insertCard(h, vicc, {"classic-empty"}, "vicc_gen.log", &why);
    ASSERT_NE(reader, nullptr) << why;
    auto* card = dynamic_cast<SCCard_ClassIC*>(reader->GetCard());
    SCSecurityObjectInfo info;
    ASSERT_TRUE(setUpClassic(card, info)) << vicc.Output();
    const std::string dir = h.dir;
    const std::vector<unsigned char> f4 = {0x01, 0x00, 0x01};
    // The card takes the exponent as a bit count b and uses 2^(b-1) + 1.
    const std::vector<unsigned char> e24 = {0x80, 0x00, 0x01};
    std::vector<unsigned char> hash(32);
    for (int i = 0; i < 32; ++i)
        hash[static_cast<size_t>(i)] = static_cast<unsigned char>(i * 13 + 7);
    struct Case {
        unsigned int bits;
        bool exponentGiven;
        bool pubElsewhere;
    } cases[] = {
        {1024, false, false}, {1024, false, true}, {1024, true, false}, {1024, true, true},
        {1536, false, true},  {1536, true, false},
    };
    for (const Case& c : cases) {
        const unsigned short i = static_cast<unsigned short>(&c - cases);
        SCOPED_TRACE(std::to_string(c.bits) + (c.exponentGiven ? " exponent 800001" : " no exponent") +
                     (c.pubElsewhere ? ", public key in the MF" : ", public key beside"));
        const unsigned short keyDir = static_cast<unsigned short>(0x4B10 + i);
        const unsigned short pubFid = static_cast<unsigned short>(0x5F10 + i);
        GenKeys keys(card, info, keyDir, pubFid, c.pubElsewhere);
        ASSERT_EQ(card->SelectById(0x3F00, nullptr), SC_OK);
        const long generated = SCPkcs15RsaKeyObject::GenerateRsaKeyPair(
            &keys.prv, &keys.pub, c.bits, c.exponentGiven ? e24.data() : nullptr, c.exponentGiven ? 3 : 0, 0);
        ASSERT_EQ(generated, SC_OK) << std::hex << generated << "\n" << vicc.Output();
        EXPECT_TRUE(keys.prv.IsNative());
        const std::vector<unsigned char> n = intBytes(keys.prv.GetKeyValue().modulus);
        const std::vector<unsigned char> e = intBytes(keys.prv.GetKeyValue().publicExponent);
        ASSERT_EQ(n.size(), c.bits / 8);
        EXPECT_EQ(e, c.exponentGiven ? e24 : f4);
        EXPECT_EQ(intBytes(keys.pub.GetKeyValue().modulus), n);
        EXPECT_EQ(intBytes(keys.pub.GetKeyValue().publicExponent), e);

        const std::string pem = dir + "/gen.pem";
        ASSERT_TRUE(writePublicKey(pem, n, e));
        std::vector<unsigned char> sig(c.bits / 8);
        unsigned int length = static_cast<unsigned int>(sig.size());
        const long r = keys.prv.RsaSign(SC_RSA_SIGN_PKCS1_HASH, SC_HASH_ALGO_SHA256, hash.data(), 32, sig.data(),
                                        &length);
        ASSERT_EQ(r, SC_OK) << std::hex << r << "\n" << vicc.Output();
        sig.resize(length);
        EXPECT_TRUE(opensslVerifies(dir, pem, hash, sig, "-pkeyopt digest:sha256"));

        // No scratch public key file stays beside the private key.
        const std::vector<unsigned short> scratch = {0x3F00, keyDir, pubFid};
        if (c.pubElsewhere) {
            EXPECT_EQ(card->SelectByPath(scratch.data(), 3, nullptr), SC_E_FILE_NOT_FOUND);
            EXPECT_FALSE(keys.pub.IsNative());
            const std::vector<unsigned char> der = derPrefix(readFile(card, keys.pubPath));
            ASSERT_FALSE(der.empty()) << "no public key file";
            ASSERT_TRUE(writeBytes(dir + "/pub.der", der));
            ASSERT_EQ(run("openssl rsa -RSAPublicKey_in -inform DER -in '" + dir + "/pub.der' -noout -modulus > '" +
                          dir + "/modulus.txt' 2>/dev/null"),
                      0);
            const std::vector<std::string> lines = readLines(dir + "/modulus.txt");
            ASSERT_FALSE(lines.empty());
            EXPECT_EQ(lines[0], "Modulus=" + hexUpper(n));
        } else {
            EXPECT_TRUE(keys.pub.IsNative());
        }
        // A new public key object reads the same key from the card.
        SCPkcs15PublicRsaKeyObject again(card);
        again.SetPath(keys.pubPath.data(), static_cast<unsigned short>(keys.pubPath.size()), 0, 0);
        again.SetPkcs15AppPointer(&keys.app);
        const long read = again.ReadFromFile(false);
        EXPECT_EQ(read, SC_OK) << std::hex << read;
        if (read == SC_OK) {
            EXPECT_EQ(intBytes(again.GetKeyValue().modulus), n);
        }

        // Room for the next keys.
        EXPECT_EQ(keys.prv.RemoveFile(), SC_OK) << vicc.Output();
        if (c.pubElsewhere) {
            ASSERT_EQ(card->SelectById(0x3F00, nullptr), SC_OK);
            EXPECT_EQ(card->DeleteFileById(pubFid), SC_OK);
        }
    }
    reader->Disconnect(0);
    reader->Release();
}

// The SetCOS 4.4.1 card takes RSA keys of 1024 bits at most and holds the
// private key in a key file; its public key goes into a file of its own.
class PcscdPkcs15KeysSetcosGen : public smoke::PcscdCardSuite<PcscdPkcs15KeysSetcosGen> {
protected:
    static void SetUpTestSuite() { StartSuite("pcscd_pkcs15_keys_setcos_gen"); }
};

// 1024 bits with and without an exponent, the public key in the MF beside
// the key file or in DF 5000: the new key file is selected and generated
// into, its key signs what openssl verifies, the public key file holds the
// PKCS#1 RSAPublicKey that openssl reads, and no scratch file stays beside
// the key file.
TEST_F(PcscdPkcs15KeysSetcosGen, GeneratedKeysSignAndLeaveNoScratchFile)
{
    std::string why;
    std::unique_ptr<SCReaderPcsc> reader = insertCard(h, vicc, {"setcos441"}, "vicc_setcos_gen.log", &why);
    ASSERT_NE(reader, nullptr) << why;
    auto* card = dynamic_cast<SCCard_SetCOS441*>(reader->GetCard());
    ASSERT_NE(card, nullptr) << "the card got no SetCOS 4.4.1 driver";
    ASSERT_EQ(card->VerifyPin(0x01, "1234", -1), SC_OK);
    const SCSecurityObjectInfo info(0x01, 0x02, SC_REF_NONE);
    constexpr unsigned short kOtherDir = 0x5000;
    ASSERT_EQ(card->SelectById(0x3F00, nullptr), SC_OK);
    ASSERT_EQ(card->CreateDir(0, kOtherDir, nullptr, 0, SC_FLS_ACTIVATED, 0x80000020, info, nullptr), SC_OK)
        << vicc.Output();
    const std::string dir = h.dir;
    const std::vector<unsigned char> f4 = {0x01, 0x00, 0x01};
    const std::vector<unsigned char> e3 = {0x03};
    std::vector<unsigned char> hash(32);
    for (int i = 0; i < 32; ++i)
        hash[static_cast<size_t>(i)] = static_cast<unsigned char>(i * 17 + 3);
    struct Case {
        bool exponentGiven;
        bool pubElsewhere;
    } cases[] = {{false, false}, {false, true}, {true, false}, {true, true}};
    for (const Case& c : cases) {
        const unsigned short i = static_cast<unsigned short>(&c - cases);
        SCOPED_TRACE(std::string(c.exponentGiven ? "exponent 3" : "no exponent") +
                     (c.pubElsewhere ? ", public key in DF 5000" : ", public key beside"));
        const unsigned short keyFid = static_cast<unsigned short>(0x4B10 + i);
        const unsigned short pubFid = static_cast<unsigned short>(0x5F10 + i);
        GenKeys keys(card, info, {0x3F00, keyFid},
                     c.pubElsewhere ? std::vector<unsigned short>{0x3F00, kOtherDir, pubFid}
                                    : std::vector<unsigned short>{0x3F00, pubFid},
                     SCPkcs15RsaKeyObject::NO_KEY_REFERENCE, SC_AC_EXEC_CHV);
        ASSERT_EQ(card->SelectById(0x3F00, nullptr), SC_OK);
        const long generated = SCPkcs15RsaKeyObject::GenerateRsaKeyPair(
            &keys.prv, &keys.pub, 1024, c.exponentGiven ? e3.data() : nullptr, c.exponentGiven ? 1 : 0, 0);
        ASSERT_EQ(generated, SC_OK) << std::hex << generated << "\n" << vicc.Output();
        EXPECT_TRUE(keys.prv.IsNative());
        const std::vector<unsigned char> n = intBytes(keys.prv.GetKeyValue().modulus);
        const std::vector<unsigned char> e = intBytes(keys.prv.GetKeyValue().publicExponent);
        ASSERT_EQ(n.size(), 128u);
        EXPECT_EQ(e, c.exponentGiven ? e3 : f4);
        EXPECT_EQ(intBytes(keys.pub.GetKeyValue().modulus), n);
        EXPECT_EQ(intBytes(keys.pub.GetKeyValue().publicExponent), e);

        // The card's own view of the key agrees with what the call returned.
        std::vector<unsigned char> cn(256), ce(32);
        unsigned short nl = 256, el = 32;
        ASSERT_EQ(card->SelectByPath(keys.prvPath.data(), 2, nullptr), SC_OK);
        ASSERT_EQ(card->RsaGetPublicKey(&nl, &el, cn.data(), ce.data(), nullptr, 0), SC_OK);
        cn.resize(nl);
        ce.resize(el);
        while (!ce.empty() && ce[0] == 0)
            ce.erase(ce.begin());
        EXPECT_EQ(cn, n);
        EXPECT_EQ(ce, e);

        const std::string pem = dir + "/setcos_gen.pem";
        ASSERT_TRUE(writePublicKey(pem, n, e));
        std::vector<unsigned char> sig(128);
        unsigned int length = static_cast<unsigned int>(sig.size());
        const long r = keys.prv.RsaSign(SC_RSA_SIGN_PKCS1_HASH, SC_HASH_ALGO_SHA256, hash.data(), 32, sig.data(),
                                        &length);
        ASSERT_EQ(r, SC_OK) << std::hex << r << "\n" << vicc.Output();
        sig.resize(length);
        EXPECT_TRUE(opensslVerifies(dir, pem, hash, sig, "-pkeyopt digest:sha256"));

        // The public key file, read back as openssl reads it.
        const std::vector<unsigned char> der = derPrefix(readFile(card, keys.pubPath));
        ASSERT_FALSE(der.empty()) << "no public key file";
        ASSERT_TRUE(writeBytes(dir + "/setcos_pub.der", der));
        ASSERT_EQ(run("openssl rsa -RSAPublicKey_in -inform DER -in '" + dir + "/setcos_pub.der' -noout -modulus > '" +
                      dir + "/setcos_modulus.txt' 2>/dev/null"),
                  0);
        const std::vector<std::string> lines = readLines(dir + "/setcos_modulus.txt");
        ASSERT_FALSE(lines.empty());
        EXPECT_EQ(lines[0], "Modulus=" + hexUpper(n));
        if (c.pubElsewhere) {
            const std::vector<unsigned short> scratch = {0x3F00, pubFid};
            EXPECT_EQ(card->SelectByPath(scratch.data(), 2, nullptr), SC_E_FILE_NOT_FOUND);
        }
        SCPkcs15PublicRsaKeyObject again(card);
        again.SetPath(keys.pubPath.data(), static_cast<unsigned short>(keys.pubPath.size()), 0, 0);
        again.SetPkcs15AppPointer(&keys.app);
        const long read = again.ReadFromFile(false);
        EXPECT_EQ(read, SC_OK) << std::hex << read;
        if (read == SC_OK) {
            EXPECT_EQ(intBytes(again.GetKeyValue().modulus), n);
        }

        // Room for the next keys: the key file and the public key file go.
        EXPECT_EQ(keys.prv.RemoveFile(), SC_OK) << vicc.Output();
        EXPECT_EQ(card->SelectByPath(keys.prvPath.data(), 2, nullptr), SC_E_FILE_NOT_FOUND);
        EXPECT_EQ(keys.pub.RemoveFile(), SC_OK) << vicc.Output();
        EXPECT_EQ(card->SelectByPath(keys.pubPath.data(), static_cast<unsigned short>(keys.pubPath.size()), nullptr),
                  SC_E_FILE_NOT_FOUND);
    }
    reader->Disconnect(0);
    reader->Release();
}

using pcscdkeys::rsaComponents;

// An operation that makes a key on a set-up ClassIC card, and the paths of
// what it makes.
struct KeyMaking {
    const char* name;
    std::function<long(SCCard_ClassIC*, const SCSecurityObjectInfo&)> run;
    std::vector<std::vector<unsigned short>> made;
    const char* keyIns;  // the INS (hexadecimal) of the command that makes the key itself
};

// The card resets itself in the middle of the operation (selection and
// security state lost, files kept), at each point of a table taken from a
// complete run: a call that reports success over a reset leaves every file
// it makes, and a failed one leaves nothing when the reset came before its
// first CREATE FILE. The simulators keep no state when their program ends,
// so a connection that ends is checked for its answer alone: an error, no
// hang.
void checkInterrupted(smoke::PcscdHarness& h, smoke::Proc& vicc, const KeyMaking& op)
{
    SCOPED_TRACE(op.name);
    const std::string cmdLog = h.dir + "/cmds_" + std::to_string(std::hash<std::string>()(op.name)) + ".log";
    std::size_t first = 0, firstCreation = 0, making = 0, last = 0;
    {
        std::string why;
        std::unique_ptr<SCReaderPcsc> reader =
            insertCard(h, vicc, {"classic-empty", "cmdlog=" + cmdLog}, "vicc_cut0.log", &why);
        ASSERT_NE(reader, nullptr) << why;
        auto* card = dynamic_cast<SCCard_ClassIC*>(reader->GetCard());
        SCSecurityObjectInfo info;
        ASSERT_TRUE(setUpClassic(card, info)) << vicc.Output();
        ASSERT_EQ(card->SelectById(0x3F00, nullptr), SC_OK);
        first = readLines(cmdLog).size() + 1;
        const long r = op.run(card, info);
        ASSERT_EQ(r, SC_OK) << std::hex << r << "\n" << vicc.Output();
        const std::vector<std::string> lines = readLines(cmdLog);
        last = lines.size();
        for (std::size_t k = first; k <= last; ++k) {
            if (making == 0 && lines[k - 1].compare(3, 2, op.keyIns) == 0)
                making = k;
            if (firstCreation == 0 && lines[k - 1].compare(3, 2, "E0") == 0)
                firstCreation = k;
        }
        ASSERT_NE(making, 0u) << "no command " << op.keyIns;
        ASSERT_NE(firstCreation, 0u) << "no CREATE FILE";
        for (const std::vector<unsigned short>& p : op.made)
            EXPECT_EQ(card->SelectByPath(p.data(), static_cast<unsigned short>(p.size()), nullptr), SC_OK);
        reader->Disconnect(0);
        reader->Release();
    }
    // Before the call's first command, before its first CREATE FILE, before
    // and after the command that makes the key, before its last command.
    const std::size_t points[] = {first, firstCreation, making, making + 1, last};
    for (std::size_t at : points) {
        SCOPED_TRACE("reset before command " + std::to_string(at) + " (the call: " + std::to_string(first) + ".." +
                     std::to_string(last) + ", the key made at " + std::to_string(making) + ")");
        std::string why;
        std::unique_ptr<SCReaderPcsc> reader =
            insertCard(h, vicc, {"classic-empty", "resetat=" + std::to_string(at)}, "vicc_cut.log", &why);
        ASSERT_NE(reader, nullptr) << why;
        auto* card = dynamic_cast<SCCard_ClassIC*>(reader->GetCard());
        SCSecurityObjectInfo info;
        ASSERT_TRUE(setUpClassic(card, info)) << vicc.Output();
        ASSERT_EQ(card->SelectById(0x3F00, nullptr), SC_OK);
        const long r = op.run(card, info);
        reader->Disconnect(0);
        reader->Release();
        // After the reset the applet, the card's default, takes commands
        // again with the current directory and the security state lost: the
        // call either fails or completes, and a success leaves the whole key.
        if (r < 0 && at > firstCreation)
            continue;
        std::unique_ptr<SCReaderPcsc> second(new SCReaderPcsc(kReader));
        ASSERT_EQ(second->Init(0), SC_OK);
        ASSERT_EQ(second->Connect(SC_RF_SHARED), SC_OK) << vicc.Output();
        auto* again = dynamic_cast<SCCard_ClassIC*>(second->GetCard());
        ASSERT_NE(again, nullptr);
        ASSERT_TRUE(loginClassic(again));
        for (const std::vector<unsigned short>& p : op.made) {
            const long selected = again->SelectByPath(p.data(), static_cast<unsigned short>(p.size()), nullptr);
            if (r >= 0)
                EXPECT_EQ(selected, SC_OK) << "a completed call without its file " << std::hex << p.back();
            else
                EXPECT_NE(selected, SC_OK) << "left on the card: " << std::hex << p.back();
        }
        second->Disconnect(0);
        second->Release();
    }
    // The connection ends at the command that makes the key.
    std::string why;
    std::unique_ptr<SCReaderPcsc> reader =
        insertCard(h, vicc, {"classic-empty", "endat=" + std::to_string(making)}, "vicc_end.log", &why);
    ASSERT_NE(reader, nullptr) << why;
    auto* card = dynamic_cast<SCCard_ClassIC*>(reader->GetCard());
    SCSecurityObjectInfo info;
    ASSERT_TRUE(setUpClassic(card, info)) << vicc.Output();
    ASSERT_EQ(card->SelectById(0x3F00, nullptr), SC_OK);
    EXPECT_LT(op.run(card, info), 0);
    EXPECT_TRUE(smoke::waitUntil([&vicc] { return !vicc.Running(); }, 10000)) << "the card did not end its connection";
    reader->Release();
}

TEST_F(PcscdPkcs15KeysClassicGen, InterruptedGenerationCompletesOrLeavesNoEarlyFile)
{
    const KeyMaking generation = {
        "generation",
        [](SCCard_ClassIC* card, const SCSecurityObjectInfo& info) {
            GenKeys keys(card, info, 0x4B20, 0x5F20, true);
            return SCPkcs15RsaKeyObject::GenerateRsaKeyPair(&keys.prv, &keys.pub, 1024, nullptr, 0, 0);
        },
        {{0x3F00, 0x4B20}, {0x3F00, 0x5F20}},
        "46"};
    checkInterrupted(h, vicc, generation);
}

TEST_F(PcscdPkcs15KeysClassicGen, InterruptedImportCompletesOrLeavesNoEarlyFile)
{
    const std::vector<std::vector<unsigned char>> c = rsaComponents(1024);
    ASSERT_EQ(c.size(), 8u);
    auto len = [](const std::vector<unsigned char>& v) { return static_cast<unsigned int>(v.size()); };
    const KeyMaking import = {
        "import",
        [&](SCCard_ClassIC* card, const SCSecurityObjectInfo& info) {
            SCPkcs15App app(card, nullptr);
            SCPkcs15PrivateRsaKeyObject prv(card);
            const unsigned short path[] = {0x3F00, 0x4B30};
            prv.SetPath(path, 2, 0, 0);
            prv.SetKeyReference(0x03);
            prv.SetPkcs15AppPointer(&app);
            prv.SetCreationParams(SC_FLS_UNKNOWN, 0ull, info);
            return prv.CreateRsaKeyFile(0, c[0].data(), len(c[0]), c[2].data(), len(c[2]), c[1].data(), len(c[1]),
                                        c[3].data(), len(c[3]), c[4].data(), len(c[4]), c[5].data(), len(c[5]),
                                        c[6].data(), len(c[6]), c[7].data(), len(c[7]));
        },
        {{0x3F00, 0x4B30}},
        "DA"};
    checkInterrupted(h, vicc, import);
}

// ---- EC keys generated on the IAS-ECC card ----

class PcscdPkcs15KeysIasEc : public smoke::PcscdCardSuite<PcscdPkcs15KeysIasEc> {
protected:
    // The card's command log lives in the suite's directory, known once pcscd runs.
    static void SetUpTestSuite()
    {
        StartSuite("pcscd_pkcs15_keys_ias");
        StartCardOrLack(vicc, kViccPort, {"ias", "3", "cmdlog=" + h.dir + "/ias_cmds.log"});
    }
};

long readDer(ASNobject& obj, const std::vector<unsigned char>& der)
{
    MemFile in(const_cast<char*>(reinterpret_cast<const char*>(der.data())), static_cast<long>(der.size()), 0, 0);
    return obj.read(&in, static_cast<long>(der.size()), 0);
}

// The public key file the card writes for a key: a SubjectPublicKeyInfo
// that openssl reads, on the curve of the key.
::testing::AssertionResult publicKeyFileToPem(SCCard* card, const std::vector<unsigned short>& path,
                                              const std::string& dir, const std::string& pem, const char* curve)
{
    const std::vector<unsigned char> spki = derPrefix(readFile(card, path));
    if (spki.empty())
        return ::testing::AssertionFailure() << "no public key file";
    if (!writeBytes(dir + "/ecpub.der", spki))
        return ::testing::AssertionFailure() << "cannot write";
    if (run("openssl pkey -pubin -inform DER -in '" + dir + "/ecpub.der' -out '" + pem + "' >/dev/null 2>&1") != 0)
        return ::testing::AssertionFailure() << "openssl does not read the public key file";
    if (run("openssl pkey -pubin -in '" + pem + "' -noout -text 2>/dev/null | grep -q 'NIST CURVE: " +
            std::string(curve) + "'") != 0)
        return ::testing::AssertionFailure() << "the file names another curve than " << curve;
    return ::testing::AssertionSuccess();
}

struct EcCase {
    const char* name;
    std::vector<unsigned char> oid;  // DER of the curve's identifier
    const char* opensslCurve;
    unsigned int half;  // bytes of r and of s
    SCHashAlgo hash;
    const char* opensslHash;  // the hash that is signed, as openssl names it
};

const EcCase kP256 = {"P-256", {0x06, 0x08, 0x2A, 0x86, 0x48, 0xCE, 0x3D, 0x03, 0x01, 0x07}, "P-256", 32,
                      SC_HASH_ALGO_SHA256, "sha256"};
const EcCase kP384 = {"P-384", {0x06, 0x05, 0x2B, 0x81, 0x04, 0x00, 0x22}, "P-384", 48, SC_HASH_ALGO_SHA384,
                      "sha384"};

// How many commands with this instruction byte (two hex digits) the card saw
// after the first `from` lines of its command log.
std::size_t commandsSince(const std::string& cmdLog, std::size_t from, const char* ins)
{
    const std::vector<std::string> lines = readLines(cmdLog);
    std::size_t n = 0;
    for (std::size_t i = from; i < lines.size(); ++i)
        if (lines[i].size() > 5 && lines[i].compare(3, 2, ins) == 0)
            ++n;
    return n;
}

// An r || s signature (two halves of equal length) as the DER that openssl
// verifies, written to `path`.
bool writeEcdsaDer(const std::string& path, const std::vector<unsigned char>& rs)
{
    const int half = static_cast<int>(rs.size() / 2);
    ECDSA_SIG* sig = ECDSA_SIG_new();
    if (sig == nullptr)
        return false;
    ECDSA_SIG_set0(sig, BN_bin2bn(rs.data(), half, nullptr), BN_bin2bn(rs.data() + half, half, nullptr));
    unsigned char* der = nullptr;
    const int n = i2d_ECDSA_SIG(sig, &der);
    ECDSA_SIG_free(sig);
    const bool ok = n > 0 && writeBytes(path, std::vector<unsigned char>(der, der + n));
    OPENSSL_free(der);
    return ok;
}

class IasEcFixture : public PcscdPkcs15KeysIasEc {
protected:
    std::unique_ptr<SCReaderPcsc> reader;
    SCCard_IAS* card = nullptr;
    static constexpr unsigned char kIasUserPin = 0x01;  // "1234" on the simulated card

    void SetUp() override
    {
        PcscdPkcs15KeysIasEc::SetUp();
        if (Ended())
            return;
        reader.reset(new SCReaderPcsc(kReader));
        ASSERT_EQ(reader->Init(0), SC_OK);
        ASSERT_EQ(reader->WaitForCardInsert(20000), SC_OK) << vicc.Output();
        SCReader::SetCardFactory(SCCard::CreateCard);
        ASSERT_EQ(reader->Connect(SC_RF_SHARED), SC_OK) << vicc.Output();
        card = dynamic_cast<SCCard_IAS*>(reader->GetCard());
        ASSERT_NE(card, nullptr) << "the card got no IAS-ECC driver";
        ASSERT_EQ(card->SelectIASApplet(nullptr), SC_OK);
        ASSERT_EQ(card->VerifyPin(kIasUserPin, "1234", -1), SC_OK);
    }
    void TearDown() override
    {
        if (reader) {
            reader->Disconnect(0);
            reader->Release();
        }
    }

    // The key signs the hash of a message: r || s, turned into DER, verifies
    // with openssl against `pem` (and not for another message); the shared
    // secret with a fresh openssl key on the curve equals openssl's
    // derivation.
    void checkSignsAndDerives(SCPkcs15PrivateEcKeyObject& prv, const EcCase& c, const std::string& pem)
    {
        const std::string dir = h.dir;
        const unsigned int half = c.half;
        const std::string dgst = std::string("openssl dgst -") + c.opensslHash;
        const std::vector<unsigned char> message = {'s', 'i', 'g', 'n', 'e', 'd'};
        ASSERT_TRUE(writeBytes(dir + "/msg.bin", message));
        ASSERT_EQ(run(dgst + " -binary -out '" + dir + "/hash.bin' '" + dir + "/msg.bin'"), 0);
        const std::vector<unsigned char> hash = readBytes(dir + "/hash.bin");
        ASSERT_FALSE(hash.empty());
        std::vector<unsigned char> rs(2 * half);
        unsigned int length = static_cast<unsigned int>(rs.size());
        const long sg = prv.EcSign(c.hash, hash.data(), static_cast<unsigned int>(hash.size()), rs.data(), &length);
        ASSERT_EQ(sg, SC_OK) << std::hex << sg << "\n" << vicc.Output();
        ASSERT_EQ(length, 2 * half);
        ASSERT_TRUE(writeEcdsaDer(dir + "/ecsig.der", rs));
        EXPECT_EQ(run(dgst + " -verify '" + pem + "' -signature '" + dir + "/ecsig.der' '" + dir +
                      "/msg.bin' >/dev/null 2>&1"),
                  0);
        // A signature over another hash does not verify.
        ASSERT_TRUE(writeBytes(dir + "/other.bin", {'o', 't', 'h', 'e', 'r'}));
        EXPECT_NE(run(dgst + " -verify '" + pem + "' -signature '" + dir + "/ecsig.der' '" + dir +
                      "/other.bin' >/dev/null 2>&1"),
                  0);

        ASSERT_EQ(run("openssl genpkey -algorithm EC -pkeyopt ec_paramgen_curve:" + std::string(c.opensslCurve) +
                      " -out '" + dir + "/peer.pem' >/dev/null 2>&1"),
                  0);
        ASSERT_EQ(run("openssl pkey -in '" + dir + "/peer.pem' -pubout -outform DER -out '" + dir +
                      "/peer.der' >/dev/null 2>&1"),
                  0);
        const std::vector<unsigned char> peerSpki = readBytes(dir + "/peer.der");
        const std::size_t pointLength = 1 + 2 * half;
        ASSERT_GT(peerSpki.size(), pointLength);
        const std::vector<unsigned char> peerPoint(peerSpki.end() - static_cast<long>(pointLength), peerSpki.end());
        ASSERT_EQ(peerPoint[0], 0x04);
        ASSERT_EQ(run("openssl pkeyutl -derive -inkey '" + dir + "/peer.pem' -peerkey '" + pem + "' -out '" + dir +
                      "/secret.bin' >/dev/null 2>&1"),
                  0);
        std::vector<unsigned char> secret(2 * half + 8);
        length = static_cast<unsigned int>(secret.size());
        const long d =
            prv.EcDecrypt(peerPoint.data(), static_cast<unsigned int>(peerPoint.size()), secret.data(), &length);
        ASSERT_EQ(d, SC_OK) << std::hex << d << "\n" << vicc.Output();
        secret.resize(length);
        EXPECT_EQ(secret, readBytes(dir + "/secret.bin"));
    }
};

class PcscdPkcs15KeysIasEcKeys : public IasEcFixture {};

// EC key pairs generated on the card under new references, one per curve:
// the public key lands in a file beside the key's directory entry (the only
// file the generation creates), which openssl reads as a key on the
// requested curve; the public key object holds the file's point; and the
// generated key, addressed as a later session does (path and reference),
// signs and derives what openssl checks against that file.
TEST_F(PcscdPkcs15KeysIasEcKeys, GeneratedEcKeysSignAndDeriveAgainstTheirPublicKeyFile)
{
    const std::string dir = h.dir;
    const std::string cmdLog = dir + "/ias_cmds.log";
    const struct Row {
        const EcCase* curve;
        unsigned char reference;
    } rows[] = {{&kP256, 0x83}, {&kP384, 0x84}};
    for (const Row& row : rows) {
        const EcCase& c = *row.curve;
        SCOPED_TRACE(c.name);
        ECDomainParameters curve;
        ASSERT_GT(readDer(curve, c.oid), 0);
        SCPkcs15App app(card, nullptr);
        SCPkcs15PrivateEcKeyObject prv(card);
        SCPkcs15PublicEcKeyObject pub(card);
        const unsigned short path[] = {0x3F00, 0x5015};
        ASSERT_TRUE(prv.SetPath(path, 2, 0, 0));
        ASSERT_TRUE(pub.SetPath(path, 2, 0, 0));
        prv.SetKeyReference(row.reference);
        const SCSecurityObjectInfo security(kIasUserPin, kIasUserPin, 0xFF);
        for (SCPkcs15EcKeyObject* k : {static_cast<SCPkcs15EcKeyObject*>(&prv), static_cast<SCPkcs15EcKeyObject*>(&pub)}) {
            k->SetPkcs15AppPointer(&app);
            k->SetCreationParams(static_cast<SCFileLifeStatus>(3), 0x01ull, security);
        }
        const std::size_t logged = readLines(cmdLog).size();
        const long g = SCPkcs15EcKeyObject::GenerateEcKeyPair_IAS(&prv, &pub, &curve, 0);
        ASSERT_EQ(g, SC_OK) << std::hex << g << "\n" << vicc.Output();
        EXPECT_TRUE(prv.IsNative());
        EXPECT_EQ(commandsSince(cmdLog, logged, "E0"), 1u) << "one file: the public key's";
        EXPECT_EQ(commandsSince(cmdLog, logged, "E4"), 0u);
        const std::string pem = dir + "/genpub.pem";
        const unsigned short pubFid = static_cast<unsigned short>(0x8100 + row.reference);
        ASSERT_TRUE(publicKeyFileToPem(card, {0x3F00, 0x5015, pubFid}, dir, pem, c.opensslCurve));
        // The point the public key object holds is the file's.
        ASNoctstr point;
        ASSERT_TRUE(pub.GetPublicKey().pubExport(point));
        const std::vector<unsigned char> held(point.getMemory(), point.getMemory() + point.getContentsLength());
        EXPECT_EQ(held.size(), 1 + 2 * c.half);
        const std::vector<unsigned char> spki = readBytes(dir + "/ecpub.der");
        ASSERT_GT(spki.size(), held.size());
        EXPECT_EQ(std::vector<unsigned char>(spki.end() - static_cast<long>(held.size()), spki.end()), held);

        SCPkcs15PrivateEcKeyObject later(card);
        ASSERT_TRUE(later.SetPath(path, 2, 0, 0));
        later.SetKeyReference(row.reference);
        later.SetPkcs15AppPointer(&app);
        checkSignsAndDerives(later, c, pem);
    }
}

// The card's own P-256 key through its key object signs and derives what
// openssl checks with the public key the simulator holds.
TEST_F(PcscdPkcs15KeysIasEcKeys, KeySignsAndDerivesWhatOpensslChecks)
{
    const std::string dir = h.dir;
    const unsigned char reference = cardsim::IasCard::kEcP256;
    const std::string pem = dir + "/cardpub.pem";
    ASSERT_TRUE(writeBytes(dir + "/cardpub.der", cardsim::IasCard::PublicKeyDer(reference)));
    ASSERT_EQ(run("openssl pkey -pubin -inform DER -in '" + dir + "/cardpub.der' -out '" + pem + "' >/dev/null 2>&1"),
              0);
    SCPkcs15App app(card, nullptr);
    SCPkcs15PrivateEcKeyObject prv(card);
    const unsigned short path[] = {0x3F00, 0x5015};
    ASSERT_TRUE(prv.SetPath(path, 2, 0, 0));
    prv.SetKeyReference(reference);
    prv.SetPkcs15AppPointer(&app);
    checkSignsAndDerives(prv, kP256, pem);
}

// RSA key pairs generated on the card, 1024 and 2048 bits, with and without
// an exponent: the public key goes into its own file (the only file the
// generation creates) holding the PKCS#1 RSAPublicKey with the modulus and
// exponent the generation answered; the generated key signs (PKCS#1 over a
// hash and over a DigestInfo) what openssl verifies with the key read back
// from that file, and decrypts openssl's ciphertext.
TEST_F(PcscdPkcs15KeysIasEcKeys, GeneratedRsaKeysSignAndDecryptWithTheirPublicKeyFile)
{
    const std::string dir = h.dir;
    const std::string cmdLog = dir + "/ias_cmds.log";
    const std::vector<unsigned char> f4 = {0x01, 0x00, 0x01}, e65539 = {0x01, 0x00, 0x03};
    struct Case {
        unsigned int bits;
        std::vector<unsigned char> exponent;  // empty: none given
        unsigned char reference;
        unsigned short pubFid;
    } cases[] = {
        {1024, {}, 0x04, 0x5F04},
        {1024, f4, 0x05, 0x5F05},
        {2048, {}, 0x06, 0x5F06},
        {2048, e65539, 0x07, 0x5F07},
    };
    std::vector<unsigned char> hash(32), digestInfo = {0x30, 0x31, 0x30, 0x0d, 0x06, 0x09, 0x60, 0x86, 0x48, 0x01,
                                                        0x65, 0x03, 0x04, 0x02, 0x01, 0x05, 0x00, 0x04, 0x20};
    for (int i = 0; i < 32; ++i)
        hash[static_cast<size_t>(i)] = static_cast<unsigned char>(i * 11 + 5);
    digestInfo.insert(digestInfo.end(), hash.begin(), hash.end());
    const struct Signing {
        const char* name;
        SCRsaSignType type;
        SCHashAlgo hashAlgo;
        const std::vector<unsigned char>& data;
        const char* opts;
    } signings[] = {
        {"PKCS#1 over a hash", SC_RSA_SIGN_PKCS1_HASH, SC_HASH_ALGO_SHA256, hash, "-pkeyopt digest:sha256"},
        {"PKCS#1 over a DigestInfo", SC_RSA_SIGN_PKCS1, SC_HASH_ALGO_NONE, digestInfo,
         "-pkeyopt rsa_padding_mode:pkcs1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.bits) + (c.exponent.empty() ? " no exponent" : " exponent " + hexUpper(c.exponent)));
        SCPkcs15App app(card, nullptr);
        SCPkcs15PrivateRsaKeyObject prv(card);
        SCPkcs15PublicRsaKeyObject pub(card);
        const unsigned short prvPath[] = {0x3F00, 0x5015};
        const std::vector<unsigned short> pubPath = {0x3F00, 0x5015, c.pubFid};
        ASSERT_TRUE(prv.SetPath(prvPath, 2, 0, 0));
        ASSERT_TRUE(pub.SetPath(pubPath.data(), 3, 0, 0));
        prv.SetKeyReference(c.reference);
        const SCSecurityObjectInfo security(kIasUserPin, kIasUserPin, 0xFF);
        for (SCPkcs15RsaKeyObject* k : {static_cast<SCPkcs15RsaKeyObject*>(&prv), static_cast<SCPkcs15RsaKeyObject*>(&pub)}) {
            k->SetPkcs15AppPointer(&app);
            k->SetCreationParams(static_cast<SCFileLifeStatus>(3), 0x01ull, security);
        }
        const std::size_t logged = readLines(cmdLog).size();
        const long g = SCPkcs15RsaKeyObject::GenerateRsaKeyPair(
            &prv, &pub, c.bits, c.exponent.empty() ? nullptr : c.exponent.data(),
            static_cast<unsigned>(c.exponent.size()), 0);
        ASSERT_EQ(g, SC_OK) << std::hex << g << "\n" << vicc.Output();
        EXPECT_TRUE(prv.IsNative());
        const std::vector<unsigned char> n = intBytes(prv.GetKeyValue().modulus);
        const std::vector<unsigned char> e = intBytes(prv.GetKeyValue().publicExponent);
        ASSERT_EQ(n.size(), c.bits / 8);
        EXPECT_EQ(e, c.exponent.empty() ? f4 : c.exponent);
        EXPECT_EQ(intBytes(pub.GetKeyValue().modulus), n);
        EXPECT_EQ(commandsSince(cmdLog, logged, "E0"), 1u) << "one file: the public key's";
        EXPECT_EQ(commandsSince(cmdLog, logged, "E4"), 0u);

        const std::vector<unsigned char> der = derPrefix(readFile(card, pubPath));
        ASSERT_FALSE(der.empty()) << "no public key file";
        ASSERT_TRUE(writeBytes(dir + "/rsapub.der", der));
        const std::string pem = dir + "/rsapub.pem";
        ASSERT_EQ(run("openssl rsa -RSAPublicKey_in -inform DER -in '" + dir + "/rsapub.der' -pubout -out '" + pem +
                      "' >/dev/null 2>&1"),
                  0);
        ASSERT_EQ(run("openssl rsa -pubin -in '" + pem + "' -noout -modulus > '" + dir + "/modulus.txt' 2>/dev/null"),
                  0);
        const std::vector<std::string> lines = readLines(dir + "/modulus.txt");
        ASSERT_FALSE(lines.empty());
        EXPECT_EQ(lines[0], "Modulus=" + hexUpper(n));

        for (const Signing& s : signings) {
            SCOPED_TRACE(s.name);
            std::vector<unsigned char> sig(c.bits / 8);
            unsigned int length = static_cast<unsigned int>(sig.size());
            const long r = prv.RsaSign(s.type, s.hashAlgo, s.data.data(), static_cast<unsigned int>(s.data.size()),
                                       sig.data(), &length);
            ASSERT_EQ(r, SC_OK) << std::hex << r << "\n" << vicc.Output();
            ASSERT_EQ(length, c.bits / 8);
            EXPECT_TRUE(opensslVerifies(dir, pem, s.data, sig, s.opts));
        }

        const std::vector<unsigned char> message = {'s', 'e', 's', 's', 'i', 'o', 'n', ' ', 'k', 'e', 'y'};
        ASSERT_TRUE(writeBytes(dir + "/msg.bin", message));
        ASSERT_EQ(run("openssl pkeyutl -encrypt -pubin -inkey '" + pem + "' -pkeyopt rsa_padding_mode:pkcs1 -in '" +
                      dir + "/msg.bin' -out '" + dir + "/ct.bin' >/dev/null 2>&1"),
                  0);
        const std::vector<unsigned char> ct = readBytes(dir + "/ct.bin");
        ASSERT_EQ(ct.size(), c.bits / 8);
        std::vector<unsigned char> plain(c.bits / 8);
        unsigned int plainLength = static_cast<unsigned int>(plain.size());
        const long d = prv.RsaDecrypt(SC_RSA_DECRYPT_PKCS1, ct.data(), static_cast<unsigned int>(ct.size()),
                                      plain.data(), &plainLength);
        ASSERT_EQ(d, SC_OK) << std::hex << d << "\n" << vicc.Output();
        plain.resize(plainLength);
        EXPECT_EQ(plain, message);
    }
}

// The card makes keys only on curves it knows: domain parameters of no known
// curve, or a key size in the control parameters that is not the curve's,
// are refused with 6A80 and leave no key to sign with; P-384's own domain
// (taken from openssl) makes a key that signs.
TEST_F(PcscdPkcs15KeysIasEcKeys, GenerationOnAnUnknownCurveIsRefused)
{
    EC_GROUP* group = EC_GROUP_new_by_curve_name(NID_secp384r1);
    ASSERT_NE(group, nullptr);
    BIGNUM *p = BN_new(), *a = BN_new(), *b = BN_new();
    const bool read = EC_GROUP_get_curve(group, p, a, b, nullptr) == 1;
    auto bytes = [](const BIGNUM* v) {
        std::vector<unsigned char> o(48);
        BN_bn2binpad(v, o.data(), 48);
        return o;
    };
    const std::vector<unsigned char> pb = bytes(p), ab = bytes(a), bb = bytes(b);
    BN_free(p);
    BN_free(a);
    BN_free(b);
    EC_GROUP_free(group);
    ASSERT_TRUE(read);
    std::vector<unsigned char> otherB = bb;
    otherB.back() ^= 0x01;
    struct Case {
        const char* name;
        unsigned char reference;
        std::vector<unsigned char> b;
        std::vector<unsigned char> size;  // the control parameters' key size, in bits
        std::uint16_t sw;
    } cases[] = {
        {"a coefficient of no known curve", 0x0A, otherB, {0x01, 0x80}, 0x6A80},
        {"the size of another curve", 0x0B, bb, {0x01, 0x00}, 0x6A80},
        {"P-384", 0x0C, bb, {0x01, 0x80}, 0x9000},
    };
    const std::vector<unsigned char> digest(48, 0x5A);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const unsigned int tag = 0xBF9200u | c.reference;
        std::vector<unsigned char> domain;
        for (const auto& part : {std::make_pair(0x81, pb), std::make_pair(0x82, ab), std::make_pair(0x83, c.b)}) {
            domain.push_back(static_cast<unsigned char>(part.first));
            domain.push_back(static_cast<unsigned char>(part.second.size()));
            domain.insert(domain.end(), part.second.begin(), part.second.end());
        }
        ASSERT_EQ(card->PutSdoComponent(tag, 0xA0, 0x80, c.size.data(), 2, false), SC_OK);
        ASSERT_EQ(card->PutSdoComponent(tag, 0x7F48, 0, domain.data(), static_cast<unsigned int>(domain.size()), false),
                  SC_OK);
        const unsigned char gen[5] = {0x70, 0x03, 0xBF, 0x92, c.reference};
        ASSERT_GE(card->SendCommand(0x00, 0x47, 0x00, 0x00, gen, sizeof gen, nullptr, nullptr), 0);
        EXPECT_EQ(card->GetLastSW(), c.sw);
        unsigned char rs[132];
        unsigned short n = sizeof rs;
        const long s = card->ECSign(nullptr, 0, c.reference, SC_HASH_ALGO_SHA384, digest.data(), 48, rs, &n);
        if (c.sw == 0x9000) {
            EXPECT_EQ(s, SC_OK) << std::hex << s;
            EXPECT_EQ(n, 96);
        } else {
            EXPECT_NE(s, SC_OK) << "a refused generation left a key";
        }
    }
}

void addRawAttribute(SCPkcs15ObjectAttributeList& attrs, SCPkcs15AttributeType type, const std::vector<unsigned char>& v)
{
    SCPkcs15ObjectAttribute* a = attrs.AddNewTail(type);
    ASSERT_TRUE(a != nullptr && a->SetData(type, v.data(), static_cast<unsigned int>(v.size())));
}

// An EC key pair generated through the PKCS#15 application of the
// personalised card: the application holds both records, and the generated
// key signs through the application what openssl verifies against the point
// the public record holds. The card's application has no ODF and no key
// directory files: the generation creates both directory files and the ODF
// that names them, so a fresh reading of the card finds both records with
// their labels, identifier and point, and the re-read key signs what openssl
// verifies against the re-read point.
TEST_F(PcscdPkcs15KeysIasEcKeys, EcPairGeneratedThroughTheApplication)
{
    const std::string dir = h.dir;
    std::unique_ptr<SCPkcs15Card> p15(new SCPkcs15Card(card));
    ASSERT_EQ(p15->ReadProfileList(), 0);
    SCPkcs15App* app = p15->GetProfile(0);
    ASSERT_NE(app, nullptr);
    ASSERT_EQ(app->ReadProfile(true), 0);
    // The application of the card has no PIN record: the user PIN (verified
    // by the fixture) is entered in memory, so that the new private key has
    // an authentication object to name.
    SCPkcs15AuthObject* pin = nullptr;
    ASSERT_EQ(app->CreatePinObject("User PIN", kIasUserPin, 0x01, 0, 4, 0, &pin, nullptr, 0xFFFF, nullptr), 0);
    const char prvLabel[] = "EC generated", pubLabel[] = "EC generated public";
    const unsigned char id = 0x71;
    SCPkcs15ObjectAttributeList prv, pub;
    prv.AddIntegerAttribute(SC_ATTR_OBJECT_TYPE, SC_OBJ_PRIVATE_EC_KEY);
    prv.AddStringAttribute(SC_ATTR_LABEL, prvLabel, sizeof prvLabel - 1);
    prv.AddBinaryAttribute(SC_ATTR_KEY_ID, &id, 1);
    addRawAttribute(prv, SC_ATTR_PRKEY_EC_PARAMS, kP256.oid);
    pub.AddIntegerAttribute(SC_ATTR_OBJECT_TYPE, SC_OBJ_PUBLIC_EC_KEY);
    pub.AddStringAttribute(SC_ATTR_LABEL, pubLabel, sizeof pubLabel - 1);
    pub.AddBinaryAttribute(SC_ATTR_KEY_ID, &id, 1);
    void* hPrv = nullptr;
    void* hPub = nullptr;
    const long g = app->EcGeneratePublicKeyPair(&prv, &pub, &hPrv, &hPub, 0);
    ASSERT_EQ(g, 0) << std::hex << g << "\n" << vicc.Output();
    ASSERT_NE(hPrv, nullptr);
    ASSERT_NE(hPub, nullptr);

    // The point of the public record, as openssl reads it.
    SCPkcs15ObjectAttribute value(SC_ATTR_PUBKEY_VALUE);
    ASSERT_EQ(app->GetObjectAttribute(hPub, &value), 0);
    ASSERT_GE(value.GetLength(), 65u);
    const std::vector<unsigned char> point(value.GetData() + value.GetLength() - 65, value.GetData() + value.GetLength());
    ASSERT_EQ(point[0], 0x04);
    std::vector<unsigned char> spki = {0x30, 0x59, 0x30, 0x13, 0x06, 0x07, 0x2A, 0x86, 0x48, 0xCE, 0x3D, 0x02, 0x01,
                                       0x06, 0x08, 0x2A, 0x86, 0x48, 0xCE, 0x3D, 0x03, 0x01, 0x07, 0x03, 0x42, 0x00};
    spki.insert(spki.end(), point.begin(), point.end());
    ASSERT_TRUE(writeBytes(dir + "/apppub.der", spki));
    const std::string pem = dir + "/apppub.pem";
    ASSERT_EQ(run("openssl pkey -pubin -inform DER -in '" + dir + "/apppub.der' -out '" + pem + "' >/dev/null 2>&1"),
              0);

    // A signature of the generated key through the application.
    const std::vector<unsigned char> message = {'a', 'p', 'p'};
    ASSERT_TRUE(writeBytes(dir + "/appmsg.bin", message));
    ASSERT_EQ(run("openssl dgst -sha256 -binary -out '" + dir + "/apphash.bin' '" + dir + "/appmsg.bin'"), 0);
    const std::vector<unsigned char> hash = readBytes(dir + "/apphash.bin");
    ASSERT_EQ(hash.size(), 32u);
    std::vector<unsigned char> rs(64);
    unsigned int length = static_cast<unsigned int>(rs.size());
    const long s = app->EcSign(hPrv, SC_HASH_ALGO_SHA256, hash.data(), 32, rs.data(), &length);
    ASSERT_EQ(s, 0) << std::hex << s << "\n" << vicc.Output();
    ASSERT_EQ(length, 64u);
    ASSERT_TRUE(writeEcdsaDer(dir + "/appsig.der", rs));
    EXPECT_EQ(run("openssl dgst -sha256 -verify '" + pem + "' -signature '" + dir + "/appsig.der' '" + dir +
                  "/appmsg.bin' >/dev/null 2>&1"),
              0);

    // The application finds both records by their labels.
    for (const char* label : {prvLabel, pubLabel}) {
        SCOPED_TRACE(label);
        SCPkcs15ObjectAttributeList criteria;
        criteria.AddStringAttribute(SC_ATTR_LABEL, label, static_cast<unsigned int>(std::strlen(label)));
        PointerList found(4);
        EXPECT_EQ(app->FindObjects(&criteria, found, false), 1);
    }

    // A fresh reading of the card: both records by their labels, of their
    // kinds, with the identifier; the public record holds the same point.
    p15.reset();
    std::unique_ptr<SCPkcs15Card> fresh(new SCPkcs15Card(card));
    ASSERT_EQ(fresh->ReadProfileList(), 0);
    SCPkcs15App* again = fresh->GetProfile(0);
    ASSERT_NE(again, nullptr);
    ASSERT_EQ(again->ReadProfile(true), 0);
    struct Read {
        const char* label;
        std::uint32_t type;
        void* handle;
    } reads[] = {{prvLabel, SC_OBJ_PRIVATE_EC_KEY, nullptr}, {pubLabel, SC_OBJ_PUBLIC_EC_KEY, nullptr}};
    for (Read& r : reads) {
        SCOPED_TRACE(r.label);
        SCPkcs15ObjectAttributeList criteria;
        criteria.AddStringAttribute(SC_ATTR_LABEL, r.label, static_cast<unsigned int>(std::strlen(r.label)));
        PointerList found(4);
        ASSERT_EQ(again->FindObjects(&criteria, found, false), 1) << "not found in a fresh reading";
        r.handle = PointerList::GetAt(found.GetHeadPosition());
        ASSERT_NE(r.handle, nullptr);
        EXPECT_EQ(static_cast<std::uint32_t>(again->GetObjectType(r.handle)), r.type);
        SCPkcs15ObjectAttribute keyId(SC_ATTR_KEY_ID);
        ASSERT_EQ(again->GetObjectAttribute(r.handle, &keyId), 0);
        EXPECT_EQ(std::vector<unsigned char>(keyId.GetData(), keyId.GetData() + keyId.GetLength()),
                  std::vector<unsigned char>{id});
    }
    SCPkcs15ObjectAttribute reread(SC_ATTR_PUBKEY_VALUE);
    ASSERT_EQ(again->GetObjectAttribute(reads[1].handle, &reread), 0);
    ASSERT_EQ(std::vector<unsigned char>(reread.GetData(), reread.GetData() + reread.GetLength()),
              std::vector<unsigned char>(value.GetData(), value.GetData() + value.GetLength()));
    std::vector<unsigned char> rereadSpki(spki.begin(), spki.end() - 65);
    rereadSpki.insert(rereadSpki.end(), reread.GetData() + reread.GetLength() - 65, reread.GetData() + reread.GetLength());
    ASSERT_TRUE(writeBytes(dir + "/rereadpub.der", rereadSpki));
    const std::string rereadPem = dir + "/rereadpub.pem";
    ASSERT_EQ(run("openssl pkey -pubin -inform DER -in '" + dir + "/rereadpub.der' -out '" + rereadPem +
                  "' >/dev/null 2>&1"),
              0);

    // The re-read key signs (the user PIN is still verified on the card)
    // what openssl verifies against the re-read point, and not another text.
    const std::vector<unsigned char> later = {'l', 'a', 't', 'e', 'r'};
    ASSERT_TRUE(writeBytes(dir + "/latermsg.bin", later));
    ASSERT_EQ(run("openssl dgst -sha256 -binary -out '" + dir + "/laterhash.bin' '" + dir + "/latermsg.bin'"), 0);
    const std::vector<unsigned char> laterHash = readBytes(dir + "/laterhash.bin");
    ASSERT_EQ(laterHash.size(), 32u);
    length = static_cast<unsigned int>(rs.size());
    const long s2 = again->EcSign(reads[0].handle, SC_HASH_ALGO_SHA256, laterHash.data(), 32, rs.data(), &length);
    ASSERT_EQ(s2, 0) << std::hex << s2 << "\n" << vicc.Output();
    ASSERT_EQ(length, 64u);
    ASSERT_TRUE(writeEcdsaDer(dir + "/latersig.der", rs));
    EXPECT_EQ(run("openssl dgst -sha256 -verify '" + rereadPem + "' -signature '" + dir + "/latersig.der' '" + dir +
                  "/latermsg.bin' >/dev/null 2>&1"),
              0);
    EXPECT_NE(run("openssl dgst -sha256 -verify '" + rereadPem + "' -signature '" + dir + "/latersig.der' '" + dir +
                  "/appmsg.bin' >/dev/null 2>&1"),
              0);
}

// RSA key pairs generated through the PKCS#15 application of a personalised
// SetCOS 4.4.1 card (1024 bits, the driver's limit), as the module does it:
// on a fresh reading of the card, whose application names no system key
// (the card's authentication key 3 is not the default one). A fresh reading
// afterwards finds the records by their labels; the re-read private key
// signs what openssl verifies against the public key read back from the
// public record, or, without one, from the private record's modulus.
class PcscdPkcs15KeysSetcosApp : public smoke::PcscdCardSuite<PcscdPkcs15KeysSetcosApp> {
protected:
    static void SetUpTestSuite() { StartSuite("pcscd_pkcs15_keys_setcos_app"); }
};

constexpr const char* kSetcosUserPin = "4711";

// The blank SetCOS 4.4.1 card issued (user PIN 1, SO PIN 2, authentication
// key 3) with the default profile written.
::testing::AssertionResult personaliseSetcos(SCCard_SetCOS441* card)
{
    SCSecurityObjectInfo info(0x01, 0x02, SC_REF_NONE);
    info.extAuthKeyRef = 0x03;
    const unsigned char authKey[16] = {0x40, 0x41, 0x42, 0x43, 0x44, 0x45, 0x46, 0x47,
                                       0x48, 0x49, 0x4A, 0x4B, 0x4C, 0x4D, 0x4E, 0x4F};
    SCCard::PinInitParams so, user;
    so.pinTryLimit = 3;
    user.pinTryLimit = 3;
    long r = card->InitializeCard(0x80000020, info, SC_FLS_ACTIVATED, "TOOL", 4, authKey, sizeof authKey, kSoPin, &so,
                                  nullptr, nullptr, nullptr, 0);
    if (r != SC_OK)
        return ::testing::AssertionFailure() << "InitializeCard " << std::hex << r;
    SCPkcs15Card p15(card);
    SCPkcs15App* app = nullptr;
    r = p15.CreateNewDefaultPkcs15Profile(&app, info, "SetCOS");
    if (r == 0)
        r = p15.WritePkcs15Profile(app, kSetcosUserPin, &user, kSoPin, &so);
    if (r != 0)
        return ::testing::AssertionFailure() << "profile " << std::hex << r;
    return ::testing::AssertionSuccess();
}

// The application of a fresh reading of the card, the user PIN verified.
::testing::AssertionResult readApplication(SCCard* card, std::unique_ptr<SCPkcs15Card>& p15, SCPkcs15App** app)
{
    p15.reset(new SCPkcs15Card(card));
    if (p15->ReadProfileList() != 0 || (*app = p15->GetProfile(0)) == nullptr)
        return ::testing::AssertionFailure() << "no application";
    const long r = (*app)->ReadProfile(true);
    if (r != 0)
        return ::testing::AssertionFailure() << "ReadProfile " << std::hex << r;
    SCPkcs15AuthObject* pin = nullptr;
    if ((*app)->FindAuthObject(0, &pin) != 0 || pin == nullptr)
        return ::testing::AssertionFailure() << "no user PIN";
    if ((*app)->VerifyPin(pin, kSetcosUserPin, true, nullptr) != 0)
        return ::testing::AssertionFailure() << "user PIN refused";
    return ::testing::AssertionSuccess();
}

// The one object with this label (null when there is not exactly one).
void* byLabel(SCPkcs15App* app, const std::string& label)
{
    SCPkcs15ObjectAttributeList criteria;
    criteria.AddStringAttribute(SC_ATTR_LABEL, label.data(), static_cast<unsigned int>(label.size()));
    PointerList found(4);
    if (app->FindObjects(&criteria, found, false) != 1)
        return nullptr;
    return PointerList::GetAt(found.GetHeadPosition());
}

// An integer attribute's value without leading zeros (empty when unread).
std::vector<unsigned char> integerOf(SCPkcs15App* app, void* object, SCPkcs15AttributeType type)
{
    SCPkcs15ObjectAttribute a(type);
    if (app->GetObjectAttribute(object, &a) != 0 || a.GetData() == nullptr)
        return {};
    std::vector<unsigned char> v(a.GetData(), a.GetData() + a.GetLength());
    while (!v.empty() && v[0] == 0)
        v.erase(v.begin());
    return v;
}

TEST_F(PcscdPkcs15KeysSetcosApp, RsaPairGeneratedThroughTheApplication)
{
    std::string why;
    std::unique_ptr<SCReaderPcsc> reader = insertCard(h, vicc, {"setcos441-blank"}, "vicc_setcos_app.log", &why);
    ASSERT_NE(reader, nullptr) << why;
    auto* card = dynamic_cast<SCCard_SetCOS441*>(reader->GetCard());
    ASSERT_NE(card, nullptr) << "the card got no SetCOS 4.4.1 driver";
    ASSERT_TRUE(personaliseSetcos(card)) << vicc.Output();
    const std::string dir = h.dir;
    std::vector<unsigned char> hash(32);
    for (int i = 0; i < 32; ++i)
        hash[static_cast<size_t>(i)] = static_cast<unsigned char>(i * 11 + 5);
    struct Case {
        const char* label;
        unsigned char id;
        bool publicRecord;
    } cases[] = {{"Generated", 0x61, true}, {"Generated alone", 0x62, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const std::string pubLabel = std::string(c.label) + " public";
        {
            std::unique_ptr<SCPkcs15Card> p15;
            SCPkcs15App* app = nullptr;
            ASSERT_TRUE(readApplication(card, p15, &app)) << vicc.Output();
            EXPECT_EQ(app->GetSecurityInfo().getSysKeyRef(), SC_REF_NONE)
                << "the application names a system key: the row would not be left out";
            SCPkcs15ObjectAttributeList prv, pub;
            prv.AddIntegerAttribute(SC_ATTR_OBJECT_TYPE, SC_OBJ_PRIVATE_RSA_KEY);
            prv.AddStringAttribute(SC_ATTR_LABEL, c.label, static_cast<unsigned int>(std::strlen(c.label)));
            prv.AddBinaryAttribute(SC_ATTR_KEY_ID, &c.id, 1);
            prv.AddIntegerAttribute(SC_ATTR_RSA_PRKEY_MODULUS_LENGTH, 1024);
            pub.AddIntegerAttribute(SC_ATTR_OBJECT_TYPE, SC_OBJ_PUBLIC_RSA_KEY);
            pub.AddStringAttribute(SC_ATTR_LABEL, pubLabel.data(), static_cast<unsigned int>(pubLabel.size()));
            pub.AddBinaryAttribute(SC_ATTR_KEY_ID, &c.id, 1);
            void* hPrv = nullptr;
            void* hPub = nullptr;
            long g = -1;
            EXPECT_NO_THROW(g = app->RsaGeneratePublicKeyPair(&prv, c.publicRecord ? &pub : nullptr, &hPrv, &hPub, 0));
            ASSERT_EQ(g, 0) << std::hex << g << "\n" << vicc.Output();
            ASSERT_NE(hPrv, nullptr);
            EXPECT_EQ(hPub != nullptr, c.publicRecord);
        }

        // A fresh reading of the card.
        std::unique_ptr<SCPkcs15Card> p15;
        SCPkcs15App* again = nullptr;
        ASSERT_TRUE(readApplication(card, p15, &again)) << vicc.Output();
        void* prvAgain = byLabel(again, c.label);
        ASSERT_NE(prvAgain, nullptr) << "the private record is not found in a fresh reading";
        EXPECT_EQ(static_cast<std::uint32_t>(again->GetObjectType(prvAgain)), SC_OBJ_PRIVATE_RSA_KEY);
        void* pubAgain = byLabel(again, pubLabel);
        EXPECT_EQ(pubAgain != nullptr, c.publicRecord);
        const std::vector<unsigned char> n =
            c.publicRecord && pubAgain != nullptr ? integerOf(again, pubAgain, SC_ATTR_RSA_PUBKEY_MODULUS)
                                                  : integerOf(again, prvAgain, SC_ATTR_RSA_PRKEY_MODULUS);
        const std::vector<unsigned char> e =
            c.publicRecord && pubAgain != nullptr ? integerOf(again, pubAgain, SC_ATTR_RSA_PUBKEY_PUBLIC_EXPONENT)
                                                  : integerOf(again, prvAgain, SC_ATTR_RSA_PRKEY_PUBLIC_EXPONENT);
        ASSERT_EQ(n.size(), 128u);
        ASSERT_FALSE(e.empty());
        const std::string pem = dir + "/setcos_app.pem";
        ASSERT_TRUE(writePublicKey(pem, n, e));

        std::vector<unsigned char> sig(128);
        unsigned int length = static_cast<unsigned int>(sig.size());
        const long s =
            again->RsaSign(prvAgain, SC_RSA_SIGN_PKCS1_HASH, SC_HASH_ALGO_SHA256, hash.data(), 32, sig.data(), &length);
        ASSERT_EQ(s, 0) << std::hex << s << "\n" << vicc.Output();
        sig.resize(length);
        EXPECT_TRUE(opensslVerifies(dir, pem, hash, sig, "-pkeyopt digest:sha256"));
        std::vector<unsigned char> other = hash;
        other[0] ^= 1;
        EXPECT_FALSE(opensslVerifies(dir, pem, other, sig, "-pkeyopt digest:sha256"));
    }
    reader->Disconnect(0);
    reader->Release();
}

}  // namespace
