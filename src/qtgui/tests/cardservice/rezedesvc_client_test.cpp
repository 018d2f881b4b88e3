// The recertification service client against the doubles of the
// recertification and certificate services over the suite's TLS: the
// service-set selection, every operation with its request checked by the
// services' schema and the golden request elements, every refusal (faults
// through the dictionary, OPERATION_ERROR's forms, raw detail text, empty
// answers, rejected and pending renewals), the dictionary's time limit and
// the raw fault text's reading.
#include "cardsvc_fixture.h"

#include <QElapsedTimer>
#include <QToolButton>
#include <QLabel>

#include <ctime>

#include "rezedeification/RezedeificationServiceConnector.h"
#include "cardservice/InformationDialog.h"

namespace svctest {
namespace {

using Connector = RezedeificationServiceConnector;
using Agreement = RezedeificationParameters::Agreement;

// Returns the DER bytes of the test PKI's server certificate. Tests use it as the client's old
// certificate, and the expected request elements are computed from the same bytes, so no golden
// copy has to be kept in step with the PKI.
QByteArray sessionCertificate()
{
  const std::string der = suitetest::readFile<std::string>(tlspeer::sessionPki().file("srv-rsa.der"));
  // DER is binary and may hold zero bytes, so the length is passed; without it the copy would stop
  // at the first zero.
  return QByteArray(der.data(), static_cast<int>(der.size()));
}

// Turns the outcome of a call into one string, so a single EXPECT_EQ checks the exception's type
// and its text together. An exception that does not derive from std::exception and is not a
// RezedeificationException passes through to the caller.
template <typename F>
std::string thrown(F f)
{
  // The client's own exception type is caught first. Were it derived from std::exception, the
  // reverse order would give its texts the "(other exception) " prefix and the comparisons would
  // fail.
  try {
    f();
  } catch (const RezedeificationException& e) {
    return e.what();
  } catch (const std::exception& e) {
    return std::string("(other exception) ") + e.what();
  }
  // Reached only if f returned normally. The marker equals none of the expected refusal texts, so
  // a call that wrongly succeeds fails its test.
  return "(nothing thrown)";
}

// Both doubles, scripted, and a client pointed at them (qualified set).
class RezedeServiceClient : public ServiceClientTest {
protected:
  void SetUp() override
  {
    ServiceClientTest::SetUp();
    // A fatal failure or a skip in the base set-up only returns from that function, so it has to
    // be asked for here before the settings are used.
    if (HasFatalFailure() || IsSkipped())
      return;
    settings().GuiHelpLine = kHelpLine;
  }
  // Replaces both doubles and the client, so a test may call it again for each script: request
  // counts, lastRequest() and the client's dictionary then start afresh. A test that needs no peer
  // leaves it out, and the three pointers stay null.
  void start(const DoubleOptions& rezedeOptions = {}, const DoubleOptions& certOptions = {})
  {
    rezede = std::make_unique<ServiceDouble>(REZEDE_SERVICE_DOUBLE, rezedeOptions);
    certificate = std::make_unique<ServiceDouble>(CERTIFICATE_SERVICE_DOUBLE, certOptions);
    ASSERT_NE(0, rezede->port);
    ASSERT_NE(0, certificate->port);
    // Both service sets lead to the same two doubles and differ only in the path. The path in a
    // double's HTTP line therefore shows which set the client used.
    settings().GuiRezedeificationHost = rezede->url("ws/rezede");
    settings().GuiRezedeificationHostCertificateService = certificate->url("ws/certificate");
    settings().GuiRezedeificationHostNonQual = rezede->url("ws/rezede-nq");
    settings().GuiRezedeificationHostNonQualCertificateService = certificate->url("ws/certificate-nq");
    client = std::make_unique<Connector>(&core->ctx, engine->settings);
    // The hook records time-out notices as "title|text". Without it the client would open a modal
    // dialog, which would wait for an answer.
    client->timeoutNotice = [this](const QString& title, const QString& text) {
      notices.push_back(title.toStdString() + "|" + text.toStdString());
    };
    // Selecting the set is what makes the client take up the addresses, so it comes after the
    // settings are written. Tests that change an address later select the set again for the same
    // reason.
    client->setQualCertService();
  }
  // The last request's XML of a double, checked against the schema.
  std::string checkedXml(const ServiceDouble& d, const char* schema)
  {
    // With no request recorded the result is empty, so a contains() check made on it by the caller
    // fails there.
    const std::vector<std::string> files = d.requestFiles();
    if (files.empty())
      return std::string();
    // An empty error text means the request is valid. This is EXPECT and not ASSERT, so the text
    // is still returned and the caller's own checks run too.
    EXPECT_EQ("", schemaErrors(d.dir, schema, files.back())) << files.back();
    return suitetest::readFile<std::string>(files.back());
  }
  void TearDown() override
  {
    // The client goes first: it was built on the fixture's context and settings, which the base
    // class tears down last, and it may still refer to the doubles. Resetting pointers that
    // start() never filled does nothing.
    client.reset();
    rezede.reset();
    certificate.reset();
    ServiceClientTest::TearDown();
  }

  std::unique_ptr<ServiceDouble> rezede;
  std::unique_ptr<ServiceDouble> certificate;
  std::unique_ptr<Connector> client;
  // Filled by the timeoutNotice hook. start() does not clear it, so notices add up over the whole
  // test.
  std::vector<std::string> notices;
};

bool contains(const std::string& text, const std::string& sought)
{
  return text.find(sought) != std::string::npos;
}

// Needs no double: the refusals must come from reading the address alone. The table goes through
// the non-qualified setter, the proxy check at the end through init() and the qualified address.
TEST_F(RezedeServiceClient, InitRefusesAddresses)
{
  struct Case {
    const char* host;
    const char* text;
  } cases[] = {
      {"", "Konfiguracja: Brak zdefiniowanego adresu serwera recertyfikacji."},
      {"http://127.0.0.1:1/ws/rezede", "Konfiguracja: Serwer wymaga połączenia HTTPS (adres zaczyna się od http://)."},
      {"http://", "Konfiguracja: Serwer wymaga połączenia HTTPS (adres zaczyna się od http://)."},
      {"HTTPS://127.0.0.1:1/ws/rezede", "Konfiguracja: Adres serwera recertyfikacji jest w niepoprawnym formacie."},
      {"ftp://127.0.0.1/ws/rezede", "Konfiguracja: Adres serwera recertyfikacji jest w niepoprawnym formacie."},
  };
  // One client serves all the cases, so each address is refused by an object whose previous init
  // also failed.
  Connector c(&core->ctx, engine->settings);
  for (const Case& k : cases) {
    settings().GuiRezedeificationHostNonQual = k.host;
    EXPECT_EQ(k.text, thrown([&] { c.setNonQualCertService(); })) << k.host;
    // A failed init leaves no usable client.
    EXPECT_EQ("Konfiguracja: Brak zdefiniowanego adresu serwera recertyfikacji.",
              thrown([&] { c.getTransportCode("s"); }));
  }
  // Without a profile the proxy of the address cannot be read.
  settings().GuiRezedeificationHost = "https://127.0.0.1:1/ws/rezede";
  // The profile belongs to the engine, so the pointer is kept and put back below. The check in
  // between is an EXPECT and thrown() catches the refusal, so the restoring line is reached.
  MrvProfile* kept = engine->profile;
  engine->profile = nullptr;
  EXPECT_EQ("Konfiguracja: Błąd podczas odczytu ustawień proxy.", thrown([&] { c.init(true); }));
  engine->profile = kept;
}

TEST_F(RezedeServiceClient, OpenSessionAndParameters)
{
  start();
  // The flags and the month count start with values other than the expected ones, so an output
  // that openSession() leaves untouched shows up as a failure.
  int carrier = -1, months = 0;
  bool plus = false, exchange = true, foreign = false, hide = false, restore = true;
  // The session id in the answer contains the code that was sent, which ties the answer to this
  // request.
  EXPECT_EQ(QByteArray("sess-RC-77"), client->openSession(carrier, months, plus, exchange, foreign, hide, restore,
                                                          QStringLiteral("RC-77"), QString()));
  EXPECT_EQ(Connector::NEW_TOLVO, carrier);
  EXPECT_EQ(24, months);
  EXPECT_TRUE(plus);
  EXPECT_FALSE(exchange);
  EXPECT_TRUE(foreign);
  // Features without feature or code are passed over.
  EXPECT_TRUE(hide);
  EXPECT_FALSE(restore);
  // An empty partner code is still an element; the code is not logged.
  std::string xml = checkedXml(*rezede, "rezede_service.xsd");
  // Both spellings of an empty element mean the same in XML, so the test accepts either. A missing
  // element would fail.
  EXPECT_TRUE(contains(xml, "<partnerName></partnerName>") || contains(xml, "<partnerName/>")) << xml;
  // The returned session id, sess-RC-77, contains the code as well, so this also proves that the
  // id was not written to the log.
  EXPECT_FALSE(contains(logText(), "RC-77"));
  EXPECT_TRUE(contains(logText(), "RezedeificationServiceConnector::openSession. partnerName: empty"));
  EXPECT_TRUE(contains(logText(), "RezedeificationServiceConnector::openSession. carriereType: NEW TOLVO"));

  // A marker value, so that the test can tell "set by the client" from "left alone" when the
  // non-qualified set is asked further down.
  QByteArray minVersion("unset");
  int maxDays = 0, maxForeign = 0;
  client->getRezedeificationParameters(minVersion, maxDays, maxForeign);
  EXPECT_EQ(QByteArray("3.9.27"), minVersion);
  EXPECT_EQ(90, maxDays);
  EXPECT_EQ(45, maxForeign);
  // These two values have no output parameter. The client keeps them as members, which the test
  // reads directly.
  EXPECT_EQ(30, client->m_rezedeDaysBeforeEndCrtValid);
  EXPECT_EQ(1048576, client->m_maxContractFileSize);
  xml = checkedXml(*rezede, "rezede_service.xsd");
  EXPECT_TRUE(contains(xml, "<ns1:getRezedeificationParameters></ns1:getRezedeificationParameters>") ||
              contains(xml, "<ns1:getRezedeificationParameters/>"))
      << xml;
  // The non-qualified set leaves the version alone and uses its own address.
  client->setNonQualCertService();
  // Put back to the marker, since the qualified call above has overwritten it with 3.9.27.
  minVersion = "unset";
  client->getRezedeificationParameters(minVersion, maxDays, maxForeign);
  EXPECT_EQ(QByteArray("unset"), minVersion);
  // Three requests have reached this double: the session, then the parameters once for each set.
  // The last one must carry the -nq path, which shows that the switch of sets took effect.
  const std::vector<std::string> http = rezede->lines("HTTP ");
  ASSERT_EQ(3u, http.size());
  EXPECT_EQ("path=/ws/rezede action=urn:openRezedeSessionNew", http[0]);
  EXPECT_EQ("path=/ws/rezede-nq action=urn:getRezedeificationParameters", http[2]);
}

TEST_F(RezedeServiceClient, CardsAgreementTransportCodeAndDn)
{
  start();
  // The vector holds plain pointers. The test does not free them and reads them before its next
  // call on the client.
  const std::vector<RezedeService::ns1__supportedCardModel*> cards = client->getSupportedCards();
  ASSERT_EQ(2u, cards.size());
  EXPECT_EQ("IDPrime 940", cards[0]->model);
  // The date is optional and null when the answer lacks it, as for the second card. ASSERT stops
  // the test before the dereference below.
  ASSERT_NE(nullptr, cards[0]->maxCertificateValidityDate);
  EXPECT_EQ(1893456000, *cards[0]->maxCertificateValidityDate);
  EXPECT_EQ(nullptr, cards[1]->maxCertificateValidityDate);
  checkedXml(*rezede, "rezede_service.xsd");

  // NOW is sent as period 1 and AFTER_END_PREVIOUS as 0. The last row casts 9, a value outside the
  // named languages, and expects the English key as the fallback.
  struct Lang {
    RezedeificationParameters::Language language;
    RezedeificationParameters::DateChoice date;
    const char* key;
    const char* period;
  } langs[] = {
      {RezedeificationParameters::POLISH, RezedeificationParameters::NOW, "language-version.polish", "1"},
      {RezedeificationParameters::ENGLISH, RezedeificationParameters::AFTER_END_PREVIOUS, "language-version.english",
       "0"},
      {RezedeificationParameters::UKRAINIAN, RezedeificationParameters::NOW, "language-version.ukrainian", "1"},
      {RezedeificationParameters::RUSSIAN, RezedeificationParameters::NOW, "language-version.russian", "1"},
      {static_cast<RezedeificationParameters::Language>(9), RezedeificationParameters::NOW, "language-version.english",
       "1"},
  };
  for (const Lang& l : langs) {
    // The key is given as raw bytes with its length and encoded once on the way out: 01 02 becomes
    // AQI= in the request.
    const QByteArray pdf = client->prepareAgreement("S1", "SN9", QByteArray("\x01\x02", 2), l.date, l.language);
    EXPECT_EQ(QByteArray("%PDF-1.4 agreement"), pdf);
    EXPECT_EQ(std::string("prepareAgreement sessionId=S1 cardSn=SN9 publicKey=AQI= period=") + l.period +
                  " languageVersionKey=" + l.key,
              rezede->lastRequest());
    checkedXml(*rezede, "rezede_service.xsd");
  }
  // A new remote-signing token has no key: an empty element.
  client->prepareAgreement("S1", "", QByteArray(), RezedeificationParameters::NOW, RezedeificationParameters::POLISH);
  const std::string xml = checkedXml(*rezede, "rezede_service.xsd");
  EXPECT_TRUE(contains(xml, "<publicKey></publicKey>") || contains(xml, "<publicKey/>")) << xml;

  EXPECT_EQ(QByteArray("TC-S1"), client->getTransportCode("S1"));
  checkedXml(*rezede, "rezede_service.xsd");

  // The dates are local time: read in UTC here.
  suitetest::EnvScope utc("TZ", "UTC");
  // Makes the C library read the changed TZ. Conversions such as localtime_r need not do so
  // themselves and could go on using the old zone, in which a date near midnight may fall on the
  // neighbouring day.
  tzset();
  QString from, to;
  // The flag goes out inverted: false here gives beginning=1, and true in the second call below
  // gives beginning=0.
  const QList<QPair<int, QString>> dn = client->getNewDn(false, sessionCertificate(), QStringLiteral("RC-5"), from, to);
  // Unknown OIDs and entries without a key are skipped, a missing value is
  // empty.
  ASSERT_EQ(3, dn.size());
  EXPECT_EQ(qMakePair(5, QStringLiteral("Jan Kowalski")), dn[0]);
  EXPECT_EQ(qMakePair(0, QStringLiteral("PL")), dn[1]);
  EXPECT_EQ(qMakePair(10, QString()), dn[2]);
  EXPECT_EQ(QStringLiteral("01-01-2027"), from);
  EXPECT_EQ(QStringLiteral("01-01-2029"), to);
  EXPECT_EQ("getNewCertificateData code=RC-5 beginning=1", rezede->lastRequest());
  const std::string dnXml = checkedXml(*rezede, "rezede_service.xsd");
  EXPECT_TRUE(contains(dnXml, "<certificateDud>-----BEGIN CERTIFICATE-----\n" +
                                  sessionCertificate().toBase64().toStdString() +
                                  "\n-----END CERTIFICATE-----</certificateDud>"))
      << dnXml;
  EXPECT_FALSE(contains(logText(), "RC-5"));

  // A name of attribute types the client does not know: no pairs, both dates.
  DoubleOptions unknown;
  unknown.script["getNewCertificateData"] = "unknownkeys";
  start(unknown);
  // Both strings still hold the dates of the first call. Cleared, they can only match below if the
  // second answer sets them.
  from.clear();
  to.clear();
  EXPECT_TRUE(client->getNewDn(true, sessionCertificate(), QStringLiteral("RC-6"), from, to).isEmpty());
  EXPECT_EQ(QStringLiteral("01-01-2027"), from);
  EXPECT_EQ(QStringLiteral("01-01-2029"), to);
  EXPECT_EQ("getNewCertificateData code=RC-6 beginning=0", rezede->lastRequest());
}

// Each mode is one form of the service's answer. The outcome is seen in three places: the return
// value, the certificate argument and the exception.
TEST_F(RezedeServiceClient, RecertifyRequestsAndStatuses)
{
  // A completed renewal overwrites the certificate argument even when the answer carries none,
  // leaving it empty. A pending one returns false without throwing and leaves "unset" in place,
  // and so do the refusals.
  struct Case {
    const char* mode;
    bool renewed;
    std::string certificate;
    std::string error;
  } cases[] = {
      {"completed", true, "-----BEGIN CERTIFICATE-----\nTkVX\n-----END CERTIFICATE-----", ""},
      {"completed-nocert", true, "", ""},
      {"pending", false, "unset", ""},
      {"rejected", false, "unset", "Recertyfikacja została zakończona niepowodzeniem. Dane się nie zgadzają."},
      {"rejected-noreason", false, "unset", "Recertyfikacja została zakończona niepowodzeniem."},
      {"empty", false, "unset", "Otrzymano pustą odpowiedź od serwera."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mode);
    DoubleOptions o;
    o.script["recertify"] = c.mode;
    start(o);
    QByteArray cert("unset");
    const QList<Agreement> consents = {{QStringLiteral("MARKETING"), 3, true}, {QStringLiteral("PHONE"), 1, false}};
    bool renewed = false;
    // The 11 bytes are "signed", a zero byte and "tail". The length is given because the literal
    // would otherwise end at the zero. If recertify() throws, the assignment does not happen and
    // renewed stays false.
    const std::string error =
        thrown([&] { renewed = client->recertify(cert, "S7", QByteArray("signed\0tail", 11), consents, "", "", ""); });
    if (c.error.empty()) {
      EXPECT_EQ("(nothing thrown)", error);
      EXPECT_EQ(c.renewed, renewed);
    } else {
      EXPECT_EQ(c.error, error);
    }
    // Checked for refusals too: an exception must not leave a half-written certificate behind.
    EXPECT_EQ(QByteArray::fromStdString(c.certificate), cert);
    // Absent install code and phone number, an empty e-mail element.
    EXPECT_EQ("recertify sessionId=S7 email= installTolvoCode=- phoneNumber=- consents=MARKETING/3/1,PHONE/1/0,",
              rezede->lastRequest());
    const std::string xml = checkedXml(*rezede, "rezede_service.xsd");
    EXPECT_TRUE(contains(xml, "<email></email>") || contains(xml, "<email/>")) << xml;
    // The install code and the phone number are left out of the XML when empty, whereas the e-mail
    // is sent as an empty element. The double's "-" for absent and "" for empty reflect the same
    // difference.
    EXPECT_FALSE(contains(xml, "installTolvoCode"));
    EXPECT_FALSE(contains(xml, "phoneNumber"));
    EXPECT_TRUE(contains(logText(), "RezedeificationServiceConnector::recertify. signedAgreement: signed\n") ||
                contains(logText(), "RezedeificationServiceConnector::recertify. signedAgreement: signed"));
  }
  // With both given: present, and the install code not in the log.
  start();
  QByteArray cert;
  // An empty consent list is allowed and gives nothing after "consents=" in the double's line.
  EXPECT_TRUE(client->recertify(cert, "S8", "pdf", {}, "a@b.invalid", "INST-4242", "+48600"));
  EXPECT_EQ("recertify sessionId=S8 email=a@b.invalid installTolvoCode=INST-4242 phoneNumber=+48600 consents=",
            rezede->lastRequest());
  checkedXml(*rezede, "rezede_service.xsd");
  EXPECT_FALSE(contains(logText(), "INST-4242"));
  EXPECT_TRUE(contains(logText(), "RezedeificationServiceConnector::recertify. phoneNumber: +48600"));
}

TEST_F(RezedeServiceClient, ContractDataAndCertificateService)
{
  DoubleOptions r;
  r.script["getRezedeificationContractData"] = "fromnow";
  start(r);
  // The "fromnow" answer reads as false. The digest starts with a zero byte, so it must be handled
  // as binary with a length: 00 ff is sent as AP8=.
  EXPECT_FALSE(client->getRezedeificationContractData(QByteArray("\x00\xff", 2)));
  EXPECT_EQ("getRezedeificationContractData digestB64=AP8=", rezede->lastRequest());
  checkedXml(*rezede, "rezede_service.xsd");

  const QByteArray old = sessionCertificate();
  // getNewCertificate() goes to the certificate service, not to the recertification one, so its
  // request is looked up in the other double.
  EXPECT_EQ(QByteArray("-----BEGIN CERTIFICATE-----\nUkVORVdFRA==\n-----END CERTIFICATE-----"),
            client->getNewCertificate(old));
  std::string xml = checkedXml(*certificate, "certificate_service.xsd");
  // One Base64 line, no line feed after the end line.
  EXPECT_TRUE(contains(xml, "<oldCertificateDud>-----BEGIN CERTIFICATE-----\n" + old.toBase64().toStdString() +
                                "\n-----END CERTIFICATE-----</oldCertificateDud>"))
      << xml;
  // The key's Base64 text is itself the bytes of the element.
  const QByteArray keyText = old.toBase64();
  // The caller passes text that is already Base64 and it is encoded once more, so the element
  // holds Base64 of Base64. prepareAgreement() differs: it takes the raw key and encodes it once.
  client->getNewCertificateByPublicKey("SN-K", keyText);
  EXPECT_EQ("getNewCertificateByPublicKey cardSn=SN-K", certificate->lastRequest());
  xml = checkedXml(*certificate, "certificate_service.xsd");
  EXPECT_TRUE(contains(xml, "<publicKey>" + keyText.toBase64().toStdString() + "</publicKey>")) << xml;
  // The double was created by start() in this test, so its HTTP lines are exactly the two calls
  // above, in order.
  const std::vector<std::string> http = certificate->lines("HTTP ");
  ASSERT_EQ(2u, http.size());
  EXPECT_EQ("path=/ws/certificate action=urn:getNewCertificate", http[0]);
  EXPECT_EQ("path=/ws/certificate action=urn:getNewCertificateByPublicKey", http[1]);
}

// An answer without content must end in an exception and not in empty results. Four operations
// have texts of their own, namely the parameters, the contract and both certificate queries; the
// others in the table share one.
TEST_F(RezedeServiceClient, EmptyAnswers)
{
  DoubleOptions r, c;
  for (const char* op :
       {"openRezedeSessionNew", "getRezedeificationParameters", "getSupportedCardsV2", "prepareAgreement",
        "getTransportCode", "getNewCertificateData", "recertify", "getRezedeificationContractData"})
    r.script[op] = "empty";
  c.script["getNewCertificate"] = "empty";
  c.script["getNewCertificateByPublicKey"] = "empty";
  start(r, c);
  // Throw-away outputs. The same variable is bound to several reference parameters, which does no
  // harm here because the values are not looked at.
  int i = 0;
  bool b = false;
  QByteArray bytes;
  QString s1, s2;
  const std::string empty = "Otrzymano pustą odpowiedź od serwera.";
  // The calls are stored as functions that capture the locals by reference, so the table can only
  // be run while this test's variables are alive, as the loop below does.
  struct Case {
    const char* what;
    std::function<void()> call;
    std::string text;
  } cases[] = {
      {"openSession", [&] { client->openSession(i, i, b, b, b, b, b, "c", "p"); }, empty},
      {"parameters", [&] { client->getRezedeificationParameters(bytes, i, i); },
       "Na serwerze nie ma żadnych parametrów."},
      {"cards", [&] { client->getSupportedCards(); }, empty},
      {"agreement",
       [&] {
         client->prepareAgreement("s", "c", "k", RezedeificationParameters::NOW, RezedeificationParameters::POLISH);
       },
       empty},
      {"transport code", [&] { client->getTransportCode("s"); }, empty},
      {"dn", [&] { client->getNewDn(true, "x", "c", s1, s2); }, empty},
      {"recertify", [&] { client->recertify(bytes, "s", "a", {}, "", "", ""); }, empty},
      {"contract", [&] { client->getRezedeificationContractData("d"); }, "Na serwerze nie ma informacji o wniosku."},
      {"new certificate", [&] { client->getNewCertificate("x"); },
       "Na serwerze nie czeka na Ciebie żaden nowy certyfikat."},
      {"by key", [&] { client->getNewCertificateByPublicKey("s", "k"); },
       "Na serwerze nie czeka na Ciebie żaden nowy certyfikat."},
  };
  for (const Case& c : cases)
    EXPECT_EQ(c.text, thrown(c.call)) << c.what;
  // An agreement without bytes.
  DoubleOptions r2;
  r2.script["prepareAgreement"] = "emptypdf";
  start(r2);
  EXPECT_EQ(empty, thrown([&] {
    client->prepareAgreement("s", "c", "k", RezedeificationParameters::NOW, RezedeificationParameters::POLISH);
  }));
  // A session answer without its data (which the double's serializer would
  // always write): a raw answer.
  {
    // RawDouble answers with this fixed text. The session id is there and the rest of the session
    // data is not, so the client must refuse the answer although it could read an id from it.
    RawDouble raw(
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?><SOAP-ENV:Envelope "
        "xmlns:SOAP-ENV=\"http://schemas.xmlsoap.org/soap/envelope/\" "
        "xmlns:ns1=\"http://ca.dalvon.invalid/web-service/\"><SOAP-ENV:Body><ns1:openRezedeSessionNewResponse>"
        "<recerSessionDto><sessionId>s</sessionId><isRezedeForeignCA>true</isRezedeForeignCA></recerSessionDto>"
        "</ns1:openRezedeSessionNewResponse></SOAP-ENV:Body></SOAP-ENV:Envelope>");
    ASSERT_NE(0, raw.port);
    settings().GuiRezedeificationHost = raw.url();
    // The new address takes effect only when the set is selected again.
    client->setQualCertService();
    EXPECT_EQ(empty, thrown([&] { client->openSession(i, i, b, b, b, b, b, "c", "p"); }));
    // Done inside the block, while the raw double still lives: it points the settings and a new
    // client back at the scripted doubles before the raw one is destroyed.
    start(r2);
  }
  // The non-qualified set sends no agreement request at all.
  client->setNonQualCertService();
  // The number of recorded lines is compared before and after. The double is still scripted with
  // "emptypdf", so a request that did go out would also end in an exception instead of the empty
  // result.
  const std::size_t before = rezede->lines().size();
  EXPECT_EQ(QByteArray(),
            client->prepareAgreement("s", "c", "k", RezedeificationParameters::NOW, RezedeificationParameters::POLISH));
  EXPECT_EQ(before, rezede->lines().size());
}

TEST_F(RezedeServiceClient, DictionaryAndFaultTexts)
{
  DoubleOptions r, c;
  // The script names the error code, then a slash and its message. The same fault is raised before
  // and after the dictionary is loaded, so only the dictionary can account for the different text.
  r.script["getTransportCode"] = "fault:e=EXPIRED_CODE/any";
  start(r, c);
  // Before the dictionary: the code's text is empty, the problem has no
  // detail, so the general text follows.
  EXPECT_EQ("Wystąpił błąd podczas recertyfikacji! " + helpDesk(), thrown([&] { client->getTransportCode("s"); }));
  const QMap<QByteArray, QByteArray> dict = client->downloadDictionary(RezedeificationParameters::UKRAINIAN);
  // Here the language goes out as a number, 2 for Ukrainian, unlike prepareAgreement(), which
  // sends a language key.
  EXPECT_EQ("getDictionary dictionaryId=REZEDE_TRANSLATOR language=2", rezede->lastRequest());
  checkedXml(*rezede, "rezede_service.xsd");
  // The first of a repeated key stays; a missing key or value reads empty.
  EXPECT_EQ(QByteArray("Kod wygasł"), dict.value("EXPIRED_CODE"));
  EXPECT_EQ(QByteArray("no key"), dict.value(""));
  // contains() is needed because value() gives an empty result for a missing key too, so the next
  // check alone would prove nothing.
  EXPECT_TRUE(dict.contains("NO_VALUE"));
  EXPECT_EQ(QByteArray(), dict.value("NO_VALUE"));
  // The downloaded map is returned and also kept in the client, where later fault texts are looked
  // up.
  EXPECT_EQ(dict, client->m_dictionary);
  EXPECT_EQ("Kod wygasł", thrown([&] { client->getTransportCode("s"); }));
  // The text comes out of the stored dictionary, whose values are UTF-8 bytes, so it is read back
  // with its Polish letters.
  EXPECT_EQ(QString::fromUtf8("Pozostałe dni dochodzą"), client->getPlusRemainingDaysInfo(false));
  EXPECT_EQ(QString(), client->getPlusRemainingDaysInfo(true));
}

TEST_F(RezedeServiceClient, FaultForms)
{
  const std::string general = "Wystąpił błąd podczas recertyfikacji!";
  // In a script, e= gives code/message, d= the problem's detail and ns= the namespace.
  // OPERATION_ERROR has three outcomes: a message equal to the code gives the help desk text,
  // another message is appended as it stands, and no message leaves the general text alone. A
  // detail counts only beside an error entry: with UNKNOWN_CODE it is shown, on its own it is not.
  struct Case {
    const char* fault;
    std::string text;
  } cases[] = {
      {"fault:e=SESSION_NOT_FOUND/x", "Nie znaleziono sesji"},
      {"fault:e=OPERATION_ERROR/OPERATION_ERROR", general + " " + helpDesk()},
      {"fault:e=OPERATION_ERROR/ Sesja wygasła.", general + " Sesja wygasła."},
      {"fault:e=OPERATION_ERROR", general},
      // A code the dictionary lacks: the problem's detail, else the general text.
      {"fault:e=UNKNOWN_CODE/x;d=Opis problemu", "Opis problemu"},
      {"fault:e=UNKNOWN_CODE/x", general + " " + helpDesk()},
      // No errors, no detail, no fault detail: the communication text.
      {"fault:noproblem", communication()},
      {"fault:d=only a detail", communication()},
      {"fault:nodetail", communication()},
      // Another namespace: the raw text is searched for the literal tags.
      {"fault:e=EXPIRED_CODE/m;ns=urn:other", "Kod wygasł"},
      {"fault:e=NOT_IN_DICTIONARY/m;ns=urn:other", communication()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fault);
    DoubleOptions r;
    r.script["openRezedeSessionNew"] = c.fault;
    start(r);
    // start() has just made a new client with an empty dictionary, so it is loaded again for each
    // case. Without it the dictionary texts expected above could not appear.
    client->downloadDictionary(RezedeificationParameters::POLISH);
    int i = 0;
    bool b = false;
    EXPECT_EQ(c.text, thrown([&] { client->openSession(i, i, b, b, b, b, b, "c", "p"); }));
  }
  // The certificate service: its own general text for OPERATION_ERROR.
  DoubleOptions cert;
  // The message begins with a space, which is what separates it from the general text in the
  // result. No dictionary is loaded here, since OPERATION_ERROR does not need one.
  cert.script["getNewCertificate"] = "fault:e=OPERATION_ERROR/ x";
  start({}, cert);
  EXPECT_EQ("Wystąpił błąd podczas certyfikacji! x", thrown([&] { client->getNewCertificate("x"); }));
  // An empty certificate address is accepted by init; its calls fail.
  settings().GuiRezedeificationHostCertificateService = "";
  client->setQualCertService();
  // The empty address is noticed only when a call is made, and then as a communication failure. An
  // empty recertification address, by contrast, is refused at once by init.
  EXPECT_EQ(communication(), thrown([&] { client->getNewCertificate("x"); }));
}

// Works on the lookup alone, with no service started and no init: getStringfromCode() needs only
// the client's dictionary. The three forms of an error, one record for each service and the
// ErrorInfo, must give the same text.
TEST_F(RezedeServiceClient, EveryErrorNameThroughTheDictionary)
{
  const char* const names[] = {"INVALID_PHONE_NUMBER",
                               "MOB_INSTALL_CODE_MISSING",
                               "INVALID_CERTIFICATE",
                               "CERTIFICATE_NOT_FOUND",
                               "INVALID_CODE",
                               "EXPIRED_CODE",
                               "USED_CODE",
                               "BLOCKED_CODE",
                               "CARD_NOT_FOUND",
                               "PARTNER_NOT_FOUND",
                               "AGREEMENT_NOT_FOUND",
                               "VERIFICATION_ERROR",
                               "USER_NOT_FOUND",
                               "SESSION_NOT_FOUND",
                               "INVALID_MOB_INSTALL",
                               "OLD_CARRIER_NOT_MATCHING_NEW_CARRIER",
                               "REZEDE_REQUEST_LIMIT_EXCEEDED",
                               "NEW_CERTIFICATE_ALREADY_AWAITS",
                               "CARD_ALREADY_REZEDEIFIED",
                               "CERTIFICATE_BEFORE_REZEDE_PERIOD",
                               "INVALID_NUMBER_OF_SIGNATURES",
                               "INVALID_SIGNATURE",
                               "INVALID_CERTIFICATE_DN",
                               "VERIFICATION_PENDING",
                               "CARD_MODEL_NOT_COMPATIBLE",
                               "REZEDEIFICATION_CONTRACT_ALREADY_PROCESSED",
                               "FOREIGN_CA_NOT_ELIGIBLE",
                               "ACCESS_DENIED",
                               "VIOLATION_EXCEPTION",
                               "IO_EXCEPTION",
                               "TIMEOUT_EXCEPTION",
                               "BAD_REQUEST",
                               "ITEM_ALREADY_EXISTS",
                               "ITEM_NOT_FOUND",
                               "ITEM_IN_USE",
                               "ACCEPTANCE_REQUIRED",
                               "INVALID_FORMAT_EXCEPTION",
                               "CONCURRENT_MODIFICATION_EXCEPTION",
                               "INTERNAL_COMMUNICATION_EXCEPTION",
                               "PAYLOAD_TOO_LARGE",
                               "MESSAGING_TOTAL_ATTEMPTS_EXCEEDED",
                               "MESSAGING_DAILY_ATTEMPTS_EXCEEDED",
                               "OPTIMISTIC_LOCKING_EXCEPTION",
                               "VERSION_MISMATCH",
                               "DATA_ANONYMIZATION_EXCEPTION"};
  Connector c(&core->ctx, engine->settings);
  // The dictionary is filled completely before the first lookup, and each text contains its own
  // name, so a code mapped to a neighbour's entry gives a visibly wrong text.
  for (const char* n : names)
    c.m_dictionary.insert(n, QByteArray("tekst ") + n);
  for (const char* n : names) {
    // The service records hold pointers to strings, so these locals must live as long as the
    // records that refer to them.
    std::string code = n, message = "m";
    RezedeService::ns1__error e;
    e.code = &code;
    e.message = &message;
    EXPECT_EQ(QString::fromUtf8("tekst ") + n, c.getStringfromCode(&e));
    CertificateService::ns1__error ce;
    ce.code = &code;
    EXPECT_EQ(QString::fromUtf8("tekst ") + n, c.getStringfromCode(&ce));
    EXPECT_EQ(QString::fromUtf8("tekst ") + n, c.getStringfromCode(Connector::ErrorInfo{n, "m"}));
  }
  // A record without code or message reads them as empty.
  RezedeService::ns1__error bare;
  EXPECT_EQ(QString(), c.getStringfromCode(&bare));
  // OPERATION_ERROR in the ErrorInfo form: the certification text.
  EXPECT_EQ(QString::fromUtf8("Wystąpił błąd podczas certyfikacji!x"),
            c.getStringfromCode(Connector::ErrorInfo{"OPERATION_ERROR", "x"}));
}

// The fallback reader for raw fault text looks for the literal tags and does not parse XML. It
// needs no client or service, hence a plain TEST.
TEST(RezedeFaultText, ParseErrors)
{
  using E = std::vector<std::pair<std::string, std::string>>;
  // Codes and messages are read in pairs up to the first closing tag, so a second block is
  // ignored. A block that is never closed gives nothing even if it holds a full pair, and a code
  // without its message gives no entry. A prefix or an attribute changes the literal tag, so it is
  // not found.
  struct Case {
    const char* what;
    const char* text;
    E want;
  } cases[] = {
      {"two entries",
       "<a><errors><code>A</code><message>m1</message><code>B</code><message>m2</message></errors>",
       {{"A", "m1"}, {"B", "m2"}}},
      {"only the first block",
       "<errors><code>A</code><message>1</message></errors><errors><code>B</code>"
       "<message>2</message></errors>",
       {{"A", "1"}}},
      {"no closing tag", "<errors><code>A</code><message>m</message>", {}},
      {"message missing", "<errors><code>A</code></errors>", {}},
      {"prefixed tags", "<ns1:errors><ns1:code>A</ns1:code><ns1:message>m</ns1:message></ns1:errors>", {}},
      {"attributes", "<errors><code id=\"1\">A</code><message>m</message></errors>", {}},
      {"nothing", "", {}},
      {"close before open", "</errors><errors><code>A</code><message>m</message>", {}},
  };
  for (const Case& c : cases) {
    const QList<Connector::ErrorInfo> got = Connector::parseErrors(QByteArray(c.text));
    E have;
    // Copied into standard pairs, which can be compared with the expected list and printed by the
    // test library when they differ.
    for (const Connector::ErrorInfo& e : got)
      have.emplace_back(e.code.toStdString(), e.message.toStdString());
    EXPECT_EQ(c.want, have) << c.what;
  }
}

TEST(RezedeFaultText, OidTable)
{
  struct Case {
    const char* oid;
    int id;
  } cases[] = {{"2.5.4.3", 5},
               {"2.5.4.6", 0},
               {"2.5.4.11", 4},
               {"2.5.4.10", 3},
               {"2.5.4.4", 9},
               {"2.5.4.8", 2},
               {"1.2.840.113549.1.9.1", 8},
               {"2.5.4.7", 1},
               {"2.5.4.65", 17},
               {"2.5.4.5", 12},
               {"2.5.4.42", 10},
               {"2.5.4.12", -1},
               {"", -1},
               {"2.5.4.3 ", -1}};
  for (const Case& c : cases)
    EXPECT_EQ(c.id, Connector::oidToId(c.oid)) << c.oid;
}

// Two limits are at work: one on a silent connection and one on the whole download. The slow
// answer stays inside the first and breaks the second, and the later call shows that the first
// remains in force.
TEST_F(RezedeServiceClient, DictionaryTimeLimit)
{
  DoubleOptions r;
  // The answer comes in chunks over 4 s: no chunk is 2 s late, but the
  // whole is after the 3 s the caller waits.
  r.script["getDictionary"] = "trickle:4";
  // Scripted now for the second half, since the same client must be used after the time-out.
  r.script["getTransportCode"] = "silent";
  start(r);
  QElapsedTimer t;
  t.start();
  EXPECT_EQ("Przekroczono limit czasu pobierania słownika.",
            thrown([&] { client->downloadDictionary(RezedeificationParameters::POLISH); }));
  // The notice came once, and the call ended only with the worker.
  ASSERT_EQ(1u, notices.size());
  EXPECT_EQ("MORVELAN Odnowienie certyfikatu|Przekroczono limit czasu pobierania słownika.", notices[0]);
  // The caller gives up at 3 s, but the worker runs for the 4 s of the answer. A call that
  // returned without waiting for it would show about 3000 ms; 3800 leaves a little room for timer
  // inaccuracy.
  EXPECT_GE(t.elapsed(), 3800);
  EXPECT_TRUE(contains(logText(), "RezedeificationServiceConnector::downloadDictionary. Timeout occurred."));
  // Later calls keep the dictionary's limits: a silent service ends at 2 s.
  t.restart();
  EXPECT_EQ(communication(), thrown([&] { client->getTransportCode("s"); }));
  // The lower bound shows that the client really waited for the silent service, about 2000 ms. The
  // upper bound is wide so that a slow machine does not fail the test.
  EXPECT_GE(t.elapsed(), 1800);
  EXPECT_LT(t.elapsed(), 6000);
}

// Without a hook of the caller's the time-out notice is the information
// dialog: its title and text, the break button and no next one.
TEST_F(RezedeServiceClient, DictionaryTimeLimitNoticeIsTheInformationDialog)
{
  DoubleOptions r;
  r.script["getDictionary"] = "trickle:4";
  start(r);
  // start() gives its own client the hook, so a second one is built without it. It uses the
  // addresses that start() has put into the settings.
  Connector plain(&core->ctx, engine->settings);
  plain.setQualCertService();
  std::vector<std::string> seen;
  {
    // Must exist before the download starts, because the dialog blocks the call until someone
    // answers it. The block ends its life before the results are compared.
    guitest::ModalAnswerer answerer([&](QWidget* w) {
      auto* dialog = qobject_cast<InformationDialog*>(w);
      if (dialog == nullptr) {
        ADD_FAILURE() << "unexpected " << w->metaObject()->className();
        // A window of another kind is closed as well as reported; left open, it would keep its
        // event loop, and so the test, from ending.
        w->close();
        return;
      }
      auto* text = dialog->findChild<QLabel*>(QStringLiteral("informationLabel"));
      // A missing label is recorded as "?" so that the comparison at the end fails with a readable
      // text.
      seen.push_back(dialog->windowTitle().toStdString() + "|" + (text ? text->text().toStdString() : "?"));
      EXPECT_FALSE(dialog->findChild<QToolButton*>(QStringLiteral("nextButton"))->isVisible());
      // A child of a hidden window counts as not visible, so this check also gives the one above
      // its meaning: the dialog is on screen and the next button alone is hidden.
      EXPECT_TRUE(dialog->findChild<QToolButton*>(QStringLiteral("breakButton"))->isVisible());
      // Ends the dialog, which lets downloadDictionary() go on and throw its time-out text.
      dialog->findChild<QToolButton*>(QStringLiteral("breakButton"))->click();
    });
    EXPECT_EQ("Przekroczono limit czasu pobierania słownika.",
              thrown([&] { plain.downloadDictionary(RezedeificationParameters::POLISH); }));
  }
  // Comparing the whole list also proves that the dialog came exactly once.
  EXPECT_EQ(std::vector<std::string>{"MORVELAN Odnowienie certyfikatu|Przekroczono limit czasu pobierania słownika."},
            seen);
}

TEST_F(RezedeServiceClient, RawAnswers)
{
  // The error block has no prefixes, so the literal search can find it whichever namespace
  // surrounds it.
  const std::string errors = "<problem><errors><code>EXPIRED_CODE</code><message>m</message></errors></problem>";
  // The first case is understood through its namespace and the second only through the literal
  // tags. In the third both ways fail, since the tags are prefixed in a foreign namespace, and the
  // communication text is left. An answer cut off inside a tag ends the same way.
  struct Case {
    const char* what;
    std::string reply;
    std::string text;
  } cases[] = {
      {"the services' namespace declared in the detail",
       faultEnvelope("<e:WSRezedeException xmlns:e=\"http://ca.dalvon.invalid/web-service/\">" + errors +
                     "</e:WSRezedeException>"),
       "Kod wygasł"},
      {"another namespace: the literal tags",
       faultEnvelope("<e:WSRezedeException xmlns:e=\"urn:other\">" + errors + "</e:WSRezedeException>"), "Kod wygasł"},
      {"prefixed tags in another namespace",
       faultEnvelope("<e:WSRezedeException xmlns:e=\"urn:other\"><e:problem><e:errors><e:code>EXPIRED_CODE</e:code>"
                     "<e:message>m</e:message></e:errors></e:problem></e:WSRezedeException>"),
       communication()},
      {"text only", faultEnvelope("nothing but text"), communication()},
      {"broken XML",
       "<?xml version=\"1.0\"?><SOAP-ENV:Envelope xmlns:SOAP-ENV=\"http://schemas.xmlsoap.org/soap/"
       "envelope/\"><SOAP-ENV:Body><ns1:getTransportCodeResponse",
       communication()},
  };
  // Set before the clients are initialised; it bounds the wait for the silent service at the end.
  settings().GuiServiceTimeout = 3;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    RawDouble raw(c.reply);
    ASSERT_NE(0, raw.port);
    settings().GuiRezedeificationHost = raw.url();
    // Built for each case after the address is set, and declared after the double so that it is
    // destroyed before it.
    Connector client(&core->ctx, engine->settings);
    client.init(true);
    // Entered by hand, because the raw double gives the same reply to whatever it is asked and so
    // cannot serve a dictionary.
    client.m_dictionary.insert("EXPIRED_CODE", "Kod wygasł");
    EXPECT_EQ(c.text, thrown([&] { client.getTransportCode("s"); }));
  }
  // A silent service ends within the limit.
  RawDouble silent("");
  ASSERT_NE(0, silent.port);
  settings().GuiRezedeificationHost = silent.url();
  Connector client(&core->ctx, engine->settings);
  client.init(true);
  QElapsedTimer t;
  t.start();
  EXPECT_EQ(communication(), thrown([&] { client.getTransportCode("s"); }));
  // An upper limit only, three times the configured value, so that a loaded machine does not fail
  // the test while an endless wait would.
  EXPECT_LT(t.elapsed(), 9000);
}

TEST_F(RezedeServiceClient, TransportFailuresAndProxy)
{
  // With this option on the double the client cannot complete the call. The user gets the general
  // communication text and the cause goes to the log.
  DoubleOptions tls13;
  tls13.tls = 13;
  start(tls13);
  EXPECT_EQ(communication(), thrown([&] { client->getTransportCode("s"); }));
  // Only the fixed start of the log line is checked; the wording that follows it is not compared.
  EXPECT_TRUE(contains(logText(), "RezedeificationServiceConnector: m_soapCryptCtx.errorText(): "));

  // Stands after the first half, so the failure case runs before the proxy program is needed.
  SUITE_NEED_PROGRAM("tinyproxy", "tinyproxy");
  start();
  // The proxy is given the double's port, so start() has to come first.
  Tinyproxy proxy(rezede->port);
  ASSERT_TRUE(proxy.ready) << "tinyproxy did not start";
  ASSERT_EQ(0, mrvAddProxy(engine->profile, "127.0.0.1", proxy.port, "", ""));
  // The proxy is read from the profile when the client is initialised, which start() did before
  // the proxy was added. Without selecting the set again the client would go on connecting
  // directly.
  client->setQualCertService();
  EXPECT_EQ(QByteArray("TC-S2"), client->getTransportCode("S2"));
  checkedXml(*rezede, "rezede_service.xsd");
  // A direct connection would bring the same transport code, so only the CONNECT entry in the
  // proxy's log proves that the request took that way.
  EXPECT_TRUE(contains(suitetest::readFile<std::string>(proxy.log), "CONNECT"));
}

}  // namespace
}  // namespace svctest
