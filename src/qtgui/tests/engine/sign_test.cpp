// Signing one task through the engine: tasks made as the signing dialog makes
// them and built by the engine, signed with the key file of the PKI's signer
// in every format and packaging, checked by the peers (openssl, xmlsec1,
// pdfsig, qpdf, zipfile); time-stamps checked by `openssl ts -verify`; the
// LONG and archive forms read back through the core; failures leave no
// working file.
#include <QCoreApplication>
#include <QFileInfo>
#include <QProcess>

#include <atomic>
#include <cstdio>
#include <iostream>
#include <memory>
#include <thread>
#include <tuple>

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include "actions/MVResultEvent.h"
#include "cardservice/RezedeificationLogger.h"
#include "mainwindow/GuiConstants.h"
#include "sign_fixture.h"
#include "task_fixture.h"

namespace {

using signtest::EngineSign;

// A one-page PDF of `hole` octets and a little more: NUL octets (white space
// to a reader) between its header and its objects, a sparse file.
bool writeLargePdf(const std::string& path, std::int64_t hole)
{
  const std::string contents = "BT 72 720 Td ET\n";
  const std::vector<std::string> objects = {
      "<< /Type /Catalog /Pages 2 0 R >>",
      "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
      "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] /Contents 4 0 R /Resources << >> >>",
      "<< /Length " + std::to_string(contents.size()) + " >>\nstream\n" + contents + "\nendstream",
  };
  std::string body;
  std::vector<std::int64_t> offsets;
  for (std::size_t i = 0; i < objects.size(); ++i) {
    offsets.push_back(hole + static_cast<std::int64_t>(body.size()));
    body += std::to_string(i + 1) + " 0 obj\n" + objects[i] + "\nendobj\n";
  }
  const std::int64_t xref = hole + static_cast<std::int64_t>(body.size());
  body += "xref\n0 " + std::to_string(objects.size() + 1) + "\n0000000000 65535 f \n";
  for (std::int64_t at : offsets) {
    char line[24];
    std::snprintf(line, sizeof line, "%010lld 00000 n \n", static_cast<long long>(at));
    body += line;
  }
  body += "trailer\n<< /Size " + std::to_string(objects.size() + 1) + " /Root 1 0 R >>\nstartxref\n" +
          std::to_string(xref) + "\n%%EOF\n";
  const std::string head = "%PDF-1.4\n";
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0)
    return false;
  const bool ok = ::write(fd, head.data(), head.size()) == static_cast<ssize_t>(head.size()) &&
                  ::pwrite(fd, body.data(), body.size(), hole) == static_cast<ssize_t>(body.size());
  return ::close(fd) == 0 && ok;
}

// Cancels the engine's run as the dialog's Cancel does, once a file that the
// signing writes in `dir` (any but `input`) holds `at` octets: driven by the
// signing's own writes (inotify), never by a time. finish() looks once more
// at what was written and ends the watch.
class CancelWhenWritten {
public:
  CancelWhenWritten(MrvGuiCtx& engine, std::string dir, std::string input, std::int64_t at)
      : engine_(engine), dir_(std::move(dir)), input_(std::move(input)), at_(at)
  {
    inotify_ = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    ok_ = inotify_ >= 0 && ::inotify_add_watch(inotify_, dir_.c_str(), IN_MODIFY) >= 0 &&
          ::pipe2(wake_, O_CLOEXEC) == 0;
    if (ok_)
      thread_ = std::thread([this] { watch(); });
  }
  ~CancelWhenWritten()
  {
    finish();
    if (inotify_ >= 0)
      ::close(inotify_);
    for (int fd : wake_)
      if (fd >= 0)
        ::close(fd);
  }
  CancelWhenWritten(const CancelWhenWritten&) = delete;
  CancelWhenWritten& operator=(const CancelWhenWritten&) = delete;
  bool ok() const { return ok_; }
  bool fired() const { return fired_.load(); }
  void finish()
  {
    if (!thread_.joinable())
      return;
    const char b = 0;
    (void)!::write(wake_[1], &b, 1);
    thread_.join();
  }

private:
  bool reached() const
  {
    DIR* d = ::opendir(dir_.c_str());
    if (d == nullptr)
      return false;
    bool found = false;
    while (const dirent* e = ::readdir(d)) {
      struct stat st;
      if (e->d_name != input_ && ::stat((dir_ + "/" + e->d_name).c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
          st.st_size >= at_)
        found = true;
    }
    ::closedir(d);
    return found;
  }
  void fire()
  {
    fired_ = true;
    engine_.cancelRun();
  }
  void watch()
  {
    char events[8192];
    for (;;) {
      pollfd fds[2] = {{inotify_, POLLIN, 0}, {wake_[0], POLLIN, 0}};
      if (::poll(fds, 2, -1) < 0)
        continue;
      while (::read(inotify_, events, sizeof events) > 0) {
      }
      const bool last = (fds[1].revents & POLLIN) != 0;
      if (reached()) {
        fire();
        return;
      }
      if (last)
        return;
    }
  }

  MrvGuiCtx& engine_;
  std::string dir_, input_;
  std::int64_t at_;
  int inotify_ = -1;
  int wake_[2] = {-1, -1};
  bool ok_ = false;
  std::atomic<bool> fired_{false};
  std::thread thread_;
};

struct FormatCase {
  const char* name;
  SgnFormatGui format;
  SgnTypeGui type;
  const char* input;
};
void PrintTo(const FormatCase& c, std::ostream* os) { *os << c.name; }

class SignFormats : public EngineSign, public ::testing::WithParamInterface<std::tuple<FormatCase, long>> {};

// Each format and packaging at level 4 (BES) and 5 (a signature time-stamp):
// the working file verifies for the format's peer, nothing else is left
// beside it, no extension result is recorded, and a signature at level 5
// carries one time-stamp token over its signature value (checked in CMS,
// XAdES and PAdES, whose stamps are extracted here).
TEST_P(SignFormats, PeerVerifiesTheWorkingFile)
{
  const FormatCase& c = std::get<0>(GetParam());
  const long level = std::get<1>(GetParam());
  if (c.format == SGN_FORMAT_XADES || c.format == SGN_FORMAT_ASIC)
    SUITE_NEED_PROGRAM("xmlsec1", "xmlsec1");
  if (c.format == SGN_FORMAT_XADES)
    SUITE_NEED(opstest::havePythonModule("lxml"), "no python3 module lxml", "python3-lxml");
  if (c.format == SGN_FORMAT_PADES) {
    SUITE_NEED_PROGRAM("pdfsig", "poppler-utils");
    SUITE_NEED_PROGRAM("qpdf", "qpdf");
    suitetest::writeFile(file("doc.pdf"), tasktest::onePagePdf("0 0 595 842", "BT 72 720 Td ET    "));
  }
  auto t = built(c.input, c.format, c.type, level);
  ASSERT_FALSE(t.isNull());
  MVResultEvent event;
  event.task = t;
  ASSERT_LE(engine->sign(t, &event), 10) << report();
  const std::string sig = rel(t->temporary);
  EXPECT_EQ(c.input + std::string(".rpr"), sig);
  EXPECT_EQ("", peerCheck(c.format, c.type, sig, c.input));
  EXPECT_EQ(0, event.getTaskResultsCount());
  EXPECT_FALSE(exists(sig + ".001"));
  const int stamps = signatureTimeStamps(c.format, sig);
  if (stamps != -2) {
    EXPECT_EQ(level > 4 ? 1 : 0, stamps);
  }
}

const FormatCase kFormats[] = {
    {"CmsAttached", SGN_FORMAT_CADES_CMS, SGN_TYPE_ENVELOPING, "doc.txt"},
    {"CmsDetached", SGN_FORMAT_CADES_CMS, SGN_TYPE_DETACHED, "doc.txt"},
    {"Smime", SGN_FORMAT_CADES_SMIME, SGN_TYPE_ENVELOPING, "doc.txt"},
    {"XadesEnveloping", SGN_FORMAT_XADES, SGN_TYPE_ENVELOPING, "doc.txt"},
    {"XadesDetached", SGN_FORMAT_XADES, SGN_TYPE_DETACHED, "doc.txt"},
    {"Asic", SGN_FORMAT_ASIC, SGN_TYPE_DETACHED, "doc.txt"},
    {"PadesInvisible", SGN_FORMAT_PADES, SGN_TYPE_ENVELOPING, "doc.pdf"},
};

INSTANTIATE_TEST_SUITE_P(Levels, SignFormats, ::testing::Combine(::testing::ValuesIn(kFormats), ::testing::Values(4L, 5L)),
                         [](const ::testing::TestParamInfo<std::tuple<FormatCase, long>>& i) {
                           return std::string(std::get<0>(i.param).name) + "_" +
                                  std::to_string(std::get<1>(i.param));
                         });

struct FormCase {
  const char* name;
  SgnFormatGui format;
  SgnTypeGui type;
  long level;
  MrvOpType op;
};
void PrintTo(const FormCase& c, std::ostream* os) { *os << c.name; }

class SignForms : public EngineSign, public ::testing::WithParamInterface<FormCase> {
protected:
  void SetUp() override
  {
    EngineSign::SetUp();
    if (HasFatalFailure() || IsSkipped())
      return;
    const FormCase& c = GetParam();
    if (c.format == SGN_FORMAT_XADES) {
      SUITE_NEED_PROGRAM("xmlsec1", "xmlsec1");
      SUITE_NEED(opstest::havePythonModule("lxml"), "no python3 module lxml", "python3-lxml");
    }
    if (c.format == SGN_FORMAT_PADES || c.format == SGN_FORMAT_PADES_VISIBLE) {
      SUITE_NEED_PROGRAM("pdfsig", "poppler-utils");
      SUITE_NEED_PROGRAM("qpdf", "qpdf");
    }
  }
  // The document of the case's format: doc.txt, an XML document for an
  // enveloped signature, a one-page PDF.
  std::string input() const
  {
    const FormCase& c = GetParam();
    if (c.format == SGN_FORMAT_PADES || c.format == SGN_FORMAT_PADES_VISIBLE)
      return "doc.pdf";
    return c.type == SGN_TYPE_ENVELOPED ? "doc.xml" : "doc.txt";
  }
  // The case's task: the dialog's, built by the engine; an enveloped XML
  // task completed as the builder would complete it (it takes an unsigned
  // XML file for a signed one); a visible signature at (100, 500), 200 x 60.
  QSharedPointer<MVTaskParam> formTask()
  {
    const FormCase& c = GetParam();
    const std::string doc = input();
    if (doc == "doc.pdf")
      suitetest::writeFile(file(doc), tasktest::onePagePdf("0 0 595 842", "BT 72 720 Td ET    "));
    if (doc == "doc.xml")
      suitetest::writeFile(file(doc), "<?xml version=\"1.0\"?>\n<root><body>text</body></root>\n");
    auto t = dialogTask(doc, c.format, c.type, c.level);
    if (c.type == SGN_TYPE_ENVELOPED) {
      t->temporary = t->input + QStringLiteral(".rpr");
      t->output = t->input;
      return t;
    }
    if (c.format == SGN_FORMAT_PADES_VISIBLE) {
      t->appearance.page = 1;
      t->appearance.x = 100;
      t->appearance.y = 500;
      t->appearance.width = 200;
      t->appearance.height = 60;
      t->appearanceSet = true;
    }
    auto tasks = build({t});
    return tasks.empty() ? QSharedPointer<MVTaskParam>() : tasks.front();
  }
  // The files an extension made for itself ("X.Ab12Cd.001") still there.
  std::string extensionFilesLeft() const
  {
    std::string left;
    EXPECT_TRUE(sh("ls -A | grep -E '\\.[A-Za-z0-9]{6}\\.001$' || true", &left));
    return left;
  }
  // The document a detached signature needs beside it.
  std::string detachedData() const { return GetParam().type == SGN_TYPE_DETACHED ? input() : std::string(); }
};

// Levels 9 and 12 in each format and packaging: the signature is extended
// in place (one result of operation 8 or 9, no file of the extension left,
// and a user's own "X.rpr.001" beside it as it was), the core reads
// the working file back in that form, the format's peer still verifies it,
// and its signature time-stamp passes `openssl ts -verify`.
TEST_P(SignForms, ExtendsTheSignatureInPlace)
{
  const FormCase& c = GetParam();
  auto t = formTask();
  ASSERT_FALSE(t.isNull());
  const std::string mine = "the user's own " + input() + ".rpr.001\n";
  suitetest::writeFile(file(input() + ".rpr.001"), mine);
  MVResultEvent event;
  event.task = t;
  ASSERT_LE(engine->sign(t, &event), 10) << report();
  EXPECT_EQ(mine, bytes(input() + ".rpr.001"));
  EXPECT_EQ("", extensionFilesLeft());
  const std::string sig = rel(t->temporary);
  ASSERT_EQ(input() + ".rpr", sig);
  ASSERT_EQ(1, event.getTaskResultsCount());
  bool notFound = false;
  const MVTaskResult r = event.getResult(0, notFound);
  EXPECT_EQ(c.op, r.opType);
  EXPECT_LE(r.code, 10) << (r.text ? r.text->toStdString() : std::string());
  EXPECT_EQ(c.level, formOf(sig, detachedData()));
  EXPECT_EQ("", peerCheck(c.format, c.type, sig, input()));
  if (c.format == SGN_FORMAT_PADES || c.format == SGN_FORMAT_PADES_VISIBLE) {
    // The archive form of a PDF is its document time-stamp.
    EXPECT_EQ("", pdfsigAllValid(sig));
    EXPECT_EQ(c.level == 12 ? 1 : 0, pdfDocTimeStamps(sig));
  }
  EXPECT_EQ(1, signatureTimeStamps(c.format, sig));
}

// A failed extension leaves the signature as it was made (the time-stamped
// form), records the failure under its operation and removes the file it
// made for the extended signature, never a user's own "X.rpr.001" beside
// it: the LONG and archive forms
// when the PKI's CRL, older than the new signature, does not count.
TEST_P(SignForms, FailedExtensionKeepsTheSignature)
{
  const FormCase& c = GetParam();
  engine->ctx->cfgManager.setIntOpt(35, 1, true);
  auto t = formTask();
  ASSERT_FALSE(t.isNull());
  const std::string sig = input() + ".rpr";
  const std::string mine = "the user's own " + sig + ".001\n";
  suitetest::writeFile(file(sig + ".001"), mine);
  MVResultEvent event;
  event.task = t;
  ASSERT_LE(engine->sign(t, &event), 10) << report();
  ASSERT_EQ(1, event.getTaskResultsCount());
  bool notFound = false;
  const MVTaskResult r = event.getResult(0, notFound);
  EXPECT_EQ(c.op, r.opType);
  EXPECT_GT(r.code, 10);
  EXPECT_EQ(mine, bytes(sig + ".001"));
  EXPECT_EQ("", extensionFilesLeft());
  EXPECT_EQ(5, formOf(sig, detachedData()));
  EXPECT_EQ("", peerCheck(c.format, c.type, sig, input()));
  if (c.format == SGN_FORMAT_PADES || c.format == SGN_FORMAT_PADES_VISIBLE) {
    EXPECT_EQ(0, pdfDocTimeStamps(sig));
  }
}

const auto kFormName = [](const ::testing::TestParamInfo<FormCase>& i) { return std::string(i.param.name); };

INSTANTIATE_TEST_SUITE_P(
    Cms, SignForms,
    ::testing::Values(FormCase{"Long", SGN_FORMAT_CADES_CMS, SGN_TYPE_ENVELOPING, 9, MRV_OP_ADD_LONG},
                      FormCase{"LongDetached", SGN_FORMAT_CADES_CMS, SGN_TYPE_DETACHED, 9, MRV_OP_ADD_LONG},
                      FormCase{"Archive", SGN_FORMAT_CADES_CMS, SGN_TYPE_ENVELOPING, 12, MRV_OP_ADD_ARCHIVE},
                      FormCase{"ArchiveDetached", SGN_FORMAT_CADES_CMS, SGN_TYPE_DETACHED, 12, MRV_OP_ADD_ARCHIVE}),
    kFormName);

INSTANTIATE_TEST_SUITE_P(
    Xades, SignForms,
    ::testing::Values(FormCase{"LongEnveloping", SGN_FORMAT_XADES, SGN_TYPE_ENVELOPING, 9, MRV_OP_ADD_LONG},
                      FormCase{"LongDetached", SGN_FORMAT_XADES, SGN_TYPE_DETACHED, 9, MRV_OP_ADD_LONG},
                      FormCase{"LongEnveloped", SGN_FORMAT_XADES, SGN_TYPE_ENVELOPED, 9, MRV_OP_ADD_LONG},
                      FormCase{"ArchiveEnveloping", SGN_FORMAT_XADES, SGN_TYPE_ENVELOPING, 12, MRV_OP_ADD_ARCHIVE},
                      FormCase{"ArchiveDetached", SGN_FORMAT_XADES, SGN_TYPE_DETACHED, 12, MRV_OP_ADD_ARCHIVE},
                      FormCase{"ArchiveEnveloped", SGN_FORMAT_XADES, SGN_TYPE_ENVELOPED, 12, MRV_OP_ADD_ARCHIVE}),
    kFormName);

INSTANTIATE_TEST_SUITE_P(
    Pades, SignForms,
    ::testing::Values(FormCase{"LongInvisible", SGN_FORMAT_PADES, SGN_TYPE_ENVELOPING, 9, MRV_OP_ADD_LONG},
                      FormCase{"ArchiveInvisible", SGN_FORMAT_PADES, SGN_TYPE_ENVELOPING, 12, MRV_OP_ADD_ARCHIVE},
                      FormCase{"ArchiveVisible", SGN_FORMAT_PADES_VISIBLE, SGN_TYPE_ENVELOPING, 12,
                               MRV_OP_ADD_ARCHIVE}),
    kFormName);

// A failed signature removes the working file it made and never the input:
// an enveloped XAdES signature of a text that is no XML. A file under the
// name a working file once had is no file of the task's and stays.
TEST_F(EngineSign, FailedSignatureLeavesNoWorkingFile)
{
  auto t = built("doc.txt", SGN_FORMAT_XADES, SGN_TYPE_ENVELOPED, 4);
  ASSERT_FALSE(t.isNull());
  // The working file is made when the operation starts.
  t->temporary.clear();
  suitetest::writeFile(file("doc.txt.rpr"), "stale");
  const QStringList before = QDir(QString::fromStdString(work.path())).entryList(QDir::Files);
  MVResultEvent event;
  event.task = t;
  EXPECT_GT(engine->sign(t, &event), 10);
  EXPECT_FALSE(t->temporary.isEmpty());
  EXPECT_FALSE(QFileInfo::exists(t->temporary)) << t->temporary.toStdString();
  EXPECT_EQ(before, QDir(QString::fromStdString(work.path())).entryList(QDir::Files));
  EXPECT_EQ("stale", bytes("doc.txt.rpr"));
  EXPECT_EQ(content, bytes("doc.txt"));
  EXPECT_EQ(0, event.getTaskResultsCount());
}

// An enveloped XAdES signature under the placement the user chose, with two
// attachments referenced beside the document: xmlsec1 verifies it with the
// attachments mapped, and the signature sits under the chosen element.
TEST_F(EngineSign, XadesEnvelopedWithPlacementAndAttachments)
{
  SUITE_NEED_PROGRAM("xmlsec1", "xmlsec1");
  suitetest::writeFile(file("in.xml"), "<?xml version=\"1.0\"?>\n<root><head/><body>text</body></root>\n");
  suitetest::writeFile(file("a1.txt"), "first attachment\n");
  suitetest::writeFile(file("a2.bin"), std::string("\x00\x01\x02 second", 9));
  auto in = dialogTask("in.xml", SGN_FORMAT_XADES, SGN_TYPE_ENVELOPED, 5);
  in->xmlSignaturePlacement = QStringLiteral("xpointer(/root/body)");
  *in->xmlAttachments << qfile("a1.txt") << qfile("a2.bin");
  // The builder takes an unsigned XML file for a signed one (an
  // add-signature task): the task is completed here as it would complete it.
  auto t = in;
  t->temporary = t->input + QStringLiteral(".rpr");
  t->output = t->input;
  MVResultEvent event;
  event.task = t;
  ASSERT_LE(engine->sign(t, &event), 10) << report();
  const std::string sig = rel(t->temporary);
  std::string log;
  EXPECT_TRUE(sh("xmlsec1 --verify --trusted-pem " + ca() + signtest::kSignedPropertiesId +
                     "--url-map:a1.txt a1.txt --url-map:a2.bin a2.bin " + sig + " 2>&1",
                 &log))
      << log;
  EXPECT_EQ("", signatureParent(sig));
}

// The signature-policy settings reach a CAdES signature: its signed
// attributes carry the policy identifier.
TEST_F(EngineSign, SignaturePolicyOfTheSettings)
{
  engine->settings->SigPolicyOn = true;
  engine->settings->SigPolicyId = "1.3.6.1.4.1.32473.7.1";
  engine->settings->SigPolicyHashAlgo = 3;
  engine->settings->SigPolicyHash = "47DEQpj8HBSa+/TImW+5JCeuQeRkm5NMpJWZG3hSuFU=";
  auto t = built("doc.txt", SGN_FORMAT_CADES_CMS, SGN_TYPE_ENVELOPING, 4);
  ASSERT_FALSE(t.isNull());
  MVResultEvent event;
  ASSERT_LE(engine->sign(t, &event), 10) << report();
  std::string log;
  ASSERT_TRUE(sh("openssl cms -cmsout -print -inform DER -in doc.txt.rpr", &log)) << log;
  EXPECT_NE(std::string::npos, log.find("1.3.6.1.4.1.32473.7.1")) << log;
  EXPECT_EQ("", peerCheck(SGN_FORMAT_CADES_CMS, SGN_TYPE_ENVELOPING, "doc.txt.rpr", "doc.txt"));
}

// A visible PAdES task whose rectangle is empty (no width, no height, or
// neither) is refused: an error code with a text that says why, no working
// file, the document unchanged; it is never signed invisibly while the
// result says the visible signature was made.
TEST_F(EngineSign, VisiblePadesWithAnEmptyRectangleIsAnError)
{
  const std::string pdf = tasktest::onePagePdf("0 0 595 842", "BT 72 720 Td ET    ");
  const struct {
    const char* what;
    double width, height;
  } cases[] = {{"no width", 0, 60}, {"no height", 200, 0}, {"nothing", 0, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    suitetest::writeFile(file("doc.pdf"), pdf);
    auto in = dialogTask("doc.pdf", SGN_FORMAT_PADES_VISIBLE, SGN_TYPE_ENVELOPING, 4);
    in->appearance.x = 100;
    in->appearance.y = 500;
    in->appearance.width = c.width;
    in->appearance.height = c.height;
    in->appearanceSet = true;
    auto tasks = build({in});
    ASSERT_EQ(1u, tasks.size());
    MVResultEvent event;
    EXPECT_EQ(20, engine->sign(tasks.front(), &event));
    const std::string shown = engine->getMrvReportText().toStdString();
    EXPECT_NE(std::string::npos, shown.find("Nie wskazano miejsca podpisu graficznego (pusty prostokąt)")) << shown;
    EXPECT_FALSE(exists("doc.pdf.rpr"));
    EXPECT_EQ(pdf, bytes("doc.pdf"));
  }
}

// A visible signature's PDF damaged after its placement was read: fitting
// the rectangle refuses it, and the task's result names the reader's cause
// with the damaged object's offset, as the signing's own refusal would;
// nothing is written and the document stays as it was.
TEST_F(EngineSign, VisiblePadesRefusedWhileFittingNamesTheReadersCause)
{
  const std::string pdf = tasktest::onePagePdf("0 0 595 842", "BT 72 720 Td ET    ");
  suitetest::writeFile(file("doc.pdf"), pdf);
  auto in = dialogTask("doc.pdf", SGN_FORMAT_PADES_VISIBLE, SGN_TYPE_ENVELOPING, 4);
  in->appearance.page = 1;
  in->appearance.x = 100;
  in->appearance.y = 500;
  in->appearance.width = 200;
  in->appearance.height = 60;
  in->appearanceSet = true;
  auto tasks = build({in});
  ASSERT_EQ(1u, tasks.size());
  // The catalog's header overwritten in place: every offset stays right.
  std::string damaged = pdf;
  const std::size_t catalog = damaged.find("1 0 obj");
  ASSERT_NE(std::string::npos, catalog);
  damaged.replace(catalog, 7, "@@@@@@@");
  suitetest::writeFile(file("doc.pdf"), damaged);
  MVResultEvent event;
  EXPECT_EQ(233, engine->sign(tasks.front(), &event));
  const std::string said = tasks.front()->failureText.toStdString();
  EXPECT_EQ(0u, said.find("Plik PDF jest uszkodzony w bajcie " + std::to_string(catalog) + ": \"")) << said;
  EXPECT_FALSE(exists("doc.pdf.rpr"));
  EXPECT_EQ(damaged, bytes("doc.pdf"));
}

// The service's names of formats and packagings; a value without a row has
// the empty name.
template <typename Map>
QString nameOf(const Map& map, typename Map::key_type key)
{
  const auto row = map.find(key);
  return row != map.end() ? row->second : QString();
}

TEST(EngineSealNames, Tables)
{
  EXPECT_EQ(QStringLiteral("XAdES"), nameOf(signatureFormatMap, SGN_FORMAT_XADES));
  EXPECT_EQ(QStringLiteral("CAdES"), nameOf(signatureFormatMap, SGN_FORMAT_CADES_CMS));
  EXPECT_EQ(QStringLiteral("PAdES"), nameOf(signatureFormatMap, SGN_FORMAT_PADES));
  EXPECT_EQ(QStringLiteral("PAdES"), nameOf(signatureFormatMap, SGN_FORMAT_PADES_VISIBLE));
  EXPECT_EQ(QString(), nameOf(signatureFormatMap, SGN_FORMAT_CADES_SMIME));
  EXPECT_EQ(QString(), nameOf(signatureFormatMap, SGN_FORMAT_ASIC));
  EXPECT_EQ(QStringLiteral("ENVELOPING"), nameOf(signatureTypeMap, SGN_TYPE_ENVELOPING));
  EXPECT_EQ(QStringLiteral("DETACHED"), nameOf(signatureTypeMap, SGN_TYPE_DETACHED));
  EXPECT_EQ(QStringLiteral("ENVELOPED"), nameOf(signatureTypeMap, SGN_TYPE_ENVELOPED));
  EXPECT_EQ(QString(), nameOf(signatureTypeMap, SGN_TYPE_NONE));
}

struct SealCase {
  const char* name;
  SgnFormatGui format;
  SgnTypeGui type;
  int code;  // 0: any failure
  const char* logged;
};
void PrintTo(const SealCase& c, std::ostream* os) { *os << c.name; }

class SealRefused : public EngineSign, public ::testing::WithParamInterface<SealCase> {};

// A seal that cannot be made leaves no working file (a stale one included)
// and never touches the input: an enveloped XML seal of a text that is no
// XML ends with 183 before the service is asked; without a configured
// service the seal is refused. The log names what would have been sent
// (packaging 0 as enveloping, no name for S/MIME) and the result.
TEST_P(SealRefused, LeavesNoWorkingFile)
{
  const SealCase& c = GetParam();
  // The seal logs to the program's text log: only what this case added counts.
  const std::string logPath = RezedeificationLogger::get()->path();
  ASSERT_GT(logPath.size(), 11u);
  EXPECT_EQ("/MVLogs.txt", logPath.substr(logPath.size() - 11)) << "the signing program's log";
  const std::size_t logBefore = suitetest::readFile<std::string>(logPath).size();
  QSharedPointer<MVTaskParam> t(new MVTaskParam(MRV_OP_SEAL));
  t->input = qfile("doc.txt");
  t->temporary = qfile("doc.txt.rpr");
  t->output = t->temporary;
  t->signatureFormat = c.format;
  t->signatureType = c.type;
  t->signatureForm = 5;
  suitetest::writeFile(file("doc.txt.rpr"), "stale");
  // The stand-in for the working file the task made when it began.
  t->ownFiles << t->temporary;
  const int rc = engine->seal(t, nullptr);
  if (c.code != 0) {
    EXPECT_EQ(c.code, rc);
  } else {
    EXPECT_GT(rc, 10);
  }
  EXPECT_FALSE(exists("doc.txt.rpr"));
  EXPECT_EQ(content, bytes("doc.txt"));
  const std::string whole = suitetest::readFile<std::string>(logPath);
  ASSERT_GE(whole.size(), logBefore) << logPath;
  const std::string log = whole.substr(logBefore);
  EXPECT_NE(std::string::npos, log.find("[INFO] MrvGuiCtx::seal BEGIN\n")) << log;
  // The logged lines in their order, each after its own time stamp.
  std::size_t at = 0;
  const std::string logged = c.logged;
  for (std::size_t from = 0; from < logged.size();) {
    const std::size_t end = logged.find('\n', from);
    const std::string line = logged.substr(from, end == std::string::npos ? std::string::npos : end + 1 - from);
    at = log.find(line, at);
    EXPECT_NE(std::string::npos, at) << line << "\n" << log;
    if (at == std::string::npos)
      break;
    at += line.size();
    from = end == std::string::npos ? logged.size() : end + 1;
  }
  EXPECT_NE(std::string::npos, log.find("[INFO] MrvGuiCtx::seal END return:" + std::to_string(rc) + "\n")) << log;
  if (c.type == SGN_TYPE_NONE) {
    EXPECT_EQ(SGN_TYPE_ENVELOPING, t->signatureType);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Seal, SealRefused,
    ::testing::Values(
        SealCase{"XmlEnvelopedOfText", SGN_FORMAT_XADES, SGN_TYPE_ENVELOPED, 183,
                 "MrvGuiCtx::seal signatureFormat: XAdES ,signatureType: ENVELOPED ,signatureForm: T\n"},
        SealCase{"PackagingZeroNoService", SGN_FORMAT_CADES_CMS, SGN_TYPE_NONE, 0,
                 "MrvGuiCtx::seal signatureFormat: CAdES ,signatureType: ENVELOPING ,signatureForm: T\n"},
        SealCase{"SmimeHasNoName", SGN_FORMAT_CADES_SMIME, SGN_TYPE_DETACHED, 0,
                 "MrvGuiCtx::seal signatureFormat:  ,signatureType: DETACHED ,signatureForm: T\n"
                 "[INFO] MrvGuiCtx::seal signatureFormat: 2 ,signatureType: 2\n"}),
    [](const ::testing::TestParamInfo<SealCase>& i) { return std::string(i.param.name); });

}  // namespace

namespace {

// The number of signatures pdfsig lists in a PDF.
int pdfsigCount(const std::string& log)
{
  int n = 0;
  for (std::size_t at = log.find("Signature #"); at != std::string::npos; at = log.find("Signature #", at + 1))
    ++n;
  return n;
}

}  // namespace

// A signing of a large PDF in place, cancelled when 10 %, 50 % and 99 % of
// the file are written: the answer is the cancel, the PDF stays byte for
// byte as it was and no working file is left. Signed without a cancel, the
// same file verifies in pdfsig.
TEST_F(EngineSign, LargePdfCancelledAtAnyPointStaysAsItWas)
{
  SUITE_NEED_PROGRAM("pdfsig", "poppler-utils");
  struct statvfs fs {};
  const bool room = statvfs(work.path().c_str(), &fs) == 0 &&
                    static_cast<std::uint64_t>(fs.f_bavail) * fs.f_frsize > (std::uint64_t(2) << 30);
  SUITE_SKIP_UNLESS(room, "too little free disk for the 128 MB signed file");
  ASSERT_TRUE(writeLargePdf(file("doc.pdf"), std::int64_t(128) << 20));
  std::string sum;
  ASSERT_TRUE(sh("sha256sum doc.pdf", &sum)) << sum;
  const std::int64_t size = QFileInfo(qfile("doc.pdf")).size();
  const QDir folder(QString::fromStdString(work.path()));
  const QStringList before = folder.entryList(QDir::Files);
  for (int percent : {10, 50, 99}) {
    SCOPED_TRACE(percent);
    auto t = built("doc.pdf", SGN_FORMAT_PADES, SGN_TYPE_ENVELOPING, 4);
    ASSERT_FALSE(t.isNull());
    ASSERT_EQ(0, engine->fileOperationsBegin(t));
    int rc = 0;
    {
      CancelWhenWritten cancel(*engine, work.path(), "doc.pdf", size / 100 * percent);
      ASSERT_TRUE(cancel.ok());
      MVResultEvent event;
      event.task = t;
      rc = engine->sign(t, &event);
      cancel.finish();
      EXPECT_TRUE(cancel.fired());
      // A cancel that came after the core's last block is met before the
      // rename.
      if (rc >= 0 && rc <= 10)
        rc = engine->fileOperationsEnd(t);
    }
    EXPECT_EQ(-23, rc) << report();
    engine->removeWorkingFiles(t);
    engine->cancelRequested = false;
    engine->skipAllExisting = false;
    engine->cancelWorkerCalls(false);
    std::string now;
    EXPECT_TRUE(sh("sha256sum doc.pdf", &now)) << now;
    EXPECT_EQ(sum, now);
    EXPECT_EQ(before, folder.entryList(QDir::Files));
  }
  auto t = built("doc.pdf", SGN_FORMAT_PADES, SGN_TYPE_ENVELOPING, 4);
  ASSERT_FALSE(t.isNull());
  ASSERT_EQ(0, engine->fileOperationsBegin(t));
  MVResultEvent event;
  event.task = t;
  ASSERT_LE(engine->sign(t, &event), 10) << report();
  EXPECT_EQ(0, engine->fileOperationsEnd(t));
  EXPECT_EQ("", pdfsigAllValid("doc.pdf"));
  EXPECT_EQ(before, folder.entryList(QDir::Files));
  ASSERT_TRUE(sh("rm -f doc.pdf"));
}

// Two signings of one PDF in place begun together (each reads the same
// file): the one that ends first replaces it, the other is told that the
// file changed and replaces nothing; signed again it adds its signature.
// pdfsig finds every signature made, none lost. A cancel before the rename
// leaves the PDF byte for byte as it was, whenever it came.
TEST_F(EngineSign, PdfSignedInPlaceLosesNoWritersSignature)
{
  SUITE_NEED_PROGRAM("pdfsig", "poppler-utils");
  suitetest::writeFile(file("doc.pdf"), tasktest::onePagePdf("0 0 595 842", "BT 72 720 Td ET    "));
  auto signInPlace = [&](const QSharedPointer<MVTaskParam>& t) {
    MVResultEvent event;
    event.task = t;
    return engine->sign(t, &event);
  };
  int expected = 0;
  for (int round = 0; round < 3; ++round) {
    SCOPED_TRACE(round);
    QSharedPointer<MVTaskParam> two[2] = {built("doc.pdf", SGN_FORMAT_PADES, SGN_TYPE_ENVELOPING, 4),
                                          built("doc.pdf", SGN_FORMAT_PADES, SGN_TYPE_ENVELOPING, 4)};
    ASSERT_FALSE(two[0].isNull() || two[1].isNull());
    for (auto& t : two)
      ASSERT_EQ(0, engine->fileOperationsBegin(t));
    ASSERT_NE(two[0]->temporary, two[1]->temporary);
    for (auto& t : two)
      ASSERT_LE(signInPlace(t), 10) << report();
    // Either may end first.
    const int first = round % 2, second = 1 - first;
    EXPECT_EQ(0, engine->fileOperationsEnd(two[first]));
    EXPECT_EQ(-24, engine->fileOperationsEnd(two[second]));
    engine->removeWorkingFiles(two[second]);
    ++expected;
    // The user signs the changed file again.
    auto again = built("doc.pdf", SGN_FORMAT_PADES, SGN_TYPE_ENVELOPING, 4);
    ASSERT_FALSE(again.isNull());
    ASSERT_EQ(0, engine->fileOperationsBegin(again));
    ASSERT_LE(signInPlace(again), 10) << report();
    EXPECT_EQ(0, engine->fileOperationsEnd(again));
    ++expected;
    std::string log;
    sh("pdfsig -nocert doc.pdf 2>&1", &log);
    EXPECT_EQ(expected, pdfsigCount(log)) << log;
    EXPECT_EQ("", pdfsigAllValid("doc.pdf"));
  }
  EXPECT_EQ(1u, QDir(QString::fromStdString(work.path())).entryList({"doc.pdf*"}, QDir::Files).size());

  // Cancelled before the signature is made, once it is made, and after the
  // last check: the PDF stays as it was and no working file is left.
  const std::string before = bytes("doc.pdf");
  for (int at = 0; at < 2; ++at) {
    SCOPED_TRACE(at);
    auto t = built("doc.pdf", SGN_FORMAT_PADES, SGN_TYPE_ENVELOPING, 4);
    ASSERT_FALSE(t.isNull());
    ASSERT_EQ(0, engine->fileOperationsBegin(t));
    if (at == 0)
      engine->cancelRequested = true;
    ASSERT_LE(signInPlace(t), 10) << report();
    engine->cancelRequested = true;
    EXPECT_EQ(-23, engine->fileOperationsEnd(t));
    engine->removeWorkingFiles(t);
    engine->cancelRequested = false;
    EXPECT_EQ(before, bytes("doc.pdf"));
    EXPECT_EQ(1u, QDir(QString::fromStdString(work.path())).entryList({"doc.pdf*"}, QDir::Files).size());
  }
}

// A file of the user's with the name a working file once had ("X.rpr"
// beside X) stays as it is: through a task built and dropped before it
// began, and through a signing that puts its result in place.
TEST_F(EngineSign, UsersFileNamedLikeAWorkingFileSurvives)
{
  SUITE_NEED_PROGRAM("pdfsig", "poppler-utils");
  suitetest::writeFile(file("doc.pdf"), tasktest::onePagePdf("0 0 595 842", "BT 72 720 Td ET    "));
  struct Case {
    const char* input;
    SgnFormatGui format;
  };
  const Case cases[] = {{"doc.pdf", SGN_FORMAT_PADES}, {"doc.txt", SGN_FORMAT_CADES_CMS}};
  const std::string mine = "the user's own file";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.input);
    const std::string name = std::string(c.input) + ".rpr";
    suitetest::writeFile(file(name), mine);
    // Tasks as the engine builds them.
    std::list<QSharedPointer<MVTaskParam>> tasks;
    std::list<MVBadFileParam> bad;
    ASSERT_TRUE(engine->buildSignatureTaskList({dialogTask(c.input, c.format, SGN_TYPE_ENVELOPING, 4)}, tasks, bad,
                                               false));
    ASSERT_EQ(1u, tasks.size());
    auto dropped = tasks.front();
    ASSERT_TRUE(dropped->temporary.isEmpty());
    engine->removeWorkingFiles(dropped);
    EXPECT_EQ(mine, bytes(name));

    tasks.clear();
    ASSERT_TRUE(engine->buildSignatureTaskList({dialogTask(c.input, c.format, SGN_TYPE_ENVELOPING, 4)}, tasks, bad,
                                               false));
    ASSERT_EQ(1u, tasks.size());
    auto t = tasks.front();
    ASSERT_EQ(0, engine->fileOperationsBegin(t));
    EXPECT_NE(qfile(name), t->temporary);
    MVResultEvent event;
    event.task = t;
    ASSERT_LE(engine->sign(t, &event), 10) << report();
    EXPECT_EQ(0, engine->fileOperationsEnd(t));
    EXPECT_EQ(mine, bytes(name));
    if (c.format == SGN_FORMAT_PADES)
      EXPECT_EQ("", pdfsigAllValid("doc.pdf"));
    else
      EXPECT_EQ("", peerCheck(c.format, SGN_TYPE_ENVELOPING, rel(t->output), c.input));
  }
}

// Two processes sign one PDF in place at the same moment, five times over
// (the second process is this program's child half below, told when to
// begin through its input): each round adds every signature whose process
// said saved, and a process that did not save was told the file changed
// (-24). pdfsig finds them all valid; none is lost without a word.
TEST_F(EngineSign, PdfSignedByTwoProcessesAtOnceLosesNothing)
{
  SUITE_NEED_PROGRAM("pdfsig", "poppler-utils");
  // Large enough (32 MB, sparse) that the two signings overlap.
  ASSERT_TRUE(writeLargePdf(file("doc.pdf"), std::int64_t(32) << 20));
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert(QStringLiteral("SIGN_CHILD_PDF"), qfile("doc.pdf"));
  std::unique_ptr<QProcess> children[2];
  for (auto& child : children) {
    child = std::make_unique<QProcess>();
    child->setProcessEnvironment(env);
    child->setProcessChannelMode(QProcess::SeparateChannels);
    child->start(QCoreApplication::applicationFilePath(),
                 {QStringLiteral("--gtest_filter=EngineSign.DISABLED_SignInPlaceChild"),
                  QStringLiteral("--gtest_also_run_disabled_tests")});
    ASSERT_TRUE(child->waitForStarted(60000));
  }
  // The answer of a child to one "sign" line: its result code.
  auto answer = [](QProcess& child, int& rc) {
    for (;;) {
      while (!child.canReadLine())
        if (!child.waitForReadyRead(300000))
          return false;
      const QByteArray line = child.readLine().trimmed();
      if (line.startsWith("signed ")) {
        rc = line.mid(7).toInt();
        return true;
      }
    }
  };
  int signatures = 0;
  for (int round = 0; round < 5; ++round) {
    SCOPED_TRACE(round);
    // Both lines are sent before either answer is read.
    for (auto& child : children)
      ASSERT_EQ(5, child->write("sign\n"));
    for (auto& child : children)
      ASSERT_TRUE(child->waitForBytesWritten(60000));
    int saved = 0;
    for (auto& child : children) {
      int rc = 1;
      ASSERT_TRUE(answer(*child, rc)) << child->readAllStandardError().toStdString();
      EXPECT_TRUE(rc == 0 || rc == -24) << rc;
      saved += rc == 0 ? 1 : 0;
    }
    // The first to finish always replaces the file.
    EXPECT_GE(saved, 1);
    signatures += saved;
    std::string log;
    sh("pdfsig -nocert doc.pdf 2>&1", &log);
    EXPECT_EQ(signatures, pdfsigCount(log)) << log;
    EXPECT_EQ("", pdfsigAllValid("doc.pdf"));
    EXPECT_EQ(1, QDir(QString::fromStdString(work.path())).entryList({"doc.pdf*"}, QDir::Files).size());
  }
  for (auto& child : children) {
    child->closeWriteChannel();
    EXPECT_TRUE(child->waitForFinished(300000));
    EXPECT_EQ(0, child->exitCode()) << child->readAllStandardOutput().toStdString();
  }
}

// The child half of PdfSignedByTwoProcessesAtOnceLosesNothing: for each
// line of its input, signs the PDF SIGN_CHILD_PDF in place as a task of the
// signing dialog does (the checks, the signature, the replacement) and
// answers "signed <code>".
TEST_F(EngineSign, DISABLED_SignInPlaceChild)
{
  const QString pdf = qEnvironmentVariable("SIGN_CHILD_PDF");
  ASSERT_FALSE(pdf.isEmpty());
  std::string line;
  while (std::getline(std::cin, line)) {
    auto t = dialogTask("doc.pdf", SGN_FORMAT_PADES, SGN_TYPE_ENVELOPING, 4);
    t->input = pdf;
    auto tasks = build({t});
    int rc = -20;
    if (!tasks.empty()) {
      const QSharedPointer<MVTaskParam> task = tasks.front();
      rc = engine->fileOperationsBegin(task);
      if (rc == 0) {
        MVResultEvent event;
        event.task = task;
        rc = engine->sign(task, &event);
        if (rc >= 0 && rc <= 10)
          rc = engine->fileOperationsEnd(task);
      }
      if (rc != 0)
        engine->removeWorkingFiles(task);
    }
    std::cout << "signed " << rc << std::endl;
  }
}
