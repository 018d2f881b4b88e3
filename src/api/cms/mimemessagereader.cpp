// The streaming MIME reader: header, single-part bodies, multipart
// pass-through and multipart/signed messages. Header blocks go through the
// MIME header model; this file only decides where each block starts.
#include "src/api/cms/mimemessagereader.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "Base64.h"
#include "libut/ZirizException.h"
#include "src/api/core/mrvctx.h"
#include "src/api/cms/smimectx.h"

namespace {

using mime::MIMEHeader;

// Whether the bytes start like a header field ("Name:"): 1 yes, -1 no, 0
// undecided (no colon yet).
int fieldStart(const std::string& s)
{
  // "Subject: hi" gives 1 at the colon, "Hello world" gives -1 at the space, and "Subj" gives 0,
  // as does an empty string.
  for (char c : s) {
    if (c == ':')
      return 1;
    // A space before the colon counts as text, so "Name :" is no field. The casts matter where
    // char is signed: a byte above 0x7F would otherwise compare as negative.
    if (c == ' ' || c == '\t' || c == '\r' || c == '\n' || static_cast<unsigned char>(c) < 0x21 ||
        static_cast<unsigned char>(c) > 0x7E)
      return -1;
  }
  return 0;
}

// Whether the header named any MIME field.
bool recognised(const MIMEHeader& h)
{
  // One MIME field is enough. A block with just Subject and From gives false, and stepPiece then
  // treats the whole message, those lines included, as content.
  return h.versionSeen || h.contentTypeSeen || h.transferEncodingSeen || h.dispositionSeen;
}

// Maps an error of the header model to an interface code. A code with no mapping becomes 89,
// because callers return the result directly and 0 would read as success.
int headerError(int code)
{
  int kind = 0;
  const int rc = mime::mimeErrToMrvErr(kind, code);
  return rc != 0 ? rc : 89;
}

// Relies on the order of the enumerators: whatever lies between MEDIA_TEXT and MEDIA_MESSAGE is
// read as one body, so a new media type placed in that range is treated the same way.
bool isSinglepart(const MIMEHeader& h)
{
  return h.mediaType >= MIMEHeader::MEDIA_TEXT && h.mediaType <= MIMEHeader::MEDIA_MESSAGE;
}

bool isSignedMultipart(const MIMEHeader& h)
{
  return h.mediaType == MIMEHeader::MEDIA_MULTIPART && h.subtype == MIMEHeader::SUB_SIGNED;
}

class StringFile : public MemFile {
public:
  explicit StringFile(const std::string& s) : MemFile(const_cast<char*>(s.data()), static_cast<long>(s.size()), 0, 0) {}
};

}  // namespace

// ---------------------------------------------------------------------------
// Header blocks and quoted-printable bodies

int MimeMessageReader::feedPartHeader(MIMEHeader& h, PartHeaderFeed& f, const char* p, std::size_t n,
                                      std::size_t& used)
{
  // Counts the octets of p taken by the header; on MIME_OK the part's body starts at p + used.
  used = 0;
  // A part may start with its empty line: it has no fields at all.
  while (!f.started && used < n) {
    const char c = p[used];
    // The CR may have been the last octet of the previous piece, so it is remembered in f.cr and
    // not looked up in p.
    if (f.cr) {
      if (c != '\n')
        return mime::MIME_ERR_SYNTAX;  // a CR that does not end a line
      ++used;
      return mime::MIME_OK;
    }
    if (c == '\n') {
      ++used;
      return mime::MIME_OK;
    }
    // The first octet that is not a line end belongs to a field. It is left unconsumed so that the
    // model sees the field name whole.
    if (c != '\r') {
      f.started = true;
      break;
    }
    f.cr = true;
    ++used;
  }
  if (!f.started)
    return mime::MIME_NEED_MORE;
  // The model may stop inside the piece, at the end of the header block; its read position tells
  // how much of p it took.
  MemFile in(const_cast<char*>(p + used), static_cast<long>(n - used), 0, 0);
  const int rc = h.doData(in);
  used += static_cast<std::size_t>(in.get_pos());
  return rc;
}

int MimeMessageReader::decodeQp(QpStream& qp, const char* p, std::size_t n, bool last, std::string& out)
{
  // Inserts the missing CR before a bare LF: "a\nb" becomes "a\r\nb". lastCr carries over between
  // calls, so "a\r" followed by "\nb" in the next piece gets no second CR.
  std::string canonical;
  canonical.reserve(n + n / 16 + 2);
  for (std::size_t i = 0; i < n; ++i) {
    const char c = p[i];
    if (c == '\n' && !qp.lastCr)
      canonical.push_back('\r');
    canonical.push_back(c);
    qp.lastCr = c == '\r';
  }
  // An empty piece still goes to the decoder, since the final call has n == 0 and last set, which
  // lets the decoder hand out what it holds back.
  MemFile in(canonical.empty() ? nullptr : &canonical[0], static_cast<long>(canonical.size()), 0, 0);
  MemFile o;
  const int rc = qp.decoder.doData(in, last, o);
  // MIME_NEED_MORE is a normal result between pieces. Read and write failures become 100, anything
  // else counts as bad input, 89.
  if (rc != mime::MIME_OK && rc != mime::MIME_NEED_MORE)
    return rc == mime::MIME_ERR_READ || rc == mime::MIME_ERR_WRITE ? 100 : 89;
  if (o.len > 0)
    out.append(reinterpret_cast<const char*>(o.pBuf), static_cast<std::size_t>(o.len));
  return 0;
}

// ---------------------------------------------------------------------------
// Reader

MimeMessageReader::MimeMessageReader() = default;
// Defined here because the header only forward-declares DecodeBase64, and unique_ptr needs the
// complete type to delete it.
MimeMessageReader::~MimeMessageReader() = default;

// Resets the state of one message so that the reader can be used again. owner and keepEncoded are
// settings and keep their values here; a new per-message field has to be added to this list.
void MimeMessageReader::clean()
{
  header.clean();
  contentHeader.clean();
  signatureHeader.clean();
  headerText.clear();
  signatureHeaderText.clear();
  headerBytes_.clear();
  headerDone_ = false;
  b64_.reset();
  partB64_.reset();
  qp_.clean();
  partQp_.clean();
  multipartState_ = 0;
  signedState_ = 0;
  buf_.clear();
  // The first octet after the header starts a line, so a delimiter may stand at the very beginning
  // of the body.
  bufAtLineStart_ = true;
  headerFed_ = 0;
  headerIsFields_ = false;
  boundary_.clear();
  contentFeed_ = PartHeaderFeed();
  contentHeaderDone_ = false;
  signatureFeed_ = PartHeaderFeed();
  signatureHeaderDone_ = false;
  signatureAnalysed_ = false;
  hashing_ = false;
  hashCanon_.reset();
}

int MimeMessageReader::startAnalyzeMsg()
{
  // The call is virtual, so a derived reader's own state is reset along with this one.
  clean();
  return 0;
}

int MimeMessageReader::deliver(bool attachment, const std::string& bytes)
{
  // Step callbacks are not called for empty data, for instance when a decoder has taken a piece
  // but produced no output yet.
  if (bytes.empty())
    return 0;
  StringFile f(bytes);
  return attachment ? OnStepReadingAttachment(f) : OnStepReadingNote(f);
}

int MimeMessageReader::stepAnalyzeMsg(GenericFile& in)
{
  // The input is taken a piece at a time, so that a message of any size is
  // read in the memory of one piece and what the framing keeps back.
  std::string piece(kReadPiece, '\0');
  // Codes up to 10 are successes, and the highest one met is reported: pieces returning 0, 3 and 0
  // give 3. A code above 10 ends the loop at once.
  int result = 0;
  for (;;) {
    std::uint64_t got = 0;
    const short r = in.read(piece.size(), &piece[0], &got);
    if (r == -1)
      return 59;
    if (r != 0)
      return 100;
    // The end of this input is not the end of the message. Decoders and a last unterminated
    // delimiter are settled in finishAnalyzeMsg, so a message may be spread over several calls.
    if (got == 0)
      return result;
    const int rc = stepPiece(piece.data(), static_cast<std::size_t>(got));
    if (rc > 10)
      return rc;
    result = std::max(result, rc);
  }
}

int MimeMessageReader::stepPiece(const char* p, std::size_t n)
{
  if (headerDone_)
    return processBody(p, n);

  // Header octets are collected whole, because headerText, the pass-through output and the
  // fallback to plain content need them again from the first byte.
  headerBytes_.append(p, n);
  int rc = 0;
  if (!headerIsFields_) {
    const int start = fieldStart(headerBytes_);
    // No colon yet: wait for more input, up to kMaxHeader octets. The test is repeated over all
    // the octets held, so "Sub" and then "ject:" is recognised as a field.
    if (start == 0)
      return headerBytes_.size() > kMaxHeader ? 89 : 0;
    headerIsFields_ = start > 0;
  }
  std::string rest;
  if (headerIsFields_) {
    // The model gets just the octets it has not read yet: with 100 held and 60 fed, it sees the
    // last 40.
    MemFile text(&headerBytes_[headerFed_], static_cast<long>(headerBytes_.size() - headerFed_), 0, 0);
    rc = header.doData(text);
    headerFed_ += static_cast<std::size_t>(text.get_pos());
    if (rc == mime::MIME_NEED_MORE)
      return 0;
    if (rc != mime::MIME_OK)
      return headerError(rc);
    // With an empty boundary the delimiter would shrink to "--", which ordinary text lines can
    // start with.
    if (header.mediaType == MIMEHeader::MEDIA_MULTIPART && header.boundaryLength == 0)
      return 89;
    // Copies the body octets that arrived with the header, before headerBytes_ is cleared below.
    rest = headerBytes_.substr(headerFed_);
  }
  // From here on stepPiece sends further input straight to processBody. headerText and boundary_
  // are filled before the callback, which may use them.
  headerDone_ = true;
  headerText.assign(headerBytes_, 0, headerIsFields_ ? headerFed_ : 0);
  boundary_.assign(header.boundary, static_cast<std::size_t>(header.boundaryLength));
  // Without MIME fields the message is content from its first byte.
  if (!headerIsFields_ || !recognised(header))
    header.mediaType = MIMEHeader::MEDIA_NONE;
  if ((rc = OnHeaderReaded(header)) > 10)
    return rc;
  if (isSinglepart(header)) {
    headerBytes_.clear();
    if ((rc = startSinglepart()) > 10)
      return rc;
    return processBody(rest.data(), rest.size());
  }
  if (header.mediaType == MIMEHeader::MEDIA_MULTIPART) {
    if (isSignedMultipart(header)) {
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
  // Delivers the held octets from the very first one, so field lines without any MIME field stay
  // part of the content.
  const std::string all = headerBytes_;
  headerBytes_.clear();
  return deliver(attachment, all);
}

int MimeMessageReader::startSinglepart()
{
  b64_.reset();
  qp_.clean();
  switch (header.transferEncoding) {
  case MIMEHeader::TE_NONE:
  case MIMEHeader::TE_7BIT:
  case MIMEHeader::TE_8BIT:
  case MIMEHeader::TE_BINARY: break;
  case MIMEHeader::TE_QUOTED_PRINTABLE: break;
  case MIMEHeader::TE_BASE64: b64_.reset(new DecodeBase64()); break;
  // An unknown transfer encoding fails before a start callback has run, so the receiver does not
  // begin a body that cannot be decoded.
  default: return 89;
  }
  return header.disposition != MIMEHeader::DISP_NONE ? OnStartReadingAttachment(header) : OnStartReadingNote();
}

int MimeMessageReader::decodePiece(int encoding, const char* p, std::size_t n, bool last, std::string& out, bool part)
{
  switch (encoding) {
  case MIMEHeader::TE_NONE:
  case MIMEHeader::TE_7BIT:
  case MIMEHeader::TE_8BIT:
  case MIMEHeader::TE_BINARY: out.append(p, n); return 0;
  case MIMEHeader::TE_QUOTED_PRINTABLE: return decodeQp(part ? partQp_ : qp_, p, n, last, out);
  case MIMEHeader::TE_BASE64: {
    // The message body and the parts of a signed message have separate decoders; part chooses
    // between them. The base64 decoder must have been created when the header was completed,
    // otherwise the result is 98.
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
  if (isSinglepart(header)) {
    if (n == 0)
      return 0;
    std::string out;
    // With keepEncoded the octets go on unchanged and the decoder is not touched; finishAnalyzeMsg
    // skips its final decoding step to match.
    int rc = keepEncoded ? (out.assign(p, n), 0) : decodePiece(header.transferEncoding, p, n, false, out, false);
    if (rc > 10)
      return rc;
    return deliver(header.disposition != MIMEHeader::DISP_NONE, out);
  }
  if (header.mediaType == MIMEHeader::MEDIA_MULTIPART) {
    if (isSignedMultipart(header))
      return stepSigned(p, n);
    GenericFile* out = owner != nullptr ? owner->reprocessOutput : nullptr;
    if (out != nullptr && n > 0 && out->write(n, p) != 0)
      return 62;
    return 0;
  }
  return deliver(header.disposition != MIMEHeader::DISP_NONE, std::string(p, n));
}

// Returns the offset of the delimiter in buf_. When incomplete is set, the line has not fully
// arrived and closing and lineEnd may be unset, so callers must test incomplete before using them.
long MimeMessageReader::findDelimiter(std::size_t from, std::size_t& lineEnd, bool& closing, bool& incomplete) const
{
  const std::string delim = "--" + boundary_;
  incomplete = false;
  for (std::size_t at = buf_.find(delim, from); at != std::string::npos; at = buf_.find(delim, at + 1)) {
    // A delimiter starts a line.
    if (at == 0 ? !bufAtLineStart_ : buf_[at - 1] != '\n')
      continue;
    std::size_t k = at + delim.size();
    // Two more octets are needed to tell "--b" from "--b--".
    if (k + 2 > buf_.size()) {
      incomplete = true;
      return static_cast<long>(at);
    }
    closing = buf_[k] == '-' && buf_[k + 1] == '-';
    if (closing)
      k += 2;
    // Blanks may follow the delimiter on its line. With boundary "b1", the line "--b12" stops at
    // the "2" and is passed over as ordinary text.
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
    // The line end must come right after the blanks, as LF or as one CR LF; a CR followed by other
    // text makes this an ordinary line.
    if (eol != k && !(eol == k + 1 && buf_[k] == '\r'))
      continue;
    lineEnd = eol + 1;
    return static_cast<long>(at);
  }
  return -1;
}

// Works through buf_ by state: 0 preamble, 3 signed content, 5 signature part, 7 after the closing
// delimiter. Each pass of the loop consumes up to one delimiter and moves on one state, so a piece
// holding the whole message is handled in one call.
int MimeMessageReader::stepSigned(const char* p, std::size_t n)
{
  buf_.append(p, n);
  // Octets held back while no delimiter is in sight: enough for a cut delimiter and the line end
  // before it. With boundary "abc" it is 9, while the longest such tail, "\r\n--ab" plus the "c"
  // to come, is 7.
  const std::size_t keep = boundary_.size() + 6;
  for (;;) {
    if (signedState_ == 7) {
      // Only blanks and line ends may follow the closing delimiter.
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
      // The preamble before the first delimiter is at most kMaxHeader
      // octets; a delimiter may still be arriving behind it.
      if (at < 0 || incomplete) {
        if (at >= 0 ? static_cast<std::size_t>(at) > kMaxHeader : buf_.size() > kMaxHeader + keep)
          return 89;
        return 0;
      }
      // A closing delimiter here would mean a message without any part.
      if (closing || static_cast<std::size_t>(at) > kMaxHeader)
        return 89;
      if (header.micalgs.empty())
        return 89;
      if (owner != nullptr && owner->mrvCtx != nullptr) {
        // When reprocessing, the signing layer's job has started the digests
        // of the new signer and finishes them; the signed part feeds them.
        if (!owner->readerReprocess) {
          // Only the digests the key manager makes; a header naming none of
          // them is refused like one without a micalg list.
          std::vector<LvHashAlgo> micalgs;
          for (LvHashAlgo a : header.micalgs)
            if (a >= LV_HASH_DHF_ALGO_SHA1 && a <= LV_HASH_DHF_ALGO_MD5)
              micalgs.push_back(a);
          if (micalgs.empty())
            return 89;
          const int rc = owner->mrvCtx->keyManager.processMsgInit(owner->getSignEnvMsgCtx(), MSG_VER_SIGN,
                                                                  &micalgs);
          if (rc != 0)
            return rc == 1 ? 20 : 113;
        }
        // Also set when reprocessing, where the digests were started elsewhere but still need the
        // octets of the signed part.
        hashing_ = true;
      }
      // Drops the preamble together with the delimiter line, so that buf_ begins with the header
      // of the signed part.
      buf_.erase(0, lineEnd);
      bufAtLineStart_ = true;
      signedState_ = 3;
      continue;
    }
    // States 3 (signed content) and 5 (signature part).
    const bool content = signedState_ == 3;
    if (at < 0 || incomplete) {
      const std::size_t limit = at >= 0 ? static_cast<std::size_t>(at) : buf_.size();
      // With a 10-octet boundary keep is 16: of 100 octets without a delimiter, 84 are handed on
      // and 16 stay.
      std::size_t safe = limit > keep ? limit - keep : 0;
      if (at >= 0)
        safe = limit >= 2 ? limit - 2 : 0;  // keep the line end before a partial delimiter
      if (safe > 0) {
        const int rc = content ? processMultipartNote(buf_.data(), safe, false)
                               : processMultipartSignature(buf_.data(), safe, false);
        if (rc > 10)
          return rc;
        // Must be noted before the erase: afterwards the octet before the new start of buf_ is
        // gone, and findDelimiter could not tell whether a match at 0 starts a line.
        bufAtLineStart_ = buf_[safe - 1] == '\n';
        buf_.erase(0, safe);
      }
      return 0;
    }
    // The line end before the delimiter is not part of the body.
    std::size_t bodyEnd = static_cast<std::size_t>(at);
    // One line end is removed and no more: "text\r\n\r\n--b" leaves "text\r\n" as the body.
    // Removing more would change the digest.
    if (bodyEnd > 0 && buf_[bodyEnd - 1] == '\n')
      --bodyEnd;
    if (bodyEnd > 0 && buf_[bodyEnd - 1] == '\r')
      --bodyEnd;
    if (content) {
      // The signed content must be followed by a second part, so a closing delimiter is refused
      // here, and after the signature part nothing else is accepted.
      if (closing)
        return 89;
      int rc = processMultipartNote(buf_.data(), bodyEnd, true);
      if (rc > 10)
        return rc;
      // The digests are finished at this delimiter, before any of the signature part is read. When
      // reprocessing, the signing layer finishes them itself.
      if (hashing_ && !owner->readerReprocess) {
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
      // The callback must have reported the signature as analysed by the end of its part;
      // otherwise the message fails.
      if (!signatureAnalysed_)
        return 89;
      signedState_ = 7;
    }
    buf_.erase(0, lineEnd);
    bufAtLineStart_ = true;
  }
}

// Digests the octets first, as transmitted, with the part's header and transfer encoding included,
// and only then passes them on raw or decoded. The digest therefore does not depend on keepEncoded
// or on the decoding below.
int MimeMessageReader::processMultipartNote(const char* p, std::size_t n, bool last)
{
  std::string canonical;
  if (hashing_ && n > 0)
    hashCanon_.feed(p, n, canonical);
  // CRs that may still come before a line end wait for the next piece.
  if (!canonical.empty()) {
    MemFile in(&canonical[0], static_cast<long>(canonical.size()), 0, 0);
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
  // Reprocessing copies the part to the output untouched and returns before the header is parsed,
  // so no note callback runs.
  if (owner != nullptr && owner->readerReprocess) {
    GenericFile* out = owner->reprocessOutput;
    if (out != nullptr && n > 0 && out->write(n, p) != 0)
      return 62;
    return 0;
  }
  // The signed part as it was signed, its header included.
  if (keepEncoded)
    return deliver(false, std::string(p, n));
  const char* body = p;
  std::size_t bodyLen = n;
  if (!contentHeaderDone_) {
    std::size_t used = 0;
    const int hr = feedPartHeader(contentHeader, contentFeed_, p, n, used);
    // A part that ends inside its header is an error; otherwise the header goes on with the next
    // piece.
    if (hr == mime::MIME_NEED_MORE)
      return last ? 89 : 0;
    if (hr != mime::MIME_OK)
      return headerError(hr);
    contentHeaderDone_ = true;
    // The decoder can be chosen only now that the part's own header is known. The octets behind
    // the header in this piece are already body.
    partB64_.reset(contentHeader.transferEncoding == MIMEHeader::TE_BASE64 ? new DecodeBase64() : nullptr);
    partQp_.clean();
    body = p + used;
    bodyLen = n - used;
  }
  std::string out;
  const int rc = decodePiece(contentHeader.transferEncoding, body, bodyLen, last, out, true);
  if (rc > 10)
    return rc;
  return deliver(false, out);
}

int MimeMessageReader::processMultipartSignature(const char* p, std::size_t n, bool last)
{
  const char* body = p;
  std::size_t bodyLen = n;
  if (!signatureHeaderDone_) {
    std::size_t used = 0;
    const int hr = feedPartHeader(signatureHeader, signatureFeed_, p, n, used);
    // Checked before appending, so signatureHeaderText does not grow beyond kMaxHeader.
    if (signatureHeaderText.size() + used > kMaxHeader)
      return 89;
    signatureHeaderText.append(p, used);
    if (hr == mime::MIME_NEED_MORE)
      return last ? 89 : 0;
    if (hr != mime::MIME_OK)
      return headerError(hr);
    signatureHeaderDone_ = true;
    partB64_.reset(signatureHeader.transferEncoding == MIMEHeader::TE_BASE64 ? new DecodeBase64() : nullptr);
    partQp_.clean();
    body = p + used;
    bodyLen = n - used;
    const int rc = OnMultipartSignatureHeaderReaded(signatureHeader);
    if (rc > 10)
      return rc;
  }
  // Once the callback has reported the signature as analysed, the rest of the part is skipped
  // without decoding.
  if (signatureAnalysed_)
    return 0;
  std::string out;
  const int rc = decodePiece(signatureHeader.transferEncoding, body, bodyLen, last, out, true);
  if (rc > 10)
    return rc;
  // An empty result is passed on just with the last piece, so that the callback still learns that
  // the data has ended.
  if (out.empty() && !last)
    return 0;
  StringFile f(out);
  return OnAnalyzeMultipartSignature(f, last, signatureAnalysed_);
}

int MimeMessageReader::finishAnalyzeMsg()
{
  if (!headerDone_)
    return 89;
  if (isSinglepart(header)) {
    std::string out;
    if (!keepEncoded) {
      // Tells the decoder that no more input comes and collects what it still held; a decoding
      // error at this point fails the message.
      const int rc = decodePiece(header.transferEncoding, "", 0, true, out, false);
      if (rc > 10)
        return rc;
    }
    b64_.reset();
    StringFile f(out);
    // Unlike deliver, this calls the finish callback even when no octets are left, so the receiver
    // gets its end signal.
    const int rc = header.disposition != MIMEHeader::DISP_NONE ? OnFinishReadingAttachment(f) : OnFinishReadingNote(f);
    return rc > 10 ? rc : 0;
  }
  if (header.mediaType == MIMEHeader::MEDIA_MULTIPART) {
    if (isSignedMultipart(header)) {
      // A closing delimiter at the very end of the input, without a line end.
      if (signedState_ == 5 && !buf_.empty()) {
        // Supplies the missing line end so that findDelimiter accepts "--b--" as a complete line.
        // Other leftover text leaves the state at 5 and gives 89.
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
