#pragma once
// A report of one processed file as a PDF: title and body (HTML with "\n"
// for line breaks) in a fixed frame, laid out by Qt's rich-text document and
// printed to an A4 PDF file.
#include <QObject>
#include <QString>

#include <string>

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

  // The body from a file's top-level row and its subtree; also kept as the
  // body. Empty for a type other than the two.
  QString createPdfBody(const QTreeWidgetItem* row);
  // Writes the PDF to `fileName`; with `open` set, opens it in the desktop's
  // viewer (a message when that fails).
  void generatePdf(const QString& fileName, bool open);
  // The HTML that generatePdf lays out.
  QString documentHtml() const;

  // Every `from` replaced by `to`, except where `keep` begins.
  static std::string replaceAllSubstrings(const std::string& text, std::string from, std::string to,
                                          std::string keep);

private:
  QString title;
  QString body;
  DocumentType documentType;
};
Q_DECLARE_METATYPE(PdfRaportGenerator::DocumentType)
