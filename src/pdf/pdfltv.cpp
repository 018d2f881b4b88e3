// Long-term validation data: for every signature the CMS engine builds the
// long form in memory (verifying it and gathering certificate and revocation
// values); those values go into one incremental update holding a document
// security store with one VRI entry per signature. An existing store is
// merged: everything it referenced stays referenced. The archive form adds a
// document time-stamp: before the store when a signature has no valid
// time-stamp of its own (the store then holds the time-stamp's data too),
// after it otherwise.
#include <climits>
#include <ctime>

#include "MemFile.h"
#include "attribute.h"
#include "crl.h"
#include "ocspresp.h"
#include "pdfdss.h"
#include "pdfsecurity.h"
#include "pdfsigner.h"
#include "pdfsignint.h"
#include "pdfverifyint.h"
#include "signcert.h"
#include "src/api/cms/cmsreaders.h"
#include "src/api/messages/cmssigapi_int.h"
#include "src/api/core/base64api.h"
#include "src/api/cades/crlcrtvalues.h"
#include "src/api/core/crtapi_int.h"
#include "src/api/core/hashlistapi.h"
#include "pdfdssmap.h"
#include "src/misc/hashalgo.h"
#include "src/api/messages/msgctxapi_int.h"
#include "src/api/core/mrvctx.h"
#include "src/api/core/optapi_int.h"
#include "src/api/messages/siginfo.h"
#include "src/api/cms/smimectx.h"
#include "src/src/keys/msgctx.h"

namespace {

using pdfsign::holding;

const char kLtv[] = "Tworzenie formy PDF LTV. Błąd wywołania funkcji ";
const char kOidCertValues[] = "1.2.840.113549.1.9.16.2.23";
const char kOidRevocationValues[] = "1.2.840.113549.1.9.16.2.24";
// Returned when a signature fails the frame check, when the document has no signatures, or when
// none of them gave data. The signature loop in addLong also compares against it to decide whether
// a signature may be skipped, so other failures must not reuse this value.
constexpr int kArchiveError = 156;

void error(MRVctx* ctx, const std::string& text)
{
  InfoFile::Tag t("E");
  t.msgClass = 2;
  ctx->report << t << text;
}

void nestedError(MRVctx* ctx, const std::string& text)
{
  InfoFile::Level outer(ctx->report, "E");
  error(ctx, text);
}

// Gives an object's encoding as a string copied out of the local MemFile. An object that writes
// nothing throws, so an empty value never reaches a store.
std::string derOf(const ASNobject& o)
{
  MemFile m;
  if (o.write(&m) < 1 || m.pBuf == nullptr || m.len < 1)
    throw PdfFmtException();
  return std::string(reinterpret_cast<const char*>(m.pBuf), static_cast<std::size_t>(m.len));
}

// Encodes one DER element. A body under 128 bytes gets a single length byte; a longer one gets a
// count byte and then the length, highest byte first. A body of 300 bytes (0x012C) is written as
// the tag, 82 01 2C and the body.
std::string tlv(unsigned char tag, const std::string& body)
{
  std::string out(1, static_cast<char>(tag));
  const std::size_t n = body.size();
  if (n < 0x80) {
    out += static_cast<char>(n);
  } else {
    std::string len;
    for (std::size_t v = n; v != 0; v >>= 8)
      len.insert(len.begin(), static_cast<char>(v & 0xFF));
    out += static_cast<char>(0x80 | len.size());
    out += len;
  }
  return out + body;
}

// An OCSPResponse (successful) wrapping a basic response's DER.
std::string ocspResponseOf(const std::string& basic)
{
  // The length is given again as 11 where the string is built, so the literal and that number must
  // change together.
  static const char kBasicOid[] = "\x06\x09\x2B\x06\x01\x05\x05\x07\x30\x01\x01";
  const std::string bytes = tlv(0x30, std::string(kBasicOid, 11) + tlv(0x04, basic));
  // The explicit length 3 is needed because the last of these bytes is zero, and a plain C string
  // would stop before it. With a basic response of 300 bytes the inner sequence takes 319 bytes
  // and the whole result 330.
  return tlv(0x30, std::string("\x0A\x01\x00", 3) + tlv(0xA0, bytes));
}

// Formats the current time in UTC as a PDF date of 17 characters: "D:", fourteen digits and "Z".
// If formatting fails the result is empty, which addDss takes as a reason to leave /TU out.
std::string utcNow()
{
  const std::time_t t = std::time(nullptr);
  std::tm utc{};
  gmtime_r(&t, &utc);
  char b[32];
  if (std::strftime(b, sizeof b, "D:%Y%m%d%H%M%SZ", &utc) == 0)
    return std::string();
  return b;
}

// The VRI key of a signature value (CRL, OCSP): SHA-1 of an OCTET STRING
// holding the value's octets after a zero unused-bits octet.
std::string valueKey(PdfSigner& hasher, const ASNbitstr& bits)
{
  const char* m = bits.getMemory();
  const long n = bits.getContentsLength();
  std::string v = m != nullptr && n > 0 ? std::string(m, static_cast<std::size_t>(n)) : std::string();
  // The zero octet belongs to the BIT STRING encoding and not to the value. Contents of 257 octets
  // that start with zero are thus passed on as 04 82 01 00 followed by the remaining 256.
  if (!v.empty() && v[0] == '\0')
    v.erase(0, 1);
  return hasher.getSignatureHash(tlv(0x04, v));
}

// Marks a PDF operation as running on the context for the time of one
// engine call: the validation-data pointers are set, and cleared on every
// way out.
struct PdfRunScope {
  // The scope borrows the context and both lists. The lists must outlive it, which is why addLong
  // declares them ahead of the scope in the same block.
  MRVctx* ctx;
  PdfRunScope(MRVctx* c, const SignatureCrtValues* certs, const SignatureRevValues* revs) : ctx(c)
  {
    ctx->pdfLtvValues.certificates = certs;
    ctx->pdfLtvValues.revocations = revs;
  }
  // Resets to the default values and does not restore what was set before, so scopes on one
  // context must not be nested: the inner one would clear the outer one's pointers.
  ~PdfRunScope() { ctx->pdfLtvValues = MRVctx::PdfLtvValues(); }
  // A copy would clear the context's pointers when it is destroyed, while the first scope is still
  // in use.
  PdfRunScope(const PdfRunScope&) = delete;
  PdfRunScope& operator=(const PdfRunScope&) = delete;
};

}  // namespace

// Fills the map from a long-form SignedData. Certificates come from the SignedData, then from
// extraCertificates (may be null), then from the signer's unsigned attributes, and are appended
// without removing duplicates. On a malformed attribute it returns 89, and the map may already
// hold entries for CRLs or OCSP responses read before it; callers drop the map in that case.
int extractCertsCrlsAndOcsps(MRVctx* ctx, SignedData* signedData, const std::string& key,
                             const CertificateList* extraCertificates, PdfDssMap* map)
{
  // Just the first SignerInfo is used; attributes of further signers are not read.
  __ListPosition* first = signedData->signerInfos.GetHeadPosition();
  SignerInfo* si = first != nullptr ? ASNsetList<SignerInfo>::GetAt(first) : nullptr;
  if (si == nullptr) {
    error(ctx, "Struktura SignedData nie zawiera elementów SignerInfo");
    return 89;
  }
  const std::string time = utcNow();
  PdfSigner hasher(ctx);
  auto data = std::make_shared<PdfDssData>();
  // Copies the certificate because the map outlives the reader that holds signedData. Null list
  // items are passed over.
  auto addCert = [&data](const SignedCertificate* c) {
    if (c == nullptr)
      return;
    auto copy = std::make_shared<SignedCertificate>();
    *copy = *c;
    data->certificates.certificates.push_back(copy);
  };
  if (signedData->certificatesPresent)
    for (__ListPosition* p = signedData->certificates.GetHeadPosition(); p != nullptr;)
      addCert(ASNsetList<SignedCertificate>::GetNext(p));
  if (extraCertificates != nullptr)
    for (__ListPosition* p = extraCertificates->GetHeadPosition(); p != nullptr;)
      addCert(ASNsequenceList<SignedCertificate>::GetNext(p));
  if (si->unsignedAttrsPresent) {
    for (__ListPosition* p = si->unsignedAttrs.GetHeadPosition(); p != nullptr;) {
      Attribute* a = ASNsetList<Attribute>::GetNext(p);
      if (a == nullptr)
        continue;
      if (a->attrType == kOidCertValues) {
        ASNsequenceList<SignedCertificate> certs;
        // The attribute must carry exactly one value, and that value must parse as a list of
        // certificates; anything else ends the whole collection.
        if (a->getValueCount() != 1 || !a->getValue(certs, 0)) {
          nestedError(ctx, "Błędny format atrybutu CertificateValues");
          return 89;
        }
        for (__ListPosition* q = certs.GetHeadPosition(); q != nullptr;)
          addCert(ASNsequenceList<SignedCertificate>::GetNext(q));
      } else if (a->attrType == kOidRevocationValues) {
        RevocationValues values;
        if (a->getValueCount() != 1 || !a->getValue(values, 0)) {
          nestedError(ctx, "Błędny format atrybutu RevocationValues");
          return 89;
        }
        if (values.crlValsPresent)
          for (__ListPosition* q = values.crlVals.inner.GetHeadPosition(); q != nullptr;) {
            auto crl = std::make_shared<SignedCertRevList>();
            *crl = *ASNsequenceList<SignedCertRevList>::GetNext(q);
            // The CRL is signed too, so it gets a map entry of its own under the key of its
            // signature value. That entry holds just the time; the CRL itself goes to the entry of
            // the document signature.
            auto entry = std::make_shared<PdfDssData>();
            entry->time = time;
            const std::string k = valueKey(hasher, crl->signatureValue);
            if (!k.empty())
              (*map)[k] = entry;
            data->revocations.values.push_back(std::make_shared<CrlOrOcspValue>(crl));
          }
        if (values.ocspValsPresent)
          for (__ListPosition* q = values.ocspVals.inner.GetHeadPosition(); q != nullptr;) {
            auto ocsp = std::make_shared<BasicOCSPResponse>();
            *ocsp = *ASNsequenceList<BasicOCSPResponse>::GetNext(q);
            // As for a CRL, but this entry carries no time either, so addDss writes an empty
            // dictionary for it.
            const std::string k = valueKey(hasher, ocsp->signature);
            if (!k.empty())
              (*map)[k] = std::make_shared<PdfDssData>();
            data->revocations.values.push_back(std::make_shared<CrlOrOcspValue>(ocsp));
          }
      }
    }
  }
  // The signature's own entry is stored last, once all attributes have parsed, so a failed run
  // never leaves it half filled.
  data->time = time;
  (*map)[key] = data;
  return 0;
}

// Prepares a message context for building the long form of the given CMS. Once the context is
// created it stays in *out even if a later step fails, so the caller must take ownership before
// looking at the result. The first two calls fail on any nonzero code; the last two fail only
// above 10, and lower codes are turned into 0.
int PdfSigner::initAddLong(SMIMEctx** out, const std::string& contents)
{
  int rc = mrvSetOptionInt(ctx, 14, 1);
  if (rc != 0) {
    error(ctx, std::string(kLtv) + "mrvSetOption: " + std::to_string(rc));
    return rc;
  }
  rc = mrvCreateMsgCtxInt(out, ctx);
  if (rc != 0) {
    error(ctx, std::string(kLtv) + "mrvCreateMsgCtx: " + std::to_string(rc));
    return rc;
  }
  // MemFile takes a writable buffer, so it works on a copy that lives as long as the file object
  // does.
  std::string copy = contents;
  MemFile in(&copy[0], static_cast<long>(copy.size()), 0);
  rc = mrvSetDigestAlgoFromMsgSignatureGF(*out, &in);
  if (rc > 10) {
    error(ctx, std::string(kLtv) + "mrvSetDigestAlgoFromMsgSignature: " + std::to_string(rc));
    return rc;
  }
  rc = mrvProcessMsgInitInt(*out, MSG_ADD_LONG);
  if (rc > 10) {
    error(ctx, std::string(kLtv) + "mrvProcessMsgInit: " + std::to_string(rc));
    return rc;
  }
  return 0;
}

// Runs the engine on one signature and adds the gathered values to the map. The message must come
// from initAddLong and must already hold the document's digest, which addLongInt computes in
// between.
int PdfSigner::addLong(SMIMEctx* message, const std::string& contents, PdfDssMap* map)
{
  const std::string cms = pdfverify::leadingElement(contents);
  std::string copy = cms;
  MemFile in(&copy[0], static_cast<long>(copy.size()), 0);
  MemFile out;
  int rc;
  {
    // While this document's long form is built the engine offers the
    // context's document time-stamps to the signature; the store of the
    // document is not used as validation data (empty lists).
    const SignatureCrtValues noCertificates;
    const SignatureRevValues noRevocations;
    PdfRunScope scope(ctx, &noCertificates, &noRevocations);
    rc = mrvAddArchiveFormMsgSignatureGF(message, MSG_ADD_LONG, &in, &out, nullptr, false);
  }
  if (rc > 10) {
    error(ctx, std::string(kLtv) + "mrvAddArchiveFormMsgSignatureGF: " + std::to_string(rc));
    return rc;
  }
  SignedDataReader reader;
  // The engine leaves the position after the data it wrote; the reader has to start at the
  // beginning.
  out.set_pos(0);
  rc = reader.read(out);
  if (rc != 0 || reader.current == nullptr) {
    error(ctx, "Tworzenie formy PDF LTV. Błąd odczytu struktury SignedData: " + std::to_string(rc != 0 ? rc : 89));
    return rc != 0 ? rc : 89;
  }
  // The key is hashed from the contents as they were passed in, not from the leading element cut
  // out above, so bytes after that element change the key.
  const std::string key = getSignatureHash(contents);
  if (key.empty()) {
    error(ctx, std::string(kLtv) + "mrvHashMem: " + std::to_string(100));
    return 100;
  }
  return extractCertsCrlsAndOcsps(ctx, reader.current, key, nullptr, map);
}

// Collects the validation data of one signature dictionary into the map. The checks run before any
// engine call, so a signature with a bad /ByteRange or frame costs no message context and adds
// nothing to the map.
int PdfSigner::addLongInt(GenericFile* in, PdfObject* signatureDictionary, PdfDssMap* map, PdfDocument* doc)
{
  if (signatureDictionary == nullptr || signatureDictionary->type != PDF_TYPE_DICTIONARY)
    throw PdfFmtException();
  auto* dict = static_cast<PdfDictionary*>(signatureDictionary);
  const std::string contents = getSignatureFromDictionary(dict);
  // Two pairs of offset and length. With [0 840 960 240] the bytes 0 to 839 and 960 to 1199 are
  // digested, and the gap from 840 to 959 holds /Contents.
  std::int64_t r[4];
  if (!pdfverify::byteRangeOf(dict, r))
    throw PdfFmtException("Invalid /ByteRange object");
  // Data are collected only for a signature that frames its own contents.
  std::string why;
  if (!pdfverify::checkFrame(doc, in, dict, &why).valid) {
    error(ctx, "Tworzenie formy PDF LTV. Niepoprawny zakres /ByteRange: " + why);
    return kArchiveError;
  }
  SMIMEctx* raw = nullptr;
  const int rc = initAddLong(&raw, pdfverify::leadingElement(contents));
  // Takes ownership before rc is tested, because initAddLong can fail with a context already
  // created.
  std::unique_ptr<SMIMEctx> message(raw);
  if (rc != 0)
    return rc;
  // Must follow initAddLong, which sets the digest algorithm from the signature, and precede
  // addLong, which needs the finished digest.
  calcDigest(in, r[0], r[1], r[2], r[3],
             message.get(), nullptr);
  return addLong(message.get(), contents, map);
}

// Writes the document with validation data for its signatures. All data are collected before
// addDss first touches out, so an error up to that point leaves out unwritten. In and out may be
// the same file; PDF exceptions are turned into return codes.
int PdfSigner::addLong(GenericFile* in, GenericFile* out)
{
  try {
    PdfDocument doc;
    CrossRefDictionary* newest = initPdfDoc(&doc, in);
    if (newest == nullptr || !newest->trailer)
      return 89;
    std::vector<PdfSigOrTst> list;
    PdfDssMap existing;
    findSignatures(doc, *newest->trailer, list, &existing, pdfsign::encrypted(&doc));
    pdfverify::pageSignatures(doc, *newest->trailer, list);
    // The list lives in the context, so tokens of an earlier run would otherwise be offered to
    // this document's signatures.
    ctx->docTimeStamps.clear();
    const long anyValid = ctx->cfgManager.getIntOpt(48);
    if (list.empty())
      return kArchiveError;
    PdfDssMap map;
    int done = 0;
    // Walks from the end so that a signature sees the time-stamps that stand after it in the list.
    // For S1, T1, S2, T2 the loop loads T2, handles S2 with T2 alone, loads T1 and then handles S1
    // with both.
    for (auto it = list.rbegin(); it != list.rend(); ++it) {
      auto* dict = static_cast<PdfDictionary*>(it->dictionary.get());
      if (it->isTimestamp) {
        // A time-stamp with a bad frame, or one that yields no token, is passed over without an
        // error.
        if (pdfverify::checkFrame(&doc, in, dict, nullptr).valid) {
          auto token = getDocTimestamp(in, dict, &doc);
          // Inserting at the front undoes the reverse walk and keeps the tokens in list order.
          if (token)
            ctx->docTimeStamps.insert(ctx->docTimeStamps.begin(), token);
        }
        continue;
      }
      const int rc = addLongInt(in, dict, &map, &doc);
      // Codes from 1 to 10 count as success here, as they do for the engine calls.
      if (rc <= 10) {
        ++done;
        continue;
      }
      // With option 48 set to 1 a signature that fails the frame check is skipped and the others
      // still get their data. Any other error stops the run whatever the option says.
      if (rc == kArchiveError && anyValid == 1)
        continue;
      return rc;
    }
    // Reached with nothing done when the list held only time-stamps or every signature was
    // skipped; no update is written then.
    if (done == 0)
      return kArchiveError;
    PdfSignatureObjects objects;
    analyze(doc, *newest->trailer, &objects, pageRefs, appCtx);
    return addDss(&objects, &doc, &map, in, out);
  } catch (const PdfIoException& e) {
    return pdfExceptionCode(e);
  } catch (const PdfFmtException& e) {
    return pdfExceptionCode(e);
  }
}

// Adds the store and a document time-stamp in the order the signatures call for. Both steps append
// to out, so whichever comes second works on the output of the first.
int PdfSigner::addArchive(GenericFile* in, GenericFile* out)
{
  // The archive form ends with a document time-stamp: without a server
  // nothing is written.
  if (!pdfsign::timeStampServersReady(ctx, tsaCtx))
    return 125;
  try {
    // Verifying moves the position, so the start is kept and restored before the document is read
    // again.
    const std::int64_t start = in->get_pos();
    std::vector<std::unique_ptr<SigInfo>> results;
    (void)verify(in, results);
    bool unstamped = false;
    // One signature without a valid time-stamp is enough to put the document time-stamp first. A
    // missing result counts as unstamped.
    for (const auto& r : results)
      unstamped = unstamped || !r || !r->hasValidSignatureTimestamp();
    // Counted before anything is added: a document with two results gives the new time-stamp the
    // number 3.
    const int ordinal = static_cast<int>(results.size()) + 1;
    if (in->set_pos(start) != 0)
      throw PdfReadException();
    if (unstamped) {
      // The document time-stamp first: it dates the signatures, and the
      // store after it holds the validation data of both.
      const int ts = addDocumentTimestamp(in, out, ordinal);
      if (ts != 0)
        return ts;
      if (out->set_pos(0) != 0)
        throw PdfWriteException();
      return addLong(out, out);
    }
    // Both steps below run in place on out, so the document is copied there first and in is not
    // used again.
    if (out->set_pos(0) != 0 || in->copyTo(*out) != 0)
      throw PdfWriteException();
    if (out->set_pos(0) != 0)
      throw PdfWriteException();
    const int rc = addLong(out, out);
    if (rc != 0)
      return rc;
    // Every signature is dated already: the time-stamp covers the store.
    if (out->set_pos(0) != 0)
      throw PdfWriteException();
    return addDocumentTimestamp(out, out, ordinal);
  } catch (const PdfIoException& e) {
    return pdfExceptionCode(e);
  } catch (const PdfFmtException& e) {
    return pdfExceptionCode(e);
  }
}

// Writes one incremental update: a new version of the catalog, a stream for each certificate, CRL
// and OCSP response, an entry for each map key, and the store that ties them together. Failures
// are thrown; the only return value is 0.
int PdfSigner::addDss(PdfSignatureObjects* objects, PdfDocument* doc, PdfDssMap* map, GenericFile* in,
                      GenericFile* out)
{
  const bool enc = objects->encryptStrings;
  doc->addNewUpdate();
  // In place, the update goes after the last byte. The existing bytes must not move, since the
  // byte ranges of earlier signatures refer to them.
  if (in == out) {
    if (out->set_pos(out->length()) != 0)
      throw PdfWriteException();
  } else {
    if (in->set_pos(0) != 0)
      throw PdfReadException();
    if (out->set_pos(0) != 0 || in->copyTo(*out) != 0)
      throw PdfWriteException();
  }

  const PdfIndirectReference& rootRef = *objects->rootRef;
  // The catalog is cloned because /DSS is set on it below, and the objects already loaded should
  // stay as they were.
  std::shared_ptr<PdfDictionary> catalog;
  if (objects->rootObject && objects->rootObject->object &&
      objects->rootObject->object->type == PDF_TYPE_DICTIONARY) {
    catalog = std::shared_ptr<PdfDictionary>(
        static_cast<PdfDictionary*>(static_cast<PdfDictionary&>(*objects->rootObject->object).clone()));
  } else {
    catalog = std::shared_ptr<PdfDictionary>(static_cast<PdfDictionary*>(objects->catalog->clone()));
    // Only this branch encrypts the strings, under the number and generation of the root, which is
    // the object the catalog is written as.
    if (enc)
      pdfsign::encryptDirectStrings(doc, *catalog, rootRef.objectNumber, rootRef.generation);
  }

  // What an earlier store referenced stays referenced.
  auto certs = std::make_shared<PdfArray>();
  auto crls = std::make_shared<PdfArray>();
  auto ocsps = std::make_shared<PdfArray>();
  auto vri = std::make_shared<PdfDictionary>();
  // The old store may be a direct dictionary or a reference; a reference is resolved and its
  // indirect object unwrapped. Anything else is treated as no store.
  if (auto old = catalog->get("/DSS")) {
    std::shared_ptr<PdfObject> o = old;
    if (o->type == PDF_TYPE_INDIRECT_REFERENCE) {
      o = getPdfObject(*doc, static_cast<PdfIndirectReference&>(*o).objectNumber);
      if (o && o->type == PDF_TYPE_INDIRECT_OBJECT)
        o = static_cast<PdfIndirectObject&>(*o).object;
    }
    if (o && o->type == PDF_TYPE_DICTIONARY) {
      auto& store = static_cast<PdfDictionary&>(*o);
      // Copies the references of one old array ahead of the new ones. Items that are not
      // references are left out, and an array that cannot be read is skipped so that a damaged
      // store does not stop the update.
      auto keep = [&](const char* key, PdfArray& into) {
        auto a = store.get(key);
        if (!a)
          return;
        std::shared_ptr<PdfArray> items;
        try {
          items = getPdfArray(*doc, a);
        } catch (const PdfFmtException&) {
          return;
        }
        for (const auto& i : items->items)
          if (i && i->type == PDF_TYPE_INDIRECT_REFERENCE)
            into.items.push_back(std::shared_ptr<PdfObject>(i->clone()));
      };
      keep("/Certs", *certs);
      keep("/CRLs", *crls);
      keep("/OCSPs", *ocsps);
      if (auto v = store.get("/VRI")) {
        std::shared_ptr<PdfObject> vo = v;
        if (vo->type == PDF_TYPE_INDIRECT_REFERENCE) {
          vo = getPdfObject(*doc, static_cast<PdfIndirectReference&>(*vo).objectNumber);
          if (vo && vo->type == PDF_TYPE_INDIRECT_OBJECT)
            vo = static_cast<PdfIndirectObject&>(*vo).object;
        }
        // Old entries are carried over by reference only, under their old keys; a direct
        // dictionary is not copied.
        if (vo && vo->type == PDF_TYPE_DICTIONARY)
          for (const auto& kv : static_cast<PdfDictionary&>(*vo).entries)
            if (kv.second && kv.second->type == PDF_TYPE_INDIRECT_REFERENCE)
              vri->set(kv.first, std::shared_ptr<PdfObject>(kv.second->clone()));
      }
    }
  }

  // Reusing the root's number and generation makes this version replace the earlier catalog for
  // readers of the updated file.
  doc->addObject(holding(rootRef, catalog), false, 0);
  // Numbers are reserved before the objects exist, so that the catalog can point to the store and
  // the store to the /VRI dictionary, both of which are completed later.
  auto dssRef = doc->getNewIndirectReference();
  auto vriRef = doc->getNewIndirectReference();
  catalog->set("/DSS", std::make_shared<PdfIndirectReference>(dssRef->objectNumber, dssRef->generation));

  // Writes one DER value as a stream object and lists its reference twice, in the store's array
  // and in the entry's. Values are not compared, so a certificate shared by two signatures becomes
  // two streams.
  auto addStream = [&](const std::string& der, PdfArray& store, PdfArray& entry) {
    auto ref = doc->getNewIndirectReference();
    store.items.push_back(std::make_shared<PdfIndirectReference>(ref->objectNumber, ref->generation));
    entry.items.push_back(std::make_shared<PdfIndirectReference>(ref->objectNumber, ref->generation));
    std::string data = der;
    // The object number and generation enter the encryption, so the reference has to be taken
    // first.
    if (enc) {
      std::string cipher;
      if (!encryptBuffer(doc, data.data(), static_cast<long>(data.size()), &cipher, ref->objectNumber,
                         ref->generation))
        throw PdfWriteException("Cannot encrypt PDF stream");
      data.swap(cipher);
    }
    auto d = std::make_shared<PdfDictionary>();
    // Set after encryption because /Length counts the bytes stored in the file, which can differ
    // from the length of the DER.
    d->set("/Length", std::make_shared<PdfInteger>(static_cast<int>(data.size())));
    d->stream = std::make_shared<PdfStream>(data.data(), data.size());
    doc->addObject(holding(*ref, d), false, 0);
  };

  // Each key gives one entry object, including the keys of CRLs and OCSP responses, whose entries
  // hold no values.
  for (const auto& kv : *map) {
    if (!kv.second)
      continue;
    const PdfDssData& data = *kv.second;
    auto entryRef = doc->getNewIndirectReference();
    PdfArray entryCerts, entryCrls, entryOcsps;
    for (const auto& c : data.certificates.certificates)
      if (c)
        addStream(derOf(*c), *certs, entryCerts);
    for (const auto& v : data.revocations.values) {
      if (!v)
        continue;
      if (v->m_crl)
        addStream(derOf(*v->m_crl), *crls, entryCrls);
      if (v->m_ocsp)
        addStream(ocspResponseOf(derOf(*v->m_ocsp)), *ocsps, entryOcsps);
    }
    // Empty arrays are omitted, so an entry names only the kinds of data it has.
    auto entry = std::make_shared<PdfDictionary>();
    if (!entryCerts.items.empty())
      entry->set("/Cert", std::make_shared<PdfArray>(entryCerts));
    if (!entryCrls.items.empty())
      entry->set("/CRL", std::make_shared<PdfArray>(entryCrls));
    if (!entryOcsps.items.empty())
      entry->set("/OCSP", std::make_shared<PdfArray>(entryOcsps));
    // The string belongs to the entry object, so it is encoded with that object's number and
    // generation.
    if (!data.time.empty())
      entry->set("/TU", pdfsign::token(pdfsign::stringToken(doc, data.time, enc, entryRef->objectNumber,
                                                             entryRef->generation)));
    doc->addObject(holding(*entryRef, entry), false, 0);
    // A key given again takes this run's entry.
    vri->set("/" + kv.first, std::make_shared<PdfIndirectReference>(entryRef->objectNumber, entryRef->generation));
  }
  // Added after the loop, when the entries of this run have joined those kept from the old store.
  doc->addObject(holding(*vriRef, vri), false, 0);

  auto dss = std::make_shared<PdfDictionary>();
  dss->set("/Type", std::make_shared<PdfName>("/DSS"));
  dss->set("/VRI", std::make_shared<PdfIndirectReference>(vriRef->objectNumber, vriRef->generation));
  if (!ocsps->items.empty())
    dss->set("/OCSPs", ocsps);
  if (!crls->items.empty())
    dss->set("/CRLs", crls);
  if (!certs->items.empty())
    dss->set("/Certs", certs);
  doc->addObject(holding(*dssRef, dss), false, 0);
  // Writes at the end of out, where the seek or the copy at the top left the position.
  doc->writeUpdate(out);
  return 0;
}

// ---------------------------------------------------------------- the DSS map

int PdfSigner::getDssOCSP(PdfDssMap* dss, OCSPPdfDssMap* map)
{
  // Taken once and put in parentheses as a PDF literal string. All entries get this time,
  // including those that carried none, and the times stored in the source map are not used.
  const std::string tu = "(" + utcNow() + ")";
  for (const auto& kv : *dss) {
    if (!kv.second)
      continue;
    // Held by the unique_ptr until put receives it, so a throw from derOf does not leak a
    // half-filled entry.
    std::unique_ptr<OCSPPdfDssData> data(new OCSPPdfDssData());
    for (const auto& c : kv.second->certificates.certificates)
      if (c)
        data->certificates.push_back(std::make_shared<SignedCertificate>(*c));
    for (const auto& v : kv.second->revocations.values) {
      if (!v)
        continue;
      if (v->m_crl)
        data->crls.push_back(derOf(*v->m_crl));
      if (v->m_ocsp)
        data->ocsps.push_back(ocspResponseOf(derOf(*v->m_ocsp)));
    }
    data->tu = tu;
    map->put(kv.first, data.release());
  }
  return 0;
}

// Does the work of addLongInt when the caller has only the signature's hex text and the document
// digests. Missing or empty arguments return 20; extraCertificates may be null. The caller's map
// is filled in the last call, so an error code leaves it untouched.
int PdfSigner::getLongForContents(const char* contentsHex, long length, const HashPairList* digests,
                                  const CertificateList* extraCertificates, OCSPPdfDssMap* map)
{
  if (contentsHex == nullptr || length <= 0 || digests == nullptr || map == nullptr)
    return 20;
  // The text between the angle brackets, decoded as a /Contents value is.
  auto wrapped = std::make_shared<PdfDictionary>();
  // With the brackets the text is a PDF hex string, so the key comes from the same decoding as for
  // a signature read from a file.
  wrapped->set("/Contents", std::make_shared<PdfString>("<" + std::string(contentsHex, static_cast<std::size_t>(length)) + ">"));
  const std::string contents = getSignatureFromDictionary(wrapped.get());
  const std::string cms = pdfverify::leadingElement(contents);

  SMIMEctx* raw = nullptr;
  int rc = initAddLong(&raw, cms);
  std::unique_ptr<SMIMEctx> message(raw);
  if (rc != 0)
    return rc;
  // The caller's digests of the byte ranges stand for the content; read
  // without the list's cursor, so one list serves any number of calls.
  for (const auto& p : digests->pairs()) {
    void* decoded = nullptr;
    long decodedLength = 0;
    const int d = mrvBase64DecodeMem(p.second.data(), static_cast<long>(p.second.size()), &decoded, &decodedLength);
    std::string value;
    if (d == 0 && decoded != nullptr && decodedLength > 0)
      value.assign(static_cast<const char*>(decoded), static_cast<std::size_t>(decodedLength));
    // Freed before the checks below, so the early return for a bad digest does not leak the
    // buffer.
    if (decoded != nullptr)
      mrvDeleteBufferAPI(decoded, decodedLength);
    const LvHashAlgo lv = hashAlgo2lvHashAlgo(p.first);
    // The length must match the algorithm: a SHA-256 digest has to decode to exactly 32 bytes. A
    // failed decode leaves value empty and is refused here too.
    if (value.empty() || lv == 0 || static_cast<long>(value.size()) != msgctx::digestLength(p.first)) {
      error(ctx, "Tworzenie formy PDF LTV. Błędny skrót dokumentu dla algorytmu: " +
                     std::to_string(static_cast<int>(p.first)));
      return 20;
    }
    // These two fields are overwritten on each pass, so the last pair remains in them, while
    // setHash files each digest under its own algorithm.
    message->storedDigest.assign(value.begin(), value.end());
    message->storedDigestAlgo = lv;
    message->getSignEnvMsgCtx()->digests.setHash(lv, reinterpret_cast<unsigned char*>(&value[0]),
                                                 static_cast<unsigned>(value.size()));
  }

  std::string copy = cms;
  MemFile in(&copy[0], static_cast<long>(copy.size()), 0);
  MemFile out;
  rc = mrvAddArchiveFormMsgSignatureGF(message.get(), MSG_ADD_LONG, &in, &out, nullptr, false);
  if (rc > 10) {
    error(ctx, std::string(kLtv) + "mrvAddArchiveFormMsgSignatureGF: " + std::to_string(rc));
    return rc;
  }
  SignedDataReader reader;
  out.set_pos(0);
  rc = reader.read(out);
  if (rc != 0 || reader.current == nullptr) {
    error(ctx, "Tworzenie formy PDF LTV. Błąd odczytu struktury SignedData: " + std::to_string(rc != 0 ? rc : 89));
    return rc != 0 ? rc : 89;
  }
  const std::string key = getSignatureHash(contents);
  if (key.empty())
    return 100;
  PdfDssMap local;
  rc = extractCertsCrlsAndOcsps(ctx, reader.current, key, extraCertificates, &local);
  if (rc != 0)
    return rc;
  return getDssOCSP(&local, map);
}
