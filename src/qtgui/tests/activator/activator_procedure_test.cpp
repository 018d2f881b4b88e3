// The activation itself over the scripted suite's module: the window's
// activate button with the entries' checks, the transport login, the PUK, a
// PIN per token and the code's certificate; the close question.
#include "activator_fixture.h"

#include <QCloseEvent>

namespace {

using activatortest::ActivatorTest;

class ActivatorProcedure : public ActivatorTest {
protected:
  // A window after its refresh over a card in transport state.
  void loaded(ActivateCardDialog& w, const std::string& recipe = ";AGENT;{iv};{cert:JanKowalski};fake token")
  {
    ASSERT_NO_FATAL_FAILURE(card(CKS_KARVEN_PIN_NOT_INITIALIZED));
    const std::string code = codes({recipe}).front();
    w.initCustomComponents();
    guitest::ModalAnswerer answerer(answer(code));
    showAndRefresh(w);
    ASSERT_TRUE(w.inputAllowed);
    seen.clear();
  }
  void press(ActivateCardDialog& w)
  {
    w.form()->btnActivate->setEnabled(true);
    guitest::ModalAnswerer answerer(answer(std::string()));
    w.form()->btnActivate->click();
    for (int i = 0; i < 5; ++i)
      QApplication::processEvents(QEventLoop::AllEvents, 20);
  }
};

TEST_F(ActivatorProcedure, ActivatesAndWritesTheCertificate)
{
  guitest::StepShots shots;
  ActivateCardDialog w;
  ASSERT_NO_FATAL_FAILURE(loaded(w));
  const unsigned long loginsBefore = fakeGet("calls.C_Login");
  fillPairs(w, QStringLiteral("5678"), QStringLiteral("24681357"));
  shots.shoot(&w, QStringLiteral("01-filled"));
  press(w);
  EXPECT_EQ((std::vector<std::string>{"Karta aktywowana."}), seen);
  EXPECT_EQ(QDialog::Accepted, w.result());
  // The administrator PIN takes the PUK, then the user PIN its value (the
  // last one sent, 4 characters); the agent's login, the PUK's, then the
  // holder's with the new PIN for the certificate write.
  EXPECT_EQ(2, get("calls.init"));
  EXPECT_EQ(4, get("init.new"));
  EXPECT_EQ(3ul, fakeGet("calls.C_Login") - loginsBefore);
  EXPECT_EQ(static_cast<unsigned long>(CKU_USER), fakeGet("login.user"));
  EXPECT_EQ(1ul, fakeGet("calls.C_CreateObject"));
  EXPECT_TRUE(w.userCertificates.empty()) << "the written certificate is consumed";
  EXPECT_EQ(nullptr, QApplication::overrideCursor());
}

// The entries' checks before anything reaches the card: the warning, which
// entries are emptied, and no card command.
TEST_F(ActivatorProcedure, EntryChecks)
{
  struct Case {
    const char* name;
    const char* pin;
    const char* pinConfirm;
    const char* puk;
    const char* pukConfirm;
    const char* warning;
    bool pinEmptied;
    bool pukEmptied;
  };
  const Case cases[] = {
      {"space in the PIN", "56 8", "56 8", "24681357", "24681357", "Kod PIN zawiera nieprawidłowe znaki.", true,
       false},
      {"non-ASCII PUK", "5678", "5678", "2468135ż", "2468135ż", "Kod PUK zawiera nieprawidłowe znaki.", false, true},
      {"empty confirmation", "5678", "", "24681357", "24681357",
       "Nie wszystkie wymagane pola zostały uzupełnione.", true, true},
      {"PUK repeated wrongly", "5678", "5678", "24681357", "24681358", "Niepoprawnie powtórzony kod.", true, true},
      {"PIN differs in case", "abcd", "ABCD", "24681357", "24681357", "Niepoprawnie powtórzony kod.", true, true},
  };
  ActivateCardDialog w;
  ASSERT_NO_FATAL_FAILURE(loaded(w));
  const unsigned long logins = fakeGet("calls.C_Login");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    seen.clear();
    Ui_ActivateCardDialog* ui = w.form();
    ui->pinLineEdit->setText(QString::fromUtf8(c.pin));
    ui->pinConfirmLineEdit->setText(QString::fromUtf8(c.pinConfirm));
    ui->pukLineEdit->setText(QString::fromUtf8(c.puk));
    ui->pukConfirmLineEdit->setText(QString::fromUtf8(c.pukConfirm));
    press(w);
    EXPECT_EQ(std::vector<std::string>{c.warning}, seen);
    EXPECT_EQ(c.pinEmptied, ui->pinLineEdit->text().isEmpty());
    EXPECT_EQ(c.pukEmptied, ui->pukConfirmLineEdit->text().isEmpty());
    EXPECT_FALSE(ui->btnActivate->isEnabled());
    EXPECT_EQ(0, get("calls.init"));
    EXPECT_EQ(logins, fakeGet("calls.C_Login"));
    EXPECT_TRUE(w.isVisible());
  }
  EXPECT_EQ(nullptr, QApplication::overrideCursor());
}

// A refused certificate write that the holder does not retry: the card is
// active all the same, and the message says what is missing.
TEST_F(ActivatorProcedure, RefusedCertificateWrite)
{
  ActivateCardDialog w;
  ASSERT_NO_FATAL_FAILURE(loaded(w));
  fakeSet("rv.C_CreateObject", CKR_DEVICE_ERROR);
  closeAnswer = QMessageBox::No;
  fillPairs(w, QStringLiteral("5678"), QStringLiteral("24681357"));
  press(w);
  EXPECT_EQ((std::vector<std::string>{
                "Wystąpił błąd podczas instalacji certyfikatu na karcie.\nCzy chcesz spróbować ponownie?",
                "Karta została aktywowana ale nie udało się zainstalować certyfikatu."}),
            seen);
  EXPECT_EQ(2, get("calls.init")) << "the PUK and the PIN";
  EXPECT_EQ(1u, w.userCertificates.size()) << "the certificate not written stays first";
  EXPECT_EQ(QDialog::Accepted, w.result());
}

// Fewer PINs than token names, or none: nothing is sent to the card.
TEST_F(ActivatorProcedure, TooFewPinsSendNothing)
{
  ASSERT_NO_FATAL_FAILURE(card(CKS_KARVEN_PIN_NOT_INITIALIZED));
  struct Case {
    const char* name;
    QStringList pins;
    QStringList names;
  };
  const Case cases[] = {
      {"no PIN", {}, {}},
      {"one PIN, two tokens", {QStringLiteral("5678")}, {QStringLiteral("fake token"), QStringLiteral("KARVEN 2")}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ActivateCardDialog w;
    w.withoutView = true;
    w.transportCode = QStringLiteral("AGENT");
    w.tokenNames = c.names;
    bool result = true;
    {
      guitest::ModalAnswerer answerer(answer(std::string()));
      result = w.activateKarven(c.pins, QStringLiteral("24681357"));
    }
    EXPECT_FALSE(result);
    EXPECT_EQ(0ul, fakeGet("calls.C_Login"));
    EXPECT_EQ(0, get("calls.init"));
  }
}

// The certificate's label on the card: its common name, "QUALIFIED" for a
// qualified one, "SEAL" on the second token of a two-token card.
TEST_F(ActivatorProcedure, CertificateLabel)
{
  const std::string code = codes({";AGENT;{iv};{cert:JanKowalski};TOK1"}).front();
  ActivateCardDialog w;
  w.withoutView = true;
  QString text = QString::fromStdString(code);
  {
    guitest::ModalAnswerer answerer(answer(std::string()));
    ASSERT_TRUE(w.checkActivationCode(text, nullptr, false));
  }
  ASSERT_EQ(1u, w.userCertificates.size());
  EXPECT_EQ(QStringLiteral("JanKowalski"), w.certificateLabel(w.userCertificates.front()));
  w.tokenNames = QStringList{QStringLiteral("KARVEN 2")};
  EXPECT_EQ(QStringLiteral("SEAL"), w.certificateLabel(w.userCertificates.front()));
  w.tokenNames = QStringList{QStringLiteral("karven 2")};
  EXPECT_EQ(QStringLiteral("JanKowalski"), w.certificateLabel(w.userCertificates.front()));
}

// Closing asks first: No keeps the window (and the module's logging), Yes
// lets it go.
TEST_F(ActivatorProcedure, CloseQuestion)
{
  ActivateCardDialog w;
  w.withoutView = true;
  w.show();
  for (QMessageBox::StandardButton reply : {QMessageBox::No, QMessageBox::Yes}) {
    seen.clear();
    closeAnswer = reply;
    {
      guitest::ModalAnswerer answerer(answer(std::string()));
      w.close();
      for (int i = 0; i < 5; ++i)
        QApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    EXPECT_EQ((std::vector<std::string>{"Czy chcesz przerwać aktywację?"}), seen);
    EXPECT_EQ(reply == QMessageBox::No, w.isVisible());
  }
}

// A cancelled code dialog ends the IDPrime activation instead of coming back.
TEST_F(ActivatorProcedure, IdPrimeCancelledCode)
{
  ActivateCardDialog w;
  w.withoutView = true;
  w.activationCodeRequired = true;
  QString pin, signPin;
  guitest::ModalAnswerer answerer(answer(std::string()));
  EXPECT_FALSE(w.activateIdprime(pin, signPin, true));
  EXPECT_EQ((std::vector<std::string>{"ActivationCodeDialog"}), seen);
}

}  // namespace
