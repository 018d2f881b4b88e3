// The verification report's body: the file, its digest, and every signature
// with its status, type, digest algorithm, kind, signer, time-stamps,
// validity date, archive time-stamps and counter-signatures.
#include <QDate>
#include <QDateTime>
#include <QDir>
#include <QObject>
#include <QSharedPointer>
#include <QTextCodec>
#include <QTime>
#include <QTreeWidgetItem>
#include <QVariant>

#include <cstdint>
#include <cstring>

#include "actions/MVResultEvent.h"
#include "documents/QtGuiSelectedFilesTreeWidget.h"
#include "engine/MVTaskParam.h"
#include "engine/MrvGuiCtx.h"
#include "engine/ResultTree.h"
#include "mainwindow/MVGuiUtils.h"
#include "src/api/core/crtapi_int.h"
#include "src/api/core/mrventry_int.h"
#include "src/api/core/mrvlog_int.h"
#include "src/api/core/mrvobject_int.h"
#include "src/api/messages/resultapi_int.h"
#include "viewers/CertExtensionsQTreeWidgetItem.h"
#include "viewers/PdfRaportGenerator.h"
#include "viewers/ReportSections.h"

namespace {

// Algorithm number for mrvHashFile. The digest buffer filled with it is 32 bytes, the size of a
// SHA-256 digest, so the number and the buffer have to change together.
constexpr long kSha256 = 4;

// Neither part is escaped here. A caller that passes a file name or other outside text escapes it
// first.
QString bLine(const QString& label, const QString& value)
{
  return packIntoHtmlTag(QStringLiteral("b"), label) + value + QStringLiteral("\n");
}

QString div(const QString& content, int level)
{
  return packIntoHtmlTag(QStringLiteral("div"), content, reportLevel(level));
}

// Reads the mark as bits: 4 picks the wording for a seal, and the low two bits pick the kind. So 7
// is a qualified seal, 5 an advanced seal verified with a qualified certificate, 3 a qualified
// signature, and 2 alone falls through to the unqualified wording.
QString kindText(long mark)
{
  const bool seal = (mark & 4) != 0;
  // Both low bits are tested before bit 1 alone, because a mark of 3 passes either test and would
  // otherwise be reported as merely advanced.
  if ((mark & 3) == 3)
    return seal ? QObject::tr("Rodzaj pieczęci: kwalifikowana") : QObject::tr("Rodzaj podpisu: kwalifikowany");
  if ((mark & 1) != 0)
    return seal ? QObject::tr("Rodzaj pieczęci: zaawansowana, weryfikowana kwalifikowanym certyfikatem")
                : QObject::tr("Rodzaj podpisu: zaawansowany, weryfikowany kwalifikowanym certyfikatem");
  return seal ? QObject::tr("Rodzaj pieczęci: niekwalifikowana") : QObject::tr("Rodzaj podpisu: niekwalifikowany");
}

// Gives an empty string when the name cannot be read, so the report line keeps its label with
// nothing after it. The text is returned unescaped; the caller escapes it.
QString hashAlgorithmName(SigInfo* sig)
{
  char* name = nullptr;
  if (mrvGetSigHashAlgoName(sig, &name) > 10 || name == nullptr)
    return QString();
  // The core's word for an unknown function is translated; a name stays as it is.
  const QString text = QObject::tr(name);
  // The buffer belongs to this function once the call has succeeded. It is released only after tr
  // has built its own string from it, and the size includes the terminating zero.
  mrvDeleteBuffer(name, static_cast<long>(std::strlen(name)) + 1);
  return text;
}

}  // namespace

// Builds the report in the member `body`, which already holds text when the method starts and ends
// up wrapped in the body element. A failure while the signatures are read returns an empty string,
// so callers must tell that from a returned body. The method also writes its findings (format,
// lowest status, lowest form, revocation flag) back into the task stored on the tree item.
QString PdfRaportGenerator::createPdfBodyForVerification(const QTreeWidgetItem* item)
{
  if (item == nullptr)
    return body;
  const QVariant stored = item->data(0, resulttree::TaskRole);
  const QSharedPointer<MVTaskParam> task = stored.value<QSharedPointer<MVTaskParam>>();
  const QString cause = QtGuiSelectedFilesTreeWidget::failureCause(item);
  // The tests run left to right, so msgInfo is read only once the task is known to exist. An item
  // without a recorded cause goes on to the next check.
  if ((!stored.isValid() || task.isNull() || task->msgInfo == nullptr) && !cause.isEmpty()) {
    // A file that was not verified: the report names it and its cause, as
    // its result line does.
    body = QStringLiteral("\n") +
           bLine(tr("Data wygenerowania raportu: "), QDate::currentDate().toString(QStringLiteral("dd.MM.yyyy"))) +
           body + QStringLiteral("\n");
    body += bLine(QObject::tr("Plik: "), item->text(0).toHtmlEscaped());
    // One arg call fills both places, so a file name that itself contains "%2" is not taken for a
    // place marker. The finished line is escaped as a whole below.
    const QString line =
        QObject::tr("Nie można zweryfikować pliku %1: %2").arg(QDir::toNativeSeparators(item->text(0)), MrvGuiCtx::afterColon(cause));
    body += packIntoHtmlTag(QStringLiteral("p"), line.toHtmlEscaped(), reportFailLevel(1));
    body = packIntoHtmlTag(QStringLiteral("body"), body);
    return body;
  }
  if (!stored.isValid() || task.isNull())
    return body;
  MsgInfo* info = task->msgInfo;

  long count = 0;
  if (mrvGetMessageSignatureCount(info, &count) > 10)
    return QString();

  // Building that stops early closes the body with a failure line, so that a
  // partial report never passes for a complete one.
  const auto stopped = [this] {
    // The text gathered so far stays in `body`, while the caller gets an empty string as the sign
    // of failure.
    body += packIntoHtmlTag(QStringLiteral("p"), QObject::tr("Błąd podczas analizy pliku z podpisem."),
                            reportFailLevel(1));
    body = packIntoHtmlTag(QStringLiteral("body"), body);
    return QString();
  };

  body = QStringLiteral("\n") +
         bLine(tr("Data wygenerowania raportu: "), QDate::currentDate().toString(QStringLiteral("dd.MM.yyyy"))) +
         body + QStringLiteral("\n");
  body += bLine(QObject::tr("Plik: "), task->input.toHtmlEscaped());

  const QByteArray path = mrvGuiCtx != nullptr && mrvGuiCtx->utf8Codec != nullptr
                              ? mrvGuiCtx->utf8Codec->fromUnicode(task->input)
                              : task->input.toUtf8();
  unsigned char digest[32] = {};
  long digestLength = sizeof digest;
  // The digest line is optional: unless the answer is exactly 0 it is left out and the report goes
  // on.
  if (mrvHashFile(path.constData(), kSha256, digest, &digestLength) == 0) {
    QString hex;
    MVGuiUtils::bytesToHex(digest, static_cast<int>(sizeof digest), hex);
    body += bLine(QObject::tr("Skrót SHA256 z pliku: "), hex);
  }

  SignatureFileFormat format = SIG_UNKNOWN;
  (void)mrvGetSignatureFileFormat(info, &format);
  // Has to be set before the loop, where getFullSignType reads it for each signature.
  task->signatureFormat = sgnFormatFromProtectionType(format);

  if (count <= 0) {
    body += QObject::tr("Brak podpisów");
  } else {
    long messageStatus = 0;
    if (mrvMsgStatus(info, &messageStatus) > 10)
      return stopped();
    body += bLine(QObject::tr("Liczba podpisów: "), QString::number(count));
    // 5 lies above the four statuses that getSigStatus words, so the first of these replaces it.
    // Statuses 4, 3 and 4 leave 3.
    task->lowestStatus = 5;

    for (long i = 0; i < count; ++i) {
      QString section;
      SigInfo* sig = nullptr;
      long status = 0, mark = 0, reason = 0;
      if (mrvGetMessageSignature(info, i, &sig) > 10 || mrvSignatureStatus(sig, &status, &mark, &reason) > 10)
        return stopped();

      QString kind = kindText(mark);
      SignatureForm form{};
      (void)mrvGetSignatureForm(sig, &form);
      section += div(QObject::tr("Typ podpisu: ") +
                         MVGuiUtils::getFullSignType(static_cast<int>(format), static_cast<int>(form),
                                                     static_cast<int>(task->signatureFormat)),
                     1);
      section += div(QObject::tr("Funkcja skrótu podpisu: ") + hashAlgorithmName(sig).toHtmlEscaped(), 1);

      // The certificate and the name are views into the signature's record.
      SignedCertificate* certificate = nullptr;
      QString statements;
      // A missing certificate does not stop the report here; only the statements are left out.
      if (mrvGetSenderCertificate(sig, &certificate) < 10 && certificate != nullptr &&
          CertExtensionsQTreeWidgetItem::getQCStatementsString(certificate, statements) && !statements.isEmpty())
        kind += QStringLiteral("\n") + statements.toHtmlEscaped();
      section += div(kind, 1) + QStringLiteral("\n");

      DistinguishedName* signer = nullptr;
      if (mrvGetSenderDN(sig, &signer) < 10 && signer != nullptr)
        section += div(reportNameBlock(signer), 2);

      long stamps = 0, highest = 1;
      // Fills `stamps` and `highest`, which the validity line and the evidence rule below both
      // read, so it must run before them.
      section += div(analyseTimeStamps(sig, stamps, highest, 1), 1) + QStringLiteral("\n");

      long y = 0, mo = 0, d = 0, h = 0, mi = 0, s = 0, tsIndex = 0;
      if (mrvGetSignatureTime(sig, &y, &mo, &d, &h, &mi, &s, &tsIndex) < 10) {
        // The OR is zero only when all six fields are zero, which stands for "no time given".
        // Midnight still counts as a time, because its year is not zero.
        const bool none = (y | mo | d | h | mi | s) == 0;
        const QDateTime at = none ? QDateTime::currentDateTimeUtc()
                                  : QDateTime(QDate(static_cast<int>(y), static_cast<int>(mo), static_cast<int>(d)),
                                              QTime(static_cast<int>(h), static_cast<int>(mi), static_cast<int>(s)),
                                              Qt::UTC);
        // A known time is printed as it is. Without one, a signature with time-stamps is referred
        // to its stamp, and one without any gets the current UTC time.
        if (stamps <= 0 || !none)
          section += div(QObject::tr("Ważność podpisu zweryfikowana na dzień ") +
                             at.toString(QStringLiteral("dd.MM.yyyy HH:mm:ss")) + QStringLiteral(" (UTC)"),
                         1);
        else
          section += div(QObject::tr("Ważność podpisu zweryfikowana na dzień podany w znaczniku czasu."), 1);
        section += QStringLiteral("\n");
      }

      long evidence = 0;
      // The rule changes `status` in place, so the old value is kept to notice a change, such as 3
      // becoming 4. The rule has to run before the status text and the lowest status are made, as
      // both use its result.
      const long before = status;
      if (!applyCrlEvidenceRule(sig, false, stamps, highest, reason, status, evidence))
        return stopped();
      if (status != before)
        task->statusProvenByRevocation = true;

      section += div(analyseArchiveTimeStamps(sig, 1), 1);

      GuiSignatureStatus record(status, mark, reason, evidence);
      QString statusElement;
      getSigStatus(record, false, statusElement, 1);
      // The heading and the status go in front of the blocks already built: the status is known
      // only after the time-stamps have been read, yet it is shown first.
      section = packIntoHtmlTag(QStringLiteral("b"), QObject::tr("Podpis ") + QString::number(i + 1)) +
                QStringLiteral("\n") + statusElement + section;

      if (static_cast<std::int64_t>(form) < task->signatureForm)
        task->signatureForm = static_cast<std::int64_t>(form);
      if (status < task->lowestStatus)
        task->lowestStatus = static_cast<std::int32_t>(status);

      // The function takes int and long references, so the task's fields travel through locals and
      // are written back afterwards. A signature of status 4 with a counter-signature of status 2
      // leaves 2 as the lowest.
      int worst = task->lowestStatus;
      long lowestForm = static_cast<long>(task->signatureForm);
      section += div(analyseContrSignatures(sig, worst, task->statusProvenByRevocation, lowestForm, 1), 1);
      task->lowestStatus = worst;
      task->signatureForm = lowestForm;

      // The section joins the body only when it is complete, so a stop halfway adds nothing of the
      // signature being read.
      body += div(section, 1);
    }
  }
  body = packIntoHtmlTag(QStringLiteral("body"), body);
  return body;
}
