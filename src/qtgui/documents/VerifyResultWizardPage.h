#pragma once
// The page of verification results. In the counter-signature wizard it also
// starts the counter-signing of the verified files; in the verification
// wizard it hands the files on for the conversion pages.
#include <QStringList>

#include "actions/BasicTypeWizardPage.h"

class VerifyResultWizardPage : public BasicTypeWizardPage {
  Q_OBJECT
public:
  explicit VerifyResultWizardPage(QWidget* parent = nullptr);

  // Each stored result as a row of the tree: the engine's result tree of a
  // verified file, or the error line of a refused one.
  void displayResults() override;
  // The input paths of the rows that carry a verified task.
  QStringList verifiedFiles() const;
  // The correctly verified files that a long-term form may extend, in row
  // order; the verified signatures kept in the rows' tasks are released.
  void getVerifiedFilesList(QStringList& list);

  // Some correctly verified file can be converted to the LONG form, or can
  // get the archive form; set when the page becomes current.
  bool canConvertToLongForm() const { return canConvertToLong; }
  bool canAddArchive() const { return canAddArchiveForm; }

  // 1 in the verification wizard, 2 in the counter-signature wizard.
  int wizardKind = 1;

Q_SIGNALS:
  void verifiedFilesListSet(QStringList& files);

public Q_SLOTS:
  // Counter-signs every verified file of the tree (outputs beside the inputs
  // with ".rpr" appended) after authentication and the signing certificate's
  // check.
  void startCountersing();
  // Releases the verified signatures kept in the tasks of the tree's rows.
  void deleteUserData();
  // The files for the conversion pages, then tasksFinished().
  void startSelectConversionFiles();
  // The conversion flags from the rows' tasks; the signature rows open.
  void initializePage() override;

private:
  bool canConvertToLong = false;
  bool canAddArchiveForm = false;
};
