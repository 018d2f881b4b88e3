#pragma once
// The streaming pieces of the message engine: one CMS layer that encodes a
// message chunk by chunk (ProtectMessagePipe), the writer of the S/MIME
// headers (SMIMEHeaderWriter) and a Base64 encoder that writes MIME lines.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "GenericFile.h"
#include "LvHash.h"
#include "continfo/continfo.h"
#include "envdata.h"
#include "signeddata.h"
#include "src/src/msgctx.h"

class SMIMEctx;

// Base64 in lines of 64 characters ending in CRLF, fed in pieces of any size.
class Base64LineEncoder {
public:
  void reset();
  // 0, or 62 when `out` cannot be written. `final` writes the padding and the
  // last line end.
  int encode(const unsigned char* data, std::size_t n, GenericFile& out, bool final);

private:
  int put(char c, GenericFile& out);
  unsigned char carry_[3] = {};
  int carried_ = 0;
  int column_ = 0;
  std::string line_;
};

// Writes the S/MIME headers of one message. Results: 0, 62 when the output
// cannot be written, 120 when a caller buffer is too short.
class SMIMEHeaderWriter {
public:
  SMIMEHeaderWriter();
  // Forgets the message: a new boundary, no inner header written.
  void reset();
  int writeEnvelopedHeader(GenericFile& out, bool base64);
  int writeSignedHeader(GenericFile& out, bool base64);
  int writeMultipartHeader(GenericFile& out, const std::vector<LvHashAlgo>& micalg);
  int writeSignaturePartHeader(GenericFile& out, bool base64);
  int writeClosingBoundary(GenericFile& out);
  // The inner headers into `buf` (capacity in, length out).
  int writeTextNoteHeader(unsigned char* buf, std::uint32_t& length);
  int writeAttachmentHeader(unsigned char* buf, std::uint32_t& length, bool base64, const char* fileName);
  bool innerHeaderWritten() const { return inner_; }
  const std::string& boundary() const { return boundary_; }
  // The micalg name of a hash ("sha-256"); empty when it has none.
  static const char* micalgName(LvHashAlgo hash);
  // A file name as it may stand in a quoted header parameter: no line
  // breaks, quotes, backslashes or other control characters.
  static std::string safeParameter(const char* text);

private:
  static int put(GenericFile& out, const std::string& s);
  int putInner(unsigned char* buf, std::uint32_t& length, const std::string& s);
  std::string boundary_;
  bool inner_ = false;
};

// One CMS layer of a message being produced. Only the signed layer is built
// here: the encapsulated content goes into the output as a constructed OCTET
// STRING of indefinite length (attached), straight to the output (the first
// part of a multipart/signed message) or nowhere (detached); the signer
// information and certificates follow at the finish.
class ProtectMessagePipe {
public:
  MsgCtx msgCtx;
  bool streamMode = false;
  // Start and end positions of the layer in its output (-1: none written).
  std::int64_t layerStart = -1;
  std::int64_t layerEnd = -1;

  // Starts the digests of the layer and, with a target and an output, the
  // writing. 0 or an interface code.
  int startGenerateMsg(SMIMEctx* ctx, std::uint32_t flags, ContentInfo<SignedData>* target, GenericFile* out);
  // The enveloped layer: the session key is made and encrypted for the
  // context's recipients, the content is encrypted chunk by chunk.
  int startGenerateEnveloped(SMIMEctx* ctx, ContentInfo<EnvelopedData>* target, GenericFile* out);
  int stepGenerateMsg(GenericFile& in, GenericFile* out);
  // Closes the layer; the signature is made here.
  int finishGenerateMsg(GenericFile* out);

private:
  enum class Place { None, Wrapped, Raw, Cipher };
  int writeCms(GenericFile* out, const void* data, std::size_t n);
  int writePrefix(GenericFile* out);
  int kmResult(int rc) const;

  SMIMEctx* ctx_ = nullptr;
  std::uint32_t flags_ = 0;
  ContentInfo<SignedData>* target_ = nullptr;
  ContentInfo<EnvelopedData>* envTarget_ = nullptr;
  Place place_ = Place::None;
  bool writing_ = false;
  bool cmsBase64_ = false;
  bool prefixWritten_ = false;
  Base64LineEncoder b64_;
};

// DER identifier and length octets of a primitive OCTET STRING of `n` bytes.
std::size_t smimeOctetHeader(std::size_t n, unsigned char out[6]);
