#include "settings/SettingsMrvSealWidget.h"

SettingsMrvSealWidget::SettingsMrvSealWidget(QWidget* parent) : QWidget(parent) {}

bool SettingsMrvSealWidget::acceptSettings()
{
  return true;
}
