#pragma once
// The settings page "Pliki": the folders that receive the documents the
// program signs, verifies and seals, each switched on or off on its own. The
// page reads the settings store when it is built and writes it back in
// acceptSettings().
#include <QWidget>

class QCheckBox;
class QEvent;
class QLineEdit;
class QPushButton;
class Ui_SettingsFilesWidget;

class SettingsFilesWidget : public QWidget {
  Q_OBJECT
public:
  explicit SettingsFilesWidget(QWidget* parent = nullptr);
  ~SettingsFilesWidget() override;

  // Trims the three folders; a switched-on row whose folder is missing gets
  // it created with its parents. False when that fails: the failing row and
  // those after it are left as they were in the store.
  bool acceptSettings();

public Q_SLOTS:
  void on_protPathCheckBox_stateChanged(int state);
  void on_unprotPathCheckBox_stateChanged(int state);
  void on_sealPathCheckBox_stateChanged(int state);
  void on_protectPathPushButton_clicked();
  void on_unprotectPathPushButton_clicked();
  void on_sealPathPushButton_clicked();
  void clearProtectPathLine();
  void clearUnprotectPathLine();
  void clearSealPathLine();

protected:
  void changeEvent(QEvent* event) override;

private:
  static void rowChecked(int state, QLineEdit* line, QPushButton* button);
  void chooseFolder(QLineEdit* line);

  Ui_SettingsFilesWidget* ui;
};
