// The window walk of the renewal program's step dialogs: the code, the
// parameters (each carrier), the date, the foreign authority, the contact,
// the contract (to read and signed), the acceptance of the new certificate,
// its saving, the remote-signing activation, the card's PIN activation and
// its end, the information and waiting boxes, each checked in Polish and
// English on the screen the test runs on (window_walk.h); and the program's
// main window, built against the services' doubles as the program builds it.
#include <gtest/gtest.h>

#include <QLocale>

#include "cardservice/InformationDialog.h"
#include "cardservice/PleaseWaitDialog.h"
#include "gui_support.h"
#include "rezede/AcceptRezedeificationParametersDialog.h"
#include "rezede/ActivateKarvenPinDialog.h"
#include "rezede/CardActivatedDialog.h"
#include "rezede/MailDialog.h"
#include "rezede/RezedeMainWindow.h"
#include "rezede/RezedeTolvoActivationDialog.h"
#include "rezede/RezedeificationCodeDialog.h"
#include "rezede/RezedeificationContractDialog.h"
#include "rezede/RezedeificationForeignCaDialog.h"
#include "rezede/RezedeificationParametersDialog.h"
#include "rezede/RezedeificationSaveCertificateDialog.h"
#include "rezede/RezedeificationTimeDialog.h"
#include "signcert.h"
#include "suite_cli.h"
#include "rezede_manager_fixture.h"
#include "window_walk.h"

namespace {

using Carrier = RezedeificationServiceConnector::CarrierType;
using P = RezedeificationParameters;

// The main window's construction asks the services: the walk's fixture
// starts their doubles when a row needs them.
class WindowWalk : public rezedetest::RezedeEngineTest {
protected:
  // A certificate of a person with Polish letters in the name (the current
  // one of the acceptance dialog), from openssl.
  std::unique_ptr<SignedCertificate> certificate()
  {
    suitetest::writeFile(dir.file("c.cnf"), std::string("[req]\ndistinguished_name = dn\nprompt = no\n"
                                                        "string_mask = utf8only\nutf8 = yes\n[dn]\nC = PL\n"
                                                        "GN = Małgorzata\nSN = Żółkiewska-Brzęczyszczykiewicz\n"
                                                        "serialNumber = PNOPL-80010112345\n"));
    const std::string err = suitetest::runAll(
        dir, {"openssl req -x509 -utf8 -newkey ec -pkeyopt ec_paramgen_curve:P-256 -nodes -keyout c.key -out c.pem "
              "-days 700 -config c.cnf",
              "openssl x509 -in c.pem -outform DER -out c.der"});
    EXPECT_EQ("", err);
    der = suitetest::readFile<std::string>(dir.file("c.der"));
    auto c = std::make_unique<SignedCertificate>();
    EXPECT_GT(c->readFromBuff(der.data(), static_cast<long>(der.size()), 0), 0);
    return c;
  }
  suitetest::ScratchDir dir;
  std::string der;
};

TEST_F(WindowWalk, RezedeStepDialogs)
{
  SUITE_NEED_PROGRAM("openssl", "openssl");
  QApplication::setAttribute(Qt::AA_DontUseNativeDialogs, true);
  const std::unique_ptr<SignedCertificate> current = certificate();
  const QByteArray pdf = QByteArray("%PDF-1.4\n1 0 obj\n<<>>\nendobj\n%%EOF\n");
  const std::vector<std::pair<int, QString>> newDn = {
      {AttributeValue::ATTR_C, QStringLiteral("PL")},
      {AttributeValue::ATTR_GN, QString::fromUtf8("Małgorzata")},
      {AttributeValue::ATTR_SN, QString::fromUtf8("Żółkiewska-Brzęczyszczykiewicz")},
      {AttributeValue::ATTR_SERIAL_NUMBER, QStringLiteral("PNOPL-80010112345")}};
  auto params = [](Carrier carrier, bool foreign) {
    return [carrier, foreign] {
      return std::unique_ptr<QWidget>(
          new RezedeificationParametersDialog(nullptr, 60, true, false, false, 24, carrier, true, foreign));
    };
  };
  auto accept = [&](P::RezedeificationType type, bool tolvo) {
    return [&, type, tolvo] {
      return std::unique_ptr<QWidget>(new AcceptRezedeificationParametersDialog(
          newDn, QStringLiteral("05-03-2027"), QStringLiteral("05-03-2029"), current.get(), 60, 24, true, P::NOW,
          QStringLiteral("malgorzata.zolkiewska@example.pl"), QStringLiteral("+48600100200"), type, tolvo, nullptr));
    };
  };
  auto info = [](InformationDialog::ButtonType button, InformationDialog::IconType icon) {
    return [button, icon] {
      return std::unique_ptr<QWidget>(new InformationDialog(
          QStringLiteral("MORVELAN"),
          QString::fromUtf8("Certyfikat został zapisany na karcie. Możesz teraz podpisywać nim dokumenty."), button,
          icon));
    };
  };
  guitest::walkWindows({
      {"code", [] { return std::unique_ptr<QWidget>(new RezedeificationCodeDialog(nullptr)); }},
      {"parameters-same-card", params(Carrier::WITHOUT_CHANGES, false)},
      {"parameters-new-card", params(Carrier::NEW_CARD, false)},
      {"parameters-new-tolvo", params(Carrier::NEW_TOLVO, false)},
      {"parameters-foreign", params(Carrier::NEW_CARD, true)},
      {"time", [] { return std::unique_ptr<QWidget>(new RezedeificationTimeDialog(nullptr)); }},
      {"foreign-ca", [] { return std::unique_ptr<QWidget>(new RezedeificationForeignCaDialog(nullptr)); }},
      {"mail-and-phone",
       [] { return std::unique_ptr<QWidget>(new MailDialog(MailDialog::MailAndPhone, true, true)); }},
      {"mail-only", [] { return std::unique_ptr<QWidget>(new MailDialog(MailDialog::MailOnly, false, false)); }},
      {"phone-only", [] { return std::unique_ptr<QWidget>(new MailDialog(MailDialog::PhoneOnly, false, true)); }},
      {"contract", [&] { return std::unique_ptr<QWidget>(new RezedeificationContractDialog(pdf, false, nullptr)); }},
      {"contract-signed",
       [&] { return std::unique_ptr<QWidget>(new RezedeificationContractDialog(pdf, true, nullptr)); }},
      {"accept-same-card", accept(P::SAME_CARD, false)},
      {"accept-new-card", accept(P::NEW_CARD_TYPE, false)},
      {"accept-tolvo", accept(P::SAME_TOLVO, true)},
      {"save-certificate",
       [&] {
         return std::unique_ptr<QWidget>(
             new RezedeificationSaveCertificateDialog(std::vector<char>(der.begin(), der.end()), nullptr));
       }},
      {"tolvo-activation", [] { return std::unique_ptr<QWidget>(new RezedeTolvoActivationDialog(QString(), nullptr)); }},
      {"card-pin-activation", [] { return std::unique_ptr<QWidget>(new ActivateKarvenPinDialog(nullptr)); }},
      {"card-activated", [] { return std::unique_ptr<QWidget>(new CardActivatedDialog(true, nullptr)); }},
      {"information-next", info(InformationDialog::ButtonNext, InformationDialog::IconCard)},
      {"information-finish", info(InformationDialog::ButtonFinish, InformationDialog::IconOk)},
      {"information-retry", info(InformationDialog::ButtonRetry, InformationDialog::IconWarning)},
      {"information-tolvo", info(InformationDialog::ButtonOk, InformationDialog::IconTolvoLogo)},
      {"please-wait", [] { return std::unique_ptr<QWidget>(new PleaseWaitDialog(nullptr)); }},
  });
}

// The main window in each language: the service names a minimum version this
// program meets, so the language row is filled; no update server is named.
TEST_F(WindowWalk, RezedeMainWindow)
{
  svctest::DoubleOptions o;
  o.script.emplace("getRezedeificationParameters", "version:3.9.26.31");
  start(o);
  ASSERT_FALSE(HasFatalFailure());
  gui->confManager()->GuiUpdateHost.clear();
  // The window applies the stored language itself: the walk's own.
  guitest::walkWindows({
      {"main-window",
       [this] {
         gui->setLanguageInSignerUserConfig(QLocale().name().left(2));
         return std::unique_ptr<QWidget>(new RezedeMainWindow(QStringLiteral("MORVELAN Odnowienie certyfikatu")));
       }},
  });
}

}  // namespace
