#pragma once
// The signing program's main window: the name of the current group of
// functions, the panel of large action buttons and the three buttons that
// switch between the groups; a picture area with the version; a bottom bar
// with the settings and close buttons. It hides while an action dialog runs,
// passes language changes on to the application object and shows the answer
// of the start-up update check.
#include <QMainWindow>
#include <QString>

class MVUpdateAccessManager;
class MVUpdateReply;
class QCloseEvent;
class QEvent;
class Ui_MorvelanMainWindow;

class MorvelanMainDialog : public QMainWindow {
  Q_OBJECT

public:
  explicit MorvelanMainDialog(QWidget* parent = nullptr);
  // Unloads the PKCS#11 module.
  ~MorvelanMainDialog() override;

  // The application object (MorvelanSignatureGui), not owned; handed on to
  // the button panel.
  void setApp(QObject* app);
  // 1 basic, 0 advanced, 2 cards: the value last given to setCurrentMenuLabel.
  int currentView() const { return currentView_; }
  // The settings written, then the PKCS#11 module unloaded.
  void saveSettingsAndDeinitPkcs11();
  // The translated texts of the bottom bar and the version label.
  void retranslate();

Q_SIGNALS:
  void dialogFinished();
  void languageChanged(QString code);

public Q_SLOTS:
  // Stores the view and shows its name; any other value keeps the text.
  void setCurrentMenuLabel(int view);
  void show_settings();
  // Hiding remembers the top edge, showing puts the window back there.
  void setMainWindowVisible(bool visible);
  // "Zamknij": saves and unloads, then dialogFinished().
  void closingDialog();
  void onLanguageChanged(QString code);
  void on_httpDone(MVUpdateReply* reply);
  void on_normalViewButton_clicked();
  void on_advancedViewButton_clicked();
  void on_cardsOperationsButton_clicked();

protected:
  void closeEvent(QCloseEvent* event) override;
  void changeEvent(QEvent* event) override;

private:
  Ui_MorvelanMainWindow* ui = nullptr;
  MVUpdateAccessManager* networkManager = nullptr;
  QObject* app = nullptr;
  int currentView_ = 1;
  int savedTop = 0;
};
