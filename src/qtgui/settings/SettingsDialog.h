#pragma once
// The program's settings dialog ("Ustawienia"). While it exists the profile
// is loaded and the core context initialised; its end ends that use. A
// language chosen here is passed on at once (languageChanged), so that the
// open windows can retranslate while the dialog is still open.
#include <QDialog>
#include <QString>

class QComboBox;
class QDialogButtonBox;
class QEvent;
class QLabel;
class QStandardItemModel;

class SettingsDialog : public QDialog {
  Q_OBJECT

public:
  explicit SettingsDialog(QWidget* parent = nullptr);
  // Ends the use of the core context.
  ~SettingsDialog() override;

  // Runs the dialog modally; the result of its modal run.
  int execDialog();

Q_SIGNALS:
  // The code (language table) of the language the user chose.
  void languageChanged(QString code);

protected:
  void changeEvent(QEvent* event) override;

private:
  void onLanguageIndexChanged(int index);
  void retranslate();

  QStandardItemModel* languageModel = nullptr;
  QComboBox* languageComboBox = nullptr;
  QDialogButtonBox* buttonBox = nullptr;
  QLabel* languageLabel = nullptr;
};
