// The operations that add signatures to a signed file: counter-signatures of
// every signature, and a further parallel signature.
#include "engine/MrvGuiCtx.h"

#include <QFile>
#include <QTextCodec>
#include <QTreeWidgetItem>
#include <QVariant>

#include <algorithm>
#include <cstdio>
#include <cstdint>
#include <memory>
#include <string>

#include "actions/MVResultEvent.h"
#include "libut/File.h"
#include "libut/OutputFile.h"
#include "libut/ZirizException.h"
#include "mainwindow/ConfManager.h"
#include "src/api/core/MrvApiException.h"
#include "src/api/core/optapi_int.h"
#include "src/api/messages/addsignapi.h"
#include "src/api/messages/countersignapi.h"
#include "src/api/messages/detachedapi_int.h"
#include "src/api/xml/mvxmlapi_int.h"
#include "src/mime/mimetypes.h"
#include "src/pdf/pdfsigner.h"

namespace {

// Interface codes.
constexpr int kInvalidParameter = 20;
constexpr int kCannotOpen = 56;
constexpr int kNoWorkingFile = -18;  // no working file can be made
constexpr int kCannotCreate = 57;
constexpr int kWriteError = 62;
constexpr int kInternalError = 141;
constexpr int kUnknownException = 161;

// The engine's codes: a form the counter-signature cannot take, and a
// working file that could not be renamed.
constexpr int kFormNotCounterSignable = -22;
constexpr int kRenameFailed = -6;

// Context option: the version of the signing-certificate attribute.
constexpr long kOptSigningCertificateVersion = 45;
// XML context option: the commitment type.
constexpr unsigned kXmlOptCommitmentType = 3;
// The enveloped transform that leaves out every signature of the document,
// so that the signatures already there stay valid.
constexpr int kTransformEnvelopedXPath = 11;
constexpr int kDataObjectMimeType = 2;

// The signature level from which a signature time-stamp is asked for, and
// the highest form a counter-signature may be added to at any level.
constexpr long kTimestampLevel = 5;
constexpr std::int64_t kHighestCounterSignableForm = 8;
// The forms of a signature: with a time-stamp above BES, and LONG.
constexpr std::int64_t kBesForm = 4;
constexpr std::int64_t kLongForm = 9;

// The type of a result tree item and the role under which it holds its task.
constexpr int kResultItemType = 1001;
constexpr int kTaskRole = Qt::UserRole + 1;

struct XmlCtxRelease {
  void operator()(MVxmlCtx* c) const { (void)mvXmlFreeCtx(c); }
};

// A PAdES signature next to the document's signatures: the input is only
// read, the output is put in place only when the signature was made.
int signPdf(MRVctx* ctx, const QByteArray& input, const QByteArray& output, int timeStamp)
{
  File in;
  if (in.open(input.constData(), "rb") != 0)
    return kCannotOpen;
  OutputFile out(false);
  if (out.fopen(output.constData(), "wb+") != 1)
    return kCannotCreate;
  int rc = 0;
  try {
    PdfSigner signer(ctx);
    rc = signer.sign(&in, &out, timeStamp);
  } catch (const MrvApiException& e) {
    return e.getCode();
  } catch (const ZirizException&) {
    return kInternalError;
  } catch (...) {
    return kUnknownException;
  }
  if (rc > 10)
    return rc;
  return out.commit() == 0 ? rc : kWriteError;
}

}  // namespace

int MrvGuiCtx::countersign(QSharedPointer<MVTaskParam> task, MVResultEvent* event)
{
  if (task.isNull())
    return kInvalidParameter;
  if (event != nullptr) {
    auto* item = new QTreeWidgetItem(kResultItemType);
    item->setText(0, task->input);
    item->setData(0, kTaskRole, QVariant::fromValue(task));
    event->treeItem = item;
  }
  const long level = settings != nullptr ? settings->Timestamp : 0;
  if (task->signatureForm > std::max<std::int64_t>(level, kHighestCounterSignableForm))
    return kFormNotCounterSignable;
  const int timeStamp = level >= kTimestampLevel ? 1 : 0;
  // The counter-signed file is written to the task's own working file,
  // which replaces the signature file at the end.
  if (!hasWorkingFile(*task))
    return kNoWorkingFile;
  const auto local = [this](const QString& path) {
    return utf8Codec != nullptr ? utf8Codec->fromUnicode(path) : path.toUtf8();
  };
  const QByteArray input = local(task->input);
  const QByteArray temporary = local(task->temporary);
  if (!task->detached)
    return mrvCounterSignAllSignaturesFile(ctx, task->msgInfo, input.constData(), temporary.constData(), timeStamp);
  return mrvCounterSignAllDetachedSignaturesFile(ctx, task->msgInfo, input.constData(), temporary.constData(),
                                                 timeStamp);
}

int MrvGuiCtx::addSignature(QSharedPointer<MVTaskParam> task, MVResultEvent* event)
{
  if (task.isNull())
    return kInvalidParameter;
  if (!hasWorkingFile(*task))
    return kNoWorkingFile;
  const int timeStamp = task->signatureForm > kBesForm ? 1 : 0;
  const auto local = [this](const QString& path) {
    return utf8Codec != nullptr ? utf8Codec->fromUnicode(path) : path.toUtf8();
  };
  const QByteArray input = local(task->input);
  const QByteArray temporary = local(task->temporary);
  const auto report = [&](int code, MrvOpType op) {
    setReportText(QString());
    if (event != nullptr)
      event->addResult(code, getMrvReportText(), op, false);
  };

  if (task->protectionType == SIG_PDF) {
    // Never extended here: a PDF gets its LONG form through its own operation.
    const int rc = signPdf(ctx, input, temporary, timeStamp);
    report(rc, MRV_OP_ADD_SIGNATURE);
    return rc;
  }

  int rc = 0;
  if (!task->detached && task->signatureFormat == SGN_FORMAT_XADES && task->sameDocumentReference) {
    MVxmlCtx* raw = nullptr;
    if ((rc = mvXmlCreateCtx(&raw)) != 0)
      return rc;
    std::unique_ptr<MVxmlCtx, XmlCtxRelease> xml(raw);
    const std::int32_t commitment = settings != nullptr ? static_cast<std::int32_t>(settings->GuiCommitmentType) : 0;
    if ((rc = mvXmlSetOption(xml.get(), kXmlOptCommitmentType, &commitment, sizeof commitment)) != 0)
      return rc;
    const bool v2 = settings != nullptr && settings->SigningCertificateV2;
    if ((rc = mrvSetOption(ctx, kOptSigningCertificateVersion, v2 ? 2 : 1)) > 10)
      return rc;
    if (task->xmlSignaturePlacement.isEmpty())
      task->xmlSignaturePlacement = QStringLiteral("xpointer(/*)");
    MVxmlDoc* document = nullptr;
    if ((rc = mvXmlLoadDocFile(xml.get(), input.constData(), XML_DOC_XML, &document)) > 10)
      return rc;
    MVxmlRef* reference = nullptr;
    if ((rc = mvXmlAddEnvelopedRef(document, "", &reference)) > 10)
      return rc;
    if ((rc = mvXmlAddTransform(reference, kTransformEnvelopedXPath, nullptr, 0)) > 10)
      return rc;
    void* format = nullptr;
    if ((rc = mvXmlGetDataObjectFormat(reference, &format)) > 10)
      return rc;
    std::string mime;
    getMimeTypeForFileExtension("xml", mime);
    if ((rc = mvXmlAddDataObjectFormatType(format, kDataObjectMimeType, mime.c_str())) > 10)
      return rc;
    const QByteArray placement = task->xmlSignaturePlacement.toLocal8Bit();
    if ((rc = mvXmlSign(ctx, xml.get(), document, placement.isEmpty() ? nullptr : placement.constData(),
                        timeStamp)) > 10)
      return rc;
    // A warning of the signing stands unless the save fails.
    const int saved = mvXmlSaveFile(xml.get(), temporary.constData());
    xml.reset();
    if (saved != 0)
      rc = saved;
  } else if (!task->detached) {
    rc = mrvAddMessageSignatureFile(ctx, input.constData(), temporary.constData(), timeStamp);
  } else {
    if (task->detachedFiles.isEmpty())
      return kInvalidParameter;
    rc = mrvAddDetachedSignatureFile(ctx, local(task->detachedFiles.first()).constData(), input.constData(),
                                     temporary.constData(), timeStamp);
  }
  report(rc, MRV_OP_ADD_SIGNATURE);

  // The LONG form only over a signature that was made.
  if (task->signatureForm == kLongForm && rc <= 10) {
    // A detached signature is extended with the document it signs.
    const QStringList documents = task->detached ? task->detachedFiles : QStringList{task->input};
    // The extended signature goes to a file made for the task beside the
    // signature ("X.Ab12Cd.001"), never to a "X.001" found there.
    const QString extended = makeOwnFile(*task, task->temporary, QStringLiteral(".001"));
    int longRc = extended.isEmpty() ? kNoWorkingFile
                                    : addLongInt(documents, task->temporary, extended, task->protectionType,
                                                 task->signatureType);
    const QByteArray extendedBytes = local(extended);
    if (longRc <= 10) {
      // rename(2) replaces the fresh signature in one step: when it fails the
      // signature stays as it was.
      if (std::rename(extendedBytes.constData(), temporary.constData()) != 0) {
        longRc = kRenameFailed;
        QFile::remove(extended);
      }
    } else if (!extended.isEmpty()) {
      QFile::remove(extended);
    }
    task->ownFiles.removeAll(extended);
    report(longRc, MRV_OP_ADD_LONG);
  }
  return rc;
}
