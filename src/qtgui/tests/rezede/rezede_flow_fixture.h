#pragma once
// A whole renewal run by RezedeificationManager::recertify against the
// services' doubles, on the IDPrime stand-in over SoftHSM: an old card whose
// signature token's key has a qcStatements certificate of an openssl "Dalvon" CA, renewed certificates
// for that key and for another made by python3-cryptography with the same
// CA, and an application PDF the double hands out. Every step dialog is
// answered from a small script, noted in order and photographed.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QByteArray>
#include <QDialog>
#include <QFileDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QTextCodec>
#include <QToolButton>

#include <ctime>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "cardservice/RezedeificationLogger.h"
#include "cardservice/cardsvc_fixture.h"
#include "cards/Pkcs11Utils.h"
#include "cards/idprime_module_fixture.h"
#include "mainwindow/ConfManager.h"
#include "rezedeification/GuiCtx.h"
#include "rezede/RezedeificationManager.h"
#include "rezede/RezedeificationTimeDialog.h"
#include "rezede_manager_fixture.h"
#include "rezede_profiles.h"
#include "src/src/tests/tls/tls_peer.h"
#include "suite_pdf.h"

namespace flowtest {

using rezedetest::labelTexts;

// Distinctive values, so that the log can be searched for them.
constexpr const char* kPin = "739164";
constexpr const char* kCode = "RCODE-5521-SEKRET";
constexpr const char* kInstallCode = "482913";
// The card's signature token as SoftHSM names it (PIN#1 and the signature
// PIN are the same).
constexpr const char* kToken = "Karta-sig";

// The time `offset` seconds from now as openssl ca's YYYYMMDDHHMMSSZ.
inline std::string asnTime(long offset)
{
  const std::time_t t = std::time(nullptr) + offset;
  std::tm utc{};
  gmtime_r(&t, &utc);
  char text[32] = {};
  std::strftime(text, sizeof text, "%Y%m%d%H%M%SZ", &utc);
  return text;
}

// The renewed certificates (python3-cryptography, the Dalvon CA's key) and
// the old key's SHA-1 identifier, which names its objects on the token.
const char kMakeRenewed[] = R"PY(
import datetime
import os
from cryptography import x509
from cryptography.x509.oid import NameOID
from cryptography.hazmat.primitives import hashes, serialization

ca_key = serialization.load_pem_private_key(open("dalvon.key", "rb").read(), None)
ca = x509.load_pem_x509_certificate(open("dalvon.crt", "rb").read())
now = datetime.datetime.now(datetime.timezone.utc)

def issue(pub_file, out, cn):
    pub = serialization.load_der_public_key(open(pub_file, "rb").read())
    c = (x509.CertificateBuilder().subject_name(x509.Name([x509.NameAttribute(NameOID.COMMON_NAME, cn)]))
         .issuer_name(ca.subject).public_key(pub).serial_number(x509.random_serial_number())
         .not_valid_before(now - datetime.timedelta(days=1)).not_valid_after(now + datetime.timedelta(days=730))
         .add_extension(x509.KeyUsage(False, True, False, False, False, False, False, False, False), critical=True)
         .sign(ca_key, hashes.SHA256()))
    open(out + ".pem", "wb").write(c.public_bytes(serialization.Encoding.PEM))
    open(out + ".der", "wb").write(c.public_bytes(serialization.Encoding.DER))

issue("old.pub", "renewed", "renewed")
issue("other.pub", "wrongkey", "wrong key")
if os.path.exists("new.pub"):
    issue("new.pub", "renewednew", "renewed new")
    key = serialization.load_der_public_key(open("new.pub", "rb").read())
    open("new.id", "w").write(x509.SubjectKeyIdentifier.from_public_key(key).digest.hex())
pub = serialization.load_der_public_key(open("old.pub", "rb").read())
open("old.id", "w").write(x509.SubjectKeyIdentifier.from_public_key(pub).digest.hex())
)PY";

// In `dir`: the "Dalvon" CA (dalvon.key, dalvon.crt), the old key (old.key,
// old.pub) with its qcStatements certificate ending in `daysLeft` days
// (old.pem, old.der), another key (other.key, other.pub), the renewed
// certificates of kMakeRenewed and the old key's identifier (old.id).
inline void makeDalvonMaterial(const suitetest::ScratchDir& dir, int daysLeft)
{
  suitetest::writeFile(dir.file("ca.cnf"),
                       "[ca]\ndefault_ca = c\n[c]\ndatabase = index.txt\nnew_certs_dir = .\n"
                       "serial = serial\ndefault_md = sha256\npolicy = p\nunique_subject = no\n"
                       "[p]\ncommonName = supplied\n");
  suitetest::writeFile(dir.file("index.txt"), "");
  suitetest::writeFile(dir.file("serial"), "1000\n");
  suitetest::writeFile(dir.file("old.ext"), "keyUsage=digitalSignature,nonRepudiation\n"
                                            "1.3.6.1.5.5.7.1.3=DER:300A3008060604008E460101\n");
  ASSERT_EQ("", suitetest::runAll(dir, {
      "openssl req -x509 -newkey rsa:2048 -nodes -keyout dalvon.key -subj '/O=DALVON S.A./CN=Kwalifikowane CA' "
      "-days 3650 -out dalvon.crt",
      "test -f old.key || openssl genrsa -out old.key 2048",
      "openssl req -new -key old.key -subj /CN=x -out old.csr",
      "openssl genrsa -out other.key 2048",
      "openssl rsa -in old.key -pubout -outform DER -out old.pub",
      "openssl rsa -in other.key -pubout -outform DER -out other.pub",
      "openssl ca -batch -notext -config ca.cnf -cert dalvon.crt -keyfile dalvon.key -in old.csr -subj "
      "/CN=Jan_Kowalski -startdate " + asnTime(-86400) + " -enddate " + asnTime(86400L * daysLeft) +
      " -extfile old.ext -out old.pem",
      "openssl x509 -in old.pem -outform DER -out old.der",
  }));
  suitetest::writeFile(dir.file("renew.py"), kMakeRenewed);
  ASSERT_TRUE(suitetest::run(dir, "python3 renew.py"));
}

// The application PDF the recertification double hands out (application.pdf).
inline void writeApplicationPdf(const suitetest::ScratchDir& dir)
{
  const std::string contents = "0 0 m 100 100 l S\n";
  suitetest::writeFile(dir.file("application.pdf"),
                       suitetest::pdfFromObjects({
                           "<< /Type /Catalog /Pages 2 0 R >>",
                           "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
                           "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Contents 4 0 R "
                           "/Resources << >> >>",
                           "<< /Length " + std::to_string(contents.size()) + " >>\nstream\n" + contents +
                               "\nendstream",
                       }));
}

// How the step dialogs are answered.
struct Script {
  RezedeificationParameters::DateChoice date = RezedeificationParameters::NOW;
  // Dialog classes rejected on their first showing(s).
  std::map<std::string, int> rejectFirst;
  // Dialogs rejected whenever their texts hold one of these.
  std::vector<std::string> rejectTexts;
  // The answer to the cancel question.
  bool cancelYes = false;
  std::string mail = "jan.kowalski@example.com";
  std::string phone;  // digits after the country prefix; empty: none
  // Asked first about every dialog, once it is noted and photographed: true
  // when it has dealt with it.
  std::function<bool(QWidget*)> answerFirst;
};

class FlowAnswers {
public:
  // Windows around the step dialogs (a program's main window and its code
  // dialog) go to `first`, which says whether it answered them.
  using First = std::function<bool(QWidget*)>;
  explicit FlowAnswers(Script script, guitest::StepShots& shots, First first = First())
      : script_(std::move(script)), shots_(shots), first_(std::move(first)),
        answerer_([this](QWidget* w) { answer(w); })
  {
  }
  // "Class: texts" of every modal window in the order it opened.
  std::vector<std::string> trace;
  int count(const std::string& className) const
  {
    int n = 0;
    for (const std::string& t : trace)
      n += t.compare(0, className.size() + 1, className + ":") == 0 ? 1 : 0;
    return n;
  }
  bool told(const std::string& text) const
  {
    for (const std::string& t : trace)
      if (t.find(text) != std::string::npos)
        return true;
    return false;
  }
  std::string all() const
  {
    std::string out;
    for (const std::string& t : trace)
      out += t + "\n";
    return out;
  }

private:
  void answer(QWidget* w)
  {
    if (first_ && first_(w))
      return;
    const std::string name = w->metaObject()->className();
    if (auto* box = qobject_cast<QMessageBox*>(w)) {
      trace.push_back(name + ":" + box->text().toStdString());
      shots_.shoot(box, QStringLiteral("box"));
      if (script_.answerFirst && script_.answerFirst(w))
        return;
      const bool question = box->text() == QStringLiteral("Czy chcesz anulować recertyfikację?");
      QAbstractButton* b = box->button(question ? (script_.cancelYes ? QMessageBox::Yes : QMessageBox::No)
                                                : QMessageBox::Ok);
      if (b == nullptr)
        b = box->button(QMessageBox::No);
      if (b != nullptr)
        b->click();
      else
        box->reject();
      return;
    }
    trace.push_back(name + ":" + labelTexts(w));
    shots_.shoot(w, QString::fromStdString(name));
    if (script_.answerFirst && script_.answerFirst(w))
      return;
    auto* dialog = qobject_cast<QDialog*>(w);
    ASSERT_NE(nullptr, dialog) << name;
    if (name == "MailDialog") {
      // Typed first: a dialog closed afterwards still holds them.
      w->findChild<QLineEdit*>(QStringLiteral("mailLineEdit"))->setText(QString::fromStdString(script_.mail));
      w->findChild<QLineEdit*>(QStringLiteral("phoneLineEdit"))->setText(QString::fromStdString(script_.phone));
    }
    for (const std::string& t : script_.rejectTexts)
      if (labelTexts(w).find(t) != std::string::npos) {
        dialog->reject();
        return;
      }
    if (int& left = script_.rejectFirst[name]; left > 0) {
      --left;
      dialog->reject();
      return;
    }
    if (auto* time = qobject_cast<RezedeificationTimeDialog*>(w)) {
      const char* button =
          script_.date == RezedeificationParameters::NOW ? "dateNowButton" : "oldCertEndDateButton";
      auto* b = time->findChild<QToolButton*>(QString::fromLatin1(button));
      ASSERT_NE(nullptr, b) << button;
      b->click();
      if (time->isVisible())
        time->accept();
      return;
    }
    if (name == "MailDialog") {
      w->findChild<QToolButton*>(QStringLiteral("nextButton"))->click();
      return;
    }
    if (name == "RezedeTolvoActivationDialog") {
      // The first view names the application, the second takes the code.
      auto* next = w->findChild<QToolButton*>(QStringLiteral("nextButton"));
      ASSERT_NE(nullptr, next);
      next->click();
      w->findChild<QLineEdit*>(QStringLiteral("installCodeLineEdit"))->setText(QString::fromLatin1(kInstallCode));
      next->click();
      return;
    }
    if (name == "CardActivatedDialog") {
      // The card PIN only: the signature PIN is the same.
      w->findChild<QLineEdit*>(QStringLiteral("cardPinLineEdit"))->setText(QString::fromLatin1(kPin));
      QMetaObject::invokeMethod(w, "nextButtonClicked", Qt::DirectConnection);
      return;
    }
    if (name == "PinDialog") {
      auto* edit = w->findChild<QLineEdit*>(QStringLiteral("pinEdit"));
      ASSERT_NE(nullptr, edit);
      edit->setText(QString::fromLatin1(kPin));
    }
    dialog->accept();
  }

  Script script_;
  guitest::StepShots& shots_;
  First first_;
  guitest::ModalAnswerer answerer_;
};

class FlowTest : public cardtest::IdPrimeModule {
protected:
  void SetUp() override
  {
    cardtest::IdPrimeModule::SetUp();
    if (HasFatalFailure() || IsSkipped())
      return;
    SUITE_NEED_PROGRAM("openssl", "openssl");
    SUITE_NEED_PROGRAM("python3", "python3");
    savedCodec = QTextCodec::codecForLocale();
    QTextCodec::setCodecForLocale(QTextCodec::codecForName("UTF-8"));
    logStart = suitetest::readFile<std::string>(RezedeificationLogger::get()->path()).size();
  }
  void TearDown() override
  {
    manager.reset();
    gui.reset();
    rezede.reset();
    certificate.reset();
    if (savedCodec != nullptr)
      QTextCodec::setCodecForLocale(savedCodec);
    cardtest::IdPrimeModule::TearDown();
  }

  // The token that holds the certificate to renew: the IDPrime card's
  // signature token unless a suite puts it elsewhere.
  virtual ::testing::AssertionResult makeOldToken() { return makeCard("Karta", kPin, kPin); }

  // The old key (old.key, old.pub) and its certificate (old.der) put on the
  // old token.
  virtual void putOnOldToken()
  {
    ASSERT_TRUE(makeOldToken());
    const std::string login = std::string("--login --pin ") + kPin + " --token-label '" + oldToken + "' --id " +
                              keyIdHex + " ";
    ASSERT_TRUE(tool(login + "--write-object old.key --type privkey"));
    ASSERT_TRUE(tool(login + "--write-object old.pub --type pubkey"));
    ASSERT_TRUE(tool(login + "--write-object old.der --type cert"));
    PKCS11Device::unloadHandles();
  }

  // The CA, the old token with its key (the test's old.key when there is
  // one) and a certificate ending in `daysLeft` days, the renewed
  // certificates and the application PDF.
  void material(int daysLeft)
  {
    makeDalvonMaterial(dir, daysLeft);
    if (HasFatalFailure())
      return;
    keyIdHex = suitetest::readFile<std::string>(dir.file("old.id"));
    ASSERT_EQ(40u, keyIdHex.size());
    putOnOldToken();
    if (HasFatalFailure())
      return;
    writeApplicationPdf(dir);
  }

  // The doubles (the renewed certificate issued unless the script says
  // otherwise), the context over `modules` (empty: the card's module) and a
  // manager with a session of carrier type 0 open on the qualified or the
  // other service set.
  void start(bool qualified = true, std::map<std::string, std::string> rezedeScript = {},
             std::map<std::string, std::string> certScript = {}, const std::string& modules = std::string())
  {
    manager.reset();
    gui.reset();
    startDoubles(rezedeScript, certScript);
    gui = rezedetest::contextOnDoubles(home.file(""), modulePath, modules.empty() ? modulePath : modules, *rezede,
                                       *certificate);
    ASSERT_NE(nullptr, gui);
    manager = std::make_unique<RezedeificationManager>(gui.get());
    {
      guitest::ModalAnswerer boxes;
      ASSERT_TRUE(manager->init());
      manager->setLanguage(QStringLiteral("pl"));
      ASSERT_TRUE(boxes.boxes.empty());
    }
    // The session as the code's opening left it.
    RezedeificationManager& m = *manager;
    m.m_isQualified = qualified;
    if (!qualified)
      m.m_serviceConnector.setNonQualCertService();
    m.m_recertificationCode = QString::fromLatin1(kCode);
    m.m_sessionId = "sess-flow";
    m.m_carrierType = RezedeificationServiceConnector::WITHOUT_CHANGES;
    m.m_validPeriod = 24;
    m.m_plusRemainingDays = false;
    m.m_isRezedeForeignCa = false;
  }

  // Both doubles, each operation answered as the renewal of the material
  // needs unless the scripts say otherwise: the application PDF, the renewed
  // certificate issued, nothing waiting on the certificate service.
  void startDoubles(const std::map<std::string, std::string>& rezedeScript = {},
                    const std::map<std::string, std::string>& certScript = {})
  {
    suitetest::writeFile(dir.file("waiting.txt"), "");
    svctest::DoubleOptions r;
    r.script = {{"getRezedeificationParameters", "version:0"},
                {"getSupportedCardsV2", "models:IDPrime 940,SoftHSM v2"},
                {"prepareAgreement", "file:" + dir.file("application.pdf")},
                {"recertify", "completed:" + dir.file("renewed.pem")}};
    for (const auto& s : rezedeScript)
      r.script[s.first] = s.second;
    svctest::DoubleOptions c;
    c.script = {{"getNewCertificate", "index:" + dir.file("waiting.txt")},
                {"getNewCertificateByPublicKey", "index:" + dir.file("waiting.txt")}};
    for (const auto& s : certScript)
      c.script[s.first] = s.second;
    rezede = std::make_unique<svctest::ServiceDouble>(REZEDE_SERVICE_DOUBLE, r);
    certificate = std::make_unique<svctest::ServiceDouble>(CERTIFICATE_SERVICE_DOUBLE, c);
    ASSERT_NE(0, rezede->port);
    ASSERT_NE(0, certificate->port);
  }

  // One renewal with the dialogs answered by `script`; the text it threw,
  // empty when it returned.
  std::string run(const Script& script)
  {
    answers = std::make_unique<FlowAnswers>(script, shots);
    try {
      manager->recertify();
    } catch (const RezedeificationException& e) {
      return e.what();
    }
    return std::string();
  }

  // A new card already activated: a plain SoftHSM token "Nowa" (reached
  // through SoftHSM's module) with a key named by its SHA-1 identifier, as
  // the renewed certificate is written; the renewed certificate for that key
  // made. The identifier in hexadecimal, empty on failure.
  std::string newSoftHsmCard()
  {
    if (!makeToken("Nowa", kPin))
      return std::string();
    EXPECT_EQ("", suitetest::runAll(dir, {"openssl genrsa -out new.key 2048",
                                          "openssl rsa -in new.key -pubout -outform DER -out new.pub",
                                          "python3 renew.py"}));
    const std::string newId = file("new.id");
    EXPECT_EQ(40u, newId.size());
    const std::string login = std::string("--login --pin ") + kPin + " --token-label Nowa --id " + newId + " ";
    EXPECT_TRUE(tool(login + "--write-object new.key --type privkey"));
    EXPECT_TRUE(tool(login + "--write-object new.pub --type pubkey"));
    PKCS11Device::unloadHandles();
    return newId.size() == 40 ? newId : std::string();
  }
  // The DER of the new card's certificate under `id`, empty when none.
  std::string onNewCard(const std::string& id)
  {
    std::string out;
    suitetest::run(dir, "rm -f new-read.der");
    if (!tool("--token-label Nowa --read-object --type cert --id " + id + " --output-file new-read.der", out))
      return std::string();
    return file("new-read.der");
  }

  // The certificate objects on the old token, and the DER under the key's id.
  std::string certificates()
  {
    std::string out;
    EXPECT_TRUE(tool("--token-label '" + oldToken + "' --list-objects --type cert", out)) << out;
    return out;
  }
  std::string onToken()
  {
    std::string out;
    suitetest::run(dir, "rm -f read.der");
    if (!tool("--token-label '" + oldToken + "' --read-object --type cert --id " + keyIdHex +
                  " --output-file read.der",
              out))
      return std::string();
    return suitetest::readFile<std::string>(dir.file("read.der"));
  }
  std::string file(const std::string& name) const { return suitetest::readFile<std::string>(dir.file(name)); }
  // The signed application of the last renewal request, as sent.
  QByteArray sentApplication() const
  {
    for (const std::string& f : rezede->requestFiles()) {
      if (!contains(f, "-recertify.xml"))
        continue;
      const std::string xml = suitetest::readFile<std::string>(f);
      const std::size_t open = xml.find("signedAgreement>");
      const std::size_t close = xml.find("</", open);
      if (open == std::string::npos || close == std::string::npos)
        return QByteArray();
      const std::size_t from = open + std::string("signedAgreement>").size();
      return QByteArray::fromBase64(QByteArray::fromStdString(xml.substr(from, close - from)));
    }
    return QByteArray();
  }
  std::string logText() const
  {
    const std::string all = suitetest::readFile<std::string>(RezedeificationLogger::get()->path());
    return all.size() >= logStart ? all.substr(logStart) : all;
  }
  // The recertification double's request lines of `operation`.
  std::vector<std::string> requests(const std::string& operation) const
  {
    std::vector<std::string> out;
    for (const std::string& r : rezede->lines("REQUEST "))
      if (r.compare(0, operation.size(), operation) == 0 &&
          (r.size() == operation.size() || r[operation.size()] == ' '))
        out.push_back(r);
    return out;
  }
  static bool contains(const std::string& text, const std::string& sought)
  {
    return text.find(sought) != std::string::npos;
  }

  std::unique_ptr<svctest::ServiceDouble> rezede;
  std::unique_ptr<svctest::ServiceDouble> certificate;
  std::unique_ptr<GuiCtx> gui;
  std::unique_ptr<RezedeificationManager> manager;
  std::unique_ptr<FlowAnswers> answers;
  guitest::StepShots shots;
  std::string keyIdHex;
  std::string oldToken = kToken;  // its label as SoftHSM names it
  std::size_t logStart = 0;
  QTextCodec* savedCodec = nullptr;
};

}  // namespace flowtest
