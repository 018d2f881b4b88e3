#pragma once
// The one-page dialog that adds signature time stamps to signed files.
// GUI thread only.
#include "actions/MorvelanAbstractActionDialog.h"

class DialogTimestamp : public MorvelanAbstractActionDialog {
  Q_OBJECT
public:
  explicit DialogTimestamp(QWidget* parent = nullptr);
  ~DialogTimestamp() override;

  QString createFileFilter() override;

public Q_SLOTS:
  void startAction() override;
  void displayResults() override;
  void displayCancelResults();
};
