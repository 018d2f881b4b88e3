#pragma once
// The eleven pages of the settings dialog on tabs. The tab widget fixes the
// order in which the pages are built, checked, accepted and cancelled; the
// pages share no base class, so each is called as its own class.
#include <QString>
#include <QTabWidget>

class QEvent;
class Ui_SettingsTabWidget;

class SettingsTabWidget : public QTabWidget {
  Q_OBJECT
public:
  explicit SettingsTabWidget(QWidget* parent = nullptr);
  ~SettingsTabWidget() override;

  // The proxy page's check, before any page accepts anything.
  bool checkSettings();
  // All eight accepting pages, every one even after a refusal; true when
  // all of them accepted.
  bool acceptSettings();
  // The general page's cancel (it brings the accepted language back).
  void cancel();

Q_SIGNALS:
  void languageChanged(QString lang);

public Q_SLOTS:
  void onCurrentChanged(int index);
  // Stops a running trusted-list download and waits until its tasks ended.
  void onPendingActionsCanceled();

protected:
  void changeEvent(QEvent* event) override;

private:
  void retranslate();

  Ui_SettingsTabWidget* ui;
};
