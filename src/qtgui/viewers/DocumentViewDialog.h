#pragma once
// The signed-document view of one signature file: its format and kind, the
// signed document or documents, the document saved out of an enveloping
// signature, and the document presented with the desktop's application.
#include <QDialog>
#include <QString>

class DocumentViewDialog : public QDialog {
  Q_OBJECT
public:
  explicit DocumentViewDialog(QWidget* parent = nullptr);
  ~DocumentViewDialog() override;

  // Stores the path; analyzeSignatureFile() reads it.
  void setSignatureFile(const QString& path);
  // Analyses the stored file and fills the dialog (its own messages on error).
  void analyzeSignatureFile();

public Q_SLOTS:
  void presentDocument();
  void extractDocument();
  // Closes the dialog with result 0.
  void onCloseButtonClicked();

private:
  QString signatureFile;
};
