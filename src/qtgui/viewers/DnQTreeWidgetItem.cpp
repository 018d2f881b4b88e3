#include "viewers/DnQTreeWidgetItem.h"

#include "viewers/DnQTreeItem.h"

DnQTreeWidgetItem::DnQTreeWidgetItem(DistinguishedName* dn) : QTreeWidgetItem(Type)
{
  for (const auto& a : DnQTreeItem::attributes(dn)) {
    auto* child = new QTreeWidgetItem(this);
    child->setText(0, a.first + QStringLiteral(": ") + a.second);
  }
}

DnQTreeWidgetItem::DnQTreeWidgetItem(DistinguishedName* dn, const QString& text) : DnQTreeWidgetItem(dn)
{
  setText(0, text);
}
