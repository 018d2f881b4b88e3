#pragma once
// The first page of the long-term forms in the verification wizard: the
// correctly verified files, each with a check box, and the conversion of
// the checked ones to the LONG form or to the archive form.
#include <QStringList>

#include "actions/BasicTypeWizardPage.h"

class ConvertLongStartWizardPage : public BasicTypeWizardPage {
  Q_OBJECT
public:
  explicit ConvertLongStartWizardPage(QWidget* parent = nullptr);

  // The tree without drops and tool bar, no output folders.
  void initCustomComponents();
  // One checked row per offered file, added when the page becomes current.
  void displayResults() override;

  // Set by the wizard: true adds the archive form, false converts to LONG.
  bool archiveForm = false;
  const QStringList& offeredFiles() const { return files; }

public Q_SLOTS:
  void setFiles(QStringList& fileList);
  // Converts the checked files; refused files and every result go to the
  // end page through resultSet(), and tasksFinished() ends the run (also
  // when no file could be queued).
  void startConversion();

private:
  QStringList files;
};
