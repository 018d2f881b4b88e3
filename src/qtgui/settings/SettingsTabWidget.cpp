#include "settings/SettingsTabWidget.h"

#include <QEvent>

#include "settings/SettingsFilesWidget.h"
#include "settings/SettingsGeneralWidget.h"
#include "settings/SettingsImportDataWidget.h"
#include "settings/SettingsMrvSealWidget.h"
#include "settings/SettingsPinWidget.h"
#include "settings/SettingsProxyWidget.h"
#include "settings/SettingsSealWidget.h"
#include "settings/SettingsSignatureWidget.h"
#include "settings/SettingsTSLListWidget.h"
#include "settings/SettingsUserCertificateWidget.h"
#include "settings/UpdateWidget.h"
#include "ui_SettingsTabWidget.h"

SettingsTabWidget::SettingsTabWidget(QWidget* parent) : QTabWidget(parent), ui(new Ui_SettingsTabWidget)
{
  ui->setupUi(this);
  ui->signatureTab->fillSettingsView(true);
  ui->sealTab->fillSettingsView(true);
  connect(ui->generalTab, &SettingsGeneralWidget::languageChanged, this, &SettingsTabWidget::languageChanged);
  connect(this, &QTabWidget::currentChanged, this, &SettingsTabWidget::onCurrentChanged);
}

SettingsTabWidget::~SettingsTabWidget()
{
  delete ui;
}

bool SettingsTabWidget::checkSettings()
{
  return ui->proxyTab->checkSettings();
}

bool SettingsTabWidget::acceptSettings()
{
  // Each page tells the user about its own refusal; the others still store
  // what they hold.
  bool ok = ui->signatureTab->acceptSettings();
  ok = ui->filesTab->acceptSettings() && ok;
  ok = ui->proxyTab->acceptSettings() && ok;
  ok = ui->pinTab->acceptSettings() && ok;
  ok = ui->updateTab->acceptSettings() && ok;
  ok = ui->generalTab->acceptSettings() && ok;
  ok = ui->mrvSealTab->acceptSettings() && ok;
  ok = ui->sealTab->acceptSettings() && ok;
  return ok;
}

void SettingsTabWidget::cancel()
{
  ui->generalTab->cancel();
}

void SettingsTabWidget::onCurrentChanged(int index)
{
  if (widget(index) == ui->tslTab)
    ui->tslTab->onShowTab();
}

void SettingsTabWidget::onPendingActionsCanceled()
{
  ui->tslTab->onCancelTslDownloadButton();
  ui->tslTab->waitForCancelTslDownload();
}

void SettingsTabWidget::retranslate()
{
  setWindowTitle(tr("TabWidget"));
  const struct {
    QWidget* page;
    QString text;
  } tabs[] = {
      {ui->signatureTab, tr("Podpisywanie")}, {ui->sealTab, tr("Pieczętowanie")},
      {ui->mrvSealTab, tr("mrvSeal")},        {ui->filesTab, tr("Pliki")},
      {ui->proxyTab, tr("Proxy")},            {ui->pinTab, tr("PIN")},
      {ui->certTab, tr("Certyfikaty")},       {ui->tslTab, tr("Listy TSL")},
      {ui->generalTab, tr("Ogólne")},         {ui->updateTab, tr("Aktualizacje")},
      {ui->importTab, tr("Import danych")},
  };
  for (const auto& t : tabs)
    setTabText(indexOf(t.page), t.text);
}

void SettingsTabWidget::changeEvent(QEvent* event)
{
  if (event->type() == QEvent::LanguageChange)
    retranslate();
  QTabWidget::changeEvent(event);
}
