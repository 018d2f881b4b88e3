// The plain-text summary of a certificate, compared field by field with what
// the openssl command line prints for the same certificate.
#include <QDateTime>
#include <QLocale>
#include <QStringList>

#include <map>
#include <string>
#include <vector>

#include "viewers/CertificateTreeWidget.h"
#include "viewers_fixture.h"

namespace {

using viewerstest::loadDer;
using viewerstest::opensslSays;

struct Case {
  const char* name;
  const char* keygen;  // genpkey options
  const char* serial;  // -set_serial value, empty for openssl's random one
  const char* key;     // the expected public-key line
};

const std::vector<Case>& cases()
{
  static const std::vector<Case> all = {
      // The high bit makes DER put a sign octet before 8F, which is not shown.
      {"rsa2048", "-algorithm RSA -pkeyopt rsa_keygen_bits:2048", "0x8F01", "RSA (2048 bitów)"},
      {"rsa_random_serial", "-algorithm RSA -pkeyopt rsa_keygen_bits:2048", "", "RSA (2048 bitów)"},
      {"p256", "-algorithm EC -pkeyopt ec_paramgen_curve:P-256", "0",
       "ECDSA (256 bitów, krzywa standardowa: secp256r1)"},
      {"p384", "-algorithm EC -pkeyopt ec_paramgen_curve:P-384", "5",
       "ECDSA (384 bity, krzywa standardowa: secp384r1)"},
  };
  return all;
}

// A CA and, per case, a certificate it issued to a subject with a Polish
// organisation name: "<name>.der".
class Material {
public:
  Material()
  {
    std::vector<std::string> commands = {
        "openssl req -x509 -newkey rsa:2048 -nodes -keyout ca.key -utf8 -subj '/C=PL/O=Urząd Testowy/CN=CA testowe' "
        "-days 30 -out ca.crt",
        "printf 'basicConstraints=CA:FALSE\\n' > v3.cnf"};
    for (const Case& c : cases()) {
      const std::string n = c.name;
      commands.push_back("openssl genpkey " + std::string(c.keygen) + " -out " + n + ".key");
      commands.push_back("openssl req -new -key " + n + ".key -utf8 -subj '/C=PL/ST=mazowieckie/O=Firma Łódź/CN=Jan Kowalski' -out " +
                         n + ".csr");
      std::string sign = "openssl x509 -req -in " + n + ".csr -CA ca.crt -CAkey ca.key -days 20 -outform DER -out " + n +
                         ".der -extfile v3.cnf";
      sign += *c.serial ? std::string(" -set_serial ") + c.serial : std::string(" -CAcreateserial");
      commands.push_back(sign);
    }
    // A version-1 certificate: no extensions at all.
    commands.push_back("openssl x509 -req -in p256.csr -CA ca.crt -CAkey ca.key -days 20 -set_serial 7 -outform DER "
                       "-out v1.der");
    failed = suitetest::runAll(dir, commands);
  }

  suitetest::ScratchDir dir;
  std::string failed;
};

// The attribute lines of a name as openssl lists them, with the suite's
// descriptions of the types.
QString nameLines(const std::string& multiline)
{
  static const std::map<QString, QString> descriptions = {
      {QStringLiteral("C"), QStringLiteral("Kraj")},
      {QStringLiteral("ST"), QStringLiteral("Województwo")},
      {QStringLiteral("O"), QStringLiteral("Organizacja")},
      {QStringLiteral("CN"), QStringLiteral("Nazwa powszechna")},
  };
  QString out;
  const QStringList lines = QString::fromStdString(multiline).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
  for (int i = 1; i < lines.size(); ++i) {  // the first is "subject=" or "issuer="
    const QString attr = lines[i].trimmed();
    const int eq = attr.indexOf(QLatin1Char('='));
    const auto d = descriptions.find(attr.left(eq));
    EXPECT_NE(descriptions.end(), d) << attr.toStdString();
    if (d != descriptions.end())
      out += QLatin1Char('\t') + d->second + QStringLiteral(": ") + attr.mid(eq + 1) + QLatin1Char('\n');
  }
  return out;
}

// "notBefore=Jan  2 03:04:05 2026 GMT" as "2026-01-02 03:04:05 (UTC)".
QString dateOf(const std::string& line)
{
  const QString text = QString::fromStdString(line.substr(line.find('=') + 1)).simplified();
  const QDateTime at = QLocale::c().toDateTime(text, QStringLiteral("MMM d hh:mm:ss yyyy 'GMT'"));
  EXPECT_TRUE(at.isValid()) << line;
  return at.toString(QStringLiteral("yyyy-MM-dd hh:mm:ss")) + QStringLiteral(" (UTC)");
}

// The whole summary as openssl's view of the certificate gives it.
QString expectedSummary(const suitetest::ScratchDir& dir, const std::string& der, const QString& keyLine)
{
  const std::string x509 = "openssl x509 -inform DER -in " + der + " -noout ";
  const std::string nameopt = " -nameopt utf8,sep_multiline,sname";
  const std::string serial = opensslSays(dir, x509 + "-serial");
  const std::string version = opensslSays(dir, x509 + "-text | sed -n 's/^ *Version: \\([0-9]*\\).*/\\1/p'");
  return QStringLiteral("Wystawca:\n") + nameLines(opensslSays(dir, x509 + "-issuer" + nameopt)) +
         QStringLiteral("Podmiot:\n") + nameLines(opensslSays(dir, x509 + "-subject" + nameopt)) +
         QStringLiteral("Ważność:\n\tważny od : ") + dateOf(opensslSays(dir, x509 + "-startdate")) +
         QStringLiteral("\n\tważny do : ") + dateOf(opensslSays(dir, x509 + "-enddate")) +
         QStringLiteral("\nKlucz publiczny:\n\t") + keyLine + QStringLiteral("\nWersja certyfikatu:\n\t") +
         QString::fromStdString(version) + QStringLiteral("\nNumer seryjny:\n\t") +
         QString::fromStdString(serial.substr(serial.find('=') + 1)) + QStringLiteral(" (HEX)\n");
}

class CertificateSummaryTest : public viewerstest::WithMaterial<Material> {};

TEST_F(CertificateSummaryTest, MatchesOpensslFieldByField)
{
  for (const Case& c : cases()) {
    SCOPED_TRACE(c.name);
    const std::string der = std::string(c.name) + ".der";
    auto cert = loadDer(material_->dir, der);
    ASSERT_NE(nullptr, cert);
    QString text;
    CertificateTreeWidget::buildCertificateInfoMessage(cert.get(), text);
    EXPECT_EQ(expectedSummary(material_->dir, der, QString::fromUtf8(c.key)).toStdString(), text.toStdString());
  }
}

TEST_F(CertificateSummaryTest, VersionOneCertificateShowsOne)
{
  auto cert = loadDer(material_->dir, "v1.der");
  ASSERT_NE(nullptr, cert);
  QString text;
  CertificateTreeWidget::buildCertificateInfoMessage(cert.get(), text);
  const QString expected = expectedSummary(material_->dir, "v1.der",
                                           QStringLiteral("ECDSA (256 bitów, krzywa standardowa: secp256r1)"));
  EXPECT_TRUE(expected.contains(QStringLiteral("Wersja certyfikatu:\n\t1\n"))) << expected.toStdString();
  EXPECT_EQ(expected.toStdString(), text.toStdString());
}

TEST_F(CertificateSummaryTest, AppendsToTheTextEveryTime)
{
  auto cert = loadDer(material_->dir, "p256.der");
  ASSERT_NE(nullptr, cert);
  QString once;
  CertificateTreeWidget::buildCertificateInfoMessage(cert.get(), once);
  QString text = QStringLiteral("head\n");
  CertificateTreeWidget::buildCertificateInfoMessage(cert.get(), text);
  CertificateTreeWidget::buildCertificateInfoMessage(cert.get(), text);
  EXPECT_EQ(QStringLiteral("head\n") + once + once, text);
  QString untouched = QStringLiteral("head\n");
  CertificateTreeWidget::buildCertificateInfoMessage(nullptr, untouched);
  EXPECT_EQ(QStringLiteral("head\n"), untouched);
}

}  // namespace
