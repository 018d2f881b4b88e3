#pragma once
// The widgets of the remote-signing configuration window.
#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QMainWindow>
#include <QToolButton>

class Ui_TolvoConfigurationDialogClass {
public:
  QWidget* centralWidget = nullptr;
  QGridLayout* grid = nullptr;
  QLabel* label = nullptr;
  QToolButton* activateButton = nullptr;
  QToolButton* installCertButton = nullptr;
  QToolButton* deleteTokenButton = nullptr;
  QToolButton* rezedeButton = nullptr;
  QLabel* LanguageLabel2 = nullptr;
  QComboBox* languageComboBox = nullptr;
  // Below the buttons, hidden until there is something to tell (the missing
  // cloud-token file).
  QLabel* noticeLabel = nullptr;

  void setupUi(QMainWindow* window);
  void retranslateUi(QMainWindow* window);
};
