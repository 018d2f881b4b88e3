#include "documents/VerifyResultWizardPage.h"

#include <QGridLayout>
#include <QLabel>
#include <QPixmap>
#include <QTabWidget>
#include <QTreeWidgetItem>

#include <cstdint>
#include <functional>
#include <limits>

#include "actions/MorvelanActionThreads.h"
#include "cards/Pkcs11Utils.h"
#include "documents/QtGuiOutputFolderWidget.h"
#include "documents/QtGuiSelectedFilesTreeWidget.h"
#include "engine/MrvGuiCtx.h"
#include "mainwindow/MorvelanMessageBox.h"
#include "src/src/profiles/mrvprofile_int.h"
#include "src/api/core/mrvobject_int.h"

namespace {
QSharedPointer<MVTaskParam> rowTask(const QTreeWidgetItem* row)
{
  return row->data(0, QtGuiSelectedFilesTreeWidget::TaskParamRole).value<QSharedPointer<MVTaskParam>>();
}
}  // namespace

VerifyResultWizardPage::VerifyResultWizardPage(QWidget* parent) : BasicTypeWizardPage(parent)
{
  wizardKind = 0;
  initCustomComponents();
  optionsTab()->hide();
  optionsTab()->setEnabled(false);
  outputFolder()->hide();
  outputFolder()->setEnabled(false);
  using Tree = QtGuiSelectedFilesTreeWidget;
  // The status lines and the advice on a missing trust point are long: they
  // wrap rather than end in "…".
  filesTree()->setWrappedLines(true);
  filesTree()->setContextMenuItems({Tree::PresentDoc, Tree::ShowCrt, Tree::SigAttr, Tree::Separator, Tree::ShowRaport});
  toolBar()->createToolButtons({MVToolBar::DocumentView, MVToolBar::OpenDirectory, MVToolBar::SignatureAttributesView,
                                MVToolBar::CertificateView, MVToolBar::RaportView, MVToolBar::ViewPdfRaport,
                                MVToolBar::Separator, MVToolBar::Help});
  canConvertToLong = false;
  canAddArchiveForm = false;
}

void VerifyResultWizardPage::initCustomComponents()
{
  QtGuiSelectedFilesTreeWidget* tree = filesTree();
  tree->initCustomComponenets();
  tree->setAcceptDrops(false);
  MVToolBar* bar = toolBar();
  connect(bar, &MVToolBar::signalDocumentView, tree, &QtGuiSelectedFilesTreeWidget::onPresentDocAction);
  connect(bar, &MVToolBar::signalOpenDirectory, tree, &QtGuiSelectedFilesTreeWidget::openDirectory);
  connect(bar, &MVToolBar::signalCertificateView, tree, &QtGuiSelectedFilesTreeWidget::onSaveCrtAction);
  connect(bar, &MVToolBar::signalRaportView, tree, &QtGuiSelectedFilesTreeWidget::onShowRaportAction);
  connect(bar, &MVToolBar::signalSignatureAttributesView, tree, &QtGuiSelectedFilesTreeWidget::onSigAttrAction);
  connect(bar, &MVToolBar::signalViewPdfRaport, this, &VerifyResultWizardPage::onCreatePdfRaportAction);
}

void VerifyResultWizardPage::onCreatePdfRaportAction()
{
  filesTree()->onCreatePdfRaportAction(PdfRaportGenerator::Verification);
}

void VerifyResultWizardPage::displayResults()
{
  QtGuiSelectedFilesTreeWidget* tree = filesTree();
  // In the order of the files the user chose; results without a place keep
  // theirs after them.
  const auto placeOf = [](const MVResultEvent& r) {
    return r.task.isNull() || r.task->fileOrder < 0 ? std::numeric_limits<std::int32_t>::max() : r.task->fileOrder;
  };
  results.sort([&placeOf](const MVResultEvent& a, const MVResultEvent& b) { return placeOf(a) < placeOf(b); });
  for (MVResultEvent& result : results) {
    if (result.task.isNull())
      continue;
    if (result.treeItem == nullptr) {
      // A file refused before its verification without a row of its own
      // (the counter-signature wizard): the path and the engine's reason.
      auto* row = new QTreeWidgetItem(QtGuiSelectedFilesTreeWidget::SignedFileItem);
      row->setText(0, result.task->input);
      QString line = tr("Błąd weryfikacji podpisu: ");
      if (mrvGuiCtx != nullptr)
        line += mrvGuiCtx->getErrorText(static_cast<MrvError>(result.getResultCode(0)));
      (new QTreeWidgetItem(row, 0))->setText(0, line);
      result.treeItem = row;
    }
    QTreeWidgetItem* row = result.treeItem;
    tree->setResult(&result);
    // The row names the file the user chose, also when the engine worked on
    // a copy of it.
    if (!result.task->chosenInput.isEmpty())
      row->setText(0, result.task->chosenInput);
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
  if (wizardKind != 2) {
    Q_EMIT userDataDelete();
    return;
  }
  if (mrvGuiCtx == nullptr || isRunning())
    return;
  // A start stopped by the card, the session or the authentication leaves
  // its tasks behind: each start counter-signs the tree's files once.
  tasks.clear();
  QtGuiSelectedFilesTreeWidget* tree = filesTree();
  for (int i = 0; i < tree->topLevelItemCount(); ++i) {
    const QSharedPointer<MVTaskParam> task = rowTask(tree->topLevelItem(i));
    // A counter-signature is made over the signatures the verification
    // read; a task counter-signed already has let them go.
    if (task.isNull() || task->msgInfo == nullptr)
      continue;
    (void)mrvGuiCtx->buildCtrList(task);
    tasks.push_back(task);
  }
  if (tasks.empty()) {
    MorvelanMessageBox box;
    box.setText(tr("Brak podpisów, do których można dodać kontrasygnatę."));
    box.exec();
    return;
  }
  if (mrvGuiCtx->profileType == MRVPROFILE_TYPE_PKCS11 &&
      Pkcs11Utils::Instance().checkCard(mrvGuiCtx->getPkcs11LibraryList()) != 0)
    return;
  // A session authenticated for verification only holds no signing key:
  // it is started anew.
  if (mrvGuiCtx->authenticated && !mrvGuiCtx->askPinFlag) {
    (void)mrvGuiCtx->deinit(false);
    if (!mrvGuiCtx->prepareProfile(false) || !mrvGuiCtx->init())
      return;
  }
  if (!mrvGuiCtx->auth(true, false, true, true, true, false, nullptr) || !mrvGuiCtx->checkSigningCertificate())
    return;
  for (const QSharedPointer<MVTaskParam>& task : tasks) {
    task->opType = MRV_OP_COUNTERSIGN;
    // The results of the verification stay in the tree; the task reports
    // the counter-signature's own.
    task->taskResults.clear();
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
  tree->deleteUserData();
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
  bool untimestamped = false;
  std::function<void(QTreeWidgetItem*)> visit = [&](QTreeWidgetItem* row) {
    const QSharedPointer<MVTaskParam> task = rowTask(row);
    if (!task.isNull()) {
      untimestamped = untimestamped || task->statusProvenByRevocation;
      if (task->lowestStatus == 4) {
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
  if (untimestamped && warningPanel == nullptr)
    showUntimestampedWarning();
}

void VerifyResultWizardPage::showUntimestampedWarning()
{
  warningPanel = new QWidget(this);
  warningPanel->setObjectName(QStringLiteral("verificationWarningPanel"));
  auto* grid = new QGridLayout(warningPanel);
  grid->setContentsMargins(0, 0, 0, 0);
  auto* picture = new QLabel(warningPanel);
  picture->setPixmap(QPixmap(QStringLiteral(":/images/images/warning.png"))
                         .scaled(24, 24, Qt::KeepAspectRatio, Qt::SmoothTransformation));
  picture->setFixedSize(24, 24);
  picture->setContentsMargins(0, 0, 0, 0);
  grid->addWidget(picture, 0, 0);
  auto* title = new QLabel(QStringLiteral("<b>") + tr("Uwaga!!!") + QStringLiteral("</b>"), warningPanel);
  title->setObjectName(QStringLiteral("warningLabel"));
  grid->addWidget(title, 0, 1);
  auto* text = new QLabel(QStringLiteral("<p>") +
                              tr("Co najmniej jeden z weryfikowanych podpisów nie został oznakowany czasem. Podpisy "
                                 "oznaczone jako poprawnie zweryfikowane mają wartość dowodową, o ile potrafimy "
                                 "udowodnić, że zostały złożone przed określonym czasem.") +
                              QStringLiteral("</p>"),
                          warningPanel);
  text->setObjectName(QStringLiteral("verificationWarningLabel"));
  text->setTextFormat(Qt::RichText);
  text->setWordWrap(true);
  grid->addWidget(text, 1, 1);
  insertDynamicWidget(warningPanel);
}
