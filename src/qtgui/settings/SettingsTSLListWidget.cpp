#include "settings/SettingsTSLListWidget.h"

SettingsTSLListWidget::SettingsTSLListWidget(QWidget* parent) : QWidget(parent) {}

void SettingsTSLListWidget::waitForCancelTslDownload() {}

void SettingsTSLListWidget::onCancelTslDownloadButton() {}

void SettingsTSLListWidget::onShowTab() {}
