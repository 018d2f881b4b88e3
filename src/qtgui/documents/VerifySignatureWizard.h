#pragma once
// The verification wizard: choose signed files, verify them, and optionally
// raise the correctly verified signatures to the LONG form or add the
// archive form. The pages do the work; the wizard wires them together,
// switches the buttons per page and sets the engine's operation type.
#include <QStringList>

#include "actions/MorvelanAbstractActionWizard.h"
#include "engine/MVTaskParam.h"

class ConvertLongEndWizardPage;
class ConvertLongStartWizardPage;
class SelectFilesWizardPage;
class VerifyResultWizardPage;

class VerifySignatureWizard : public MorvelanAbstractActionWizard {
  Q_OBJECT
public:
  // `op` is verify (2) or decrypt and verify (3).
  explicit VerifySignatureWizard(MrvOpType op, QWidget* parent = nullptr);
  // Ends the engine's run state and core context and unloads the GUI's
  // PKCS#11 module.
  ~VerifySignatureWizard() override;

  // The correctly verified files of the result page; true.
  bool getVerifiedList(QStringList& list) override;
  // The paths to the file-selection page.
  void addFileList(const QStringList& paths) override;
  // Asks the PIN before verification (decrypt and verify).
  void setForceVerifyAskPin(bool force);

  SelectFilesWizardPage* selectFilesPage() const { return selectFilePage; }
  VerifyResultWizardPage* verifyPage() const { return verifyResultPage; }
  ConvertLongStartWizardPage* convertStartPage() const { return convertLongStartPage; }
  ConvertLongEndWizardPage* convertEndPage() const { return convertLongEndPage; }
  bool isArchiveMode() const { return archiveMode; }

public Q_SLOTS:
  void setAccepted() override;
  void setRejected() override;
  // The buttons and titles of the page that has just become current.
  void initializePage(int idx) override;
  void nextPageArchiveForm();
  void nextPageLongForm();

private:
  SelectFilesWizardPage* selectFilePage = nullptr;
  VerifyResultWizardPage* verifyResultPage = nullptr;
  ConvertLongStartWizardPage* convertLongStartPage = nullptr;
  ConvertLongEndWizardPage* convertLongEndPage = nullptr;
  bool archiveMode = false;
};
