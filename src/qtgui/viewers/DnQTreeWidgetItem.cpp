/*
 * Turns the attribute list from DnQTreeItem into translated child rows; the constructors that take
 * a name and the static helper all go through buildDnView.
 */
#include "viewers/DnQTreeWidgetItem.h"

#include "viewers/DnQTreeItem.h"

DnQTreeWidgetItem::DnQTreeWidgetItem() : QObject(nullptr), QTreeWidgetItem(0) {}

DnQTreeWidgetItem::DnQTreeWidgetItem(DistinguishedName* dn) : QObject(nullptr), QTreeWidgetItem(Type)
{
  buildDnView(dn, this);
}

DnQTreeWidgetItem::DnQTreeWidgetItem(DistinguishedName* dn, const QString& text) : DnQTreeWidgetItem(dn)
{
  setText(0, text);
}

void DnQTreeWidgetItem::buildDnView(DistinguishedName* dn, QTreeWidgetItem* parent)
{
  // Rows created without a parent would have no owner and leak.
  if (parent == nullptr)
    return;
  for (const DnQTreeItem::Attribute& a : DnQTreeItem::attributes(dn, true)) {
    auto* row = new QTreeWidgetItem(parent, 0);
    row->setText(0, a.description + QStringLiteral(": ") + a.value);
    row->setData(0, Qt::UserRole, a.code);
  }
}

void DnQTreeWidgetItem::buildDnSubTree(DistinguishedName* dn, QTreeWidgetItem* parent)
{
  // The walker only lends its method: the rows belong to `parent` and outlive it.
  DnQTreeWidgetItem walker;
  walker.buildDnView(dn, parent);
}
