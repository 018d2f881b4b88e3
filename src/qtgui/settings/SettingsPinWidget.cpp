/*
 * Shows the stored PIN policy as one of three radio buttons plus a minutes box and writes the
 * choice back when the dialog accepts. The constructor reads policy and duration from the shared
 * settings of mrvGuiCtx and remembers them; acceptSettings() compares against that snapshot to
 * decide whether a running PIN timer may go on. Without a context the page still opens with zero
 * values, and accepting stores nothing. The duration is held in seconds in the settings and in
 * minutes on the page, so each crossing converts by 60.
 */
#include "settings/SettingsPinWidget.h"

#include <QEvent>

#include <algorithm>

#include "engine/MrvGuiCtx.h"
#include "mainwindow/ConfManager.h"
#include "mainwindow/GuiConstants.h"
#include "mainwindow/MorvelanMessageBox.h"
#include "ui_SettingsPinWidget.h"

SettingsPinWidget::SettingsPinWidget(QWidget* parent) : QWidget(parent), ui(new Ui_SettingsPinWidget)
{
  ui->setupUi(this);
  ui->keepPinTimeSpinBox->setEnabled(false);
  const long policy = mrvGuiCtx != nullptr ? mrvGuiCtx->settings->GuiPinQueryType : 0;
  const long seconds = mrvGuiCtx != nullptr ? mrvGuiCtx->settings->GuiKeepPinMinutes : 0;
  initialPolicy = policy;
  // Whole minutes, the remainder dropped: 900 seconds give 15, 90 give 1.
  initialMinutes = static_cast<int>(seconds / 60);
  if (policy == ConfManager::PinAskEveryTime) {
    ui->askPinRadioButton->setChecked(true);
  } else if (policy == ConfManager::PinKeepForTime) {
    ui->keepPinTimeRadioButton->setChecked(true);
    ui->keepPinTimeSpinBox->setEnabled(true);
    // The spin box keeps itself within 1 to 60.
    ui->keepPinTimeSpinBox->setValue(initialMinutes);
  } else {
    // Also the fallback for a stored policy that is neither of the two above.
    ui->keepPinAttemptRadioButton->setChecked(true);
  }
}

SettingsPinWidget::~SettingsPinWidget()
{
  delete ui;
}

void SettingsPinWidget::on_keepPinTimeRadioButton_toggled(bool checked)
{
  ui->keepPinTimeSpinBox->setEnabled(checked);
}

void SettingsPinWidget::on_askPinRadioButton_toggled(bool /*checked*/) {}

void SettingsPinWidget::on_keepPinAttemptRadioButton_toggled(bool /*checked*/) {}

void SettingsPinWidget::keepPinTimeSpinBoxEditingFinished()
{
  const int v = ui->keepPinTimeSpinBox->value();
  const long seconds = mrvGuiCtx != nullptr ? mrvGuiCtx->settings->GuiKeepPinMinutes : 0;
  QString message;
  if (v <= 0) {
    // Goes back to the stored duration brought into 1 to 60: 300 seconds give 5, while 30 seconds
    // divide to 0 and are raised to 1.
    ui->keepPinTimeSpinBox->setValue(seconds >= 3660 ? 60 : std::max<long>(1, seconds / 60));
    message = tr("Minimalna wartość to 1");
  } else if (v > 60) {
    ui->keepPinTimeSpinBox->setValue(seconds < 60 ? 1 : static_cast<int>(std::min<long>(60, seconds / 60)));
    message = tr("Maksymalna wartość to 60");
  } else {
    return;
  }
  MorvelanMessageBox box(QMessageBox::Critical, appDisplayName(), message);
  box.exec();
}

bool SettingsPinWidget::acceptSettings()
{
  if (mrvGuiCtx == nullptr)
    return true;
  ConfManager* s = mrvGuiCtx->settings;
  if (ui->keepPinAttemptRadioButton->isChecked()) {
    s->GuiPinQueryType = ConfManager::PinKeepForDocuments;
    mrvGuiCtx->savePinPolicy();
    // Ends the timer of an earlier timed policy; unlike the branch below, this one does not ask
    // for the PIN itself to be cleared.
    mrvGuiCtx->clearPinTimerInt();
  } else if (!ui->keepPinTimeRadioButton->isChecked()) {
    s->GuiPinQueryType = ConfManager::PinAskEveryTime;
    mrvGuiCtx->savePinPolicy();
    // A PIN kept under the earlier policy must not answer the next request, so it goes together
    // with its timer.
    mrvGuiCtx->clearPinInt();
    mrvGuiCtx->clearPinTimerInt();
  } else {
    const int v = ui->keepPinTimeSpinBox->value();
    s->GuiPinQueryType = ConfManager::PinKeepForTime;
    mrvGuiCtx->savePinPolicy();
    // Stored in seconds: 15 in the box becomes 900.
    s->GuiKeepPinMinutes = static_cast<long>(v) * 60;
    // Same policy and minutes as at opening: the running timer goes on.
    if (initialPolicy == ConfManager::PinKeepForTime && v == initialMinutes)
      return true;
    mrvGuiCtx->clearPinTimerInt();
  }
  return true;
}

void SettingsPinWidget::changeEvent(QEvent* event)
{
  QWidget::changeEvent(event);
  if (event->type() != QEvent::LanguageChange)
    return;
  setWindowTitle(tr("Form"));
  ui->groupBox->setTitle(tr("Wprowadzanie PIN-u"));
  ui->askPinRadioButton->setText(tr("Każdorazowo pytaj o PIN"));
  ui->keepPinTimeRadioButton->setText(tr("Zapamiętaj PIN na określony czas"));
  ui->keepPinAttemptRadioButton->setText(
      tr("Zapamiętaj PIN na czas składania podpisu dla wszystkich wybranych dokumentów"));
  ui->label->setText(tr("min."));
  ui->labelIcon->setText(QString());
  ui->label_2->setText(tr("Włączenie opcji zapamiętywania PIN-u spowoduje przechowywanie PIN w pamięci operacyjnej. "
                          "Może to grozić jego ujawnieniem jeśli aplikacja jest uruchamiana poza bezpiecznym "
                          "środowiskiem."));
}
