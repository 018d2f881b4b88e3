#pragma once
// The settings page "Import danych": CRL and trusted-list imports, cache
// clearing.
#include <QWidget>

class SettingsImportDataWidget : public QWidget {
  Q_OBJECT
public:
  explicit SettingsImportDataWidget(QWidget* parent = nullptr);
};
