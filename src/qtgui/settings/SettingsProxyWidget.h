#pragma once
// The settings page "Proxy": the HTTP proxy of the current signing profile.
#include <QWidget>

class SettingsProxyWidget : public QWidget {
  Q_OBJECT
public:
  explicit SettingsProxyWidget(QWidget* parent = nullptr);
  bool checkSettings();
  bool acceptSettings();
};
