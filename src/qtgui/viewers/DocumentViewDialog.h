#pragma once
// The signed-document view of one signature file: its format and kind, the
// signed document or documents, the document saved out of an enveloping
// signature, and the document presented with the desktop's application.
#include <QDialog>
#include <QSharedPointer>
#include <QString>

#include <list>
#include <memory>

class MVTaskParam;
class Ui_DocumentViewDialog;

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

  // The path of a document the signature names, when it resolves (symbolic
  // links followed) to a file inside `folder`; empty for a URI, an absolute
  // path, a name leading out of the folder or one that does not exist.
  static QString documentInFolder(const QString& name, const QString& folder);

private:
  std::unique_ptr<Ui_DocumentViewDialog> ui;
  QString signatureFile;
  // The record of the last analysis (operation 11), replaced by each one.
  QSharedPointer<MVTaskParam> task;
  // The signed documents the signature names, as the analysis listed them.
  std::list<QString> signedDocuments;
  // The signed document is the signature file itself (PAdES, enveloped XAdES).
  bool documentIsSignatureFile = false;
  // The document line's first entry is a path this dialog put there (the
  // signature file, a saved document), not a name the signature gave.
  bool firstDocumentIsOwn = false;
};
