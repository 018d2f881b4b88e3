// The card check over a list of PKCS#11 modules and the hand-over of the
// remote tokens' proxy: SoftHSM (another maker's token, no vendor function)
// and the scripted fake module (no reader, the maker's card through another
// module; copied under the suite's module name, the maker's proxy call).
#include <dlfcn.h>

#include <QStringList>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "cards/Pkcs11Utils.h"
#include "gui_support.h"
#include "softhsm_fixture.h"
#include "mainwindow/GuiConstants.h"
#include "src/pkcs11/pkcs11.h"
#include "src/pkcs11/pkcs11dev.h"

namespace {

using cardtest::kSoftHsm;

// The fake module's script, reached through its exports.
struct Fake {
  void* handle = nullptr;
  void (*reset)() = nullptr;
  void (*set)(const char*, unsigned long) = nullptr;
  unsigned long (*get)(const char*) = nullptr;

  // Opening the same file again hands back the copy already loaded, so a script set through this
  // handle is seen by the module that Pkcs11Utils loads from the same path. Returns false when the
  // library or one of its three exports cannot be found.
  bool open(const char* path)
  {
    // RTLD_LOCAL keeps the equally named exports of the two copies apart, and dlsym on a handle
    // finds that copy's own functions.
    handle = dlopen(path, RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr)
      return false;
    reset = reinterpret_cast<void (*)()>(dlsym(handle, "fakep11_reset"));
    set = reinterpret_cast<void (*)(const char*, unsigned long)>(dlsym(handle, "fakep11_set"));
    get = reinterpret_cast<unsigned long (*)(const char*)>(dlsym(handle, "fakep11_get"));
    if (reset == nullptr || set == nullptr || get == nullptr)
      return false;
    // The handle is never closed, so a copy at a fixed path keeps its script and counters from one
    // test to the next. Without this reset a knob such as "slots" = 0 would leak into the
    // following test.
    reset();
    return true;
  }
};

class Pkcs11UtilsTest : public guitest::GuiTest {
protected:
  void SetUp() override
  {
    guitest::GuiTest::SetUp();
    // An ASSERT or a skip in a called function returns from that function only. Without this check
    // the set-up would go on with a half-made fixture.
    if (HasFatalFailure() || IsSkipped())
      return;
    cardtest::softHsmHome(dir, conf);
    if (HasFatalFailure() || IsSkipped())
      return;
    std::string out;
    ASSERT_TRUE(suitetest::run(dir, "softhsm2-util --init-token --free --label card --so-pin 12345678 --pin 123456",
                               out))
        << out;

    ASSERT_TRUE(fake.open(FAKEP11_PATH)) << dlerror();
    // The suite's own module is known by its file name.
    karvenPath = dir.file("libkarvenp11.so");
    // A real copy and not a second load of one path: the loader gives a separate file its own
    // globals, so `fake` and `karven` have independent scripts and call counters.
    ASSERT_TRUE(suitetest::run(dir, std::string("cp '") + FAKEP11_PATH + "' '" + karvenPath + "'"));
    ASSERT_TRUE(karven.open(karvenPath.c_str())) << dlerror();
  }
  void TearDown() override
  {
    // The singleton lets go of the modules this test loaded.
    (void)Pkcs11Utils::Instance().initLibrary(QString());
    PKCS11Device::unloadHandles();
    // The fake's copies stay loaded: what they hold stays reachable for the
    // leak checker once the device has let them go.
    conf.reset();
    guitest::GuiTest::TearDown();
  }

  suitetest::ScratchDir dir;
  std::unique_ptr<suitetest::EnvScope> conf;
  Fake fake;
  std::string karvenPath;
  Fake karven;
};

const QString kFakePath = QString::fromLatin1(FAKEP11_PATH);
const QString kSoftHsmPath = QString::fromLatin1(kSoftHsm);
// Nothing lies at this path, so loading fails before any PKCS#11 function is reached.
const QString kMissingPath = QStringLiteral("/nonexistent/libnone-p11.so");

struct CheckCase {
  const char* name;
  std::vector<QString> modules;  // joined with ';'
  // Knob and value pairs, set in this order. An empty list leaves the module as reset() made it.
  std::vector<std::pair<const char*, unsigned long>> script;  // of the fake module
  int code;
  std::vector<QString> boxes;  // the texts shown, in order
};

// GoogleTest finds this overload by the argument's namespace and prints the case's name where it
// would otherwise dump the bytes of the struct.
void PrintTo(const CheckCase& c, std::ostream* os) { *os << c.name; }

class CheckCard : public Pkcs11UtilsTest, public ::testing::WithParamInterface<CheckCase> {};

TEST_P(CheckCard, DecidesByTheModulesInOrder)
{
  const CheckCase& c = GetParam();
  // The knobs go in before checkCard loads anything. SetUp has already reset this copy, and the
  // later load of the same path shares its state.
  for (const auto& knob : c.script)
    fake.set(knob.first, knob.second);
  QStringList modules;
  for (const QString& m : c.modules)
    modules << m;
  // Must exist before checkCard runs: the boxes are modal and would wait for a user. It also
  // records them for the comparison below.
  guitest::ModalAnswerer answerer;
  EXPECT_EQ(c.code, Pkcs11Utils::Instance().checkCard(modules.join(QLatin1Char(';'))));
  std::vector<QString> shown;
  for (const guitest::SeenBox& box : answerer.boxes) {
    shown.push_back(box.text);
    EXPECT_EQ(QString::fromUtf8(APP_DISPLAY_NAME), box.title);
  }
  // Comparing the whole lists fixes the number and order of the boxes as well as their texts. An
  // empty list therefore demands that no box was shown.
  EXPECT_EQ(c.boxes, shown);
}

const QString kFor = QString::fromUtf8("Dla biblioteki: ");

// A module that fails does not end the check: with a missing module and then SoftHSM the failure
// is told in a box, yet the result is 0. The box of a failed load names the library, while the
// returned code is the general 2. "No reader" gives 9 and its box only when nothing comes after
// it.
INSTANTIATE_TEST_SUITE_P(
    Modules, CheckCard,
    ::testing::Values(
        CheckCase{"noReaderThenAnotherMakersToken", {kFakePath, kSoftHsmPath}, {{"slots", 0}}, 0, {}},
        CheckCase{"onlyNoReader", {kFakePath}, {{"slots", 0}}, 9, {QString::fromUtf8("Nie znaleziono czytnika.")}},
        CheckCase{"missingModuleThenACard",
                  {kMissingPath, kSoftHsmPath},
                  {},
                  0,
                  {kFor + kMissingPath + QLatin1Char(' ') +
                   QString::fromUtf8("Błąd podczas inicjowania biblioteki PKCS#11.")}},
        CheckCase{"noReaderIsToldOnlyForTheLast",
                  {kFakePath, kMissingPath},
                  {{"slots", 0}},
                  2,
                  {kFor + kMissingPath + QLatin1Char(' ') +
                   QString::fromUtf8("Błąd podczas inicjowania biblioteki PKCS#11.")}},
        CheckCase{"anotherMakersLockedPinIsNotChecked",
                  {kFakePath},
                  {{"token.flags.set", CKF_USER_PIN_LOCKED}},
                  0,
                  {}},
        // The maker's cards are checked through the suite's module
        // (card_check_test.cpp); another module cannot tell their PIN.
        CheckCase{"makersCardThroughAnotherModule",
                  {kFakePath},
                  {{"token.maker", 1}},
                  13,
                  {kFor + kFakePath + QLatin1Char(' ') +
                   QString::fromUtf8("Operacja nie jest dostępna dla danej biblioteki PKCS#11.")}},
        CheckCase{"makersCardsThroughAnotherModuleThenAnotherMakersToken",
                  {kFakePath, kSoftHsmPath},
                  {{"token.maker", 1}, {"token.flags.set", CKF_USER_PIN_LOCKED}, {"slots", 2}},
                  0,
                  {kFor + kFakePath + QLatin1Char(' ') +
                   QString::fromUtf8("Operacja nie jest dostępna dla danej biblioteki PKCS#11.")}},
        CheckCase{"tokenInformationUnreadable",
                  {kFakePath},
                  {{"rv.C_GetTokenInfo", CKR_DEVICE_ERROR}},
                  2,
                  {kFor + kFakePath + QLatin1Char(' ') +
                   QString::fromUtf8("Błąd podczas wykonywania operacji na urządzeniu pkcs11.")}}),
    [](const ::testing::TestParamInfo<CheckCase>& i) { return std::string(i.param.name); });

TEST_F(Pkcs11UtilsTest, CheckCardLeavesTheDecidingModuleLoaded)
{
  fake.set("slots", 0);
  guitest::ModalAnswerer answerer;
  ASSERT_EQ(0, Pkcs11Utils::Instance().checkCard(kFakePath + QLatin1Char(';') + kSoftHsmPath));
  int count = 0;
  // initSlots asks whichever module is loaded now. Had the fake stayed loaded with its 0 slots,
  // this would fail and the count would be 0.
  ASSERT_EQ(0, Pkcs11Utils::Instance().initSlots(count));
  EXPECT_GE(count, 1);  // SoftHSM's token, not the fake module's empty list
}

struct ProxyCase {
  const char* name;
  bool fakeModule;  // else SoftHSM
  unsigned long rv;  // the fake's answer
  // An int, so that values no port can have, such as -1 and 70000, can be handed in.
  int port;
  int code;
  bool called;
};

void PrintTo(const ProxyCase& c, std::ostream* os) { *os << c.name; }

class SetProxy : public Pkcs11UtilsTest, public ::testing::WithParamInterface<ProxyCase> {};

TEST_P(SetProxy, HandsTheProxyToTheMakersFunction)
{
  const ProxyCase& c = GetParam();
  Pkcs11Utils& p11 = Pkcs11Utils::Instance();
  // SetUp opened this copy directly, so its counters can be read in the SoftHSM case too, where
  // the service never loads it and the count stays 0.
  Fake& suites = karven;
  ASSERT_EQ(0, p11.initLibrary(c.fakeModule ? QString::fromStdString(karvenPath) : kSoftHsmPath));
  if (c.rv != CKR_OK)
    suites.set("rv.KARVEN_PKCS_CLOUD_SetRemoteProxy", c.rv);
  // Six characters but ten bytes of UTF-8, since four of the letters take two bytes each. A length
  // counted in characters would show up as 6.
  const QString password = QString::fromUtf8("zażółć");
  EXPECT_EQ(c.code, p11.setProxy(QStringLiteral("proxy.example"), c.port, QStringLiteral("jan"), password));
  // The counter tells a refusal by the service from one by the module: port 70000 and a failing
  // vendor function both give 2, but only the second reaches the module.
  EXPECT_EQ(c.called ? 1u : 0u, suites.get("calls.KARVEN_PKCS_CLOUD_SetRemoteProxy"));
  // The fake records what it was given when it takes the proxy.
  if (c.called && c.rv == CKR_OK) {
    EXPECT_EQ(static_cast<unsigned long>(c.port), suites.get("proxy.port"));
    // "proxy.example" has 13 characters and "jan" has 3, so the recorded lengths leave no room for
    // a terminating NUL or an added port.
    EXPECT_EQ(13u, suites.get("proxy.urlLength"));
    EXPECT_EQ(3u, suites.get("proxy.userLength"));
    EXPECT_EQ(static_cast<unsigned long>(password.toUtf8().size()), suites.get("proxy.passwordLength"));
  }
}

INSTANTIATE_TEST_SUITE_P(
    Modules, SetProxy,
    ::testing::Values(ProxyCase{"noVendorFunction", false, CKR_OK, 3128, 13, false},
                      ProxyCase{"taken", true, CKR_OK, 3128, 0, true},
                      ProxyCase{"refused", true, CKR_FUNCTION_FAILED, 8080, 2, true},
                      ProxyCase{"notSupported", true, CKR_FUNCTION_NOT_SUPPORTED, 8080, 13, true},
                      ProxyCase{"portOutOfRange", true, CKR_OK, 70000, 2, false},
                      ProxyCase{"negativePort", true, CKR_OK, -1, 2, false}),
    [](const ::testing::TestParamInfo<ProxyCase>& i) { return std::string(i.param.name); });

TEST_F(Pkcs11UtilsTest, SetProxyWithoutAModuleIsNotSupported)
{
  Pkcs11Utils& p11 = Pkcs11Utils::Instance();
  (void)p11.initLibrary(QString());
  // With no module loaded the answer is the same 13 that a module without the vendor function
  // gives, so a caller cannot tell the two apart by the code.
  EXPECT_EQ(13, p11.setProxy(QStringLiteral("proxy.example"), 3128, QString(), QString()));
}

}  // namespace
