/*
 * Shows the program's identity and runs update checks on request. The constructor fills the form
 * and ties the access manager's finished signal to on_httpDone, so a click only starts a request
 * and the outcome is shown from that slot. The start-up switch is read from the shared settings
 * once and goes back to them in acceptSettings.
 */
#include "settings/UpdateWidget.h"

#include <QEvent>
#include <QMessageBox>
#include <QVariant>

#include "engine/MrvGuiCtx.h"
#include "mainwindow/ConfManager.h"
#include "mainwindow/GuiConstants.h"
#include "mainwindow/MVGuiUtils.h"
#include "mainwindow/MVUpdateAccess.h"
#include "ui_UpdateWidget.h"

namespace {

const char* const kVersionNumber = kProgramVersion;
const char* const kBuildNumber = kProgramBuild;

}  // namespace

UpdateWidget::UpdateWidget(QWidget* parent) : QWidget(parent), ui(new Ui_UpdateWidget)
{
  ui->setupUi(this);
  ui->labelProductName->setText(appDisplayName());
  ui->labeVersionNumber->setText(QString::fromLatin1(kVersionNumber));
  ui->labelCompilationNumber->setText(QString::fromLatin1(kBuildNumber));
  // Without an engine context the box starts unchecked.
  ui->checkAtStartCheckBox->setChecked(mrvGuiCtx != nullptr && mrvGuiCtx->settings->GuiCheckUpdate);
  networkManager = new MVUpdateAccessManager(this);
  connect(networkManager, &MVUpdateAccessManager::finished, this, &UpdateWidget::on_httpDone);
}

UpdateWidget::~UpdateWidget()
{
  // A reply still under way must not reach a page that is going.
  disconnect(networkManager, nullptr, this, nullptr);
  // Deleting a child by hand also removes it from its QObject parent, so the base destructor does
  // not delete it again.
  delete networkManager;
  networkManager = nullptr;
  delete ui;
  ui = nullptr;
}

bool UpdateWidget::acceptSettings()
{
  // With no context there is nowhere to store the switch, and the page still reports success.
  if (mrvGuiCtx != nullptr)
    mrvGuiCtx->settings->GuiCheckUpdate = ui->checkAtStartCheckBox->isChecked();
  return true;
}

// Toggling has no immediate effect; acceptSettings reads the box's final state.
void UpdateWidget::on_checkAtStartCheckBox_stateChanged(int /*state*/) {}

void UpdateWidget::on_checkUpdateButton_clicked()
{
  setCursor(Qt::WaitCursor);
  // On true the wait cursor stays until on_httpDone resets it; on false the code below restores it
  // before warning.
  if (MVGuiUtils::checkUpdate(networkManager, mrvGuiCtx != nullptr ? mrvGuiCtx->settings : nullptr))
    return;
  setCursor(Qt::ArrowCursor);
  QMessageBox::warning(nullptr, appDisplayName(),
                       tr("Aktualizacja nie została sprawdzona, ponieważ nie skonfigurowano adresu serwera"),
                       QMessageBox::Ok);
}

void UpdateWidget::on_httpDone(MVUpdateReply* reply)
{
  setCursor(Qt::ArrowCursor);
  if (ui == nullptr)
    return;
  QString message;
  QVariant upToDate;
  MVGuiUtils::analyzeUpdateResponse(networkManager, reply, message, upToDate);
  // Unset: a redirection is being followed and the answer comes later.
  if (!upToDate.isValid())
    return;
  // Deferred, because this slot runs from a signal emission that may still be using the reply.
  if (reply != nullptr)
    reply->deleteLater();
  QMessageBox::information(nullptr, appDisplayName(), message, QMessageBox::Ok);
}

void UpdateWidget::retranslate()
{
  ui->programInfoGroupBox->setTitle(tr("Informacje o programie"));
  ui->labelVersion->setText(tr("wersja "));
  ui->labelCompuilation->setText(tr("kompilacja "));
  ui->labelCompanyName->setText(tr("Morvelan sp. z o.o."));
  ui->checkAtStartCheckBox->setText(tr("Automatycznie sprawdzaj podczas uruchamiania programu"));
  ui->checkUpdateButton->setText(tr("Sprawdź aktualizacje"));
}

void UpdateWidget::changeEvent(QEvent* event)
{
  QWidget::changeEvent(event);
  if (event->type() == QEvent::LanguageChange)
    retranslate();
}
