// The time-stamp and counter-signature trees under a verified signature.
#include "engine/MrvGuiCtx.h"

#include <QDate>
#include <QDateTime>
#include <QIcon>
#include <QObject>
#include <QString>
#include <QTime>
#include <QTreeWidgetItem>
#include <QVariant>

#include "actions/MVResultEvent.h"
#include "documents/TimeStampStatus.h"
#include "engine/ResultTree.h"
#include "mainwindow/MorvelanObject.h"
#include "src/api/core/mrvobject_int.h"
#include "src/api/messages/countersignapi.h"
#include "src/api/messages/resultapi_int.h"
#include "src/api/messages/tsapi.h"
#include "viewers/CertExtensionsQTreeWidgetItem.h"
#include "viewers/DnQTreeWidgetItem.h"

namespace {

using namespace resulttree;

constexpr int kInvalidParameter = 20;

// Counter-signature levels shown below a signature; deeper ones are left out
// of the tree (and the report says so), so that hostile nesting cannot
// exhaust the worker's stack.
constexpr int kMaxCounterSignatureDepth = 32;

// The record of a time stamp whose data could not be read.
TimeStampStatus defaultTimeStampStatus() { return TimeStampStatus(0, 1, 0, 21); }

// Statuses 1 and 2 share the red clock; one outside 1 to 4 gives a null icon.
QIcon clockIcon(long status)
{
  switch (status) {
    case 1:
    case 2:
      return QIcon(QStringLiteral(":/images/images/clock_red.png"));
    case 3:
      return QIcon(QStringLiteral(":/images/images/clock_yellow.png"));
    case 4:
      return QIcon(QStringLiteral(":/images/images/clock_green.png"));
    default:
      return QIcon();
  }
}

// The pen of a signature or counter-signature status; a null icon for a
// status without one.
QIcon penIcon(long status)
{
  switch (status) {
    case 1:
    case 2:
      return QIcon(QStringLiteral(":/images/images/pen_red.png"));
    case 3:
      return QIcon(QStringLiteral(":/images/images/pen_yellow.png"));
    case 4:
      return QIcon(QStringLiteral(":/images/images/pen_green.png"));
    default:
      return QIcon();
  }
}

// The parts of a date and time read from the core as a UTC time; invalid when
// the parts name none.
QDateTime utcOf(long y, long mo, long d, long h, long mi, long s)
{
  // Impossible parts are refused and not carried over: month 13, or second 60, gives an invalid
  // result, which callers test with isValid.
  const QDate date(static_cast<int>(y), static_cast<int>(mo), static_cast<int>(d));
  const QTime time(static_cast<int>(h), static_cast<int>(mi), static_cast<int>(s));
  if (!date.isValid() || !time.isValid())
    return QDateTime();
  return QDateTime(date, time, Qt::UTC);
}

// The texts and the token getters of one kind of time stamp.
struct TimeStampKind {
  // Lets one set of functions build both kinds of group; what differs between them is these two
  // getters and the four texts.
  int (*count)(const SigInfo*, long*);
  int (*token)(const SigInfo*, long, TimeStampToken**);
  const char* group;
  const char* title;
  const char* unreadable;
  const char* noStatus;
};

int archiveCount(const SigInfo* sig, long* count)
{
  // The archive getters only read the record; the core declares them on a
  // mutable one.
  return mrvGetSignatureArchiveTimeStampCount(const_cast<SigInfo*>(sig), count);
}

int archiveToken(const SigInfo* sig, long idx, TimeStampToken** token)
{
  return mrvGetSignatureArchiveTimeStamp(const_cast<SigInfo*>(sig), idx, token);
}

// The macro just marks the texts for translation. This table is filled at program start, when no
// translator is installed yet, so the texts are translated by QObject::tr at the moment of use.
const TimeStampKind kSignatureTimeStamps = {
    &mrvGetSignatureTimeStampCount,
    &mrvGetSignatureTimeStamp,
    QT_TRANSLATE_NOOP("QObject", "Znaczniki czasu: "),
    QT_TRANSLATE_NOOP("QObject", "Znacznik czasu"),
    QT_TRANSLATE_NOOP("QObject", "Znacznik czasu. Nie można pobrać informacji o znaczniku."),
    QT_TRANSLATE_NOOP("QObject", "Znacznik czasu. Nie można pobrać informacji o statusie znacznika."),
};

const TimeStampKind kArchiveTimeStamps = {
    &archiveCount,
    &archiveToken,
    QT_TRANSLATE_NOOP("QObject", "Archiwalne znaczniki czasu: "),
    QT_TRANSLATE_NOOP("QObject", "Archiwalny znacznik czasu"),
    QT_TRANSLATE_NOOP("QObject", "Archiwalny znacznik czasu. Nie można pobrać informacji o znaczniku."),
    QT_TRANSLATE_NOOP("QObject", "Archiwalny znacznik czasu. Nie można pobrać informacji o statusie znacznika."),
};

// One time stamp's item under `group`. `last` receives the code of the last
// core call made for it among the token, status and time getters; `status`
// the token's status when it could be read.
void addTimeStampItem(const TimeStampKind& kind, const SigInfo* sig, long index, QTreeWidgetItem* group, int& last,
                      bool& statusRead, long& status)
{
  // Cleared first, so that an early return tells timeStampGroup not to count this item's status.
  // The item belongs to the group from its creation and starts with a title and a red clock, so it
  // is presentable wherever the function stops.
  statusRead = false;
  auto* item = new QTreeWidgetItem(group, TimeStampItem);
  item->setIcon(0, clockIcon(1));
  item->setText(0, QObject::tr(kind.title));

  TimeStampToken* token = nullptr;
  last = kind.token(sig, index, &token);
  if (last > 10 || token == nullptr) {
    item->setText(0, QObject::tr(kind.unreadable));
    // A status record is set on each way out, so code that reads this role finds one even for an
    // unreadable time stamp.
    item->setData(0, TimeStampStatusRole, QVariant::fromValue(defaultTimeStampStatus()));
    return;
  }
  TimeStampStatus record = defaultTimeStampStatus();
  last = mrvTimeStampStatus(token, &record.verified, &record.status, &record.qualified, &record.reason);
  if (last > 10) {
    item->setText(0, QObject::tr(kind.noStatus));
    item->setData(0, TimeStampStatusRole, QVariant::fromValue(defaultTimeStampStatus()));
    return;
  }
  // Set before the remaining details are read: a missing certificate, name or time does not take
  // the status out of the highest one.
  statusRead = true;
  status = record.status;
  item->setData(0, TimeStampStatusRole, QVariant::fromValue(record));

  // The authority's certificate and name stay owned by the token.
  SignedCertificate* certificate = nullptr;
  if (mrvGetTimeStampCertificate(token, &certificate) <= 10 && certificate != nullptr)
    item->setData(0, AuthorityCertRole, QVariant::fromValue(MorvelanObject(certificate)));
  DistinguishedName* subject = nullptr;
  // The pointer is reset on failure, so the tests below need to look at null alone.
  if (mrvGetTimeStampSubjectDN(token, &subject) > 10)
    subject = nullptr;
  if (subject != nullptr)
    item->setData(0, NameRole, QVariant::fromValue(MorvelanObject(subject)));

  QString timeText;
  long y = 0, mo = 0, d = 0, h = 0, mi = 0, s = 0;
  // Replaces the code of the status call, so a failure here is reported to the caller, while
  // failures of the certificate and name getters above are not.
  last = mrvTimeStampTime(token, &y, &mo, &d, &h, &mi, &s);
  if (last <= 10) {
    const QDateTime generated = utcOf(y, mo, d, h, mi, s);
    // Impossible time parts leave both the text and the role unset; the item is then shown without
    // a time.
    if (generated.isValid()) {
      timeText = generated.toString(QStringLiteral("yyyy-MM-dd hh:mm:ss")) + QStringLiteral(" (UTC)");
      item->setData(0, TimeStampTimeRole, generated);
    }
  }

  if (subject != nullptr)
    item->addChild(new DnQTreeWidgetItem(subject, QObject::tr("Wystawiony przez:")));
  else
    (new QTreeWidgetItem(item, 0))
        ->setText(0, QObject::tr("Nie można uzyskać informacji o wystawcy znacznika. Brak identyfikatora wyróżniającego."));

  const QString timePart = timeText.isEmpty() ? QString() : QStringLiteral(" ( ") + timeText + QStringLiteral(" )");
  // Added for statuses 1 and 2, where the time stamp did not count in the verification. Status 3
  // shows just the reason, and status 4 neither.
  const QString notUsed = QStringLiteral("\n") + QObject::tr("Nie został uwzględniony przy weryfikacji podpisu") +
                          QStringLiteral("\n") + MrvGuiCtx::getReasonText(static_cast<int>(record.reason));
  QString text = QObject::tr(kind.title);
  switch (record.status) {
    case 1:
      text += QObject::tr(" nieweryfikowalny") + timePart + notUsed;
      break;
    case 2:
      text += QObject::tr(" niepoprawny") + timePart + notUsed;
      break;
    case 3:
      text += QObject::tr(" nie w pełni zweryfikowany") + timePart + QStringLiteral("\n") +
              MrvGuiCtx::getReasonText(static_cast<int>(record.reason));
      break;
    case 4:
      text += timePart;
      break;
    default:
      break;
  }
  item->setText(0, text);
  // For another status the red clock set at the start has to be taken away again, which the empty
  // value does.
  if (record.status >= 1 && record.status <= 4)
    item->setIcon(0, clockIcon(record.status));
  else
    item->setData(0, Qt::DecorationRole, QVariant());
}

// The group of one kind of time stamp under `parent`: the number of time
// stamps and the highest status read (1 without one). The code of the count
// call when there is no time stamp, else that of the last call made for the
// last one.
int timeStampGroup(const TimeStampKind& kind, const SigInfo* sig, QTreeWidgetItem* parent, long& count,
                   long& highestStatus)
{
  // Set before anything can fail, so the caller has defined values even after an error code.
  count = 0;
  highestStatus = 1;
  if (parent == nullptr)
    return kInvalidParameter;
  int last = kind.count(sig, &count);
  if (last > 10) {
    // The failed call may have written to the count, and callers use it without looking at the
    // code.
    count = 0;
    return last;
  }
  if (count <= 0)
    return last;
  auto* group = new QTreeWidgetItem(parent, SignatureItem);
  group->setText(0, QObject::tr(kind.group) + QString::number(count));
  for (long i = 0; i < count; ++i) {
    bool statusRead = false;
    long status = 0;
    addTimeStampItem(kind, sig, i, group, last, statusRead, status);
    // Readable statuses 2, 4 and 3 give 4. One good time stamp is enough for the revocation rule,
    // which is why the highest is kept and not the lowest.
    if (statusRead && status > highestStatus)
      highestStatus = status;
  }
  return last;
}

}  // namespace

int MrvGuiCtx::analyseTimeStamps(const SigInfo* sig, QTreeWidgetItem* parent, long& count, long& highestStatus)
{
  return timeStampGroup(kSignatureTimeStamps, sig, parent, count, highestStatus);
}

int MrvGuiCtx::analyseArchiveTimeStamps(const SigInfo* sig, QTreeWidgetItem* parent, long& count)
{
  // The highest archive status is not passed on; callers of this method get the count alone.
  long unused = 1;
  return timeStampGroup(kArchiveTimeStamps, sig, parent, count, unused);
}

// Raises a status of 3 with reason 11 to 4 when the path's first item has a usable revocation list
// date, and gives that date in proofTime as seconds since the epoch. Returning 0 does not mean
// that the rule applied: a caller sees that by the changed status.
int MrvGuiCtx::applyRevocationDateRule(SigInfo* sig, long timeStampCount, long highestTimeStamp, long reason,
                                       long& status, long& proofTime, bool pastDatesOnly)
{
  proofTime = 0;
  // A signature time stamp of status 3 or 4 makes the rule inapplicable. It goes on with no time
  // stamps at all, or with two whose highest status is 2.
  if (status != 3 || reason != 11 || (timeStampCount > 0 && highestTimeStamp > 2))
    return 0;
  CertificatePath* path = nullptr;
  int rc = mrvGetSignaturePath(sig, &path);
  if (rc > 10)
    return rc;
  long length = 0;
  rc = mrvGetPathLen(path, &length);
  if (rc > 10)
    return rc;
  // With an empty path there is no item 0 to ask about below.
  if (length == 0)
    return 0;
  SignedCertificate* first = nullptr;
  long certStatus = 0, revocationStatus = 0, revocationSource = 0;
  rc = mrvGetPathItem(path, 0, &first, &certStatus, &revocationStatus, &revocationSource);
  // Deleted before the code is tested, so it is released on failure as well. The item is fetched
  // for the success of the call; its status values are not used.
  if (first != nullptr)
    (void)mrvDeleteObject(first);
  if (rc > 10)
    return rc;
  long y = 0, mo = 0, d = 0, h = 0, mi = 0, s = 0;
  rc = mrvGetPathCrlLastUpdate(path, 0, &y, &mo, &d, &h, &mi, &s);
  if (rc > 10)
    return rc;
  // All parts zero stand for a missing date, which is no error: the status simply stays as it was.
  if (y == 0 && mo == 0 && d == 0 && h == 0 && mi == 0 && s == 0)
    return 0;
  const QDateTime issued = utcOf(y, mo, d, h, mi, s);
  if (!issued.isValid())
    return 0;
  // The date must lie strictly before the present moment; a later or equal one leaves the status
  // unchanged.
  if (pastDatesOnly && !(issued < QDateTime::currentDateTimeUtc()))
    return 0;
  // Both outputs are written together and last, so each earlier return leaves the status as given
  // and proofTime at 0.
  proofTime = static_cast<long>(issued.toSecsSinceEpoch());
  status = 4;
  return 0;
}

// Calls itself for counter-signatures of counter-signatures. lowestStatus,
// statusProvenByRevocation and signatureForm gather results over all levels: the caller sets their
// starting values, and the code here lowers the two numbers or raises the flag.
int MrvGuiCtx::analyseContrSignatures(const SigInfo* sig, QTreeWidgetItem* parent, int& lowestStatus,
                                      bool& statusProvenByRevocation, long& signatureForm, int depth)
{
  if (parent == nullptr)
    return kInvalidParameter;
  long count = 0;
  int rc = mrvGetCounterSignatureCount(sig, &count);
  if (rc != 0)
    return rc;
  if (count <= 0)
    return 0;
  // Started at depth 0, levels 0 to 31 are shown, and level 32 is reported with the number of
  // entries left out. It returns 0, so the rest of the tree is still built.
  if (depth >= kMaxCounterSignatureDepth) {
    setReportText(QObject::tr("Kontrasygnaty zagnieżdżone głębiej niż %1 poziomy nie zostały pokazane ani "
                              "zweryfikowane (pominięto: %2).")
                      .arg(kMaxCounterSignatureDepth)
                      .arg(count) +
                  QStringLiteral("\n"));
    return 0;
  }

  auto* group = new QTreeWidgetItem(parent, SignatureItem);
  group->setText(0, QObject::tr("Kontrasygnaty: ") + QString::number(count));
  for (long i = 0; i < count; ++i) {
    auto* item = new QTreeWidgetItem(group, SignatureItem);
    // A provisional title: if a call below fails, the item stays in the tree with it.
    item->setText(0, QObject::tr("Kontrasygnata ") + QString::number(i + 1));

    SigInfo* counter = nullptr;
    if ((rc = mrvGetCounterSignature(sig, i, &counter)) != 0)
      return rc;
    // Comes before the status is read, so that the status shown is the outcome of this
    // verification.
    if ((rc = mrvVerifyCounterSignature(ctx, counter)) != 0)
      return rc;
    long status = 0, qualification = 0, reason = 0;
    if ((rc = mrvSignatureStatus(counter, &status, &qualification, &reason)) != 0)
      return rc;

    // Looks at the lowest bit alone, so 1 and 3 both mean a qualified certificate, while 0 and 2
    // do not.
    QString details = (qualification & 1) != 0 ? QObject::tr("Certyfikat jest certyfikatem kwalifikowanym")
                                               : QObject::tr("Certyfikat NIE jest certyfikatem kwalifikowanym");
    // The signer's certificate stays owned by the counter-signature's record.
    SignedCertificate* certificate = nullptr;
    if ((rc = mrvGetSenderCertificate(counter, &certificate)) > 10)
      return rc;
    QString statements;
    if (CertExtensionsQTreeWidgetItem::getQCStatementsString(certificate, statements))
      details += QStringLiteral("\n") + statements;
    (new QTreeWidgetItem(item, DetailsItem))->setText(0, details);

    DistinguishedName* signer = nullptr;
    (void)mrvGetSenderDN(counter, &signer);
    item->addChild(new DnQTreeWidgetItem(signer, QObject::tr("Podpisana przez:")));

    long timeStamps = 0, highestTimeStamp = 1;
    if ((rc = analyseTimeStamps(counter, item, timeStamps, highestTimeStamp)) != 0)
      return rc;

    long proofTime = 0;
    // The rule below reports its effect just by changing the status, so the old value is kept for
    // comparison.
    const long before = status;
    if ((rc = applyRevocationDateRule(counter, timeStamps, highestTimeStamp, reason, status, proofTime, true)) != 0)
      return rc;
    if (status != before)
      statusProvenByRevocation = true;

    // Built after the rule, so that it carries the raised status and its proof time. The lowest
    // status uses the raised value too: a 3 raised to 4 does not pull a lowest of 4 down.
    GuiSignatureStatus record(status, qualification, reason, proofTime);
    if (status < lowestStatus)
      lowestStatus = static_cast<int>(status);

    SignatureForm form{};
    if ((rc = mrvGetSignatureForm(counter, &form)) > 10)
      return rc;
    // The forms are compared by their numeric values, and the smallest over all counter-signatures
    // remains.
    if (static_cast<long>(form) < signatureForm)
      signatureForm = static_cast<long>(form);

    QString line;
    getSigStatus(record, true, line);
    item->setText(0, line);
    // The item was created without an icon, so a status outside 1 to 4 needs nothing removed.
    if (status >= 1 && status <= 4)
      item->setIcon(0, penIcon(status));
    item->setData(0, StatusRole, QVariant::fromValue(record));
    item->setData(0, FormRole, QVariant::fromValue(static_cast<long>(form)));
    item->setData(0, SigInfoRole, QVariant::fromValue(MorvelanObject(counter)));

    // A deeper level that fails ends only that level.
    (void)analyseContrSignatures(counter, item, lowestStatus, statusProvenByRevocation, signatureForm, depth + 1);
  }
  return 0;
}
