#pragma once
// A report of one processed file as a PDF: title and body (HTML with "\n"
// for line breaks) in a fixed frame, laid out by Qt's rich-text document and
// printed to an A4 PDF file. Every text from a file, a certificate or the
// core is escaped before it enters the body; the document loads no resource
// but the logo.
#include <QObject>
#include <QString>

#include <atomic>
#include <functional>
#include <string>
#include <utility>

class QTreeWidgetItem;

// "<tag attributes>content</tag>"; no blank after the tag without attributes.
QString packIntoHtmlTag(const QString& tag, const QString& content, const QString& attributes = QString());

class PdfRaportGenerator : public QObject {
  Q_OBJECT
public:
  // Fixed to int: the tree passes other values too, which make an empty body.
  enum DocumentType : int { Verification = 0, Protection = 1 };

  explicit PdfRaportGenerator(DocumentType type);
  ~PdfRaportGenerator() override;

  void setTitle(const QString& title) { this->title = title; }
  void setBody(const QString& body) { this->body = body; }
  void appendToBody(const QString& text) { body += text; }
  QString getTitle() const { return title; }
  QString getBody() const { return body; }
  DocumentType getDocumentType() const { return documentType; }

  // The body of the report kind from a processed file's top-level item; the
  // builders keep it as the body too. Empty for a kind other than the two.
  QString createPdfBody(const QTreeWidgetItem* item);
  // The verification report of a signed file, from the task record the
  // engine's verification left in the item.
  QString createPdfBodyForVerification(const QTreeWidgetItem* item);
  // The protection report of an encrypted file: the user, the file and its
  // recipients as the protection result page listed them.
  QString createPdfBodyForProtection(const QTreeWidgetItem* item);
  // Writes the PDF to `fileName`; with `open` set, opens it in the desktop's
  // viewer (a message when that fails). A file that was not written is
  // reported and not opened. The layout and printing run on a worker behind
  // the wait box; after a cancel nothing is reported or opened, and the
  // abandoned work removes its file when it ends.
  void generatePdf(const QString& fileName, bool open);
  // Tests: runs on the worker before the layout, with the cancel flag (a
  // step that stalls). Set on the GUI thread while no report is written.
  using StepHook = std::function<void(const std::atomic<bool>& cancelled)>;
  static void setStepHook(StepHook hook) { stepHook_ = std::move(hook); }
  // The HTML that generatePdf lays out.
  QString documentHtml() const;

  // Every `from` replaced by `to`, except where `keep` begins.
  static std::string replaceAllSubstrings(const std::string& text, std::string from, std::string to,
                                          std::string keep);

private:
  QString title;
  QString body;
  DocumentType documentType;
  static StepHook stepHook_;
};
Q_DECLARE_METATYPE(PdfRaportGenerator::DocumentType)
