#pragma once
// The last page of the long-term forms in the verification wizard: one row
// per converted (or refused) file with its result line.
#include "actions/BasicTypeWizardPage.h"

class ConvertLongEndWizardPage : public BasicTypeWizardPage {
  Q_OBJECT
public:
  explicit ConvertLongEndWizardPage(QWidget* parent = nullptr);

  // The tree without drops; of the tool bar only the report view.
  void initCustomComponents();
  // Each stored result, oldest first, as a new row of the tree.
  void displayResults() override;

  // Set by the wizard; the page does not read it.
  bool archiveForm = false;

public Q_SLOTS:
  // Selects the first row.
  void initializePage() override;
};
