#pragma once
// A distinguished name attribute by attribute, one line per attribute value:
// the Polish description of the attribute type, ": " and the value. Rows under
// an item of a QStandardItemModel, and the multi-line text form that the
// certificate summary uses. Each row carries the type's one-letter code
// (0 for a type outside the attribute table) under Qt::UserRole.
#include <QList>
#include <QPair>
#include <QStandardItem>
#include <QString>

class DistinguishedName;

class DnQTreeItem : public QStandardItem {
public:
  // An empty model item.
  DnQTreeItem() = default;
  // A model item whose children are the name's attribute rows.
  explicit DnQTreeItem(DistinguishedName* dn);
  ~DnQTreeItem() override = default;

  // Appends one row per attribute value under `parent`, column 0, at the
  // parent's current row count. The descriptions are not translated here.
  void buildDnView(DistinguishedName* dn, QStandardItem* parent);
  // The same rows under any existing model item.
  static void buildDnSubTree(DistinguishedName* dn, QStandardItem* parent);

  // Appends one line per attribute value that converts: a tab, the translated
  // description, ": ", the value and a line feed (the last line ends with one
  // too). The text is not cleared first; a null name appends nothing.
  static void buildDnInfoMessage(DistinguishedName* dn, QString& text);

  // One attribute value of a name, as the views show it.
  struct Attribute {
    QString description;  // the table's Polish text; empty for a type outside it
    QString value;
    int code;  // the one-letter code of the type, 0 when unknown
  };
  // The attribute values that convert, in the name's encoded order (every
  // value of a multi-valued relative name). Empty for a null name. With
  // `translated` the descriptions pass through the translator.
  static QList<Attribute> attributes(DistinguishedName* dn, bool translated);
};
