#pragma once
// The signed attributes of one signature as text: for each attribute its
// name, its value (both trimmed) and an empty paragraph, under a warning that
// their meaning is for the user to judge.
#include <QDialog>

#include <memory>

class SigInfo;
class Ui_SignatureAttributesDialog;

class SignatureAttributesDialog : public QDialog {
  Q_OBJECT
public:
  explicit SignatureAttributesDialog(QWidget* parent = nullptr);
  ~SignatureAttributesDialog() override;

  // Fills the text from the engine's list of the signature's signed
  // attributes; true (the caller then runs the dialog).
  bool buildView(const SigInfo* signature);
  // On a desktop lower than 900 pixels, the minimum height is the desktop's
  // less 120; the dialog is placed over its parent (or the screen's centre).
  void customAdjust();

protected:
  void changeEvent(QEvent* event) override;

private:
  std::unique_ptr<Ui_SignatureAttributesDialog> ui;
};
