// Sealing through the e-seal REST double: seal tasks made as the seal dialog
// makes them and built by the engine, the names of format, packaging and
// level the service receives, the working file written with the service's
// answer (real signatures of openssl verified by the peer), refusals that
// leave no working file, the visible seal's picture, the seal worker, and
// one seal over HTTPS with a trusted test CA.
#include <QImage>
#include <QThreadPool>

#include <cmath>
#include <cstdlib>
#include <string>

#include "actions/MVResultEvent.h"
#include "actions/MorvelanActionThreads.h"
#include "sign_fixture.h"
#include "src/api/core/pinapi_int.h"
#include "src/api/core/profileapi_int.h"
#include "src/src/tests/net/rest_double.h"
#include "task_fixture.h"
#include "task_run.h"

namespace {

using resttest::quoted;

constexpr const char* kSealPass = "seal-word-40213";
constexpr const char* kXml = "<?xml version=\"1.0\"?>\n<root><item>sealed</item></root>\n";

class EngineSeal : public signtest::EngineSign {
protected:
  static void SetUpTestSuite()
  {
    signtest::EngineSign::SetUpTestSuite();
    service_ = new resttest::RestDouble();
  }
  static void TearDownTestSuite()
  {
    delete service_;
    service_ = nullptr;
    signtest::EngineSign::TearDownTestSuite();
  }
  void SetUp() override
  {
    signtest::EngineSign::SetUp();
    if (HasFatalFailure() || IsSkipped())
      return;
    ASSERT_GT(service_->port(), 0);
    engine->settings->sealExtensions.insert({"*.*", SGN_FORMAT_CADES_CMS, SGN_TYPE_ENVELOPING});
    engine->settings->sealExtensions.insert({"*.PDF", SGN_FORMAT_PADES, SGN_TYPE_ENVELOPING});
    engine->settings->sealExtensions.insert({"*.XML", SGN_FORMAT_XADES, SGN_TYPE_ENVELOPED});
    engine->opType = MRV_OP_SEAL;
    suitetest::writeFile(file("doc.xml"), kXml);
    suitetest::writeFile(file("doc.pdf"), tasktest::onePagePdf("0 0 595 842", "BT 72 720 Td ET    "));
  }

  // The seal service of the session's profile at `url`; its password stored
  // in the core unless the worker is to ask for it.
  void configure(const std::string& url, bool password = true)
  {
    ASSERT_EQ(0, mrvSetVardoConfiguration(mrvGetProfileFromCtx(engine->ctx), url.c_str(), "seal-7", "sealer"));
    if (password) {
      ASSERT_EQ(0, mrvStorePINUtf8(engine->ctx, 64, kSealPass));
    }
  }

  // A seal task as the seal dialog makes it, built by the engine.
  QSharedPointer<MVTaskParam> sealTask(const std::string& input, SgnFormatGui format, SgnTypeGui type, long form)
  {
    QSharedPointer<MVTaskParam> t = dialogTask(input, format, type, form);
    t->opType = MRV_OP_SEAL;
    std::list<QSharedPointer<MVTaskParam>> tasks;
    std::list<MVBadFileParam> bad;
    EXPECT_TRUE(engine->buildSignatureTaskList({t}, tasks, bad, true));
    for (const MVBadFileParam& b : bad)
      ADD_FAILURE() << b.path.toStdString() << ": " << b.code;
    if (tasks.size() != 1)
      return QSharedPointer<MVTaskParam>();
    // The seal runs alone: its result is read under this name.
    tasks.front()->temporary = tasks.front()->workingBase + QStringLiteral(".rpr");
    return tasks.front();
  }

  // The answer of a scenario's seal: `bytes` with status 200.
  static void answer(const std::string& scenario, const std::string& bytes)
  {
    service_->scenario(scenario, "{\"sign\": {\"body_hex\": \"" + srvtest::hex(bytes) + "\"}}");
  }

  // What the service's last seal request of `scenario` carried under
  // "request.json.`name`"; "absent" when it was not sent.
  static std::string sent(const std::string& scenario, const std::string& name)
  {
    const auto seen = service_->seen(scenario, "sign");
    const auto it = seen.find("request.json." + name);
    return it == seen.end() ? "absent" : it->second;
  }

  static inline resttest::RestDouble* service_ = nullptr;
};

// How the service's answer of a case is made.
enum class Answer { Marker, OpensslCms, OpensslCmsDetached, OpensslSmime };

struct SealCase {
  const char* name;
  SgnFormatGui format;
  SgnTypeGui type;
  long form;
  const char* input;
  // What the service receives.
  const char* formatName;
  const char* packagingName;
  const char* level;
  // The output the builder names beside the input.
  const char* output;
  Answer answer;
};
void PrintTo(const SealCase& c, std::ostream* os) { *os << c.name; }

class SealNames : public EngineSeal, public ::testing::WithParamInterface<SealCase> {};

// Each format and packaging sealed through the double: the service receives
// the table's names, the level ("BES", "T" above 4), the key, the
// credentials and the input itself; the working file is the service's
// answer byte for byte (an openssl signature verifies for the peer), the
// input stays, and the output is left for the file operations to fill.
TEST_P(SealNames, ServiceReceivesTheNamesAndAnswersTheWorkingFile)
{
  const SealCase& c = GetParam();
  std::string reply;
  switch (c.answer) {
    case Answer::Marker:
      reply = std::string("sealed by the service: ") + c.name + std::string("\x00\xff\x01", 3);
      break;
    case Answer::OpensslCms:
    case Answer::OpensslCmsDetached:
      opensslSign("reply.der", c.answer == Answer::OpensslCmsDetached);
      ASSERT_FALSE(HasFatalFailure());
      reply = bytes("reply.der");
      break;
    case Answer::OpensslSmime: {
      std::string log;
      ASSERT_TRUE(sh("openssl smime -sign -binary -nodetach -md sha256 -in doc.txt -signer " +
                         pki.dir.file("leaf.pem") + " -inkey " + pki.dir.file("leaf.key") + " -out reply.p7s",
                     &log))
          << log;
      reply = bytes("reply.p7s");
      break;
    }
  }
  answer(c.name, reply);
  configure(service_->base(c.name));
  const std::string before = bytes(c.input);
  auto t = sealTask(c.input, c.format, c.type, c.form);
  ASSERT_FALSE(t.isNull());
  EXPECT_EQ(MRV_OP_SEAL, t->opType);
  EXPECT_EQ(c.input + std::string(".rpr"), rel(t->temporary));
  EXPECT_EQ(std::string(c.output), rel(t->output));

  ASSERT_LE(engine->seal(t, nullptr), 10) << report();
  ASSERT_EQ(1, service_->count(c.name, "sign"));
  EXPECT_EQ(quoted(c.formatName), sent(c.name, "signatureFormat"));
  EXPECT_EQ(quoted(c.packagingName), sent(c.name, "signatureType"));
  EXPECT_EQ(quoted(c.level), sent(c.name, "signatureForm"));
  EXPECT_EQ(quoted("seal-7"), sent(c.name, "certificateAlias"));
  EXPECT_EQ("absent", sent(c.name, "graphicSignature.keys"));
  const auto seen = service_->seen(c.name, "sign");
  EXPECT_EQ(std::string("[\"sealer\", \"") + kSealPass + "\"]", seen.at("auth"));
  EXPECT_EQ(quoted(srvtest::hex(before)), seen.at("file.hex"));

  EXPECT_EQ(reply, bytes(rel(t->temporary)));
  EXPECT_EQ(before, bytes(c.input));
  if (std::string(c.output) != c.input) {
    EXPECT_FALSE(exists(c.output));
  }
  switch (c.answer) {
    case Answer::OpensslCms:
      EXPECT_EQ("", peerCheck(SGN_FORMAT_CADES_CMS, SGN_TYPE_ENVELOPING, rel(t->temporary), c.input));
      break;
    case Answer::OpensslCmsDetached:
      EXPECT_EQ("", peerCheck(SGN_FORMAT_CADES_CMS, SGN_TYPE_DETACHED, rel(t->temporary), c.input));
      break;
    case Answer::OpensslSmime:
      EXPECT_EQ("", peerCheck(SGN_FORMAT_CADES_SMIME, SGN_TYPE_ENVELOPING, rel(t->temporary), c.input));
      break;
    case Answer::Marker:
      break;
  }
}

INSTANTIATE_TEST_SUITE_P(
    EngineSeal, SealNames,
    ::testing::Values(
        SealCase{"CmsAttached", SGN_FORMAT_CADES_CMS, SGN_TYPE_ENVELOPING, 4, "doc.txt", "CAdES", "ENVELOPING", "BES",
                 "doc.txt.sig", Answer::OpensslCms},
        SealCase{"CmsDetached", SGN_FORMAT_CADES_CMS, SGN_TYPE_DETACHED, 5, "doc.txt", "CAdES", "DETACHED", "T",
                 "doc.txt.sig", Answer::OpensslCmsDetached},
        SealCase{"Smime", SGN_FORMAT_CADES_SMIME, SGN_TYPE_ENVELOPING, 5, "doc.txt", "", "ENVELOPING", "T",
                 "doc.txt.p7s", Answer::Marker},
        SealCase{"XadesEnveloping", SGN_FORMAT_XADES, SGN_TYPE_ENVELOPING, 4, "doc.txt", "XAdES", "ENVELOPING", "BES",
                 "doc.txt.xades", Answer::Marker},
        // The archive level asks the service for a time-stamped seal.
        SealCase{"XadesDetached", SGN_FORMAT_XADES, SGN_TYPE_DETACHED, 12, "doc.txt", "XAdES", "DETACHED", "T",
                 "doc.txt.xades", Answer::Marker},
        SealCase{"XadesEnveloped", SGN_FORMAT_XADES, SGN_TYPE_ENVELOPED, 5, "doc.xml", "XAdES", "ENVELOPED", "T",
                 "doc.xml", Answer::Marker},
        SealCase{"PadesInvisible", SGN_FORMAT_PADES, SGN_TYPE_ENVELOPING, 4, "doc.pdf", "PAdES", "ENVELOPING", "BES",
                 "doc.pdf", Answer::Marker}),
    [](const ::testing::TestParamInfo<SealCase>& i) { return std::string(i.param.name); });

// A task with packaging 0 (as a caller other than the builder may hand it)
// is sealed as enveloping, and the task says so afterwards.
TEST_F(EngineSeal, PackagingZeroIsSentAsEnveloping)
{
  answer("zero", "zero-answer");
  configure(service_->base("zero"));
  auto t = task(MRV_OP_SEAL, "doc.txt", "doc.txt.rpr");
  t->signatureFormat = SGN_FORMAT_CADES_CMS;
  t->signatureType = SGN_TYPE_NONE;
  t->signatureForm = 4;
  ASSERT_LE(engine->seal(t, nullptr), 10) << report();
  EXPECT_EQ(quoted("ENVELOPING"), sent("zero", "signatureType"));
  EXPECT_EQ(quoted("CAdES"), sent("zero", "signatureFormat"));
  EXPECT_EQ("absent", sent("zero", "detachedSignatureFileName"));
  EXPECT_EQ(SGN_TYPE_ENVELOPING, t->signatureType);
  EXPECT_EQ("zero-answer", bytes("doc.txt.rpr"));
}

// A visible PAdES seal: the service receives the rectangle, the page and the
// picture of the seal (a JPEG of the rectangle's size at the resolution it
// prints at), and the working file is its answer.
TEST_F(EngineSeal, VisiblePadesSendsThePicture)
{
  // The seal's certificate names the seal in the picture.
  service_->scenario("visible", "{\"sign\": {\"body_hex\": \"" + srvtest::hex("visible-answer") +
                                    "\"}, \"certificate\": {\"body_hex\": \"" +
                                    srvtest::hex(suitetest::readFile<std::string>(pki.dir.file("leaf.der"))) +
                                    "\"}}");
  configure(service_->base("visible"));
  QSharedPointer<MVTaskParam> in = dialogTask("doc.pdf", SGN_FORMAT_PADES_VISIBLE, SGN_TYPE_ENVELOPING, 5);
  in->opType = MRV_OP_SEAL;
  in->appearance.page = 1;
  in->appearance.x = 100;
  in->appearance.y = 500;
  in->appearance.width = 200;
  in->appearance.height = 60;
  in->appearanceSet = true;
  std::list<QSharedPointer<MVTaskParam>> tasks;
  std::list<MVBadFileParam> bad;
  ASSERT_TRUE(engine->buildSignatureTaskList({in}, tasks, bad, true));
  ASSERT_EQ(1u, tasks.size());
  auto t = tasks.front();
  t->temporary = t->workingBase + QStringLiteral(".rpr");
  ASSERT_EQ(SGN_FORMAT_PADES_VISIBLE, t->signatureFormat);

  ASSERT_LE(engine->seal(t, nullptr), 10) << report();
  EXPECT_EQ(quoted("PAdES"), sent("visible", "signatureFormat"));
  EXPECT_EQ(quoted("T"), sent("visible", "signatureForm"));
  // The service's fields: the page, the rectangle's origin, its width and
  // height in points (imageWidth, imageHeight) and the picture's size in
  // pixels (onPdfWidth, onPdfHeight).
  auto number = [](const std::string& v) { return v == "absent" ? -1.0 : std::strtod(v.c_str(), nullptr); };
  const struct {
    const char* field;
    double value;
  } numbers[] = {{"pageNum", 1}, {"x", 100}, {"y", 500}, {"imageWidth", 200}, {"imageHeight", 60}};
  for (const auto& n : numbers) {
    SCOPED_TRACE(n.field);
    EXPECT_EQ(n.value, number(sent("visible", std::string("graphicSignature.") + n.field)));
  }
  // The picture decodes as a JPEG of the sent pixel size, of the
  // rectangle's proportions, at 150 to 200 dpi of its 200 pt width (sharp in
  // print, not larger than print needs), with ink on it.
  const std::string image = sent("visible", "graphicSignature.image");
  ASSERT_GT(image.size(), 2u);
  const QByteArray jpeg = QByteArray::fromBase64(QByteArray::fromStdString(image.substr(1, image.size() - 2)));
  EXPECT_TRUE(jpeg.startsWith("\xff\xd8"));
  const QImage picture = QImage::fromData(jpeg, "JPG");
  ASSERT_FALSE(picture.isNull());
  EXPECT_EQ(picture.width(), number(sent("visible", "graphicSignature.onPdfWidth")));
  EXPECT_EQ(picture.height(), number(sent("visible", "graphicSignature.onPdfHeight")));
  EXPECT_GE(picture.width(), 200 * 150 / 72);
  EXPECT_LE(picture.width(), static_cast<int>(std::ceil(200 * 200 / 72.0)) + 1);
  EXPECT_NEAR(200.0 / 60.0, static_cast<double>(picture.width()) / picture.height(), 0.02);
  int dark = 0;
  for (int y = 0; y < picture.height(); ++y)
    for (int x = 0; x < picture.width(); ++x)
      dark += qGray(picture.pixel(x, y)) < 128;
  EXPECT_GT(dark, 100);
  EXPECT_EQ("visible-answer", bytes("doc.pdf.rpr"));
}

struct RefusalCase {
  const char* name;
  const char* answers;  // the scenario's JSON
  int code;             // 0: any failure
};
void PrintTo(const RefusalCase& c, std::ostream* os) { *os << c.name; }

class SealRefusedByService : public EngineSeal, public ::testing::WithParamInterface<RefusalCase> {};

// The service refuses: the seal ends with a failure, a stale working file of
// an earlier attempt is gone, no output appears and the input is as it was.
TEST_P(SealRefusedByService, LeavesNoWorkingFile)
{
  const RefusalCase& c = GetParam();
  service_->scenario(c.name, c.answers);
  configure(service_->base(c.name));
  auto t = sealTask("doc.txt", SGN_FORMAT_CADES_CMS, SGN_TYPE_ENVELOPING, 5);
  ASSERT_FALSE(t.isNull());
  // The working file this name stands for is one the task made itself.
  suitetest::writeFile(file("doc.txt.rpr"), "stale");
  t->ownFiles << t->temporary;
  const int rc = engine->seal(t, nullptr);
  if (c.code != 0) {
    EXPECT_EQ(c.code, rc);
  } else {
    EXPECT_GT(rc, 10);
  }
  EXPECT_EQ(1, service_->count(c.name, "sign"));
  EXPECT_FALSE(exists("doc.txt.rpr"));
  EXPECT_FALSE(exists("doc.txt.sig"));
  EXPECT_EQ(content, bytes("doc.txt"));
}

INSTANTIATE_TEST_SUITE_P(
    EngineSeal, SealRefusedByService,
    ::testing::Values(RefusalCase{"Marker", R"({"sign": {"status": 500, "body": "ErrorAddLongForm"}})", 236},
                      RefusalCase{"ServerError", R"({"sign": {"status": 500, "body": "later"}})", 0},
                      RefusalCase{"Unauthorised", R"({"sign": {"status": 401}})", 0}),
    [](const ::testing::TestParamInfo<RefusalCase>& i) { return std::string(i.param.name); });

// A seal written directly to its new output (no working file of the task)
// that the service refuses: a file a user put under that name meanwhile is
// not the seal's, and stays as it was.
TEST_F(EngineSeal, RefusedSealKeepsAFileUnderItsOutputName)
{
  service_->scenario("RefusedDirect", R"({"sign": {"status": 500, "body": "later"}})");
  configure(service_->base("RefusedDirect"));
  auto t = sealTask("doc.txt", SGN_FORMAT_CADES_CMS, SGN_TYPE_ENVELOPING, 5);
  ASSERT_FALSE(t.isNull());
  t->temporary = t->output;
  t->viaTemporary = 0;
  t->ownFiles.clear();
  const std::string mine = "the user's own file\n";
  suitetest::writeFile(t->output.toStdString(), mine);
  EXPECT_GT(engine->seal(t, nullptr), 10);
  EXPECT_EQ(1, service_->count("RefusedDirect", "sign"));
  EXPECT_EQ(mine, suitetest::readFile<std::string>(t->output.toStdString()));
  EXPECT_EQ(content, bytes("doc.txt"));
}

class EngineSealWorker : public EngineSeal {
protected:
  bool runToEnd(tasktest::TaskRun& run)
  {
    engine->eventReceiver = &run;
    engine->opType = MRV_OP_SEAL;
    run.password = QString::fromLatin1(kSealPass);
    run.overwriteAnswers.assign(8, 1);
    run.start();
    const bool ended = guitest::spinUntil([&] { return run.done; }, 120000);
    QThreadPool::globalInstance()->waitForDone(20000);
    engine->eventReceiver = nullptr;
    return ended;
  }
};

// Seals through the signing worker (operation 12 calls seal): the worker asks
// the seal's password through the question protocol, the service's answers
// become the outputs the builder named (a PDF sealed in place), no working
// file is left, and the refused seal of a third task is reported with its
// code and leaves its document as it was.
TEST_F(EngineSealWorker, SealsThroughTheWorker)
{
  opensslSign("reply.der", false);
  ASSERT_FALSE(HasFatalFailure());
  const std::string cms = bytes("reply.der");
  service_->scenario("worker", "{\"sign\": {\"body_hex\": \"" + srvtest::hex(cms) + "\"}}");
  configure(service_->base("worker"), false);
  suitetest::writeFile(file("refused.txt"), "refused document\n");

  MorvelanSignatureThreadFactory factory;
  tasktest::TaskRun run(&factory);
  auto first = sealTask("doc.txt", SGN_FORMAT_CADES_CMS, SGN_TYPE_ENVELOPING, 4);
  auto pdf = sealTask("doc.pdf", SGN_FORMAT_PADES, SGN_TYPE_ENVELOPING, 4);
  auto refused = sealTask("refused.txt", SGN_FORMAT_CADES_CMS, SGN_TYPE_ENVELOPING, 4);
  ASSERT_FALSE(first.isNull() || pdf.isNull() || refused.isNull());
  run.queue = {first, pdf, refused};
  // The service refuses the third document.
  run.beforeTask = [](int i) {
    if (i == 2)
      service_->scenario("worker", R"({"sign": {"status": 500, "body": "ErrorAddLongForm"}})");
  };
  ASSERT_TRUE(runToEnd(run));
  ASSERT_EQ(3u, run.results.size());
  EXPECT_GE(run.pinQuestions, 1);
  for (int i = 0; i < 2; ++i) {
    ASSERT_FALSE(run.results[i]->taskResults.isEmpty());
    EXPECT_LE(run.results[i]->taskResults.front().code, 10) << run.results[i]->input.toStdString();
  }
  ASSERT_FALSE(run.results[2]->taskResults.isEmpty());
  EXPECT_EQ(236, run.results[2]->taskResults.front().code);
  EXPECT_EQ(3, service_->count("worker", "sign"));
  EXPECT_EQ(std::string("[\"sealer\", \"") + kSealPass + "\"]", service_->seen("worker", "sign").at("auth"));

  EXPECT_EQ(cms, bytes("doc.txt.sig"));
  EXPECT_EQ("", peerCheck(SGN_FORMAT_CADES_CMS, SGN_TYPE_ENVELOPING, "doc.txt.sig", "doc.txt"));
  EXPECT_EQ(cms, bytes("doc.pdf"));
  EXPECT_EQ(content, bytes("doc.txt"));
  EXPECT_EQ("refused document\n", bytes("refused.txt"));
  EXPECT_FALSE(exists("refused.txt.sig"));
  for (const char* working : {"doc.txt.rpr", "doc.pdf.rpr", "refused.txt.rpr"})
    EXPECT_FALSE(exists(working)) << working;
}

// The child half of EngineSeal.OverTrustedHttps, in a namespace whose system
// bundle trusts the test CA; disabled so that it never runs on its own.
TEST_F(EngineSeal, DISABLED_OverTrustedHttpsChild)
{
  const char* url = std::getenv("ENGINE_SEAL_URL");
  ASSERT_NE(nullptr, url) << "EngineSeal.OverTrustedHttps starts this one";
  configure(url);
  auto t = sealTask("doc.txt", SGN_FORMAT_CADES_CMS, SGN_TYPE_DETACHED, 5);
  ASSERT_FALSE(t.isNull());
  ASSERT_LE(engine->seal(t, nullptr), 10) << report();
  EXPECT_EQ("https-answer", bytes("doc.txt.rpr"));
}

// The same seal over HTTPS: the service's certificate chains to a CA the
// system bundle of a private mount namespace trusts.
TEST_F(EngineSeal, OverTrustedHttps)
{
  SUITE_SKIP_UNLESS(resttest::canUnshareMounts(), "no private mount namespace here");
  resttest::TestPki tls;
  SUITE_NEED(tls.ok(), "openssl could not make the test PKI", "openssl");
  resttest::RestDouble service(tls.file("srv.pem"), tls.file("srv.key"));
  ASSERT_GT(service.port(), 0);
  service.scenario("tls", "{\"sign\": {\"body_hex\": \"" + srvtest::hex("https-answer") + "\"}}");
  const int status = resttest::runTrustingCa("EngineSeal.DISABLED_OverTrustedHttpsChild", tls.file("ca.pem"),
                                             tls.file("bundle.pem"),
                                             "ENGINE_SEAL_URL='" + service.base("tls") + "'");
  EXPECT_EQ(0, status) << srvtest::readBytes(tls.file("bundle.pem.log"));
  ASSERT_EQ(1, service.count("tls", "sign"));
  const auto seen = service.seen("tls", "sign");
  EXPECT_EQ(quoted("CAdES"), seen.at("request.json.signatureFormat"));
  EXPECT_EQ(quoted("DETACHED"), seen.at("request.json.signatureType"));
  EXPECT_EQ(quoted("T"), seen.at("request.json.signatureForm"));
  EXPECT_EQ(quoted("doc.txt"), seen.at("request.json.detachedSignatureFileName"));
  EXPECT_EQ(quoted(srvtest::hex(content)), seen.at("file.hex"));
}

}  // namespace
