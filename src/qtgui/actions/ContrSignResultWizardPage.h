#pragma once
// The last page of the counter-signature wizard: the outcome of the
// counter-signing of each file.
#include "actions/BasicTypeWizardPage.h"

class ContrSignResultWizardPage : public BasicTypeWizardPage {
  Q_OBJECT
public:
  explicit ContrSignResultWizardPage(QWidget* parent = nullptr);

  // Each stored result in its file's row (the output written or the error).
  void displayResults() override;

public Q_SLOTS:
  // Forgets the stored results and lets the result page before it release
  // its verified signatures.
  void validatePage() override;
};
