#pragma once
// The main window of the remote-signing configuration program: registers
// this computer as a device of the account, installs a certificate renewed
// elsewhere, opens the token deletion window, starts the renewal program and
// switches the language. While it is built it points the module's per-user
// configuration at the cloud-token file.
#include <QByteArray>
#include <QMainWindow>
#include <QTranslator>

#include "TolvoConfigurationDialogForm.h"
#include "TolvoManager.h"

class QCloseEvent;
class QEvent;
class TolvoActivationDialog;

class TolvoConfigurationDialog : public QMainWindow {
  Q_OBJECT
public:
  // All texts UTF-8; an empty configuration path becomes
  // home + "/.novariCloud.ini", an empty language the system's.
  TolvoConfigurationDialog(QWidget* parent, const QByteArray& configPath, const QByteArray& tlsCertPath,
                           const QByteArray& subCaPath, const QByteArray& language);
  ~TolvoConfigurationDialog() override;

  const QByteArray& configurationPath() const { return configPath; }
  void setLanguage(const QString& language);
  // Loads the configuration and builds the service clients; false after a
  // message box, or, when there is no cloud-token file yet (nor a template
  // to start it from), after the window has said so below its buttons.
  bool initTolvoManager();

  Ui_TolvoConfigurationDialogClass& widgets() { return form; }
  TolvoManager& manager() { return tolvoManager; }

Q_SIGNALS:
  // The window was closed (the program's event loop ends on it).
  void closed();

public Q_SLOTS:
  void activateBtn_clicked();
  void installCertBtn_clicked();
  void deleteTokenBtn_clicked();
  void rezedeBtn_clicked();
  void setLanguage_clicked(int index);

protected:
  void closeEvent(QCloseEvent* event) override;
  void changeEvent(QEvent* event) override;

private:
  // The notice below the buttons in the current language; hidden while the
  // cloud-token file is there.
  void showNotice();

  Ui_TolvoConfigurationDialogClass form;
  bool configMissing = false;
  QByteArray configPath;
  QByteArray tlsCertPath;
  QByteArray subCaPath;
  TolvoActivationDialog* activationDialog = nullptr;
  TolvoManager tolvoManager;
};
