/*
 * Copies certificate records from a std::list into a Qt list, keeping their order.
 */
#include "viewers/CertificateDesc.h"

QT_WARNING_PUSH
QT_WARNING_DISABLE_DEPRECATED
CertificateDescList convertToQLinkedList(const std::list<CertificateDesc>& list)
{
  CertificateDescList out;
  for (const CertificateDesc& d : list)
    out.append(d);
  return out;
}
QT_WARNING_POP
