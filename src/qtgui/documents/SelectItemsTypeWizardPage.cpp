#include "documents/SelectItemsTypeWizardPage.h"

#include <QEvent>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QVBoxLayout>

#include "documents/UserSelectLongConvertDocumentsTreeWidget.h"

SelectItemsTypeWizardPage::SelectItemsTypeWizardPage(QWidget* parent)
    : MorvelanAbstractActionWizardPage(parent), groupBox_(nullptr), toolBar_(nullptr), treeWidget_(nullptr)
{
  setObjectName(QStringLiteral("SelectItemsTypeWizardPage"));
  resize(586, 675);

  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  outer->setSpacing(0);
  auto* row = new QHBoxLayout;
  row->setContentsMargins(14, 27, 14, 27);
  outer->addLayout(row);

  groupBox_ = new QGroupBox(this);
  groupBox_->setObjectName(QStringLiteral("selectedFilesGroupBox"));
  groupBox_->setStyleSheet(QStringLiteral("QGroupBox{ \nfont-weight: bold;\n}"));
  row->addWidget(groupBox_);
  auto* inside = new QVBoxLayout(groupBox_);
  inside->setSpacing(0);

  toolBar_ = new MVToolBar(groupBox_);
  toolBar_->setObjectName(QStringLiteral("mvFileToolbar"));
  toolBar_->setFixedHeight(60);
  toolBar_->setMaximumWidth(4800);
  toolBar_->createToolButtons({MVToolBar::AddFiles, MVToolBar::AddFolder, MVToolBar::RemoveFile,
                               MVToolBar::RemoveAll, MVToolBar::AddAttachments, MVToolBar::Help});
  inside->addWidget(toolBar_);

  treeWidget_ = new UserSelectLongConvertDocumentsTreeWidget(groupBox_);
  treeWidget_->setObjectName(QStringLiteral("treeWidget"));
  treeWidget_->setColumnCount(2);
  inside->addWidget(treeWidget_);

  retranslateUi();
}

void SelectItemsTypeWizardPage::retranslateUi()
{
  setWindowTitle(tr("Form"));
  groupBox_->setTitle(tr("GroupBox"));
  treeWidget_->setHeaderLabels({QString(), tr("Plik")});
}

void SelectItemsTypeWizardPage::changeEvent(QEvent* event)
{
  if (event->type() == QEvent::LanguageChange)
    retranslateUi();
  MorvelanAbstractActionWizardPage::changeEvent(event);
}

void SelectItemsTypeWizardPage::setGroupBoxText(const QString& text) { groupBox_->setTitle(text); }

void SelectItemsTypeWizardPage::setToolButtonEnabled(MVToolBar::ToolButtonType type, bool enabled)
{
  toolBar_->setToolButtonEnabled(type, enabled);
}

void SelectItemsTypeWizardPage::setToolButtonVisible(MVToolBar::ToolButtonType type, bool visible)
{
  toolBar_->setToolButtonVisible(type, visible);
}

void SelectItemsTypeWizardPage::fillView(QStringList& files) { treeWidget_->addFiles(files); }
