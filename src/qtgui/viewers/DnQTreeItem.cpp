#include "viewers/DnQTreeItem.h"

#include <vector>

#include "dname.h"
#include "mainwindow/MorvelanTranslator.h"
#include "src/misc/oidtbl.h"
#include "src/src/names/dnutils.h"

namespace {

// The core's renderings that still give a usable text: done, written in
// hexadecimal, type outside the table.
bool renderedOk(int r) { return r == DNU_OK || r == DNU_HEX || r == DNU_UNKNOWN_TYPE; }

// One attribute value as text and the one-letter code of its type (0 when the
// type is not in the table); false when the core cannot render it.
bool attributeText(const AttributeValue& attr, long& code, QString& out)
{
  code = 0;
  unsigned long needed = 0;
  if (!renderedOk(attrValueToUtf8(attr, &code, nullptr, &needed, nullptr)))
    return false;
  // Nothing but the terminating zero: an empty value.
  if (needed < 2) {
    out.clear();
    return true;
  }
  std::vector<char> buffer(needed + 1, 0);
  unsigned long length = needed;
  if (!renderedOk(attrValueToUtf8(attr, &code, buffer.data(), &length, nullptr)))
    return false;
  out = QString::fromUtf8(buffer.data());
  return true;
}

}  // namespace

QList<QPair<QString, QString>> DnQTreeItem::attributes(DistinguishedName* dn)
{
  QList<QPair<QString, QString>> out;
  if (dn == nullptr)
    return out;
  const unsigned long count = dn->getNumFields();
  for (unsigned long i = 0; i < count; ++i) {
    const AttributeValue* attr = dn->getItem(static_cast<int>(i));
    if (attr == nullptr)
      continue;
    long code = 0;
    QString value;
    if (!attributeText(*attr, code, value))
      continue;
    QString description;
    if (code != 0) {
      if (const char* d = charTypeToDescr(static_cast<char>(code)))
        description = QObject::tr(d);
    }
    out.append(qMakePair(description, value));
  }
  return out;
}

void DnQTreeItem::buildDnInfoMessage(DistinguishedName* dn, QString& text)
{
  for (const auto& a : attributes(dn))
    text += QLatin1Char('\t') + a.first + QStringLiteral(": ") + a.second + QLatin1Char('\n');
}
