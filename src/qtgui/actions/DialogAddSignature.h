#pragma once
// The one-page dialog that adds a further, parallel signature to files that
// are already signed. GUI thread only.
#include "actions/MorvelanAbstractActionDialog.h"

class DialogAddSignature : public MorvelanAbstractActionDialog {
  Q_OBJECT
public:
  explicit DialogAddSignature(QWidget* parent = nullptr);
  ~DialogAddSignature() override;

  QString createFileFilter() override;

public Q_SLOTS:
  void startAction() override;
  void showOptionsDialog() override;
  void displayCancelResults();
  void displayResults() override;
};
