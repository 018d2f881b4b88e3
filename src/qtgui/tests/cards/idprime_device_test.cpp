// The device class of other makers' modules through the utility service, on
// the IDPrime stand-in over SoftHSM (idprime_module_fixture.h): the card's two
// tokens of one serial number, the user PIN's state from the token flags, the
// PIN change by role through the extended function list, and the security
// officer setting the user PIN. SoftHSM itself, through pkcs11-tool, tells
// which PINs the tokens really hold afterwards.
#include <QString>

#include <cstring>
#include <string>

#include "idprime_module_fixture.h"

namespace {

constexpr const char* kSo = cardtest::kSoftHsmSoPin;

class IdPrimeDevice : public cardtest::IdPrimeModule {
protected:
  // Loads the stand-in and selects the token labelled `label`.
  ::testing::AssertionResult select(const QString& label)
  {
    if (p11.initLibrary(path()) != Pkcs11Utils::P11R_OK)
      return ::testing::AssertionFailure() << "the stand-in did not load";
    QString l = label, serial, slot, model, maker;
    if (const Pkcs11Ret rc = p11.getTokenInfo(l, serial, slot, model, maker))
      return ::testing::AssertionFailure() << "no token " << label.toStdString() << ": " << rc;
    return ::testing::AssertionSuccess();
  }
  // SoftHSM's own answer: the token logs in with the PIN as the user, or as
  // the security officer (who needs a read-write session: setting the user
  // PIN to the value it has).
  bool logsIn(const std::string& label, const std::string& pin, bool so = false)
  {
    if (so)
      return tool("--token-label '" + label + "' --login --login-type so --so-pin " + pin +
                  " --init-pin --new-pin 111111");
    return tool("--token-label '" + label + "' --login --pin " + pin + " -O");
  }
};

TEST_F(IdPrimeDevice, CardShowsTwoTokensOfOneSerialAndTheirPinStates)
{
  ASSERT_TRUE(makeCard("card", "111111", "222222"));
  set("serial", 4711);
  ASSERT_EQ(Pkcs11Utils::P11R_OK, p11.initLibrary(path()));
  EXPECT_FALSE(p11.isKarvenModule());
  QList<TokenDescription> tokens;
  ASSERT_EQ(Pkcs11Utils::P11R_OK, p11.getTokenList(tokens, false, false));
  ASSERT_EQ(2, tokens.size());
  int signature = -1;
  for (int i = 0; i < tokens.size(); ++i) {
    EXPECT_EQ(QStringLiteral("IDP0000000004711"), tokens[i].serialNumber);
    EXPECT_EQ(path(), tokens[i].libraryPath);
    EXPECT_FALSE(tokens[i].cloudToken);
    if (tokens[i].label == QStringLiteral("card (Digital Signature Pin)"))
      signature = i;
    else
      EXPECT_EQ(QStringLiteral("card"), tokens[i].label);
  }
  ASSERT_NE(-1, signature);
  // With both tokens of one serial, the serial alone names no single token.
  QString label, serial = QStringLiteral("IDP0000000004711"), slot, model, maker;
  EXPECT_EQ(Pkcs11Utils::P11R_OK, p11.getTokenInfo(label, serial, slot, model, maker));
  EXPECT_EQ(tokens[0].label, label) << "the first token of the serial";

  // The signature PIN still to be changed: the token is not activated and its
  // PIN state is "not initialised"; the other token's PIN is in use.
  const int sigSlot = tokens[signature].slotIndex;
  set(("tbc." + std::to_string(sigSlot)).c_str(), 1);
  tokens.clear();
  ASSERT_EQ(Pkcs11Utils::P11R_OK, p11.getTokenList(tokens, false, false));
  ASSERT_EQ(2, tokens.size());
  for (const TokenDescription& t : tokens) {
    SCOPED_TRACE(t.label.toStdString());
    const bool isSig = t.slotIndex == sigSlot;
    EXPECT_EQ(isSig, t.notActivated);
    TokenDescription found = t;
    ASSERT_EQ(Pkcs11Utils::P11R_OK, p11.setSelectedSlot(found));
    PKCS11Device::PINState state = PKCS11Device::PINSTATE_BLOCKED;
    ASSERT_EQ(Pkcs11Utils::P11R_OK, p11.getPinState(state));
    EXPECT_EQ(isSig ? PKCS11Device::PINSTATE_NOT_INITIALIZED : PKCS11Device::PINSTATE_OK, state);
  }
  // The token information refused: the failure, and the state untouched.
  set("rv.tokeninfo", static_cast<long>(CKR_DEVICE_ERROR));
  PKCS11Device::PINState state = PKCS11Device::PINSTATE_BLOCKED;
  EXPECT_EQ(Pkcs11Utils::P11R_GENERAL_ERROR, p11.getPinState(state));
  EXPECT_EQ(PKCS11Device::PINSTATE_BLOCKED, state);
  set("rv.tokeninfo", 0);
  // The suite's own PIN operations are not offered.
  int minLen = 0, maxLen = 0, tries = 0;
  bool cannotUnblock = false;
  EXPECT_EQ(Pkcs11Utils::P11R_NOT_SUPPORTED, p11.getPinInfo(minLen, maxLen, state, tries, cannotUnblock));
}

// One card per row; every row changes one PIN by role on its own token and
// SoftHSM shows which PIN the token holds afterwards.
TEST_F(IdPrimeDevice, PinChangeByRole)
{
  struct Case {
    const char* what;
    CK_USER_TYPE role;
    const char* oldPin;
    const char* newPin;
    long refusal;  // the change's scripted answer (0: SoftHSM's)
    bool nullEntry;
    Pkcs11Ret code;
    bool changed;
  };
  const Case cases[] = {
      {"user", CKU_USER, "111111", "3333333", 0, false, Pkcs11Utils::P11R_OK, true},
      {"securityOfficer", CKU_SO, kSo, "87654321", 0, false, Pkcs11Utils::P11R_OK, true},
      {"wrongOldUserPin", CKU_USER, "999999", "3333333", 0, false, Pkcs11Utils::P11R_WRONG_PIN, false},
      {"refusedAsTooShort", CKU_USER, "111111", "33", static_cast<long>(CKR_PIN_LEN_RANGE),
       false, Pkcs11Utils::P11R_WRONG_PIN, false},
      {"refusedAsLocked", CKU_USER, "111111", "3333333", static_cast<long>(CKR_PIN_LOCKED), false,
       Pkcs11Utils::P11R_PIN_BLOCKED, false},
      {"noFunctionInTheList", CKU_USER, "111111", "3333333", 0, true, Pkcs11Utils::P11R_NOT_SUPPORTED, false},
  };
  for (const Case& c : cases)
    ASSERT_TRUE(makeToken(c.what, "111111"));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    set("rv.role", c.refusal);
    set("etc.null", c.nullEntry ? 1 : 0);
    set("calls.role", 0);
    p11.deinitLibrary();
    ASSERT_TRUE(select(QString::fromLatin1(c.what)));
    EXPECT_EQ(c.code, p11.changePin(QString::fromLatin1(c.oldPin), QString::fromLatin1(c.newPin),
                                    static_cast<unsigned int>(c.role)));
    if (c.nullEntry) {
      EXPECT_EQ(0, get("calls.role"));
    } else {
      EXPECT_EQ(1, get("calls.role"));
      EXPECT_EQ(static_cast<long>(c.role), get("role.user"));
      EXPECT_EQ(0, get("role.zeros"));
      EXPECT_EQ(static_cast<long>(std::strlen(c.oldPin)), get("role.old"));
      EXPECT_EQ(static_cast<long>(std::strlen(c.newPin)), get("role.new"));
    }
    const bool so = c.role == CKU_SO;
    const std::string before = so ? kSo : "111111";
    EXPECT_EQ(c.changed, logsIn(c.what, c.newPin, so));
    EXPECT_EQ(!c.changed, logsIn(c.what, before, so));
  }
}

TEST_F(IdPrimeDevice, SecurityOfficerSetsTheUserPin)
{
  struct Case {
    const char* what;
    const char* soPin;
    const char* refusal;  // the refused call
    long rv;
    Pkcs11Ret code;
    bool set;
  };
  const Case cases[] = {
      {"set", kSo, nullptr, 0, Pkcs11Utils::P11R_OK, true},
      {"wrongSoPin", "11112222", nullptr, 0, Pkcs11Utils::P11R_WRONG_PIN, false},
      {"loginRefused", kSo, "rv.login", static_cast<long>(CKR_PIN_LOCKED), Pkcs11Utils::P11R_PIN_BLOCKED, false},
      {"pinRefused", kSo, "rv.initpin", static_cast<long>(CKR_PIN_LEN_RANGE), Pkcs11Utils::P11R_WRONG_PIN, false},
  };
  for (const Case& c : cases)
    ASSERT_TRUE(makeToken(c.what, "111111"));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    set("rv.login", 0);
    set("rv.initpin", 0);
    if (c.refusal != nullptr)
      set(c.refusal, c.rv);
    p11.deinitLibrary();
    ASSERT_TRUE(select(QString::fromLatin1(c.what)));
    EXPECT_EQ(c.code, p11.initPin(QString::fromLatin1(c.soPin), QStringLiteral("4444444")));
    p11.deinitLibrary();
    PKCS11Device::unloadHandles();
    EXPECT_EQ(c.set, logsIn(c.what, "4444444"));
    EXPECT_EQ(!c.set, logsIn(c.what, "111111"));
  }
}

}  // namespace
