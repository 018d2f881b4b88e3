// The new card of a renewal: the recertification service's activation code
// (transport code or an IDPrime card's encrypted codes, checked against
// libcrypto's cipher), the new card PIN dialog with its limits and pair rule,
// and the manager's step that reads the new card's PIN state and activates
// it through the suite's module with the session's transport code.
#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QTest>
#include <QToolButton>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "activation/ActivateCardDialog.h"
#include "libpkcs11obj/pkcs11karven.h"
#include "rezede/ActivateKarvenPinDialog.h"
#include "rezede_activation_fixture.h"

namespace {

using rezedetest::kSharedIv;
using rezedetest::secretField;

const char kTitle[] = "MORVELAN Odnowienie certyfikatu";
const std::string kFormat = "Nieprawidłowy format pliku z kodem aktywacyjnym ";

// ------------------------------------------------------------ activation code

class RezedeActivationCode : public rezedetest::RezedeActivationTest {};

// The codes of the recertification service, one row each: what is taken and
// the one message a refused code shows.
TEST_F(RezedeActivationCode, RenewalCodes)
{
  struct Case {
    const char* name;
    std::string code;
    bool accepted;
    std::string box;  // empty: none
    const char* transport;
    const char* serial;
    const char* cardPin;
    const char* signPin;
    const char* puk;
  };
  const std::string idprimeSecrets = secretField("1111") + ";" + secretField("2222") + ";" + secretField("87654321");
  const std::string noVector = QByteArray(16, '\x22').toBase64().toStdString();  // 24 characters, no ciphertext
  const Case cases[] = {
      {"transport code, the rest not looked at", ";V1;SN1;AGENT;" + kSharedIv + ";x;y;z", true, "", "AGENT", "SN1",
       "", "", ""},
      {"V2 reads like V1", ";V2;SN2;AGENT2;" + kSharedIv + ";;;", true, "", "AGENT2", "SN2", "", "", ""},
      {"IDPrime card's current codes", ";V2;SN3;;" + kSharedIv + ";" + idprimeSecrets, true, "", "", "SN3", "1111",
       "2222", "87654321"},
      {"no leading separator: refused silently", "V1;SN1;AGENT;" + kSharedIv + ";x;y;z", false, "", "", "", "", "",
       ""},
      {"six fields", ";V1;SN1;AGENT;" + kSharedIv + ";x;y", false, kFormat + "(błędna liczba tokenów)", "", "", "",
       "", ""},
      {"eight fields", ";V1;SN1;AGENT;" + kSharedIv + ";x;y;z;w", false, kFormat + "(błędna liczba tokenów)", "", "",
       "", "", ""},
      {"field 0 compared with its case", ";v1;SN1;AGENT;" + kSharedIv + ";x;y;z", false,
       kFormat + "(błędna liczba tokenów)", "", "", "", "", ""},
      {"empty vector", ";V1;SN1;AGENT;;x;y;z", false, kFormat + "(pusty iv)", "", "SN1", "", "", ""},
      {"vector of no Base64", ";V1;SN1;AGENT;!!!!;x;y;z", false, kFormat + "(pusty iv)", "", "SN1", "", "", ""},
      {"secret of 16 characters", ";V1;SN1;;" + kSharedIv + ";AAAAAAAAAAAAAAAA;" + secretField("2") + ";" +
       secretField("3"), false, kFormat + "(błędna długość PIN'u)", "", "SN1", "", "", ""},
      {"secret of a vector and no ciphertext", ";V1;SN1;;" + kSharedIv + ";" + noVector + ";" + secretField("2") +
       ";" + secretField("3"), false, kFormat + "(nie można odszyfrować PIN'u)", "", "SN1", "", "", ""},
      {"secret under another key", ";V1;SN1;;" + kSharedIv + ";" + secretField("1111") + ";" +
       secretField("2222", "ffeeddccbbaa99887766554433221100") + ";" + secretField("3"), false,
       kFormat + "(nie można odszyfrować PIN'u)", "", "SN1", "1111", "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ActivateCardDialog dialog;
    QString code = QString::fromStdString(c.code);
    bool twoPins = true;
    guitest::ModalAnswerer boxes;
    EXPECT_EQ(c.accepted, dialog.checkActivationCode(code, &twoPins, true));
    if (c.box.empty()) {
      EXPECT_TRUE(boxes.boxes.empty());
    } else {
      ASSERT_EQ(1u, boxes.boxes.size());
      EXPECT_EQ(c.box, boxes.boxes[0].text.toStdString());
      EXPECT_EQ(kTitle, boxes.boxes[0].title.toStdString());
    }
    EXPECT_EQ(c.transport, dialog.transportCode.toStdString());
    EXPECT_EQ(c.serial, dialog.cardSerial.toStdString());
    EXPECT_EQ(c.cardPin, dialog.cardPin.toStdString());
    EXPECT_EQ(c.signPin, dialog.signPin.toStdString());
    EXPECT_EQ(c.puk, dialog.cardPuk.toStdString());
    EXPECT_EQ(!c.accepted, dialog.activationCodeRequired);
    // The caller's text loses its leading separator (when it had one).
    EXPECT_EQ(c.code[0] == ';' ? c.code.substr(1) : c.code, code.toStdString());
    if (c.accepted && *c.transport != '\0') {
      EXPECT_FALSE(twoPins);
    }
  }
}

// The key is a setting: without it, or malformed, no secret decrypts; the
// key of the issuer's codes decrypts the same text in any case of its digits.
TEST_F(RezedeActivationCode, KeyComesFromTheSettings)
{
  const std::string code = ";V1;SN;;" + kSharedIv + ";" + secretField("1111") + ";" + secretField("2222") + ";" +
                           secretField("87654321");
  struct Case {
    const char* key;
    bool accepted;
  };
  const Case cases[] = {{"", false},
                        {"000102030405060708090a0b0c0d0e", false},
                        {"000102030405060708090a0b0c0d0e0f00", false},
                        {"000102030405060708090a0b0c0d0e0g", false},
                        {"000102030405060708090A0B0C0D0E0F", true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.key);
    gui->confManager()->GuiActivationCodeKey = c.key;
    ActivateCardDialog dialog;
    QString text = QString::fromStdString(code);
    bool twoPins = false;
    guitest::ModalAnswerer boxes;
    EXPECT_EQ(c.accepted, dialog.checkActivationCode(text, &twoPins, true));
    EXPECT_EQ(c.accepted ? 0u : 1u, boxes.boxes.size());
    EXPECT_EQ(c.accepted ? "87654321" : "", dialog.cardPuk.toStdString());
  }
}

// ------------------------------------------------------------ PIN dialog

class RezedeActivationPinDialog : public rezedetest::RezedeActivationTest {
protected:
  static QLineEdit* entry(QWidget* d, const char* name) { return d->findChild<QLineEdit*>(QString::fromLatin1(name)); }
  static QToolButton* button(QWidget* d, const char* name)
  {
    return d->findChild<QToolButton*>(QString::fromLatin1(name));
  }
  static QLabel* label(QWidget* d, const char* name) { return d->findChild<QLabel*>(QString::fromLatin1(name)); }
  static void fill(QWidget* d, const char* name, const QString& text)
  {
    entry(d, name)->setText(text);
    QApplication::processEvents();
  }
  // The three pairs filled (the second left empty when not given).
  static void fillAll(QWidget* d, const QString& pin, const QString& puk, const QString& pin2 = QString())
  {
    fill(d, "pinLineEdit", pin);
    fill(d, "pinConfirmLineEdit", pin);
    if (!pin2.isEmpty()) {
      fill(d, "pinLineEdit2", pin2);
      fill(d, "pinConfirmLineEdit2", pin2);
    }
    fill(d, "pukLineEdit", puk);
    fill(d, "pukConfirmLineEdit", puk);
  }
};

// The token's limits, narrowed or widened by the settings within the
// token's maximum; the PUK's 8 to 64 with its own setting.
TEST_F(RezedeActivationPinDialog, LengthLimits)
{
  ASSERT_NO_FATAL_FAILURE(card(0));
  struct Case {
    long pinSetting, pukSetting;
    int pinLength, pukLength;
    bool right;
    const char* pinHint;
    const char* pukHint;
  };
  const Case cases[] = {
      {0, 0, 4, 8, true, "od 4 do 8 znaków", "od 8 do 64 znaków"},
      {0, 0, 3, 8, false, "od 4 do 8 znaków", "od 8 do 64 znaków"},
      {0, 0, 9, 8, false, "od 4 do 8 znaków", "od 8 do 64 znaków"},
      {0, 0, 8, 64, true, "od 4 do 8 znaków", "od 8 do 64 znaków"},
      {0, 0, 4, 65, false, "od 4 do 8 znaków", "od 8 do 64 znaków"},
      {0, 0, 4, 7, false, "od 4 do 8 znaków", "od 8 do 64 znaków"},
      {6, 0, 5, 8, false, "od 6 do 8 znaków", "od 8 do 64 znaków"},
      {6, 0, 6, 8, true, "od 6 do 8 znaków", "od 8 do 64 znaków"},
      {3, 0, 3, 8, true, "od 3 do 8 znaków", "od 8 do 64 znaków"},
      {9, 0, 4, 8, true, "od 4 do 8 znaków", "od 8 do 64 znaków"},
      {0, 10, 4, 9, false, "od 4 do 8 znaków", "od 10 do 64 znaków"},
      {0, 70, 4, 8, true, "od 4 do 8 znaków", "od 8 do 64 znaków"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.pinSetting) + "/" + std::to_string(c.pukSetting) + " PIN " +
                 std::to_string(c.pinLength) + " PUK " + std::to_string(c.pukLength));
    gui->confManager()->GuiActivatorPinMinLength = c.pinSetting;
    gui->confManager()->GuiActivatorPukMinLength = c.pukSetting;
    ActivateKarvenPinDialog d;
    ASSERT_TRUE(d.initCustomComponents(false));
    d.show();
    fillAll(&d, QString(c.pinLength, QLatin1Char('7')), QString(c.pukLength, QLatin1Char('5')));
    EXPECT_EQ(c.right, d.isUserInputOK());
    EXPECT_EQ(c.right, button(&d, "nextButton")->isEnabled());
    EXPECT_EQ(c.pinHint, label(&d, "pinLengthLabel")->text().toStdString());
    EXPECT_EQ(c.pukHint, label(&d, "pukLengthLabel")->text().toStdString());
  }
}

// The pair rule: equal texts, case and blanks counted; the second pair only
// while it is shown; the marks and the focus follow the last change.
TEST_F(RezedeActivationPinDialog, PairsAndSecondPin)
{
  ASSERT_NO_FATAL_FAILURE(card(0));
  guitest::StepShots shots;
  {
    ActivateKarvenPinDialog d;
    ASSERT_TRUE(d.initCustomComponents(false));
    d.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&d));
    for (const char* hidden : {"token1Label", "token2Label", "pinLineEdit2", "pinConfirmLineEdit2"})
      EXPECT_FALSE(d.findChild<QWidget*>(QString::fromLatin1(hidden))->isVisible()) << hidden;
    shots.shoot(&d, QStringLiteral("one-pin-empty"));
    fillAll(&d, QStringLiteral("abcd"), QStringLiteral("12345678"));
    EXPECT_TRUE(d.isUserInputOK());
    EXPECT_TRUE(button(&d, "nextButton")->hasFocus());
    EXPECT_EQ(QStringList{QStringLiteral("abcd")}, d.getPins());
    EXPECT_EQ(QStringLiteral("12345678"), d.getPuk());
    shots.shoot(&d, QStringLiteral("one-pin-filled"));
    // One character of the PUK confirmation deleted.
    entry(&d, "pukConfirmLineEdit")->setFocus();
    QTest::keyClick(entry(&d, "pukConfirmLineEdit"), Qt::Key_Backspace);
    EXPECT_FALSE(button(&d, "nextButton")->isEnabled());
    EXPECT_TRUE(entry(&d, "pukConfirmLineEdit")->hasFocus());
    // Texts that differ only in case or a trailing blank are not equal.
    for (const char* other : {"abcD", "abcd "}) {
      fillAll(&d, QStringLiteral("abcd"), QStringLiteral("12345678"));
      fill(&d, "pinConfirmLineEdit", QString::fromLatin1(other));
      EXPECT_FALSE(d.isUserInputOK()) << other;
    }
  }
  ActivateKarvenPinDialog d;
  ASSERT_TRUE(d.initCustomComponents(true));
  d.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&d));
  EXPECT_TRUE(label(&d, "token1Label")->isVisible());
  fillAll(&d, QStringLiteral("1234"), QStringLiteral("12345678"));
  EXPECT_FALSE(d.isUserInputOK()) << "the shown second pair must be filled";
  fill(&d, "pinLineEdit2", QStringLiteral("5678"));
  fill(&d, "pinConfirmLineEdit2", QStringLiteral("5678"));
  EXPECT_TRUE(d.isUserInputOK());
  EXPECT_EQ((QStringList{QStringLiteral("1234"), QStringLiteral("5678")}), d.getPins());
  shots.shoot(&d, QStringLiteral("two-pins-filled"));
}

// Escape never closes the dialog; Break asks, No keeps the entries, Yes
// rejects; Enter on a complete form accepts.
TEST_F(RezedeActivationPinDialog, KeysAndBreak)
{
  ASSERT_NO_FATAL_FAILURE(card(0));
  struct Case {
    const char* name;
    bool complete;
    std::function<void(ActivateKarvenPinDialog&)> act;
    QMessageBox::StandardButton answer;  // to the cancel question; NoButton: none expected
    int result;                          // -1: still open
  };
  const Case cases[] = {
      {"Escape, incomplete", false, [](ActivateKarvenPinDialog& d) { QTest::keyClick(&d, Qt::Key_Escape); },
       QMessageBox::NoButton, -1},
      {"Escape, complete", true, [](ActivateKarvenPinDialog& d) { QTest::keyClick(&d, Qt::Key_Escape); },
       QMessageBox::NoButton, -1},
      {"Enter, incomplete", false, [](ActivateKarvenPinDialog& d) { QTest::keyClick(&d, Qt::Key_Enter); },
       QMessageBox::NoButton, -1},
      {"Enter, complete", true, [](ActivateKarvenPinDialog& d) { QTest::keyClick(&d, Qt::Key_Return); },
       QMessageBox::NoButton, QDialog::Accepted},
      {"Break, No", true, [](ActivateKarvenPinDialog& d) { button(&d, "breakButton")->click(); },
       QMessageBox::No, -1},
      {"Break, Yes", false, [](ActivateKarvenPinDialog& d) { button(&d, "breakButton")->click(); },
       QMessageBox::Yes, QDialog::Rejected},
      {"window closed, Yes", false, [](ActivateKarvenPinDialog& d) { d.close(); }, QMessageBox::Yes,
       QDialog::Rejected},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ActivateKarvenPinDialog d;
    ASSERT_TRUE(d.initCustomComponents(false));
    int result = -1;
    QObject::connect(&d, &QDialog::finished, [&result](int r) { result = r; });
    d.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&d));
    if (c.complete)
      fillAll(&d, QStringLiteral("1234"), QStringLiteral("12345678"));
    std::vector<QString> questions;
    {
      guitest::ModalAnswerer answerer([&](QWidget* w) {
        // The PIN dialog itself is modal: only the question is answered.
        auto* box = qobject_cast<QMessageBox*>(w);
        if (box == nullptr)
          return;
        questions.push_back(box->text());
        box->button(c.answer == QMessageBox::NoButton ? QMessageBox::No : c.answer)->click();
      });
      c.act(d);
      guitest::spinUntil([&] { return !questions.empty() || c.answer == QMessageBox::NoButton; }, 5000);
      QApplication::processEvents();
    }
    EXPECT_EQ(c.answer == QMessageBox::NoButton ? 0u : 1u, questions.size());
    if (!questions.empty()) {
      EXPECT_EQ(QStringLiteral("Czy chcesz anulować recertyfikację?"), questions[0]);
    }
    EXPECT_EQ(c.result, result);
    EXPECT_EQ(c.result == -1, d.isVisible());
    if (c.complete) {
      EXPECT_EQ(QStringLiteral("1234"), entry(&d, "pinLineEdit")->text()) << "entries kept";
    }
  }
}

// A token whose PIN information cannot be read: the module's text in a box,
// and the dialog is not to be run.
TEST_F(RezedeActivationPinDialog, UnreadableLimits)
{
  ASSERT_NO_FATAL_FAILURE(card(0));
  // The PIN information is read on a session of its own, which the module
  // now refuses.
  fakeSet("rv.C_OpenSession", static_cast<unsigned long>(CKR_DEVICE_ERROR));
  ActivateKarvenPinDialog d;
  guitest::ModalAnswerer boxes;
  EXPECT_FALSE(d.initCustomComponents(false));
  ASSERT_EQ(1u, boxes.boxes.size());
  EXPECT_EQ(kTitle, boxes.boxes[0].title.toStdString());
  EXPECT_FALSE(boxes.boxes[0].text.isEmpty());
  EXPECT_EQ(QStringLiteral("ograniczenia"), label(&d, "pinLengthLabel")->text());
}

// ------------------------------------------------------------ manager step

class RezedeActivationStep : public rezedetest::RezedeActivationTest {
protected:
  // The manager against the doubles, its session open and its new card the
  // module's token.
  void begin(const std::map<std::string, std::string>& script = {})
  {
    svctest::DoubleOptions o;
    o.script = script;
    ASSERT_NO_FATAL_FAILURE(start(o));
    manager->setQualSession();
    manager->m_sessionId = "S1";
    manager->m_newToken = token;
  }
  std::string activate(bool& result)
  {
    try {
      result = manager->activateNewCard();
    } catch (const RezedeificationException& e) {
      return QString::fromLocal8Bit(e.what()).toStdString();
    }
    return std::string();
  }
  // Answers the new card PIN dialog with `pin` and `puk` (or breaks off) and
  // accepts every message box, recording it.
  guitest::ModalAnswerer::Handler pinDialogAnswer(const QString& pin, const QString& puk, bool breakOff = false)
  {
    return [this, pin, puk, breakOff](QWidget* w) {
      if (auto* box = qobject_cast<QMessageBox*>(w)) {
        // The first line: a module's error text may follow.
        seen.push_back(box->text().section(QLatin1Char('\n'), 0, 0).toStdString());
        QAbstractButton* b = box->button(QMessageBox::Yes);
        (b != nullptr ? b : box->buttons().front())->click();
        return;
      }
      seen.push_back(w->metaObject()->className());
      if (breakOff) {
        // Queued: the question it opens is answered by a later tick, which
        // cannot run while this one waits inside the click.
        QMetaObject::invokeMethod(w->findChild<QToolButton*>(QStringLiteral("breakButton")), "click",
                                  Qt::QueuedConnection);
        return;
      }
      // Copies of their own: the dialog wipes its entries' buffers.
      for (const char* name : {"pinLineEdit", "pinConfirmLineEdit"})
        w->findChild<QLineEdit*>(QString::fromLatin1(name))->setText(QString(pin.constData(), pin.size()));
      for (const char* name : {"pukLineEdit", "pukConfirmLineEdit"})
        w->findChild<QLineEdit*>(QString::fromLatin1(name))->setText(QString(puk.constData(), puk.size()));
      w->findChild<QToolButton*>(QStringLiteral("nextButton"))->click();
    };
  }
  std::vector<std::string> seen;
};

// The new card's PIN state as the suite's module reports it: usable, still
// to be set (or expired), blocked, unknown, or unreadable.
TEST_F(RezedeActivationStep, PinStates)
{
  struct Case {
    const char* name;
    long status;
    long statusRv;
    long infoRv;
    bool activated;
    const char* thrown;
  };
  const Case cases[] = {
      {"usable", CKS_KARVEN_PIN_STATUS_OK, 0, 0, true, ""},
      {"tries left", 3, 0, 0, true, ""},
      {"delivery state", CKS_KARVEN_PIN_NOT_INITIALIZED, 0, 0, false, ""},
      {"expired", 3, static_cast<long>(CKR_PIN_EXPIRED), 0, false, ""},
      {"blocked", CKS_KARVEN_PIN_BLOCKED, 0, 0, false, "PIN zablokowany!"},
      {"status unavailable", CKS_KARVEN_PIN_STATUS_UNAVAILABLE, 0, 0, false, "Status PIN'u nieznany!"},
      {"information unreadable", 0, 0, static_cast<long>(CKR_DEVICE_ERROR), false, "Status PIN'u nieznany!"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_NO_FATAL_FAILURE(card(c.status));
    set("rv.status", c.statusRv);
    set("rv.info", c.infoRv);
    RezedeificationManager m(gui.get());
    m.m_newToken = token;
    std::string error;
    bool activated = !c.activated;
    try {
      activated = m.newCardIsActivated();
    } catch (const RezedeificationException& e) {
      error = QString::fromLocal8Bit(e.what()).toStdString();
    }
    EXPECT_EQ(c.thrown, error);
    if (*c.thrown == '\0') {
      EXPECT_EQ(c.activated, activated);
    }
    Pkcs11Utils::Instance().deinitLibrary();
  }
}

// The card of the suite's module activated with the session's transport
// code: the agent logs in with it, the new PUK and PIN reach the module, the
// first PIN stays for the following login, and the code is never logged.
TEST_F(RezedeActivationStep, KarvenCardActivated)
{
  ASSERT_NO_FATAL_FAILURE(card(CKS_KARVEN_PIN_NOT_INITIALIZED));
  const std::string agentKey = "QEFCQ0RFRkdISUpLTE1OTw==";
  ASSERT_NO_FATAL_FAILURE(begin({{"getTransportCode", "code:;V1;SN1;" + agentKey + ";" + kSharedIv + ";x;y;z"}}));
  bool result = false;
  {
    guitest::ModalAnswerer answerer(pinDialogAnswer(QStringLiteral("5678"), QStringLiteral("24681357")));
    EXPECT_EQ("", activate(result));
  }
  EXPECT_TRUE(result);
  EXPECT_EQ((std::vector<std::string>{"ActivateKarvenPinDialog", "Karta aktywowana."}), seen);
  EXPECT_EQ(QStringLiteral("5678"), manager->m_newCardPin);
  // The agent's login, then the security officer's with the new PUK, under
  // which the administrator PIN gets the PUK and the user PIN its value.
  EXPECT_EQ(2ul, fakeGet("calls.C_Login"));
  EXPECT_EQ(static_cast<unsigned long>(CKU_SO), fakeGet("login.user"));
  EXPECT_EQ(8ul, fakeGet("login.pin_len"));
  EXPECT_EQ(2, get("calls.init"));
  EXPECT_EQ(4, get("init.new"));
  EXPECT_EQ(QString::fromStdString(modulePath), gui->getPkcs11Library());
  EXPECT_EQ(std::vector<std::string>{"getTransportCode sessionId=S1"}, requests("getTransportCode"));
  const std::string log = logText();
  EXPECT_TRUE(contains(log, "RezedeificationManager activateNewCard() Start Karven activation")) << log;
  EXPECT_TRUE(contains(log, "RezedeificationManager activateNewCard() return TRUE. END")) << log;
  for (const std::string& secret : {agentKey, std::string("5678"), std::string("24681357")})
    EXPECT_FALSE(contains(log, secret)) << secret;
  EXPECT_EQ(nullptr, QApplication::overrideCursor());
}

// What ends the step: no code, a code the activation refuses, a service
// fault, the PIN dialog broken off, the module refusing the transport code.
TEST_F(RezedeActivationStep, Failures)
{
  struct Case {
    const char* name;
    std::string transportMode;
    long loginRv;
    long initRv;  // of the card's activation, after the agent's login
    bool breakOff;
    const char* thrown;
    std::vector<std::string> seen;
    const char* logLine;
  };
  const std::string good = "code:;V1;SN1;AGENT;" + kSharedIv + ";x;y;z";
  const char* const kNoCode = "Błąd pobrania kodu transpotowego. Nie można aktywować nowej karty.";
  const char* const kBadCode = "Błędny kod transportowy. Nie można aktywować nowej karty.";
  const Case cases[] = {
      {"empty answer", "empty", 0, 0, false, "Otrzymano pustą odpowiedź od serwera.", {}, ""},
      {"empty code", "code:", 0, 0, false, kNoCode, {}, ""},
      {"not an activation code", "ok", 0, 0, false, kBadCode, {}, ""},
      {"malformed code", "code:;V1;SN1", 0, 0, false, kBadCode, {kFormat + "(błędna liczba tokenów)"}, ""},
      {"service fault", "fault:e=EXPIRED_CODE/any", 0, 0, false, "*", {}, ""},
      {"PIN dialog broken off", good, 0, 0, true, "",
       {"ActivateKarvenPinDialog", "Czy chcesz anulować recertyfikację?"},
       "RezedeificationManager activateNewCard()  return FALSE. END"},
      {"transport code refused", good, static_cast<long>(CKR_PIN_INCORRECT), 0, false, "",
       {"ActivateKarvenPinDialog", "Nieprawidłowy kod aktywacyjny!"},
       "RezedeificationManager activateNewCard(): activateKarven return FALSE. END"},
      {"activation refused", good, 0, static_cast<long>(CKR_DEVICE_ERROR), false, "",
       {"ActivateKarvenPinDialog", "Wystąpił błąd!"},
       "RezedeificationManager activateNewCard(): activateKarven return FALSE. END"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_NO_FATAL_FAILURE(card(CKS_KARVEN_PIN_NOT_INITIALIZED));
    ASSERT_NO_FATAL_FAILURE(begin({{"getTransportCode", c.transportMode}}));
    fakeSet("rv.C_Login", static_cast<unsigned long>(c.loginRv));
    set("rv.init", c.initRv);
    seen.clear();
    bool result = true;
    std::string error;
    {
      guitest::ModalAnswerer answerer(pinDialogAnswer(QStringLiteral("5678"), QStringLiteral("24681357"), c.breakOff));
      error = activate(result);
    }
    if (std::string(c.thrown) == "*") {
      EXPECT_FALSE(error.empty());
    }
    else {
      EXPECT_EQ(c.thrown, error);
    }
    if (error.empty()) {
      EXPECT_FALSE(result);
    }
    EXPECT_EQ(c.seen, seen);
    if (*c.logLine != '\0') {
      EXPECT_TRUE(contains(logText(), c.logLine)) << logText();
    }
    if (c.initRv != 0) {
      // The agent logged in with the transport code of the session.
      EXPECT_EQ(static_cast<unsigned long>(CKU_KARVEN_PERSONALIZATION_AGENT), fakeGet("login.user"));
      EXPECT_EQ(5ul, fakeGet("login.pin_len"));
    }
    EXPECT_TRUE(manager->m_newCardPin.isEmpty());
    EXPECT_EQ(nullptr, QApplication::overrideCursor());
    Pkcs11Utils::Instance().deinitLibrary();
  }
}

}  // namespace

namespace {

// The IDPrime path: the card's module is another maker's (the IDPrime
// stand-in over SoftHSM, a card of two tokens), the service's code carries
// the card's current codes, and the set-up dialog is run on the new card's
// token; a card that cannot be set up, or a token the activation cannot
// find, ends the step as not done.
TEST_F(RezedeActivationStep, IdPrimePath)
{
  std::unique_ptr<suitetest::EnvScope> conf;
  cardtest::softHsmHome(dir, conf);
  if (HasFatalFailure() || IsSkipped())
    return;
  suitetest::writeFile(dir.file("idprime.c"), cardtest::kIdPrimeSource);
  const std::string idprime = dir.file("libIDPrimePKCS11.so");
  ASSERT_TRUE(suitetest::run(dir, "cc -shared -fPIC -O1 -w -I/usr/include/p11-kit-1 -o '" + idprime +
                                      "' idprime.c -DSOFTHSM_PATH='\"" + cardtest::kSoftHsm + "\"' -ldl"));
  void* standIn = dlopen(idprime.c_str(), RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
  ASSERT_NE(nullptr, standIn) << dlerror();
  auto idpSet = reinterpret_cast<void (*)(const char*, long)>(dlsym(standIn, "idp_set"));
  ASSERT_NE(nullptr, idpSet);
  idpSet("serial", 77);
  for (const char* label : {"CARD", "CARD-sig"})
    ASSERT_TRUE(suitetest::run(dir, std::string("softhsm2-util --init-token --free --label ") + label +
                                        " --so-pin " + cardtest::kSoftHsmSoPin + " --pin 1111"));
  Pkcs11Utils& p11 = Pkcs11Utils::Instance();
  ASSERT_EQ(Pkcs11Utils::P11R_OK, p11.initLibrary(QString::fromStdString(idprime)));
  QList<TokenDescription> tokens;
  ASSERT_EQ(Pkcs11Utils::P11R_OK, p11.getTokenList(tokens, false, false));
  TokenDescription signature;
  for (const TokenDescription& t : tokens)
    if (t.label.contains(QLatin1String("(Digital"))) {
      signature = t;
    }
  ASSERT_FALSE(signature.label.isEmpty());
  signature.libraryPath = QString::fromStdString(idprime);
  const std::string code = "code:;V2;" + signature.serialNumber.toStdString() + ";;" + kSharedIv + ";" +
                           secretField("1111") + ";" + secretField("1111") + ";" + secretField("12345678");

  struct Case {
    const char* name;
    bool knownToken;
    const char* firstBox;
  };
  const Case cases[] = {
      {"card already set up: the set-up dialog refuses it", true, ""},
      {"the token to activate is not found", false, "Nie znaleziono tokenu o określonej nazwie!\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_NO_FATAL_FAILURE(begin({{"getTransportCode", code}}));
    manager->m_newToken = signature;
    if (!c.knownToken)
      manager->m_newToken.label.clear();
    bool result = true;
    std::string error;
    std::vector<guitest::SeenBox> boxes;
    {
      guitest::ModalAnswerer answerer;
      error = activate(result);
      boxes = answerer.boxes;
    }
    EXPECT_EQ("", error);
    EXPECT_FALSE(result);
    ASSERT_FALSE(boxes.empty()) << "the reason is told";
    if (*c.firstBox != '\0') {
      EXPECT_EQ(c.firstBox, boxes[0].text.toStdString());
    }
    EXPECT_EQ(QString::fromStdString(idprime), gui->getPkcs11Library());
    const std::string log = logText();
    EXPECT_TRUE(contains(log, "RezedeificationManager activateNewCard() Start IDPrime activation")) << log;
    EXPECT_FALSE(contains(log, "Start Karven activation")) << log;
    EXPECT_TRUE(contains(log, "RezedeificationManager activateNewCard()  return FALSE. END")) << log;
    EXPECT_FALSE(contains(log, "1111")) << log;
    EXPECT_TRUE(manager->m_newCardPin.isEmpty());
    EXPECT_TRUE(manager->m_newCardKnownPin.isEmpty());
    EXPECT_EQ(nullptr, QApplication::overrideCursor());
  }
  p11.deinitLibrary();
  PKCS11Device::unloadHandles();
  conf.reset();
}

}  // namespace
