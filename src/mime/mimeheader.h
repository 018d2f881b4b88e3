#pragma once
// MIMEHeader: the parsed header block of one MIME entity (the lines before
// the empty line), fed as a byte stream that may arrive in any number of
// chunks. Only MIME-Version, Content-Type, Content-Transfer-Encoding and
// Content-Disposition are interpreted; other fields are accepted and ignored.
// Keywords compare without regard to case. A line may end in CR LF or in a
// bare LF (messages saved on Unix systems); both read alike.
//
// The classes of the MIME header model live in namespace mime; the message
// reader of the API library reads its header blocks through this class.
#include <cstdint>
#include <list>
#include <memory>

#include "GenericFile.h"
#include "LvHash.h"
#include "src/mime/mimeerr.h"

namespace mime {

class MIMEHeader {
public:
  // Values of mediaType, subtype, smimeType, transferEncoding and disposition:
  // the readers test them as numbers.
  enum MediaType {
    MEDIA_NONE = 0,
    MEDIA_TEXT = 1,
    MEDIA_IMAGE = 2,
    MEDIA_AUDIO = 3,
    MEDIA_VIDEO = 4,
    MEDIA_APPLICATION = 5,
    MEDIA_MESSAGE = 6,
    MEDIA_MULTIPART = 7,
  };
  enum Subtype {
    SUB_NONE = 0,  // none, or one not listed
    SUB_PLAIN = 1,
    SUB_HTML = 2,
    SUB_OCTET_STREAM = 3,
    SUB_PKCS7_MIME = 4,       // also x-pkcs7-mime
    SUB_PKCS7_SIGNATURE = 5,  // also x-pkcs7-signature
    SUB_SIGNED = 6,
    SUB_MIXED = 7,
  };
  enum SmimeType { SMIME_NONE = 0, SMIME_ENVELOPED_DATA = 1, SMIME_SIGNED_DATA = 2 };
  enum TransferEncoding {
    TE_NONE = 0,
    TE_7BIT = 1,
    TE_8BIT = 2,
    TE_BINARY = 3,
    TE_QUOTED_PRINTABLE = 4,
    TE_IETF_TOKEN = 5,
    TE_X_TOKEN = 6,
    TE_BASE64 = 7,
  };
  enum Disposition { DISP_NONE = 0, DISP_ATTACHMENT = 1, DISP_INLINE = 2 };

  // Limits of the header text.
  static constexpr int kMaxToken = 100;        // a token or quoted string
  static constexpr int kMaxValueList = 103;    // a value list joined with commas
  static constexpr int kMaxBoundary = 100;
  static constexpr int kMaxName = 256;         // name and filename fields
  static constexpr int kMaxLine = 50000;       // a logical (unfolded) line
  static constexpr int kMaxBlock = 100000;     // the whole header block

  MIMEHeader();
  virtual ~MIMEHeader();
  MIMEHeader(const MIMEHeader&) = delete;
  MIMEHeader& operator=(const MIMEHeader&) = delete;

  // Consumes bytes of `in` from its current position up to the empty line
  // that ends the header block, and returns the result of analysing the last
  // field (`in` then stands just after the empty line). MIME_NEED_MORE when
  // `in` ends first: the next call continues where this one stopped. 102 a
  // failed read, 104, 105, 106 as their codes say.
  virtual MIMEErrorCode doData(GenericFile& in);

  // Back to the constructed state, keeping the line buffer; before the object
  // is reused for another entity.
  void clean();

  // Interprets the logical line held in the line buffer.
  MIMEErrorCode analyseLine();
  // Interpret the text after the colon of their field: MIME_OK or
  // MIME_ERR_SYNTAX (also when the field was already interpreted for this
  // entity). analyseContentType sets *valueOffset (when given) to the offset,
  // from `value`, of the first character of the value of `wantedParameter`
  // (its opening quote when quoted), -1 when the parameter does not occur.
  MIMEErrorCode analyseMIMEVersion(const char* value);
  MIMEErrorCode analyseContentType(const char* value, const char* wantedParameter, long* valueOffset);
  MIMEErrorCode analyseContentTransferEncoding(const char* value);
  MIMEErrorCode analyseContentDisposition(const char* value);

  // Reads one token or quoted string (without its quotes) into `out`, which
  // holds at least kMaxToken + 1 bytes, after white space and comments, and
  // moves the cursor past it. False when none can be read: an empty or
  // overlong token, an overlong or unclosed quoted string, an unclosed
  // comment.
  static bool getTextID(char*& cursor, char* out);
  // Skips white space and comments; false, with the cursor null, on a comment
  // that is not closed.
  static bool acceptSpace(char*& cursor);
  // Whether `c` may stand in a token (not white space, not a special, not
  // the end of the text).
  static bool isTokenChar(char c);

  // One byte of header text through the line-end and folding rules, shared
  // by doData and the parameter lookup. Pending: a line end is being read;
  // Stored: the byte joined the line; Folded: a white-space byte continued
  // the previous line and was dropped; LineDone: the byte starts a new field,
  // so the buffered line is complete (analyse it, then startLine(byte));
  // BlockDone: the empty line ended the block. Errors 105 and 106.
  enum class ByteStep { Pending, Stored, Folded, LineDone, BlockDone };
  MIMEErrorCode takeByte(char c, ByteStep& step);
  // Empties the line buffer and stores `c` as the first byte of a new line.
  void startLine(char c);
  // NUL-terminates the buffered line.
  void terminateLine() { lineBuffer[lineLength] = '\0'; }

  std::int32_t versionMajor;
  std::int32_t versionMinor;
  std::int32_t mediaType;
  std::int32_t subtype;
  std::int32_t smimeType;
  std::int32_t signatureProtocol;
  // The micalg algorithms, in the fixed recognition order (not text order).
  std::list<LvHashAlgo> micalgs;
  char boundary[kMaxBoundary + 1];
  std::int32_t boundaryLength;
  char name[kMaxName + 1];
  std::int32_t nameLength;
  std::int32_t transferEncoding;
  std::int32_t disposition;
  char filename[kMaxName + 1];
  std::int32_t filenameLength;
  std::int32_t bytesRead;
  // The logical line being assembled; NUL-terminated when analysed.
  std::unique_ptr<char[]> lineBuffer;
  std::int32_t lineLength;
  bool crSeen;
  bool lineEnded;
  char currentByte;
  bool transferEncodingSeen;
  bool contentTypeSeen;
  bool versionSeen;
  bool dispositionSeen;

private:
  void resetFields();
};

}  // namespace mime
