/*
 * Converts between binary data and Base64 text framed by marker lines, builds and strips padded
 * blocks, and gathers the system's CA certificates as DER. The envelope functions locate the body
 * through findBody, whose search treats the text as possibly secret and exposes only its layout.
 * Certificate loading goes from getSystemCertificates to the directory or bundle readers, and both
 * hand their text to dudToDer. The padding functions stand apart and work on a block the caller
 * supplies.
 */
#include "Dud.h"

#include "Base64.h"
#include "CtDigit.h"
#include "StrUtils.h"
#include "File.h"
#include "Logger.h"

#include <cctype>
#include <cstring>
#include <fstream>

namespace {

Logger* const s_logger = &Logger::get();

// A message passes only when logging is on and its severity value does not exceed the logger's
// level.
void logAt(ILogger::Severity severity, const std::string& text)
{
  if (s_logger->enabled && s_logger->level >= severity) s_logger->log(severity, text.c_str());
}

// All ones for a character of a Base64 body (the alphabet and '='), else 0.
std::uint32_t bodyCharMask(unsigned char c)
{
  std::uint32_t bad;
  (void)utct::base64Digit(c, &bad);
  return ~bad | utct::equals(c, '=');
}

// First occurrence of `marker` lying wholly within [from, length) of `text`.
// The text may be a key: a body character cannot start a marker that does
// not start with one, so only the other places are compared, and every
// comparison reads the whole marker; what is public is where a marker stands.
long findWithin(const char* text, long length, long from, const char* marker)
{
  const long m = static_cast<long>(std::strlen(marker));
  // An empty marker matches right where the search starts.
  if (m == 0) return from <= length ? from : -1;
  // A marker such as "-----BEGIN" starts with '-', which is outside the alphabet, so every body
  // character can be skipped without a comparison.
  const bool markerStartsInBody = (bodyCharMask(static_cast<unsigned char>(marker[0])) & 1u) != 0;
  for (long i = from; i + m <= length; ++i) {
    if (!markerStartsInBody) {
      std::uint32_t body = bodyCharMask(static_cast<unsigned char>(text[i])) & 1u;
      UT_CT_PUBLIC(&body, sizeof body);
      if (body != 0) continue;
    }
    // Differences are gathered with OR over the whole marker, so the time does not tell how many
    // characters matched; diff stays 0 only for a full match.
    std::uint32_t diff = 0;
    for (long k = 0; k < m; ++k)
      diff |= static_cast<unsigned char>(text[i + k]) ^ static_cast<unsigned char>(marker[k]);
    std::uint32_t found = utct::equals(diff, 0) & 1u;
    UT_CT_PUBLIC(&found, sizeof found);
    if (found != 0) return i;
  }
  return -1;
}

// Locates the text between the markers: [*bodyStart, *bodyEnd).
bool findBody(const char* text, int length, const char* begin, const char* end, long* bodyStart, long* bodyEnd)
{
  if (text == nullptr || begin == nullptr || end == nullptr || length <= 0) return false;
  const long b = findWithin(text, length, 0, begin);
  if (b < 0) return false;
  // The search for the end marker starts behind the begin marker, so the two cannot overlap and
  // the body may be empty but never negative in length.
  const long start = b + static_cast<long>(std::strlen(begin));
  const long e = findWithin(text, length, start, end);
  if (e < 0) return false;
  *bodyStart = start;
  *bodyEnd = e;
  return true;
}

// 64 MiB; it bounds the memory one certificate file can make the loader allocate.
constexpr std::size_t kMaxCertFile = 64u << 20;

}  // namespace

// Copies the body as it stands, line breaks included and without decoding; out is left untouched
// when a marker is not found.
int removeHeaders(const char* text, int length, const char* begin, const char* end, std::vector<unsigned char>& out)
{
  long s, e;
  if (!findBody(text, length, begin, end, &s, &e)) return 0;
  out.assign(text + s, text + e);
  return 1;
}

// Decodes in place: the bytes go to the start of buffer, over the begin marker and then the body.
// A result of 1 means both markers were found; the decoded length is not returned.
int removeB64Envelop(char* buffer, int length, const char* begin, const char* end)
{
  long s, e;
  if (!findBody(buffer, length, begin, end, &s, &e)) return 0;
  // 64 characters yield at most 48 bytes, so the bytes written never overtake
  // the characters still to be read.
  char line[64];
  int n = 0;
  unsigned char* out = reinterpret_cast<unsigned char*>(buffer);
  long written = 0;
  for (long i = s; i < e; ++i) {
    const unsigned char c = static_cast<unsigned char>(buffer[i]);
    // The body may be a key: white space is found by arithmetic (where it
    // stands is the text's layout, public), not by a table of the locale.
    std::uint32_t blank = utct::space(c) & 1u;
    UT_CT_PUBLIC(&blank, sizeof blank);
    if (blank != 0) continue;
    line[n++] = static_cast<char>(c);
    // White space is already gone, so a full line is always 16 whole groups of four, however the
    // text was wrapped.
    if (n == 64) {
      written += base64_decode_buffer(line, 64, out + written);
      n = 0;
    }
  }
  if (n > 0) base64_decode_buffer(line, n, out + written);
  // The last characters of a possible key would otherwise stay on the stack.
  ZeroizeMemory(line, sizeof line);
  return 1;
}

int addB64Envelop(char* out, std::size_t capacity, const char* header, const unsigned char* data, int count,
                  const char* footer)
{
  if (out == nullptr || count < 0 || (count > 0 && data == nullptr)) return -1;
  if (header == nullptr) header = "";
  if (footer == nullptr) footer = "";
  const std::size_t hl = std::strlen(header), fl = std::strlen(footer);
  const std::size_t chars = 4 * ((static_cast<std::size_t>(count) + 2) / 3);
  const std::size_t lines = (chars + 63) / 64;
  // For 100 bytes, chars is 136 and lines is 3, so two CR LF pairs add 4; the final 1 is the
  // terminating zero. No line break is added next to header or footer, so they must bring their
  // own.
  const std::size_t need = hl + chars + (lines > 1 ? 2 * (lines - 1) : 0) + fl + 1;
  if (need > capacity || need > 0x7fffffffu) return -1;

  char* p = out;
  std::memcpy(p, header, hl);
  p += hl;
  for (int off = 0; off < count; off += 48) {
    if (off > 0) {
      *p++ = '\r';
      *p++ = '\n';
    }
    // 48 bytes make exactly 64 characters without padding, so '=' can appear only in the last
    // piece: 100 bytes go out as 48, 48 and 4.
    const int piece = count - off < 48 ? count - off : 48;
    p += base64_encode_buffer(data + off, piece, p);
  }
  std::memcpy(p, footer, fl);
  p += fl;
  *p = '\0';
  // The length returned leaves out the terminating zero.
  return static_cast<int>(p - out);
}

// Builds 00 01 FF..FF 00 data, filling the whole block. With a block of 128 and 20 data bytes, ps
// is 105, the separator stands at 107 and the data starts at 108. The length check keeps at least
// one FF byte.
int mic_pad(unsigned char* block, int blockLength, const unsigned char* data, int dataLength)
{
  if (block == nullptr || data == nullptr || dataLength <= 0 || dataLength >= blockLength - 3) return 0;
  const int ps = blockLength - dataLength - 3;
  block[0] = 0x00;
  block[1] = 0x01;
  std::memset(block + 2, 0xFF, static_cast<std::size_t>(ps));
  block[2 + ps] = 0x00;
  std::memcpy(block + 3 + ps, data, static_cast<std::size_t>(dataLength));
  return 1;
}

// Same layout with type byte 02 and filler taken from random, which must hold at least blockLength
// - dataLength - 3 bytes.
int dek_pad(unsigned char* block, int blockLength, const unsigned char* random, const unsigned char* data,
            int dataLength)
{
  if (block == nullptr || random == nullptr || data == nullptr || dataLength <= 0 || dataLength >= blockLength - 3)
    return 0;
  const int ps = blockLength - dataLength - 3;
  block[0] = 0x00;
  block[1] = 0x02;
  // A zero in the filler would be read as the separator by dek_unpad, so it becomes 01.
  for (int i = 0; i < ps; ++i) block[2 + i] = random[i] != 0 ? random[i] : 0x01;
  block[2 + ps] = 0x00;
  std::memcpy(block + 3 + ps, data, static_cast<std::size_t>(dataLength));
  return 1;
}

// Returns the offset of the data, 108 in the example of mic_pad, or 0 for a malformed block. The
// offset equals blockLength when the separator is the last byte.
int mic_unpad(const unsigned char* block, int blockLength)
{
  if (block == nullptr || blockLength < 3 || block[0] != 0x00 || block[1] != 0x01) return 0;
  int i = 2;
  while (i < blockLength && block[i] == 0xFF) ++i;
  if (i >= blockLength || block[i] != 0x00) return 0;
  return i + 1;
}

int dek_unpad(const unsigned char* block, int blockLength)
{
  if (block == nullptr || blockLength < 3 || block[0] != 0x00 || block[1] != 0x02) return 0;
  // The first zero after the type byte ends the filler; the data behind it may contain zeros.
  for (int i = 2; i < blockLength; ++i)
    if (block[i] == 0x00) return i + 1;
  return 0;
}

namespace ZUDAVARUVO {

// Decodes the first block in the text, whatever its label; an empty result means failure.
DerObject dudToDer(const std::string& text)
{
  const std::size_t b = text.find("-----BEGIN ");
  if (b == std::string::npos) return {};
  // Skips the 11 characters of "-----BEGIN " so that its own dashes are not taken for the end of
  // the label.
  const std::size_t dashes = text.find("-----", b + 11);
  if (dashes == std::string::npos) return {};
  const std::size_t start = dashes + 5;
  const std::size_t e = text.find("-----END ", start);
  if (e == std::string::npos) return {};
  std::string body;
  body.reserve(e - start);
  for (std::size_t i = start; i < e; ++i)
    if (text[i] != '\n' && text[i] != '\r') body += text[i];
  if (body.empty() || body.size() % 4 != 0) return {};
  // Sized for a body without padding, then cut to the real count: 8 characters ending in "=="
  // reserve 6 bytes and keep 4.
  DerObject der(3 * body.size() / 4, 0);
  const long n = base64_decode_buffer(body.data(), static_cast<long>(body.size()), der.data());
  if (n <= 0) return {};
  der.resize(static_cast<std::size_t>(n));
  return der;
}

// The directory must be a stream on /etc/ssl/certs, since entries are opened under that fixed
// path. It stays open for the caller to close, and each .pem file yields at most one certificate.
DerObjectList loadCertsFromDir(DIR* directory)
{
  DerObjectList list;
  if (directory == nullptr) return list;
  while (const dirent* entry = readdir(directory)) {
    const std::string name = entry->d_name;
    if (name.size() < 4 || name.compare(name.size() - 4, 4, ".pem") != 0) continue;
    File file(false);
    if (file.open(("/etc/ssl/certs/" + name).c_str(), "rb") != 0) continue;
    const std::int64_t size = file.length();
    if (size <= 0 || static_cast<std::uint64_t>(size) > kMaxCertFile) continue;
    std::string contents(static_cast<std::size_t>(size), '\0');
    std::uint64_t got = 0;
    if (file.read(static_cast<std::uint64_t>(size), &contents[0], &got) != 0 || got != static_cast<std::uint64_t>(size))
      continue;
    DerObject der = dudToDer(contents);
    if (!der.empty()) list.push_back(std::move(der));
  }
  return list;
}

DerObjectList loadCertsFromBundle(const std::string& path)
{
  DerObjectList list;
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    logAt(ILogger::Warning, "No CA certificate bundle file: " + path);
    return list;
  }
  std::string accumulator, line;
  while (std::getline(in, line)) {
    // The END line completes a block, which is decoded at once; a block still open at the end of
    // the file is dropped.
    if (line.compare(0, 8, "-----END") == 0) {
      accumulator += line;
      accumulator += '\n';
      list.push_back(dudToDer(accumulator));
      continue;
    }
    // Text between blocks is dropped at the next BEGIN line.
    if (line.compare(0, 11, "-----BEGIN ") == 0) accumulator.clear();
    accumulator += line;
    accumulator += '\n';
  }
  return list;
}

}  // namespace ZUDAVARUVO

DerObjectList getSystemCertificates()
{
  DerObjectList list;
  DIR* dir = opendir("/etc/ssl/certs");
  if (dir != nullptr) list = ZUDAVARUVO::loadCertsFromDir(dir);
  // Each later source is read only while the list is still empty, so certificates from different
  // sources are never mixed.
  if (list.empty()) {
    logAt(ILogger::Info,
          "Could not load certs from /etc/ssl/certs directory. Trying to read from /etc/ssl/cert.pem");
    list = ZUDAVARUVO::loadCertsFromBundle("/etc/ssl/cert.pem");
  }
  if (list.empty()) list = ZUDAVARUVO::loadCertsFromBundle("/etc/ssl/certs/ca-bundle.trust.crt");
  if (list.empty()) list = ZUDAVARUVO::loadCertsFromBundle("/etc/ssl/certs/ca-certificates.crt");
  if (dir != nullptr) closedir(dir);
  return list;
}
