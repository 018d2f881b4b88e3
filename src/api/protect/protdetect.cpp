// Protection-format detection: the raw CMS walk and the chain of
// recognisers over a stream (S/MIME, CMS, PDF, XML, ASiC, RFC 1421), with
// one retry through a Base64 decoder.
#include "src/api/protect/protdetect_int.h"

#include <algorithm>
#include <cstring>
#include <list>
#include <memory>
#include <new>
#include <vector>

#include "libut/Base64.h"
#include "libut/Base64File.h"
#include "libut/MemFile.h"
#include "libut/StdioFile.h"
#include "libut/ZirizException.h"
#include "src/api/asic/asicapi.h"
#include "src/api/core/calllog.h"
#include "src/api/core/callframe.h"
#include "src/api/core/mrvcodes.h"
#include "src/api/core/mrvctx.h"
#include "src/api/messages/formatdetect.h"
#include "src/api/xml/mvxmlapi_int.h"
#include "src/pdf/pdfsigner.h"
#include "src/src/pem/pemanalyzer.h"
#include "src/mime/smimemessagereader.h"

namespace {

constexpr int kReadInFile = 59;  // EMRV_RD_INFILE
constexpr int kBadFormat = 89;   // EMRV_INV_MRV_MSG
constexpr unsigned kBase64Probe = 512;
constexpr int kMaxDepth = 64;

// The DER of the content types the walk knows (tag and length included).
const unsigned char kOidEnveloped[] = {0x06, 0x09, 0x2A, 0x86, 0x48, 0x86, 0xF7, 0x0D, 0x01, 0x07, 0x03};
const unsigned char kOidSigned[] = {0x06, 0x09, 0x2A, 0x86, 0x48, 0x86, 0xF7, 0x0D, 0x01, 0x07, 0x02};
const unsigned char kOidSignedEnveloped[] = {0x06, 0x09, 0x2A, 0x86, 0x48, 0x86, 0xF7, 0x0D, 0x01, 0x07, 0x04};

// A walk over the bytes read: every read is checked against `n`.
class Walk {
public:
  Walk(const unsigned char* b, std::size_t n) : b_(b), n_(n) {}

  std::size_t size() const { return n_; }
  bool byteAt(std::size_t p, unsigned char want) const { return p < n_ && b_[p] == want; }
  unsigned char at(std::size_t p) const { return b_[p]; }

  // Where the content of the header at `p` starts: its length byte at p+1;
  // short form at p+2, long (and indefinite) form after the length bytes.
  bool skipHeader(std::size_t p, std::size_t& start) const
  {
    if (p + 1 >= n_)
      return false;
    const unsigned char len = b_[p + 1];
    start = p + 2 + ((len & 0x80) ? (len & 0x7F) : 0);
    return start <= n_;
  }

  // The encoded size of the whole element at `p` (definite or indefinite
  // length, nested at most kMaxDepth levels), or false when it does not
  // fit the bytes read.
  bool element(std::size_t p, std::size_t& size, int depth = 0) const
  {
    if (depth > kMaxDepth || p >= n_)
      return false;
    std::size_t q = p + 1;
    if ((b_[p] & 0x1F) == 0x1F) {
      // High tag number: continuation bytes, at most four.
      int count = 0;
      while (q < n_ && (b_[q] & 0x80)) {
        if (++count > 4)
          return false;
        ++q;
      }
      ++q;
    }
    if (q >= n_)
      return false;
    const unsigned char first = b_[q++];
    if (first == 0x80) {
      if (!(b_[p] & 0x20))
        return false;
      // Indefinite: the children up to the end-of-contents octets.
      for (;;) {
        if (q + 1 < n_ && b_[q] == 0 && b_[q + 1] == 0) {
          size = q + 2 - p;
          return true;
        }
        std::size_t child = 0;
        if (!element(q, child, depth + 1))
          return false;
        q += child;
      }
    }
    std::size_t length = first;
    if (first & 0x80) {
      const unsigned count = first & 0x7F;
      if (count > 4 || q + count > n_)
        return false;
      length = 0;
      for (unsigned i = 0; i < count; ++i)
        length = (length << 8) | b_[q++];
      if (length > 0x7FFFFFFFu)
        return false;
    }
    if (length > n_ - q)
      return false;
    size = q + length - p;
    return true;
  }

  // An element of tag `tag` at `p`: its size.
  bool tagged(std::size_t p, unsigned char tag, std::size_t& size) const
  {
    return byteAt(p, tag) && element(p, size);
  }

  // The length of a content-info header at `p` as the walk reads it:
  // indefinite, or a definite value (long forms of more than four length
  // bytes count as 0). `start` is where its content begins.
  bool infoLength(std::size_t p, bool& indefinite, std::size_t& length, std::size_t& start) const
  {
    if (p + 1 >= n_)
      return false;
    const unsigned char first = b_[p + 1];
    indefinite = first == 0x80;
    length = 0;
    if (!indefinite && (first & 0x80)) {
      const unsigned count = first & 0x7F;
      if (count <= 4) {
        if (p + 2 + count > n_)
          return false;
        for (unsigned i = 0; i < count; ++i)
          length = (length << 8) | b_[p + 2 + i];
      }
    } else if (!indefinite) {
      length = first;
    }
    return skipHeader(p, start);
  }

  bool matches(std::size_t p, const unsigned char* want, std::size_t len) const
  {
    return p <= n_ && len <= n_ - p && std::memcmp(b_ + p, want, len) == 0;
  }

  // Two zero bytes at `p`.
  bool endOfContents(std::size_t p) const { return p + 1 < n_ && b_[p] == 0 && b_[p + 1] == 0; }

private:
  const unsigned char* b_;
  std::size_t n_;
};

bool walkEnveloped(const Walk& w, std::size_t p, int* detached)
{
  std::size_t q = 0;
  if (!w.byteAt(p, 0xA0) || !w.skipHeader(p, q) || !w.byteAt(q, 0x30) || !w.skipHeader(q, p))
    return false;
  std::size_t size = 0;
  if (!w.tagged(p, 0x02, size))
    return false;
  p += size;
  if (!w.element(p, size))
    return false;
  const bool originator = w.at(p) == 0xA0;
  p += size;
  if (originator) {
    if (!w.tagged(p, 0x31, size))
      return false;
    p += size;
  }
  if (!w.byteAt(p, 0x30))
    return false;
  bool indefinite = false;
  std::size_t length = 0;
  if (!w.infoLength(p, indefinite, length, q))
    return false;
  std::size_t oid = 0;
  std::size_t algo = 0;
  if (!w.tagged(q, 0x06, oid) || !w.tagged(q + oid, 0x30, algo))
    return false;
  if ((indefinite && w.endOfContents(q + oid + algo)) || (!indefinite && length == oid + algo))
    *detached = 1;
  return true;
}

bool walkSigned(const Walk& w, std::size_t p, int* detached)
{
  std::size_t q = 0;
  if (!w.byteAt(p, 0x30) || !w.skipHeader(p, q))
    return false;
  std::size_t size = 0;
  if (!w.tagged(q, 0x02, size))
    return false;
  q += size;
  if (!w.tagged(q, 0x31, size))
    return false;
  q += size;
  if (!w.byteAt(q, 0x30))
    return false;
  bool indefinite = false;
  std::size_t length = 0;
  std::size_t start = 0;
  if (!w.infoLength(q, indefinite, length, start))
    return false;
  std::size_t oid = 0;
  if (!w.tagged(start, 0x06, oid))
    return false;
  if ((indefinite && w.endOfContents(start + oid)) || (!indefinite && length == oid))
    *detached = 1;
  return true;
}

// A new list with one record of `uriType`.
ReferenceList* oneRecord(int uriType, const std::string& uri = std::string())
{
  std::unique_ptr<ReferenceList> list(new ReferenceList);
  std::unique_ptr<Reference> r(new Reference);
  r->uriType = uriType;
  r->uri = uri;
  list->AddTail(r.get());
  r.release();
  return list.release();
}

struct XmlCtxFree {
  void operator()(MVxmlCtx* c) const { (void)mvXmlFreeCtx(c); }
};

// The references of the XML document's signature: the first signature's own,
// in order, as its SignedInfo gives them (the XML layer checks the context
// and resets its report); a document without a signature answers 89 with
// the XML layer's report entry.
int xmlReferences(MRVctx* ctx, GenericFile& s, ReferenceList** refList)
{
  MVxmlCtx* raw = nullptr;
  int rc = mvXmlCreateCtx(&raw);
  if (rc != 0)
    return rc;
  std::unique_ptr<MVxmlCtx, XmlCtxFree> xml(raw);
  MVxmlDoc* doc = nullptr;
  if ((rc = mvXmlLoadDocGF(xml.get(), &s, false, false, nullptr, XML_DOC_XML, &doc)) != 0)
    return rc;
  ReferenceList* list = nullptr;
  if ((rc = mvXmlListReferences(ctx, xml.get(), doc, &list)) != 0)
    return rc;
  *refList = list;
  return 0;
}

// The tests of one pass over `s` from `p`. `found` reports a recognised
// format; anything else that is not a success code ends the detection.
int runPass(MRVctx* ctx, GenericFile& s, std::int64_t p, SignatureFileFormat* sigFmt, int* kind,
            ReferenceList** refList, bool& found)
{
  found = false;
  if (s.get_pos() == 0 && SMimeMessageReader::IsSmimeMsg(s, kind)) {
    *sigFmt = SIG_SMIME;
    if (refList != nullptr)
      *refList = oneRecord(1);
    found = true;
    return 0;
  }
  int detached = 0;
  if (isPkcs7Signature(&s, kind, &detached)) {
    *sigFmt = (*kind & 1) ? SIG_PKCS7_ENVELOPED_DATA : SIG_PKCS7_SIGNED_DATA;
    if (refList != nullptr)
      *refList = oneRecord(detached ? 2 : 1);
    found = true;
    return 0;
  }
  if (s.set_pos(p) != 0)
    return kReadInFile;
  bool isPdf = false;
  int rc = isPdfDocumentHead(&s, &isPdf);
  if (rc != 0)
    return rc;
  if (isPdf) {
    *sigFmt = SIG_PDF;
    if (s.set_pos(p) != 0)
      return kReadInFile;
    bool isSigned = false;
    if ((rc = PdfSigner::isPdfSigned(&s, &isSigned)) != 0)
      return rc;
    if (!isSigned)
      return kBadFormat;
    if (refList != nullptr)
      *refList = oneRecord(1);
    found = true;
    return 0;
  }
  if (s.set_pos(p) != 0)
    return kReadInFile;
  if (XmlReader::isXml(&s)) {
    *sigFmt = SIG_XML;
    found = true;
    if (refList == nullptr)
      return 0;
    if (s.set_pos(p) != 0)
      return kReadInFile;
    return xmlReferences(ctx, s, refList);
  }
  if (s.set_pos(p) != 0 || s.set_pos(p) != 0)
    return kReadInFile;
  unsigned char two[2] = {};
  std::uint64_t got = 0;
  if (s.read(2, two, &got) != 0)
    return kReadInFile;
  if (got == 2 && two[0] == 'P' && two[1] == 'K') {
    if (s.set_pos(p) != 0)
      return kReadInFile;
    std::list<ZipEntry> names;
    const int rc = listAsicDetachedFiles(&s, names);
    if (rc != 0)
      return rc;
    *sigFmt = SIG_ASIC;
    if (refList != nullptr) {
      std::unique_ptr<ReferenceList> list(new ReferenceList);
      for (const ZipEntry& entry : names) {
        std::unique_ptr<Reference> r(new Reference);
        r->uri = entry.name;
        r->uriType = 1;
        list->AddTail(r.get());
        r.release();
      }
      *refList = list.release();
    }
    found = true;
    return 0;
  }
  // RFC 1421 last: its boundary may stand anywhere, so the test reads all of
  // the input, which the tests above never need to. The kind is that of the
  // processing type: signed (MIC-ONLY) or encrypted and signed.
  if (s.set_pos(p) != 0)
    return kReadInFile;
  PEManalyzer pem;
  int procType = 0;
  if (pem.init(&s) == PEManalyzer::PEM_OK && pem.isDudMsg(&procType)) {
    *sigFmt = SIG_DUD;
    *kind = procType == PEMinfo::PROC_MIC_ONLY ? 2 : 1;
    if (refList != nullptr)
      *refList = oneRecord(1);
    found = true;
  }
  return 0;
}

}  // namespace

bool isPkcs7Signature(GenericFile* in, int* kind, int* detached)
{
  if (in == nullptr || kind == nullptr || detached == nullptr)
    return false;
  // The buffer grows with what the stream delivers, up to the limit.
  std::vector<unsigned char> buf;
  unsigned char chunk[65536];
  while (buf.size() < kPkcs7WalkLimit) {
    const std::uint64_t want = std::min<std::uint64_t>(sizeof chunk, kPkcs7WalkLimit - buf.size());
    std::uint64_t got = 0;
    if (in->read(want, chunk, &got) != 0 || got > want)
      return false;
    if (got == 0)
      break;
    buf.insert(buf.end(), chunk, chunk + got);
    if (buf[0] != 0x30)
      return false;
  }
  if (buf.empty() || buf[0] != 0x30)
    return false;
  const Walk w(buf.data(), buf.size());
  std::size_t p = 0;
  if (!w.skipHeader(0, p))
    return false;
  std::size_t oid = 0;
  const bool haveOid = w.tagged(p, 0x06, oid);
  if (haveOid && w.matches(p, kOidEnveloped, sizeof kOidEnveloped) && oid == sizeof kOidEnveloped) {
    *kind = 1;
    return walkEnveloped(w, p + oid, detached);
  }
  if (haveOid && w.matches(p, kOidSignedEnveloped, sizeof kOidSignedEnveloped) && oid == sizeof kOidSignedEnveloped) {
    *kind = 3;
    return true;
  }
  std::size_t sd = 0;
  if (haveOid) {
    if (oid != sizeof kOidSigned || !w.matches(p, kOidSigned, sizeof kOidSigned) || !w.byteAt(p + oid, 0xA0) ||
        !w.skipHeader(p + oid, sd))
      return false;
  }
  *kind = 2;
  return walkSigned(w, sd, detached);
}

int mrvGetMessageProtTypeGF(MRVctx* mrvCtx, GenericFile* in, SignatureFileFormat* sigFmt, int* kind, int* base64,
                            ReferenceList** refList)
{
  if (in == nullptr || sigFmt == nullptr || kind == nullptr || base64 == nullptr)
    return mrvrc::kInvPar;
  const std::int64_t p = in->get_pos();
  *base64 = 0;
  *sigFmt = SIG_UNKNOWN;
  if (p < 0)
    return kReadInFile;
  bool found = false;
  // CMS in a text envelope is the kind of its DER; the Base64 flag stays
  // clear, as the envelope is no plain Base64 text for the caller to decode.
  MemFile der;
  int rc = cmsArmourToDer(in, der);
  if (rc == 1) {
    if ((rc = runPass(mrvCtx, der, 0, sigFmt, kind, refList, found)) != 0)
      return rc;
    return found ? 0 : kBadFormat;
  }
  if (rc != 0)
    return rc;
  rc = runPass(mrvCtx, *in, p, sigFmt, kind, refList, found);
  if (rc != 0 || found)
    return rc;

  // Not recognised: once more through a Base64 decoder when the start of
  // the input reads as Base64 text.
  unsigned char probe[kBase64Probe];
  std::uint64_t got = 0;
  if (in->set_pos(0) != 0 || in->read(sizeof probe, probe, &got) != 0 || got > sizeof probe || in->set_pos(0) != 0)
    return kReadInFile;
  if (got == 0 || !isBase64Encoded(probe, static_cast<std::size_t>(got), got < sizeof probe))
    return kBadFormat;
  Base64File text(in, 64, 0);
  *base64 = 1;
  if (p != 0 && text.set_pos(p) != 0)
    return kBadFormat;
  rc = runPass(mrvCtx, text, p, sigFmt, kind, refList, found);
  if (rc == kReadInFile)
    return kBadFormat;
  if (rc != 0)
    return rc;
  return found ? 0 : kBadFormat;
}

namespace {

// The exception mapping of the forms without a context frame.
template <class F>
int guardedDetect(F&& f) noexcept
{
  try {
    return f();
  } catch (const ZirizException& e) {
    mrvframe::keepText(e.what());
    return mrvrc::kInternalError;
  } catch (...) {
    return mrvrc::kUnknownException;
  }
}

int detectMem(MRVctx* mrvCtx, const char* in, long len, SignatureFileFormat* sigFmt, int* kind, int* base64,
              ReferenceList** refList)
{
  if (in == nullptr || sigFmt == nullptr || kind == nullptr || base64 == nullptr || len <= 0)
    return mrvrc::kInvPar;
  MemFile view(const_cast<char*>(in), len, 0);
  return mrvGetMessageProtTypeGF(mrvCtx, &view, sigFmt, kind, base64, refList);
}

int detectFile(MRVctx* mrvCtx, const char* fileName, SignatureFileFormat* sigFmt, int* kind, int* base64,
               ReferenceList** refList)
{
  if (fileName == nullptr || sigFmt == nullptr || kind == nullptr || base64 == nullptr)
    return mrvrc::kInvPar;
  // Through the C library's buffer: the readers of the kinds take their
  // headers a few octets at a time, a MIME header's line one octet at a time.
  StdioFile file;
  if (file.open(fileName, "rb") != 0)
    return mrvrc::kOpenInFile;
  const int rc = mrvGetMessageProtTypeGF(mrvCtx, &file, sigFmt, kind, base64, refList);
  (void)file.close();
  return rc;
}

}  // namespace

int mrvGetMessageProtTypeMemAPI(MRVctx* mrvCtx, const char* in, long len, SignatureFileFormat* sigFmt,
                                ReferenceList** refList) noexcept
{
  // Detection goes without a context; one that is given must be one.
  if (mrvCtx != nullptr && checkMRVctx(mrvCtx) != 0)
    return checkMRVctx(mrvCtx);
  int kind = 0;
  int base64 = 0;
  return guardedDetect([&] { return detectMem(mrvCtx, in, len, sigFmt, &kind, &base64, refList); });
}

int mrvGetMessageProtTypeAPI(MRVctx* mrvCtx, const char* fileName, SignatureFileFormat* sigFmt,
                             ReferenceList** refList) noexcept
{
  // Detection goes without a context; one that is given must be one.
  if (mrvCtx != nullptr && checkMRVctx(mrvCtx) != 0)
    return checkMRVctx(mrvCtx);
  int kind = 0;
  int base64 = 0;
  return guardedDetect([&] { return detectFile(mrvCtx, fileName, sigFmt, &kind, &base64, refList); });
}

int mrvGetMessageProtTypeMemEx(MRVctx* mrvCtx, const char* in, long len, SignatureFileFormat* sigFmt, int* kind,
                               int* base64, ReferenceList** refList) noexcept
{
  return guardedDetect([&] { return detectMem(mrvCtx, in, len, sigFmt, kind, base64, refList); });
}

int mrvGetMessageProtTypeEx(MRVctx* mrvCtx, const char* fileName, SignatureFileFormat* sigFmt, int* kind,
                            int* base64, ReferenceList** refList) noexcept
{
  return guardedDetect([&] { return detectFile(mrvCtx, fileName, sigFmt, kind, base64, refList); });
}

