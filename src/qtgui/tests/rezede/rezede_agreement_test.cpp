// A foreign authority's renewal resumed from an application signed
// elsewhere. The signed file: 2 and 3 signatures accepted (".PDF" too), what
// is taken from them (the certificate being renewed, the new card's key
// identifier, the service's digest, which python recomputes from the signed
// ranges), the refusals (name, size, an unsigned or broken file, a changed
// document, the wrong count, each with its box), the pause and its refusal,
// and option 37 back at 0 after every path. The resumed renewal: the
// contract's date choice, an empty digest when the last signature lists no
// attributes, the fall-back to the full flow without a token of the new key,
// the guarded contact-data and summary dialogs, the certificate written to
// the new card only when it is of the named key, the pending verification,
// and the quiet end of a closed install-code dialog.
#include <gtest/gtest.h>

#include <QFile>

#include <string>
#include <vector>

#include "rezede_agreement_fixture.h"

namespace {

using agreementtest::AgreementFixture;
using agreementtest::Answers;

const char kVerifyFailed[] = "Wystąpił błąd podczas weryfikacji podpisów!";
const char kLog[] = "RezedeificationManager::getAndVerifyAgreement(). ";

class RezedeAgreementVerify : public AgreementFixture {};
class RezedeAgreementResume : public AgreementFixture {};

// The file of 2 signatures for a renewal on the same card, of 3 for a new
// card; what each hands on to the rest of the renewal.
TEST_F(RezedeAgreementVerify, SignedApplicationsAccepted)
{
  const struct Case {
    const char* what;
    int carrier;
    bool withNewCard;
    const char* name;
    bool pickInFileDialog;
    const char* resign = nullptr;
  } rows[] = {
      {"two signatures, same card", RezedeificationServiceConnector::WITHOUT_CHANGES, false, "wniosek.pdf", false},
      {"three signatures, new card, picked in the file dialog", RezedeificationServiceConnector::NEW_CARD, true,
       "wniosek3.pdf", true},
      {"a name in capitals", RezedeificationServiceConnector::WITHOUT_CHANGES, false, "WNIOSEK.PDF", false},
      // Verified by the values only (option 37), a service's certificate
      // that expired after its signature was time-stamped asks for no
      // revocation data: the signature is valid.
      {"the service's certificate expired after its time-stamp", RezedeificationServiceConnector::WITHOUT_CHANGES,
       false, "partly.pdf", false, "partly"},
  };
  for (const Case& r : rows) {
    SCOPED_TRACE(r.what);
    told.clear();
    start(r.carrier);
    makeApplication(r.name, r.withNewCard, r.resign);
    const std::size_t logBefore = logText().size();
    const QByteArray keptKeyId("kept");
    manager->m_newKeyId = keptKeyId;
    QByteArray signedApplication, digest("untouched");
    QString chosen;
    bool ok = false;
    Answers a;
    a.file = path(r.name);
    a.pickInFileDialog = r.pickInFileDialog;
    EXPECT_EQ("", verify(a, signedApplication, chosen, digest, &ok)) << logText();
    EXPECT_TRUE(ok) << toldText() << logText();
    EXPECT_EQ(a.file, chosen);
    EXPECT_EQ(bytes(r.name), signedApplication);
    // Signature 0 is the old card's, the last the service's.
    EXPECT_EQ(bytes("oldCert.der"), manager->m_oldCertDer);
    EXPECT_EQ(QByteArray::fromStdString(serviceDigest(r.name)).toStdString(), digest.toBase64().toStdString());
    EXPECT_EQ(r.withNewCard ? QByteArray::fromHex(bytes("new.kid")) : keptKeyId, manager->m_newKeyId);
    EXPECT_EQ(0, verifyOnlyMath());
    EXPECT_EQ(r.pickInFileDialog ? 1u : 0u, count(toldText(), "file dialog"));
    EXPECT_EQ(0u, count(toldText(), "box:")) << toldText();
    const std::string log = logText().substr(logBefore);
    EXPECT_EQ(r.withNewCard ? 3u : 2u, count(log, std::string(kLog) + "Verify OK")) << log;
    EXPECT_TRUE(contains(log, std::string(kLog) + "END return TRUE")) << log;
  }
}

// Every refusal of the chosen file: its one box, false, the path still
// handed back, and option 37 at 0 again.
TEST_F(RezedeAgreementVerify, RefusedFiles)
{
  start(RezedeificationServiceConnector::WITHOUT_CHANGES);
  makeApplication("two.pdf", false);
  makeApplication("three.pdf", true);
  const std::string two = file("two.pdf");
  suitetest::writeFile(dir.file("two.txt"), two);
  // The page drawn differently, the same length: every signature breaks.
  std::string changed = two;
  const std::size_t at = changed.find("100 100 l");
  ASSERT_NE(std::string::npos, at);
  changed.replace(at, 9, "100 190 l");
  suitetest::writeFile(dir.file("changed.pdf"), changed);
  suitetest::writeFile(dir.file("cut.pdf"), two.substr(0, two.size() / 2));
  suitetest::writeFile(dir.file("unsigned.pdf"), applicationPdf().toStdString());
  suitetest::writeFile(dir.file("exact.pdf"), std::string(1048576, 'x'));
  suitetest::writeFile(dir.file("over.pdf"), std::string(1048577, 'x'));

  const struct Case {
    const char* what;
    const char* name;
    int carrier;
    int maxMiB;  // the service's limit; 0: the double's
    std::string box;
    std::string logged;
  } rows[] = {
      {"not a PDF name", "two.txt", RezedeificationServiceConnector::WITHOUT_CHANGES, 0,
       "Plik powinien być w formacie PDF!", ""},
      {"one byte over the limit", "over.pdf", RezedeificationServiceConnector::WITHOUT_CHANGES, 1,
       "Rozmiar pliku jest zbyt duży!", ""},
      {"exactly the limit passes the size test", "exact.pdf", RezedeificationServiceConnector::WITHOUT_CHANGES, 1,
       kVerifyFailed, std::string(kLog) + "END return FALSE"},
      {"not a signed message", "unsigned.pdf", RezedeificationServiceConnector::WITHOUT_CHANGES, 0, kVerifyFailed,
       std::string(kLog) + "END return FALSE"},
      {"a truncated file", "cut.pdf", RezedeificationServiceConnector::WITHOUT_CHANGES, 0, kVerifyFailed,
       std::string(kLog) + "END return FALSE"},
      {"a changed document", "changed.pdf", RezedeificationServiceConnector::WITHOUT_CHANGES, 0, kVerifyFailed,
       std::string(kLog) + "Verify status SGN_INV"},
      {"a new card's file with two signatures", "two.pdf", RezedeificationServiceConnector::NEW_CARD, 0,
       "Dokument nie zawiera dokładnie 3 podpisów!",
       std::string(kLog) + "mrvGetMessageSignatureCount return sgnCount: 2"},
      {"the same card's file with three signatures", "three.pdf", RezedeificationServiceConnector::WITHOUT_CHANGES,
       0, "Dokument nie zawiera dokładnie 2 podpisów!",
       std::string(kLog) + "mrvGetMessageSignatureCount return sgnCount: 3"},
  };
  const int serviceLimit = manager->m_serviceConnector.m_maxContractFileSize;
  for (const Case& r : rows) {
    SCOPED_TRACE(r.what);
    told.clear();
    const std::size_t logBefore = logText().size();
    manager->m_carrierType = r.carrier;
    manager->m_recertificationType = manager->getRezedeificationType();
    manager->m_serviceConnector.m_maxContractFileSize = r.maxMiB != 0 ? r.maxMiB : serviceLimit;
    QByteArray signedApplication("before"), digest("before");
    QString chosen;
    bool ok = true;
    Answers a;
    a.file = path(r.name);
    EXPECT_EQ("", verify(a, signedApplication, chosen, digest, &ok));
    EXPECT_FALSE(ok);
    EXPECT_EQ(a.file, chosen);
    EXPECT_EQ(QByteArray("before"), signedApplication);
    EXPECT_EQ(QByteArray("before"), digest);
    EXPECT_EQ("chooser\nbox:" + r.box + "\n", toldText());
    EXPECT_EQ(0, verifyOnlyMath());
    const std::string log = logText().substr(logBefore);
    if (!r.logged.empty()) {
      EXPECT_TRUE(contains(log, r.logged)) << log;
    }
    EXPECT_FALSE(contains(log, "END return TRUE")) << log;
  }
}

// The chooser closed: Yes pauses the renewal, No gives false; neither
// touches the outputs.
TEST_F(RezedeAgreementVerify, ChooserClosed)
{
  start(RezedeificationServiceConnector::WITHOUT_CHANGES);
  const std::string question =
      "box:Czy chcesz anulować recertyfikację?\nMożesz wstrzymać bieżący proces i powrócić potem z podpisanym "
      "wnioskiem.";
  for (QMessageBox::StandardButton button : {QMessageBox::Yes, QMessageBox::No}) {
    const bool yes = button == QMessageBox::Yes;
    SCOPED_TRACE(yes ? "Yes" : "No");
    told.clear();
    Answers a;
    a.question = button;
    QByteArray signedApplication, digest("before");
    QString chosen = QStringLiteral("before");
    bool ok = true;
    EXPECT_EQ(yes ? "Proces został wstrzymany." : "", verify(a, signedApplication, chosen, digest, &ok));
    if (!yes) {
      EXPECT_FALSE(ok);
    }
    EXPECT_EQ("chooser\n" + question + "\n", toldText());
    EXPECT_EQ(QStringLiteral("before"), chosen);
    EXPECT_EQ(QByteArray("before"), digest);
    EXPECT_EQ(0, verifyOnlyMath());
  }
  EXPECT_EQ(1u, count(logText(), "RezedeificationManager getAndVerifyAgreement(). END"));
}

// A last signature whose attributes the core does not list (a bare PKCS#7
// signature) is accepted and leaves the digest as the caller gave it; the
// resumed renewal then asks the service with an empty digest.
TEST_F(RezedeAgreementVerify, NoMessageDigestLeavesTheDigest)
{
  start(RezedeificationServiceConnector::WITHOUT_CHANGES);
  makeApplication("plain.pdf", false, "plain");
  QByteArray signedApplication, digest("given");
  QString chosen;
  bool ok = false;
  Answers a;
  a.file = path("plain.pdf");
  EXPECT_EQ("", verify(a, signedApplication, chosen, digest, &ok));
  EXPECT_TRUE(ok) << toldText() << logText();
  EXPECT_EQ(QByteArray("given"), digest);

  told.clear();
  EXPECT_EQ("Anulowano operację.", resume(a));
  const std::vector<std::string> asked = requests("getRezedeificationContractData");
  ASSERT_EQ(1u, asked.size());
  EXPECT_EQ("getRezedeificationContractData digestB64=", asked[0]);
  EXPECT_EQ(0, verifyOnlyMath());
}

// The whole resumed renewal onto the new card: the date choice from the
// service's record of the contract, the new name asked with it, the
// request with the contact data, the certificate written to the new card.
TEST_F(RezedeAgreementResume, NewCardRenewedFromTheSignedFile)
{
  const struct Case {
    const char* what;
    const char* contract;  // the double's answer about the contract
    RezedeificationParameters::DateChoice dateChoice;
    const char* beginning;  // the new name's request
  } rows[] = {
      {"validity after the old certificate", "ok", RezedeificationParameters::AFTER_END_PREVIOUS, "beginning=1"},
      {"validity from now", "fromnow", RezedeificationParameters::NOW, "beginning=0"},
  };
  for (const Case& r : rows) {
    SCOPED_TRACE(r.what);
    told.clear();
    start(RezedeificationServiceConnector::NEW_CARD, {{"getRezedeificationContractData", r.contract},
                                                      {"recertify", "completed:" + dir.file("renewedNew.pem")}});
    // The card of an earlier run is empty again.
    tool(std::string("--login --pin ") + agreementtest::kPin +
         " --token-label Nowa --delete-object --type cert --id " + file("new.kid"));
    ASSERT_FALSE(contains(certificatesOn(agreementtest::kNewToken), "Jan Nowy"));
    makeApplication("wniosek.pdf", true);
    // The opposite beforehand: the choice must come from the service.
    manager->m_dateChoice = r.dateChoice == RezedeificationParameters::NOW
                                ? RezedeificationParameters::AFTER_END_PREVIOUS
                                : RezedeificationParameters::NOW;
    Answers a;
    a.file = path("wniosek.pdf");
    EXPECT_EQ("", resume(a)) << toldText() << logText();
    EXPECT_EQ(r.dateChoice, manager->m_dateChoice);
    EXPECT_EQ(2, manager->m_recertificationType);
    const std::vector<std::string> contract = requests("getRezedeificationContractData");
    ASSERT_EQ(1u, contract.size());
    EXPECT_EQ("getRezedeificationContractData digestB64=" + serviceDigest("wniosek.pdf"), contract[0]);
    const std::vector<std::string> name = requests("getNewCertificateData");
    ASSERT_EQ(1u, name.size());
    EXPECT_TRUE(contains(name[0], r.beginning)) << name[0];
    const std::vector<std::string> renewal = requests("recertify");
    ASSERT_EQ(1u, renewal.size());
    EXPECT_TRUE(contains(renewal[0], "sessionId=sess-obcy email=jan@example.com ")) << renewal[0];
    EXPECT_TRUE(contains(renewal[0], "consents=MAIL_AGREEMENT/1/")) << renewal[0];
    EXPECT_EQ(QStringLiteral("jan@example.com"), manager->m_mail);
    EXPECT_EQ(bytes("renewedNew.pem"), manager->m_newCertBytes);
    const std::string written = certificatesOn(agreementtest::kNewToken);
    EXPECT_TRUE(contains(written, "Jan Nowy")) << written;
    EXPECT_TRUE(contains(toldText(), "Nowy certyfikat został poprawnie wystawiony i zainstalowany na Twojej karcie."))
        << toldText();
    EXPECT_TRUE(contains(toldText(), "contact\nsummary\n")) << toldText();
    EXPECT_TRUE(contains(logText(), "RezedeificationManager recertifyWithAgreement(). Success END"));
    EXPECT_EQ(0, verifyOnlyMath());
  }
}

// The contact data and the summary are guarded: closed, the cancel question
// follows; Yes cancels, No goes on (the contact data as they stand, the
// summary shown again).
TEST_F(RezedeAgreementResume, GuardedDialogs)
{
  const std::string question = "box:Czy chcesz anulować recertyfikację?";
  const struct Case {
    const char* what;
    bool closeContact;
    bool closeSummary;
    QMessageBox::StandardButton answer;
    std::string error;
    std::string seen;
  } rows[] = {
      {"contact closed, Yes", true, false, QMessageBox::Yes, "Anulowano operację.", "contact\n" + question + "\n"},
      {"contact closed, No", true, false, QMessageBox::No, "", "contact\n" + question + "\nsummary\n"},
      {"summary closed, Yes", false, true, QMessageBox::Yes, "Anulowano operację.", "summary\n" + question + "\n"},
      {"summary closed, No", false, true, QMessageBox::No, "", "summary\n" + question + "\nsummary\n"},
  };
  for (const Case& r : rows) {
    SCOPED_TRACE(r.what);
    told.clear();
    contactClosed = summaryClosed = false;
    start(RezedeificationServiceConnector::NEW_CARD, {{"recertify", "completed:" + dir.file("renewedNew.pem")}});
    tool(std::string("--login --pin ") + agreementtest::kPin +
         " --token-label Nowa --delete-object --type cert --id " + file("new.kid"));
    makeApplication("wniosek.pdf", true);
    const std::size_t logBefore = logText().size();
    Answers a;
    a.file = path("wniosek.pdf");
    a.closeContact = r.closeContact;
    a.closeSummary = r.closeSummary;
    a.question = r.answer;
    EXPECT_EQ(r.error, resume(a)) << toldText();
    EXPECT_TRUE(contains(toldText(), r.seen)) << toldText();
    EXPECT_EQ(r.error.empty() ? 1u : 0u, requests("recertify").size());
    EXPECT_EQ(r.error.empty(), contains(certificatesOn(agreementtest::kNewToken), "Jan Nowy"));
    if (!r.error.empty()) {
      const std::string log = logText().substr(logBefore);
      EXPECT_TRUE(contains(log, "RezedeificationManager::recertifyWithAgreement(). Rezedeification cancelled\n"))
          << log;
    }
  }
}

// What the service returns is installed only when it is a certificate of
// the key the application named; a pending verification is told.
TEST_F(RezedeAgreementResume, ServiceAnswers)
{
  const std::string badAnswer = "Otrzymano błędny format odpowiedzi od serwera.";
  const struct Case {
    const char* what;
    std::string recertify;
    std::string error;
    std::string told;
  } rows[] = {
      {"the old key's certificate", "completed:renewedOld.pem", badAnswer, ""},
      {"an unrelated key's certificate", "completed:renewedOther.pem", badAnswer, ""},
      {"no certificate at all", "completed", badAnswer, ""},
      {"still being verified", "pending", "",
       "box:Wniosek jest w trakcie weryfikacji. Zostaniesz powiadomiony mailem, gdy weryfikacja się zakończy i "
       "zostanie wystawiony certyfikat. Uruchom wtedy ponownie program MORVELAN Odnowienie certyfikatu i pobierz "
       "swój certyfikat z serwera."},
  };
  for (const Case& r : rows) {
    SCOPED_TRACE(r.what);
    told.clear();
    std::string script = r.recertify;
    if (script.compare(0, 10, "completed:") == 0)
      script = "completed:" + dir.file(script.substr(10));
    start(RezedeificationServiceConnector::NEW_CARD, {{"recertify", script}});
    makeApplication("wniosek.pdf", true);
    Answers a;
    a.file = path("wniosek.pdf");
    EXPECT_EQ(r.error, resume(a)) << toldText() << logText();
    EXPECT_EQ(1u, requests("recertify").size());
    if (!r.told.empty()) {
      EXPECT_TRUE(contains(toldText(), r.told)) << toldText();
    }
    EXPECT_FALSE(contains(toldText(), "zainstalowany na Twojej karcie")) << toldText();
    const std::string onCard = certificatesOn(agreementtest::kNewToken);
    EXPECT_FALSE(contains(onCard, "Certificate Object")) << onCard;
    EXPECT_EQ(0, verifyOnlyMath());
  }
}

// The full flow takes over when the file is declined (the question answered
// No) or no token holds the named key; the full flow's own start is the
// cancelled stub here, which says "Anulowano operację.".
TEST_F(RezedeAgreementResume, FallsBackToTheFullFlow)
{
  start(RezedeificationServiceConnector::WITHOUT_CHANGES);
  makeApplication("wniosek.pdf", false);
  {
    SCOPED_TRACE("declined");
    Answers a;
    EXPECT_EQ("Anulowano operację.", resume(a));
    EXPECT_TRUE(contains(toldText(), "full flow")) << toldText();
    EXPECT_TRUE(requests("getRezedeificationContractData").empty());
    EXPECT_EQ(0, verifyOnlyMath());
  }
  {
    SCOPED_TRACE("no token with the new key");
    told.clear();
    manager->m_newKeyId = QByteArray::fromHex("0102030405060708090a0b0c0d0e0f1011121314");
    Answers a;
    a.file = path("wniosek.pdf");
    EXPECT_EQ("Anulowano operację.", resume(a));
    EXPECT_EQ(1u, requests("getRezedeificationContractData").size());
    EXPECT_TRUE(contains(toldText(), "box:Nie znaleziono żadnego tokenu dla wybranego wniosku!")) << toldText();
    EXPECT_TRUE(contains(toldText(), "full flow")) << toldText();
    EXPECT_FALSE(contains(toldText(), "contact")) << toldText();
    EXPECT_TRUE(requests("recertify").empty());
    EXPECT_EQ(0, verifyOnlyMath());
  }
}

// A new remote-signing token: closing the install-code or the contact-data
// dialog ends the renewal with no message and no request.
TEST_F(RezedeAgreementResume, NewTolvoTokenClosedDialogsEndQuietly)
{
  const struct Case {
    const char* what;
    bool closeInstallCode;
    bool closeContact;
    std::string seen;
  } rows[] = {
      {"install code closed", true, false, "chooser\ninstall code\n"},
      {"contact data closed", false, true, "chooser\ninstall code\ncontact\n"},
  };
  for (const Case& r : rows) {
    SCOPED_TRACE(r.what);
    told.clear();
    contactClosed = false;
    start(RezedeificationServiceConnector::NEW_TOLVO);
    makeApplication("wniosek.pdf", false);
    const std::size_t logBefore = logText().size();
    Answers a;
    a.file = path("wniosek.pdf");
    a.closeInstallCode = r.closeInstallCode;
    a.closeContact = r.closeContact;
    a.phone = QStringLiteral("600700800");
    EXPECT_EQ("", resume(a));
    EXPECT_EQ(r.seen, toldText());
    EXPECT_EQ(3, manager->m_recertificationType);
    EXPECT_TRUE(requests("recertify").empty());
    const std::string log = logText().substr(logBefore);
    EXPECT_TRUE(contains(log, "RezedeificationManager::recertifyWithAgreement(). Rezedeification cancelled")) << log;
    EXPECT_TRUE(contains(log, "RezedeificationManager recertifyWithAgreement(). END")) << log;
    EXPECT_FALSE(contains(log, "123456")) << "the install code is never logged";
    EXPECT_EQ(0, verifyOnlyMath());
  }
}

}  // namespace

