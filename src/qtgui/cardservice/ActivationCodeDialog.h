#pragma once
// The dialog that obtains a card's activation code: typed in, or read from a
// ".cac" file. Only the outer form is checked (a readable file of 1 to
// 1,000,000 bytes whose trimmed text begins with ';'); the code is handed on
// trimmed, without looking further into it.
#include <QDialog>
#include <QString>

#include <memory>

class Ui_ActivationCodeDialog;

class ActivationCodeDialog : public QDialog {
  Q_OBJECT
public:
  explicit ActivationCodeDialog(QWidget* parent = nullptr);
  ~ActivationCodeDialog() override;

  // A path naming an existing file is offered alone: the typed-code field and
  // its title are hidden. Any other path changes nothing.
  void setActivationCodeFilePath(const QString& path);
  // The certificate-import variant (titles only); call it after
  // setActivationCodeFilePath, whose info text it replaces.
  void setInstallCertMode();
  // The code of the last successful check; meaningful once exec() returned
  // Accepted.
  QString getActivationCode() const;

  // The check behind the continue button: true when a typed code or a valid
  // file gave a code (a valid file wins). Each file fault is reported in one
  // critical box.
  bool checkInput();

  // The largest activation-code file taken in.
  static constexpr qint64 kMaxFileSize = 1000000;

private Q_SLOTS:
  void on_buttonContinue_clicked();
  void on_buttonCancel_clicked();
  void on_pushButtonSelectActivationFile_clicked();

private:
  // The check of the file named in the path field; true with its code.
  bool readCodeFile(const QString& path, QString& code);

  std::unique_ptr<Ui_ActivationCodeDialog> ui;
  QString m_activationCode;
};
