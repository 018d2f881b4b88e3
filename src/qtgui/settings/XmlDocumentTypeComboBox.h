#pragma once
// The XML document type of one file in the processed-files tree: each entry
// is a configured type (display text its name, tool tip its description,
// Qt::UserRole + 1 its XPointer, Qt::UserRole + 2 the whole type), sorted by
// name, and a last entry "Dodaj nowy ..." opens the types' editor. The
// signing dialog asks it where the file's enveloped signature goes.
#include <QComboBox>
#include <QString>

class XmlDocumentTypeComboBox : public QComboBox {
  Q_OBJECT

public:
  // The data roles of the entries.
  static constexpr int XpointerRole = Qt::UserRole + 1;
  static constexpr int ConfigItemRole = Qt::UserRole + 2;
  // Only the "Dodaj nowy ..." entry has data (the integer 1) under this role.
  static constexpr int AddNewRole = Qt::UserRole + 3;

  explicit XmlDocumentTypeComboBox(QWidget* parent = nullptr);

  // Fills the entries from the configured types, sorted by name (UTF-16
  // code units), then "Dodaj nowy ...".
  void populateList();
  // The XPointer of the configured type whose name is the current text;
  // empty when there is none.
  QString getCurrentXpointer() const;

public Q_SLOTS:
  // Choosing "Dodaj nowy ..." runs the editor, then fills the entries anew
  // and selects the first.
  void onCurrentIndexChanged(int idx);
};
