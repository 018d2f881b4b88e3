// The card check before signing and the remote-signing session's validity,
// on the suite's module (vendor_module_fixture.h) with its slots scripted one
// by one: the maker's cards with their PIN states and activation, another
// maker's token, unreadable slots, the message boxes of the check over
// several modules by their texts, and the cloud slot's session end.
#include <QStringList>

#include <string>
#include <utility>
#include <vector>

#include "mainwindow/GuiConstants.h"
#include "vendor_module_fixture.h"

namespace {

using cardtest::kNone;
using cardtest::kSo;
using cardtest::kUser;

// The boxes are compared as whole strings, line breaks included. The expired answer to the status
// call and the status -2 both lead to this one text.
const QString kNotActivated = QString::fromUtf8(
    "PIN użytkownika nie został aktywowany!\n"
    "Nie można użyć karty, dopóki nie zostanie przeprowadzona aktywacja za pomocą PINu trasportowego.\n"
    "W celu aktywacji karty wybierz przycisk \"Aktywuj kartę\" z zakładki \"Karta\".");
const QString kBlocked = QString::fromUtf8("PIN zablokowany.");
const QString kUnknown = QString::fromUtf8("Błąd podczas sprawdzania stanu karty. Nieznany status PIN'u użytkownika.");
const QString kNoToken = QString::fromUtf8(
    "Token PKCS#11 nie został odnaleziony. Sprawdź, czy urządzenie jest podłączone do komputera.");
// The text alone does not tell the failures apart: it comes with code 2 for a device error or a
// refused session and with code 11 in the noPinList case, so code and text are compared together.
const QString kGeneral = QString::fromUtf8("Błąd podczas wykonywania operacji na urządzeniu pkcs11.");

class CardCheck : public cardtest::VendorModule {
protected:
  // The fixture's path is a std::string while the check takes a QString, so it is converted once
  // here for the tests that need it.
  void prepare() override
  {
    modulePath = QString::fromStdString(path);
    // The looks are reached through a static call and are not part of the fixture object, so they
    // outlive a test. They are emptied before and after each one so that no slot inherits another
    // test's sessions or times.
    cardtest::SlotPatch::looks().clear();
    // Every slot's PIN list: the administrator PIN first, then the user's.
    set("byslot", 1);
    set("pins", 2);
    // The index of the entry matters: userPin writes to "pin.1.status", so the user's PIN must
    // stay at index 1 and the administrator's at 0.
    pin(0, kSo, 2, kNone, 0xA0, 8, 16);
    pin(1, kUser, 1, 2, 0x91, 4, 8);
  }
  void TearDown() override
  {
    cardtest::SlotPatch::looks().clear();
    cardtest::VendorModule::TearDown();
  }
  // Loads the module as the check does and numbers its sessions by slot.
  ::testing::AssertionResult loadPatched()
  {
    // The library has to be loaded before the patch is installed on it. The separate failure text
    // tells a module that did not load from a patch that did not take.
    if (p11.initLibrary(modulePath) != Pkcs11Utils::P11R_OK)
      return ::testing::AssertionFailure() << "not loaded";
    return cardtest::SlotPatch::install(path);
  }
  // The user PIN's status on slot `slot` (10, 11, ...), and the answer of
  // the status call.
  void userPin(int slot, long status, CK_RV rv = CKR_OK)
  {
    // The script's keys carry the slot number: userPin(11, -3) sets "s11.pin.1.status" to -3 and
    // "s11.rv.status" to 0. With the default answer it also clears a failure that an earlier case
    // left on the slot.
    const std::string s = "s" + std::to_string(slot) + ".";
    set((s + "pin.1.status").c_str(), status);
    set((s + "rv.status").c_str(), static_cast<long>(rv));
  }

  // This is the process-wide instance, so the loaded module and the selected slot carry over from
  // one case to the next. That is why the tests load the module again for each case that relies on
  // its patch.
  Pkcs11Utils& p11 = Pkcs11Utils::Instance();
  QString modulePath;
};

TEST_F(CardCheck, OneModuleDecidesByItsCards)
{
  struct Case {
    const char* what;
    // The two scripts are applied by different setters, fakeSet here and set for the vendor calls,
    // so a key placed in the wrong list would not reach its reader.
    std::vector<std::pair<const char*, unsigned long>> fake;  // the fake's script
    std::vector<std::pair<const char*, long>> vendor;         // the vendor calls' script
    int code;
    QString text;
    bool pinRead;  // the PIN list was asked for
  };
  // With two slots one usable card is enough, whichever comes first. With none usable, the cases
  // fix which failure is reported: a blocked PIN wins over an expired one, and a PIN that is not
  // initialised on the second slot wins over a device error on the first. In the first case
  // token.maker stays 0, so the blocked status of -3 is not even read and the result is 0.
  const Case cases[] = {
      {"anotherMakersToken", {}, {{"s10.pin.1.status", -3}}, 0, QString(), false},
      {"usable", {{"token.maker", 1}}, {}, 0, QString(), true},
      {"usableWithTriesLeft", {{"token.maker", 1}}, {{"s10.pin.1.status", 2}}, 0, QString(), true},
      {"firstBlockedSecondUsable", {{"token.maker", 1}, {"slots", 2}}, {{"s10.pin.1.status", -3}}, 0, QString(), true},
      {"bothBlocked",
       {{"token.maker", 1}, {"slots", 2}},
       {{"s10.pin.1.status", -3}, {"s11.pin.1.status", -3}},
       2, kBlocked, true},
      {"blockedBeatsExpired",
       {{"token.maker", 1}, {"slots", 2}},
       {{"s10.pin.1.status", 3}, {"s10.rv.status", static_cast<long>(CKR_PIN_EXPIRED)}, {"s11.pin.1.status", -3}},
       2, kBlocked, true},
      {"transportState",
       {{"token.maker", 1}},
       {{"s10.pin.1.status", 3}, {"s10.rv.status", static_cast<long>(CKR_PIN_EXPIRED)}},
       2, kNotActivated, true},
      {"notInitialised", {{"token.maker", 1}}, {{"s10.pin.1.status", -2}}, 2, kNotActivated, true},
      {"unknownState", {{"token.maker", 1}}, {{"s10.pin.1.status", -1}}, 2, kUnknown, true},
      {"statusUnreadable",
       {{"token.maker", 1}},
       {{"s10.rv.status", static_cast<long>(CKR_DEVICE_ERROR)}},
       2, kUnknown, true},
      {"notActivated", {{"token.maker", 1}}, {{"s10.data.abec1001", 1}}, 18,
       QString::fromUtf8("Karta nie została aktywowana."), true},
      {"notActivatedThenUsable", {{"token.maker", 1}, {"slots", 2}}, {{"s10.data.abec1001", 1}}, 0, QString(), true},
      {"usableThenNotActivated", {{"token.maker", 1}, {"slots", 2}}, {{"s11.data.abec1001", 1}}, 0, QString(), true},
      {"tokenDataNotHeld",
       {{"token.maker", 1}},
       {{"s10.rv.data.abec1006", static_cast<long>(CKR_ATTRIBUTE_TYPE_INVALID)}},
       0, QString(), true},
      {"tokenDataFails",
       {{"token.maker", 1}},
       {{"s10.rv.data.abec1006", static_cast<long>(CKR_DEVICE_ERROR)}},
       2, kGeneral, true},
      {"tokenDataFailsOnTheFirstOfTwo",
       {{"token.maker", 1}, {"slots", 2}},
       {{"s10.rv.data.abec1006", static_cast<long>(CKR_DEVICE_ERROR)}, {"s11.pin.1.status", -2}},
       2, kNotActivated, true},
      {"noPinList", {{"token.maker", 1}}, {{"pins", 0}, {"list.okcount", 0}}, 11, kGeneral, true},
      {"sessionRefused", {{"token.maker", 1}, {"rv.C_OpenSession", CKR_DEVICE_ERROR}}, {}, 2, kGeneral, false},
      {"tokenPulledOut", {{"rv.C_GetTokenInfo", CKR_TOKEN_NOT_PRESENT}}, {}, 10, kNoToken, false},
      {"tokenUnreadable", {{"rv.C_GetTokenInfo", CKR_DEVICE_ERROR}}, {}, 2, kGeneral, false},
      {"noReader", {{"slots", 0}}, {}, 9, QString::fromUtf8("Nie znaleziono czytnika."), false},
  };
  for (const Case& c : cases) {
    // Each case starts from one slot, another maker's token and no scripted errors. The key is
    // compared as a std::string because comparing two char pointers would compare addresses.
    for (const char* key : {"token.maker", "slots", "rv.C_OpenSession", "rv.C_GetTokenInfo"})
      fakeSet(key, key == std::string("slots") ? 1 : 0);
    // Both slots are reset even when the case shows only one, since a two-slot case before it may
    // have left slot 11 blocked.
    for (int slot : {10, 11}) {
      userPin(slot, 0);
      const std::string s = "s" + std::to_string(slot) + ".";
      for (const char* item : {"data.abec1001", "rv.data.abec1006"})
        set((s + item).c_str(), 0);
    }
    set("pins", 2);
    set("list.okcount", 0);
    set("calls.list", 0);
    // The case's own values go in after the reset, so they can override the defaults; noPinList,
    // for example, turns the two PINs set above back to 0.
    for (const auto& k : c.fake)
      fakeSet(k.first, k.second);
    for (const auto& k : c.vendor)
      set(k.first, k.second);
    // A failed load ends the whole test, because the slot-numbered keys of the later cases would
    // mean nothing without the patch.
    ASSERT_TRUE(loadPatched()) << c.what;
    const std::pair<int, QString> result = p11.checkLibraryForCard(modulePath);
    EXPECT_EQ(c.code, result.first) << c.what;
    EXPECT_EQ(c.text, result.second) << c.what;
    // The counter was zeroed above, so this shows how far the check went. A refused session stops
    // before the PIN list, while noPinList asks for it and gets nothing usable.
    EXPECT_EQ(c.pinRead, get("calls.list") > 0) << c.what;
  }
}

TEST_F(CardCheck, BoxesNameTheModuleOfEachFailure)
{
  // While this handle is open the library stays mapped, so the script set through it survives any
  // unloading by the check. RTLD_LOCAL keeps its symbols out of the lookup of other libraries.
  void* plain = dlopen(FAKEP11_PATH, RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(nullptr, plain) << dlerror();
  // The setters are looked up through this handle and not called by name, so that they change the
  // script of this copy and not that of the suite's module.
  auto plainSet = reinterpret_cast<void (*)(const char*, unsigned long)>(dlsym(plain, "fakep11_set"));
  auto plainReset = reinterpret_cast<void (*)()>(dlsym(plain, "fakep11_reset"));
  ASSERT_TRUE(plainSet != nullptr && plainReset != nullptr);
  plainReset();
  plainSet("slots", 0);  // the fake under its own name: a module without a reader
  const QString noReader = QString::fromLatin1(FAKEP11_PATH);
  // Failures of the suite's module are expected with this prefix even when it is the only module
  // checked. The text about a module without a reader is expected bare.
  const QString forModule = QString::fromUtf8("Dla biblioteki: ") + modulePath + QLatin1Char(' ');

  struct Case {
    const char* what;
    QStringList paths;
    std::vector<std::pair<const char*, long>> vendor;
    int code;
    QStringList boxes;
  };
  // A usable card in a later module silences the earlier failure. When no module has one, each
  // failure gets its box in the order of the paths, and the code is that of the last module:
  // blocked then no reader gives 9, not the 2 of the blocked card.
  const Case cases[] = {
      {"noReaderThenTheMakersUsableCard", {noReader, modulePath}, {}, 0, {}},
      {"blockedThenNoReader", {modulePath, noReader}, {{"s10.pin.1.status", -3}}, 9,
       {forModule + kBlocked, QString::fromUtf8("Nie znaleziono czytnika.")}},
      {"notActivated", {modulePath}, {{"s10.data.abec1001", 1}}, 18,
       {forModule + QString::fromUtf8("Karta nie została aktywowana.")}},
      {"transportState", {modulePath}, {{"s10.pin.1.status", -2}}, 2, {forModule + kNotActivated}},
  };
  fakeSet("token.maker", 1);
  for (const Case& c : cases) {
    // The status and the activation flag are the only values these cases change, so putting both
    // back is enough between them.
    userPin(10, 0);
    set("s10.data.abec1001", 0);
    for (const auto& k : c.vendor)
      set(k.first, k.second);
    // The suite's module is loaded and patched first when the check loads
    // it as the first module; loaded second, its slots need no patch.
    if (c.paths.first() == modulePath)
      ASSERT_TRUE(loadPatched()) << c.what;
    else
      p11.deinitLibrary();
    // The answerer must exist before the check runs, because a modal box that nobody answers would
    // hold the test inside checkCard.
    guitest::ModalAnswerer answerer;
    EXPECT_EQ(c.code, p11.checkCard(c.paths.join(QLatin1Char(';')))) << c.what;
    QStringList shown;
    for (const guitest::SeenBox& box : answerer.boxes) {
      shown << box.text;
      EXPECT_EQ(QString::fromUtf8(APP_DISPLAY_NAME), box.title) << c.what;
    }
    // Comparing whole lists checks the number and the order of the boxes along with their texts.
    EXPECT_EQ(c.boxes, shown) << c.what;
  }
}

TEST_F(CardCheck, RemoteSigningSessionEndOfTheCloudSlot)
{
  fakeSet("lib.karven", 1);  // slots described as "tolvo"
  struct Case {
    const char* what;
    unsigned long slots;
    std::vector<std::pair<CK_SLOT_ID, cardtest::TokenLook>> looks;
    QString name;
    int code;
    QString validity, slotName;
    int selected;  // -1: left as it was
  };
  // The time is padded with two blanks to the 16 characters of the PKCS#11 field; the expected
  // validity has the 14 digits without them.
  cardtest::TokenLook open;
  open.sessions = 1;
  open.utcTime = "20270101120000  ";
  // Its time is later than the others, so the noSession case shows that the session count decides
  // and not the date.
  cardtest::TokenLook closed;
  closed.sessions = 0;
  closed.utcTime = "20990101120000  ";
  cardtest::TokenLook later = open;
  later.utcTime = "20270202000000";
  const QString tolvo = QStringLiteral("tolvo");
  // A requested name must match the slot's: "tolvo2" does not find "tolvo". With an empty name,
  // the slot with an open session is selected and its name filled in, but the validity stays
  // empty. Two such slots give the first one and the code for more than one card.
  const Case cases[] = {
      {"noSession", 1, {{10, closed}}, tolvo, Pkcs11Utils::P11R_NO_CARD, QString(), QString(), -1},
      {"openSession", 1, {{10, open}}, tolvo, 0, QStringLiteral("20270101120000"), tolvo, -1},
      {"theSlotWithASession", 2, {{10, closed}, {11, later}}, tolvo, 0, QStringLiteral("20270202000000"), tolvo, -1},
      {"anotherName", 1, {{10, open}}, QStringLiteral("tolvo2"), Pkcs11Utils::P11R_NO_CARD, QString(), QString(),
       -1},
      {"noNameTakesTheFirst", 2, {{10, closed}, {11, open}}, QString(), 0, QString(), tolvo, 1},
      {"noNameWithTwo", 2, {{10, open}, {11, later}}, QString(), Pkcs11Utils::P11R_MORE_THAN_ONE_CARD, QString(),
       tolvo, 0},
  };
  for (const Case& c : cases) {
    fakeSet("slots", c.slots);
    // Without this a one-slot case would still carry the look of slot 11 from the case before it.
    cardtest::SlotPatch::looks().clear();
    for (const auto& l : c.looks)
      cardtest::SlotPatch::looks()[l.first] = l.second;
    ASSERT_TRUE(loadPatched()) << c.what;
    QString l, s, d, m, f;
    // The selection starts on another slot than the one to be taken.
    const int start = c.selected >= 0 ? (c.selected + 1) % static_cast<int>(c.slots) : 0;
    // The token query is what moves the selection. For an expected index 1 of two slots the start
    // is (1 + 1) % 2 = 0, and for index 0 it is 1, so the final index can only come from the call
    // under test.
    ASSERT_EQ(0, p11.getTokenInfo(start, l, s, d, m, f)) << c.what;
    const int before = p11.selectedSlotIndex();
    // The validity starts with a text that no case expects, so a call that left it untouched would
    // fail the comparison. The name goes in as the request and comes out as the slot found, or
    // empty when there is none.
    QString validity = QStringLiteral("stale"), name = c.name;
    EXPECT_EQ(c.code, p11.getTokenValidityTime(validity, name)) << c.what;
    EXPECT_EQ(c.validity, validity) << c.what;
    EXPECT_EQ(c.slotName, name) << c.what;
    EXPECT_EQ(c.selected < 0 ? before : c.selected, p11.selectedSlotIndex()) << c.what;
  }
  // Unreadable tokens, and no module at all.
  fakeSet("rv.C_GetTokenInfo", CKR_DEVICE_ERROR);
  QString validity, name = QStringLiteral("tolvo");
  EXPECT_EQ(Pkcs11Utils::P11R_GENERAL_ERROR, p11.getTokenValidityTime(validity, name));
  // With the module unloaded the call has nothing to ask, and it must give the same general error
  // as for an unreadable token.
  p11.deinitLibrary();
  EXPECT_EQ(Pkcs11Utils::P11R_GENERAL_ERROR, p11.getTokenValidityTime(validity, QStringLiteral("tolvo")));
}

}  // namespace
