#include "settings/SettingsTSLListWidget.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QEvent>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QListView>
#include <QProgressBar>
#include <QPushButton>
#include <QSpacerItem>
#include <QStackedWidget>
#include <QStandardItemModel>
#include <QVBoxLayout>

#include "actions/MVResultEvent.h"
#include "engine/MrvGuiCtx.h"
#include "mainwindow/OverrideCursor.h"
#include "settings/TSLUtils.h"
#include "src/src/tsl/tslapi.h"

namespace {

MRVctx* coreContext() { return mrvGuiCtx != nullptr ? mrvGuiCtx->ctx : nullptr; }

}  // namespace

SettingsTSLListWidget::SettingsTSLListWidget(QWidget* parent)
    : QWidget(parent), emitter(new ProgressEmiter), utils(new TSLUtils)
{
  buildForm();
  emitter->setEventReceiver(this);
}

SettingsTSLListWidget::~SettingsTSLListWidget()
{
  // Queued tasks post to this page: none may run after it is gone.
  emitter->setCanceled(true);
  utils->waitForPool();
  emitter->setEventReceiver(nullptr);
  QCoreApplication::removePostedEvents(this, ProgressBarEvent::kType);
}

void SettingsTSLListWidget::buildForm()
{
  setObjectName(QStringLiteral("SettingsTSLListWidget"));
  resize(739, 695);
  setStyleSheet(QStringLiteral(" QGroupBox{\n\tfont-weight: bold;\n}"));
  auto* outer = new QVBoxLayout(this);
  outer->setObjectName(QStringLiteral("verticalLayout_4"));
  outer->setSpacing(6);
  groupBox = new QGroupBox(this);
  groupBox->setObjectName(QStringLiteral("groupBox"));
  groupBox->setFlat(true);
  QFont bold = groupBox->font();
  bold.setBold(true);
  groupBox->setFont(bold);
  auto* groupLayout = new QVBoxLayout(groupBox);
  groupLayout->setObjectName(QStringLiteral("verticalLayout_2"));
  groupLayout->setSpacing(6);
  stackedWidget = new QStackedWidget(groupBox);
  stackedWidget->setObjectName(QStringLiteral("stackedWidget"));

  listViewPage = new QWidget;
  listViewPage->setObjectName(QStringLiteral("listViewPage"));
  auto* viewLayout = new QVBoxLayout(listViewPage);
  viewLayout->setObjectName(QStringLiteral("verticalLayout"));
  viewLayout->setSpacing(6);
  tslListsListView = new QListView(listViewPage);
  tslListsListView->setObjectName(QStringLiteral("tslListsListView"));
  tslListsListView->setEditTriggers(QAbstractItemView::NoEditTriggers);
  viewLayout->addWidget(tslListsListView);
  auto* buttonRow = new QHBoxLayout;
  buttonRow->setObjectName(QStringLiteral("horizontalLayout"));
  buttonRow->setSpacing(6);
  buttonRow->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
  downloadTslListsButton = new QPushButton(listViewPage);
  downloadTslListsButton->setObjectName(QStringLiteral("downloadTslListsButton"));
  buttonRow->addWidget(downloadTslListsButton);
  viewLayout->addLayout(buttonRow);
  stackedWidget->addWidget(listViewPage);

  listDownloadPage = new QWidget;
  listDownloadPage->setObjectName(QStringLiteral("listDownloadPage"));
  auto* downloadLayout = new QVBoxLayout(listDownloadPage);
  downloadLayout->setObjectName(QStringLiteral("verticalLayout_3"));
  downloadLayout->setSpacing(6);
  downloadLayout->addItem(new QSpacerItem(20, 40, QSizePolicy::Minimum, QSizePolicy::Expanding));
  label = new QLabel(listDownloadPage);
  label->setObjectName(QStringLiteral("label"));
  downloadLayout->addWidget(label);
  progressBar = new QProgressBar(listDownloadPage);
  progressBar->setObjectName(QStringLiteral("progressBar"));
  downloadLayout->addWidget(progressBar);
  auto* cancelRow = new QHBoxLayout;
  cancelRow->setObjectName(QStringLiteral("horizontalLayout_2"));
  cancelRow->setSpacing(6);
  cancelRow->setContentsMargins(0, 0, 9, 0);
  cancelRow->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
  cancelTslDownloadButton = new QPushButton(listDownloadPage);
  cancelTslDownloadButton->setObjectName(QStringLiteral("cancelTslDownloadButton"));
  cancelRow->addWidget(cancelTslDownloadButton);
  cancelRow->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
  downloadLayout->addLayout(cancelRow);
  downloadLayout->addItem(new QSpacerItem(20, 40, QSizePolicy::Minimum, QSizePolicy::Expanding));
  stackedWidget->addWidget(listDownloadPage);

  groupLayout->addWidget(stackedWidget);
  outer->addWidget(groupBox);
  stackedWidget->setCurrentIndex(0);

  connect(downloadTslListsButton, &QPushButton::clicked, this, &SettingsTSLListWidget::onDownloadTslListsButtonClicked);
  connect(cancelTslDownloadButton, &QPushButton::clicked, this, &SettingsTSLListWidget::onCancelTslDownloadButton);
  setTexts();
}

void SettingsTSLListWidget::setTexts()
{
  setWindowTitle(tr("Form"));
  groupBox->setTitle(tr("Listy TSL:"));
  downloadTslListsButton->setText(tr("Pobierz Listy TSL"));
  label->setText(tr("Pobieranie ..."));
  cancelTslDownloadButton->setText(tr("Anuluj"));
}

bool SettingsTSLListWidget::event(QEvent* e)
{
  if (e->type() == ProgressBarEvent::kType) {
    e->accept();
    if (static_cast<ProgressBarEvent*>(e)->value == 100)
      onDownloadProgressDone();
    else
      onDownloadProgressChanged();
    return true;
  }
  return QWidget::event(e);
}

void SettingsTSLListWidget::changeEvent(QEvent* e)
{
  QWidget::changeEvent(e);
  if (e->type() == QEvent::LanguageChange) {
    setTexts();
    retranslate();
  }
}

void SettingsTSLListWidget::onDownloadTslListsButtonClicked()
{
  downloadTslListsButton->setEnabled(false);
  stackedWidget->setCurrentIndex(1);
  progressBar->setValue(0);
  emitter->setCanceled(false);
  const QAbstractItemModel* shown = tslListsListView->model();
  progressBar->setMaximum(shown != nullptr ? shown->rowCount() : 50);
  // The EU list is fetched on this thread before the tasks are queued.
  OverrideCursor busy(Qt::WaitCursor);
  utils->downloadTSLIntoContext(coreContext(), emitter.get());
}

void SettingsTSLListWidget::onDownloadProgressChanged() { progressBar->setValue(progressBar->value() + 1); }

void SettingsTSLListWidget::onDownloadProgressDone()
{
  setViewTabActive();
  refreshTslLists();
}

void SettingsTSLListWidget::setViewTabActive()
{
  stackedWidget->setCurrentIndex(0);
  downloadTslListsButton->setEnabled(true);
}

void SettingsTSLListWidget::onCancelTslDownloadButton()
{
  setViewTabActive();
  emitter->setCanceled(true);
  // Lets the list being fetched end; the lists not yet started are skipped.
  mrvStopDownloadingTSL();
}

void SettingsTSLListWidget::refreshTslLists()
{
  std::unique_ptr<QStandardItemModel> fresh(new QStandardItemModel);
  utils->buildTSLListDataModel(coreContext(), fresh.get());
  tslListsListView->setModel(fresh.get());
  // The old model goes only once the view no longer shows it.
  model = std::move(fresh);
}

void SettingsTSLListWidget::onShowTab() { refreshTslLists(); }

void SettingsTSLListWidget::retranslate() { refreshTslLists(); }

void SettingsTSLListWidget::waitForCancelTslDownload()
{
  OverrideCursor busy(Qt::WaitCursor);
  utils->waitForPool();
}
