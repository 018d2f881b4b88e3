#pragma once
// The program's settings dialog: a header, the eleven settings pages on tabs
// and the buttons "Zamknij" and "Zapisz". While it exists the profile is
// loaded and the core context initialised; its end ends that use, so the
// next operation starts the core with the saved settings. A language chosen
// on the general page is passed on at once (languageChanged), so that the
// open windows can retranslate while the dialog is still open.
#include <QDialog>
#include <QString>

class QCloseEvent;
class QEvent;
class QShowEvent;
class Ui_SettingsDialog;

class SettingsDialog : public QDialog {
  Q_OBJECT

public:
  explicit SettingsDialog(QWidget* parent = nullptr);
  // Ends the use of the core context.
  ~SettingsDialog() override;

  // Runs the dialog modally and returns its result; 0 without showing it
  // when a key-file profile has no working core context.
  int execDialog();
  void retranslate();

Q_SIGNALS:
  // The code (language table) of the language the user chose.
  void languageChanged(QString lang);

public Q_SLOTS:
  void saveButtonCliked();
  void cancelButtonCliked();

protected:
  void closeEvent(QCloseEvent* event) override;
  void changeEvent(QEvent* event) override;
  // The first show on a tall desktop grows the dialog to its first page.
  void showEvent(QShowEvent* event) override;

private:
  bool tallDesktop = false;
  bool shownOnce = false;
  // Held through a pointer so that users of this header need no generated form.
  Ui_SettingsDialog* ui;
};
