#include "actions/ConvertLongEndWizardPage.h"

#include <QTabWidget>

#include "documents/QtGuiOutputFolderWidget.h"
#include "documents/QtGuiSelectedFilesTreeWidget.h"

ConvertLongEndWizardPage::ConvertLongEndWizardPage(QWidget* parent) : BasicTypeWizardPage(parent)
{
  initCustomComponents();
  optionsTab()->hide();
  optionsTab()->setEnabled(false);
  outputFolder()->hide();
  outputFolder()->setEnabled(false);
  archiveForm = false;
  filesTree()->setContextMenuItems({QtGuiSelectedFilesTreeWidget::ShowRaport});
}

void ConvertLongEndWizardPage::initCustomComponents()
{
  BasicTypeWizardPage::initCustomComponents();
  QtGuiSelectedFilesTreeWidget* tree = filesTree();
  tree->setAcceptDrops(false);
  MVToolBar* bar = toolBar();
  bar->hide();
  setToolButtonVisible(MVToolBar::DocumentView, true);
  setToolButtonEnabled(MVToolBar::DocumentView, true);
  for (MVToolBar::ToolButtonType type :
       {MVToolBar::AddFiles, MVToolBar::AddFolder, MVToolBar::RemoveFile, MVToolBar::RemoveAll}) {
    setToolButtonVisible(type, false);
    setToolButtonEnabled(type, false);
  }
  connect(bar, &MVToolBar::signalRaportView, tree, &QtGuiSelectedFilesTreeWidget::onShowRaportAction);
}

void ConvertLongEndWizardPage::displayResults()
{
  for (MVResultEvent& result : results)
    filesTree()->setResultCreateItem(&result);
  dropResultItems(results);
}

void ConvertLongEndWizardPage::initializePage() { filesTree()->selectItem(0); }
