#include "viewers/DnQTreeItem.h"

#include <QCoreApplication>

#include "dname.h"
#include "mainwindow/MVGuiUtils.h"
#include "src/misc/oidtbl.h"

QList<DnQTreeItem::Attribute> DnQTreeItem::attributes(DistinguishedName* dn, bool translated)
{
  QList<Attribute> out;
  if (dn == nullptr)
    return out;
  const unsigned long count = dn->getNumFields();
  for (unsigned long i = 0; i < count; ++i) {
    const AttributeValue* attr = dn->getItem(static_cast<int>(i));
    if (attr == nullptr)
      continue;
    long code = 0;
    QString value;
    // A value the core cannot convert gets no row.
    if (!MVGuiUtils::attrValueToQString(*attr, &code, value))
      continue;
    QString description;
    if (code != 0) {
      if (const char* d = charTypeToDescr(static_cast<char>(code)))
        // The descriptions of the attribute table are translated in the
        // context that carries the core's texts.
        description = translated ? QCoreApplication::translate("QObject", d) : QString::fromUtf8(d);
    }
    out.append(Attribute{description, value, static_cast<int>(code)});
  }
  return out;
}

DnQTreeItem::DnQTreeItem(DistinguishedName* dn) { buildDnView(dn, this); }

void DnQTreeItem::buildDnView(DistinguishedName* dn, QStandardItem* parent)
{
  if (parent == nullptr)
    return;
  for (const Attribute& a : attributes(dn, false)) {
    auto* row = new QStandardItem;
    row->setData(a.description + QStringLiteral(": ") + a.value, Qt::DisplayRole);
    row->setData(a.code, Qt::UserRole);
    // The next row, column 0, in one step: a row inserted before its item
    // would leave the model a row without columns for a moment.
    parent->appendRow(row);
  }
}

void DnQTreeItem::buildDnSubTree(DistinguishedName* dn, QStandardItem* parent)
{
  DnQTreeItem walker;
  walker.buildDnView(dn, parent);
}

void DnQTreeItem::buildDnInfoMessage(DistinguishedName* dn, QString& text)
{
  for (const Attribute& a : attributes(dn, true))
    text += QLatin1Char('\t') + a.description + QStringLiteral(": ") + a.value + QLatin1Char('\n');
}
