// Re-processing of a signed message: the old message streams from an input
// to an output and only its signed layer changes (a new signer, a
// counter-signature, time-stamps, the long or archive form; the archive
// digest is fed with the encapsulated content info as it is written). The
// encapsulated content passes through
// chunk by chunk; only the signed-layer structures (certificates, revocation
// information, signer infos) are held.
//
// The old message is read with the streaming SignedData reader, its content
// octets handed to this unit as they arrive; the new message is written with
// indefinite lengths: its head (version, digest algorithms, content type) as
// soon as the old head is known, the content as one OCTET STRING segment per
// arriving piece, and the rest at the finish.
#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "Base64.h"
#include "MemFile.h"
#include "algmap.h"
#include "asnoids.h"
#include "libut/ZirizException.h"
#include "src/api/cms/canonicaltext.h"
#include "src/api/core/mrvctx.h"
#include "src/api/cms/smimectx.h"

namespace {

[[noreturn]] void internalError(const char* expr)
{
  throw ZirizException((std::string("Assertion ") + expr + " failed in src/api/smimereprocess").c_str());
}

constexpr std::uint32_t kReprocessFlags = MSG_ADD_TIME_STAMP | MSG_SIGN | MSG_ADD_LONG | MSG_ADD_ARCHIVE | MSG_COUNTER_SIGN;

const unsigned char kSignedDataOid[] = {0x06, 0x09, 0x2A, 0x86, 0x48, 0x86, 0xF7, 0x0D, 0x01, 0x07, 0x02};

int put(GenericFile* out, const void* p, std::size_t n)
{
  if (n == 0)
    return 0;
  return out->write(n, p) == 0 ? 0 : 62;
}

int putDer(GenericFile* out, const ASNobject& o)
{
  MemFile m;
  if (o.write(&m) <= 0)
    return 100;
  return put(out, m.pBuf, static_cast<std::size_t>(m.len));
}

}  // namespace

// The state of the S/MIME framing around a re-processing (below).
struct SmimeReframe {
  enum Phase { kHeader, kSinglePart, kPreamble, kContent, kSignatureHeader, kSignatureBody, kDone };
  Phase phase = kHeader;
  std::string buffer;
  std::string boundary;
  bool base64 = true;
  bool signatureBase64 = true;
  CanonicalText canonical;
  std::unique_ptr<DecodeBase64> decoder;
  MemFile cms;
  std::string signature;
};

int SMIMEctx::copyInitialAttributes(SignedData& target, const SignedData& source)
{
  target.version = source.version;
  for (__ListPosition* p = source.digestAlgorithms.GetHeadPosition(); p != nullptr;) {
    const AlgorithmIdentifier* a = ASNsetList<AlgorithmIdentifier>::GetNext(p);
    bool held = false;
    for (__ListPosition* q = target.digestAlgorithms.GetHeadPosition(); q != nullptr && !held;)
      held = ASNsetList<AlgorithmIdentifier>::GetNext(q)->algorithm == a->algorithm;
    if (held)
      continue;
    AlgorithmIdentifier* copy = asnAddNewElement<AlgorithmIdentifier>(target.digestAlgorithms);
    ASNnull null;
    if (!copy->build(a->algorithm, &null))
      internalError("AlgorithmIdentifier.build");
  }
  return 0;
}

int SMIMEctx::copyFinalAttributes(SignedData& target, const SignedData& source)
{
  target.encapContentInfo.contentPresent = source.encapContentInfo.contentPresent;
  target.certificates = source.certificates;
  target.certificatesPresent = source.certificatesPresent;
  target.crls = source.crls;
  target.crlsPresent = source.crlsPresent;
  target.signerInfos = source.signerInfos;
  return 0;
}

int SMIMEctx::reprocessMsgInit(std::uint32_t flags, GenericFile* out)
{
  if (!streamMode || !(flags & kReprocessFlags) || mrvCtx == nullptr || out == nullptr)
    return 20;
  decideTimemark();
  msgFlags = flags;
  // A signer added here gets no form: MSG_SIGN comes before the forms.
  newSignerForms_ = false;
  reprocessState_ = ReprocessState{};
  reframe_.reset();
  if (!pkcs7Only) {
    // The long and archive forms need the content of a multipart/signed
    // message digested under the old hashes as well; they are offered for
    // bare CMS and single-part S/MIME input (checked once the framing is
    // known).
    reframe_ = std::make_shared<SmimeReframe>();
    readerReprocess = true;
    reprocessOutput = out;
  }
  signedContentInfo.clean();
  reprocessedContentInfo.clean();
  reprocessedContentInfo.contentType = OID_PKCS7_SIGNED_DATA;
  reprocessedContentInfo.contentPresent = 1;
  initSignedData(reprocessedData());
  reprocessedData().digestAlgorithms.clean();
  signedData().encapContentInfo.content.inner.setMoveBodyToOut(true, -1);
  if (flags & MSG_SIGN) {
    const std::vector<LvHashAlgo> hashes = messageHashes();
    const int rc = mrvCtx->keyManager.processMsgInit(&innerPipe.msgCtx, MSG_SIGN, &hashes);
    if (rc != 0)
      return rc == 1 ? 20 : rc == 2 ? 113 : rc == 4 ? 100 : 141;
  }
  return 0;
}

int SMIMEctx::startFormDigests()
{
  // The content digests of every hash of the old message (for its
  // verification) and of the configured one, and the archive digests over
  // the encapsulated content info as it is written.
  std::vector<LvHashAlgo> hashes = messageHashes();
  for (__ListPosition* p = signedData().digestAlgorithms.GetHeadPosition(); p != nullptr;) {
    const AlgorithmIdentifier* a = ASNsetList<AlgorithmIdentifier>::GetNext(p);
    LvHashAlgo h{};
    if (digestOidToParameters(a->algorithm, nullptr, &h) != nullptr &&
        std::find(hashes.begin(), hashes.end(), h) == hashes.end())
      hashes.push_back(h);
  }
  MsgCtx& layer = innerPipe.msgCtx;
  const int mode = (msgFlags & MSG_ADD_ARCHIVE) ? MSG_ADD_ARCHIVE : MSG_ADD_LONG;
  const int rc = mrvCtx->keyManager.processMsgInit(&layer, mode, &hashes);
  if (rc != 0)
    return rc == 1 ? 20 : rc == 2 ? 113 : rc == 4 ? 100 : 141;
  layer.digests.init();
  layer.detachedDigests.init();
  return 0;
}

void SMIMEctx::feedContentInfo(const void* p, std::size_t n)
{
  if (formsWanted() && n > 0)
    innerPipe.msgCtx.detachedDigests.step(static_cast<const unsigned char*>(p), static_cast<unsigned long>(n),
                                          "eContentInfo");
}

int SMIMEctx::writeReprocessHead(GenericFile* out, bool withContent)
{
  SignedData& target = reprocessedData();
  SignedData& source = signedData();
  copyInitialAttributes(target, source);
  if (msgFlags & MSG_SIGN)
    addDigestAlgorithmToSignedData(target, messageHashes().front());
  target.encapContentInfo.contentType = source.encapContentInfo.contentType;
  int rc = 0;
  if (formsWanted() && (rc = startFormDigests()) != 0)
    return rc;
  const unsigned char open[] = {0x30, 0x80};
  const unsigned char expl[] = {0xA0, 0x80};
  if ((rc = put(out, open, 2)) != 0 || (rc = put(out, kSignedDataOid, sizeof kSignedDataOid)) != 0 ||
      (rc = put(out, expl, 2)) != 0 || (rc = put(out, open, 2)) != 0 || (rc = putDer(out, target.version)) != 0 ||
      (rc = putDer(out, target.digestAlgorithms)) != 0 || (rc = put(out, open, 2)) != 0 ||
      (rc = putDer(out, target.encapContentInfo.contentType)) != 0)
    return rc;
  // The encapsulated content info begins at its SEQUENCE header: the archive
  // digest starts there, where this writer put it.
  feedContentInfo(open, 2);
  if (formsWanted()) {
    MemFile type;
    if (target.encapContentInfo.contentType.write(&type) <= 0)
      return 100;
    feedContentInfo(type.pBuf, static_cast<std::size_t>(type.len));
  }
  if (withContent) {
    const unsigned char content[] = {0xA0, 0x80, 0x24, 0x80};
    if ((rc = put(out, content, sizeof content)) != 0)
      return rc;
    feedContentInfo(content, sizeof content);
  }
  reprocessState_.headWritten = true;
  reprocessState_.contentOpen = withContent;
  return 0;
}

int SMIMEctx::reprocessContent(MemFile& piece, GenericFile* out)
{
  if (piece.len <= 0)
    return 0;
  int rc = 0;
  if (!reprocessState_.headWritten && (rc = writeReprocessHead(out, true)) != 0)
    return rc;
  if ((msgFlags & MSG_SIGN) || formsWanted()) {
    MemFile view(piece.pBuf, piece.len, 0, 0);
    const int km = mrvCtx->keyManager.processMsgStep(&innerPipe.msgCtx, &view, nullptr);
    if (km != 0)
      return km == 4 ? 100 : 141;
  }
  unsigned char h[6];
  const std::size_t hn = smimeOctetHeader(static_cast<std::size_t>(piece.len), h);
  if ((rc = put(out, h, hn)) != 0 || (rc = put(out, piece.pBuf, static_cast<std::size_t>(piece.len))) != 0)
    return rc;
  feedContentInfo(h, hn);
  feedContentInfo(piece.pBuf, static_cast<std::size_t>(piece.len));
  piece.free_mem();
  return 0;
}

int SMIMEctx::reprocessBare(const unsigned char* p, std::size_t n, GenericFile* out)
{
  // Octets after the end of the old message are not read.
  if (reprocessState_.complete || n == 0)
    return 0;
  MemFile view(const_cast<unsigned char*>(p), static_cast<long>(n), 0, 0);
  MemFile piece;
  const long rr = signedContentInfo.doReadData(view, false, piece);
  const int rc = reprocessContent(piece, out);
  if (rc != 0)
    return rc;
  if (rr == EASN_INCOMPLETE)
    return 0;
  if (rr <= 0 || !signedContentInfo.contentPresent || signedContentInfo.contentType != OID_PKCS7_SIGNED_DATA)
    return 89;
  reprocessState_.complete = true;
  return 0;
}

int SMIMEctx::reprocessMsgStep(GenericFile* in, GenericFile* out)
{
  if (!streamMode || !(msgFlags & kReprocessFlags) || in == nullptr || out == nullptr)
    return 20;
  unsigned char chunk[MSG_CHUNK];
  for (;;) {
    std::uint64_t got = 0;
    const short r = in->read(sizeof chunk, chunk, &got);
    if (r == -1)
      return 59;
    if (r == -2)
      return 100;
    if (r != 0)
      internalError("read result");
    if (got == 0)
      return 0;
    const int rc = pkcs7Only ? reprocessBare(chunk, static_cast<std::size_t>(got), out)
                             : reframeStep(reinterpret_cast<const char*>(chunk), static_cast<std::size_t>(got), out);
    if (rc != 0)
      return rc;
  }
}

int SMIMEctx::reprocessMsgFinish(GenericFile* out)
{
  if (!streamMode || !(msgFlags & kReprocessFlags) || out == nullptr)
    return 20;
  const int rc = pkcs7Only ? finishBare(out) : reframeFinish(out);
  if (rc > 10)
    return rc;
  readerReprocess = false;
  return 0;
}

int SMIMEctx::finishBare(GenericFile* out)
{
  if (!reprocessState_.complete)
    return 89;
  int rc = 0;
  if (!reprocessState_.headWritten &&
      (rc = writeReprocessHead(out, signedData().encapContentInfo.contentPresent != 0)) != 0)
    return rc;
  SignedData& target = reprocessedData();
  copyFinalAttributes(target, signedData());
  if ((msgFlags & MSG_SIGN) && !signedData().encapContentInfo.contentPresent && !reprocessState_.externalContent) {
    // A detached message brings no content to digest for the new signer.
    reportError("Brak obliczonego skrótu z wiadomości");
    return 113;
  }
  if (msgFlags & MSG_SIGN) {
    MemFile unused;
    const int km = mrvCtx->keyManager.processMsgFinish(&innerPipe.msgCtx, &unused);
    if (km != 0)
      return km == 4 ? 100 : 141;
    rc = addSignature(target);
  } else if (formsWanted()) {
    // The content info ends with the end-of-contents octets written below.
    const unsigned char eoc[] = {0, 0, 0, 0, 0, 0};
    feedContentInfo(eoc, reprocessState_.contentOpen ? 6 : 2);
    rc = addArchiveForm(static_cast<int>(msgFlags & (MSG_ADD_LONG | MSG_ADD_ARCHIVE)));
  } else if (msgFlags & MSG_COUNTER_SIGN) {
    rc = addCounterSignature(&target);
  } else if (msgFlags & MSG_ADD_TIME_STAMP) {
    rc = addTimeStamps(&target);
  }
  if (rc > 10)
    return rc;
  MemFile tail;
  const unsigned char eoc[] = {0, 0, 0, 0, 0, 0};
  if (reprocessState_.contentOpen && tail.write(4, eoc) != 0)
    return 100;
  if (tail.write(2, eoc) != 0)
    return 100;
  if ((target.certificatesPresent && target.certificates.GetCount() > 0 && putDer(&tail, target.certificates) != 0) ||
      (target.crlsPresent && target.crls.GetCount() > 0 && putDer(&tail, target.crls) != 0) ||
      putDer(&tail, target.signerInfos) != 0 || tail.write(6, eoc) != 0)
    return 100;
  return put(out, tail.pBuf, static_cast<std::size_t>(tail.len));
}

// ---------------------------------------------------------------------------
// S/MIME framing. A single-part message (application/pkcs7-mime) is decoded
// on the way in, its CMS re-processed as above and encoded again on the way
// out under the engine's own header. A multipart/signed message keeps its
// first part byte for byte (digested in canonical form for a new signer);
// its detached signature is held (it is small), re-processed at the finish
// and written as the new signature part, under a new header whose micalg
// lists the old hashes and the new one. Header fields other than the MIME
// ones are kept.

namespace {

// Headers longer than this are not headers; a signature part larger than
// this is not a detached signature.
constexpr std::size_t kMaxMimeHeader = 64 * 1024;
constexpr std::size_t kMaxSignaturePart = 16 * 1024 * 1024;

struct MimeField {
  std::string name;  // lower case
  std::string value;
  std::string raw;   // the field as it was, CR LF line ends
};

std::string lower(std::string s)
{
  for (char& c : s)
    if (c >= 'A' && c <= 'Z')
      c = static_cast<char>(c - 'A' + 'a');
  return s;
}

std::string trim(const std::string& s)
{
  const std::size_t a = s.find_first_not_of(" \t\r\n");
  if (a == std::string::npos)
    return std::string();
  return s.substr(a, s.find_last_not_of(" \t\r\n") - a + 1);
}

// The end of the header (the position after its blank line), or npos.
std::size_t headerEnd(const std::string& b)
{
  for (std::size_t i = b.find('\n'); i != std::string::npos; i = b.find('\n', i + 1)) {
    if (i + 1 < b.size() && b[i + 1] == '\n')
      return i + 2;
    if (i + 2 < b.size() && b[i + 1] == '\r' && b[i + 2] == '\n')
      return i + 3;
  }
  return std::string::npos;
}

// The fields of a header, continuation lines unfolded into their field.
std::vector<MimeField> parseFields(const std::string& header)
{
  std::vector<MimeField> fields;
  std::size_t at = 0;
  while (at < header.size()) {
    std::size_t eol = header.find('\n', at);
    if (eol == std::string::npos)
      eol = header.size();
    std::string line = header.substr(at, eol - at);
    at = eol + 1;
    if (!line.empty() && line.back() == '\r')
      line.pop_back();
    if (line.empty())
      break;
    if ((line[0] == ' ' || line[0] == '\t') && !fields.empty()) {
      fields.back().value += " " + trim(line);
      fields.back().raw += line + "\r\n";
      continue;
    }
    const std::size_t colon = line.find(':');
    MimeField f;
    f.name = lower(trim(line.substr(0, colon == std::string::npos ? 0 : colon)));
    f.value = colon == std::string::npos ? std::string() : trim(line.substr(colon + 1));
    f.raw = line + "\r\n";
    fields.push_back(f);
  }
  return fields;
}

const MimeField* field(const std::vector<MimeField>& fields, const char* name)
{
  for (const MimeField& f : fields)
    if (f.name == name)
      return &f;
  return nullptr;
}

// The media type of a Content-Type value (lower case) and one parameter.
std::string mediaType(const std::string& value) { return lower(trim(value.substr(0, value.find(';')))); }

std::string parameter(const std::string& value, const std::string& name)
{
  std::size_t at = value.find(';');
  while (at != std::string::npos) {
    std::size_t eq = value.find('=', at);
    if (eq == std::string::npos)
      return std::string();
    const std::string key = lower(trim(value.substr(at + 1, eq - at - 1)));
    std::size_t p = eq + 1;
    while (p < value.size() && (value[p] == ' ' || value[p] == '\t'))
      ++p;
    std::string v;
    std::size_t next;
    if (p < value.size() && value[p] == '"') {
      const std::size_t close = value.find('"', p + 1);
      if (close == std::string::npos)
        return std::string();
      v = value.substr(p + 1, close - p - 1);
      next = value.find(';', close);
    } else {
      next = value.find(';', p);
      v = trim(value.substr(p, next == std::string::npos ? std::string::npos : next - p));
    }
    if (key == name)
      return v;
    at = next;
  }
  return std::string();
}

std::string compact(const std::string& name)
{
  std::string out;
  for (char c : lower(name))
    if (c != '-' && c != '_')
      out += c;
  return out;
}

// The hashes of a micalg parameter that the engine knows, in order.
std::vector<LvHashAlgo> micalgHashes(const std::string& micalg)
{
  static const LvHashAlgo known[] = {LV_HASH_DHF_ALGO_SHA1,      LV_HASH_DHF_ALGO_SHA224,   LV_HASH_DHF_ALGO_SHA256,
                                     LV_HASH_DHF_ALGO_SHA384,    LV_HASH_DHF_ALGO_SHA512,   LV_HASH_DHF_ALGO_MD5,
                                     LV_HASH_DHF_ALGO_RIPEMD160, LV_HASH_DHF_ALGO_SHA3_256, LV_HASH_DHF_ALGO_SHA3_384,
                                     LV_HASH_DHF_ALGO_SHA3_512};
  std::vector<LvHashAlgo> out;
  std::size_t at = 0;
  while (at <= micalg.size()) {
    std::size_t comma = micalg.find(',', at);
    if (comma == std::string::npos)
      comma = micalg.size();
    const std::string name = compact(trim(micalg.substr(at, comma - at)));
    for (LvHashAlgo h : known)
      if (name == compact(SMIMEHeaderWriter::micalgName(h)) && std::find(out.begin(), out.end(), h) == out.end())
        out.push_back(h);
    at = comma + 1;
  }
  return out;
}

bool isBase64Encoding(const MimeField* f)
{
  return f != nullptr && lower(f->value) == "base64";
}

// A delimiter line "--boundary" (closing: "--boundary--") starting at `at`,
// which begins a line: 1 found (`lineEnd` after its line end), 0 not yet
// decidable, -1 not a delimiter.
int delimiterAt(const std::string& b, std::size_t at, const std::string& boundary, bool& closing, std::size_t& lineEnd)
{
  const std::string d = "--" + boundary;
  if (b.size() < at + d.size())
    return b.compare(at, std::string::npos, d, 0, b.size() - at) == 0 ? 0 : -1;
  if (b.compare(at, d.size(), d) != 0)
    return -1;
  std::size_t k = at + d.size();
  closing = k + 1 < b.size() && b[k] == '-' && b[k + 1] == '-';
  if (closing)
    k += 2;
  while (k < b.size() && (b[k] == ' ' || b[k] == '\t'))
    ++k;
  if (k >= b.size())
    return 0;
  if (b[k] == '\n') {
    lineEnd = k + 1;
    return 1;
  }
  if (b[k] == '\r') {
    if (k + 1 >= b.size())
      return 0;
    if (b[k + 1] == '\n') {
      lineEnd = k + 2;
      return 1;
    }
  }
  return -1;
}

}  // namespace

int SMIMEctx::reframeStep(const char* p, std::size_t n, GenericFile* out)
{
  if (!reframe_)
    return 20;
  SmimeReframe& r = *reframe_;
  if (r.phase == SmimeReframe::kHeader) {
    r.buffer.append(p, n);
    if (headerEnd(r.buffer) == std::string::npos)
      return r.buffer.size() > kMaxMimeHeader ? 89 : 0;
    return reframeHeader(out);
  }
  return reframeBody(p, n, out);
}

int SMIMEctx::reframeHeader(GenericFile* out)
{
  SmimeReframe& r = *reframe_;
  const std::size_t end = headerEnd(r.buffer);
  if (end > kMaxMimeHeader)
    return 89;
  const std::vector<MimeField> fields = parseFields(r.buffer.substr(0, end));
  std::string rest = r.buffer.substr(end);
  r.buffer.clear();
  const MimeField* type = field(fields, "content-type");
  if (type == nullptr)
    return 89;
  const std::string media = mediaType(type->value);
  std::string kept;
  for (const MimeField& f : fields)
    if (f.name.compare(0, 8, "content-") != 0 && f.name != "mime-version")
      kept += f.raw;
  int rc = 0;
  if (media == "application/pkcs7-mime" || media == "application/x-pkcs7-mime") {
    const std::string kind = lower(parameter(type->value, "smime-type"));
    if (!kind.empty() && kind != "signed-data")
      return 113;
    r.base64 = isBase64Encoding(field(fields, "content-transfer-encoding"));
    if (r.base64)
      r.decoder.reset(new DecodeBase64());
    base64Encoder.reset();
    if ((rc = put(out, kept.data(), kept.size())) != 0 || (rc = headerWriter.writeSignSinglePartMIMEHeader(out, 1)) != 0)
      return rc;
    r.phase = SmimeReframe::kSinglePart;
  } else if (media == "multipart/signed") {
    r.boundary = parameter(type->value, "boundary");
    if (r.boundary.empty() || r.boundary.size() > 70)
      return 89;
    // The forms would need the first part digested under the old hashes.
    if (formsWanted())
      return 113;
    std::vector<LvHashAlgo> hashes = micalgHashes(parameter(type->value, "micalg"));
    if (msgFlags & MSG_SIGN)
      for (LvHashAlgo h : messageHashes())
        if (std::find(hashes.begin(), hashes.end(), h) == hashes.end())
          hashes.push_back(h);
    if (hashes.empty())
      return 89;
    if ((rc = put(out, kept.data(), kept.size())) != 0 ||
        (rc = headerWriter.writeSignMultiPartMIMEHeader(out, {hashes.begin(), hashes.end()})) != 0)
      return rc;
    reprocessState_.externalContent = true;
    r.phase = SmimeReframe::kPreamble;
  } else {
    return 89;
  }
  return rest.empty() ? 0 : reframeBody(rest.data(), rest.size(), out);
}

int SMIMEctx::reframeCms(const unsigned char* p, std::size_t n, GenericFile* out)
{
  SmimeReframe& r = *reframe_;
  for (std::size_t at = 0; at < n;) {
    const std::size_t k = std::min<std::size_t>(MSG_CHUNK, n - at);
    const int rc = reprocessBare(p + at, k, &r.cms);
    if (rc != 0)
      return rc;
    at += k;
  }
  return reframeFlushCms(out, false);
}

int SMIMEctx::reframeFlushCms(GenericFile* out, bool final)
{
  SmimeReframe& r = *reframe_;
  if (r.cms.len > 0 || final) {
    if (base64Encoder.encode(r.cms.len > 0 ? r.cms.pBuf : nullptr, static_cast<std::size_t>(r.cms.len > 0 ? r.cms.len : 0),
                             *out, final) != 0)
      return 62;
    r.cms.free_mem();
  }
  return 0;
}

int SMIMEctx::reframeBody(const char* p, std::size_t n, GenericFile* out)
{
  SmimeReframe& r = *reframe_;
  if (r.phase == SmimeReframe::kSinglePart) {
    if (!r.base64)
      return reframeCms(reinterpret_cast<const unsigned char*>(p), n, out);
    MemFile in(const_cast<char*>(p), static_cast<long>(n), 0, 0);
    MemFile decoded;
    const int d = r.decoder->doData(in, false, decoded);
    if (d != 0 && d != 4)
      return 89;
    return reframeCms(decoded.pBuf, static_cast<std::size_t>(decoded.len > 0 ? decoded.len : 0), out);
  }
  if (r.phase == SmimeReframe::kDone)
    return 0;
  r.buffer.append(p, n);
  for (;;) {
    bool closing = false;
    std::size_t lineEnd = 0;
    if (r.phase == SmimeReframe::kPreamble) {
      // The first delimiter line, at the start of a line.
      std::size_t at = 0;
      int found = -1;
      while (at < r.buffer.size()) {
        found = delimiterAt(r.buffer, at, r.boundary, closing, lineEnd);
        if (found >= 0)
          break;
        const std::size_t nl = r.buffer.find('\n', at);
        if (nl == std::string::npos) {
          at = r.buffer.size();
          break;
        }
        at = nl + 1;
      }
      if (found == 1 && !closing) {
        r.buffer.erase(0, lineEnd);
        r.phase = SmimeReframe::kContent;
        continue;
      }
      if (found == 1)
        return 89;
      // Keep what may still become the delimiter line.
      if (found == 0)
        r.buffer.erase(0, at);
      else
        r.buffer.clear();
      return r.buffer.size() > kMaxMimeHeader ? 89 : 0;
    }
    if (r.phase == SmimeReframe::kContent || r.phase == SmimeReframe::kSignatureBody) {
      // The next delimiter: a line end, then "--boundary".
      std::size_t cut = r.buffer.size();
      int found = -1;
      for (std::size_t nl = r.buffer.find('\n'); nl != std::string::npos; nl = r.buffer.find('\n', nl + 1)) {
        found = delimiterAt(r.buffer, nl + 1, r.boundary, closing, lineEnd);
        if (found >= 0) {
          cut = nl;
          if (cut > 0 && r.buffer[cut - 1] == '\r')
            --cut;
          break;
        }
      }
      // Without a decided delimiter, what may start one stays in the buffer.
      if (found != 1) {
        const std::size_t hold = r.boundary.size() + 6;
        cut = found == 0 ? cut : (r.buffer.size() > hold ? r.buffer.size() - hold : 0);
        // A CR may begin the line end of the delimiter still to come.
        if (cut > 0 && r.buffer[cut - 1] == '\r')
          --cut;
      }
      const std::string body = r.buffer.substr(0, cut);
      if (r.phase == SmimeReframe::kContent) {
        int rc = put(out, body.data(), body.size());
        if (rc != 0)
          return rc;
        if ((msgFlags & MSG_SIGN) && !body.empty()) {
          // The canonical form is digested, as a signer makes it.
          std::string canonical;
          r.canonical.feed(body.data(), body.size(), canonical);
          if (!canonical.empty()) {
            MemFile view(&canonical[0], static_cast<long>(canonical.size()), 0, 0);
            const int km = mrvCtx->keyManager.processMsgStep(&innerPipe.msgCtx, &view, nullptr);
            if (km != 0)
              return km == 4 ? 100 : 141;
          }
        }
      } else {
        if (r.signature.size() + body.size() > kMaxSignaturePart)
          return 89;
        r.signature += body;
      }
      if (found != 1) {
        r.buffer.erase(0, cut);
        return 0;
      }
      r.buffer.erase(0, lineEnd);
      if (r.phase == SmimeReframe::kContent) {
        if (closing)
          return 89;
        r.phase = SmimeReframe::kSignatureHeader;
        continue;
      }
      if (!closing)
        return 89;
      r.buffer.clear();
      r.phase = SmimeReframe::kDone;
      return 0;
    }
    if (r.phase == SmimeReframe::kSignatureHeader) {
      const std::size_t end = headerEnd(r.buffer);
      if (end == std::string::npos)
        return r.buffer.size() > kMaxMimeHeader ? 89 : 0;
      const std::vector<MimeField> fields = parseFields(r.buffer.substr(0, end));
      const MimeField* type = field(fields, "content-type");
      const std::string media = type != nullptr ? mediaType(type->value) : std::string();
      if (media != "application/pkcs7-signature" && media != "application/x-pkcs7-signature")
        return 89;
      r.signatureBase64 = isBase64Encoding(field(fields, "content-transfer-encoding"));
      r.buffer.erase(0, end);
      // The delimiter search wants the body to start after a line end.
      r.buffer.insert(0, "\n");
      r.phase = SmimeReframe::kSignatureBody;
      continue;
    }
    return 0;
  }
}

int SMIMEctx::reframeFinish(GenericFile* out)
{
  if (!reframe_)
    return 20;
  SmimeReframe& r = *reframe_;
  int rc = 0;
  if (r.phase == SmimeReframe::kSinglePart) {
    if (r.base64) {
      MemFile none;
      MemFile decoded;
      const int d = r.decoder->doData(none, true, decoded);
      if (d != 0 && d != 4)
        return 89;
      if ((rc = reframeCms(decoded.pBuf, static_cast<std::size_t>(decoded.len > 0 ? decoded.len : 0), out)) != 0)
        return rc;
    }
    if ((rc = finishBare(&r.cms)) > 10)
      return rc;
    return reframeFlushCms(out, true);
  }
  if (r.phase != SmimeReframe::kDone)
    return 89;
  // The detached signature, decoded, through re-processing.
  std::string der;
  if (r.signatureBase64) {
    // The body began with the line end put in front of it.
    MemFile in(&r.signature[0], static_cast<long>(r.signature.size()), 0, 0);
    MemFile decoded;
    DecodeBase64 dec;
    const int d = dec.doData(in, true, decoded);
    if ((d != 0 && d != 4) || decoded.len <= 0)
      return 89;
    der.assign(reinterpret_cast<const char*>(decoded.pBuf), static_cast<std::size_t>(decoded.len));
  } else {
    der = r.signature.size() > 0 && r.signature[0] == '\n' ? r.signature.substr(1) : r.signature;
  }
  for (std::size_t at = 0; at < der.size();) {
    const std::size_t k = std::min<std::size_t>(MSG_CHUNK, der.size() - at);
    if ((rc = reprocessBare(reinterpret_cast<const unsigned char*>(der.data()) + at, k, &r.cms)) != 0)
      return rc;
    at += k;
  }
  if ((rc = finishBare(&r.cms)) > 10)
    return rc;
  base64Encoder.reset();
  if ((rc = headerWriter.writeSignMIMESignature(out, 1)) != 0 || (rc = reframeFlushCms(out, true)) != 0)
    return rc;
  return headerWriter.writeSignMIMEendboundary(out);
}
