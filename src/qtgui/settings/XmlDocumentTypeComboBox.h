#pragma once
// The XML document type of one file in the processed-files tree: each entry
// is a configured type (display text its name, tool tip its description,
// Qt::UserRole + 1 its XPointer), sorted by name. The signing dialog asks it
// where the file's enveloped signature goes.
//
// Until the user's types and their editor exist, the configuration is the
// program's one predefined type, "Na końcu dokumentu xml" (xpointer(/*)).
#include <QComboBox>
#include <QString>

class XmlDocumentTypeComboBox : public QComboBox {
  Q_OBJECT

public:
  // The data roles of a type's entry.
  static constexpr int XpointerRole = Qt::UserRole + 1;

  explicit XmlDocumentTypeComboBox(QWidget* parent = nullptr);

  // Fills the entries from the configured types, sorted by name (UTF-16
  // code units).
  void populateList();
  // The XPointer of the configured type whose name is the current text;
  // empty when there is none.
  QString getCurrentXpointer() const;
};
