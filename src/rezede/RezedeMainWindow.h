#pragma once
// The only window of the recertification program, run modally by the entry:
// the choice between renewing the current certificate and writing a renewed
// one that waits on the server, the interface language, and a background
// check for a newer program. It owns the renewal engine and drives it; each
// renewal or installation runs inside one blocking call of the engine, and
// whatever that call throws is shown here. Building the window asks the
// qualified service for its parameters: a service that cannot be reached
// lets the engine's exception out, and no window is shown.
#include <QDialog>
#include <QString>
#include <QTranslator>

#include "rezede/RezedeificationManager.h"

class MVUpdateAccessManager;
class MVUpdateReply;
class QComboBox;
class QGridLayout;
class QHBoxLayout;
class QLabel;
class QToolButton;

// The window's form. Texts are translated in the context "RezedeMainWindow".
class Ui_RezedeMainWindow {
public:
  QGridLayout* gridLayout = nullptr;
  QGridLayout* gridLayout_2 = nullptr;
  QGridLayout* gridLayout_5 = nullptr;
  QHBoxLayout* horizontalLayout = nullptr;
  QLabel* titleLabel = nullptr;
  QToolButton* rezedeButton = nullptr;
  QToolButton* installCertButton = nullptr;
  QGridLayout* gridLayout_3 = nullptr;
  QLabel* languageLabel = nullptr;
  QComboBox* languageComboBox = nullptr;

  void setupUi(QDialog* window);
  void retranslateUi(QDialog* window);
};

class RezedeMainWindow : public QDialog {
  Q_OBJECT
public:
  enum WindowState { START = 0, REZEDE = 1, INSTALL_CERT = 2 };

  // May throw RezedeificationException (the service's parameters).
  explicit RezedeMainWindow(QString title, QWidget* parent = nullptr);
  ~RezedeMainWindow() override;

  void changeView(RezedeMainWindow::WindowState state);
  // Applies a language code such as "pl" to the program and stores it.
  void setLanguage(const QString& code);

  RezedeificationManager& manager() { return recertificationManager; }

public Q_SLOTS:
  void on_rezedeButton_clicked();
  void on_installCertButton_clicked();
  void setLanguage_clicked(int index);
  void on_httpDone(MVUpdateReply* reply);

private:
  // Centres the window, sized to its contents, on the default screen.
  void placeWindow();
  void showVersionWarning();

  Ui_RezedeMainWindow ui;
  MVUpdateAccessManager* networkManager = nullptr;
  RezedeificationManager recertificationManager;
  // The title of the critical boxes; a language change leaves it.
  QString title;
};
