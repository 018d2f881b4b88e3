#include "settings/SettingsProxyWidget.h"

SettingsProxyWidget::SettingsProxyWidget(QWidget* parent) : QWidget(parent) {}

bool SettingsProxyWidget::checkSettings()
{
  return true;
}

bool SettingsProxyWidget::acceptSettings()
{
  return true;
}
