// The administrator-PIN request against the card-service double, with SoftHSM
// tokens "... (Digital" whose certificates come from an openssl CA named
// Dalvon and from another CA: which certificate is sent, the signed request
// read back by openssl cms, the texts of every failure, the mathematical-check
// option left off on every path, and the PIN kept out of the log.
#include "cardsvc_fixture.h"

#include <QApplication>
#include <QLineEdit>
#include <QMessageBox>
#include <QElapsedTimer>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <QThreadPool>
#include <QTimer>

#include <unistd.h>

#include <cctype>
#include <cstdlib>
#include <ctime>
#include <functional>
#include <stdexcept>
#include <thread>

#include "cardservice/CardServiceManager.h"
#include "cardservice/PleaseWaitDialog.h"
#include "cards/Pkcs11Utils.h"
#include "src/api/core/ctxapi_int.h"
#include "src/api/core/optapi_int.h"
#include "src/api/core/profileapi_int.h"
#include "src/pkcs11/pkcs11dev.h"
#include "stalled_server.h"
#include "suite_faketime.h"

namespace svctest {
namespace {

constexpr const char* kModule = "/usr/lib/softhsm/libsofthsm2.so";
constexpr const char* kPin = "618273";
constexpr const char* kAdminPin = "87654321";  // what the double hands out
constexpr const char* kSerial = "IDP0000000000042";
constexpr long kMathOnly = 37;

std::string thrown(const std::function<void()>& f)
{
  try {
    f();
  } catch (const std::runtime_error& e) {
    return e.what();
  }
  return "(nothing thrown)";
}

// The CAs, made once: "dalvon" (the authority), "upper" and "lower" (its name
// in other cases) and "other" (a foreign authority).
class Authorities {
public:
  Authorities()
  {
    std::vector<std::string> commands = {
        "printf 'keyUsage=digitalSignature,nonRepudiation\\nbasicConstraints=CA:FALSE\\n' > ext.cnf"};
    for (const auto& ca : {std::pair<const char*, const char*>{"dalvon", "/O=Dalvon S.A./CN=Dalvon Qualified CA"},
                           {"upper", "/O=DALVON/CN=Root 2"},
                           {"lower", "/CN=dalvon test ca"},
                           {"other", "/O=Kestrel Trust/CN=Kestrel Qualified CA"}}) {
      const std::string n = ca.first;
      commands.push_back("openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:P-256 -nodes -keyout " + n +
                         ".key -subj '" + ca.second + "' -days 3650 -out " + n + ".pem");
    }
    failed = suitetest::runAll(dir, commands);
  }
  suitetest::ScratchDir dir;
  std::string failed;
};

// One certificate on a token: issued by `ca`, made at the time `made` (a
// faketime date; empty for a day ago) for `days` days, under key identifier `id`.
struct CertSpec {
  const char* ca;
  const char* made;
  int days;
  const char* id;
};
struct TokenSpec {
  const char* label;
  std::vector<CertSpec> certs;
};

// A SoftHSM token store of its own (SOFTHSM2_CONF points to it while it
// lives), each certificate's DER kept as "<label>-<id>.der".
class TokenStore {
public:
  TokenStore(const Authorities& cas, const std::vector<TokenSpec>& tokens)
  {
    suitetest::writeFile(dir.file("softhsm2.conf"), "directories.tokendir = " + dir.path() +
                                                        "/tokens\nobjectstore.backend = file\nlog.level = ERROR\n");
    conf_.reset(new suitetest::EnvScope("SOFTHSM2_CONF", dir.file("softhsm2.conf").c_str()));
    PKCS11Device::unloadHandles();
    std::vector<std::string> commands = {"mkdir -p tokens"};
    int n = 0;
    for (const TokenSpec& t : tokens) {
      const std::string label = t.label;
      commands.push_back("softhsm2-util --init-token --free --label '" + label + "' --so-pin 12345678 --pin " + kPin);
      const std::string tool =
          std::string("pkcs11-tool --module ") + kModule + " --login --pin " + kPin + " --token-label '" + label + "' ";
      for (const CertSpec& c : t.certs) {
        const std::string f = "t" + std::to_string(n++);
        const std::string ca = cas.dir.file(c.ca);
        // A certificate "made now" starts a day ago, so that its validity
        // has begun by the time it is looked at.
        const std::string faked = suitetest::fakeClockFrom(c.made[0] != '\0' ? c.made : "1 day ago");
        commands.push_back(tool + "--keypairgen --key-type EC:prime256v1 --id " + c.id + " --label k" + c.id);
        commands.push_back(tool + "--read-object --type pubkey --id " + c.id + " -o " + f + "-pub.der");
        commands.push_back("openssl pkey -pubin -inform DER -in " + f + "-pub.der -out " + f + "-pub.pem");
        commands.push_back("openssl req -new -newkey ec -pkeyopt ec_paramgen_curve:P-256 -nodes -keyout " + f +
                           "-t.key -subj /CN=x -out " + f + ".csr");
        commands.push_back(faked + "openssl x509 -req -in " + f + ".csr -CA " + ca + ".pem -CAkey " + ca +
                           ".key -set_serial " + std::to_string(1000 + n) + " -days " + std::to_string(c.days) +
                           " -force_pubkey " + f + "-pub.pem -subj '/CN=Jan Nowak' -extfile " +
                           cas.dir.file("ext.cnf") + " -outform DER -out '" + label + "-" + c.id + ".der'");
        commands.push_back(tool + "--write-object '" + label + "-" + c.id + ".der' --type cert --id " + c.id +
                           " --label c" + c.id);
      }
    }
    failed = suitetest::runAll(dir, commands);
  }
  ~TokenStore() { PKCS11Device::unloadHandles(); }

  std::string certBase64(const std::string& label, const std::string& id) const
  {
    const std::string der = suitetest::readFile<std::string>(dir.file(label + "-" + id + ".der"));
    return QByteArray(der.data(), static_cast<int>(der.size())).toBase64().toStdString();
  }
  // The key identifier of the first certificate the module lists on `label`.
  std::string firstListedId(const std::string& label) const
  {
    std::string out;
    suitetest::run(dir, std::string("pkcs11-tool --module ") + kModule + " --token-label '" + label +
                            "' --list-objects --type cert", out);
    const std::size_t at = out.find("ID:");
    if (at == std::string::npos)
      return std::string();
    const std::size_t from = out.find_first_not_of(" \t", at + 3);
    const std::size_t to = out.find_first_not_of("0123456789abcdef", from);
    return from == std::string::npos ? std::string() : out.substr(from, to - from);
  }

  suitetest::ScratchDir dir;
  std::string failed;

private:
  std::unique_ptr<suitetest::EnvScope> conf_;
};

// The Base64 of the certificate a checkAdminPinAvailable request carried.
std::string sentCertificate(const ServiceDouble& d)
{
  const std::string xml = d.lastRequestXml();
  const std::string begin = "-----BEGIN CERTIFICATE-----";
  const std::size_t from = xml.find(begin);
  const std::size_t to = xml.find("-----END", from);
  if (from == std::string::npos || to == std::string::npos)
    return std::string();
  std::string b64;
  for (char c : xml.substr(from + begin.size(), to - from - begin.size()))
    if (std::isalnum(static_cast<unsigned char>(c)) || c == '+' || c == '/' || c == '=')
      b64 += c;
  return b64;
}

// The engine over a PKCS#11 profile of the SoftHSM module, its TLS context the
// session PKI's, its settings pointing at a card-service double.
class AdminPinRequest : public ServiceClientTest {
protected:
  static void SetUpTestSuite() { cas_ = new Authorities; }
  static void TearDownTestSuite()
  {
    delete cas_;
    cas_ = nullptr;
  }
  void SetUp() override
  {
    ServiceClientTest::SetUp();
    if (HasFatalFailure() || IsSkipped())
      return;
    SUITE_NEED_PATH(kModule, "softhsm2");
    SUITE_NEED_PROGRAM("softhsm2-util", "softhsm2");
    SUITE_NEED_PROGRAM("pkcs11-tool", "opensc");
    SUITE_NEED_PATH(suitetest::kFaketimeLib, "faketime");
    ASSERT_TRUE(cas_->failed.empty()) << cas_->failed;
    settings().GuiHelpLine = kHelpLine;
    // The memory profile of the base gives way to a token profile, which the
    // main context takes over when the session opens.
    mrvDeleteObject(engine->profile);
    engine->profile = nullptr;
  }
  void TearDown() override
  {
    closeSession();
    while (QApplication::overrideCursor() != nullptr)
      QApplication::restoreOverrideCursor();
    ServiceClientTest::TearDown();
  }

  // Opens the session over the token `label` (key 01).
  void openSession(const std::string& label)
  {
    MrvProfile* p = mrvCreateProfile(MRVPROFILE_TYPE_PKCS11);
    ASSERT_NE(nullptr, p);
    auto set = [p](long id, const std::string& v) {
      ASSERT_EQ(0, mrvSetProfileAttr(p, id, v.data(), static_cast<long>(v.size()))) << id;
    };
    const std::int64_t zero = 0;
    set(MRVPROFILE_ATTR_NAME, "ADMIN_PIN");
    set(MRVPROFILE_ATTR_PKCS11_LIB, kModule);
    set(MRVPROFILE_ATTR_KEEP_SESSION_OPEN, std::string(reinterpret_cast<const char*>(&zero), sizeof zero));
    set(MRVPROFILE_ATTR_SKEY_TOKEN, label);
    set(MRVPROFILE_ATTR_SKEY_ID, std::string(1, '\x01'));
    set(MRVPROFILE_ATTR_DB_TYPE, "w pamieci");
    engine->profile = p;
    engine->profileType = MRVPROFILE_TYPE_PKCS11;
    engine->profileName = QStringLiteral("ADMIN_PIN");
    engine->profileCfgFileName = QString::fromStdString(home.path() + "/profiles.cfg");
    guitest::ModalAnswerer boxes;
    ASSERT_TRUE(engine->init()) << (boxes.boxes.empty() ? "" : boxes.boxes[0].text.toStdString());
    engine->pkcs11LibraryPath = QString::fromLatin1(kModule);
  }
  void closeSession()
  {
    if (!engine)
      return;
    Pkcs11Utils::Instance().deinitLibrary();
    engine->clearPinTimerInt();
    engine->deinit(false);
    if (engine->mainCtx != nullptr) {
      EXPECT_EQ(0, mrvDeinit(engine->mainCtx));
    }
    engine->mainCtx = nullptr;
    engine->profile = nullptr;  // went with the main context
    if (engine->userSigCert != nullptr)
      mrvDeleteObject(engine->userSigCert);
    engine->userSigCert = nullptr;
    PKCS11Device::unloadHandles();
  }
  void point(const ServiceDouble& d) { settings().GuiCardHost = d.url("web-service/card"); }
  long mathOnly() const
  {
    long v = -1;
    EXPECT_EQ(0, mrvGetOption(engine->ctx, kMathOnly, &v));
    return v;
  }
  // Answers the authentication box with `button` and each PIN dialog with
  // the token's PIN; the wait dialog is left alone.
  static guitest::ModalAnswerer::Handler answer(QMessageBox::StandardButton button)
  {
    return [button](QWidget* w) {
      if (qobject_cast<PleaseWaitDialog*>(w) != nullptr)
        return;
      if (auto* box = qobject_cast<QMessageBox*>(w)) {
        if (QAbstractButton* b = box->button(button))
          b->click();
        else
          box->reject();
        return;
      }
      auto* edit = w->findChild<QLineEdit*>("pinEdit");
      auto* dialog = qobject_cast<QDialog*>(w);
      if (edit == nullptr || dialog == nullptr) {
        ADD_FAILURE() << "unexpected dialog " << w->metaObject()->className();
        w->close();
        return;
      }
      QTest::keyClicks(edit, QString::fromLatin1(kPin));
      QTest::keyClick(edit, Qt::Key_Return);
    };
  }

  static inline Authorities* cas_ = nullptr;
};

const char* const kLabel = "Jan Nowak (Digital";
const std::string kNone = "Nie można zmienić PIN'u jeżeli nie ma na karcie żadnego certyfikatu.";

// Which certificate a card is asked about: the first on a "Digital" token
// whose validity has begun and whose issuer names Dalvon in any case; with
// none the service is never called.
TEST_F(AdminPinRequest, QualifyingCertificate)
{
  struct Case {
    const char* name;
    std::vector<TokenSpec> tokens;
    // The certificate sent, as "<label>-<id>"; empty: none qualifies. "first"
    // stands for the first the module lists on kLabel.
    std::string sent;
  } const cases[] = {
      {"Dalvon certificate on a Digital token", {{kLabel, {{"dalvon", "", 30, "01"}}}}, std::string(kLabel) + "-01"},
      {"label without Digital", {{"Jan Nowak", {{"dalvon", "", 30, "01"}}}}, ""},
      {"Digital is case-sensitive", {{"Jan Nowak (digital", {{"dalvon", "", 30, "01"}}}}, ""},
      {"DALVON upper case", {{kLabel, {{"upper", "", 30, "01"}}}}, std::string(kLabel) + "-01"},
      {"dalvon lower case", {{kLabel, {{"lower", "", 30, "01"}}}}, std::string(kLabel) + "-01"},
      {"another authority only", {{kLabel, {{"other", "", 30, "01"}}}}, ""},
      {"not yet valid", {{kLabel, {{"dalvon", "400 days", 30, "01"}}}}, ""},
      {"expired but still used", {{kLabel, {{"dalvon", "800 days ago", 30, "01"}}}}, std::string(kLabel) + "-01"},
      {"another authority beside Dalvon", {{kLabel, {{"other", "", 30, "01"}, {"dalvon", "", 30, "02"}}}},
       std::string(kLabel) + "-02"},
      {"first of two", {{kLabel, {{"dalvon", "", 30, "01"}, {"upper", "", 30, "02"}}}}, "first"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TokenStore store(*cas_, c.tokens);
    ASSERT_TRUE(store.failed.empty()) << store.failed;
    ASSERT_NO_FATAL_FAILURE(openSession(c.tokens.front().label));
    ServiceDouble d(CARD_SERVICE_DOUBLE);
    point(d);
    CardServiceManager manager;
    if (c.sent.empty()) {
      EXPECT_EQ(kNone, thrown([&] { manager.checkAdminPinAvailable(QStringLiteral("/x/lib.so"), kSerial); }));
      EXPECT_TRUE(d.lines("HTTP ").empty()) << "the service was called";
    } else {
      bool available = false;
      EXPECT_EQ("(nothing thrown)", thrown([&] {
                  available = manager.checkAdminPinAvailable(QStringLiteral("/x/lib.so"), kSerial);
                }));
      EXPECT_TRUE(available);
      const std::string sent = c.sent == "first" ? std::string(kLabel) + "-" + store.firstListedId(kLabel) : c.sent;
      const std::size_t dash = sent.rfind('-');
      EXPECT_EQ(store.certBase64(sent.substr(0, dash), sent.substr(dash + 1)), sentCertificate(d));
      EXPECT_EQ("checkAdminPinAvailable cardSerialNumber=" + std::string(kSerial), d.lastRequest());
    }
    EXPECT_NE(std::string::npos,
              logText().find("CardServiceManager::checkAdminPinAvailable libraryPath: /x/lib.so cardSerialNumber: " +
                             std::string(kSerial)));
    closeSession();
  }
}

// The service's answers to the availability question pass through unchanged.
TEST_F(AdminPinRequest, AvailabilityAnswers)
{
  TokenStore store(*cas_, {{kLabel, {{"dalvon", "", 30, "01"}}}});
  ASSERT_TRUE(store.failed.empty()) << store.failed;
  ASSERT_NO_FATAL_FAILURE(openSession(kLabel));
  const std::string comm = "Błąd podczas komunikacji z serwerem. ";
  struct Case {
    const char* mode;
    std::string text;
  } const cases[] = {
      {"ok", "(nothing thrown)"},
      {"false", "Na serwerze nie ma PUK'u."},
      {"fault:e=CERTIFICATE_BAD_FORMAT", comm + "Certyfikat ma zły format!"},
      {"fault:e=CERT_NOT_BELONGING_TO_CARD", comm + "Certyfikat nie pasuje do karty!"},
      {"fault:e=INTERNAL_ERROR", comm + "Błąd wewnętrzny serwera!"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mode);
    DoubleOptions o;
    o.script["checkAdminPinAvailable"] = c.mode;
    ServiceDouble d(CARD_SERVICE_DOUBLE, o);
    point(d);
    CardServiceManager manager;
    EXPECT_EQ(c.text, thrown([&] { manager.checkAdminPinAvailable(QString::fromLatin1(kModule), kSerial); }));
  }
}

// A core that cannot read the tokens: the iteration's own text.
TEST_F(AdminPinRequest, IteratorRefusals)
{
  TokenStore store(*cas_, {{kLabel, {{"dalvon", "", 30, "01"}}}});
  ASSERT_TRUE(store.failed.empty()) << store.failed;
  ASSERT_NO_FATAL_FAILURE(openSession(kLabel));
  ServiceDouble d(CARD_SERVICE_DOUBLE);
  point(d);
  CardServiceManager manager;
  // No working context at all: the core refuses the iterator.
  MRVctx* const kept = engine->ctx;
  engine->ctx = nullptr;
  EXPECT_EQ("Nie udało się przeszukać dostępnych certyfikatów!",
            thrown([&] { manager.checkAdminPinAvailable(QString::fromLatin1(kModule), kSerial); }));
  engine->ctx = kept;
  EXPECT_NE(std::string::npos,
            logText().find("CardServiceManager::checkAdminPinAvailable mrvPkcs11GetTokenIterator return error: "));
  EXPECT_TRUE(d.lines("HTTP ").empty());
}

// What openssl makes of a signed request the double received: the signed
// text with its text/plain headers taken off (openssl refuses content of
// another type), and the signer's certificate (Base64 of its DER); empty
// content when the signature does not verify against `caPem`. The request
// is an S/MIME entity with a binary body: openssl reads the body as DER.
struct Verified {
  std::string content;
  std::string signer;
  std::string output;
};
Verified verifyRequest(const std::string& base64, const std::string& caPem)
{
  suitetest::ScratchDir dir;
  QByteArray bytes = QByteArray::fromBase64(QByteArray::fromStdString(base64));
  Verified v;
  const int body = bytes.indexOf("\r\n\r\n");
  if (!bytes.startsWith("MIME-Version: 1.0\r\n") || body < 0 ||
      !bytes.left(body).contains("Content-Type: application/x-pkcs7-mime;") ||
      !bytes.left(body).contains("smime-type=signed-data;")) {
    v.output = "no S/MIME signed-data entity: " + bytes.left(200).toStdString();
    return v;
  }
  bytes = bytes.mid(body + 4);
  suitetest::writeFile(dir.file("msg.der"), std::string(bytes.constData(), static_cast<std::size_t>(bytes.size())));
  if (suitetest::run(dir,
                     "openssl cms -verify -binary -text -inform DER -in msg.der -CAfile '" + caPem +
                         "' -purpose any -no_check_time -signer signer.pem -out content.bin && "
                         "openssl x509 -in signer.pem -outform DER -out signer.der",
                     v.output)) {
    v.content = suitetest::readFile<std::string>(dir.file("content.bin"));
    const std::string der = suitetest::readFile<std::string>(dir.file("signer.der"));
    v.signer = QByteArray(der.data(), static_cast<int>(der.size())).toBase64().toStdString();
  }
  return v;
}

// The request text for `when` in `zone` as date(1) writes it.
std::string localStamp(const char* zone, std::time_t when)
{
  std::string out = suitetest::runCommand(std::string("TZ=") + zone + " date -d @" + std::to_string(when) +
                                          " '+GET PIN#2 FOR THE CARD%Y-%m-%dT%H:%M:%S%:z'");
  while (!out.empty() && out.back() == '\n')
    out.pop_back();
  return out;
}

// The time zone of the process while it lives.
class TzScope {
public:
  explicit TzScope(const char* zone)
  {
    const char* saved = std::getenv("TZ");
    had_ = saved != nullptr;
    saved_ = had_ ? saved : "";
    setenv("TZ", zone, 1);
    tzset();
  }
  ~TzScope()
  {
    if (had_)
      setenv("TZ", saved_.c_str(), 1);
    else
      unsetenv("TZ");
    tzset();
  }
  TzScope(const TzScope&) = delete;
  TzScope& operator=(const TzScope&) = delete;

private:
  bool had_ = false;
  std::string saved_;
};

// The message field of the double's last getAdminPin request.
std::string sentMessage(const ServiceDouble& d)
{
  const std::string r = d.lastRequest();
  const std::size_t at = r.find(" message=");
  return at == std::string::npos ? std::string() : r.substr(at + 9);
}

// The signing path: the user's OK and PIN, then the request signed with the
// card's key over the current local time, checked by openssl; the PIN comes
// back, the option is off again, and the log holds the PIN's length only.
TEST_F(AdminPinRequest, SignedRequestGivesThePin)
{
  TokenStore store(*cas_, {{kLabel, {{"dalvon", "800 days ago", 30, "01"}}}});
  ASSERT_TRUE(store.failed.empty()) << store.failed;
  ASSERT_NO_FATAL_FAILURE(openSession(kLabel));
  ServiceDouble d(CARD_SERVICE_DOUBLE);
  point(d);
  TzScope zone("Europe/Warsaw");
  QString pin;
  std::time_t before = 0, after = 0;
  {
    guitest::ModalAnswerer answerer(answer(QMessageBox::Ok));
    CardServiceManager manager;
    before = std::time(nullptr);
    EXPECT_EQ("(nothing thrown)", thrown([&] {
                pin = manager.getAdminPin(QString::fromLatin1(kModule), QStringLiteral("Jan Nowak"), kSerial);
              }));
    after = std::time(nullptr);
    ASSERT_FALSE(answerer.boxes.empty());
    EXPECT_EQ(QStringLiteral("W celu autoryzacji zostaniesz teraz poproszony o podanie PIN'u do podpisu."),
              answerer.boxes[0].text);
  }
  EXPECT_EQ(QString::fromLatin1(kAdminPin), pin);
  EXPECT_EQ(0, mathOnly());
  ASSERT_NE(nullptr, QApplication::overrideCursor());
  EXPECT_EQ(Qt::WaitCursor, QApplication::overrideCursor()->shape());

  const Verified v = verifyRequest(sentMessage(d), cas_->dir.file("dalvon.pem"));
  ASSERT_FALSE(v.content.empty()) << v.output;
  EXPECT_EQ(store.certBase64(kLabel, "01"), v.signer) << "not signed with the card's key";
  // The text is, byte for byte, what date(1) writes for a second of the
  // call in the zone of the test.
  bool matched = false;
  for (std::time_t t = before; t <= after && !matched; ++t)
    matched = v.content == localStamp("Europe/Warsaw", t);
  EXPECT_TRUE(matched) << v.content;

  const std::string log = logText();
  EXPECT_NE(std::string::npos, log.find("CardServiceManager::getAdminPinFromServer END return pin size: 8"));
  EXPECT_NE(std::string::npos, log.find("CardServiceManager::authentication tokenName: Jan Nowak"));
  EXPECT_EQ(std::string::npos, log.find(kAdminPin)) << "the administrator PIN reached the log";
  EXPECT_EQ(std::string::npos, log.find(kPin)) << "the signing PIN reached the log";
  const std::string engineLog = suitetest::readFile<std::string>(logPath);
  EXPECT_EQ(std::string::npos, engineLog.find(kAdminPin));
  EXPECT_EQ(std::string::npos, engineLog.find(kPin));
}

// The steps one by one, as the card diagnostics run them: the option stays
// on from the authentication to the signing, and the service's refusals of
// the signed request give their texts with the option off.
TEST_F(AdminPinRequest, ServiceAnswersToTheSignedRequest)
{
  TokenStore store(*cas_, {{kLabel, {{"dalvon", "", 30, "01"}}}});
  ASSERT_TRUE(store.failed.empty()) << store.failed;
  ASSERT_NO_FATAL_FAILURE(openSession(kLabel));
  const std::string comm = "Błąd podczas komunikacji z serwerem. ";
  struct Case {
    const char* mode;
    std::string text;
  } const cases[] = {
      {"ok", "(nothing thrown)"},
      {"empty", "Na serwerze nie ma PUK'u."},
      {"fault:e=INVALID_NUMBER_OF_SIGNATURES", comm + "Niepoprawna liczba podpisów"},
      {"fault:e=NO_TIME_IN_GET_PIN2_REQUEST", comm + "Brak czasu w żądaniu!"},
      {"fault:e=INVALID_TIME_IN_GET_PIN2_REQUEST", comm + "Błędny czas żądania!"},
      {"fault:e=CERT_NOT_BELONGING_TO_CARD", comm + "Certyfikat nie pasuje do karty!"},
      {"fault:e=SIGN_VERIF_ERROR", comm + "Błąd weryfikacji podpisu!"},
      {"fault:e=INTERNAL_ERROR", comm + "Błąd wewnętrzny serwera!"},
      {"fault:e=CERTIFICATE_BAD_FORMAT", comm + "Certyfikat ma zły format!"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mode);
    DoubleOptions o;
    o.script["getAdminPin"] = c.mode;
    ServiceDouble d(CARD_SERVICE_DOUBLE, o);
    point(d);
    CardServiceManager manager;
    {
      guitest::ModalAnswerer answerer(answer(QMessageBox::Ok));
      bool ok = false;
      EXPECT_EQ("(nothing thrown)", thrown([&] {
                  ok = manager.authentication(QString::fromLatin1(kModule), QStringLiteral("Jan Nowak"));
                }));
      ASSERT_TRUE(ok);
    }
    EXPECT_EQ(1, mathOnly()) << "off before the signing";
    QString pin;
    EXPECT_EQ(c.text, thrown([&] { pin = manager.getAdminPinFromServer(kSerial); }));
    EXPECT_EQ(0, mathOnly());
    const Verified v = verifyRequest(sentMessage(d), cas_->dir.file("dalvon.pem"));
    EXPECT_EQ(0u, v.content.find("GET PIN#2 FOR THE CARD")) << v.output;
    EXPECT_EQ("getAdminPin cardSerialNumber=" + std::string(kSerial), d.lastRequest().substr(0, 45));
    EXPECT_EQ(std::string::npos, logText().find(kAdminPin));
  }
}

// Cancel in the authentication box, a module that cannot be loaded and a
// signature that cannot be made: each its text, the option off, and the
// service never asked for a PIN.
TEST_F(AdminPinRequest, RefusedBeforeTheService)
{
  TokenStore store(*cas_, {{kLabel, {{"dalvon", "", 30, "01"}}}});
  ASSERT_TRUE(store.failed.empty()) << store.failed;
  ASSERT_NO_FATAL_FAILURE(openSession(kLabel));
  ServiceDouble d(CARD_SERVICE_DOUBLE);
  point(d);
  CardServiceManager manager;
  {
    guitest::ModalAnswerer answerer(answer(QMessageBox::Cancel));
    EXPECT_EQ("Anulowano operację.", thrown([&] {
                manager.getAdminPin(QString::fromLatin1(kModule), QStringLiteral("Jan Nowak"), kSerial);
              }));
    EXPECT_EQ(1u, answerer.boxes.size());
    EXPECT_EQ(0, mathOnly());
    EXPECT_EQ("Anulowano operację.", thrown([&] {
                manager.authentication(QString::fromLatin1(kModule), QStringLiteral("Jan Nowak"));
              }));
    EXPECT_EQ(0, mathOnly());
  }
  {
    guitest::ModalAnswerer answerer(answer(QMessageBox::Ok));
    const std::string missing = "/nonexistent/libIDPrimePKCS11.so";
    const std::string text = Pkcs11Utils::getErrorText(Pkcs11Utils::Instance().initLibrary(
                                                           QString::fromStdString(missing)))
                                 .toStdString();
    EXPECT_FALSE(text.empty());
    EXPECT_EQ(text, thrown([&] {
                manager.getAdminPin(QString::fromStdString(missing), QStringLiteral("Jan Nowak"), kSerial);
              }));
    EXPECT_TRUE(answerer.boxes.empty()) << "the box came before the module was loaded";
    EXPECT_EQ(0, mathOnly());
  }
  // Not authenticated: the core cannot sign (no PIN), and a left-over
  // option is switched off.
  ASSERT_EQ(0, mrvSetOption(engine->ctx, kMathOnly, 1));
  engine->authenticated = false;
  EXPECT_EQ("Nie udało się pobrać z serwera PUK'u do karty.",
            thrown([&] { manager.getAdminPinFromServer(kSerial); }));
  EXPECT_EQ(0, mathOnly());
  EXPECT_NE(std::string::npos,
            logText().find("CardServiceManager::getAdminPinFromServer mrvProtectMessageMem return ret: "));
  for (const std::string& line : d.lines())
    EXPECT_NE(0u, line.find("getAdminPin")) << line;
}

// The request text on a faked clock (libfaketime) in winter and summer time
// in Warsaw and in UTC: the test runs itself again under the faked clock and
// zone, where the signed text openssl reads back must be, byte for byte,
// what date(1) writes for a second of the call on the same clock.
constexpr const char* kFaketime = "/usr/lib/x86_64-linux-gnu/faketime/libfaketimeMT.so.1";
constexpr const char* kFakedRun = "ADMIN_PIN_FAKED_CLOCK";  // "<zone>|<text's start>|<offset>"

TEST_F(AdminPinRequest, RequestTextOnAFakedClock)
{
  const char* faked = std::getenv(kFakedRun);
  if (faked == nullptr) {
    SUITE_NEED_PATH(kFaketime, "libfaketime");
    struct Case {
      const char* zone;
      const char* clock;
      const char* start;
      const char* offset;
    } const cases[] = {
        {"Europe/Warsaw", "@2026-03-07 09:05:00", "GET PIN#2 FOR THE CARD2026-03-07T09:0", "+01:00"},
        {"Europe/Warsaw", "@2026-07-07 09:05:00", "GET PIN#2 FOR THE CARD2026-07-07T09:0", "+02:00"},
        {"UTC", "@2026-03-07 08:05:00", "GET PIN#2 FOR THE CARD2026-03-07T08:0", "+00:00"},
    };
    const char* asan = std::getenv("ASAN_OPTIONS");
    // The preloaded clock comes before the sanitizer's runtime.
    const std::string asanOptions = std::string(asan != nullptr ? asan : "") + ":verify_asan_link_order=0";
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.zone) + " " + c.clock);
      int status = -1;
      const std::string out = suitetest::runCommand(
          std::string("env LD_PRELOAD=") + kFaketime + " FAKETIME='" + c.clock + "' FAKETIME_DONT_FAKE_MONOTONIC=1 TZ=" +
              c.zone + " ASAN_OPTIONS='" + asanOptions + "' " + kFakedRun + "='" + c.zone + "|" + c.start + "|" +
              c.offset + "' /proc/" + std::to_string(getpid()) +
              "/exe --gtest_filter=AdminPinRequest.RequestTextOnAFakedClock 2>&1",
          &status);
      EXPECT_EQ(0, status) << out;
      EXPECT_NE(std::string::npos, out.find("[  PASSED  ] 1 test.")) << out;
      EXPECT_EQ(std::string::npos, out.find("[  SKIPPED ]")) << out;
    }
    return;
  }
  // The run on the faked clock.
  const std::string given = faked;
  const std::size_t bar1 = given.find('|');
  const std::size_t bar2 = given.find('|', bar1 + 1);
  ASSERT_NE(std::string::npos, bar2) << given;
  const std::string zone = given.substr(0, bar1);
  const std::string start = given.substr(bar1 + 1, bar2 - bar1 - 1);
  const std::string offset = given.substr(bar2 + 1);
  // Made on the real clock, long before the faked one: its validity has begun.
  TokenStore store(*cas_, {{kLabel, {{"dalvon", "800 days ago", 30, "01"}}}});
  ASSERT_TRUE(store.failed.empty()) << store.failed;
  ASSERT_NO_FATAL_FAILURE(openSession(kLabel));
  ServiceDouble d(CARD_SERVICE_DOUBLE);
  point(d);
  CardServiceManager manager;
  {
    guitest::ModalAnswerer answerer(answer(QMessageBox::Ok));
    ASSERT_TRUE(manager.authentication(QString::fromLatin1(kModule), QStringLiteral("Jan Nowak")));
  }
  const std::time_t before = std::time(nullptr);
  EXPECT_EQ(QString::fromLatin1(kAdminPin), manager.getAdminPinFromServer(kSerial));
  const std::time_t after = std::time(nullptr);
  const Verified v = verifyRequest(sentMessage(d), cas_->dir.file("dalvon.pem"));
  ASSERT_FALSE(v.content.empty()) << v.output;
  EXPECT_EQ(0u, v.content.find(start)) << v.content;
  ASSERT_GE(v.content.size(), offset.size());
  EXPECT_EQ(offset, v.content.substr(v.content.size() - offset.size())) << v.content;
  bool matched = false;
  for (std::time_t t = before; t <= after && !matched; ++t)
    matched = v.content == localStamp(zone.c_str(), t);
  EXPECT_TRUE(matched) << v.content;
}

// The request made on a worker, as the card diagnostics make it: the wait
// cursor is set by the GUI thread, not by the worker.
TEST_F(AdminPinRequest, WorkerLeavesTheCursorToTheGuiThread)
{
  TokenStore store(*cas_, {{kLabel, {{"dalvon", "", 30, "01"}}}});
  ASSERT_TRUE(store.failed.empty()) << store.failed;
  ASSERT_NO_FATAL_FAILURE(openSession(kLabel));
  ServiceDouble d(CARD_SERVICE_DOUBLE);
  point(d);
  CardServiceManager manager;
  {
    guitest::ModalAnswerer answerer(answer(QMessageBox::Ok));
    ASSERT_TRUE(manager.authentication(QString::fromLatin1(kModule), QStringLiteral("Jan Nowak")));
  }
  while (QApplication::overrideCursor() != nullptr)
    QApplication::restoreOverrideCursor();
  std::string result;
  std::thread worker([&] { result = thrown([&] { manager.getAdminPinFromServer(kSerial); }); });
  worker.join();
  EXPECT_EQ("(nothing thrown)", result);
  EXPECT_EQ(nullptr, QApplication::overrideCursor()) << "the worker changed the cursor itself";
  ASSERT_TRUE(guitest::spinUntil([] { return QApplication::overrideCursor() != nullptr; }, 5000));
  EXPECT_EQ(Qt::WaitCursor, QApplication::overrideCursor()->shape());
  EXPECT_EQ(0, mathOnly());
}

// A service that takes the signed request and never answers: the GUI thread
// keeps running behind the wait box, whose cancel ends the request within a
// second with the cancel's text and the option off; once the abandoned call
// ended, the next request gets the PIN.
TEST_F(AdminPinRequest, StalledServiceLeavesTheGuiRunningAndCancelEndsTheRequestThenARequestWorks)
{
  TokenStore store(*cas_, {{kLabel, {{"dalvon", "", 30, "01"}}}});
  ASSERT_TRUE(store.failed.empty()) << store.failed;
  ASSERT_NO_FATAL_FAILURE(openSession(kLabel));
  guitest::StalledServer stalled;
  ASSERT_GT(stalled.port(), 0);
  settings().GuiCardHost = "https://localhost:" + std::to_string(stalled.port()) + "/web-service/card";
  QScreen* screen = QGuiApplication::primaryScreen();
  ASSERT_NE(nullptr, screen);
  const QImage before = screen->grabWindow(0).toImage();

  guitest::StepShots shots;
  int ticks = 0;
  int ticksAtBox = -1;
  QImage during;
  QElapsedTimer sinceCancel;
  QTimer timer;
  timer.setInterval(20);
  QObject::connect(&timer, &QTimer::timeout, [&] {
    ++ticks;
    if (sinceCancel.isValid())
      return;
    for (QWidget* w : QApplication::topLevelWidgets()) {
      auto* box = qobject_cast<PleaseWaitDialog*>(w);
      QPushButton* cancel = box != nullptr ? box->findChild<QPushButton*>(QStringLiteral("cancelButton")) : nullptr;
      if (cancel == nullptr || !box->isVisible() || !cancel->isVisible() || !cancel->isEnabled())
        continue;
      if (ticksAtBox < 0)
        ticksAtBox = ticks;
      if (ticks - ticksAtBox == 10)
        during = screen->grabWindow(0).toImage();
      if (ticks - ticksAtBox == 50) {
        shots.shoot(nullptr, QStringLiteral("waiting"));
        sinceCancel.start();
        cancel->click();
      }
      return;
    }
  });
  std::string result;
  {
    guitest::ModalAnswerer answerer(answer(QMessageBox::Ok));
    timer.start();
    CardServiceManager manager;
    result = thrown([&] { manager.getAdminPin(QString::fromLatin1(kModule), QStringLiteral("Jan Nowak"), kSerial); });
  }
  const qint64 afterCancel = sinceCancel.isValid() ? sinceCancel.elapsed() : -1;
  timer.stop();
  ASSERT_GE(ticksAtBox, 0) << "no cancellable wait box while the service stalled";
  ASSERT_GE(afterCancel, 0) << "the request ended before the cancel: " << result;
  EXPECT_LT(afterCancel, 1000) << "the request ended " << afterCancel << " ms after the cancel";
  EXPECT_GE(ticks - ticksAtBox, 50) << "the GUI thread's timer stood still";
  EXPECT_FALSE(during.isNull());
  EXPECT_NE(before, during) << "the screen did not change while the request waited";
  EXPECT_EQ("Anulowano operację.", result);
  EXPECT_EQ(0, mathOnly());

  stalled.stop();
  ASSERT_TRUE(QThreadPool::globalInstance()->waitForDone(60000));
  ServiceDouble d(CARD_SERVICE_DOUBLE);
  point(d);
  QString pin;
  {
    guitest::ModalAnswerer answerer(answer(QMessageBox::Ok));
    CardServiceManager manager;
    EXPECT_EQ("(nothing thrown)", thrown([&] {
                pin = manager.getAdminPin(QString::fromLatin1(kModule), QStringLiteral("Jan Nowak"), kSerial);
              }));
  }
  EXPECT_EQ(QString::fromLatin1(kAdminPin), pin);
}

// The request text: "GET PIN#2 FOR THE CARD" and the local time with the
// offset written with a colon, in winter and summer time and in UTC.
TEST(AdminPinRequestText, LocalTimeWithColonOffset)
{
  struct Case {
    const char* tz;
    std::time_t when;
    const char* text;
  } const cases[] = {
      {"Europe/Warsaw", 1772870703, "GET PIN#2 FOR THE CARD2026-03-07T09:05:03+01:00"},  // 08:05:03Z
      {"Europe/Warsaw", 1783407903, "GET PIN#2 FOR THE CARD2026-07-07T09:05:03+02:00"},  // 07:05:03Z
      {"UTC", 1772870703, "GET PIN#2 FOR THE CARD2026-03-07T08:05:03+00:00"},
      {"America/St_Johns", 1772870703, "GET PIN#2 FOR THE CARD2026-03-07T04:35:03-03:30"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.tz);
    TzScope zone(c.tz);
    EXPECT_EQ(c.text, adminPinRequestText(c.when));
    EXPECT_EQ(c.text, localStamp(c.tz, c.when));
  }
}

}  // namespace
}  // namespace svctest
