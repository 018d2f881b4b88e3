// The verification worker over the real engine: a verification that fails
// gets the error line under the file's item, with the red document icon; one
// that succeeds is left as the engine made it.
#include <QTreeWidgetItem>

#include <memory>
#include <string>

#include "actions/MVResultEvent.h"
#include "actions/MorvelanActionThreads.h"
#include "engine/verify_fixture.h"

namespace {

using verifytest::EngineVerify;
using verifytest::iconIs;

const char kRedDocument[] = ":/images/images/doc_red.png";
const QString kErrorPrefix = QString::fromUtf8("Błąd weryfikacji podpisu: ");

class VerifyWorker : public EngineVerify {
protected:
  // Runs the worker's operation as its run() does, on this thread.
  int runTask(QSharedPointer<MVTaskParam> t)
  {
    event.task = t;
    ActionThreadVerify worker(nullptr);
    const int rc = worker.task(t, &event);
    root.reset(event.treeItem);
    event.treeItem = nullptr;
    return rc;
  }
  std::size_t errorLines() const
  {
    std::size_t n = 0;
    for (int i = 0; i < root->childCount(); ++i)
      n += root->child(i)->text(0).startsWith(kErrorPrefix) ? 1 : 0;
    return n;
  }
  MVResultEvent event;
  std::unique_ptr<QTreeWidgetItem> root;
};

TEST_F(VerifyWorker, FailedVerificationGetsTheErrorLineAndTheRedIcon)
{
  peerSign("att.p7m", false);
  const std::string der = bytes("att.p7m");
  suitetest::writeFile(file("cut.p7m"), der.substr(0, der.size() * 2 / 3));
  const int rc = runTask(wizardTask("cut.p7m"));
  ASSERT_GT(rc, 10);
  ASSERT_NE(nullptr, root);
  EXPECT_TRUE(iconIs(root.get(), kRedDocument));
  ASSERT_EQ(1, root->childCount());
  QTreeWidgetItem* line = root->child(0);
  EXPECT_EQ(0, line->type());
  const QString errorText = engine->getErrorText(static_cast<MrvError>(rc));
  EXPECT_FALSE(errorText.isEmpty());
  // The file named, with the code's text as its cause (the cut file reads).
  EXPECT_EQ(kErrorPrefix + QString::fromUtf8("Nie można zweryfikować pliku ") + qfile("cut.p7m") + ": " +
                MrvGuiCtx::afterColon(errorText) +
                (errorText.endsWith('!') || errorText.endsWith('.') ? "" : "."),
            line->text(0));
}

TEST_F(VerifyWorker, SuccessfulVerificationGetsNoErrorLine)
{
  peerSign("att.p7m", false);
  const int rc = runTask(wizardTask("att.p7m"));
  ASSERT_LE(rc, 10) << report();
  ASSERT_NE(nullptr, root);
  EXPECT_EQ(0u, errorLines());
  EXPECT_FALSE(iconIs(root.get(), kRedDocument));
}

}  // namespace
