// The run command's first run: a fresh home, the demonstration profile made
// by tools/make-demo-profile.sh with the tree's own morvelan_trustroot, the
// engine opened on it as the program opens it. A visible signature made with
// it is a real one for the peers (pdfsig finds it, its widget's /Rect is not
// empty, pdftoppm's picture of the page differs in the rectangle) and our own
// verification of it is green; a signature of a signer whose root the
// profile does not trust fails, and its text says how to add a root. The
// password of its key file is asked for a verification only until the session
// has opened the file.
#include <QFile>
#include <QFileInfo>
#include <QPushButton>
#include <QStackedWidget>
#include <QTest>
#include <QThreadPool>

#include <memory>
#include <string>

#include "documents/QtGuiSelectedFilesTreeWidget.h"
#include "documents/QtGuiSignDialogButtonBox.h"
#include "documents/VerifyResultWizardPage.h"
#include "documents/VerifySignatureWizard.h"
#include "engine/MrvGuiCtx.h"
#include "gui_support.h"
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

  // The engine over the demonstration profile as the program opens it: its
  // store on disk, no password given yet.
  void openDemoLocked()
  {
    closeEngine();
    engine.reset(new MrvGuiCtx);
    MrvProfile* p = mrvReadProfile(PROFILE_MEDIA_PATH, (home.path() + "/.davuzudezprofiles.conf").c_str(), kDemoName);
    ASSERT_NE(nullptr, p);
    open(p, MRVPROFILE_TYPE_PKCS12, 0, 0);
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_NE(nullptr, engine->ctx);
    engine->profileName = QString::fromLatin1(kDemoName);
    engine->settings->Timestamp = 0;
  }

  // A signature of note.txt by openssl with the demonstration key (its
  // certificate issued by the demonstration CA), the content inside, as
  // note.sig.
  void opensslDemoSignature()
  {
    suitetest::writeFile(file("note.txt"), "Notatka demonstracyjna\n");
    std::string log;
    ASSERT_TRUE(sh("openssl cms -sign -cades -binary -md sha256 -nodetach -in note.txt -signer '" + demo +
                       "/user.pem' -inkey '" + demo + "/user.key' -certfile '" + demo +
                       "/ca.crt' -outform DER -out note.sig 2>&1",
                   &log))
        << log;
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

// A verification needs no private key, but the demonstration profile's trust
// points live in its key file's configuration record, which only the file's
// password protects (the record carries no signature of its own). So the
// verification wizard of a fresh session asks for the password once, before
// the result, which is green for openssl's signature by the demonstration
// key; the question names no card.
TEST_F(DemoProfile, AFreshSessionsVerificationAsksThePasswordOnceAndIsGreen)
{
  ASSERT_NO_FATAL_FAILURE(opensslDemoSignature());
  ASSERT_NO_FATAL_FAILURE(openDemoLocked());
  ASSERT_FALSE(mrvKeyFileOpenedInt(engine->ctx));
  guitest::StepShots shots;
  authtest::PinTyper typer;
  typer.answers = {kDemoPass};
  std::unique_ptr<VerifySignatureWizard> wizard(new VerifySignatureWizard(MRV_OP_VERIFY, nullptr));
  wizard->addFileList({qfile("note.sig")});
  wizard->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(wizard.get()));
  shots.shoot(wizard.get(), "files");
  {
    guitest::ModalAnswerer answerer([&typer](QWidget* w) { typer(w); });
    QTest::mouseClick(wizard->buttonBox()->verifyButton, Qt::LeftButton);
    ASSERT_TRUE(guitest::spinUntil([&] { return wizard->pages()->currentIndex() == 1; }, 60000))
        << "the verification did not end";
    QThreadPool::globalInstance()->waitForDone();
  }
  shots.shoot(wizard.get(), "verified");
  EXPECT_EQ(1, typer.pinDialogs);
  EXPECT_TRUE(mrvKeyFileOpenedInt(engine->ctx));
  QtGuiSelectedFilesTreeWidget* tree = wizard->verifyPage()->filesTree();
  ASSERT_EQ(1, tree->topLevelItemCount());
  const auto task =
      tree->topLevelItem(0)->data(0, QtGuiSelectedFilesTreeWidget::TaskParamRole).value<QSharedPointer<MVTaskParam>>();
  ASSERT_FALSE(task.isNull());
  EXPECT_EQ(4, task->lowestStatus) << report();
  wizard.reset();
}

// Once the session has opened the key file, its record stays when the
// password and the keys go (as after a run under "ask every time"): a
// verification asks nothing and is still green through the profile's trust
// points; a refused password does not count as an opening. Signing then asks
// for the password, once, and openssl accepts the signature against the
// demonstration CA.
TEST_F(DemoProfile, AnOpenedKeyFileVerifiesWithoutThePasswordAndSigningAsksOnce)
{
  ASSERT_NO_FATAL_FAILURE(opensslDemoSignature());
  ASSERT_NO_FATAL_FAILURE(openDemoLocked());
  // An opening with a wrong password, also after a good one, counts as none.
  for (const char* password : {kDemoPass, "not-the-password", kDemoPass}) {
    const bool right = std::string(password) == kDemoPass;
    ASSERT_EQ(0, mrvStorePIN(engine->ctx, 1, password));
    const int rc = mrvAuthenticateEx(engine->ctx, 0);
    EXPECT_EQ(right, rc <= 10) << rc;
    EXPECT_EQ(right, mrvKeyFileOpenedInt(engine->ctx));
  }
  ASSERT_EQ(0, mrvCleanPIN(engine->ctx, 1));
  EXPECT_TRUE(mrvKeyFileOpenedInt(engine->ctx));

  authtest::PinTyper typer;
  typer.answers = {kDemoPass};
  guitest::ModalAnswerer answerer([&typer](QWidget* w) { typer(w); });
  engine->opType = MRV_OP_VERIFY;
  EXPECT_EQ(0, engine->askAndStorePins(true));
  EXPECT_EQ(0, typer.pinDialogs);
  QString line;
  EXPECT_EQ(4, verifiedStatus("note.sig", line).status) << line.toStdString() << "\n" << report();
  EXPECT_EQ(0, typer.pinDialogs);

  // The signature needs the key: the password is asked now, once.
  engine->opType = MRV_OP_SIGN;
  ASSERT_EQ(0, engine->askAndStorePins(true));
  EXPECT_EQ(1, typer.pinDialogs);
  // The question on the GUI thread is checked by the authentication after it.
  ASSERT_LE(mrvAuthenticateEx(engine->ctx, 0), 10) << report();
  engine->settings->signatureExtensions.insert({"*.TXT", SGN_FORMAT_CADES_CMS, SGN_TYPE_DETACHED});
  auto tasks = build({dialogTask("note.txt", SGN_FORMAT_CADES_CMS, SGN_TYPE_DETACHED, 4)});
  ASSERT_EQ(1u, tasks.size());
  MVResultEvent event;
  event.task = tasks.front();
  ASSERT_LE(engine->sign(tasks.front(), &event), 10) << engine->getMrvReportText().toStdString();
  delete event.treeItem;
  event.treeItem = nullptr;
  EXPECT_EQ(1, typer.pinDialogs);
  ASSERT_TRUE(QFile::rename(tasks.front()->temporary, qfile("note.txt.p7s")));
  std::string log;
  EXPECT_TRUE(sh("openssl cms -verify -binary -inform DER -in note.txt.p7s -content note.txt -CAfile '" + demo +
                     "/ca.crt' -out /dev/null 2>&1",
                 &log))
      << log;
}

}  // namespace
