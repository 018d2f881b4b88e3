#include "no_oop.h"

#include "File.h"
#include "GenericFile.h"
#include "ZirizException.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <strings.h>
#include <sys/stat.h>
#include <sys/types.h>

namespace {

// Set during initialisation, before texts are converted.
char g_codePage = 'U';

bool equalsNoCase(const char* a, const char* b) { return strcasecmp(a, b) == 0; }

struct PolishLetter {
  unsigned char cp1250;
  char base;
};
constexpr PolishLetter kPolish[] = {
    {0xA5, 'A'}, {0xB9, 'a'}, {0xC6, 'C'}, {0xE6, 'c'}, {0xCA, 'E'}, {0xEA, 'e'},
    {0xA3, 'L'}, {0xB3, 'l'}, {0xD1, 'N'}, {0xF1, 'n'}, {0xD3, 'O'}, {0xF3, 'o'},
    {0x8C, 'S'}, {0x9C, 's'}, {0x8F, 'Z'}, {0x9F, 'z'}, {0xAF, 'Z'}, {0xBF, 'z'},
};

// The octets whose code differs between Windows-1250 and ISO-8859-2.
struct Recode {
  unsigned char from, to;
};
constexpr Recode kToLatin2[] = {{0x8C, 0xA6}, {0x8F, 0xAC}, {0x9C, 0xB6}, {0x9F, 0xBC}, {0xA5, 0xA1}, {0xB9, 0xB1}};

struct WidePolish {
  wchar_t code;
  wchar_t base;
};
constexpr WidePolish kWidePolish[] = {
    {0x0104, L'A'}, {0x0105, L'a'}, {0x0106, L'C'}, {0x0107, L'c'}, {0x0118, L'E'}, {0x0119, L'e'},
    {0x0141, L'L'}, {0x0142, L'l'}, {0x0143, L'N'}, {0x0144, L'n'}, {0x00D3, L'O'}, {0x00F3, L'o'},
    {0x015A, L'S'}, {0x015B, L's'}, {0x0179, L'Z'}, {0x017A, L'z'}, {0x017B, L'Z'}, {0x017C, L'z'},
};

bool pathExists(const char* path)
{
  struct stat st;
  return ::stat(path, &st) == 0;
}

// Creates one directory unless something of that name exists already.
bool makeDirectory(const char* path)
{
  if (pathExists(path)) return true;
  return ::mkdir(path, 0777) == 0 || errno == EEXIST;
}

int copyNamed(const char* from, const char* to, const char* mode)
{
  SafeFile source(0);
  if (from == nullptr || !source.fopen(from, "rb")) return -1;
  SafeFile target(0);
  if (to == nullptr || !target.fopen(to, mode)) return -2;
  const std::int64_t size = source.length();
  // An unknown size copies to the end, like an empty one.
  const int copied = copyFile(&source, &target, size > 0 ? static_cast<long>(size) : 0);
  const bool targetClosed = target.fclose() == 1;
  const bool sourceClosed = source.fclose() == 1;
  if (!targetClosed) return -4;
  if (!sourceClosed) return -3;
  return copied;
}

}  // namespace

char readLanguageCode(const char* locale)
{
  if (locale == nullptr) return 0;
  const char* dot = std::strrchr(locale, '.');
  const char* cs = dot ? dot + 1 : locale;
  for (const char* n : {"ISO8859-2", "ISO88592"})
    if (equalsNoCase(cs, n)) return 'L';
  for (const char* n : {"UTF8", "UTF-8"})
    if (equalsNoCase(cs, n)) return 'U';
  for (const char* n : {"windows1250", "cp1250", "windows-1250"})
    if (equalsNoCase(cs, n)) return 'W';
  for (const char* n : {"US-ASCII", "ASCII", "POSIX", "C", "ISO8859-1"})
    if (equalsNoCase(cs, n)) return 'B';
  return 0;
}

char plStandard(const char* name)
{
  g_codePage = 'U';
  if (name != nullptr) {
    if (equalsNoCase(name, "LATIN2"))
      g_codePage = 'L';
    else if (equalsNoCase(name, "WINDOWS"))
      g_codePage = 'W';
    else if (equalsNoCase(name, "UTF8") || equalsNoCase(name, "UTF-8"))
      g_codePage = 'U';
    else
      g_codePage = 'B';
    return g_codePage;
  }
  const char* value = nullptr;
  for (const char* var : {"LANG", "LANGUAGE", "LC_MESSAGES", "LC_ALL"})
    if ((value = std::getenv(var)) != nullptr) break;
  const char letter = readLanguageCode(value);
  if (letter != 0) g_codePage = letter;
  return g_codePage;
}

std::string pl(const char* text)
{
  std::string s = text ? text : "";
  if (g_codePage == 'B') {
    for (char& c : s) c = replaceNoPolish(c);
  } else if (g_codePage == 'L') {
    for (char& c : s)
      for (const Recode& r : kToLatin2)
        if (static_cast<unsigned char>(c) == r.from) {
          c = static_cast<char>(r.to);
          break;
        }
  }
  return s;
}

char replaceNoPolish(char c)
{
  for (const PolishLetter& p : kPolish)
    if (static_cast<unsigned char>(c) == p.cp1250) return p.base;
  return c;
}

wchar_t replaceNoPolish(wchar_t c)
{
  for (const WidePolish& p : kWidePolish)
    if (c == p.code) return p.base;
  return c;
}

int toLower(int c) { return c >= 'A' && c <= 'Z' ? c + 32 : c; }

void removeSpaces(char* text)
{
  if (text == nullptr) return;
  std::size_t n = std::strlen(text);
  while (n > 0 && text[n - 1] == ' ') --n;
  text[n] = '\0';
  std::size_t start = 0;
  while (text[start] == ' ') ++start;
  if (start > 0) std::memmove(text, text + start, n - start + 1);
}

int expandPath(const char* text, const char* home, char* out, int size)
{
  if (text == nullptr) text = "";
  if (home == nullptr) home = "";
  std::size_t homeLen = std::strlen(home);
  if (homeLen > 0 && home[homeLen - 1] == '/') --homeLen;
  std::size_t need = 1;
  for (const char* p = text; *p; ++p) need += *p == '~' ? homeLen : 1;
  if (out != nullptr && size > 0) {
    const std::size_t room = static_cast<std::size_t>(size) - 1;
    std::size_t w = 0;
    for (const char* p = text; *p && w < room; ++p) {
      if (*p == '~') {
        const std::size_t n = homeLen < room - w ? homeLen : room - w;
        std::memcpy(out + w, home, n);
        w += n;
      } else {
        out[w++] = *p;
      }
    }
    out[w] = '\0';
  }
  return need > 0x7fffffff ? 0x7fffffff : static_cast<int>(need);
}

int copyFile(FILE* from, FILE* to, long count)
{
  if (from == nullptr || to == nullptr) return -3;
  unsigned char buf[2048];
  if (count <= 0) {
    for (;;) {
      const std::size_t n = std::fread(buf, 1, sizeof buf, from);
      if (n == 0) break;
      if (std::fwrite(buf, 1, n, to) != n) return -4;
      if (n < sizeof buf) break;
    }
    return 1;
  }
  for (long left = count; left > 0;) {
    const std::size_t ask = left < static_cast<long>(sizeof buf) ? static_cast<std::size_t>(left) : sizeof buf;
    if (std::fread(buf, 1, ask, from) != ask) return -3;
    if (std::fwrite(buf, 1, ask, to) != ask) return -4;
    left -= static_cast<long>(ask);
  }
  return 1;
}

int copyFile(GenericFile* from, GenericFile* to, long count)
{
  if (from == nullptr || to == nullptr) return -3;
  unsigned char buf[2048];
  if (count < 1) {
    for (;;) {
      std::uint64_t got = 0;
      if (from->read(sizeof buf, buf, &got) != 0 || got > sizeof buf) return -3;
      if (got == 0) break;
      if (to->write(got, buf) != 0) return -4;
      if (got < sizeof buf) break;
    }
    return 1;
  }
  for (long left = count; left > 0;) {
    const std::uint64_t ask = left < static_cast<long>(sizeof buf) ? static_cast<std::uint64_t>(left) : sizeof buf;
    std::uint64_t got = 0;
    if (from->read(ask, buf, &got) != 0 || got != ask) return -3;
    if (to->write(ask, buf) != 0) return -4;
    left -= static_cast<long>(ask);
  }
  return 1;
}

int copyFile(const char* from, const char* to) { return copyNamed(from, to, "wb"); }

int appendFile(const char* from, const char* to) { return copyNamed(from, to, "ab"); }

int createDirectoryPath(const char* path, bool)
{
  char buf[255];
  if (path == nullptr) return 0;
  const std::size_t n = std::strlen(path);
  if (n >= sizeof buf) return 0;  // longer than the path buffer: refused
  std::memcpy(buf, path, n + 1);
  char* slash = std::strchr(buf, '/');
  if (slash == nullptr) return 0;
  // The text before the first "/" is taken to exist.
  for (char* p = std::strchr(slash + 1, '/'); p != nullptr; p = std::strchr(p + 1, '/')) {
    *p = '\0';
    const bool ok = makeDirectory(buf);
    *p = '/';
    if (!ok) return 0;
  }
  if (!makeDirectory(buf)) return 0;
  return pathExists(buf) ? 1 : 0;
}

// The digest keys of the certificate database are stored in this form, and
// the failed check reports this unit and line.
#line 584 "src/misc/no_oop.cpp"
void codeDigest(char* dst, unsigned long dstLen, const unsigned char* digest, unsigned long digestLen) { ZIRIZ_ASSERT(dstLen >= 2*digestLen);
  ZIRIZ_ASSERT(digestLen <= dstLen / 2);  // 2*digestLen must not have wrapped
  for (unsigned long i = 0; i < digestLen; ++i) {
    dst[2 * i] = static_cast<char>('0' + (digest[i] >> 4));
    dst[2 * i + 1] = static_cast<char>('0' + (digest[i] & 0x0F));
  }
}
