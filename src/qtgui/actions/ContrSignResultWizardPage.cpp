#include "actions/ContrSignResultWizardPage.h"

#include <QTabWidget>
#include <QTreeWidgetItem>

#include "documents/QtGuiOutputFolderWidget.h"
#include "documents/QtGuiSelectedFilesTreeWidget.h"

ContrSignResultWizardPage::ContrSignResultWizardPage(QWidget* parent) : BasicTypeWizardPage(parent)
{
  optionsTab()->hide();
  optionsTab()->setEnabled(false);
  outputFolder()->hide();
  outputFolder()->setEnabled(false);
  setGroupBoxText(tr("Zakończono dodawanie kontrasygnaty"));
  filesTree()->setContextMenuItems({QtGuiSelectedFilesTreeWidget::ShowRaport});
  initCustomComponents();
  toolBar()->hide();
  toolBar()->setEnabled(false);
  filesTree()->setAcceptDrops(false);
}

void ContrSignResultWizardPage::displayResults()
{
  QtGuiSelectedFilesTreeWidget* tree = filesTree();
  for (MVResultEvent& result : results) {
    if (result.task.isNull())
      continue;
    const QString path = result.task->chosenInput.isEmpty() ? result.task->input : result.task->chosenInput;
    if (tree->findRow(path) == nullptr) {
      auto* row = new QTreeWidgetItem(QtGuiSelectedFilesTreeWidget::InputFileItem);
      row->setText(0, path);
      row->setSizeHint(0, QSize(0, 32));
      tree->addTopLevelItem(row);
    }
    // The worker's item only repeats the file's path; the row tells the
    // outcome.
    delete result.treeItem;
    result.treeItem = nullptr;
    tree->appendResult(&result);
  }
  dropResultItems(results);
}

void ContrSignResultWizardPage::validatePage()
{
  dropResultItems(results);
  Q_EMIT userDataDelete();
}
