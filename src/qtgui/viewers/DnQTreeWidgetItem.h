#pragma once
// A distinguished name in a result tree: an item of type 1005 with one child
// per attribute value ("description: value"). A null name gives an item
// without children. The item does not keep the name.
#include <QTreeWidgetItem>

class DistinguishedName;

class DnQTreeWidgetItem : public QTreeWidgetItem {
public:
  static constexpr int Type = 1005;

  explicit DnQTreeWidgetItem(DistinguishedName* dn);
  DnQTreeWidgetItem(DistinguishedName* dn, const QString& text);
};
