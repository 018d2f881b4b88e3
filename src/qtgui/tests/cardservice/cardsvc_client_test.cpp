// The card service's client against its double over the suite's TLS: the
// configuration refusals, both operations with their requests checked by the
// service's schema, every refusal text, the transport's failures (TLS 1.3
// only, an EC certificate, a wrong host name, a silent service) and the way
// through an HTTP proxy (tinyproxy).
#include "cardsvc_fixture.h"

#include <QElapsedTimer>

#include <stdexcept>

#include "cardservice/CardServiceManager.h"
#include "src/api/core/mrventry_int.h"

namespace svctest {
namespace {

// A DER certificate of the session PKI (its bytes are what the request must
// carry, not something the client parses).
QByteArray sessionCertificate()
{
  const std::string der = suitetest::readFile<std::string>(tlspeer::sessionPki().file("srv-rsa.der"));
  return QByteArray(der.data(), static_cast<int>(der.size()));
}

std::string thrown(const std::function<void()>& f)
{
  try {
    f();
  } catch (const std::runtime_error& e) {
    return e.what();
  }
  return "(nothing thrown)";
}

class CardServiceClient : public ServiceClientTest {
protected:
  void SetUp() override
  {
    ServiceClientTest::SetUp();
    if (HasFatalFailure() || IsSkipped())
      return;
    settings().GuiHelpLine = kHelpLine;
  }
  void point(const ServiceDouble& d) { settings().GuiCardHost = d.url("web-service/card"); }
};

TEST(CardServiceAddress, NormalisedForTheRuntime)
{
  struct Case {
    const char* in;
    const char* out;
  } cases[] = {
      {"https://card.example", "http://card.example:443"},
      {"http://card.example/ws/card", "http://card.example:80/ws/card"},
      {"https://card.example:8443/ws/card?x=1#top", "http://card.example:8443/ws/card"},
      {"http://card.example:8080", "http://card.example:8080"},
      {"https://card.example/a/b?q", "http://card.example:443/a/b"},
      // No match: left as it is.
      {"HTTPS://card.example", "HTTPS://card.example"},
      {"https://card example", "https://card example"},
      {"https://", "https://"},
      {"https:///path", "https:///path"},
      {"ftp://card.example", "ftp://card.example"},
  };
  for (const Case& c : cases) {
    std::string a = c.in;
    normalizeAddressForGsoap(a);
    EXPECT_EQ(c.out, a) << c.in;
  }
}

TEST_F(CardServiceClient, ConfigurationRefusals)
{
  struct Case {
    const char* host;
    const char* text;
  } cases[] = {
      {"", "Konfiguracja: Brak zdefiniowanego adresu serwera."},
      // The service carries the administrator PIN: plain http is refused.
      {"http://127.0.0.1:1/web-service/card",
       "Konfiguracja: Serwer wymaga połączenia HTTPS (adres zaczyna się od http://)."},
      {"HTTPS://127.0.0.1:1/web-service/card",
       "Konfiguracja: Adres serwera recertyfikacji jest w niepoprawnym formacie."},
      {"ftp://127.0.0.1/", "Konfiguracja: Adres serwera recertyfikacji jest w niepoprawnym formacie."},
  };
  for (const Case& c : cases) {
    settings().GuiCardHost = c.host;
    EXPECT_EQ(c.text, thrown([] { CardServiceManager m; })) << c.host;
  }
  // Without a profile the proxy of the address cannot be read.
  settings().GuiCardHost = "https://127.0.0.1:1/web-service/card";
  MrvProfile* profile = engine->profile;
  engine->profile = nullptr;
  EXPECT_EQ("Konfiguracja: Błąd podczas odczytu ustawień proxy.", thrown([] { CardServiceManager m; }));
  engine->profile = profile;
}

TEST_F(CardServiceClient, BothOperationsWithValidRequests)
{
  ServiceDouble d(CARD_SERVICE_DOUBLE);
  ASSERT_NE(0, d.port);
  point(d);
  const QByteArray cert = sessionCertificate();
  const QByteArray signedRequest("\x30\x03\x02\x01\x07 signed", 11);
  {
    CardServiceManager m;
    EXPECT_TRUE(m.checkAdminPinAvailable(cert, QString::fromUtf8("SN-ąę-01")));
    EXPECT_EQ("checkAdminPinAvailable cardSerialNumber=SN-ąę-01", d.lastRequest());
    // The certificate as one Base64 line between the armour lines, no line
    // feed at the end.
    const std::string xml = d.lastRequestXml();
    const std::string dud = "<certificateDud>-----BEGIN CERTIFICATE-----\n" + cert.toBase64().toStdString() +
                            "\n-----END CERTIFICATE-----</certificateDud>";
    EXPECT_NE(std::string::npos, xml.find(dud)) << xml;
    EXPECT_EQ(QString::fromUtf8("87654321"), m.getAdminPin(QStringLiteral("SN-2"), signedRequest));
    EXPECT_EQ("getAdminPin cardSerialNumber=SN-2 message=" + signedRequest.toBase64().toStdString(), d.lastRequest());
  }
  // Each request of the double's log is valid against the service's schema.
  const std::vector<std::string> files = d.requestFiles();
  ASSERT_EQ(2u, files.size());
  for (const std::string& f : files)
    EXPECT_EQ("", schemaErrors(d.dir, "card_service.xsd", f)) << f;
  // SOAP actions and the TLS version the client offers.
  const std::vector<std::string> http = d.lines("HTTP ");
  ASSERT_EQ(2u, http.size());
  EXPECT_EQ("path=/web-service/card action=urn:checkAdminPinAvailable", http[0]);
  EXPECT_EQ("path=/web-service/card action=urn:getAdminPin", http[1]);
  for (const std::string& c : d.lines("CONN "))
    EXPECT_EQ("version=TLSv1.2", c);
  // The log has the operations' lines and never the PIN.
  const std::string log = logText();
  EXPECT_NE(std::string::npos, log.find("CardServiceConnector::checkAdminPinAvailable END return: true"));
  EXPECT_NE(std::string::npos, log.find("CardServiceConnector::getAdminPin END"));
  EXPECT_EQ(std::string::npos, log.find("87654321"));
}

TEST_F(CardServiceClient, RefusalTexts)
{
  const std::string comm = "Błąd podczas komunikacji z serwerem. ";
  const std::string unknown = comm + "Wystąpił błąd podczas recertyfikacji! " + helpDesk();
  struct Case {
    const char* mode;
    std::string text;
  } cases[] = {
      {"false", "Na serwerze nie ma PUK'u."},
      {"empty", "Na serwerze nie ma PUK'u."},
      {"fault:e=INVALID_NUMBER_OF_SIGNATURES/x", comm + "Niepoprawna liczba podpisów"},
      {"fault:e=INVALID_TIME_IN_GET_PIN2_REQUEST", comm + "Błędny czas żądania!"},
      {"fault:e=NO_TIME_IN_GET_PIN2_REQUEST", comm + "Brak czasu w żądaniu!"},
      {"fault:e=CERT_NOT_BELONGING_TO_CARD/m;e=INTERNAL_ERROR/n", comm + "Certyfikat nie pasuje do karty!"},
      {"fault:e=INTERNAL_ERROR", comm + "Błąd wewnętrzny serwera!"},
      {"fault:e=SIGN_VERIF_ERROR", comm + "Błąd weryfikacji podpisu!"},
      {"fault:e=CERTIFICATE_BAD_FORMAT", comm + "Certyfikat ma zły format!"},
      // Codes compare exactly; an unknown one or none is the general text.
      {"fault:e=certificate_bad_format", unknown},
      {"fault:e=SOMETHING_NEW/x", unknown},
      {"fault:e=/only a message", unknown},
      // No errors entry: the communication sentence stands once.
      {"fault:noproblem", communication()},
      {"fault:nodetail", communication()},
      {"fault:d=problem without errors", communication()},
      // The exception in a namespace the client does not know.
      {"fault:e=INTERNAL_ERROR;ns=urn:other", communication()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mode);
    DoubleOptions o;
    o.script["checkAdminPinAvailable"] = c.mode;
    ServiceDouble d(CARD_SERVICE_DOUBLE, o);
    ASSERT_NE(0, d.port);
    point(d);
    CardServiceManager m;
    EXPECT_EQ(c.text, thrown([&] { m.checkAdminPinAvailable(sessionCertificate(), QStringLiteral("SN")); }));
  }
  DoubleOptions o;
  o.script["getAdminPin"] = "empty";
  ServiceDouble d(CARD_SERVICE_DOUBLE, o);
  point(d);
  CardServiceManager m;
  EXPECT_EQ("Na serwerze nie ma PUK'u.", thrown([&] { m.getAdminPin(QStringLiteral("SN"), QByteArray("r")); }));
}

TEST_F(CardServiceClient, TransportFailures)
{
  suitetest::ScratchDir certs;
  const std::string other = foreignLeaf(certs, "other.invalid");
  ASSERT_FALSE(other.empty());
  struct Case {
    const char* what;
    DoubleOptions options;
  } cases[] = {
      {"TLS 1.3 only", {{}, 13, false, ""}},
      {"an EC certificate", {{}, 0, true, ""}},
      {"a certificate for another name", {{}, 0, false, other}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ServiceDouble d(CARD_SERVICE_DOUBLE, c.options);
    ASSERT_NE(0, d.port);
    point(d);
    CardServiceManager m;
    EXPECT_EQ(communication(), thrown([&] { m.checkAdminPinAvailable(sessionCertificate(), QStringLiteral("SN")); }));
    EXPECT_TRUE(d.lines().empty());
    EXPECT_NE(std::string::npos, logText().find("CardServiceConnector: m_soapCryptCtx.errorText(): "));
  }
  // A context that trusts nothing.
  {
    tlspeer::SessionCore untrusting;
    untrusting.ctx.keyManager.trustedCAs.clean();
    untrusting.ctx.keyManager.certsWithDesc.clear();
    ServiceDouble d(CARD_SERVICE_DOUBLE);
    ASSERT_NE(0, d.port);
    point(d);
    engine->tlsCtx = &untrusting.ctx;
    {
      CardServiceManager m;
      EXPECT_EQ(communication(),
                thrown([&] { m.checkAdminPinAvailable(sessionCertificate(), QStringLiteral("SN")); }));
    }
    engine->tlsCtx = &core->ctx;
    EXPECT_TRUE(d.lines().empty());
  }
  // No service at all.
  settings().GuiCardHost = "https://127.0.0.1:1/web-service/card";
  CardServiceManager m;
  EXPECT_EQ(communication(), thrown([&] { m.checkAdminPinAvailable(sessionCertificate(), QStringLiteral("SN")); }));
}

TEST_F(CardServiceClient, SilentServiceEndsWithinTheLimit)
{
  DoubleOptions o;
  o.script["getAdminPin"] = "silent";
  ServiceDouble d(CARD_SERVICE_DOUBLE, o);
  ASSERT_NE(0, d.port);
  point(d);
  settings().GuiServiceTimeout = 2;
  CardServiceManager m;
  QElapsedTimer t;
  t.start();
  EXPECT_EQ(communication(), thrown([&] { m.getAdminPin(QStringLiteral("SN"), QByteArray("r")); }));
  EXPECT_GE(t.elapsed(), 1800);
  EXPECT_LT(t.elapsed(), 8000);
}

TEST_F(CardServiceClient, ThroughTinyproxy)
{
  SUITE_NEED_PROGRAM("tinyproxy", "tinyproxy");
  ServiceDouble d(CARD_SERVICE_DOUBLE);
  ASSERT_NE(0, d.port);
  point(d);
  Tinyproxy proxy(d.port);
  ASSERT_TRUE(proxy.ready) << "tinyproxy did not start";
  ASSERT_EQ(0, mrvAddProxy(engine->profile, "127.0.0.1", proxy.port, "", ""));
  {
    CardServiceManager m;
    EXPECT_TRUE(m.checkAdminPinAvailable(sessionCertificate(), QStringLiteral("SN-P")));
  }
  EXPECT_EQ("checkAdminPinAvailable cardSerialNumber=SN-P", d.lastRequest());
  const std::string plog = suitetest::readFile<std::string>(proxy.log);
  EXPECT_NE(std::string::npos, plog.find("CONNECT")) << plog;
}

TEST(CardServiceTexts, DecodingOfServerText)
{
  struct Case {
    const char* what;
    const char* in;
    QString out;
  } cases[] = {
      {"UTF-8", "Błąd", QString::fromUtf8("Błąd")},
      {"Windows-1250",
       "B\xb3\xb9"
       "d",
       QString::fromUtf8("Błąd")},
      {"ASCII", "plain", QStringLiteral("plain")},
      // A UTF-8 sequence cut off at the end is not UTF-8: the text is read
      // as Windows-1250 instead of coming back empty.
      {"cut UTF-8 sequence", "\xe6", QString::fromUtf8("ć")},
      {"cut UTF-8 sequence after text", "ab\xc5", QString::fromUtf8("abĹ")},
  };
  for (const Case& c : cases)
    EXPECT_EQ(c.out, CardServiceConnector::normalizeErrorText(c.in)) << c.what;
  QString out;
  EXPECT_FALSE(CardServiceConnector::canDecodeString(nullptr, "x", out));
  EXPECT_FALSE(CardServiceConnector::canDecodeString("UTF-8", nullptr, out));
  EXPECT_FALSE(CardServiceConnector::canDecodeString("UTF-8", "\xff\xfe", out));
  EXPECT_TRUE(CardServiceConnector::canDecodeString("Windows-1250", "\xb3", out));
  EXPECT_EQ(QString::fromUtf8("ł"), out);
}

}  // namespace
}  // namespace svctest
