// Installing a renewed certificate that waits on the certificate service,
// over SoftHSM (and the IDPrime stand-in as a second module): key A holds its
// old certificate on the token and is asked for through it, key B has none
// and is asked for by its public key; the double answers from an index of
// key texts with certificates python3-cryptography made for those keys.
#include <gtest/gtest.h>

#include <QDialog>
#include <QFileDialog>
#include <QMessageBox>
#include <QPushButton>
#include <QTextCodec>
#include <QToolButton>

#include <memory>
#include <string>
#include <vector>

#include "cardservice/cardsvc_fixture.h"
#include "cards/Pkcs11Utils.h"
#include "cards/idprime_module_fixture.h"
#include "mainwindow/ConfManager.h"
#include "rezedeification/GuiCtx.h"
#include "rezede/RezedeMainWindow.h"
#include "rezede/RezedeificationManager.h"
#include "rezede_manager_fixture.h"
#include "rezede_profiles.h"
#include "signcert.h"
#include "src/src/tests/tls/tls_peer.h"

namespace {

using rezedetest::labelTexts;

constexpr const char* kPin = "1234";

const char kMakeCertificates[] = R"PY(
import datetime
from cryptography import x509
from cryptography.x509.oid import NameOID
from cryptography.hazmat.primitives import hashes, serialization
from cryptography.hazmat.primitives.asymmetric import rsa

now = datetime.datetime.now(datetime.timezone.utc)
day = datetime.timedelta(days=1)
ca = rsa.generate_private_key(public_exponent=65537, key_size=2048)
keys = {n: rsa.generate_private_key(public_exponent=65537, key_size=2048) for n in ("a", "b", "c")}
for n, k in keys.items():
    open(n + ".key", "wb").write(k.private_bytes(serialization.Encoding.PEM, serialization.PrivateFormat.PKCS8,
                                                 serialization.NoEncryption()))
    open(n + ".pub", "wb").write(k.public_key().public_bytes(serialization.Encoding.DER,
                                                             serialization.PublicFormat.SubjectPublicKeyInfo))

def name(cn):
    return x509.Name([x509.NameAttribute(NameOID.COMMON_NAME, cn)])

def cert(out, key, start, cn):
    c = (x509.CertificateBuilder().subject_name(name(cn)).issuer_name(name("CA"))
         .public_key(keys[key].public_key()).serial_number(x509.random_serial_number())
         .not_valid_before(start).not_valid_after(start + 300 * day)
         .add_extension(x509.KeyUsage(True, True, False, False, False, False, False, False, False), critical=True)
         .sign(ca, hashes.SHA256()))
    open(out + ".pem", "wb").write(c.public_bytes(serialization.Encoding.PEM))
    open(out + ".der", "wb").write(c.public_bytes(serialization.Encoding.DER))

cert("oldA", "a", now - day, "old a")
cert("newA", "a", now - day, "new a")
cert("newB", "b", now - day, "new b")
cert("laterB", "b", now + day, "later b")
cert("foreign", "c", now - day, "other")
)PY";

class RezedeInstall : public cardtest::IdPrimeModule {
protected:
  void SetUp() override
  {
    cardtest::IdPrimeModule::SetUp();
    if (HasFatalFailure() || IsSkipped())
      return;
    SUITE_NEED_PROGRAM("python3", "python3");
    SUITE_NEED_PROGRAM("openssl", "openssl");
    savedCodec = QTextCodec::codecForLocale();
    QTextCodec::setCodecForLocale(QTextCodec::codecForName("UTF-8"));
    suitetest::writeFile(dir.file("make.py"), kMakeCertificates);
    ASSERT_TRUE(suitetest::run(dir, "python3 make.py"));
    ASSERT_TRUE(makeToken("Karta", kPin));
    const std::string login = std::string("--login --pin ") + kPin + " --token-label Karta ";
    ASSERT_TRUE(tool(login + "--write-object a.key --type privkey --id 0a"));
    ASSERT_TRUE(tool(login + "--write-object a.pub --type pubkey --id 0a"));
    ASSERT_TRUE(tool(login + "--write-object oldA.der --type cert --id 0a"));
    ASSERT_TRUE(tool(login + "--write-object b.key --type privkey --id 0b"));
    ASSERT_TRUE(tool(login + "--write-object b.pub --type pubkey --id 0b"));
    PKCS11Device::unloadHandles();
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

  std::string file(const std::string& name) const { return suitetest::readFile<std::string>(dir.file(name)); }
  // The texts the service is asked with: the old certificate's Base64 and
  // the public key's.
  std::string oldCertText() const { return QByteArray::fromStdString(file("oldA.der")).toBase64().toStdString(); }
  std::string keyText(const std::string& key) const
  {
    return QByteArray::fromStdString(file(key + ".pub")).toBase64().toStdString();
  }
  // The doubles with the certificate double answering from `byKey` (the
  // public-key lookup) and `byOld` (the old-certificate lookup), the
  // context over `modules` and a manager.
  void start(const std::vector<std::pair<std::string, std::string>>& byKey,
             const std::vector<std::pair<std::string, std::string>>& byOld, const std::string& modules,
             std::map<std::string, std::string> script = {})
  {
    manager.reset();
    gui.reset();
    std::string keyIndex, oldIndex;
    for (const auto& r : byKey)
      keyIndex += r.first + " " + dir.file(r.second) + "\n";
    for (const auto& r : byOld)
      oldIndex += r.first + " " + dir.file(r.second) + "\n";
    suitetest::writeFile(dir.file("bykey.txt"), keyIndex);
    suitetest::writeFile(dir.file("byold.txt"), oldIndex);
    svctest::DoubleOptions certOptions;
    certOptions.script = {{"getNewCertificateByPublicKey", "index:" + dir.file("bykey.txt")},
                          {"getNewCertificate", "index:" + dir.file("byold.txt")}};
    for (const auto& s : script)
      certOptions.script[s.first] = s.second;
    rezede = std::make_unique<svctest::ServiceDouble>(REZEDE_SERVICE_DOUBLE);
    certificate = std::make_unique<svctest::ServiceDouble>(CERTIFICATE_SERVICE_DOUBLE, certOptions);
    ASSERT_NE(0, rezede->port);
    ASSERT_NE(0, certificate->port);
    gui = rezedetest::contextOnDoubles(home.file(""), cardtest::kSoftHsm, modules, *rezede, *certificate);
    ASSERT_NE(nullptr, gui);
    manager = std::make_unique<RezedeificationManager>(gui.get());
    manager->m_newCardKnownPin = QString::fromLatin1(kPin);
    manager->m_oldCardKnownPin = QString::fromLatin1(kPin);
  }
  // Answers every dialog: message boxes with `boxButton` (Save, Ok, ...),
  // the file dialog with `savePath`, other dialogs accepted; all noted.
  std::unique_ptr<guitest::ModalAnswerer> answer(QMessageBox::StandardButton boxButton = QMessageBox::Ok,
                                                 const std::string& savePath = std::string())
  {
    return std::make_unique<guitest::ModalAnswerer>([this, boxButton, savePath](QWidget* w) {
      if (auto* box = qobject_cast<QMessageBox*>(w)) {
        told.push_back("box:" + box->windowTitle().toStdString() + ":" + box->text().toStdString());
        QAbstractButton* b = box->button(boxButton);
        if (b == nullptr)
          b = box->button(QMessageBox::Ok);
        if (b != nullptr)
          b->click();
        else
          box->reject();
        return;
      }
      if (auto* files = qobject_cast<QFileDialog*>(w)) {
        told.push_back("file dialog");
        files->selectFile(QString::fromStdString(savePath));
        QMetaObject::invokeMethod(files, "accept", Qt::DirectConnection);
        return;
      }
      told.push_back(w->windowTitle().toStdString() + ":" + labelTexts(w));
      shots.shoot(w, QStringLiteral("dialog"));
      qobject_cast<QDialog*>(w)->accept();
    });
  }
  // The certificates of the token as pkcs11-tool lists them.
  std::string objects()
  {
    std::string out;
    EXPECT_TRUE(tool("--token-label Karta --list-objects --type cert", out)) << out;
    return out;
  }
  static std::size_t count(const std::string& text, const std::string& sought)
  {
    std::size_t n = 0;
    for (std::size_t at = text.find(sought); at != std::string::npos; at = text.find(sought, at + 1))
      ++n;
    return n;
  }
  std::string toldText() const
  {
    std::string out;
    for (const std::string& t : told)
      out += t + "\n";
    return out;
  }
  bool toldContains(const std::string& sought) const
  {
    for (const std::string& t : told)
      if (t.find(sought) != std::string::npos)
        return true;
    return false;
  }

  std::unique_ptr<svctest::ServiceDouble> rezede;
  std::unique_ptr<svctest::ServiceDouble> certificate;
  std::unique_ptr<GuiCtx> gui;
  std::unique_ptr<RezedeificationManager> manager;
  std::vector<std::string> told;
  guitest::StepShots shots;
  QTextCodec* savedCodec = nullptr;
};

// Key A is asked for through its certificate on the token, key B by its
// public key; B's renewed certificate is installed as the new card's.
TEST_F(RezedeInstall, BothLookupsThenTheCertificateIsInstalled)
{
  // Nothing waits yet: both keys are asked about, each its own way.
  start({}, {}, cardtest::kSoftHsm);
  bool installed = true;
  {
    std::unique_ptr<guitest::ModalAnswerer> a = answer();
    installed = manager->installCertificateFromServer(true);
  }
  EXPECT_FALSE(installed);
  const std::vector<std::string> asked = certificate->lines("ASKED ");
  EXPECT_NE(asked.end(), std::find(asked.begin(), asked.end(), "oldCert=" + oldCertText()));
  EXPECT_NE(asked.end(), std::find(asked.begin(), asked.end(), "publicKey=" + keyText("b")));
  // Now B's renewed certificate waits (the double reads its index per request).
  suitetest::writeFile(dir.file("bykey.txt"), keyText("b") + " " + dir.file("newB.pem") + "\n");
  // The first call's end wiped the PINs it was given.
  manager->m_newCardKnownPin = QString::fromLatin1(kPin);
  manager->m_oldCardKnownPin = QString::fromLatin1(kPin);
  {
    std::unique_ptr<guitest::ModalAnswerer> a = answer();
    installed = manager->installCertificateFromServer(true);
  }
  EXPECT_TRUE(installed);
  // The qualified set's address.
  for (const std::string& path : certificate->lines("HTTP "))
    EXPECT_EQ(0u, path.find("path=/ws/certificate ")) << path;
  EXPECT_TRUE(toldContains("Znaleziono certyfikat dla klucza publicznego: "));
  EXPECT_TRUE(toldContains("Certyfikat został nagrany. Procedura odnowienia certyfikatu zakończyła się sukcesem."));
  const std::string listed = objects();
  EXPECT_NE(std::string::npos, listed.find("new b")) << listed;
  EXPECT_NE(std::string::npos, listed.find("old a")) << listed;
  EXPECT_EQ(2, manager->m_recertificationType);
}

// The carriers' PINs end with the installation, whatever its outcome: each
// buffer (kept alive by a copy that shares it) is zeroed and the manager's
// strings are empty, so a later call asks again.
TEST_F(RezedeInstall, TheCardPinsAreWipedWhenTheInstallationEnds)
{
  const struct Case {
    const char* what;
    bool waiting;    // B's renewed certificate waits
    bool noService;  // the certificate service cannot be reached
    bool result;
  } rows[] = {
      {"nothing waits", false, false, false},
      {"the service fails", false, true, true},
      {"installed", true, false, true},  // last: the certificate stays on the token
  };
  for (const Case& r : rows) {
    SCOPED_TRACE(r.what);
    std::vector<std::pair<std::string, std::string>> byKey;
    if (r.waiting)
      byKey.push_back({keyText("b"), "newB.pem"});
    start(byKey, {}, cardtest::kSoftHsm);
    if (r.noService)
      gui->confManager()->GuiRezedeificationHostCertificateService = "https://127.0.0.1:1/ws/certificate";
    QString* pins[] = {&manager->m_oldCardKnownPin, &manager->m_oldCardPin, &manager->m_newCardKnownPin,
                       &manager->m_newCardPin};
    std::vector<QString> sharers;
    for (QString* p : pins) {
      *p = QString::fromLatin1(kPin);
      sharers.push_back(*p);
      ASSERT_EQ(p->constData(), sharers.back().constData());
    }
    bool result = !r.result;
    {
      std::unique_ptr<guitest::ModalAnswerer> a = answer();
      result = manager->installCertificateFromServer(true);
    }
    EXPECT_EQ(r.result, result) << toldText();
    EXPECT_EQ(r.waiting, count(objects(), "new b") == 1u);
    for (std::size_t i = 0; i < sharers.size(); ++i) {
      SCOPED_TRACE(i);
      EXPECT_EQ(QString(4, QChar(0)), sharers[i]);
      EXPECT_TRUE(pins[i]->isEmpty());
    }
    EXPECT_FALSE(manager->m_oldCardLoggedIn);
    EXPECT_FALSE(manager->m_newCardLoggedIn);
  }
}

// A certificate valid only from tomorrow is announced, saved as the service
// sent it, and not installed; nothing else found: false.
TEST_F(RezedeInstall, ValidLaterIsSavedButNotInstalled)
{
  start({{keyText("b"), "laterB.pem"}}, {}, cardtest::kSoftHsm);
  const std::string saved = dir.file("saved.cer");
  bool installed = true;
  {
    std::unique_ptr<guitest::ModalAnswerer> a = answer(QMessageBox::Save, saved);
    installed = manager->installCertificateFromServer(true);
  }
  EXPECT_FALSE(installed);
  EXPECT_EQ(file("laterB.pem"), suitetest::readFile<std::string>(saved));
  EXPECT_TRUE(toldContains("box:MORVELAN Recertyfikacja:Twój nowy certyfikat będzie ważny od ")) << toldText();
  EXPECT_TRUE(toldContains("Certyfikat został poprawnie zapisany do pliku"));
  EXPECT_FALSE(toldContains("Certyfikat został nagrany."));
  EXPECT_EQ(std::string::npos, objects().find("later b"));
}

// What ends a search and what it shows: the pending verification is told
// and passed over, a communication failure ends it in a warning (true: the
// other service set is not asked), a certificate of another key is refused.
TEST_F(RezedeInstall, FailuresOfTheSearch)
{
  const std::string pending =
      "Trwa weryfikacja wniosku. Zostaniesz powiadomiony mailem, gdy weryfikacja się zakończy.";
  const struct Case {
    const char* what;
    std::vector<std::pair<std::string, std::string>> byKey;
    std::map<std::string, std::string> script;
    bool noService;
    bool result;
    std::string told;
  } rows[] = {
      {"pending verification",
       {},
       {{"getNewCertificate", "fault:e=VERIFICATION_IN_PROGRESS"},
        {"getNewCertificateByPublicKey", "fault:e=VERIFICATION_IN_PROGRESS"}},
       false,
       false,
       pending},
      {"no service", {}, {}, true, true, "Błąd podczas komunikacji z serwerem. "},
      {"another key's certificate",
       {{keyText("b"), "foreign.pem"}},
       {},
       false,
       true,
       "Otrzymano błędny format odpowiedzi od serwera."},
  };
  for (const Case& r : rows) {
    SCOPED_TRACE(r.what);
    told.clear();
    start(r.byKey, {}, cardtest::kSoftHsm, r.script);
    {
      std::unique_ptr<guitest::ModalAnswerer> a = answer();
      manager->setQualSession();
      manager->setLanguage(QStringLiteral("pl"));
    }
    if (r.noService)
      gui->confManager()->GuiRezedeificationHostCertificateService = "https://127.0.0.1:1/ws/certificate";
    bool result = !r.result;
    {
      std::unique_ptr<guitest::ModalAnswerer> a = answer();
      result = manager->installCertificateFromServer(true);
    }
    EXPECT_EQ(r.result, result);
    EXPECT_TRUE(toldContains(r.told)) << toldText();
    EXPECT_EQ(std::string::npos, objects().find("other"));
  }
}

// Over two modules, the first one that shows no token is passed over and the
// certificate is found on the second; a module that cannot be loaded too.
TEST_F(RezedeInstall, ModulesInOrder)
{
  SignedCertificate renewed;
  const std::string der = file("newB.der");
  ASSERT_GT(renewed.readFromBuff(der.data(), static_cast<long>(der.size()), 0), 0);
  unsigned char id[20];
  ASSERT_TRUE(renewed.tbsCertificate.subjectPublicKeyInfo.computeKeyIdentifierSha1Hash(id));
  const std::string idHex = QByteArray(reinterpret_cast<const char*>(id), 20).toHex().toStdString();
  const struct Case {
    const char* what;
    bool standInFirst;
  } rows[] = {
      {"a module that cannot be loaded", false},
      {"a module without tokens", true},
  };
  for (const Case& r : rows) {
    SCOPED_TRACE(r.what);
    told.clear();
    set("rv.tokeninfo", 0x30);  // CKR_DEVICE_ERROR: the stand-in shows no token
    set("calls.tokeninfo", 0);
    const std::string first = r.standInFirst ? modulePath : dir.file("missing/libnone.so");
    start({{keyText("b"), "newB.pem"}}, {}, first + ";" + cardtest::kSoftHsm);
    bool installed = false;
    {
      std::unique_ptr<guitest::ModalAnswerer> a = answer();
      installed = manager->installCertificateFromServer(true);
    }
    EXPECT_TRUE(installed);
    EXPECT_EQ(r.standInFirst, get("calls.tokeninfo") > 0);
    EXPECT_EQ(1u, count(objects(), "new b"));
    // The next row starts without the renewed certificate.
    manager.reset();
    gui.reset();
    Pkcs11Utils::Instance().deinitLibrary();
    PKCS11Device::unloadHandles();
    EXPECT_TRUE(tool(std::string("--login --pin ") + kPin + " --token-label Karta --delete-object --type cert --id " +
                     idHex));
  }
}

// The main window's button asks for the card, then the qualified set, then the
// other, says that nothing was found, and leaves the client on the qualified set.
TEST_F(RezedeInstall, MainWindowButtonTriesBothSets)
{
  start({}, {}, cardtest::kSoftHsm);
  manager.reset();
  std::unique_ptr<RezedeMainWindow> window;
  {
    guitest::ModalAnswerer boxes;
    window = std::make_unique<RezedeMainWindow>(QStringLiteral("MORVELAN Odnowienie certyfikatu"));
  }
  window->manager().m_oldCardKnownPin = QString::fromLatin1(kPin);
  window->show();
  shots.shoot(window.get(), QStringLiteral("start"));
  auto* button = window->findChild<QToolButton*>(QStringLiteral("installCertButton"));
  ASSERT_NE(nullptr, button);
  {
    std::unique_ptr<guitest::ModalAnswerer> a = answer();
    button->click();
  }
  std::vector<std::string> paths;
  for (const std::string& h : certificate->lines("HTTP "))
    paths.push_back(h.substr(0, h.find(' ')));
  ASSERT_FALSE(paths.empty());
  EXPECT_EQ("path=/ws/certificate", paths.front());
  EXPECT_EQ("path=/ws/certificate-nq", paths.back());
  EXPECT_TRUE(toldContains("Proszę włożyć kartę.")) << toldText();
  EXPECT_TRUE(toldContains("Nie znaleziono żadnego certyfikatu dla obecnych kluczy publicznych")) << toldText();
  window.reset();
}

}  // namespace
