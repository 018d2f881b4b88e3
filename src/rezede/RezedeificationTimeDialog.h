#pragma once
// Asks from when the renewed certificate is to be valid: from now, or from
// the end of the certificate being renewed. Each of the two large buttons
// records its choice and accepts the dialog.
#include <QDialog>

#include "rezedeification/RezedeificationParameters.h"

class QGridLayout;
class QGroupBox;
class QLabel;
class QToolButton;

class Ui_RezedeificationTimeDialog {
public:
  QGridLayout* gridLayout = nullptr;
  QGroupBox* groupBox = nullptr;
  QGridLayout* groupLayout = nullptr;
  QLabel* label = nullptr;
  QToolButton* dateNowButton = nullptr;
  QToolButton* oldCertEndDateButton = nullptr;

  void setupUi(QDialog* dialog);
  void retranslateUi(QDialog* dialog);
};

class RezedeificationTimeDialog : public QDialog {
  Q_OBJECT
public:
  explicit RezedeificationTimeDialog(QWidget* parent = nullptr);
  ~RezedeificationTimeDialog() override;

  // The recorded choice; NOW until a button was pressed. A later rejection
  // of the same object keeps the choice of an earlier acceptance.
  RezedeificationParameters::DateChoice getDateChoice() const
  {
    return static_cast<RezedeificationParameters::DateChoice>(choice);
  }

protected:
  void changeEvent(QEvent* event) override;

private Q_SLOTS:
  void on_dateNowButton_clicked();
  void on_oldCertEndDateButton_clicked();

private:
  Ui_RezedeificationTimeDialog ui;
  int choice = RezedeificationParameters::NOW;
};
