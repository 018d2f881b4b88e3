// The certificate tree: one certificate's rows at the top level; numbered
// lists of records (owned copies) and of pointers with the default mark by
// subject key identifier; refills and the saved records. Then every
// certificate of the public corpora (python3-cryptography's vectors and the
// system trust store): rows, extension rows and the summary against what
// python3-cryptography reads, and no fault on the malformed ones.
#include <QFont>
#include <QStringList>
#include <QCoreApplication>
#include <QTranslator>
#include <QTreeWidgetItem>

#include <cstring>
#include <list>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "mainwindow/MVGuiUtils.h"
#include "viewers/CertificateDesc.h"
#include "viewers/CertificateTreeWidget.h"
#include "viewers_fixture.h"

namespace {

using viewerstest::loadDer;
using viewerstest::opensslSays;

struct Material {
  Material()
  {
    failed = suitetest::runAll(
        dir,
        {"openssl genpkey -algorithm EC -pkeyopt ec_paramgen_curve:P-521 -out shared.key",
         "openssl genpkey -algorithm RSA -pkeyopt rsa_keygen_bits:2048 -out other.key",
         // Two certificates of one key, one of another.
         "openssl req -new -x509 -key shared.key -subj '/CN=Pierwszy' -days 2 -set_serial 0x8F -outform DER -out a.der",
         "openssl req -new -x509 -key shared.key -subj '/CN=Drugi' -days 2 -set_serial 0 -outform DER -out b.der",
         "openssl req -new -x509 -key other.key -subj '/CN=Trzeci' -days 2 -outform DER -out c.der",
         "openssl x509 -inform DER -in a.der -noout -ext subjectKeyIdentifier | sed -n '2p' | tr -d ' :\\n' > a.ski"});
  }
  suitetest::ScratchDir dir;
  std::string failed;
};

class CertificateTreeTest : public viewerstest::WithMaterial<Material> {
protected:
  std::unique_ptr<SignedCertificate> load(const char* name) { return loadDer(material_->dir, name); }
  // The raw subject key identifier that openssl computes for a.der's key.
  std::string sharedKeyId()
  {
    const QByteArray hex = QByteArray::fromStdString(suitetest::readFile<std::string>(material_->dir.file("a.ski")));
    EXPECT_EQ(40, hex.size());
    return QByteArray::fromHex(hex).toStdString();
  }
  static CertificateDesc record(const SignedCertificate& cert, const char* manufacturer)
  {
    CertificateDesc d;
    d.certificate = cert;
    cert.writeToVector(d.certificateDer);
    std::memset(d.tokenManufacturer, ' ', sizeof d.tokenManufacturer);
    std::memcpy(d.tokenManufacturer, manufacturer, std::strlen(manufacturer));
    return d;
  }
  static QStringList tops(const QTreeWidget& tree)
  {
    QStringList out;
    for (int i = 0; i < tree.topLevelItemCount(); ++i)
      out << tree.topLevelItem(i)->text(0);
    return out;
  }
  static QStringList children(const QTreeWidgetItem* item)
  {
    QStringList out;
    for (int i = 0; item != nullptr && i < item->childCount(); ++i)
      out << item->child(i)->text(0);
    return out;
  }
};

const QStringList& certificateRows()
{
  static const QStringList rows = {QStringLiteral("Wystawca"),           QStringLiteral("Podmiot"),
                                   QString::fromUtf8("Ważność"),         QStringLiteral("Klucz publiczny"),
                                   QStringLiteral("Wersja certyfikatu"), QStringLiteral("Numer seryjny"),
                                   QStringLiteral("Rozszerzenia")};
  return rows;
}

// One certificate: its rows at the top level, the names, the key with its
// curve and the word for 521, the serial without the DER sign octet.
TEST_F(CertificateTreeTest, OneCertificateAtTheTopLevel)
{
  auto a = load("a.der");
  ASSERT_NE(nullptr, a);
  CertificateTreeWidget tree;
  tree.initCustomComponenets();
  EXPECT_EQ(1, tree.columnCount());
  tree.setCertificate(a.get());
  EXPECT_EQ(certificateRows(), tops(tree));
  EXPECT_EQ(QStringList{QStringLiteral("Nazwa powszechna: Pierwszy")}, children(tree.topLevelItem(1)));
  EXPECT_EQ(QStringList{QStringLiteral("ECDSA (521 bitów, krzywa standardowa: secp521r1)")},
            children(tree.topLevelItem(3)));
  EXPECT_EQ(QStringList{QStringLiteral("3")}, children(tree.topLevelItem(4)));
  EXPECT_EQ(QStringList{QStringLiteral("8F (HEX)")}, children(tree.topLevelItem(5)));
  for (int i = 0; i < 6; ++i)
    EXPECT_TRUE(tree.topLevelItem(i)->isExpanded()) << i;
  EXPECT_FALSE(tree.topLevelItem(6)->isExpanded());
  EXPECT_FALSE(tree.topLevelItem(0)->data(0, CertificateTreeWidget::kCertificateRole).isValid());
  // A second certificate replaces the first; null empties the tree.
  auto b = load("b.der");
  tree.setCertificate(b.get());
  EXPECT_EQ(QStringList{QStringLiteral("00 (HEX)")}, children(tree.topLevelItem(5)));
  EXPECT_EQ(7, tree.topLevelItemCount());
  tree.setCertificate(nullptr);
  EXPECT_EQ(0, tree.topLevelItemCount());
}

// The key's line in the interface's language, its curve's word too; the
// curve's name and the size stay as they are.
TEST_F(CertificateTreeTest, KeyDescriptionFollowsTheLanguage)
{
  auto a = load("a.der");
  ASSERT_NE(nullptr, a);
  const struct {
    const char* catalogue;  // empty: the sources' Polish
    const char* key;
  } cases[] = {{"morvelan_en.qm", "ECDSA (521 bits, standard curve: secp521r1)"},
               {"", "ECDSA (521 bitów, krzywa standardowa: secp521r1)"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.catalogue);
    QTranslator translator;
    if (*c.catalogue != 0)
      ASSERT_TRUE(MVGuiUtils::switchTranslator(translator, QString::fromLatin1(c.catalogue)));
    CertificateTreeWidget tree;
    tree.initCustomComponenets();
    tree.setCertificate(a.get());
    ASSERT_EQ(7, tree.topLevelItemCount());
    EXPECT_EQ(QStringList{QString::fromUtf8(c.key)}, children(tree.topLevelItem(3)));
    QCoreApplication::removeTranslator(&translator);
  }
}

// Records: numbered headers over owned copies; both certificates of the
// default key are marked in bold, the other is not; one record still gets a
// header; an empty default marks none.
TEST_F(CertificateTreeTest, NumberedRecordsWithTheDefaultMark)
{
  auto a = load("a.der"), b = load("b.der"), c = load("c.der");
  ASSERT_TRUE(a && b && c);
  CertificateDescList records;
  records << record(*a, "Pierwszy producent") << record(*c, "Inny") << record(*b, "Trzeci");
  CertificateTreeWidget tree;
  tree.initCustomComponenets();
  tree.setCertificates(records, sharedKeyId());
  EXPECT_EQ((QStringList{QString::fromUtf8("Certyfikat nr 1 - domyślny"), QStringLiteral("Certyfikat nr 2"),
                         QString::fromUtf8("Certyfikat nr 3 - domyślny")}),
            tops(tree));
  const char* subjects[] = {"Nazwa powszechna: Pierwszy", "Nazwa powszechna: Trzeci", "Nazwa powszechna: Drugi"};
  for (int i = 0; i < 3; ++i) {
    QTreeWidgetItem* header = tree.topLevelItem(i);
    EXPECT_EQ(i != 1 ? 75 : QFont().weight(), header->font(0).weight()) << i;
    EXPECT_TRUE(header->isExpanded());
    QStringList rows;
    for (int r = 0; r < header->childCount(); ++r)
      rows << header->child(r)->text(0);
    EXPECT_EQ(certificateRows(), rows);
    EXPECT_EQ(QStringList{QString::fromUtf8(subjects[i])}, children(header->child(1)));
    const QVariant v = header->data(0, CertificateTreeWidget::kCertificateRole);
    EXPECT_EQ(QStringLiteral("SignedCertificate*"), QString::fromLatin1(v.typeName()));
    SignedCertificate* shown = v.value<SignedCertificate*>();
    ASSERT_NE(nullptr, shown);
    // A copy of the record's certificate, not the record's own.
    EXPECT_TRUE(*shown == (i == 0 ? *a : i == 1 ? *c : *b));
    EXPECT_NE(&std::next(records.begin(), i)->certificate, shown);
  }
  EXPECT_EQ(std::string("Inny") + std::string(28, ' '), tree.getTokenManufacturer(1));
  EXPECT_EQ(std::string(), tree.getTokenManufacturer(3));
  EXPECT_EQ(std::string(), tree.getTokenManufacturer(-1));

  // Another default redraws the saved records once, not a second list.
  tree.setDefaultCertificate(std::string());
  EXPECT_EQ((QStringList{QStringLiteral("Certyfikat nr 1"), QStringLiteral("Certyfikat nr 2"),
                         QStringLiteral("Certyfikat nr 3")}),
            tops(tree));

  CertificateDescList one;
  one << record(*c, "x");
  tree.setCertificates(one, sharedKeyId());
  EXPECT_EQ(QStringList{QStringLiteral("Certyfikat nr 1")}, tops(tree));
  EXPECT_EQ(7, tree.topLevelItem(0)->childCount());
  EXPECT_EQ(std::string(), tree.getTokenManufacturer(1));
}

// Pointers: the caller's certificates under the headers; a null pointer is
// skipped and takes no number.
TEST_F(CertificateTreeTest, NumberedPointersSkipNull)
{
  auto a = load("a.der"), c = load("c.der");
  ASSERT_TRUE(a && c);
  SignedCertificateList certs;
  certs << c.get() << nullptr << a.get();
  CertificateTreeWidget tree;
  tree.setCertificates(certs, sharedKeyId());
  EXPECT_EQ((QStringList{QStringLiteral("Certyfikat nr 1"), QString::fromUtf8("Certyfikat nr 2 - domyślny")}),
            tops(tree));
  EXPECT_EQ(a.get(),
            tree.topLevelItem(1)->data(0, CertificateTreeWidget::kCertificateRole).value<SignedCertificate*>());
}

// Records are values: a copy keeps its certificate and bytes when the
// source goes; the list conversion keeps the order.
TEST_F(CertificateTreeTest, RecordsAreIndependentCopies)
{
  auto a = load("a.der"), b = load("b.der"), c = load("c.der");
  ASSERT_TRUE(a && b && c);
  std::list<CertificateDesc> list;
  for (SignedCertificate* s : {a.get(), b.get(), c.get()}) {
    list.push_back(record(*s, "m"));
    list.back().keyId = std::string("\x01\x00\x02", 3);
    list.back().modulePath = std::string("/lib/p11.so") + '\0';
  }
  const CertificateDescList converted = convertToQLinkedList(list);
  ASSERT_EQ(3, converted.size());
  auto source = list.begin();
  for (const CertificateDesc& d : converted) {
    EXPECT_TRUE(d.certificate == source->certificate);
    EXPECT_EQ(source->certificateDer, d.certificateDer);
    EXPECT_EQ(source->keyId, d.keyId);
    EXPECT_EQ(source->modulePath, d.modulePath);
    EXPECT_EQ(0, std::memcmp(source->tokenManufacturer, d.tokenManufacturer, sizeof d.tokenManufacturer));
    ++source;
  }
  list.clear();
  std::vector<char> der;
  converted.first().certificate.writeToVector(der);
  EXPECT_EQ(converted.first().certificateDer, der);
  EXPECT_TRUE(converted.last().certificate == *c);
  EXPECT_TRUE(convertToQLinkedList({}).isEmpty());
}

// What python3-cryptography reads of every certificate of the corpora,
// one fact a line: "<file>\t<kind>\t<value>"; "<file>\tskip" for one it
// cannot read. Every file's DER lands beside as "<n>.der".
const char kFacts[] = R"(import base64, glob, ipaddress, os, sys
from cryptography import x509
from cryptography.x509.oid import ExtensionOID
from cryptography.hazmat.primitives import serialization
files = sorted(glob.glob('/usr/lib/python3/dist-packages/cryptography_vectors/x509/*.pem') +
               glob.glob('/usr/lib/python3/dist-packages/cryptography_vectors/x509/*.der') +
               glob.glob('/usr/lib/python3/dist-packages/cryptography_vectors/x509/custom/*.pem') +
               glob.glob('/usr/lib/python3/dist-packages/cryptography_vectors/x509/custom/*.der') +
               glob.glob('/etc/ssl/certs/*.pem'))
n = 0
def out(name, kind, value):
    print(name + '\t' + kind + '\t' + str(value).replace('\n', ' '))
for f in files:
    raw = open(f, 'rb').read()
    if b'-----BEGIN' in raw:
        if b'BEGIN CERTIFICATE' not in raw:
            continue
        body = raw.split(b'-----BEGIN CERTIFICATE-----')[1].split(b'-----END')[0]
        try:
            der = base64.b64decode(b''.join(body.split()))
        except Exception:
            continue
    else:
        if os.path.basename(f).startswith('crl_'):
            continue
        der = raw
    n += 1
    name = '%d.der' % n
    open(name, 'wb').write(der)
    try:
        c = x509.load_der_x509_certificate(der)
        facts = []
        facts.append(('version', c.version.value + 1))
        if c.serial_number >= 0:
            h = '%X' % c.serial_number
            facts.append(('serial', ('0' * (len(h) % 2)) + h))
        facts.append(('from', c.not_valid_before.strftime('%Y-%m-%d %H:%M:%S (UTC)')))
        facts.append(('to', c.not_valid_after.strftime('%Y-%m-%d %H:%M:%S (UTC)')))
        for which, dn in (('subject', c.subject), ('issuer', c.issuer)):
            for rdn in dn.rdns:
                for a in rdn:
                    if a._type.value in (12, 19, 22) and isinstance(a.value, str):
                        facts.append((which, a.value))
        try:
            exts = c.extensions
        except Exception:
            exts = []
        for e in exts:
            v = e.value
            names = []
            if e.oid in (ExtensionOID.SUBJECT_ALTERNATIVE_NAME, ExtensionOID.ISSUER_ALTERNATIVE_NAME):
                names = list(v)
            elif e.oid in (ExtensionOID.AUTHORITY_INFORMATION_ACCESS,):
                names = [d.access_location for d in v]
            elif e.oid in (ExtensionOID.CRL_DISTRIBUTION_POINTS, ExtensionOID.FRESHEST_CRL):
                reasons = {'key_compromise': 'kompromitacja klucza', 'ca_compromise': 'kompromitacja klucza urzędu',
                           'affiliation_changed': 'zmiana przynależności użytkownika',
                           'superseded': 'wymiana klucza', 'cessation_of_operation': 'zakończenie działalności',
                           'certificate_hold': 'zawieszenie certyfikatu',
                           'privilege_withdrawn': 'cofnięcie przywileju zawartego w certyfikacie',
                           'aa_compromise': 'kompromitacja urzędu certyfikacji atrybutów'}
                for p in v:
                    names += list(p.full_name or []) + list(p.crl_issuer or [])
                    facts += [('ext', reasons[r.name]) for r in (p.reasons or [])]
            elif e.oid == ExtensionOID.EXTENDED_KEY_USAGE:
                facts += [('ext', o.dotted_string) for o in v]
            elif e.oid == ExtensionOID.CERTIFICATE_POLICIES:
                for p in v:
                    facts.append(('ext', ' ' + p.policy_identifier.dotted_string
                                  if p.policy_identifier.dotted_string != '2.5.29.32.0' else ' (anyPolicy)'))
                    for q in p.policy_qualifiers or []:
                        if isinstance(q, str):
                            facts.append(('ext', q))
                        elif isinstance(q, x509.UserNotice):
                            t = q.explicit_text
                            if t and len(t) < 76 and '\n' not in t:
                                facts.append(('ext', t))
                            if q.notice_reference and q.notice_reference.notice_numbers:
                                facts.append(('ext', 'Numery referencyjne: ' +
                                              ','.join(str(n) for n in q.notice_reference.notice_numbers)))
            elif e.oid == ExtensionOID.BASIC_CONSTRAINTS and v.path_length is not None:
                facts.append(('ext', 'Maksymalna długość ścieżki certyfikacji %d' % v.path_length))
            elif e.oid == ExtensionOID.INHIBIT_ANY_POLICY:
                facts.append(('ext', 'ANY POLICY począwszy od certyfikatu nr %d' % v.skip_certs))
            elif e.oid == ExtensionOID.POLICY_CONSTRAINTS:
                if v.require_explicit_policy is not None:
                    facts.append(('ext', 'polityk na ścieżce począwszy od certyfikatu nr %d'
                                  % v.require_explicit_policy))
                if v.inhibit_policy_mapping is not None:
                    facts.append(('ext', 'mapowania polityk na ścieżce począwszy od certyfikatu nr %d'
                                  % v.inhibit_policy_mapping))
            elif e.oid == ExtensionOID.KEY_USAGE:
                agree = v.key_agreement
                bits = [v.digital_signature, v.content_commitment, v.key_encipherment, v.data_encipherment, agree,
                        v.key_cert_sign, v.crl_sign, agree and v.encipher_only, agree and v.decipher_only]
                words = ['do podpisów,', 'niezaprzeczalność,', 'do szyfrowania kluczy,', 'do szyfrowania danych,',
                         'do uzgadniania kluczy,', 'do podpisywania certyfikatów,', 'do podpisywania CRL-i,',
                         'tylko do szyfrowania,', 'tylko do deszyfrowania,']
                facts.append(('ext', ''.join(w for w, b in zip(words, bits) if b) or 'nierozpoznany typ zastosowania'))
            for g in names:
                if isinstance(g, x509.RFC822Name):
                    facts.append(('ext', 'Adres poczty elektronicznej (e-mail): ' + g.value))
                elif isinstance(g, x509.DNSName):
                    facts.append(('ext', 'Nazwa domeny internetowej DNS: ' + g.value))
                elif isinstance(g, x509.UniformResourceIdentifier):
                    facts.append(('ext', 'Identyfikator URI: ' + g.value))
                elif isinstance(g, x509.IPAddress) and isinstance(g.value, ipaddress.IPv4Address):
                    facts.append(('ext', 'Adres IP: ' + str(g.value)))
                elif isinstance(g, x509.IPAddress) and isinstance(g.value, ipaddress.IPv6Address):
                    facts.append(('ext', 'Adres IP: ' + g.value.packed.hex().upper()))
                elif isinstance(g, x509.RegisteredID):
                    facts.append(('ext', 'Zarejestrowany identyfikator: ' + g.value.dotted_string))
        for k, v in facts:
            out(name, k, v)
    except Exception as ex:
        print(name + '\tskip')
print('count\t%d' % n)
)";

// Every row below `item`, depth first.
void texts(const QTreeWidgetItem* item, QStringList& out)
{
  for (int i = 0; i < item->childCount(); ++i) {
    out << item->child(i)->text(0);
    texts(item->child(i), out);
  }
}

TEST(CertificateTreeCorpus, EveryCertificateAsPythonReadsIt)
{
  suitetest::ScratchDir dir;
  suitetest::writeFile(dir.file("facts.py"), std::string(kFacts));
  const std::string listed = opensslSays(dir, "/usr/bin/python3 facts.py");
  std::map<std::string, std::vector<std::pair<std::string, std::string>>> facts;
  std::set<std::string> skipped;
  int count = 0;
  for (const QString& line : QString::fromStdString(listed).split('\n', Qt::SkipEmptyParts)) {
    const QStringList parts = line.split('\t');
    if (parts[0] == QStringLiteral("count"))
      count = parts.value(1).toInt();
    else if (parts.value(1) == QStringLiteral("skip"))
      skipped.insert(parts[0].toStdString());
    else if (parts.size() == 3)
      facts[parts[0].toStdString()].emplace_back(parts[1].toStdString(), parts[2].toStdString());
  }
  // Both corpora were there: the vectors' hundred and the trust store.
  ASSERT_GT(count, 150);
  int compared = 0;
  for (int n = 1; n <= count; ++n) {
    const std::string name = std::to_string(n) + ".der";
    SCOPED_TRACE(name);
    const std::vector<char> der = suitetest::readFile<std::vector<char>>(dir.file(name));
    SignedCertificate cert;
    if (cert.readFromVector(der, 0) <= 0)
      continue;
    // Whatever the content, the rows and the summary are built.
    CertificateTreeWidget tree;
    tree.setCertificate(&cert);
    QString summary;
    CertificateTreeWidget::buildCertificateInfoMessage(&cert, summary);
    if (skipped.count(name) != 0 || facts.count(name) == 0)
      continue;
    ++compared;
    ASSERT_EQ(7, tree.topLevelItemCount());
    QStringList extensionRows;
    texts(tree.topLevelItem(6), extensionRows);
    const QString rows = extensionRows.join('\n');
    for (const auto& f : facts[name]) {
      const QString value = QString::fromStdString(f.second);
      if (f.first == "version") {
        EXPECT_EQ(QStringList{value}, QStringList{tree.topLevelItem(4)->child(0)->text(0)});
      } else if (f.first == "serial" && value.size() <= 46) {
        EXPECT_EQ(value + QStringLiteral(" (HEX)"), tree.topLevelItem(5)->child(0)->text(0));
      } else if (f.first == "from") {
        EXPECT_TRUE(summary.contains(QStringLiteral("\tważny od : ") + value + '\n')) << f.second;
      } else if (f.first == "to") {
        EXPECT_TRUE(summary.contains(QStringLiteral("\tważny do : ") + value + '\n')) << f.second;
      } else if (f.first == "subject" || f.first == "issuer") {
        EXPECT_TRUE(summary.contains(QStringLiteral(": ") + value + '\n')) << f.first << " " << f.second;
      } else if (f.first == "ext") {
        EXPECT_TRUE(rows.contains(value)) << f.second << "\n" << rows.toStdString();
      }
    }
  }
  EXPECT_GT(compared, 150);
}

}  // namespace
