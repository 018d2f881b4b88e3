#pragma once
// The modal question for the PIN or password that protects a key or a store.
// The typed text lives only in the form's line edit, in the dialog's copy of
// an accepted text and in the copies the caller takes; the field is emptied
// when the dialog is rejected and when it is destroyed, and both buffers are
// overwritten when it is destroyed.
#include <QDialog>
#include <QString>

class QEvent;
class Ui_PinDialog;

class PinDialog : public QDialog {
  Q_OBJECT
public:
  // `type`: 1 signing key (PIN or, with pinMode off, password), 2 encryption
  // key, 8 trust-point store, 16 additional signing PIN, 32 card PIN#1, 64
  // seal; any other value (combinations too) shows an empty heading and
  // prompt. The first argument is not used.
  PinDialog(int context, int type, QWidget* parent, bool pinMode, QString windowTitle);
  ~PinDialog() override;
  PinDialog(const PinDialog&) = delete;
  PinDialog& operator=(const PinDialog&) = delete;

  // The typed text without surrounding white space; after acceptance the
  // accepted text.
  QString getPassword() const;

  // Acceptance with a blank field is refused; a rejection empties the field.
  void done(int result) override;

public Q_SLOTS:
  void pin_accepted();
  void pin_rejected();

protected:
  void changeEvent(QEvent* event) override;

private:
  Ui_PinDialog* ui;
  // The accepted text, trimmed, in a buffer of the dialog's own.
  QString accepted_;
};
