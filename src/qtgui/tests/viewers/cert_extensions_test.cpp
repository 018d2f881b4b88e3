// The extension rows of certificates that the openssl command line wrote with
// every kind of extension the view decodes (general names of every kind,
// policies with their qualifiers, distribution points, access descriptions,
// constraints, key usages), hand-encoded values where openssl has no
// configuration for them, and malformed values; the key identifiers compared
// with what openssl prints.
#include <QStringList>
#include <QTreeWidgetItem>

#include <memory>
#include <string>
#include <vector>

#include "viewers/CertExtensionsQTreeWidgetItem.h"
#include "x509ext.h"
#include "viewers_fixture.h"

namespace {

using viewerstest::loadDer;
using viewerstest::opensslSays;

// One configuration file per certificate; each certificate "<name>.der" has
// the extensions of section [<name>].
const char kConfig[] =
    R"([req]
distinguished_name=dn
[dn]
[ku_signing]
subjectKeyIdentifier=none
keyUsage=critical,keyCertSign,cRLSign
[ku_person]
subjectKeyIdentifier=none
keyUsage=digitalSignature,nonRepudiation
[ku_none]
subjectKeyIdentifier=none
2.5.29.15=critical,DER:030100
[bc_user]
subjectKeyIdentifier=none
basicConstraints=CA:FALSE
[bc_ca]
subjectKeyIdentifier=none
basicConstraints=critical,CA:TRUE,pathlen:3
[san]
subjectKeyIdentifier=none
subjectAltName=@alt
issuerAltName=URI:http://example.org/issuer
[alt]
email.1=jan@example.org
DNS.1=example.org
IP.1=10.1.2.3
IP.2=2001:db8::1
URI.1=http://example.org/x
dirName.1=dir_sect
RID.1=1.2.3.4
otherName.1=1.3.6.1.4.1.311.20.2.3;UTF8:jan.kowalski@example.org
otherName.2=1.3.6.1.4.1.311.25.1;FORMAT:HEX,OCTETSTRING:00112233445566778899AABBCCDDEEFF
otherName.3=1.3.6.1.4.1.311.25.1;FORMAT:HEX,OCTETSTRING:01020304
otherName.4=1.3.6.1.4.1.32473.5;UTF8:abc
[dir_sect]
C=PL
O=Firma
CN=Jan Kowalski
[policies]
subjectKeyIdentifier=none
certificatePolicies=ia5org,@pol1,@pol2,2.5.29.32.0
policyMappings=1.2.3.1:1.2.3.2,1.2.3.3:1.2.3.4
policyConstraints=requireExplicitPolicy:1,inhibitPolicyMapping:2
inhibitAnyPolicy=5
[pol1]
policyIdentifier=1.3.6.1.4.1.32473.1.2
CPS.1="http://example.org/cps"
userNotice.1=@notice
[pol2]
policyIdentifier=1.3.6.1.4.1.32473.1.3
userNotice.1=@vis
[notice]
explicitText="UTF8:Zażółć gęślą jaźń"
organization="Firma"
noticeNumbers=1,2,3
[vis]
explicitText="VISIBLE:visible text"
[long_notice]
subjectKeyIdentifier=none
certificatePolicies=@longpol
[longpol]
policyIdentifier=1.3.6.1.4.1.32473.1.5
userNotice.1=@longtext
[longtext]
explicitText="UTF8:Certyfikat wydany zgodnie z polityką certyfikacji urzędu testowego, który potwier)"
    R"(dza tożsamość podmiotu wobec stron ufających w każdej sprawie."
[raw_policies]
subjectKeyIdentifier=none
2.5.29.32=DER:305C305A060A2B0601040181FD590104304C302206082B0601050507020230161E14005A0061017C00F301)"
    R"(42010700200042004D0050301606082B06010505070202300A16086961352074657874300E06092B0601040181FD59070201)"
    R"(05
2.5.29.16=DER:3022800F32303234303330373039303530305A810F32303235313233313233353935395A
[points]
subjectKeyIdentifier=none
crlDistributionPoints=crl1,crl2
freshestCRL=URI:http://example.org/delta.crl
authorityInfoAccess=OCSP;URI:http://example.org/ocsp,caIssuers;URI:http://example.org/ca.crt,1.3.6.1)"
    R"(.5.5.7.48.5;URI:http://example.org/repo,1.3.6.1.5.5.7.48.3;URI:http://example.org/tsa,1.3.6.1.4.1.32)"
    R"(473.3;email:info@example.org
extendedKeyUsage=serverAuth,clientAuth,1.3.6.1.4.1.32473.9
[crl1]
fullname=URI:http://example.org/1.crl
reasons=keyCompromise,CACompromise
CRLissuer=dirName:crliss
[crliss]
C=PL
O=CRL
[crl2]
relativename=crlrel
[crlrel]
CN=Lista
[keyids]
subjectKeyIdentifier=hash
authorityKeyIdentifier=keyid:always,issuer:always
1.3.6.1.4.1.32473.8=critical,DER:0500
nameConstraints=permitted;DNS:example.org
[malformed]
subjectKeyIdentifier=none
subjectAltName=DER:3003
2.5.29.15=critical,DER:0500
basicConstraints=DER:30030101
2.5.29.31=DER:300530030A0101
1.3.6.1.5.5.7.1.1=DER:3000
2.5.29.32=DER:3007300506032A03
)";

// Each name does three jobs: it picks the section of kConfig that openssl reads, it names the
// "<name>.der" file, and rowsOf loads the certificate by it. Sections such as alt, pol1 or crliss
// are reached only by reference from another section and so are not listed here. A new certificate
// needs both its section and its name in this list, or no test can load it.
const char* const kSections[] = {"ku_signing", "ku_person",   "ku_none",      "bc_user", "bc_ca",  "san",
                                 "policies",   "long_notice", "raw_policies", "points",  "keyids", "malformed"};

// Holds the scratch directory with the configuration, one EC key and one self-signed certificate
// per entry of kSections. All the work is done in the constructor, so a test that has the material
// can load the DER files straight away.
struct Material {
  Material()
  {
    // Must come before the commands run, since every "openssl req" below reads ext.cnf from this
    // directory.
    suitetest::writeFile(dir.file("ext.cnf"), std::string(kConfig));
    // The key comes first in the list because every certificate command reads k.pem. All
    // certificates therefore share one key and one subject.
    std::vector<std::string> commands = {"openssl genpkey -algorithm EC -pkeyopt ec_paramgen_curve:P-256 -out k.pem"};
    // The subject and the serial number given here come back as literals in
    // KeyIdentifiersAndRawValuesMatchOpenssl: the issuer reads "C=PL CN=Rozszerzenia" and 0x00A1B2
    // is expected as "A1B2", without the leading zero octet. Changing either one here means
    // changing the expected rows there.
    for (const char* s : kSections)
      commands.push_back(std::string("openssl req -x509 -config ext.cnf -extensions ") + s +
                         " -key k.pem -utf8 -subj '/C=PL/CN=Rozszerzenia' -days 2 -set_serial 0x00A1B2 "
                         "-outform DER -out " +
                         s + ".der");
    failed = suitetest::runAll(dir, commands);
  }
  // Declared as a member, so it exists before the constructor body writes into it and stays for as
  // long as the tests load certificates from it.
  suitetest::ScratchDir dir;
  std::string failed;
};

// Tests that need certificates on disk use this fixture and reach them through material_. The
// tests that build everything in memory are plain TEST cases further down and run no openssl.
class CertExtensionsTest : public viewerstest::WithMaterial<Material> {
protected:
  // The extension rows of a certificate, built under a plain item.
  std::unique_ptr<QTreeWidgetItem> rowsOf(const std::string& name)
  {
    // The certificate is a local of this function while the returned rows live on in the caller.
    // The tests therefore look only at the items, never back at the certificate.
    auto cert = loadDer(material_->dir, name + ".der");
    // An ASSERT cannot be used in a function that returns a value, so a certificate that fails to
    // load is recorded and the code goes on. The builder accepts a null certificate and adds no
    // rows, as NoExtensionsNoRows checks, so the caller then fails on a missing header or a wrong
    // row count.
    EXPECT_NE(nullptr, cert) << name;
    auto root = std::make_unique<QTreeWidgetItem>();
    CertExtensionsQTreeWidgetItem::buildCertExtesionsSubTree(cert.get(), root.get());
    return root;
  }
};

// Every row below `item`, depth first, indented by two blanks a level.
void flatten(const QTreeWidgetItem* item, int depth, QStringList& out)
{
  // The item passed in is not written out itself, only what lies below it. On the way each row is
  // also checked to be an item of type 0, the default of QTreeWidgetItem, with a single column, so
  // every test that flattens a tree checks this too.
  for (int i = 0; i < item->childCount(); ++i) {
    const QTreeWidgetItem* c = item->child(i);
    EXPECT_EQ(0, c->type());
    EXPECT_EQ(1, c->columnCount()) << c->text(0).toStdString();
    // The indentation is added in front of the row's own text, which may itself start with a
    // blank. A policy row at depth 0 thus reads " 1.3.6.1.4.1.32473.1.2" with one blank, and its
    // qualifier at depth 1 gets two.
    out << QString(depth * 2, QLatin1Char(' ')) + c->text(0);
    flatten(c, depth + 1, out);
  }
}

// The header row whose text starts with `label`, and its rows.
const QTreeWidgetItem* headerOf(const QTreeWidgetItem* root, const QString& label)
{
  // Only direct children of the root are looked at, and the first match wins. Matching the label
  // together with " - " keeps one label from matching a longer one: "1.3.6.1.4.1.32473.8" does not
  // find a row "1.3.6.1.4.1.32473.8.1 - niekrytyczne". The item found still belongs to the root,
  // so the pointer is good only while the root lives.
  for (int i = 0; i < root->childCount(); ++i)
    if (root->child(i)->text(0).startsWith(label + QStringLiteral(" - ")))
      return root->child(i);
  return nullptr;
}

// One header row of one certificate with everything expected below it. The strings are UTF-8 and
// are converted with fromUtf8 before comparison. An empty rows list demands a header without
// children; it does not mean that the rows go unchecked.
struct Case {
  const char* certificate;
  const char* header;  // the label; the row reads label, " - ", the criticality
  bool critical;
  std::vector<const char*> rows;  // the rows below the header, indented by level
};

// Several cases may name the same certificate, one for each extension of interest; each case loads
// it anew, so their order does not matter. Rows are written exactly as flatten gives them, with
// two blanks a level plus any blank of the row's own.
const std::vector<Case>& cases()
{
  // Some expected values differ in form from the configuration. The domain controller GUID
  // 00112233 4455 6677 8899... shows its first three groups with their octets reversed,
  // 33221100-5544-7766, and the rest in order, while a value of only four octets stays plain
  // hexadecimal, 01020304. An IPv4 address is dotted but the IPv6 one is 32 hexadecimal digits. A
  // name of an unknown type shows its content in hexadecimal, so "abc" becomes 616263. Dates carry
  // no leading zeros, as in 2024-3-7 9:5:0.
  static const std::vector<Case> all = {
      {"ku_signing", "Zastosowanie klucza (KeyUsage)", true, {"do podpisywania certyfikatów,do podpisywania CRL-i,"}},
      {"ku_person", "Zastosowanie klucza (KeyUsage)", false, {"do podpisów,niezaprzeczalność,"}},
      {"ku_none", "Zastosowanie klucza (KeyUsage)", true, {"nierozpoznany typ zastosowania"}},
      {"bc_user", "Podstawowe ograniczenia (BasicConstraints)", false, {"Certyfikat użytkownika końcowego"}},
      {"bc_ca",
       "Podstawowe ograniczenia (BasicConstraints)",
       true,
       {"Certyfikat urzędu", "Maksymalna długość ścieżki certyfikacji 3"}},
      {"san",
       "Nazwa alternatywna podmiotu (SubjectAltName)",
       false,
       {"Adres poczty elektronicznej (e-mail): jan@example.org", "Nazwa domeny internetowej DNS: example.org",
        "Adres IP: 10.1.2.3", "Adres IP: 20010DB8000000000000000000000001", "Identyfikator URI: http://example.org/x",
        "Identyfikator wyróżniający: C=PL O=Firma CN=Jan Kowalski", "Zarejestrowany identyfikator: 1.2.3.4",
        "Microsoft Principal Name: jan.kowalski@example.org",
        "Microsoft Domain Controler GUID: 33221100-5544-7766-8899-aabbccddeeff",
        "Microsoft Domain Controler GUID: 01020304", "Inna nazwa: 1.3.6.1.4.1.32473.5 - 616263"}},
      {"san", "Nazwa alternatywna wystawcy (IssuerAltName)", false, {"Identyfikator URI: http://example.org/issuer"}},
      {"policies",
       "Polityki certyfikatu (CertificatePolicies)",
       false,
       {" 1.3.6.1.4.1.32473.1.2", "  Kwalifikator typu CPS", "    http://example.org/cps",
        "  Kwalifikator typu UserNotice (powiadomienie użytkownika)", "    Organizacja: Firma",
        "    Numery referencyjne: 1,2,3", "    Tekst powiadomienia:", "      Zażółć gęślą jaźń",
        " 1.3.6.1.4.1.32473.1.3", "  Kwalifikator typu UserNotice (powiadomienie użytkownika)",
        "    Tekst powiadomienia:", "      visible text", " (anyPolicy)"}},
      {"policies",
       "Mapowanie polityk (PolicyMappings)",
       false,
       {"Mapowanie polityki 1.2.3.1 na politykę 1.2.3.2", "Mapowanie polityki 1.2.3.3 na politykę 1.2.3.4"}},
      {"policies",
       "Ograniczenia polityk (PolicyConstraints)",
       false,
       {"Włączone wymuszanie obecności akceptowanych polityk na ścieżce począwszy od certyfikatu nr 1",
        "Włączony zakaz mapowania polityk na ścieżce począwszy od certyfikatu nr 2"}},
      {"policies",
       "InhibitAnyPolicy (zabronione używanie identyfikatora ANY POLICY)",
       false,
       {"Włączony zakaz używania identyfikatora ANY POLICY począwszy od certyfikatu nr 5"}},
      // A BMPString notice text (openssl writes UTF-8 octets into one, so it
      // is encoded here); an IA5String text is not one the view converts; a
      // qualifier it does not know shows its DER.
      {"raw_policies",
       "Polityki certyfikatu (CertificatePolicies)",
       false,
       {" 1.3.6.1.4.1.32473.1.4", "  Kwalifikator typu UserNotice (powiadomienie użytkownika)",
        "    Tekst powiadomienia:", "      Zażółć BMP",
        "  Kwalifikator typu UserNotice (powiadomienie użytkownika)",
        "    Tekst powiadomienia:", "      Nierozpoznane dane!",
        "  Kwalifikator o identyfikatorze: 1.3.6.1.4.1.32473.7", "    020105"}},
      {"raw_policies",
       "Okres stosowania klucza prywatnego (PrivateKeyUsagePeriod)",
       false,
       {"Od: 2024-3-7 9:5:0 (GMT)", "Do: 2025-12-31 23:59:59 (GMT)"}},
      {"points",
       "Punkt dystrybucji list CRL (CrlDistibutionPoint)",
       false,
       {"[1]Punkt dystrybucji CRL", "  Nazwa punktu dystrybucji (pełna nazwa)",
        "    Identyfikator URI: http://example.org/1.crl", "  Przyczyny unieważnień w dystrybuowanych listach CRL",
        "    kompromitacja klucza", "    kompromitacja klucza urzędu", "  Wystawca dystrybuowanych list CRL",
        "    Identyfikator wyróżniający: C=PL O=CRL", "[2]Punkt dystrybucji CRL",
        "  Nazwa punktu dystrybucji (nazwa względna)", "    CN=Lista"}},
      {"points",
       "Punkt dystrybucji najnowszej listy CRL (Freshest CRL)",
       false,
       {"[1]Punkt dystrybucji CRL", "  Nazwa punktu dystrybucji (pełna nazwa)",
        "    Identyfikator URI: http://example.org/delta.crl"}},
      {"points",
       "Dostęp do informacji o wystawcy (AuthorityInfoAccess)",
       false,
       {"Metoda dostępu: OCSP", "  Identyfikator URI: http://example.org/ocsp",
        "Metoda dostępu: wystawcy certyfikatów urzędu", "  Identyfikator URI: http://example.org/ca.crt",
        "Metoda dostępu: repozytorium urzędu", "  Identyfikator URI: http://example.org/repo",
        "Metoda dostępu: sygnatura czasowa", "  Identyfikator URI: http://example.org/tsa",
        "Metoda dostępu: nieznana",
        "  Adres poczty elektronicznej (e-mail): info@example.org"}},
      {"points",
       "Rozszerzone zastosowania klucza (ExtendedKeyUsage)",
       false,
       {"1.3.6.1.5.5.7.3.1", "1.3.6.1.5.5.7.3.2", "1.3.6.1.4.1.32473.9"}},
      {"keyids", "1.3.6.1.4.1.32473.8", true, {"0500"}},
      // Values that do not decode keep their header and get no rows.
      {"malformed", "Nazwa alternatywna podmiotu (SubjectAltName)", false, {}},
      {"malformed", "Zastosowanie klucza (KeyUsage)", true, {}},
      {"malformed", "Podstawowe ograniczenia (BasicConstraints)", false, {}},
      {"malformed", "Punkt dystrybucji list CRL (CrlDistibutionPoint)", false, {}},
      {"malformed", "Polityki certyfikatu (CertificatePolicies)", false, {}},
      {"malformed", "Dostęp do informacji o wystawcy (AuthorityInfoAccess)", false, {}},
  };
  return all;
}

TEST_F(CertExtensionsTest, RowsOfEveryKind)
{
  for (const Case& c : cases()) {
    // Names the certificate and the header in each failure message; without it a failure inside
    // the loop would not tell which case it came from.
    SCOPED_TRACE(std::string(c.certificate) + ": " + c.header);
    auto root = rowsOf(c.certificate);
    const QTreeWidgetItem* header = headerOf(root.get(), QString::fromUtf8(c.header));
    // The header is dereferenced right below, so a missing one must end the test here. The cases
    // after it are then not run.
    ASSERT_NE(nullptr, header);
    // headerOf matched only the start of the text. Comparing the whole row also checks the
    // criticality and that nothing follows it.
    EXPECT_EQ(
        QString::fromUtf8(c.header) + (c.critical ? QStringLiteral(" - krytyczne") : QStringLiteral(" - niekrytyczne")),
        header->text(0));
    QStringList expected;
    for (const char* r : c.rows)
      expected << QString::fromUtf8(r);
    QStringList got;
    flatten(header, 0, got);
    // Joined into one text, the rows are compared together with their order and their depth, and a
    // failure prints both trees in full.
    EXPECT_EQ(expected.join('\n').toStdString(), got.join('\n').toStdString());
  }
}

// One header per extension, in the certificate's order, as asn1crypto lists
// them; a malformed certificate's extensions included.
TEST_F(CertExtensionsTest, OneHeaderPerExtensionInOrder)
{
  for (const char* s : kSections) {
    SCOPED_TRACE(s);
    // The script prints 1 or 0 for each extension, one to a line. An absent critical field counts
    // as false, its default in X.509, and "or []" covers a certificate without extensions. The
    // Python strings use single quotes because the whole script stands inside double quotes for
    // the shell.
    const std::string listed =
        opensslSays(material_->dir, std::string("/usr/bin/python3 -c \"\nfrom asn1crypto import x509\n"
                                                "c = x509.Certificate.load(open('") +
                                        s +
                                        ".der','rb').read())\n"
                                        "for e in c['tbs_certificate']['extensions'] or []:\n"
                                        "    print(int(e['critical'].native))\n\"");
    // Empty parts are skipped so that a line end after the last number does not count as one more
    // extension.
    const QStringList critical = QString::fromStdString(listed).split('\n', Qt::SkipEmptyParts);
    auto root = rowsOf(s);
    // The counts must agree before the loop, which uses the same index for the printed lines and
    // for the rows.
    ASSERT_EQ(critical.size(), root->childCount());
    // Row i is held against line i of the listing, and only the criticality at the end of its text
    // is compared. Labels are the business of RowsOfEveryKind.
    for (int i = 0; i < critical.size(); ++i)
      EXPECT_TRUE(root->child(i)->text(0).endsWith(
          critical[i] == QStringLiteral("1") ? QStringLiteral(" - krytyczne") : QStringLiteral(" - niekrytyczne")))
          << root->child(i)->text(0).toStdString();
  }
}

// The key identifiers and the issuer's serial number as openssl prints them;
// an extension the view does not know and the name constraints show the DER
// of their values.
TEST_F(CertExtensionsTest, KeyIdentifiersAndRawValuesMatchOpenssl)
{
  auto root = rowsOf("keyids");
  // With -ext, openssl prints a heading on the first line and the value on the second. sed keeps
  // the second and tr drops blanks and colons, so "AB:CD" becomes "ABCD", the form the view shows.
  const auto hexOf = [&](const char* ext) {
    std::string out = opensslSays(material_->dir, std::string("openssl x509 -inform DER -in keyids.der -noout -ext ") +
                                                      ext + " | sed -n '2p' | tr -d ' :'");
    return QString::fromStdString(out);
  };
  const QString ski = hexOf("subjectKeyIdentifier");
  // The "hash" identifier is a SHA-1 digest of 20 octets, hence 40 digits. The check stops the
  // test when openssl printed nothing usable, before the value serves as the expected one twice
  // below.
  ASSERT_EQ(40, ski.size());
  const QTreeWidgetItem* s =
      headerOf(root.get(), QStringLiteral("Identyfikator klucza podmiotu (SubjectKeyIdentifier)"));
  ASSERT_NE(nullptr, s);
  QStringList rows;
  flatten(s, 0, rows);
  EXPECT_EQ(QStringList{ski}, rows);

  // Self-signed: the authority's key is the subject's own.
  const QTreeWidgetItem* a =
      headerOf(root.get(), QStringLiteral("Identyfikator klucza wystawcy (AuthorityKeyIdentifier)"));
  ASSERT_NE(nullptr, a);
  rows.clear();
  flatten(a, 0, rows);
  // The key identifier stands at the top level, and the issuer's name and serial number lie under
  // a heading of their own. They are present because the configuration asks for both keyid:always
  // and issuer:always. The general name sits one level deeper, under "Nazwa wystawcy", and so has
  // four blanks.
  EXPECT_EQ((QStringList{ski, QStringLiteral("Parametry certyfikatu wystawcy:"),
                         QStringLiteral("  Numer seryjny: A1B2 (HEX)"), QStringLiteral("  Nazwa wystawcy"),
                         QStringLiteral("    Identyfikator wyróżniający: C=PL CN=Rozszerzenia")}),
            rows);
  // Ties the literal A1B2 expected above to what openssl reads from the same file, independently
  // of the view.
  EXPECT_EQ(
      QStringLiteral("serial=A1B2"),
      QString::fromStdString(opensslSays(material_->dir, "openssl x509 -inform DER -in keyids.der -noout -serial")));

  // Takes the content of the extension's OCTET STRING, which is the DER of the name constraints
  // without the wrapper around it. It is put in upper case because the view writes its hexadecimal
  // that way.
  const std::string der = opensslSays(material_->dir,
                                      "/usr/bin/python3 -c \"\nfrom asn1crypto import x509\n"
                                      "c = x509.Certificate.load(open('keyids.der','rb').read())\n"
                                      "for e in c['tbs_certificate']['extensions']:\n"
                                      "    if e['extn_id'].dotted == '2.5.29.30':\n"
                                      "        print(e['extn_value'].contents.hex().upper())\n\"");
  const QTreeWidgetItem* n = headerOf(root.get(), QStringLiteral("Ograniczenia nazw (NameConstraints)"));
  ASSERT_NE(nullptr, n);
  ASSERT_EQ(1, n->childCount());
  EXPECT_EQ(QString::fromStdString(der), n->child(0)->text(0));
  // 30 is the tag of a SEQUENCE, the outer type of name constraints. An empty or unrelated output
  // of the script fails here even if the row happened to equal it.
  EXPECT_TRUE(der.rfind("30", 0) == 0) << der;
}

// A notice text of more than 76 characters is cut at blanks: every line but
// the last holds at least 76 characters, no word is split, nothing is lost.
TEST_F(CertExtensionsTest, LongNoticeTextIsWrappedAtBlanks)
{
  // The same text as in section [longtext] of kConfig, where it is split over two string literals.
  // The two must be changed together.
  const QString text = QString::fromUtf8(
      "Certyfikat wydany zgodnie z polityką certyfikacji urzędu testowego, który potwierdza tożsamość podmiotu "
      "wobec stron ufających w każdej sprawie.");
  auto root = rowsOf("long_notice");
  const QTreeWidgetItem* h = headerOf(root.get(), QStringLiteral("Polityki certyfikatu (CertificatePolicies)"));
  ASSERT_NE(nullptr, h);
  ASSERT_EQ(1, h->childCount());
  // The way down is header, policy, qualifier, then the "Tekst powiadomienia:" row whose children
  // are the wrapped lines. QTreeWidgetItem::child gives null for an index out of range, so a
  // policy without a qualifier is caught by the next check.
  const QTreeWidgetItem* notice = h->child(0)->child(0);
  ASSERT_NE(nullptr, notice);
  ASSERT_EQ(1, notice->childCount());
  const QTreeWidgetItem* lines = notice->child(0);
  EXPECT_EQ(QStringLiteral("Tekst powiadomienia:"), lines->text(0));
  // The first line ends after "potwierdza", at 84 characters; the remaining 58 fit on the second.
  // The Polish letters matter here: up to "który" there are 73 characters but 76 octets of UTF-8,
  // so a wrapper that counted octets would break there and fail the length check below.
  ASSERT_EQ(2, lines->childCount());
  QStringList parts;
  for (int i = 0; i < lines->childCount(); ++i) {
    parts << lines->child(i)->text(0);
    if (i + 1 < lines->childCount()) {
      EXPECT_GE(parts.last().size(), 76) << parts.last().toStdString();
    }
  }
  // The blank at a break belongs to neither line. Putting a single one back must give the original
  // text, which shows that nothing was lost, doubled or split.
  EXPECT_EQ(text, parts.join(QLatin1Char(' ')));
}

// The wrapping on its own: breaks at line feeds, skips the blanks and line
// feeds after a break, keeps a long word whole, ends with an empty row when
// the text ends in a break.
TEST(CertExtensionsWrap, LinesOfTheWrappedText)
{
  struct Row {
    const char* text;
    QStringList rows;
  };
  // Longer than the 76 characters at which a line may break, but with no blank to break at, so it
  // is expected as one row of 90.
  const std::string longWord(90, 'x');
  const std::string seventySix(76, 'a');
  // "first\n\n  second" gives two rows, not three: the second line feed and both blanks are
  // skipped after the first break. "ends\n" does give a second, empty row, while an empty text
  // gives none at all.
  const Row rows[] = {
      {"", {}},
      {"one line", {QStringLiteral("one line")}},
      {"first\n\n  second", {QStringLiteral("first"), QStringLiteral("second")}},
      {"ends\n", {QStringLiteral("ends"), QString()}},
      {longWord.c_str(), {QString::fromStdString(longWord)}},
  };
  for (const Row& r : rows) {
    // A fresh parent for each text keeps the rows of one from being counted with the next. The
    // rows go to the parent passed in, not to the item the method is called on.
    CertExtensionsQTreeWidgetItem item;
    QTreeWidgetItem parent;
    item.addWrappedText(&parent, r.text);
    QStringList got;
    for (int i = 0; i < parent.childCount(); ++i)
      got << parent.child(i)->text(0);
    EXPECT_EQ(r.rows, got) << r.text;
  }
  CertExtensionsQTreeWidgetItem item;
  QTreeWidgetItem parent;
  // A null text is accepted and adds no row, just like the empty one.
  item.addWrappedText(&parent, nullptr);
  EXPECT_EQ(0, parent.childCount());
  // 75 characters and a blank do not break; 76 and a blank do.
  const std::string at75 = std::string(75, 'a') + " b";
  // The whole text has 77 characters and still stays on one row: what counts is the length reached
  // at a blank, here 75, not the length of the text.
  item.addWrappedText(&parent, at75.c_str());
  // Two blanks follow the 76 characters. The first is where the line breaks and the second is
  // skipped, so the next row is "b" and not " b".
  const std::string at76 = seventySix + "  b";
  item.addWrappedText(&parent, at76.c_str());
  // The parent is not emptied between the calls: none from the null text, one from at75 and two
  // from at76 make three.
  ASSERT_EQ(3, parent.childCount());
  EXPECT_EQ(QString::fromStdString(at75), parent.child(0)->text(0));
  EXPECT_EQ(QString::fromStdString(seventySix), parent.child(1)->text(0));
  EXPECT_EQ(QStringLiteral("b"), parent.child(2)->text(0));
}

// A certificate without extensions, and none at all: no rows; extensions
// built in place that openssl cannot write.
TEST(CertExtensionsEdges, NoExtensionsNoRows)
{
  SignedCertificate empty;
  QTreeWidgetItem parent;
  CertExtensionsQTreeWidgetItem::buildCertExtesionsSubTree(&empty, &parent);
  CertExtensionsQTreeWidgetItem::buildCertExtesionsSubTree(nullptr, &parent);
  // One check covers both calls above, the certificate without extensions and the null one.
  EXPECT_EQ(0, parent.childCount());
  // The constructor that takes a certificate is held to the same result as the static builder: no
  // extensions, no children.
  CertExtensionsQTreeWidgetItem item(&empty);
  EXPECT_EQ(0, item.childCount());
  // An extension the view does not know, with an empty value: only its
  // header; one with a value that is no DER at all keeps its hexadecimal.
  auto* blank = new Extension;
  blank->extnID = "1.3.6.1.4.1.32473.8.1";
  // A new BOOLEAN of the core holds TRUE.
  blank->critical = 0;
  // The order of AddTail sets the order of the rows: this extension is expected as child 0 and the
  // next one as child 1.
  empty.tbsCertificate.extensions.inner.AddTail(blank);
  auto* junk = new Extension;
  junk->extnID = "2.5.29.9";
  junk->critical = 1;
  // The length is passed explicitly. The two octets come back unchanged as the row "FF01" checked
  // below.
  junk->extnValue.build("\xff\x01", 2);
  empty.tbsCertificate.extensions.inner.AddTail(junk);
  // The parent still has no rows from the earlier calls, so the two counted next both come from
  // this one.
  CertExtensionsQTreeWidgetItem::buildCertExtesionsSubTree(&empty, &parent);
  ASSERT_EQ(2, parent.childCount());
  EXPECT_EQ(QStringLiteral("1.3.6.1.4.1.32473.8.1 - niekrytyczne"), parent.child(0)->text(0));
  EXPECT_EQ(0, parent.child(0)->childCount());
  // The object identifier is one the view has a label for, so the header shows the name rather
  // than the number, although the value below it remains hexadecimal.
  EXPECT_EQ(QStringLiteral("Atrybuty katalogu podmiotu (SubjectDirectoryAttributes) - krytyczne"),
            parent.child(1)->text(0));
  ASSERT_EQ(1, parent.child(1)->childCount());
  EXPECT_EQ(QStringLiteral("FF01"), parent.child(1)->child(0)->text(0));
  // Both strings start out filled so that the check can tell a method that clears them from one
  // that merely leaves them alone when the name is null.
  QString label = QStringLiteral("x");
  QString value = QStringLiteral("y");
  item.decodeGeneralName(nullptr, label, value);
  EXPECT_TRUE(label.isEmpty() && value.isEmpty());
}

}  // namespace
