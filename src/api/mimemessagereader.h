#pragma once
// The streaming reader of MIME messages: fed the message piece by piece, it
// parses the top-level header, undoes the transfer encoding of a single-part
// body, passes other multipart bodies through and takes a multipart/signed
// message apart into its signed content (hashed through the key manager)
// and its signature. What it finds goes to virtual callbacks. Line ends may
// be CR LF or bare LF.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "GenericFile.h"
#include "LvHash.h"
#include "MemFile.h"

class SMIMEctx;
class DecodeBase64;

// The fields of a MIME header that the reader acts on.
class MIMEHeader {
public:
  enum Kind { NONE = 0, TEXT = 1, IMAGE = 2, AUDIO = 3, VIDEO = 4, APPLICATION = 5, MESSAGE = 6, MULTIPART = 7 };
  enum Encoding { ENC_NONE = 0, ENC_7BIT, ENC_8BIT, ENC_BINARY, ENC_QP, ENC_IETF, ENC_X, ENC_BASE64 };
  enum Disposition { DISP_NONE = 0, DISP_ATTACHMENT, DISP_INLINE };

  // Parses the header text (without the blank line): 0, or 89 for a field
  // value the reader cannot take (a boundary above 100 characters).
  int parse(const std::string& text);
  void clean();

  int kind = NONE;
  std::string subtype;  // lower case
  int encoding = ENC_NONE;
  int disposition = DISP_NONE;
  std::string boundary;
  std::vector<LvHashAlgo> micalg;
  std::string fileName;
  // Whether any field was recognised as a MIME field.
  bool recognised = false;
};

// Streaming quoted-printable decoding (soft line breaks, =XX escapes).
class QuotedPrintableDecoder {
public:
  void clean() { held_.clear(); }
  // 0, or 89 for a malformed escape.
  int decode(const char* data, std::size_t n, bool last, std::string& out);

private:
  std::string held_;
};

class MimeMessageReader {
public:
  MimeMessageReader();
  virtual ~MimeMessageReader();
  MimeMessageReader(const MimeMessageReader&) = delete;
  MimeMessageReader& operator=(const MimeMessageReader&) = delete;

  // Results: 0 (up to 10 success), else an interface error code.
  int startAnalyzeMsg();
  int stepAnalyzeMsg(GenericFile& in);
  int finishAnalyzeMsg();
  virtual void clean();

  // The context whose key manager hashes the signed content and whose
  // switches the reader reads; may be null when nothing is hashed.
  SMIMEctx* owner = nullptr;
  // Set by a start callback: single-part bodies are delivered encoded.
  bool keepEncoded = false;
  // Everything held of one message is bounded: longer headers fail (89).
  static constexpr std::size_t kMaxHeader = 256 * 1024;

protected:
  virtual int OnHeaderReaded(MIMEHeader& header) = 0;
  virtual int OnStartReadingSignedMultipart() = 0;
  virtual int OnStartReadingNote() = 0;
  virtual int OnStepReadingNote(GenericFile& data) = 0;
  virtual int OnFinishReadingNote(GenericFile& data) = 0;
  virtual int OnStartReadingAttachment(MIMEHeader& header) = 0;
  virtual int OnStepReadingAttachment(GenericFile& data) = 0;
  virtual int OnFinishReadingAttachment(GenericFile& data) = 0;
  virtual int OnStartReadingMultipart(MIMEHeader& header) = 0;
  virtual int OnStepReadingMultipart(GenericFile& data) = 0;
  virtual int OnFinishReadingMultipart(GenericFile& data) = 0;
  virtual int OnMultipartSignatureHeaderReaded(MIMEHeader& header) = 0;
  virtual int OnAnalyzeMultipartSignature(GenericFile& data, bool last, bool& analysed) = 0;

  MIMEHeader header;
  MIMEHeader contentHeader;
  MIMEHeader signatureHeader;

private:
  int processBody(const char* p, std::size_t n);
  int deliver(bool attachment, const std::string& bytes);
  int startSinglepart();
  int decodePiece(int encoding, const char* p, std::size_t n, bool last, std::string& out, bool part);
  int stepSigned(const char* p, std::size_t n);
  int finishSigned();
  // Hands signed-content bytes to the hash and the note callbacks.
  int processMultipartNote(const char* p, std::size_t n, bool last);
  int processMultipartSignature(const char* p, std::size_t n, bool last);
  // Finds the next delimiter line in `buf_` from `from`: its start (the
  // line end before it included when `withEol`), -1 when none.
  long findDelimiter(std::size_t from, std::size_t& lineEnd, bool& closing, bool& incomplete) const;

  std::string headerBytes_;
  bool headerDone_ = false;
  std::unique_ptr<DecodeBase64> b64_;
  std::unique_ptr<DecodeBase64> partB64_;
  QuotedPrintableDecoder qp_;
  QuotedPrintableDecoder partQp_;
  int multipartState_ = 0;
  int signedState_ = 0;
  std::string buf_;
  // Whether buf_ starts a line of the message: text handed on may have ended
  // mid-line, and a delimiter counts only at the start of a line.
  bool bufAtLineStart_ = true;
  std::string contentHeaderBytes_;
  bool contentHeaderDone_ = false;
  std::string signatureHeaderBytes_;
  bool signatureHeaderDone_ = false;
  bool signatureAnalysed_ = false;
  bool hashing_ = false;
};
