// The run command's first run: a fresh home, the demonstration profile made
// by tools/make-demo-profile.sh with the tree's own morvelan_trustroot, the
// engine opened on it as the program opens it. A visible signature made with
// it is a real one for the peers (pdfsig finds it, its widget's /Rect is not
// empty, pdftoppm's picture of the page differs in the rectangle) and our own
// verification of it is green; a signature of a signer whose root the
// profile does not trust fails, and its text says how to add a root.
#include <QFile>
#include <QFileInfo>

#include <string>

#include "engine/MrvGuiCtx.h"
#include "src/api/core/ctxapi_int.h"
#include "src/api/core/pinapi_int.h"
#include "src/api/core/profileapi_int.h"
#include "suite_tree.h"
#include "task_fixture.h"
#include "verify_fixture.h"

namespace {

using verifytest::signatureItems;
using verifytest::statusOf;

const char kDemoName[] = "PROFIL_DEMONSTRACYJNY";
const char kDemoPass[] = "demo-4217";

class DemoProfile : public verifytest::EngineVerify {
protected:
  void SetUp() override
  {
    verifytest::EngineVerify::SetUp();
    if (HasFatalFailure() || IsSkipped())
      return;
    SUITE_NEED_PROGRAM("openssl", "openssl");
    SUITE_NEED_PROGRAM("pdfsig", "poppler-utils");
    SUITE_NEED_PROGRAM("pdftoppm", "poppler-utils");
    SUITE_NEED_PROGRAM("qpdf", "qpdf");
    demo = home.path() + "/demo";
    std::string log;
    ASSERT_TRUE(makeDemo(log)) << log;
    EXPECT_NE(std::string::npos, log.find("DEMONSTRATION")) << log;
    suitetest::writeFile(file("doc.pdf"), tasktest::onePagePdf("0 0 595 842", "BT 72 720 Td ET    "));
  }

  // The run command's step in the test's home: true when it succeeded.
  bool makeDemo(std::string& log)
  {
    return sh("HOME='" + home.path() + "' MORVELAN_DEMO_PASSWORD=" + kDemoPass + " MORVELAN_SYSTEM_PROFILES='" +
                  home.path() + "/no-system-store' bash '" SUITE_SOURCE_DIR "/tools/make-demo-profile.sh' '" +
                  suitetest::buildTree() + "/bin' '" + demo + "' 2>&1",
              &log);
  }

  // The engine over the demonstration profile as its store on disk has it,
  // authenticated with the key file's password.
  void openDemo()
  {
    closeEngine();
    engine.reset(new MrvGuiCtx);
    MrvProfile* p = mrvReadProfile(PROFILE_MEDIA_PATH, (home.path() + "/.davuzudezprofiles.conf").c_str(), kDemoName);
    ASSERT_NE(nullptr, p);
    open(p, MRVPROFILE_TYPE_PKCS12, 0, 0);
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_NE(nullptr, engine->ctx);
    ASSERT_EQ(0, mrvStorePIN(engine->ctx, 1, kDemoPass));
    ASSERT_LE(mrvAuthenticateEx(engine->ctx, 0), 10) << report();
    engine->settings->Timestamp = 0;
    engine->settings->signatureExtensions.insert({"*.PDF", SGN_FORMAT_PADES_VISIBLE, SGN_TYPE_ENVELOPING});
    engine->opType = MRV_OP_SIGN;
    engine->fromVerifyWizard = true;
  }

  // doc.pdf signed with a visible signature at (100, 500), 200 x 60 on page
  // 1, moved to `name`.
  void signVisible(const std::string& name)
  {
    auto t = dialogTask("doc.pdf", SGN_FORMAT_PADES_VISIBLE, SGN_TYPE_ENVELOPING, 4);
    t->appearance.page = 1;
    t->appearance.x = 100;
    t->appearance.y = 500;
    t->appearance.width = 200;
    t->appearance.height = 60;
    t->appearanceSet = true;
    auto tasks = build({t});
    ASSERT_EQ(1u, tasks.size());
    MVResultEvent event;
    event.task = tasks.front();
    ASSERT_LE(engine->sign(tasks.front(), &event), 10) << engine->getMrvReportText().toStdString();
    ASSERT_TRUE(QFile::rename(tasks.front()->temporary, qfile(name)));
  }

  // The verification's status of the only signature of `name`, and its line.
  GuiSignatureStatus verifiedStatus(const std::string& name, QString& line)
  {
    engine->opType = MRV_OP_VERIFY;
    const verifytest::Verified v = verifyFile(name);
    engine->opType = MRV_OP_SIGN;
    EXPECT_LE(v.rc, 10);
    const auto sigs = signatureItems(v.root.get());
    if (sigs.size() != 1) {
      ADD_FAILURE() << sigs.size() << " signatures in " << name;
      return GuiSignatureStatus();
    }
    line = sigs[0]->text(0);
    return statusOf(sigs[0]);
  }

  std::string demo;
};

TEST_F(DemoProfile, ItsVisibleSignatureIsRealAndVerifiesGreen)
{
  ASSERT_NO_FATAL_FAILURE(openDemo());
  ASSERT_NO_FATAL_FAILURE(signVisible("signed.pdf"));

  std::string log;
  ASSERT_TRUE(sh("pdfsig signed.pdf 2>&1", &log)) << log;
  EXPECT_NE(std::string::npos, log.find("Signature #1")) << log;
  // The signer is the demonstration profile's.
  EXPECT_NE(std::string::npos, log.find("Jan Demonstracyjny")) << log;
  // The widget's rectangle, read by qpdf: where it was placed, not empty.
  ASSERT_TRUE(sh("qpdf --json=2 signed.pdf | python3 -c \"\n"
                 "import json,sys\n"
                 "o=json.load(sys.stdin)['qpdf'][1]\n"
                 "r=[v['value']['/Rect'] for v in o.values() if isinstance(v,dict) and "
                 "isinstance(v.get('value'),dict) and v['value'].get('/FT')=='/Sig' and '/Rect' in v['value']]\n"
                 "print(' '.join('%d' % round(x) for x in r[0]) if len(r)==1 else 'widgets: %d' % len(r))\"",
                 &log))
      << log;
  EXPECT_EQ("100 500 300 560\n", log);
  // The page's picture differs from the unsigned one inside the rectangle.
  ASSERT_TRUE(sh("pdftoppm -r 36 -f 1 -l 1 -png doc.pdf before && pdftoppm -r 36 -f 1 -l 1 -png signed.pdf after",
                 &log))
      << log;
  const QImage before(qfile("before-1.png"));
  const QImage after(qfile("after-1.png"));
  ASSERT_FALSE(before.isNull());
  ASSERT_EQ(before.size(), after.size());
  // 36 dpi: half a pixel per point; y from the top of an 842 pt page.
  const QRect inside(100 / 2 + 2, (842 - 560) / 2 + 2, 200 / 2 - 4, 60 / 2 - 4);
  int differ = 0;
  for (int y = inside.top(); y <= inside.bottom(); ++y)
    for (int x = inside.left(); x <= inside.right(); ++x)
      differ += before.pixel(x, y) != after.pixel(x, y) ? 1 : 0;
  EXPECT_GT(differ, 20) << "the signature is not seen on the page";

  QString line;
  const GuiSignatureStatus status = verifiedStatus("signed.pdf", line);
  EXPECT_EQ(4, status.status) << line.toStdString() << "\n" << report();
}

// A demonstration profile of an earlier run, made before its CA was trusted
// (no CRL beside its key), is completed by the next run: then its signature
// verifies green too; a run after that changes nothing.
TEST_F(DemoProfile, AnEarlierDemonstrationProfileIsTrustedByTheNextRun)
{
  ASSERT_TRUE(QFile::remove(QString::fromStdString(demo + "/ca.crl")));
  std::string log;
  ASSERT_TRUE(makeDemo(log)) << log;
  EXPECT_NE(std::string::npos, log.find("is trusted in PROFIL_DEMONSTRACYJNY only")) << log;
  EXPECT_EQ(std::string::npos, log.find("making the DEMONSTRATION profile")) << log;
  EXPECT_TRUE(QFileInfo::exists(QString::fromStdString(demo + "/ca.crl")));
  ASSERT_TRUE(makeDemo(log)) << log;
  EXPECT_EQ("", log);
  ASSERT_NO_FATAL_FAILURE(openDemo());
  ASSERT_NO_FATAL_FAILURE(signVisible("signed.pdf"));
  QString line;
  EXPECT_EQ(4, verifiedStatus("signed.pdf", line).status) << line.toStdString();
}

TEST_F(DemoProfile, ASignerOfAnotherRootFailsSayingHowToAddOne)
{
  // Signed by the tests' PKI signer, whose root the demonstration profile
  // does not trust.
  ASSERT_NO_FATAL_FAILURE(signVisible("foreign.pdf"));
  ASSERT_NO_FATAL_FAILURE(openDemo());
  QString line;
  const GuiSignatureStatus status = verifiedStatus("foreign.pdf", line);
  EXPECT_NE(4, status.status) << line.toStdString();
  EXPECT_EQ(2, status.reason) << line.toStdString();
  EXPECT_TRUE(line.contains(MrvGuiCtx::noRootHint())) << line.toStdString();
  EXPECT_TRUE(line.contains(QStringLiteral("morvelan_trustroot"))) << line.toStdString();
}

}  // namespace
