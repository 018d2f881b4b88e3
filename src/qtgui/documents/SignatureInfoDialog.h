#pragma once
// The signature information window: the structure of one signed file
// (documents, signatures, signers' certificates, signed attributes,
// counter-signatures) as a read-only tree.
#include <QDialog>
#include <QString>

#include <memory>

class SignatureInfoItemModel;
class Ui_SignatureInfoDialog;

class SignatureInfoDialog : public QDialog {
  Q_OBJECT
public:
  explicit SignatureInfoDialog(QWidget* parent = nullptr);
  ~SignatureInfoDialog() override;

  // Prepares the profile and the core context and fills the tree with the
  // structure of the signed file at `path`; the tree stays empty when the
  // engine cannot be prepared.
  void buildView(const QString& path);

public Q_SLOTS:
  // Ends the dialog with result 0.
  void onCloseButtonClicked();

private:
  std::unique_ptr<Ui_SignatureInfoDialog> ui;
  // The dialog owns the model it shows (a view never owns its model); a new
  // view replaces it, and it goes with the dialog.
  std::unique_ptr<SignatureInfoItemModel> model;
};
