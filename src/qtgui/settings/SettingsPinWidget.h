#pragma once
// The settings page "PIN": how long the signing PIN stays in memory (asked at
// every use, kept for one operation over the chosen documents, or kept for a
// number of minutes). The policy is written to the settings file at once when
// the page accepts; the minutes go with the dialog's full save.
#include <QWidget>

class QEvent;
class Ui_SettingsPinWidget;

class SettingsPinWidget : public QWidget {
  Q_OBJECT
public:
  explicit SettingsPinWidget(QWidget* parent = nullptr);
  ~SettingsPinWidget() override;

  // Always true.
  bool acceptSettings();

public Q_SLOTS:
  void on_keepPinTimeRadioButton_toggled(bool checked);
  void on_askPinRadioButton_toggled(bool checked);
  void on_keepPinAttemptRadioButton_toggled(bool checked);
  void keepPinTimeSpinBoxEditingFinished();

protected:
  void changeEvent(QEvent* event) override;

private:
  Ui_SettingsPinWidget* ui;
  // As the page was opened; a later save in the same dialog compares with
  // these, so that the running PIN timer survives a save that keeps them.
  int initialMinutes = 0;
  long initialPolicy = 0;
};
