// PIN and card operations of the utility service. SoftHSM as another maker's
// module, with pkcs11-tool logging in as the independent client: the PIN
// change both ways, the user PIN set by the security officer, refused PINs,
// and the vendor operations another module does not offer. The suite's
// module (vendor_module_fixture.h) for the unblock with its message boxes,
// the card set-up and activation, the token data and the PINs as UTF-8.
#include <QMessageBox>

#include <string>
#include <vector>

#include "mainwindow/GuiConstants.h"
#include "softhsm_fixture.h"
#include "vendor_module_fixture.h"

namespace {

using cardtest::kNone;
using cardtest::kSo;
using cardtest::kUser;

constexpr const char* kPin = "123456";

class PinOpsSoftHsm : public cardtest::SoftHsmTest {
protected:
  void SetUp() override
  {
    cardtest::SoftHsmTest::SetUp();
    if (HasFatalFailure() || IsSkipped())
      return;
    ASSERT_TRUE(makeToken("pins", kPin));
    reload();
  }
  // Loads SoftHSM and selects the token.
  void reload()
  {
    ASSERT_EQ(Pkcs11Utils::P11R_OK, p11.initLibrary(hsmPath));
    QString label = QStringLiteral("pins"), serial, slot, model, maker;
    ASSERT_EQ(Pkcs11Utils::P11R_OK, p11.getTokenInfo(label, serial, slot, model, maker));
  }
  // pkcs11-tool logs in with the PIN (and lists the objects).
  bool toolLogsIn(const std::string& pin) { return tool("--token-label pins --login --pin '" + pin + "' -O"); }
};

TEST_F(PinOpsSoftHsm, ChangedPinLogsInAndTheOldOneNoLonger)
{
  ASSERT_TRUE(toolLogsIn(kPin));
  ASSERT_EQ(Pkcs11Utils::P11R_OK, p11.changePin(QString::fromLatin1(kPin), QStringLiteral("654321")));
  EXPECT_TRUE(toolLogsIn("654321"));
  EXPECT_FALSE(toolLogsIn(kPin));
  // The other way: pkcs11-tool changes it, the service's login follows
  // (SoftHSM reads the token anew when it is loaded again).
  ASSERT_TRUE(tool("--token-label pins --login --pin 654321 --change-pin --new-pin 777777"));
  p11.deinitLibrary();
  ASSERT_NO_FATAL_FAILURE(reload());
  EXPECT_EQ(Pkcs11Utils::P11R_OK, p11.login(QStringLiteral("777777"), CKU_USER));
  EXPECT_EQ(Pkcs11Utils::P11R_WRONG_PIN, p11.login(QStringLiteral("654321"), CKU_USER));
}

TEST_F(PinOpsSoftHsm, RefusedPinsAreWrongPins)
{
  struct Case {
    const char* what;
    QString oldPin, newPin;
  };
  const Case cases[] = {
      {"wrongOldPin", QStringLiteral("000000"), QStringLiteral("654321")},
      {"newPinTooShort", QString::fromLatin1(kPin), QStringLiteral("12")},
      {"newPinTooLong", QString::fromLatin1(kPin), QString(300, QLatin1Char('9'))},
  };
  for (const Case& c : cases)
    EXPECT_EQ(Pkcs11Utils::P11R_WRONG_PIN, p11.changePin(c.oldPin, c.newPin)) << c.what;
  EXPECT_TRUE(toolLogsIn(kPin));
}

TEST_F(PinOpsSoftHsm, SecurityOfficerSetsTheUserPin)
{
  ASSERT_EQ(Pkcs11Utils::P11R_OK,
            p11.initPin(QString::fromLatin1(cardtest::kSoftHsmSoPin), QStringLiteral("24682468")));
  p11.deinitLibrary();  // lets go of the logged-in session before the tool logs in
  EXPECT_TRUE(toolLogsIn("24682468"));
  EXPECT_FALSE(toolLogsIn(kPin));
  ASSERT_NO_FATAL_FAILURE(reload());
  EXPECT_EQ(Pkcs11Utils::P11R_WRONG_PIN, p11.initPin(QStringLiteral("87654321"), QStringLiteral("11112222")));
  p11.deinitLibrary();
  EXPECT_TRUE(toolLogsIn("24682468"));
}

TEST_F(PinOpsSoftHsm, VendorOperationsAreNotOffered)
{
  // Nothing is written into the outputs of an operation that is not offered.
  int minLen = -7, maxLen = -7, tries = -7;
  bool cannotUnblock = true;
  PKCS11Device::PINState state = PKCS11Device::PINSTATE_EXPIRED;
  EXPECT_EQ(Pkcs11Utils::P11R_NOT_SUPPORTED, p11.getPinInfo(minLen, maxLen, state, tries, cannotUnblock));
  EXPECT_EQ(-7, minLen);
  EXPECT_EQ(-7, maxLen);
  EXPECT_EQ(-7, tries);
  EXPECT_TRUE(cannotUnblock);
  EXPECT_EQ(PKCS11Device::PINSTATE_EXPIRED, state);

  const QString pin = QString::fromLatin1(kPin);
  EXPECT_EQ(Pkcs11Utils::P11R_NOT_SUPPORTED, p11.unlockPin(pin, pin));
  EXPECT_EQ(Pkcs11Utils::P11R_NOT_SUPPORTED, p11.initCard(pin, pin, pin));
  EXPECT_EQ(Pkcs11Utils::P11R_NOT_SUPPORTED, p11.activateCard(pin));
  bool a = false, b = false, c = false;
  EXPECT_EQ(Pkcs11Utils::P11R_NOT_SUPPORTED, p11.getTokenData(a, b, c));
  // SoftHSM has no extended function list for the change by role.
  EXPECT_EQ(Pkcs11Utils::P11R_NOT_SUPPORTED, p11.changePin(pin, QStringLiteral("654321"), CKU_USER));
  EXPECT_TRUE(toolLogsIn(kPin));

  // The PIN state comes from the token flags.
  EXPECT_EQ(Pkcs11Utils::P11R_OK, p11.getPinState(state));
  EXPECT_EQ(PKCS11Device::PINSTATE_OK, state);
}

// ---------------------------------------------------------------- the suite's module

class PinOpsVendor : public cardtest::VendorModule {
protected:
  void prepare() override
  {
    ASSERT_EQ(Pkcs11Utils::P11R_OK, p11.initLibrary(QString::fromStdString(path)));
    ASSERT_TRUE(p11.isKarvenModule());
    QString label, serial, slot, model, maker;
    ASSERT_EQ(Pkcs11Utils::P11R_OK, p11.getTokenInfo(0, label, serial, slot, model, maker));
  }
  // Sessions the module still holds open.
  long openSessions() const
  {
    return static_cast<long>(fakeGet("calls.C_OpenSession")) - static_cast<long>(fakeGet("calls.C_CloseSession"));
  }

  Pkcs11Utils& p11 = Pkcs11Utils::Instance();
};

TEST_F(PinOpsVendor, UnblockTellsWhyNothingWasUnblocked)
{
  const QString notBlocked = QString::fromUtf8("PIN użytkownika nie jest zablokowany.\nLiczba pozostałych prób : ");
  struct Case {
    const char* what;
    long status;
    int code;
    QString box;  // empty: none
    QMessageBox::Icon icon;
  };
  const Case cases[] = {
      {"threeTriesLeft", 3, Pkcs11Utils::P11R_OK, notBlocked + QLatin1Char('3'), QMessageBox::Information},
      {"oneTryLeft", 1, Pkcs11Utils::P11R_OK, notBlocked + QLatin1Char('1'), QMessageBox::Information},
      {"notInitialised", -2, Pkcs11Utils::P11R_TOKEN_ACCESS_ERROR,
       QString::fromUtf8("PIN użytkownika nie jest zainicjalizowany."), QMessageBox::Critical},
      {"unknown", -1, Pkcs11Utils::P11R_TOKEN_ACCESS_ERROR,
       QString::fromUtf8("Status PIN'u użytkownika jest nieznany."), QMessageBox::Critical},
      {"statusOk", 0, Pkcs11Utils::P11R_TOKEN_ACCESS_ERROR, QString(), QMessageBox::NoIcon},
  };
  for (const Case& c : cases) {
    usualCard(c.status);
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    guitest::ModalAnswerer answerer([&icon](QWidget* w) {
      if (auto* box = qobject_cast<QMessageBox*>(w)) {
        icon = box->icon();
        box->accept();
      }
    });
    EXPECT_EQ(c.code, p11.unlockPin(QStringLiteral("12345678"), QStringLiteral("1234"))) << c.what;
    EXPECT_EQ(0, get("calls.unblock")) << c.what;
    if (c.box.isEmpty()) {
      EXPECT_TRUE(answerer.boxes.empty()) << c.what;
      continue;
    }
    ASSERT_EQ(1u, answerer.boxes.size()) << c.what;
    EXPECT_EQ(c.box, answerer.boxes[0].text) << c.what;
    EXPECT_EQ(QString::fromUtf8(APP_DISPLAY_NAME), answerer.boxes[0].title) << c.what;
    EXPECT_EQ(c.icon, icon) << c.what;
    EXPECT_EQ(0, openSessions()) << c.what;
  }
}

TEST_F(PinOpsVendor, BlockedPinIsUnblockedWithThePuk)
{
  usualCard(-3);
  struct Case {
    CK_RV rv;
    int code;
  };
  const Case cases[] = {{CKR_PIN_INCORRECT, Pkcs11Utils::P11R_WRONG_PIN},
                        {CKR_PIN_LOCKED, Pkcs11Utils::P11R_PIN_BLOCKED},
                        {CKR_OK, Pkcs11Utils::P11R_OK}};
  for (const Case& c : cases) {
    set("rv.unblock", static_cast<long>(c.rv));
    guitest::ModalAnswerer answerer;
    EXPECT_EQ(c.code, p11.unlockPin(QStringLiteral("12345678"), QString::fromUtf8("żółw"))) << c.rv;
    EXPECT_TRUE(answerer.boxes.empty());
    EXPECT_EQ(0, openSessions()) << c.rv;
  }
  EXPECT_EQ(3, get("calls.unblock"));
  EXPECT_EQ(101, get("unblock.handle"));
  EXPECT_EQ(8, get("unblock.puk"));
  EXPECT_EQ(7, get("unblock.new"));  // UTF-8: three two-byte letters and one
}

TEST_F(PinOpsVendor, CardSetUpNeedsTheTransportState)
{
  struct Case {
    const char* what;
    long status;
    CK_RV statusRv;
    int code;
    bool initCalled;
  };
  const Case cases[] = {
      {"transportStateThreeTries", 3, CKR_PIN_EXPIRED, Pkcs11Utils::P11R_OK, true},
      {"transportStateLastTry", 1, CKR_PIN_EXPIRED, Pkcs11Utils::P11R_OK, true},
      {"pinInUse", 0, CKR_OK, Pkcs11Utils::P11R_CARD_ALREADY_INITIALIZED, false},
      {"pinInUseWithTries", 3, CKR_OK, Pkcs11Utils::P11R_CARD_ALREADY_INITIALIZED, false},
      {"pinBlocked", -3, CKR_OK, Pkcs11Utils::P11R_CARD_ALREADY_INITIALIZED, false},
      {"expiredWithFiveTries", 5, CKR_PIN_EXPIRED, Pkcs11Utils::P11R_CARD_ALREADY_INITIALIZED, false},
      {"notInitialised", -2, CKR_OK, Pkcs11Utils::P11R_TOKEN_ACCESS_ERROR, false},
      {"unavailable", -1, CKR_PIN_EXPIRED, Pkcs11Utils::P11R_TOKEN_ACCESS_ERROR, false},
      {"statusUnreadable", 3, CKR_DEVICE_ERROR, Pkcs11Utils::P11R_GENERAL_ERROR, false},
  };
  for (const Case& c : cases) {
    usualCard(c.status);
    set("rv.status", static_cast<long>(c.statusRv));
    set("calls.init", 0);
    EXPECT_EQ(c.code, p11.initCard(QStringLiteral("123456"), QStringLiteral("4321"), QString::fromUtf8("ż7654321")))
        << c.what;
    EXPECT_EQ(c.initCalled ? 1 : 0, get("calls.init")) << c.what;
  }
  // The three texts as UTF-8 with their lengths, the user PIN's handle.
  usualCard(3);
  set("rv.status", static_cast<long>(CKR_PIN_EXPIRED));
  set("rv.init", static_cast<long>(CKR_PIN_INCORRECT));
  EXPECT_EQ(Pkcs11Utils::P11R_WRONG_PIN, p11.initCard(QStringLiteral("123456"), QStringLiteral("4321"),
                                                      QString::fromUtf8("ż7654321")));
  EXPECT_EQ(101, get("init.handle"));
  EXPECT_EQ(6, get("init.prot"));
  EXPECT_EQ(4, get("init.new"));
  EXPECT_EQ(9, get("init.puk"));
}

TEST_F(PinOpsVendor, ActivationOnTheSessionTheCallerLoggedIn)
{
  usualCard();
  // No session: nothing is written.
  EXPECT_EQ(Pkcs11Utils::P11R_GENERAL_ERROR, p11.activateCard(QStringLiteral("99887766")));
  EXPECT_EQ(0, get("calls.init"));
  EXPECT_EQ(0, get("calls.setdata"));

  ASSERT_EQ(Pkcs11Utils::P11R_OK, p11.login(QStringLiteral("agent"), CKU_KARVEN_PERSONALIZATION_AGENT));
  EXPECT_EQ(static_cast<unsigned long>(CKU_KARVEN_PERSONALIZATION_AGENT), fakeGet("login.user"));
  ASSERT_EQ(Pkcs11Utils::P11R_OK, p11.activateCard(QStringLiteral("99887766")));
  EXPECT_EQ(100, get("init.handle"));  // the administrator PIN
  EXPECT_EQ(-1, get("init.prot"));
  EXPECT_EQ(8, get("init.new"));
  EXPECT_EQ(static_cast<long>(CKA_KARVEN_NOT_ACTIVATED), get("setdata.type"));
  EXPECT_EQ(0, get("setdata.value"));
  // Then the user PIN, set with the administrator PIN.
  ASSERT_EQ(Pkcs11Utils::P11R_OK, p11.initPin(QStringLiteral("99887766"), QString::fromUtf8("ąę34")));
  EXPECT_EQ(101, get("init.handle"));
  EXPECT_EQ(6, get("init.new"));
  EXPECT_EQ(static_cast<unsigned long>(CKU_SO), fakeGet("login.user"));
  EXPECT_EQ(8u, fakeGet("login.pin_len"));

  set("rv.init", static_cast<long>(CKR_PIN_LEN_RANGE));
  EXPECT_EQ(Pkcs11Utils::P11R_WRONG_PIN, p11.initPin(QStringLiteral("99887766"), QStringLiteral("1")));
  set("rv.setdata", static_cast<long>(CKR_DEVICE_ERROR));
  set("rv.init", 0);
  EXPECT_EQ(Pkcs11Utils::P11R_GENERAL_ERROR, p11.activateCard(QStringLiteral("99887766")));
  // A card without an administrator PIN.
  set("pins", 1);
  pin(0, kUser, 1, kNone, 0x91, 4, 8);
  EXPECT_EQ(Pkcs11Utils::P11R_TOKEN_ACCESS_ERROR, p11.activateCard(QStringLiteral("99887766")));
  (void)kSo;
}

TEST_F(PinOpsVendor, PinInformationAndTokenDataOfTheSelectedSlot)
{
  usualCard(3);
  set("rv.status", static_cast<long>(CKR_PIN_EXPIRED));
  int minLen = 0, maxLen = 0, tries = 0;
  bool cannotUnblock = true;
  PKCS11Device::PINState state = PKCS11Device::PINSTATE_OK;
  ASSERT_EQ(Pkcs11Utils::P11R_OK, p11.getPinInfo(minLen, maxLen, state, tries, cannotUnblock));
  EXPECT_EQ(PKCS11Device::PINSTATE_EXPIRED, state);
  EXPECT_EQ(3, tries);
  EXPECT_EQ(4, minLen);
  EXPECT_EQ(8, maxLen);
  EXPECT_FALSE(cannotUnblock);
  EXPECT_EQ(1, openSessions());  // left open for the token data

  // A cloud token: only its flag is set.
  set("data.abec1006", 1);
  bool notActivated = false, agent = false, cloud = false;
  ASSERT_EQ(Pkcs11Utils::P11R_OK, p11.getTokenData(notActivated, agent, cloud));
  EXPECT_TRUE(cloud);
  EXPECT_FALSE(notActivated);
  EXPECT_FALSE(agent);
  // An item the token does not hold.
  set("rv.data.abec1001", static_cast<long>(CKR_ATTRIBUTE_TYPE_INVALID));
  EXPECT_EQ(Pkcs11Utils::P11R_DATA_NOT_AVAILABLE, p11.getTokenData(notActivated, agent, cloud));

  EXPECT_EQ(Pkcs11Utils::P11R_NOT_SUPPORTED, p11.getPinState(state));
}

TEST_F(PinOpsVendor, PinChangeOnAFreshSessionThatIsNotLoggedIn)
{
  // The fake refuses C_SetPIN: the module's answer is the code, and the
  // session does not stay behind.
  EXPECT_EQ(Pkcs11Utils::P11R_NOT_SUPPORTED, p11.changePin(QStringLiteral("1234"), QStringLiteral("5678")));
  EXPECT_EQ(Pkcs11Utils::P11R_NOT_SUPPORTED, p11.changePin(QStringLiteral("1234"), QStringLiteral("5678"), CKU_SO));
  EXPECT_EQ(0, openSessions());
  EXPECT_EQ(0u, fakeGet("calls.C_Login"));
}

}  // namespace
