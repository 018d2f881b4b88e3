// The set-up of a new IDPrime card's codes over the stand-in of the maker's
// module (SoftHSM behind it): the card found through the configured module,
// the three changes by PIN role through the vendor's module, and pkcs11-tool
// on SoftHSM as the independent judge of which codes the card holds.
#include <QCheckBox>
#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QToolButton>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "cards/changepin_fixture.h"
#include "cards/idprime_module_fixture.h"
#include "cardservice/IdPrimeChangePinDialog.h"
#include "engine/MrvGuiCtx.h"

namespace {

using changepintest::Box;
using changepintest::field;
using changepintest::label;
using changepintest::okButton;

constexpr long kSerial = 4711;
const QString kSerialText = QStringLiteral("IDP0000000004711");
// The lengths matter: four characters is the shortest card PIN and six the shortest signature PIN
// that advanced mode takes. Simple mode wants at least six, so the row that types the current card
// PIN again has to be an advanced one.
constexpr const char* kCardPin = "1234";
constexpr const char* kSignaturePin = "123456";
const char* const kPuk = cardtest::kSoftHsmSoPin;

// The user role is the standard PKCS#11 one; the other two have the high bit set, the range the
// standard leaves to vendors. SecondOkRedoesOnlyWhatFailed also prints these values in hex to
// build its keys.
constexpr long kRoleUser = 1;
constexpr long kRoleSignature = 0x80000002L;
constexpr long kRolePuk = 0x80000003L;

// Works with two loaded modules, each with its own settings: set() speaks to the configured module
// of the base class, vset() and vget() to the vendor's module, which also keeps the log of role
// changes. A value both need, such as the serial, has to be set twice.
class IdPrimeSetup : public cardtest::IdPrimeModule {
protected:
  void SetUp() override
  {
    cardtest::IdPrimeModule::SetUp();
    // A fatal failure or a skip in the base's SetUp only returns from that function, so it is
    // asked for here before more is built on it.
    if (HasFatalFailure() || IsSkipped())
      return;
    // Built beside, then renamed over the vendor's path: a test running at the
    // same time keeps the file it has loaded.
    const std::string source = cardtest::idPrimeVendorSource();
    ASSERT_FALSE(source.empty()) << "the stand-in's source no longer has the lines the vendor's copy extends";
    suitetest::writeFile(dir.file("vendor.c"), source);
    const std::string vendor = IDPRIME_VENDOR_MODULE;
    // The process id in the name keeps two test processes from writing the same half-built file.
    // The staged file lies beside the target, so the mv is a rename within one directory.
    const std::string staged = vendor + ".tmp" + std::to_string(::getpid());
    std::string out;
    // The steps are chained, so a failed compile never reaches the mv and leaves the vendor's path
    // as it was. The nested quotes hand the compiler SOFTHSM_PATH as a C string literal.
    ASSERT_TRUE(suitetest::run(dir, "mkdir -p \"$(dirname '" + vendor + "')\" && cc -shared -fPIC -O1 -w "
                                    "-I/usr/include/p11-kit-1 -o '" + staged + "' vendor.c -DSOFTHSM_PATH='\"" +
                                    cardtest::kSoftHsm + "\"' -ldl && mv -f '" + staged + "' '" + vendor + "'",
                               out))
        << out;
    // RTLD_LOCAL keeps this module's symbols out of the global lookup. A later dlopen of the same
    // path in this process gives the same instance, which is how vget() can see calls the dialog
    // makes through the vendor's module.
    vendorModule = dlopen(vendor.c_str(), RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
    ASSERT_NE(nullptr, vendorModule) << dlerror();
    vset = reinterpret_cast<void (*)(const char*, long)>(dlsym(vendorModule, "idp_set"));
    vget = reinterpret_cast<long (*)(const char*)>(dlsym(vendorModule, "idp_get"));
    auto reset = reinterpret_cast<void (*)()>(dlsym(vendorModule, "idp_reset"));
    ASSERT_TRUE(vset != nullptr && vget != nullptr && reset != nullptr);
    // RTLD_NODELETE leaves the module mapped with its values, so a second test in the same process
    // would otherwise start with the first one's counters and refusals.
    reset();
    set("serial", kSerial);
    vset("serial", kSerial);

    engine.reset(new MrvGuiCtx);
    engine->pkcs11LibraryPath = path();
    // The environment outlives a test. Without this a set-up accepted earlier, which leaves
    // logging on, would make moduleLogging() true from the start.
    unsetenv("KARVEN_PKCS11_ENABLE_LOGGING");
  }
  void TearDown() override
  {
    // The engine goes first, while what the base class set up still stands.
    engine.reset();
    cardtest::IdPrimeModule::TearDown();
  }

  // The card of two tokens whose user PIN waits to be changed.
  void makeNewCard()
  {
    // A failed assertion here leaves only this helper, not the test that called it. The two tokens
    // are "card" and "card-sig" to pkcs11-tool.
    ASSERT_TRUE(makeCard("card", kCardPin, kSignaturePin));
    // The flag by slot position; SoftHSM's free slot takes one position too.
    for (const char* k : {"tbc.0", "tbc.1", "tbc.2", "tbc.3"})
      set(k, 1);
  }

  // The configured module loaded and the non-qualified token's slot
  // selected, as the card activation leaves them.
  void selectCard()
  {
    ASSERT_EQ(0, p11.initLibrary(path()));
    int count = 0;
    ASSERT_EQ(0, p11.initSlots(count));
    QList<TokenDescription> tokens;
    ASSERT_EQ(0, p11.getTokenList(tokens, false, false));
    // The label is compared whole, so "card-sig" is not taken for "card". Running through the list
    // without a match is a failure, since the dialog would otherwise start without the slot it
    // expects.
    for (TokenDescription& t : tokens)
      if (t.label == QLatin1String("card")) {
        ASSERT_EQ(0, p11.setSelectedSlot(t));
        return;
      }
    FAIL() << "no token \"card\"";
  }

  // The codes the card holds, asked of SoftHSM directly.
  // The slot is named by id: pkcs11-tool's label choice would take "card-sig"
  // for "card".
  std::string slotOf(const std::string& token)
  {
    // Empty when the listing fails. userPinIs() and pukIs() turn an empty slot into false, so
    // false can also mean "token not found"; the tests therefore only expect true from them.
    std::string listing;
    if (!tool("-L", listing))
      return std::string();
    return changepintest::slotOfLabel(listing, token);
  }
  bool userPinIs(const std::string& token, const std::string& pin)
  {
    const std::string slot = slotOf(token);
    return !slot.empty() && tool("--slot " + slot + " --login --pin '" + pin + "' --list-objects");
  }
  bool pukIs(const std::string& pin)
  {
    // The PUK is the token's security officer PIN in SoftHSM. PKCS#11 allows that login only on a
    // read-write session, hence --session-rw.
    const std::string slot = slotOf("card");
    return !slot.empty() &&
           tool("--slot " + slot + " --session-rw --login --login-type so --so-pin '" + pin + "' --list-objects");
  }
  static bool moduleLogging()
  {
    const char* on = getenv("KARVEN_PKCS11_ENABLE_LOGGING");
    return on != nullptr && std::string(on) == "1";
  }

  // Fills the card PIN and PUK pairs; the signature pair has its own helper because only advanced
  // mode shows it. UTF-8 is needed for the rows with Polish letters.
  static void fill(QWidget* d, const char* pin1, const char* pin1c, const char* pin4, const char* pin4c)
  {
    field(d, "newPin1LineEdit")->setText(QString::fromUtf8(pin1));
    field(d, "newPin1ConfirmLineEdit")->setText(QString::fromUtf8(pin1c));
    field(d, "newPin4LineEdit")->setText(QString::fromUtf8(pin4));
    field(d, "newPin4ConfirmLineEdit")->setText(QString::fromUtf8(pin4c));
  }
  static void fillSignature(QWidget* d, const char* pin3, const char* pin3c)
  {
    field(d, "newPin3LineEdit")->setText(QString::fromUtf8(pin3));
    field(d, "newPin3ConfirmLineEdit")->setText(QString::fromUtf8(pin3c));
  }
  // Looks at the signature fields in simple mode too, so a code left behind in a hidden field is
  // noticed.
  static bool allEmpty(QWidget* d)
  {
    for (const char* name : {"newPin1LineEdit", "newPin1ConfirmLineEdit", "newPin3LineEdit", "newPin3ConfirmLineEdit",
                             "newPin4LineEdit", "newPin4ConfirmLineEdit"})
      if (!field(d, name)->text().isEmpty())
        return false;
    return true;
  }
  static void setAdvanced(QWidget* d, bool on)
  {
    // A click toggles, so it is made only when the state differs. Unlike setChecked() it also
    // emits clicked(), as a user's click does.
    auto* box = d->findChild<QCheckBox*>(QStringLiteral("advancedOptionsCheckBox"));
    if (box->isChecked() != on)
      box->click();
  }
  std::vector<long> roles()
  {
    // Reads the vendor module's log from entry 0 up to its count. Refused calls are in it too: a
    // wrong card PIN leaves the single entry for the user role. Setting "calls.role" to 0 starts
    // the list anew.
    std::vector<long> out;
    for (long n = 0; n < vget("calls.role"); ++n)
      out.push_back(vget(("role." + std::to_string(n) + ".user").c_str()));
    return out;
  }

  std::unique_ptr<MrvGuiCtx> engine;
  void* vendorModule = nullptr;
  void (*vset)(const char*, long) = nullptr;
  long (*vget)(const char*) = nullptr;
};

// ---------------------------------------------------------------- the card check

TEST_F(IdPrimeSetup, CardCheckBeforeTheDialogShows)
{
  struct Case {
    const char* name;
    int extraTokens;  // further tokens of the card's serial number
    bool pinToBeChanged;
    QString serial;
    bool ready;
    QString message;
    QMessageBox::Icon icon;
  };
  // The serial is a setting of the whole module, so one spare token makes three of the same
  // number. In "other-serial" the card is sound but the dialog is asked for a number no token has,
  // which gives none where two are needed.
  const Case cases[] = {
      {"new-card", 0, true, kSerialText, true, QString(), QMessageBox::NoIcon},
      {"three-tokens", 1, true, kSerialText, false,
       QStringLiteral("Znaleziono więcej niż 2 tokeny o numerze seryjnym: ") + kSerialText, QMessageBox::Critical},
      {"other-serial", 0, true, QStringLiteral("IDP0000000000001"), false,
       QStringLiteral("Znaleziono mniej niż 2 tokeny o numerze seryjnym: IDP0000000000001"), QMessageBox::Critical},
      {"pin-already-set", 0, false, kSerialText, false, QStringLiteral("PIN użytkownika jest zainicjalizowany."),
       QMessageBox::Warning},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each row needs its own card. The library is unloaded as well, so that selectCard() loads it
    // over the fresh token directory and not with the slots of the row before.
    ASSERT_TRUE(suitetest::run(dir, "rm -rf tokens && mkdir tokens"));
    p11.deinitLibrary();
    ASSERT_TRUE(makeCard("card", kCardPin, kSignaturePin));
    for (int i = 0; i < c.extraTokens; ++i)
      ASSERT_TRUE(makeToken("spare" + std::to_string(i), kCardPin));
    // Four positions are enough for the largest row: two tokens of the card, one spare and
    // SoftHSM's free slot.
    for (const char* k : {"tbc.0", "tbc.1", "tbc.2", "tbc.3"})
      set(k, c.pinToBeChanged);
    selectCard();
    std::vector<Box> boxes;
    // Has to stand before initCustomComponents(), which may already show a message box; a modal
    // box nobody answers would hang the test.
    guitest::ModalAnswerer answerer(changepintest::recordBoxes(boxes));
    IdPrimeChangePinDialog dialog;
    EXPECT_EQ(c.ready, dialog.initCustomComponents(c.serial, QString::fromLatin1(kCardPin),
                                                    QString::fromLatin1(kSignaturePin), QString::fromLatin1(kPuk)));
    // The streamed text is evaluated only when the expectation fails, so boxes.front() is never
    // called on an empty list.
    if (c.message.isEmpty()) {
      EXPECT_TRUE(boxes.empty()) << boxes.front().text;
    } else {
      ASSERT_EQ(1u, boxes.size());
      EXPECT_EQ(c.message.toStdString(), boxes[0].text);
      EXPECT_EQ(c.icon, boxes[0].icon);
      EXPECT_EQ(APP_DISPLAY_NAME, boxes[0].title);
    }
    if (!c.ready)
      continue;
    EXPECT_FALSE(dialog.findChild<QCheckBox*>(QStringLiteral("advancedOptionsCheckBox"))->isChecked());
    EXPECT_EQ(QStringLiteral("od 6 do 16 znaków"), label(&dialog, "pin1LengthInfo")->text());
    EXPECT_EQ(QStringLiteral("od 8 do 16 znaków"), label(&dialog, "pin4LengthInfo")->text());
    EXPECT_EQ(QStringLiteral("Aktywacja karty"), label(&dialog, "labelTitle")->text());
    EXPECT_FALSE(okButton(&dialog)->isEnabled());
    // isVisible() is false for every child of a hidden window, so the two checks for hidden parts
    // mean something only after show().
    dialog.show();
    EXPECT_FALSE(dialog.findChild<QWidget*>(QStringLiteral("detailsInfoWidget"))->isVisible());
    EXPECT_FALSE(dialog.findChild<QWidget*>(QStringLiteral("pin3LayoutWidget"))->isVisible());
    EXPECT_EQ(QStringLiteral("card"), label(&dialog, "tokenInfo")->text());
    EXPECT_EQ(QStringLiteral("card (Digital Signature Pin)"), label(&dialog, "tokenInfoSig")->text());
    EXPECT_EQ(kSerialText, label(&dialog, "snInfoSig")->text());
    EXPECT_TRUE(moduleLogging()) << "shown without the module's logging";
    // Closing must both reject the dialog and switch off the logging that was on while it was
    // shown.
    dialog.findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Close)->click();
    EXPECT_EQ(QDialog::Rejected, dialog.result());
    EXPECT_FALSE(moduleLogging()) << "closed with the module's logging on";
  }
}

// ---------------------------------------------------------------- typing

TEST_F(IdPrimeSetup, LiveCheckOfLengthsAndCharacters)
{
  struct Case {
    const char* name;
    bool advanced;
    const char *pin1, *pin1c, *pin3, *pin3c, *pin4, *pin4c;
    bool ok;
    const char* invalid;  // the red text, or null when hidden
  };
  // The rows sit on the edges: simple mode refuses 5 and 17 characters and takes 6, the PUK needs
  // 8, advanced mode takes a card PIN of 4 but refuses a signature PIN of 5. A wrong length only
  // disables OK; a wrong character also shows the red text. A space in the confirmation alone
  // passes here, because the two entries are compared only when OK is pressed.
  const Case cases[] = {
      {"simple-five-characters", false, "12345", "12345", "", "", "87654321", "87654321", false, nullptr},
      {"simple-six-characters", false, "123457", "123457", "", "", "87654321", "87654321", true, nullptr},
      {"simple-puk-seven", false, "123457", "123457", "", "", "8765432", "8765432", false, nullptr},
      {"simple-seventeen", false, "12345678901234567", "12345678901234567", "", "", "87654321", "87654321", false,
       nullptr},
      {"advanced-four-character-card-pin", true, "4321", "4321", "654321", "654321", "87654321", "87654321", true,
       nullptr},
      {"advanced-signature-five", true, "4321", "4321", "65432", "65432", "87654321", "87654321", false, nullptr},
      {"space-in-pin", false, "12 457", "12 457", "", "", "87654321", "87654321", false,
       "Kod PIN zawiera nieprawidłowe znaki."},
      {"polish-letter", false, "12345ą", "12345ą", "", "", "87654321", "87654321", false,
       "Kod PIN zawiera nieprawidłowe znaki."},
      {"space-in-confirmation-only", false, "123457", "12 457", "", "", "87654321", "87654321", true, nullptr},
      {"space-in-puk", false, "123457", "123457", "", "", "8765 321", "8765 321", false,
       "Kod PUK do podpisu zawiera nieprawidłowe znaki."},
      {"advanced-signature-letter", true, "4321", "4321", "65432ł", "65432ł", "87654321", "87654321", false,
       "Kod PIN do podpisu zawiera nieprawidłowe znaki."},
  };
  guitest::StepShots shots;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // No initCustomComponents() here: the live check works on the typed text alone and needs no
    // card.
    IdPrimeChangePinDialog dialog;
    dialog.show();
    // The mode comes before the typing, since switching moves the PIN fields' contents and would
    // empty the card PIN.
    setAdvanced(&dialog, c.advanced);
    if (c.advanced)
      fillSignature(&dialog, c.pin3, c.pin3c);
    fill(&dialog, c.pin1, c.pin1c, c.pin4, c.pin4c);
    EXPECT_EQ(c.ok, okButton(&dialog)->isEnabled());
    QLabel* red = label(&dialog, "invalidCharsLabel");
    EXPECT_EQ(c.invalid != nullptr, red->isVisible());
    if (c.invalid != nullptr) {
      EXPECT_EQ(QString::fromUtf8(c.invalid), red->text());
    }
    if (c.invalid != nullptr || c.ok)
      shots.shoot(&dialog, QString::fromLatin1(c.name));
  }
}

// A PIN typed in simple mode becomes the signature PIN in advanced mode, with
// the card PIN asked anew, and comes back as the one PIN.
TEST_F(IdPrimeSetup, ModeSwitchMovesThePin)
{
  IdPrimeChangePinDialog dialog;
  dialog.show();
  // The confirmation differs in its last digit on purpose: it shows that each field moves with its
  // own text and that the switch neither compares nor copies one into the other.
  fill(&dialog, "135790", "135791", "87654321", "87654321");
  setAdvanced(&dialog, true);
  EXPECT_TRUE(dialog.findChild<QWidget*>(QStringLiteral("pin3LayoutWidget"))->isVisible());
  EXPECT_EQ(QStringLiteral("135790"), field(&dialog, "newPin3LineEdit")->text());
  EXPECT_EQ(QStringLiteral("135791"), field(&dialog, "newPin3ConfirmLineEdit")->text());
  EXPECT_TRUE(field(&dialog, "newPin1LineEdit")->text().isEmpty());
  EXPECT_TRUE(field(&dialog, "newPin1ConfirmLineEdit")->text().isEmpty());
  EXPECT_EQ(QStringLiteral("Kod PIN do karty:"), label(&dialog, "pin1Label")->text());
  EXPECT_EQ(QStringLiteral("od 4 do 16 znaków"), label(&dialog, "pin1LengthInfo")->text());
  setAdvanced(&dialog, false);
  EXPECT_FALSE(dialog.findChild<QWidget*>(QStringLiteral("pin3LayoutWidget"))->isVisible());
  EXPECT_EQ(QStringLiteral("135790"), field(&dialog, "newPin1LineEdit")->text());
  EXPECT_EQ(QStringLiteral("135791"), field(&dialog, "newPin1ConfirmLineEdit")->text());
  EXPECT_TRUE(field(&dialog, "newPin3LineEdit")->text().isEmpty());
  EXPECT_EQ(QStringLiteral("Kod PIN:"), label(&dialog, "pin1Label")->text());
  EXPECT_EQ(QStringLiteral("od 6 do 16 znaków"), label(&dialog, "pin1LengthInfo")->text());
}

// ---------------------------------------------------------------- OK

// Refusals of OK: the warning, the fields, and nothing sent to the card.
TEST_F(IdPrimeSetup, OkRefusesBeforeTouchingTheCard)
{
  struct Case {
    const char* name;
    bool advanced;
    const char *pin1, *pin1c, *pin3, *pin3c, *pin4, *pin4c;
    const char* message;
  };
  // Every row passes the live check, so OK is enabled and the refusal comes from the click. In
  // simple mode the one PIN also becomes the signature PIN, so it may not equal the current one,
  // "123456".
  const Case cases[] = {
      {"simple-repeated-wrong", false, "135790", "135791", "", "", "87654321", "87654321",
       "Niepoprawnie powtórzony kod PIN."},
      {"simple-puk-repeated-wrong", false, "135790", "135790", "", "", "87654321", "87654320",
       "Niepoprawnie powtórzony kod PUK."},
      {"simple-pin-is-the-signature-pin", false, kSignaturePin, kSignaturePin, "", "", "87654321", "87654321",
       "Proszę podać inny kod PIN."},
      {"simple-puk-is-the-current-puk", false, "135790", "135790", "", "", kPuk, kPuk, "Proszę podać inny kod PUK."},
      {"advanced-card-pin-is-current", true, kCardPin, kCardPin, "654321", "654321", "87654321", "87654321",
       "Proszę podać inny kod PIN do karty."},
      {"advanced-signature-repeated-wrong", true, "4321", "4321", "654321", "654320", "87654321", "87654321",
       "Niepoprawnie powtórzony kod PIN do podpisu."},
      {"advanced-signature-is-current", true, "4321", "4321", kSignaturePin, kSignaturePin, "87654321", "87654321",
       "Proszę podać inny kod PIN do podpisu."},
  };
  // One card serves all rows, because no row may change it; the role counter is checked to be
  // still 0 after each.
  makeNewCard();
  selectCard();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<Box> boxes;
    guitest::ModalAnswerer answerer(changepintest::recordBoxes(boxes));
    IdPrimeChangePinDialog dialog;
    ASSERT_TRUE(dialog.initCustomComponents(kSerialText, QString::fromLatin1(kCardPin),
                                            QString::fromLatin1(kSignaturePin), QString::fromLatin1(kPuk)));
    dialog.show();
    setAdvanced(&dialog, c.advanced);
    if (c.advanced)
      fillSignature(&dialog, c.pin3, c.pin3c);
    fill(&dialog, c.pin1, c.pin1c, c.pin4, c.pin4c);
    ASSERT_TRUE(okButton(&dialog)->isEnabled());
    okButton(&dialog)->click();
    ASSERT_EQ(1u, boxes.size());
    EXPECT_EQ(c.message, boxes[0].text);
    EXPECT_EQ(QMessageBox::Warning, boxes[0].icon);
    EXPECT_TRUE(allEmpty(&dialog));
    // Follows from the emptied fields: without text the length check fails again.
    EXPECT_FALSE(okButton(&dialog)->isEnabled());
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_EQ(0, vget("calls.role"));
  }
  EXPECT_TRUE(userPinIs("card", kCardPin));
}

// Simple mode: the card PIN, the signature PIN (the same new PIN) and the
// PUK, by role, all on the non-qualified token's slot.
TEST_F(IdPrimeSetup, ThreeRoleChangesOnTheNonQualifiedSlot)
{
  makeNewCard();
  selectCard();
  IdPrimeChangePinDialog dialog;
  ASSERT_TRUE(dialog.initCustomComponents(kSerialText, QString::fromLatin1(kCardPin),
                                          QString::fromLatin1(kSignaturePin), QString::fromLatin1(kPuk)));
  guitest::StepShots shots;
  // exec() blocks, so the dialog is driven from here. Message boxes arrive at the same callback;
  // none is expected, and one that comes is reported and accepted so that the run can end.
  guitest::ModalAnswerer answerer([&](QWidget* w) {
    if (auto* box = qobject_cast<QMessageBox*>(w)) {
      ADD_FAILURE() << box->text().toStdString();
      box->accept();
      return;
    }
    shots.shoot(w, QStringLiteral("opened"));
    w->findChild<QToolButton*>(QStringLiteral("detailsButton"))->click();
    shots.shoot(w, QStringLiteral("card-details"));
    fill(w, "246813", "246813", "87654321", "87654321");
    shots.shoot(w, QStringLiteral("codes-typed"));
    okButton(w)->click();
  });
  ASSERT_EQ(QDialog::Accepted, dialog.exec());
  // The order counts as well as the set: card PIN, signature PIN, PUK.
  EXPECT_EQ((std::vector<long>{kRoleUser, kRoleSignature, kRolePuk}), roles());
  for (int n = 0; n < 3; ++n) {
    const std::string k = "role." + std::to_string(n);
    EXPECT_EQ(0, vget((k + ".sig").c_str())) << "change " << n << " went to the qualified token's slot";
    EXPECT_EQ(1, vget((k + ".rw").c_str())) << "change " << n << " not on a read-write session";
  }
  EXPECT_EQ(0, vget("role.zeros"));
  // Counters do not go below zero, so a sum of 0 means each is 0: the vendor's module saw role
  // changes only, no plain login, PIN change or PIN initialisation.
  EXPECT_EQ(0, vget("calls.login") + vget("calls.setpin") + vget("calls.initpin"));
  EXPECT_EQ(QStringLiteral("246813"), dialog.newPin1());
  EXPECT_EQ(QStringLiteral("246813"), dialog.newPin3());
  EXPECT_EQ(QStringLiteral("87654321"), dialog.newPin4());
  EXPECT_TRUE(userPinIs("card", "246813"));
  EXPECT_TRUE(userPinIs("card-sig", "246813"));
  EXPECT_TRUE(pukIs("87654321"));
  // The changes went through the vendor's module, but afterwards the rest of the program must find
  // the configured one in p11.
  EXPECT_EQ(path(), p11.loadedLibraryPath()) << "the configured module is not loaded again";
  EXPECT_TRUE(moduleLogging()) << "an accepted set-up leaves the module's logging on";
}

// A change that failed is the only one the next OK sends; those that
// succeeded count with their new codes.
TEST_F(IdPrimeSetup, SecondOkRedoesOnlyWhatFailed)
{
  struct Case {
    const char* name;
    long refused;
    std::vector<long> second;  // the roles the second OK changes
  };
  // A refusal ends the sequence. With the PUK refused the first OK sends three changes and the
  // second only the PUK. With the signature PIN refused the first sends two, card and signature,
  // and the second sends the signature PIN again and then the PUK.
  const Case cases[] = {
      {"puk", kRolePuk, {kRolePuk}},
      {"signature-pin", kRoleSignature, {kRoleSignature, kRolePuk}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(suitetest::run(dir, "rm -rf tokens && mkdir tokens"));
    p11.deinitLibrary();
    makeNewCard();
    selectCard();
    char key[40];
    // The key holds the role in hex without a prefix, for the PUK "rv.role.80000003".
    std::snprintf(key, sizeof key, "rv.role.%lx", static_cast<unsigned long>(c.refused));
    vset(key, 0xA0);  // CKR_PIN_INCORRECT
    // The vendor's module keeps its log from row to row, so the count is set back before this
    // row's changes.
    vset("calls.role", 0);
    std::vector<Box> boxes;
    guitest::ModalAnswerer answerer(changepintest::recordBoxes(boxes));
    IdPrimeChangePinDialog dialog;
    ASSERT_TRUE(dialog.initCustomComponents(kSerialText, QString::fromLatin1(kCardPin),
                                            QString::fromLatin1(kSignaturePin), QString::fromLatin1(kPuk)));
    dialog.show();
    setAdvanced(&dialog, true);
    fillSignature(&dialog, "864213", "864213");
    fill(&dialog, "9753", "9753", "13572468", "13572468");
    okButton(&dialog)->click();
    ASSERT_EQ(1u, boxes.size());
    EXPECT_EQ("Wprowadzono niepoprawny PIN", boxes[0].text);
    EXPECT_EQ(QMessageBox::Warning, boxes[0].icon);
    EXPECT_TRUE(dialog.isVisible());
    // The fields keep their text here, unlike after a refusal before the card is touched, so the
    // second click sends the same codes without retyping.
    EXPECT_FALSE(allEmpty(&dialog)) << "a failed change emptied the fields";
    // Marks where the second OK's entries begin, so it has to be read before that click. For the
    // refused signature PIN it is 2 and the list ends with four entries.
    const long first = vget("calls.role");
    vset(key, 0);
    okButton(&dialog)->click();
    EXPECT_EQ(1u, boxes.size()) << boxes.back().text;
    EXPECT_EQ(QDialog::Accepted, dialog.result());
    std::vector<long> all = roles();
    // Guards the iterator arithmetic below: begin() + first must not pass the end.
    ASSERT_GE(all.size(), static_cast<std::size_t>(first));
    EXPECT_EQ(c.second, std::vector<long>(all.begin() + first, all.end()));
    // The card PIN was changed by the first OK. That it holds now shows the second neither undid
    // it nor tried it again with the old code.
    EXPECT_TRUE(userPinIs("card", "9753"));
    EXPECT_TRUE(userPinIs("card-sig", "864213"));
    EXPECT_TRUE(pukIs("13572468"));
  }
}

// A wrong current card PIN: its warning, no code changed, the dialog open.
TEST_F(IdPrimeSetup, WrongCurrentCardPinChangesNothing)
{
  makeNewCard();
  selectCard();
  std::vector<Box> boxes;
  guitest::ModalAnswerer answerer(changepintest::recordBoxes(boxes));
  IdPrimeChangePinDialog dialog;
  // The set-up accepts the wrong current PIN without a word; it comes to light only when OK sends
  // the first change.
  ASSERT_TRUE(dialog.initCustomComponents(kSerialText, QStringLiteral("9999"), QString::fromLatin1(kSignaturePin),
                                          QString::fromLatin1(kPuk)));
  dialog.show();
  fill(&dialog, "246813", "246813", "87654321", "87654321");
  okButton(&dialog)->click();
  ASSERT_EQ(1u, boxes.size());
  EXPECT_EQ("Wprowadzono niepoprawny PIN", boxes[0].text);
  EXPECT_EQ(QMessageBox::Warning, boxes[0].icon);
  EXPECT_TRUE(dialog.isVisible());
  // One entry, the refused card PIN. The signature PIN and PUK given were right, so changes sent
  // after the refusal would have succeeded and left the card half set up.
  EXPECT_EQ((std::vector<long>{kRoleUser}), roles());
  EXPECT_TRUE(userPinIs("card", kCardPin));
  EXPECT_TRUE(userPinIs("card-sig", kSignaturePin));
  EXPECT_TRUE(pukIs(kPuk));
}

}  // namespace
