// The change and unblock PIN dialog. SoftHSM behind the IDPrime stand-in,
// with pkcs11-tool on SoftHSM as the independent check of the PIN the dialog
// set; the suite's module (the vendor fixture) for the PIN states, the tries
// left and the refusals its PIN list gives.
#include <QKeyEvent>
#include <QTest>

#include <algorithm>
#include <string>
#include <vector>

#include <QListWidget>

#include "cards/Pkcs11Utils.h"
#include "documents/SelectTokenDialog.h"
#include "documents/TokenListWidget.h"
#include "changepin_fixture.h"
#include "idprime_module_fixture.h"
#include "vendor_module_fixture.h"

namespace {

using changepintest::Box;
using changepintest::field;
using changepintest::fieldsEmpty;
using changepintest::label;
using changepintest::okButton;
using changepintest::recordBoxes;
using changepintest::type;

// Six characters is the shortest length the card profile allows. The two PINs differ, so a login
// shows which of the card's two tokens was changed.
constexpr const char* kCardPin = "111111";
constexpr const char* kSignaturePin = "222222";

// Only the label is filled in, so the dialog has to find the module, the serial number and the
// rest itself. A test that wants one particular module sets libraryPath on the result.
TokenDescription named(const char* tokenLabel)
{
  TokenDescription token;
  token.label = QString::fromUtf8(tokenLabel);
  return token;
}

// ---------------------------------------------------------------- IDPrime stand-in

class ChangePinIdPrime : public cardtest::IdPrimeModule {
protected:
  void SetUp() override
  {
    cardtest::IdPrimeModule::SetUp();
    // A fatal failure or a skip in the base set-up returns only from that function, so it has to
    // be asked for here before anything builds on the module.
    if (HasFatalFailure() || IsSkipped())
      return;
    // The engine must exist before the module list can be set. That list has an empty entry
    // between its two semicolons, which the dialog has to pass over as quietly as the other
    // maker's module.
    engine.reset(new changepintest::ProfileEngine);
    // SoftHSM itself is another maker's module: the dialog passes it by.
    ASSERT_TRUE(engine->setModules(std::string(cardtest::kSoftHsm) + ";;" + modulePath));
    // One call makes both tokens: the card PIN's token is "card" to SoftHSM and the signature
    // PIN's is "card-sig".
    ASSERT_TRUE(makeCard("card", kCardPin, kSignaturePin));
  }
  void TearDown() override
  {
    // The engine was made after the base set-up, so it goes before the base tear-down.
    engine.reset();
    cardtest::IdPrimeModule::TearDown();
  }
  // pkcs11-tool logs in on SoftHSM's token of exactly that label (its
  // --token-label takes the first label that begins so).
  bool logsIn(const std::string& softHsmLabel, const std::string& pin)
  {
    std::string listing;
    const std::string slot = tool("-L", listing) ? changepintest::slotOfLabel(listing, softHsmLabel) : std::string();
    // A token that is not listed must count as a failure here and not just as a refused login.
    // Otherwise the tests that expect a login to be refused would pass when the token is gone.
    EXPECT_FALSE(slot.empty()) << "no SoftHSM token " << softHsmLabel << "\n" << listing;
    // The slot number picks the token and -O makes the tool list its objects after logging in. The
    // result is true only when the tool succeeded.
    return !slot.empty() && tool("--slot " + slot + " --login --pin '" + pin + "' -O");
  }
  // A dialog prepared for the token; the boxes initCustomComponents showed.
  std::unique_ptr<ChangePinDialog> prepared(ChangePinDialog::DialogType kind, const TokenDescription& token,
                                            bool expectReady = true)
  {
    std::unique_ptr<ChangePinDialog> dialog(new ChangePinDialog(nullptr));
    // This answerer ends with the function, so a test that expects boxes later needs its own. The
    // boxes are not emptied here; a test that prepares a second dialog clears them first.
    guitest::ModalAnswerer answerer(recordBoxes(boxes));
    // Tests of a refusal pass false for expectReady and then look at the recorded box, since the
    // dialog comes back in either case.
    EXPECT_EQ(expectReady, dialog->initCustomComponents(kind, token));
    return dialog;
  }

  std::unique_ptr<changepintest::ProfileEngine> engine;
  std::vector<Box> boxes;
};

TEST_F(ChangePinIdPrime, ChangedPinLogsInWithPkcs11ToolAndIsReadBack)
{
  auto dialog = prepared(ChangePinDialog::CHANGE_PIN, named("card"));
  EXPECT_TRUE(boxes.empty()) << "another maker's module and an empty entry pass without a word";
  EXPECT_EQ(QStringLiteral("Zmiana PIN-u"), label(dialog.get(), "labelTitle")->text());
  EXPECT_EQ(QStringLiteral("Aktualny PIN:"), label(dialog.get(), "actualCodeLabel")->text());
  EXPECT_EQ(QStringLiteral("od 6 do 16 znaków (wymóg profilu karty)"), label(dialog.get(), "codeLengthInfo")->text());
  EXPECT_EQ(QStringLiteral("card"), label(dialog.get(), "tokenInfo")->text());
  EXPECT_EQ(QStringLiteral("IDP0000000000000"), label(dialog.get(), "snInfo")->text());
  EXPECT_EQ(QStringLiteral("Zmień"), okButton(dialog.get())->text());
  EXPECT_FALSE(okButton(dialog.get())->isEnabled());

  guitest::StepShots shots;
  // An assertion inside the callback leaves only the callback, so this flag tells the test
  // afterwards that the dialog was really reached and filled in.
  bool shown = false;
  // The callback serves two windows: first the dialog itself, modal through exec, and then the
  // result box that its OK button opens.
  guitest::ModalAnswerer answerer([&](QWidget* w) {
    if (auto* box = qobject_cast<QMessageBox*>(w)) {
      boxes.push_back(changepintest::seen(box));
      box->accept();
      return;
    }
    ASSERT_EQ(dialog.get(), w);
    shown = true;
    type(w, QString::fromLatin1(kCardPin), QStringLiteral("333333"), QStringLiteral("333333"));
    EXPECT_TRUE(okButton(w)->isEnabled());
    shots.shoot(w, QStringLiteral("typed"));
    // The click is queued and not made here, because it opens the next modal box. It runs from the
    // event loop once this callback has returned.
    QTimer::singleShot(0, okButton(w), &QPushButton::click);
  });
  EXPECT_EQ(QDialog::Accepted, dialog->exec());
  ASSERT_TRUE(shown);
  ASSERT_EQ(1u, boxes.size());
  EXPECT_EQ("PIN zmieniony.", boxes[0].text);
  EXPECT_EQ(QMessageBox::Information, boxes[0].icon);
  EXPECT_EQ(APP_DISPLAY_NAME, boxes[0].title);
  // The fields are emptied when the dialog closes; the PINs of the change
  // stay readable for the token PIN window.
  EXPECT_TRUE(fieldsEmpty(dialog.get()));
  EXPECT_EQ(QString::fromLatin1(kCardPin), dialog->getOldPin());
  EXPECT_EQ(QStringLiteral("333333"), dialog->getNewPin());
  // The dialog is destroyed before pkcs11-tool looks at the token from another process.
  dialog.reset();

  // The new PIN working is not proof enough: the old one must be refused too, and the other
  // token's PIN must still be the one it was made with.
  EXPECT_TRUE(logsIn("card", "333333"));
  EXPECT_FALSE(logsIn("card", kCardPin));
  EXPECT_TRUE(logsIn("card-sig", kSignaturePin)) << "the signature PIN's token is untouched";
}

TEST_F(ChangePinIdPrime, ChosenTokenLosesTheDisplayPrefix)
{
  // No token named: the user chooses among the module's tokens, which an
  // IDPrime module shows by the PIN they carry.
  std::vector<std::string> offered;
  guitest::ModalAnswerer answerer([&](QWidget* w) {
    if (auto* box = qobject_cast<QMessageBox*>(w)) {
      boxes.push_back(changepintest::seen(box));
      box->accept();
      return;
    }
    // Besides message boxes only the token choice may appear here; any other window is reported by
    // its class name.
    auto* choice = qobject_cast<SelectTokenDialog*>(w);
    ASSERT_NE(nullptr, choice) << w->metaObject()->className();
    auto* list = choice->findChild<QListWidget*>();
    ASSERT_NE(nullptr, list);
    QListWidgetItem* card = nullptr;
    for (int i = 0; i < list->count(); ++i) {
      // The description is read from the item's data and not from its visible text, because it is
      // the label in this description that carries the prefix.
      const auto token = list->item(i)->data(TokenListWidget::kTokenDescriptionRole).value<TokenDescription>();
      offered.push_back(token.label.toStdString());
      // The entry is found by its prefixed label, "PIN do karty card", while the dialog must later
      // show plain "card". The prefix is thus for display only and must be gone before the token
      // is looked up.
      if (token.label == QStringLiteral("PIN do karty card"))
        card = list->item(i);
    }
    ASSERT_NE(nullptr, card);
    card->setSelected(true);
    // The click waits for the event loop so that the selection is in place and the callback has
    // returned. With the window as its context, the call is dropped if the window is destroyed
    // first.
    QTimer::singleShot(0, choice, [choice] {
      choice->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok)->click();
    });
  });
  ChangePinDialog dialog(nullptr);
  // An empty description is what makes the dialog ask; the call returns once the callback above
  // has made the choice.
  ASSERT_TRUE(dialog.initCustomComponents(ChangePinDialog::UNBLOCK_PIN, TokenDescription()));
  EXPECT_TRUE(boxes.empty());
  EXPECT_NE(offered.end(), std::find(offered.begin(), offered.end(), "PIN do podpisu card (Digital Signature Pin)"));
  EXPECT_EQ(QStringLiteral("card"), label(&dialog, "tokenInfo")->text());
  EXPECT_EQ(QStringLiteral("Odblokuj kartę"), label(&dialog, "labelTitle")->text());
  // A child of a hidden window never counts as visible, so without this line the check below would
  // pass whatever the dialog did with the field.
  dialog.show();
  EXPECT_FALSE(field(&dialog, "actualCodeLineEdit")->isVisible()) << "the card PIN is unblocked without a PUK";
}

TEST_F(ChangePinIdPrime, DigitalTokenIsUnblockedWithThePukAsSecurityOfficer)
{
  // The suffix chooses the signature PIN's token, and with it the way of unblocking: here the user
  // types a PUK, while the plain "card" token has no field for one.
  auto dialog = prepared(ChangePinDialog::UNBLOCK_PIN, named("card (Digital Signature Pin)"));
  ASSERT_TRUE(boxes.empty());
  dialog->show();
  EXPECT_TRUE(field(dialog.get(), "actualCodeLineEdit")->isVisible()) << "the PUK is typed";
  EXPECT_EQ(QStringLiteral("Kod PUK:"), label(dialog.get(), "actualCodeLabel")->text());
  EXPECT_EQ(QStringLiteral("Odblokuj"), okButton(dialog.get())->text());

  struct Step {
    const char* what;
    const char* puk;
    std::string box;
    bool accepted;
  };
  // The steps run in order on one dialog, so each refusal must leave it usable for the next. Only
  // the last step may change the token.
  const Step steps[] = {
      {"wrong PUK", "87654321", "Nieprawidłowy kod PUK.", false},
      {"PUK without the new PIN's repetition", "12345678", "Nie wszystkie wymagane pola zostały uzupełnione.", false},
      {"unblocked", "12345678", "Karta odblokowana.", true},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(s.what);
    boxes.clear();
    guitest::ModalAnswerer answerer(recordBoxes(boxes));
    // The row's text steers the step: a row with "without" in it gets its new PIN field emptied
    // after typing. Changing that wording changes what is tested.
    const bool noRepeat = std::string(s.what).find("without") != std::string::npos;
    type(dialog.get(), QString::fromLatin1(s.puk), QStringLiteral("444444"), QStringLiteral("444444"));
    if (noRepeat)
      field(dialog.get(), "newCodeLineEdit")->clear();
    // The slot is called directly because the second step leaves the new PIN empty and its
    // repetition six characters long. Fields of different length disable OK, and a disabled button
    // would not answer a click.
    dialog->on_buttonBox_accepted();
    ASSERT_EQ(1u, boxes.size());
    EXPECT_EQ(s.box, boxes[0].text);
    // The comparison works both ways: a refused step must not leave the dialog accepted, and the
    // last one must.
    EXPECT_EQ(s.accepted, dialog->result() == QDialog::Accepted);
  }
  // The wrong PUK ends at the login and the incomplete form before it, so of the three steps only
  // one gets as far as setting the PIN.
  EXPECT_EQ(1, get("calls.initpin")) << "C_InitPIN only once the PUK logged in";
  dialog.reset();
  EXPECT_TRUE(logsIn("card-sig", "444444"));
  EXPECT_FALSE(logsIn("card-sig", kSignaturePin));
}

TEST_F(ChangePinIdPrime, CardPinUnblockWithoutAnAdministratorPinChangesNothing)
{
  auto dialog = prepared(ChangePinDialog::UNBLOCK_PIN, named("card"));
  ASSERT_TRUE(boxes.empty());
  dialog->show();
  EXPECT_FALSE(field(dialog.get(), "actualCodeLineEdit")->isVisible()) << "no PUK field for the card PIN";
  EXPECT_FALSE(label(dialog.get(), "actualCodeLabel")->isVisible());

  guitest::ModalAnswerer answerer(recordBoxes(boxes));
  // The PUK is passed empty because its field is hidden. OK must be enabled all the same, which
  // the next line requires.
  type(dialog.get(), QString(), QStringLiteral("555555"), QStringLiteral("555555"));
  ASSERT_TRUE(okButton(dialog.get())->isEnabled());
  changepintest::pressOk(dialog.get());
  // The card service's client either is not configured (this test's settings
  // name no card service) or has no administrator PIN for the card.
  ASSERT_EQ(1u, boxes.size());
  // Which of the two texts appears depends on the card service's settings, so either is accepted.
  // In both cases the dialog must empty its fields, disable OK and stay open.
  const std::vector<std::string> refusals = {"Nie udało się pobrać z serwera PUK'u do karty.",
                                             "Konfiguracja: Brak zdefiniowanego adresu serwera."};
  EXPECT_NE(refusals.end(), std::find(refusals.begin(), refusals.end(), boxes[0].text)) << boxes[0].text;
  EXPECT_EQ(QMessageBox::Warning, boxes[0].icon);
  EXPECT_TRUE(fieldsEmpty(dialog.get()));
  EXPECT_FALSE(okButton(dialog.get())->isEnabled());
  EXPECT_TRUE(dialog->isVisible());
  // Neither counter goes below zero, so a sum of zero means that both are zero.
  EXPECT_EQ(0, get("calls.initpin") + get("calls.login")) << "nothing reached the card";
  dialog.reset();
  EXPECT_TRUE(logsIn("card", kCardPin));
}

TEST_F(ChangePinIdPrime, TypedPinIsCheckedAsItIsTyped)
{
  auto dialog = prepared(ChangePinDialog::CHANGE_PIN, named("card"));
  dialog->show();
  QLineEdit* next = field(dialog.get(), "newCodeLineEdit");
  QLineEdit* repeated = field(dialog.get(), "newCodeConfirmLineEdit");
  QLabel* invalid = label(dialog.get(), "invalidCharsLabel");
  struct Case {
    const char* what;
    QString next, repeated;
    bool ok, invalidShown;
  };
  // The length limits are tried on both sides: 5 and 6, 16 and 17. The texts with a blank, a tab
  // or a Polish letter have six or seven characters, so their length is allowed and only the
  // character can be the reason for the refusal. The first row shows that differing texts of equal
  // length still enable OK.
  const Case cases[] = {
      {"equal lengths within the rule, texts differ", QStringLiteral("1234567"), QStringLiteral("7654321"), true,
       false},
      {"shortest allowed", QStringLiteral("123456"), QStringLiteral("123456"), true, false},
      {"too short", QStringLiteral("12345"), QStringLiteral("12345"), false, false},
      {"longest allowed", QString(16, QLatin1Char('7')), QString(16, QLatin1Char('7')), true, false},
      {"too long", QString(17, QLatin1Char('7')), QString(17, QLatin1Char('7')), false, false},
      {"lengths differ", QStringLiteral("1234567"), QStringLiteral("123456"), false, false},
      {"blank inside", QStringLiteral("123 456"), QStringLiteral("123 456"), false, true},
      {"tab", QStringLiteral("123\t456"), QStringLiteral("123\t456"), false, true},
      {"Polish letter", QStringLiteral("12345ą"), QStringLiteral("12345ą"), false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Both fields are emptied so that the next setText is a real change; QLineEdit sends no
    // textChanged when the text stays the same.
    repeated->clear();
    next->clear();
    // Typed as the user types: the repetition first, then the new PIN.
    repeated->setText(c.repeated);
    // setText sends textChanged but not textEdited, which Qt keeps for the user's own edits. The
    // signal is therefore sent by hand for the repetition.
    Q_EMIT repeated->textEdited(c.repeated);
    // The new PIN comes last, so the state of OK must be worked out again when this field changes
    // and not only when the repetition does.
    next->setText(c.next);
    EXPECT_EQ(c.ok, okButton(dialog.get())->isEnabled());
    EXPECT_EQ(c.invalidShown, invalid->isVisible());
    if (c.invalidShown) {
      EXPECT_EQ(QStringLiteral("Kod PIN zawiera nieprawidłowe znaki."), invalid->text());
    }
  }

  // Each field stops at 64 characters, so OK works on what was typed.
  next->clear();
  // The limit is tried with key presses: of the 70 typed characters the field keeps 64. The
  // dialog's length rule is a separate matter, since 64 is already over the profile's 16.
  QTest::keyClicks(next, QString(70, QLatin1Char('9')));
  EXPECT_EQ(64, next->text().size());

  // Equal lengths enable OK; the repetition itself is compared only then.
  std::vector<Box> seen;
  guitest::ModalAnswerer answerer(recordBoxes(seen));
  // Both texts have seven characters, so OK is enabled and the difference comes out only on
  // pressing it. The refusal empties the fields, which disables OK again, and no PIN change
  // reaches the module.
  type(dialog.get(), QString::fromLatin1(kCardPin), QStringLiteral("1234567"), QStringLiteral("7654321"));
  ASSERT_TRUE(okButton(dialog.get())->isEnabled());
  changepintest::pressOk(dialog.get());
  ASSERT_EQ(1u, seen.size());
  EXPECT_EQ("Niepoprawnie powtórzone hasło.", seen[0].text);
  EXPECT_TRUE(fieldsEmpty(dialog.get()));
  EXPECT_FALSE(okButton(dialog.get())->isEnabled());
  EXPECT_EQ(0, get("calls.setpin"));
}

// The length rule is the token's own (SoftHSM reports 4 to 255), narrowed
// and named where the card profile is stricter; the PIN a plain SoftHSM
// token was given is checked with pkcs11-tool.
TEST_F(ChangePinIdPrime, LengthRuleFollowsTheTokenAndTheCardProfile)
{
  struct Case {
    const char* what;
    std::string module;
    QString hint;
    bool fourAccepted, sixteenAccepted, seventeenAccepted;
  };
  // The same token is seen through two modules. On its own the token allows 4 to 255 characters;
  // the card profile narrows this to 6 to 16, and the hint then names the profile as the reason.
  const Case cases[] = {
      {"SoftHSM on its own", cardtest::kSoftHsm, QStringLiteral("od 4 do 255 znaków"), true, true, true},
      {"IDPrime card profile over SoftHSM", modulePath, QStringLiteral("od 6 do 16 znaków (wymóg profilu karty)"),
       false, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Naming the library ties the lookup to that module. This is how SoftHSM, otherwise passed by
    // as another maker's module, can be used directly.
    TokenDescription token = named("card");
    token.libraryPath = QString::fromStdString(c.module);
    boxes.clear();
    auto dialog = prepared(ChangePinDialog::CHANGE_PIN, token);
    EXPECT_TRUE(boxes.empty());
    EXPECT_EQ(c.hint, label(dialog.get(), "codeLengthInfo")->text());
    dialog->show();
    // Four characters separate the two lower limits and seventeen the two upper ones. Three
    // characters are too few for both rules and sixteen are allowed by both.
    const std::pair<QString, bool> typed[] = {{QStringLiteral("4444"), c.fourAccepted},
                                              {QStringLiteral("333"), false},
                                              {QString(16, QLatin1Char('7')), c.sixteenAccepted},
                                              {QString(17, QLatin1Char('7')), c.seventeenAccepted}};
    for (const auto& t : typed) {
      SCOPED_TRACE(t.first.toStdString());
      type(dialog.get(), QString::fromLatin1(kCardPin), t.first, t.first);
      EXPECT_EQ(t.second, okButton(dialog.get())->isEnabled());
    }
  }

  // A four-character PIN on the plain SoftHSM token is set and logs in.
  TokenDescription token = named("card");
  // The change goes through SoftHSM itself, since through the card profile a four-character PIN
  // would leave OK disabled.
  token.libraryPath = QString::fromLatin1(cardtest::kSoftHsm);
  boxes.clear();
  auto dialog = prepared(ChangePinDialog::CHANGE_PIN, token);
  dialog->show();
  guitest::ModalAnswerer answerer(recordBoxes(boxes));
  type(dialog.get(), QString::fromLatin1(kCardPin), QStringLiteral("4444"), QStringLiteral("4444"));
  ASSERT_TRUE(okButton(dialog.get())->isEnabled());
  changepintest::pressOk(dialog.get());
  ASSERT_EQ(1u, boxes.size());
  EXPECT_EQ("PIN zmieniony.", boxes[0].text);
  dialog.reset();
  EXPECT_TRUE(logsIn("card", "4444"));
  EXPECT_FALSE(logsIn("card", kCardPin));
}

TEST_F(ChangePinIdPrime, EscapeEmptiesOneFieldAndReturnRunsOnlyAnEnabledOk)
{
  auto dialog = prepared(ChangePinDialog::CHANGE_PIN, named("card"));
  dialog->show();
  // The key presses below go to the window itself as well as to a field, so the test waits until
  // it is really on the screen.
  ASSERT_TRUE(QTest::qWaitForWindowExposed(dialog.get()));
  std::vector<Box> seen;
  guitest::ModalAnswerer answerer(recordBoxes(seen));

  // The three texts differ, so the checks after Escape show which single field was emptied. They
  // are also shorter than the six characters required, which keeps OK disabled for the Return key
  // below.
  type(dialog.get(), QStringLiteral("12"), QStringLiteral("34"), QStringLiteral("56"));
  QTest::keyClick(field(dialog.get(), "newCodeLineEdit"), Qt::Key_Escape);
  EXPECT_TRUE(field(dialog.get(), "newCodeLineEdit")->text().isEmpty());
  EXPECT_EQ(QStringLiteral("12"), field(dialog.get(), "actualCodeLineEdit")->text());
  EXPECT_EQ(QStringLiteral("56"), field(dialog.get(), "newCodeConfirmLineEdit")->text());
  // Sent to the dialog itself, Escape would by QDialog's default reject and close it. The dialog
  // has to override that.
  QTest::keyClick(dialog.get(), Qt::Key_Escape);
  EXPECT_TRUE(dialog->isVisible()) << "Escape never closes the dialog";

  // OK disabled: Return does nothing.
  ASSERT_FALSE(okButton(dialog.get())->isEnabled());
  QTest::keyClick(dialog.get(), Qt::Key_Return);
  EXPECT_TRUE(seen.empty());

  // Equal PINs are refused before any module is used.
  type(dialog.get(), QStringLiteral("777777"), QStringLiteral("777777"), QStringLiteral("777777"));
  ASSERT_TRUE(okButton(dialog.get())->isEnabled());
  // Preparing the dialog has already asked the module for token data, so the counters are compared
  // with their values just before the key press and not with zero.
  const long setPins = get("calls.setpin"), tokenInfos = get("calls.tokeninfo");
  // This is the keypad's Enter, which Qt reports as another key than Return. Between them the test
  // covers both.
  QTest::keyClick(dialog.get(), Qt::Key_Enter);
  ASSERT_EQ(1u, seen.size());
  EXPECT_EQ("Wystąpił błąd!\nPodany PIN jest taki sam jak poprzedni. Proszę wprowadzić inny PIN!", seen[0].text);
  EXPECT_EQ(QMessageBox::Critical, seen[0].icon);
  EXPECT_TRUE(fieldsEmpty(dialog.get()));
  EXPECT_EQ(setPins, get("calls.setpin"));
  EXPECT_EQ(tokenInfos, get("calls.tokeninfo")) << "the token was not looked up again";
  EXPECT_TRUE(dialog->isVisible());
}

TEST_F(ChangePinIdPrime, WrongCurrentPinKeepsTheDialogOpenWithAnUnknownState)
{
  auto dialog = prepared(ChangePinDialog::CHANGE_PIN, named("card"));
  dialog->show();
  std::vector<Box> seen;
  guitest::ModalAnswerer answerer(recordBoxes(seen));
  // The wrong PIN and the new one both have an allowed length, so the refusal comes from the token
  // and not from the form.
  type(dialog.get(), QStringLiteral("999999"), QStringLiteral("333333"), QStringLiteral("333333"));
  changepintest::pressOk(dialog.get());
  ASSERT_EQ(1u, seen.size());
  EXPECT_EQ("Wprowadzono niepoprawny PIN\nStan PIN'u nieznany.", seen[0].text);
  EXPECT_EQ(QMessageBox::Warning, seen[0].icon);
  EXPECT_EQ(QStringLiteral("Stan PIN'u nieznany."), label(dialog.get(), "actualCodelHealthLabel")->text());
  // After a wrong current PIN the typed text stays for correction, unlike after equal PINs or a
  // wrong repetition, where the dialog empties its fields.
  EXPECT_EQ(QStringLiteral("999999"), field(dialog.get(), "actualCodeLineEdit")->text()) << "fields kept";
  EXPECT_TRUE(dialog->isVisible());
  EXPECT_NE(QDialog::Accepted, dialog->result());
  dialog.reset();
  EXPECT_TRUE(logsIn("card", kCardPin));
}

TEST_F(ChangePinIdPrime, TokenThatNoModuleShowsIsRefused)
{
  // Only SoftHSM is left in the list, and without a library path in the description it is passed
  // by. The token exists, but no module of the list offers it.
  ASSERT_TRUE(engine->setModules(std::string(cardtest::kSoftHsm)));
  auto dialog = prepared(ChangePinDialog::CHANGE_PIN, named("card"), false);
  ASSERT_EQ(1u, boxes.size());
  EXPECT_EQ("Nie znaleziono tokenu.", boxes[0].text);
  EXPECT_EQ(QMessageBox::Critical, boxes[0].icon);

  // A token whose PIN must be changed first is not offered.
  boxes.clear();
  ASSERT_TRUE(engine->setModules(modulePath));
  set("tbc.0", 1);
  set("tbc.1", 1);
  // The dialog returned is dropped at once; what counts is that preparing it failed and which box
  // it showed.
  prepared(ChangePinDialog::CHANGE_PIN, named("card"), false);
  ASSERT_EQ(1u, boxes.size());
  EXPECT_EQ("PIN użytkownika nie jest zainicjalizowany.", boxes[0].text);
  EXPECT_TRUE(boxes[0].morvelan);
  EXPECT_EQ(QMessageBox::Warning, boxes[0].icon);
}

TEST_F(ChangePinIdPrime, CardSwappedAfterPreparingIsNotChanged)
{
  auto dialog = prepared(ChangePinDialog::CHANGE_PIN, named("card"));
  dialog->show();
  // Another card of the same label in the reader: its serial number differs.
  set("serial", 7);
  std::vector<Box> seen;
  guitest::ModalAnswerer answerer(recordBoxes(seen));
  type(dialog.get(), QString::fromLatin1(kCardPin), QStringLiteral("333333"), QStringLiteral("333333"));
  changepintest::pressOk(dialog.get());
  // The lookup with every string the dialog found finds no such card.
  ASSERT_EQ(1u, seen.size());
  // This text speaks of the card, while a lookup that fails in preparing says "Nie znaleziono
  // tokenu.". It shows that the search was repeated at the moment of the change.
  EXPECT_EQ("Nie znaleziono karty.", seen[0].text);
  EXPECT_EQ(QMessageBox::Critical, seen[0].icon);
  EXPECT_TRUE(dialog->isVisible());
  EXPECT_EQ(0, get("calls.setpin"));
}

// ---------------------------------------------------------------- the suite's module

class ChangePinKarven : public cardtest::VendorModule {
protected:
  void prepare() override
  {
    // The engine must be in place before the list is set. The suite's module is the only entry, so
    // what the dialog shows comes from this module's script.
    engine.reset(new changepintest::ProfileEngine);
    ASSERT_TRUE(engine->setModules(path));
  }
  void TearDown() override
  {
    engine.reset();
    cardtest::VendorModule::TearDown();
  }
  std::unique_ptr<changepintest::ProfileEngine> engine;
};

// The module's answer to C_SetPIN, once the dialog loaded it.
CK_RV wrongPin(CK_SESSION_HANDLE, CK_UTF8CHAR_PTR, CK_ULONG, CK_UTF8CHAR_PTR, CK_ULONG) { return CKR_PIN_INCORRECT; }

TEST_F(ChangePinKarven, PinStateDecidesWhetherTheDialogOpens)
{
  // The script's values are signed, because the states use negative numbers, so the return code is
  // converted once here.
  constexpr long kExpired = static_cast<long>(CKR_PIN_EXPIRED);
  struct Case {
    const char* what;
    ChangePinDialog::DialogType kind;
    long status, statusRv, notActivated;
    bool ready;
    std::string box;
    QMessageBox::Icon icon;
    QString health;  // with ready: the tries line (null: hidden)
  };
  // A null string means that the line with the tries must be hidden. It is told apart by isNull,
  // because an empty text that is not null would count as a line to be shown.
  const QString nothing;
  // A positive status is the number of tries left, 0 is OK, -1 unknown, -2 not initialised and -3
  // blocked. An expired answer outweighs the count: status 3 with it is refused as not
  // initialised. Changing and unblocking are opposites for a known state: the blocked PIN opens
  // only the unblock dialog, and a PIN in order only the change dialog.
  const Case cases[] = {
      {"change, tries left", ChangePinDialog::CHANGE_PIN, 3, 0, 0, true, "", QMessageBox::NoIcon,
       QStringLiteral("Pozostała liczba prób:  3")},
      {"change, status OK", ChangePinDialog::CHANGE_PIN, 0, 0, 0, true, "", QMessageBox::NoIcon,
       QStringLiteral("Pozostała liczba prób:  0")},
      {"change, unknown", ChangePinDialog::CHANGE_PIN, -1, 0, 0, false, "Status PIN'u użytkownika jest nieznany.",
       QMessageBox::Warning, nothing},
      {"change, not initialised", ChangePinDialog::CHANGE_PIN, -2, 0, 0, false,
       "PIN użytkownika nie jest zainicjalizowany.", QMessageBox::Warning, nothing},
      {"change, expired", ChangePinDialog::CHANGE_PIN, 3, kExpired, 0, false,
       "PIN użytkownika nie jest zainicjalizowany.", QMessageBox::Warning, nothing},
      {"change, blocked", ChangePinDialog::CHANGE_PIN, -3, 0, 0, false, "PIN użytkownika jest zablokowany.",
       QMessageBox::Information, nothing},
      {"unblock, blocked", ChangePinDialog::UNBLOCK_PIN, -3, 0, 0, true, "", QMessageBox::NoIcon, nothing},
      {"unblock, status OK", ChangePinDialog::UNBLOCK_PIN, 0, 0, 0, false, "PIN użytkownika nie jest zablokowany.",
       QMessageBox::Information, nothing},
      {"unblock, tries left", ChangePinDialog::UNBLOCK_PIN, 3, 0, 0, false, "PIN użytkownika nie jest zablokowany.",
       QMessageBox::Information, nothing},
      {"unblock, unknown", ChangePinDialog::UNBLOCK_PIN, -1, 0, 0, false, "Status PIN'u użytkownika jest nieznany.",
       QMessageBox::Warning, nothing},
      {"unblock, expired", ChangePinDialog::UNBLOCK_PIN, 2, kExpired, 0, false,
       "PIN użytkownika nie jest zainicjalizowany.", QMessageBox::Warning, nothing},
      {"card not activated", ChangePinDialog::CHANGE_PIN, 3, 0, 1, false, "Karta nie została aktywowana.",
       QMessageBox::Critical, nothing},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The usual card comes first and sets the case's status; the return code and the activation
    // flag follow for every case, so a value from the case before does not linger.
    usualCard(c.status);
    set("rv.status", c.statusRv);
    set("data.abec1001", c.notActivated);
    std::vector<Box> boxes;
    ChangePinDialog dialog(nullptr);
    {
      // The answerer covers only the preparing call. Its scope ends before the dialog is shown
      // further down.
      guitest::ModalAnswerer answerer(recordBoxes(boxes));
      EXPECT_EQ(c.ready, dialog.initCustomComponents(c.kind, named("fake token")));
    }
    if (c.box.empty()) {
      // The text after the check is evaluated only when the check fails, so boxes[0] is read only
      // when there is a box.
      EXPECT_TRUE(boxes.empty()) << boxes[0].text;
    } else {
      ASSERT_EQ(1u, boxes.size());
      EXPECT_EQ(c.box, boxes[0].text);
      EXPECT_EQ(c.icon, boxes[0].icon);
      EXPECT_EQ(APP_DISPLAY_NAME, boxes[0].title);
    }
    if (c.ready) {
      dialog.show();
      QLabel* health = label(&dialog, "actualCodelHealthLabel");
      EXPECT_EQ(!c.health.isNull(), health->isVisible());
      if (!c.health.isNull()) {
        EXPECT_EQ(c.health, health->text());
      }
      // The user PIN's own length rule.
      EXPECT_EQ(QStringLiteral("od 4 do 8 znaków"), label(&dialog, "codeLengthInfo")->text());
      EXPECT_EQ(QStringLiteral("FakeModel"), label(&dialog, "typeInfo")->text());
    }
  }
}

TEST_F(ChangePinKarven, WrongPinShowsTheTriesLeftAndOtherFailuresTheirText)
{
  usualCard(2);
  ChangePinDialog dialog(nullptr);
  std::vector<Box> boxes;
  // This one stays for the whole test and adds to the same list, so boxes is emptied before each
  // further press of OK.
  guitest::ModalAnswerer answerer(recordBoxes(boxes));
  ASSERT_TRUE(dialog.initCustomComponents(ChangePinDialog::CHANGE_PIN, named("fake token")));
  dialog.show();

  // The fake module does not change PINs: a failure of its own.
  type(&dialog, QStringLiteral("1234"), QStringLiteral("5678"), QStringLiteral("5678"));
  changepintest::pressOk(&dialog);
  ASSERT_EQ(1u, boxes.size());
  EXPECT_EQ("Wystąpił błąd!\nOperacja nie jest dostępna dla danej biblioteki PKCS#11.", boxes[0].text);
  EXPECT_EQ(QMessageBox::Critical, boxes[0].icon);

  // The record is the one the dialog's calls go through, so replacing the function in it changes
  // the answer to the next press of OK. It can be fetched only once preparing has loaded the
  // module.
  std::shared_ptr<PKCS11LibInfo> record;
  ASSERT_TRUE(PKCS11Device::getHandle(path.c_str(), record) && record);
  record->functions.C_SetPIN = &wrongPin;
  boxes.clear();
  // Nothing is typed again: the press works with the texts left from before, which shows that the
  // first failure kept them.
  changepintest::pressOk(&dialog);
  ASSERT_EQ(1u, boxes.size());
  // The same tries line appears in the box and in the dialog. It has one blank before the number
  // here, while the line shown after preparing has two.
  EXPECT_EQ("Wprowadzono niepoprawny PIN\nPozostała liczba prób: 2", boxes[0].text);
  EXPECT_EQ(QMessageBox::Warning, boxes[0].icon);
  EXPECT_EQ(QStringLiteral("Pozostała liczba prób: 2"), label(&dialog, "actualCodelHealthLabel")->text());

  // The state changes after the dialog was prepared with two tries left. The blocked text in the
  // box shows that the state is read again after each refusal.
  usualCard(-3);
  boxes.clear();
  changepintest::pressOk(&dialog);
  ASSERT_EQ(1u, boxes.size());
  EXPECT_EQ("Wprowadzono niepoprawny PIN\nPIN zablokowany.", boxes[0].text);
  EXPECT_TRUE(dialog.isVisible());
  EXPECT_EQ(QStringLiteral("1234"), field(&dialog, "actualCodeLineEdit")->text());
}

TEST_F(ChangePinKarven, BlockedPinIsUnblockedWithThePuk)
{
  // The PIN must be blocked before preparing, because the unblock dialog refuses to open for a PIN
  // that is still usable.
  usualCard(-3);
  ChangePinDialog dialog(nullptr);
  std::vector<Box> boxes;
  guitest::ModalAnswerer answerer(recordBoxes(boxes));
  ASSERT_TRUE(dialog.initCustomComponents(ChangePinDialog::UNBLOCK_PIN, named("fake token")));
  type(&dialog, QStringLiteral("12345678"), QStringLiteral("5678"), QStringLiteral("5678"));
  changepintest::pressOk(&dialog);
  ASSERT_EQ(1u, boxes.size());
  EXPECT_EQ("Karta odblokowana.", boxes[0].text);
  EXPECT_EQ(1, get("calls.unblock"));
  EXPECT_EQ(101, get("unblock.handle")) << "the user PIN's handle";
  // The module records lengths and not texts: eight characters of "12345678" as the PUK and four
  // of "5678" as the new PIN. Swapped arguments would show up as 4 and 8.
  EXPECT_EQ(8, get("unblock.puk"));
  EXPECT_EQ(4, get("unblock.new"));
  EXPECT_EQ(QDialog::Accepted, dialog.result());

  // A wrong PUK.
  ChangePinDialog again(nullptr);
  boxes.clear();
  ASSERT_TRUE(again.initCustomComponents(ChangePinDialog::UNBLOCK_PIN, named("fake token")));
  set("rv.unblock", static_cast<long>(CKR_PIN_INCORRECT));
  type(&again, QStringLiteral("87654321"), QStringLiteral("5678"), QStringLiteral("5678"));
  changepintest::pressOk(&again);
  ASSERT_EQ(1u, boxes.size());
  // The module answers with the code for an incorrect PIN, but in the unblock dialog the box must
  // speak of the PUK, since that is the secret the user typed.
  EXPECT_EQ("Nieprawidłowy kod PUK.", boxes[0].text);
}

}  // namespace
