#pragma once
// The new card's activation in a renewal: the engine's context and service
// doubles, the activation codes' key in the settings, codes built here with
// libcrypto as the independent cipher, and the suite's module as the card
// tests compile it (a scripted module named libkarvenp11.so whose vendor
// calls answer PIN lists, limits and statuses and record the activation).
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <QApplication>
#include <QByteArray>
#include <QString>

#include <string>
#include <vector>

#include "cards/Pkcs11Utils.h"
#include "cards/idprime_module_fixture.h"
#include "cards/softhsm_fixture.h"
#include "cards/vendor_module_fixture.h"
#include "rezede_manager_fixture.h"
#include "src/pkcs11/pkcs11dev.h"

namespace rezedetest {

inline constexpr const char* kActivationKeyHex = "000102030405060708090a0b0c0d0e0f";

// AES-128-CBC with PKCS #7 padding by libcrypto.
inline QByteArray aesCbc(const QByteArray& key, const QByteArray& iv, const QByteArray& plain)
{
  EVP_CIPHER_CTX* c = EVP_CIPHER_CTX_new();
  QByteArray out(plain.size() + 16, '\0');
  int n = 0, tail = 0;
  EVP_EncryptInit_ex(c, EVP_aes_128_cbc(), nullptr, reinterpret_cast<const unsigned char*>(key.constData()),
                     reinterpret_cast<const unsigned char*>(iv.constData()));
  EVP_EncryptUpdate(c, reinterpret_cast<unsigned char*>(out.data()), &n,
                    reinterpret_cast<const unsigned char*>(plain.constData()), plain.size());
  EVP_EncryptFinal_ex(c, reinterpret_cast<unsigned char*>(out.data()) + n, &tail);
  EVP_CIPHER_CTX_free(c);
  out.resize(n + tail);
  return out;
}

// One encrypted secret field: Base64 of the vector and the ciphertext.
inline std::string secretField(const std::string& secret, const char* keyHex = kActivationKeyHex)
{
  const QByteArray iv = QByteArray::fromHex("f0e1d2c3b4a5968778695a4b3c2d1e0f");
  const QByteArray key = QByteArray::fromHex(keyHex);
  return (iv + aesCbc(key, iv, QByteArray::fromStdString(secret))).toBase64().toStdString();
}

inline const std::string kSharedIv = QByteArray(16, '\x11').toBase64().toStdString();

class RezedeActivationTest : public RezedeEngineTest, protected cardtest::ScriptedVendorModule {
protected:
  void SetUp() override
  {
    RezedeEngineTest::SetUp();
    if (HasFatalFailure() || IsSkipped())
      return;
    SUITE_NEED_PROGRAM("cc", "gcc");
    gui->confManager()->GuiActivationCodeKey = kActivationKeyHex;
    // The suite's module as the card tests build it.
    ASSERT_TRUE(build(dir, "libKARVENP11.so", RTLD_NODELETE));
  }
  void TearDown() override
  {
    Pkcs11Utils::Instance().deinitLibrary();
    PKCS11Device::unloadHandles();
    while (QApplication::overrideCursor() != nullptr)
      QApplication::restoreOverrideCursor();
    RezedeEngineTest::TearDown();
  }
  // The usual card (administrator PIN first, the user PIN of 4 to 8
  // characters with `userStatus`), its module loaded and its slot selected.
  void card(long userStatus)
  {
    set("pins", 2);
    pin(0, cardtest::kSo, 2, cardtest::kNone, 0xA0, 8, 16, 0);
    pin(1, cardtest::kUser, 1, 2, 0x91, 4, 8, userStatus);
    Pkcs11Utils& p11 = Pkcs11Utils::Instance();
    ASSERT_EQ(Pkcs11Utils::P11R_OK, p11.initLibrary(QString::fromStdString(modulePath)));
    QList<TokenDescription> tokens;
    ASSERT_EQ(Pkcs11Utils::P11R_OK, p11.getTokenList(tokens, false, false));
    ASSERT_FALSE(tokens.isEmpty());
    token = tokens.front();
    token.libraryPath = QString::fromStdString(modulePath);
    ASSERT_TRUE(p11.selectTokenByName(token.label, token.slotDescription));
  }
  void pin(int i, long type, long id, unsigned long prot, long flags, long minLen, long maxLen, long status)
  {
    const std::string p = "pin." + std::to_string(i) + ".";
    for (const auto& kv : std::vector<std::pair<std::string, long>>{{"type", type},
                                                                     {"id", id},
                                                                     {"prot", static_cast<long>(prot)},
                                                                     {"flags", flags},
                                                                     {"min", minLen},
                                                                     {"max", maxLen},
                                                                     {"status", status}})
      set((p + kv.first).c_str(), kv.second);
  }

  suitetest::ScratchDir dir;
  TokenDescription token;
};

}  // namespace rezedetest
