// Document time-stamps: an RFC 3161 token over the byte ranges of the whole
// document, in a signature field whose value has /Type /DocTimeStamp and
// /SubFilter /ETSI.RFC3161; and reading one back, with the digest of the
// ranges it covers, for the verifier.
#include <climits>
#include <cstring>
#include <ctime>

#include "LvHash.h"
#include "LvHashFactory.h"
#include "MemFile.h"
#include "pdfappearance.h"
#include "pdfsigner.h"
#include "pdfsignint.h"
#include "pdfverifyint.h"
#include "src/api/core/mrvctx.h"
#include "src/api/cades/signatureverifier.h"
#include "src/src/net/timestamptoken.h"
#include "src/src/net/tsclient.h"

namespace {

using pdfsign::reportError;
using pdfsign::copyRef;
using pdfsign::holding;
using pdfsign::cloneOf;

// Local time in the layout of ctime but without its line feed, since the text becomes part of a
// field name.
std::string ctimeText(std::time_t t)
{
  std::tm local{};
  localtime_r(&t, &local);
  char buf[64];
  const std::size_t n = std::strftime(buf, sizeof buf, "%a %b %e %H:%M:%S %Y", &local);
  return std::string(buf, n);
}

// The first two messages end where the number of the algorithm is appended.
const char kAddHashFailed[] = "Błąd liczenia skrótu dla archiwalnego znacznika czasu DocTimeStamp dla algorytmu: ";
const char kReadHashFailed[] = "Błąd liczenia skrótu z archiwalnego znacznika czasu DocTimeStamp dla algorytmu: ";
const char kBadToken[] = "Błędny format archiwalnego znacznika czasu DocTimeStamp";

}  // namespace

// Builds the signature value with placeholders only. The reserved widths make both entries take a
// fixed room in the file, so that addDocTst can overwrite them in place without moving any offset
// the cross-reference data already records.
std::shared_ptr<PdfDictionary> PdfSigner::createDocumentTimestamp()
{
  auto d = std::make_shared<PdfDictionary>();
  auto range = std::make_shared<PdfArray>(std::vector<int>{0, 0, 0, 0});
  range->reservedWidth = kPdfByteRangeWidth;
  d->set("/ByteRange", range);
  auto contents = std::make_shared<PdfString>("1234567890");
  contents->reservedWidth = kPdfContentsWidth;
  d->set("/Contents", contents);
  d->set("/Filter", std::make_shared<PdfName>("/Adobe.PPKMS"));
  d->set("/SubFilter", std::make_shared<PdfName>("/ETSI.RFC3161"));
  d->set("/Type", std::make_shared<PdfName>("/DocTimeStamp"));
  return d;
}

// A given `tsaCtx` is the only one asked, with no fall-back to `ctx`; the error is reported
// through `ctx` in either case.
bool pdfsign::timeStampServersReady(MRVctx* ctx, MRVctx* tsaCtx)
{
  MRVctx* servers = tsaCtx != nullptr ? tsaCtx : ctx;
  if (servers != nullptr && servers->profile != nullptr && servers->netManager.isAvailable(SU_DAT, nullptr))
    return true;
  reportError(ctx, "Błąd pobierania znacznika czasu: brak zdefiniowanych serwerów znakowania czasem.");
  return false;
}

// Checks for servers before touching a file, so that a missing configuration (125) leaves the
// output alone. A document without a usable newest section gives 89; other results come from
// addDocTst.
int PdfSigner::addDocumentTimestamp(GenericFile* input, GenericFile* output, int sequence)
{
  if (!pdfsign::timeStampServersReady(ctx, tsaCtx))
    return 125;
  try {
    PdfDocument doc;
    CrossRefDictionary* newest = initPdfDoc(&doc, input);
    if (newest == nullptr || !newest->trailer)
      return 89;
    // Without a number from the caller, the count of cross-reference sections is used; it ends up
    // in the field name.
    if (sequence == -1)
      sequence = static_cast<int>(doc.getCrossRefDictionariesCount());
    PdfSignatureObjects objects;
    analyze(doc, *newest->trailer, &objects, pageRefs, appCtx);
    return addDocTst(&objects, &doc, input, output, sequence);
  } catch (const PdfIoException& e) {
    // Exceptions of these two types become return codes; others pass through to the caller.
    return pdfExceptionCode(e);
  } catch (const PdfFmtException& e) {
    return pdfExceptionCode(e);
  }
}

// The order is fixed: append the update with placeholders, learn the offsets, write the final
// /ByteRange, hash, fetch the token, fill /Contents. The /ByteRange lies inside the hashed bytes,
// so it must be final before the digest is taken, while /Contents is the gap left out and can be
// filled last.
int PdfSigner::addDocTst(PdfSignatureObjects* objects, PdfDocument* doc, GenericFile* input, GenericFile* output,
                         int sequence)
{
  const bool enc = objects->encryptStrings;
  doc->addNewUpdate();
  // A separate output first receives the whole input; for a file updated in place, only the
  // position moves to its end. Either way the earlier bytes stay as they were.
  if (input != output) {
    if (input->set_pos(0) != 0)
      throw PdfReadException();
    if (output->set_pos(0) != 0 || input->copyTo(*output) != 0)
      throw PdfWriteException();
  } else if (output->set_pos(output->length()) != 0) {
    throw PdfWriteException();
  }

  // The catalog again under its own number.
  const PdfIndirectReference& rootRef = *objects->rootRef;
  std::shared_ptr<PdfDictionary> catalog;
  // A catalog that was read as an object of its own is cloned as it stands. In the other case its
  // direct strings are encrypted under the root's number, because it is now written as a separate
  // object.
  if (objects->rootObject && objects->rootObject->object &&
      objects->rootObject->object->type == PDF_TYPE_DICTIONARY) {
    catalog = cloneOf(static_cast<PdfDictionary&>(*objects->rootObject->object));
  } else {
    catalog = cloneOf(*objects->catalog);
    if (enc)
      pdfsign::encryptDirectStrings(doc, *catalog, rootRef.objectNumber, rootRef.generation);
  }
  doc->addObject(holding(rootRef, catalog), false, 0);

  // Both numbers are taken before either object exists, since the widget names the value and the
  // form names the field.
  auto valueRef = doc->getNewIndirectReference();
  auto fieldRef = doc->getNewIndirectReference();

  const std::string fieldName = "DocTimestamp_" + std::to_string(sequence) + "_" + ctimeText(std::time(nullptr));
  // The string is stored inside the field object, so it is encrypted under that object's number
  // and not the value's.
  const std::string nameToken =
      pdfsign::stringToken(doc, fieldName, enc, fieldRef->objectNumber, fieldRef->generation);
  auto widget = createSignatureAnnotation(doc, objects->pageRef, valueRef, nameToken, enc);
  doc->addObject(holding(*fieldRef, widget), false, 0);

  std::shared_ptr<PdfDictionary> form;
  bool formIndirect = false;
  // A form with its own object is cloned and written again under its number. A direct form is
  // edited inside the cloned catalog, and a missing one is created there; the catalog is written
  // only by writeUpdate, so these later changes still reach the file.
  if (objects->acroForm && (objects->acroFormIndirect || objects->acroFormInObjectStream) && objects->acroFormRef) {
    form = cloneOf(*objects->acroForm);
    formIndirect = true;
  } else if (objects->acroForm) {
    auto f = catalog->get("/AcroForm");
    if (!f || f->type != PDF_TYPE_DICTIONARY)
      throw PdfFmtException("Analiza dokumentu PDF. Błąd pobrania słownika AcroForm");
    form = std::static_pointer_cast<PdfDictionary>(f);
  } else {
    form = createAcroForm(doc);
    // The new form lies directly in the catalog, so its string belongs to the root object for
    // encryption.
    if (enc)
      pdfsign::encryptDirectStrings(doc, *form->get("/DA"), rootRef.objectNumber, rootRef.generation);
    catalog->set("/AcroForm", form);
  }

  auto newFieldRef = copyRef(*fieldRef);
  auto fields = form->get("/Fields");
  if (!fields) {
    auto a = std::make_shared<PdfArray>();
    a->items.push_back(newFieldRef);
    form->set("/Fields", a);
  } else if (fields->type == PDF_TYPE_ARRAY) {
    static_cast<PdfArray&>(*fields).items.push_back(newFieldRef);
  } else if (fields->type == PDF_TYPE_INDIRECT_REFERENCE) {
    // When /Fields is a reference, the array it names is written again under its own number and
    // the form keeps the reference.
    const auto& fref = static_cast<PdfIndirectReference&>(*fields);
    auto o = getPdfObject(*doc, fref.objectNumber);
    if (o && o->type == PDF_TYPE_INDIRECT_OBJECT) {
      auto io = cloneOf(static_cast<PdfIndirectObject&>(*o));
      if (!io->object || io->object->type != PDF_TYPE_ARRAY)
        throw PdfFmtException();
      static_cast<PdfArray&>(*io->object).items.push_back(newFieldRef);
      doc->addObject(io, false, 0);
    } else if (o && o->type == PDF_TYPE_ARRAY) {
      auto a = cloneOf(static_cast<PdfArray&>(*o));
      a->items.push_back(newFieldRef);
      doc->addObject(holding(fref, a), false, 0);
    } else {
      throw PdfFmtException();
    }
  } else {
    throw PdfFmtException();
  }
  if (formIndirect) {
    // Inside an object stream the strings carried no encryption of their own; as a separate object
    // the form needs it.
    if (objects->acroFormInObjectStream && enc)
      pdfsign::encryptDirectStrings(doc, *form, objects->acroFormRef->objectNumber, objects->acroFormRef->generation);
    doc->addObject(holding(*objects->acroFormRef, form), false, 0);
  }

  auto value = createDocumentTimestamp();
  auto range = std::static_pointer_cast<PdfArray>(value->get("/ByteRange"));
  auto contents = std::static_pointer_cast<PdfString>(value->get("/Contents"));
  doc->addObject(holding(*valueRef, value), false, 0);

  // Only after this call do the offsets of the two placeholders exist. A return or an exception
  // further down leaves the update in the output.
  doc->writeUpdate(output);

  const std::int64_t length = output->length();
  const std::int64_t s = contents->startOffset;
  const std::int64_t e = contents->endOffset;
  if (range->items.size() != 4)
    throw PdfFmtException();
  if (length < 0 || s <= 0 || e <= s || e > length)
    throw PdfWriteException();
  // Everything except the /Contents slot is covered. With a slot from 30000 to 46384 in a file of
  // 50000 bytes, the range is 0, 30000, 46384, 3616.
  range->update({0, s, e, length - e});
  // Saved before the probe writes the array elsewhere, so it remains the position in the output.
  const std::int64_t rangeAt = range->startOffset;
  {
    // Measures the unpadded array in memory first: one longer than its reserved room would
    // overwrite the entries after it.
    MemFile probe;
    range->reservedWidth = 0;
    range->write(&probe);
    if (probe.len > kPdfByteRangeWidth)
      throw PdfFmtException("Za duży zakres /ByteRange", 233);
  }
  range->reservedWidth = 0;
  if (output->set_pos(rangeAt) != 0)
    throw PdfWriteException();
  range->write(output);

  const LvHashAlgo algo = ctx->cfgManager.getHashAlgo(false, true, false);
  std::unique_ptr<LvHash> hash;
  try {
    hash.reset(lvHashCreateObject(algo));
    if (!hash)
      throw ZirizException("Assertion dhfCtx != nullptr failed in src/pdf/pdfsigner");
    hash->init();
  } catch (const std::exception&) {
    const std::string text = kAddHashFailed + std::to_string(static_cast<int>(algo));
    reportError(ctx, text);
    throw PdfFmtException(text, 0);
  }
  // Hashes the output as it now stands, on both sides of the slot.
  calcDigest(output, 0, s, e, length - e, nullptr, hash.get());
  hash->finish();
  std::vector<unsigned char> digest(hash->getHashOctets());
  hash->getHash(static_cast<unsigned>(digest.size()), digest.data());

  TimeStampResponses responses;
  const int rc = getTimeStampToken(ctx, tsaCtx, digest.data(), static_cast<unsigned>(digest.size()), algo, &responses);
  // Codes up to 10 do not stop the work; the response list decides then.
  if (rc > 10)
    return rc;
  TimeStampResponse* response = responses.GetHead();
  if (response == nullptr)
    return 128;
  MemFile der;
  if (response->timeStampToken.write(&der) < 1 || der.len < 1)
    return 100;
  if (der.len > kPdfMaxSignatureSize) {
    // The slot holds 8191 bytes; the output keeps the placeholder.
    reportError(ctx, "Tworzenie znacznika czasu PDF. Znacznik czasu jest za duży dla pola /Contents: " +
                         std::to_string(der.len));
    return 233;
  }
  std::string hex;
  bin2Hex(reinterpret_cast<const char*>(der.pBuf), static_cast<int>(der.len), false, hex);
  // Only the opening bracket and the digits are written; the remainder of the slot keeps what the
  // placeholder put there.
  contents->value = "<" + hex;
  contents->reservedWidth = 0;
  if (output->set_pos(s) != 0)
    throw PdfWriteException();
  if (output->write(contents->value.size(), contents->value.data()) != 0)
    throw PdfWriteException();
  return 0;
}

// Reads the token first, because it names the algorithm for hashing the document. A bad token
// throws, but a readable range that fails the check gives nullptr, so callers must handle both.
// The digest is stored in the token and not compared here.
std::shared_ptr<TimeStampToken> PdfSigner::getDocTimestamp(GenericFile* file, PdfDictionary* dictionary,
                                                           PdfDocument* doc)
{
  std::string bytes = pdfverify::leadingElement(getSignatureFromDictionary(dictionary));
  auto token = std::make_shared<TimeStampToken>();
  {
    MemFile in(&bytes[0], static_cast<long>(bytes.size()), 0);
    long r = -1;
    try {
      r = token->contentInfo.read(&in, static_cast<long>(bytes.size()), 0);
    } catch (const std::exception&) {
      // A parser exception counts like a failed read, so both end in the same message below.
      r = -1;
    }
    LvHashAlgo algo = static_cast<LvHashAlgo>(0);
    if (r < 1 || !SignatureVerifier::checkTimeStamp(&token->contentInfo, &token->tstInfo, &algo)) {
      reportError(ctx, kBadToken);
      throw PdfFmtException(kBadToken);
    }
    token->imprintAlgo = algo;
  }
  std::string why;
  const pdfverify::Frame frame = pdfverify::checkFrame(doc, file, dictionary, &why);
  if (!frame.valid) {
    std::int64_t r[4];
    // A range that cannot even be read throws; one that can is reported with the reason the check
    // gave.
    if (!pdfverify::byteRangeOf(dictionary, r))
      throw PdfFmtException();
    reportError(ctx, "Weryfikowanie podpisu PDF. Niepoprawny zakres /ByteRange znacznika czasu dokumentu: " + why);
    return nullptr;
  }
  std::unique_ptr<LvHash> hash;
  try {
    hash.reset(lvHashCreateObject(token->imprintAlgo));
    if (!hash)
      throw ZirizException("Assertion dhfCtx != nullptr failed in src/pdf/pdfsigner");
    hash->init();
  } catch (const std::exception&) {
    const std::string text = kReadHashFailed + std::to_string(static_cast<int>(token->imprintAlgo));
    reportError(ctx, text);
    throw PdfFmtException(text);
  }
  // Uses the algorithm of the token's imprint, so that the two digests can be compared.
  calcDigest(file, frame.offset1, frame.length1, frame.offset2, frame.length2, nullptr, hash.get());
  hash->finish();
  std::string digest(hash->getHashOctets(), '\0');
  hash->getHash(static_cast<unsigned>(digest.size()), reinterpret_cast<unsigned char*>(&digest[0]));
  token->digestValues.clear();
  token->digestValues.push_back(digest);
  return token;
}
