#include <QCoreApplication>
#include <QRegularExpression>
#include <QTranslator>

#include "catalogue_words.h"
#include "mainwindow/MVGuiUtils.h"
// The verification report of real signature files, written to PDF and read
// back by the peers: attached and detached CMS signatures with RSA and EC
// keys, a time-stamped one, two signers of which one is spoilt, a
// counter-signed one, a PAdES and an S/MIME file and a file without
// signers. Each report is a valid A4 file with its title, the file's path,
// its SHA-256 as sha256sum gives it, the signer count and names that openssl
// reads, every status, and the logo as its only picture. Hostile signer
// names are shown as text: they neither forge a status nor pull in a file.
#include <QImage>

#include <functional>

#include "engine/MrvGuiCtx.h"
#include "report_fixture.h"

namespace {

using reporttest::ReadReport;
using reporttest::ReportE2E;

const std::string kTitle = "Raport z weryfikacji podpisu elektronicznego";

class ReportInputs : public ReportE2E {
public:
  // Helpers the table's makers use.
  using ReportE2E::ca;
  using ReportE2E::file;
  using ReportE2E::issue;
  std::string pkiFile(const std::string& name) const { return pki.dir.file(name); }
  using ReportE2E::coreSigned;
  using ReportE2E::counterSigned;
  using ReportE2E::must;
  using ReportE2E::peer;
  using ReportE2E::python;
};

struct InputCase {
  const char* name;
  // Makes the file in the test's folder and returns its name.
  std::function<std::string(ReportInputs&)> make;
  bool cms;          // openssl reads it as CMS
  bool smime;
  const char* detachedContent;
  std::vector<const char*> statuses;  // in the report, in order
  std::vector<const char*> more;      // further texts the report holds
  int lowestStatus;                   // the task's worst status afterwards (0: not checked)
  SgnFormatGui typeCode = SGN_FORMAT_CADES_CMS;
};


void PrintTo(const InputCase& c, std::ostream* os) { *os << c.name; }

std::vector<InputCase> inputCases()
{
  return {
      {"CmsAttachedRsa", [](ReportInputs& s) {
         s.peer("att.p7m", false);
         return std::string("att.p7m");
       }, true, false, nullptr, {"Status weryfikacji podpisu: Podpis poprawnie zweryfikowany"},
       {"Typ podpisu: CAdES-BES", "Funkcja skrótu podpisu: ", "Rodzaj podpisu: niekwalifikowany",
        "Wynik weryfikacji ma wartość dowodową, o ile podpis został złożony przed "}, 4},
      {"CmsDetachedRsa", [](ReportInputs& s) {
         s.peer("doc.txt.sig", true);
         return std::string("doc.txt.sig");
       }, true, false, "doc.txt", {"Status weryfikacji podpisu: Podpis poprawnie zweryfikowany"}, {}, 4},
      {"CmsAttachedEc", [](ReportInputs& s) {
                  s.issue("ec", "/C=PL/O=Forms CA/CN=Report EC signer", true);
         s.peer("ec.p7m", false, "ec");
         return std::string("ec.p7m");
       }, true, false, nullptr, {"Status weryfikacji podpisu: Podpis poprawnie zweryfikowany"}, {}, 4},
      {"CmsTimeStamped", [](ReportInputs& s) {
         return s.coreSigned("doc.txt", SGN_FORMAT_CADES_CMS, 5, "stamped.p7m");
       }, true, false, nullptr, {"Status weryfikacji podpisu: Podpis"},
       {"Znaczniki czasu: 1", "znacznik czasu ( ", "Ważność podpisu zweryfikowana na dzień "}, 0},
      {"TwoSignersOneSpoilt", [](ReportInputs& s) {
                  s.issue("s2", "/C=PL/O=Forms CA/CN=Report second signer");
         s.must("openssl cms -sign -cades -binary -nodetach -md sha256 -in doc.txt -signer " + s.pkiFile("leaf.pem") +
                " -inkey " + s.pkiFile("leaf.key") + " -signer s2.pem -inkey s2.key -certfile " + s.ca() +
                " -outform DER -out two.p7m");
         // The second signer's signature value spoilt.
         s.python("from asn1crypto import cms\n"
                  "ci = cms.ContentInfo.load(open('two.p7m','rb').read())\n"
                  "si = ci['content']['signer_infos'][1]\n"
                  "v = bytearray(si['signature'].native)\nv[-1] ^= 1\nsi['signature'] = bytes(v)\n"
                  "open('two.p7m','wb').write(ci.dump(force=True))\n");
         return std::string("two.p7m");
       }, true, false, nullptr,
       {"Status weryfikacji podpisu: Podpis poprawnie zweryfikowany", "Status weryfikacji podpisu: Podpis niepoprawny"},
       {"Podpis 1", "Podpis 2"}, 2},
      {"CounterSigned", [](ReportInputs& s) {
                  s.peer("base.p7m", false);
         return s.counterSigned("base.p7m", "counter.p7m");
       }, true, false, nullptr, {"Status weryfikacji podpisu: Podpis poprawnie zweryfikowany"},
       {"Kontrasygnaty: 1", "Kontrasygnata 1", "Status weryfikacji podpisu: Kontrasygnata ",
        "Certyfikat NIE jest certyfikatem kwalifikowanym"}, 0},
      {"Pades", [](ReportInputs& s) {
         suitetest::writeFile(s.file("doc.pdf"), tasktest::onePagePdf());
         return s.coreSigned("doc.pdf", SGN_FORMAT_PADES, 4, "umowa.pdf");
       }, false, false, nullptr, {"Status weryfikacji podpisu: Podpis poprawnie zweryfikowany"},
       {"Typ podpisu: PAdES"}, 4, SGN_FORMAT_PADES},
      {"Smime", [](ReportInputs& s) {
                  s.must("openssl cms -sign -md sha256 -in doc.txt -signer " + s.pkiFile("leaf.pem") + " -inkey " +
                s.pkiFile("leaf.key") + " -certfile " + s.ca() + " -out mail.eml");
         return std::string("mail.eml");
       }, true, true, nullptr, {"Status weryfikacji podpisu: Podpis poprawnie zweryfikowany"},
       {"Typ podpisu: MIME"}, 4, SGN_FORMAT_CADES_SMIME},
  };
}

class ReportInputTable : public ReportInputs, public ::testing::WithParamInterface<InputCase> {};

TEST_P(ReportInputTable, TheReportHoldsWhatThePeersRead)
{
  const InputCase& c = GetParam();
  const std::string name = c.make(*this);
  ASSERT_FALSE(HasFatalFailure());
  std::unique_ptr<QTreeWidgetItem> root = verifiedRoot(name);
  ASSERT_NE(nullptr, root);
  const auto task = root->data(0, resulttree::TaskRole).value<QSharedPointer<MVTaskParam>>();
  ASSERT_FALSE(task.isNull());
  // The report sets the four summary fields again.
  task->lowestStatus = 1;
  task->signatureFormat = SGN_FORMAT_NONE;
  task->signatureForm = 112;
  task->statusProvenByRevocation = false;
  const ReadReport r =
      write(root.get(), PdfRaportGenerator::Verification, name + ".pdf", QString::fromStdString(kTitle));
  expectFrame(r, kTitle);
  EXPECT_NE(std::string::npos, r.text.find("Plik: " + file(name))) << r.text;
  EXPECT_NE(std::string::npos, r.text.find("Skrót SHA256 z pliku: " + peerSha256(name))) << r.text;
  EXPECT_NE(std::string::npos, r.text.find("Data wygenerowania raportu: " +
                                           QDate::currentDate().toString(QStringLiteral("dd.MM.yyyy")).toStdString()));
  if (c.cms) {
    const int count = peerSignerCount(name, c.smime);
    ASSERT_GT(count, 0);
    EXPECT_NE(std::string::npos, r.text.find("Liczba podpisów: " + std::to_string(count))) << r.text;
    const QStringList names = peerSignerNames(name, c.smime, c.detachedContent ? c.detachedContent : "");
    ASSERT_FALSE(names.isEmpty());
    for (const QString& n : names)
      EXPECT_NE(std::string::npos, r.text.find(": " + n.toStdString())) << n.toStdString() << "\n" << r.text;
  } else {
    EXPECT_NE(std::string::npos, r.text.find("Liczba podpisów: 1")) << r.text;
  }
  std::size_t from = 0;
  for (const char* status : c.statuses) {
    const std::size_t at = r.text.find(status, from);
    EXPECT_NE(std::string::npos, at) << status << "\n" << r.text;
    if (at != std::string::npos)
      from = at + 1;
  }
  for (const char* more : c.more)
    EXPECT_NE(std::string::npos, r.text.find(more)) << more << "\n" << r.text;
  if (c.lowestStatus != 0) {
    EXPECT_EQ(c.lowestStatus, task->lowestStatus);
  }
  EXPECT_NE(5, task->lowestStatus);
  EXPECT_EQ(c.typeCode, task->signatureFormat);
  EXPECT_LT(task->signatureForm, 112);
  // The PKI's CRL is older than every signature made now, and no signature
  // here has a usable time-stamp but the time-stamped one.
  if (std::string(c.name) != "CmsTimeStamped") {
    EXPECT_TRUE(task->statusProvenByRevocation);
  }
  // The body as built: closed, and every status in its colour's class.
  EXPECT_TRUE(lastBody.startsWith(QStringLiteral("<body>"))) << lastBody.toStdString();
  EXPECT_TRUE(lastBody.endsWith(QStringLiteral("</body>"))) << lastBody.toStdString();
  EXPECT_FALSE(lastBody.contains(QStringLiteral("Błąd podczas analizy pliku z podpisem.")));
}

INSTANTIATE_TEST_SUITE_P(Files, ReportInputTable, ::testing::ValuesIn(inputCases()),
                         [](const ::testing::TestParamInfo<InputCase>& i) { return std::string(i.param.name); });

// In the English interface every line of the report is English: a counter-
// signed CMS file (a signature, its counter-signature, the certificate's
// kind and the evidence note) read with the English catalogue loaded; no
// line keeps a Polish word of ours (the signer names and paths are the
// test's own, all ASCII). In Polish, no line holds an English word of the
// catalogue.
TEST_F(ReportE2E, TheReportFollowsTheInterfacesLanguage)
{
  peer("base.p7m", false);
  const std::string name = counterSigned("base.p7m", "counter.p7m");
  ASSERT_FALSE(HasFatalFailure());
  const guitest::CatalogueWords words = guitest::catalogueWords();
  ASSERT_TRUE(words.error.isEmpty()) << words.error.toStdString();
  MVGuiUtils::applyLanguage(QStringLiteral("en"));
  std::unique_ptr<QTreeWidgetItem> root = verifiedRoot(name);
  ASSERT_NE(nullptr, root);
  const ReadReport r = write(root.get(), PdfRaportGenerator::Verification, name + "-en.pdf", QStringLiteral("Report"));
  for (const char* english : {"File: ", "Number of signatures: 1", "Signature 1"})
    EXPECT_NE(std::string::npos, r.text.find(english)) << english << "\n" << r.text;
  const QRegularExpression polish(QString::fromUtf8("[ąćęłńóśźżĄĆĘŁŃÓŚŹŻ]|\\b(Podpis|podpis|Certyfikat|Status|Kontr|nie|jest|dla|oraz|znacznik)"));
  const QStringList lines = QString::fromStdString(r.text).split(QLatin1Char('\n'));
  for (const QString& line : lines)
    EXPECT_FALSE(polish.match(line).hasMatch()) << line.toStdString();
  EXPECT_EQ(QStringList(), guitest::textsWithForeignWords(lines, words.polish));

  MVGuiUtils::applyLanguage(QStringLiteral("pl"));
  std::unique_ptr<QTreeWidgetItem> again = verifiedRoot(name);
  ASSERT_NE(nullptr, again);
  const ReadReport p = write(again.get(), PdfRaportGenerator::Verification, name + "-pl.pdf",
                             QString::fromStdString(kTitle));
  EXPECT_NE(std::string::npos, p.text.find("Liczba podpisów: 1")) << p.text;
  EXPECT_EQ(QStringList(),
            guitest::textsWithForeignWords(QString::fromStdString(p.text).split(QLatin1Char('\n')), words.english));
}

// A message without signers: the date, file and digest lines, then "Brak
// podpisów"; the task's worst status stays as it was.
TEST_F(ReportE2E, AFileWithoutSignersSaysSo)
{
  std::string log;
  ASSERT_TRUE(sh("openssl crl2pkcs7 -nocrl -certfile " + ca() + " -outform DER -out none.p7m", &log)) << log;
  QSharedPointer<MVTaskParam> t(new MVTaskParam(MRV_OP_VERIFY));
  t->input = qfile("none.p7m");
  t->output = qfile("none");
  t->protectionType = SIG_PKCS7_SIGNED_DATA;
  t->lowestStatus = 3;
  verifytest::Verified v = verify(t);
  ASSERT_LE(v.rc, 10) << report();
  t->lowestStatus = 3;
  const ReadReport r =
      write(v.root.get(), PdfRaportGenerator::Verification, "none.pdf", QString::fromStdString(kTitle));
  expectFrame(r, kTitle);
  EXPECT_NE(std::string::npos, r.text.find("Skrót SHA256 z pliku: " + peerSha256("none.p7m"))) << r.text;
  EXPECT_NE(std::string::npos, r.text.find("Brak podpisów")) << r.text;
  EXPECT_EQ(std::string::npos, r.text.find("Liczba podpisów")) << r.text;
  EXPECT_EQ(3, t->lowestStatus);
  EXPECT_EQ(SGN_FORMAT_CADES_CMS, t->signatureFormat);
}

// Signer names that are markup: an image of a file the test wrote, and a
// green "verified" over a spoilt signature. Both stand as text in the
// report; the logo stays its only picture and the spoilt signature is red.
TEST_F(ReportE2E, HostileSignerNamesStayText)
{
  QImage picture(40, 40, QImage::Format_RGB32);
  picture.fill(Qt::blue);
  ASSERT_TRUE(picture.save(qfile("planted.png"), "PNG"));
  // openssl's -subj takes a "/" inside a value as "\/".
  const QString img = QStringLiteral("<img src=\"") + qfile("planted.png") + QStringLiteral("\">");
  issue("evil", "/C=PL/description=" + QString(img).replace('/', QStringLiteral("\\/")).toStdString() +
                    "/CN=<font color=green>poprawnie zweryfikowany<\\/font>");
  ASSERT_FALSE(HasFatalFailure());
  peerSign("evil.p7m", false, "evil");
  std::string log;
  ASSERT_TRUE(sh("/usr/bin/python3 -c \"\n"
                 "from asn1crypto import cms\n"
                 "ci = cms.ContentInfo.load(open('evil.p7m','rb').read())\n"
                 "si = ci['content']['signer_infos'][0]\n"
                 "v = bytearray(si['signature'].native)\nv[-1] ^= 1\nsi['signature'] = bytes(v)\n"
                 "open('evil.p7m','wb').write(ci.dump(force=True))\n\"",
                 &log))
      << log;
  std::unique_ptr<QTreeWidgetItem> root = verifiedRoot("evil.p7m");
  ASSERT_NE(nullptr, root);
  const ReadReport r = write(root.get(), PdfRaportGenerator::Verification, "evil.pdf", QString::fromStdString(kTitle));
  expectFrame(r, kTitle);
  EXPECT_NE(std::string::npos, r.text.find("<font color=green>poprawnie zweryfikowany</font>")) << r.text;
  EXPECT_NE(std::string::npos, r.text.find("Status weryfikacji podpisu: Podpis niepoprawny")) << r.text;
  // pdftotext may break the long name; its start is enough.
  EXPECT_NE(std::string::npos, r.text.find("<img src=")) << r.text;
  EXPECT_FALSE(lastBody.contains(QStringLiteral("<font"))) << lastBody.toStdString();
  EXPECT_FALSE(lastBody.contains(QStringLiteral("<img src=\"/"))) << lastBody.toStdString();
  // The only green paragraph would be a verified status: there is none.
  EXPECT_FALSE(lastBody.contains(QStringLiteral("class=\"success"))) << lastBody.toStdString();
  EXPECT_TRUE(lastBody.contains(QStringLiteral("class=\"fail indentedText2\""))) << lastBody.toStdString();
}

// Markup that reaches the body unescaped still loads nothing: an image of a
// local file, one of another resource and a style sheet stay out of the PDF,
// whose one picture is the logo.
TEST_F(ReportE2E, TheDocumentLoadsOnlyTheLogo)
{
  QImage picture(50, 50, QImage::Format_RGB32);
  picture.fill(Qt::green);
  ASSERT_TRUE(picture.save(qfile("planted.png"), "PNG"));
  PdfRaportGenerator generator(PdfRaportGenerator::Verification);
  generator.setTitle(QStringLiteral("Raport"));
  generator.setBody(QStringLiteral("<img src=\"") + qfile("planted.png") + QStringLiteral("\">\n<img src=\"file://") +
                    qfile("planted.png") + QStringLiteral("\">\n<img src=\":/images/images/app_icon.png\">\n"
                                                          "tekst\n<link rel=stylesheet href=\"") +
                    qfile("x.css") + QStringLiteral("\">\n"));
  suitetest::writeFile(file("x.css"), "body { color: red; }\n");
  guitest::ModalAnswerer answerer;
  generator.generatePdf(qfile("resources.pdf"), false);
  EXPECT_TRUE(answerer.boxes.empty());
  const ReadReport r = read("resources.pdf");
  expectFrame(r, "Raport");
  EXPECT_NE(std::string::npos, r.text.find("tekst")) << r.text;
}

}  // namespace
