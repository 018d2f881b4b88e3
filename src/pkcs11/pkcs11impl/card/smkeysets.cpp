#include "src/pkcs11/pkcs11impl/card/smkeysets.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

namespace {

struct SmKeyRow {
  SCBcAlgo cipher;
  std::uint32_t id;
  const char* key;     // hex
  const char* second;  // hex, twice the key's length
};

// The default sets. Cards personalised with other keys get theirs through
// the key-set file.
constexpr SmKeyRow smKeyParams[] = {
    {SC_BC_ALGO_3DES112, 101, "404142434445464748494A4B4C4D4E4F",
     "505152535455565758595A5B5C5D5E5F606162636465666768696A6B6C6D6E6F"},
    {SC_BC_ALGO_AES, 211, "707172737475767778797A7B7C7D7E7F",
     "808182838485868788898A8B8C8D8E8F909192939495969798999A9B9C9D9E9F"},
    {SC_BC_ALGO_AES256, 233, "A0A1A2A3A4A5A6A7A8A9AAABACADAEAFB0B1B2B3B4B5B6B7B8B9BABBBCBDBEBF",
     "C0C1C2C3C4C5C6C7C8C9CACBCCCDCECFD0D1D2D3D4D5D6D7D8D9DADBDCDDDEDF"
     "E0E1E2E3E4E5E6E7E8E9EAEBECEDEEEFF0F1F2F3F4F5F6F7F8F9FAFBFCFDFEFF"},
};

// Longest key-set file read; more is refused.
constexpr off_t kMaxFileSize = 64 * 1024;
constexpr std::size_t kMaxSets = 64;

TypedPointerList<SCSymKeySet> builtinSmKeys(true);
bool smKeysInitialized = false;

int hexValue(char c)
{
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

bool fromHex(const char* text, std::size_t n, SCBytes& out)
{
  if (n == 0 || n % 2) return false;
  if (!out.resize(n / 2, false)) return false;
  for (std::size_t i = 0; i < n; i += 2) {
    const int hi = hexValue(text[i]);
    const int lo = hexValue(text[i + 1]);
    if (hi < 0 || lo < 0) {
      out.clear();
      return false;
    }
    out.getData()[i / 2] = static_cast<unsigned char>(hi * 16 + lo);
  }
  return true;
}

std::size_t keyLength(SCBcAlgo cipher)
{
  switch (cipher) {
    case SC_BC_ALGO_3DES112: return 16;
    case SC_BC_ALGO_AES: return 16;
    case SC_BC_ALGO_AES256: return 32;
    default: return 0;
  }
}

// A key set as the secure-messaging set-up reads it: parameters, the static
// key in the first buffer and the second value in the second.
std::unique_ptr<SCSymKeySet> makeSet(SCBcAlgo cipher, std::uint32_t id, const SCBytes& key, const SCBytes& second)
{
  std::unique_ptr<SCSymKeySet> set(new SCSymKeySet(0, SC_BC_ALGO_NONE));
  set->cipher = cipher;
  set->attr[0] = static_cast<std::int32_t>(id);
  set->attr[1] = static_cast<std::int32_t>(key.getSize());
  set->attr[2] = -1;
  set->attr[3] = 0;
  if (!set->keyValues[0].copyFrom(key.getData(), key.getSize()) ||
      !set->keyValues[1].copyFrom(second.getData(), second.getSize()))
    return nullptr;
  return set;
}

bool parseCipher(const std::string& word, SCBcAlgo& cipher)
{
  if (word == "3DES_112" || word == "2") cipher = SC_BC_ALGO_3DES112;
  else if (word == "AES" || word == "4") cipher = SC_BC_ALGO_AES;
  else if (word == "AES256" || word == "6") cipher = SC_BC_ALGO_AES256;
  else return false;
  return true;
}

bool parseId(const std::string& word, std::uint32_t& id)
{
  if (word.empty() || word.size() > 10) return false;
  char* end = nullptr;
  errno = 0;
  const unsigned long v = std::strtoul(word.c_str(), &end, 0);
  if (errno || !end || *end || v > 0xFFFFFFFFul || word[0] == '-' || word[0] == '+') return false;
  id = static_cast<std::uint32_t>(v);
  return true;
}

// Splits on blanks; at most `max` words are taken (more: refused).
bool splitWords(const char* p, const char* end, std::vector<std::pair<const char*, std::size_t>>& words, std::size_t max)
{
  while (p < end) {
    while (p < end && (*p == ' ' || *p == '\t' || *p == '\r')) ++p;
    if (p >= end) break;
    const char* w = p;
    while (p < end && *p != ' ' && *p != '\t' && *p != '\r') ++p;
    if (words.size() == max) return false;
    words.emplace_back(w, static_cast<std::size_t>(p - w));
  }
  return true;
}

bool fail(std::string* error, const std::string& text)
{
  if (error) *error = text;
  return false;
}

}  // namespace

bool initializeSmKeys()
{
  builtinSmKeys.Clean();
  for (const SmKeyRow& row : smKeyParams) {
    SCBytes key;
    SCBytes second;
    if (!fromHex(row.key, std::strlen(row.key), key) || !fromHex(row.second, std::strlen(row.second), second)) continue;
    std::unique_ptr<SCSymKeySet> set = makeSet(row.cipher, row.id, key, second);
    if (!set) continue;
    try {
      builtinSmKeys.AddTail(set.get());
      set.release();
    } catch (...) {
    }
  }
  smKeysInitialized = true;
  return true;
}

namespace {
// The list is built when the module is loaded.
const bool smKeysBuiltAtLoad = initializeSmKeys();
}  // namespace

SCSymKeySet* karvenGetLibrarySmKeyset(SCBcAlgo cipher, const SCSymKeySet* after)
{
  (void)smKeysBuiltAtLoad;
  if (!smKeysInitialized) initializeSmKeys();
  __ListPosition* p = builtinSmKeys.GetHeadPosition();
  if (after) {
    p = builtinSmKeys.Find(const_cast<SCSymKeySet*>(after));
    if (!p) return nullptr;
    builtinSmKeys.GetNext(p);
  }
  while (p) {
    SCSymKeySet* set = TypedPointerList<SCSymKeySet>::GetNext(p);
    if (set->cipher == cipher) return set;
  }
  return nullptr;
}

bool loadSmKeySetFile(const char* path, std::string* error)
{
  if (!path || !*path) return initializeSmKeys();
  const int fd = open(path, O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
  if (fd < 0) return fail(error, std::string("cannot open the key-set file: ") + std::strerror(errno));
  struct Closer {
    int fd;
    ~Closer() { close(fd); }
  } closer{fd};
  struct stat st {};
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) return fail(error, "the key-set file is not a regular file");
  if (st.st_uid != geteuid()) return fail(error, "the key-set file is not owned by the user");
  if (st.st_mode & (S_IRGRP | S_IROTH | S_IWGRP | S_IWOTH))
    return fail(error, "the key-set file may be read or written by others");
  if (st.st_size > kMaxFileSize) return fail(error, "the key-set file is too large");

  SCBytes text;
  if (!text.resize(static_cast<std::uint64_t>(st.st_size), false)) return fail(error, "out of memory");
  std::size_t got = 0;
  while (got < static_cast<std::size_t>(st.st_size)) {
    const ssize_t n = read(fd, text.getData() + got, static_cast<std::size_t>(st.st_size) - got);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    got += static_cast<std::size_t>(n);
  }
  if (got != static_cast<std::size_t>(st.st_size)) return fail(error, "the key-set file could not be read whole");

  TypedPointerList<SCSymKeySet> fresh(true);
  const char* p = reinterpret_cast<const char*>(text.getData());
  const char* end = p + got;
  int lineNo = 0;
  while (p < end) {
    const char* nl = static_cast<const char*>(std::memchr(p, '\n', static_cast<std::size_t>(end - p)));
    const char* lineEnd = nl ? nl : end;
    ++lineNo;
    const char* first = p;
    while (first < lineEnd && (*first == ' ' || *first == '\t' || *first == '\r')) ++first;
    std::vector<std::pair<const char*, std::size_t>> words;
    const bool comment = first == lineEnd || *first == '#';
    const bool fits = comment || splitWords(p, lineEnd, words, 4);
    p = nl ? nl + 1 : end;
    if (comment) continue;
    const std::string where = "key-set file line " + std::to_string(lineNo) + ": ";
    if (!fits || words.size() != 4) return fail(error, where + "four fields expected");
    SCBcAlgo cipher = SC_BC_ALGO_NONE;
    std::uint32_t id = 0;
    if (!parseCipher(std::string(words[0].first, words[0].second), cipher))
      return fail(error, where + "unknown cipher");
    if (!parseId(std::string(words[1].first, words[1].second), id)) return fail(error, where + "bad identifier");
    SCBytes key;
    SCBytes second;
    if (!fromHex(words[2].first, words[2].second, key) || key.getSize() != keyLength(cipher))
      return fail(error, where + "key of the wrong form or length");
    if (!fromHex(words[3].first, words[3].second, second) || second.getSize() != 2 * key.getSize())
      return fail(error, where + "second value of the wrong form or length");
    if (static_cast<std::size_t>(fresh.GetCount()) == kMaxSets) return fail(error, where + "too many key sets");
    std::unique_ptr<SCSymKeySet> set = makeSet(cipher, id, key, second);
    if (!set) return fail(error, "out of memory");
    fresh.AddTail(set.get());
    set.release();
  }
  builtinSmKeys.Clean();
  while (!fresh.IsEmpty()) builtinSmKeys.AddTail(static_cast<SCSymKeySet*>(fresh.RemoveHead()));
  smKeysInitialized = true;
  return true;
}
