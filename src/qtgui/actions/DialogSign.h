#pragma once
// The one-page dialog that signs files with a personal signature or seals
// them with an electronic seal (chosen when it is built), and in the
// engine's XML-signature mode signs XML documents with enveloped signatures
// at a chosen place, with attachments. Start collects one task record per
// file, runs the checks and questions (duplicate names, signature place,
// card and proxy, authentication, visible-signature placement, signing
// certificate) and hands the tasks to the base's queue. GUI thread only.
#include <QList>
#include <QSharedPointer>
#include <QString>

#include "actions/MorvelanAbstractActionDialog.h"
#include "engine/MVTaskParam.h"

class DialogSign : public MorvelanAbstractActionDialog {
  Q_OBJECT
public:
  // `top` -1 keeps the dialog where the base put it; otherwise its top edge
  // moves to `top`. `seal` chooses the seal variant.
  DialogSign(QWidget* parent, int top, bool seal);
  ~DialogSign() override;

  void setXmlExtendedDialog(bool on);
  QString createFileFilter() override;
  // Fills the tree's second column with each file's signature format.
  void updateSignFormats();

  bool isSeal() const { return seal != 0; }
  bool isXmlExtended() const { return xmlExtended; }
  // Options the user set for single files, at most one record per path.
  const QList<QSharedPointer<MVTaskParam>>& perFileOptions() const { return fileOptions; }

public Q_SLOTS:
  void startAction() override;
  void showOptionsDialog() override;
  void displayResults() override;
  void onTreeItemSelectionChanged(int itemType) override;

private:
  // The record of the per-file options for `path`, or null.
  QSharedPointer<MVTaskParam> findFileOptions(const QString& path) const;
  void enableOptions();
  // The progress dialog's label of a run.
  QString runTitle() const;

  bool xmlExtended = false;
  int seal = 0;
  QList<QSharedPointer<MVTaskParam>> fileOptions;
  // The add-files filter of the XML-signature mode; empty: createFileFilter's own.
  QString fileFilter;
};
