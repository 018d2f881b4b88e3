// Listing the signature fields and document time-stamps of a document, and
// reading its document security store.
#include <cctype>
#include <set>

#include "MemFile.h"
#include "crl.h"
#include "ocspresp.h"
#include "pdfdss.h"
#include "pdfsigner.h"
#include "signcert.h"
#include "src/src/validation/ocspcheck.h"

namespace {

std::string lower(std::string s)
{
  // The cast to unsigned char matters: std::tolower is undefined for negative values, which bytes
  // above 0x7F would be where char is signed.
  for (char& c : s)
    c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

std::string nameOf(const std::shared_ptr<PdfObject>& o)
{
  // A null object or another type gives the empty string, so callers compare the result directly.
  // The value keeps its leading slash, as in "/Sig".
  return o && o->type == PDF_TYPE_NAME ? static_cast<PdfName&>(*o).value : std::string();
}

std::shared_ptr<PdfIndirectReference> asRef(const std::shared_ptr<PdfObject>& o)
{
  return o && o->type == PDF_TYPE_INDIRECT_REFERENCE ? std::static_pointer_cast<PdfIndirectReference>(o) : nullptr;
}

// A dictionary given directly or by reference.
std::shared_ptr<PdfDictionary> dictionaryOf(PdfDocument& doc, const std::shared_ptr<PdfObject>& o)
{
  if (o && o->type == PDF_TYPE_DICTIONARY)
    return std::static_pointer_cast<PdfDictionary>(o);
  // The lookup goes by object number alone; the generation of the reference plays no part.
  if (auto ref = asRef(o))
    return PdfSigner::getPdfDictionary(doc, ref->objectNumber);
  return nullptr;
}

// The decoded data of every stream object the array references.
template <class Each>
void forEachStream(PdfDocument& doc, PdfArray* array, bool encrypted, Each each)
{
  // A null array counts as an empty list, so the get...Values callers pass on what getPdfArray
  // gave them without a test.
  if (array == nullptr)
    return;
  const std::size_t n = array->items.size();
  for (std::size_t i = 0; i < n; ++i) {
    auto ref = asRef(array->items[i]);
    // Direct items, and below them references to objects without a stream, are passed over one by
    // one; the items after them are still read.
    if (!ref)
      continue;
    auto dict = PdfSigner::getPdfDictionary(doc, ref->objectNumber);
    if (!dict || !dict->stream)
      continue;
    auto len = dict->get("/Length");
    // Only a direct integer /Length is used. When it is missing or itself a reference, 0 is passed
    // on.
    const int length = len && len->type == PDF_TYPE_INTEGER ? static_cast<PdfInteger&>(*len).value : 0;
    std::string data;
    // The number and generation are those of the stream's own object, because PDF encryption with
    // per-object keys derives the key from them.
    PdfSigner::getPdfStreamData(dict->stream.get(), length, dict->get("/Filter").get(), data, encrypted,
                                ref->objectNumber, ref->generation, doc);
    each(data);
  }
}

// A value read from the whole of `in`; malformed input is no value, whatever
// the decoder throws for it.
bool readsAsDer(ASNobject& value, MemFile& in, std::size_t length)
{
  try {
    // A count of zero or less is a failure just as an exception is, so callers have one result to
    // test.
    return value.read(&in, static_cast<long>(length), 0) > 0;
  } catch (const std::exception&) {
    return false;
  }
}

// Reads the three arrays of one DSS or VRI dictionary; false when none is there.
bool readEntry(PdfDocument& doc, PdfDictionary& d, const char* certs, const char* ocsps, const char* crls,
               PdfDssData& out, bool encrypted)
{
  // Set by the presence of a key, not by what was decoded: a /Certs array whose items all fail to
  // parse still gives true, and the store then gets an entry with empty lists.
  bool any = false;
  if (auto o = d.get(certs)) {
    any = true;
    PdfSigner::getCertValues(doc, PdfSigner::getPdfArray(doc, o).get(), &out.certificates, encrypted);
  }
  if (auto o = d.get(ocsps)) {
    any = true;
    PdfSigner::getOcspValues(doc, PdfSigner::getPdfArray(doc, o).get(), &out.revocations, encrypted);
  }
  if (auto o = d.get(crls)) {
    any = true;
    PdfSigner::getCrlValues(doc, PdfSigner::getPdfArray(doc, o).get(), &out.revocations, encrypted);
  }
  return any;
}

// The catalog's document security store: the store's own arrays under
// "/DSS", each VRI entry under its key without the leading slash.
void readStore(PdfDocument& doc, PdfDictionary& catalog, PdfDssMap& dss, bool encrypted)
{
  auto store = dictionaryOf(doc, catalog.get("/DSS"));
  if (!store)
    return;
  {
    // The store's own entry keeps the slash in its key, while VRI entries lose theirs below.
    auto data = std::make_shared<PdfDssData>();
    if (readEntry(doc, *store, "/Certs", "/OCSPs", "/CRLs", *data, encrypted))
      dss["/DSS"] = data;
  }
  auto vri = dictionaryOf(doc, store->get("/VRI"));
  if (!vri)
    return;
  for (const std::string& key : vri->getKeys()) {
    auto entry = dictionaryOf(doc, vri->get(key));
    if (!entry)
      continue;
    auto data = std::make_shared<PdfDssData>();
    // VRI entries use the singular key names, the store itself the plural ones.
    if (!readEntry(doc, *entry, "/Cert", "/OCSP", "/CRL", *data, encrypted))
      continue;
    // "/AB12" is stored as "AB12", the bare form in which verify looks up the hash of a signature.
    // An entry already under that key is replaced.
    dss[!key.empty() && key[0] == '/' ? key.substr(1) : key] = data;
  }
}

}  // namespace

bool isDocTimeStampValue(const PdfDictionary& value)
{
  // Either mark is enough, and letter case is ignored. A value without both keys compares as two
  // empty strings and is no time-stamp.
  return lower(nameOf(value.get("/Type"))) == "/doctimestamp" ||
         lower(nameOf(value.get("/SubFilter"))) == "/etsi.rfc3161";
}

int signaturesCount(const std::vector<PdfSigOrTst>& list)
{
  // Document time-stamps are left out, so a file that carries nothing else counts as unsigned in
  // isPdfSigned.
  int n = 0;
  for (const PdfSigOrTst& e : list)
    if (!e.isTimestamp)
      ++n;
  return n;
}

void PdfSigner::findSignatures(PdfDocument& doc, PdfDictionary& trailer, std::vector<PdfSigOrTst>& list,
                               PdfDssMap* dss, bool encrypted)
{
  // Without an indirect /Root and a readable catalog the method returns early, with the list and
  // the store left as they were.
  auto rootRef = asRef(trailer.get("/Root"));
  if (!rootRef)
    return;
  auto catalog = getPdfDictionary(doc, rootRef->objectNumber);
  if (!catalog)
    return;
  // The store is read whatever the form lists: a signature that only a
  // page's /Annots names (an empty /Fields, or no form at all) still has
  // its validation data there.
  if (dss != nullptr)
    readStore(doc, *catalog, *dss, encrypted);
  auto form = dictionaryOf(doc, catalog->get("/AcroForm"));
  if (!form)
    return;
  std::shared_ptr<PdfArray> fields;
  auto f = form->get("/Fields");
  if (f && f->type == PDF_TYPE_ARRAY) {
    fields = std::static_pointer_cast<PdfArray>(f);
  } else if (auto ref = asRef(f)) {
    // The lookup can give the indirect object around the array, so one wrapper is taken off before
    // the type is tested.
    auto o = getPdfObject(doc, ref->objectNumber);
    if (o && o->type == PDF_TYPE_INDIRECT_OBJECT)
      o = static_cast<PdfIndirectObject&>(*o).object;
    if (o && o->type == PDF_TYPE_ARRAY)
      fields = std::static_pointer_cast<PdfArray>(o);
  }
  if (!fields || fields->items.empty())
    return;

  // Breadth first over a working copy; every field number is visited once,
  // so shared kids and cycles end.
  std::vector<std::shared_ptr<PdfObject>> work(fields->items.begin(), fields->items.end());
  // Two sets, because they hold different things: visited has the numbers of fields, values the
  // numbers of the /V dictionaries.
  std::set<int> visited, values;
  // The loop goes by index because work grows inside it; push_back may reallocate and would
  // invalidate iterators.
  for (std::size_t i = 0; i < work.size(); ++i) {
    auto ref = asRef(work[i]);
    if (!ref || !visited.insert(ref->objectNumber).second)
      continue;
    auto field = getPdfDictionary(doc, ref->objectNumber);
    if (!field)
      continue;
    // Kids are queued before the /FT test, so signature fields below a plain grouping field are
    // still reached.
    auto kids = field->get("/Kids");
    if (kids && kids->type == PDF_TYPE_ARRAY)
      for (const auto& k : static_cast<PdfArray&>(*kids).items)
        if (k)
          work.push_back(k);
    if (nameOf(field->get("/FT")) != "/Sig")
      continue;
    // A signature field not yet signed has no /V and ends here, as does one whose value is given
    // directly.
    auto vref = asRef(field->get("/V"));
    // One value named by two fields is one signature.
    if (!vref || !values.insert(vref->objectNumber).second)
      continue;
    auto value = getPdfDictionary(doc, vref->objectNumber);
    if (!value)
      continue;
    if (isDocTimeStampValue(*value)) {
      list.push_back(PdfSigOrTst{value, true});
      continue;
    }
    // Every signature is listed, whatever its sub-filter: the verifier
    // reports the ones it cannot check instead of passing over them.
    list.push_back(PdfSigOrTst{value, false});
  }
}

void PdfSigner::getCertValues(PdfDocument& doc, PdfArray* array, SignatureCrtValues* out, bool encrypted)
{
  forEachStream(doc, array, encrypted, [out](std::string& data) {
    // Taking &data[0] is valid even for an empty string; the empty test below then keeps the
    // decoder from running on it.
    MemFile in(&data[0], static_cast<long>(data.size()), 0);
    auto cert = std::make_shared<SignedCertificate>();
    if (!data.empty() && readsAsDer(*cert, in, data.size()))
      out->certificates.push_back(cert);
  });
}

void PdfSigner::getCrlValues(PdfDocument& doc, PdfArray* array, SignatureRevValues* out, bool encrypted)
{
  // A CRL that does not decode is dropped silently, like a certificate above. Only the OCSP reader
  // treats bad data as an error.
  forEachStream(doc, array, encrypted, [out](std::string& data) {
    MemFile in(&data[0], static_cast<long>(data.size()), 0);
    auto crl = std::make_shared<SignedCertRevList>();
    if (!data.empty() && readsAsDer(*crl, in, data.size()))
      out->values.push_back(std::make_shared<CrlOrOcspValue>(crl));
  });
}

void PdfSigner::getOcspValues(PdfDocument& doc, PdfArray* array, SignatureRevValues* out, bool encrypted)
{
  // Two encodings are accepted: first the bare BasicOCSPResponse, then the full OCSPResponse
  // around one. An exception thrown here passes through forEachStream and readStore and ends
  // findSignatures before the form is read.
  forEachStream(doc, array, encrypted, [out](std::string& data) {
    // An unreadable entry is a format error of the document, not an
    // unexpected failure.
    if (data.empty())
      throw PdfFmtException("Błędny format odpowiedzi OCSP w DSS");
    auto basic = std::make_shared<BasicOCSPResponse>();
    {
      MemFile in(&data[0], static_cast<long>(data.size()), 0);
      long r = -1;
      try {
        r = basic->read(&in, static_cast<long>(data.size()), 0);
      } catch (const std::exception&) {
        r = -1;
      }
      if (r > 0) {
        out->values.push_back(std::make_shared<CrlOrOcspValue>(basic));
        return;
      }
    }
    // The second attempt needs a reader of its own, since the failed one may have moved its
    // position into the data.
    MemFile in(&data[0], static_cast<long>(data.size()), 0);
    OCSPResponse response;
    if (!readsAsDer(response, in, data.size()))
      throw PdfFmtException("Błędny format odpowiedzi OCSP w DSS");
    // Status 0 is success. Another status, such as 3 for "try later", carries no answer to keep,
    // so the entry is skipped without an error.
    if (response.responseStatus != 0 || !response.responseBytesPresent)
      return;
    const ResponseBytes& bytes = response.responseBytes.inner;
    if (!(bytes.responseType == revmgr::kOidOcspBasic))
      throw PdfFmtException("Błędny format odpowiedzi OCSP w DSS");
    auto decoded = std::make_shared<BasicOCSPResponse>();
    long r = -1;
    try {
      // The response field is an octet string whose content is itself DER, hence a second decoding
      // step.
      r = decoded->readFromOctStr(&bytes.response, 0);
    } catch (const std::exception&) {
      r = -1;
    }
    if (r < 1)
      throw PdfFmtException("Błędny format odpowiedzi OCSP w DSS");
    out->values.push_back(std::make_shared<CrlOrOcspValue>(decoded));
  });
}

std::string PdfSigner::getSignatureFromDictionary(PdfDictionary* dict, bool* detached)
{
  if (dict == nullptr)
    throw PdfFmtException();
  // Detached is the default, also for a missing /SubFilter; only adbe.pkcs7.sha1, which signs a
  // SHA-1 digest of the ranges, clears it.
  if (detached != nullptr) {
    *detached = true;
    if (lower(nameOf(dict->get("/SubFilter"))) == "/adbe.pkcs7.sha1")
      *detached = false;
  }
  auto c = dict->get("/Contents");
  if (!c || c->type != PDF_TYPE_STRING)
    throw PdfFmtException();
  const std::string& text = static_cast<PdfString&>(*c).value;
  // The value is the raw text with its delimiters, so a literal string in parentheses is refused.
  // "<>" passes here but fails below as empty.
  if (text.size() < 2 || text.front() != '<' || text.back() != '>')
    throw PdfFmtException();
  std::string out;
  out.reserve(text.size() / 2);
  // The first digit of a pair waits here; -1 means none is waiting.
  int high = -1;
  for (std::size_t i = 1; i + 1 < text.size(); ++i) {
    const unsigned char ch = static_cast<unsigned char>(text[i]);
    if (std::isspace(ch))
      continue;
    int v;
    if (ch >= '0' && ch <= '9')
      v = ch - '0';
    else if (ch >= 'a' && ch <= 'f')
      v = ch - 'a' + 10;
    else if (ch >= 'A' && ch <= 'F')
      v = ch - 'A' + 10;
    else
      throw PdfFmtException();
    if (high < 0) {
      high = v;
    } else {
      out.push_back(static_cast<char>(high << 4 | v));
      high = -1;
    }
  }
  // An odd last digit is completed with 0, as PDF prescribes: "<30 8>" gives the bytes 0x30 and
  // 0x80.
  if (high >= 0)
    out.push_back(static_cast<char>(high << 4));
  if (out.empty())
    throw PdfFmtException();
  return out;
}

int PdfSigner::isPdfSigned(GenericFile* file, bool* isSigned)
{
  // Cleared before any work, so an error code leaves the caller with false and not an old value.
  if (isSigned != nullptr)
    *isSigned = false;
  try {
    PdfDocument doc;
    CrossRefDictionary* newest = initPdfDoc(&doc, file);
    if (newest == nullptr || !newest->trailer)
      return 89;
    std::vector<PdfSigOrTst> list;
    // Without a store to fill, no stream is decoded, so the encryption flag has no effect and
    // false will do for encrypted files too.
    findSignatures(doc, *newest->trailer, list, nullptr, false);
    if (isSigned != nullptr)
      *isSigned = signaturesCount(list) > 0;
    return 0;
  } catch (const PdfIoException& e) {
    // Only these two exception families become return codes; others reach the caller.
    return pdfExceptionCode(e);
  } catch (const PdfFmtException& e) {
    return pdfExceptionCode(e);
  }
}
