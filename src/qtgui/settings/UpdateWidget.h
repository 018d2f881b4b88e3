#pragma once
// The settings page "Aktualizacje": the program's name, version and build,
// the switch for the update check at start, and a check on request against
// the configured update server (answered later through on_httpDone).
#include <QWidget>

class MVUpdateAccessManager;
class MVUpdateReply;
class QEvent;
class Ui_UpdateWidget;

class UpdateWidget : public QWidget {
  Q_OBJECT
public:
  explicit UpdateWidget(QWidget* parent = nullptr);
  ~UpdateWidget() override;

  // Stores the start-up switch; true.
  bool acceptSettings();

public Q_SLOTS:
  void on_checkAtStartCheckBox_stateChanged(int state);
  void on_checkUpdateButton_clicked();
  void on_httpDone(MVUpdateReply* reply);

protected:
  void changeEvent(QEvent* event) override;

private:
  void retranslate();

  Ui_UpdateWidget* ui;
  MVUpdateAccessManager* networkManager = nullptr;
};
