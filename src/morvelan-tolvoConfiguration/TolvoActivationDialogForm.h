#pragma once
// The widgets of the device activation dialog.
#include <QDialog>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QTextEdit>
#include <QToolButton>

class Ui_TolvoActivationDialogClass {
public:
  QGridLayout* grid = nullptr;
  QLabel* label_8 = nullptr;
  QLineEdit* friendlyComputerNameLineEdit = nullptr;
  QLabel* identifierLabel = nullptr;
  QLineEdit* tolvoKeyIdLineEdit = nullptr;
  QLabel* label = nullptr;
  QTextEdit* descriptionTextEdit = nullptr;
  QGroupBox* groupBox = nullptr;
  QToolButton* activateButton = nullptr;
  QToolButton* cancelButton = nullptr;

  void setupUi(QDialog* dialog);
  void retranslateUi(QDialog* dialog);
};
