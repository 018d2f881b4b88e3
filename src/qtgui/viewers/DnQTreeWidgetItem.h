#pragma once
// A distinguished name under an item of a QTreeWidget: one child row per
// attribute value, "description: value", with the type's one-letter code
// (0 for a type outside the attribute table) under Qt::UserRole. The result
// trees use it as the node of a signer. The item keeps nothing of the name.
#include <QObject>
#include <QTreeWidgetItem>

class DistinguishedName;

class DnQTreeWidgetItem : public QObject, public QTreeWidgetItem {
  Q_OBJECT
public:
  static constexpr int Type = QTreeWidgetItem::UserType + 5;

  // An empty item of type 0.
  DnQTreeWidgetItem();
  // An item of type 1005 whose children are the name's attribute rows; a null
  // name gives none. The caller sets the item's own text.
  explicit DnQTreeWidgetItem(DistinguishedName* dn);
  DnQTreeWidgetItem(DistinguishedName* dn, const QString& text);

  // Appends one child row per attribute value to `parent`.
  void buildDnView(DistinguishedName* dn, QTreeWidgetItem* parent);
  // The same rows under any existing item.
  static void buildDnSubTree(DistinguishedName* dn, QTreeWidgetItem* parent);
};
