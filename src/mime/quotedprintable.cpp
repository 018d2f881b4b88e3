// Streaming quoted-printable decoding, one line at a time.
#include "src/mime/quotedprintable.h"

namespace mime {

namespace {

// Upper-case hexadecimal digits only; -1 for anything else.
int hexDigit(char c)
{
  if (c >= '0' && c <= '9')
    return c - '0';
  if (c >= 'A' && c <= 'F')
    return c - 'A' + 10;
  return -1;
}

}  // namespace

DecodeQuotedPrintable::DecodeQuotedPrintable() : line_{}, lineLength_(0), crSeen_(false) {}

DecodeQuotedPrintable::~DecodeQuotedPrintable() = default;

void DecodeQuotedPrintable::clean()
{
  lineLength_ = 0;
  crSeen_ = false;
}

int DecodeQuotedPrintable::doData(GenericFile& in, bool final, GenericFile& out)
{
  char chunk[256];
  for (;;) {
    std::uint64_t got = 0;
    if (in.read(sizeof(chunk), chunk, &got) != 0)
      return MIME_ERR_READ;
    if (got == 0)
      break;
    for (std::uint64_t i = 0; i < got; ++i) {
      const char c = chunk[i];
      if (crSeen_) {
        if (c != '\n')
          return MIME_ERR_ENCODING;
        crSeen_ = false;
        const int rc = decode(true, out);
        if (rc != MIME_OK)
          return rc;
        continue;
      }
      if (c == '\r') {
        crSeen_ = true;
        continue;
      }
      const unsigned char u = static_cast<unsigned char>(c);
      if (!(u == '\t' || (u >= 0x20 && u <= 0x7E)))
        return MIME_ERR_ENCODING;
      if (lineLength_ >= kMaxLine)
        return MIME_ERR_ENCODING;
      line_[lineLength_++] = c;
    }
  }
  if (!final)
    return MIME_NEED_MORE;
  if (crSeen_)
    return MIME_ERR_ENCODING;
  return decode(false, out);
}

int DecodeQuotedPrintable::decode(bool lineBreak, GenericFile& out)
{
  int n = lineLength_;
  lineLength_ = 0;
  while (n > 0 && (line_[n - 1] == ' ' || line_[n - 1] == '\t'))
    --n;
  // At most one output byte per input character, plus the line break.
  char decoded[kMaxLine + 2];
  int m = 0;
  bool soft = false;
  for (int i = 0; i < n; ++i) {
    if (line_[i] != '=') {
      decoded[m++] = line_[i];
      continue;
    }
    if (i == n - 1) {
      // A soft line break; the unfinished last line cannot end in one.
      if (!lineBreak)
        return MIME_ERR_ENCODING;
      soft = true;
      break;
    }
    if (i + 2 >= n)
      return MIME_ERR_ENCODING;  // fewer than two digits follow
    const int hi = hexDigit(line_[i + 1]);
    const int lo = hexDigit(line_[i + 2]);
    if (hi < 0 || lo < 0)
      return MIME_ERR_ENCODING;
    decoded[m++] = static_cast<char>(hi * 16 + lo);
    i += 2;
  }
  if (lineBreak && !soft) {
    decoded[m++] = '\r';
    decoded[m++] = '\n';
  }
  if (m > 0 && out.write(static_cast<std::uint64_t>(m), decoded) != 0)
    return MIME_ERR_WRITE;
  return MIME_OK;
}

}  // namespace mime
