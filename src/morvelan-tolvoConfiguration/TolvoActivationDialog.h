#pragma once
// Registers this computer as a device of the remote-signing account: the
// certificate of the key identifier from the keys service, a refusal when it
// is configured already, the device identifier from the activation service
// after the user's approval on the phone, and the new token in the
// cloud-token file.
#include <QDialog>

#include <memory>

class QKeyEvent;
class TolvoManager;
class Ui_TolvoActivationDialogClass;

class TolvoActivationDialog : public QDialog {
  Q_OBJECT
public:
  TolvoActivationDialog(QWidget* parent, TolvoManager* manager);
  ~TolvoActivationDialog() override;

  Ui_TolvoActivationDialogClass& widgets() { return *form; }

public Q_SLOTS:
  void activate();

protected:
  void changeEvent(QEvent* event) override;

private:
  void fillLoginName();

  std::unique_ptr<Ui_TolvoActivationDialogClass> form;
  TolvoManager* manager;
};
