/*
 * Turns signatures, time-stamps and signer names into the HTML fragments of the verification
 * report. Both kinds of time-stamp go through stampSection, which a StampKind record supplies with
 * getters and texts. Counter-signatures are walked recursively: for each one the time-stamps are
 * read first, their number and highest status feed the revocation rule, and only then is the
 * status statement made and put in front. The lowest status, the lowest form and the "raised" flag
 * travel down the recursion by reference, so the caller gets one result for the whole tree. Names
 * are rendered by building a temporary tree item and flattening its children to text.
 */
#include "viewers/ReportSections.h"

#include <QDate>
#include <QDateTime>
#include <QObject>
#include <QRegularExpression>
#include <QTime>
#include <QTreeWidgetItem>

#include <cstdint>
#include <memory>

#include "actions/MVResultEvent.h"
#include "documents/TimeStampStatus.h"
#include "engine/MrvGuiCtx.h"
#include "src/api/core/mrvobject_int.h"
#include "src/api/messages/countersignapi.h"
#include "src/api/messages/resultapi_int.h"
#include "src/api/messages/tsapi.h"
#include "viewers/CertExtensionsQTreeWidgetItem.h"
#include "viewers/DnQTreeWidgetItem.h"
#include "viewers/PdfRaportGenerator.h"

namespace {

// Counter-signature levels written below a signature; deeper ones are left
// out, so that hostile nesting cannot exhaust the stack (the result tree
// stops at the same depth).
constexpr int kMaxCounterSignatureLevel = 32;

// Fields that form no real date or time give an invalid QDateTime, which the caller must check.
// Six zeros do so, as there is no month 0.
QDateTime utcOf(long y, long mo, long d, long h, long mi, long s)
{
  const QDate date(static_cast<int>(y), static_cast<int>(mo), static_cast<int>(d));
  const QTime time(static_cast<int>(h), static_cast<int>(mi), static_cast<int>(s));
  if (!date.isValid() || !time.isValid())
    return QDateTime();
  return QDateTime(date, time, Qt::UTC);
}

QString div(const QString& content, int level)
{
  return packIntoHtmlTag(QStringLiteral("div"), content, reportLevel(level));
}
QString bold(const QString& content) { return packIntoHtmlTag(QStringLiteral("b"), content); }

// Escaped here, so callers can put the text straight into their markup.
QString reasonText(std::int64_t reason) { return MrvGuiCtx::getReasonText(static_cast<int>(reason)).toHtmlEscaped(); }

// The texts and the token getters of one kind of time-stamp.
struct StampKind {
  // Both getters follow the core's convention of an answer code plus an output argument, which
  // lets stampSection treat the two kinds alike.
  int (*count)(SigInfo*, long*);
  int (*token)(SigInfo*, long, TimeStampToken**);
  // Source texts, not translations: they pass through QObject::tr each time a section is built, so
  // they follow the language in use at that moment.
  const char* heading;
  const char* noToken;
  const char* noStatus;
  bool archive;
};

int signatureStampCount(SigInfo* sig, long* count) { return mrvGetSignatureTimeStampCount(sig, count); }
int signatureStamp(SigInfo* sig, long idx, TimeStampToken** token) { return mrvGetSignatureTimeStamp(sig, idx, token); }

// QT_TRANSLATE_NOOP only marks a text for the translation tools. Its context has to stay
// "QObject", because the lookup is made with QObject::tr.
const StampKind kSignatureStamps = {
    signatureStampCount,
    signatureStamp,
    QT_TRANSLATE_NOOP("QObject", "Znaczniki czasu: "),
    QT_TRANSLATE_NOOP("QObject", "Znacznik czasu. Nie można pobrać informacji o znaczniku."),
    QT_TRANSLATE_NOOP("QObject", "Znacznik czasu. Nie można pobrać informacji o statusie znacznika."),
    false,
};
const StampKind kArchiveStamps = {
    mrvGetSignatureArchiveTimeStampCount,
    mrvGetSignatureArchiveTimeStamp,
    QT_TRANSLATE_NOOP("QObject", "Archiwalne znaczniki czasu: "),
    QT_TRANSLATE_NOOP("QObject", "Archiwalny znacznik czasu. Nie można pobrać informacji o znaczniku."),
    QT_TRANSLATE_NOOP("QObject", "Archiwalny znacznik czasu. Nie można pobrać informacji o statusie znacznika."),
    true,
};

// Sets both outputs before anything can fail, so a signature without stamps yields count 0,
// highest 1 and an empty string. A stamp that cannot be read still counts and gets a line of its
// own, but leaves `highest` alone. Readable stamps of status 2, 4 and 3 give 4.
QString stampSection(const SigInfo* signature, const StampKind& kind, long& count, long& highest, int level)
{
  count = 0;
  highest = 1;
  // The core's getters take a non-const pointer, hence the cast.
  SigInfo* sig = const_cast<SigInfo*>(signature);
  (void)kind.count(sig, &count);
  if (count <= 0)
    return QString();
  QString result = bold(QObject::tr(kind.heading) + QString::number(count));
  for (long i = 0; i < count; ++i) {
    TimeStampToken* token = nullptr;
    if (kind.token(sig, i, &token) > 10) {
      result += QObject::tr(kind.noToken) + QStringLiteral("\n");
      continue;
    }
    TimeStampStatus st(0, 1, 0, 21);
    long flag = 0, status = 1, qualified = 0, reason = 21;
    if (mrvTimeStampStatus(token, &flag, &status, &qualified, &reason) > 10) {
      result += QObject::tr(kind.noStatus) + QStringLiteral("\n");
      continue;
    }
    st = TimeStampStatus(flag, status, qualified, reason);
    if (st.status > highest)
      highest = static_cast<long>(st.status);

    // Stays empty when the time cannot be read or is not a real date; timeStampLine then leaves
    // out the brackets.
    QString timeText;
    long y = 0, mo = 0, d = 0, h = 0, mi = 0, s = 0;
    if (mrvTimeStampTime(token, &y, &mo, &d, &h, &mi, &s) <= 10) {
      const QDateTime at = utcOf(y, mo, d, h, mi, s);
      if (at.isValid())
        timeText = at.toString(QStringLiteral("yyyy-MM-dd hh:mm:ss")) + QStringLiteral(" (UTC)");
    }
    result += div(timeStampLine(st, timeText, kind.archive), level + 1);
  }
  return result;
}

// Goes depth first: an entry is finished, then its own counter-signatures are added behind it one
// level deeper. `worst` and `lowestForm` are only ever lowered and `raised` only ever set, so
// values from the caller survive unless something lower turns up.
QString contrSignatures(const SigInfo* signature, int& worst, bool& raised, long& lowestForm, int level)
{
  long count = 0;
  (void)mrvGetCounterSignatureCount(signature, &count);
  // With the outermost call at level 1, level 32 is the last one written and level 33 returns an
  // empty string. A count that cannot be read stays 0 and ends here too.
  if (count <= 0 || level > kMaxCounterSignatureLevel)
    return QString();
  QString result = div(bold(QObject::tr("Kontrasygnaty: ") + QString::number(count)), level) + QStringLiteral("\n");
  for (long i = 0; i < count; ++i) {
    QString entry = bold(QObject::tr("Kontrasygnata ") + QString::number(i + 1) + QStringLiteral("\n"));
    SigInfo* counter = nullptr;
    // Any answer other than 0 gives up the whole block, including entries already built. The
    // certificate and form calls below are looser and give up only above 10.
    if (mrvGetCounterSignature(signature, i, &counter) != 0)
      return QString();
    long status = 0, mark = 0, reason = 0;
    if (mrvSignatureStatus(counter, &status, &mark, &reason) != 0)
      return QString();
    QString qualification = (mark & 1) != 0 ? QObject::tr("Certyfikat jest certyfikatem kwalifikowanym")
                                            : QObject::tr("Certyfikat NIE jest certyfikatem kwalifikowanym");
    // The certificate and the name are views into the counter-signature's
    // record: nothing is released here.
    SignedCertificate* certificate = nullptr;
    if (mrvGetSenderCertificate(counter, &certificate) > 10)
      return QString();
    QString statements;
    // An entry without a certificate is still written; it just carries no statements.
    if (certificate != nullptr && CertExtensionsQTreeWidgetItem::getQCStatementsString(certificate, statements) &&
        !statements.isEmpty())
      qualification += QStringLiteral("\n") + statements.toHtmlEscaped();
    entry = div(entry + qualification, level + 1);

    DistinguishedName* signer = nullptr;
    if (mrvGetSenderDN(counter, &signer) != 0)
      return QString();
    entry += div(reportNameBlock(signer), level + 2);

    long stamps = 0, highest = 1;
    // Must come before the evidence rule, which needs the number of stamps and their highest
    // status.
    entry += analyseTimeStamps(counter, stamps, highest, level + 1);

    long evidence = 0;
    const long before = status;
    if (!applyCrlEvidenceRule(counter, true, stamps, highest, reason, status, evidence))
      return QString();
    if (status != before)
      raised = true;
    // Compared after the rule has run, so a status raised from 3 to 4 does not pull a `worst` of 4
    // down to 3.
    if (status < worst)
      worst = static_cast<int>(status);

    SignatureForm form{};
    if (mrvGetSignatureForm(counter, &form) > 10)
      return QString();
    if (static_cast<long>(form) < lowestForm)
      lowestForm = static_cast<long>(form);

    GuiSignatureStatus record(status, mark, reason, evidence);
    QString statusElement;
    getSigStatus(record, true, statusElement, level + 1);
    // The status goes in front although it is made last. The nested counter-signatures are added
    // only afterwards, so they stay below this entry.
    entry = statusElement + QStringLiteral("\n") + entry;
    entry += contrSignatures(counter, worst, raised, lowestForm, level + 1);
    result += entry;
  }
  return result;
}

}  // namespace

// Joins qualification, noun, status words and time. A qualified stamp of status 4 at "2024-05-01
// 10:00:00 (UTC)" reads "Kwalifikowany znacznik czasu ( 2024-05-01 10:00:00 (UTC) )". An unknown
// status gets only the first two parts.
QString timeStampLine(const TimeStampStatus& stamp, const QString& timeText, bool archive)
{
  const QString timePart = timeText.isEmpty() ? QString() : QStringLiteral(" ( ") + timeText + QStringLiteral(" )");
  const QString notConsidered = QObject::tr("Nie został uwzględniony przy weryfikacji podpisu");
  const QString noun = archive ? QObject::tr("archiwalny znacznik czasu") : QObject::tr("znacznik czasu");
  QString line = (stamp.qualified == 1 ? QObject::tr("Kwalifikowany") : QObject::tr("Niekwalifikowany")) +
                 QStringLiteral(" ") + noun;
  switch (stamp.status) {
    case 1:
      line += QObject::tr(" nieweryfikowalny") + timePart + QStringLiteral("\n") + notConsidered +
              QStringLiteral("\n") + reasonText(stamp.reason);
      break;
    case 2:
      line += QObject::tr(" niepoprawny") + timePart + QStringLiteral("\n") + notConsidered;
      // An archive stamp of status 2 is shown without its reason.
      if (!archive)
        line += QStringLiteral("\n") + reasonText(stamp.reason);
      break;
    case 3:
      line += QObject::tr(" nie w pełni zweryfikowany") + timePart + QStringLiteral("\n") + reasonText(stamp.reason);
      break;
    case 4:
      line += timePart;
      break;
    default:
      break;
  }
  return line;
}

QString reportLevel(int level) { return QStringLiteral("class=\"indentedText%1\"").arg(level); }
QString reportSuccessLevel(int level) { return QStringLiteral("class=\"success indentedText%1\"").arg(level); }
QString reportWarningLevel(int level) { return QStringLiteral("class=\"warning indentedText%1\"").arg(level); }
QString reportFailLevel(int level) { return QStringLiteral("class=\"fail indentedText%1\"").arg(level); }

// Replaces whatever `output` held. The words are chosen in pairs because the Polish noun for a
// counter-signature is feminine. Status 4 gets the success class and no reason text; 3 gets the
// warning class, and every other value, known or not, the fail class, both with the reason.
void getSigStatus(GuiSignatureStatus& status, bool counterSignature, QString& output, int level)
{
  output = QObject::tr("Status weryfikacji podpisu: ");
  QString words = (counterSignature ? QObject::tr("Kontrasygnata") : QObject::tr("Podpis")) + QStringLiteral(" ");
  switch (status.status) {
    case 1:
      words += counterSignature ? QObject::tr("nieweryfikowalna") : QObject::tr("nieweryfikowalny");
      break;
    case 2:
      words += counterSignature ? QObject::tr("niepoprawna") : QObject::tr("niepoprawny");
      break;
    case 3:
      words += counterSignature ? QObject::tr("nie w pełni zweryfikowana") : QObject::tr("nie w pełni zweryfikowany");
      break;
    case 4:
      words += counterSignature ? QObject::tr("poprawnie zweryfikowana") : QObject::tr("poprawnie zweryfikowany");
      // 0 means that no date applies. Otherwise the value is in seconds since 1970: 1700000000
      // prints as 2023-11-14 22:13:20 (UTC).
      if (status.evidenceTime >= 1) {
        const QDateTime before =
            QDateTime::fromSecsSinceEpoch(static_cast<std::uint32_t>(status.evidenceTime), Qt::UTC);
        words += QStringLiteral("\n") +
                 (counterSignature
                      ? QObject::tr("Wynik weryfikacji ma wartość dowodową, o ile kontrpodpis został złożony przed ")
                      : QObject::tr("Wynik weryfikacji ma wartość dowodową, o ile podpis został złożony przed ")) +
                 before.toString(QStringLiteral("yyyy-MM-dd hh:mm:ss")) + QStringLiteral(" (UTC)");
      }
      break;
    default:
      break;
  }
  words += QStringLiteral(". ");
  if (status.status == 4) {
    words = packIntoHtmlTag(QStringLiteral("p"), words, reportSuccessLevel(level + 1));
  } else {
    words += reasonText(status.reason);
    words = packIntoHtmlTag(QStringLiteral("p"), words,
                            status.status == 3 ? reportWarningLevel(level + 1) : reportFailLevel(level + 1));
  }
  output = bold(div(output, level + 1) + words);
}

// The item's own text is not included, only that of its descendants; a null item gives an empty
// string.
QString gatherInfoFromChildren(QTreeWidgetItem* item, int depth)
{
  QString text;
  if (item == nullptr)
    return text;
  const QString tabs(depth, QLatin1Char('\t'));
  for (int i = 0; i < item->childCount(); ++i) {
    QTreeWidgetItem* child = item->child(i);
    // A text of several lines gets the tabs after each break as well, so with depth 1 its second
    // line stays under the first.
    for (int column = 0; column < child->columnCount(); ++column)
      text += tabs + child->text(column).replace(QLatin1Char('\n'), QStringLiteral("\n") + tabs);
    if (!text.endsWith(QLatin1Char('\n')))
      text += QLatin1Char('\n');
    // The nested text already ends with a break, so the one added here leaves an empty line after
    // a subtree.
    const QString below = gatherInfoFromChildren(child, depth + 1);
    if (!below.isEmpty())
      text += below + QLatin1Char('\n');
  }
  return text;
}

QString reportNameBlock(DistinguishedName* name)
{
  // The item exists only to format the name. Deleting it deletes its children too, which is fine
  // because the text has been copied into `block` by then.
  const std::unique_ptr<DnQTreeWidgetItem> item(new DnQTreeWidgetItem(name));
  // Escaped first: the labels' italics are the only markup of the block.
  QString block = gatherInfoFromChildren(item.get(), 0).toHtmlEscaped();
  // Built once and reused. It matches the shortest run of letters and spaces up to a colon, so in
  // "Kraj: PL" only "Kraj:" becomes italic. The pattern is read as UTF-8 for the sake of the
  // Polish letters in it.
  static const QRegularExpression label(QString::fromUtf8("([A-Za-zżźćńółęąśŻŹĆĄŚĘŁÓŃ ]+?:)"));
  block.replace(label, QStringLiteral("<i>\\1</i>"));
  return block;
}

QString analyseTimeStamps(const SigInfo* signature, long& count, long& highest, int level)
{
  return stampSection(signature, kSignatureStamps, count, highest, level);
}

QString analyseArchiveTimeStamps(const SigInfo* signature, int level)
{
  // Number and highest status are dropped here: archive stamps are displayed but do not feed the
  // evidence rule.
  long count = 0, highest = 1;
  return stampSection(signature, kArchiveStamps, count, highest, level);
}

QString analyseContrSignatures(const SigInfo* signature, int& worstStatus, bool& raisedByCrl, long& lowestForm,
                               int level)
{
  return contrSignatures(signature, worstStatus, raisedByCrl, lowestForm, level);
}

bool applyCrlEvidenceRule(const SigInfo* signature, bool counterSignature, long timeStampCount,
                          long highestTimeStamp, long reason, long& status, long& evidenceTime)
{
  // The window's own rule, so that the report states the window's verdict.
  return MrvGuiCtx::applyRevocationDateRule(const_cast<SigInfo*>(signature), timeStampCount, highestTimeStamp,
                                            reason, status, evidenceTime, counterSignature) <= 10;
}
