// Verification of a task and the status texts of signatures.
#include <cerrno>
#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QDateTime>
#include <QFileInfo>
#include <QIcon>
#include <QRandomGenerator>
#include <QString>
#include <QTextCodec>
#include <QTreeWidgetItem>
#include <QVariant>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <mutex>

#include "actions/MVResultEvent.h"
#include "engine/MVSecret.h"
#include "engine/MrvGuiCtx.h"
#include "engine/ResultTree.h"
#include "libut/File.h"
#include "libut/Logger.h"
#include "mainwindow/ConfManager.h"
#include "mainwindow/MorvelanObject.h"
#include "src/api/core/mrventry_int.h"
#include "src/api/core/mrvobject_int.h"
#include "src/api/core/pinapi_int.h"
#include "src/api/core/profileapi_int.h"
#include "src/api/core/rawkeyapi.h"
#include "src/api/messages/detachedapi_int.h"
#include "src/api/messages/msginfo.h"
#include "src/api/messages/resultapi_int.h"
#include "src/api/protect/protectapi_int.h"
#include "src/api/xml/mvxmlapi_int.h"
#include "viewers/CertExtensionsQTreeWidgetItem.h"
#include "viewers/DnQTreeWidgetItem.h"

namespace {

// Interface codes.
constexpr int kCannotCreate = 57;
constexpr int kWriteError = 62;
constexpr int kWrongPassword = 46;

// Above every signature form: the task's form is lowered from here.
constexpr std::int64_t kNoFormYet = 112;
// Above every signature status: the task's status is lowered from here.
constexpr std::int32_t kNoStatusYet = 5;

constexpr long kOptionResultOwnsContext = 4;

void logDebug(const QString& line)
{
  Logger& l = Logger::get();
  if (l.enabled && l.level >= ILogger::Debug)
    l.debug(line.toUtf8().constData());
}

// A text the core handed out, freed (and overwritten) once it is read.
// A name the core gives (a hash function's, or its word for none) in the
// interface's language; the core's buffer is released.
QString takeCoreText(char* text)
{
  if (text == nullptr)
    return QString();
  const QString out = QObject::tr(text);
  mrvDeleteBuffer(text, static_cast<long>(std::strlen(text)) + 1);
  return out;
}

const char* iconOf(std::int64_t status)
{
  switch (status) {
    case 1:
    case 2:
      return ":/images/images/pen_red.png";
    case 3:
      return ":/images/images/pen_yellow.png";
    case 4:
      return ":/images/images/pen_green.png";
    default:
      return nullptr;
  }
}

}  // namespace

QString MrvGuiCtx::getKindText(long q)
{
  const bool seal = (q & 4) != 0;
  switch (q & 3) {
    case 3:
      return seal ? QObject::tr("Rodzaj pieczęci: kwalifikowana") : QObject::tr("Rodzaj podpisu: kwalifikowany");
    case 1:
      return seal ? QObject::tr("Rodzaj pieczęci: zaawansowana, weryfikowana kwalifikowanym certyfikatem")
                  : QObject::tr("Rodzaj podpisu: zaawansowany, weryfikowany kwalifikowanym certyfikatem");
    default:
      return seal ? QObject::tr("Rodzaj pieczęci: niekwalifikowana") : QObject::tr("Rodzaj podpisu: niekwalifikowany");
  }
}

namespace {

QTreeWidgetItem* addTextItem(QTreeWidgetItem* parent, int type, const QString& text)
{
  auto* item = new QTreeWidgetItem(type);
  item->setText(0, text);
  parent->addChild(item);
  return item;
}

// The signed content of an enveloping signature goes to a working file next
// to the output and takes the output's place only after a successful
// verification; an earlier output stays untouched otherwise.
class WorkingOutput {
public:
  WorkingOutput(const QString& target, QTextCodec* codec) : codec_(codec)
  {
    if (target.isEmpty())
      return;
    target_ = encode(target);
    const QFileInfo info(target);
    // A new file of a fresh name, with the permissions the user's umask
    // gives any new file (the output keeps them after the rename).
    const QString base = info.absolutePath() + QStringLiteral("/.") + info.fileName() + QLatin1Char('.');
    for (int attempt = 0; attempt < 100; ++attempt) {
      const QByteArray name = encode(base + QString::number(QRandomGenerator::global()->generate64(), 36));
      const int fd = ::open(name.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
      if (fd >= 0) {
        ::close(fd);
        working_ = name;
        return;
      }
      if (errno != EEXIST)
        break;
    }
    failed_ = true;
  }
  ~WorkingOutput() { discard(); }
  WorkingOutput(const WorkingOutput&) = delete;
  WorkingOutput& operator=(const WorkingOutput&) = delete;

  // No working file could be made next to the output.
  bool failed() const { return failed_; }
  // The path the core writes, null when the task has no output.
  const char* path() const { return working_.isEmpty() ? nullptr : working_.constData(); }
  // Puts the working file in place: 0, or 62 when the rename failed (the
  // working file is removed then).
  int commit()
  {
    if (working_.isEmpty())
      return 0;
    if (::rename(working_.constData(), target_.constData()) != 0) {
      discard();
      return kWriteError;
    }
    working_.clear();
    return 0;
  }
  // The content may be decrypted: it is overwritten before it is removed.
  void discard()
  {
    if (working_.isEmpty())
      return;
    if (secure_remove(working_.constData()) != 0)
      (void)::unlink(working_.constData());
    working_.clear();
  }

private:
  QByteArray encode(const QString& path) const { return codec_ != nullptr ? codec_->fromUnicode(path) : path.toUtf8(); }

  QTextCodec* codec_;
  QByteArray target_;
  QByteArray working_;
  bool failed_ = false;
};

}  // namespace

int MrvGuiCtx::verifySignature(QSharedPointer<MVTaskParam> task, MVResultEvent* event)
{
  logDebug(QStringLiteral(" MrvGuiCtx::verifySignature BEGIN "));
  if (task.isNull() || event == nullptr)
    return 20;
  task->signatureForm = kNoFormYet;
  auto* root = new QTreeWidgetItem(resulttree::RootItem);
  delete event->treeItem;
  event->treeItem = root;

  auto encode = [this](const QString& path) { return utf8Codec != nullptr ? utf8Codec->fromUnicode(path) : path.toUtf8(); };
  const QByteArray input = encode(task->input);
  MsgInfo* info = nullptr;
  int rc = 0;

  if (task->protectionType == SIG_XML) {
    logDebug(QStringLiteral(" MrvGuiCtx::verifySignature SIG_XML "));
    MVxmlCtx* xml = nullptr;
    if ((rc = mvXmlCreateCtx(&xml)) != 0)
      return rc;
    // Until the unprotection succeeds the context is ours to release; after
    // it the message information owns it.
    const std::int64_t owns = 1;
    if ((rc = mvXmlSetOption(xml, kOptionResultOwnsContext, &owns, sizeof owns)) != 0) {
      mvXmlFreeCtx(xml);
      return rc;
    }
    MVxmlDoc* doc = nullptr;
    if ((rc = mvXmlLoadDocFile(xml, input.constData(), XML_DOC_XML, &doc)) != 0) {
      mvXmlFreeCtx(xml);
      return rc;
    }
    logDebug(QStringLiteral(" MrvGuiCtx::verifySignature document loaded"));
    for (const QString& path : task->detachedFiles) {
      MVxmlDoc* detached = nullptr;
      if ((rc = mvXmlLoadDocFile(xml, encode(path).constData(), XML_DOC_BINARY, &detached)) != 0) {
        mvXmlFreeCtx(xml);
        return rc;
      }
    }
    logDebug(QStringLiteral(" MrvGuiCtx::verifySignature detachedFiles loaded"));
    if ((rc = mvXmlUnprotect(ctx, xml, doc, nullptr, &info)) != 0) {
      setReportText(QString());
      // A message handed out despite the failure owns the context.
      if (info != nullptr)
        (void)mrvDeleteObject(info);
      else
        mvXmlFreeCtx(xml);
      return rc;
    }
    logDebug(QStringLiteral(" MrvGuiCtx::verifySignature mvXmlUnprotect done"));
    setReportText(QString());
    addFileHashToReport(task);
    // From here on releasing the message releases the context.
    auto fail = [&](int code) {
      (void)mrvDeleteObject(info);
      return code;
    };
    long count = 0;
    if ((rc = mrvGetMessageSignatureCount(info, &count)) != 0)
      return fail(rc);
    logDebug(QStringLiteral("MrvGuiCtx::verifySignature sigCount: ") + QString::number(count));
    if (count > 0) {
      SigInfo* first = nullptr;
      if ((rc = mrvGetMessageSignature(info, 0, &first)) > 10)
        return fail(rc);
      long objects = 0;
      if ((rc = mvXmlGetObjCount(xml, first, &objects)) > 10)
        return fail(rc);
      if (objects > 0) {
        // The object's own result does not decide the verification; only a
        // complete object replaces the output.
        WorkingOutput out(task->output, utf8Codec);
        if (out.path() != nullptr && mvXmlSaveObjFile(xml, first, 0, out.path()) <= 10)
          (void)out.commit();
      }
    }
  } else if (task->protectionType == SIG_PDF) {
    const bool copy = !task->temporary.isEmpty();
    const QByteArray path = encode(copy ? task->temporary : task->input);
    rc = mrvUnprotectMessageFile(ctx, path.constData(), nullptr, &info);
    setReportText(QString());
    if (rc > 10) {
      if (info != nullptr)
        (void)mrvDeleteObject(info);
      return rc;
    }
    addFileHashToReport(task);
    if (copy)
      (void)::unlink(path.constData());
  } else if (task->detached) {
    const QByteArray data = task->detachedFiles.isEmpty() ? QByteArray() : encode(task->detachedFiles.front());
    rc = mrvVerifyDetachedSignatureFile(ctx, task->detachedFiles.isEmpty() ? nullptr : data.constData(),
                                        input.constData(), &info);
    setReportText(QString());
    if (rc > 10) {
      if (info != nullptr)
        (void)mrvDeleteObject(info);
      return rc;
    }
    addFileHashToReport(task);
  } else {
    WorkingOutput out(task->output, utf8Codec);
    if (out.failed())
      return kCannotCreate;
    rc = mrvUnprotectMessageFile(ctx, input.constData(), out.path(), &info);
    if (rc <= 10)
      rc = out.commit() != 0 ? kWriteError : rc;
    if (rc > 10) {
      out.discard();
      if (info != nullptr)
        (void)mrvDeleteObject(info);
      if (rc == kWrongPassword) {
        // The remembered decryption password was wrong: the next operation
        // asks for it again.
        std::lock_guard<std::recursive_mutex> lock(pinMutex);
        mvWipeInPlace(pin2);
      }
      setReportText(QString());
      return rc;
    }
    setReportText(QString());
    addFileHashToReport(task);
  }

  // The result tree.
  if (task->msgInfo != nullptr && task->msgInfo != info)
    (void)mrvDeleteObject(task->msgInfo);
  task->msgInfo = info;
  addFullSignTypeReport(task);
  root->setData(0, resulttree::TaskRole, QVariant::fromValue(task));

  long count = 0;
  rc = mrvGetMessageSignatureCount(info, &count);
  if (rc > 10)
    return rc;
  if (count <= 0) {
    addTextItem(root, 0, QObject::tr("Brak podpisów"));
  } else {
    long messageStatus = 0;
    const int statusRc = mrvMsgStatus(info, &messageStatus);
    if (statusRc > 10)
      return statusRc;
    QTreeWidgetItem* countItem =
        addTextItem(root, resulttree::SignatureCountItem, QObject::tr("Liczba podpisów: ") + QString::number(count));
    task->lowestStatus = kNoStatusYet;

    long y = 0, mo = 0, d = 0, h = 0, mi = 0, s = 0;
    for (long i = 0; i < count; ++i) {
      QTreeWidgetItem* sigItem =
          addTextItem(countItem, resulttree::SignatureItem, QObject::tr("Podpis ") + QString::number(i + 1));
      SigInfo* sig = nullptr;
      if ((rc = mrvGetMessageSignature(info, i, &sig)) > 10)
        return rc;
      long status = 0, qual = 0, reason = 0;
      if ((rc = mrvSignatureStatus(sig, &status, &qual, &reason)) > 10)
        return rc;

      // Details. The certificate and the name are views into the signature
      // record, which the task's message information owns: nothing is
      // copied, and nothing is released here.
      QString details = getKindText(qual);
      SignedCertificate* cert = nullptr;
      if (mrvGetSenderCertificate(sig, &cert) > 10 || cert == nullptr) {
        cert = nullptr;
        addTextItem(sigItem, 0, QObject::tr("Brak certyfikatu wysyłającego"));
      }
      char* name = nullptr;
      if ((rc = mrvGetSigHashAlgoName(sig, &name)) > 10)
        return rc;
      details += QStringLiteral("\n") + QObject::tr("Funkcja skrótu podpisu: ") + takeCoreText(name);
      name = nullptr;
      if ((rc = mrvGetDocHashAlgoNames(sig, &name)) > 10)
        return rc;
      details += QStringLiteral(". ") + QObject::tr("Funkcja skrótu dokumentu: ") + takeCoreText(name);
      QString statements;
      if (cert != nullptr && CertExtensionsQTreeWidgetItem::getQCStatementsString(cert, statements))
        details += QStringLiteral("\n") + statements;
      if (!details.isEmpty())
        addTextItem(sigItem, resulttree::DetailsItem, details);

      DistinguishedName* signer = nullptr;
      if (mrvGetSenderDN(sig, &signer) <= 10 && signer != nullptr)
        sigItem->addChild(new DnQTreeWidgetItem(signer, QObject::tr("Podpisany przez: ")));
      else
        signer = nullptr;

      long stampCount = 0, highestStamp = 1;
      if ((rc = analyseTimeStamps(sig, sigItem, stampCount, highestStamp)) != 0)
        return rc;

      // The validity date: the core's verification time when one is set,
      // else now.
      y = mo = d = h = mi = s = 0;
      if ((rc = mrvGetVerifyTime(ctx, &y, &mo, &d, &h, &mi, &s)) > 10)
        return rc;
      const bool timeSet = (y | mo | d | h | mi | s) != 0;
      const QDateTime shown =
          timeSet ? QDateTime(QDate(static_cast<int>(y), static_cast<int>(mo), static_cast<int>(d)),
                              QTime(static_cast<int>(h), static_cast<int>(mi), static_cast<int>(s)), Qt::UTC)
                  : QDateTime::currentDateTimeUtc();
      const QString validity =
          stampCount == 0 || timeSet
              ? QObject::tr("Ważność podpisu zweryfikowana na dzień ") + shown.toString(QStringLiteral("dd.MM.yyyy HH:mm:ss")) +
                    QStringLiteral(" (UTC)")
              : QObject::tr("Ważność podpisu zweryfikowana na dzień podany w znaczniku czasu.");
      addTextItem(sigItem, resulttree::ValidityDateItem, validity);

      // A result that rests on a revocation list older than the signature
      // is correct provided the signature was made before the list's date.
      long proofTime = 0;
      const long before = status;
      if ((rc = applyRevocationDateRule(sig, stampCount, highestStamp, reason, status, proofTime, false)) > 10)
        return rc;
      // Also a correct signature without a time-stamp proves itself only
      // when made before some known date: the result page warns of both.
      if (before != status || (status == 4 && stampCount == 0))
        task->statusProvenByRevocation = true;
      rc = 0;

      long archiveCount = 0;
      if ((rc = analyseArchiveTimeStamps(sig, sigItem, archiveCount)) != 0)
        return rc;

      GuiSignatureStatus record(status, qual, reason, proofTime);
      QString line;
      getSigStatus(record, false, line);

      SignatureForm form{};
      if ((rc = mrvGetSignatureForm(sig, &form)) > 10)
        return rc;
      rc = 0;
      if (static_cast<std::int64_t>(form) < task->signatureForm)
        task->signatureForm = static_cast<std::int64_t>(form);
      if (status < task->lowestStatus)
        task->lowestStatus = static_cast<std::int32_t>(status);

      sigItem->setText(0, line);
      if (const char* icon = iconOf(status))
        sigItem->setIcon(0, QIcon(QString::fromLatin1(icon)));
      sigItem->setData(0, resulttree::SigInfoRole, QVariant::fromValue(MorvelanObject(sig)));
      sigItem->setData(0, resulttree::FormRole, QVariant::fromValue(static_cast<long>(form)));
      sigItem->setData(0, resulttree::StatusRole, QVariant::fromValue(record));
      sigItem->setData(0, resulttree::NameRole,
                       QVariant::fromValue(signer != nullptr ? MorvelanObject(signer) : MorvelanObject()));

      if ((rc = analyseContrSignatures(sig, sigItem, task->lowestStatus, task->statusProvenByRevocation,
                                       task->signatureForm)) != 0)
        return rc;
    }
    rc = 0;
  }

  logDebug(QStringLiteral(" MrvGuiCtx::verifySignature END "));
  bool logout = false;
  {
    std::lock_guard<std::recursive_mutex> lock(pinMutex);
    logout = settings != nullptr && settings->GuiPinQueryType == ConfManager::PinAskEveryTime;
  }
  if (logout && ctx != nullptr)
    (void)mrvLogoutDevice(ctx);
  return rc;
}

void MrvGuiCtx::getSigStatus(GuiSignatureStatus& status, bool counterSignature, QString& text)
{
  text = QObject::tr("Status weryfikacji podpisu: ");
  text += counterSignature ? QObject::tr("Kontrasygnata") : QObject::tr("Podpis");
  text += QStringLiteral(" ");
  static const char* const signatureWords[] = {
      QT_TRANSLATE_NOOP("QObject", "nieweryfikowalny"), QT_TRANSLATE_NOOP("QObject", "niepoprawny"),
      QT_TRANSLATE_NOOP("QObject", "nie w pełni zweryfikowany"), QT_TRANSLATE_NOOP("QObject", "poprawnie zweryfikowany")};
  static const char* const counterWords[] = {
      QT_TRANSLATE_NOOP("QObject", "nieweryfikowalna"), QT_TRANSLATE_NOOP("QObject", "niepoprawna"),
      QT_TRANSLATE_NOOP("QObject", "nie w pełni zweryfikowana"), QT_TRANSLATE_NOOP("QObject", "poprawnie zweryfikowana")};
  if (status.status >= 1 && status.status <= 4)
    text += QObject::tr((counterSignature ? counterWords : signatureWords)[status.status - 1]);
  if (status.status == 4 && status.evidenceTime > 0) {
    text += QStringLiteral("\n");
    text += counterSignature
                ? QObject::tr("Wynik weryfikacji ma wartość dowodową, o ile kontrpodpis został złożony przed ")
                : QObject::tr("Wynik weryfikacji ma wartość dowodową, o ile podpis został złożony przed ");
    text += QDateTime::fromSecsSinceEpoch(status.evidenceTime, Qt::UTC).toString(QStringLiteral("yyyy-MM-dd hh:mm:ss")) +
            QStringLiteral(" (UTC)");
  }
  text += QStringLiteral(". ");
  if (status.status != 4)
    text += getReasonText(static_cast<int>(status.reason));
}

QString MrvGuiCtx::noRootHint()
{
  return QObject::tr("Nie znaleziono zaufanego certyfikatu głównego dla certyfikatu podpisującego. Aby go dodać, "
                     "włącz listy TSL (Ustawienia, karta \"Listy TSL\") dla wystawców kwalifikowanych albo dodaj "
                     "certyfikat głównego urzędu certyfikacji do punktów zaufania profilu programem "
                     "morvelan_trustroot (w katalogu bin programu).");
}

QString MrvGuiCtx::getReasonText(int reason)
{
  switch (reason) {
    case 2:
      // The core's text, then how to give the path its root.
      return QObject::tr("Brak możliwości zbudowania ścieżki certyfikacji") + QStringLiteral("\n") + noRootHint();
    case 3:
    case 4:
      return QObject::tr("Niepoprawna wartość podpisu pod dokumentem.");
    case 5:
      return QObject::tr("Niezgodne skróty z podpisu i dokumentu.");
    case 17:
      return QObject::tr("Błąd weryfikacji ścieżki certyfikatów.");
    case 21:
      return QObject::tr("Niepoprawna struktura podpisu.");
    case 22:
      return QObject::tr("Certyfikat użytkownika jest przeterminowany. Do pełnej weryfikacji brakuje listy CRL") +
             QStringLiteral("\n") + QObject::tr(" wystawionej przed upływem terminu ważności certyfikatu.");
    default:
      break;
  }
  if (reason <= 0)
    return QString();
  const char* text = mrvReasonText(reason);
  return text != nullptr && *text != '\0' ? QObject::tr(text) : QString();
}
