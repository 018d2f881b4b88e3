// An RSA key of openssl imported in the card's own format into a default
// profile on the ClassIC card simulator, as a token issuer personalises a
// card with its own references, then used from the profile read afresh, as
// every later consumer of the card reads it: the key signs and decrypts,
// openssl checks the signature and made the ciphertext, and no security
// environment is restored that the profile says the card does not hold.
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rsa.h>

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "classic_sim_fixture.h"
#include "cardsim_classic.h"
#include "libsmartcard/sc_card_classic.h"
#include "libsmartcard/sc_errors.h"
#include "libsmartcard/tests/scripted_reader.h"
#include "pkcs15_testutil.h"
#include "scpkcs15card.h"
#include "scpkcs15objectlist.h"
#include "suite_cli.h"

namespace {

using Bytes = std::vector<unsigned char>;

struct PkeyFree {
    void operator()(EVP_PKEY* k) const { EVP_PKEY_free(k); }
};
using Pkey = std::unique_ptr<EVP_PKEY, PkeyFree>;

// An openssl RSA-2048 key and its components, big-endian without sign
// octets, in the order the import takes them.
struct OpensslKey {
    suitetest::ScratchDir dir;
    Pkey pkey;
    std::vector<Bytes> parts;  // n, e, d, p, q, dp, dq, qinv
};

const OpensslKey& opensslKey()
{
    static OpensslKey k;
    static const bool made = [] {
        if (!suitetest::run(k.dir, "openssl genpkey -algorithm RSA -pkeyopt rsa_keygen_bits:2048 -out k.pem"))
            return false;
        FILE* f = std::fopen(k.dir.file("k.pem").c_str(), "r");
        if (f == nullptr)
            return false;
        k.pkey.reset(PEM_read_PrivateKey(f, nullptr, nullptr, nullptr));
        std::fclose(f);
        if (!k.pkey)
            return false;
        for (const char* name : {"n", "e", "d", "rsa-factor1", "rsa-factor2", "rsa-exponent1", "rsa-exponent2",
                                 "rsa-coefficient1"}) {
            BIGNUM* bn = nullptr;
            if (EVP_PKEY_get_bn_param(k.pkey.get(), name, &bn) != 1)
                return false;
            Bytes v(static_cast<size_t>(BN_num_bytes(bn)));
            BN_bn2bin(bn, v.data());
            BN_free(bn);
            k.parts.push_back(v);
        }
        return true;
    }();
    (void)made;
    return k;
}

class ClassicImportedKey : public ClassicSimFixture {
protected:
    void SetUp() override
    {
        ReaderFixture::SetUp();
        ASSERT_NO_FATAL_FAILURE(AttachClassicSim());
    }
    void TearDown() override
    {
        reread.reset();
        issuer.reset();
        card.reset();
        ReaderFixture::TearDown();
    }

    // The issuer's personalisation: its own references, which leave the
    // default security environment unset, the default profile, and the key.
    void Personalise()
    {
        const OpensslKey& k = opensslKey();
        ASSERT_EQ(k.parts.size(), 8u) << "openssl made no key";
        SCSecurityObjectInfo info;
        info.extAuthKeyRef = 0x01;
        info.soPinRef = 0x02;
        info.userPinRef = 0x03;
        info.admObjectRef = 0x04;
        SCCard::PinInitParams soInit;
        soInit.pinTryLimit = 3;
        ASSERT_EQ(card->InitializeCard(0x80000010ull, info, SC_FLS_UNKNOWN, "KEY", 3, nullptr, 0, kSo, &soInit,
                                       nullptr, nullptr, nullptr, 0),
                  SC_OK);
        issuer.reset(new SCPkcs15Card(card.get()));
        SCPkcs15App* app = nullptr;
        ASSERT_EQ(issuer->CreateNewDefaultPkcs15Profile(&app, info, "Key"), 0);
        SCCard::PinInitParams user, so;
        user.pinTryLimit = 3;
        so.pinTryLimit = 3;
        ASSERT_EQ(issuer->WritePkcs15Profile(app, kUser, &user, kSo, &so), 0);
        SCPkcs15AuthObject* pin = nullptr;
        ASSERT_EQ(app->FindAuthObject(0, &pin), 0);
        ASSERT_EQ(app->VerifyPin(pin, kUser, true, nullptr), 0);
        SCPkcs15ObjectAttributeList key;
        key.AddIntegerAttribute(SC_ATTR_OBJECT_TYPE, SC_OBJ_PRIVATE_RSA_KEY);
        key.AddStringAttribute(SC_ATTR_LABEL, "Card key", 8);
        const unsigned char id = 0x45;
        key.AddBinaryAttribute(SC_ATTR_KEY_ID, &id, 1);
        const SCPkcs15AttributeType order[] = {
            SC_ATTR_RSA_PRKEY_MODULUS,   SC_ATTR_RSA_PRKEY_PUBLIC_EXPONENT, SC_ATTR_RSA_PRKEY_PRIVATE_EXPONENT,
            SC_ATTR_RSA_PRKEY_PRIME1,    SC_ATTR_RSA_PRKEY_PRIME2,          SC_ATTR_RSA_PRKEY_EXPONENT1,
            SC_ATTR_RSA_PRKEY_EXPONENT2, SC_ATTR_RSA_PRKEY_COEFFICIENT,
        };
        for (size_t i = 0; i < 8; ++i)
            key.AddIntegerAttribute(order[i], k.parts[i].data(), static_cast<unsigned int>(k.parts[i].size()));
        void* handle = nullptr;
        ASSERT_EQ(app->CreateObject(&key, &handle, 0), 0);
    }

    // The card read afresh, logged in, and its private key.
    void ReadAgain()
    {
        reread.reset(new SCPkcs15Card(card.get()));
        ASSERT_EQ(reread->ReadProfileList(), 0);
        ASSERT_GE(reread->GetProfileCount(), 1);
        app = reread->GetProfile(0);
        ASSERT_NE(app, nullptr);
        ASSERT_EQ(app->ReadProfile(false), 0);
        SCPkcs15AuthObject* pin = nullptr;
        ASSERT_EQ(app->FindAuthObject(0, &pin), 0);
        ASSERT_EQ(app->VerifyPin(pin, kUser, true, nullptr), 0);
        SCPkcs15ObjectAttributeList byType;
        byType.AddIntegerAttribute(SC_ATTR_OBJECT_TYPE, SC_OBJ_PRIVATE_RSA_KEY);
        PointerList found(8);
        ASSERT_EQ(app->FindObjects(&byType, found, false), 1);
        key = PointerList::GetAt(found.GetHeadPosition());
        ASSERT_NE(key, nullptr);
    }

    // MANAGE SECURITY ENVIRONMENT RESTORE commands sent since the mark.
    static size_t restores(size_t from)
    {
        size_t n = 0;
        const auto& sent = scripted::script().sent;
        for (size_t i = from; i < sent.size(); ++i)
            if (sent[i].size() >= 4 && sent[i][1] == 0x22 && sent[i][2] == 0xF3)
                ++n;
        return n;
    }

    static constexpr const char* kSo = "87654321";
    static constexpr const char* kUser = "4711";
    std::unique_ptr<SCPkcs15Card> issuer, reread;
    SCPkcs15App* app = nullptr;
    void* key = nullptr;
};

TEST_F(ClassicImportedKey, SignsAndDecryptsFromTheProfileReadAgain)
{
    ASSERT_NO_FATAL_FAILURE(Personalise());
    ASSERT_NO_FATAL_FAILURE(ReadAgain());
    const OpensslKey& k = opensslKey();

    // PKCS #1 v1.5 over a SHA-256 hash, checked by openssl.
    Bytes hash(32);
    for (size_t i = 0; i < hash.size(); ++i)
        hash[i] = static_cast<unsigned char>(3 * i + 1);
    size_t mark = scripted::script().sent.size();
    Bytes sig(256);
    unsigned int sigLen = 256;
    ASSERT_EQ(app->RsaSign(key, SC_RSA_SIGN_PKCS1_HASH, SC_HASH_ALGO_SHA256, hash.data(), 32, sig.data(), &sigLen),
              0);
    EXPECT_EQ(restores(mark), 0u) << "the profile names no default security environment";
    ASSERT_EQ(sigLen, 256u);
    EVP_PKEY_CTX* v = EVP_PKEY_CTX_new(k.pkey.get(), nullptr);
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(EVP_PKEY_verify_init(v), 1);
    EXPECT_EQ(EVP_PKEY_CTX_set_rsa_padding(v, RSA_PKCS1_PADDING), 1);
    EXPECT_EQ(EVP_PKEY_CTX_set_signature_md(v, EVP_sha256()), 1);
    EXPECT_EQ(EVP_PKEY_verify(v, sig.data(), sigLen, hash.data(), hash.size()), 1) << "openssl checks the signature";
    EVP_PKEY_CTX_free(v);

    // Decryption of what openssl encrypted.
    const Bytes secret = {'s', 'e', 'c', 'r', 'e', 't'};
    EVP_PKEY_CTX* e = EVP_PKEY_CTX_new(k.pkey.get(), nullptr);
    ASSERT_NE(e, nullptr);
    ASSERT_EQ(EVP_PKEY_encrypt_init(e), 1);
    ASSERT_EQ(EVP_PKEY_CTX_set_rsa_padding(e, RSA_PKCS1_PADDING), 1);
    Bytes ct(256);
    size_t ctLen = ct.size();
    ASSERT_EQ(EVP_PKEY_encrypt(e, ct.data(), &ctLen, secret.data(), secret.size()), 1);
    EVP_PKEY_CTX_free(e);
    mark = scripted::script().sent.size();
    Bytes plain(256);
    unsigned int plainLen = 256;
    ASSERT_EQ(app->RsaDecrypt(key, SC_RSA_DECRYPT_PKCS1, ct.data(), static_cast<unsigned int>(ctLen), plain.data(),
                              &plainLen),
              0);
    EXPECT_EQ(restores(mark), 0u);
    plain.resize(plainLen);
    EXPECT_EQ(plain, secret);
}

}  // namespace
