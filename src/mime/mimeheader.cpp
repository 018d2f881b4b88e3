// The MIME header reader: line assembly with unfolding, and the analysis of
// the four interpreted fields.
#include "src/mime/mimeheader.h"

#include <cstring>

namespace mime {

namespace {

// Reads a header block byte by byte: doData passes each byte to takeByte, which builds one logical
// line in lineBuffer, and analyseLine gets the line once the byte after it, or an empty line,
// shows that it is complete. The field name then picks the analyser that fills the members. The
// analysers walk the line with a cursor moved by acceptSpace and getTextID, and a seen flag per
// field refuses repeats. Line state lives in the object, so after MIME_NEED_MORE the same object
// goes on with the next chunk.
bool isSpace(char c) { return c == ' ' || c == '\t'; }

char lowerAscii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// Case-insensitive equality of two NUL-terminated ASCII keywords.
bool keywordIs(const char* a, const char* b)
{
  for (; *a != '\0' && *b != '\0'; ++a, ++b)
    if (lowerAscii(*a) != lowerAscii(*b))
      return false;
  // Both words must end together: "text" against "texts" leaves the loop at the first NUL and
  // compares it with "s".
  return *a == *b;
}

// Copies a value of at most `cap` characters into a fixed field; false when
// it does not fit.
bool copyField(const char* value, char* field, std::int32_t& length, std::size_t cap)
{
  const std::size_t n = std::strlen(value);
  // The array behind the field needs cap + 1 bytes for the NUL. A value that does not fit leaves
  // field and length as they were.
  if (n > cap)
    return false;
  std::memcpy(field, value, n);
  field[n] = '\0';
  length = static_cast<std::int32_t>(n);
  return true;
}

// Names of the micalg parameter in recognition order: the list follows this
// order, not the order of the text.
struct MicalgName {
  // The second spelling may be null. Both are searched for in a lowered list, so a new row must be
  // written in lower case.
  const char* a;
  const char* b;
  LvHashAlgo algo;
};
constexpr MicalgName kMicalgNames[] = {
    {"sha1", "sha-1", LV_HASH_DHF_ALGO_SHA1},
    {"md5", nullptr, LV_HASH_DHF_ALGO_MD5},
    {"sha256", "sha-256", LV_HASH_DHF_ALGO_SHA256},
    {"sha384", "sha-384", LV_HASH_DHF_ALGO_SHA384},
    {"sha512", "sha-512", LV_HASH_DHF_ALGO_SHA512},
    {"sha224", "sha-224", LV_HASH_DHF_ALGO_SHA224},
    {"sha3_256", nullptr, LV_HASH_DHF_ALGO_SHA3_256},
    {"sha3_384", nullptr, LV_HASH_DHF_ALGO_SHA3_384},
    {"sha3_512", nullptr, LV_HASH_DHF_ALGO_SHA3_512},
    {"sha3_224", nullptr, LV_HASH_DHF_ALGO_SHA3_224},
    {"ripemd128", nullptr, LV_HASH_DHF_ALGO_RIPEMD128},
    {"ripemd160", nullptr, LV_HASH_DHF_ALGO_RIPEMD160},
};

struct Keyword {
  const char* word;
  std::int32_t value;
};

constexpr Keyword kMediaTypes[] = {
    {"text", MIMEHeader::MEDIA_TEXT},           {"image", MIMEHeader::MEDIA_IMAGE},
    {"audio", MIMEHeader::MEDIA_AUDIO},         {"video", MIMEHeader::MEDIA_VIDEO},
    {"application", MIMEHeader::MEDIA_APPLICATION}, {"message", MIMEHeader::MEDIA_MESSAGE},
    {"multipart", MIMEHeader::MEDIA_MULTIPART},
};

constexpr Keyword kTextSubtypes[] = {{"plain", MIMEHeader::SUB_PLAIN}, {"html", MIMEHeader::SUB_HTML}};
// The "x-" spellings share a value with the plain ones, so later code cannot tell which was
// written.
constexpr Keyword kApplicationSubtypes[] = {
    {"octet-stream", MIMEHeader::SUB_OCTET_STREAM},
    {"pkcs7-mime", MIMEHeader::SUB_PKCS7_MIME},
    {"x-pkcs7-mime", MIMEHeader::SUB_PKCS7_MIME},
    {"pkcs7-signature", MIMEHeader::SUB_PKCS7_SIGNATURE},
    {"x-pkcs7-signature", MIMEHeader::SUB_PKCS7_SIGNATURE},
};
constexpr Keyword kMultipartSubtypes[] = {{"signed", MIMEHeader::SUB_SIGNED}, {"mixed", MIMEHeader::SUB_MIXED}};

constexpr Keyword kTransferEncodings[] = {
    {"7bit", MIMEHeader::TE_7BIT},
    {"8bit", MIMEHeader::TE_8BIT},
    {"binary", MIMEHeader::TE_BINARY},
    {"quoted-printable", MIMEHeader::TE_QUOTED_PRINTABLE},
    {"ietf-token", MIMEHeader::TE_IETF_TOKEN},
    {"x-token", MIMEHeader::TE_X_TOKEN},
    {"base64", MIMEHeader::TE_BASE64},
};

template <std::size_t N>
std::int32_t lookupKeyword(const Keyword (&table)[N], const char* word, std::int32_t none)
{
  for (const Keyword& k : table)
    if (keywordIs(word, k.word))
      return k.value;
  return none;
}

// Skips to the next ";" or the end of the text, stepping over comments as a
// whole. False on a comment that is not closed.
bool skipToSemicolon(char*& p)
{
  // Also drops what is left behind a value: in "charset=a b; x=1" the value is "a", and this steps
  // over the "b".
  for (;;) {
    if (!MIMEHeader::acceptSpace(p))
      return false;
    if (*p == '\0' || *p == ';')
      return true;
    ++p;
  }
}

// Reads the token or quoted string of a parameter's name, stopping at the
// end of the text. 1 read, 0 the text ends first, -1 failure.
int readParameterName(char*& p, char* name)
{
  // The look ahead uses a copy, so p stays where it was unless getTextID reads a name.
  char* q = p;
  if (!MIMEHeader::acceptSpace(q))
    return -1;
  if (*q == '\0')
    return 0;
  return MIMEHeader::getTextID(p, name) ? 1 : -1;
}

}  // namespace

// The extra byte holds the NUL that the analysers rely on to find the end of a full line.
MIMEHeader::MIMEHeader() : lineBuffer(new char[kMaxLine + 1])
{
  resetFields();
}

MIMEHeader::~MIMEHeader() = default;

void MIMEHeader::clean() { resetFields(); }

// Serves both the constructor and clean(), so a member added to the class must be reset here too,
// or a cleaned header would read differently from a fresh one. For the character arrays an empty
// string and a zero length are enough.
void MIMEHeader::resetFields()
{
  versionMajor = -1;
  versionMinor = -1;
  mediaType = MEDIA_NONE;
  subtype = SUB_NONE;
  smimeType = SMIME_NONE;
  signatureProtocol = 0;
  micalgs.clear();
  boundary[0] = '\0';
  boundaryLength = 0;
  name[0] = '\0';
  nameLength = 0;
  transferEncoding = TE_NONE;
  disposition = DISP_NONE;
  filename[0] = '\0';
  filenameLength = 0;
  bytesRead = 0;
  lineBuffer[0] = '\0';
  lineLength = 0;
  crSeen = false;
  lineEnded = false;
  currentByte = '\0';
  transferEncodingSeen = false;
  contentTypeSeen = false;
  versionSeen = false;
  dispositionSeen = false;
}

// ---------------------------------------------------------------------------
// Line assembly

MIMEErrorCode MIMEHeader::takeByte(char c, ByteStep& step)
{
  // A CR or the first LF leaves the step at Pending, and doData just reads on.
  step = ByteStep::Pending;
  if (c == '\n') {
    // A bare LF ends a line as CR LF does: messages saved on Unix systems
    // carry no CR.
    crSeen = false;
    // Two line ends with nothing between them are the empty line that closes the block.
    if (lineEnded) {
      step = ByteStep::BlockDone;
      return MIME_OK;
    }
    lineEnded = true;
    return MIME_OK;
  }
  if (c == '\r') {
    if (crSeen) {
      crSeen = false;
      lineEnded = false;
      return MIME_ERR_SYNTAX;
    }
    // The CR is merely noted, since its LF may arrive with the next chunk.
    crSeen = true;
    return MIME_OK;
  }
  if (crSeen) {
    // A CR that does not end a line.
    crSeen = false;
    return MIME_ERR_SYNTAX;
  }
  // The first byte after a line end decides whether the line goes on or is over, so a line is
  // analysed one byte late.
  if (lineEnded) {
    if (isSpace(c)) {
      // Folding: the continuation joins the previous text without the line
      // end and without this one white-space byte.
      lineEnded = false;
      step = ByteStep::Folded;
      return MIME_OK;
    }
    // The byte is not stored yet: lineBuffer still holds the finished line, and startLine puts the
    // byte in after the analysis.
    step = ByteStep::LineDone;
    return MIME_OK;
  }
  if (lineLength >= kMaxLine)
    return MIME_ERR_LINE_TOO_LONG;
  lineBuffer[lineLength++] = c;
  step = ByteStep::Stored;
  return MIME_OK;
}

void MIMEHeader::startLine(char c)
{
  lineEnded = false;
  lineBuffer[0] = c;
  lineLength = 1;
}

MIMEErrorCode MIMEHeader::doData(GenericFile& in)
{
  for (;;) {
    // The count takes in line ends and folding bytes and is tested before the read, so it cannot
    // pass kMaxBlock. A block whose closing LF is byte number kMaxBlock still succeeds.
    if (bytesRead > kMaxBlock - 1)
      return MIME_ERR_HEADER_TOO_LONG;
    char c = 0;
    std::uint64_t got = 0;
    // Single-byte reads leave the input right behind the empty line, with nothing of the body
    // consumed.
    if (in.read(1, &c, &got) != 0)
      return MIME_ERR_READ;
    if (got == 0)
      return MIME_NEED_MORE;
    ++bytesRead;
    currentByte = c;
    ByteStep step;
    const MIMEErrorCode rc = takeByte(c, step);
    if (rc != MIME_OK)
      return rc;
    if (step == ByteStep::BlockDone) {
      terminateLine();
      const MIMEErrorCode res = analyseLine();
      // The line state is emptied whatever the analysis returned, while the fields and bytesRead
      // stay for the caller.
      lineLength = 0;
      lineBuffer[0] = '\0';
      lineEnded = false;
      return res;
    }
    if (step == ByteStep::LineDone) {
      terminateLine();
      const MIMEErrorCode res = analyseLine();
      if (res != MIME_OK)
        return res;
      startLine(c);
    }
  }
}

// ---------------------------------------------------------------------------
// Lexical helpers

bool MIMEHeader::isTokenChar(char c)
{
  switch (c) {
  // The NUL counts as a separator, which stops the scan in getTextID at the end of the text.
  case '\0':
  case ' ':
  case '\t':
  case '(':
  case ')':
  case '<':
  case '>':
  case '@':
  case ',':
  case ';':
  case ':':
  case '/':
  case '[':
  case ']':
  case '?':
  case '=':
  case '\\':
  case '"':
    return false;
  default:
    return true;
  }
}

bool MIMEHeader::acceptSpace(char*& cursor)
{
  char* p = cursor;
  for (;;) {
    if (isSpace(*p)) {
      ++p;
    } else if (*p == '(') {
      // A comment runs to the first ")"; an inner "(" is not counted.
      char* close = std::strchr(p + 1, ')');
      if (close == nullptr) {
        // The cursor is null after a failure, so callers test the result before they look at *p,
        // and the order of their conditions matters.
        cursor = nullptr;
        return false;
      }
      p = close + 1;
    } else {
      cursor = p;
      return true;
    }
  }
}

// Works on a copy of the cursor, which moves on success alone. The output needs kMaxToken + 1
// bytes. A quoted string may be empty and may hold separators; a bare token may do neither.
bool MIMEHeader::getTextID(char*& cursor, char* out)
{
  char* p = cursor;
  if (!acceptSpace(p))
    return false;
  std::size_t n = 0;
  if (*p == '"') {
    // No escapes; a string without its closing quote is refused rather than
    // taken to the end of the line.
    const char* close = std::strchr(p + 1, '"');
    if (close == nullptr)
      return false;
    n = static_cast<std::size_t>(close - (p + 1));
    if (n > static_cast<std::size_t>(kMaxToken))
      return false;
    std::memcpy(out, p + 1, n);
    out[n] = '\0';
    // Steps over both quotes: for "abc" in quotes n is 3 and the cursor ends 5 past the opening
    // one.
    cursor = p + 1 + n + 1;
    return true;
  }
  while (isTokenChar(p[n])) {
    if (++n > static_cast<std::size_t>(kMaxToken))
      return false;
  }
  if (n == 0)
    return false;
  std::memcpy(out, p, n);
  out[n] = '\0';
  cursor = p + n;
  return true;
}

// ---------------------------------------------------------------------------
// Field analysis

MIMEErrorCode MIMEHeader::analyseLine()
{
  char* p = lineBuffer.get();
  if (!acceptSpace(p))
    return MIME_ERR_SYNTAX;
  // The field name is a token; a quoted string cannot name a field.
  if (*p == '"')
    return MIME_ERR_SYNTAX;
  char field[kMaxToken + 1];
  // An empty line holds no token and fails here as well.
  if (!getTextID(p, field))
    return MIME_ERR_SYNTAX;
  if (!acceptSpace(p))
    return MIME_ERR_SYNTAX;
  // A line whose first token has no colon behind it is passed over, not refused.
  if (*p != ':')
    return MIME_OK;
  ++p;
  if (keywordIs(field, "mime-version"))
    return analyseMIMEVersion(p);
  if (keywordIs(field, "content-type"))
    return analyseContentType(p, nullptr, nullptr);
  if (keywordIs(field, "content-transfer-encoding"))
    return analyseContentTransferEncoding(p);
  if (keywordIs(field, "content-disposition"))
    return analyseContentDisposition(p);
  return MIME_OK;
}

MIMEErrorCode MIMEHeader::analyseMIMEVersion(const char* value)
{
  if (versionSeen)
    return MIME_ERR_SYNTAX;
  versionSeen = true;
  // The cast serves the char* cursors of the helpers, which do not write to the text.
  char* p = const_cast<char*>(value);
  if (!acceptSpace(p) || *p < '0' || *p > '9')
    return MIME_ERR_SYNTAX;
  const int major = *p++ - '0';
  if (!acceptSpace(p) || *p != '.')
    return MIME_ERR_SYNTAX;
  ++p;
  if (!acceptSpace(p) || *p < '0' || *p > '9')
    return MIME_ERR_SYNTAX;
  // Both members are set together after the second digit is found, so a malformed value leaves
  // them at -1. "1.0" gives 1 and 0.
  versionMajor = major;
  versionMinor = *p - '0';
  return MIME_OK;
}

// With a wanted parameter, valueOffset receives where its value starts, counted from the start of
// value, or -1 if it is not met. A quoted value is located by its opening quote: in " text/plain;
// charset="x"" the offset is 21. If the parameter is repeated, the last one counts.
MIMEErrorCode MIMEHeader::analyseContentType(const char* value, const char* wantedParameter, long* valueOffset)
{
  if (valueOffset != nullptr)
    *valueOffset = -1;
  if (contentTypeSeen)
    return MIME_ERR_SYNTAX;
  contentTypeSeen = true;

  char* const start = const_cast<char*>(value);
  char* p = start;
  char type[kMaxToken + 1];
  char sub[kMaxToken + 1];
  if (!getTextID(p, type) || !acceptSpace(p) || *p != '/')
    return MIME_ERR_SYNTAX;
  ++p;
  if (!getTextID(p, sub))
    return MIME_ERR_SYNTAX;

  mediaType = lookupKeyword(kMediaTypes, type, MEDIA_NONE);
  // An unknown media type is an error. An unknown subtype is one for application alone; text and
  // multipart keep SUB_NONE, and the remaining types do not look at it.
  switch (mediaType) {
  case MEDIA_NONE:
    return MIME_ERR_SYNTAX;
  case MEDIA_TEXT:
    subtype = lookupKeyword(kTextSubtypes, sub, SUB_NONE);
    break;
  case MEDIA_APPLICATION:
    subtype = lookupKeyword(kApplicationSubtypes, sub, SUB_NONE);
    if (subtype == SUB_NONE)
      return MIME_ERR_SYNTAX;
    break;
  case MEDIA_MULTIPART:
    subtype = lookupKeyword(kMultipartSubtypes, sub, SUB_NONE);
    break;
  default:
    subtype = SUB_NONE;
    break;
  }

  char pname[kMaxToken + 1];
  char item[kMaxToken + 1];
  char list[kMaxValueList + 1];
  for (;;) {
    if (!acceptSpace(p))
      return MIME_ERR_SYNTAX;
    if (*p == '\0')
      return MIME_OK;
    if (*p != ';')
      return MIME_ERR_SYNTAX;
    ++p;
    const int got = readParameterName(p, pname);
    if (got == 0)
      return MIME_OK;  // a trailing ";"
    if (got < 0)
      return MIME_ERR_SYNTAX;
    if (!acceptSpace(p) || *p != '=')
      return MIME_ERR_SYNTAX;
    ++p;
    if (!acceptSpace(p))
      return MIME_ERR_SYNTAX;
    const long offset = static_cast<long>(p - start);
    if (!getTextID(p, item))
      return MIME_ERR_SYNTAX;
    // The first item is copied without a length test, so kMaxValueList must not be smaller than
    // kMaxToken.
    std::size_t listLength = std::strlen(item);
    std::memcpy(list, item, listLength + 1);
    // A value list: sha1, md5 becomes sha1,md5.
    for (;;) {
      // The search for a comma uses a copy, so p stays right behind the last item when none
      // follows.
      char* q = p;
      if (!acceptSpace(q))
        return MIME_ERR_SYNTAX;
      if (*q != ',')
        break;
      ++q;
      if (!getTextID(q, item))
        return MIME_ERR_SYNTAX;
      const std::size_t n = std::strlen(item);
      // The 1 is for the comma: "sha1" and "md5" need 4 + 1 + 3 = 8 characters.
      if (listLength + 1 + n > static_cast<std::size_t>(kMaxValueList))
        return MIME_ERR_SYNTAX;
      list[listLength++] = ',';
      std::memcpy(list + listLength, item, n + 1);
      listLength += n;
      p = q;
    }
    if (wantedParameter != nullptr && valueOffset != nullptr && keywordIs(pname, wantedParameter))
      *valueOffset = offset;

    if (keywordIs(pname, "smime-type")) {
      // Values other than these two make the whole header fail.
      if (keywordIs(list, "enveloped-data"))
        smimeType = SMIME_ENVELOPED_DATA;
      else if (keywordIs(list, "signed-data"))
        smimeType = SMIME_SIGNED_DATA;
      else
        return MIME_ERR_SYNTAX;
    } else if (keywordIs(pname, "protocol")) {
      // A bare token ends at "/", so the value has to be quoted to match. Another protocol is no
      // error and leaves signatureProtocol as it was.
      if (keywordIs(list, "application/x-pkcs7-signature") || keywordIs(list, "application/pkcs7-signature"))
        signatureProtocol = 1;
    } else if (keywordIs(pname, "micalg")) {
      // A repeated micalg replaces the earlier list.
      micalgs.clear();
      // strstr heeds case, so the list is lowered first.
      for (std::size_t i = 0; i < listLength; ++i)
        list[i] = lowerAscii(list[i]);
      // Names are found anywhere in the list, and "sha512,sha1" gives SHA1 before SHA512. Unknown
      // names are ignored, so the result may be empty.
      for (const MicalgName& m : kMicalgNames)
        if (std::strstr(list, m.a) != nullptr || (m.b != nullptr && std::strstr(list, m.b) != nullptr))
          micalgs.push_back(m.algo);
    } else if (keywordIs(pname, "boundary")) {
      // An empty boundary would make every "--" line a delimiter.
      if (listLength == 0 || !copyField(list, boundary, boundaryLength, kMaxBoundary))
        return MIME_ERR_SYNTAX;
    } else if (keywordIs(pname, "name")) {
      if (!copyField(list, name, nameLength, kMaxName))
        return MIME_ERR_SYNTAX;
    }
    if (!skipToSemicolon(p))
      return MIME_ERR_SYNTAX;
  }
}

MIMEErrorCode MIMEHeader::analyseContentTransferEncoding(const char* value)
{
  if (transferEncodingSeen)
    return MIME_ERR_SYNTAX;
  transferEncodingSeen = true;
  char* p = const_cast<char*>(value);
  char word[kMaxToken + 1];
  if (!getTextID(p, word))
    return MIME_ERR_SYNTAX;
  // Unlike an unknown disposition, an unknown encoding fails. The text after the word is not read.
  const std::int32_t te = lookupKeyword(kTransferEncodings, word, TE_NONE);
  if (te == TE_NONE)
    return MIME_ERR_SYNTAX;
  transferEncoding = te;
  return MIME_OK;
}

MIMEErrorCode MIMEHeader::analyseContentDisposition(const char* value)
{
  if (dispositionSeen)
    return MIME_ERR_SYNTAX;
  dispositionSeen = true;
  char* p = const_cast<char*>(value);
  char word[kMaxToken + 1];
  if (!getTextID(p, word))
    return MIME_ERR_SYNTAX;
  if (keywordIs(word, "attachment")) {
    disposition = DISP_ATTACHMENT;
  } else if (keywordIs(word, "inline")) {
    disposition = DISP_INLINE;
  } else {
    // Another type: its parameters stay unread.
    disposition = DISP_NONE;
    return MIME_OK;
  }
  char pname[kMaxToken + 1];
  for (;;) {
    if (!acceptSpace(p))
      return MIME_ERR_SYNTAX;
    if (*p == '\0')
      return MIME_OK;
    if (*p != ';')
      return MIME_ERR_SYNTAX;
    ++p;
    // A name must follow the ";" here, so a trailing one is an error, unlike in Content-Type.
    if (!getTextID(p, pname) || !acceptSpace(p) || *p != '=')
      return MIME_ERR_SYNTAX;
    ++p;
    // Reuses word, as the disposition type has been dealt with by now.
    if (!getTextID(p, word))
      return MIME_ERR_SYNTAX;
    // Other parameters must be well formed but are dropped; a file name above kMaxName is refused,
    // not cut.
    if (keywordIs(pname, "filename") && !copyField(word, filename, filenameLength, kMaxName))
      return MIME_ERR_SYNTAX;
    if (!skipToSemicolon(p))
      return MIME_ERR_SYNTAX;
  }
}

}  // namespace mime
