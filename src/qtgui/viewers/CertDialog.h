#pragma once
// The certificate dialog: the details of one certificate, run modally. The
// dialog reads the certificate while it is built and keeps no pointer to it.
#include <QDialog>

#include <memory>

class SignedCertificate;
class Ui_CertDialog;

class CertDialog : public QDialog {
  Q_OBJECT
public:
  CertDialog(SignedCertificate* cert, QWidget* parent = nullptr);
  ~CertDialog() override;

private:
  std::unique_ptr<Ui_CertDialog> ui;
};
