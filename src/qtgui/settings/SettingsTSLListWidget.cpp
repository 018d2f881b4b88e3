#include "settings/SettingsTSLListWidget.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QElapsedTimer>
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

#include <algorithm>

#include "actions/MVResultEvent.h"
#include "actions/MVWorkerAction.h"
#include "engine/MVWorkerThreads.h"
#include "engine/MrvGuiCtx.h"
#include "mainwindow/GuiConstants.h"
#include "mainwindow/MorvelanMessageBox.h"
#include "mainwindow/OverrideCursor.h"
#include "settings/TSLUtils.h"
#include "src/api/core/errtextapi_int.h"
#include "src/src/tsl/tslapi.h"

namespace {

MRVctx* coreContext() { return mrvGuiCtx != nullptr ? static_cast<MRVctx*>(mrvGuiCtx->ctx) : nullptr; }

// How long a teardown waits for the downloads before it abandons them.
constexpr int kTeardownMs = 500;

// What a download worker holds: the utilities go first (their pool waits for
// the queued tasks, which use the reporter), then the reporter.
struct DownloadHold {
  std::shared_ptr<ProgressEmiter> emitter;
  std::shared_ptr<TSLUtils> utils;
};

}  // namespace

SettingsTSLListWidget::SettingsTSLListWidget(QWidget* parent)
    : QWidget(parent), emitter(std::make_shared<ProgressEmiter>()), utils(std::make_shared<TSLUtils>())
{
  buildForm();
  emitter->setEventReceiver(this);
}

SettingsTSLListWidget::~SettingsTSLListWidget()
{
  // The workers post to this page: none may reach it after it is gone.
  emitter->setCanceled(true);
  if (euDownload)
    euDownload->cancel();
  emitter->setEventReceiver(nullptr);
  QCoreApplication::removePostedEvents(this, ProgressBarEvent::kType);
  if (!waitForDownloads(kTeardownMs)) {
    // Still running: the last hold of the utilities goes on a worker, where
    // their pool's wait for its tasks blocks no window.
    DownloadHold hold{emitter, utils};
    utils.reset();
    emitter.reset();
    (void)mvworkers::start([hold]() mutable { hold.utils.reset(); });
  }
}

bool SettingsTSLListWidget::waitForDownloads(int ms)
{
  QElapsedTimer clock;
  clock.start();
  if (euDownload && !euDownload->join(ms))
    return false;
  const int left = static_cast<int>(std::max<qint64>(0, ms - clock.elapsed()));
  return utils->waitForPool(left);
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
    if (const int failure = static_cast<ProgressBarEvent*>(e)->failure) {
      showDownloadFailure(failure);
      return true;
    }
    if (static_cast<ProgressBarEvent*>(e)->value == 100)
      onDownloadProgressDone();
    else
      onDownloadProgressChanged();
    return true;
  }
  return QWidget::event(e);
}

void SettingsTSLListWidget::showDownloadFailure(int code)
{
  MorvelanMessageBox box(QMessageBox::Warning, QString(),
                         tr("Nie udało się pobrać listy TSL UE.\n%1 (%2)")
                             .arg(coreErrorText(code, mrvErrorText(nullptr, code)))
                             .arg(code),
                         QMessageBox::Ok, this);
  box.exec();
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
  // The EU list is fetched on a worker before the tasks are queued; a run
  // cancelled while it fetches queues none.
  const DownloadHold hold{emitter, utils};
  MRVctx* const context = coreContext();
  euDownload.reset(new MVWorkerAction([hold, context](const std::atomic<bool>& cancelled) {
    if (!cancelled.load())
      hold.utils->downloadTSLIntoContext(context, hold.emitter.get(), &cancelled);
  }));
  euDownload->start();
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
  // The EU list's fetch is abandoned; of the national lists the one being
  // fetched ends, those not yet started are skipped.
  if (euDownload)
    euDownload->cancel();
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
  waitForDownloads(kTeardownMs);
}
