#pragma once
// Shown when the renewed certificate becomes valid only later: says from
// when, and lets the holder save the certificate to a ".crt" file as often
// as wanted before finishing.
#include <QDialog>
#include <QString>

#include <vector>

class QHBoxLayout;
class QLabel;
class QToolButton;
class QVBoxLayout;

class Ui_RezedeificationSaveCertificateDialog {
public:
  QVBoxLayout* verticalLayout = nullptr;
  QLabel* label = nullptr;
  QHBoxLayout* buttonLayout = nullptr;
  QToolButton* saveCertButton = nullptr;
  QToolButton* nextButton = nullptr;

  void setupUi(QDialog* dialog);
  void retranslateUi(QDialog* dialog);
};

class RezedeificationSaveCertificateDialog : public QDialog {
  Q_OBJECT
public:
  // `certificate`: DER, or the PEM text the renewal answer carries; kept and
  // saved unchanged.
  RezedeificationSaveCertificateDialog(std::vector<char> certificate, QWidget* parent);
  ~RezedeificationSaveCertificateDialog() override;

protected:
  void changeEvent(QEvent* event) override;

private Q_SLOTS:
  void on_saveCertButton_clicked();
  void on_nextButton_clicked();

private:
  void showMessage();

  Ui_RezedeificationSaveCertificateDialog ui;
  std::vector<char> certificateData;
  // The validity start in local time; empty when the bytes do not decode.
  QString validFrom;
};
