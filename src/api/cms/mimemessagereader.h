#pragma once
// The streaming reader of MIME messages: fed the message piece by piece, it
// parses the top-level header, undoes the transfer encoding of a single-part
// body, passes other multipart bodies through and takes a multipart/signed
// message apart into its signed content (hashed through the key manager)
// and its signature. What it finds goes to virtual callbacks. Header blocks
// are read by mime::MIMEHeader, quoted-printable bodies decoded by
// mime::DecodeQuotedPrintable. Line ends may be CR LF or bare LF.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "GenericFile.h"
#include "LvHash.h"
#include "MemFile.h"
#include "src/api/cms/canonicaltext.h"
#include "src/mime/mimeheader.h"
#include "src/mime/quotedprintable.h"

class SMIMEctx;
class DecodeBase64;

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
  // Set by a start callback: single-part bodies are delivered encoded, and
  // the signed part of a multipart/signed message whole, header included.
  bool keepEncoded = false;
  // Everything held of one message is bounded: longer headers fail (89);
  // the header model itself stops at its block limit.
  static constexpr std::size_t kMaxHeader = 256 * 1024;
  // The input is read in pieces of this size.
  static constexpr std::size_t kReadPiece = 64 * 1024;

protected:
  virtual int OnHeaderReaded(mime::MIMEHeader& header) = 0;
  virtual int OnStartReadingSignedMultipart() = 0;
  virtual int OnStartReadingNote() = 0;
  virtual int OnStepReadingNote(GenericFile& data) = 0;
  virtual int OnFinishReadingNote(GenericFile& data) = 0;
  virtual int OnStartReadingAttachment(mime::MIMEHeader& header) = 0;
  virtual int OnStepReadingAttachment(GenericFile& data) = 0;
  virtual int OnFinishReadingAttachment(GenericFile& data) = 0;
  virtual int OnStartReadingMultipart(mime::MIMEHeader& header) = 0;
  virtual int OnStepReadingMultipart(GenericFile& data) = 0;
  virtual int OnFinishReadingMultipart(GenericFile& data) = 0;
  virtual int OnMultipartSignatureHeaderReaded(mime::MIMEHeader& header) = 0;
  virtual int OnAnalyzeMultipartSignature(GenericFile& data, bool last, bool& analysed) = 0;

  mime::MIMEHeader header;
  mime::MIMEHeader contentHeader;
  mime::MIMEHeader signatureHeader;
  // The raw octets of the message header and of the signature part's
  // header, as read (set before OnHeaderReaded and
  // OnMultipartSignatureHeaderReaded), for readers that copy them on.
  std::string headerText;
  std::string signatureHeaderText;

private:
  // Where the header block of a part stands: an empty first line (no
  // fields) is recognised here, the model reads the fields.
  struct PartHeaderFeed {
    bool started = false;
    bool cr = false;
  };
  // A quoted-printable body: bare LF line ends reach the decoder as CR LF.
  struct QpStream {
    mime::DecodeQuotedPrintable decoder;
    bool lastCr = false;
    void clean()
    {
      decoder.clean();
      lastCr = false;
    }
  };
  static int feedPartHeader(mime::MIMEHeader& h, PartHeaderFeed& f, const char* p, std::size_t n, std::size_t& used);
  static int decodeQp(QpStream& qp, const char* p, std::size_t n, bool last, std::string& out);
  int processBody(const char* p, std::size_t n);
  // One piece of the input, through the header and then the body.
  int stepPiece(const char* p, std::size_t n);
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
  // Bytes of headerBytes_ given to the header model; whether its first line
  // was seen to be a header field.
  std::size_t headerFed_ = 0;
  bool headerIsFields_ = false;
  bool headerDone_ = false;
  std::string boundary_;
  std::unique_ptr<DecodeBase64> b64_;
  std::unique_ptr<DecodeBase64> partB64_;
  QpStream qp_;
  QpStream partQp_;
  int multipartState_ = 0;
  int signedState_ = 0;
  std::string buf_;
  // Whether buf_ starts a line of the message: text handed on may have ended
  // mid-line, and a delimiter counts only at the start of a line.
  bool bufAtLineStart_ = true;
  PartHeaderFeed contentFeed_;
  bool contentHeaderDone_ = false;
  PartHeaderFeed signatureFeed_;
  bool signatureHeaderDone_ = false;
  bool signatureAnalysed_ = false;
  bool hashing_ = false;
  // The signed part is digested in its canonical form, as its signer made it.
  CanonicalText hashCanon_;
};
