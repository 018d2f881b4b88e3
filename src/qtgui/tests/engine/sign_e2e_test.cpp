// Whole signing runs: tasks made as the signing dialog makes them, built by
// the engine and carried out one at a time by the signing worker on the
// global thread pool, the PIN asked through the question protocol; the
// results moved into place and checked by the peers. Key file and SoftHSM;
// a visible PAdES signature whose ink stays inside its rectangle.
#include <sys/stat.h>

#include <QThreadPool>

#include <cstdio>
#include <functional>
#include <iterator>
#include <vector>

#include "actions/MorvelanActionThreads.h"
#include "sign_fixture.h"
#include "task_fixture.h"
#include "task_run.h"

namespace {

using tasktest::TaskRun;

class EngineSignE2E : public signtest::EngineSign {
protected:
  bool runToEnd(TaskRun& run, const char* password)
  {
    engine->eventReceiver = &run;
    engine->opType = MRV_OP_SIGN;
    run.password = QString::fromLatin1(password);
    // An output that is its own input (PDF, enveloped XML) is replaced.
    run.overwriteAnswers.assign(16, 1);
    run.start();
    const bool ended = guitest::spinUntil([&] { return run.done; }, 180000);
    QThreadPool::globalInstance()->waitForDone(20000);
    engine->eventReceiver = nullptr;
    return ended;
  }
  void expectNoWorkingFiles() const
  {
    for (const QString& name : QDir(QString::fromStdString(work.path())).entryList(QDir::Files | QDir::Hidden))
      EXPECT_FALSE(name.endsWith(".rpr") || name.endsWith(".001") || name.endsWith(".rpm")) << name.toStdString();
  }
  // Every task of the run succeeded.
  static void expectSucceeded(const TaskRun& run, std::size_t count)
  {
    ASSERT_EQ(count, run.results.size());
    for (const auto& t : run.results) {
      ASSERT_FALSE(t->taskResults.isEmpty());
      const MVTaskResult& r = t->taskResults.front();
      EXPECT_LE(r.code, 10) << t->input.toStdString() << ": " << (r.text ? r.text->toStdString() : "");
      for (int i = 1; i < t->taskResults.size(); ++i)
        EXPECT_LE(t->taskResults[i].code, 10)
            << t->input.toStdString() << " result " << i << ": "
            << (t->taskResults[i].text ? t->taskResults[i].text->toStdString() : "");
    }
  }

  // The first page of `pdf` at 72 dpi: the box of its non-white pixels as
  // "x0 y0 x1 y1" (top-left origin), or "none".
  std::string inkBox(const std::string& pdf)
  {
    std::string log;
    if (!sh("pdftoppm -r 72 -f 1 -l 1 " + pdf + " page 2>&1", &log)) {
      ADD_FAILURE() << log;
      return std::string();
    }
    if (!sh("/usr/bin/python3 -c \"\n"
            "import glob\n"
            "d = open(sorted(glob.glob('page*.ppm'))[0], 'rb').read()\n"
            "parts = d.split(None, 4)\n"
            "w, h = int(parts[1]), int(parts[2])\n"
            "px = parts[4][-w * h * 3:]\n"
            "xs, ys = [], []\n"
            "for y in range(h):\n"
            "  row = px[y * w * 3:(y + 1) * w * 3]\n"
            "  for x in range(w):\n"
            "    if min(row[3 * x:3 * x + 3]) < 200:\n"
            "      xs.append(x); ys.append(y)\n"
            "print('%d %d %d %d' % (min(xs), min(ys), max(xs), max(ys)) if xs else 'none')\n\"",
            &log)) {
      ADD_FAILURE() << log;
      return std::string();
    }
    return log.substr(0, log.find('\n'));
  }

  // A visible PAdES task of doc.pdf with its rectangle at (100, 500) of
  // 200 x 60 points on the 595 x 842 page.
  QSharedPointer<MVTaskParam> visiblePdfTask()
  {
    suitetest::writeFile(file("doc.pdf"), tasktest::onePagePdf("0 0 595 842", "BT 72 720 Td ET    "));
    auto t = dialogTask("doc.pdf", SGN_FORMAT_PADES_VISIBLE, SGN_TYPE_ENVELOPING, 5);
    t->appearance.page = 1;
    t->appearance.x = 100;
    t->appearance.y = 500;
    t->appearance.width = 200;
    t->appearance.height = 60;
    t->appearanceSet = true;
    return t;
  }
  // The ink of the signed page lies inside the rectangle (a pixel of
  // rounding at its edges) and fills a good part of it.
  void expectInkInsideRectangle(const std::string& pdf)
  {
    const std::string box = inkBox(pdf);
    int x0 = -1, y0 = -1, x1 = -1, y1 = -1;
    ASSERT_EQ(4, std::sscanf(box.c_str(), "%d %d %d %d", &x0, &y0, &x1, &y1)) << box;
    const int top = 842 - 560;
    EXPECT_GE(x0, 100 - 1) << box;
    EXPECT_LE(x1, 300 + 1) << box;
    EXPECT_GE(y0, top - 1) << box;
    EXPECT_LE(y1, top + 60 + 1) << box;
    EXPECT_GT(x1 - x0, 50) << box;
    EXPECT_GT(y1 - y0, 20) << box;
  }
};

// Every format through the signing worker with the key file, at levels 5
// and 9: each output sits where the engine named it and verifies for its
// peer, the PDF signature is visible inside its rectangle only, no working
// file is left, and every task and extension succeeded.
TEST_F(EngineSignE2E, EveryFormatWithTheKeyFile)
{
  SUITE_NEED_PROGRAM("xmlsec1", "xmlsec1");
  SUITE_NEED_PROGRAM("pdfsig", "poppler-utils");
  SUITE_NEED_PROGRAM("qpdf", "qpdf");
  SUITE_NEED_PROGRAM("pdftoppm", "poppler-utils");
  struct Doc {
    const char* name;
    SgnFormatGui format;
    SgnTypeGui type;
    long level;
  };
  const Doc docs[] = {
      {"cms.txt", SGN_FORMAT_CADES_CMS, SGN_TYPE_ENVELOPING, 9},
      {"cmsd.txt", SGN_FORMAT_CADES_CMS, SGN_TYPE_DETACHED, 5},
      {"smime.txt", SGN_FORMAT_CADES_SMIME, SGN_TYPE_ENVELOPING, 5},
      {"xades.txt", SGN_FORMAT_XADES, SGN_TYPE_ENVELOPING, 5},
      {"xadesd.txt", SGN_FORMAT_XADES, SGN_TYPE_DETACHED, 5},
      {"asic.txt", SGN_FORMAT_ASIC, SGN_TYPE_DETACHED, 5},
  };
  QList<QSharedPointer<MVTaskParam>> in;
  for (const Doc& d : docs) {
    suitetest::writeFile(file(d.name), content + d.name + "\n");
    in.append(dialogTask(d.name, d.format, d.type, d.level));
  }
  in.append(visiblePdfTask());
  MorvelanSignatureThreadFactory factory;
  TaskRun run(&factory);
  run.queue = build(in);
  ASSERT_EQ(7u, run.queue.size());
  const std::list<QSharedPointer<MVTaskParam>> tasks = run.queue;
  ASSERT_TRUE(runToEnd(run, authtest::kFilePass));
  expectSucceeded(run, 7);

  std::size_t i = 0;
  for (const auto& t : tasks) {
    const std::string out = rel(t->output);
    SCOPED_TRACE(out);
    ASSERT_TRUE(exists(out));
    if (i < std::size(docs)) {
      EXPECT_EQ("", peerCheck(docs[i].format, docs[i].type, out, docs[i].name));
    } else {
      EXPECT_EQ("", peerCheck(SGN_FORMAT_PADES_VISIBLE, SGN_TYPE_ENVELOPING, out, "doc.pdf"));
      expectInkInsideRectangle(out);
    }
    ++i;
  }
  EXPECT_EQ(9, formOf("cms.txt.sig"));
  EXPECT_EQ(1, verifiedSignatureTimeStamps("cmsd.txt.sig"));
  expectNoWorkingFiles();
}

// The done-when run: a visible PAdES signature and a CAdES signature at
// level 12 made on the SoftHSM token of the PKI's signer after the dialog's
// authentication; pdfsig accepts the PDF, qpdf finds it
// sound, its ink lies in the rectangle; the CMS signature is in the archive
// form and verifies for openssl.
TEST_F(EngineSignE2E, VisiblePadesOnSoftHsm)
{
  SUITE_NEED_PROGRAM("pdfsig", "poppler-utils");
  SUITE_NEED_PROGRAM("qpdf", "qpdf");
  SUITE_NEED_PROGRAM("pdftoppm", "poppler-utils");
  useToken();
  ASSERT_FALSE(HasFatalFailure());
  {
    // The signing dialog authenticates on the GUI thread before its run.
    authtest::PinTyper typer{{authtest::kPinMain}};
    guitest::ModalAnswerer answerer(std::ref(typer));
    ASSERT_TRUE(authSign());
  }
  suitetest::writeFile(file("cms.txt"), content);
  MorvelanSignatureThreadFactory factory;
  TaskRun run(&factory);
  run.queue = build({visiblePdfTask(), dialogTask("cms.txt", SGN_FORMAT_CADES_CMS, SGN_TYPE_ENVELOPING, 12)});
  ASSERT_EQ(2u, run.queue.size());
  ASSERT_TRUE(runToEnd(run, authtest::kPinMain));
  expectSucceeded(run, 2);

  EXPECT_EQ("", peerCheck(SGN_FORMAT_PADES_VISIBLE, SGN_TYPE_ENVELOPING, "doc.pdf", "doc.pdf"));
  expectInkInsideRectangle("doc.pdf");
  EXPECT_EQ(12, formOf("cms.txt.sig"));
  EXPECT_EQ("", peerCheck(SGN_FORMAT_CADES_CMS, SGN_TYPE_ENVELOPING, "cms.txt.sig", "cms.txt"));
  expectNoWorkingFiles();
}

// The files a signing run leaves: a file it replaces (a PDF or an
// enveloped XML signed in place, a signature file written again) keeps its
// mode whatever the umask; a new signature file takes the permission bits
// of the file it signs, whatever the umask.
TEST_F(EngineSignE2E, ReplacedFileKeepsItsModeAndANewOneTakesItsInputs)
{
  struct Case {
    const char* what;
    const char* input;
    SgnFormatGui format;
    SgnTypeGui type;
    const char* output;
    mode_t before;  // of the output before the run; 0: there is none
    mode_t mask;
    mode_t after;
  };
  const Case cases[] = {
      {"PDF 0644 in place", "doc.pdf", SGN_FORMAT_PADES, SGN_TYPE_ENVELOPING, "doc.pdf", 0644, 077, 0644},
      {"PDF 0640 in place", "doc.pdf", SGN_FORMAT_PADES, SGN_TYPE_ENVELOPING, "doc.pdf", 0640, 022, 0640},
      {"XML 0644 in place", "doc.xml", SGN_FORMAT_XADES, SGN_TYPE_ENVELOPED, "doc.xml", 0644, 077, 0644},
      {"XML 0640 in place", "doc.xml", SGN_FORMAT_XADES, SGN_TYPE_ENVELOPED, "doc.xml", 0640, 022, 0640},
      {"detached .sig 0644 written again", "a.txt", SGN_FORMAT_CADES_CMS, SGN_TYPE_DETACHED, "a.txt.sig", 0644, 077,
       0644},
      {"detached .sig 0640 written again", "a.txt", SGN_FORMAT_CADES_CMS, SGN_TYPE_DETACHED, "a.txt.sig", 0640, 022,
       0640},
      {"new detached .sig under umask 022", "a.txt", SGN_FORMAT_CADES_CMS, SGN_TYPE_DETACHED, "a.txt.sig", 0, 022,
       0644},
      {"new detached .sig under umask 077 takes its input's bits", "a.txt", SGN_FORMAT_CADES_CMS, SGN_TYPE_DETACHED,
       "a.txt.sig", 0, 077, 0644},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    for (const char* name : {"doc.pdf", "doc.xml", "a.txt", "a.txt.sig"})
      std::remove(file(name).c_str());
    if (std::string(c.input) == "doc.pdf")
      suitetest::writeFile(file(c.input), tasktest::onePagePdf("0 0 595 842", "BT 72 720 Td ET    "));
    else if (std::string(c.input) == "doc.xml")
      suitetest::writeFile(file(c.input), "<?xml version=\"1.0\"?>\n<doc><p>text</p></doc>\n");
    else
      suitetest::writeFile(file(c.input), content);
    if (c.before != 0) {
      if (std::string(c.output) != c.input)
        suitetest::writeFile(file(c.output), "an older signature\n");
      ASSERT_EQ(0, ::chmod(file(c.output).c_str(), c.before));
    }
    MorvelanSignatureThreadFactory factory;
    TaskRun run(&factory);
    run.queue = build({dialogTask(c.input, c.format, c.type, 4)});
    ASSERT_EQ(1u, run.queue.size());
    const mode_t old = ::umask(c.mask);
    const bool ended = runToEnd(run, authtest::kFilePass);
    ::umask(old);
    ASSERT_TRUE(ended);
    expectSucceeded(run, 1);
    struct stat st {};
    ASSERT_EQ(0, ::stat(file(c.output).c_str(), &st));
    EXPECT_EQ(c.after, st.st_mode & 07777) << std::oct << (st.st_mode & 07777);
    EXPECT_NE("an older signature\n", bytes(c.output));
    expectNoWorkingFiles();
  }
}

struct TokenCase {
  const char* name;
  const char* input;
  SgnFormatGui format;
  SgnTypeGui type;
  long level;
};
void PrintTo(const TokenCase& c, std::ostream* os) { *os << c.name; }

class SignOnToken : public EngineSignE2E, public ::testing::WithParamInterface<TokenCase> {};

// Each format on the SoftHSM token of the PKI's signer through the signing
// worker, after the dialog's authentication, the PIN asked through the
// question protocol: the output sits where the engine named it, verifies for
// its peer (an enveloped signature under the chosen element, with its
// attachments mapped), carries one signature time-stamp that passes
// `openssl ts -verify` from level 5 on, reads back in its form, and no
// working file is left.
TEST_P(SignOnToken, PeerVerifiesTheOutput)
{
  const TokenCase& c = GetParam();
  if (c.format == SGN_FORMAT_XADES || c.format == SGN_FORMAT_ASIC) {
    SUITE_NEED_PROGRAM("xmlsec1", "xmlsec1");
    SUITE_NEED(opstest::havePythonModule("lxml"), "no python3 module lxml", "python3-lxml");
  }
  if (c.format == SGN_FORMAT_PADES) {
    SUITE_NEED_PROGRAM("pdfsig", "poppler-utils");
    SUITE_NEED_PROGRAM("qpdf", "qpdf");
  }
  useToken();
  ASSERT_FALSE(HasFatalFailure());
  {
    authtest::PinTyper typer{{authtest::kPinMain}};
    guitest::ModalAnswerer answerer(std::ref(typer));
    ASSERT_TRUE(authSign());
  }
  std::vector<std::string> attachments;
  QSharedPointer<MVTaskParam> t;
  if (c.format == SGN_FORMAT_PADES) {
    suitetest::writeFile(file(c.input), tasktest::onePagePdf("0 0 595 842", "BT 72 720 Td ET    "));
  } else if (c.type == SGN_TYPE_ENVELOPED) {
    suitetest::writeFile(file(c.input), "<?xml version=\"1.0\"?>\n<root><head/><body>text</body></root>\n");
    attachments = {"a1.txt", "a2.bin"};
    suitetest::writeFile(file("a1.txt"), "first attachment\n");
    suitetest::writeFile(file("a2.bin"), std::string("\x00\x01\x02 second", 9));
  } else {
    suitetest::writeFile(file(c.input), content);
  }
  t = dialogTask(c.input, c.format, c.type, c.level);
  if (c.type == SGN_TYPE_ENVELOPED) {
    t->xmlSignaturePlacement = QStringLiteral("xpointer(/root/body)");
    for (const std::string& a : attachments)
      *t->xmlAttachments << qfile(a);
    // The builder takes an unsigned XML file for a signed one: the task is
    // completed as it would complete a plain file's.
    t->temporary = t->input + QStringLiteral(".rpr");
    t->output = t->input;
    t->viaTemporary = 1;
    t->outputExists = 1;
  } else {
    auto built = build({t});
    ASSERT_EQ(1u, built.size());
    t = built.front();
  }
  MorvelanSignatureThreadFactory factory;
  TaskRun run(&factory);
  run.queue = {t};
  ASSERT_TRUE(runToEnd(run, authtest::kPinMain));
  expectSucceeded(run, 1);
  // The signature's result, and the extension's at levels 9 and 12.
  ASSERT_EQ(c.level == 9 || c.level == 12 ? 2 : 1, run.results.front()->taskResults.size());

  const std::string out = rel(t->output);
  ASSERT_TRUE(exists(out)) << out;
  EXPECT_EQ("", peerCheck(c.format, c.type, out, c.input, attachments));
  if (c.type == SGN_TYPE_ENVELOPED) {
    EXPECT_EQ("", signatureParent(out));
  }
  if (c.format == SGN_FORMAT_PADES) {
    EXPECT_EQ("", pdfsigAllValid(out));
    EXPECT_EQ(c.level == 12 ? 1 : 0, pdfDocTimeStamps(out));
  }
  const int stamps = signatureTimeStamps(c.format, out);
  if (stamps != -2) {
    EXPECT_EQ(c.level > 4 ? 1 : 0, stamps);
  }
  // Read back through the core: not an enveloped signature, whose
  // attachments the reading of the file alone does not find (its form is
  // read back in the engine tests without attachments), nor the container.
  if (c.type != SGN_TYPE_ENVELOPED && c.format != SGN_FORMAT_ASIC) {
    EXPECT_EQ(c.level, formOf(out, c.type == SGN_TYPE_DETACHED ? c.input : ""));
  }
  expectNoWorkingFiles();
}

INSTANTIATE_TEST_SUITE_P(
    SoftHsm, SignOnToken,
    ::testing::Values(TokenCase{"CmsAttached", "doc.txt", SGN_FORMAT_CADES_CMS, SGN_TYPE_ENVELOPING, 5},
                      TokenCase{"CmsDetached", "doc.txt", SGN_FORMAT_CADES_CMS, SGN_TYPE_DETACHED, 5},
                      TokenCase{"CmsAttachedBes", "doc.txt", SGN_FORMAT_CADES_CMS, SGN_TYPE_ENVELOPING, 4},
                      TokenCase{"Smime", "doc.txt", SGN_FORMAT_CADES_SMIME, SGN_TYPE_ENVELOPING, 5},
                      TokenCase{"XadesEnveloping", "doc.txt", SGN_FORMAT_XADES, SGN_TYPE_ENVELOPING, 5},
                      TokenCase{"XadesEnvelopingArchive", "doc.txt", SGN_FORMAT_XADES, SGN_TYPE_ENVELOPING, 12},
                      TokenCase{"XadesDetached", "doc.txt", SGN_FORMAT_XADES, SGN_TYPE_DETACHED, 5},
                      TokenCase{"XadesDetachedLong", "doc.txt", SGN_FORMAT_XADES, SGN_TYPE_DETACHED, 9},
                      TokenCase{"XadesEnveloped", "doc.xml", SGN_FORMAT_XADES, SGN_TYPE_ENVELOPED, 5},
                      TokenCase{"XadesEnvelopedArchive", "doc.xml", SGN_FORMAT_XADES, SGN_TYPE_ENVELOPED, 12},
                      TokenCase{"Asic", "doc.txt", SGN_FORMAT_ASIC, SGN_TYPE_DETACHED, 5},
                      TokenCase{"PadesInvisible", "doc.pdf", SGN_FORMAT_PADES, SGN_TYPE_ENVELOPING, 5},
                      TokenCase{"PadesInvisibleLong", "doc.pdf", SGN_FORMAT_PADES, SGN_TYPE_ENVELOPING, 9},
                      TokenCase{"PadesInvisibleArchive", "doc.pdf", SGN_FORMAT_PADES, SGN_TYPE_ENVELOPING, 12}),
    [](const ::testing::TestParamInfo<TokenCase>& i) { return std::string(i.param.name); });

}  // namespace
