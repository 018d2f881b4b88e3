// Writing renewed certificates on the IDPrime stand-in (SoftHSM behind it):
// the certificate pkcs11-tool reads back is openssl's DER, the object label
// follows qcStatements, the old certificate goes before the new one is
// written and comes back when the write is refused, a new carrier changes
// nothing, and a certificate from the service lands only on the key it was
// asked for.
#include <gtest/gtest.h>

#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>

#include <memory>
#include <string>
#include <vector>

#include "cards/PinDialog.h"
#include "cards/Pkcs11Utils.h"
#include "cards/idprime_module_fixture.h"
#include "rezedeification/GuiCtx.h"
#include "rezede/RezedeificationManager.h"
#include "rezede_profiles.h"
#include "signcert.h"
#include "src/api/core/profileapi_int.h"
#include "src/src/profiles/mrvprofile_int.h"

namespace {

constexpr const char* kCardPin = "1111";  // PIN#1 of the main token
constexpr const char* kSignPin = "2222";  // the signature token's PIN
const char kSignLabel[] = "Karta (Digital Signature Pin)";

// qcStatements with the compliance statement (0.4.0.1862.1.1).
const char kQcCompliance[] = "1.3.6.1.5.5.7.1.3=DER:300A3008060604008E460101\n";

std::string hex(const unsigned char* data, std::size_t size)
{
  static const char digits[] = "0123456789abcdef";
  std::string out;
  for (std::size_t i = 0; i < size; ++i) {
    out += digits[data[i] >> 4];
    out += digits[data[i] & 15];
  }
  return out;
}

class RezedeWrite : public cardtest::IdPrimeModule {
protected:
  void SetUp() override
  {
    cardtest::IdPrimeModule::SetUp();
    if (HasFatalFailure() || IsSkipped())
      return;
    SUITE_NEED_PROGRAM("openssl", "openssl");
    ASSERT_TRUE(makeCard("Karta", kCardPin, kSignPin));
    // One CA; the card's key with its old certificate, renewed certificates
    // of the same key with and without qcStatements, one of another key.
    suitetest::writeFile(dir.file("qc.ext"), std::string("keyUsage=digitalSignature,nonRepudiation\n") +
                                                 kQcCompliance);
    suitetest::writeFile(dir.file("plain.ext"), "keyUsage=digitalSignature,nonRepudiation\n");
    const std::string sign = "openssl x509 -req -CA ca.crt -CAkey ca.key -CAcreateserial -days 30 ";
    ASSERT_EQ("", suitetest::runAll(dir, {
        "openssl req -x509 -newkey rsa:2048 -nodes -keyout ca.key -subj /CN=CA -days 30 -out ca.crt",
        "openssl req -new -newkey rsa:2048 -nodes -keyout user.key -subj /CN=user -out user.csr",
        "openssl req -new -newkey rsa:2048 -nodes -keyout other.key -subj /CN=other -out other.csr",
        sign + "-in user.csr -extfile plain.ext -out old.pem",
        sign + "-in user.csr -extfile qc.ext -out qual.pem",
        sign + "-in user.csr -extfile plain.ext -out plain.pem",
        sign + "-in other.csr -extfile plain.ext -out foreign.pem",
        "for c in old qual plain foreign; do openssl x509 -in $c.pem -outform DER -out $c.der; done",
        "openssl rsa -in user.key -pubout -outform DER -out user.pub",
    }));
    oldCert = certificate("old");
    unsigned char id[20];
    ASSERT_TRUE(oldCert.tbsCertificate.subjectPublicKeyInfo.computeKeyIdentifierSha1Hash(id));
    keyId = QByteArray(reinterpret_cast<const char*>(id), 20);
    idHex = hex(id, 20);
    const std::string args = std::string("--login --pin ") + kSignPin + " --token-label 'Karta-sig' --id " + idHex;
    ASSERT_TRUE(tool("--write-object user.key --type privkey " + args));
    ASSERT_TRUE(tool("--write-object user.pub --type pubkey " + args));
    ASSERT_TRUE(tool("--write-object old.der --type cert --label old " + args));

    rezedetest::ProfileSpec p("Karta");
    p.module = modulePath;
    rezedetest::writeProfiles(home.file(""), {p});
    rezedetest::writeSettings({false, "Karta"});
    gui = std::make_unique<GuiCtx>();
    {
      guitest::ModalAnswerer boxes;
      ASSERT_TRUE(gui->init());
    }
    ASSERT_EQ(0, mrvSetProfileAttr(gui->profile(), MRVPROFILE_ATTR_SKEY_TOKEN, kSignLabel,
                                   static_cast<long>(sizeof kSignLabel - 1)));
    manager = std::make_unique<RezedeificationManager>(gui.get());
    ASSERT_EQ(Pkcs11Utils::P11R_OK, p11.initLibrary(path()));
    QList<TokenDescription> tokens;
    p11.getTokenList(tokens, false, false);
    for (const TokenDescription& t : tokens)
      if (t.label == QLatin1String(kSignLabel))
        signToken = t;
    ASSERT_EQ(QLatin1String(kSignLabel), signToken.label);
    signToken.libraryPath = path();
    set("seq", 0);
    set("create.first", 0);
    set("destroy.first", 0);
  }
  void TearDown() override
  {
    manager.reset();
    gui.reset();
    cardtest::IdPrimeModule::TearDown();
  }

  SignedCertificate certificate(const std::string& name) const
  {
    const std::string der = suitetest::readFile<std::string>(dir.file(name + ".der"));
    SignedCertificate c;
    EXPECT_GT(c.readFromBuff(der.data(), static_cast<long>(der.size()), 0), 0) << name;
    return c;
  }
  std::string der(const std::string& name) const { return suitetest::readFile<std::string>(dir.file(name + ".der")); }
  // The certificate objects of the signature token as pkcs11-tool lists
  // them, and the DER of the one with the card key's id.
  std::string listed()
  {
    std::string out;
    EXPECT_TRUE(tool("--token-label 'Karta-sig' --list-objects --type cert", out)) << out;
    return out;
  }
  std::string onCard()
  {
    std::string out;
    if (!tool("--token-label 'Karta-sig' --read-object --type cert --id " + idHex + " --output-file read.der", out))
      return std::string();
    return suitetest::readFile<std::string>(dir.file("read.der"));
  }
  // Answers every PIN dialog with PIN#1 (counted) and notes message boxes.
  std::unique_ptr<guitest::ModalAnswerer> answerPins()
  {
    return std::make_unique<guitest::ModalAnswerer>([this](QWidget* w) {
      if (auto* box = qobject_cast<QMessageBox*>(w)) {
        boxes.push_back(box->text().toStdString());
        if (QAbstractButton* no = box->button(QMessageBox::No))
          no->click();
        else
          box->reject();
        return;
      }
      if (auto* dialog = qobject_cast<PinDialog*>(w)) {
        ++pinDialogs;
        dialog->findChild<QLineEdit*>(QStringLiteral("pinEdit"))->setText(QString::fromLatin1(kCardPin));
        dialog->accept();
        return;
      }
      qobject_cast<QDialog*>(w)->reject();
    });
  }
  // The renewal's write of `renewed` over the old certificate, every dialog
  // answered; the text it threw, empty when none.
  std::string install(const std::string& renewed)
  {
    std::unique_ptr<guitest::ModalAnswerer> a = answerPins();
    try {
      manager->installCertToCard(certificate("old"), certificate(renewed));
    } catch (const RezedeificationException& e) {
      return e.what();
    }
    return std::string();
  }
  // The manager set up for a renewal on the same card.
  void sameCard()
  {
    manager->m_oldToken = signToken;
    manager->m_oldCardPin = QString::fromLatin1(kSignPin);
    manager->m_carrierType = RezedeificationServiceConnector::WITHOUT_CHANGES;
    manager->m_recertificationType = 0;
    ASSERT_EQ(Pkcs11Utils::P11R_OK, p11.setSelectedSlot(signToken));
  }

  std::unique_ptr<GuiCtx> gui;
  std::unique_ptr<RezedeificationManager> manager;
  SignedCertificate oldCert;
  QByteArray keyId;
  std::string idHex;
  TokenDescription signToken;
  std::vector<std::string> boxes;
  int pinDialogs = 0;
};

// The replacement on this card: the old certificate is deleted first, the
// renewed one written; its label follows qcStatements; a refused write
// brings the old certificate back and reports the write's text.
TEST_F(RezedeWrite, IdPrimeReplacementDeletesFirstAndRestoresOnFailure)
{
  const struct Case {
    const char* what;
    const char* renewed;
    int refusedWrites;
    const char* label;  // of the certificate left on the card
    const char* left;   // its file
    const char* error;
  } rows[] = {
      {"qualified", "qual", 0, "QUALIFIED-SGN", "qual", ""},
      {"without qcStatements: no label", "plain", 0, "", "plain", ""},
      {"refused write", "qual", 1, "", "old", "Nie udało się zainstalować certyfikatu na karcie."},
  };
  for (const Case& r : rows) {
    SCOPED_TRACE(r.what);
    // Each row starts from the old certificate alone on the card.
    std::string out;
    tool(std::string("--login --pin ") + kSignPin + " --token-label 'Karta-sig' --delete-object --type cert --id " +
             idHex, out);
    ASSERT_TRUE(tool(std::string("--login --pin ") + kSignPin +
                     " --token-label 'Karta-sig' --write-object old.der --type cert --id " + idHex));
    ASSERT_EQ(Pkcs11Utils::P11R_OK, p11.initLibrary(QString()));
    ASSERT_EQ(Pkcs11Utils::P11R_OK, p11.initLibrary(path()));
    manager = std::make_unique<RezedeificationManager>(gui.get());
    sameCard();
    set("seq", 0);
    set("create.first", 0);
    set("destroy.first", 0);
    set("fail.create", r.refusedWrites);
    pinDialogs = 0;
    const std::string error = install(r.renewed);
    EXPECT_EQ(r.error, error);
    EXPECT_EQ(1, pinDialogs) << "PIN#1 once, for the main token";
    EXPECT_EQ(1, get("destroy.first"));
    EXPECT_EQ(2, get("create.first"));
    EXPECT_EQ(der(r.left), onCard());
    const std::string objects = listed();
    if (*r.label != 0)
      EXPECT_NE(std::string::npos, objects.find(std::string(r.label) + "\n")) << objects;
    else
      EXPECT_EQ(std::string::npos, objects.find("QUALIFIED")) << objects;
  }
}

// A new carrier, or a carrier that changes, leaves the card alone: no login,
// no write, no deletion.
TEST_F(RezedeWrite, NewCarrierChangesNothing)
{
  const struct Case {
    const char* what;
    int carrierType;
    int recertificationType;
    bool throughInstall;
  } rows[] = {
      {"replace on a new card", 0, 2, false},
      {"replace on a new remote token", 0, 3, false},
      {"install with a new card", 1, 0, true},
      {"install with a new remote token", 2, 0, true},
  };
  for (const Case& r : rows) {
    SCOPED_TRACE(r.what);
    sameCard();
    manager->m_carrierType = r.carrierType;
    manager->m_recertificationType = r.recertificationType;
    const long logins = get("calls.login");
    std::unique_ptr<guitest::ModalAnswerer> a = answerPins();
    if (r.throughInstall)
      manager->installCertToCard(certificate("old"), certificate("qual"));
    else
      manager->replaceCertificate(certificate("old"), certificate("qual"));
    EXPECT_EQ(logins, get("calls.login"));
    EXPECT_EQ(0, get("calls.create"));
    EXPECT_EQ(0, get("calls.destroy"));
    EXPECT_EQ(0, pinDialogs);
    EXPECT_FALSE(manager->m_oldCardLoggedIn);
    EXPECT_EQ(der("old"), onCard());
  }
}

// A certificate from the service replaces the key's certificate on the token;
// one of another key, or an answer that is no certificate, is refused with
// the answer-format text and nothing is written.
TEST_F(RezedeWrite, ServiceCertificateOnlyForItsKey)
{
  const std::string qualPem = suitetest::readFile<std::string>(dir.file("qual.pem"));
  const std::string foreignPem = suitetest::readFile<std::string>(dir.file("foreign.pem"));
  const struct Case {
    const char* what;
    std::string text;
    const char* error;
    const char* left;
  } rows[] = {
      {"another key", foreignPem, "Otrzymano błędny format odpowiedzi od serwera.", "old"},
      {"no certificate", "-----BEGIN CERTIFICATE-----\nUkVORVdFRA==\n-----END CERTIFICATE-----",
       "Otrzymano błędny format odpowiedzi od serwera.", "old"},
      {"its key", qualPem, "", "qual"},
  };
  for (const Case& r : rows) {
    SCOPED_TRACE(r.what);
    manager->m_oldCardPin = QString::fromLatin1(kSignPin);
    std::string error;
    {
      std::unique_ptr<guitest::ModalAnswerer> a = answerPins();
      try {
        EXPECT_TRUE(manager->installCertificateOnToken(QByteArray::fromStdString(r.text), keyId, signToken));
      } catch (const RezedeificationException& e) {
        error = e.what();
      }
    }
    EXPECT_EQ(r.error, error);
    EXPECT_EQ(der(r.left), onCard());
    if (*r.error != 0) {
      EXPECT_EQ(0, get("calls.create"));
    }
  }
  EXPECT_EQ(0, manager->m_recertificationType);
  EXPECT_EQ(signToken.label, manager->m_oldToken.label);
}

// A key without a certificate on the token makes it the new card: the
// certificate is added there, and a second write in the same run does not
// ask for PIN#1 again.
TEST_F(RezedeWrite, KeyWithoutCertificateIsTheNewCard)
{
  ASSERT_TRUE(tool(std::string("--login --pin ") + kSignPin +
                   " --token-label 'Karta-sig' --delete-object --type cert --id " + idHex));
  ASSERT_EQ(Pkcs11Utils::P11R_OK, p11.initLibrary(QString()));
  ASSERT_EQ(Pkcs11Utils::P11R_OK, p11.initLibrary(path()));
  manager->m_newCardKnownPin = QString::fromLatin1(kSignPin);
  const QByteArray pem = QByteArray::fromStdString(suitetest::readFile<std::string>(dir.file("plain.pem")));
  {
    std::unique_ptr<guitest::ModalAnswerer> a = answerPins();
    EXPECT_TRUE(manager->installCertificateOnToken(pem, keyId, signToken));
    EXPECT_EQ(der("plain"), onCard());
    manager->saveCertToCard(certificate("qual"), RezedeificationParameters::NEW_CARD);
  }
  EXPECT_EQ(2, manager->m_recertificationType);
  EXPECT_FALSE(manager->m_newIsTolvo);
  EXPECT_EQ(1, pinDialogs);
  EXPECT_EQ(2, get("calls.create"));
  // The known PIN is overwritten with zeros once the write is done.
  EXPECT_EQ(QString(4, QChar(0)), manager->m_newCardKnownPin);
}

}  // namespace

namespace {

// The renewal on the same card through the suite's own module: the renewed
// certificate is written before the old one is deleted (the stand-in's call
// order), and a refused write leaves the old certificate where it was.
TEST_F(RezedeWrite, MakersModuleWritesBeforeItDeletes)
{
  const struct Case {
    const char* what;
    int refusedWrites;
    const char* left;
    int created, destroyed;  // the order of the first create and destroy calls
    const char* error;
  } rows[] = {
      {"written, then the old one deleted", 0, "qual", 1, 2, ""},
      {"refused write: nothing deleted", 1, "old", 1, 0, "Nie udało się zainstalować certyfikatu na karcie."},
  };
  for (const Case& r : rows) {
    SCOPED_TRACE(r.what);
    std::string out;
    tool(std::string("--login --pin ") + kSignPin + " --token-label 'Karta-sig' --delete-object --type cert --id " +
             idHex, out);
    tool(std::string("--login --pin ") + kSignPin + " --token-label 'Karta-sig' --delete-object --type cert --id " +
             idHex, out);
    ASSERT_TRUE(tool(std::string("--login --pin ") + kSignPin +
                     " --token-label 'Karta-sig' --write-object old.der --type cert --id " + idHex));
    ASSERT_EQ(Pkcs11Utils::P11R_OK, p11.initLibrary(QString()));
    ASSERT_EQ(Pkcs11Utils::P11R_OK, p11.initLibrary(path()));
    manager = std::make_unique<RezedeificationManager>(gui.get());
    sameCard();
    // The branch follows the module's file name: the stand-in's calls stand
    // for the suite's own module here.
    manager->m_oldToken.libraryPath = QStringLiteral("/usr/lib/libkarvenp11.so");
    set("seq", 0);
    set("create.first", 0);
    set("destroy.first", 0);
    set("fail.create", r.refusedWrites);
    pinDialogs = 0;
    const std::string error = install("qual");
    EXPECT_EQ(r.error, error);
    EXPECT_EQ(0, pinDialogs) << "no main-token login on the suite's own module";
    EXPECT_EQ(r.created, get("create.first"));
    EXPECT_EQ(r.destroyed, get("destroy.first"));
    EXPECT_EQ(der(r.left), onCard());
  }
}

// A remote-signing token: only the configuration changes. The token whose
// certificate has the renewed certificate's key gets it (python3 tomllib
// reads the file back), the other token keeps its own; a configuration
// without that key is refused and its tokens stay as they were.
TEST_F(RezedeWrite, TolvoTokenGetsItsCertificateInTheConfiguration)
{
  SUITE_NEED_PROGRAM("python3", "python3");
  const auto b64 = [this](const char* name) {
    return QByteArray::fromStdString(der(name)).toBase64().toStdString();
  };
  const auto entry = [](const std::string& id, const std::string& crt) {
    return "[[tolvoToken]]\nDEV_ID = \"" + id + "\"\nCRT = \"" + crt + "\"\n";
  };
  const std::string config = dir.file("cloud.ini");
  gui->confManager()->GuiTolvoConfigurationPath = config;
  const struct Case {
    const char* what;
    std::string before;
    const char* error;
    std::string expected;  // DEV_ID=CRT of each token, as tomllib reads them
  } rows[] = {
      {"the token with the key", entry("other", b64("foreign")) + entry("mine", b64("old")), "",
       "other=" + b64("foreign") + " mine=" + b64("qual")},
      {"no token with the key", entry("other", b64("foreign")), "Nie udało się zapisać nowego certyfikatu.",
       "other=" + b64("foreign")},
  };
  for (const Case& r : rows) {
    SCOPED_TRACE(r.what);
    suitetest::writeFile(config, r.before);
    manager = std::make_unique<RezedeificationManager>(gui.get());
    sameCard();
    manager->m_oldIsTolvo = true;
    manager->m_recertificationType = 1;
    const std::string error = install("qual");
    EXPECT_EQ(r.error, error);
    EXPECT_EQ(der("old"), onCard()) << "the card is not written for a remote-signing token";
    // The load completes the file's default tables; the tokens are what counts.
    std::string tokens;
    ASSERT_TRUE(suitetest::run(dir,
                               "python3 -c \"import tomllib; d = tomllib.load(open('cloud.ini', 'rb')); "
                               "print(' '.join(t['DEV_ID'] + '=' + t['CRT'] for t in d['tolvoToken']), end='')\"",
                               tokens))
        << tokens;
    EXPECT_EQ(r.expected, tokens);
  }
}

}  // namespace
