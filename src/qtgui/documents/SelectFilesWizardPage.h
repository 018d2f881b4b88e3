#pragma once
// The first page of the verification and counter-signature wizards: the
// list of signed files to work on, and the verification run over them.
#include <QStringList>

#include "actions/BasicTypeWizardPage.h"

class SelectFilesWizardPage : public BasicTypeWizardPage {
  Q_OBJECT
public:
  explicit SelectFilesWizardPage(QWidget* parent = nullptr);

  // The filters of the add-files dialog: signature files (PDF among them
  // `withPdf`), XML documents, all files.
  static QStringList buildFileFilter(bool signatureFiles, bool withPdf);
  void setFileFilterList(const QStringList& filters);
  // Folders go to the tree at once, the other paths together after them.
  void addFileList(const QStringList& paths);
  // The tree's and the output folders' set-up for the engine's operation
  // (no output folders for a counter-signature); marks the verification
  // stage in the engine.
  void initCustomComponents();

  // Asks the PIN before verification even where the profile would not
  // (decrypt and verify).
  void setForceVerifyAskPin(bool force) { forceVerifyAskPin = force; }
  bool isForceVerifyAskPin() const { return forceVerifyAskPin; }

  // 1 in the verification wizard, 2 in the counter-signature wizard.
  int wizardKind = 1;

  // What the verification's authentication does for a profile type and the
  // settings "GuiVerifyAskPin" and "GuiAllwaysAskForCard": look for the card
  // first, and ask the PIN. `keyFileOpened`: the session has opened the
  // profile's key file with its password already (its configuration record
  // is checked).
  struct VerifyAuthSteps {
    bool checkCard = false;
    bool askPin = false;
  };
  static VerifyAuthSteps verifyAuthSteps(int profileType, bool verifyAskPin, bool askForCard, bool forcePin,
                                         bool keyFileOpened);

public Q_SLOTS:
  // Verifies the listed files as one run; refused files and every result go
  // to the next page through resultSet().
  void startVerify();

private:
  // The verification wizard's preparation of the engine: card, session,
  // verification time, tasks, authentication. False stops the run (the
  // engine or the card check has told the user why).
  bool prepareVerification(const QStringList& paths);

  bool forceVerifyAskPin = false;
};
