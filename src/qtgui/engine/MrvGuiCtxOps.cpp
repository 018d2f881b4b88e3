// The further operations on a task: protect, time-stamp, the LONG and
// archive forms, extraction, and the report lines of a verification.
#include "engine/MrvGuiCtx.h"

#include <QFile>
#include <QFileInfo>
#include <QTextCodec>

#include <memory>

#include "File.h"
#include "OutputFile.h"
#include "mainwindow/ConfManager.h"
#include "mainwindow/MVGuiUtils.h"
#include "src/api/core/mrvlog_int.h"
#include "src/api/core/mrventry_int.h"
#include "src/api/core/mrvobject_int.h"
#include "src/api/core/optapi_int.h"
#include "src/api/messages/detachedapi_int.h"
#include "src/api/messages/longformapi.h"
#include "src/api/messages/tsapi.h"
#include "src/api/protect/protectapi_int.h"
#include "src/api/xml/mvxmlapi_int.h"
#include "src/pdf/pdfsigner.h"

namespace {

// Message flags of the protect call.
constexpr int kMsgEncrypt = 0x1;
// The flags are single bits joined with OR: signing, encryption and a time-stamp together make
// 0x43.
constexpr int kMsgSign = 0x2;
constexpr int kMsgAddTimeStamp = 0x40;

// Context options.
constexpr long kOptPlainCms = 7;
constexpr long kOptBase64Output = 8;
constexpr long kOptCheckX509Data = 29;
constexpr long kOptOpenWithoutResult = 31;

// Interface codes.
constexpr int kInvalidParameter = 20;
constexpr int kCannotOpen = 56;
constexpr int kCannotCreate = 57;
constexpr int kWriteError = 62;
constexpr int kInternalError = 141;
// Negative, unlike the other codes here, so a test for codes above 10 doesn't catch it.
constexpr int kNoWorkingFile = -18;  // no working file can be made

// The signature level from which a signature time-stamp is asked for.
constexpr long kTimestampLevel = 5;

// Hash identifier 4 of the interface: SHA-256.
constexpr long kSha256 = 4;

// Lets a unique_ptr free the XML context, so that each early return in xmlForm releases it.
struct XmlCtxRelease {
  void operator()(MVxmlCtx* c) const { (void)mvXmlFreeCtx(c); }
};

// The LONG or archive form of a PDF: the input is only read, the result is
// written beside `out` and put in place only when the operation succeeded.
int pdfForm(MRVctx* ctx, const QByteArray& signature, const QByteArray& out, bool archive)
{
  // The two file classes report success differently: File::open returns 0, OutputFile::fopen
  // returns 1.
  File in;
  if (in.open(signature.constData(), "rb") != 0)
    return kCannotOpen;
  OutputFile output(false);
  if (output.fopen(out.constData(), "wb+") != 1)
    return kCannotCreate;
  PdfSigner signer(ctx);
  const int rc = archive ? signer.addArchive(&in, &output) : signer.addLong(&in, &output);
  if (rc > 10)
    return rc;
  // Reached only when the signer returned a code up to 10. Any return before this line leaves the
  // result uncommitted.
  if (output.commit() != 0)
    return kWriteError;
  // Not simply 0: a warning from the signer is passed on after the file is in place.
  return rc;
}

// The LONG or archive form of an enveloped XML signature, with the detached
// documents it references.
int xmlForm(MRVctx* ctx, const QStringList& documents, const QByteArray& signature, const QByteArray& out,
            QTextCodec* codec, bool archive)
{
  // The XML context is created fresh and doesn't know the settings of ctx, so this option is read
  // from the one and carried over to the other.
  long checkX509Data = 0;
  int rc = mrvGetOption(ctx, kOptCheckX509Data, &checkX509Data);
  if (rc != 0)
    return rc;
  MVxmlCtx* raw = nullptr;
  if ((rc = mvXmlCreateCtx(&raw)) != 0)
    return rc;
  std::unique_ptr<MVxmlCtx, XmlCtxRelease> xml(raw);
  // Copied to a fixed 64-bit type because the option is passed by address and size, and a long has
  // only 4 bytes on Windows.
  const std::int64_t flag = checkX509Data;
  if ((rc = mvXmlSetOption(xml.get(), 5, &flag, sizeof flag)) != 0)
    return rc;
  MVxmlDoc* document = nullptr;
  if ((rc = mvXmlLoadDocFile(xml.get(), signature.constData(), XML_DOC_XML, &document)) > 10)
    return rc;
  MVxmlRef* reference = nullptr;
  if ((rc = mvXmlAddEnvelopedRef(document, "", &reference)) > 10)
    return rc;
  for (const QString& path : documents) {
    // The same bytes serve as the path to load and as the name of the reference, so both stay in
    // step. Without a codec the path is converted to UTF-8.
    const QByteArray bytes = codec != nullptr ? codec->fromUnicode(path) : path.toUtf8();
    MVxmlDoc* detached = nullptr;
    if ((rc = mvXmlLoadDocFile(xml.get(), bytes.constData(), XML_DOC_BINARY, &detached)) > 10)
      return rc;
    MVxmlRef* detachedRef = nullptr;
    if ((rc = mvXmlAddDetachedRef(detached, bytes.constData(), &detachedRef)) > 10)
      return rc;
  }
  // The document and all detached references have to be in the context before this call, which
  // works on what has been loaded.
  rc = archive ? mvXmlAddArchiveForm(ctx, xml.get(), nullptr, document, nullptr)
               : mvXmlAddLongForm(ctx, xml.get(), document, nullptr);
  if (rc > 10)
    return rc;
  // A warning still leaves an extended signature: it is saved, else the
  // task would report success over a file never written.
  const int saved = mvXmlSaveFile(xml.get(), out.constData());
  // A failed save outranks the result of the operation: rc 5 with saved 62 returns 62, while rc 5
  // with saved 0 returns the warning 5.
  return saved > 10 ? saved : rc;
}

}  // namespace

// Signs task->input into task->temporary, and also encrypts when recipients are given. The output
// isn't moved to its final place here.
int MrvGuiCtx::createPkcs7SignatureAndEncrypt(QSharedPointer<MVTaskParam> task, const char* recipients, long,
                                              MVResultEvent*)
{
  if (task.isNull())
    return kInvalidParameter;
  if (!hasWorkingFile(*task))
    return kNoWorkingFile;
  int flags = kMsgSign;
  if (recipients != nullptr)
    flags |= kMsgEncrypt;
  // Without settings no time-stamp is asked for. A level of 4 doesn't set the flag, 5 and above
  // do.
  if (settings != nullptr && settings->Timestamp >= kTimestampLevel)
    flags |= kMsgAddTimeStamp;
  int rc = 0;
  switch (task->signatureFormat) {
  case SGN_FORMAT_CADES_CMS:
    // Both formats set this option explicitly, since the context is shared between operations and
    // could still hold the value from an earlier task.
    if ((rc = mrvSetOption(ctx, kOptPlainCms, 1)) > 10)
      return rc;
    break;
  case SGN_FORMAT_CADES_SMIME:
    if ((rc = mrvSetOption(ctx, kOptPlainCms, 0)) > 10)
      return rc;
    if ((rc = mrvSetOption(ctx, kOptBase64Output, 0)) > 10)
      return rc;
    break;
  default:
    // Any other format is refused before a file is touched.
    return kInternalError;
  }
  // The encoded paths are kept in named variables because the call takes bare pointers into them;
  // they have to outlive it.
  const QByteArray input = utf8Codec->fromUnicode(task->input);
  const QByteArray output = utf8Codec->fromUnicode(task->temporary);
  rc = mrvProtectMessageFile(ctx, recipients, input.constData(), output.constData(), flags);
  // Clears the report text whether the call succeeded or not, so that text from an earlier
  // operation isn't taken for this one.
  setReportText(QString());
  return rc;
}

int MrvGuiCtx::timestamp(QSharedPointer<MVTaskParam> task)
{
  if (task.isNull())
    return kInvalidParameter;
  if (!hasWorkingFile(*task))
    return kNoWorkingFile;
  const QByteArray input = utf8Codec->fromUnicode(task->input);
  const QByteArray output = utf8Codec->fromUnicode(task->temporary);
  // Whether the signature is detached is read from the task, not found out from the file. Both
  // calls read the input and write the result to the temporary file.
  const int rc = task->detached != 0
                     ? mrvTimeStampDetachedSignatureFile(ctx, nullptr, input.constData(), output.constData())
                     : mrvTimeStampMessageFile(ctx, nullptr, input.constData(), output.constData());
  setReportText(QString());
  return rc;
}

int MrvGuiCtx::addLong(QSharedPointer<MVTaskParam> task, MVResultEvent*)
{
  if (task.isNull())
    return kInvalidParameter;
  if (!hasWorkingFile(*task))
    return kNoWorkingFile;
  // An enveloped type is kept; otherwise the type is worked out again from the file list: no
  // detached files give enveloping, one or more give detached. It is written back to the shared
  // task, so whoever uses the task afterwards sees the new type.
  if (task->signatureType != SGN_TYPE_ENVELOPED)
    task->signatureType = task->detachedFiles.isEmpty() ? SGN_TYPE_ENVELOPING : SGN_TYPE_DETACHED;
  return addLongInt(task->detachedFiles, task->input, task->temporary, task->protectionType, task->signatureType);
}

int MrvGuiCtx::addArchive(QSharedPointer<MVTaskParam> task, MVResultEvent*)
{
  if (task.isNull())
    return kInvalidParameter;
  if (!hasWorkingFile(*task))
    return kNoWorkingFile;
  // Unlike addLong, this takes the signature type as it stands in the task, so it has to be right
  // before the call.
  return addArchiveInt(task->detachedFiles, task->input, task->temporary, task->protectionType, task->signatureType);
}

int MrvGuiCtx::addLongInt(const QStringList& documents, const QString& signature, const QString& out,
                          SignatureFileFormat fileFormat, SgnTypeGui type)
{
  const QByteArray in = utf8Codec->fromUnicode(signature);
  const QByteArray target = utf8Codec->fromUnicode(out);
  // The order of the tests matters. A PDF is handled by its format whatever the type says, and XML
  // takes its own way only when enveloped; a detached or enveloping XML signature goes on to the
  // general calls below.
  if (fileFormat == SIG_PDF)
    return pdfForm(ctx, in, target, false);
  if (fileFormat == SIG_XML && type == SGN_TYPE_ENVELOPED)
    return xmlForm(ctx, documents, in, target, utf8Codec, false);
  if (type == SGN_TYPE_DETACHED) {
    // A detached signature without its document cannot be extended.
    if (documents.isEmpty())
      return kInvalidParameter;
    // Only the first document is used here, whereas xmlForm adds them all.
    const QByteArray data = utf8Codec->fromUnicode(documents.front());
    return mrvAddDetachedLongFormFile(ctx, data.constData(), in.constData(), target.constData());
  }
  return mrvAddLongFormFile(ctx, in.constData(), target.constData());
}

// Chooses in the same order as addLongInt, so a new format or type has to be added to both
// methods.
int MrvGuiCtx::addArchiveInt(const QStringList& documents, const QString& signature, const QString& out,
                             SignatureFileFormat fileFormat, SgnTypeGui type)
{
  const QByteArray in = utf8Codec->fromUnicode(signature);
  const QByteArray target = utf8Codec->fromUnicode(out);
  if (fileFormat == SIG_PDF)
    return pdfForm(ctx, in, target, true);
  if (fileFormat == SIG_XML && type == SGN_TYPE_ENVELOPED)
    return xmlForm(ctx, documents, in, target, utf8Codec, true);
  if (type == SGN_TYPE_DETACHED) {
    if (documents.isEmpty())
      return kInvalidParameter;
    const QByteArray data = utf8Codec->fromUnicode(documents.front());
    return mrvAddDetachedArchiveFormFile(ctx, data.constData(), in.constData(), target.constData(), nullptr);
  }
  // What is left is a signature that is neither PDF, enveloped XML nor detached; it is extended
  // from its own file alone.
  return mrvAddArchiveFormFile(ctx, in.constData(), target.constData(), nullptr);
}

int MrvGuiCtx::extractDocument(QSharedPointer<MVTaskParam> task)
{
  if (task.isNull())
    return kInvalidParameter;
  // An existing target is written beside itself, to a file made for the
  // task ("X.Ab12Cd.rpm"), never to a "X.rpm" found there.
  if (task->temporary == task->output && QFileInfo::exists(task->temporary)) {
    const QString own = makeOwnFile(*task, task->output, QStringLiteral(".rpm"));
    if (own.isEmpty())
      return kNoWorkingFile;
    // Has to come before the output path is encoded below, or the data would still be written over
    // the existing target. The caller finds the new name in the task.
    task->temporary = own;
  }
  const QByteArray input = utf8Codec->fromUnicode(task->input);
  const QByteArray output = utf8Codec->fromUnicode(task->temporary);
  // Switched on for this one call and off again right after it, before the result is looked at, so
  // that a failed extraction doesn't leave it on for the next operation on the context.
  int rc = mrvSetOption(ctx, kOptOpenWithoutResult, 1);
  if (rc > 10)
    return rc;
  MsgInfo* info = nullptr;
  rc = mrvUnprotectMessageFile(ctx, input.constData(), output.constData(), &info);
  (void)mrvSetOption(ctx, kOptOpenWithoutResult, 0);
  // Tested apart from rc, so a result object is released after a failure too.
  if (info != nullptr)
    (void)mrvDeleteObject(info);
  // A failed extraction may leave an incomplete file behind; it is removed so that it can't be
  // taken for the document.
  if (rc > 10)
    removeWorkingFiles(task);
  return rc;
}

void MrvGuiCtx::addFullSignTypeReport(QSharedPointer<MVTaskParam> task)
{
  const QString text = getFileSignFormats(task);
  if (text.isEmpty())
    return;
  // The text goes to two places: here to the report text of this object, below to the report of
  // the core.
  setReportText(text);
  const QByteArray bytes = text.toUtf8();
  // The size is in bytes, not characters: "ó" counts as 2 in UTF-8, so text.size() would cut off
  // Polish text.
  mrvAddTextToReport(ctx, bytes.constData(), bytes.size());
}

void MrvGuiCtx::addFileHashToReport(QSharedPointer<MVTaskParam> task)
{
  if (task.isNull())
    return;
  const QByteArray path = utf8Codec->fromUnicode(task->input);
  // If the file can't be hashed, getHashFromFile returns a message in place of the digest, and the
  // report line then shows that message after the label.
  const QString text = QStringLiteral("Skrot SHA256 z dokumentu: ") +
                       QString::fromUtf8(getHashFromFile(path.toStdString()).c_str());
  setReportText(text);
  const QByteArray bytes = text.toUtf8();
  mrvAddTextToReport(ctx, bytes.constData(), bytes.size());
}

// There is no separate error result: a caller can't tell failure by an empty string, only by the
// text. The path is expected in UTF-8, as the caller above reads the returned text as such.
std::string getHashFromFile(std::string path)
{
  unsigned char digest[32];
  // Goes in as the size of the buffer and comes back as the number of bytes written, so it has to
  // be set before the call.
  long length = sizeof digest;
  // Stricter than the test for codes above 10 used elsewhere: even a warning, or a digest that
  // isn't exactly 32 bytes long, counts as a failure, so no partial hash gets into the report.
  if (mrvHashFile(path.c_str(), kSha256, digest, &length) == 0 && length == static_cast<long>(sizeof digest)) {
    std::string hex;
    MVGuiUtils::bytesToHex(digest, static_cast<int>(length), hex);
    return hex;
  }
  return "Nie udało się policzyć skrótu SHA256 z dokumentu: " + path;
}
