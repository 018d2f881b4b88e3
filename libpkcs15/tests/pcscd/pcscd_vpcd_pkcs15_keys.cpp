// The card-side RSA key objects against a real pcscd: the virtual reader
// driver (vpcd) relays to the card simulator. On the ClassIC card the card
// is set up, a key pair is generated through the key objects, signatures of
// every sign type are made through them and verified with the openssl
// command line, openssl's PKCS#1 ciphertext is decrypted, and the key is
// deleted again; on the SetCOS 4.4.1 card its existing key signs through
// the key object. Without pcscd or its companions the test is skipped with
// the reason.
#include <gtest/gtest.h>

#include <openssl/bn.h>
#include <openssl/core_names.h>
#include <openssl/evp.h>
#include <openssl/param_build.h>
#include <openssl/pem.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "MemFile.h"
#include "libpkcs15/scpkcs15app.h"
#include "libpkcs15/scpkcs15rsaprvkeyobject.h"
#include "libpkcs15/scpkcs15rsapubkeyobject.h"
#include "sc_card_classic.h"
#include "sc_card_setcos441.h"
#include "sc_pcsc.h"
#include "smoke_harness.h"

namespace {

using smoke::kReader;
using smoke::kViccPort;

class PcscdPkcs15Keys : public smoke::PcscdSuite<PcscdPkcs15Keys> {
protected:
    static void SetUpTestSuite()
    {
        skipReason = h.Setup("pcscd_pkcs15_keys", {}, "another pcscd holds /run/pcscd/pcscd.comm; the test needs its own",
                             kReader);
        if (!skipReason.empty())
            return;
        if (!h.StartVicc(vicc, kViccPort, {"classic-empty"}, "vicc.log"))
            skipReason = "cannot start the virtual card";
    }

    void SetUp() override
    {
        PcscdSuite::SetUp();
        if (IsSkipped())
            return;
        if (!h.pcscd.Running())
            GTEST_SKIP() << "pcscd is not running";
    }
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
class PcscdPkcs15KeysSetcos : public smoke::PcscdSuite<PcscdPkcs15KeysSetcos> {
protected:
    static void SetUpTestSuite()
    {
        skipReason = h.Setup("pcscd_pkcs15_keys_setcos", {},
                             "another pcscd holds /run/pcscd/pcscd.comm; the test needs its own", kReader);
        if (!skipReason.empty())
            return;
        if (!h.StartVicc(vicc, kViccPort, {"setcos441"}, "vicc.log"))
            skipReason = "cannot start the virtual card";
    }
    void SetUp() override
    {
        PcscdSuite::SetUp();
        if (IsSkipped())
            return;
        if (!h.pcscd.Running())
            GTEST_SKIP() << "pcscd is not running";
    }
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

}  // namespace
