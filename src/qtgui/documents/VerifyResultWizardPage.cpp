#include "documents/VerifyResultWizardPage.h"

#include <QTabWidget>
#include <QTreeWidgetItem>

#include <functional>

#include "actions/MorvelanActionThreads.h"
#include "cards/Pkcs11Utils.h"
#include "documents/QtGuiSelectedFilesTreeWidget.h"
#include "engine/MrvGuiCtx.h"
#include "mainwindow/MorvelanMessageBox.h"
#include "src/src/profiles/mrvprofile.h"
#include "src/api/core/mrvobject.h"

namespace {
QSharedPointer<MVTaskParam> rowTask(const QTreeWidgetItem* row)
{
  return row->data(0, QtGuiSelectedFilesTreeWidget::TaskParamRole).value<QSharedPointer<MVTaskParam>>();
}
}  // namespace

VerifyResultWizardPage::VerifyResultWizardPage(QWidget* parent) : BasicTypeWizardPage(parent)
{
  optionsTab()->hide();
  optionsTab()->setEnabled(false);
  toolBar()->hide();
  filesTree()->setAcceptDrops(false);
  filesTree()->setContextMenuItems({QtGuiSelectedFilesTreeWidget::ShowRaport});
}

void VerifyResultWizardPage::displayResults()
{
  QtGuiSelectedFilesTreeWidget* tree = filesTree();
  for (MVResultEvent& result : results) {
    if (result.task.isNull())
      continue;
    QTreeWidgetItem* row = result.treeItem;
    result.treeItem = nullptr;
    const int code = result.getResultCode(0);
    if (row == nullptr) {
      row = new QTreeWidgetItem(QtGuiSelectedFilesTreeWidget::InputFileItem);
      row->setText(0, result.task->input);
    }
    // The engine's result tree names the file in its first line only when
    // the verification got that far.
    if (row->text(0).isEmpty())
      row->setText(0, result.task->chosenInput.isEmpty() ? result.task->input : result.task->chosenInput);
    // A file the verification refused comes with its row and the engine's
    // reason under it, built by the file page: the reason is not repeated.
    const bool refusedRow = mrvGuiCtx != nullptr && row->type() == QtGuiSelectedFilesTreeWidget::SignedFileItem &&
                            !row->data(0, QtGuiSelectedFilesTreeWidget::TaskParamRole).isValid() &&
                            row->childCount() == 1 &&
                            row->child(0)->text(0) == mrvGuiCtx->getErrorText(static_cast<MrvError>(code));
    if ((code > 10 || code < 0) && !refusedRow) {
      QString line = tr("Błąd weryfikacji podpisu: ");
      if (mrvGuiCtx != nullptr)
        line += mrvGuiCtx->getErrorText(static_cast<MrvError>(code));
      auto* error = new QTreeWidgetItem(row, 0);
      error->setText(0, line);
    }
    row->setData(0, QtGuiSelectedFilesTreeWidget::ResultCodeRole, code);
    row->setData(0, QtGuiSelectedFilesTreeWidget::ReportRole, QVariant::fromValue(result.getRaport()));
    tree->addTopLevelItem(row);
    row->setExpanded(true);
  }
  dropResultItems(results);
}

QStringList VerifyResultWizardPage::verifiedFiles() const
{
  QStringList files;
  QtGuiSelectedFilesTreeWidget* tree = filesTree();
  for (int i = 0; i < tree->topLevelItemCount(); ++i) {
    const QSharedPointer<MVTaskParam> task = rowTask(tree->topLevelItem(i));
    if (!task.isNull() && task->msgInfo != nullptr)
      files.append(task->input);
  }
  return files;
}

void VerifyResultWizardPage::startCountersing()
{
  if (mrvGuiCtx == nullptr || isRunning())
    return;
  std::list<QSharedPointer<MVTaskParam>> queue;
  QtGuiSelectedFilesTreeWidget* tree = filesTree();
  for (int i = 0; i < tree->topLevelItemCount(); ++i) {
    const QSharedPointer<MVTaskParam> task = rowTask(tree->topLevelItem(i));
    // Only a file whose signatures were read can be counter-signed; a task
    // counter-signed already has let them go.
    if (task.isNull() || task->msgInfo == nullptr)
      continue;
    queue.push_back(task);
  }
  if (queue.empty()) {
    MorvelanMessageBox box;
    box.setText(tr("Brak podpisów, do których można dodać kontrasygnatę."));
    box.exec();
    return;
  }
  if (mrvGuiCtx->profileType == MRVPROFILE_TYPE_PKCS11 &&
      Pkcs11Utils::Instance().checkCard(mrvGuiCtx->getPkcs11LibraryList()) != 0)
    return;
  if (!mrvGuiCtx->auth(true, false, true, true, true, false, nullptr) || !mrvGuiCtx->checkSigningCertificate())
    return;
  tasks.clear();
  for (const QSharedPointer<MVTaskParam>& task : queue) {
    task->opType = MRV_OP_COUNTERSIGN;
    // The results of the verification stay in the tree; the task reports
    // the counter-signature's own.
    task->taskResults.clear();
    (void)mrvGuiCtx->buildCtrList(task);
    tasks.push_back(task);
  }
  Q_EMIT resultClear();
  // The counter-signatures are signatures: their PIN is asked as for any.
  mrvGuiCtx->fromVerifyWizard = false;
  setActionThreadFactory(new MorvelanContrSignatureThreadFactory);
  runTasks(tr("Składanie kontrasygnaty :"));
}

void VerifyResultWizardPage::deleteUserData()
{
  QtGuiSelectedFilesTreeWidget* tree = filesTree();
  for (int i = 0; i < tree->topLevelItemCount(); ++i) {
    const QSharedPointer<MVTaskParam> task = rowTask(tree->topLevelItem(i));
    if (!task.isNull() && task->msgInfo != nullptr) {
      (void)mrvDeleteObject(task->msgInfo);
      task->msgInfo = nullptr;
    }
  }
}

void VerifyResultWizardPage::getVerifiedFilesList(QStringList& list)
{
  list.clear();
  const MrvOpType op = mrvGuiCtx != nullptr ? mrvGuiCtx->opType : MRV_OP_VERIFY;
  QtGuiSelectedFilesTreeWidget* tree = filesTree();
  for (int i = 0; i < tree->topLevelItemCount(); ++i) {
    const QSharedPointer<MVTaskParam> task = rowTask(tree->topLevelItem(i));
    if (task.isNull())
      continue;
    if (task->msgInfo != nullptr) {
      (void)mrvDeleteObject(task->msgInfo);
      task->msgInfo = nullptr;
    }
    if (task->lowestStatus != 4)
      continue;
    const std::int64_t form = task->signatureForm;
    if (form == 4) {
      list.append(task->input);
    } else if (form >= 5 && form <= 8) {
      list.append(task->input);
      canConvertToLong = true;
    } else if (form >= 9 && form <= 12) {
      // An X or archive form is LONG already.
      if (op != MRV_OP_ADD_LONG)
        list.append(task->input);
    }
  }
}

void VerifyResultWizardPage::startSelectConversionFiles()
{
  QStringList files;
  getVerifiedFilesList(files);
  Q_EMIT verifiedFilesListSet(files);
  Q_EMIT tasksFinished();
}

void VerifyResultWizardPage::initializePage()
{
  // Workers of a later counter-signature ask for the PIN again.
  if (mrvGuiCtx != nullptr)
    mrvGuiCtx->fromVerifyWizard = false;
  std::function<void(QTreeWidgetItem*)> visit = [&](QTreeWidgetItem* row) {
    const QSharedPointer<MVTaskParam> task = rowTask(row);
    if (!task.isNull() && task->lowestStatus == 4) {
      const std::int64_t form = task->signatureForm;
      if (form == 4) {
        if (task->protectionType == SIG_PDF)
          canAddArchiveForm = true;
      } else if (form >= 5 && form <= 8) {
        canConvertToLong = true;
        canAddArchiveForm = true;
      } else if (form >= 9 && form <= 12) {
        canAddArchiveForm = true;
      }
    }
    if (row->type() == QtGuiSelectedFilesTreeWidget::SignatureItem ||
        row->type() == QtGuiSelectedFilesTreeWidget::SignatureListItem)
      row->setExpanded(true);
    for (int c = 0; c < row->childCount(); ++c)
      visit(row->child(c));
  };
  QtGuiSelectedFilesTreeWidget* tree = filesTree();
  for (int i = 0; i < tree->topLevelItemCount(); ++i)
    visit(tree->topLevelItem(i));
}
