#include "settings/XmlDocumentTypeComboBox.h"

#include <QObject>

#include <algorithm>
#include <vector>

namespace {

struct DocumentType {
  QString name;
  QString xpointer;
  QString description;
};

// The configured types, built at the first use: the predefined type keeps
// the name of the language active then, so that an entry shown before a
// change of language still finds its type.
const std::vector<DocumentType>& configuredTypes()
{
  static const std::vector<DocumentType> types = [] {
    const QString xpointer = QStringLiteral("xpointer(/*)");
    return std::vector<DocumentType>{DocumentType{
      QObject::tr("Na końcu dokumentu xml"), xpointer,
      QObject::tr("Podpis zostanie umieszczony na końcu dokumentu xml, węwnątrz ostatniego znacznika xml.\n\n") +
          QObject::tr("Położenie podpisu określone za pomocą wyrażenia xpointer:") +
          QStringLiteral("\t xpointer(/*)\n\n")}};
  }();
  return types;
}

}  // namespace

XmlDocumentTypeComboBox::XmlDocumentTypeComboBox(QWidget* parent) : QComboBox(parent)
{
  populateList();
  setAutoFillBackground(false);
  setStyleSheet(QStringLiteral("selection-color: black"));
}

void XmlDocumentTypeComboBox::populateList()
{
  clear();
  std::vector<DocumentType> types = configuredTypes();
  // QString's operator< compares UTF-16 code units.
  std::sort(types.begin(), types.end(), [](const DocumentType& a, const DocumentType& b) { return a.name < b.name; });
  for (const DocumentType& t : types) {
    const int row = count();
    addItem(t.name);
    setItemData(row, t.description, Qt::ToolTipRole);
    setItemData(row, t.xpointer, XpointerRole);
  }
}

QString XmlDocumentTypeComboBox::getCurrentXpointer() const
{
  const QString name = currentText();
  if (name.isEmpty())
    return QString();
  for (const DocumentType& t : configuredTypes())
    if (t.name == name)
      return t.xpointer;
  return QString();
}
