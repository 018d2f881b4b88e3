#pragma once
// The certificate dialog: the details of one certificate, run modally, with
// an export of its DER encoding to a ".crt" file. The dialog reads the
// certificate while it is built and keeps no pointer to it.
#include <QDialog>

#include <memory>
#include <vector>

class QEvent;
class SignedCertificate;
class Ui_CertDialog;

class CertDialog : public QDialog {
  Q_OBJECT
public:
  CertDialog(SignedCertificate* cert, QWidget* parent = nullptr);
  ~CertDialog() override;

protected:
  // A language change gives the title its text again (the buttons and the
  // window title stay).
  void changeEvent(QEvent* event) override;

private Q_SLOTS:
  // "Eksportuj": writes the certificate's DER to a file the user picks.
  void on_buttonBox_accepted();
  void on_buttonBox_rejected();

private:
  bool eventFilter(QObject* watched, QEvent* event) override;

  std::unique_ptr<Ui_CertDialog> ui;
  // The certificate's DER, taken when the dialog is built; empty without a
  // certificate (or one that does not encode), and Export is then disabled.
  std::vector<char> der;
};
