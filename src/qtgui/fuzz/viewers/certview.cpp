// The certificate views over arbitrary DER: whatever certificate reads, its
// name rows (tree and model forms), extension rows, text summary and QC text
// are built without a fault, and every name row keeps the "description: value"
// form. The card texts hold no markup but their own: every value taken from
// the certificate is escaped.
#include <QStandardItem>
#include <QString>
#include <QTreeWidgetItem>

#include <cstddef>
#include <cstdint>

#include "signcert.h"
#include "tools/fuzz/roundtrip.h"
#include "viewers/CertExtensionsQTreeWidgetItem.h"
#include "viewers/CertificateDetailsWidget.h"
#include "viewers/CertificateTreeWidget.h"
#include "viewers/DnQTreeItem.h"
#include "viewers/DnQTreeWidgetItem.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
  if (size > 65536)
    return 0;
  SignedCertificate cert;
  if (fuzzsupport::readWhole(cert, data, size) <= 0)
    return 0;
  for (DistinguishedName* dn : {&cert.tbsCertificate.issuer, &cert.tbsCertificate.subject}) {
    QTreeWidgetItem rows;
    DnQTreeWidgetItem::buildDnSubTree(dn, &rows);
    for (int i = 0; i < rows.childCount(); ++i)
      FUZZ_CHECK(rows.child(i)->text(0).contains(QStringLiteral(": ")));
    QStandardItem model;
    DnQTreeItem::buildDnSubTree(dn, &model);
    FUZZ_CHECK(model.rowCount() == rows.childCount());
  }
  QTreeWidgetItem extensions;
  CertExtensionsQTreeWidgetItem::buildCertExtesionsSubTree(&cert, &extensions);
  // One header row per extension, whatever its value.
  FUZZ_CHECK(extensions.childCount() == static_cast<int>(cert.tbsCertificate.extensions.inner.GetCount()));
  QString summary;
  CertificateTreeWidget::buildCertificateInfoMessage(&cert, summary);
  FUZZ_CHECK(summary.endsWith(QStringLiteral(" (HEX)\n")));
  QString qc;
  CertExtensionsQTreeWidgetItem::getQCStatementsString(&cert, qc);

  QString card = CertificateDetailsWidget::buildSubjectDn(&cert) + CertificateDetailsWidget::buildIssuer(&cert) +
                 CertificateDetailsWidget::buildValidity(&cert);
  FUZZ_CHECK(card.startsWith(QStringLiteral("<b>")));
  for (const char* own : {"<font color=\"#333463\">", "</font>", "<br>", "<b>", "</b>"})
    card.remove(QString::fromLatin1(own));
  FUZZ_CHECK(!card.contains(QLatin1Char('<')));
  FUZZ_CHECK(!CertificateDetailsWidget::buildKeyUsage(&cert).isEmpty());
  return 0;
}
