// Signing by incremental update: the input copied unchanged, one update with
// the field, the form and a signature dictionary whose /Contents slot is
// reserved, then the byte ranges patched, digested and the detached CMS
// signature written into the slot.
#include <algorithm>
#include <climits>
#include <cstring>
#include <ctime>
#include <vector>

#include "LvHash.h"
#include "LvHashFactory.h"
#include "MemFile.h"
#include "pdfappearance.h"
#include "pdfsecurity.h"
#include "pdfsigner.h"
#include "pdfsignint.h"
#include "pdfverifyint.h"
#include "src/api/core/MrvApiException.h"
#include "src/api/pdf/extsigctx.h"
#include "src/api/core/mrvcodes.h"
#include "src/api/core/mrvctx.h"
#include "src/api/messages/msgctxapi_int.h"
#include "src/api/cades/signaturepropertiespkcs7.h"
#include "src/api/cms/smimectx.h"
#include "src/misc/hashalgo.h"
#include "src/src/keys/msgctx.h"

namespace {

using pdfsign::reportError;
using pdfsign::copyRef;
using pdfsign::holding;
using pdfsign::cloneOf;

const char kSigning[] = "Tworzenie podpisu PDF. Błąd wywołania funkcji ";

// Large reads and writes: the input is copied whole (and digested as it
// is copied), so the chunk size sets the count of system calls.
constexpr std::size_t kIoChunk = 1 << 20;

// The room, in DER octets, of parts of the signature the estimate cannot
// measure: a time-stamp token (its authority's chain is known only from
// the answer), the encoding around the signer information, and a margin.
constexpr std::size_t kTimeStampRoom = 4096;
constexpr std::size_t kEnvelopeRoom = 512;
constexpr std::size_t kEstimateMargin = 512;
// The margin of a slot sized to a signature that did not fit its estimate.
constexpr std::size_t kResignMargin = 1024;

std::size_t textLength(const char* text) { return text != nullptr ? std::strlen(text) : 0; }

// Whether a signature can be made once more without asking its holder
// again. A key file's key is in memory, and a PKCS#11 token logs in with
// the PIN the context holds or has copied; but a token whose PIN is taken
// on a PIN pad asks at the reader at each login, unless its session stays
// logged in, and other devices (hardware signers, remote signing) authorise
// each signature.
bool signsAgainUnasked(MRVctx* ctx)
{
  if (ctx == nullptr)
    return false;
  const int device = ctx->cfgManager.getDevType();
  if (device == KDEV_SFT)
    return true;
  if (device != KDEV_PKCS11)
    return false;
  KMPin pin;
  KMPinGuard guard(&pin);
  bool external = false;
  (void)ctx->getPIN(1, pin, &external, true);
  if (!external)
    return true;
  const KeyManager& km = ctx->keyManager;
  return km.keepsSessionOpen() && km.pkcs11Dev.libPath.find("IDPrimePKCS11") == std::string::npos &&
         km.pkcs11Dev.isSession != -1 && km.pkcs11Dev.loggedIn != 0;
}

// The context's calls were cancelled (mrvCancelPendingCalls): the signing
// stops between two blocks, before the signature is made.
struct SigningCancelled {};

void stopIfCancelled(const MRVctx* ctx)
{
  if (ctx != nullptr && ctx->callsCancelled.load(std::memory_order_acquire))
    throw SigningCancelled();
}

// Copies `in` to `out` whole, each chunk also to `each`; the octets copied.
// A cancel of the context's calls ends the copy after the chunk under way.
template <class Each>
std::int64_t copyStream(const MRVctx* ctx, GenericFile& in, GenericFile& out, Each&& each)
{
  std::vector<unsigned char> chunk(kIoChunk);
  std::int64_t copied = 0;
  for (;;) {
    std::uint64_t got = 0;
    if (in.read(chunk.size(), chunk.data(), &got) != 0 || got > chunk.size())
      throw PdfReadException();
    if (got == 0)
      return copied;
    if (out.write(got, chunk.data()) != 0)
      throw PdfWriteException();
    each(chunk.data(), got);
    copied += static_cast<std::int64_t>(got);
    stopIfCancelled(ctx);
  }
}

}  // namespace

std::string pdfsign::shortRead(std::int64_t at)
{
  return "Błąd odczytu pliku PDF: plik kończy się na bajcie " + std::to_string(at);
}

namespace {

// One piece of the signed byte ranges through the message context.
void digestPiece(MRVctx* ctx, SMIMEctx* message, unsigned char* p, std::uint64_t n, MemFile& scratch)
{
  MemFile in(p, static_cast<long>(n), 0);
  scratch.free_mem();
  const int rc = mrvProcessMsgStepGF(message, &in, &scratch);
  if (rc > 10) {
    pdfsign::reportError(ctx, "Liczenie skrótu z PDF. Błąd wywołania funkcji mrvProcessMsgStep: " + std::to_string(rc));
    throw MrvApiException(rc, "");
  }
}

std::string fieldTime(std::time_t t)
{
  std::tm local{};
  localtime_r(&t, &local);
  char buf[64];
  // The form of ctime(3) without its newline: "Thu Dec 17 10:15:02 2026".
  const std::size_t n = std::strftime(buf, sizeof buf, "%a %b %e %H:%M:%S %Y", &local);
  return std::string(buf, n);
}

}  // namespace

void escape(std::string& text)
{
  std::string out;
  out.reserve(text.size() + 8);
  for (char c : text) {
    if (c == '\\')
      out += "\\\\";
    else if (c == '(')
      out += "\\(";
    else if (c == ')')
      out += "\\)";
    else if (c == '\r')
      out += "\\015";
    else
      out.push_back(c);
  }
  text.swap(out);
}

void bin2Hex(const char* data, int length, bool upperCase, std::string& out)
{
  if (length <= 0)
    return;
  const char* digits = upperCase ? "0123456789ABCDEF" : "0123456789abcdef";
  std::string s(static_cast<std::size_t>(length) * 2, '0');
  for (int i = 0; i < length; ++i) {
    const unsigned char b = static_cast<unsigned char>(data[i]);
    s[2 * static_cast<std::size_t>(i)] = digits[b >> 4];
    s[2 * static_cast<std::size_t>(i) + 1] = digits[b & 15];
  }
  out.swap(s);
}

std::time_t PdfSigner::signingTime()
{
  std::time_t now = std::time(nullptr);
  if (ctx != nullptr && ctx->extSigCtx != nullptr) {
    if (ctx->extSigCtx->signingTime == 0)
      ctx->extSigCtx->signingTime = now;
    return ctx->extSigCtx->signingTime;
  }
  return now;
}

int PdfSigner::sign(GenericFile* input, GenericFile* output, int addTimeStamp)
{
  try {
    // The slot is sized to an estimate of the signature; one that came out
    // larger (a time-stamp answer above its room) is made once more, over
    // the same update with a slot of its real size. The first signature is
    // never released.
    forcedContentsWidth_ = 0;
    for (int attempt = 0;; ++attempt) {
      neededContentsWidth_ = 0;
      PdfDocument doc;
      CrossRefDictionary* newest = initPdfDoc(&doc, input);
      if (newest == nullptr || !newest->trailer)
        return 89;
      // A certification that permits no change (DocMDP P 1) would be broken by
      // any signature: refused before anything is written.
      if (pdfverify::permissionsOf(doc, nullptr).p <= 1) {
        reportError(ctx, "Tworzenie podpisu PDF. Dokument jest certyfikowany bez prawa zmian (DocMDP /P 1); "
                         "kolejny podpis unieważniłby certyfikację");
        return kPdfCertifiedCode;
      }
      std::vector<PdfSigOrTst> list;
      findSignatures(doc, *newest->trailer, list, nullptr, false);
      PdfSignatureObjects objects;
      analyze(doc, *newest->trailer, &objects, pageRefs, appCtx);
      const int rc = signNext(&objects, &doc, input, output, addTimeStamp, signaturesCount(list) + 1);
      if (attempt > 0 || neededContentsWidth_ == 0)
        return rc;
      forcedContentsWidth_ = neededContentsWidth_;
      // The artwork's resources are copied into each new update afresh.
      fontResources.reset();
    }
  } catch (const SigningCancelled&) {
    // The output holds part of the input and no signature: the caller
    // keeps none of it.
    reportError(ctx, "Tworzenie podpisu PDF. Przerwano na żądanie użytkownika");
    return mrvrc::kActionCancelled;
  } catch (const PdfIoException& e) {
    reportError(ctx, std::string("Tworzenie podpisu PDF. ") + e.what());
    return pdfExceptionCode(e);
  } catch (const PdfFmtException& e) {
    // The report names the cause: encrypted (and whether a password opens
    // it), a feature not supported, or what was found where.
    reportError(ctx, std::string("Tworzenie podpisu PDF. Dokument odrzucony: ") + e.what());
    return pdfExceptionCode(e);
  } catch (const MrvApiException& e) {
    // A failed step of the message context (the digest of the signed
    // ranges): its own code, its text beside the one the step reported.
    if (e.what() != nullptr && *e.what() != '\0')
      reportError(ctx, std::string("Tworzenie podpisu PDF. ") + e.what());
    return e.getCode();
  }
}

void PdfSigner::updateAcroForm(PdfDictionary& form)
{
  form.set("/SigFlags", std::make_shared<PdfInteger>(3));
}

std::shared_ptr<PdfDictionary> PdfSigner::createSignatureValue(PdfDocument* doc, bool encrypt, int number,
                                                               int generation)
{
  std::time_t t;
  if (ctx != nullptr && ctx->extSigCtx != nullptr) {
    if (ctx->extSigCtx->signingTime == 0)
      throw ZirizException("Assertion mrvCtx->extSigCtx->signingTime != 0 failed in src/pdf/pdfsigner");
    t = ctx->extSigCtx->signingTime;
  } else {
    t = std::time(nullptr);
  }
  std::tm utc{};
  gmtime_r(&t, &utc);
  char m[80];
  std::snprintf(m, sizeof m, "D:%04d%02d%02d%02d%02d%02dZ", utc.tm_year + 1900, utc.tm_mon + 1, utc.tm_mday,
                utc.tm_hour, utc.tm_min, utc.tm_sec);

  auto d = std::make_shared<PdfDictionary>();
  auto range = std::make_shared<PdfArray>(std::vector<int>{0, 0, 0, 0});
  range->reservedWidth = kPdfByteRangeWidth;
  d->set("/ByteRange", range);
  auto contents = std::make_shared<PdfString>("1234567890");
  contents->reservedWidth = contentsWidth;
  d->set("/Contents", contents);
  d->set("/Filter", std::make_shared<PdfName>("/Adobe.PPKMS"));
  d->set("/M", pdfsign::token(pdfsign::stringToken(doc, m, encrypt, number, generation)));
  d->set("/SubFilter", std::make_shared<PdfName>("/ETSI.CAdES.detached"));
  d->set("/Type", std::make_shared<PdfName>("/Sig"));
  return d;
}

int PdfSigner::signNext(PdfSignatureObjects* objects, PdfDocument* doc, GenericFile* input, GenericFile* output,
                        int addTimeStamp, int fieldNumber)
{
  const bool enc = objects->encryptStrings;
  doc->addNewUpdate();
  if (input->set_pos(0) != 0)
    throw PdfReadException();
  if (output->set_pos(0) != 0)
    throw PdfWriteException();
  // The first signed range starts with the whole input: it is digested as
  // it is copied, not read back from the output.
  std::unique_ptr<SMIMEctx> message;
  if (!pdfsign::externalDocumentFlow(*this)) {
    MrvOptionGuard detached(ctx, 14, 1);
    MrvOptionGuard noSigningTime(ctx, 52, 0);
    SMIMEctx* raw = nullptr;
    const int rc = initSign(&raw, addTimeStamp);
    if (rc != 0) {
      delete raw;
      return rc;
    }
    message.reset(raw);
    contentsWidth = forcedContentsWidth_ != 0 ? forcedContentsWidth_ : estimateContentsWidth(addTimeStamp);
  } else {
    // The outside value is written into the fixed slot of that flow.
    contentsWidth = kPdfContentsWidth;
  }
  MemFile scratch;
  const std::int64_t copied = copyStream(ctx, *input, *output, [&](unsigned char* p, std::uint64_t n) {
    if (message)
      digestPiece(ctx, message.get(), p, n, scratch);
  });
  // An input that shrank after it was read would put the update after
  // fewer bytes than its sections name.
  if (copied < doc->endOfRevisions)
    throw PdfReadException(pdfsign::shortRead(copied));

  // 1. The catalog again under its own number.
  const PdfIndirectReference& rootRef = *objects->rootRef;
  std::shared_ptr<PdfDictionary> catalog;
  if (objects->rootObject && objects->rootObject->object &&
      objects->rootObject->object->type == PDF_TYPE_DICTIONARY) {
    catalog = cloneOf(static_cast<PdfDictionary&>(*objects->rootObject->object));
  } else {
    catalog = cloneOf(*objects->catalog);
    // Strings kept in an object stream were stored plain.
    if (enc)
      pdfsign::encryptDirectStrings(doc, *catalog, rootRef.objectNumber, rootRef.generation);
  }
  doc->addObject(holding(rootRef, catalog), false, 0);

  auto sigRef = doc->getNewIndirectReference();
  auto annotRef = doc->getNewIndirectReference();
  const std::time_t when = signingTime();

  // The widget, with the field name "Signature_<n>_<local time>".
  const std::string fieldName = "Signature_" + std::to_string(fieldNumber) + "_" + fieldTime(when);
  const std::string nameToken =
      pdfsign::stringToken(doc, fieldName, enc, annotRef->objectNumber, annotRef->generation);
  auto widget = createSignatureAnnotation(doc, objects->pageRef, sigRef, nameToken, enc);
  doc->addObject(holding(*annotRef, widget), false, 0);

  // The form.
  std::shared_ptr<PdfDictionary> form;
  if (objects->acroForm && (objects->acroFormIndirect || objects->acroFormInObjectStream)) {
    form = cloneOf(*objects->acroForm);
    updateAcroForm(*form);
  } else if (objects->acroForm) {
    auto f = catalog->get("/AcroForm");
    if (!f || f->type != PDF_TYPE_DICTIONARY)
      throw PdfFmtException("Analiza dokumentu PDF. Błąd pobrania słownika AcroForm");
    form = std::static_pointer_cast<PdfDictionary>(f);
    updateAcroForm(*form);
  } else {
    form = createAcroForm(doc);
    if (enc)
      pdfsign::encryptDirectStrings(doc, *form->get("/DA"), rootRef.objectNumber, rootRef.generation);
    catalog->set("/AcroForm", form);
  }

  auto widgetRef = copyRef(*annotRef);
  auto fields = form->get("/Fields");
  if (!fields) {
    auto a = std::make_shared<PdfArray>();
    a->items.push_back(widgetRef);
    form->set("/Fields", a);
  } else if (fields->type == PDF_TYPE_INDIRECT_REFERENCE) {
    const auto& fref = static_cast<PdfIndirectReference&>(*fields);
    auto o = getPdfObject(*doc, fref.objectNumber);
    if (o && o->type == PDF_TYPE_INDIRECT_OBJECT) {
      auto io = cloneOf(static_cast<PdfIndirectObject&>(*o));
      if (!io->object || io->object->type != PDF_TYPE_ARRAY)
        throw PdfFmtException();
      static_cast<PdfArray&>(*io->object).items.push_back(widgetRef);
      doc->addObject(io, false, 0);
    } else if (o && o->type == PDF_TYPE_ARRAY) {
      auto a = cloneOf(static_cast<PdfArray&>(*o));
      a->items.push_back(widgetRef);
      doc->addObject(holding(fref, a), false, 0);
    } else {
      throw PdfFmtException();
    }
  } else if (fields->type == PDF_TYPE_ARRAY) {
    static_cast<PdfArray&>(*fields).items.push_back(widgetRef);
  } else {
    throw PdfFmtException();
  }
  // /NeedAppearances stays as it is: with it set, the fields without an
  // appearance are drawn by the reader, and clearing it would blank them.

  if (objects->acroForm && (objects->acroFormIndirect || objects->acroFormInObjectStream) && objects->acroFormRef) {
    if (objects->acroFormInObjectStream && enc)
      pdfsign::encryptDirectStrings(doc, *form, objects->acroFormRef->objectNumber, objects->acroFormRef->generation);
    doc->addObject(holding(*objects->acroFormRef, form), false, 0);
  }

  // A visible widget is listed on its page.
  if (isVisible(appCtx)) {
    auto annots = objects->page->get("/Annots");
    if (!annots || annots->type == PDF_TYPE_ARRAY) {
      auto page = cloneOf(*objects->page);
      std::shared_ptr<PdfArray> a = annots ? std::static_pointer_cast<PdfArray>(page->get("/Annots"))
                                           : std::make_shared<PdfArray>();
      a->items.push_back(widgetRef);
      page->set("/Annots", a);
      doc->addObject(holding(*objects->pageRef, page), false, 0);
    } else if (annots->type == PDF_TYPE_INDIRECT_REFERENCE) {
      const auto& aref = static_cast<PdfIndirectReference&>(*annots);
      auto o = getPdfObject(*doc, aref.objectNumber);
      std::shared_ptr<PdfArray> a;
      if (o && o->type == PDF_TYPE_ARRAY) {
        a = cloneOf(static_cast<PdfArray&>(*o));
      } else if (o && o->type == PDF_TYPE_INDIRECT_OBJECT) {
        auto inner = static_cast<PdfIndirectObject&>(*o).object;
        if (!inner || inner->type != PDF_TYPE_ARRAY)
          throw PdfFmtException();
        a = cloneOf(static_cast<PdfArray&>(*inner));
      } else {
        throw PdfFmtException("Invalid /Annots object type");
      }
      a->items.push_back(widgetRef);
      doc->addObject(holding(aref, a), false, 0);
    } else {
      throw PdfFmtException("Invalid /Annots object type");
    }
  }

  // The signature dictionary.
  auto value = createSignatureValue(doc, enc, sigRef->objectNumber, sigRef->generation);
  auto range = std::static_pointer_cast<PdfArray>(value->get("/ByteRange"));
  auto contents = std::static_pointer_cast<PdfString>(value->get("/Contents"));
  doc->addObject(holding(*sigRef, value), false, 0);

  doc->writeUpdate(output);

  const std::int64_t length = output->length();
  // A signature made again rewrites the output from its start: the new
  // update, with its larger slot, must reach the end of what is there.
  if (forcedContentsWidth_ != 0 && output->get_pos() != length)
    throw PdfWriteException();
  const std::int64_t s = contents->startOffset;
  const std::int64_t e = contents->endOffset;
  if (length < 0 || s <= 0 || e <= s || e > length)
    throw PdfWriteException();
  range->update({0, s, e, length - e});
  const std::int64_t rangeAt = range->startOffset;
  {
    // The numbers must fit the reserved width; nothing is overwritten otherwise.
    MemFile probe;
    range->reservedWidth = 0;
    range->write(&probe);
    if (probe.len > kPdfByteRangeWidth)
      throw PdfFmtException("Za duży zakres /ByteRange", 233);
  }
  range->reservedWidth = kPdfByteRangeWidth;
  if (output->set_pos(rangeAt) != 0)
    throw PdfWriteException();
  range->write(output);

  MrvOptionGuard detached(ctx, 14, 1);
  MrvOptionGuard noSigningTime(ctx, 52, 0);
  std::string der;
  int rc = 0;
  if (pdfsign::externalDocumentFlow(*this)) {
    // The value is made outside: captured for the caller, or completed.
    rc = pdfsign::signExternally(*this, output, s, e, length,
                                 addTimeStamp, der);
    if (rc > 10 || der.empty())
      return rc;
  } else {
    // The update, which holds the signature dictionary, follows the input.
    if (!message || s < copied)
      throw PdfWriteException();
    calcDigest(output, copied, s - copied, e, length - e, message.get(), nullptr);
    rc = sign(message.get(), der);
    if (rc > 10)
      return rc;

    // With appearance settings the content digest is kept for the caller: the
    // configured hash of the context (the last of its digest list), as the
    // engine computed it over the ranges.
    const MessageDigestCtxList& digests = message->getSignEnvMsgCtx()->digests;
    if (appCtx != nullptr && digests.size() > 0) {
      const LvHashAlgo contentAlgo = digests.getHashAlgo(static_cast<int>(digests.size() - 1));
      std::string value;
      if (digests.getHash(contentAlgo, value) == 1 && !value.empty()) {
        appCtx->digest.assign(value.begin(), value.end());
        appCtx->hashAlgo = lvHashAlgo2hashAlgo(contentAlgo);
      }
    }
    if (ctx != nullptr && ctx->extSigCtx != nullptr && !ctx->extSigCtx->digestForExternalSignature.empty())
      return rc;
  }
  if (der.size() > static_cast<std::size_t>((contentsWidth - 2) / 2)) {
    // Made here in one run, it is made again once in a slot of its own size
    // (with room for a second time-stamp answer a little longer), where that
    // asks its holder nothing a second time.
    const std::size_t again = 2 * (der.size() + kResignMargin) + 2;
    if (!pdfsign::externalDocumentFlow(*this) && forcedContentsWidth_ == 0 &&
        again <= static_cast<std::size_t>(kPdfMaxContentsWidth) && signsAgainUnasked(ctx)) {
      neededContentsWidth_ = static_cast<int>(again);
      return 233;
    }
    reportError(ctx, "Tworzenie podpisu PDF. Podpis CMS jest za duży dla pola /Contents: " +
                         std::to_string(der.size()));
    return 233;
  }
  std::string hex;
  bin2Hex(der.data(), static_cast<int>(der.size()), false, hex);
  contents->value = hex;
  contents->reservedWidth = 0;
  if (output->set_pos(s) != 0)
    throw PdfWriteException();
  const std::string text = "<" + hex;
  if (output->write(text.size(), text.data()) != 0)
    throw PdfWriteException();
  return rc;
}

int PdfSigner::estimateContentsWidth(int addTimeStamp)
{
  if (ctx == nullptr)
    return kPdfContentsWidth;
  if (ctx->userCert == nullptr && ctx->loadUserCertificate() != 0)
    return kPdfContentsWidth;
  const SignedCertificate* cert = ctx->userCert;
  if (cert == nullptr)
    return kPdfContentsWidth;
  const ConfigurationManager& cfg = ctx->cfgManager;
  const std::size_t certLen = static_cast<std::size_t>(std::max(0L, cert->getLength()));
  // The issuer and serial stand twice: in the signer identifier and in the
  // signing-certificate attribute.
  const std::size_t issuerSerial =
      static_cast<std::size_t>(std::max(0L, cert->tbsCertificate.issuer.getLength())) +
      static_cast<std::size_t>(std::max(0L, cert->tbsCertificate.serialNumber.getLength()));
  const int scheme = ctx->keyManager.signKeyScheme != KS_NONE ? static_cast<int>(ctx->keyManager.signKeyScheme)
                                                              : static_cast<int>(KeyManager::getKeyScheme(*cert));
  const std::size_t keyBytes = static_cast<std::size_t>(std::max(0, cert->tbsCertificate.keyBytes()));
  // RSA: the modulus' length; DSA and ECDSA: two integers of the key's size.
  const std::size_t value = (scheme == KS_RSA || scheme == KS_RSAPSS) ? keyBytes + 8 : 2 * keyBytes + 16;
  // Content type, message digest (up to SHA-512), the signing-certificate
  // digest, a policy, a commitment type and content hints.
  std::size_t attributes = 256 + issuerSerial + textLength(cfg.getStringOpt(36)) + textLength(cfg.getStringOpt(42)) +
                           textLength(cfg.getStringOpt(43));
  if (!cfg.getSigPolicyOid().empty())
    attributes += 96 + cfg.getSigPolicyOid().size() + cfg.getSigPolicyHashB64().size();
  std::size_t der = kEnvelopeRoom + issuerSerial + value + attributes + kEstimateMargin;
  if (cfg.getIntOpt(2) != 0)
    der += certLen;
  if (addTimeStamp != 0)
    der += kTimeStampRoom;
  const std::size_t width = 2 * der + 2;
  if (width > static_cast<std::size_t>(kPdfMaxContentsWidth))
    return kPdfMaxContentsWidth;
  return static_cast<int>(width);
}

int PdfSigner::initSign(SMIMEctx** out, int addTimeStamp)
{
  int rc = mrvCreateMsgCtxInt(out, ctx);
  if (rc != 0) {
    reportError(ctx, std::string(kSigning) + "mrvCreateMsgCtx: " + std::to_string(rc));
    return rc;
  }
  // The byte ranges are digested with the configured hash alone: nothing
  // of a PDF signature reads the SHA-1 that a message context digests
  // beside it, and it would double the work over the whole document.
  MessageDigestCtxList& digests = (*out)->getSignEnvMsgCtx()->digests;
  digests.clear();
  digests.addIfNotPresent(ctx->cfgManager.getHashAlgo(false, true, false));
  rc = mrvProcessMsgInitInt(*out, addTimeStamp ? (MSG_SIGN | MSG_ADD_TIME_STAMP) : MSG_SIGN);
  if (rc != 0 && rc > 10) {
    reportError(ctx, std::string(kSigning) + "mrvProcessMsgInit: " + std::to_string(rc));
    return rc;
  }
  return 0;
}

void PdfSigner::calcDigest(GenericFile* file, std::int64_t offset1, std::int64_t length1, std::int64_t offset2, std::int64_t length2, SMIMEctx* message,
                           LvHash* hash)
{
  std::vector<unsigned char> chunk(kIoChunk);
  MemFile scratch;
  const std::int64_t ranges[2][2] = {{offset1, length1}, {offset2, length2}};
  for (const auto& r : ranges) {
    if (file->set_pos(r[0]) != 0)
      throw PdfReadException();
    std::int64_t left = r[1];
    while (left > 0) {
      const std::uint64_t want =
          static_cast<std::uint64_t>(std::min<std::int64_t>(left, static_cast<std::int64_t>(chunk.size())));
      std::uint64_t got = 0;
      if (file->read(want, chunk.data(), &got) != 0)
        throw PdfReadException();
      // A range is digested whole or not at all: a file that ends early
      // must not be signed, or found valid, over fewer bytes than it names.
      if (got == 0 || got > want)
        throw PdfReadException(pdfsign::shortRead(r[0] + r[1] - left));
      left -= static_cast<std::int64_t>(got);
      if (message != nullptr)
        digestPiece(ctx, message, chunk.data(), got, scratch);
      if (hash != nullptr)
        hash->step(chunk.data(), static_cast<unsigned>(got));
    }
  }
}

int PdfSigner::sign(SMIMEctx* message, std::string& der)
{
  MemFile scratch;
  int rc = mrvProcessMsgFinishGF(message, &scratch);
  if (rc > 10) {
    reportError(ctx, std::string(kSigning) + "mrvProcessMsgFinish: " + std::to_string(rc));
    return rc;
  }
  if (ctx != nullptr && ctx->extSigCtx != nullptr && !ctx->extSigCtx->digestForExternalSignature.empty())
    return 0;
  MemFile out;
  rc = mrvCreateMsgSignatureGF(message, &out);
  if (rc > 10) {
    reportError(ctx, std::string(kSigning) + "mrvCreateMsgSignature: " + std::to_string(rc));
    return rc;
  }
  der.assign(reinterpret_cast<const char*>(out.pBuf), static_cast<std::size_t>(out.len));
  return 0;
}

void pdfsign::reportError(MRVctx* ctx, const std::string& text)
{
  if (ctx == nullptr)
    return;
  InfoFile::Tag t("E");
  t.msgClass = 2;
  ctx->report << t << text;
}
