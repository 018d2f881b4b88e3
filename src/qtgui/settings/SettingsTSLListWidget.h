#pragma once
// The settings page "Listy TSL": the national trusted lists and their
// download.
#include <QWidget>

class SettingsTSLListWidget : public QWidget {
  Q_OBJECT
public:
  explicit SettingsTSLListWidget(QWidget* parent = nullptr);
  void waitForCancelTslDownload();

public Q_SLOTS:
  void onCancelTslDownloadButton();
  void onShowTab();
};
