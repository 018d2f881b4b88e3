#pragma once
// Installs the account certificate renewed on another computer: fetched for
// the typed key identifier from the keys service and put in place of the
// configured certificate of that key.
#include <QDialog>

#include "TolvoInstallCertDialogForm.h"

class TolvoManager;

class TolvoInstallCertDialog : public QDialog {
  Q_OBJECT
public:
  TolvoInstallCertDialog(QWidget* parent, TolvoManager* manager);
  ~TolvoInstallCertDialog() override;

  Ui_TolvoInstallCertDialog& widgets() { return form; }

public Q_SLOTS:
  void on_installCert_clicked();

protected:
  void changeEvent(QEvent* event) override;

private:
  Ui_TolvoInstallCertDialog form;
  TolvoManager* manager;
};
