// The certificate card over certificates the openssl command line made: the
// subject by its rules (common name, pseudonym, given name with surname, else
// attribute by attribute with the type names translated), the issuer's
// common name and the validity as openssl prints them, every value escaped
// (a certificate adds no markup), the label filling, the serial number and
// the key usage against openssl's text, and the card icon by the ETSI
// certificate type.
#include <QLabel>
#include <QPixmap>
#include <QTest>
#include <QTextDocument>
#include <QTranslator>
#include <QTreeWidget>

#include <map>
#include <memory>
#include <string>

#include "gui_support.h"
#include "signcert.h"
#include "suite_cli.h"
#include "viewers/CertificateDetailsWidget.h"
#include "viewers/viewers_fixture.h"

namespace {

const char kHostile[] = "Jan <img src=\"file:///etc/hostname\"> & <b>Co</b>";
// The same for openssl's -subj, whose separator is the slash.
const char kHostileSubject[] = "Jan <img src=\"file:\\/\\/\\/etc\\/hostname\"> & <b>Co<\\/b>";

// One certificate of the material: its file, subject and extension lines.
struct Made {
  const char* file;
  std::string subject;
  const char* extensions;  // config lines of the [ext] section
};

const std::vector<Made>& made()
{
  static const std::vector<Made> all = {
      {"cn", std::string("/C=PL/O=Firma/CN=") + kHostileSubject + "/pseudonym=Pseudo", "keyUsage=nonRepudiation"},
      {"pseudo", "/C=PL/pseudonym=Ps<i>eudo/GN=Jan/SN=Kowalski",
       "keyUsage=digitalSignature,keyEncipherment,dataEncipherment"},
      {"names", "/C=PL/SN=Kowal & <ski>/GN=Jan", "keyUsage=keyAgreement,encipherOnly"},
      {"attrs", "/C=PL/ST=Mazowieckie/O=Firma <x>/emailAddress=a@b.pl", "keyUsage=keyAgreement,decipherOnly"},
      {"ca", "/CN=Urz\xc4\x85" "d", "keyUsage=keyCertSign,cRLSign"},
      {"all", "/CN=all",
       "keyUsage=digitalSignature,nonRepudiation,keyEncipherment,dataEncipherment,keyAgreement,keyCertSign,"
       "cRLSign,encipherOnly,decipherOnly"},
      {"noku", "/CN=noku", "subjectKeyIdentifier=hash"},
      // A key usage whose value is no BIT STRING.
      {"badku", "/CN=badku", "keyUsage=DER:0C0161"},
      // QcType statements: an electronic seal, an electronic signature.
      {"seal", "/CN=seal", "1.3.6.1.5.5.7.1.3=DER:30153013060604008e460106300906070400" "8e46010602"},
      {"esign", "/CN=esign", "1.3.6.1.5.5.7.1.3=DER:30153013060604008e460106300906070400" "8e46010601"},
  };
  return all;
}

struct Material {
  Material()
  {
    int serial = 0x0A1B;
    for (const Made& m : made()) {
      const std::string f = m.file;
      suitetest::writeFile(dir.file(f + ".cnf"), std::string("[req]\ndistinguished_name=dn\nx509_extensions=ext\n"
                                                             "[dn]\n[ext]\n") +
                                                     m.extensions + "\n");
      std::string subject;
      for (char c : m.subject)
        subject += c == '\'' ? std::string("'\\''") : std::string(1, c);
      const std::string command = "openssl req -x509 -utf8 -config " + f + ".cnf -newkey ec -pkeyopt "
                                  "ec_paramgen_curve:P-256 -nodes -keyout " + f + ".key -subj '" + subject +
                                  "' -days 40 -set_serial " + std::to_string(serial++) + " -outform DER -out " + f +
                                  ".der";
      std::string log;
      if (!suitetest::run(dir, command, log))
        failed += command + "\n" + log;
    }
  }
  suitetest::ScratchDir dir;
  std::string failed;
};

// Translations of the card's context only, so that the label filling and the
// attribute names can be seen to follow the catalogue.
class CardTranslator : public QTranslator {
public:
  explicit CardTranslator(std::map<QString, QString> texts) : texts_(std::move(texts)) {}
  bool isEmpty() const override { return false; }
  QString translate(const char* context, const char* source, const char* = nullptr, int = -1) const override
  {
    if (QLatin1String(context) != QLatin1String("CertificateDetailsWidget"))
      return QString();
    const auto it = texts_.find(QString::fromUtf8(source));
    return it != texts_.end() ? it->second : QString();
  }

private:
  std::map<QString, QString> texts_;
};

class CertDetails : public viewerstest::WithMaterial<Material, guitest::GuiTest> {
protected:
  std::unique_ptr<SignedCertificate> load(const std::string& name) const
  {
    return viewerstest::loadDer(material_->dir, name + ".der");
  }
  std::string says(const std::string& command) const { return viewerstest::opensslSays(material_->dir, command); }
  // The name's values as openssl prints them, "type=value" per attribute.
  std::map<std::string, std::string> nameOf(const std::string& name) const
  {
    const std::string text = says("openssl x509 -inform DER -in " + name +
                                  ".der -noout -subject -nameopt sep_multiline,utf8,-esc_msb,-esc_2253,sname");
    std::map<std::string, std::string> out;
    for (const QString& line : QString::fromStdString(text).split('\n')) {
      const QString t = line.trimmed();
      const int eq = t.indexOf('=');
      if (eq > 0 && !t.startsWith(QStringLiteral("subject")))
        out[t.left(eq).toStdString()] = t.mid(eq + 1).toStdString();
    }
    return out;
  }
  std::string bound(const std::string& name, const char* which) const
  {
    return says("date -u -d \"$(openssl x509 -inform DER -in " + name + ".der -noout -" + which +
                " | cut -d= -f2)\" '+%Y-%m-%d %H:%M:%S (UTC)'");
  }
  static QString esc(const std::string& s) { return QString::fromStdString(s).toHtmlEscaped(); }
  static QString blue(const std::string& s) { return "<font color=\"#333463\">" + esc(s) + "</font>"; }
};

const QString kIndent(16, ' ');

// The subject line by its first rule that applies, the values as openssl
// reads them and escaped; the line of a name without those attributes keeps
// each attribute's line break (CR) and names the type in Polish.
TEST_F(CertDetails, SubjectRules)
{
  const std::map<std::string, std::string> cn = nameOf("cn"), pseudo = nameOf("pseudo"), names = nameOf("names"),
                                           attrs = nameOf("attrs");
  ASSERT_EQ(kHostile, cn.at("CN"));
  struct Case {
    const char* file;
    QString value;
  };
  const Case cases[] = {
      {"cn", blue(cn.at("CN")) + "<br>"},
      {"pseudo", blue(pseudo.at("pseudonym")) + "<br>"},
      {"names", blue(names.at("GN")) + kIndent + blue(names.at("SN")) + "<br>" + kIndent},
      {"attrs", QString::fromUtf8("Kraj=") + esc(attrs.at("C")) + "\r<br>" + kIndent +
                    QString::fromUtf8("Województwo=") + esc(attrs.at("ST")) + "\r<br>" + kIndent + "Organizacja=" +
                    esc(attrs.at("O")) + "\r<br>" + kIndent + "E-mail=" + esc(attrs.at("emailAddress")) + "<br>" +
                    kIndent},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    auto cert = load(c.file);
    ASSERT_NE(nullptr, cert);
    EXPECT_EQ("<b>Podmiot: </b>" + c.value, CertificateDetailsWidget::buildSubjectDn(cert.get()));
  }
}

// The three lines on a shown card: the issuer's common name (none: the label
// alone), the validity as openssl prints it; the values enter the label's
// rich text escaped, so the rendered card shows the markup as text and loads
// no image.
TEST_F(CertDetails, CardLinesAndEscaping)
{
  guitest::StepShots shots;
  for (const char* file : {"cn", "attrs", "ca"}) {
    SCOPED_TRACE(file);
    auto cert = load(file);
    ASSERT_NE(nullptr, cert);
    const std::map<std::string, std::string> name = nameOf(file);
    const QString issuer = name.count("CN") ? esc(name.at("CN")) : QString();
    EXPECT_EQ("<b>Wystawca: </b>" + issuer + "<br>", CertificateDetailsWidget::buildIssuer(cert.get()));
    const QString validity = QString::fromUtf8("<b>Okres ważności: </b>") +
                             QString::fromStdString(bound(file, "startdate")) + " - " +
                             QString::fromStdString(bound(file, "enddate"));
    EXPECT_EQ(validity, CertificateDetailsWidget::buildValidity(cert.get()));

    CertificateDetailsWidget card;
    card.setCertificate(cert.get());
    card.resize(700, 170);
    card.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&card));
    shots.shoot(&card, QString::fromLatin1(file));
    auto* info = card.findChild<QLabel*>(QStringLiteral("certificateInfo"));
    ASSERT_NE(nullptr, info);
    const QString joined = CertificateDetailsWidget::buildSubjectDn(cert.get()) + "<b>Wystawca: </b>" +
                           issuer + "<br>" + validity;
    EXPECT_EQ("<html><head/><body><p style=\"line-height:110%; font-size:10pt;\">" + joined + "</p></body></html>",
              info->text());
    EXPECT_EQ(joined, info->accessibleName());
    QTextDocument shown;
    shown.setHtml(info->text());
    if (std::string(file) == "cn") {
      EXPECT_TRUE(shown.toPlainText().contains(QString::fromUtf8(kHostile))) << shown.toPlainText().toStdString();
      EXPECT_FALSE(shown.toHtml().contains(QStringLiteral("<img"))) << "the certificate added an image";
    }
  }
}

// The label filling and the attribute names follow the catalogue: a label
// of 8 characters with its ": " gets one filling space, a shorter one more;
// a known long name is translated, "E-mail" (not a key) stays.
TEST_F(CertDetails, TranslatedLabelsAndNames)
{
  CardTranslator translator({{QStringLiteral("Podmiot"), QStringLiteral("Podmio")},
                             {QStringLiteral("Wystawca"), QStringLiteral("W")},
                             {QStringLiteral("Kraj"), QStringLiteral("Country")},
                             {QStringLiteral("Organizacja"), QStringLiteral("Organization")},
                             {QStringLiteral("E - mail"), QStringLiteral("never used")}});
  QCoreApplication::installTranslator(&translator);
  struct Case {
    const char* in;
    const char* out;
  };
  const Case names[] = {{"Kraj", "Country"}, {"Organizacja", "Organization"}, {"E-mail", "E-mail"},
                        {"E - mail", "never used"}, {"2.5.4.97", "2.5.4.97"}, {"Kraju", "Kraju"}};
  for (const Case& c : names)
    EXPECT_EQ(c.out, CertificateDetailsWidget::translate(c.in)) << c.in;
  auto attrs = load("attrs");
  auto ca = load("ca");
  ASSERT_TRUE(attrs && ca);
  const QString subject = CertificateDetailsWidget::buildSubjectDn(attrs.get());
  EXPECT_TRUE(subject.startsWith("<b>Podmio: </b> Country=PL\r<br>")) << subject.toStdString();
  EXPECT_TRUE(subject.contains("<br>" + kIndent + "Organization=Firma &lt;x&gt;\r<br>")) << subject.toStdString();
  EXPECT_TRUE(subject.contains("<br>" + kIndent + "E-mail=a@b.pl<br>")) << subject.toStdString();
  EXPECT_EQ(QString::fromUtf8("<b>W: </b>      Urząd<br>"), CertificateDetailsWidget::buildIssuer(ca.get()));
  QCoreApplication::removeTranslator(&translator);
}

// The details tree: the serial number as openssl prints it and the key
// usage phrases of the bits openssl lists, in bit order; no key usage, or
// one that does not decode, is "nie określone".
TEST_F(CertDetails, SerialAndKeyUsage)
{
  const std::map<std::string, const char*> phrases = {
      {"Digital Signature", "do podpisów"},
      {"Non Repudiation", "niezaprzeczalność"},
      {"Key Encipherment", "do szyfrowania kluczy"},
      {"Data Encipherment", "do szyfrowania danych"},
      {"Key Agreement", "do uzgadniania kluczy"},
      {"Certificate Sign", "do podpisywania certyfikatów"},
      {"CRL Sign", "do podpisywania CRL-i"},
      {"Encipher Only", "tylko do szyfrowania"},
      {"Decipher Only", "tylko do deszyfrowania"}};
  for (const Made& m : made()) {
    SCOPED_TRACE(m.file);
    const std::string f = m.file;
    auto cert = load(f);
    ASSERT_NE(nullptr, cert);
    const std::string usage =
        f == "badku" ? std::string()
                     : says("openssl x509 -inform DER -in " + f +
                            ".der -noout -text | sed -n '/X509v3 Key Usage/{n;s/^ *//;p}'");
    QString expected;
    for (const QString& name : QString::fromStdString(usage).split(QStringLiteral(", "), Qt::SkipEmptyParts)) {
      ASSERT_TRUE(phrases.count(name.toStdString())) << name.toStdString();
      expected += QString::fromUtf8(phrases.at(name.toStdString())) + QStringLiteral(", ");
    }
    expected.chop(2);
    if (expected.isEmpty())
      expected = QString::fromUtf8("nie określone");
    EXPECT_EQ(expected, CertificateDetailsWidget::buildKeyUsage(cert.get()));

    CertificateDetailsWidget card;
    card.setCertificate(cert.get());
    auto* tree = card.findChild<QTreeWidget*>(QStringLiteral("detailsTree"));
    ASSERT_NE(nullptr, tree);
    ASSERT_EQ(1, tree->topLevelItemCount());
    QTreeWidgetItem* top = tree->topLevelItem(0);
    EXPECT_EQ(QString::fromUtf8("Szczegóły:"), top->text(0));
    EXPECT_FALSE(top->isExpanded());
    EXPECT_EQ(2, tree->columnCount());
    ASSERT_EQ(2, top->childCount());
    const std::string serial = says("openssl x509 -inform DER -in " + f + ".der -noout -serial | cut -d= -f2");
    EXPECT_EQ(QStringLiteral("Numer seryjny: "), top->child(0)->text(0));
    EXPECT_EQ(QString::fromStdString(serial), top->child(0)->text(1));
    EXPECT_EQ(QStringLiteral("Przeznaczenie klucza: "), top->child(1)->text(0));
    EXPECT_EQ(expected, top->child(1)->text(1));
    EXPECT_TRUE(top->child(0)->font(0).bold());
    EXPECT_FALSE(top->child(0)->font(1).bold());
  }
}

// The icon: the seal for an ETSI type of electronic seal, else the card
// scaled to fit 90 x 90. Without an engine no token is searched.
TEST_F(CertDetails, IconByCertificateType)
{
  const QImage card =
      QPixmap(QStringLiteral(":/images/images/karta_color_no_text_small.png"))
          .scaled(90, 90, Qt::KeepAspectRatio, Qt::SmoothTransformation)
          .toImage();
  const QImage seal = QPixmap(QStringLiteral(":/images/images/seal_color_small.png"))
                          .scaled(100, 100, Qt::KeepAspectRatio, Qt::SmoothTransformation)
                          .toImage();
  ASSERT_FALSE(card.isNull());
  ASSERT_FALSE(seal.isNull());
  const std::pair<const char*, const QImage*> cases[] = {{"seal", &seal}, {"esign", &card}, {"cn", &card}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.first);
    auto cert = load(c.first);
    ASSERT_NE(nullptr, cert);
    CertificateDetailsWidget widget;
    widget.setCertificate(cert.get());
    auto* icon = widget.findChild<QLabel*>(QStringLiteral("labelIcon"));
    ASSERT_NE(nullptr, icon);
    ASSERT_FALSE(icon->pixmap(Qt::ReturnByValue).isNull());
    EXPECT_EQ(c.second->size(), icon->pixmap(Qt::ReturnByValue).size());
    EXPECT_TRUE(*c.second == icon->pixmap(Qt::ReturnByValue).toImage().convertToFormat(c.second->format()));
  }
  EXPECT_FALSE(CertificateDetailsWidget::isTolvo(nullptr, load("seal").get()));
}

}  // namespace
