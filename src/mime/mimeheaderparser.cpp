// Lookup, reading and replacement of one Content-Type parameter in a stored
// header text.
#include "src/mime/mimeheaderparser.h"

#include <cstring>
#include <utility>
#include <vector>

#include "libut/ZirizException.h"

namespace mime {

namespace {

bool isSpace(char c) { return c == ' ' || c == '\t'; }

char lowerAscii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool keywordIs(const char* a, const char* b)
{
  for (; *a != '\0' && *b != '\0'; ++a, ++b)
    if (lowerAscii(*a) != lowerAscii(*b))
      return false;
  return *a == *b;
}

// Where the pieces of one logical line stand in the stored text: a piece
// starts at `logical` in the line and at `stored` in the text, and runs to
// the next piece (folding drops a line end and one white-space byte).
struct Piece {
  long logical;
  long stored;
};

long storedPosition(const std::vector<Piece>& pieces, long logical)
{
  // The last piece starting at or before the position; pieces of no
  // characters (white-space-only continuations) share its start and come
  // first.
  const Piece* found = &pieces.front();
  for (const Piece& p : pieces) {
    if (p.logical > logical)
      break;
    found = &p;
  }
  return found->stored + (logical - found->logical);
}

// The value at `offset` of a stored text, read as the lookup read it: the
// logical line from there (folds removed), then one token or quoted string.
struct StoredValue {
  std::string text;  // without quotes
  bool quoted = false;
  long start = 0;    // first character (the opening quote when quoted)
  long last = 0;     // last character (the closing quote when quoted)
};

bool readStoredValue(const unsigned char* buf, long length, long offset, StoredValue& v)
{
  if (offset < 0 || offset >= length)
    return false;
  std::string logical;
  std::vector<long> where;
  long i = offset;
  while (i < length && logical.size() <= static_cast<std::size_t>(MIMEHeader::kMaxLine)) {
    const char c = static_cast<char>(buf[i]);
    if (c == '\r' || c == '\n') {
      const long eol = c == '\r' && i + 1 < length && buf[i + 1] == '\n' ? 2 : 1;
      if (i + eol < length && isSpace(static_cast<char>(buf[i + eol]))) {
        i += eol + 1;
        continue;
      }
      break;
    }
    logical.push_back(c);
    where.push_back(i);
    ++i;
  }
  char* const base = &logical[0];
  char* p = base;
  if (!MIMEHeader::acceptSpace(p))
    return false;
  char* const first = p;
  char out[MIMEHeader::kMaxToken + 1];
  if (!MIMEHeader::getTextID(p, out) || p == first)
    return false;
  v.text = out;
  v.quoted = *first == '"';
  v.start = where[static_cast<std::size_t>(first - base)];
  v.last = where[static_cast<std::size_t>(p - base) - 1];
  return true;
}

// Whether a value can be written as a bare token.
bool isToken(const char* value)
{
  if (*value == '\0' || std::strlen(value) > static_cast<std::size_t>(MIMEHeader::kMaxToken))
    return false;
  for (const char* p = value; *p != '\0'; ++p)
    if (!MIMEHeader::isTokenChar(*p))
      return false;
  return true;
}

}  // namespace

MIMEHeaderParser::MIMEHeaderParser() = default;

MIMEHeaderParser::~MIMEHeaderParser() = default;

bool MIMEHeaderParser::parse(GenericFile& in)
{
  if (in.set_pos(0) != 0)
    return false;
  copy_.free_mem();
  return in.copyTo(copy_) == 0;
}

bool MIMEHeaderParser::writeParsed(GenericFile& out)
{
  if (copy_.set_pos(0) != 0)
    return false;
  return copy_.copyTo(out) == 0;
}

MIMEErrorCode MIMEHeaderParser::findContentTypeParameterInLine(MIMEHeader& header, const char* lineBuf,
                                                              const char* parameterName, long& offset)
{
  ZIRIZ_ASSERT(lineBuf != NULL && parameterName != NULL);
  offset = -1;
  char* const line = const_cast<char*>(lineBuf);
  char* p = line;
  if (!MIMEHeader::acceptSpace(p) || *p == '"')
    return MIME_ERR_SYNTAX;
  char field[MIMEHeader::kMaxToken + 1];
  if (!MIMEHeader::getTextID(p, field) || !MIMEHeader::acceptSpace(p) || *p != ':')
    return MIME_ERR_SYNTAX;
  ++p;
  if (keywordIs(field, "content-type")) {
    long valueOffset = -1;
    const MIMEErrorCode rc = header.analyseContentType(p, parameterName, &valueOffset);
    if (rc == MIME_OK && valueOffset >= 0)
      offset = static_cast<long>(p - line) + valueOffset;
    return rc;
  }
  if (keywordIs(field, "mime-version"))
    return header.analyseMIMEVersion(p);
  if (keywordIs(field, "content-transfer-encoding"))
    return header.analyseContentTransferEncoding(p);
  if (keywordIs(field, "content-disposition"))
    return header.analyseContentDisposition(p);
  return MIME_OK;
}

MIMEErrorCode MIMEHeaderParser::findContentTypeParameterInFile(MIMEHeader& header, GenericFile& in,
                                                              const char* name, long& offset)
{
  offset = -1;
  if (in.set_pos(0) != 0)
    return MIME_ERR_READ;
  header.clean();
  std::vector<Piece> pieces;
  bool pieceOpen = true;  // the next stored byte starts a piece
  long pos = 0;           // stored offset of the byte being read
  long found = -1;

  // Hands the buffered logical line to the line lookup and records where
  // the value stands in the stored text.
  auto finishLine = [&]() -> MIMEErrorCode {
    header.terminateLine();
    long lineOffset = -1;
    const MIMEErrorCode rc = findContentTypeParameterInLine(header, header.lineBuffer.get(), name, lineOffset);
    if (rc == MIME_OK && lineOffset >= 0 && !pieces.empty())
      found = storedPosition(pieces, lineOffset);
    pieces.clear();
    return rc;
  };

  for (;; ++pos) {
    if (header.bytesRead > MIMEHeader::kMaxBlock - 1)
      return MIME_ERR_HEADER_TOO_LONG;
    char c = 0;
    std::uint64_t got = 0;
    if (in.read(1, &c, &got) != 0)
      return MIME_ERR_READ;
    if (got == 0)
      return MIME_NEED_MORE;
    ++header.bytesRead;
    MIMEHeader::ByteStep step;
    MIMEErrorCode rc = header.takeByte(c, step);
    if (rc != MIME_OK)
      return rc;
    switch (step) {
    case MIMEHeader::ByteStep::Pending:
      break;
    case MIMEHeader::ByteStep::Stored:
      if (pieceOpen) {
        pieces.push_back({header.lineLength - 1, pos});
        pieceOpen = false;
      }
      break;
    case MIMEHeader::ByteStep::Folded:
      pieceOpen = true;
      break;
    case MIMEHeader::ByteStep::LineDone:
      rc = finishLine();
      if (rc != MIME_OK)
        return rc;
      header.startLine(c);
      pieces.push_back({0, pos});
      pieceOpen = false;
      break;
    case MIMEHeader::ByteStep::BlockDone:
      rc = finishLine();
      if (rc != MIME_OK)
        return rc;
      offset = found;
      return MIME_OK;
    }
  }
}

bool MIMEHeaderParser::getContentTypeParameterValue(const char* name, std::string& value)
{
  MIMEHeader header;
  long offset = -1;
  if (findContentTypeParameterInFile(header, copy_, name, offset) != MIME_OK || offset < 0)
    return false;
  StoredValue v;
  if (!readStoredValue(copy_.pBuf, static_cast<long>(copy_.len), offset, v))
    return false;
  value = v.text;
  return true;
}

bool MIMEHeaderParser::setContentTypeParameterValue(const char* name, const char* value)
{
  MIMEHeader header;
  long offset = -1;
  if (value == nullptr || findContentTypeParameterInFile(header, copy_, name, offset) != MIME_OK || offset < 0)
    return false;
  StoredValue old;
  if (!readStoredValue(copy_.pBuf, static_cast<long>(copy_.len), offset, old))
    return false;

  // A quoted old value keeps its quotes (the text kept after it starts at
  // the closing quote); a bare one is replaced, quoted when the new value is
  // not a single token (a list of algorithms, for one).
  const long length = static_cast<long>(copy_.len);
  const long keptFrom = old.quoted ? old.last : old.last + 1;
  const bool quote = old.quoted || !isToken(value);
  MemFile next;
  if (next.write(static_cast<std::uint64_t>(old.start), copy_.pBuf) != 0)
    return false;
  if (quote && next.write(1, "\"") != 0)
    return false;
  if (next.write(std::strlen(value), value) != 0)
    return false;
  if (quote && !old.quoted && next.write(1, "\"") != 0)
    return false;
  if (next.write(static_cast<std::uint64_t>(length - keptFrom), copy_.pBuf + keptFrom) != 0)
    return false;

  // The rewritten header must still read, and give back the new value.
  MIMEHeader check;
  long newOffset = -1;
  if (findContentTypeParameterInFile(check, next, name, newOffset) != MIME_OK || newOffset != old.start)
    return false;
  StoredValue back;
  if (!readStoredValue(next.pBuf, static_cast<long>(next.len), newOffset, back) || back.text != value)
    return false;

  copy_.free_mem();
  if (copy_.write(static_cast<std::uint64_t>(next.len), next.pBuf) != 0)
    return false;
  return true;
}

}  // namespace mime
