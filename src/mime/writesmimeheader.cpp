// The S/MIME header writer.
#include "src/mime/writesmimeheader.h"

#include <cstring>
#include <initializer_list>
#include <string>
#include <utility>

#include "libut/ZirizException.h"

namespace {

const char kEncHeader[] =
    "MIME-Version: 1.0\r\nContent-Type: application/x-pkcs7-mime; \r\n\tsmime-type=enveloped-data; "
    "\r\n\tname=\"smime.p7m\"\r\nContent-Transfer-Encoding: ";
const char kSignHeader[] =
    "MIME-Version: 1.0\r\nContent-Type: application/x-pkcs7-mime; \r\n\tsmime-type=signed-data; "
    "\r\n\tname=\"smime.p7m\"\r\nContent-Transfer-Encoding: ";
const char kP7mDisposition[] = "\r\nContent-Disposition: attachment;\r\n\tfilename=\"smime.p7m\"\r\n\r\n";
const char kMultipartStart[] = "MIME-Version: 1.0\r\nContent-Type: multipart/signed; ";
const char kMultipartProtocol[] = "\r\n\tprotocol=\"application/x-pkcs7-signature\";\r\n\tboundary=\"";
const char kSignatureHeader[] =
    "Content-Type: application/x-pkcs7-signature; name=\"smime.p7s\"\r\nContent-Disposition: attachment; "
    "filename=\"smime.p7s\"\r\nContent-Transfer-Encoding: ";
const char kNoteHeader[] = "Content-Type: text/plain; charset=\"us-ascii\"\r\nContent-Transfer-Encoding: binary\r\n\r\n";

const char* encodingWord(int base64) { return base64 != 0 ? "base64" : "binary"; }

int put(GenericFile* out, const char* text, std::size_t n)
{
  if (n == 0)
    return 0;
  return out != nullptr && out->write(n, text) == 0 ? 0 : 62;
}

// Writes the texts in order; the first failing write ends it with 62.
int putAll(GenericFile* out, std::initializer_list<std::pair<const char*, std::size_t>> parts)
{
  for (const auto& p : parts) {
    const int rc = put(out, p.first, p.second);
    if (rc != 0)
      return rc;
  }
  return 0;
}

std::pair<const char*, std::size_t> text(const char* s) { return {s, std::strlen(s)}; }

// A file name as it may stand in a quoted parameter: line breaks and other
// control characters, quotes and backslashes would end the parameter or the
// header line and let the name inject header fields, so they are left out;
// at most 255 octets are kept.
std::string safeName(const char* name)
{
  std::string s;
  for (const char* p = name != nullptr ? name : ""; *p != '\0' && s.size() < 255; ++p) {
    const unsigned char c = static_cast<unsigned char>(*p);
    if (c < 0x20 || c == 0x7F || c == '"' || c == '\\')
      continue;
    s.push_back(static_cast<char>(c));
  }
  return s;
}

}  // namespace

SMIMEHeaderWriter::SMIMEHeaderWriter() { clean(); }

SMIMEHeaderWriter::~SMIMEHeaderWriter() {}

void SMIMEHeaderWriter::clean()
{
  innerHeaderWritten = false;
  std::memset(boundary, 0, sizeof boundary);
  boundaryLength = 0;
}

// The names of the IANA registry of hash function textual names (RFC 5751
// 3.4.3.2) where it has one.
const char* SMIMEHeaderWriter::micalgName(LvHashAlgo algo)
{
  switch (algo) {
  case LV_HASH_DHF_ALGO_SHA1: return "sha-1";
  case LV_HASH_DHF_ALGO_SHA224: return "sha-224";
  case LV_HASH_DHF_ALGO_SHA256: return "sha-256";
  case LV_HASH_DHF_ALGO_SHA384: return "sha-384";
  case LV_HASH_DHF_ALGO_SHA512: return "sha-512";
  case LV_HASH_DHF_ALGO_RIPEMD128: return "ripemd128";
  case LV_HASH_DHF_ALGO_RIPEMD160: return "ripemd160";
  case LV_HASH_DHF_ALGO_MD5: return "md5";
  case LV_HASH_DHF_ALGO_SHA3_224: return "sha3_224";
  case LV_HASH_DHF_ALGO_SHA3_256: return "sha3_256";
  case LV_HASH_DHF_ALGO_SHA3_384: return "sha3_384";
  case LV_HASH_DHF_ALGO_SHA3_512: return "sha3_512";
  default: return nullptr;
  }
}

void SMIMEHeaderWriter::makeBoundary()
{
  // The letters come from the core's generator: a boundary must differ from
  // that of any message nested in this one, also when both are made in the
  // same second.
  MrvRbg& rbg = rbg_ != nullptr ? *rbg_ : ownRbg_;
  std::memset(boundary, 0, sizeof boundary);
  boundary[0] = '-';
  boundary[1] = '-';
  int at = 2;
  unsigned char pool[64];
  while (at < kBoundaryLength) {
    const bool drawn = rbg.fill(pool, sizeof pool) == 0;
    ZIRIZ_ASSERT(drawn);
    // Values from 234 up are dropped so that each letter is equally likely.
    for (std::size_t i = 0; i < sizeof pool && at < kBoundaryLength; ++i)
      if (pool[i] < 234)
        boundary[at++] = static_cast<char>('A' + pool[i] % 26);
  }
  boundaryLength = kBoundaryLength;
}

int SMIMEHeaderWriter::writeEncMIMEHeader(GenericFile* out, int base64)
{
  return putAll(out, {text(kEncHeader), text(encodingWord(base64)), text(kP7mDisposition)});
}

int SMIMEHeaderWriter::writeSignSinglePartMIMEHeader(GenericFile* out, int base64)
{
  return putAll(out, {text(kSignHeader), text(encodingWord(base64)), text(kP7mDisposition)});
}

int SMIMEHeaderWriter::writeSignMultiPartMIMEHeader(GenericFile* out, std::list<LvHashAlgo> algorithms)
{
  // The parameter is checked whole before anything is written.
  std::string micalg = "micalg=";
  std::list<LvHashAlgo> seen;
  for (LvHashAlgo a : algorithms) {
    const char* name = micalgName(a);
    if (name == nullptr)
      ZIRIZ_ASSERT(false);
    bool repeated = false;
    for (LvHashAlgo s : seen)
      repeated = repeated || s == a;
    if (repeated)
      continue;
    if (!seen.empty())
      micalg += ",";
    micalg += name;
    seen.push_back(a);
  }
  micalg += ";";
  makeBoundary();
  return putAll(out, {text(kMultipartStart),
                      {micalg.data(), micalg.size()},
                      text(kMultipartProtocol),
                      {boundary, static_cast<std::size_t>(boundaryLength)},
                      text("\"\r\n\r\n--"),
                      {boundary, static_cast<std::size_t>(boundaryLength)},
                      text("\r\n")});
}

int SMIMEHeaderWriter::writeSignMIMESignature(GenericFile* out, int base64)
{
  return putAll(out, {text("\r\n--"),
                      {boundary, static_cast<std::size_t>(boundaryLength)},
                      text("\r\n"),
                      text(kSignatureHeader),
                      text(base64 != 0 ? "base64\r\n\r\n" : "binary\r\n\r\n")});
}

int SMIMEHeaderWriter::writeSignMIMEendboundary(GenericFile* out)
{
  return putAll(out, {text("\r\n--"), {boundary, static_cast<std::size_t>(boundaryLength)}, text("--\r\n")});
}

int SMIMEHeaderWriter::writeMIMENoteHeader(char* buffer, int& size)
{
  if (innerHeaderWritten)
    return 0;
  const int n = static_cast<int>(sizeof kNoteHeader - 1);
  if (buffer == nullptr || size < n)
    return 120;
  std::memcpy(buffer, kNoteHeader, static_cast<std::size_t>(n));
  size = n;
  innerHeaderWritten = true;
  return 0;
}

int SMIMEHeaderWriter::writeMIMEAttachHeader(char* buffer, int& size, int base64, const char* name)
{
  if (innerHeaderWritten)
    return 0;
  const std::string n = safeName(name);
  const std::string h = "Content-Type: application/octet-stream;\r\n\tname=\"" + n +
                        "\"\r\nContent-Transfer-Encoding: " + encodingWord(base64) +
                        "\r\nContent-Disposition: attachment;\r\n\tfilename=\"" + n + "\"\r\n\r\n";
  if (buffer == nullptr || size < 0 || static_cast<std::size_t>(size) < h.size())
    return 120;
  std::memcpy(buffer, h.data(), h.size());
  size = static_cast<int>(h.size());
  innerHeaderWritten = true;
  return 0;
}
