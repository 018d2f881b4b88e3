/*
 * Opens PDFs encrypted by the Standard handler with an empty password and applies RC4 or AES to
 * their data. initEncryption reads /Encrypt into cipher, fileKeyLength and permissions, then
 * makeFileKey derives the file key and checks it against /O or /U. From that shared state
 * generateStreamKey makes the key for one object, which decryptStream, encryptBuffer and
 * decompress use, so initEncryption has to run first. The cipher field selects the path: 0 is RC4,
 * 1 AES with a key per object, 2 AES with the file key itself, 3 no usable cipher.
 */
#include "pdfsecurity.h"

#include "pdfdocument.h"
#include "pdfobject.h"

#include "LvEcbCbc.h"
#include "LvException.h"
#include "StrUtils.h"
#include "src/api/core/hashapi.h"
#include "randbytes.h"

#include <climits>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

namespace {

// A fixed buffer for key material, cleared when it goes out of scope.
template <std::size_t N>
struct WipedBytes {
  unsigned char b[N] = {};
  ~WipedBytes() { ZeroizeMemory(b, N); }
};

// A growable byte buffer for key material, cleared before it is freed.
struct WipedString {
  std::string s;
  ~WipedString() { wipe(); }
  // Clears the bytes but keeps the size, so a caller that refills s by appending must also call
  // clear(), as hashR6 does with k1.
  void wipe()
  {
    if (!s.empty()) ZeroizeMemory(&s[0], s.size());
  }
};

void hashWith(long algorithm, const unsigned char* data, long len, unsigned char* out, long size)
{
  // The length goes in as the room in out and comes back as the digest's size; a digest of any
  // other size throws like a failed call.
  long outLength = size;
  // The digest call refuses empty input: an empty message has a fixed digest
  // the callers here never need, so it is treated as a failure as well.
  if (mrvHashMem(data, len, algorithm, out, &outLength) != 0 || outLength != size) throw PdfReadException();
}

bool isHex(char c)
{
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

int hexValue(char c)
{
  // Valid only for characters that pass isHex. Setting bit 0x20 lower-cases a letter: 'C' (0x43)
  // becomes 'c' (0x63), and 99 - 97 + 10 = 12.
  return c <= '9' ? c - '0' : (c | 0x20) - 'a' + 10;
}

void rc4(const unsigned char* key, int keyLength, const char* data, std::size_t len, std::string& out)
{
  WipedBytes<256> state;
  rc4InitKey(key, keyLength, state.b);
  unsigned char i = 0;
  unsigned char j = 0;
  // The result is built apart and swapped in last, because makeFileKey passes the same string as
  // data and as out.
  std::string result(len, '\0');
  for (std::size_t k = 0; k < len; ++k)
    result[k] = static_cast<char>(rc4DecryptByte(state.b, &i, &j, static_cast<unsigned char>(data[k])));
  out.swap(result);
}

// AES-CBC over whole blocks, or with PKCS#7 padding; throws the crypto
// library's exceptions.
std::string aesCbc(LvSymEncDir dir, const unsigned char* key, unsigned keyLength, const unsigned char* iv,
                   const unsigned char* data, std::size_t len, bool pad)
{
  // Without padding, len must be a multiple of 16; the calls with pad = false pass 32 bytes or a
  // text repeated 64 times.
  LvCbc cbc(LV_BC_ALGO_AES, pad ? LV_SYM_ENC_PAD_PKCS7 : LV_SYM_ENC_PAD_NONE);
  cbc.setKey(key, keyLength);
  cbc.init(dir, iv, 16);
  // PKCS#7 adds up to 16 bytes when encrypting, so the output gets slack; the resize below cuts it
  // to what step and finish wrote.
  std::string out(len + 32, '\0');
  unsigned char* o = reinterpret_cast<unsigned char*>(&out[0]);
  unsigned n = cbc.step(data, static_cast<unsigned>(len), o);
  n += cbc.finish(o + n);
  out.resize(n);
  return out;
}

// The hash of revision 6 (ISO 32000-2, 7.6.4.3.4) for the empty password.
void hashR6(const unsigned char* salt8, const std::string& udata, unsigned char* out32)
{
  // The password would stand before the salt; being empty, it adds nothing. udata is the 48-byte
  // /U in the owner check and empty in the user check.
  WipedString input;
  input.s.assign(reinterpret_cast<const char*>(salt8), 8);
  input.s += udata;
  // Room for the longest of the three digests; kLen tells how many bytes are current.
  WipedBytes<64> k;
  long kLen = 32;
  hashWith(4, reinterpret_cast<const unsigned char*>(input.s.data()), static_cast<long>(input.s.size()), k.b, 32);
  WipedString k1;
  WipedString e;
  for (int round = 0;; ++round) {
    std::string once(reinterpret_cast<const char*>(k.b), static_cast<std::size_t>(kLen));
    once += udata;
    k1.wipe();
    k1.s.clear();
    // Repeating 64 times makes the length a multiple of 16 for every digest size, so AES needs no
    // padding: a 32-byte K and a 48-byte udata give 80 * 64 = 5120 bytes.
    for (int r = 0; r < 64; ++r) k1.s += once;
    ZeroizeMemory(&once[0], once.size());
    e.wipe();
    try {
      // The first 16 bytes of K are the AES key and the next 16 the IV; the shortest digest, 32
      // bytes, just supplies both.
      e.s = aesCbc(LV_SYM_ENC_DIR_ENCRYPT, k.b, 16, k.b + 16, reinterpret_cast<const unsigned char*>(k1.s.data()),
                   k1.s.size(), false);
    } catch (const LvException&) {
      throw PdfFmtException("File key cannot be calculated");
    }
    // The next digest is chosen by the first 16 bytes of E, read as one big-endian number, modulo
    // 3. Since 256 mod 3 is 1, the sum of the bytes leaves the same remainder: the bytes 1 and 2
    // form 258, and both 258 and 1 + 2 leave 0.
    unsigned sum = 0;
    for (int i = 0; i < 16; ++i) sum += static_cast<unsigned char>(e.s[i]);
    const unsigned char* ep = reinterpret_cast<const unsigned char*>(e.s.data());
    switch (sum % 3) {
      case 0:
        kLen = 32;
        hashWith(4, ep, static_cast<long>(e.s.size()), k.b, 32);
        break;
      case 1:
        kLen = 48;
        hashWith(5, ep, static_cast<long>(e.s.size()), k.b, 48);
        break;
      default:
        kLen = 64;
        hashWith(6, ep, static_cast<long>(e.s.size()), k.b, 64);
        break;
    }
    // At least 64 rounds; then until the last byte of E is at most round - 32.
    if (round >= 63 && static_cast<unsigned char>(e.s.back()) <= static_cast<unsigned>(round + 1 - 32)) break;
  }
  std::memcpy(out32, k.b, 32);
}

// The hash of a 256-bit password check: SHA-256 for revision 5, the
// iterated hash for revision 6.
void hash256(int revision, const unsigned char* salt8, const std::string& udata, unsigned char* out32)
{
  if (revision >= 6) {
    hashR6(salt8, udata, out32);
    return;
  }
  WipedString input;
  input.s.assign(reinterpret_cast<const char*>(salt8), 8);
  input.s += udata;
  PdfDocument::sha256(reinterpret_cast<const unsigned char*>(input.s.data()), static_cast<int>(input.s.size()), out32);
}

}  // namespace

// ---- strings -------------------------------------------------------------------

std::string stringFromEscaped(const std::string& text)
{
  // Expects the text without its outer parentheses. Unescaping never lengthens it, so one reserve
  // is enough.
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c != '\\') {
      out.push_back(c);
      continue;
    }
    if (i + 1 == text.size()) {
      out.push_back(c);  // a backslash at the very end stands for itself
      break;
    }
    const char n = text[++i];
    switch (n) {
      case 'n':
        out.push_back('\n');
        break;
      case 'r':
        out.push_back('\r');
        break;
      case 't':
        out.push_back('\t');
        break;
      case 'b':
        out.push_back('\b');
        break;
      case 'f':
        out.push_back('\f');
        break;
      case '\r':
        // A backslash before a line end continues the string, so nothing is output; CR LF counts
        // as one line end and both bytes go.
        if (i + 1 < text.size() && text[i + 1] == '\n') ++i;
        break;
      case '\n':
        break;
      default:
        if (n >= '0' && n <= '7') {
          // Up to three octal digits form one byte: \053 gives 5 * 8 + 3 = 43, a plus sign. Larger
          // values keep their low eight bits, so \400 becomes 0.
          int v = n - '0';
          for (int k = 0; k < 2 && i + 1 < text.size() && text[i + 1] >= '0' && text[i + 1] <= '7'; ++k)
            v = v * 8 + (text[++i] - '0');
          out.push_back(static_cast<char>(v & 0xFF));
        } else {
          out.push_back(n);  // \( \) \\ and unknown escapes: the character itself
        }
    }
  }
  return out;
}

std::string pdfStringBytes(const std::string& token)
{
  // The delimiters decide the form; a token with neither pair comes back unchanged.
  if (token.size() >= 2 && token.front() == '(' && token.back() == ')')
    return stringFromEscaped(token.substr(1, token.size() - 2));
  if (token.size() >= 2 && token.front() == '<' && token.back() == '>') {
    std::string out;
    // Holds a first digit that waits for its partner, -1 when none does. <48 6> skips the blank
    // and yields 0x48, then 0x60.
    int high = -1;
    for (std::size_t i = 1; i + 1 < token.size(); ++i) {
      if (!isHex(token[i])) continue;
      if (high < 0) {
        high = hexValue(token[i]);
      } else {
        out.push_back(static_cast<char>(high * 16 + hexValue(token[i])));
        high = -1;
      }
    }
    if (high >= 0) out.push_back(static_cast<char>(high * 16));  // odd count: a trailing 0
    return out;
  }
  return token;
}

// ---- digests and ciphers -------------------------------------------------------

void PdfDocument::md5(const unsigned char* data, int len, unsigned char* out)
{
  hashWith(2, data, len, out, 16);
}

void PdfDocument::sha256(const unsigned char* data, int len, unsigned char* out)
{
  hashWith(4, data, len, out, 32);
}

void symCrypt(const unsigned char* key32, const std::string& value, unsigned char* out32)
{
  // Only the first 32 bytes of value are decrypted. They are two whole AES blocks that carry a key
  // and no padding, so the result must be 32 bytes again.
  if (value.size() < 32) throw PdfFmtException("File key cannot be calculated");
  static const unsigned char zeroIv[16] = {};
  try {
    WipedString plain;
    plain.s = aesCbc(LV_SYM_ENC_DIR_DECRYPT, key32, 32, zeroIv, reinterpret_cast<const unsigned char*>(value.data()),
                     32, false);
    if (plain.s.size() != 32) throw PdfFmtException("File key cannot be calculated");
    std::memcpy(out32, plain.s.data(), 32);
  } catch (const LvException&) {
    throw PdfFmtException("File key cannot be calculated");
  }
}

void rc4InitKey(const unsigned char* key, int keyLength, unsigned char* state256)
{
  for (int i = 0; i < 256; ++i) state256[i] = static_cast<unsigned char>(i);
  // An empty key leaves the identity permutation; going on would divide by zero in i % keyLength.
  if (keyLength <= 0) return;
  unsigned char j = 0;
  for (int i = 0; i < 256; ++i) {
    j = static_cast<unsigned char>(j + state256[i] + key[i % keyLength]);
    std::swap(state256[i], state256[j]);
  }
}

// The caller keeps the state and both indices between calls; they start at 0, and bytes must come
// in order because each call advances the key stream by one. The final XOR makes the same call
// encrypt and decrypt.
unsigned char rc4DecryptByte(unsigned char* state256, unsigned char* i, unsigned char* j, unsigned char byte)
{
  *i = static_cast<unsigned char>(*i + 1);
  *j = static_cast<unsigned char>(*j + state256[*i]);
  std::swap(state256[*i], state256[*j]);
  return static_cast<unsigned char>(byte ^ state256[static_cast<unsigned char>(state256[*i] + state256[*j])]);
}

// The cause of a refusal that the user can mend by giving the password.
const char kUserPassword[] = "The document is protected with a user password; only that password opens it";

// ---- file key ------------------------------------------------------------------

void PdfDocument::makeFileKey(int version, int revision, const std::string& O, const std::string& U,
                              std::string* OE, std::string* UE, std::string* ID, unsigned char* key,
                              bool encryptMetadata)
{
  // O, U, OE and UE arrive still escaped, ID as raw bytes. key needs room for 32 bytes;
  // fileKeyLength must be set before the call, and so must permissions for the MD5 path further
  // down.
  WipedString o;
  WipedString u;
  o.s = stringFromEscaped(O);
  u.s = stringFromEscaped(U);
  // AES-256 writers may pad /O and /U beyond their 48 bytes; only the first
  // 48 count.
  if (version == 5 || version == 6) {
    if (o.s.size() > 48) o.s.resize(48);
    if (u.s.size() > 48) u.s.resize(48);
  }
  if ((o.s.size() != 32 && o.s.size() != 48) || (u.s.size() != 32 && u.s.size() != 48))
    throw PdfFmtException("Invalid /O or /U of the encryption dictionary");

  if (version == 5 || version == 6) {
    if (fileKeyLength != 32) throw PdfFmtException("Invalid key length of the encryption dictionary");
    if (o.s.size() != 48 || u.s.size() != 48) throw PdfFmtException("Invalid /O or /U of the encryption dictionary");
    // Each 48-byte value is a 32-byte hash, a validation salt at offset 32 and a key salt at
    // offset 40, 8 bytes each.
    const unsigned char* ob = reinterpret_cast<const unsigned char*>(o.s.data());
    const unsigned char* ub = reinterpret_cast<const unsigned char*>(u.s.data());
    WipedBytes<32> check;
    WipedBytes<32> intermediate;
    const std::string* wrapped = nullptr;
    // The empty password is tried as owner password first, then as user password. Once the hash
    // with the validation salt matches, a second hash with the key salt gives the key that unwraps
    // /OE or /UE. The owner hashes also cover /U, which is why it had to be cut to 48 bytes
    // before.
    hash256(revision, ob + 32, u.s, check.b);
    if (std::memcmp(check.b, ob, 32) == 0) {
      hash256(revision, ob + 40, u.s, intermediate.b);
      wrapped = OE;
    } else {
      hash256(revision, ub + 32, std::string(), check.b);
      if (std::memcmp(check.b, ub, 32) != 0) throw PdfFmtException(kUserPassword, kPdfEncryptedCode);
      hash256(revision, ub + 40, std::string(), intermediate.b);
      wrapped = UE;
    }
    // Null when the dictionary lacks the /OE or /UE string that belongs to the matching password.
    if (wrapped == nullptr) throw PdfFmtException("File key cannot be calculated");
    WipedString w;
    w.s = stringFromEscaped(*wrapped);
    if (w.s.size() != 32) throw PdfFmtException("Invalid /OE or /UE of the encryption dictionary");
    symCrypt(intermediate.b, w.s, key);
    return;
  }

  if (fileKeyLength < 5 || fileKeyLength > 16) throw PdfFmtException("Invalid key length of the encryption dictionary");
  const int n = fileKeyLength;
  WipedString buf;
  // The full 32-byte padding stands for an empty password. The order of the parts determines the
  // key: /O, /P lowest byte first, the file ID, then four FF bytes if metadata is not encrypted. A
  // /P of -4 adds FC FF FF FF.
  buf.s.assign(reinterpret_cast<const char*>(passwordPadding), 32);
  buf.s.append(o.s, 0, 32);
  for (int i = 0; i < 4; ++i) buf.s.push_back(static_cast<char>((static_cast<unsigned>(permissions) >> (8 * i)) & 0xFF));
  if (ID) buf.s += *ID;
  if (!encryptMetadata) buf.s.append(4, '\xff');
  WipedBytes<16> digest;
  md5(reinterpret_cast<const unsigned char*>(buf.s.data()), static_cast<int>(buf.s.size()), digest.b);
  // From revision 3 the digest is hashed 50 more times, each time over its first n bytes only.
  if (revision >= 3)
    for (int r = 0; r < 50; ++r) md5(digest.b, n, digest.b);

  // The key must reproduce /U; otherwise the user password is not empty.
  WipedString expect;
  if (revision >= 3) {
    // From revision 3, /U is the MD5 of padding and ID after 20 RC4 passes: one with the key
    // itself, then 19 with every key byte XORed with the pass number.
    WipedString seed;
    seed.s.assign(reinterpret_cast<const char*>(passwordPadding), 32);
    if (ID) seed.s += *ID;
    WipedBytes<16> h;
    md5(reinterpret_cast<const unsigned char*>(seed.s.data()), static_cast<int>(seed.s.size()), h.b);
    rc4(digest.b, n, reinterpret_cast<const char*>(h.b), 16, expect.s);
    WipedBytes<16> roundKey;
    for (int r = 1; r <= 19; ++r) {
      for (int i = 0; i < n; ++i) roundKey.b[i] = static_cast<unsigned char>(digest.b[i] ^ r);
      rc4(roundKey.b, n, expect.s.data(), expect.s.size(), expect.s);
    }
    // The computed value has 16 bytes, so only the first 16 of /U are compared and the rest may
    // hold anything.
    if (std::memcmp(expect.s.data(), u.s.data(), 16) != 0) throw PdfFmtException(kUserPassword, kPdfEncryptedCode);
  } else {
    // Below revision 3 the padding itself is encrypted once, so all 32 bytes count.
    rc4(digest.b, n, reinterpret_cast<const char*>(passwordPadding), 32, expect.s);
    if (std::memcmp(expect.s.data(), u.s.data(), 32) != 0) throw PdfFmtException(kUserPassword, kPdfEncryptedCode);
  }
  // The whole digest is stored even for a shorter key; generateStreamKey takes only the first
  // fileKeyLength bytes.
  std::memset(key, 0, 32);
  std::memcpy(key, digest.b, 16);
}

void PdfDocument::initEncryption()
{
  // Without a trailer or an /Encrypt dictionary the method returns before it sets any field.
  if (crossRefDicts.empty() || !crossRefDicts.front().trailer) return;
  auto enc = resolve(crossRefDicts.front().trailer->get("/Encrypt"));
  if (!enc || enc->type != PDF_TYPE_DICTIONARY) return;
  const PdfDictionary& d = static_cast<const PdfDictionary&>(*enc);
  // Names keep their leading slash; a missing object or one of another type gives an empty string.
  const auto name = [](const std::shared_ptr<PdfObject>& o) {
    return o && o->type == PDF_TYPE_NAME ? static_cast<const PdfName&>(*o).value : std::string();
  };
  const auto integer = [](const std::shared_ptr<PdfObject>& o, int fallback) {
    if (!o || o->type != PDF_TYPE_INTEGER) return fallback;
    const std::int64_t v = static_cast<const PdfInteger&>(*o).value;
    // The parsed value has 64 bits; the check before the cast keeps a huge number from wrapping
    // into a plausible one.
    if (v < INT_MIN || v > INT_MAX) throw PdfFmtException("Invalid number in the encryption dictionary");
    return static_cast<int>(v);
  };
  const auto stringContent = [](const std::shared_ptr<PdfObject>& o, bool* present) {
    if (!o || o->type != PDF_TYPE_STRING) {
      if (present) *present = false;
      return std::string();
    }
    if (present) *present = true;
    const std::string& t = static_cast<const PdfString&>(*o).value;
    if (!t.empty() && t[0] == '(') return t.substr(1, t.size() - 2);
    // A hexadecimal string: its bytes, escaped so that unescaping gives them back.
    std::string escaped;
    // Only the backslash needs doubling, as it is the one character stringFromEscaped treats
    // specially. <5C41> becomes two backslashes and an A, which makeFileKey turns back into 5C 41.
    for (char c : pdfStringBytes(t)) {
      if (c == '\\') escaped.push_back('\\');
      escaped.push_back(c);
    }
    return escaped;
  };
  if (name(d.get("/Filter")) != "/Standard")
    throw PdfFmtException("The document is encrypted by the security handler " + name(d.get("/Filter")).substr(0, 64) +
                              ", which no password opens here",
                          kPdfEncryptedCode);

  const int v = integer(d.get("/V"), 0);
  const int r = integer(d.get("/R"), 0);
  std::string method;
  if (v >= 4) {
    // From /V 4 the cipher is named indirectly: /StmF names an entry of /CF, and that entry's /CFM
    // is the method. A name /CF does not hold leaves method empty, which ends in the branch
    // without a cipher.
    auto cf = std::dynamic_pointer_cast<PdfDictionary>(resolve(d.get("/CF")));
    const std::string stm = name(d.get("/StmF"));
    auto filter = cf && !stm.empty() ? std::dynamic_pointer_cast<PdfDictionary>(resolve(cf->get(stm))) : nullptr;
    method = filter ? name(filter->get("/CFM")) : std::string();
  }
  // The method overrides /V and /R so that makeFileKey takes the matching path. /AESV3 keeps the
  // /R of the file, because it chooses between the plain and the iterated hash.
  int version = v;
  int revision = r;
  if (method == "/AESV3") {
    version = 5;
    cipher = 2;
    fileKeyLength = 32;
  } else if (method == "/AESV2" || method == "/V2") {
    version = 2;
    revision = 3;
    cipher = method == "/AESV2" ? 1 : 0;
    fileKeyLength = 16;
    if (method == "/V2") {
      auto cf = std::dynamic_pointer_cast<PdfDictionary>(resolve(d.get("/CF")));
      auto filter = cf ? std::dynamic_pointer_cast<PdfDictionary>(resolve(cf->get(name(d.get("/StmF"))))) : nullptr;
      const int bits = filter ? integer(filter->get("/Length"), 128) : 128;
      // 128 becomes 16 bytes, while 16 or less is taken as bytes already. makeFileKey rejects
      // results outside 5 to 16.
      fileKeyLength = bits > 16 ? bits / 8 : bits;  // given in bits, some writers give bytes
    }
  } else if (v == 1 || v == 2) {
    cipher = 0;
    // /V 1 always has a 5-byte key; /V 2 gives /Length in bits, so 128 makes 16 bytes and a
    // missing entry 5.
    fileKeyLength = v == 1 ? 5 : integer(d.get("/Length"), 40) / 8;
  } else {
    // The password is not checked on this path; the failure shows when decryptStream or
    // encryptBuffer refuses cipher 3.
    cipher = 3;
    fileKeyLength = 16;
    return;  // no cipher: decrypting reports failure
  }
  // /P is a 32-bit word; writers spell it signed or unsigned (4294967292 is -4).
  {
    const auto p = d.get("/P");
    const std::int64_t v = p && p->type == PDF_TYPE_INTEGER ? static_cast<const PdfInteger&>(*p).value : 0;
    if (v < INT32_MIN || v > static_cast<std::int64_t>(UINT32_MAX))
      throw PdfFmtException("Invalid /P of the encryption dictionary: " + std::to_string(v));
    permissions = static_cast<int>(static_cast<std::int32_t>(static_cast<std::uint32_t>(v)));
  }
  bool haveOE = false;
  bool haveUE = false;
  std::string O = stringContent(d.get("/O"), nullptr);
  std::string U = stringContent(d.get("/U"), nullptr);
  std::string OE = stringContent(d.get("/OE"), &haveOE);
  std::string UE = stringContent(d.get("/UE"), &haveUE);
  // Only the first string of /ID enters the key; without one, id stays empty and adds nothing to
  // the hash.
  std::string id;
  auto ids = std::dynamic_pointer_cast<PdfArray>(resolve(crossRefDicts.front().trailer->get("/ID")));
  if (ids && !ids->items.empty() && ids->items[0] && ids->items[0]->type == PDF_TYPE_STRING)
    id = pdfStringBytes(static_cast<const PdfString&>(*ids->items[0]).value);
  auto meta = d.get("/EncryptMetadata");
  // Metadata counts as encrypted unless the entry is an explicit false.
  const bool encryptMetadata = !(meta && meta->type == PDF_TYPE_BOOLEAN && !static_cast<const PdfBoolean&>(*meta).value);
  // makeFileKey throws when the password check fails, so deriving into a local buffer means
  // fileKey receives only a key that passed.
  WipedBytes<32> key;
  makeFileKey(version, revision, O, U, haveOE ? &OE : nullptr, haveUE ? &UE : nullptr, &id, key.b, encryptMetadata);
  std::memcpy(fileKey, key.b, 32);
  ZeroizeMemory(&OE[0], OE.size());
  ZeroizeMemory(&UE[0], UE.size());
}

// ---- object keys and stream ciphers --------------------------------------------

void generateStreamKey(PdfDocument* doc, int objectNumber, int generation, unsigned char* buffer, int* keyLength)
{
  // The clamp bounds what is written to buffer: at most 32 key bytes, 5 of object number and
  // generation and 4 of salt, 41 in all. The callers here provide 48.
  const int n = doc->fileKeyLength < 0 ? 0 : (doc->fileKeyLength > 32 ? 32 : doc->fileKeyLength);
  std::memset(buffer, 0, 32);
  std::memcpy(buffer, doc->fileKey, static_cast<std::size_t>(n));
  // With this cipher all objects share the file key, so object number and generation have no
  // influence.
  if (doc->cipher == 2) {
    *keyLength = n;
    return;
  }
  if (doc->cipher != 0 && doc->cipher != 1) {
    *keyLength = 0;
    return;
  }
  int len = n;
  // Three bytes of the object number and two of the generation, lowest first: object 300,
  // generation 0 adds 2C 01 00 00 00.
  buffer[len++] = static_cast<unsigned char>(objectNumber & 0xFF);
  buffer[len++] = static_cast<unsigned char>((objectNumber >> 8) & 0xFF);
  buffer[len++] = static_cast<unsigned char>((objectNumber >> 16) & 0xFF);
  buffer[len++] = static_cast<unsigned char>(generation & 0xFF);
  buffer[len++] = static_cast<unsigned char>((generation >> 8) & 0xFF);
  if (doc->cipher == 1) {
    std::memcpy(buffer + len, "sAlT", 4);
    len += 4;
  }
  // RC4 uses n + 5 bytes of the digest, at most 16, so a 5-byte file key gives a 10-byte object
  // key; AES uses all 16.
  WipedBytes<16> digest;
  PdfDocument::md5(buffer, len, digest.b);
  ZeroizeMemory(buffer, static_cast<std::size_t>(len));
  std::memcpy(buffer, digest.b, 16);
  *keyLength = doc->cipher == 1 ? 16 : (n + 5 < 16 ? n + 5 : 16);
}

bool decryptStream(PdfDocument* doc, const char* data, long len, std::string* out, int objectNumber, int generation)
{
  // Null data is accepted when len is 0.
  if (doc == nullptr || out == nullptr || len < 0 || (len > 0 && data == nullptr)) return false;
  if (doc->cipher != 0 && doc->cipher != 1 && doc->cipher != 2) return false;
  WipedBytes<48> key;
  int keyLength = 0;
  generateStreamKey(doc, objectNumber, generation, key.b, &keyLength);
  // RC4 keeps the length and works for any len, 0 included. It has no integrity check, so true
  // does not prove that the key was right.
  if (doc->cipher == 0) {
    rc4(key.b, keyLength, data, static_cast<std::size_t>(len), *out);
    return true;
  }
  // An IV and whole blocks behind it; anything shorter cannot decrypt.
  if (len < 32 || len % 16 != 0) return false;
  try {
    // The IV is the first 16 bytes and the padded text follows: 48 bytes of input are 32 of
    // ciphertext and unpad to between 16 and 31 bytes.
    std::string plain = aesCbc(LV_SYM_ENC_DIR_DECRYPT, key.b, static_cast<unsigned>(keyLength),
                               reinterpret_cast<const unsigned char*>(data),
                               reinterpret_cast<const unsigned char*>(data) + 16, static_cast<std::size_t>(len) - 16, true);
    // Nothing left after unpadding counts as a failure. out is replaced only after this test, so a
    // failed AES call leaves it as it was.
    if (plain.empty()) return false;
    out->swap(plain);
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

bool encryptBuffer(PdfDocument* doc, const char* data, long len, std::string* out, int objectNumber, int generation)
{
  if (doc == nullptr || out == nullptr || len < 0 || (len > 0 && data == nullptr)) return false;
  if (doc->cipher != 0 && doc->cipher != 1 && doc->cipher != 2) return false;
  WipedBytes<48> key;
  int keyLength = 0;
  generateStreamKey(doc, objectNumber, generation, key.b, &keyLength);
  if (doc->cipher == 0) {
    rc4(key.b, keyLength, data, static_cast<std::size_t>(len), *out);
    return true;
  }
  // A new random IV per call makes equal texts encrypt differently. It goes in front of the
  // ciphertext, where decryptStream expects it.
  unsigned char iv[16];
  fillWithRandomBytes(iv, iv + sizeof iv);
  try {
    // Padding always adds 1 to 16 bytes: 20 bytes become 32, and 48 with the IV.
    std::string cipherText = aesCbc(LV_SYM_ENC_DIR_ENCRYPT, key.b, static_cast<unsigned>(keyLength), iv,
                                    reinterpret_cast<const unsigned char*>(data), static_cast<std::size_t>(len), true);
    out->assign(reinterpret_cast<const char*>(iv), sizeof iv);
    out->append(cipherText);
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

void decompress(const std::string& in, std::string& out, PdfDocument* doc, int objectNumber, int generation)
{
  // A null doc stands for data that is not encrypted. Otherwise decryption must come first,
  // because the stream was compressed before it was encrypted.
  if (doc == nullptr) {
    decompress(in.data(), in.size(), out);
    return;
  }
  std::string plain;
  if (!decryptStream(doc, in.data(), static_cast<long>(in.size()), &plain, objectNumber, generation))
    throw PdfFmtException("Cannot decrypt stream");
  decompress(plain.data(), plain.size(), out);
}
