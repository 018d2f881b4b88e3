// The engine's file formats and task lists: what the extension mappings ask
// for, what a signed file holds, and the tasks (or rejections) the selected
// files become, with their output and working names.
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTextCodec>
#include <QUrl>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <vector>

#include "documents/UserSelectDetachedFilesDialog.h"
#include "engine/MrvGuiCtx.h"
#include "engine/PdfRefusalText.h"
#include "engine/PlacementRead.h"
#include "libut/File.h"
#include "mainwindow/ConfManager.h"
#include "mainwindow/MVGuiUtils.h"
#include "src/api/core/mrvobject_int.h"
#include "src/api/core/profileapi_int.h"
#include "src/api/messages/referencelist.h"
#include "src/api/messages/resultapi_int.h"
#include "src/api/protect/protdetect.h"
#include "src/pdf/pdfdocument.h"
#include "src/pdf/pdfobject.h"
#include "src/pdf/pdfsigner.h"

namespace {

// Rejection codes of the builders.
constexpr int kReadInput = 59;
// Besides a refusal, this is how buildTaskList learns that a selected file is not a signed one.
// Such a file waits among the leftovers, because a signature in the same selection may still claim
// it as its document.
constexpr int kNotMessage = 89;
constexpr int kNoMapping = 141;
// Given in buildSignatureTaskList to a selected file that turns out to be the detached document of
// another selected file's signature.
constexpr int kIsDetachedDocument = 208;
constexpr int kNoOutputName = -15;
// Not a final refusal: buildTstList and buildVerifyList return it with the task filled in, and
// their callers keep the task and let the user point to the documents.
constexpr int kDocumentMissing = -16;
constexpr int kPdfNotAllowed = -19;

// The result points into the settings object, so it is valid only while that object lives.
const QSet<SignatureFileExtProfile>* mappingOf(const ConfManager* settings, bool seal)
{
  if (settings == nullptr)
    return nullptr;
  return seal ? &settings->sealExtensions : &settings->signatureExtensions;
}

// The text after the last dot decides, in upper case: "a.tar.gz" gives "*.GZ", and a name without
// a suffix gives "*.", which normally ends at the "*.*" entry in lookUp.
QString keyOf(const QString& path) { return QStringLiteral("*.") + QFileInfo(path).suffix().toUpper(); }

// The entry for the file's suffix, else "*.*"; null when neither exists.
const SignatureFileExtProfile* lookUp(const ConfManager* settings, bool seal, const QString& path)
{
  const auto* mapping = mappingOf(settings, seal);
  if (mapping == nullptr)
    return nullptr;
  // The probe carries no format or type, so this search relies on the profiles being compared and
  // hashed by their extension key alone.
  auto it = mapping->find(SignatureFileExtProfile(keyOf(path), SGN_FORMAT_NONE, SGN_TYPE_NONE));
  if (it == mapping->end())
    it = mapping->find(SignatureFileExtProfile(QStringLiteral("*.*"), SGN_FORMAT_NONE, SGN_TYPE_NONE));
  // The address of an element inside the set: use it before the mapping is changed, as a change
  // may move or delete the entry.
  return it == mapping->end() ? nullptr : &*it;
}

// An empty result means that no output folder is set, and the builders then keep the output beside
// the input.
QString outputFolderOf(const ConfManager* settings)
{
  return settings == nullptr ? QString() : settings->outputFolder;
}

// The output starts as the input, or as its file name in the run's output
// folder.
QString placeOutput(const ConfManager* settings, const QString& input)
{
  const QString folder = outputFolderOf(settings);
  if (folder.isEmpty())
    return QDir::toNativeSeparators(input);
  return QDir::toNativeSeparators(QFileInfo(QDir(folder), QFileInfo(input).fileName()).filePath());
}

// Compares names, not files: relative paths are completed from the current folder and "." and ".."
// are folded, so "/a/b/../c.xml" equals "/a/c.xml". Links are not followed and the files need not
// exist.
bool samePath(const QString& a, const QString& b)
{
  return a == b || QDir::cleanPath(QFileInfo(a).absoluteFilePath()) == QDir::cleanPath(QFileInfo(b).absoluteFilePath());
}

// Removes every entry naming `path` from `list`; true when there was one.
bool takeFrom(std::list<QString>& list, const QString& path)
{
  const auto before = list.size();
  // A file selected twice is removed twice, so neither copy comes up later as a task of its own.
  // The sizes are compared to learn whether something was removed.
  list.remove_if([&](const QString& entry) { return samePath(entry, path); });
  return list.size() != before;
}

// Callers must test rc: an empty string comes back both for a failed call and for a reference
// without a URI, and rc is 0 in the second case.
QString decodedUri(Reference* reference, int& rc)
{
  char* buffer = nullptr;
  long length = 0;
  rc = mrvGetReferenceUri(reference, &buffer, &length);
  if (rc != 0 || buffer == nullptr)
    return QString();
  // A negative length marks a zero-terminated buffer. The bytes are copied here, which lets the
  // core's buffer be released before the decoding.
  const QByteArray raw = length < 0 ? QByteArray(buffer) : QByteArray(buffer, static_cast<int>(length));
  mrvDeleteBuffer(buffer, length);
  // Turns "my%20file.xml" into "my file.xml", so that the name can be compared with names on the
  // disk.
  return QUrl::fromPercentEncoding(raw);
}

// Whether a PDF to be signed starts like one: 0, 59 when it cannot be
// opened, 89 when it does not start like a PDF. The document itself is read
// off the GUI thread: by the signing, or for a placement by
// readForPlacement on a worker.
int checkPdf(const QByteArray& path)
{
  File file;
  if (file.open(path.constData(), "rb") != 0)
    return kReadInput;
  try {
    bool isPdf = false;
    // Codes up to 10 count as success here, as for the core calls tested with "> 10" below.
    // Success alone is not enough, since the answer itself comes back in isPdf.
    if (PdfSigner::isPdfDocument(&file, &isPdf) > 10 || !isPdf)
      return kNotMessage;
  } catch (...) {
    return kNotMessage;
  }
  return 0;
}

// The input of a placement's reading: a read after a cancel fails, so the
// reader stops at its next read of the file.
class CancellableFile : public File {
public:
  // Keeps a reference to the caller's flag, not a copy, so a cancel set on another thread is seen.
  // The flag must outlive this object.
  explicit CancellableFile(const std::atomic<bool>& cancelled) : cancelled_(cancelled) {}
  short read(std::uint64_t count, void* buff, std::uint64_t* readCount = nullptr) override
  {
    // Tested before the bytes are fetched, so a read already under way still finishes. The count
    // is zeroed so that the caller does not take old buffer contents for data.
    if (cancelled_.load()) {
      if (readCount != nullptr)
        *readCount = 0;
      return 1;
    }
    return File::read(count, buff, readCount);
  }

private:
  const std::atomic<bool>& cancelled_;
};

// Stands in readForPlacement's result with an empty cause: a reading that was given up is not a
// fault of the file and has nothing to explain.
constexpr int kCancelledRead = -23;
constexpr int kPdfDamagedCode = 233;

}  // namespace

// Runs from the general checks to the PDF ones and returns the first cause that fits, worded as
// part of a sentence without a full stop. Empty means that nothing was found wrong, and the text
// of the error code then has to do. With `pdf` set the whole document is parsed, not just its
// header.
QString MrvGuiCtx::unreadableFileCause(const QString& path, bool pdf)
{
  const QFileInfo info(path);
  // Tested ahead of isFile below, which would also refuse a folder but with the vaguer text that
  // it cannot be read.
  if (info.isDir())
    return QObject::tr("wskazana ścieżka jest katalogiem, a nie plikiem");
  if (!info.exists())
    return QObject::tr("plik nie istnieje");
  File file;
  // isFile comes first so that something that exists but is no regular file is refused without
  // being opened.
  if (!info.isFile() || file.open(QFile::encodeName(path).constData(), "rb") != 0)
    return QObject::tr("nie można odczytać pliku");
  if (file.length() == 0)
    return QObject::tr("plik jest pusty");
  if (!pdf)
    return QString();
  try {
    bool isPdf = false;
    if (PdfSigner::isPdfDocument(&file, &isPdf) > 10 || !isPdf)
      return QObject::tr("plik nie jest dokumentem PDF");
    // The header test may have moved the read position, and the document has to be read from its
    // start.
    if (file.set_pos(0) != 0)
      return QObject::tr("nie można odczytać pliku");
    PdfDocument document;
    document.read(&file);
    // A file can be read without an exception and still yield no cross-reference section, which
    // counts as damage. The rewind in the same condition prepares the second reading below, which
    // uses a fresh document.
    if (document.getCrossRefDictionariesCount() == 0 || file.set_pos(0) != 0)
      return QObject::tr("plik PDF jest uszkodzony");
    // The pages as the placement dialog finds them.
    PdfDocument paged;
    CrossRefDictionary* newest = PdfSigner::initPdfDoc(&paged, &file);
    if (newest == nullptr || !newest->trailer)
      return QObject::tr("plik PDF jest uszkodzony");
    PdfSignatureObjects objects;
    std::vector<std::shared_ptr<PdfIndirectReference>> pages;
    // Walks the document from the newest trailer and collects its pages; a file can pass all the
    // steps before this one and still have none.
    PdfSigner::analyze(paged, *newest->trailer, &objects, pages, nullptr);
    if (pages.empty())
      return QObject::tr("plik PDF jest uszkodzony (nie ma w nim stron)");
  } catch (const PdfFmtException& e) {
    // Encrypted, or using what the reader lacks: the reader's own cause, as
    // the part of a sentence it stands in.
    if (e.code == kPdfEncryptedCode || e.code == kPdfUnsupportedCode) {
      // The refusal text is a whole sentence. Its part after the colon is taken and the final full
      // stop dropped, as the caller puts the cause into a sentence of its own.
      QString cause = afterColon(pdfRefusalText(e.code, QString::fromUtf8(e.what())));
      if (cause.endsWith(QLatin1Char('.')))
        cause.chop(1);
      return cause;
    }
    // The reader stops where the damage is: its position names the place.
    const std::int64_t at = file.get_pos();
    // `file` is declared outside the try block so that its position is still there to ask for. A
    // negative position means it is not known, and the text then leaves the place out.
    if (at >= 0)
      return QObject::tr("plik PDF jest uszkodzony (błąd odczytu przy bajcie %1)").arg(at);
    return QObject::tr("plik PDF jest uszkodzony");
  } catch (...) {
    // Takes in everything that is not a format refusal, a failed read included, so that no
    // exception leaves this function.
    return QObject::tr("plik PDF jest uszkodzony");
  }
  return QString();
}

namespace {
// Being local, the hook exists from its first use, whatever the order in which source files are
// initialised. Replacing it later is not locked, so it has to be set before a reading starts on
// another thread.
PlacementReadHook& placementReadHook()
{
  static PlacementReadHook hook;
  return hook;
}
}  // namespace

void setPlacementReadHook(PlacementReadHook hook) { placementReadHook() = std::move(hook); }

// Meant for a worker thread, so failures come back in the result and not as exceptions or dialogs.
// Success fills `pages`, a refusal `code` and `cause`, and a cancel just the code. The order is
// header test, hook, newest section, page walk; the format handler does not look at the flag,
// which is why it is tested once more at the end.
PlacementRead readForPlacement(const QString& path, const std::atomic<bool>& cancelled)
{
  PlacementRead result;
  CancellableFile file(cancelled);
  if (file.open(QFile::encodeName(path).constData(), "rb") != 0) {
    result.code = kReadInput;
    result.cause = QObject::tr("nie można odczytać pliku");
    return result;
  }
  try {
    bool isPdf = false;
    if (PdfSigner::isPdfDocument(&file, &isPdf) > 10 || !isPdf || file.set_pos(0) != 0) {
      // After a cancel the reads fail and the header test fails with them, as it would for a
      // broken file. The flag tells the two apart.
      result.code = cancelled.load() ? kCancelledRead : kNotMessage;
      if (result.code == kNotMessage)
        result.cause = QObject::tr("plik nie jest dokumentem PDF");
      return result;
    }
    // Called between the header test and the reading of the document, inside the try block, so an
    // exception thrown by the hook is turned into a result as well. An unset hook is skipped.
    if (const PlacementReadHook& hook = placementReadHook())
      hook(cancelled);
    // The pages as the placement dialog shows them; the newest section
    // read as the signing reads it.
    PdfDocument document;
    CrossRefDictionary* newest = PdfSigner::initPdfDoc(&document, &file);
    if (newest == nullptr || !newest->trailer) {
      result.code = kNotMessage;
      result.cause = QObject::tr("plik PDF jest uszkodzony");
      return result;
    }
    // Called for its effect, and its result is dropped: whatever it throws reaches the handlers
    // below and becomes the refusal.
    document.getCrossRefDictionary(0);
    PdfSignatureObjects objects;
    std::vector<std::shared_ptr<PdfIndirectReference>> pages;
    PdfSigner::analyze(document, *newest->trailer, &objects, pages, nullptr);
    if (pages.empty()) {
      result.code = kPdfDamagedCode;
      result.cause = QObject::tr("plik PDF jest uszkodzony (nie ma w nim stron)");
      return result;
    }
    // The cap keeps the conversion to int in range: 12 pages stay 12, while 2500000 would be given
    // as 1000000.
    result.pages = static_cast<int>(std::min<std::size_t>(pages.size(), 1000000));
  } catch (const PdfFmtException& e) {
    // The reader's own refusal: encrypted, not supported, or damaged with
    // the position and what it found there, as the signing names it.
    result.code = pdfExceptionCode(e);
    QString cause = MrvGuiCtx::afterColon(pdfRefusalText(result.code, QString::fromUtf8(e.what())));
    if (cause.endsWith(QLatin1Char('.')))
      cause.chop(1);
    // A refusal without usable text gets the general one, so that the user is not shown a code
    // with an empty explanation.
    result.cause = cause.isEmpty() ? QObject::tr("plik PDF jest uszkodzony") : cause;
  } catch (const PdfIoException&) {
    // A cancelled read can surface as an I/O error too. Without this test the user would be told
    // that a sound file is damaged at the byte where the reading was stopped.
    if (cancelled.load()) {
      result.code = kCancelledRead;
      return result;
    }
    // A read past the file's end: the file ends where the reader stopped.
    result.code = kReadInput;
    const std::int64_t at = file.get_pos();
    result.cause = at >= 0 ? QObject::tr("plik PDF jest uszkodzony (błąd odczytu przy bajcie %1)").arg(at)
                           : QObject::tr("plik PDF jest uszkodzony");
  } catch (...) {
    result.code = cancelled.load() ? kCancelledRead : kNotMessage;
    if (result.code == kNotMessage)
      result.cause = QObject::tr("plik PDF jest uszkodzony");
  }
  // A cancel wins over whatever was found, even a page count just completed or a refusal from the
  // format handler. The caller should therefore look at the code before using `pages`.
  if (cancelled.load()) {
    result.code = kCancelledRead;
    result.cause.clear();
  }
  return result;
}

// A PDF maps to the plain PAdES format; whether the signature is visible is decided by the
// callers. SGN_FORMAT_NONE means that no format was recognised, and buildSealTask then takes the
// one from the mapping.
SgnFormatGui sgnFormatFromProtectionType(SignatureFileFormat type)
{
  switch (type) {
    case SIG_SMIME:
      return SGN_FORMAT_CADES_SMIME;
    case SIG_PKCS7_ENVELOPED_DATA:
    case SIG_PKCS7_SIGNED_DATA:
      return SGN_FORMAT_CADES_CMS;
    case SIG_XML:
      return SGN_FORMAT_XADES;
    case SIG_PDF:
      return SGN_FORMAT_PADES;
    case SIG_ASIC:
      return SGN_FORMAT_ASIC;
    default:
      return SGN_FORMAT_NONE;
  }
}

// Goes by the file's extension and the context's own opType, not by the file's contents or the
// task's operation. A file without an entry gets XAdES here, whereas the signing and sealing
// builders refuse it.
SgnFormatGui MrvGuiCtx::getSignatureFormatFromFilepath(const QString& path)
{
  const bool seal = opType == MRV_OP_SEAL;
  const SignatureFileExtProfile* entry = lookUp(settings, seal, path);
  if (entry == nullptr)
    return SGN_FORMAT_XADES;
  // Signing and sealing have separate switches for the graphic, and just the one of the current
  // operation counts.
  if (entry->format == SGN_FORMAT_PADES && (seal ? addGraphSeal : addGraphSign))
    return SGN_FORMAT_PADES_VISIBLE;
  return entry->format;
}

void MrvGuiCtx::getExtensionType(const QString& path, QString& key)
{
  key.clear();
  const auto* mapping = mappingOf(settings, opType == MRV_OP_SEAL);
  const QString own = keyOf(path);
  const bool mapped = mapping != nullptr && mapping->contains(SignatureFileExtProfile(own, SGN_FORMAT_NONE, SGN_TYPE_NONE));
  // "*.*" is also the answer when there are no settings or the mapping lacks that entry, so the
  // key does not prove that an entry exists.
  key = mapped ? own : QStringLiteral("*.*");
}

// Analyses a signed file into `task` and puts the names of the documents it signs from outside
// into `references`. The names are not looked up here; buildTstList and buildVerifyList do that,
// and they rely on `detached` being set by this method first. The reference list belongs to this
// method and is deleted on each way out.
int MrvGuiCtx::getMessageInfo(const QString& path, QSharedPointer<MVTaskParam> task, std::list<QString>& references)
{
  const QByteArray bytes = utf8Codec != nullptr ? utf8Codec->fromUnicode(path) : path.toUtf8();
  ReferenceList* list = nullptr;
  int rc = mrvGetMessageProtType(ctx, bytes.constData(), &task->protectionType, &list);
  // The list is tested even after a failure, since the call may have created it before it failed.
  if (rc != 0) {
    if (list != nullptr)
      mrvDeleteObject(list);
    return rc;
  }
  // The detection lists no reference for an XML document without
  // signatures: that is a document to sign, not a signed message, and the
  // task is left as it was.
  long listed = -1;
  // A failing count does not make the file an unsigned one: the condition is then false, and the
  // second count below returns the error code.
  if (task->protectionType == SIG_XML &&
      (list == nullptr || (mrvGetReferenceCount(list, &listed) == 0 && listed == 0))) {
    if (list != nullptr)
      mrvDeleteObject(list);
    return kNotMessage;
  }
  task->signatureType = SGN_TYPE_ENVELOPING;
  // A PDF has no documents to look for, so `references` and `detached` keep the values they came
  // with.
  if (task->protectionType == SIG_PDF) {
    if (list != nullptr)
      mrvDeleteObject(list);
    return 0;
  }
  const QFileInfo info(path);
  const QString dir = info.absolutePath();
  // Needs no null test: it is used after a call on the list, or inside the loop, which runs only
  // when the list gave a count above 0.
  const auto fail = [&](int code) {
    mrvDeleteObject(list);
    return code;
  };
  long count = 0;
  if (list != nullptr && (rc = mrvGetReferenceCount(list, &count)) != 0)
    return fail(rc);
  for (long i = 0; i < count; ++i) {
    Reference* reference = nullptr;
    long type = 0;
    long uriType = 0;
    if ((rc = mrvGetReference(list, i, &reference)) != 0 || (rc = mrvGetReferenceType(reference, &type)) != 0 ||
        (rc = mrvGetReferenceUriType(reference, &uriType)) != 0)
      return fail(rc);
    if (task->protectionType == SIG_XML) {
      // One XML signature can have references of both kinds, to a file outside and to its own
      // document, so both are recorded and weighed together after the loop.
      const QString uri = decodedUri(reference, rc);
      if (rc != 0)
        return fail(rc);
      if (type == 0 && uriType == 2)
        references.push_back(uri);
      else if (type == 0 && uriType == 0)
        task->sameDocumentReference = true;
    } else if (task->protectionType == SIG_ASIC) {
      const QString name = decodedUri(reference, rc);
      if (rc != 0)
        return fail(rc);
      // A name that would lead out of the container's folder, or that is the
      // container itself, never names a file here.
      QString resolved;
      // A refused name is skipped without an error. The name is stored as the container gives it,
      // not resolved, because buildVerifyList places it relative to the container or to the output
      // folder.
      if (resolveReferenceName(dir, name, resolved) && !samePath(resolved, path))
        task->containerDocuments.append(name);
    } else if (type == 0 && uriType == 2) {
      // Such a signature does not name its document, so the name is derived from the signature
      // file: "contract.txt.sig" gives "contract.txt". Without a dot the name is taken whole.
      const QString name = info.fileName();
      const int dot = name.lastIndexOf('.');
      references.push_back(dot < 0 ? name : name.left(dot));
    }
  }
  // For XML, own-document references alone give enveloped with detached 0, outside references
  // alone give detached with 1, and both together give enveloped with 1. With neither, the
  // enveloping type set above stays.
  const bool enveloped = task->protectionType == SIG_XML && task->sameDocumentReference;
  if (references.empty()) {
    task->detached = 0;
    if (enveloped)
      task->signatureType = SGN_TYPE_ENVELOPED;
  } else {
    task->detached = 1;
    task->signatureType = enveloped ? SGN_TYPE_ENVELOPED : SGN_TYPE_DETACHED;
  }
  if (list != nullptr)
    mrvDeleteObject(list);
  return 0;
}

// `found` is set in each case, also when the result is false, so that the list of missing
// documents has a name to show. A name that resolveReferenceName refuses is returned as it stands
// and is not looked for on the disk.
bool MrvGuiCtx::findDetachedDataFileName(const QString& dir, const QString& name, std::list<QString>& queue,
                                         std::list<QString>& leftovers, QString& found)
{
  QString resolved;
  if (!resolveReferenceName(dir, name, resolved)) {
    found = name;
    return false;
  }
  found = QDir::toNativeSeparators(resolved);
  // Makes the order of selection irrelevant: a document selected after its signature is still in
  // the queue, one selected before it already lies in the leftovers. Taking it out keeps it from
  // being handled or refused on its own.
  if (takeFrom(queue, found) || takeFrom(leftovers, found))
    return true;
  return QFileInfo(found).isFile();
}

// Besides building the text it sets the task's signatureFormat and resets lowestStatus. A failure
// at one signature discards the whole text, so a partial list is not returned.
QString getFileSignFormats(QSharedPointer<MVTaskParam> task)
{
  MsgInfo* info = task->msgInfo;
  long count = 0;
  if (info == nullptr || mrvGetMessageSignatureCount(info, &count) > 10)
    return QString();
  SignatureFileFormat fileFormat = SIG_UNKNOWN;
  mrvGetSignatureFileFormat(info, &fileFormat);
  task->signatureFormat = sgnFormatFromProtectionType(fileFormat);
  QString text;
  // The format has already been stored on the task at this point, so a file without signatures
  // still gets one, with an empty text.
  if (count <= 0)
    return text;
  long status = 0;
  // Just the success of the call matters here; the status it delivers is not used.
  if (mrvMsgStatus(info, &status) > 10)
    return QString();
  task->lowestStatus = 5;
  text = QObject::tr("Liczba podpisów: ") + QString::number(count) + '\n';
  for (long i = 0; i < count; ++i) {
    text += QObject::tr("Podpis numer: ") + QString::number(i + 1) + '\n';
    SigInfo* signature = nullptr;
    long sigStatus = 0;
    long qualification = 0;
    long reason = 0;
    if (mrvGetMessageSignature(info, i, &signature) > 10 ||
        mrvSignatureStatus(signature, &sigStatus, &qualification, &reason) > 10)
      return QString();
    const bool seal = (qualification & 4) != 0;
    QString kind;
    // The two low bits give the kind and the bit of value 4 tells a seal from a signature: 7 is a
    // qualified seal, 3 a qualified signature, 1 an advanced signature with a qualified
    // certificate, and 0 or 2 a non-qualified one.
    switch (qualification & 3) {
      case 3:
        kind = seal ? QObject::tr("Rodzaj pieczęci: kwalifikowana") : QObject::tr("Rodzaj podpisu: kwalifikowany");
        break;
      case 1:
        kind = seal ? QObject::tr("Rodzaj pieczęci: zaawansowana, weryfikowana kwalifikowanym certyfikatem")
                    : QObject::tr("Rodzaj podpisu: zaawansowany, weryfikowany kwalifikowanym certyfikatem");
        break;
      default:
        kind = seal ? QObject::tr("Rodzaj pieczęci: niekwalifikowana") : QObject::tr("Rodzaj podpisu: niekwalifikowany");
    }
    // Initialised because the return code of the next call is not tested: if it fails, the text is
    // still made from a defined value.
    SignatureForm form{};
    mrvGetSignatureForm(signature, &form);
    text += QObject::tr("Typ podpisu: ") +
            MVGuiUtils::getFullSignType(fileFormat, static_cast<int>(form), task->signatureFormat) + '\n' + kind +
            '\n';
  }
  return text;
}

// ---- builders of one task

namespace {

// Steps shared by signing and sealing once the format is chosen: the PDF
// check and the names. The working file is made when the task begins: a
// file of the user's that has a working file's name is never touched.
int finishSigningTask(ConfManager* settings, MVTaskParam& task, const QByteArray& input)
{
  // Both conditions are needed: a PDF that is to get a CAdES or XAdES signature is signed as plain
  // data, so its contents do not matter.
  if (task.input.endsWith(QLatin1String(".pdf"), Qt::CaseInsensitive) &&
      (task.signatureFormat == SGN_FORMAT_PADES || task.signatureFormat == SGN_FORMAT_PADES_VISIBLE)) {
    // Only the header here, on the GUI thread. A visible signature's
    // document is read for its placement on a worker (readForPlacement); an
    // invisible one's by the signing itself, on the task's thread. Each
    // refusal names its own cause (encrypted, damaged where, not supported).
    const int rc = checkPdf(input);
    // Leaves before the names are set, so a refused task carries no new output name.
    if (rc != 0)
      return rc;
  }
  task.output = placeOutput(settings, task.input);
  // The working name follows the input even when the output goes to another folder.
  task.workingBase = task.input;
  task.temporary.clear();
  task.viaTemporary = 1;
  // The extension is added to the whole name, so "a.txt" becomes "a.txt.sig" or "a.txt.xades".
  // PAdES and enveloped XAdES add nothing, as the signature goes into the document; without an
  // output folder the output is then the input file itself.
  switch (task.signatureFormat) {
    case SGN_FORMAT_CADES_CMS:
      task.output += task.cmsExtension == 0 ? QStringLiteral(".sig") : QStringLiteral(".p7m");
      break;
    case SGN_FORMAT_CADES_SMIME:
      task.output += QStringLiteral(".p7s");
      break;
    case SGN_FORMAT_ASIC:
      task.output += QStringLiteral(".asics");
      break;
    case SGN_FORMAT_XADES:
      if (task.signatureType != SGN_TYPE_ENVELOPED)
        task.output += QStringLiteral(".xades");
      break;
    default:
      break;
  }
  // Has to follow the extension, since it asks about the final name. It tells the state at the
  // time the list is built.
  task.outputExists = QFileInfo::exists(task.output) ? 1 : 0;
  return 0;
}

}  // namespace

// Prepares one file for signing, or hands it to buildAddSignatureTask when it is already signed.
// The format comes from the XML mode first, then from the mapping, and otherwise stays as the task
// brought it.
int MrvGuiCtx::buildSignatureTask(QSharedPointer<MVTaskParam> task)
{
  task->opType = MRV_OP_SIGN;
  task->input = QDir::toNativeSeparators(task->input);
  const QByteArray input = utf8Codec != nullptr ? utf8Codec->fromUnicode(task->input) : task->input.toUtf8();
  if (!QFileInfo(task->input).isFile())
    return kReadInput;
  // The entry is required even when the XML mode or the task itself decides the format, so a file
  // without a mapping is refused in those cases too.
  const SignatureFileExtProfile* entry = lookUp(settings, false, task->input);
  if (entry == nullptr)
    return kNoMapping;
  if (xmlSignatureMode) {
    task->signatureFormat = SGN_FORMAT_XADES;
    task->signatureType = SGN_TYPE_ENVELOPED;
  } else if (task->useExtensionMapping) {
    task->signatureType = entry->packaging;
    task->signatureFormat = entry->format == SGN_FORMAT_PADES && addGraphSign ? SGN_FORMAT_PADES_VISIBLE : entry->format;
  }
  if (task->input.endsWith(QLatin1String(".xml"), Qt::CaseInsensitive) ||
      task->input.endsWith(QLatin1String(".xades"), Qt::CaseInsensitive) || task->signatureFormat == SGN_FORMAT_ASIC) {
    // An already signed file gets a further signature instead. The analysis
    // is made on a scratch record, so that a plain file keeps its task as it
    // was.
    QSharedPointer<MVTaskParam> probe(new MVTaskParam(MRV_OP_SIGN));
    std::list<QString> references;
    // A failure of any kind, not just "no message", lets the file go on as a plain one. On success
    // the probe and its references are dropped, and buildAddSignatureTask repeats the analysis on
    // the real task.
    if (getMessageInfo(task->input, probe, references) == 0)
      return buildAddSignatureTask(task);
  }
  return finishSigningTask(settings, *task, input);
}

// Unlike buildSignatureTask, this analyses the file straight into the task, so an already sealed
// or signed file passes on its own format and packaging, and the mapping fills what is left open.
int MrvGuiCtx::buildSealTask(QSharedPointer<MVTaskParam> task)
{
  task->opType = MRV_OP_SEAL;
  task->input = QDir::toNativeSeparators(task->input);
  const QByteArray input = utf8Codec != nullptr ? utf8Codec->fromUnicode(task->input) : task->input.toUtf8();
  if (!QFileInfo(task->input).isFile())
    return kReadInput;
  const SignatureFileExtProfile* entry = lookUp(settings, true, task->input);
  if (entry == nullptr)
    return kNoMapping;
  if (task->useExtensionMapping) {
    std::list<QString> references;
    if (getMessageInfo(task->input, task, references) == 0) {
      task->signatureFormat = sgnFormatFromProtectionType(task->protectionType);
      // The detected format of a PDF is plain PAdES, so without this step the visible seal asked
      // for by the mapping would be lost.
      if (task->protectionType == SIG_PDF && entry->format == SGN_FORMAT_PADES_VISIBLE)
        task->signatureFormat = SGN_FORMAT_PADES_VISIBLE;
    }
  }
  // Replaces just a type that is none of the three known ones; a type found by the analysis or
  // chosen by the caller stands, even if the mapping says otherwise.
  if (task->signatureType != SGN_TYPE_ENVELOPING && task->signatureType != SGN_TYPE_DETACHED &&
      task->signatureType != SGN_TYPE_ENVELOPED)
    task->signatureType = entry->packaging;
  if (task->signatureFormat == SGN_FORMAT_NONE)
    task->signatureFormat = entry->format;
  return finishSigningTask(settings, *task, input);
}

int MrvGuiCtx::buildProtectionTask(QSharedPointer<MVTaskParam> task)
{
  task->opType = MRV_OP_PROTECT;
  task->signatureForm = settings != nullptr ? settings->Timestamp : 5;
  task->input = QDir::toNativeSeparators(task->input);
  if (!QFileInfo(task->input).isFile())
    return kReadInput;
  task->signatureFormat = SGN_FORMAT_CADES_CMS;
  task->signatureType = SGN_TYPE_ENVELOPING;
  task->output = placeOutput(settings, task->input);
  // Taken before the extension is added: for "a.txt" the working name is based on "a.txt" while
  // the output becomes "a.txt.pem". Here it follows the output folder, not the input's.
  task->workingBase = task->output;
  task->temporary.clear();
  task->viaTemporary = 1;
  // The textual (RFC 1421) message.
  task->output += QStringLiteral(".pem");
  task->outputExists = QFileInfo::exists(task->output) ? 1 : 0;
  return 0;
}

// Returns 0 even when documents were missing, because the user has been asked for them by then;
// their state stays in the task's detachedFileStatus. The dialog blocks, so this has to run on the
// GUI thread.
int MrvGuiCtx::buildAddSignatureTask(QSharedPointer<MVTaskParam> task)
{
  task->opType = MRV_OP_ADD_SIGNATURE;
  task->signatureFormat = getSignatureFormatFromFilepath(task->input);
  std::list<QString> references;
  const int rc = getMessageInfo(task->input, task, references);
  if (rc != 0)
    return rc;
  // With a single file there is no selection to search, so detached documents are in effect looked
  // for on the disk. The lists are here because buildTstList needs them.
  std::list<QString> queue{task->input};
  std::list<QString> leftovers;
  if (buildTstList(task->input, queue, references, task, leftovers) == kDocumentMissing) {
    // The list shares the task with the caller, so what the dialog enters is seen in the caller's
    // task as well.
    std::list<QSharedPointer<MVTaskParam>> one{task};
    UserSelectDetachedFilesDialog dialog(nullptr);
    dialog.fillView(one);
    dialog.exec();
  }
  return 0;
}

namespace {

// Looks up every detached document of `task` in the input's folder.
template <typename Find>
int findDocuments(MVTaskParam& task, const QString& path, std::list<QString>& references, Find find)
{
  const QString dir = QFileInfo(path).absolutePath();
  bool missing = false;
  for (const QString& name : references) {
    QString found;
    const bool ok = find(dir, name, found);
    // The two lists grow together, and entry i of one belongs to entry i of the other. The loop
    // does not stop at the first missing document, so that the dialog can show all of them at
    // once.
    task.detachedFiles.append(found);
    task.detachedFileStatus.append(ok ? 0 : kDocumentMissing);
    missing = missing || !ok;
  }
  return missing ? kDocumentMissing : 0;
}

}  // namespace

// For operations that write the signed file anew: the output is the file itself, or its name in
// the output folder. `detached` must have been set by getMessageInfo before.
int MrvGuiCtx::buildTstList(const QString& path, std::list<QString>& queue, std::list<QString>& references,
                            QSharedPointer<MVTaskParam> task, std::list<QString>& leftovers)
{
  task->input = path;
  const QFileInfo info(path);
  task->output = path;
  // Built from the absolute folder, so the working name lies beside the input even if the path was
  // given relative.
  task->workingBase = QDir::toNativeSeparators(info.absolutePath()) + QDir::separator() + info.fileName();
  task->temporary.clear();
  task->replaceTarget = 1;
  task->viaTemporary = 1;
  if (!outputFolderOf(settings).isEmpty())
    task->output = placeOutput(settings, path);
  task->outputExists = QFileInfo::exists(task->output) ? 1 : 0;
  if (!task->detached)
    return 0;
  // The output names are complete before this search, as a task with missing documents is kept.
  // The search shrinks the caller's queue and leftovers.
  return findDocuments(*task, path, references, [&](const QString& dir, const QString& name, QString& found) {
    return findDetachedDataFileName(dir, name, queue, leftovers, found);
  });
}

// Chooses where the verified content goes. A detached signature has nothing to extract, so the
// path itself is recorded; a container gives the name of its first document; otherwise the
// signature's extension is removed.
int MrvGuiCtx::buildVerifyList(const QString& path, std::list<QString>& queue, std::list<QString>& references,
                               QSharedPointer<MVTaskParam> task, std::list<QString>& leftovers)
{
  task->input = path;
  if (task->detached) {
    task->output = path;
    return findDocuments(*task, path, references, [&](const QString& dir, const QString& name, QString& found) {
      return findDetachedDataFileName(dir, name, queue, leftovers, found);
    });
  }
  const QFileInfo info(path);
  const QString folder = outputFolderOf(settings);
  task->output.clear();
  if (task->protectionType == SIG_ASIC && !task->containerDocuments.isEmpty()) {
    const QString name = task->containerDocuments.first();
    // Without an output folder a path inside the container is kept, so "docs/a.txt" lands in
    // "docs" beside it. With one, just "a.txt" is placed there.
    const QString output =
        folder.isEmpty() ? QFileInfo(info.absoluteDir(), name).filePath()
                         : QFileInfo(QDir(folder), QFileInfo(name).fileName()).filePath();
    // The document must never be written over its own container.
    if (!samePath(output, path))
      task->output = QDir::toNativeSeparators(output);
  }
  // Also reached by a container without a usable document name, or whose document would have
  // landed on the container.
  if (task->output.isEmpty()) {
    // The signature's extension comes off the file name (a "." in a folder's
    // name does not count).
    const QString name = info.fileName();
    const int dot = name.lastIndexOf('.');
    // Refuses a name without a dot and one whose only dot is in front, such as ".sig", because no
    // file name would remain.
    if (dot <= 0)
      return kNoOutputName;
    // Counts from the end of the path: "/in/a.pdf.sig" has 13 characters, its name 9 with the last
    // dot at 5, so 4 are cut and "/in/a.pdf" remains.
    const QString stripped = path.left(path.size() - (name.size() - dot));
    task->output = folder.isEmpty() ? QDir::toNativeSeparators(stripped) : placeOutput(settings, stripped);
  }
  task->outputExists = QFileInfo::exists(task->output) ? 1 : 0;
  return 0;
}

// Unlike buildTstList it does not consult the output folder, and it searches for no documents. The
// task must already have its input.
int MrvGuiCtx::buildCtrList(QSharedPointer<MVTaskParam> task)
{
  // The counter-signed file replaces the signature file through a working
  // file made for the task when it begins.
  task->output = task->input;
  task->workingBase = task->input;
  task->temporary.clear();
  task->replaceTarget = 1;
  task->viaTemporary = 1;
  task->outputExists = QFileInfo::exists(task->output) ? 1 : 0;
  return 0;
}

// ---- task lists

bool MrvGuiCtx::buildSignatureTaskList(const QList<QSharedPointer<MVTaskParam>>& in,
                                       std::list<QSharedPointer<MVTaskParam>>& tasks,
                                       std::list<MVBadFileParam>& badFiles, bool seal)
{
  // Works in two passes, because which files are detached documents is known only after all tasks
  // are built. The result is true even if each file was refused; the refusals are in badFiles.
  tasks.clear();
  badFiles.clear();
  std::list<QSharedPointer<MVTaskParam>> built;
  QStringList documents;
  for (const QSharedPointer<MVTaskParam>& task : in) {
    // The builders change the caller's own task objects, those of refused files included.
    const int rc = seal ? buildSealTask(task) : buildSignatureTask(task);
    if (rc != 0) {
      // A file that cannot be read is said as such, whatever the code's
      // own text would say.
      QString cause;
      // These two codes say little about the file, so it is opened again to find the cause. It is
      // parsed as a PDF only if it was to be signed as one.
      if (rc == kReadInput || rc == kNotMessage)
        cause = unreadableFileCause(task->input, task->input.endsWith(QLatin1String(".pdf"), Qt::CaseInsensitive) &&
                                                     (task->signatureFormat == SGN_FORMAT_PADES ||
                                                      task->signatureFormat == SGN_FORMAT_PADES_VISIBLE));
      badFiles.push_back({task->input, rc, cause});
      continue;
    }
    built.push_back(task);
    documents += task->detachedFiles;
  }
  for (const QSharedPointer<MVTaskParam>& task : built) {
    // Compared as plain strings, which works because the builders put the inputs, and
    // findDetachedDataFileName the resolved documents, into native separators.
    if (documents.contains(task->input))
      badFiles.push_back({task->input, kIsDetachedDocument});
    else
      tasks.push_back(task);
  }
  return true;
}

// The files do not depend on each other here, so one pass is enough and the order of the selection
// is kept.
bool MrvGuiCtx::buildProtectionTaskList(const QList<QSharedPointer<MVTaskParam>>& in,
                                        std::list<QSharedPointer<MVTaskParam>>& tasks,
                                        std::list<MVBadFileParam>& badFiles)
{
  tasks.clear();
  badFiles.clear();
  for (const QSharedPointer<MVTaskParam>& task : in) {
    const int rc = buildProtectionTask(task);
    if (rc != 0)
      badFiles.push_back({task->input, rc});
    else
      tasks.push_back(task);
  }
  return true;
}

// Handles the operations on files that are already signed; for others it returns false with both
// lists emptied. Each file ends as a task, as a refusal, or as the document of a signature and
// then without an entry of its own.
bool MrvGuiCtx::buildTaskList(MrvOpType op, const QStringList& paths, std::list<QSharedPointer<MVTaskParam>>& tasks,
                              std::list<MVBadFileParam>& badFiles)
{
  tasks.clear();
  badFiles.clear();
  switch (op) {
    case MRV_OP_VERIFY:
    case MRV_OP_DECRYPT_VERIFY:
    case MRV_OP_ADD_SIGNATURE:
    case MRV_OP_TIMESTAMP:
    case MRV_OP_COUNTERSIGN:
    case MRV_OP_ADD_LONG:
    case MRV_OP_ADD_ARCHIVE:
      break;
    default:
      return false;
  }
  // A list and not a loop over `paths`, because the builders take documents out of it while it is
  // being worked through.
  std::list<QString> queue(paths.begin(), paths.end());
  std::list<QString> leftovers;
  std::list<QSharedPointer<MVTaskParam>> pending;
  // What is wrong with a refused file itself (missing, a folder, unreadable,
  // empty, a damaged PDF); empty when the code's own text says it.
  const bool verifying = op == MRV_OP_VERIFY || op == MRV_OP_DECRYPT_VERIFY;
  // Just the verifying operations read a refused file a second time for its cause; the others
  // leave the explanation to the code's text.
  const auto causeOf = [verifying](const QString& path) {
    if (!verifying)
      return QString();
    return unreadableFileCause(path, path.endsWith(QLatin1String(".pdf"), Qt::CaseInsensitive));
  };
  while (!queue.empty()) {
    // A copy, since the next line destroys the front entry. The file leaves the queue before its
    // references are searched there.
    const QString path = queue.front();
    queue.pop_front();
    if (!QFileInfo(path).isFile()) {
      badFiles.push_back({path, kReadInput, causeOf(path)});
      continue;
    }
    QSharedPointer<MVTaskParam> task(new MVTaskParam(op));
    std::list<QString> references;
    int rc = getMessageInfo(path, task, references);
    // Not refused yet: with "a.txt" ahead of "a.txt.sig", the first waits here until the second
    // claims it, and then it is not reported at all.
    if (rc == kNotMessage) {
      leftovers.push_back(path);
      continue;
    }
    if (rc != 0) {
      badFiles.push_back({path, rc, causeOf(path)});
      continue;
    }
    switch (op) {
      case MRV_OP_ADD_SIGNATURE:
        task->signatureFormat = getSignatureFormatFromFilepath(path);
        rc = buildTstList(path, queue, references, task, leftovers);
        break;
      case MRV_OP_COUNTERSIGN:
        if (task->protectionType == SIG_PDF) {
          badFiles.push_back({path, kPdfNotAllowed});
          // Goes on with the next file of the while loop, past the handling of rc after the
          // switch.
          continue;
        }
        rc = buildVerifyList(path, queue, references, task, leftovers);
        break;
      case MRV_OP_VERIFY:
      case MRV_OP_DECRYPT_VERIFY:
        rc = buildVerifyList(path, queue, references, task, leftovers);
        break;
      default:
        rc = buildTstList(path, queue, references, task, leftovers);
    }
    if (rc == 0) {
      task->input = path;
      tasks.push_back(task);
    } else if (rc == kDocumentMissing) {
      // Kept apart so that one dialog asks for the missing documents of all tasks together.
      pending.push_back(task);
    } else {
      badFiles.push_back({path, rc});
    }
  }
  if (!pending.empty()) {
    UserSelectDetachedFilesDialog dialog(nullptr);
    dialog.fillView(pending);
    dialog.exec();
    // The tasks are added however the dialog was closed. They come after the complete ones, so the
    // order can differ from the selection.
    tasks.insert(tasks.end(), pending.begin(), pending.end());
  }
  // Has to wait until the queue is empty: before that, a later signature could still have claimed
  // one of these files.
  for (const QString& path : leftovers)
    badFiles.push_back({path, kNotMessage, causeOf(path)});
  return true;
}
