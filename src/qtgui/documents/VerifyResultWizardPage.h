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

  // Each stored result as a row of the tree with its document status icon:
  // the engine's result tree of a verified file, or the row of a refused one.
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

  // 1 in the verification wizard, 2 in the counter-signature wizard; set by
  // the owning wizard.
  int wizardKind = 0;

  // The tree's set-up and the tool bar's actions on the selected row.
  void initCustomComponents();
  // The panel of the warning about signatures without a time-stamp; null
  // until it shows.
  QWidget* untimestampedWarning() const { return warningPanel; }

Q_SIGNALS:
  void verifiedFilesListSet(QStringList& files);

public Q_SLOTS:
  // In the counter-signature wizard: counter-signs every verified file of
  // the tree (outputs beside the inputs with ".rpr" appended) after the card
  // check, authentication and the signing certificate's check; elsewhere it
  // only lets the tree's records go (userDataDelete()).
  void startCountersing();
  // Releases the verified signatures kept in the tasks of the tree's rows.
  void deleteUserData();
  // The files for the conversion pages, then tasksFinished().
  void startSelectConversionFiles();
  // The conversion flags from the rows' tasks; the signature rows open; the
  // warning about signatures without a time-stamp.
  void initializePage() override;
  // A PDF report of the selected file's verification.
  void onCreatePdfRaportAction();

private:
  void showUntimestampedWarning();

  QWidget* warningPanel = nullptr;
  bool canConvertToLong = false;
  bool canAddArchiveForm = false;
};
