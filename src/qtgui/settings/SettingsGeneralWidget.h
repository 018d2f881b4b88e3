#pragma once
// The settings page "Ogólne": the GUI language, switched as soon as it is
// picked (languageChanged), and the choice of the built-in file dialogs,
// stored at once. cancel() brings back the language the page last accepted.
#include <QString>
#include <QWidget>

class QEvent;
class Ui_SettingsGeneralWidget;

class SettingsGeneralWidget : public QWidget {
  Q_OBJECT
public:
  explicit SettingsGeneralWidget(QWidget* parent = nullptr);
  ~SettingsGeneralWidget() override;

  // Remembers the chosen language as the page's own; true.
  bool acceptSettings();
  // Emits the remembered language when another one is chosen now.
  void cancel();

Q_SIGNALS:
  void languageChanged(QString lang);

public Q_SLOTS:
  void languageCurrentIndexChanged(int idx);
  void dontUseNativeFileDialogsClicked(bool checked);

protected:
  void changeEvent(QEvent* event) override;

private:
  QString currentLanguage() const;

  Ui_SettingsGeneralWidget* ui;
  QString acceptedLanguage;
};
