// Whole verification runs through the verification worker on the global
// thread pool, as the verification wizard starts them: tasks built by the
// engine, one worker per task, the trees the workers hand over read back
// through their item types and roles and matched against openssl's verdicts.
#include <QTest>
#include <QThreadPool>
#include <QTreeWidget>

#include "actions/MorvelanActionThreads.h"
#include "src/api/messages/countersignapi.h"
#include "task_run.h"
#include "verify_fixture.h"

using verifytest::childOfType;
using verifytest::iconIs;
using verifytest::signatureItems;
using verifytest::statusOf;
namespace rt = resulttree;

namespace {

// The run of the dialog that keeps the trees the workers hand over.
class KeepingRun : public tasktest::TaskRun {
public:
  using tasktest::TaskRun::TaskRun;
  ~KeepingRun() override { qDeleteAll(trees); }
  std::vector<QTreeWidgetItem*> trees;

  bool event(QEvent* e) override
  {
    if (static_cast<int>(e->type()) == 1001) {
      auto* r = static_cast<MVResultEvent*>(e);
      trees.push_back(r->treeItem);
      r->treeItem = nullptr;
    }
    return tasktest::TaskRun::event(e);
  }
};

class EngineVerifyE2E : public verifytest::EngineVerify {
protected:
  // Runs the tasks of `names` to the end through the verification worker.
  bool runAll(KeepingRun& run, const std::vector<std::string>& names)
  {
    for (const std::string& n : names)
      run.queue.push_back(wizardTask(n));
    engine->eventReceiver = &run;
    run.password = QString::fromLatin1(authtest::kFilePass);
    run.start();
    const bool ended = guitest::spinUntil([&] { return run.done; }, 120000);
    QThreadPool::globalInstance()->waitForDone(20000);
    engine->eventReceiver = nullptr;
    return ended;
  }
};

// Three files through the worker: a correct signature, a changed one and a
// truncated one. Each task hands over its tree; the first is green with
// status 4, the second red with 2 as openssl rejects it, the third carries
// the worker's error line under a red root and no signature item; the
// existing output of the failed file is untouched.
TEST_F(EngineVerifyE2E, WorkerTreesMatchThePeersVerdicts)
{
  peerSign("good.p7m", false);
  std::string der = bytes("good.p7m");
  const std::size_t at = der.find("the document of the operation tests");
  ASSERT_NE(std::string::npos, at);
  std::string changed = der;
  changed[at] = 'X';
  suitetest::writeFile(file("changed.p7m"), changed);
  suitetest::writeFile(file("cut.p7m"), der.substr(0, der.size() / 2));
  suitetest::writeFile(file("cut"), std::string("kept\n"));
  useFreshCrl();
  ASSERT_FALSE(HasFatalFailure());
  EXPECT_EQ("", peerVerdict("good.p7m", "fresh.der"));
  EXPECT_NE("", peerVerdict("changed.p7m", "fresh.der"));

  MorvelanVerifyThreadFactory factory;
  KeepingRun run(&factory);
  // The existing output of the cut file is kept by the user's answer.
  run.overwriteAnswers = {1};
  ASSERT_TRUE(runAll(run, {"good.p7m", "changed.p7m", "cut.p7m"}));
  ASSERT_EQ(3u, run.results.size());
  ASSERT_EQ(3u, run.trees.size());

  ASSERT_NE(nullptr, run.trees[0]);
  EXPECT_LE(run.results[0]->taskResults.front().code, 10);
  auto sigs = signatureItems(run.trees[0]);
  ASSERT_EQ(1u, sigs.size());
  EXPECT_EQ(4, statusOf(sigs[0]).status);
  EXPECT_TRUE(iconIs(sigs[0], verifytest::kGreen));
  EXPECT_EQ(4, run.results[0]->lowestStatus);
  EXPECT_EQ(content, bytes("good"));

  ASSERT_NE(nullptr, run.trees[1]);
  EXPECT_LE(run.results[1]->taskResults.front().code, 10);
  sigs = signatureItems(run.trees[1]);
  ASSERT_EQ(1u, sigs.size());
  EXPECT_EQ(2, statusOf(sigs[0]).status);
  EXPECT_TRUE(iconIs(sigs[0], verifytest::kRed));
  EXPECT_EQ(2, run.results[1]->lowestStatus);

  const int code = run.results[2]->taskResults.front().code;
  EXPECT_GT(code, 10);
  QTreeWidgetItem* failed = run.trees[2];
  ASSERT_NE(nullptr, failed);
  EXPECT_EQ(rt::RootItem, failed->type());
  EXPECT_TRUE(iconIs(failed, ":/images/images/doc_red.png"));
  ASSERT_EQ(1, failed->childCount());
  EXPECT_EQ(QString::fromUtf8("Błąd weryfikacji podpisu: Nie można zweryfikować pliku ") + qfile("cut.p7m") + ": " +
                MrvGuiCtx::afterColon(engine->getErrorText(code)) + ".",
            failed->child(0)->text(0));
  EXPECT_TRUE(signatureItems(failed).empty());
  EXPECT_EQ("kept\n", bytes("cut"));

  // The trees in a view, as the result page shows them.
  guitest::StepShots shots;
  QTreeWidget view;
  view.resize(900, 500);
  for (QTreeWidgetItem*& tree : run.trees) {
    view.addTopLevelItem(tree);
    tree = nullptr;
  }
  view.expandAll();
  view.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
  shots.shoot(&view, QStringLiteral("trees"));
}

// "Nie zastępuj" when the content's file exists: the signature is verified
// all the same and the existing file keeps its bytes; only the writing of
// the content is left out.
TEST_F(EngineVerifyE2E, KeepingTheExistingContentStillVerifies)
{
  peerSign("good.p7m", false);
  suitetest::writeFile(file("good"), std::string("earlier content\n"));
  useFreshCrl();
  ASSERT_FALSE(HasFatalFailure());
  MorvelanVerifyThreadFactory factory;
  KeepingRun run(&factory);
  run.overwriteAnswers = {3};
  ASSERT_TRUE(runAll(run, {"good.p7m"}));
  ASSERT_EQ(1u, run.results.size());
  ASSERT_EQ(1u, run.trees.size());
  EXPECT_FALSE(run.results[0]->skip);
  EXPECT_LE(run.results[0]->taskResults.front().code, 10);
  ASSERT_NE(nullptr, run.trees[0]);
  auto sigs = signatureItems(run.trees[0]);
  ASSERT_EQ(1u, sigs.size());
  EXPECT_EQ(4, statusOf(sigs[0]).status);
  EXPECT_EQ("earlier content\n", bytes("good"));
}

// The engine's own time-stamped signature, counter-signed by the engine,
// through the worker: one signature item, correct as openssl finds it, whose
// validity date follows its time stamps as the time-stamp walk reports them;
// the file's lowest status takes the counter-signatures in.
TEST_F(EngineVerifyE2E, TimeStampedCounterSignedOwnSignature)
{
  auto signing = built("doc.txt", SGN_FORMAT_CADES_CMS, SGN_TYPE_ENVELOPING, 5);
  ASSERT_FALSE(signing.isNull());
  MVResultEvent event;
  event.task = signing;
  engine->opType = MRV_OP_SIGN;
  ASSERT_LE(engine->sign(signing, &event), 10) << report();
  delete event.treeItem;
  event.treeItem = nullptr;
  ASSERT_TRUE(sh("mv doc.txt.rpr stamped.p7m"));
  ASSERT_EQ(1, verifiedSignatureTimeStamps("stamped.p7m"));

  // The engine counter-signs the verified signature.
  QSharedPointer<MVTaskParam> counter(new MVTaskParam(MRV_OP_COUNTERSIGN));
  counter->input = qfile("stamped.p7m");
  ASSERT_LE(mrvUnprotectMessageFile(engine->ctx, file("stamped.p7m").c_str(), file("cs.out").c_str(),
                                    &counter->msgInfo),
            10)
      << report();
  ASSERT_EQ(0, engine->buildCtrList(counter));
  engine->opType = MRV_OP_COUNTERSIGN;
  MVResultEvent counterEvent;
  counterEvent.task = counter;
  ASSERT_LE(engine->countersign(counter, &counterEvent), 10) << report();
  delete counterEvent.treeItem;
  counterEvent.treeItem = nullptr;
  // The counter-signed file is the task's working file.
  ASSERT_TRUE(sh("mv '" + counter->temporary.toStdString() + "' stamped.p7m"));
  engine->opType = MRV_OP_VERIFY;
  useFreshCrl();
  ASSERT_FALSE(HasFatalFailure());
  EXPECT_EQ("", peerVerdict("stamped.p7m", "fresh.der"));

  MorvelanVerifyThreadFactory factory;
  KeepingRun run(&factory);
  ASSERT_TRUE(runAll(run, {"stamped.p7m"}));
  ASSERT_EQ(1u, run.trees.size());
  ASSERT_NE(nullptr, run.trees[0]);
  EXPECT_LE(run.results[0]->taskResults.front().code, 10) << report();
  const auto sigs = signatureItems(run.trees[0]);
  ASSERT_EQ(1u, sigs.size());
  expectSigner(sigs[0], QStringLiteral("Forms leaf"));
  // The time stamp dates the signature before the CRL: correct without
  // resting on the CRL's date.
  EXPECT_EQ(4, statusOf(sigs[0]).status) << sigs[0]->text(0).toStdString();
  EXPECT_EQ(0, statusOf(sigs[0]).evidenceTime);
  EXPECT_TRUE(iconIs(sigs[0], verifytest::kGreen));
  SigInfo* sig = sigs[0]->data(0, rt::SigInfoRole).value<MorvelanObject>().sigInfo();
  ASSERT_NE(nullptr, sig);
  long counters = 0;
  ASSERT_LE(mrvGetCounterSignatureCount(sig, &counters), 10);
  EXPECT_EQ(1, counters);
  // The counter-signature, made at the basic form, lowers the file's form.
  EXPECT_EQ(4, run.results[0]->signatureForm);
  EXPECT_GE(run.results[0]->lowestStatus, 1);
  EXPECT_LE(run.results[0]->lowestStatus, 4);

  QTreeWidgetItem scratch(rt::SignatureItem);
  long stamps = 0, highest = 1;
  ASSERT_EQ(0, engine->analyseTimeStamps(sig, &scratch, stamps, highest));
  const QString validity = childOfType(sigs[0], rt::ValidityDateItem)->text(0);
  if (stamps > 0)
    EXPECT_EQ(QStringLiteral("Ważność podpisu zweryfikowana na dzień podany w znaczniku czasu."), validity);
  else
    EXPECT_TRUE(validity.endsWith(QStringLiteral(" (UTC)"))) << validity.toStdString();
}

}  // namespace
