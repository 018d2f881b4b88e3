// The documents of a detached signature that are not beside it are asked
// for from the file page's start of a run: the verification wizard's and
// the counter-signature wizard's "Verify" open the document dialog once,
// with a row for the signature; the document the user points to is the one
// verified (the signature verifies, openssl agrees). A dialog closed
// without a choice still lets the run go on: the signature then fails.
#include <QLineEdit>
#include <QMessageBox>
#include <QTreeWidget>

#include <QLabel>

#include "countersign_wizard_fixture.h"
#include "documents/SelectFilesWizardPage.h"
#include "documents/UserSelectDetachedFilesDialog.h"
#include "documents/VerifyResultWizardPage.h"

namespace {

using cswizardtest::WizardE2E;
using cswizardtest::settle;

QSharedPointer<MVTaskParam> rowTask(const QTreeWidgetItem* row)
{
  return row->data(0, QtGuiSelectedFilesTreeWidget::TaskParamRole).value<QSharedPointer<MVTaskParam>>();
}

}  // namespace

TEST_F(WizardE2E, FilePageAsksForTheMissingDocument)
{
  struct Case {
    const char* what;
    bool counterSignature;  // else the verification wizard
    bool pointed;           // the user points to the document
    int status;             // the signature's lowest status afterwards
  };
  const Case cases[] = {
      {"counter-signature, document pointed to", true, true, 4},
      {"verification, document pointed to", false, true, 4},
      {"verification, dialog closed", false, false, -1},
  };
  std::string log;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    guitest::StepShots shots;
    // The signature of doc.txt, whose own name points to "det".
    opensslSign("det.sig", true);
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_TRUE(sh("openssl cms -verify -binary -inform DER -in det.sig -content doc.txt -CAfile " + ca() +
                       " -purpose any -out /dev/null 2>&1",
                   &log))
        << log;
    if (c.counterSignature) {
      ASSERT_NO_FATAL_FAILURE(open({"det.sig"}));
    } else {
      ASSERT_NO_FATAL_FAILURE(openVerify({"det.sig"}));
    }
    int dialogs = 0;
    QStringList rows;
    QStringList boxes;
    guitest::ModalAnswerer answerer([&](QWidget* w) {
      if (auto* documents = qobject_cast<UserSelectDetachedFilesDialog*>(w)) {
        ++dialogs;
        auto* tree = documents->findChild<QTreeWidget*>(QStringLiteral("treeWidget"));
        for (int i = 0; tree != nullptr && i < tree->topLevelItemCount(); ++i)
          rows << tree->topLevelItem(i)->text(0);
        shots.shoot(w, "documents");
        if (c.pointed) {
          for (int row = 0; row < documents->rowCount(); ++row)
            documents->setChosenFile(row, qfile("doc.txt"));
          documents->accept();
        } else {
          documents->close();
        }
        return;
      }
      if (auto* message = qobject_cast<QMessageBox*>(w)) {
        boxes << message->text();
        message->accept();
        return;
      }
      if (auto* edit = w->findChild<QLineEdit*>("pinEdit")) {
        QTest::keyClicks(edit, QString::fromLatin1(authtest::kFilePass));
        QTest::keyClick(edit, Qt::Key_Return);
        return;
      }
      ADD_FAILURE() << "unexpected dialog " << w->metaObject()->className();
      w->close();
    });
    QTest::mouseClick(box()->verifyButton, Qt::LeftButton);
    ASSERT_TRUE(guitest::spinUntil([&] { return page() == 1; }, 60000)) << "the verification did not end";
    settle();
    shots.shoot(frame(), "verified");
    EXPECT_EQ(1, dialogs);
    ASSERT_EQ(1, rows.size());
    EXPECT_TRUE(rows[0].endsWith(QStringLiteral("det.sig"))) << rows[0].toStdString();
    EXPECT_EQ(QStringList(), boxes);

    QtGuiSelectedFilesTreeWidget* tree =
        c.counterSignature ? wizard->verifyPage()->filesTree() : vwiz()->verifyPage()->filesTree();
    ASSERT_EQ(1, tree->topLevelItemCount());
    QTreeWidgetItem* row = tree->topLevelItem(0);
    const QSharedPointer<MVTaskParam> task = rowTask(row);
    if (c.status == 4) {
      ASSERT_FALSE(task.isNull());
      EXPECT_EQ(4, task->lowestStatus);
    } else {
      // Without its document the signature is not verified.
      EXPECT_TRUE(task.isNull() || task->lowestStatus != 4);
      ASSERT_GE(row->childCount(), 1);
      EXPECT_TRUE(row->child(0)->text(0).startsWith(QString::fromUtf8("Błąd weryfikacji podpisu")))
          << row->child(0)->text(0).toStdString();
    }

    settle();
    wizard.reset();
    ASSERT_EQ(0, ::remove(file("det.sig").c_str()));
    // Closing a wizard ends the session: the next row starts on a new one.
    ASSERT_NO_FATAL_FAILURE(reopenKeyFileSession());
  }
}
