// Listing the tokens of the profile's module, telling a token by its stored
// description, and the questions a token description answers.
#include <cstring>
#include <memory>
#include <string>

#include "src/src/tests/keys/keymgr_token_support.h"
#include "src/src/keys/titemman.h"

namespace {

// Drives the key manager's token listing against a fake PKCS#11 module whose answers are set by
// name, then checks description matching and certificate counting with no module at all. The
// listing tests take a manager from loaded(), script the fake and read both the returned list and
// the report text. A scripted answer stays in force until it is cleared or replaced, so its place
// relative to the call matters. padded() builds the blank-filled fields that expected values and
// hand-made token records share.
class KeyMgrTokenEnum : public kmtest::TokenTest {
protected:
  KeyManager& loaded()
  {
    MRVctx& c = makeCtx();
    EXPECT_EQ(EKM_OK, c.keyManager.deviceInit());
    return c.keyManager;
  }
};

// Cuts as well as fills, so the result has exactly n characters: "card" with 32 gives the word and
// 28 blanks. The memcpy calls in tokenInfo() rely on that length.
std::string padded(const std::string& s, std::size_t n)
{
  std::string out = s.substr(0, n);
  out.resize(n, ' ');
  return out;
}

TEST_F(KeyMgrTokenEnum, ListsEveryTokenOfTheModule)
{
  fake.set("slots", 2);
  fake.set("token.pinpad", 1);
  KeyManager& km = loaded();
  TypedPointerList<PKCS11TokenItemManager> tokens;
  ASSERT_EQ(EKM_OK, km.enumerateTokens(tokens, nullptr));
  ASSERT_EQ(2, tokens.GetCount());
  int slot = 0;
  // GetNext moves p on by itself; the loop header advances just the expected slot number, so the
  // list must come in slot order.
  for (__ListPosition* p = tokens.GetHeadPosition(); p != nullptr; ++slot) {
    const PKCS11TokenItemManager* t = TypedPointerList<PKCS11TokenItemManager>::GetNext(p);
    EXPECT_EQ(slot, t->slotIndex);
    // A description is the 32-character label followed by the 16-character serial, 48 in all, read
    // by count and not up to a terminator.
    EXPECT_EQ(padded("fake token", 32) + padded("0001", 16), std::string(t->description, 48));
    EXPECT_EQ(padded("fake token", 32), std::string(t->label, 32));
    EXPECT_EQ(padded("Fake reader", 64), std::string(t->slotDescription, 64));
    EXPECT_EQ(1, t->protectedAuthPath);
  }
  EXPECT_NE(std::string::npos, reportText().find("Ilość wykrytych tokenów PKCS#11, które pasują do profilu: 2"));
}

TEST_F(KeyMgrTokenEnum, ReaderNameFilter)
{
  struct Row {
    const char* what;
    std::string reader;
    int count;
  } rows[] = {
      {"the slot's reader", "Fake reader", 1},
      {"70 characters compared by the first 64", padded("Fake reader", 64) + "XXXXXX", 1},
      {"another reader", "Other reader", 0},
  };
  KeyManager& km = loaded();
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    TypedPointerList<PKCS11TokenItemManager> tokens;
    // A filter that fits no reader still gives EKM_OK with an empty list, unlike a module without
    // slots, which gives EKM_CRD_NOTF.
    ASSERT_EQ(EKM_OK, km.enumerateTokens(tokens, r.reader.c_str()));
    EXPECT_EQ(r.count, tokens.GetCount());
  }
  EXPECT_NE(std::string::npos, reportText().find("Ilość wykrytych tokenów PKCS#11, które pasują do profilu: 0"));
}

TEST_F(KeyMgrTokenEnum, ModuleFailures)
{
  KeyManager& km = loaded();
  TypedPointerList<PKCS11TokenItemManager> tokens;

  fake.set("slots", 0);
  EXPECT_EQ(EKM_CRD_NOTF, km.enumerateTokens(tokens, nullptr));
  EXPECT_NE(std::string::npos, reportText().find("Nie wykryto żadnego tokenu PKCS#11."));

  fake.set("slots", 1);
  fake.set("rv.C_GetSlotList", CKR_DEVICE_ERROR);
  EXPECT_EQ(EKM_P11_SLOTS, km.enumerateTokens(tokens, nullptr));
  // The next case expects the same EKM_P11_SLOTS, so this answer must go first or it could hide
  // what C_GetSlotInfo causes.
  fake.clear("rv.C_GetSlotList");

  fake.set("rv.C_GetSlotInfo", CKR_DEVICE_ERROR);
  EXPECT_EQ(EKM_P11_SLOTS, km.enumerateTokens(tokens, nullptr));
  fake.clear("rv.C_GetSlotInfo");

  // A token that cannot be read is skipped with an error entry.
  fake.set("rv.C_GetTokenInfo", CKR_DEVICE_ERROR);
  EXPECT_EQ(EKM_OK, km.enumerateTokens(tokens, nullptr));
  EXPECT_EQ(0, tokens.GetCount());
  const std::string report = reportText();
  EXPECT_NE(std::string::npos,
            report.find("<E>Pominięto token, z powodu błędu zwróconego przez bibliotekę PKCS#11: "));
}

// Fields are blank-filled without a terminator, as PKCS#11 lays them out. An empty serial becomes
// 16 blanks, which is how the table makes a token without one.
CK_TOKEN_INFO tokenInfo(const char* label, const char* serial)
{
  CK_TOKEN_INFO info;
  std::memset(&info, 0, sizeof info);
  std::memcpy(info.label, padded(label, 32).data(), 32);
  std::memcpy(info.serialNumber, padded(serial, 16).data(), 16);
  return info;
}

TEST(KeyMgrTokenCompare, DescriptionNamesAToken)
{
  // The serial counts when both sides have one in full. At 40 characters the description holds 8
  // of 16 serial characters, so "12345678" is ignored and serial 9999 still matches; below 32
  // characters nothing matches, even if the text equals the label.
  struct Row {
    const char* what;
    std::string desc;
    const char* label;
    const char* serial;
    bool same;
  } rows[] = {
      {"label and serial", padded("card", 32) + padded("1234", 16), "card", "1234", true},
      {"other serial", padded("card", 32) + padded("1234", 16), "card", "9999", false},
      {"other label", padded("card", 32) + padded("1234", 16), "cart", "1234", false},
      {"40 characters: label only", padded("card", 32) + "12345678", "card", "9999", true},
      {"token without serial", padded("card", 32) + padded("1234", 16), "card", "", true},
      {"description without serial", padded("card", 32) + padded("", 16), "card", "77", true},
      {"label only, 32 characters", padded("card", 32), "card", "77", true},
      {"shorter than a label", "card", "card", "77", false},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    EXPECT_EQ(r.same, KeyManager::compareTokenData(r.desc.c_str(), tokenInfo(r.label, r.serial)));
  }
  EXPECT_FALSE(KeyManager::compareTokenData(nullptr, tokenInfo("card", "")));
}

// The output options are appended to the text, so a chain must end in an openssl command that
// accepts them. Each call overwrites c.der.
std::shared_ptr<SignedCertificate> certFrom(const suitetest::ScratchDir& dir, const std::string& command)
{
  EXPECT_TRUE(suitetest::run(dir, command + " -outform DER -out c.der"));
  auto cert = std::make_shared<SignedCertificate>();
  const auto der = suitetest::readFile<std::vector<char>>(dir.file("c.der"));
  EXPECT_GT(cert->readFromVector(der, 0), 0);
  return cert;
}

TEST(KeyMgrTokenItem, KeyIdentifiersAndCountedCertificates)
{
  suitetest::ScratchDir dir;
  const std::string ec = "-newkey ec -pkeyopt ec_paramgen_curve:P-256 -nodes -days 2";
  auto root = certFrom(dir, "openssl req -x509 " + ec + " -keyout ca.pem -subj /CN=root -addext "
                            "basicConstraints=critical,CA:TRUE -out ca.crt && openssl x509 -in ca.crt");
  // Signs with the ca.crt and ca.pem that the root's command left in the directory, so the root
  // has to be made first.
  auto leaf = certFrom(dir, "openssl req " + ec + " -keyout u.pem -subj /CN=user -out u.csr && openssl x509 -req "
                            "-in u.csr -CA ca.crt -CAkey ca.pem -days 2");
  PKCS11TokenItemManager item;
  item.signKeysCerts.push_back({{0x01}, root});
  // The self-signed CA certificate is in the list but is not counted; after the leaf joins it the
  // count is 1, not 2.
  EXPECT_EQ(0, item.getCountOfCerts(TOC_SIGN));
  item.signKeysCerts.push_back({{0x02, 0x03}, leaf});
  EXPECT_EQ(1, item.getCountOfCerts(TOC_SIGN));
  EXPECT_EQ(0, item.getCountOfCerts(TOC_ENC));

  EXPECT_TRUE(item.idIsInKeyIdAndCertsList(TOC_SIGN, {0x02, 0x03}));
  // Identifiers compare as a whole: 02 is just the start of the stored 02 03.
  EXPECT_FALSE(item.idIsInKeyIdAndCertsList(TOC_SIGN, {0x02}));
  EXPECT_FALSE(item.idIsInKeyIdAndCertsList(TOC_SIGN, {}));
  EXPECT_FALSE(item.idIsInKeyIdAndCertsList(TOC_ENC, {0x01}));
  item.signKeysCerts.push_back({{}, leaf});
  // An empty identifier is no wildcard; it is found once an entry with an empty identifier exists.
  EXPECT_TRUE(item.idIsInKeyIdAndCertsList(TOC_SIGN, {}));

  PKCS11TokenItemManager copy(item);
  // Copying an item shares the certificate objects and does not duplicate them.
  EXPECT_EQ(item.signKeysCerts[1].second.get(), copy.signKeysCerts[1].second.get());
}

}  // namespace
