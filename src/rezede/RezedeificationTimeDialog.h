#pragma once
// Asks from when the renewed certificate is to be valid: from now, or from
// the end of the certificate being renewed.
#include <QDialog>

#include "rezede/RezedeificationParameters.h"

class QRadioButton;

class RezedeificationTimeDialog : public QDialog {
  Q_OBJECT
public:
  explicit RezedeificationTimeDialog(QWidget* parent = nullptr);
  ~RezedeificationTimeDialog() override;

  RezedeificationParameters::DateChoice getDateChoice() const;

private:
  QRadioButton* m_now = nullptr;
  QRadioButton* m_afterEnd = nullptr;
};
