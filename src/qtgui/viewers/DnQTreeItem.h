#pragma once
// A distinguished name attribute by attribute, one line per attribute value:
// the Polish description of the attribute type, ": " and the value. This unit
// holds the text form, which the certificate summary uses.
#include <QList>
#include <QPair>
#include <QStandardItem>
#include <QString>

class DistinguishedName;

class DnQTreeItem : public QStandardItem {
public:
  DnQTreeItem() = default;
  ~DnQTreeItem() override = default;

  // Appends one line per attribute value that converts: a tab, the translated
  // description, ": ", the value and a line feed (the last line ends with one
  // too). The text is not cleared first; a null name appends nothing.
  static void buildDnInfoMessage(DistinguishedName* dn, QString& text);

  // The attribute values that convert, in order: the translated description
  // (empty for a type outside the table) and the value. Empty for a null name.
  static QList<QPair<QString, QString>> attributes(DistinguishedName* dn);
};
