/*
 * Holds plain pointers to the dialog's widgets, null until setupUi creates them; their Qt parents
 * own them, so nothing is deleted here and setupUi must come first.
 */
#pragma once
// The widgets of the certificate installation dialog.
#include <QDialog>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QToolButton>

class Ui_TolvoInstallCertDialog {
public:
  QGridLayout* gridLayout = nullptr;
  QLabel* label = nullptr;
  QGroupBox* groupBox_2 = nullptr;
  QLabel* identifierLabel = nullptr;
  QLineEdit* tolvoKeyIdLineEdit = nullptr;
  QToolButton* installButton = nullptr;
  QToolButton* cancelButton = nullptr;

  void setupUi(QDialog* dialog);
  void retranslateUi(QDialog* dialog);
};
