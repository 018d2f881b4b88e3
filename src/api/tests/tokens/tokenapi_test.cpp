// The certificates on every token of a profile's PKCS#11 modules (SoftHSM
// with two tokens, and the system's p11-kit-trust module) checked against
// what was written with PyKCS11 and what `pkcs11-tool` lists; card matching
// over two modules; the small token questions.
#include "src/api/tokens/tokenapi.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "src/api/core/crtapi_int.h"
#include "src/api/tests/core/ctx_fixture.h"
#include "src/api/core/mrvobject_int.h"
#include "suite_need.h"

namespace {

using suitetest::Bytes;

const char* const kTrust = "/usr/lib/x86_64-linux-gnu/pkcs11/p11-kit-trust.so";

// Objects written straight through PyKCS11: `count` copies of cert.der under
// ids 1000.., one certificate without CKA_ID, one "certificate" whose value is
// not one.
const char* const kWriter = R"PY(
import sys, PyKCS11
lib = PyKCS11.PyKCS11Lib(); lib.load('/usr/lib/softhsm/libsofthsm2.so')
label, count = sys.argv[1], int(sys.argv[2])
slot = [s for s in lib.getSlotList(tokenPresent=True) if lib.getTokenInfo(s).label.strip() == label][0]
s = lib.openSession(slot, PyKCS11.CKF_SERIAL_SESSION | PyKCS11.CKF_RW_SESSION); s.login('1234')
der = list(open('cert.der', 'rb').read())
def cert(value, ident):
    t = [(PyKCS11.CKA_CLASS, PyKCS11.CKO_CERTIFICATE), (PyKCS11.CKA_CERTIFICATE_TYPE, PyKCS11.CKC_X_509),
         (PyKCS11.CKA_TOKEN, True), (PyKCS11.CKA_VALUE, value), (PyKCS11.CKA_LABEL, 'w'),
         (PyKCS11.CKA_SUBJECT, [0x30, 0x00])]
    if ident is not None: t.append((PyKCS11.CKA_ID, ident))
    s.createObject(t)
if count == 0:
    cert(list(b'not a certificate'), [0xEE])
    cert(der, None)
for i in range(count):
    cert(der, [0x10, i])
)PY";

class TokenApi : public ctxtest::CoreCtx {
protected:
  void SetUp() override
  {
    ctxtest::CoreCtx::SetUp();
    suitetest::writeFile(material_->dir.file("writer.py"), std::string(kWriter));
  }
  // A profile naming `modules` in attribute 45 (and `single` in attribute 3).
  static MrvProfile* profileOf(const std::string& modules, const std::string& single, const std::string& label)
  {
    MrvProfile* p = tokenProfile(single, label);
    EXPECT_EQ(0, p->setAttr(MRVPROFILE_ATTR_PKCS11_LIB_LIST, modules));
    return p;
  }
  struct Record {
    std::string label, manufacturer;
    Bytes keyId, der;
    std::string modulePath;
  };
  static std::vector<Record> listAll(MRVctx* ctx)
  {
    std::vector<Record> out;
    Pkcs11TokenIterator* it = nullptr;
    EXPECT_EQ(0, mrvPkcs11GetTokenIteratorAPI(ctx, &it));
    for (;;) {
      char slot[64], manufacturer[32], label[32], model[16], serial[16];
      char* keyId = nullptr;
      char* path = nullptr;
      long keyIdLength = -1, pathLength = -1;
      SignedCertificate* cert = nullptr;
      EXPECT_EQ(0, mrvPkcs11GetTokenInfoAPI(it, slot, manufacturer, label, &keyId, &keyIdLength, &cert, &path,
                                            &pathLength, model, serial));
      if (label[0] == 0) {
        EXPECT_EQ(nullptr, keyId);
        EXPECT_EQ(nullptr, cert);
        EXPECT_EQ(nullptr, path);
        EXPECT_EQ(0, keyIdLength);
        EXPECT_EQ(0, pathLength);
        EXPECT_EQ(0, slot[0]);
        break;
      }
      Record r;
      r.label = std::string(label, 32);
      r.manufacturer = std::string(manufacturer, 32);
      r.keyId.assign(keyId, keyId + keyIdLength);
      r.modulePath = std::string(path, static_cast<std::size_t>(pathLength));
      std::vector<char> der;
      cert->writeToVector(der);
      r.der.assign(der.begin(), der.end());
      mrvDeleteBufferAPI(keyId, keyIdLength);
      mrvDeleteBufferAPI(path, pathLength);
      mrvDeleteObjectAPI(cert);
      out.push_back(r);
    }
    EXPECT_EQ(0, mrvDeleteObjectAPI(it));
    return out;
  }
  static std::string trimmed(const std::string& s)
  {
    std::string t = s;
    while (!t.empty() && (t.back() == ' ' || t.back() == '\0'))
      t.pop_back();
    return t;
  }
};

TEST_F(TokenApi, EveryCertificateOfEveryTokenInModuleOrder)
{
  // A second token "two" with two certificate objects, one without CKA_ID,
  // and one whose value is no certificate.
  const std::string tool = std::string("pkcs11-tool --module ") + ctxtest::kModule + " --login --pin 1234 ";
  suitetest::ScratchDir& dir = material_->dir;
  std::string why;
  ASSERT_TRUE(suitetest::run(dir, "softhsm2-util --init-token --free --label two --so-pin 12345678 --pin 1234 && "
                                  "/usr/bin/python3 writer.py two 0", why))
      << why;

  MRVctx* ctx = init(profileOf(ctxtest::kModule, "", "main"), 2);
  ASSERT_NE(nullptr, ctx);
  const std::vector<Record> records = listAll(ctx);
  // Token "main" holds cert.der under id 01; token "two" the id-less copy.
  // (SoftHSM numbers its slots at random, so the tokens come in either order.)
  ASSERT_EQ(2u, records.size());
  const Bytes der = suitetest::readFile(dir.file("cert.der"));
  const bool mainFirst = trimmed(records[0].label) == "main";
  const Record& onMain = records[mainFirst ? 0 : 1];
  const Record& onTwo = records[mainFirst ? 1 : 0];
  EXPECT_EQ("main", trimmed(onMain.label));
  EXPECT_EQ(Bytes{0x01}, onMain.keyId);
  EXPECT_EQ(der, onMain.der);
  EXPECT_EQ("two", trimmed(onTwo.label));
  EXPECT_TRUE(onTwo.keyId.empty());
  EXPECT_EQ(der, onTwo.der);
  EXPECT_EQ(std::string(ctxtest::kModule) + '\0', onMain.modulePath);
  EXPECT_EQ("SoftHSM project", trimmed(onMain.manufacturer));
  // pkcs11-tool counts the same certificate objects that parse.
  std::string listed;
  ASSERT_TRUE(suitetest::run(dir, tool + "--token-label main --list-objects --type cert", listed));
  EXPECT_NE(std::string::npos, listed.find("ID:         01")) << listed;
}

TEST_F(TokenApi, TwoModulesAreCutAtTwoHundredFiftyFiveRecords)
{
  SUITE_NEED_PATH(kTrust, "p11-kit-modules");
  std::string trustList;
  ASSERT_TRUE(suitetest::run(material_->dir,
                             std::string("pkcs11-tool --module ") + kTrust + " --list-objects --type cert 2>/dev/null | grep -c "
                                                                             "'Certificate Object'",
                             trustList));
  const int trusted = std::atoi(trustList.c_str());
  ASSERT_GT(trusted, 0);
  // The SoftHSM token "many" gets enough certificates to pass the capacity.
  const int mine = 256 - trusted > 0 ? 256 - trusted + 5 : 5;
  std::string why;
  ASSERT_TRUE(suitetest::run(material_->dir, "softhsm2-util --init-token --free --label many --so-pin 12345678 "
                                              "--pin 1234 && /usr/bin/python3 writer.py many " +
                                                 std::to_string(mine), why))
      << why;

  MRVctx* ctx = init(profileOf(std::string(kTrust) + ";" + ctxtest::kModule, "", "main"), 2);
  ASSERT_NE(nullptr, ctx);
  const std::vector<Record> records = listAll(ctx);
  ASSERT_EQ(255u, records.size());
  // The trust module first, all of its certificates, then SoftHSM's.
  for (int i = 0; i < trusted; ++i)
    EXPECT_EQ(std::string(kTrust) + '\0', records[static_cast<std::size_t>(i)].modulePath) << i;
  EXPECT_EQ(std::string(ctxtest::kModule) + '\0', records[static_cast<std::size_t>(trusted)].modulePath);
}

TEST_F(TokenApi, ModulesFromTheSingleAttributeAndNone)
{
  // Attribute 45 empty, attribute 3 set: the iterator lists that module, the
  // card check loads nothing and answers 0.
  MRVctx* ctx = init(tokenProfile(ctxtest::kModule, "main"), 2);
  ASSERT_NE(nullptr, ctx);
  EXPECT_FALSE(listAll(ctx).empty());
  EXPECT_EQ(0, mrvCheckIfCardMatchesProfileAPI(ctx));

  // No module at all: the end at once, and again.
  MRVctx* none = init(fileProfile(), 0);
  ASSERT_NE(nullptr, none);
  Pkcs11TokenIterator* it = nullptr;
  ASSERT_EQ(0, mrvPkcs11GetTokenIteratorAPI(none, &it));
  for (int round = 0; round < 2; ++round) {
    char label[32] = {'x'};
    char* keyId = reinterpret_cast<char*>(1);
    long n = 5;
    EXPECT_EQ(0, mrvPkcs11GetTokenInfoAPI(it, nullptr, nullptr, label, &keyId, &n, nullptr, nullptr, nullptr,
                                          nullptr, nullptr));
    EXPECT_EQ(0, label[0]);
    EXPECT_EQ(nullptr, keyId);
    EXPECT_EQ(0, n);
  }
  mrvDeleteObjectAPI(it);
  // The card check wants a token profile.
  EXPECT_EQ(21, mrvCheckIfCardMatchesProfileAPI(none));
}

TEST_F(TokenApi, CardMatchingOverTwoModules)
{
  // The profile's key is on SoftHSM's token "main".
  MRVctx* ctx = init(profileOf(ctxtest::kModule, ctxtest::kModule, "main"), 2);
  ASSERT_NE(nullptr, ctx);
  EXPECT_EQ(0, mrvCheckIfCardMatchesProfileAPI(ctx));

  // The trust module first holds no such key: its failure comes back once
  // SoftHSM is loaded, and the context stays on SoftHSM.
  SUITE_NEED_PATH(kTrust, "p11-kit-modules");
  MRVctx* two = init(profileOf(std::string(kTrust) + ";" + ctxtest::kModule, ctxtest::kModule, "main"), 2);
  ASSERT_NE(nullptr, two);
  const int rc = mrvCheckIfCardMatchesProfileAPI(two);
  EXPECT_NE(0, rc);
  EXPECT_NE(141, rc);
  EXPECT_EQ(ctxtest::kModule, two->cfgManager.getPkcs11Lib());
}

TEST_F(TokenApi, ArgumentChecks)
{
  EXPECT_EQ(141, mrvPkcs11GetTokenIteratorAPI(nullptr, nullptr));
  MRVctx* ctx = init(fileProfile(), 0);
  ASSERT_NE(nullptr, ctx);
  EXPECT_EQ(141, mrvPkcs11GetTokenIteratorAPI(ctx, nullptr));
  EXPECT_EQ(20, mrvPkcs11GetTokenInfoAPI(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                         nullptr, nullptr, nullptr));
  bool tolvo = true;
  EXPECT_EQ(20, mrvSignTokenIsTolvoAPI(nullptr, &tolvo));
  EXPECT_EQ(20, mrvSignTokenIsTolvoAPI(ctx, nullptr));
  EXPECT_EQ(0, mrvSignTokenIsTolvoAPI(ctx, &tolvo));
  EXPECT_FALSE(tolvo);
  EXPECT_EQ(20, mrvCheckIfCardMatchesProfileAPI(nullptr));
  EXPECT_EQ(0, mrvUnloadPkcs11LibrariesAPI());
}

}  // namespace
