// The signed CMS layer of a message being produced, the S/MIME header writer
// and the MIME Base64 encoder.
#include "src/api/smimepipe.h"

#include <cstring>
#include <random>

#include "MemFile.h"
#include "asnoids.h"
#include "libut/ZirizException.h"
#include "src/api/mrvctx.h"
#include "src/api/smimectx.h"
#include "src/api/smimeguards.h"

namespace {

[[noreturn]] void internalError(const char* expr)
{
  throw ZirizException((std::string("Assertion ") + expr + " failed in src/api/smimepipe").c_str());
}

const char kB64[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// The identifier octets of id-signedData, with its tag and length.
const unsigned char kSignedDataOid[] = {0x06, 0x09, 0x2A, 0x86, 0x48, 0x86, 0xF7, 0x0D, 0x01, 0x07, 0x02};

// A write of nothing succeeds without touching the output, so an empty buffer's pointer is not
// passed on. Any failed write becomes 62.
int putBytes(GenericFile* out, const void* p, std::size_t n)
{
  if (n == 0)
    return 0;
  return out->write(n, p) == 0 ? 0 : 62;
}

int writeDer(const ASNobject& o, GenericFile* out) { return o.write(out) > 0 ? 0 : 62; }

}  // namespace

// Makes the tag and length of one octet string segment and returns the header's size. For n = 5 it
// gives 04 05, and for n = 300 it gives 04 82 01 2C, four octets. The buffer leaves room for four
// length octets, so n must be below 2^32.
std::size_t smimeOctetHeader(std::size_t n, unsigned char out[6])
{
  out[0] = 0x04;
  if (n < 0x80) {
    out[1] = static_cast<unsigned char>(n);
    return 2;
  }
  std::size_t k = 0;
  for (std::size_t v = n; v != 0; v >>= 8)
    ++k;
  out[1] = static_cast<unsigned char>(0x80 | k);
  for (std::size_t i = 0; i < k; ++i)
    out[2 + i] = static_cast<unsigned char>(n >> (8 * (k - 1 - i)));
  return 2 + k;
}

// ---------------------------------------------------------------------------
// Base64 lines

void Base64LineEncoder::reset()
{
  carried_ = 0;
  column_ = 0;
  line_.clear();
}

// The line break counts toward the buffer but not the column, so lines hold 64 characters. Output
// is gathered and written once 4096 octets are waiting.
int Base64LineEncoder::put(char c, GenericFile& out)
{
  line_.push_back(c);
  if (++column_ == 64) {
    line_ += "\r\n";
    column_ = 0;
  }
  if (line_.size() >= 4096) {
    if (out.write(line_.size(), line_.data()) != 0)
      return 62;
    line_.clear();
  }
  return 0;
}

// Data may arrive in pieces of any size: up to two octets stay in carry_ until the next call
// completes their group. A call with n = 0 and final = true just closes the text, and it must come
// last, because padding ends the Base64 data.
int Base64LineEncoder::encode(const unsigned char* data, std::size_t n, GenericFile& out, bool final)
{
  for (std::size_t i = 0; i < n; ++i) {
    carry_[carried_++] = data[i];
    if (carried_ < 3)
      continue;
    carried_ = 0;
    const unsigned v = (carry_[0] << 16) | (carry_[1] << 8) | carry_[2];
    for (int s = 18; s >= 0; s -= 6)
      if (put(kB64[(v >> s) & 63], out) != 0)
        return 62;
  }
  if (final) {
    if (carried_ > 0) {
      // The missing octets count as zero and are shown by padding: a lone 'M' (0x4D) gives "TQ==",
      // and "Ma" gives "TWE=".
      const unsigned v = (carry_[0] << 16) | ((carried_ > 1 ? carry_[1] : 0) << 8);
      const char q[4] = {kB64[(v >> 18) & 63], kB64[(v >> 12) & 63], carried_ > 1 ? kB64[(v >> 6) & 63] : '=', '='};
      for (char c : q)
        if (put(c, out) != 0)
          return 62;
      carried_ = 0;
    }
    // Skipped when the last line is exactly full, since put() has already broken it: 48 octets
    // make 64 characters and one line break, not two.
    if (column_ != 0) {
      line_ += "\r\n";
      column_ = 0;
    }
  }
  // Between calls less than 1024 octets stay buffered, which avoids many small writes; the final
  // call writes out whatever is left.
  if (!line_.empty() && (final || line_.size() >= 1024)) {
    if (out.write(line_.size(), line_.data()) != 0)
      return 62;
    line_.clear();
  }
  return 0;
}

// ---------------------------------------------------------------------------
// S/MIME headers

SMIMEHeaderWriter::SMIMEHeaderWriter() { reset(); }

// Draws a new boundary: four dashes and 24 hexadecimal digits, 28 characters in a buffer of 40.
// The multipart header, the signature part and the closing line must all use the same one, so this
// must not be called in the middle of a message.
void SMIMEHeaderWriter::reset()
{
  inner_ = false;
  std::random_device rd;
  char b[40];
  std::snprintf(b, sizeof b, "----%08X%08X%08X", rd(), rd(), rd());
  boundary_ = b;
}

// An empty name means that the hash has no micalg value here; writeMultipartHeader leaves such a
// hash out of the list.
const char* SMIMEHeaderWriter::micalgName(LvHashAlgo hash)
{
  switch (hash) {
  case LV_HASH_DHF_ALGO_SHA1: return "sha-1";
  case LV_HASH_DHF_ALGO_SHA224: return "sha-224";
  case LV_HASH_DHF_ALGO_SHA256: return "sha-256";
  case LV_HASH_DHF_ALGO_SHA384: return "sha-384";
  case LV_HASH_DHF_ALGO_SHA512: return "sha-512";
  case LV_HASH_DHF_ALGO_MD5: return "md5";
  case LV_HASH_DHF_ALGO_SHA3_256: return "sha3-256";
  case LV_HASH_DHF_ALGO_SHA3_384: return "sha3-384";
  case LV_HASH_DHF_ALGO_SHA3_512: return "sha3-512";
  default: return "";
  }
}

std::string SMIMEHeaderWriter::safeParameter(const char* text)
{
  std::string s;
  for (const char* p = text != nullptr ? text : ""; *p != '\0' && s.size() < 254; ++p) {
    const unsigned char c = static_cast<unsigned char>(*p);
    if (c < 0x20 || c == 0x7F || c == '"' || c == '\\')
      continue;
    s.push_back(static_cast<char>(c));
  }
  return s;
}

int SMIMEHeaderWriter::put(GenericFile& out, const std::string& s) { return putBytes(&out, s.data(), s.size()); }

// `length` is the buffer's capacity on entry and the number of octets written on return. If the
// text does not fit, the result is 120 and nothing is changed. No terminating zero is added.
int SMIMEHeaderWriter::putInner(unsigned char* buf, std::uint32_t& length, const std::string& s)
{
  if (s.size() > length)
    return 120;
  std::memcpy(buf, s.data(), s.size());
  length = static_cast<std::uint32_t>(s.size());
  inner_ = true;
  return 0;
}

// The header only announces the encoding, so `base64` has to agree with how the pipe writes the
// CMS octets after it. The empty line at the end separates header and body.
int SMIMEHeaderWriter::writeEnvelopedHeader(GenericFile& out, bool base64)
{
  return put(out, std::string("MIME-Version: 1.0\r\n"
                              "Content-Disposition: attachment; filename=\"smime.p7m\"\r\n"
                              "Content-Type: application/pkcs7-mime; smime-type=enveloped-data; name=\"smime.p7m\"\r\n"
                              "Content-Transfer-Encoding: ") +
                      (base64 ? "base64" : "binary") + "\r\n\r\n");
}

int SMIMEHeaderWriter::writeSignedHeader(GenericFile& out, bool base64)
{
  return put(out, std::string("MIME-Version: 1.0\r\n"
                              "Content-Disposition: attachment; filename=\"smime.p7m\"\r\n"
                              "Content-Type: application/pkcs7-mime; smime-type=signed-data; name=\"smime.p7m\"\r\n"
                              "Content-Transfer-Encoding: ") +
                      (base64 ? "base64" : "binary") + "\r\n\r\n");
}

int SMIMEHeaderWriter::writeMultipartHeader(GenericFile& out, const std::vector<LvHashAlgo>& micalg)
{
  std::string names;
  // The names are joined with commas in the given order: SHA-256 and SHA-512 give
  // "sha-256,sha-512".
  for (LvHashAlgo h : micalg) {
    const char* n = micalgName(h);
    if (*n == '\0')
      continue;
    if (!names.empty())
      names += ",";
    names += n;
  }
  // Ends with the opening boundary line, so the signed part with its own headers must be written
  // directly after it.
  return put(out, "MIME-Version: 1.0\r\n"
                  "Content-Type: multipart/signed; protocol=\"application/pkcs7-signature\"; micalg=\"" +
                      names + "\"; boundary=\"" + boundary_ +
                      "\"\r\n\r\nThis is an S/MIME signed message\r\n\r\n--" + boundary_ + "\r\n");
}

int SMIMEHeaderWriter::writeSignaturePartHeader(GenericFile& out, bool base64)
{
  // The line break before the boundary belongs to the delimiter in MIME, not to the part before
  // it, so it must not be counted into the signed content.
  return put(out, "\r\n--" + boundary_ +
                      "\r\nContent-Type: application/pkcs7-signature; name=\"smime.p7s\"\r\n"
                      "Content-Transfer-Encoding: " +
                      (base64 ? "base64" : "binary") +
                      "\r\nContent-Disposition: attachment; filename=\"smime.p7s\"\r\n\r\n");
}

int SMIMEHeaderWriter::writeClosingBoundary(GenericFile& out) { return put(out, "\r\n--" + boundary_ + "--\r\n"); }

int SMIMEHeaderWriter::writeTextNoteHeader(unsigned char* buf, std::uint32_t& length)
{
  return putInner(buf, length, "Content-Type: text/plain; charset=\"utf-8\"\r\nContent-Transfer-Encoding: 8bit\r\n\r\n");
}

int SMIMEHeaderWriter::writeAttachmentHeader(unsigned char* buf, std::uint32_t& length, bool base64,
                                             const char* fileName)
{
  // The cleaned name is used for both parameters, so the two places agree.
  const std::string name = safeParameter(fileName);
  return putInner(buf, length,
                  "Content-Type: application/octet-stream; name=\"" + name +
                      "\"\r\nContent-Transfer-Encoding: " + (base64 ? "base64" : "binary") +
                      "\r\nContent-Disposition: attachment; filename=\"" + name + "\"\r\n\r\n");
}

// ---------------------------------------------------------------------------
// The signed layer

int ProtectMessagePipe::kmResult(int rc) const
{
  // Translates key manager results into the interface's codes; whatever is not listed becomes 141.
  // These numbers are separate from the interface's own, so a raw result must not be returned
  // directly.
  switch (rc) {
  case 0: return 0;
  case 1: return 20;
  case 2: return 113;
  case 4: return 100;
  case 9: return 59;
  case 11: return 62;
  default: return 141;
  }
}

const unsigned char kEnvelopedDataOid[] = {0x06, 0x09, 0x2A, 0x86, 0x48, 0x86, 0xF7, 0x0D, 0x01, 0x07, 0x03};

// Starts a streamed enveloped message. The key manager is initialised first, then the session key
// and recipient entries are made, and only then is the prefix written, because the prefix contains
// those entries and the IV. The content can follow through stepGenerateMsg once this returns 0.
int ProtectMessagePipe::startGenerateEnveloped(SMIMEctx* ctx, ContentInfo<EnvelopedData>* target, GenericFile* out)
{
  if (ctx == nullptr || ctx->mrvCtx == nullptr || target == nullptr || out == nullptr)
    return 20;
  ctx_ = ctx;
  flags_ = MSG_ENCRYPT;
  target_ = nullptr;
  envTarget_ = target;
  place_ = Place::Cipher;
  writing_ = true;
  prefixWritten_ = false;
  b64_.reset();
  cmsBase64_ = ctx->base64Body && !ctx->pkcs7Only;
  int rc = kmResult(ctx->mrvCtx->keyManager.processMsgInit(&msgCtx, MSG_ENCRYPT, nullptr));
  if (rc != 0)
    return rc;
  EnvelopedData& env = target->content.inner;
  env.clean();
  if ((rc = ctx->encryptSessionKey(&env)) != 0)
    return rc;
  layerStart = out->get_pos();
  MemFile m;
  const unsigned char open[] = {0x30, 0x80};
  const unsigned char expl[] = {0xA0, 0x80};
  const unsigned char data[] = {0x06, 0x09, 0x2A, 0x86, 0x48, 0x86, 0xF7, 0x0D, 0x01, 0x07, 0x01};
  const unsigned char content[] = {0xA0, 0x80};
  // Opens five levels of indefinite length: the outer sequence, its explicit content, the
  // enveloped data, the encrypted content info and the cipher text. The total size thus need not
  // be known; finishGenerateMsg closes the same five levels.
  if (m.write(2, open) != 0 || m.write(sizeof kEnvelopedDataOid, kEnvelopedDataOid) != 0 || m.write(2, expl) != 0 ||
      m.write(2, open) != 0 || writeDer(env.version, &m) != 0 || writeDer(env.recipientInfos, &m) != 0 ||
      m.write(2, open) != 0 || m.write(sizeof data, data) != 0 ||
      writeDer(env.encryptedContentInfo.contentEncryptionAlgorithm, &m) != 0 || m.write(2, content) != 0)
    return 100;
  prefixWritten_ = true;
  return writeCms(out, m.pBuf, static_cast<std::size_t>(m.len));
}

int ProtectMessagePipe::startGenerateMsg(SMIMEctx* ctx, std::uint32_t flags, ContentInfo<SignedData>* target,
                                         GenericFile* out)
{
  if (ctx == nullptr || ctx->mrvCtx == nullptr)
    return 20;
  if (flags & MSG_ENCRYPT)
    return 113;  // the enveloped layer starts through startGenerateEnveloped
  envTarget_ = nullptr;
  ctx_ = ctx;
  flags_ = flags;
  target_ = target;
  prefixWritten_ = false;
  layerStart = layerEnd = -1;
  b64_.reset();
  const std::vector<LvHashAlgo> hashes = ctx->messageHashes();
  // Only the flags named here reach the key manager; others stay in flags_ for this layer's own
  // use.
  const int mode = static_cast<int>(flags & (MSG_SIGN | MSG_SIGN_SIG_ONLY | MSG_IS_TIME_STAMP | MSG_ADD_TIME_STAMP |
                                             MSG_TIME_STAMP_REQ | MSG_ENCAPS));
  const int rc = ctx->mrvCtx->keyManager.processMsgInit(&msgCtx, mode, &hashes);
  if (rc != 0)
    return kmResult(rc);
  // All four conditions are needed for streamed output. Otherwise the content is only run through
  // the key manager, and finishing fills the structure without writing it.
  writing_ = streamMode && target != nullptr && out != nullptr && (flags & MSG_SIGN);
  if (!writing_)
    return 0;
  // Where the content goes and how the CMS bytes are written.
  if (ctx->mimeMultipart && !ctx->pkcs7Only)
    place_ = Place::Raw;
  else if (ctx->detachedContentInfo)
    place_ = Place::None;
  else
    place_ = Place::Wrapped;
  // The signature part of a multipart/signed message is always Base64 text.
  cmsBase64_ = !ctx->pkcs7Only && (ctx->base64Body || place_ == Place::Raw);
  // Taken before the first octet of the layer. Wrapped content lies inside the structure, so its
  // prefix goes out now; in the other cases the structure is written only at the finish.
  layerStart = out->get_pos();
  return place_ == Place::Wrapped ? writePrefix(out) : 0;
}

// Structure octets all pass through here, so a Base64 group can run on from one piece to the next.
// Content beside the structure goes through putBytes instead and must not be mixed into the
// encoder.
int ProtectMessagePipe::writeCms(GenericFile* out, const void* data, std::size_t n)
{
  if (cmsBase64_)
    return b64_.encode(static_cast<const unsigned char*>(data), n, *out, false);
  return putBytes(out, data, n);
}

// Opens four levels, and two more for wrapped content: the explicit tag and a constructed octet
// string whose segments stepGenerateMsg writes. The version, digest algorithms and content type
// must be set in the target beforehand.
int ProtectMessagePipe::writePrefix(GenericFile* out)
{
  SignedData& sd = target_->content.inner;
  MemFile m;
  const unsigned char open[] = {0x30, 0x80};
  const unsigned char expl[] = {0xA0, 0x80};
  if (m.write(2, open) != 0 || m.write(sizeof kSignedDataOid, kSignedDataOid) != 0 || m.write(2, expl) != 0 ||
      m.write(2, open) != 0 || writeDer(sd.version, &m) != 0 || writeDer(sd.digestAlgorithms, &m) != 0 ||
      m.write(2, open) != 0 || writeDer(sd.encapContentInfo.contentType, &m) != 0)
    return 100;
  if (place_ == Place::Wrapped) {
    const unsigned char content[] = {0xA0, 0x80, 0x24, 0x80};
    if (m.write(sizeof content, content) != 0)
      return 100;
  }
  prefixWritten_ = true;
  return writeCms(out, m.pBuf, static_cast<std::size_t>(m.len));
}

int ProtectMessagePipe::stepGenerateMsg(GenericFile& in, GenericFile* out)
{
  if (ctx_ == nullptr)
    internalError("ctx != NULL");
  unsigned char chunk[MSG_CHUNK];
  for (;;) {
    std::uint64_t got = 0;
    if (in.read(sizeof chunk, chunk, &got) != 0)
      return 59;
    if (got == 0)
      break;
    // A view of just the octets read, so a short last chunk does not take stale buffer contents
    // along.
    MemFile view(chunk, static_cast<long>(got), 0, 0);
    if (place_ == Place::Cipher) {
      MemFile ct;
      const int rc = ctx_->mrvCtx->keyManager.processMsgStep(&msgCtx, &view, &ct);
      if (rc != 0)
        return kmResult(rc);
      // The cipher may hold back an incomplete block and return nothing; no empty segment is
      // written then.
      if (ct.len > 0) {
        unsigned char h[6];
        const std::size_t hn = smimeOctetHeader(static_cast<std::size_t>(ct.len), h);
        if (writeCms(out, h, hn) != 0 || writeCms(out, ct.pBuf, static_cast<std::size_t>(ct.len)) != 0)
          return 62;
      }
      if (got < sizeof chunk)
        break;
      continue;
    }
    // The plain content is processed before it is written, without the segment headers, so the
    // digest does not depend on how the content is cut into chunks.
    const int rc = ctx_->mrvCtx->keyManager.processMsgStep(&msgCtx, &view, nullptr);
    if (rc != 0)
      return kmResult(rc);
    if (writing_ && out != nullptr) {
      // Raw content goes out unchanged, wrapped content as one octet string segment per chunk.
      // With Place::None it is only hashed and its bytes are left out of the output.
      if (place_ == Place::Raw) {
        if (putBytes(out, chunk, got) != 0)
          return 62;
      } else if (place_ == Place::Wrapped) {
        unsigned char h[6];
        const std::size_t hn = smimeOctetHeader(got, h);
        if (writeCms(out, h, hn) != 0 || writeCms(out, chunk, got) != 0)
          return 62;
      }
    }
    // A short chunk is taken as the end of the input. When the input is an exact multiple of the
    // chunk size, the next read returns 0 and ends the loop instead.
    if (got < sizeof chunk)
      break;
  }
  return 0;
}

int ProtectMessagePipe::finishGenerateMsg(GenericFile* out)
{
  if (ctx_ == nullptr)
    internalError("ctx != NULL");
  if (place_ == Place::Cipher) {
    MemFile last;
    int rc = kmResult(ctx_->mrvCtx->keyManager.processMsgFinish(&msgCtx, &last));
    if (rc != 0)
      return rc;
    unsigned char h[6];
    const std::size_t hn = smimeOctetHeader(static_cast<std::size_t>(last.len), h);
    const unsigned char end[] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    // The last cipher block goes out as a segment if there is one. The ten zero octets are five
    // end marks of two octets each, one for each level opened in startGenerateEnveloped.
    if ((last.len > 0 && (writeCms(out, h, hn) != 0 || writeCms(out, last.pBuf, static_cast<std::size_t>(last.len)) != 0)) ||
        writeCms(out, end, sizeof end) != 0)
      return 62;
    if (cmsBase64_ && b64_.encode(nullptr, 0, *out, true) != 0)
      return 62;
    layerEnd = out->get_pos();
    return 0;
  }
  // The digest must be finished before addSignature can sign it. Results above 10 from the signing
  // calls are errors; lower ones let the work go on.
  int rc = kmResult(ctx_->mrvCtx->keyManager.processMsgFinish(&msgCtx, out));
  if (rc != 0)
    return rc;
  // Without a target the signature is added to the context's own structure.
  SignedData& sd = target_ != nullptr ? target_->content.inner : ctx_->signedData();
  if (flags_ & MSG_SIGN) {
    rc = ctx_->addSignature(sd);
    if (rc > 10)
      return rc;
  }
  if (flags_ & MSG_SIGN_SIG_ONLY) {
    // The raw signature uses only the first of the message hashes, so the list must not be empty
    // when this flag is set.
    rc = ctx_->createRawSignature(ctx_->messageHashes().front());
    if (rc > 10)
      return rc;
  }
  if (!writing_)
    return 0;
  // For raw or left-out content the structure starts only here, after all content has passed.
  if (!prefixWritten_ && (rc = writePrefix(out)) != 0)
    return rc;
  if (place_ == Place::Wrapped) {
    // Closes the octet string and its explicit tag, the two levels that writePrefix opens just for
    // wrapped content. The two octets after it close the content info in every case.
    const unsigned char eoc[] = {0, 0, 0, 0};
    if ((rc = writeCms(out, eoc, sizeof eoc)) != 0)
      return rc;
  }
  const unsigned char eoc[] = {0, 0};
  if ((rc = writeCms(out, eoc, 2)) != 0)
    return rc;
  MemFile tail;
  // Certificates and revocation lists are optional, the signer infos are not, and the order is
  // fixed by the structure. The tail is gathered in memory first, so a failed encoding gives 100
  // before any part of it is written.
  if ((sd.certificatesPresent && writeDer(sd.certificates, &tail) != 0) ||
      (sd.crlsPresent && writeDer(sd.crls, &tail) != 0) || writeDer(sd.signerInfos, &tail) != 0)
    return 100;
  // Three end marks, for the signed data, its explicit tag and the outer sequence. With the marks
  // before them they balance what writePrefix opened: four levels, or six with wrapped content.
  const unsigned char end[] = {0, 0, 0, 0, 0, 0};
  if (tail.write(sizeof end, end) != 0)
    return 100;
  if ((rc = writeCms(out, tail.pBuf, static_cast<std::size_t>(tail.len))) != 0)
    return rc;
  // Must follow the last structure octet: it writes the pending one or two octets with their
  // padding. Only after that does the output position give the true end of the layer.
  if (cmsBase64_ && b64_.encode(nullptr, 0, *out, true) != 0)
    return 62;
  layerEnd = out->get_pos();
  return 0;
}
