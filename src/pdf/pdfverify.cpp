// Verification of the signatures of a PDF: every signature dictionary, newest
// first, checked through the CMS engine over the two byte ranges it names,
// with the document's stored validation data offered to the path and
// revocation checks and the document time-stamps after it offered as archive
// time-stamps. Before any cryptography the byte ranges must frame the
// signature's own /Contents; what was appended after the signed part is
// listed object by object.
#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstring>
#include <map>
#include <set>

#include "LvHash.h"
#include "LvHashFactory.h"
#include "MemFile.h"
#include "attribute.h"
#include "crl.h"
#include "ocspresp.h"
#include "pdfdss.h"
#include "pdfsecurity.h"
#include "pdfsigner.h"
#include "pdfvalue.h"
#include "pdfsignint.h"
#include "pdfverifyint.h"
#include "signcert.h"
#include "src/api/core/MrvApiException.h"
#include "src/api/cms/cmsreaders.h"
#include "src/api/messages/cmssigapi_int.h"
#include "src/api/cades/crlcrtvalues.h"
#include "src/api/cades/signatureverifier.h"
#include "src/api/messages/msgctxapi_int.h"
#include "src/api/messages/msginfo.h"
#include "src/api/core/mrvcodes.h"
#include "src/api/core/mrvctx.h"
#include "src/api/core/optapi_int.h"
#include "src/api/protect/protectapi_int.h"
#include "src/api/messages/siginfo.h"
#include "src/api/cms/smimectx.h"
#include "src/src/keys/msgctx.h"
#include "src/src/net/timestamptoken.h"

namespace {

const char kVerifying[] = "Weryfikowanie podpisu PDF. Błąd wywołania funkcji ";
const char kAdbeRevocationInfoArchival[] = "1.2.840.113583.1.1.8";
// The interface has no code of its own for a document without a signature:
// the one for input that is no signed message.
constexpr int kNoSignature = 89;  // EMRV_INV_MRV_MSG
// The verification reason of a signature whose document changed after it.
constexpr long long kReasonChangedAfterSigning = 25;

void entry(MRVctx* ctx, const char* tag, int cls, const std::string& text)
{
  if (ctx == nullptr)
    return;
  InfoFile::Tag t(tag);
  t.msgClass = cls;
  ctx->report << t << text;
}

void error(MRVctx* ctx, const std::string& text) { entry(ctx, "E", 2, text); }
void warning(MRVctx* ctx, const std::string& text) { entry(ctx, "W", 3, text); }

void nestedError(MRVctx* ctx, const std::string& text)
{
  if (ctx == nullptr)
    return;
  InfoFile::Level outer(ctx->report, "E");
  error(ctx, text);
}

std::string nameOf(const std::shared_ptr<PdfObject>& o)
{
  return o && o->type == PDF_TYPE_NAME ? static_cast<PdfName&>(*o).value : std::string();
}

std::string lower(std::string s)
{
  for (char& c : s)
    if (c >= 'A' && c <= 'Z')
      c = static_cast<char>(c - 'A' + 'a');
  return s;
}

// Clears the context's validation-data pointers on every way out.
struct LtvScope {
  MRVctx* ctx;
  LtvScope(MRVctx* c, const SignatureCrtValues* certs, const SignatureRevValues* revs) : ctx(c)
  {
    ctx->pdfLtvValues.certificates = certs;
    ctx->pdfLtvValues.revocations = revs;
  }
  ~LtvScope()
  {
    ctx->pdfLtvValues.certificates = nullptr;
    ctx->pdfLtvValues.revocations = nullptr;
  }
  LtvScope(const LtvScope&) = delete;
  LtvScope& operator=(const LtvScope&) = delete;
};

// The signature's verification leaves its verdict to the PDF verifier while
// this lives.
struct VerdictScope {
  MRVctx* ctx;
  explicit VerdictScope(MRVctx* c) : ctx(c) { ctx->pdfLtvValues.verdictByCaller = true; }
  ~VerdictScope() { ctx->pdfLtvValues.verdictByCaller = false; }
  VerdictScope(const VerdictScope&) = delete;
  VerdictScope& operator=(const VerdictScope&) = delete;
};

void splitRevocations(const SignatureRevValues& from, SignatureRevValues& to)
{
  for (const auto& v : from.values) {
    if (!v)
      continue;
    if (v->m_crl)
      to.values.push_back(std::make_shared<CrlOrOcspValue>(v->m_crl));
    if (v->m_ocsp)
      to.values.push_back(std::make_shared<CrlOrOcspValue>(v->m_ocsp));
  }
}

std::unique_ptr<SigInfo> failedResult(long long status, long long reason)
{
  std::unique_ptr<SigInfo> r(new SigInfo());
  r->status = status;
  r->reason = reason;
  return r;
}

// A read-only view of the first `end` bytes of a file: the last complete
// revision of a document whose newest one was cut short.
class PrefixFile : public GenericFile {
public:
  PrefixFile(GenericFile& file, std::int64_t end) : m_file(file), m_end(end) {}
  short read(std::uint64_t count, void* buff, std::uint64_t* readCount) override
  {
    const std::int64_t at = m_file.get_pos();
    if (at < 0)
      return -1;
    const std::uint64_t left = at < m_end ? static_cast<std::uint64_t>(m_end - at) : 0;
    return m_file.read(std::min(count, left), buff, readCount);
  }
  short write(std::uint64_t, const void*) override { return -1; }
  short set_pos(std::int64_t pos) override { return pos < 0 || pos > m_end ? -1 : m_file.set_pos(pos); }
  std::int64_t get_pos() const override { return m_file.get_pos(); }
  std::int64_t length() const override { return m_end; }

private:
  GenericFile& m_file;
  std::int64_t m_end;
};

// Where the last "%%EOF" that ends at or before `limit` starts; -1 when none.
std::int64_t lastEofBefore(GenericFile* file, std::int64_t limit)
{
  const std::int64_t kChunk = 64 * 1024;
  std::string buf;
  std::int64_t hi = limit;
  while (hi >= 5) {
    const std::int64_t lo = std::max<std::int64_t>(0, hi - kChunk);
    if (!pdfverify::readBytes(file, lo, hi - lo, buf))
      return -1;
    const std::size_t at = buf.rfind("%%EOF");
    if (at != std::string::npos)
      return lo + static_cast<std::int64_t>(at);
    if (lo == 0)
      return -1;
    // Overlapping by four bytes finds a marker across the boundary.
    hi = lo + 4;
  }
  return -1;
}

// The end of the "%%EOF" line starting at `at`, its line end included.
std::int64_t eofLineEnd(GenericFile* file, std::int64_t at)
{
  std::int64_t end = at + 5;
  std::string tail;
  const std::int64_t n = std::min<std::int64_t>(2, file->length() - end);
  if (n > 0 && pdfverify::readBytes(file, end, n, tail)) {
    std::size_t i = 0;
    if (i < tail.size() && tail[i] == '\r')
      ++i;
    if (i < tail.size() && tail[i] == '\n')
      ++i;
    end += static_cast<std::int64_t>(i);
  }
  return end;
}

// Whether anything but white space follows `from` in the file.
bool hasDataFrom(GenericFile* file, std::int64_t from)
{
  const std::int64_t kChunk = 64 * 1024;
  std::string buf;
  for (std::int64_t at = from; at < file->length(); at += kChunk) {
    if (!pdfverify::readBytes(file, at, std::min(kChunk, file->length() - at), buf))
      return true;
    if (buf.find_first_not_of(std::string(" \t\r\n\f\0", 6)) != std::string::npos)
      return true;
  }
  return false;
}

}  // namespace

// ---------------------------------------------------------------- frame checks

namespace pdfverify {

bool byteRangeOf(PdfDictionary* dict, std::int64_t range[4])
{
  if (dict == nullptr)
    return false;
  auto o = dict->get("/ByteRange");
  if (!o || o->type != PDF_TYPE_ARRAY)
    return false;
  const auto& items = static_cast<PdfArray&>(*o).items;
  if (items.size() != 4)
    return false;
  for (int i = 0; i < 4; ++i) {
    if (!items[static_cast<std::size_t>(i)] || items[static_cast<std::size_t>(i)]->type != PDF_TYPE_INTEGER)
      return false;
    range[i] = static_cast<PdfInteger&>(*items[static_cast<std::size_t>(i)]).value;
  }
  return true;
}

bool readBytes(GenericFile* file, std::int64_t offset, std::int64_t length, std::string& out)
{
  out.clear();
  if (offset < 0 || length < 0)
    return false;
  if (length == 0)
    return true;
  if (file->set_pos(offset) != 0)
    return false;
  out.resize(static_cast<std::size_t>(length));
  std::uint64_t got = 0;
  if (file->read(static_cast<std::uint64_t>(length), &out[0], &got) != 0 || got != static_cast<std::uint64_t>(length))
    return false;
  return true;
}

// The cross-reference entry (newest first) whose parsed object holds `dict`,
// with its object number in `number` when asked.
const CrossRefEntry* entryHolding(PdfDocument& doc, const PdfObject* dict, int* number)
{
  for (const CrossRefDictionary& section : doc.crossRefDicts) {
    for (const auto& e : section.entries) {
      const CrossRefEntry* entry = e.second.get();
      if (entry == nullptr || !entry->object)
        continue;
      const PdfObject* o = entry->object.get();
      if (o == dict ||
          (o->type == PDF_TYPE_INDIRECT_OBJECT && static_cast<const PdfIndirectObject*>(o)->object.get() == dict)) {
        if (number != nullptr)
          *number = e.first;
        return entry;
      }
    }
  }
  return nullptr;
}

Frame checkFrame(PdfDocument* doc, GenericFile* file, PdfDictionary* dict, std::string* why)
{
  Frame f;
  auto fail = [&](const char* text) {
    if (why != nullptr)
      *why = text;
    f.valid = false;
    return f;
  };
  std::int64_t r[4];
  if (!byteRangeOf(dict, r))
    return fail("/ByteRange nie jest tablicą czterech liczb całkowitych");
  f.offset1 = r[0];
  f.length1 = r[1];
  f.offset2 = r[2];
  f.length2 = r[3];
  const std::int64_t fileLength = file->length();
  if (r[0] != 0 || r[1] < 0 || r[2] < 0 || r[3] < 0)
    return fail("/ByteRange nie zaczyna się od początku pliku");
  if (r[2] < r[1] + 2 || r[2] - r[1] > (1 << 22))
    return fail("/ByteRange nie obejmuje pola /Contents");
  f.cut = fileLength >= 0 && r[2] + r[3] > fileLength;
  if (fileLength < 0 || r[2] + r[3] > fileLength || r[2] > INT32_MAX || r[3] > INT32_MAX)
    return fail("/ByteRange wychodzi poza plik");
  // The gap must be exactly this dictionary's /Contents string.
  auto c = dict->get("/Contents");
  if (!c || c->type != PDF_TYPE_STRING)
    return fail("brak pola /Contents");
  const std::string& text = static_cast<PdfString&>(*c).value;
  std::string gap;
  if (!readBytes(file, r[1], r[2] - r[1], gap))
    return fail("/ByteRange wychodzi poza plik");
  if (gap.size() < 2 || gap.front() != '<' || gap.back() != '>')
    return fail("/ByteRange nie obejmuje ciągu szesnastkowego /Contents");
  for (std::size_t i = 1; i + 1 < gap.size(); ++i)
    if (!std::isxdigit(static_cast<unsigned char>(gap[i])))
      return fail("/ByteRange nie obejmuje ciągu szesnastkowego /Contents");
  if (gap != text)
    return fail("/ByteRange obejmuje inne bajty niż /Contents tego podpisu");
  // And the string must sit inside this dictionary's own object.
  if (doc != nullptr) {
    const CrossRefEntry* e = entryHolding(*doc, dict);
    if (e == nullptr || e->compressed || e->type == 0)
      return fail("słownik podpisu nie leży w pliku przed /Contents");
    const std::int64_t at = static_cast<std::int64_t>(e->offset);
    if (at >= r[1] || r[1] - at > (1 << 20))
      return fail("/Contents wskazane przez /ByteRange nie należy do tego słownika podpisu");
    std::string head;
    if (!readBytes(file, at, r[1] - at, head) || head.find("endobj") != std::string::npos)
      return fail("/Contents wskazane przez /ByteRange nie należy do tego słownika podpisu");
  }
  f.signedEnd = r[2] + r[3];
  f.wholeFile = f.signedEnd == fileLength;
  if (!f.wholeFile) {
    // The signed part must be a complete revision.
    std::string tail;
    const std::int64_t n = std::min<std::int64_t>(f.signedEnd, 8);
    if (!readBytes(file, f.signedEnd - n, n, tail))
      return fail("/ByteRange wychodzi poza plik");
    while (!tail.empty() && (tail.back() == '\n' || tail.back() == '\r'))
      tail.pop_back();
    if (tail.size() < 5 || tail.compare(tail.size() - 5, 5, "%%EOF") != 0)
      return fail("podpisana część nie kończy się znacznikiem %%EOF");
    // White space and line ends after the final "%%EOF" end the file for
    // every reader: no later revision.
    f.wholeFile = !hasDataFrom(file, f.signedEnd);
  }
  f.valid = true;
  return f;
}

namespace {

constexpr std::size_t kNoLength = static_cast<std::size_t>(-1);

// The size of the BER element at `at` (definite or indefinite length, its
// end-of-contents octets included); kNoLength when it does not end inside
// the `n` bytes.
std::size_t elementSize(const unsigned char* d, std::size_t n, std::size_t at, int depth)
{
  if (depth > 64 || at >= n)
    return kNoLength;
  std::size_t p = at;
  const bool constructed = (d[p] & 0x20) != 0;
  if ((d[p++] & 0x1F) == 0x1F) {
    for (int i = 0; p < n && (d[p] & 0x80) != 0; ++i, ++p)
      if (i > 4)
        return kNoLength;
    if (p++ >= n)
      return kNoLength;
  }
  if (p >= n)
    return kNoLength;
  const unsigned char first = d[p++];
  if (first == 0x80) {
    // Indefinite: elements up to the end-of-contents octets 00 00.
    if (!constructed)
      return kNoLength;
    while (true) {
      if (p + 2 <= n && d[p] == 0 && d[p + 1] == 0)
        return p + 2 - at;
      const std::size_t size = elementSize(d, n, p, depth + 1);
      if (size == kNoLength)
        return kNoLength;
      p += size;
    }
  }
  std::size_t length = first;
  if (first & 0x80) {
    const std::size_t k = first & 0x7F;
    if (k > 4 || n - p < k)
      return kNoLength;
    length = 0;
    for (std::size_t i = 0; i < k; ++i)
      length = length << 8 | d[p++];
  }
  if (length > n - p)
    return kNoLength;
  return p + length - at;
}

}  // namespace

std::string leadingElement(const std::string& bytes)
{
  const std::size_t size =
      elementSize(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), 0, 0);
  return size == kNoLength ? bytes : bytes.substr(0, size);
}

namespace {

std::shared_ptr<PdfObject> contentOf(const std::shared_ptr<PdfObject>& o)
{
  if (o && o->type == PDF_TYPE_INDIRECT_OBJECT)
    return static_cast<PdfIndirectObject&>(*o).object;
  return o;
}

std::shared_ptr<PdfDictionary> dictionaryOf(PdfDocument& doc, const std::shared_ptr<PdfObject>& o)
{
  std::shared_ptr<PdfObject> r;
  try {
    r = contentOf(doc.resolve(o));
  } catch (const std::exception&) {
    return nullptr;
  }
  return r && r->type == PDF_TYPE_DICTIONARY ? std::static_pointer_cast<PdfDictionary>(r) : nullptr;
}

// The keys whose values differ between two versions of a dictionary, by
// value; "stream" when the stream data differ.
std::set<std::string> differingKeys(const PdfDictionary& a, const PdfDictionary& b)
{
  std::set<std::string> keys = a.getKeys(), out;
  for (const std::string& k : b.getKeys())
    keys.insert(k);
  const bool streams = a.stream || b.stream;
  for (const std::string& k : keys) {
    if (streams && k == "/Length")
      continue;
    if (!pdfSameValue(a.get(k), b.get(k)))
      out.insert(k);
  }
  if (static_cast<bool>(a.stream) != static_cast<bool>(b.stream) ||
      (a.stream && a.stream->data != b.stream->data))
    out.insert("stream");
  return out;
}

// Whether `keys` have the same values in both.
bool sameEntries(const PdfDictionary& a, const PdfDictionary& b, std::initializer_list<const char*> keys)
{
  for (const char* k : keys)
    if (!pdfSameValue(a.get(k), b.get(k)))
      return false;
  return true;
}

void collectRefs(const std::shared_ptr<PdfObject>& o, std::set<int>& out, int depth)
{
  if (!o || depth > 8)
    return;
  switch (o->type) {
  case PDF_TYPE_INDIRECT_REFERENCE:
    out.insert(static_cast<PdfIndirectReference&>(*o).objectNumber);
    break;
  case PDF_TYPE_ARRAY:
    for (const auto& i : static_cast<PdfArray&>(*o).items)
      collectRefs(i, out, depth + 1);
    break;
  case PDF_TYPE_DICTIONARY:
    for (const auto& kv : static_cast<PdfDictionary&>(*o).entries)
      collectRefs(kv.second, out, depth + 1);
    break;
  default:
    break;
  }
}

// An annotation other than a form field's widget: a note, a mark, a stamp.
bool isMarkupAnnotation(const PdfDictionary& d)
{
  const std::string subtype = nameOf(d.get("/Subtype"));
  if (subtype.empty() || subtype == "/Widget" || !d.get("/Rect"))
    return false;
  const std::string type = nameOf(d.get("/Type"));
  return (type.empty() || type == "/Annot") && !d.get("/FT") && !d.get("/ByteRange");
}

// The text bytes of string `s` that `holder` (an object of `doc`, or a value
// inside one) holds: in an encrypted document decrypted with the key of the
// object that holds it, unless that object lies in an object stream (whose
// strings are plain). False when the holding object cannot be found or the
// string does not decrypt.
bool stringText(PdfDocument& doc, const PdfObject* holder, const PdfString& s, std::string& out)
{
  out = pdfStringBytes(s.value);
  if (!pdfsign::encrypted(&doc))
    return true;
  int number = 0;
  const CrossRefEntry* entry = entryHolding(doc, holder, &number);
  if (entry == nullptr)
    return false;
  if (entry->compressed || entry->type == 0)
    return true;
  std::string clear;
  if (!decryptStream(&doc, out.data(), static_cast<long>(out.size()), &clear, number, entry->generation))
    return false;
  out.swap(clear);
  return true;
}

std::shared_ptr<PdfDictionary> parentOf(PdfDocument& doc, const PdfDictionary& d)
{
  auto parent = d.get("/Parent");
  if (!parent || parent->type != PDF_TYPE_INDIRECT_REFERENCE)
    return nullptr;
  try {
    return PdfSigner::getPdfDictionary(doc, static_cast<PdfIndirectReference&>(*parent).objectNumber);
  } catch (const std::exception&) {
    return nullptr;
  }
}

// A form field that holds a value (text, button, choice) or a widget of one;
// never a signature field.
bool isValueField(PdfDocument& doc, const PdfDictionary& d)
{
  std::string type = nameOf(d.get("/FT"));
  if (type.empty()) {
    auto parent = parentOf(doc, d);
    if (parent)
      type = nameOf(parent->get("/FT"));
  }
  return type == "/Tx" || type == "/Btn" || type == "/Ch";
}

// An item added to an array of annotations or fields names an annotation
// or a field: a page's content array never grows as a form update.
bool namesFormObject(PdfDocument& doc, int n)
{
  std::shared_ptr<PdfDictionary> d;
  try {
    d = PdfSigner::getPdfDictionary(doc, n);
  } catch (const std::exception&) {
    return false;
  }
  return d && !d->stream && (d->get("/Subtype") || d->get("/FT") || d->get("/T") || d->get("/Parent"));
}

// The field's full name into `name`: the partial names (/T) of the field
// and of its ancestors, outermost first, joined with "."; a widget without
// /T adds nothing of its own. False for a /Parent chain deeper than any form
// needs (or a loop).
bool fieldName(PdfDocument& doc, const PdfDictionary& d, std::string& name)
{
  std::vector<std::string> parts;
  std::set<const PdfDictionary*> seen;
  std::shared_ptr<PdfDictionary> holder;
  const PdfDictionary* at = &d;
  for (int depth = 0; at != nullptr; ++depth) {
    if (depth >= 32 || !seen.insert(at).second)
      return false;
    auto t = at->get("/T");
    if (t && t->type == PDF_TYPE_STRING) {
      std::string part;
      if (!stringText(doc, at, static_cast<PdfString&>(*t), part))
        return false;
      parts.push_back(part);
    }
    holder = parentOf(doc, *at);
    at = holder.get();
  }
  name.clear();
  for (auto it = parts.rbegin(); it != parts.rend(); ++it) {
    if (!name.empty())
      name += '.';
    name += *it;
  }
  return true;
}

// The reference items of an array; false when an item is anything else.
bool referencesOf(const PdfArray& a, std::vector<int>& out)
{
  out.clear();
  for (const auto& item : a.items) {
    if (!item || item->type != PDF_TYPE_INDIRECT_REFERENCE)
      return false;
    out.push_back(static_cast<PdfIndirectReference&>(*item).objectNumber);
  }
  return true;
}

}  // namespace

std::vector<LaterObject> laterObjects(PdfDocument& doc, std::int64_t signedEnd)
{
  std::vector<LaterObject> out;
  std::vector<const CrossRefDictionary*> later, signedPart;
  for (const CrossRefDictionary& s : doc.crossRefDicts)
    (s.offset >= signedEnd ? later : signedPart).push_back(&s);
  if (later.empty())
    return out;

  // The objects of the signed revision, by number (newest version first).
  auto signedVersion = [&](int n) -> std::shared_ptr<PdfObject> {
    for (const CrossRefDictionary* s : signedPart) {
      auto it = s->entries.find(n);
      if (it == s->entries.end() || !it->second)
        continue;
      if (it->second->type == 'f')
        return nullptr;
      try {
        return contentOf(doc.getObject(it->second.get()));
      } catch (const std::exception&) {
        return nullptr;
      }
    }
    return nullptr;
  };
  auto current = [&](int n) -> std::shared_ptr<PdfObject> {
    try {
      return contentOf(doc.getObject(n));
    } catch (const std::exception&) {
      return nullptr;
    }
  };
  // Every version of object `n` that a later section writes, newest first.
  auto laterVersions = [&](int n) {
    std::vector<std::shared_ptr<PdfObject>> versions;
    for (const CrossRefDictionary* s : later) {
      auto it = s->entries.find(n);
      if (it == s->entries.end() || !it->second || it->second->type == 'f')
        continue;
      try {
        auto o = contentOf(doc.getObject(it->second.get()));
        if (o)
          versions.push_back(o);
      } catch (const std::exception&) {
      }
    }
    return versions;
  };
  auto asDictionary = [](const std::shared_ptr<PdfObject>& o) -> PdfDictionary* {
    return o && o->type == PDF_TYPE_DICTIONARY ? static_cast<PdfDictionary*>(o.get()) : nullptr;
  };
  auto numberOf = [](const std::shared_ptr<PdfObject>& o) {
    return o && o->type == PDF_TYPE_INDIRECT_REFERENCE ? static_cast<PdfIndirectReference&>(*o).objectNumber : -1;
  };

  // A changed array of annotations or fields: the items kept stay in their
  // order, new items name annotations or fields, and removed items were
  // markup annotations in the signed revision (a deletion of notes).
  // FormUpdate when nothing was removed, Annotation when notes were.
  auto listChange = [&](const PdfArray& older, const PdfArray& newer) -> LaterKind {
    std::vector<int> was, now;
    if (!referencesOf(older, was) || !referencesOf(newer, now))
      return LaterKind::Changed;
    // One walk over both: an old item that the rest of the new array no
    // longer holds was removed, a new item before the next kept one added.
    std::map<int, std::size_t> ahead;
    for (int n : now)
      ++ahead[n];
    std::vector<int> removed, added;
    std::size_t i = 0, k = 0;
    while (i < was.size() || k < now.size()) {
      if (i < was.size() && k < now.size() && was[i] == now[k]) {
        --ahead[now[k]];
        ++i;
        ++k;
      } else if (i < was.size() && (k == now.size() || ahead[was[i]] == 0)) {
        removed.push_back(was[i++]);
      } else {
        --ahead[now[k]];
        added.push_back(now[k++]);
      }
    }
    for (int n : added)
      if (!namesFormObject(doc, n))
        return LaterKind::Changed;
    for (int n : removed) {
      auto before = signedVersion(n);
      if (!before || before->type != PDF_TYPE_DICTIONARY ||
          !isMarkupAnnotation(static_cast<PdfDictionary&>(*before)))
        return LaterKind::Changed;
    }
    return removed.empty() ? LaterKind::FormUpdate : LaterKind::Annotation;
  };
  // A page whose /Annots alone changed. The same array object under both
  // is judged as that object; otherwise the two arrays are compared.
  // The new array objects that held up, with their verdicts.
  std::map<int, LaterKind> annotsArrays;
  auto annotsChange = [&](const PdfDictionary& before, const PdfDictionary& page) -> LaterKind {
    auto was = before.get("/Annots"), now = page.get("/Annots");
    if (was && now && was->type == PDF_TYPE_INDIRECT_REFERENCE && now->type == PDF_TYPE_INDIRECT_REFERENCE &&
        static_cast<PdfIndirectReference&>(*was).objectNumber ==
            static_cast<PdfIndirectReference&>(*now).objectNumber)
      return LaterKind::FormUpdate;
    auto arrayOf = [&](const std::shared_ptr<PdfObject>& o, bool signedRevision) -> std::shared_ptr<PdfObject> {
      if (!o)
        return std::make_shared<PdfArray>();
      if (o->type != PDF_TYPE_INDIRECT_REFERENCE)
        return o;
      const int n = static_cast<PdfIndirectReference&>(*o).objectNumber;
      return signedRevision ? signedVersion(n) : current(n);
    };
    auto older = arrayOf(was, true), newer = arrayOf(now, false);
    if (!older || !newer || older->type != PDF_TYPE_ARRAY || newer->type != PDF_TYPE_ARRAY)
      return LaterKind::Changed;
    const LaterKind kind = listChange(static_cast<PdfArray&>(*older), static_cast<PdfArray&>(*newer));
    // The array object the page now names is judged by its contents with
    // the page, not as an object of its own.
    if (now && now->type == PDF_TYPE_INDIRECT_REFERENCE && kind != LaterKind::Changed)
      annotsArrays[static_cast<PdfIndirectReference&>(*now).objectNumber] = kind;
    return kind;
  };

  // The objects that name the document's parts, now and when signed.
  auto newestTrailer = doc.crossRefDicts.front().trailer;
  auto signedTrailer = signedPart.empty() ? nullptr : signedPart.front()->trailer;
  const int rootNumber = newestTrailer ? numberOf(newestTrailer->get("/Root")) : -1;
  const int infoNumber = newestTrailer ? numberOf(newestTrailer->get("/Info")) : -1;
  const int signedInfo = signedTrailer ? numberOf(signedTrailer->get("/Info")) : -1;
  auto catalogNow = rootNumber >= 0 ? current(rootNumber) : nullptr;
  auto catalogBefore = rootNumber >= 0 ? signedVersion(rootNumber) : nullptr;
  auto entryOf = [&](const std::shared_ptr<PdfObject>& o, const char* key) -> std::shared_ptr<PdfObject> {
    PdfDictionary* d = asDictionary(o);
    return d != nullptr ? d->get(key) : nullptr;
  };
  const int formNumber = numberOf(entryOf(catalogNow, "/AcroForm"));
  const int signedForm = numberOf(entryOf(catalogBefore, "/AcroForm"));
  const std::vector<std::shared_ptr<PdfObject>> catalogs =
      rootNumber >= 0 ? laterVersions(rootNumber) : std::vector<std::shared_ptr<PdfObject>>();
  // The XMP streams that a later catalog names.
  std::vector<std::shared_ptr<PdfObject>> newestCatalogs = catalogs;
  newestCatalogs.push_back(catalogNow);
  std::set<int> metadata;
  for (const auto& c : newestCatalogs)
    if (numberOf(entryOf(c, "/Metadata")) >= 0)
      metadata.insert(numberOf(entryOf(c, "/Metadata")));

  // What a DSS references: the DSS, its VRI and their arrays, three levels
  // of references. Walked from every DSS a later catalog named and through
  // every version of each object, so that the data a newer DSS superseded
  // count as DSS data too. The signed revision's own DSS objects apart: only
  // those may be written again as DSS data.
  auto dssWalk = [&](const std::vector<std::shared_ptr<PdfObject>>& roots, bool signedRevision) {
    std::set<int> found, work;
    for (const auto& c : roots)
      collectRefs(entryOf(c, "/DSS"), work, 0);
    for (int level = 0; level < 4 && !work.empty(); ++level) {
      std::set<int> next;
      for (int n : work) {
        if (!found.insert(n).second)
          continue;
        std::vector<std::shared_ptr<PdfObject>> versions;
        if (signedRevision) {
          versions.push_back(signedVersion(n));
        } else {
          versions = laterVersions(n);
          versions.push_back(current(n));
        }
        for (const auto& o : versions) {
          PdfDictionary* d = asDictionary(o);
          if (d != nullptr && d->stream)
            continue;
          collectRefs(o, next, 0);
        }
      }
      work.swap(next);
    }
    return found;
  };
  const std::set<int> dssObjects = dssWalk(newestCatalogs, false);
  const std::set<int> signedDss = dssWalk({catalogBefore}, true);

  // The type of the field a dictionary is or is a widget of.
  auto fieldType = [&](const PdfDictionary& d) {
    std::string type = nameOf(d.get("/FT"));
    if (type.empty()) {
      auto parent = parentOf(doc, d);
      if (parent)
        type = nameOf(parent->get("/FT"));
    }
    return type;
  };

  // Appearances of new signature fields and widgets; appearances (and
  // pop-ups) of later annotations and field values; the form's new
  // resources.
  std::map<LaterKind, std::set<int>> owned;
  // What the deleted notes referenced (appearances, pop-ups).
  std::set<int> removedOwned;

  // The form dictionary rewritten (or written anew over `before`, empty
  // when the signed revision had none): only the rows' entries differ, and
  // the default resources keep every resource they had.
  auto formRewrite = [&](const PdfDictionary& before, const PdfDictionary& now) -> LaterKind {
    const std::set<std::string> differing = differingKeys(before, now);
    const LaterKind kind = kindOfRewrite(Holder::Form, differing);
    if (kind == LaterKind::Changed)
      return kind;
    if (differing.count("/DR") != 0) {
      auto was = dictionaryOf(doc, before.get("/DR"));
      auto is = dictionaryOf(doc, now.get("/DR"));
      if (was && !is)
        return LaterKind::Changed;
      if (was) {
        for (const auto& kv : was->entries) {
          auto older = dictionaryOf(doc, kv.second), newer = dictionaryOf(doc, is->get(kv.first));
          if (older && newer) {
            // Every resource kept under its name: the same object, or a
            // font written anew as the same font.
            for (const auto& r : older->entries) {
              auto after = newer->get(r.first);
              if (pdfSameValue(r.second, after))
                continue;
              auto was = dictionaryOf(doc, r.second), is = dictionaryOf(doc, after);
              if (!was || !is || nameOf(was->get("/Type")) != "/Font" ||
                  !sameEntries(*was, *is, {"/Type", "/Subtype", "/BaseFont"}))
                return LaterKind::Changed;
            }
          } else if (!pdfSameValue(kv.second, is->get(kv.first))) {
            return LaterKind::Changed;
          }
        }
      }
      collectRefs(now.get("/DR"), owned[LaterKind::FormUpdate], 0);
    }
    return kind;
  };
  const PdfDictionary emptyDictionary;

  std::set<int> seen;
  for (const CrossRefDictionary* s : later) {
    for (const auto& kv : s->entries) {
      const int n = kv.first;
      if (!kv.second || n == 0 || !seen.insert(n).second)
        continue;
      LaterObject lo;
      lo.number = n;
      if (kv.second->type == 'f') {
        // A freed object of the signed revision is deleted: a note may go
        // (with the streams it owned), anything else is a change.
        auto before = signedVersion(n);
        if (!before)
          continue;
        lo.removed = true;
        if (before->type == PDF_TYPE_DICTIONARY && isMarkupAnnotation(static_cast<PdfDictionary&>(*before))) {
          lo.kind = LaterKind::Annotation;
          collectRefs(static_cast<PdfDictionary&>(*before).get("/AP"), removedOwned, 0);
          collectRefs(static_cast<PdfDictionary&>(*before).get("/Popup"), removedOwned, 0);
        }
        out.push_back(lo);
        continue;
      }
      std::shared_ptr<PdfObject> now = current(n);
      auto before = signedVersion(n);
      lo.added = !before;
      PdfDictionary* d = asDictionary(now);
      PdfDictionary* was = asDictionary(before);
      const std::string type = d != nullptr ? lower(nameOf(d->get("/Type"))) : std::string();
      const std::string subFilter = d != nullptr ? lower(nameOf(d->get("/SubFilter"))) : std::string();
      if (type == "/xref" || type == "/objstm") {
        continue;
      } else if (before && now && pdfSameValue(before, now)) {
        lo.kind = LaterKind::Unchanged;
      } else if (dssObjects.count(n) != 0 && (lo.added || signedDss.count(n) != 0)) {
        lo.kind = LaterKind::Dss;
      } else if (lo.added && d != nullptr && (type == "/doctimestamp" || subFilter == "/etsi.rfc3161")) {
        lo.kind = LaterKind::DocTimeStamp;
      } else if (lo.added && d != nullptr && (type == "/sig" || (d->get("/ByteRange") && d->get("/Contents")))) {
        lo.kind = LaterKind::SignatureValue;
      } else if (lo.added && d != nullptr && fieldType(*d) == "/Sig") {
        lo.kind = LaterKind::SignatureField;
        collectRefs(d->get("/AP"), owned[LaterKind::SignatureField], 0);
      } else if (n == rootNumber && d != nullptr && was != nullptr) {
        const std::set<std::string> differing = differingKeys(*was, *d);
        lo.kind = kindOfRewrite(Holder::Catalog, differing);
        // A form held in the catalog itself is judged as the form.
        auto formWas = was->get("/AcroForm"), formNow = d->get("/AcroForm");
        // A form moved to another object: that object must be a later one,
        // judged on its own.
        if (lo.kind != LaterKind::Changed && differing.count("/AcroForm") != 0 && numberOf(formNow) >= 0 &&
            laterVersions(numberOf(formNow)).empty())
          lo.kind = LaterKind::Changed;
        if (lo.kind != LaterKind::Changed && differing.count("/AcroForm") != 0 && formNow &&
            formNow->type == PDF_TYPE_DICTIONARY) {
          const PdfDictionary* older = formWas && formWas->type == PDF_TYPE_DICTIONARY
                                           ? static_cast<PdfDictionary*>(formWas.get())
                                           : nullptr;
          if (formWas && older == nullptr)
            older = asDictionary(signedVersion(numberOf(formWas)));
          lo.kind = formRewrite(older != nullptr ? *older : emptyDictionary, static_cast<PdfDictionary&>(*formNow));
        }
      } else if (n == infoNumber && d != nullptr && (lo.added || n == signedInfo) && !d->stream) {
        // The information dictionary, written again or anew.
        PdfDictionary* older = lo.added ? asDictionary(signedInfo >= 0 ? signedVersion(signedInfo) : nullptr) : was;
        lo.kind = kindOfRewrite(Holder::Information, differingKeys(older != nullptr ? *older : emptyDictionary, *d));
      } else if (metadata.count(n) != 0 && d != nullptr && d->stream && type == "/metadata" &&
                 (lo.added || (was != nullptr && lower(nameOf(was->get("/Type"))) == "/metadata"))) {
        lo.kind = LaterKind::DocumentData;
      } else if (d != nullptr && type != "/page" && !d->stream &&
                 (n == formNumber || n == signedForm)) {
        PdfDictionary* older = lo.added ? asDictionary(signedForm >= 0 ? signedVersion(signedForm) : nullptr) : was;
        lo.kind = formRewrite(older != nullptr ? *older : emptyDictionary, *d);
      } else if (d != nullptr && isMarkupAnnotation(*d) && (lo.added || (was != nullptr && isMarkupAnnotation(*was)))) {
        lo.kind = LaterKind::Annotation;
        collectRefs(d->get("/AP"), owned[LaterKind::Annotation], 0);
        collectRefs(d->get("/Popup"), owned[LaterKind::Annotation], 0);
      } else if (d != nullptr && was != nullptr && isValueField(doc, *d) && isValueField(doc, *was) &&
                 kindOfRewrite(Holder::ValueField, differingKeys(*was, *d)) == LaterKind::FieldValue) {
        // A field whose full name cannot be told may be a locked one.
        lo.kind = fieldName(doc, *d, lo.field) ? LaterKind::FieldValue : LaterKind::Changed;
        collectRefs(d->get("/AP"), owned[LaterKind::FieldValue], 0);
      } else if (d != nullptr && was != nullptr && type == "/page" &&
                 kindOfRewrite(Holder::Page, differingKeys(*was, *d)) != LaterKind::Changed) {
        lo.kind = annotsChange(*was, *d);
      } else if (!lo.added && now && now->type == PDF_TYPE_ARRAY && before->type == PDF_TYPE_ARRAY) {
        lo.kind = listChange(static_cast<PdfArray&>(*before), static_cast<PdfArray&>(*now));
      } else {
        lo.kind = LaterKind::Changed;
      }
      out.push_back(lo);
    }
  }

  std::map<int, std::size_t> index;
  for (std::size_t i = 0; i < out.size(); ++i)
    index[out[i].number] = i;
  for (LaterObject& lo : out) {
    const auto array = annotsArrays.find(lo.number);
    if (lo.kind == LaterKind::Changed && lo.added && array != annotsArrays.end())
      lo.kind = array->second;
  }
  // The appearance forms that a deleted note owned may go with it.
  for (LaterObject& lo : out) {
    if (!lo.removed || lo.kind != LaterKind::Changed || removedOwned.count(lo.number) == 0)
      continue;
    auto before = signedVersion(lo.number);
    if (before && before->type == PDF_TYPE_DICTIONARY && static_cast<PdfDictionary&>(*before).stream &&
        nameOf(static_cast<PdfDictionary&>(*before).get("/Subtype")) == "/Form")
      lo.kind = LaterKind::Annotation;
  }
  // New objects below an appearance (its forms, images, fonts, at any
  // depth), a pop-up or the form's resources belong to what owns them; an
  // object of the signed revision never does, nor what lies below it.
  for (auto& kv : owned) {
    std::vector<int> work(kv.second.begin(), kv.second.end());
    std::set<int> visited;
    while (!work.empty()) {
      const int n = work.back();
      work.pop_back();
      if (!visited.insert(n).second)
        continue;
      const auto at = index.find(n);
      if (at == index.end())
        continue;
      LaterObject& lo = out[at->second];
      if (!lo.added)
        continue;
      if (lo.kind == LaterKind::Changed)
        lo.kind = kv.first;
      else if (lo.kind != kv.first)
        continue;
      std::set<int> below;
      collectRefs(current(n), below, 0);
      work.insert(work.end(), below.begin(), below.end());
    }
  }
  return out;
}

namespace {

std::shared_ptr<PdfArray> arrayOrNull(PdfDocument& doc, const std::shared_ptr<PdfObject>& o)
{
  if (!o)
    return nullptr;
  try {
    return PdfSigner::getPdfArray(doc, o);
  } catch (const PdfFmtException&) {
    return nullptr;
  }
}

void pageWidgets(PdfDocument& doc, PdfDictionary& trailer, std::vector<PdfSigOrTst>& list);

}  // namespace

void pageSignatures(PdfDocument& doc, PdfDictionary& trailer, std::vector<PdfSigOrTst>& list)
{
  // A page tree that cannot be walked adds nothing; the form's fields stay.
  try {
    pageWidgets(doc, trailer, list);
  } catch (const PdfFmtException&) {
  }
  // Document order: by where each value dictionary stands in the file.
  auto at = [&doc](const PdfSigOrTst& e) -> std::uint64_t {
    const CrossRefEntry* c = entryHolding(doc, e.dictionary.get());
    return c != nullptr && !c->compressed && c->type != 0 ? c->offset : UINT64_MAX;
  };
  std::vector<std::pair<std::uint64_t, std::size_t>> order;
  for (std::size_t i = 0; i < list.size(); ++i)
    order.emplace_back(at(list[i]), i);
  std::stable_sort(order.begin(), order.end(),
                   [](const std::pair<std::uint64_t, std::size_t>& x, const std::pair<std::uint64_t, std::size_t>& y) {
                     return x.first < y.first;
                   });
  std::vector<PdfSigOrTst> sorted;
  for (const auto& o : order)
    sorted.push_back(list[o.second]);
  list.swap(sorted);
}

namespace {

void pageWidgets(PdfDocument& doc, PdfDictionary& trailer, std::vector<PdfSigOrTst>& list)
{
  std::set<const PdfObject*> known;
  for (const PdfSigOrTst& e : list)
    known.insert(e.dictionary.get());
  auto rootRef = trailer.get("/Root");
  if (!rootRef || rootRef->type != PDF_TYPE_INDIRECT_REFERENCE)
    return;
  auto catalog = PdfSigner::getPdfDictionary(doc, static_cast<PdfIndirectReference&>(*rootRef).objectNumber);
  if (!catalog)
    return;
  auto pagesRef = catalog->get("/Pages");
  if (!pagesRef || pagesRef->type != PDF_TYPE_INDIRECT_REFERENCE)
    return;
  auto pages = PdfSigner::getPdfDictionary(doc, static_cast<PdfIndirectReference&>(*pagesRef).objectNumber);
  if (!pages)
    return;
  auto kids = arrayOrNull(doc, pages->get("/Kids"));
  std::vector<std::shared_ptr<PdfIndirectReference>> refs;
  if (kids)
    PdfSigner::loadPageRefs(doc, kids.get(), refs);
  std::set<int> visited;
  for (const auto& pageRef : refs) {
    auto page = pageRef ? PdfSigner::getPdfDictionary(doc, pageRef->objectNumber) : nullptr;
    if (!page)
      continue;
    auto annots = arrayOrNull(doc, page->get("/Annots"));
    if (!annots)
      continue;
    for (const auto& a : annots->items) {
      if (!a || a->type != PDF_TYPE_INDIRECT_REFERENCE)
        continue;
      const int n = static_cast<PdfIndirectReference&>(*a).objectNumber;
      if (!visited.insert(n).second)
        continue;
      auto widget = PdfSigner::getPdfDictionary(doc, n);
      if (!widget)
        continue;
      // The field is the widget itself or its parent.
      std::shared_ptr<PdfDictionary> field = widget;
      if (nameOf(field->get("/FT")) != "/Sig") {
        auto parent = field->get("/Parent");
        field = parent && parent->type == PDF_TYPE_INDIRECT_REFERENCE
                    ? PdfSigner::getPdfDictionary(doc, static_cast<PdfIndirectReference&>(*parent).objectNumber)
                    : nullptr;
        if (!field || nameOf(field->get("/FT")) != "/Sig")
          continue;
      }
      auto v = field->get("/V");
      if (!v || v->type != PDF_TYPE_INDIRECT_REFERENCE)
        continue;
      auto value = PdfSigner::getPdfDictionary(doc, static_cast<PdfIndirectReference&>(*v).objectNumber);
      if (!value || !known.insert(value.get()).second)
        continue;
      list.push_back(PdfSigOrTst{value, isDocTimeStampValue(*value)});
    }
  }
}

}  // namespace

const char* laterKindText(LaterKind k)
{
  return kindRow(k).text;
}

namespace {


// What `o`, a value inside `holder`, stands for: itself, or the object an
// indirect reference names, which then holds what is inside it.
std::shared_ptr<PdfObject> resolvedIn(PdfDocument& doc, const std::shared_ptr<PdfObject>& o, const PdfObject*& holder)
{
  if (!o || o->type != PDF_TYPE_INDIRECT_REFERENCE)
    return o;
  std::shared_ptr<PdfObject> r;
  try {
    r = contentOf(doc.resolve(o));
  } catch (const std::exception&) {
    return nullptr;
  }
  holder = r.get();
  return r;
}

std::shared_ptr<PdfDictionary> dictionaryIn(PdfDocument& doc, const std::shared_ptr<PdfObject>& o,
                                            const PdfObject*& holder)
{
  const PdfObject* h = holder;
  auto r = resolvedIn(doc, o, h);
  if (!r || r->type != PDF_TYPE_DICTIONARY)
    return nullptr;
  holder = h;
  return std::static_pointer_cast<PdfDictionary>(r);
}

// The strings of an array (a field list of full names) that `holder` holds,
// resolved once, as their text (decrypted in an encrypted document). False
// when one of them cannot be read.
bool stringsOf(PdfDocument& doc, const std::shared_ptr<PdfObject>& o, const PdfObject* holder,
               std::set<std::string>& out)
{
  out.clear();
  auto a = resolvedIn(doc, o, holder);
  if (!a || a->type != PDF_TYPE_ARRAY)
    return true;
  for (const auto& item : static_cast<PdfArray&>(*a).items) {
    if (!item || item->type != PDF_TYPE_STRING)
      continue;
    std::string name;
    if (!stringText(doc, holder, static_cast<PdfString&>(*item), name))
      return false;
    out.insert(name);
  }
  return true;
}

// The signature references' transform parameters of `value` into `perms`.
void addReferences(PdfDocument& doc, PdfDictionary& value, Permissions& perms)
{
  std::shared_ptr<PdfArray> refs = arrayOrNull(doc, value.get("/Reference"));
  if (!refs)
    return;
  // A handful of references is all a signature can carry; more is hostile.
  std::size_t seen = 0;
  // The object that holds the strings of each level, for their key.
  const PdfObject* refsHolder = &value;
  (void)resolvedIn(doc, value.get("/Reference"), refsHolder);
  for (const auto& item : refs->items) {
    if (++seen > 16)
      break;
    const PdfObject* refHolder = refsHolder;
    auto ref = dictionaryIn(doc, item, refHolder);
    if (!ref)
      continue;
    const std::string method = nameOf(ref->get("/TransformMethod"));
    if (method != "/DocMDP" && method != "/FieldMDP")
      continue;
    const PdfObject* paramsHolder = refHolder;
    auto params = dictionaryIn(doc, ref->get("/TransformParams"), paramsHolder);
    // DocMDP without /P means 2; FieldMDP restricts through /P only when given.
    int p = method == "/DocMDP" ? 2 : 3;
    if (params) {
      auto pv = params->get("/P");
      if (pv && pv->type == PDF_TYPE_INTEGER)
        p = static_cast<int>(std::max<std::int64_t>(1, std::min<std::int64_t>(3, static_cast<PdfInteger&>(*pv).value)));
    }
    perms.p = std::min(perms.p, p);
    if (method == "/FieldMDP" && params) {
      const std::string action = nameOf(params->get("/Action"));
      if (action == "/All") {
        perms.lockAll = true;
      } else if (action == "/Include") {
        // Names that cannot be read may name any field.
        std::set<std::string> names;
        if (!stringsOf(doc, params->get("/Fields"), paramsHolder, names))
          perms.lockAll = true;
        perms.lockInclude.insert(names.begin(), names.end());
      } else if (action == "/Exclude") {
        perms.hasExclude = true;
        std::set<std::string> names;
        // An unreadable name frees no field.
        (void)stringsOf(doc, params->get("/Fields"), paramsHolder, names);
        perms.lockExclude.insert(names.begin(), names.end());
      }
    }
  }
}

}  // namespace

Permissions permissionsOf(PdfDocument& doc, PdfDictionary* value)
{
  Permissions perms;
  if (value != nullptr)
    addReferences(doc, *value, perms);
  // The certification of the document binds every later revision.
  auto trailer = doc.crossRefDicts.empty() ? nullptr : doc.crossRefDicts.front().trailer;
  auto catalog = trailer ? dictionaryOf(doc, trailer->get("/Root")) : nullptr;
  auto permsDict = catalog ? dictionaryOf(doc, catalog->get("/Perms")) : nullptr;
  auto certification = permsDict ? dictionaryOf(doc, permsDict->get("/DocMDP")) : nullptr;
  if (certification && certification.get() != value)
    addReferences(doc, *certification, perms);
  return perms;
}

bool allowedLater(const LaterObject& o, const Permissions& perms, bool anySignature)
{
  const KindRow& row = kindRow(o.kind);
  if (row.minimumP > 3)
    return false;
  if (perms.p < row.minimumP && !(row.withStampsAlone && !anySignature))
    return false;
  if (o.kind == LaterKind::FieldValue) {
    if (perms.lockAll || perms.lockInclude.count(o.field) != 0)
      return false;
    return !perms.hasExclude || perms.lockExclude.count(o.field) != 0;
  }
  return true;
}

bool reportLater(MRVctx* ctx, PdfDocument& doc, const Frame& frame, const Permissions& perms, bool* changedOut)
{
  if (changedOut != nullptr)
    *changedOut = false;
  if (frame.wholeFile)
    return false;
  const std::vector<LaterObject> objects = laterObjects(doc, frame.signedEnd);
  bool anySignature = false;
  for (const LaterObject& o : objects)
    anySignature = anySignature || o.kind == LaterKind::SignatureValue;
  bool changed = false, beyond = false;
  for (const LaterObject& o : objects) {
    if (allowedLater(o, perms, anySignature))
      continue;
    changed = true;
    beyond = beyond || o.kind != LaterKind::Changed;
  }
  warning(ctx, "Weryfikowanie podpisu PDF. Podpis nie obejmuje całego dokumentu: dokument ma późniejsze wersje od "
               "bajtu " +
                   std::to_string(frame.signedEnd));
  for (const LaterObject& o : objects)
    warning(ctx, "Weryfikowanie podpisu PDF. Obiekt " + std::to_string(o.number) +
                     (o.added ? " dodany: " : o.removed ? " usunięty: " : " zmieniony: ") + laterKindText(o.kind));
  if (beyond)
    warning(ctx, "Weryfikowanie podpisu PDF. Zmiany po podpisaniu wykraczają poza uprawnienia podpisu (P=" +
                     std::to_string(perms.p) + ")");
  if (changed)
    warning(ctx, "Weryfikowanie podpisu PDF. Dokument zmieniono po podpisaniu");
  if (changedOut != nullptr)
    *changedOut = changed;
  return true;
}

}  // namespace pdfverify

// ---------------------------------------------------------------- validation data

void getCrtAndRevValues(PdfDssMap* dss, SignatureCrtValues& certificates, SignatureRevValues& revocations)
{
  if (dss == nullptr)
    return;
  for (const auto& kv : *dss) {
    if (!kv.second)
      continue;
    for (const auto& c : kv.second->certificates.certificates) {
      if (!c)
        continue;
      auto copy = std::make_shared<SignedCertificate>();
      *copy = *c;
      certificates.certificates.push_back(copy);
    }
    splitRevocations(kv.second->revocations, revocations);
  }
}

int extractPDFCrlsAndOcsps(MRVctx* ctx, std::string& signature, PdfDssMap* dss)
{
  if (ctx == nullptr || dss == nullptr)
    return 20;
  PdfSigner hasher(ctx);
  const std::string key = hasher.getSignatureHash(signature);
  if (key.empty()) {
    error(ctx, std::string(kVerifying) + "mrvHashMem: " + std::to_string(100));
    return 100;
  }
  std::string cms = pdfverify::leadingElement(signature);
  SignedDataReader reader;
  MemFile in(&cms[0], static_cast<long>(cms.size()), 0);
  int rc = 89;
  try {
    rc = reader.read(in);
  } catch (const std::exception&) {
    rc = 89;
  }
  if (rc != 0 || reader.current == nullptr) {
    error(ctx, "Brak struktury SignedData");
    return 89;
  }
  SignedData& sd = *reader.current;
  __ListPosition* first = sd.signerInfos.GetHeadPosition();
  SignerInfo* si = first != nullptr ? ASNsetList<SignerInfo>::GetAt(first) : nullptr;
  if (si == nullptr) {
    error(ctx, "Struktura SignedData nie zawiera elementów SignerInfo");
    return 89;
  }
  auto data = std::make_shared<PdfDssData>();
  for (__ListPosition* p = si->signedAttrs.GetHeadPosition(); p != nullptr;) {
    Attribute* a = ASNsetList<Attribute>::GetNext(p);
    if (a == nullptr || !(a->attrType == kAdbeRevocationInfoArchival))
      continue;
    if (a->getValueCount() != 1) {
      nestedError(ctx, "Błędny format atrybutu RevocationInfoArchival");
      return 89;
    }
    RevocationValues values;
    if (!a->getValue(values, 0)) {
      nestedError(ctx, "Błędny format atrybutu RevocationValues");
      return 89;
    }
    if (values.crlValsPresent)
      for (__ListPosition* q = values.crlVals.inner.GetHeadPosition(); q != nullptr;) {
        auto crl = std::make_shared<SignedCertRevList>();
        *crl = *ASNsequenceList<SignedCertRevList>::GetNext(q);
        data->revocations.values.push_back(std::make_shared<CrlOrOcspValue>(crl));
      }
    if (values.ocspValsPresent)
      for (__ListPosition* q = values.ocspVals.inner.GetHeadPosition(); q != nullptr;) {
        auto ocsp = std::make_shared<BasicOCSPResponse>();
        *ocsp = *ASNsequenceList<BasicOCSPResponse>::GetNext(q);
        data->revocations.values.push_back(std::make_shared<CrlOrOcspValue>(ocsp));
      }
  }
  if (!data->certificates.certificates.empty() || !data->revocations.values.empty())
    (*dss)[key] = data;
  return 0;
}

// ---------------------------------------------------------------- one signature

std::string PdfSigner::getSignatureHash(std::string signature)
{
  std::unique_ptr<LvHash> h(lvHashCreateObject(LV_HASH_DHF_ALGO_SHA1));
  if (!h || !h->init()) {
    error(ctx, std::string("Błąd wywołania funkcji mrvHashMem: ") + std::to_string(100));
    return std::string();
  }
  h->step(reinterpret_cast<const unsigned char*>(signature.data()), static_cast<unsigned>(signature.size()));
  h->finish();
  unsigned char d[20];
  if (h->getHashOctets() != sizeof d) {
    error(ctx, std::string("Błąd wywołania funkcji mrvHashMem: ") + std::to_string(100));
    return std::string();
  }
  h->getHash(sizeof d, d);
  std::string out;
  bin2Hex(reinterpret_cast<const char*>(d), sizeof d, true, out);
  return out;
}

int PdfSigner::initVerify(SMIMEctx** out, const std::string& signature)
{
  int rc = mrvSetOptionInt(ctx, 14, 1);
  if (rc != 0) {
    nestedError(ctx, std::string(kVerifying) + "mrvSetOption: " + std::to_string(rc));
    return rc;
  }
  rc = mrvCreateMsgCtxInt(out, ctx);
  if (rc != 0) {
    nestedError(ctx, std::string(kVerifying) + "mrvCreateMsgCtx: " + std::to_string(rc));
    return rc;
  }
  std::string copy = signature;
  MemFile in(&copy[0], static_cast<long>(copy.size()), 0);
  rc = mrvSetDigestAlgoFromMsgSignatureGF(*out, &in);
  if (rc != 0 && rc > 10) {
    error(ctx, std::string(kVerifying) + "mrvSetDigestAlgoFromMsgSignature: " + std::to_string(rc));
    return rc;
  }
  rc = mrvProcessMsgInitInt(*out, MSG_VER_SIGN);
  if (rc != 0 && rc > 10) {
    error(ctx, std::string(kVerifying) + "mrvProcessMsgInit: " + std::to_string(rc));
    return rc;
  }
  return 0;
}

int PdfSigner::verifyDetached(SMIMEctx* message, const std::string& signature, PdfDssMap* dss,
                              std::unique_ptr<SigInfo>& slot)
{
  SignatureCrtValues certificates;
  SignatureRevValues revocations;
  if (dss != nullptr)
    for (const auto& kv : *dss) {
      if (!kv.second)
        continue;
      for (const auto& c : kv.second->certificates.certificates)
        certificates.certificates.push_back(c);
      splitRevocations(kv.second->revocations, revocations);
    }
  LtvScope scope(ctx, &certificates, &revocations);
  MemFile scratch;
  int rc = mrvProcessMsgFinishGF(message, &scratch);
  if (rc != 0 && rc > 10) {
    error(ctx, std::string(kVerifying) + "mrvProcessMsgFinish: " + std::to_string(rc));
    return rc;
  }
  std::string copy = signature;
  MemFile in(&copy[0], static_cast<long>(copy.size()), 0);
  SigInfo* result = nullptr;
  rc = mrvVerifyMsgSignatureGF(message, &in, &result);
  std::unique_ptr<SigInfo> owned(result);
  if (rc > 10) {
    error(ctx, std::string(kVerifying) + "mrvVerifyMsgSignature: " + std::to_string(rc));
    return rc;
  }
  if (owned)
    slot = std::move(owned);
  return 0;
}

int PdfSigner::verifyInt(GenericFile* file, PdfObject* dictionary, PdfDssMap* dss, std::unique_ptr<SigInfo>& slot)
{
  if (dictionary == nullptr || dictionary->type != PDF_TYPE_DICTIONARY)
    throw PdfFmtException();
  PdfDictionary* dict = static_cast<PdfDictionary*>(dictionary);
  bool detached = true;
  std::string signature = getSignatureFromDictionary(dict, &detached);
  std::int64_t r[4];
  if (!pdfverify::byteRangeOf(dict, r))
    throw PdfFmtException("Invalid /ByteRange object");
  if (r[0] < 0 || r[1] < 0 || r[2] < 0 || r[3] < 0 || r[1] > INT32_MAX || r[2] > INT32_MAX || r[3] > INT32_MAX)
    throw PdfFmtException("Invalid /ByteRange object");

  PdfDssMap withEmbedded;
  if (dss != nullptr)
    withEmbedded = *dss;
  (void)extractPDFCrlsAndOcsps(ctx, signature, &withEmbedded);
  // The CMS readers take the structure without the slot's padding.
  std::string cms = pdfverify::leadingElement(signature);

  if (detached) {
    SMIMEctx* raw = nullptr;
    const int rc = initVerify(&raw, cms);
    std::unique_ptr<SMIMEctx> message(raw);
    if (rc != 0)
      return rc;
    calcDigest(file, r[0], r[1], r[2], r[3],
               message.get(), nullptr);
    return verifyDetached(message.get(), cms, dss, slot);
  }

  // The SHA-1 digest of the ranges is the signed content.
  std::unique_ptr<LvHash> sha1(lvHashCreateObject(LV_HASH_DHF_ALGO_SHA1));
  if (!sha1 || !sha1->init())
    return 100;
  calcDigest(file, r[0], r[1], r[2], r[3],
             nullptr, sha1.get());
  sha1->finish();
  unsigned char d[20];
  sha1->getHash(sizeof d, d);

  SignatureCrtValues certificates;
  SignatureRevValues revocations;
  getCrtAndRevValues(&withEmbedded, certificates, revocations);
  MsgInfo* info = nullptr;
  int rc;
  MemFile content;
  {
    LtvScope scope(ctx, &certificates, &revocations);
    MemFile in(&cms[0], static_cast<long>(cms.size()), 0);
    rc = mrvUnprotectMessageGF(ctx, &in, &content, &info, false);
  }
  std::unique_ptr<MsgInfo> owned(info);
  if (rc > 10)
    return rc;
  SigInfo* first = owned ? static_cast<SigInfo*>(owned->RemoveHead()) : nullptr;
  if (first == nullptr)
    return 89;
  slot.reset(first);
  if (content.len == static_cast<long>(sizeof d)) {
    if (std::memcmp(content.pBuf, d, sizeof d) != 0) {
      slot->status = 2;
      slot->reason = 5;
    }
  } else {
    slot->status = 1;
    slot->reason = 21;
  }
  return 0;
}

// ---------------------------------------------------------------- every signature

int PdfSigner::verify(GenericFile* file, std::vector<std::unique_ptr<SigInfo>>& out)
{
  if (ctx == nullptr)
    return 20;
  ctx->pdfLtvValues = MRVctx::PdfLtvValues();
  try {
    // The view outlives the document that reads through it.
    std::unique_ptr<PrefixFile> complete;
    std::unique_ptr<PdfDocument> reader(new PdfDocument);
    CrossRefDictionary* newest = nullptr;
    try {
      newest = initPdfDoc(reader.get(), file);
    } catch (const PdfFmtException&) {
      // The newest revision may have been cut short: the last complete one
      // is read instead, and whatever follows it counts as changed.
      std::int64_t limit = file->length();
      for (int attempt = 0; attempt < 8 && newest == nullptr; ++attempt) {
        const std::int64_t at = lastEofBefore(file, limit);
        if (at <= 0)
          throw;
        limit = at;
        reader.reset(new PdfDocument);
        complete.reset(new PrefixFile(*file, eofLineEnd(file, at)));
        if (complete->set_pos(0) != 0)
          throw;
        try {
          newest = initPdfDoc(reader.get(), complete.get());
        } catch (const PdfFmtException&) {
          newest = nullptr;
        }
      }
      if (newest == nullptr)
        throw;
      warning(ctx, "Weryfikowanie podpisu PDF. Ostatnia wersja dokumentu jest niekompletna; weryfikowana jest wersja "
                   "kończąca się na bajcie " +
                       std::to_string(complete->length()));
    }
    if (newest == nullptr || !newest->trailer)
      return 89;
    PdfDocument& doc = *reader;
    // From here the file is what was read: the complete revisions.
    if (complete)
      file = complete.get();
    // Bytes after the newest revision that no section names: a revision cut
    // short inside its trailer, or objects appended after "%%EOF". Like a
    // revision cut short, they may change anything.
    const bool unread = !complete && hasDataFrom(file, doc.endOfRevisions);
    if (unread)
      warning(ctx, "Weryfikowanie podpisu PDF. Za ostatnią pełną wersją dokumentu (od bajtu " +
                       std::to_string(doc.endOfRevisions) + ") są dane spoza jej tablicy odsyłaczy");
    const bool cutShort = complete != nullptr || unread;
    std::vector<PdfSigOrTst> list;
    PdfDssMap dss;
    // The real encryption state from the start: the DSS streams of an
    // encrypted document are decrypted on this one pass.
    findSignatures(doc, *newest->trailer, list, &dss, pdfsign::encrypted(&doc));
    pdfverify::pageSignatures(doc, *newest->trailer, list);

    ctx->docTimeStamps.clear();
    bool warned = false;
    // This verifier's warning bits, kept apart until the end: verifying a
    // signature through the CMS engine starts the context's mask afresh.
    unsigned long pdfWarnings = 0;
    // Signatures found, those of them whose signed revision was cut away,
    // and the document time-stamps whose frame holds.
    std::size_t signatures = 0, cut = 0, stamps = 0;
    // Signatures that could not be read at all, and the code of the first.
    std::size_t unreadSignatures = 0;
    int unreadable = 0;
    for (auto it = list.rbegin(); it != list.rend(); ++it) {
      PdfDictionary* dict = it->dictionary && it->dictionary->type == PDF_TYPE_DICTIONARY
                                ? static_cast<PdfDictionary*>(it->dictionary.get())
                                : nullptr;
      if (dict == nullptr)
        continue;
      std::string why;
      const pdfverify::Frame frame = pdfverify::checkFrame(&doc, file, dict, &why);
      if (it->isTimestamp) {
        if (!frame.valid) {
          error(ctx, "Weryfikowanie podpisu PDF. Znacznik czasu dokumentu pominięty: " + why);
          pdfWarnings |= WARN_PDF_SIG_NOT_VERIFIED;
          warned = true;
          continue;
        }
        ++stamps;
        auto token = getDocTimestamp(file, dict, &doc);
        if (token)
          ctx->docTimeStamps.insert(ctx->docTimeStamps.begin(), token);
        bool changed = false;
        if (pdfverify::reportLater(ctx, doc, frame, pdfverify::permissionsOf(doc, nullptr), &changed)) {
          pdfWarnings |= WARN_PDF_LATER_REVISIONS;
          warned = true;
        }
        if (changed || cutShort)
          pdfWarnings |= WARN_PDF_CHANGED_AFTER_SIGN;
        continue;
      }
      ++signatures;
      std::unique_ptr<SigInfo> slot;
      const std::string sub = nameOf(dict->get("/SubFilter"));
      const std::string s = lower(sub);
      if (s != "/etsi.cades.detached" && s != "/adbe.pkcs7.detached" && s != "/adbe.pkcs7.sha1") {
        warning(ctx, "Weryfikowanie podpisu PDF. Nieobsługiwany format podpisu /SubFilter: " +
                         (sub.empty() ? std::string("(brak)") : sub));
        pdfWarnings |= WARN_PDF_SIG_NOT_VERIFIED;
        warned = true;
        out.push_back(failedResult(1, 21));
        continue;
      }
      if (!frame.valid) {
        error(ctx, "Weryfikowanie podpisu PDF. Niepoprawny zakres /ByteRange: " + why);
        if (frame.cut) {
          error(ctx, "Weryfikowanie podpisu PDF. Podpisana wersja dokumentu została obcięta");
          ++cut;
        }
        pdfWarnings |= WARN_PDF_SIG_NOT_VERIFIED;
        warned = true;
        out.push_back(failedResult(2, 5));
        continue;
      }
      // A signature that cannot be read is that signature's failure alone:
      // the others are still verified and reported.
      int rc = 0;
      try {
        // Its verdict is reported below, once the later revisions are judged.
        VerdictScope verdictLater(ctx);
        rc = verifyInt(file, dict, &dss, slot);
      } catch (const PdfReadException& e) {
        // The file ended inside a signed range: that signature's frame does
        // not hold, as for a range beyond the end.
        error(ctx, "Weryfikowanie podpisu PDF. Niepoprawny zakres /ByteRange: " + std::string(e.what()));
        pdfWarnings |= WARN_PDF_SIG_NOT_VERIFIED;
        warned = true;
        out.push_back(failedResult(2, 5));
        continue;
      } catch (const PdfFmtException& e) {
        error(ctx, std::string("Weryfikowanie podpisu PDF. Błędny format podpisu") +
                       (*e.what() != '\0' ? std::string(": ") + e.what() : std::string()));
        rc = pdfExceptionCode(e);
      }
      if (rc > 10) {
        if (unreadable == 0)
          unreadable = rc;
        ++unreadSignatures;
        pdfWarnings |= WARN_PDF_SIG_NOT_VERIFIED;
        warned = true;
        out.push_back(failedResult(1, 21));
        continue;
      }
      if (!slot)
        slot = failedResult(1, 21);
      const std::string key = getSignatureHash(getSignatureFromDictionary(dict));
      auto found = dss.find(key);
      if (found != dss.end() && found->second &&
          (!found->second->certificates.certificates.empty() || !found->second->revocations.values.empty()))
        slot->form = 9;
      if (!ctx->docTimeStamps.empty())
        slot->form = 12;
      bool changed = false;
      if (pdfverify::reportLater(ctx, doc, frame, pdfverify::permissionsOf(doc, dict), &changed)) {
        pdfWarnings |= WARN_PDF_LATER_REVISIONS;
        warned = true;
      }
      // An unreadable tail may change anything.
      changed = changed || cutShort;
      if (changed) {
        // Valid over what it signed, but that is no longer the document: the
        // change is the reason, whatever form the signature has (a reason
        // of the evidence, such as 11, would let a caller raise it again).
        pdfWarnings |= WARN_PDF_CHANGED_AFTER_SIGN;
        if (slot->status >= 3) {
          slot->status = 3;
          slot->reason = kReasonChangedAfterSigning;
        }
      }
      // The report states this result's own verdict and reason: the
      // verification wrote none over the signed revision alone.
      SignatureVerifier::reportVerdict(ctx, *slot, false);
      // A negative signature is no success: the warning of a signature
      // refused for its frame, which is negative too.
      if (slot->status == 2) {
        pdfWarnings |= WARN_PDF_SIG_NOT_VERIFIED;
        warned = true;
      }
      out.push_back(std::move(slot));
    }
    ctx->pdfLtvValues = MRVctx::PdfLtvValues();
    // Nothing signed is left to verify: no positive answer. A document
    // time-stamp alone is an answer of its own (the list of tokens).
    if (signatures == cut && stamps == 0) {
      error(ctx, "Weryfikowanie podpisu PDF. Dokument nie zawiera podpisu");
      out.clear();
      return kNoSignature;
    }
    // Nothing but unreadable signatures: the document has no answer but why.
    if (unreadSignatures != 0 && unreadSignatures == signatures && stamps == 0) {
      out.clear();
      return unreadable;
    }
    if (cutShort)
      warning(ctx, "Weryfikowanie podpisu PDF. Dokument zmieniono po podpisaniu");
    ctx->warnings |= pdfWarnings;
    return warned || cutShort ? 10 : 0;
  } catch (const PdfIoException& e) {
    ctx->pdfLtvValues = MRVctx::PdfLtvValues();
    return pdfExceptionCode(e);
  } catch (const PdfFmtException& e) {
    ctx->pdfLtvValues = MRVctx::PdfLtvValues();
    // The caller learns why nothing was verified.
    error(ctx, std::string("Weryfikowanie podpisu PDF. Błędny format pliku PDF") +
                   (*e.what() != '\0' ? std::string(": ") + e.what() : std::string()));
    return pdfExceptionCode(e);
  } catch (const MrvApiException& e) {
    ctx->pdfLtvValues = MRVctx::PdfLtvValues();
    return e.getCode();
  }
}

std::string PdfSigner::getFirstSignature(GenericFile* file)
{
  PdfDocument doc;
  CrossRefDictionary* newest = initPdfDoc(&doc, file);
  if (newest == nullptr || !newest->trailer)
    return std::string();
  std::vector<PdfSigOrTst> list;
  PdfDssMap dss;
  findSignatures(doc, *newest->trailer, list, &dss, pdfsign::encrypted(&doc));
  pdfverify::pageSignatures(doc, *newest->trailer, list);
  ctx->docTimeStamps.clear();
  if (list.empty())
    return std::string();
  auto it = list.rbegin();
  for (; it != list.rend() && it->isTimestamp; ++it) {
    auto* dict = static_cast<PdfDictionary*>(it->dictionary.get());
    auto token = getDocTimestamp(file, dict, &doc);
    if (token)
      ctx->docTimeStamps.insert(ctx->docTimeStamps.begin(), token);
  }
  if (it == list.rend())
    return std::string();
  auto* dict = static_cast<PdfDictionary*>(it->dictionary.get());
  if (!pdfverify::checkFrame(&doc, file, dict, nullptr).valid)
    return std::string();
  std::unique_ptr<SigInfo> slot;
  if (verifyInt(file, dict, &dss, slot) > 10)
    return std::string();
  return getSignatureFromDictionary(dict);
}
