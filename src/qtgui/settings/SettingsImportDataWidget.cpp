#include "settings/SettingsImportDataWidget.h"

SettingsImportDataWidget::SettingsImportDataWidget(QWidget* parent) : QWidget(parent) {}
