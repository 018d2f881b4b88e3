// The signature information model of one signed file, built by the engine
// under QAbstractItemModelTester: files signed by the peers (openssl cms,
// xmlsec1, pdfsig) and by the engine itself (time-stamped PDF signatures,
// counter-signatures two levels deep, XAdES), read back row by row. The
// peers' own readings (asn1crypto, pdfsig, openssl x509) say what the rows
// must show; the HTTP double that serves time stamps, OCSP and CRLs counts
// every request.
#include <QAbstractItemModelTester>
#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QStandardItem>
#include <QStandardItemModel>

#include <functional>
#include <memory>
#include <ostream>
#include <string>

#include "actions/MVResultEvent.h"
#include "mainwindow/ConfManager.h"
#include "sign_fixture.h"
#include "src/api/messages/countersignapi.h"
#include "src/api/messages/detachedapi_int.h"
#include "signcert.h"
#include "src/db/ServerUsage.h"
#include "task_fixture.h"

namespace {

const QString kCertificateRow = QStringLiteral("Certyfikat podpisującego");
const QString kAttributesRow = QStringLiteral("Podpisane atrybuty");

// The rows below `item` as an indented outline, one row a line: "*" before
// a row with an icon; the texts under the certificate and attribute rows
// (checked on their own) as "<text>", or "<>" when empty.
std::string outline(const QStandardItem* item, int level = 0, bool detail = false)
{
  std::string out(static_cast<std::size_t>(2 * level), ' ');
  if (item->data(Qt::DecorationRole).isValid())
    out += '*';
  if (detail)
    out += item->text().isEmpty() ? "<>" : "<text>";
  else
    out += item->text().toStdString();
  out += '\n';
  const bool holdsDetail = item->text() == kCertificateRow || item->text() == kAttributesRow;
  for (int r = 0; r < item->rowCount(); ++r)
    out += outline(item->child(r), level + 1, holdsDetail);
  return out;
}

// The texts of every row below `item` with the text `label` (depth first).
QStringList detailsUnder(const QStandardItem* item, const QString& label)
{
  QStringList out;
  for (int r = 0; r < item->rowCount(); ++r) {
    const QStandardItem* c = item->child(r);
    if (c->text() == label && c->rowCount() == 1)
      out << c->child(0)->text();
    out << detailsUnder(c, label);
  }
  return out;
}

// The model of one file as the signature information dialog holds it: its
// document row under the model's invisible root, the tester watching from
// before the first row.
struct Model {
  Model() : tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal)
  {
    root = new QStandardItem;
    model.invisibleRootItem()->appendRow(root);
  }
  QStandardItemModel model;
  QAbstractItemModelTester tester;
  QStandardItem* root;
};

class EngineModel : public signtest::EngineSign {
protected:
  void SetUp() override
  {
    signtest::EngineSign::SetUp();
    if (HasFatalFailure() || IsSkipped())
      return;
    // Revocation may be asked of the double: the model must not ask.
    addServer("ocsp", SU_OCSP, tsa->url("/ocsp"));
    addServer("crl", SU_CRL, tsa->url("/file/crl.der"));
    engine->settings->GuiLang = "pl";
  }
  void TearDown() override
  {
    delete event.treeItem;
    event.treeItem = nullptr;
    signtest::EngineSign::TearDown();
  }
  void addServer(const std::string& name, ServerUsage usage, const std::string& url)
  {
    SrvParams s;
    s.name = name;
    s.usage = usage;
    s.url = url;
    // Revocation servers are looked up by the issuing CA's name.
    SignedCertificate root;
    std::vector<char> der(pki.caDer.begin(), pki.caDer.end());
    if (root.readFromVector(der, 0) > 0)
      s.caName = nettest::storedCaText(root.tbsCertificate.subject);
    engine->ctx->profile->addSrv(s);
  }

  // Builds the model of `path`; the engine's code.
  int build(Model& m, const QString& path) { return engine->buidModelSignedDocument(path, m.root); }

  // The requests the double has seen for time stamps, OCSP and the CRL.
  int requests() const { return tsa->count("/tsa") + tsa->count("/ocsp") + tsa->count("/file/crl.der"); }

  // Counter-signs every signature and counter-signature of `name` through
  // the engine, in place.
  void countersign(const std::string& name, SignatureFileFormat type)
  {
    QSharedPointer<MVTaskParam> t(new MVTaskParam(MRV_OP_COUNTERSIGN));
    t->input = qfile(name);
    t->output = t->input;
    t->temporary = t->input + QStringLiteral(".rpr");
    t->replaceTarget = 1;
    t->viaTemporary = 1;
    event.task = t;
    ASSERT_EQ(0, engine->buildCtrList(t));
    t->protectionType = type;
    (void)::remove(file("cs.out").c_str());
    ASSERT_LE(mrvUnprotectMessageFile(engine->ctx, file(name).c_str(), file("cs.out").c_str(), &t->msgInfo), 10)
        << report();
    ASSERT_LE(engine->countersign(t, &event), 10) << report();
    // The counter-signed file is the task's working file.
    ASSERT_TRUE(sh("mv " + rel(t->temporary) + " " + name));
    delete event.treeItem;
    event.treeItem = nullptr;
  }

  // The subject's common name and the serial number of a PEM certificate of
  // the PKI, as openssl prints them.
  std::string serialOf(const std::string& pem)
  {
    std::string log;
    EXPECT_TRUE(sh("openssl x509 -noout -serial -in " + pem, &log)) << log;
    const std::size_t eq = log.find('=');
    std::string serial = eq == std::string::npos ? log : log.substr(eq + 1);
    while (!serial.empty() && (serial.back() == '\n' || serial.back() == '\r'))
      serial.pop_back();
    return serial;
  }

  MVResultEvent event;
};

// ---------------------------------------------------------------- CMS rows

struct DetachedCase {
  const char* name;
  bool relative;  // the path as the current directory sees it
};
void PrintTo(const DetachedCase& c, std::ostream* os) { *os << c.name; }

class ModelDetached : public EngineModel, public ::testing::WithParamInterface<DetachedCase> {};

// A detached CAdES signature with its document beside it, opened from
// another current directory (by absolute path) or from its own (by relative
// path): the header lines name the format, the BES form, the packaging and
// the document, the one signature's rows show the signer's certificate
// (openssl's subject and serial) and the attributes with the document's
// digest, the content type and the signing time in UTC.
TEST_P(ModelDetached, RowsOfTheSignature)
{
  const DetachedCase& c = GetParam();
  opensslSign("doc.txt.sig", true);
  ASSERT_FALSE(HasFatalFailure());
  const QString before = QDir::currentPath();
  ASSERT_TRUE(QDir::setCurrent(QString::fromStdString(c.relative ? work.path() : home.path())));
  Model m;
  const QString path = c.relative ? QStringLiteral("doc.txt.sig") : qfile("doc.txt.sig");
  const int rc = build(m, path);
  QDir::setCurrent(before);
  ASSERT_LE(rc, 10) << report();

  EXPECT_EQ("*Dokument\n"
            "     Plik z podpisem:   " + path.toStdString() + "\n"
            "     Format podpisu:   CAdES, CMS\n"
            "     Forma podpisu:   BES (basic)\n"
            "     Typ podpisu:   podpis odłączony\n"
            "     Dokumenty odłączone:   doc.txt\n"
            "  *Podpis\n"
            "    Certyfikat podpisującego\n"
            "      <text>\n"
            "    Podpisane atrybuty\n"
            "      <text>\n",
            outline(m.root));
  const QStringList certificates = detailsUnder(m.root, kCertificateRow);
  ASSERT_EQ(1, certificates.size());
  EXPECT_TRUE(certificates[0].contains(QStringLiteral("Forms leaf"))) << certificates[0].toStdString();
  const std::string serial = serialOf(pki.dir.file("leaf.pem"));
  EXPECT_TRUE(certificates[0].contains(QString::fromStdString(serial), Qt::CaseInsensitive))
      << serial << "\n" << certificates[0].toStdString();

  const QStringList attributes = detailsUnder(m.root, kAttributesRow);
  ASSERT_EQ(1, attributes.size());
  const QString& list = attributes[0];
  EXPECT_TRUE(list.contains(QStringLiteral("Typ zawartości (Content type)\n\tDane (data)\n"))) << list.toStdString();
  EXPECT_TRUE(list.contains(QStringLiteral("Skrót wiadomości (Message digest)\n\t"))) << list.toStdString();
  EXPECT_TRUE(list.contains(QString::fromStdString(formstest::hexOf(formstest::sha256(content))),
                            Qt::CaseInsensitive))
      << list.toStdString();
  EXPECT_TRUE(list.contains(QRegularExpression(
      QStringLiteral("Deklarowany czas złożenia podpisu \\(Signing time\\)\n\t[^\n]*\\d\\d:\\d\\d:\\d\\d[^\n]* UTC\n"))))
      << list.toStdString();
  EXPECT_TRUE(list.contains(QStringLiteral("Certyfikat klucza podpisującego (Signing certificate)\n\t"))) << list.toStdString();
}

INSTANTIATE_TEST_SUITE_P(CurrentDirectory, ModelDetached,
                         ::testing::Values(DetachedCase{"Elsewhere", false}, DetachedCase{"Beside", true}),
                         [](const ::testing::TestParamInfo<DetachedCase>& i) { return std::string(i.param.name); });

// Files whose model stops early: one that is no signed message (89, the
// document, file, format and empty form lines only), and a detached XML
// signature whose document is missing (the loading's code, the header lines
// and no signature rows).
TEST_F(EngineModel, FilesWithoutSignatureRows)
{
  suitetest::writeFile(file("plain.txt"), "no signature here\n");
  Model plain;
  EXPECT_EQ(89, build(plain, qfile("plain.txt")));
  EXPECT_EQ("*Dokument\n"
            "     Plik z podpisem:   " + file("plain.txt") + "\n"
            "  \tPlik nie zawiera poprawnego podpisu.\n"
            "  \n",
            outline(plain.root));
  EXPECT_EQ(0, engine->ctx->cfgManager.getIntOpt(18));

  SUITE_NEED_PROGRAM("xmlsec1", "xmlsec1");
  suitetest::writeFile(file("d.txt"), "detached document\n");
  suitetest::writeFile(file("tmpl.xml"), tasktest::xmlTemplate({{"d.txt", false}}, false));
  std::string log;
  ASSERT_TRUE(sh("xmlsec1 --sign --privkey-pem " + pki.dir.file("leaf.key") + "," + pki.dir.file("leaf.pem") +
                     " --output d.xml tmpl.xml 2>&1 && rm d.txt",
                 &log))
      << log;
  Model missing;
  const int rc = build(missing, qfile("d.xml"));
  EXPECT_GT(rc, 10);
  EXPECT_EQ("*Dokument\n"
            "     Plik z podpisem:   " + file("d.xml") + "\n"
            "     Format podpisu:   XAdES\n"
            "  \n"
            "     Typ podpisu:   podpis odłączony\n"
            "     Dokumenty odłączone:   d.txt\n",
            outline(missing.root));
  EXPECT_EQ(0, engine->ctx->cfgManager.getIntOpt(18));
}

// Signatures without signed attributes and XML signatures: the form line
// keeps its label without a name below BES, the attribute list of a
// signature without signed attributes (openssl's -noattr, xmlsec1's plain
// XML-DSig) is empty, the core's XAdES lists its signed properties (the
// signing time and the signer's certificate digest as the file carries
// them), and an XML signature with its document beside it is verified
// against it.
struct PlainCase {
  const char* name;
  const char* format;
  const char* form;
  const char* packaging;
  const char* detached;  // the detached line, or null
  bool signedProperties;  // XAdES signed properties listed as attributes
};
void PrintTo(const PlainCase& c, std::ostream* os) { *os << c.name; }

class ModelPlain : public EngineModel, public ::testing::WithParamInterface<PlainCase> {};

TEST_P(ModelPlain, RowsOfTheSignature)
{
  const PlainCase& c = GetParam();
  std::string log;
  std::string name;
  if (std::string(c.name) == "OpensslCms") {
    name = "plain.p7m";
    ASSERT_TRUE(sh("openssl cms -sign -binary -nodetach -noattr -in doc.txt -signer " + pki.dir.file("leaf.pem") +
                       " -inkey " + pki.dir.file("leaf.key") + " -outform DER -out " + name + " 2>&1",
                   &log))
        << log;
  } else if (std::string(c.name) == "Xmlsec1Detached") {
    SUITE_NEED_PROGRAM("xmlsec1", "xmlsec1");
    name = "d.xml";
    suitetest::writeFile(file("d.txt"), "detached document\n");
    suitetest::writeFile(file("tmpl.xml"), tasktest::xmlTemplate({{"d.txt", false}}, false));
    ASSERT_TRUE(sh("xmlsec1 --sign --privkey-pem " + pki.dir.file("leaf.key") + "," + pki.dir.file("leaf.pem") +
                       " --output d.xml tmpl.xml 2>&1",
                   &log))
        << log;
  } else {
    SUITE_NEED_PROGRAM("xmlsec1", "xmlsec1");
    name = "doc.xml.rpr";
    suitetest::writeFile(file("doc.xml"), "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<doc><a>jeden</a></doc>\n");
    coreSignXml("doc.xml", name);
    ASSERT_FALSE(HasFatalFailure());
  }
  Model m;
  ASSERT_LE(build(m, qfile(name)), 10) << report();
  std::string header = "*Dokument\n"
                       "     Plik z podpisem:   " + file(name) + "\n"
                       "     Format podpisu:   " + c.format + "\n"
                       "     Forma podpisu:   " + c.form + "\n"
                       "     Typ podpisu:   " + c.packaging + "\n";
  if (c.detached != nullptr)
    header += std::string("     Dokumenty odłączone:   ") + c.detached + "\n";
  EXPECT_EQ(header +
                "  *Podpis\n"
                "    Certyfikat podpisującego\n"
                "      <text>\n"
                "    Podpisane atrybuty\n" +
                (c.signedProperties ? "      <text>\n" : "      <>\n"),
            outline(m.root));
  const QStringList certificates = detailsUnder(m.root, kCertificateRow);
  ASSERT_EQ(1, certificates.size());
  EXPECT_TRUE(certificates[0].contains(QStringLiteral("Forms leaf"))) << certificates[0].toStdString();
  if (!c.signedProperties)
    return;
  // The signing time and the certificate digest as xmllint reads them from
  // the signed file.
  SUITE_NEED_PROGRAM("xmllint", "libxml2-utils");
  std::string when, hex;
  ASSERT_TRUE(sh("xmllint --xpath \"string(//*[local-name()='SigningTime'])\" " + name, &when)) << when;
  ASSERT_TRUE(sh("xmllint --xpath \"string(//*[local-name()='CertDigest']/*[local-name()='DigestValue'])\" " +
                     name + " | base64 -d | od -An -v -tx1 | tr -d ' \\n' | tr a-f A-F",
                 &hex))
      << hex;
  ASSERT_GE(when.size(), 19u) << when;
  ASSERT_FALSE(hex.empty());
  const std::string shownTime = when.substr(0, 4) + "." + when.substr(5, 2) + "." + when.substr(8, 2) + " " +
                                when.substr(11, 8) + " UTC";
  const QStringList attributes = detailsUnder(m.root, kAttributesRow);
  ASSERT_EQ(1, attributes.size());
  EXPECT_EQ("Deklarowany czas złożenia podpisu (Signing time)\n\t" + shownTime +
                "\nCertyfikat klucza podpisującego (Signing certificate)\n\tSkrót certyfikatu: " + hex + " (HEX)\n",
            attributes[0].toStdString());
}

INSTANTIATE_TEST_SUITE_P(
    Files, ModelPlain,
    ::testing::Values(PlainCase{"OpensslCms", "CAdES, CMS", "", "podpis otaczający", nullptr, false},
                      PlainCase{"Xmlsec1Detached", "XAdES", "", "podpis odłączony", "d.txt", false},
                      PlainCase{"CoreXadesEnveloped", "XAdES", "BES (basic)", "podpis otoczony", nullptr, true}),
    [](const ::testing::TestParamInfo<PlainCase>& i) { return std::string(i.param.name); });

// ---------------------------------------------------------------- PDF forms

// With no revocation data at hand the verification asks the double for it
// while the network is on; building the model of the same signature asks
// nothing and leaves the network on afterwards.
TEST_F(EngineModel, BuildingAsksNoServer)
{
  auto t = built("doc.txt", SGN_FORMAT_CADES_CMS, SGN_TYPE_DETACHED, 4);
  ASSERT_FALSE(t.isNull());
  MVResultEvent signing;
  ASSERT_LE(engine->sign(t, &signing), 10) << report();
  engine->ctx->revManager.clean();
  const int before = requests();

  Model m;
  ASSERT_LE(build(m, qfile("doc.txt.rpr")), 10) << report();
  EXPECT_EQ(before, requests());
  EXPECT_EQ(0, engine->ctx->cfgManager.getIntOpt(18));

  // The control: the same verification outside the model does ask.
  engine->ctx->revManager.clean();
  MsgInfo* info = nullptr;
  (void)mrvVerifyDetachedSignatureFile(engine->ctx, file("doc.txt").c_str(), file("doc.txt.rpr").c_str(), &info);
  (void)mrvDeleteObject(info);
  EXPECT_GT(requests(), before) << report();
}

// A PDF signed twice by the engine, at level 12 and then at level 5 (after
// the archive form's document time stamp, which would otherwise cover both):
// two signature rows (pdfsig counts two signatures), and the form line names
// the lower form, T. Built with the network off: the double sees no request,
// while the signing itself asked it for time stamps.
TEST_F(EngineModel, PdfOfTwoFormsShowsTheLowest)
{
  SUITE_NEED_PROGRAM("pdfsig", "poppler-utils");
  suitetest::writeFile(file("doc.pdf"), tasktest::onePagePdf("0 0 595 842", "BT 72 720 Td ET    "));
  auto first = built("doc.pdf", SGN_FORMAT_PADES, SGN_TYPE_ENVELOPING, 12);
  ASSERT_FALSE(first.isNull());
  MVResultEvent e1;
  ASSERT_LE(engine->sign(first, &e1), 10) << report();
  ASSERT_TRUE(sh("mv doc.pdf.rpr two.pdf"));
  auto second = built("two.pdf", SGN_FORMAT_PADES, SGN_TYPE_ENVELOPING, 5);
  ASSERT_FALSE(second.isNull());
  MVResultEvent e2;
  ASSERT_LE(engine->sign(second, &e2), 10) << report();
  std::string log;
  sh("pdfsig -nocert two.pdf.rpr 2>&1", &log);
  // Two signatures beside the archive form's document time stamp.
  int peerSignatures = 0;
  for (std::size_t at = log.find("ETSI.CAdES.detached"); at != std::string::npos;
       at = log.find("ETSI.CAdES.detached", at + 1))
    ++peerSignatures;
  ASSERT_EQ(2, peerSignatures) << log;
  const int signing = requests();
  EXPECT_GT(signing, 0);

  Model m;
  ASSERT_LE(build(m, qfile("two.pdf.rpr")), 10) << report();
  EXPECT_EQ(signing, requests());
  EXPECT_EQ(0, engine->ctx->cfgManager.getIntOpt(18));
  const std::string rows = outline(m.root);
  EXPECT_NE(std::string::npos, rows.find("     Format podpisu:   PAdES\n     Forma podpisu:   T (timestamped)\n"))
      << rows;
  int signatures = 0;
  for (std::size_t at = rows.find("\n  *Podpis\n"); at != std::string::npos; at = rows.find("\n  *Podpis\n", at + 1))
    ++signatures;
  EXPECT_EQ(2, signatures) << rows;
}

// ---------------------------------------------------------------- attributes

// A CAdES signature with a sequence number among its signed attributes
// (added by asn1crypto and signed again by openssl, which verifies it): the
// number shows in hexadecimal with " (HEX)", the signing time with " UTC".
TEST_F(EngineModel, AttributeUnits)
{
  opensslSign("base.p7m", false);
  ASSERT_FALSE(HasFatalFailure());
  suitetest::writeFile(file("seq.py"),
                       "import subprocess\n"
                       "from asn1crypto import cms\n"
                       "ci = cms.ContentInfo.load(open('base.p7m','rb').read())\n"
                       "si = ci['content']['signer_infos'][0]\n"
                       "seq = bytes.fromhex('3013060a2a864886f70d01091904310502030a1b2c')\n"
                       "attrs = [a for a in si['signed_attrs']] + [cms.CMSAttribute.load(seq)]\n"
                       "attrs.sort(key=lambda a: a.dump())\n"
                       "si['signed_attrs'] = cms.CMSAttributes(attrs)\n"
                       "tbs = b'\\x31' + si['signed_attrs'].dump()[1:]\n"
                       "open('tbs.bin','wb').write(tbs)\n"
                       "subprocess.run(['openssl','dgst','-sha256','-sign','" + pki.dir.file("leaf.key") +
                           "','-out','tbs.sig','tbs.bin'], check=True)\n"
                       "si['signature'] = open('tbs.sig','rb').read()\n"
                       "open('seq.p7m','wb').write(ci.dump(force=True))\n");
  std::string log;
  ASSERT_TRUE(sh("/usr/bin/python3 seq.py 2>&1", &log)) << log;
  ASSERT_TRUE(sh("openssl cms -verify -binary -inform DER -in seq.p7m -CAfile " + ca() + " -out /dev/null 2>&1",
                 &log))
      << log;

  Model m;
  ASSERT_LE(build(m, qfile("seq.p7m")), 10) << report();
  const QStringList attributes = detailsUnder(m.root, kAttributesRow);
  ASSERT_EQ(1, attributes.size());
  EXPECT_TRUE(attributes[0].contains(QRegularExpression(
      QStringLiteral("Numer kolejny \\(Sequence number\\)\n\t0*A1B2C \\(HEX\\)\n"),
      QRegularExpression::CaseInsensitiveOption)))
      << attributes[0].toStdString();
  EXPECT_TRUE(attributes[0].contains(QRegularExpression(QStringLiteral("\\(Signing time\\)\n\t[^\n]+ UTC\n"))))
      << attributes[0].toStdString();
}

struct LanguageCase {
  const char* language;
  const char* contentType;  // the core's text of id-data in that language
};
void PrintTo(const LanguageCase& c, std::ostream* os) { *os << c.language; }

class ModelLanguage : public EngineModel, public ::testing::WithParamInterface<LanguageCase> {};

// The attribute values come from the core in the GUI language's number:
// "uk" 2, "ru" 3, "pl" 0, any other 1; the display names and the suffixes
// stay as they are.
TEST_P(ModelLanguage, ValuesInTheGuiLanguage)
{
  opensslSign("in.p7m", false);
  ASSERT_FALSE(HasFatalFailure());
  engine->settings->GuiLang = GetParam().language;
  MsgInfo* info = nullptr;
  ASSERT_LE(mrvUnprotectMessageFile(engine->ctx, file("in.p7m").c_str(), nullptr, &info), 10) << report();
  std::unique_ptr<MsgInfo, int (*)(void*) noexcept> owned(info, &mrvDeleteObject);
  SigInfo* sig = nullptr;
  ASSERT_LE(mrvGetMessageSignature(info, 0, &sig), 10);
  QList<QPair<QString, QString>> pairs = {{QStringLiteral("kept"), QStringLiteral("first")}};
  ASSERT_EQ(0, engine->getSignatureSignedAttributes(sig, pairs));
  ASSERT_GT(pairs.size(), 1);
  EXPECT_EQ(QStringLiteral("kept"), pairs[0].first);
  EXPECT_TRUE(pairs.contains(
      qMakePair(QStringLiteral("Typ zawartości (Content type)"), QString::fromUtf8(GetParam().contentType))));
}

INSTANTIATE_TEST_SUITE_P(Languages, ModelLanguage,
                         ::testing::Values(LanguageCase{"pl", "Dane (data)"}, LanguageCase{"en", "Data"},
                                           LanguageCase{"uk", "Дані (Data)"}, LanguageCase{"ru", "Данные(Data)"},
                                           LanguageCase{"de", "Data"}),
                         [](const ::testing::TestParamInfo<LanguageCase>& i) {
                           return std::string(i.param.language);
                         });

// ---------------------------------------------------------------- counter-signatures

struct CounterCase {
  const char* name;
  SignatureFileFormat type;
};
void PrintTo(const CounterCase& c, std::ostream* os) { *os << c.name; }

class ModelCounter : public EngineModel, public ::testing::WithParamInterface<CounterCase> {};

// A signature counter-signed twice by the engine: the nesting of the
// "Kontrpodpis" rows is the one the peer's parse of the file gives
// (asn1crypto for CMS, ElementTree for XAdES), each with its signer's
// certificate and attribute rows; the double sees no request.
TEST_P(ModelCounter, RowsFollowTheNesting)
{
  const CounterCase& c = GetParam();
  std::string name;
  std::string script;
  if (c.type == SIG_XML) {
    SUITE_NEED_PROGRAM("xmlsec1", "xmlsec1");
    name = "in.xml";
    suitetest::writeFile(file("doc.xml"), "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<doc><a>jeden</a></doc>\n");
    coreSignXml("doc.xml", name);
    ASSERT_FALSE(HasFatalFailure());
    script = "import xml.etree.ElementTree as ET\n"
             "DS = '{http://www.w3.org/2000/09/xmldsig#}Signature'\n"
             "CS = '{http://uri.etsi.org/01903/v1.3.2#}CounterSignature'\n"
             "def direct(node):\n"
             "  for ch in node:\n"
             "    if ch.tag == CS:\n"
             "      yield ch\n"
             "    elif ch.tag != DS:\n"
             "      yield from direct(ch)\n"
             "def walk(sig, level):\n"
             "  s = ''\n"
             "  for cs in direct(sig):\n"
             "    s += '  ' * level + 'K\\n' + walk(cs.find(DS), level + 1)\n"
             "  return s\n"
             "print(walk(ET.parse('in.xml').getroot().find('.//' + DS), 0), end='')\n";
  } else {
    name = "in.p7m";
    opensslSign(name, false);
    ASSERT_FALSE(HasFatalFailure());
    script = "from asn1crypto import cms\n"
             "ci = cms.ContentInfo.load(open('in.p7m','rb').read())\n"
             "def walk(si, level):\n"
             "  s = ''\n"
             "  ua = si['unsigned_attrs']\n"
             "  for a in (ua if ua.native else []):\n"
             "    if a['type'].dotted == '1.2.840.113549.1.9.6':\n"
             "      for cs in a['values']:\n"
             "        s += '  ' * level + 'K\\n' + walk(cs, level + 1)\n"
             "  return s\n"
             "print(walk(ci['content']['signer_infos'][0], 0), end='')\n";
  }
  countersign(name, c.type);
  ASSERT_FALSE(HasFatalFailure());
  countersign(name, c.type);
  ASSERT_FALSE(HasFatalFailure());
  suitetest::writeFile(file("nesting.py"), script);
  std::string nesting;
  ASSERT_TRUE(sh("/usr/bin/python3 nesting.py 2>&1", &nesting)) << nesting;
  ASSERT_NE(std::string::npos, nesting.find("  K\n")) << "no second level:\n" << nesting;
  const int before = requests();

  Model m;
  ASSERT_LE(build(m, qfile(name)), 10) << report();
  EXPECT_EQ(before, requests());
  EXPECT_EQ(0, engine->ctx->cfgManager.getIntOpt(18));
  // The model's counter-signature rows as the same outline.
  std::string rows;
  const std::function<void(const QStandardItem*, int)> walk = [&](const QStandardItem* item, int level) {
    for (int r = 0; r < item->rowCount(); ++r) {
      const QStandardItem* ch = item->child(r);
      if (ch->text() != QStringLiteral("Kontrpodpis"))
        continue;
      EXPECT_TRUE(ch->data(Qt::DecorationRole).isValid());
      ASSERT_GE(ch->rowCount(), 2);
      EXPECT_EQ(kCertificateRow, ch->child(0)->text());
      EXPECT_EQ(kAttributesRow, ch->child(1)->text());
      EXPECT_FALSE(ch->child(0)->child(0)->text().isEmpty());
      rows += std::string(static_cast<std::size_t>(2 * level), ' ') + "K\n";
      walk(ch, level + 1);
    }
  };
  ASSERT_EQ(QStringLiteral("Podpis"), m.root->child(m.root->rowCount() - 1)->text());
  walk(m.root->child(m.root->rowCount() - 1), 0);
  EXPECT_EQ(nesting, rows) << outline(m.root);
}

INSTANTIATE_TEST_SUITE_P(Formats, ModelCounter,
                         ::testing::Values(CounterCase{"Cms", SIG_PKCS7_SIGNED_DATA}, CounterCase{"Xades", SIG_XML}),
                         [](const ::testing::TestParamInfo<CounterCase>& i) { return std::string(i.param.name); });

// The walk shows 32 levels of counter-signatures below a signature: asked
// for a signature 31 levels down, its counter-signatures still show and
// theirs do not; 32 levels down none show. The report says what was left out.
TEST_F(EngineModel, CounterSignatureDepthBound)
{
  opensslSign("in.p7m", false);
  ASSERT_FALSE(HasFatalFailure());
  countersign("in.p7m", SIG_PKCS7_SIGNED_DATA);
  ASSERT_FALSE(HasFatalFailure());
  countersign("in.p7m", SIG_PKCS7_SIGNED_DATA);
  ASSERT_FALSE(HasFatalFailure());
  MsgInfo* info = nullptr;
  ASSERT_LE(mrvUnprotectMessageFile(engine->ctx, file("in.p7m").c_str(), nullptr, &info), 10) << report();
  std::unique_ptr<MsgInfo, int (*)(void*) noexcept> owned(info, &mrvDeleteObject);
  SigInfo* sig = nullptr;
  ASSERT_LE(mrvGetMessageSignature(info, 0, &sig), 10);
  long counters = 0;
  ASSERT_EQ(0, mrvGetCounterSignatureCount(sig, &counters));
  ASSERT_EQ(2, counters);

  engine->guiReportText.clear();
  QStandardItemModel model;
  QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
  auto* item = new QStandardItem(QStringLiteral("Podpis"));
  model.invisibleRootItem()->appendRow(item);
  ASSERT_EQ(0, engine->buildModelContrSignature(sig, item, 31));
  EXPECT_EQ("Podpis\n"
            "  *Kontrpodpis\n"
            "    Certyfikat podpisującego\n"
            "      <text>\n"
            "    Podpisane atrybuty\n"
            "      <text>\n"
            "  *Kontrpodpis\n"
            "    Certyfikat podpisującego\n"
            "      <text>\n"
            "    Podpisane atrybuty\n"
            "      <text>\n",
            outline(item));
  EXPECT_TRUE(engine->getMrvReportText().contains(QStringLiteral("32"))) << engine->getMrvReportText().toStdString();

  engine->guiReportText.clear();
  auto* deep = new QStandardItem(QStringLiteral("Podpis"));
  model.invisibleRootItem()->appendRow(deep);
  ASSERT_EQ(0, engine->buildModelContrSignature(sig, deep, 32));
  EXPECT_EQ(0, deep->rowCount());
  EXPECT_TRUE(engine->getMrvReportText().contains(QStringLiteral("32"))) << engine->getMrvReportText().toStdString();

  // A counter-signature without counter-signatures of its own at the bound
  // leaves the report alone.
  SigInfo* leafCounter = nullptr;
  for (long i = 0; i < counters && leafCounter == nullptr; ++i) {
    SigInfo* cs = nullptr;
    long below = 0;
    ASSERT_EQ(0, mrvGetCounterSignature(sig, i, &cs));
    ASSERT_EQ(0, mrvGetCounterSignatureCount(cs, &below));
    if (below == 0)
      leafCounter = cs;
  }
  ASSERT_NE(nullptr, leafCounter);
  engine->guiReportText.clear();
  ASSERT_EQ(0, engine->buildModelContrSignature(leafCounter, deep, 32));
  EXPECT_TRUE(engine->guiReportText.isEmpty()) << engine->getMrvReportText().toStdString();
}

}  // namespace
