#include "src/pkcs11/pkcs11impl/front/textenvelope.h"

#include <cctype>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <new>

#include "Base64.h"
#include "Base64File.h"
#include "File.h"
#include "MemFile.h"
#include "OutputFile.h"
#include "StdioFile.h"
#include "ZirizException.h"
#include "asnbase.h"

// ---- name-value pairs --------------------------------------------------------------------

NameAndValue::NameAndValue(const char* n, const char* v) : name(strdup(n)), value(strdup(v)) {}

NameAndValue::~NameAndValue()
{
  free(name);
  free(value);
}

char* NameAndValue::strdup(const char* p)
{
  if (!p) return nullptr;
  const std::size_t n = std::strlen(p) + 1;
  char* copy = static_cast<char*>(std::malloc(n));
  if (!copy) throw std::bad_alloc();
  std::memcpy(copy, p, n);
  return copy;
}

void NameAndValue::free(char* p) { std::free(p); }

void NameAndValue::setName(const char* p)
{
  char* copy = strdup(p);
  free(name);
  name = copy;
}

void NameAndValue::setValue(const char* p)
{
  char* copy = strdup(p);
  free(value);
  value = copy;
}

namespace {

bool sameName(const char* a, const char* b, bool ignoreCase)
{
  if (!a || !b) return a == b;
  if (!ignoreCase) return std::strcmp(a, b) == 0;
  for (; *a && *b; ++a, ++b)
    if (std::tolower(static_cast<unsigned char>(*a)) != std::tolower(static_cast<unsigned char>(*b))) return false;
  return *a == *b;
}

}  // namespace

NameAndValue* NameAndValueList::Find(const char* n, bool ignoreCase) const
{
  for (__ListPosition* p = GetHeadPosition(); p;) {
    NameAndValue* e = GetNext(p);
    if (e && sameName(e->name, n, ignoreCase)) return e;
  }
  return nullptr;
}

const char* NameAndValueList::FindValue(const char* n, bool ignoreCase) const
{
  const NameAndValue* e = Find(n, ignoreCase);
  return e ? e->value : nullptr;
}

bool NameAndValueList::Clean(const char* n, bool ignoreCase)
{
  NameAndValue* e = Find(n, ignoreCase);
  if (!e) return false;
  Delete(e);
  return true;
}

NameAndValue* NameAndValueList::SetOrAdd(const char* n, const char* v, bool ignoreCase)
{
  NameAndValue* e = Find(n, ignoreCase);
  if (!e) {
    PtrGuard<NameAndValue> fresh(new (std::nothrow) NameAndValue());
    if (!fresh.get()) return nullptr;
    try {
      if (!AddTail(fresh.get())) return nullptr;
    } catch (const std::bad_alloc&) {
      return nullptr;
    }
    e = fresh.release();
  }
  e->set(n, v);
  return e;
}

NameAndValue* NameAndValueList::Add(const char* n, const char* v)
{
  try {
    PtrGuard<NameAndValue> fresh(new NameAndValue(n, v));
    if (!AddTail(fresh.get())) return nullptr;
    return fresh.release();
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}

// ---- markers -------------------------------------------------------------------------------

namespace {

bool isBlank(uchar c) { return c == ' ' || c == '\r' || c == '\n'; }

// First occurrence of needle in text[0, n), or -1.
long search(const uchar* text, ulong n, const char* needle, ulong m)
{
  if (m == 0 || n < m) return -1;
  for (ulong i = 0; i + m <= n; ++i)
    if (text[i] == static_cast<uchar>(needle[0]) && std::memcmp(text + i, needle, m) == 0) return static_cast<long>(i);
  return -1;
}

}  // namespace

int findmarker(const uchar* text, ulong n, const char* marker, int flags, int* end)
{
  if (!marker || !*marker) {
    if (end) *end = 0;
    return 0;
  }
  // Offsets travel as int: a longer text is beyond what the callers can express.
  if (!text || n == 0 || n > static_cast<ulong>(INT_MAX)) return -1;
  const ulong markerLen = std::strlen(marker);
  if (!(flags & TXT_ENVELOPE_LOOSE)) {
    const long i = search(text, n, marker, markerLen);
    if (i < 0) return -1;
    if (end) *end = static_cast<int>(i + static_cast<long>(markerLen));
    return static_cast<int>(i);
  }
  // Loose: the marker's words, without dashes and blanks around them.
  ulong a = 0, b = markerLen;
  bool leadingDashes = false, trailingDashes = false;
  while (a < b && (marker[a] == '-' || isBlank(static_cast<uchar>(marker[a])))) leadingDashes |= marker[a++] == '-';
  while (b > a && (marker[b - 1] == '-' || isBlank(static_cast<uchar>(marker[b - 1])))) trailingDashes |= marker[--b] == '-';
  if (a == b) return -1;  // nothing but dashes and blanks: no words to look for
  const long core = search(text, n, marker + a, b - a);
  if (core < 0) return -1;
  ulong s = static_cast<ulong>(core);
  while (s > 0 && (isBlank(text[s - 1]) || (leadingDashes && text[s - 1] == '-'))) --s;
  ulong e = static_cast<ulong>(core) + (b - a);
  while (e < n && (isBlank(text[e]) || (trailingDashes && text[e] == '-'))) ++e;
  if (end) *end = static_cast<int>(e);
  return static_cast<int>(s);
}

namespace {

// Both markers: the body's offset and length; false when one is missing.
bool locate(const uchar* data, ulong n, const char* begin, const char* endMarker, int flags, int* start, int* end,
            ulong* bodyAt, ulong* bodyLen)
{
  int e1 = 0, e2 = 0;
  const int s1 = findmarker(data, n, begin, flags, &e1);
  if (s1 < 0) return false;
  const int s2 = findmarker(data + e1, n - static_cast<ulong>(e1), endMarker, flags, &e2);
  if (s2 < 0) return false;
  if (start) *start = s1;
  if (end) *end = e1 + e2;
  *bodyAt = static_cast<ulong>(e1);
  *bodyLen = static_cast<ulong>(s2);
  return true;
}

int decodeBody(const uchar* body, ulong len, GenericFile* out)
{
  const long r = base64_decode_buffer_to_file(reinterpret_cast<const char*>(body), len, out, 0);
  if (r == 0) return -1;
  return r > INT_MAX ? INT_MAX : static_cast<int>(r);
}

int readInto(MemFile& mem, ASNobject* obj)
{
  if (!obj) return -3;
  if (mem.set_pos(0) != 0) return -3;
  const long r = obj->read(&mem, static_cast<long>(mem.length()), 0);
  if (r < 1) return -3;
  return r > INT_MAX ? INT_MAX : static_cast<int>(r);
}

}  // namespace

int removeBase64Envelope(const uchar* data, ulong n, GenericFile* out, const char* begin, const char* endMarker,
                         int flags, int* start, int* end)
{
  ulong at = 0, len = 0;
  if (!locate(data, n, begin, endMarker, flags, start, end, &at, &len)) return 0;
  return decodeBody(data + at, len, out);
}

int removeBase64Envelope(const uchar* data, ulong n, ASNobject* obj, const char* begin, const char* endMarker,
                         int flags, int* start, int* end)
{
  MemFile mem;
  const int r = removeBase64Envelope(data, n, &mem, begin, endMarker, flags, start, end);
  if (r <= 0) return r;
  return readInto(mem, obj);
}

int removeBase64EnvelopeWithHeaders(const uchar* data, ulong n, NameAndValueList& list, GenericFile* out,
                                    const char* begin, const char* endMarker, int flags, int* start, int* end,
                                    int separator)
{
  ulong at = 0, len = 0;
  if (!locate(data, n, begin, endMarker, flags, start, end, &at, &len)) return 0;
  const ulong off = decodeHeaders(data + at, len, list, separator, !(flags & TXT_ENVELOPE_LENIENT_HEADERS));
  return decodeBody(data + at + off, len - off, out);
}

int removeBase64EnvelopeWithHeaders(const uchar* data, ulong n, NameAndValueList& list, ASNobject* obj,
                                    const char* begin, const char* endMarker, int flags, int* start, int* end,
                                    int separator)
{
  MemFile mem;
  const int r = removeBase64EnvelopeWithHeaders(data, n, list, &mem, begin, endMarker, flags, start, end, separator);
  if (r <= 0) return r;
  return readInto(mem, obj) < 1 ? -3 : r;
}

long decodeBase64ObjectWithHeaders(const uchar* data, ulong n, NameAndValueList& list, GenericFile* out,
                                   int separator, bool strict)
{
  const ulong off = decodeHeaders(data, n, list, separator, strict);
  if (off >= n) return 0;
  return base64_decode_buffer_to_file(reinterpret_cast<const char*>(data + off), n - off, out, 0);
}

// ---- header lines --------------------------------------------------------------------------

namespace {

struct Line {
  ulong at;       // first byte
  ulong len;      // content, without the line feed and a carriage return before it
  ulong next;     // offset of the following line (n at the end)
};

Line lineAt(const uchar* data, ulong n, ulong pos)
{
  const void* lf = std::memchr(data + pos, '\n', n - pos);
  const ulong stop = lf ? static_cast<ulong>(static_cast<const uchar*>(lf) - data) : n;
  ulong len = stop - pos;
  if (lf && len > 0 && data[stop - 1] == '\r') --len;
  return {pos, len, lf ? stop + 1 : n};
}

bool isSpaceTab(char c) { return c == ' ' || c == '\t'; }

void trimSpaceTab(std::string& s, bool front, bool back)
{
  if (back)
    while (!s.empty() && isSpaceTab(s.back())) s.pop_back();
  if (front) {
    std::size_t i = 0;
    while (i < s.size() && isSpaceTab(s[i])) ++i;
    s.erase(0, i);
  }
}

}  // namespace

ulong decodeHeaders(const uchar* data, ulong n, NameAndValueList& list, int separator, bool strict)
{
  if (!data) return 0;
  ulong pos = 0;
  while (pos < n) {
    const Line line = lineAt(data, n, pos);
    const uchar* content = data + line.at;
    std::string name, value;
    if (!strict && (line.len == 0 || !std::memchr(content, separator, line.len))) return pos;
    if (!splitNameAndValue(content, line.len, name, value, separator)) return pos;
    ulong next = line.next;
    // Continuations: a value ending in a backslash, or (strict) a following
    // line that starts with a space or a tab.
    for (;;) {
      bool more = false;
      if (!value.empty() && value.back() == '\\') {
        value.pop_back();
        more = true;
      } else if (strict && next < n && isSpaceTab(static_cast<char>(data[next]))) {
        more = true;
      }
      if (!more || next >= n) break;
      const Line cont = lineAt(data, n, next);
      std::string piece(reinterpret_cast<const char*>(data + cont.at), cont.len);
      trimSpaceTab(value, false, true);
      trimSpaceTab(piece, true, false);
      value += ' ';
      value += piece;
      next = cont.next;
    }
    if (value.size() > 1 && value.front() == '"' && value.back() == '"') value = value.substr(1, value.size() - 2);
    if (!list.Add(name.c_str(), value.c_str())) return pos;
    pos = next;
  }
  return n;
}

bool splitNameAndValue(const uchar* text, ulong len, std::string& name, std::string& value, int separator)
{
  if (!text) return false;
  if (static_cast<long>(len) < 0) len = std::strlen(reinterpret_cast<const char*>(text));
  const void* sep = std::memchr(text, separator, len);
  if (!sep) return false;
  const ulong at = static_cast<ulong>(static_cast<const uchar*>(sep) - text);
  auto trimmed = [text](ulong a, ulong b) {
    while (a < b && std::isspace(text[a])) ++a;
    while (b > a && std::isspace(text[b - 1])) --b;
    return std::string(reinterpret_cast<const char*>(text + a), b - a);
  };
  std::string n = trimmed(0, at);
  if (n.empty()) return false;
  name = n;
  value = trimmed(at + 1, len);
  return true;
}

// ---- files ---------------------------------------------------------------------------------

int loadTxtFile(const char* path, GenericFile* out, const char* begin, const char* endMarker, int flags, int* start,
                int* end)
{
  File file;
  if (!path || file.open(path, "rb") != 0) return -6;
  if (flags & TXT_ENVELOPE_MIME) throw ZirizException("Niezaimplementowane wczytywanie plików w formacie MIME");
  MemFile mem;
  if (file.copyTo(mem) != 0) return -4;
  file.close();
  const ulong n = static_cast<ulong>(mem.length());
  const uchar* text = n ? mem[0] : reinterpret_cast<const uchar*>("");
  const int r = removeBase64Envelope(text, n, out, begin, endMarker, flags, start, end);
  return r <= 0 ? r : 1;
}

int loadTxtFile(const char* path, uchar* buf, ulong* len, const char* begin, const char* endMarker, int flags,
                int* start, int* end)
{
  if (!len) return -5;
  MemFile mem;
  const int r = loadTxtFile(path, &mem, begin, endMarker, flags, start, end);
  if (r <= 0) return r;
  const ulong need = static_cast<ulong>(mem.length());
  if (!buf) {
    *len = need;
    return 1;
  }
  if (*len < need) {
    *len = need;
    return -5;
  }
  if (need) std::memcpy(buf, mem[0], need);
  *len = need;
  return 1;
}

int loadTxtFile(const char* path, ASNobject* obj, const char* begin, const char* endMarker, int flags, int* start,
                int* end)
{
  MemFile mem;
  const int r = loadTxtFile(path, &mem, begin, endMarker, flags, start, end);
  if (r <= 0) return r;
  return readInto(mem, obj) < 1 ? -3 : 1;
}

namespace {

// Writes header, the Base64 of what `body` puts into its stream, and footer.
// A file written anew replaces the old one only when it is complete; one
// appended to keeps what it held.
template <class Body>
int saveEnvelope(const char* path, const char* header, const char* footer, bool append, Body body)
{
  File appended;
  OutputFile replaced(false);
  StdioFile standardOutput(stdout);
  GenericFile* target = &standardOutput;
  if (path && append) {
    if (appended.open(path, "ab") != 0) return -1;
    target = &appended;
  } else if (path) {
    if (replaced.fopen(path, "wb") != 1) return -1;
    target = &replaced;
  }
  if (header && *header && target->write(std::strlen(header), header) != 0) return -2;
  {
    Base64File b64(target, 64, 0);
    if (!body(b64) || b64.flush() != 0) return -2;
  }
  if (footer && *footer && target->write(std::strlen(footer), footer) != 0) return -2;
  if (!path && standardOutput.flush() != 0) return -2;
  if (path && append && appended.close() != 0) return -2;
  if (path && !append && (replaced.fclose() != 1 || replaced.commit() != 0)) return -2;
  return 1;
}

}  // namespace

int saveTxtToFile(const char* path, const ASNobject* obj, const char* header, const char* footer, bool append)
{
  if (!obj) return -2;
  return saveEnvelope(path, header, footer, append, [obj](GenericFile& out) { return obj->write(&out) > 0; });
}

int saveTxtToFile(const char* path, const uchar* data, ulong len, const char* header, const char* footer,
                  bool append)
{
  if (!data && len) return -2;
  return saveEnvelope(path, header, footer, append,
                      [data, len](GenericFile& out) { return len == 0 || out.write(len, data) == 0; });
}
