#pragma once
// The signing PIN of a remote-signing token, as the phone application shows
// it. The dialog only collects the text; judging it is the caller's task. The
// entry is emptied whenever the dialog closes; an accepted PIN is kept in a
// copy of the dialog's own until the dialog goes, and wiped then.
#include <QDialog>
#include <QString>

#include <memory>

class Ui_TolvoPinDialog;

class TolvoPinDialog : public QDialog {
  Q_OBJECT
public:
  explicit TolvoPinDialog(QDialog* parent);
  ~TolvoPinDialog() override;

  // The typed PIN without white space at either end; after acceptance the
  // accepted PIN.
  QString getPassword() const;

  void done(int result) override;

protected:
  void changeEvent(QEvent* event) override;

private Q_SLOTS:
  void pin_accepted();
  void pin_rejected();

private:
  std::unique_ptr<Ui_TolvoPinDialog> ui;
  QString accepted_;
};
