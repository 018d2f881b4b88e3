// The streaming MIME reader: header, single-part bodies, multipart
// pass-through and multipart/signed messages.
#include "src/api/mimemessagereader.h"

#include <algorithm>
#include <cctype>
#include <cstring>

#include "Base64.h"
#include "libut/ZirizException.h"
#include "src/api/mrvctx.h"
#include "src/api/smimectx.h"

namespace {

std::string mimeLower(std::string s)
{
  for (char& c : s)
    c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

std::string mimeTrim(const std::string& s)
{
  std::size_t a = 0, b = s.size();
  while (a < b && (s[a] == ' ' || s[a] == '\t'))
    ++a;
  while (b > a && (s[b - 1] == ' ' || s[b - 1] == '\t'))
    --b;
  return s.substr(a, b - a);
}

// Splits "value; name=param; ..." into the value and its parameters.
void splitParams(const std::string& field, std::string& value, std::vector<std::pair<std::string, std::string>>& params)
{
  std::vector<std::string> parts;
  std::string cur;
  bool quoted = false;
  for (char c : field) {
    if (c == '"')
      quoted = !quoted;
    if (c == ';' && !quoted) {
      parts.push_back(cur);
      cur.clear();
    } else {
      cur.push_back(c);
    }
  }
  parts.push_back(cur);
  value = mimeLower(mimeTrim(parts[0]));
  for (std::size_t i = 1; i < parts.size(); ++i) {
    const std::size_t eq = parts[i].find('=');
    if (eq == std::string::npos)
      continue;
    std::string v = mimeTrim(parts[i].substr(eq + 1));
    if (v.size() >= 2 && v.front() == '"' && v.back() == '"')
      v = v.substr(1, v.size() - 2);
    params.emplace_back(mimeLower(mimeTrim(parts[i].substr(0, eq))), v);
  }
}

LvHashAlgo micalgHash(const std::string& name)
{
  const std::string n = mimeLower(mimeTrim(name));
  if (n == "sha-1" || n == "sha1")
    return LV_HASH_DHF_ALGO_SHA1;
  if (n == "sha-224" || n == "sha224")
    return LV_HASH_DHF_ALGO_SHA224;
  if (n == "sha-256" || n == "sha256")
    return LV_HASH_DHF_ALGO_SHA256;
  if (n == "sha-384" || n == "sha384")
    return LV_HASH_DHF_ALGO_SHA384;
  if (n == "sha-512" || n == "sha512")
    return LV_HASH_DHF_ALGO_SHA512;
  if (n == "md5")
    return LV_HASH_DHF_ALGO_MD5;
  return static_cast<LvHashAlgo>(0);
}

int hexValue(char c)
{
  if (c >= '0' && c <= '9')
    return c - '0';
  if (c >= 'A' && c <= 'F')
    return c - 'A' + 10;
  if (c >= 'a' && c <= 'f')
    return c - 'a' + 10;
  return -1;
}

// The end of a header: the offset after its blank line and the length of
// the header text, or npos.
std::size_t headerEnd(const std::string& s, std::size_t& textLength)
{
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (s[i] != '\n')
      continue;
    // An empty first line: no fields at all.
    const bool first = i == 0 || (i == 1 && s[0] == '\r');
    if (first) {
      textLength = 0;
      return i + 1;
    }
    if (i + 1 < s.size() && s[i + 1] == '\n') {
      textLength = i;
      return i + 2;
    }
    if (i + 2 < s.size() && s[i + 1] == '\r' && s[i + 2] == '\n') {
      textLength = i;
      return i + 3;
    }
  }
  return std::string::npos;
}

// Whether the bytes start like a header field ("Name:").
bool looksLikeField(const std::string& s)
{
  for (char c : s) {
    if (c == ':')
      return true;
    if (c == ' ' || c == '\t' || c == '\r' || c == '\n' || static_cast<unsigned char>(c) < 0x21 ||
        static_cast<unsigned char>(c) > 0x7E)
      return false;
  }
  return true;  // undecided: no colon yet
}

class StringFile : public MemFile {
public:
  explicit StringFile(const std::string& s) : MemFile(const_cast<char*>(s.data()), static_cast<long>(s.size()), 0, 0) {}
};

}  // namespace

// ---------------------------------------------------------------------------
// Header

void MIMEHeader::clean() { *this = MIMEHeader(); }

int MIMEHeader::parse(const std::string& text)
{
  clean();
  std::vector<std::string> fields;
  std::size_t p = 0;
  while (p < text.size()) {
    std::size_t e = text.find('\n', p);
    if (e == std::string::npos)
      e = text.size();
    std::string line = text.substr(p, e - p);
    if (!line.empty() && line.back() == '\r')
      line.pop_back();
    if (!line.empty() && (line[0] == ' ' || line[0] == '\t') && !fields.empty())
      fields.back() += " " + mimeTrim(line);
    else
      fields.push_back(line);
    p = e + 1;
  }
  for (const std::string& f : fields) {
    const std::size_t colon = f.find(':');
    if (colon == std::string::npos)
      continue;
    const std::string name = mimeLower(mimeTrim(f.substr(0, colon)));
    std::string value;
    std::vector<std::pair<std::string, std::string>> params;
    splitParams(f.substr(colon + 1), value, params);
    if (name == "content-type") {
      recognised = true;
      const std::size_t slash = value.find('/');
      const std::string type = value.substr(0, slash);
      subtype = slash == std::string::npos ? std::string() : value.substr(slash + 1);
      static const char* kinds[] = {"text", "image", "audio", "video", "application", "message", "multipart"};
      kind = NONE;
      for (int i = 0; i < 7; ++i)
        if (type == kinds[i])
          kind = i + 1;
      for (const auto& pr : params) {
        if (pr.first == "boundary") {
          if (pr.second.empty() || pr.second.size() > 100)
            return 89;
          boundary = pr.second;
        } else if (pr.first == "micalg") {
          std::size_t a = 0;
          while (a <= pr.second.size()) {
            std::size_t b = pr.second.find(',', a);
            if (b == std::string::npos)
              b = pr.second.size();
            const LvHashAlgo h = micalgHash(pr.second.substr(a, b - a));
            if (h != 0 && std::find(micalg.begin(), micalg.end(), h) == micalg.end())
              micalg.push_back(h);
            a = b + 1;
          }
        } else if (pr.first == "name" && fileName.empty()) {
          fileName = pr.second;
        }
      }
    } else if (name == "content-transfer-encoding") {
      recognised = true;
      if (value == "7bit")
        encoding = ENC_7BIT;
      else if (value == "8bit")
        encoding = ENC_8BIT;
      else if (value == "binary")
        encoding = ENC_BINARY;
      else if (value == "quoted-printable")
        encoding = ENC_QP;
      else if (value == "base64")
        encoding = ENC_BASE64;
      else if (value.compare(0, 2, "x-") == 0)
        encoding = ENC_X;
      else
        encoding = ENC_IETF;
    } else if (name == "content-disposition") {
      recognised = true;
      disposition = value == "attachment" ? DISP_ATTACHMENT : value == "inline" ? DISP_INLINE : DISP_NONE;
      for (const auto& pr : params)
        if (pr.first == "filename")
          fileName = pr.second;
    } else if (name == "mime-version") {
      recognised = true;
    }
  }
  if (kind == MULTIPART && boundary.empty())
    return 89;
  return 0;
}

int QuotedPrintableDecoder::decode(const char* data, std::size_t n, bool last, std::string& out)
{
  std::string in = held_ + std::string(data, n);
  held_.clear();
  std::size_t i = 0;
  while (i < in.size()) {
    const char c = in[i];
    if (c != '=') {
      out.push_back(c);
      ++i;
      continue;
    }
    if (in.size() - i < 3 && !last) {
      held_ = in.substr(i);
      return 0;
    }
    if (i + 1 < in.size() && in[i + 1] == '\n') {  // soft break, bare LF
      i += 2;
      continue;
    }
    if (i + 2 < in.size() && in[i + 1] == '\r' && in[i + 2] == '\n') {
      i += 3;
      continue;
    }
    const int hi = i + 1 < in.size() ? hexValue(in[i + 1]) : -1;
    const int lo = i + 2 < in.size() ? hexValue(in[i + 2]) : -1;
    if (hi < 0 || lo < 0)
      return 89;
    out.push_back(static_cast<char>(hi * 16 + lo));
    i += 3;
  }
  return 0;
}

// ---------------------------------------------------------------------------
// Reader

MimeMessageReader::MimeMessageReader() = default;
MimeMessageReader::~MimeMessageReader() = default;

void MimeMessageReader::clean()
{
  header.clean();
  contentHeader.clean();
  signatureHeader.clean();
  headerBytes_.clear();
  headerDone_ = false;
  b64_.reset();
  partB64_.reset();
  qp_.clean();
  partQp_.clean();
  multipartState_ = 0;
  signedState_ = 0;
  buf_.clear();
  bufAtLineStart_ = true;
  contentHeaderBytes_.clear();
  contentHeaderDone_ = false;
  signatureHeaderBytes_.clear();
  signatureHeaderDone_ = false;
  signatureAnalysed_ = false;
  hashing_ = false;
}

int MimeMessageReader::startAnalyzeMsg()
{
  clean();
  return 0;
}

int MimeMessageReader::deliver(bool attachment, const std::string& bytes)
{
  if (bytes.empty())
    return 0;
  StringFile f(bytes);
  return attachment ? OnStepReadingAttachment(f) : OnStepReadingNote(f);
}

int MimeMessageReader::stepAnalyzeMsg(GenericFile& in)
{
  std::string piece;
  char chunk[8192];
  for (;;) {
    std::uint64_t got = 0;
    const short r = in.read(sizeof chunk, chunk, &got);
    if (r == -1)
      return 59;
    if (r != 0)
      return 100;
    if (got == 0)
      break;
    piece.append(chunk, static_cast<std::size_t>(got));
  }
  if (headerDone_)
    return processBody(piece.data(), piece.size());

  headerBytes_ += piece;
  std::size_t textLength = 0;
  const std::size_t end = headerEnd(headerBytes_, textLength);
  const bool noHeader = !looksLikeField(headerBytes_);
  if (end == std::string::npos && !noHeader) {
    if (headerBytes_.size() > kMaxHeader)
      return 89;
    return 0;
  }
  if (end != std::string::npos && textLength > kMaxHeader)
    return 89;
  headerDone_ = true;
  int rc = 0;
  std::string rest;
  if (!noHeader) {
    rc = header.parse(headerBytes_.substr(0, textLength));
    if (rc > 10)
      return rc;
    rest = headerBytes_.substr(end);
  }
  if (noHeader || !header.recognised)
    header.kind = MIMEHeader::NONE;
  if ((rc = OnHeaderReaded(header)) > 10)
    return rc;
  if (header.kind >= MIMEHeader::TEXT && header.kind <= MIMEHeader::MESSAGE) {
    headerBytes_.clear();
    if ((rc = startSinglepart()) > 10)
      return rc;
    return processBody(rest.data(), rest.size());
  }
  if (header.kind == MIMEHeader::MULTIPART) {
    if (header.subtype == "signed") {
      headerBytes_.clear();
      if ((rc = OnStartReadingSignedMultipart()) > 10)
        return rc;
      return processBody(rest.data(), rest.size());
    }
    // Other multipart bodies pass through to the output as they are.
    multipartState_ = 3;
    GenericFile* out = owner != nullptr ? owner->reprocessOutput : nullptr;
    if (out != nullptr && out->write(headerBytes_.size(), headerBytes_.data()) != 0)
      return 62;
    headerBytes_.clear();
    return 0;
  }
  // No recognisable header: the message is content from its first byte.
  const bool attachment = header.disposition != MIMEHeader::DISP_NONE;
  if ((rc = attachment ? OnStartReadingAttachment(header) : OnStartReadingNote()) > 10)
    return rc;
  const std::string all = headerBytes_;
  headerBytes_.clear();
  return deliver(attachment, all);
}

int MimeMessageReader::startSinglepart()
{
  b64_.reset();
  qp_.clean();
  switch (header.encoding) {
  case MIMEHeader::ENC_NONE:
  case MIMEHeader::ENC_7BIT:
  case MIMEHeader::ENC_8BIT:
  case MIMEHeader::ENC_BINARY: break;
  case MIMEHeader::ENC_QP: break;
  case MIMEHeader::ENC_BASE64: b64_.reset(new DecodeBase64()); break;
  default: return 89;
  }
  return header.disposition != MIMEHeader::DISP_NONE ? OnStartReadingAttachment(header) : OnStartReadingNote();
}

int MimeMessageReader::decodePiece(int encoding, const char* p, std::size_t n, bool last, std::string& out, bool part)
{
  switch (encoding) {
  case MIMEHeader::ENC_NONE:
  case MIMEHeader::ENC_7BIT:
  case MIMEHeader::ENC_8BIT:
  case MIMEHeader::ENC_BINARY: out.append(p, n); return 0;
  case MIMEHeader::ENC_QP: return (part ? partQp_ : qp_).decode(p, n, last, out) == 0 ? 0 : 89;
  case MIMEHeader::ENC_BASE64: {
    std::unique_ptr<DecodeBase64>& d = part ? partB64_ : b64_;
    if (!d)
      return 98;
    MemFile in(const_cast<char*>(p), static_cast<long>(n), 0, 0);
    MemFile o;
    const int r = d->doData(in, last, o);
    if (r != 0 && r != 4)
      return r == 103 || r == 102 ? 100 : 89;
    if (o.len > 0)
      out.append(reinterpret_cast<const char*>(o.pBuf), static_cast<std::size_t>(o.len));
    return 0;
  }
  default: return 89;
  }
}

int MimeMessageReader::processBody(const char* p, std::size_t n)
{
  if (header.kind >= MIMEHeader::TEXT && header.kind <= MIMEHeader::MESSAGE) {
    if (n == 0)
      return 0;
    std::string out;
    int rc = keepEncoded ? (out.assign(p, n), 0) : decodePiece(header.encoding, p, n, false, out, false);
    if (rc > 10)
      return rc;
    return deliver(header.disposition != MIMEHeader::DISP_NONE, out);
  }
  if (header.kind == MIMEHeader::MULTIPART) {
    if (header.subtype == "signed")
      return stepSigned(p, n);
    GenericFile* out = owner != nullptr ? owner->reprocessOutput : nullptr;
    if (out != nullptr && n > 0 && out->write(n, p) != 0)
      return 62;
    return 0;
  }
  return deliver(header.disposition != MIMEHeader::DISP_NONE, std::string(p, n));
}

long MimeMessageReader::findDelimiter(std::size_t from, std::size_t& lineEnd, bool& closing, bool& incomplete) const
{
  const std::string delim = "--" + header.boundary;
  incomplete = false;
  for (std::size_t at = buf_.find(delim, from); at != std::string::npos; at = buf_.find(delim, at + 1)) {
    // A delimiter starts a line.
    if (at == 0 ? !bufAtLineStart_ : buf_[at - 1] != '\n')
      continue;
    std::size_t k = at + delim.size();
    if (k + 2 > buf_.size()) {
      incomplete = true;
      return static_cast<long>(at);
    }
    closing = buf_[k] == '-' && buf_[k + 1] == '-';
    if (closing)
      k += 2;
    while (k < buf_.size() && (buf_[k] == ' ' || buf_[k] == '\t'))
      ++k;
    if (k < buf_.size() && buf_[k] != '\r' && buf_[k] != '\n')
      continue;  // a longer boundary, or text after it: not this delimiter
    const std::size_t eol = buf_.find('\n', k);
    if (eol == std::string::npos) {
      // The closing delimiter may end the message without a line end.
      incomplete = true;
      lineEnd = buf_.size();
      return static_cast<long>(at);
    }
    if (eol != k && !(eol == k + 1 && buf_[k] == '\r'))
      continue;
    lineEnd = eol + 1;
    return static_cast<long>(at);
  }
  return -1;
}

int MimeMessageReader::stepSigned(const char* p, std::size_t n)
{
  buf_.append(p, n);
  const std::size_t keep = header.boundary.size() + 6;
  for (;;) {
    if (signedState_ == 7) {
      for (char c : buf_)
        if (c != ' ' && c != '\t' && c != '\r' && c != '\n')
          return 89;
      buf_.clear();
      return 0;
    }
    std::size_t lineEnd = 0;
    bool closing = false, incomplete = false;
    const long at = findDelimiter(0, lineEnd, closing, incomplete);
    if (signedState_ == 0) {
      if (at < 0 || incomplete) {
        if (buf_.size() > kMaxHeader)
          return 89;
        return 0;
      }
      if (closing || static_cast<std::size_t>(at) > kMaxHeader)
        return 89;
      if (header.micalg.empty())
        return 89;
      if (owner != nullptr && owner->mrvCtx != nullptr && !owner->readerReprocess) {
        const int rc = owner->mrvCtx->keyManager.processMsgInit(owner->getSignEnvMsgCtx(), MSG_VER_SIGN,
                                                                &header.micalg);
        if (rc != 0)
          return rc == 1 ? 20 : 113;
        hashing_ = true;
      }
      buf_.erase(0, lineEnd);
      bufAtLineStart_ = true;
      signedState_ = 3;
      continue;
    }
    // States 3 (signed content) and 5 (signature part).
    const bool content = signedState_ == 3;
    if (at < 0 || incomplete) {
      const std::size_t limit = at >= 0 ? static_cast<std::size_t>(at) : buf_.size();
      std::size_t safe = limit > keep ? limit - keep : 0;
      if (at >= 0)
        safe = limit >= 2 ? limit - 2 : 0;  // keep the line end before a partial delimiter
      if (safe > 0) {
        const int rc = content ? processMultipartNote(buf_.data(), safe, false)
                               : processMultipartSignature(buf_.data(), safe, false);
        if (rc > 10)
          return rc;
        bufAtLineStart_ = buf_[safe - 1] == '\n';
        buf_.erase(0, safe);
      }
      return 0;
    }
    // The line end before the delimiter is not part of the body.
    std::size_t bodyEnd = static_cast<std::size_t>(at);
    if (bodyEnd > 0 && buf_[bodyEnd - 1] == '\n')
      --bodyEnd;
    if (bodyEnd > 0 && buf_[bodyEnd - 1] == '\r')
      --bodyEnd;
    if (content) {
      if (closing)
        return 89;
      int rc = processMultipartNote(buf_.data(), bodyEnd, true);
      if (rc > 10)
        return rc;
      if (hashing_) {
        rc = owner->mrvCtx->keyManager.processMsgFinish(owner->getSignEnvMsgCtx(), nullptr);
        switch (rc) {
        case 0: break;
        case 2: return 113;
        case 10: return 78;
        case 11: return 62;
        case 18: return 77;
        case 20: return 39;
        default: throw ZirizException("Assertion processMsgFinish failed in src/api/mimemessagereader");
        }
      }
      signedState_ = 5;
    } else {
      if (!closing)
        return 89;
      const int rc = processMultipartSignature(buf_.data(), bodyEnd, true);
      if (rc > 10)
        return rc;
      if (!signatureAnalysed_)
        return 89;
      signedState_ = 7;
    }
    buf_.erase(0, lineEnd);
    bufAtLineStart_ = true;
  }
}

int MimeMessageReader::processMultipartNote(const char* p, std::size_t n, bool last)
{
  if (hashing_ && n > 0) {
    MemFile in(const_cast<char*>(p), static_cast<long>(n), 0, 0);
    const int rc = owner->mrvCtx->keyManager.processMsgStep(owner->getSignEnvMsgCtx(), &in, nullptr);
    switch (rc) {
    case 0: break;
    case 2: return 113;
    case 9: return 59;
    case 11: return 62;
    case 18: return 77;
    case 20: return 39;
    default: throw ZirizException("Assertion processMsgStep failed in src/api/mimemessagereader");
    }
  }
  if (owner != nullptr && owner->readerReprocess) {
    GenericFile* out = owner->reprocessOutput;
    if (out != nullptr && n > 0 && out->write(n, p) != 0)
      return 62;
    return 0;
  }
  const char* body = p;
  std::size_t bodyLen = n;
  if (!contentHeaderDone_) {
    contentHeaderBytes_.append(p, n);
    std::size_t textLength = 0;
    const std::size_t end = headerEnd(contentHeaderBytes_, textLength);
    if (end == std::string::npos) {
      if (contentHeaderBytes_.size() > kMaxHeader || last)
        return 89;
      return 0;
    }
    if (textLength > kMaxHeader || contentHeader.parse(contentHeaderBytes_.substr(0, textLength)) != 0)
      return 89;
    contentHeaderDone_ = true;
    partB64_.reset(contentHeader.encoding == MIMEHeader::ENC_BASE64 ? new DecodeBase64() : nullptr);
    partQp_.clean();
    const std::size_t used = end - (contentHeaderBytes_.size() - n);
    body = p + used;
    bodyLen = n - used;
  }
  std::string out;
  const int rc = decodePiece(contentHeader.encoding, body, bodyLen, last, out, true);
  if (rc > 10)
    return rc;
  return deliver(false, out);
}

int MimeMessageReader::processMultipartSignature(const char* p, std::size_t n, bool last)
{
  const char* body = p;
  std::size_t bodyLen = n;
  if (!signatureHeaderDone_) {
    signatureHeaderBytes_.append(p, n);
    std::size_t textLength = 0;
    const std::size_t end = headerEnd(signatureHeaderBytes_, textLength);
    if (end == std::string::npos) {
      if (signatureHeaderBytes_.size() > kMaxHeader || last)
        return 89;
      return 0;
    }
    if (textLength > kMaxHeader || signatureHeader.parse(signatureHeaderBytes_.substr(0, textLength)) != 0)
      return 89;
    signatureHeaderDone_ = true;
    partB64_.reset(signatureHeader.encoding == MIMEHeader::ENC_BASE64 ? new DecodeBase64() : nullptr);
    partQp_.clean();
    const std::size_t used = end - (signatureHeaderBytes_.size() - n);
    body = p + used;
    bodyLen = n - used;
    signatureHeaderBytes_.clear();
    const int rc = OnMultipartSignatureHeaderReaded(signatureHeader);
    if (rc > 10)
      return rc;
  }
  if (signatureAnalysed_)
    return 0;
  std::string out;
  const int rc = decodePiece(signatureHeader.encoding, body, bodyLen, last, out, true);
  if (rc > 10)
    return rc;
  if (out.empty() && !last)
    return 0;
  StringFile f(out);
  return OnAnalyzeMultipartSignature(f, last, signatureAnalysed_);
}

int MimeMessageReader::finishAnalyzeMsg()
{
  if (!headerDone_)
    return 89;
  if (header.kind >= MIMEHeader::TEXT && header.kind <= MIMEHeader::MESSAGE) {
    std::string out;
    if (!keepEncoded) {
      const int rc = decodePiece(header.encoding, "", 0, true, out, false);
      if (rc > 10)
        return rc;
    }
    b64_.reset();
    StringFile f(out);
    const int rc = header.disposition != MIMEHeader::DISP_NONE ? OnFinishReadingAttachment(f) : OnFinishReadingNote(f);
    return rc > 10 ? rc : 0;
  }
  if (header.kind == MIMEHeader::MULTIPART) {
    if (header.subtype == "signed") {
      // A closing delimiter at the very end of the input, without a line end.
      if (signedState_ == 5 && !buf_.empty()) {
        buf_ += "\r\n";
        const int rc = stepSigned("", 0);
        if (rc > 10)
          return rc;
      }
      return signedState_ == 7 ? 0 : 89;
    }
    return multipartState_ == 3 ? 0 : 89;
  }
  return 89;
}
