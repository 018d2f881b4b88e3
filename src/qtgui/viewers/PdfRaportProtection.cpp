// The protection report's body: the user who made the report, the encrypted
// file and its recipients with the details of their certificates, as the
// protection result page listed them in the file's items.
#include <QDate>
#include <QRegularExpression>
#include <QTreeWidgetItem>
#include <QVariant>

#include <string>

#include "engine/MrvGuiCtx.h"
#include "src/api/core/crtapi_int.h"
#include "src/api/core/mrventry_int.h"
#include "src/api/core/mrvlog_int.h"
#include "src/api/core/mrvobject_int.h"
#include "src/api/xml/mvxmlapi_int.h"
#include "viewers/PdfRaportGenerator.h"
#include "viewers/ReportSections.h"

namespace {

// The data role of the report texts of the protection result page.
constexpr int kReportTextRole = Qt::UserRole + 20;

QString div(const QString& content, int level)
{
  return packIntoHtmlTag(QStringLiteral("div"), content, reportLevel(level));
}
QString bold(const QString& content) { return packIntoHtmlTag(QStringLiteral("b"), content); }

bool hasReportText(const QTreeWidgetItem* item) { return item->data(0, kReportTextRole).isValid(); }
QString reportText(const QTreeWidgetItem* item) { return item->data(0, kReportTextRole).toString(); }

// A report text of the result page as safe HTML: its italics and character
// references stay, every other "<", ">" and "&" becomes text. The page
// escapes the names it writes; a text it left raw is escaped here.
QString italicsOnly(const QString& text)
{
  static const QRegularExpression markup(
      QStringLiteral("<i>|</i>|&(?:amp|lt|gt|quot|apos|#[0-9]{1,7}|#[xX][0-9A-Fa-f]{1,6});|[<>&\"]"));
  QString out;
  int from = 0;
  QRegularExpressionMatchIterator it = markup.globalMatch(text);
  while (it.hasNext()) {
    const QRegularExpressionMatch m = it.next();
    out += text.mid(from, m.capturedStart() - from);
    const QString token = m.captured();
    out += token.size() == 1 ? token.toHtmlEscaped() : token;
    from = m.capturedEnd();
  }
  out += text.mid(from);
  return out;
}

// Releases a core object when the builder is done with it.
struct CoreObject {
  void* object = nullptr;
  bool owned = true;
  ~CoreObject()
  {
    if (object != nullptr && owned)
      (void)mrvDeleteObject(object);
  }
};

}  // namespace

QString PdfRaportGenerator::createPdfBodyForProtection(const QTreeWidgetItem* item)
{
  if (item == nullptr || mrvGuiCtx == nullptr)
    return body;

  SignedCertificate* certificate = nullptr;
  const int rc = mrvGuiCtx->getUserCrt(&certificate, 1, true, true);
  CoreObject heldCertificate;
  heldCertificate.object = certificate;
  // The engine hands out the signing certificate it keeps; only a new copy
  // is the builder's to release.
  heldCertificate.owned = certificate != mrvGuiCtx->userSigCert;
  if (rc >= 11 || certificate == nullptr)
    return body;

  DistinguishedName* subject = nullptr;
  if (mrvGetCopyOfSubjectDn(certificate, &subject) > 10 || subject == nullptr)
    return body;
  CoreObject heldSubject;
  heldSubject.object = subject;
  std::string subjectText;
  if (dnToXmlStringText(subject, &subjectText) >= 11)
    return body;
  const QString user =
      QString::fromStdString(replaceAllSubstrings(subjectText, ",", ", ", ", ")).toHtmlEscaped();

  QString recipients;
  for (int i = 0; i < item->childCount(); ++i) {
    const QTreeWidgetItem* list = item->child(i);
    if (reportText(list) != QLatin1String("RECIPIENT_LIST"))
      continue;
    if (list->childCount() > 0)
      recipients += bold(tr("Lista odbiorców:")) + QStringLiteral("\n");
    for (int r = 0; r < list->childCount(); ++r) {
      const QTreeWidgetItem* recipient = list->child(r);
      recipients += div(hasReportText(recipient) ? QStringLiteral("• ") + italicsOnly(reportText(recipient))
                                                 : tr("• Nieznany odbiorca"),
                        1) +
                    QStringLiteral("\n");
      QString details;
      for (int d = 0; d < recipient->childCount(); ++d)
        if (hasReportText(recipient->child(d)))
          details += italicsOnly(reportText(recipient->child(d))) + QStringLiteral("\n");
      if (recipient->childCount() > 0)
        recipients += div(details, 2);
    }
    break;
  }

  body = bold(tr("Data wygenerowania raportu: ") + QDate::currentDate().toString(QStringLiteral("dd.MM.yyyy"))) +
         QStringLiteral("\n\n") + bold(tr("Użytkownik generujący raport: ") + user) + QStringLiteral("\n\n") +
         bold(tr("Szyfrowany plik: ") + item->text(0).toHtmlEscaped()) + QStringLiteral("\n\n") + recipients + body;
  body = packIntoHtmlTag(QStringLiteral("body"), body);
  return body;
}
