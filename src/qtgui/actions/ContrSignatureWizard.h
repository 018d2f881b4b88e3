#pragma once
// The counter-signature wizard: choose signed files, verify them, add a
// counter-signature to their signatures and show the outcome. The pages
// move on by their own work; there is no way back.
#include <QStringList>

#include "actions/MorvelanAbstractActionWizard.h"

class ContrSignResultWizardPage;
class SelectFilesWizardPage;
class VerifyResultWizardPage;

class ContrSignatureWizard : public MorvelanAbstractActionWizard {
  Q_OBJECT
public:
  explicit ContrSignatureWizard(QWidget* parent = nullptr);
  // Ends the engine's run state and core context and unloads the GUI's
  // PKCS#11 module.
  ~ContrSignatureWizard() override;

  // The paths to the file-selection page.
  void addFileList(const QStringList& paths) override;

  SelectFilesWizardPage* selectFilesPage() const { return selectFilePage; }
  VerifyResultWizardPage* verifyPage() const { return verifyResultPage; }
  ContrSignResultWizardPage* resultPage() const { return contrResultPage; }

public Q_SLOTS:
  void setRejected() override;
  // The buttons of the page that has just become current.
  void initializePage(int idx) override;
  // The signature options with only the commitment type.
  void showOptionsDialog();

private:
  SelectFilesWizardPage* selectFilePage = nullptr;
  VerifyResultWizardPage* verifyResultPage = nullptr;
  ContrSignResultWizardPage* contrResultPage = nullptr;
};
