// The renewal's logins on another maker's module (the IDPrime stand-in over
// SoftHSM, which checks the PINs and counts every C_Login): a known PIN is
// tried once, a rejected PIN is never sent again, the user retries or
// cancels, a blocked PIN ends the renewal, a remote-signing carrier gets only
// the remote-signing dialogs; and the second login of an IDPrime card, to its
// main token with PIN#1.
#include <gtest/gtest.h>

#include <QApplication>

#include <memory>
#include <string>
#include <vector>

#include "cards/Pkcs11Utils.h"
#include "cards/idprime_module_fixture.h"
#include "rezede/RezedeificationManager.h"
#include "rezede_login_support.h"

namespace {

using rezedetest::no;
using rezedetest::rejected;
using rezedetest::ScriptedAnswers;
using rezedetest::Step;
using rezedetest::typed;
using rezedetest::yes;

constexpr const char* kCardPin = "1111";       // PIN#1, of the main token
constexpr const char* kSignaturePin = "2222";  // of the signature token
const char kRetry[] = "Wystąpił błąd podczas logowania do karty.\nCzy chcesz spróbować ponownie?";
const char kCancelQuestion[] = "Czy chcesz anulować recertyfikację?";
const char kCancelled[] = "Anulowano operację.";
const char kBlocked[] = "PIN użytkownika jest zablokowany. Odblokuj PIN w programie MORVELAN Signature, a następnie "
                        "ponownie uruchom proces recertyfikacji.";

class RezedeLogin : public cardtest::IdPrimeModule {
protected:
  void SetUp() override
  {
    cardtest::IdPrimeModule::SetUp();
    if (HasFatalFailure() || IsSkipped())
      return;
    set("serial", 77);
    ASSERT_TRUE(makeCard("CARD", kCardPin, kSignaturePin));
    ASSERT_EQ(Pkcs11Utils::P11R_OK, p11.initLibrary(path()));
    QList<TokenDescription> tokens;
    ASSERT_EQ(Pkcs11Utils::P11R_OK, p11.getTokenList(tokens, false, false));
    for (const TokenDescription& t : tokens)
      if (t.label == QStringLiteral("CARD (Digital Signature Pin)"))
        signatureToken = t;
    ASSERT_FALSE(signatureToken.label.isEmpty());
    ASSERT_TRUE(p11.selectTokenByName(signatureToken.label, signatureToken.slotDescription));
    manager = std::make_unique<RezedeificationManager>(nullptr);
  }
  void TearDown() override
  {
    manager.reset();
    while (QApplication::overrideCursor() != nullptr)
      QApplication::restoreOverrideCursor();
    cardtest::IdPrimeModule::TearDown();
  }
  long logins() const { return get("calls.login"); }
  // loginToCard's exception text, empty when it returned.
  std::string login(int cardType)
  {
    try {
      manager->loginToCard(cardType);
    } catch (const RezedeificationException& e) {
      return QString::fromLocal8Bit(e.what()).toStdString();
    }
    return std::string();
  }

  TokenDescription signatureToken;
  std::unique_ptr<RezedeificationManager> manager;
};

// One row per conversation of the card branch, for the old and the new card:
// the PINs the manager knows beforehand, the user's answers, and what the
// module saw (every C_Login is an attempt the card counts).
TEST_F(RezedeLogin, CardConversations)
{
  struct Case {
    const char* name;
    const char* knownPin;
    const char* typedPin;  // held from an earlier step
    std::vector<Step> answers;
    const char* thrown;  // empty: logged in
    long attempts;
    std::vector<std::string> dialogs;
    const char* knownAfter;  // a rejected known PIN is gone
    const char* typedAfter;  // kept for the signatures
  };
  const std::string pin = "PinDialog", box = "MorvelanMessageBox";
  const Case cases[] = {
      {"known PIN: no dialog, kept for the writes", kSignaturePin, "", {}, "", 1, {}, kSignaturePin, kSignaturePin},
      {"typed PIN held wins over the known one", "9999", kSignaturePin, {}, "", 1, {}, "9999", kSignaturePin},
      {"wrong known PIN costs one attempt, then the dialog", "9999", "", {typed(kSignaturePin)}, "", 2, {pin}, "",
       kSignaturePin},
      {"nothing known: the dialog at once", "", "", {typed(kSignaturePin)}, "", 1, {pin}, "", kSignaturePin},
      {"two wrong typed PINs cost two attempts",
       "",
       "",
       {typed("0000"), yes(), typed("0001"), yes(), typed(kSignaturePin)},
       "",
       3,
       {pin, box, pin, box, pin},
       "",
       kSignaturePin},
      {"wrong PIN, no retry", "", "", {typed("0000"), no()}, kCancelled, 1, {pin, box}, "", ""},
      {"dialog rejected, not cancelled: asked again",
       "",
       "",
       {rejected(), no(), typed(kSignaturePin)},
       "",
       1,
       {pin, box, pin},
       "",
       kSignaturePin},
      {"dialog rejected, cancelled", "", "", {rejected(), yes()}, kCancelled, 0, {pin, box}, "", ""},
  };
  for (int cardType : {RezedeificationParameters::OLD_CARD, RezedeificationParameters::NEW_CARD}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.name) + (cardType == 0 ? " (old card)" : " (new card)"));
      manager = std::make_unique<RezedeificationManager>(nullptr);
      const bool old = cardType == RezedeificationParameters::OLD_CARD;
      (old ? manager->m_oldCardKnownPin : manager->m_newCardKnownPin) = QString::fromUtf8(c.knownPin);
      (old ? manager->m_oldCardPin : manager->m_newCardPin) = QString::fromUtf8(c.typedPin);
      // Each login opens a session of its own: the last row's login ends with it.
      ASSERT_TRUE(p11.selectTokenByName(signatureToken.label, signatureToken.slotDescription));
      const long before = logins();
      std::string error;
      std::vector<std::string> seen;
      std::vector<QString> titles;
      {
        ScriptedAnswers answers(c.answers);
        error = login(cardType);
        EXPECT_EQ(0u, answers.left());
        seen = answers.seen;
        titles = answers.titles;
        for (const QString& t : answers.texts)
          EXPECT_TRUE(t == QString::fromUtf8(kRetry) || t == QString::fromUtf8(kCancelQuestion)) << t.toStdString();
      }
      EXPECT_EQ(c.thrown, error);
      EXPECT_EQ(c.attempts, logins() - before);
      EXPECT_EQ(c.dialogs, seen);
      for (const QString& t : titles)
        EXPECT_EQ(QStringLiteral("MORVELAN Odnowienie certyfikatu"), t);
      EXPECT_EQ(*c.thrown == '\0', old ? manager->m_oldCardLoggedIn : manager->m_newCardLoggedIn);
      // The other card is untouched.
      EXPECT_FALSE(old ? manager->m_newCardLoggedIn : manager->m_oldCardLoggedIn);
      EXPECT_EQ(QString::fromUtf8(c.typedAfter), old ? manager->m_oldCardPin : manager->m_newCardPin);
      EXPECT_EQ(QString::fromUtf8(c.knownAfter), old ? manager->m_oldCardKnownPin : manager->m_newCardKnownPin);
    }
  }
}

// Once logged in, a card is not logged in again, and a card type other than
// the old and the new card does nothing at all.
TEST_F(RezedeLogin, LoggedInCardAndOtherTypesTouchNothing)
{
  manager->m_oldCardKnownPin = QString::fromUtf8(kSignaturePin);
  ASSERT_EQ("", login(RezedeificationParameters::OLD_CARD));
  const long before = logins();
  const long tokenInfos = get("calls.tokeninfo");
  ScriptedAnswers none({});
  EXPECT_EQ("", login(RezedeificationParameters::OLD_CARD));
  EXPECT_EQ("", login(2));
  EXPECT_EQ("", login(-1));
  EXPECT_EQ(before, logins());
  EXPECT_EQ(tokenInfos, get("calls.tokeninfo"));
  EXPECT_TRUE(none.seen.empty());
  EXPECT_FALSE(manager->m_newCardLoggedIn);
}

// A blocked PIN: the known PIN's failure leads to the dialog, the typed PIN's
// blocked answer ends the renewal with its text (no retry question).
TEST_F(RezedeLogin, BlockedPinEndsTheRenewal)
{
  set("rv.login", static_cast<long>(CKR_PIN_LOCKED));
  manager->m_newCardKnownPin = QString::fromUtf8(kSignaturePin);
  ScriptedAnswers answers({typed(kSignaturePin)});
  EXPECT_EQ(kBlocked, login(RezedeificationParameters::NEW_CARD));
  EXPECT_EQ(std::vector<std::string>{"PinDialog"}, answers.seen);
  EXPECT_EQ(2, logins());
  EXPECT_FALSE(manager->m_newCardLoggedIn);
  EXPECT_TRUE(manager->m_newCardKnownPin.isEmpty());
  EXPECT_TRUE(manager->m_newCardPin.isEmpty());
}

// A remote-signing carrier is asked with the remote-signing PIN dialog and
// shows the phone confirmation during the login; it never sees the card's
// PIN dialog, and its retry follows the same rules.
TEST_F(RezedeLogin, RemoteSigningCarrierSeesOnlyItsDialogs)
{
  manager->m_oldIsTolvo = true;
  ScriptedAnswers answers({typed("0000"), yes(), typed(kSignaturePin)});
  EXPECT_EQ("", login(RezedeificationParameters::OLD_CARD));
  EXPECT_EQ(2, logins());
  // The confirmation may close before the answerer sees it.
  std::vector<std::string> pinDialogs;
  for (const std::string& s : answers.seen) {
    EXPECT_NE("PinDialog", s);
    if (s != "TolvoAcceptOnDeviceDialog")
      pinDialogs.push_back(s);
  }
  EXPECT_EQ((std::vector<std::string>{"TolvoPinDialog", "MorvelanMessageBox", "TolvoPinDialog"}), pinDialogs);
  EXPECT_TRUE(manager->m_oldCardLoggedIn);
  EXPECT_EQ(QString::fromUtf8(kSignaturePin), manager->m_oldCardPin);
}

// The main token of an IDPrime card: the label before " (Digital" (or the
// whole label) names it, PIN#1 logs in there and the session stays open; the
// signature PIN does not open it, and a label no token carries is retried
// or cancelled.
TEST_F(RezedeLogin, MainTokenLogin)
{
  struct Case {
    const char* name;
    const char* label;
    std::vector<Step> answers;
    const char* thrown;
    long attempts;
  };
  const Case cases[] = {
      {"signature token's label", "CARD (Digital Signature Pin)", {typed(kCardPin)}, "", 1},
      {"label without the suffix is used whole", "CARD", {typed(kCardPin)}, "", 1},
      {"the signature PIN is not PIN#1", "CARD (Digital Signature Pin)",
       {typed(kSignaturePin), yes(), typed(kCardPin)}, "", 2},
      {"no token with the base label", "OTHER (Digital Signature Pin)", {typed(kCardPin), no()}, kCancelled, 0},
      {"dialog rejected, not cancelled", "CARD", {rejected(), no(), typed(kCardPin)}, "", 1},
      {"dialog rejected, cancelled", "CARD", {rejected(), yes()}, kCancelled, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const long before = logins();
    std::string error;
    unsigned long session = 0;
    std::vector<std::string> seen;
    {
      ScriptedAnswers answers(c.answers);
      try {
        session = manager->loginToBaseToken(QString::fromUtf8(c.label));
      } catch (const RezedeificationException& e) {
        error = QString::fromLocal8Bit(e.what()).toStdString();
      }
      EXPECT_EQ(0u, answers.left());
      seen = answers.seen;
    }
    EXPECT_EQ(c.thrown, error);
    EXPECT_EQ(c.attempts, logins() - before);
    ASSERT_FALSE(seen.empty());
    EXPECT_EQ("PinDialog", seen.front());
    if (*c.thrown == '\0') {
      EXPECT_NE(0ul, session);
      // The session is the caller's and still open.
      EXPECT_EQ(Pkcs11Utils::P11R_OK, p11.closeSession(session));
    }
    // PIN#1 is not kept.
    EXPECT_TRUE(manager->m_newCardPin.isEmpty());
    EXPECT_TRUE(manager->m_newCardKnownPin.isEmpty());
  }
}

}  // namespace
