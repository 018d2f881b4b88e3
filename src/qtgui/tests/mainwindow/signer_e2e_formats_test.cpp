// The signing program end to end over the signature formats: each case runs
// the real MorvelanSignatureGui from a command line in a child process (the
// harness of signer_e2e_support.h), signs with the key-file profile and
// hands the output to a peer that knows the format: xmlsec1 for XAdES,
// pdfsig and qpdf for PAdES, openssl ts for the time-stamp token of form T.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QRadioButton>
#include <QString>
#include <QStringList>

#include <cstdlib>
#include <map>
#include <memory>
#include <string>

#include "settings/SettingsSignatureDialog.h"
#include "settings/XmlDocumentTypeComboBox.h"
#include "signer_e2e_support.h"
#include "src/api/tests/cades/cades_forms_support.h"
#include "src/api/core/calist_int.h"
#include "src/api/core/ctxapi_int.h"
#include "src/api/core/installapi_int.h"
#include "src/api/core/mrvcodes.h"
#include "src/api/core/mrvctx.h"
#include "src/api/core/mrvlog_int.h"
#include "src/api/core/pinapi_int.h"
#include "src/db/ServerUsage.h"
#include "src/src/tests/net/netmgr_double.h"
#include "src/src/tests/net/rest_double.h"

namespace {

using namespace signere2e;

const char kSignedPropertiesId[] = " --id-attr:Id http://uri.etsi.org/01903/v1.3.2#:SignedProperties ";

// One page with a line of text, its cross-reference table rebuilt by qpdf so
// that offsets need not be counted by hand.
const char kHandWrittenPdf[] =
    "%PDF-1.4\n"
    "1 0 obj\n<< /Type /Catalog /Pages 2 0 R >>\nendobj\n"
    "2 0 obj\n<< /Type /Pages /Kids [3 0 R] /Count 1 >>\nendobj\n"
    "3 0 obj\n<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] /Contents 4 0 R "
    "/Resources << /Font << /F1 5 0 R >> >> >>\nendobj\n"
    "4 0 obj\n<< /Length 45 >>\nstream\nBT /F1 18 Tf 72 760 Td (Umowa o dzielo) Tj ET\nendstream\nendobj\n"
    "5 0 obj\n<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>\nendobj\n"
    "trailer\n<< /Root 1 0 R /Size 6 >>\n%%EOF\n";

// One value of the program's settings, the key NAME of their "Settings"
// node, as the user's settings dialog stores it.
void setSetting(const char* name, long value)
{
  const std::string path = ConfManager::getSignerCfgFileName(PROFILE_MEDIA_USER, QString()).toLocal8Bit().toStdString();
  UniversalConfMgr settings;
  settings.loadFromFile(path.c_str());
  settings.setData((std::string("\\Settings\\") + name).c_str(), value);
  settings.seveToFile(path.c_str());
}

// A case of one file signed on the main road: its name, its file, the
// mapping of its extension, and the peer that checks the output.
struct FormatCase {
  const char* name;
  const char* file;
  const char* pattern;
  SgnFormatGui format;
  SgnTypeGui packaging;
  const char* program;  // the peer, a need of the case
  const char* package;
};

void PrintTo(const FormatCase& c, std::ostream* os) { *os << c.name; }

class SignerE2EFormat : public SignerE2E, public ::testing::WithParamInterface<FormatCase> {
protected:
  // Runs `command` in the working folder; its output on failure, else empty.
  std::string failureOf(const std::string& command) const
  {
    std::string out;
    return suitetest::run(work, command, out) ? std::string() : command + "\n" + out;
  }

  // The input of the case in the working folder.
  QString makeInput(const FormatCase& c)
  {
    const std::string name = c.file;
    if (name.size() > 4 && name.compare(name.size() - 4, 4, ".pdf") == 0) {
      suitetest::writeFile(material.file("hand.pdf"), std::string(kHandWrittenPdf));
      std::string out;
      // qpdf exits 3 for the warnings about the missing table it rebuilds.
      suitetest::run(work, "qpdf " + material.file("hand.pdf") + " '" + name + "'", out);
      EXPECT_EQ(std::string(), failureOf("qpdf --check '" + name + "'")) << "the input is no clean PDF";
      return QString::fromStdString(work.file(name));
    }
    return file(name,
                "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                "<umowa xmlns=\"urn:test:umowa\"><strona>Jan Nowak</strona><kwota>1200.00</kwota></umowa>\n");
  }

  // The peer's verdict on the signed document `output`.
  std::string peerCheck(const FormatCase& c, const std::string& output)
  {
    switch (c.format) {
      case SGN_FORMAT_XADES: {
        const std::string verify = "xmlsec1 --verify --trusted-pem " + material.file("ca.crt") + kSignedPropertiesId;
        if (const std::string v = failureOf(verify + "'" + output + "'"); !v.empty())
          return v;
        // The signature covers the document: another amount fails.
        std::string text = suitetest::readFile<std::string>(output);
        const std::size_t at = text.find("1200.00");
        if (at == std::string::npos)
          return "the signed document lost its content:\n" + text;
        text.replace(at, 1, "9");
        suitetest::writeFile(work.file("tampered.xml"), text);
        if (failureOf(verify + "tampered.xml").empty())
          return "a changed document verified";
        return std::string();
      }
      case SGN_FORMAT_PADES: {
        if (const std::string q = failureOf("qpdf --check '" + output + "'"); !q.empty())
          return q;
        std::string out;
        suitetest::run(work, "pdfsig -nocert '" + output + "'", out);
        if (out.find("Signature Validation: Signature is Valid.") == std::string::npos)
          return "pdfsig:\n" + out;
        // Exactly one signature, and it covers the whole file.
        if (out.find("Signature #2") != std::string::npos)
          return "more than one signature:\n" + out;
        if (out.find("Total document signed") == std::string::npos)
          return "the signature does not cover the file:\n" + out;
        // Invisible: the signature field's widget has an empty rectangle.
        return failureOf("qpdf --json '" + output + "' | /usr/bin/python3 -c \"\n"
                         "import json, sys\n"
                         "objects = json.load(sys.stdin)['qpdf'][1]\n"
                         "rects = [v['value'].get('/Rect') for v in objects.values()\n"
                         "         if isinstance(v.get('value'), dict) and v['value'].get('/FT') == '/Sig']\n"
                         "print(rects)\n"
                         "sys.exit(0 if rects == [[0, 0, 0, 0]] else 1)\n\"");
      }
      default:
        return "no peer for this format";
    }
  }
};

TEST_P(SignerE2EFormat, OutputPassesThePeer)
{
  const FormatCase& c = GetParam();
  SUITE_NEED_PROGRAM(c.program, c.package);
  if (c.format == SGN_FORMAT_PADES) {
    SUITE_NEED_PROGRAM("qpdf", "qpdf");
    SUITE_NEED_PROGRAM("python3", "python3");
    // A PDF mapped to PAdES gets the visible form while the settings add
    // the graphical signature.
    setSetting("GuiAddGraphSign", 0);
  }
  mapExtension(c.pattern, c.format, c.packaging);
  const QString input = makeInput(c);
  ASSERT_FALSE(HasFailure());
  const std::string original = suitetest::readFile<std::string>(input.toStdString());
  const QStringList before = QDir(QString::fromStdString(work.path())).entryList(QDir::Files);

  const signertest::ChildRun run = runSigner({input}, "mainRoad");
  ASSERT_EQ(0, run.exitCode) << run.lines.join('\n').toStdString() << "\n" << run.output.toStdString();
  EXPECT_EQ(QStringList(), run.values(QStringLiteral("box")));
  ASSERT_EQ(QStringLiteral("1"), run.value(QStringLiteral("ended"))) << run.output.toStdString();
  EXPECT_EQ(QStringLiteral("1"), run.value(QStringLiteral("pinDialogs")));
  EXPECT_EQ(QStringList{QStringLiteral("0")}, run.values(QStringLiteral("exit")));
  // Opened, PIN, results at least.
  EXPECT_LE(3, pictures());

  // Both formats keep the document's name: the signed document replaces it.
  EXPECT_EQ(QStringList(), newFiles(before)) << run.lines.join('\n').toStdString();
  // The result row names the output on its second line.
  EXPECT_EQ(QStringList{QStringLiteral("Podpis został zapisany w pliku: ")}, run.values(QStringLiteral("result")));
  EXPECT_TRUE(run.lines.contains(input)) << run.lines.join('\n').toStdString();
  const std::string output = suitetest::readFile<std::string>(input.toStdString());
  EXPECT_NE(original, output) << "the document was not signed";
  EXPECT_EQ(std::string(), peerCheck(c, input.toStdString()));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SignerE2EFormat,
    ::testing::Values(
        FormatCase{"EnvelopedXades", "umowa.xml", "*.XML", SGN_FORMAT_XADES, SGN_TYPE_ENVELOPED, "xmlsec1", "xmlsec1"},
        FormatCase{"InvisiblePades", "umowa.pdf", "*.PDF", SGN_FORMAT_PADES, SGN_TYPE_ENVELOPING, "pdfsig",
                   "poppler-utils"}),
    [](const ::testing::TestParamInfo<FormatCase>& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------- form T

// The signing profile of the store in the home gets the time-stamp server
// `url`, as the user's profile store keeps it (usage DAT).
void addTimeStampServer(const std::string& home, const std::string& profile, const std::string& url)
{
  const std::string storePath = home + "/.davuzudezprofiles.conf";
  MrvProfile* p = mrvReadProfile(PROFILE_MEDIA_PATH, storePath.c_str(), profile.c_str());
  ASSERT_NE(nullptr, p) << storePath;
  EXPECT_EQ(0, mrvAddServer(p, SU_DAT, nullptr, "e2e-tsa", url.c_str(), "", ""));
  const int rc = mrvWriteProfile(p, PROFILE_MEDIA_PATH, storePath.c_str());
  mrvDeleteObject(p);
  ASSERT_EQ(0, rc);
}

// The user trusts the root `caPem` in the key file's configuration record
// and installs the CRL `crlDer` into the profile's database, through a
// context of the profile as the program's certificate windows do.
void trustRootAndCrl(const std::string& home, const std::string& profile, const std::string& caDer,
                     const std::string& crlDer)
{
  const std::string storePath = home + "/.davuzudezprofiles.conf";
  MrvProfile* p = mrvReadProfile(PROFILE_MEDIA_PATH, storePath.c_str(), profile.c_str());
  ASSERT_NE(nullptr, p) << storePath;
  MRVctx* ctx = nullptr;
  const int initRc = mrvInitEx(&ctx, p);
  ASSERT_NE(nullptr, ctx) << initRc;
  std::unique_ptr<MRVctx, int (*)(MRVctx*) noexcept> own(ctx, &mrvDeinit);
  ASSERT_EQ(0, mrvStorePIN(ctx, 1, signertest::kKeyFilePass));
  int rc = mrvAuthenticateEx(ctx, 0);
  if (rc == 158) {
    // The profile's database does not exist before the program's first run.
    ASSERT_EQ(1, ctx->dbManager.createDb());
    ASSERT_EQ(0, mrvStorePIN(ctx, 1, signertest::kKeyFilePass));
    rc = mrvAuthenticateEx(ctx, 0);
  }
  ASSERT_EQ(0, rc) << mrvReportText(ctx);
  SignedCertificate root;
  ASSERT_GT(root.readFromBuff(caDer.data(), static_cast<long>(caDer.size()), 0), 0);
  ASSERT_EQ(0, mrvInstallRootAPI(ctx, &root, KM_LOCATION_CONFIG, 0)) << mrvReportText(ctx);
  ASSERT_EQ(0, mrvInstallMemCrlAPI(ctx, crlDer.data(), static_cast<int>(crlDer.size()), 1)) << mrvReportText(ctx);
}

// A detached CAdES signature of form T made with the key file and the
// loopback time-stamp authority the profile names: the signature verifies
// over the content, and its signature time-stamp token verifies with
// openssl ts over the signature value, against the authority's CA.
TEST_F(SignerE2E, FormTCarriesATokenOpensslVerifies)
{
  SUITE_NEED_PROGRAM("python3", "python3");
  SUITE_NEED(std::system("/usr/bin/python3 -c 'import asn1crypto' >/dev/null 2>&1") == 0,
             "no python3 module asn1crypto", "python3-asn1crypto");
  const formstest::Pki& pki = formstest::Pki::get();
  ASSERT_TRUE(pki.ok);
  nettest::HttpDouble tsa(pki.dir.path());
  ASSERT_NE(0, tsa.port());
  ASSERT_NO_FATAL_FAILURE(addTimeStampServer(home.path(), "E2E_KEY_FILE", tsa.url("/tsa-signed")));
  ASSERT_NO_FATAL_FAILURE(trustRootAndCrl(home.path(), "E2E_KEY_FILE", pki.caDer, pki.crlDer));
  setSetting("Timestamp", 5);
  mapExtension("*.TXT", SGN_FORMAT_CADES_CMS, SGN_TYPE_DETACHED);
  const QString input = file("umowa.txt", "Umowa z oznaczeniem czasu\n");
  const QStringList before = QDir(QString::fromStdString(work.path())).entryList(QDir::Files);

  const signertest::ChildRun run = runSigner({input}, "mainRoad");
  ASSERT_EQ(0, run.exitCode) << run.lines.join('\n').toStdString() << "\n" << run.output.toStdString();
  EXPECT_EQ(QStringList(), run.values(QStringLiteral("box")));
  ASSERT_EQ(QStringLiteral("1"), run.value(QStringLiteral("ended"))) << run.output.toStdString();
  EXPECT_EQ(QStringList{QStringLiteral("0")}, run.values(QStringLiteral("exit")));
  EXPECT_EQ(1, tsa.count("/tsa-signed")) << "the authority was not asked once";

  const QStringList added = newFiles(before);
  ASSERT_EQ(1, added.size()) << added.join(',').toStdString() << "\n" << run.lines.join('\n').toStdString();
  const std::string sig = added.front().toStdString();
  std::string out;
  ASSERT_TRUE(suitetest::run(work,
                             "openssl cms -verify -binary -inform DER -in '" + sig + "' -content umowa.txt -CAfile " +
                                 material.file("ca.crt") + " -purpose any -out /dev/null",
                             out))
      << out;
  // The request reached the authority signed with the user's key (the
  // suite's default for time-stamp requests).
  suitetest::writeFile(work.file("request.hex"), tsa.fetch("/body?p=/tsa-signed"));
  EXPECT_TRUE(suitetest::run(work,
                             "/usr/bin/python3 -c \"open('request.der','wb')"
                             ".write(bytes.fromhex(open('request.hex').read()))\" && "
                             "openssl cms -verify -binary -inform DER -in request.der -CAfile " +
                                 material.file("ca.crt") +
                                 " -purpose any -out request.tsq && openssl ts -query -in request.tsq -text",
                             out))
      << out;
  // The tokens of the first signer's unsigned attribute signatureTimeStampToken.
  ASSERT_TRUE(suitetest::run(work,
                             "/usr/bin/python3 -c \"\n"
                             "from asn1crypto import cms\n"
                             "ci = cms.ContentInfo.load(open('" + sig + "','rb').read())\n"
                             "si = ci['content']['signer_infos'][0]\n"
                             "open('value.bin','wb').write(si['signature'].native)\n"
                             "n = 0\n"
                             "for a in (si['unsigned_attrs'] if si['unsigned_attrs'].native else []):\n"
                             "  if a['type'].dotted == '1.2.840.113549.1.9.16.2.14':\n"
                             "    for v in a['values']:\n"
                             "      n += 1\n"
                             "      open('token%d.der' % n,'wb').write(v.dump())\n"
                             "print(n)\n\"",
                             out))
      << out;
  ASSERT_EQ(1, std::atoi(out.c_str())) << "signature time-stamp tokens: " << out;
  EXPECT_TRUE(suitetest::run(work,
                             "openssl ts -verify -token_in -in token1.der -data value.bin -CAfile " +
                                 pki.dir.file("ca.pem") + " -untrusted " + pki.dir.file("tsa.pem"),
                             out))
      << out;
  // The token is over this signature's value: another value fails.
  suitetest::writeFile(work.file("other.bin"), std::string("another signature value"));
  EXPECT_FALSE(suitetest::run(work,
                              "openssl ts -verify -token_in -in token1.der -data other.bin -CAfile " +
                                  pki.dir.file("ca.pem") + " -untrusted " + pki.dir.file("tsa.pem"),
                              out))
      << out;
}


// ---------------------------------------------------------------- XML signature mode

// The XML signature dialog as the main window opens it (after a start
// without files, which opens the main window): the document of
// E2E_XML_DOCUMENT listed, given the place of its signature and the
// attachment E2E_XML_ATTACHMENT, then signed.
const ScriptRegistration kXmlMode{"xmlSignatureMode", [](Session& s) {
  ChildProgram::report(QStringLiteral("shown"), QString::number(s.program.app->showGui()));
  s.program.app->startXmlSignatureDialog();
  MorvelanAbstractActionDialog* d = nullptr;
  guitest::spinUntil([&] { return (d = openActionDialog()) != nullptr; }, 10000);
  ASSERT_NE(nullptr, d);
  ChildProgram::report(QStringLiteral("dialog"), QString::fromLatin1(d->metaObject()->className()));
  QtGuiSelectedFilesTreeWidget* tree = fileTree(d);
  tree->filesAdded({QString::fromLocal8Bit(std::getenv("E2E_XML_DOCUMENT"))});
  ASSERT_EQ(1, tree->topLevelItemCount());
  QTreeWidgetItem* row = tree->topLevelItem(0);
  tree->setCurrentItem(row);
  row->setSelected(true);
  tree->attachmentsAdded({QString::fromLocal8Bit(std::getenv("E2E_XML_ATTACHMENT"))});
  // The tree offers the document types next to the document.
  auto* place = qobject_cast<XmlDocumentTypeComboBox*>(tree->itemWidget(row, 1));
  ASSERT_NE(nullptr, place);
  ChildProgram::report(QStringLiteral("place"), place->currentText());
  ChildProgram::report(QStringLiteral("attachments"), QString::number(row->childCount()));
  s.shots.shoot(d, QStringLiteral("document-and-attachment"));
  s.runToResults(d);
  ChildProgram::report(QStringLiteral("pinDialogs"), QString::number(s.pinDialogs));
  s.closeAndEnd(d);
}};

// An enveloped XAdES signature over a document and its attachment: xmlsec1
// verifies it with the attachment beside it, the signature references the
// attachment by name, and a changed attachment fails the check.
TEST_F(SignerE2E, XmlSignatureModeSignsTheDocumentWithItsAttachment)
{
  SUITE_NEED_PROGRAM("xmlsec1", "xmlsec1");
  const QString document =
      file("umowa.xml", "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<umowa><kwota>1200.00</kwota></umowa>\n");
  const QString attachment = file("aneks.txt", "Aneks nr 1\n");
  const QStringList before = QDir(QString::fromStdString(work.path())).entryList(QDir::Files);
  const signertest::ChildRun run = signertest::runChildHalf(
      "SignerE2EChild.DISABLED_Run", {}, work.file("child.report"),
      {{QStringLiteral("SIGNER_E2E_SCRIPT"), QStringLiteral("xmlSignatureMode")},
       {QStringLiteral("SIGNER_CHILD_SHOTS"), shots->dir()},
       {QStringLiteral("E2E_XML_DOCUMENT"), document},
       {QStringLiteral("E2E_XML_ATTACHMENT"), attachment}});
  ASSERT_EQ(0, run.exitCode) << run.lines.join('\n').toStdString() << "\n" << run.output.toStdString();
  EXPECT_EQ(QStringList(), run.values(QStringLiteral("unexpected")));
  EXPECT_EQ(QStringList(), run.values(QStringLiteral("box")));
  EXPECT_EQ(QStringLiteral("DialogSign"), run.value(QStringLiteral("dialog")));
  EXPECT_EQ(QStringLiteral("Na końcu dokumentu xml"), run.value(QStringLiteral("place")));
  EXPECT_EQ(QStringLiteral("1"), run.value(QStringLiteral("attachments")));
  ASSERT_EQ(QStringLiteral("1"), run.value(QStringLiteral("ended"))) << run.lines.join('\n').toStdString();
  EXPECT_EQ(QStringLiteral("1"), run.value(QStringLiteral("pinDialogs")));
  EXPECT_EQ(QStringList{QStringLiteral("0")}, run.values(QStringLiteral("exit")));
  // The listed document with its attachment, the PIN, the results.
  EXPECT_EQ(3, pictures());
  EXPECT_EQ(QStringList(), newFiles(before));

  const std::string signedXml = suitetest::readFile<std::string>(document.toStdString());
  EXPECT_NE(std::string::npos, signedXml.find("URI=\"aneks.txt\"")) << signedXml;
  std::string out;
  const std::string verify = "xmlsec1 --verify --trusted-pem " + material.file("ca.crt") + kSignedPropertiesId +
                             "--url-map:aneks.txt aneks.txt umowa.xml";
  EXPECT_TRUE(suitetest::run(work, verify, out)) << out;
  suitetest::writeFile(work.file("aneks.txt"), std::string("Aneks nr 2\n"));
  EXPECT_FALSE(suitetest::run(work, verify, out)) << "a changed attachment verified:\n" << out;
}

// ---------------------------------------------------------------- per-file options

// The first listed file gets its own options: "&Opcje..." opens the real
// options dialog, where attached CAdES is chosen (the CMS format without
// "detached") and accepted; then both files are signed.
const ScriptRegistration kPerFileOptions{"perFileOptions", [](Session& s) {
  MorvelanAbstractActionDialog* d = s.start();
  ASSERT_NE(nullptr, d);
  QtGuiSelectedFilesTreeWidget* tree = fileTree(d);
  ASSERT_EQ(2, tree->topLevelItemCount());
  tree->setCurrentItem(tree->topLevelItem(0));
  ChildProgram::report(QStringLiteral("chosen"), tree->topLevelItem(0)->text(0));
  // The options dialog is answered here, everything else by the session.
  s.answerer.reset(new guitest::ModalAnswerer([&s](QWidget* w) {
    auto* options = qobject_cast<SettingsSignatureDialog*>(w);
    if (options == nullptr) {
      s.answer(w);
      return;
    }
    auto* cms = options->findChild<QRadioButton*>(QStringLiteral("cmsRadioButton"));
    auto* detached = options->findChild<QCheckBox*>(QStringLiteral("cmsDetachedCheckBox"));
    if (cms == nullptr || detached == nullptr) {
      ChildProgram::report(QStringLiteral("unexpected"), QStringLiteral("options without the CMS choice"));
      options->reject();
      return;
    }
    cms->click();
    if (detached->isChecked())
      detached->click();
    ChildProgram::report(QStringLiteral("options"), QStringLiteral("cms=%1 detached=%2")
                                                        .arg(cms->isChecked())
                                                        .arg(detached->isChecked()));
    s.shots.shoot(options, QStringLiteral("options"));
    auto* box = options->findChild<QDialogButtonBox*>(QStringLiteral("buttonBox"));
    if (box != nullptr && box->button(QDialogButtonBox::Ok) != nullptr)
      box->button(QDialogButtonBox::Ok)->click();
    else
      options->accept();
  }));
  QPushButton* optionsButton = d->findChild<QtGuiSignDialogButtonBox*>("buttonBox")->optionsButton;
  ChildProgram::report(QStringLiteral("optionsButton"), optionsButton->text());
  optionsButton->click();
  for (int i = 0; i < tree->topLevelItemCount(); ++i)
    ChildProgram::report(QStringLiteral("format"), tree->topLevelItem(i)->text(1));
  s.shots.shoot(d, QStringLiteral("formats"));
  s.runToResults(d);
  s.closeAndEnd(d);
}};

// Two text files mapped to detached CAdES; the first made attached through
// its own options: openssl gives its content back from the signature alone,
// while the second still needs its document.
TEST_F(SignerE2E, PerFileOptionsMakeOneFileAttachedCades)
{
  mapExtension("*.TXT", SGN_FORMAT_CADES_CMS, SGN_TYPE_DETACHED);
  const QString first = file("umowa.txt", "Umowa o dzieło\n");
  const QString second = file("aneks.txt", "Aneks nr 1\n");
  const QStringList before = QDir(QString::fromStdString(work.path())).entryList(QDir::Files);
  const signertest::ChildRun run = runSigner({first, second}, "perFileOptions");
  ASSERT_EQ(0, run.exitCode) << run.lines.join('\n').toStdString() << "\n" << run.output.toStdString();
  EXPECT_EQ(QStringList(), run.values(QStringLiteral("box")));
  EXPECT_EQ(first, run.value(QStringLiteral("chosen")));
  EXPECT_EQ(QStringLiteral("&Opcje..."), run.value(QStringLiteral("optionsButton")));
  EXPECT_EQ(QStringLiteral("cms=1 detached=0"), run.value(QStringLiteral("options")));
  ASSERT_EQ(QStringLiteral("1"), run.value(QStringLiteral("ended"))) << run.lines.join('\n').toStdString();
  EXPECT_EQ(QStringList{QStringLiteral("0")}, run.values(QStringLiteral("exit")));
  // Opened, options, formats, PIN, results.
  EXPECT_EQ(5, pictures());

  const QStringList added = newFiles(before);
  ASSERT_EQ(2, added.size()) << added.join(',').toStdString() << "\n" << run.lines.join('\n').toStdString();
  std::string firstSig, secondSig;
  for (const QString& a : added)
    (a.startsWith(QStringLiteral("umowa.txt")) ? firstSig : secondSig) = a.toStdString();
  ASSERT_FALSE(firstSig.empty()) << added.join(',').toStdString();
  ASSERT_FALSE(secondSig.empty()) << added.join(',').toStdString();
  const std::string ca = material.file("ca.crt");
  std::string out;
  // The attached one: its content out of the signature, equal to the file.
  ASSERT_TRUE(suitetest::run(work,
                             "openssl cms -verify -binary -inform DER -in '" + firstSig + "' -CAfile " + ca +
                                 " -purpose any -out first.out",
                             out))
      << out;
  EXPECT_EQ(suitetest::readFile<std::string>(first.toStdString()),
            suitetest::readFile<std::string>(work.file("first.out")));
  // The detached one: no content inside, verified over its document.
  EXPECT_FALSE(suitetest::run(work,
                              "openssl cms -verify -binary -inform DER -in '" + secondSig + "' -CAfile " + ca +
                                  " -purpose any -out /dev/null",
                              out))
      << "the second signature holds its content:\n" << out;
  EXPECT_TRUE(suitetest::run(work,
                             "openssl cms -verify -binary -inform DER -in '" + secondSig + "' -content aneks.txt "
                             "-CAfile " + ca + " -purpose any -out /dev/null",
                             out))
      << out;
}

// ---------------------------------------------------------------- seal

// The seal dialog as the main window opens it (after a start without
// files, which opens the main window): the file of E2E_SEAL_FILE listed and
// sealed.
const ScriptRegistration kSeal{"seal", [](Session& s) {
  ChildProgram::report(QStringLiteral("shown"), QString::number(s.program.app->showGui()));
  s.program.app->startSignatureDialog(true);
  MorvelanAbstractActionDialog* d = nullptr;
  guitest::spinUntil([&] { return (d = openActionDialog()) != nullptr; }, 10000);
  ASSERT_NE(nullptr, d);
  ChildProgram::report(QStringLiteral("dialog"), QString::fromLatin1(d->metaObject()->className()));
  ChildProgram::report(QStringLiteral("title"), d->windowTitle());
  fileTree(d)->filesAdded({QString::fromLocal8Bit(std::getenv("E2E_SEAL_FILE"))});
  s.shots.shoot(d, QStringLiteral("opened"));
  s.runToResults(d);
  ChildProgram::report(QStringLiteral("pinDialogs"), QString::number(s.pinDialogs));
  s.closeAndEnd(d);
}};

// A text file mapped to attached CAdES for seals, sealed by the e-seal REST
// double the profile names: the service receives the document and the
// profile's seal and user, and its answer (an attached CMS signature over
// the document by a key of the service's CA) is the output, which openssl
// verifies against that CA with the document as its content.
TEST_F(SignerE2E, SealThroughTheRestService)
{
  SUITE_NEED_PROGRAM("python3", "python3");
  resttest::RestDouble service;
  ASSERT_GT(service.port(), 0);
  const QString input = file("umowa.txt", "Umowa opieczętowana\n");
  // The service's CA and its seal key, and the answer made with them.
  std::string out;
  ASSERT_TRUE(suitetest::run(material,
                             "openssl req -x509 -newkey rsa:2048 -nodes -keyout seal-ca.key "
                             "-subj '/CN=Seal Service CA' -days 30 -addext basicConstraints=critical,CA:TRUE "
                             "-out seal-ca.crt && "
                             "openssl req -new -newkey rsa:2048 -nodes -keyout seal.key -subj '/CN=Pieczęć firmy' "
                             "-out seal.csr && openssl x509 -req -in seal.csr -CA seal-ca.crt -CAkey seal-ca.key "
                             "-CAcreateserial -days 30 -extfile user.cnf -out seal.pem && "
                             "openssl cms -sign -binary -nodetach -md sha256 -in '" + input.toStdString() +
                                 "' -signer seal.pem -inkey seal.key -outform DER -out seal-answer.der",
                             out))
      << out;
  service.scenario("e2e", "{\"sign\": {\"body_hex\": \"" +
                              srvtest::hex(suitetest::readFile<std::string>(material.file("seal-answer.der"))) +
                              "\"}}");
  {
    const std::string storePath = home.path() + "/.davuzudezprofiles.conf";
    MrvProfile* p = mrvReadProfile(PROFILE_MEDIA_PATH, storePath.c_str(), "E2E_KEY_FILE");
    ASSERT_NE(nullptr, p);
    EXPECT_EQ(0, mrvSetVardoConfiguration(p, service.base("e2e").c_str(), "seal-7", "sealer"));
    const int rc = mrvWriteProfile(p, PROFILE_MEDIA_PATH, storePath.c_str());
    mrvDeleteObject(p);
    ASSERT_EQ(0, rc);
  }
  {
    // Seals of text files: attached CAdES.
    const std::string path =
        ConfManager::getSignerCfgFileName(PROFILE_MEDIA_USER, QString()).toLocal8Bit().toStdString();
    UniversalConfMgr settings;
    settings.loadFromFile(path.c_str());
    settings.setData("\\VardoExtensionsMapping\\*.TXT\\SgnFormat", static_cast<long>(SGN_FORMAT_CADES_CMS));
    settings.setData("\\VardoExtensionsMapping\\*.TXT\\SignatureDetached", static_cast<long>(SGN_TYPE_ENVELOPING));
    settings.setData("\\Settings\\SealTimestamp", 4L);
    settings.seveToFile(path.c_str());
  }
  const QStringList before = QDir(QString::fromStdString(work.path())).entryList(QDir::Files);
  const signertest::ChildRun run = signertest::runChildHalf(
      "SignerE2EChild.DISABLED_Run", {}, work.file("child.report"),
      {{QStringLiteral("SIGNER_E2E_SCRIPT"), QStringLiteral("seal")},
       {QStringLiteral("SIGNER_CHILD_SHOTS"), shots->dir()},
       {QStringLiteral("E2E_SEAL_FILE"), input}});
  ASSERT_EQ(0, run.exitCode) << run.lines.join('\n').toStdString() << "\n" << run.output.toStdString();
  EXPECT_EQ(QStringList(), run.values(QStringLiteral("unexpected")));
  EXPECT_EQ(QStringList(), run.values(QStringLiteral("box")));
  EXPECT_EQ(QStringLiteral("DialogSign"), run.value(QStringLiteral("dialog")));
  ASSERT_EQ(QStringLiteral("1"), run.value(QStringLiteral("ended"))) << run.lines.join('\n').toStdString();
  EXPECT_EQ(QStringList{QStringLiteral("0")}, run.values(QStringLiteral("exit")));
  EXPECT_EQ(1, service.count("e2e", "sign"));
  // What the service received: the document, the profile's seal and user
  // with the password typed into the PIN dialog, the mapping's format.
  const std::map<std::string, std::string> seen = service.seen("e2e", "sign");
  const std::map<std::string, std::string> expected = {
      {"file.name", "\"umowa.txt\""},
      {"file.hex", "\"" + srvtest::hex(suitetest::readFile<std::string>(input.toStdString())) + "\""},
      {"auth", std::string("[\"sealer\", \"") + signertest::kKeyFilePass + "\"]"},
      {"request.json.certificateAlias", "\"seal-7\""},
      {"request.json.signatureFormat", "\"CAdES\""},
      {"request.json.signatureType", "\"ENVELOPING\""},
      {"request.json.signatureForm", "\"BES\""}};
  for (const auto& e : expected) {
    const auto it = seen.find(e.first);
    EXPECT_EQ(e.second, it == seen.end() ? std::string("absent") : it->second) << e.first;
  }

  const QStringList added = newFiles(before);
  ASSERT_EQ(1, added.size()) << added.join(',').toStdString() << "\n" << run.lines.join('\n').toStdString();
  EXPECT_TRUE(suitetest::run(work,
                             "openssl cms -verify -binary -inform DER -in '" + added.front().toStdString() +
                                 "' -CAfile " + material.file("seal-ca.crt") + " -purpose any -out sealed.out",
                             out))
      << out;
  EXPECT_EQ(suitetest::readFile<std::string>(input.toStdString()),
            suitetest::readFile<std::string>(work.file("sealed.out")));
}

}  // namespace
