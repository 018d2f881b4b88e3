// Signing and sealing one task: the signature in the task's format (XAdES,
// CAdES as CMS or S/MIME, PAdES with or without a visible signature, ASiC)
// written to the task's working file and extended to the LONG or archive
// form when asked; the seal made by the remote-seal service; and the image
// of a visible signature.
#include "engine/MrvGuiCtx.h"

#include <unistd.h>

#include <QBuffer>
#include <QFile>
#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QImageWriter>
#include <QTextCodec>
#include <QTransform>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <exception>
#include <memory>
#include <mutex>
#include <string>

#include "actions/MVResultEvent.h"
#include "engine/PdfRefusalText.h"
#include "libut/File.h"
#include "mainwindow/ConfManager.h"
#include "src/api/core/mrvlog_int.h"
#include "src/api/core/optapi_int.h"
#include "src/api/core/pinapi_int.h"
#include "src/api/messages/detachedapi_int.h"
#include "src/api/protect/pdfprotectapi.h"
#include "src/api/protect/protectapi_int.h"
#include "src/api/seals/sealapi.h"
#include "src/api/xml/mvxmlapi_int.h"
#include "mainwindow/GuiConstants.h"
#include "src/mime/mimetypes.h"
#include "src/pdf/pdfappearance.h"
#include "src/pdf/pdfsigner.h"

#ifndef MORVELAN_TOLVOCONFIGURATION
#include "cardservice/RezedeificationLogger.h"
#endif

namespace {

// Message flags.
constexpr int kMsgSign = 0x2;
constexpr int kMsgAddTimeStamp = 0x40;

// Context options: plain CMS instead of S/MIME, Base64 output, and the
// version of the signing-certificate attribute.
constexpr long kOptPlainCms = 7;
constexpr long kOptBase64Output = 8;
constexpr long kOptSigningCertificateVersion = 45;

// XML context options.
constexpr unsigned kXmlOptSignatureKind = 0;
constexpr unsigned kXmlOptCommitmentType = 3;
constexpr unsigned kXmlOptAsic = 6;
// The enveloped transform that leaves the signatures of the document out.
constexpr int kTransformEnvelopedXPath = 11;

// The resolution the stamp's picture is stored at, over the rectangle it is
// printed in: enough for print, and the picture drawn larger is scaled down
// to it, so that it does not outweigh the document it stamps. Its JPEG
// quality keeps the edges of the text sharp (no ringing that blurs small
// letters) at less than half the size of the highest quality.
constexpr double kStampDpi = 200;
constexpr int kStampJpegQuality = 85;
constexpr double kPointsPerInch = 72;
constexpr int kDataObjectMimeType = 2;

// Interface codes.
constexpr int kInvalidParameter = 20;
constexpr int kCannotOpen = 56;
constexpr int kCannotCreate = 57;
constexpr int kInternalError = 141;
constexpr int kCancelled = -23;  // the run was cancelled: nothing replaced
constexpr int kNoWorkingFile = -18;  // no working file can be made
constexpr int kXmlNotWellFormed = 183;
constexpr int kNoFolderPermission = 238;

// Above the basic form a signature time-stamp is added; the two extended
// forms made after the signature.
constexpr std::int64_t kBesForm = 4;
constexpr std::int64_t kLongForm = 9;
constexpr std::int64_t kArchiveForm = 12;

// The engine's code of a working file that could not be renamed.
constexpr int kRenameFailed = -6;

struct XmlCtxRelease {
  void operator()(MVxmlCtx* c) const { (void)mvXmlFreeCtx(c); }
};
using XmlCtx = std::unique_ptr<MVxmlCtx, XmlCtxRelease>;

QByteArray local(const MrvGuiCtx& engine, const QString& path)
{
  return engine.utf8Codec != nullptr ? engine.utf8Codec->fromUnicode(path) : path.toUtf8();
}

// A file that cannot be created because its folder refuses writing is told
// as such, and the task's result line names that folder.
int outputCode(int rc, MVTaskParam& task)
{
  if (rc != kCannotCreate)
    return rc;
  const QString dir = QFileInfo(task.temporary).absolutePath();
  if (::access(QFile::encodeName(dir).constData(), W_OK) == 0)
    return rc;
  task.failureText = QObject::tr("Brak uprawnień do folderu") + QStringLiteral(": ") + QDir::toNativeSeparators(dir);
  return kNoFolderPermission;
}

bool policyOn(const MrvGuiCtx& engine) { return engine.settings != nullptr && engine.settings->SigPolicyOn; }

int setCmsPolicy(MrvGuiCtx& engine)
{
  if (!policyOn(engine))
    return 0;
  const ConfManager& s = *engine.settings;
  return mrvSetSigPolicy(engine.ctx, s.SigPolicyId.c_str(), static_cast<HashAlgo>(s.SigPolicyHashAlgo),
                         s.SigPolicyHash.c_str(), nullptr);
}

// The MIME type of a file by its suffix, as the data object's format of a
// reference.
int setMimeType(MVxmlRef* reference, const QString& suffix)
{
  void* format = nullptr;
  int rc = mvXmlGetDataObjectFormat(reference, &format);
  if (rc > 10)
    return rc;
  std::string mime;
  getMimeTypeForFileExtension(suffix.toStdString(), mime);
  return mvXmlAddDataObjectFormatType(format, kDataObjectMimeType, mime.c_str());
}

QString suffixOf(const QString& path) { return QFileInfo(path).suffix(); }

// The input's detached reference in an XML context, with its MIME type.
int addDetached(MVxmlCtx* xml, const QByteArray& path, const QString& name)
{
  MVxmlDoc* document = nullptr;
  int rc = mvXmlLoadDocFile(xml, path.constData(), XML_DOC_BINARY, &document);
  if (rc > 10)
    return rc;
  MVxmlRef* reference = nullptr;
  if ((rc = mvXmlAddDetachedRef(document, path.constData(), &reference)) > 10)
    return rc;
  return setMimeType(reference, suffixOf(name));
}

// Signs the context's references and saves the result; a warning of the
// signing stands unless the save fails.
int signAndSave(MrvGuiCtx& engine, MVxmlCtx* xml, MVxmlDoc* document, const QByteArray& placement, int timeStamp,
                MVTaskParam& task)
{
  int rc = mvXmlSign(engine.ctx, xml, document, placement.isEmpty() ? nullptr : placement.constData(), timeStamp);
  if (rc > 10)
    return rc;
  const int saved = outputCode(mvXmlSaveFile(xml, local(engine, task.temporary).constData()), task);
  return saved != 0 ? saved : rc;
}

int signXades(MrvGuiCtx& engine, MVTaskParam& task, int timeStamp)
{
  MVxmlCtx* raw = nullptr;
  int rc = mvXmlCreateCtx(&raw);
  if (rc != 0)
    return rc;
  XmlCtx xml(raw);
  const ConfManager* s = engine.settings;
  const std::int32_t commitment = s != nullptr ? static_cast<std::int32_t>(s->GuiCommitmentType) : 0;
  if ((rc = mvXmlSetOption(xml.get(), kXmlOptCommitmentType, &commitment, sizeof commitment)) > 10)
    return rc;
  if (policyOn(engine) &&
      (rc = mvXmlSetSigPolicy(xml.get(), s->SigPolicyId.c_str(), static_cast<int>(s->SigPolicyHashAlgo),
                              s->SigPolicyHash.c_str(), s->SigPolicyUrl.c_str())) > 10)
    return rc;
  const bool v2 = s != nullptr && s->SigningCertificateV2;
  if ((rc = mrvSetOption(engine.ctx, kOptSigningCertificateVersion, v2 ? 2 : 1)) > 10)
    return rc;

  const QByteArray input = local(engine, task.input);
  MVxmlDoc* document = nullptr;
  MVxmlRef* reference = nullptr;
  switch (task.signatureType) {
    case SGN_TYPE_ENVELOPING: {
      const XmlDocType mode = s != nullptr && s->GuiEnvelopeXmlDocAsBinary ? XML_DOC_BINARY : XML_DOC_DETECT;
      if ((rc = mvXmlLoadDocFile(xml.get(), input.constData(), mode, &document)) > 10)
        return rc;
      if ((rc = mvXmlAddEnvelopingRef(document, 0, &reference)) > 10)
        return rc;
      if ((rc = setMimeType(reference, suffixOf(task.input))) > 10)
        return rc;
      return signAndSave(engine, xml.get(), nullptr, QByteArray(), timeStamp, task);
    }
    case SGN_TYPE_DETACHED:
      if ((rc = addDetached(xml.get(), input, task.input)) > 10)
        return rc;
      return signAndSave(engine, xml.get(), nullptr, QByteArray(), timeStamp, task);
    case SGN_TYPE_ENVELOPED: {
      if (task.xmlSignaturePlacement.isEmpty())
        task.xmlSignaturePlacement = QStringLiteral("xpointer(/*)");
      if ((rc = mvXmlLoadDocFile(xml.get(), input.constData(), XML_DOC_XML, &document)) > 10)
        return rc;
      if ((rc = mvXmlAddEnvelopedRef(document, "", &reference)) > 10)
        return rc;
      if ((rc = mvXmlAddTransform(reference, kTransformEnvelopedXPath, nullptr, 0)) > 10)
        return rc;
      if ((rc = setMimeType(reference, QStringLiteral("xml"))) > 10)
        return rc;
      if (!task.xmlAttachments.isNull()) {
        for (const QString& attachment : *task.xmlAttachments)
          if ((rc = addDetached(xml.get(), local(engine, attachment), attachment)) > 10)
            return rc;
      }
      return signAndSave(engine, xml.get(), document, task.xmlSignaturePlacement.toLocal8Bit(), timeStamp, task);
    }
    default:
      return kInvalidParameter;
  }
}

int signAsic(MrvGuiCtx& engine, MVTaskParam& task, int timeStamp)
{
  MVxmlCtx* raw = nullptr;
  int rc = mvXmlCreateCtx(&raw);
  if (rc != 0)
    return rc;
  XmlCtx xml(raw);
  const std::int32_t commitment =
      engine.settings != nullptr ? static_cast<std::int32_t>(engine.settings->GuiCommitmentType) : 0;
  if (commitment != 0 &&
      (rc = mvXmlSetOption(xml.get(), kXmlOptCommitmentType, &commitment, sizeof commitment)) > 10)
    return rc;
  const std::int64_t on = 1;
  if ((rc = mvXmlSetOption(xml.get(), kXmlOptSignatureKind, &on, sizeof on)) > 10 ||
      (rc = mvXmlSetOption(xml.get(), kXmlOptAsic, &on, sizeof on)) > 10)
    return rc;
  if ((rc = addDetached(xml.get(), local(engine, task.input), task.input)) > 10)
    return rc;
  return signAndSave(engine, xml.get(), nullptr, QByteArray(), timeStamp, task);
}

// Fits the appearance's rectangle to its page of the PDF `path`; the input
// is closed again before the signing opens it. A refusal of the reader goes
// into the report of `core` with its cause.
int fitAppearance(MRVctx* core, const QByteArray& path, PdfSigAppCtx* appearance)
{
  File in;
  if (in.open(path.constData(), "rb") != 0)
    return kCannotOpen;
  int rc = kInternalError;
  try {
    PdfSigner signer(core);
    signer.appCtx = appearance;
    rc = signer.adjustDimensions(&in);
  } catch (const std::exception&) {
    rc = kInternalError;
  }
  in.close();
  return rc;
}

bool hasRectangle(const PdfSigAppCtx& a) { return a.width > 0 && a.height > 0; }

QString noRectangleText()
{
  return QObject::tr("Nie wskazano miejsca podpisu graficznego (pusty prostokąt): podpis widoczny nie został złożony.");
}

int signPades(MrvGuiCtx& engine, MVTaskParam& task, int flags)
{
  int rc = setCmsPolicy(engine);
  if (rc > 10)
    return rc;
  const QByteArray input = local(engine, task.input);
  const QByteArray temporary = local(engine, task.temporary);
  PdfSigAppCtx* appearance = nullptr;
  // A visible signature without its rectangle would be written as an
  // invisible one while the result says it was made.
  if (task.signatureFormat == SGN_FORMAT_PADES_VISIBLE && !hasRectangle(task.appearance)) {
    engine.setReportText(noRectangleText());
    return kInvalidParameter;
  }
  if (hasRectangle(task.appearance)) {
    const char* before = mrvReportText(engine.ctx);
    const std::size_t reported = before != nullptr ? std::strlen(before) : 0;
    if ((rc = fitAppearance(engine.ctx, input, &task.appearance)) != 0) {
      // The document may have changed since its placement was read: its
      // refusal names the reader's cause as the signing's would. Only the
      // entry the fit added counts; the report holds earlier calls' too.
      const char* report = mrvReportText(engine.ctx);
      const QString added = report != nullptr && std::strlen(report) > reported
                                ? QString::fromUtf8(report + reported)
                                : QString();
      const QString refusal = pdfRefusalText(rc, pdfRefusalCause(added));
      if (!refusal.isEmpty())
        task.failureText = refusal;
      return rc;
    }
    // A rectangle too small for an image would give an invisible signature
    // where a visible one was asked for.
    if (!engine.prepareSignArea(&task.appearance, false))
      return kInvalidParameter;
    appearance = &task.appearance;
  }
  rc = mrvProtectPdfFile(engine.ctx, nullptr, input.constData(), temporary.constData(), flags, appearance);
  // A refused document's result line names the reader's cause, taken here
  // from this call's own report; a cancelled task says it was cancelled.
  if (rc > 10 && !engine.cancelRequested.load()) {
    const char* report = mrvReportText(engine.ctx);
    const QString cause = report != nullptr ? pdfRefusalCause(QString::fromUtf8(report)) : QString();
    const QString refusal = pdfRefusalText(rc, cause);
    if (!refusal.isEmpty())
      task.failureText = refusal;
  }
  return outputCode(rc, task);
}

int signCades(MrvGuiCtx& engine, MVTaskParam& task, int flags, int timeStamp)
{
  const int rc = setCmsPolicy(engine);
  if (rc > 10)
    return rc;
  const QByteArray input = local(engine, task.input);
  const QByteArray temporary = local(engine, task.temporary);
  if (task.signatureType == SGN_TYPE_DETACHED)
    return mrvDetachedSignMessageFile(engine.ctx, input.constData(), temporary.constData(), timeStamp);
  return mrvProtectMessageFile(engine.ctx, nullptr, input.constData(), temporary.constData(), flags);
}

// The file format of the signature just made, for its extension.
SignatureFileFormat formatOfSignature(SgnFormatGui format)
{
  switch (format) {
    case SGN_FORMAT_XADES:
      return SIG_XML;
    case SGN_FORMAT_CADES_SMIME:
      return SIG_SMIME;
    case SGN_FORMAT_PADES:
    case SGN_FORMAT_PADES_VISIBLE:
      return SIG_PDF;
    case SGN_FORMAT_ASIC:
      return SIG_ASIC;
    default:
      return SIG_PKCS7_SIGNED_DATA;
  }
}

}  // namespace

int MrvGuiCtx::sign(QSharedPointer<MVTaskParam> task, MVResultEvent* event)
{
  if (task.isNull())
    return kInvalidParameter;
  task->failureText.clear();
  if (!hasWorkingFile(*task))
    return kNoWorkingFile;
  const int timeStamp = task->signatureForm > kBesForm ? 1 : 0;
  const int flags = kMsgSign | (timeStamp != 0 ? kMsgAddTimeStamp : 0);

  int rc = 0;
  switch (task->signatureFormat) {
    case SGN_FORMAT_CADES_CMS:
      rc = mrvSetOption(ctx, kOptPlainCms, 1);
      break;
    case SGN_FORMAT_CADES_SMIME:
      rc = mrvSetOption(ctx, kOptPlainCms, 0);
      if (rc <= 10)
        rc = mrvSetOption(ctx, kOptBase64Output, 1);
      break;
    default:
      break;
  }
  if (rc <= 10) {
    try {
      switch (task->signatureFormat) {
        case SGN_FORMAT_PADES:
        case SGN_FORMAT_PADES_VISIBLE:
          rc = signPades(*this, *task, flags);
          break;
        case SGN_FORMAT_XADES:
          rc = signXades(*this, *task, timeStamp);
          break;
        case SGN_FORMAT_ASIC:
          rc = signAsic(*this, *task, timeStamp);
          break;
        default:
          rc = signCades(*this, *task, flags, timeStamp);
          break;
      }
    } catch (const std::exception&) {
      rc = kInternalError;
    }
  }
  setReportText(QString());
  if (rc > 10) {
    // A failed signature leaves no working file (never the input, nor an
    // output that was there before). One the cancel stopped says so.
    removeWorkingFiles(task);
    return cancelRequested.load() ? kCancelled : rc;
  }

  if (task->signatureForm == kLongForm || task->signatureForm == kArchiveForm) {
    const bool archive = task->signatureForm == kArchiveForm;
    // The extension reads the signature just made and the documents it
    // references outside itself.
    QStringList documents{task->input};
    const SignatureFileFormat format = formatOfSignature(task->signatureFormat);
    if (format == SIG_XML && task->signatureType == SGN_TYPE_ENVELOPED)
      documents = task->xmlAttachments.isNull() ? QStringList() : *task->xmlAttachments;
    // The extended signature goes to a file made for the task beside the
    // signature ("X.Ab12Cd.001"), never to a "X.001" found there.
    const QString extended = makeOwnFile(*task, task->temporary, QStringLiteral(".001"));
    int formRc = extended.isEmpty() ? kNoWorkingFile
                 : archive         ? addArchiveInt(documents, task->temporary, extended, format, task->signatureType)
                                   : addLongInt(documents, task->temporary, extended, format, task->signatureType);
    const QByteArray extendedBytes = local(*this, extended);
    if (formRc <= 10) {
      // rename(2) puts the extended signature in place in one step; when it
      // fails the signature stays as it was.
      if (std::rename(extendedBytes.constData(), local(*this, task->temporary).constData()) != 0) {
        formRc = kRenameFailed;
        QFile::remove(extended);
      }
    } else if (!extended.isEmpty()) {
      QFile::remove(extended);
    }
    task->ownFiles.removeAll(extended);
    setReportText(QString());
    if (event != nullptr)
      event->addResult(formRc, getMrvReportText(), archive ? MRV_OP_ADD_ARCHIVE : MRV_OP_ADD_LONG, false);
  }

  if (settings != nullptr) {
    bool logout = false;
    {
      std::lock_guard<std::recursive_mutex> lock(pinMutex);
      logout = settings->GuiPinQueryType == ConfManager::PinAskEveryTime;
    }
    if (logout)
      (void)mrvLogoutDevice(ctx);
  }
  return rc;
}

int MrvGuiCtx::seal(QSharedPointer<MVTaskParam> task, MVResultEvent*)
{
  if (task.isNull())
    return kInvalidParameter;
  if (!hasWorkingFile(*task))
    return kNoWorkingFile;
#ifndef MORVELAN_TOLVOCONFIGURATION
  RezedeificationLogger::get()->info("MrvGuiCtx::seal BEGIN");
#endif
  if (task->signatureType == SGN_TYPE_NONE)
    task->signatureType = SGN_TYPE_ENVELOPING;
  const auto formatRow = signatureFormatMap.find(task->signatureFormat);
  const auto typeRow = signatureTypeMap.find(task->signatureType);
  const QByteArray format = formatRow != signatureFormatMap.end() ? formatRow->second.toUtf8() : QByteArray();
  const QByteArray packaging = typeRow != signatureTypeMap.end() ? typeRow->second.toUtf8() : QByteArray();
  const QByteArray level = task->signatureForm > kBesForm ? QByteArrayLiteral("T") : QByteArrayLiteral("BES");
#ifndef MORVELAN_TOLVOCONFIGURATION
  RezedeificationLogger::get()->info((QByteArrayLiteral("MrvGuiCtx::seal signatureFormat: ") + format +
                                      " ,signatureType: " + packaging + " ,signatureForm: " + level)
                                         .constData());
  RezedeificationLogger::get()->info((QByteArrayLiteral("MrvGuiCtx::seal signatureFormat: ") +
                                      QByteArray::number(static_cast<int>(task->signatureFormat)) +
                                      " ,signatureType: " + QByteArray::number(static_cast<int>(task->signatureType)))
                                         .constData());
#endif
  const QByteArray input = local(*this, task->input);
  const QByteArray temporary = local(*this, task->temporary);

  int rc = 0;
  if (task->signatureFormat == SGN_FORMAT_XADES && task->signatureType == SGN_TYPE_ENVELOPED) {
    // An enveloped seal needs a well-formed XML document.
    MVxmlCtx* raw = nullptr;
    rc = mvXmlCreateCtx(&raw);
    XmlCtx xml(raw);
    MVxmlDoc* document = nullptr;
    if (rc == 0 && (rc = mvXmlLoadDocFile(xml.get(), input.constData(), XML_DOC_XML, &document)) > 10)
      setReportText(QString());
    else if (rc <= 10)
      rc = mvCheckXMLFile(ctx, xml.get(), document) == kXmlNotWellFormed ? kXmlNotWellFormed : 0;
  }
  if (rc <= 10) {
    const PdfSigAppCtx* appearance = nullptr;
    rc = 0;
    if (task->signatureFormat == SGN_FORMAT_PADES_VISIBLE && !hasRectangle(task->appearance)) {
      setReportText(noRectangleText());
      rc = kInvalidParameter;
    } else if (task->signatureFormat == SGN_FORMAT_PADES_VISIBLE) {
      // The fit is best effort: the service places the seal as given.
      if (fitAppearance(ctx, input, &task->appearance) == kCannotOpen)
        rc = kCannotOpen;
      else if (!prepareSignArea(&task->appearance, true))
        rc = kInvalidParameter;
      appearance = &task->appearance;
    }
    if (rc == 0)
      rc = mrvSignSeal(ctx, input.constData(), temporary.constData(), format.constData(), packaging.constData(),
                       level.constData(), appearance);
  }
  // A failed seal removes only the files the task made: an output written
  // directly is the core's to put in place, and a file under its name is
  // someone else's.
  if (rc > 10)
    removeWorkingFiles(task);
#ifndef MORVELAN_TOLVOCONFIGURATION
  RezedeificationLogger::get()->info(("MrvGuiCtx::seal END return:" + std::to_string(rc)).c_str());
#endif
  return rc;
}

bool MrvGuiCtx::prepareSignArea(PdfSigAppCtx* appearance, bool seal)
{
  if (appearance == nullptr)
    return false;
  const QString name = getNamefromCert(seal);
  const int rotation = ((appearance->rotation % 360) + 360) % 360;
  const int w = static_cast<int>(appearance->width * 3);
  const int h = static_cast<int>(appearance->height * 3);
  ImageText text;
  QImage image = rotation == 0 || rotation == 180 ? makeImageFromTxt(w, h, name, seal, &text)
                                                  : makeImageFromTxt(h, w, name, seal, &text);
  // The picture's lines as text over it, where the picture draws them (a
  // seal's turned picture: over the whole rectangle), so that readers find
  // the signer's name.
  appearance->textLines.clear();
  for (const QString& line : text.lines)
    appearance->textLines.push_back(line.toStdString());
  // The picture's sides in points: its width lies along the rectangle's
  // height on a page turned by 90 or 270 degrees.
  const bool upright = rotation == 0 || rotation == 180;
  const double across = upright ? appearance->width : appearance->height;
  const double down = upright ? appearance->height : appearance->width;
  const QSize printed(static_cast<int>(std::ceil(across * kStampDpi / kPointsPerInch)),
                      static_cast<int>(std::ceil(down * kStampDpi / kPointsPerInch)));
  if (!image.isNull() && !printed.isEmpty() &&
      (image.width() > printed.width() || image.height() > printed.height()))
    image = image.scaled(printed, Qt::KeepAspectRatio, Qt::SmoothTransformation);
  QRectF box = text.box;
  if (seal && rotation != 0)
    box = QRectF(0, 0, 1, 1);
  appearance->textX = box.x();
  appearance->textY = 1 - box.y() - box.height();
  appearance->textWidth = box.width();
  appearance->textHeight = box.height();
  if (!image.isNull() && seal && rotation != 0)
    image = image.transformed(QTransform().rotate((360 - rotation) % 360), Qt::FastTransformation);
  QByteArray jpeg;
  if (!image.isNull()) {
    QBuffer buffer(&jpeg);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "jpeg");
    writer.setQuality(kStampJpegQuality);
    writer.setOptimizedWrite(true);
    if (!writer.write(image))
      jpeg.clear();
  }
  if (jpeg.isEmpty()) {
    appearance->imageData.free_mem();
    appearance->imageWidth = appearance->imageHeight = 0;
    return false;
  }
  return mrvSetPdfSigAppImage(appearance, jpeg.constData(), jpeg.size(), image.width(), image.height()) == 0;
}
