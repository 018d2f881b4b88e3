#pragma once
// The settings page "mrvSeal": the e-seal server's address, key and login.
#include <QWidget>

class SettingsMrvSealWidget : public QWidget {
  Q_OBJECT
public:
  explicit SettingsMrvSealWidget(QWidget* parent = nullptr);
  bool acceptSettings();
};
