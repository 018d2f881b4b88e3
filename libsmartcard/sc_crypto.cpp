// The card library's crypto functions over its own algorithm vocabulary: sizes
// and names, DigestInfo prologs, the combined suites, block helpers, the
// mapping onto the crypto library, hashing, KDF1/KDF3, random generators and
// Diffie-Hellman over GF(p). Nothing of the crypto library escapes: every call
// into it is caught here and turned into a plain failure result.
#include "sc_crypto.h"

#include <fcntl.h>
#include <sys/random.h>
#include <sys/time.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <memory>
#include <vector>

#include "LvBc.h"
#include "LvHashFactory.h"
#include "LvMac.h"
#include "LvRbgDss.h"
#include "LvSha1.h"
#include "LvSymEnc.h"
#include "lvdhgfp.h"
#include "lvgfpkeydomain.h"
#include "sc_cryptotypes.h"

namespace {

// The writes go through a volatile pointer so that the compiler cannot drop them as dead stores
// when the buffer is about to go out of scope, as a plain memset could be.
void wipe(void* p, std::size_t n) {
  volatile unsigned char* v = static_cast<volatile unsigned char*>(p);
  while (n--) *v++ = 0;
}

// A heap block wiped before release.
struct SecretBlock {
  // The vector gets its full size here and must not grow later: a reallocation would release the
  // old storage without passing through the wipe in the destructor.
  explicit SecretBlock(std::size_t n) : bytes(n) {}
  ~SecretBlock() { wipe(bytes.data(), bytes.size()); }
  std::vector<unsigned char> bytes;
};

}  // namespace

// ---- Sizes and names ----

unsigned int scGetHashBytes(SCHashAlgo algo) {
  // A result of 0 stands for no usable hash, which covers the none and default values. The key
  // derivation functions test for it before they create a context.
  switch (algo) {
    case SC_HASH_ALGO_SHA1: return 20;
    case SC_HASH_ALGO_SHA224: return 28;
    case SC_HASH_ALGO_SHA256: return 32;
    case SC_HASH_ALGO_SHA384: return 48;
    case SC_HASH_ALGO_SHA512: return 64;
    case SC_HASH_ALGO_MD5:
    case SC_HASH_ALGO_MD2:
    case SC_HASH_ALGO_RIPEMD128: return 16;
    case SC_HASH_ALGO_RIPEMD160: return 20;
    default: return 0;
  }
}

unsigned int scGetBcBlockBytes(SCBcAlgo algo) {
  switch (algo) {
    case SC_BC_ALGO_DES:
    case SC_BC_ALGO_3DES112:
    case SC_BC_ALGO_3DES:
    case SC_BC_ALGO_RC2: return 8;
    case SC_BC_ALGO_AES:
    case SC_BC_ALGO_AES192:
    case SC_BC_ALGO_AES256: return 16;
    default: return 0;
  }
}

// Key sizes count whole bytes, so the DES family includes its parity bits: 8, 16 and 24. RC2 takes
// keys of varying length, and 128 is its upper limit.
unsigned int scGetBcKeyBytes(SCBcAlgo algo) {
  switch (algo) {
    case SC_BC_ALGO_DES: return 8;
    case SC_BC_ALGO_3DES112: return 16;
    case SC_BC_ALGO_3DES: return 24;
    case SC_BC_ALGO_AES: return 16;
    case SC_BC_ALGO_AES192: return 24;
    case SC_BC_ALGO_AES256: return 32;
    case SC_BC_ALGO_RC2: return 128;
    default: return 0;
  }
}

// The meaning of algo depends on mac: a block cipher for the four cipher-based MACs, a hash for
// HMAC. The result is the untruncated length, for example 8 for a retail MAC over DES and 32 for
// HMAC with SHA-256.
unsigned int scGetMacBytes(SCMacAlgo mac, int algo) {
  switch (mac) {
    case SC_MAC_ALGO_RETAIL:
    case SC_MAC_ALGO_CBC:
    case SC_MAC_ALGO_CMAC:
    case SC_MAC_ALGO_EMAC: return scGetBcBlockBytes(static_cast<SCBcAlgo>(algo));
    case SC_MAC_ALGO_HMAC: return scGetHashBytes(static_cast<SCHashAlgo>(algo));
    default: return 0;
  }
}

// Retail MAC and EMAC work with two cipher keys, hence the doubling: retail over DES needs 2 * 8 =
// 16 bytes, EMAC over AES-256 needs 2 * 32 = 64. For HMAC the key is taken to be as long as the
// hash.
unsigned int scGetMacKeyBytes(SCMacAlgo mac, int algo) {
  switch (mac) {
    case SC_MAC_ALGO_RETAIL:
    case SC_MAC_ALGO_EMAC: return 2 * scGetBcKeyBytes(static_cast<SCBcAlgo>(algo));
    case SC_MAC_ALGO_CBC:
    case SC_MAC_ALGO_CMAC: return scGetBcKeyBytes(static_cast<SCBcAlgo>(algo));
    case SC_MAC_ALGO_HMAC: return scGetHashBytes(static_cast<SCHashAlgo>(algo));
    default: return 0;
  }
}

// The range test relies on the three AES values being contiguous in the enum, with AES first and
// AES256 last. A new cipher value placed between them would count as AES.
bool scBcIsAes(SCBcAlgo algo) { return algo >= SC_BC_ALGO_AES && algo <= SC_BC_ALGO_AES256; }
bool scBcIs3Des(SCBcAlgo algo) { return algo == SC_BC_ALGO_3DES112 || algo == SC_BC_ALGO_3DES; }

// Inverse of scGetBcKeyBytes for the AES family. The lengths are in bytes, so 128 is not accepted
// as a bit count and gives SC_BC_ALGO_NONE.
SCBcAlgo scBcAlgoByAesKeyLength(unsigned int len) {
  switch (len) {
    case 16: return SC_BC_ALGO_AES;
    case 24: return SC_BC_ALGO_AES192;
    case 32: return SC_BC_ALGO_AES256;
    default: return SC_BC_ALGO_NONE;
  }
}

SCBcAlgo scBcAlgoByDesKeyLength(unsigned int len) {
  switch (len) {
    case 8: return SC_BC_ALGO_DES;
    case 16: return SC_BC_ALGO_3DES112;
    case 24: return SC_BC_ALGO_3DES;
    default: return SC_BC_ALGO_NONE;
  }
}

namespace {
// Display names for the values -1 ... n-2; index 0 is the default.
const char* pick(const char* const* names, int count, int value) {
  // The shift by one makes room for the default value -1: -1 gives index 0, 0 gives index 1, and 1
  // gives index 2, the first real algorithm. A value outside the table gives an empty string, not
  // null, so the result can go straight into a %s.
  const int i = value + 1;
  return (i >= 0 && i < count) ? names[i] : "";
}
}  // namespace

// The table order must follow the enum values, and the count passed to pick must equal the number
// of entries, since pick checks its index against that count alone. The same holds for the four
// name functions below.
const char* scGetHashAlgoName(SCHashAlgo algo) {
  static const char* const n[] = {"<default>", "<none>", "SHA-1", "SHA-224", "SHA-256", "SHA-384",
                                  "SHA-512", "MD-5", "MD-2", "RIPEMD-128", "RIMPEMD-160"};
  return pick(n, 11, algo);
}
const char* scGetBcAlgoName(SCBcAlgo algo) {
  static const char* const n[] = {"<default>", "<none>", "DES", "3DES_112", "3DES", "AES", "AES192", "AES256",
                                  "RC-2"};
  return pick(n, 9, algo);
}
const char* scGetEncAlgoName(SCEncAlgo algo) {
  static const char* const n[] = {"<default>", "<none>", "ECB", "CBC", "OFB", "CFB", "CTR"};
  return pick(n, 7, algo);
}
const char* scGetMacAlgoName(SCMacAlgo algo) {
  static const char* const n[] = {"<default>", "<none>", "Retail-MAC", "CBC-MAC", "HMAC", "CMAC", "EMAC"};
  return pick(n, 7, algo);
}
const char* scGetPadAlgoName(SCPadAlgo algo) {
  static const char* const n[] = {"<default>", "<none>", "NoPad", "GuardPad", "ZeroPad", "Pkcs5Pad"};
  return pick(n, 6, algo);
}

namespace {
// snprintf returns the length it would have needed, not what it stored. This turns it into the
// number of characters really in the buffer: 40 for a size of 32 becomes 31, and an error becomes
// 0.
int clampWritten(int n, int size) { return n < 0 ? 0 : (n >= size ? size - 1 : n); }
}  // namespace

// Builds names such as "DES-Retail-MAC-GuardPad", for which it returns 23. The parameter buf is
// really a pointer, so the size 32 has to be spelled out: sizeof would give the size of the
// pointer.
int scFormatMacAlgoName(char buf[32], SCMacAlgo mac, int algo, SCPadAlgo pad) {
  int n;
  if (mac == SC_MAC_ALGO_HMAC)
    n = std::snprintf(buf, 32, "%s-HMAC", scGetHashAlgoName(static_cast<SCHashAlgo>(algo)));
  else
    n = std::snprintf(buf, 32, "%s-%s", scGetBcAlgoName(static_cast<SCBcAlgo>(algo)), scGetMacAlgoName(mac));
  n = clampWritten(n, 32);
  // The padding is added only if it is set and at least one more character fits before the
  // terminator. A full buffer keeps its truncated name.
  if (pad != 0 && n < 31) {
    // pick returns an empty string for a value outside the table, and that selects the hexadecimal
    // form, so an unexpected padding value still shows up in the text.
    const char* pn = scGetPadAlgoName(pad);
    int m = *pn ? std::snprintf(buf + n, 32 - n, "-%s", pn)
                : std::snprintf(buf + n, 32 - n, "unknown_%02x", static_cast<unsigned>(pad) & 0xFFu);
    n += clampWritten(m, 32 - n);
  }
  return n;
}

int scFormatEncAlgoName(char buf[32], SCEncAlgo mode, SCBcAlgo cipher, SCPadAlgo pad) {
  return clampWritten(std::snprintf(buf, 32, "%s-%s-%s", scGetBcAlgoName(cipher), scGetEncAlgoName(mode),
                                    scGetPadAlgoName(pad)),
                      32);
}

// ---- DigestInfo ----

namespace {
const unsigned char kPrologSha1[] = {0x30, 0x21, 0x30, 0x09, 0x06, 0x05, 0x2b, 0x0e,
                                     0x03, 0x02, 0x1a, 0x05, 0x00, 0x04, 0x14};
const unsigned char kPrologSha224[] = {0x30, 0x2d, 0x30, 0x0d, 0x06, 0x09, 0x60, 0x86, 0x48, 0x01,
                                       0x65, 0x03, 0x04, 0x02, 0x04, 0x05, 0x00, 0x04, 0x1c};
const unsigned char kPrologSha256[] = {0x30, 0x31, 0x30, 0x0d, 0x06, 0x09, 0x60, 0x86, 0x48, 0x01,
                                       0x65, 0x03, 0x04, 0x02, 0x01, 0x05, 0x00, 0x04, 0x20};
const unsigned char kPrologSha384[] = {0x30, 0x41, 0x30, 0x0d, 0x06, 0x09, 0x60, 0x86, 0x48, 0x01,
                                       0x65, 0x03, 0x04, 0x02, 0x02, 0x05, 0x00, 0x04, 0x30};
const unsigned char kPrologSha512[] = {0x30, 0x51, 0x30, 0x0d, 0x06, 0x09, 0x60, 0x86, 0x48, 0x01,
                                       0x65, 0x03, 0x04, 0x02, 0x03, 0x05, 0x00, 0x04, 0x40};
const unsigned char kPrologMd5[] = {0x30, 0x20, 0x30, 0x0c, 0x06, 0x08, 0x2a, 0x86, 0x48,
                                    0x86, 0xf7, 0x0d, 0x02, 0x05, 0x05, 0x00, 0x04, 0x10};
const unsigned char kPrologMd2[] = {0x30, 0x20, 0x30, 0x0c, 0x06, 0x08, 0x2a, 0x86, 0x48,
                                    0x86, 0xf7, 0x0d, 0x02, 0x02, 0x05, 0x00, 0x04, 0x10};
const unsigned char kPrologRipemd128[] = {0x30, 0x1e, 0x30, 0x0a, 0x06, 0x06, 0x28, 0xcf,
                                          0x06, 0x03, 0x00, 0x32, 0x05, 0x00, 0x04, 0x10};
const unsigned char kPrologRipemd160[] = {0x30, 0x22, 0x30, 0x0a, 0x06, 0x06, 0x28, 0xcf,
                                          0x06, 0x03, 0x00, 0x31, 0x05, 0x00, 0x04, 0x14};

// Shared lookup for writing and recognizing. The sizeof works because the tables are visible here
// as arrays; through a pointer the length would be lost. On false, p and n are left unset and must
// not be read.
bool prologOf(SCHashAlgo algo, const unsigned char*& p, int& n) {
  switch (algo) {
    case SC_HASH_ALGO_SHA1: p = kPrologSha1; n = sizeof kPrologSha1; return true;
    case SC_HASH_ALGO_SHA224: p = kPrologSha224; n = sizeof kPrologSha224; return true;
    case SC_HASH_ALGO_SHA256: p = kPrologSha256; n = sizeof kPrologSha256; return true;
    case SC_HASH_ALGO_SHA384: p = kPrologSha384; n = sizeof kPrologSha384; return true;
    case SC_HASH_ALGO_SHA512: p = kPrologSha512; n = sizeof kPrologSha512; return true;
    case SC_HASH_ALGO_MD5: p = kPrologMd5; n = sizeof kPrologMd5; return true;
    case SC_HASH_ALGO_MD2: p = kPrologMd2; n = sizeof kPrologMd2; return true;
    case SC_HASH_ALGO_RIPEMD128: p = kPrologRipemd128; n = sizeof kPrologRipemd128; return true;
    case SC_HASH_ALGO_RIPEMD160: p = kPrologRipemd160; n = sizeof kPrologRipemd160; return true;
    default: return false;
  }
}

// The caller must make sure that data holds at least as many bytes as the prolog of algo, because
// no length is passed in. scRecognizeHashAlgo does so by switching on the length first.
bool startsWithProlog(const unsigned char* data, SCHashAlgo algo) {
  const unsigned char* p;
  int n;
  return prologOf(algo, p, n) && std::memcmp(data, p, n) == 0;
}
}  // namespace

// Returns the hash length, or 0 if the algorithm has no prolog. Either output pointer may be null
// if the caller does not need it. The prolog returned points to static data and must not be freed.
int scGetDigestInfo(SCHashAlgo algo, const unsigned char** prolog, int* prologLen) {
  const unsigned char* p;
  int n;
  if (!prologOf(algo, p, n)) return 0;
  if (prolog) *prolog = p;
  if (prologLen) *prologLen = n;
  return static_cast<int>(scGetHashBytes(algo));
}

int scWriteDigestInfo(SCHashAlgo algo, const unsigned char* hash, int hashLen, unsigned char* out,
                      unsigned int outSize) {
  const unsigned char* p;
  int n;
  if (!prologOf(algo, p, n) || hashLen != static_cast<int>(scGetHashBytes(algo)) || !hash) return 0;
  const int total = n + hashLen;
  // A buffer that is missing or too small yields the needed size as a negative number, so a caller
  // can ask first and allocate afterwards. For SHA-256 that is -(19 + 32) = -51, whereas 0 means
  // that the input itself was refused.
  if (static_cast<int>(outSize & 0xFFFFu) < total || !out) return -total;
  std::memcpy(out, p, n);
  std::memcpy(out + n, hash, hashLen);
  return total;
}

// Accepts either a bare prolog or a prolog followed by a full hash. The length narrows down the
// candidates and also guarantees enough bytes for the comparison: 51 is 19 + 32 and leaves
// SHA-256, whereas 19 is a prolog alone and leaves four candidates.
SCHashAlgo scRecognizeHashAlgo(const unsigned char* data, int len) {
  if (!data) return SC_HASH_ALGO_NONE;
  auto is = [&](SCHashAlgo a) { return startsWithProlog(data, a); };
  switch (len) {
    case 15:
    case 35: return is(SC_HASH_ALGO_SHA1) ? SC_HASH_ALGO_SHA1 : SC_HASH_ALGO_NONE;
    case 47: return is(SC_HASH_ALGO_SHA224) ? SC_HASH_ALGO_SHA224 : SC_HASH_ALGO_NONE;
    case 51: return is(SC_HASH_ALGO_SHA256) ? SC_HASH_ALGO_SHA256 : SC_HASH_ALGO_NONE;
    case 67: return is(SC_HASH_ALGO_SHA384) ? SC_HASH_ALGO_SHA384 : SC_HASH_ALGO_NONE;
    case 83: return is(SC_HASH_ALGO_SHA512) ? SC_HASH_ALGO_SHA512 : SC_HASH_ALGO_NONE;
    case 19:
      for (SCHashAlgo a : {SC_HASH_ALGO_SHA224, SC_HASH_ALGO_SHA256, SC_HASH_ALGO_SHA384, SC_HASH_ALGO_SHA512})
        if (is(a)) return a;
      return SC_HASH_ALGO_NONE;
    case 18:
    case 34:
      if (is(SC_HASH_ALGO_MD5)) return SC_HASH_ALGO_MD5;
      if (is(SC_HASH_ALGO_MD2)) return SC_HASH_ALGO_MD2;
      return SC_HASH_ALGO_NONE;
    // 32 is the 16-byte RIPEMD-128 prolog plus a 16-byte hash. A bare SHA-256 hash is also 32
    // bytes long but carries no prolog, so it belongs in scRecognizeHashAlgoByLength.
    case 32: return is(SC_HASH_ALGO_RIPEMD128) ? SC_HASH_ALGO_RIPEMD128 : SC_HASH_ALGO_NONE;
    case 36: return is(SC_HASH_ALGO_RIPEMD160) ? SC_HASH_ALGO_RIPEMD160 : SC_HASH_ALGO_NONE;
    case 16:
      if (is(SC_HASH_ALGO_RIPEMD128)) return SC_HASH_ALGO_RIPEMD128;
      if (is(SC_HASH_ALGO_RIPEMD160)) return SC_HASH_ALGO_RIPEMD160;
      return SC_HASH_ALGO_NONE;
    default: return SC_HASH_ALGO_NONE;
  }
}

// Length alone is ambiguous for two sizes, and a fixed choice is made: 16 gives MD5, although MD2
// and RIPEMD-128 are equally long, and 20 gives SHA-1, not RIPEMD-160.
SCHashAlgo scRecognizeHashAlgoByLength(unsigned int len) {
  switch (len) {
    case 16: return SC_HASH_ALGO_MD5;
    case 20: return SC_HASH_ALGO_SHA1;
    case 28: return SC_HASH_ALGO_SHA224;
    case 32: return SC_HASH_ALGO_SHA256;
    case 48: return SC_HASH_ALGO_SHA384;
    case 64: return SC_HASH_ALGO_SHA512;
    default: return SC_HASH_ALGO_NONE;
  }
}

// ---- Algorithm suites ----

namespace {
struct AlgoRow {
  SCAlgorithm id;
  const char* name;
  // In a column, 0 means that the suite does not use this part and -1 means that the choice is
  // left at the default. The order is shared with the accessors, which pass fixed indices, and
  // with the want array in scAlgorithmBuild; all three must change together.
  int col[7];  // KDF hash, MAC, MAC cipher, MAC pad, enc mode, enc cipher, enc pad
};

// Short aliases that keep the table readable. An unscoped enum is used because its values convert
// to the int columns without casts, although they come from several different enums.
enum { H1 = SC_HASH_ALGO_SHA1, H256 = SC_HASH_ALGO_SHA256, RM = SC_MAC_ALGO_RETAIL, EM = SC_MAC_ALGO_EMAC,
       CM = SC_MAC_ALGO_CMAC, GP = SC_PAD_ALGO_GUARDPAD, CBC = SC_ENC_ALGO_CBC, D = SC_BC_ALGO_DES,
       T = SC_BC_ALGO_3DES112, A1 = SC_BC_ALGO_AES, A2 = SC_BC_ALGO_AES192, A3 = SC_BC_ALGO_AES256 };

// Row order matters, since scAlgorithmBuild returns the first match. The 3DES suites pair a single
// DES MAC cipher with a 3DES112 encryption cipher: the retail MAC doubles the DES key, so both
// keys come to 16 bytes.
const AlgoRow scAlgoMap[] = {
    {101, "3des-devauth-sha1", {H1, RM, D, GP, CBC, T, GP}},
    {102, "3des-devauth-sha256", {H256, RM, D, GP, CBC, T, GP}},
    {111, "3des-roleauth", {0, RM, D, GP, CBC, T, GP}},
    {112, "3des-minidriver-auth", {0, 0, 0, 0, CBC, T, GP}},
    {201, "aes128-devauth-sha1-emac", {H1, EM, A1, GP, CBC, A1, GP}},
    {202, "aes192-devauth-sha1-emac", {H1, EM, A2, GP, CBC, A2, GP}},
    {203, "aes256-devauth-sha1-emac", {H1, EM, A3, GP, CBC, A3, GP}},
    {211, "aes128-devauth-sha1-cmac", {H1, CM, A1, GP, CBC, A1, GP}},
    {212, "aes192-devauth-sha1-cmac", {H1, CM, A2, GP, CBC, A2, GP}},
    {213, "aes256-devauth-sha1-cmac", {H1, CM, A3, GP, CBC, A3, GP}},
    {221, "aes128-devauth-sha256-emac", {H256, EM, A1, GP, CBC, A1, GP}},
    {222, "aes192-devauth-sha256-emac", {H256, EM, A2, GP, CBC, A2, GP}},
    {223, "aes256-devauth-sha256-emac", {H256, EM, A3, GP, CBC, A3, GP}},
    {231, "aes128-devauth-sha256-cmac", {H256, CM, A1, GP, CBC, A1, GP}},
    {232, "aes192-devauth-sha256-cmac", {H256, CM, A2, GP, CBC, A2, GP}},
    {233, "aes256-devauth-sha256-cmac", {H256, CM, A3, GP, CBC, A3, GP}},
    {251, "aes128-roleauth-emac", {0, EM, A1, GP, CBC, A1, GP}},
    {252, "aes192-roleauth-emac", {0, EM, A2, GP, CBC, A2, GP}},
    {253, "aes256-roleauth-emac", {0, EM, A3, GP, CBC, A3, GP}},
    {261, "aes128-roleauth-cmac", {0, CM, A1, GP, CBC, A1, GP}},
    {262, "aes192-roleauth-cmac", {0, CM, A2, GP, CBC, A2, GP}},
    {263, "aes256-roleauth-cmac", {0, CM, A3, GP, CBC, A3, GP}},
    {271, "aes128-encryption", {0, 0, 0, 0, CBC, A1, -1}},
    {272, "aes192-encryption", {0, 0, 0, 0, CBC, A2, -1}},
    {273, "aes256-encryption", {0, 0, 0, 0, CBC, A3, -1}},
    {0, "default", {-1, -1, -1, -1, -1, -1, -1}},
    {-1, nullptr, {0, 0, 0, 0, 0, 0, 0}},
};

// The closing row has the id -1 and is part of the search, so looking up -1 finds a row without a
// name and with zero columns. Callers that use the name must therefore test it as well as the row.
const AlgoRow* findRow(SCAlgorithm id) {
  for (const AlgoRow& r : scAlgoMap)
    if (r.id == id) return &r;
  return nullptr;
}

// An unknown id yields 0 in every column, the same as a part the suite does not use. To tell the
// two apart a caller has to check the id itself.
int column(SCAlgorithm id, int c) {
  const AlgoRow* r = findRow(id);
  return r ? r->col[c] : 0;
}

// Letters and digits only, lower case: punctuation does not count.
bool sameIgnoringPunct(const char* a, const char* b) {
  for (;;) {
    while (*a && std::ispunct(static_cast<unsigned char>(*a))) ++a;
    while (*b && std::ispunct(static_cast<unsigned char>(*b))) ++b;
    // Trailing punctuation has been skipped by now, so the names match only if both are used up
    // together. "AES128_DevAuth_SHA1_EMAC" equals "aes128-devauth-sha1-emac", but a name that is
    // merely a prefix does not match. Spaces are not punctuation and do count.
    if (!*a || !*b) return !*a && !*b;
    if (std::tolower(static_cast<unsigned char>(*a)) != std::tolower(static_cast<unsigned char>(*b))) return false;
    ++a;
    ++b;
  }
}

// One buffer serves all unknown ids, so a name returned from it holds until the next lookup of an
// unknown id. A caller that wants to keep it must copy it.
char g_unknownName[32];
}  // namespace

const char* scAlgorithmGetName(SCAlgorithm id) {
  const AlgoRow* r = findRow(id);
  if (r && r->name) return r->name;
  std::snprintf(g_unknownName, sizeof g_unknownName, "unknown-%d", static_cast<int>(id));
  return g_unknownName;
}

// Returns -1 when nothing matches. 0 is a real result, the id of "default", so success must not be
// tested as nonzero.
SCAlgorithm scAlgorithmGetByName(const char* name) {
  if (!name) return -1;
  for (const AlgoRow& r : scAlgoMap)
    if (r.name && sameIgnoringPunct(name, r.name)) return r.id;
  return -1;
}

SCHashAlgo scAlgorithmGetKdfHashAlgo(SCAlgorithm id) { return static_cast<SCHashAlgo>(column(id, 0)); }
SCMacAlgo scAlgorithmGetMacAlgo(SCAlgorithm id) { return static_cast<SCMacAlgo>(column(id, 1)); }
SCBcAlgo scAlgorithmGetMacBcAlgo(SCAlgorithm id) { return static_cast<SCBcAlgo>(column(id, 2)); }
SCPadAlgo scAlgorithmGetMacPadAlgo(SCAlgorithm id) { return static_cast<SCPadAlgo>(column(id, 3)); }
SCEncAlgo scAlgorithmGetEncAlgo(SCAlgorithm id) { return static_cast<SCEncAlgo>(column(id, 4)); }
SCBcAlgo scAlgorithmGetBcAlgo(SCAlgorithm id) { return static_cast<SCBcAlgo>(column(id, 5)); }
SCPadAlgo scAlgorithmGetEncPadAlgo(SCAlgorithm id) { return static_cast<SCPadAlgo>(column(id, 6)); }

// Finds the suite that has the given parts; -1 in a parameter matches any value. CMAC and CBC with
// AES-128 and guard padding give 231 with a SHA-256 KDF, 261 with KDF hash 0, and 211 with -1,
// because that row comes first.
SCAlgorithm scAlgorithmBuild(SCMacAlgo mac, SCBcAlgo macCipher, SCPadAlgo macPad, SCEncAlgo enc,
                             SCBcAlgo encCipher, SCPadAlgo encPad, SCHashAlgo kdfHash) {
  const int want[7] = {kdfHash, mac, macCipher, macPad, enc, encCipher, encPad};
  for (const AlgoRow& r : scAlgoMap) {
    bool ok = true;
    for (int c = 0; c < 7 && ok; ++c) ok = want[c] == -1 || want[c] == r.col[c];
    if (ok) return r.id;
  }
  // Reached when no row fits. Asking for all zeros ends with the same result, because it matches
  // the closing row, whose id is -1.
  return -1;
}

// ---- Blocks ----

void scXorBlocks(const unsigned char* a, const unsigned char* b, unsigned char* out, unsigned int len) {
  // Each byte is read before its result is written, so out may be the same buffer as a or b.
  // scRbgCtxPrepare uses this to mix a digest into its record in place.
  for (unsigned int i = 0; i < len; ++i) out[i] = static_cast<unsigned char>(a[i] ^ b[i]);
}

// Adds one to a big-endian number and stops at the first byte that does not wrap to zero: 00 ff
// becomes 01 00. A block of all ff wraps to all zeros with no signal to the caller.
void scIncrementBlockBe(unsigned char* block, unsigned int len) {
  if (!block) return;
  for (unsigned int i = len; i-- > 0;)
    if (++block[i] != 0) return;
}

// Same as above with the least significant byte first: ff 00 becomes 00 01.
void scIncrementBlockLe(unsigned char* block, unsigned int len) {
  if (!block) return;
  for (unsigned int i = 0; i < len; ++i)
    if (++block[i] != 0) return;
}

// ---- Mapping onto the crypto library ----

int scGetLvBcAlgoFromSCBcAlgo(SCBcAlgo algo) {
  switch (algo) {
    case SC_BC_ALGO_DES: return LV_BC_ALGO_DES;
    // Both 3DES variants map to one library algorithm, as do the three AES sizes below. The
    // difference lies in the key length alone, which the caller has to carry along separately.
    case SC_BC_ALGO_3DES112:
    case SC_BC_ALGO_3DES: return LV_BC_ALGO_TDES;
    case SC_BC_ALGO_AES:
    case SC_BC_ALGO_AES192:
    case SC_BC_ALGO_AES256: return LV_BC_ALGO_AES;
    case SC_BC_ALGO_RC2: return LV_BC_ALGO_RC2;
    default: return -1;
  }
}

// ECB and CBC have a counterpart here; the other modes, though they have names above, yield -1.
int scGetLvEncAlgoFromSCEncAlgo(SCEncAlgo algo) {
  switch (algo) {
    case SC_ENC_ALGO_ECB: return LV_SYM_ENC_ALGO_ECB;
    case SC_ENC_ALGO_CBC: return LV_SYM_ENC_ALGO_CBC;
    default: return -1;
  }
}

int scGetLvMacAlgoFromSCMacAlgo(SCMacAlgo algo) {
  switch (algo) {
    case SC_MAC_ALGO_RETAIL: return LV_MAC_ALGO_ANSI_MAC;
    case SC_MAC_ALGO_CBC: return LV_MAC_ALGO_CBC_MAC;
    case SC_MAC_ALGO_HMAC: return LV_MAC_ALGO_HMAC;
    case SC_MAC_ALGO_CMAC: return LV_MAC_ALGO_AES_CMAC;
    case SC_MAC_ALGO_EMAC: return LV_MAC_ALGO_EMAC;
    default: return -1;
  }
}

// Encryption and MAC padding have separate mappings because they support different sets: zero
// padding is refused here but accepted for MACs, and PKCS5 the other way round. No padding and an
// unset padding are treated alike.
int scGetLvEncPadAlgoFromSCPadAlgo(SCPadAlgo algo) {
  switch (algo) {
    case SC_PAD_ALGO_NONE:
    case SC_PAD_ALGO_NOPAD: return LV_SYM_ENC_PAD_NONE;
    case SC_PAD_ALGO_GUARDPAD: return LV_SYM_ENC_PAD_80_ZEROS;
    // PKCS7 applies the PKCS5 rule to any block size up to 255 bytes, so it also covers the
    // 16-byte AES block.
    case SC_PAD_ALGO_PKCS5: return LV_SYM_ENC_PAD_PKCS7;
    default: return -1;
  }
}

int scGetLvMacPadAlgoFromSCPadAlgo(SCPadAlgo algo) {
  switch (algo) {
    case SC_PAD_ALGO_NONE:
    case SC_PAD_ALGO_NOPAD: return LV_MAC_PAD_NONE;
    case SC_PAD_ALGO_GUARDPAD: return LV_MAC_PAD_MSG_ONE_ZERO;
    case SC_PAD_ALGO_ZEROPAD: return LV_MAC_PAD_MSG_ZERO;
    default: return -1;
  }
}

// Failure is 0 here, not -1 as in the mappings above, and scHashCreate tests for exactly that. MD2
// has a size, a name and a prolog but no mapping, so it cannot be computed.
int scGetLvHashAlgoFromSCHashAlgo(SCHashAlgo algo) {
  switch (algo) {
    case SC_HASH_ALGO_SHA1:
    case SC_HASH_ALGO_SHA224:
    case SC_HASH_ALGO_SHA256:
    case SC_HASH_ALGO_SHA384:
    // The SHA values are passed through unchanged, so both enums must use the same numbers for
    // them. scGetSCHashAlgoByLvHashAlgo depends on this in the other direction.
    case SC_HASH_ALGO_SHA512: return algo;
    case SC_HASH_ALGO_MD5: return LV_HASH_DHF_ALGO_MD5;
    case SC_HASH_ALGO_RIPEMD128: return LV_HASH_DHF_ALGO_RIPEMD128;
    case SC_HASH_ALGO_RIPEMD160: return LV_HASH_DHF_ALGO_RIPEMD160;
    default: return 0;
  }
}

SCHashAlgo scGetSCHashAlgoByLvHashAlgo(int lvAlgo) {
  switch (lvAlgo) {
    case LV_HASH_DHF_ALGO_SHA1:
    case LV_HASH_DHF_ALGO_SHA224:
    case LV_HASH_DHF_ALGO_SHA256:
    case LV_HASH_DHF_ALGO_SHA384:
    case LV_HASH_DHF_ALGO_SHA512: return static_cast<SCHashAlgo>(lvAlgo);
    case LV_HASH_DHF_ALGO_MD5: return SC_HASH_ALGO_MD5;
    case LV_HASH_DHF_ALGO_RIPEMD128: return SC_HASH_ALGO_RIPEMD128;
    case LV_HASH_DHF_ALGO_RIPEMD160: return SC_HASH_ALGO_RIPEMD160;
    default: return SC_HASH_ALGO_NONE;
  }
}

// ---- Hash contexts ----

struct SCHashCtx {
  SCHashAlgo algo = SC_HASH_ALGO_NONE;
  // Owned by the context but a plain pointer, so deleting the context does not free it;
  // scHashDestroy releases both.
  LvHash* hash = nullptr;
  // True while the hash can take data. scHashFinish clears it, and the next step or finish then
  // starts a new message by itself.
  bool initialised = false;
};

// Returns a context that is ready for scHashStep, or null if the algorithm has no mapping or the
// library fails. The caller owns it and releases it with scHashDestroy.
SCHashCtx* scHashCreate(SCHashAlgo algo) {
  const int lv = scGetLvHashAlgoFromSCHashAlgo(algo);
  if (lv == 0) return nullptr;
  std::unique_ptr<SCHashCtx> ctx(new SCHashCtx);
  ctx->algo = algo;
  try {
    ctx->hash = lvHashCreateObject(static_cast<LvHashAlgo>(lv));
    if (!ctx->hash || !ctx->hash->init()) {
      // The unique_ptr frees the context alone, so the hash object has to be deleted by hand
      // before leaving.
      delete ctx->hash;
      return nullptr;
    }
  } catch (...) {
    return nullptr;
  }
  ctx->initialised = true;
  return ctx.release();
}

void scHashDestroy(SCHashCtx* ctx) {
  if (!ctx) return;
  delete ctx->hash;
  ctx->hash = nullptr;
  ctx->algo = SC_HASH_ALGO_NONE;
  ctx->initialised = false;
  delete ctx;
}

// Starts a new message and discards whatever was stepped in before. The key derivation loops call
// it once per round to reuse a single context.
bool scHashInit(SCHashCtx* ctx) {
  if (!ctx || ctx->algo == SC_HASH_ALGO_NONE || !ctx->hash) return false;
  try {
    if (!ctx->hash->init()) return false;
  } catch (...) {
    return false;
  }
  ctx->initialised = true;
  return true;
}

bool scHashStep(SCHashCtx* ctx, const unsigned char* data, unsigned int len) {
  if (!ctx) return false;
  if (!ctx->initialised && !scHashInit(ctx)) return false;
  // Empty input is a success even with a null pointer. The check comes after the start of a new
  // message, so an empty step following scHashFinish still opens that message.
  if (len == 0) return true;
  if (!data) return false;
  try {
    ctx->hash->step(data, len);
  } catch (...) {
    return false;
  }
  return true;
}

// Returns the number of bytes written. A short buffer receives the leading bytes: SHA-256 with
// outSize 16 writes and returns 16. A caller that needs the full digest must compare the result
// with the hash length, as the key derivation functions do.
unsigned int scHashFinish(SCHashCtx* ctx, unsigned char* out, unsigned int outSize) {
  if (!ctx) return 0;
  if (!ctx->initialised && !scHashInit(ctx)) return 0;
  try {
    ctx->hash->finish();
    ctx->initialised = false;
    unsigned int n = ctx->hash->getHashOctets();
    if (n > outSize) n = outSize;
    if (n && out) std::memcpy(out, ctx->hash->getHashPtr(), n);
    // With a null out the message is still closed, but 0 is returned because nothing was
    // delivered.
    return out ? n : 0;
  } catch (...) {
    ctx->initialised = false;
    return 0;
  }
}

// Copies a hash in the middle of a message, so that a common prefix is hashed once and then
// continued in different ways. The copy has its own hash object and needs its own scHashDestroy.
SCHashCtx* scHashClone(const SCHashCtx* ctx) {
  if (!ctx || !ctx->hash) return nullptr;
  std::unique_ptr<SCHashCtx> c(new SCHashCtx);
  c->algo = ctx->algo;
  c->initialised = ctx->initialised;
  try {
    c->hash = ctx->hash->copyObject();
  } catch (...) {
    return nullptr;
  }
  return c->hash ? c.release() : nullptr;
}

SCHashAlgo scGetHashAlgo(const SCHashCtx* ctx) { return ctx ? ctx->algo : SC_HASH_ALGO_NONE; }
unsigned int scHashCtxGetHashBytes(const SCHashCtx* ctx) { return ctx ? scGetHashBytes(ctx->algo) : 0; }

// One-shot hash. It returns 0 on any failure and truncates to outSize in the way scHashFinish
// does.
unsigned int scHashData(SCHashAlgo algo, const unsigned char* data, unsigned int len, unsigned char* out,
                        unsigned int outSize) {
  if (outSize == 0) return 0;
  SCHashCtx* ctx = scHashCreate(algo);
  if (!ctx) return 0;
  unsigned int n = scHashStep(ctx, data, len) ? scHashFinish(ctx, out, outSize) : 0;
  scHashDestroy(ctx);
  return n;
}

unsigned int scHashDataSha1(const unsigned char* data, unsigned int len, unsigned char* out, unsigned int outSize) {
  return scHashData(SC_HASH_ALGO_SHA1, data, len, out, outSize);
}

// ---- Key derivation ----

bool scDeriveKeyKdf1(unsigned char* out, int outLen, SCHashAlgo algo, const unsigned char* z, unsigned int zLen,
                     unsigned int counterStart, const unsigned char* otherInfo, unsigned int otherInfoLen) {
  if (!out || outLen <= 0) return false;
  const unsigned int hlen = scGetHashBytes(algo);
  if (hlen == 0) return false;
  SCHashCtx* ctx = scHashCreate(algo);
  if (!ctx) return false;
  unsigned char counter[4] = {static_cast<unsigned char>(counterStart >> 24),
                              static_cast<unsigned char>(counterStart >> 16),
                              static_cast<unsigned char>(counterStart >> 8), static_cast<unsigned char>(counterStart)};
  // 64 bytes hold the longest digest in scGetHashBytes, SHA-512. A longer hash would make the
  // comparison with hlen below fail, because scHashFinish truncates to this size.
  unsigned char digest[64];
  bool ok = true;
  for (int done = 0; ok && done < outLen;) {
    ok = scHashInit(ctx) && (!z || scHashStep(ctx, z, zLen)) && scHashStep(ctx, counter, 4) &&
         (!otherInfo || otherInfoLen == 0 || scHashStep(ctx, otherInfo, otherInfoLen)) &&
         scHashFinish(ctx, digest, sizeof digest) == hlen;
    if (!ok) break;
    const int n = (outLen - done) < static_cast<int>(hlen) ? outLen - done : static_cast<int>(hlen);
    std::memcpy(out + done, digest, n);
    done += n;
    scIncrementBlockBe(counter, 4);
  }
  wipe(digest, sizeof digest);
  scHashDestroy(ctx);
  // A failure in a later round leaves earlier key bytes in out, so the whole output is cleared.
  // The early returns above happen before anything is written and leave out as it was.
  if (!ok) wipe(out, outLen);
  return ok;
}

// Differs from KDF1 in the order, counter before z, and in a counter of any length that the caller
// supplies as bytes. The counter is incremented in a private copy, so the caller's block keeps its
// value.
bool scDeriveKeyKdf3(unsigned char* out, int outLen, SCHashAlgo algo, const unsigned char* z, int zLen,
                     const unsigned char* counter, unsigned int counterLen, const unsigned char* otherInfo,
                     int otherInfoLen) {
  if (!out || outLen <= 0) return false;
  if (counterLen && !counter) return false;
  const unsigned int hlen = scGetHashBytes(algo);
  if (hlen == 0) return false;
  unsigned char small[256];
  std::unique_ptr<SecretBlock> big;
  unsigned char* work = small;
  // Counters of up to 256 bytes stay on the stack. Longer ones go to a SecretBlock, whose
  // destructor wipes them, while the stack buffer is wiped explicitly at the end.
  if (counterLen > sizeof small) {
    big.reset(new SecretBlock(counterLen));
    work = big->bytes.data();
  }
  if (counterLen) std::memcpy(work, counter, counterLen);
  SCHashCtx* ctx = scHashCreate(algo);
  if (!ctx) return false;
  unsigned char digest[64];
  bool ok = true;
  for (int done = 0; ok && done < outLen;) {
    ok = scHashInit(ctx) && (counterLen == 0 || scHashStep(ctx, work, counterLen)) &&
         (!z || zLen <= 0 || scHashStep(ctx, z, static_cast<unsigned int>(zLen))) &&
         (!otherInfo || otherInfoLen <= 0 || scHashStep(ctx, otherInfo, static_cast<unsigned int>(otherInfoLen))) &&
         scHashFinish(ctx, digest, sizeof digest) == hlen;
    if (!ok) break;
    const int n = (outLen - done) < static_cast<int>(hlen) ? outLen - done : static_cast<int>(hlen);
    std::memcpy(out + done, digest, n);
    done += n;
    scIncrementBlockBe(work, counterLen);
  }
  wipe(digest, sizeof digest);
  wipe(small, sizeof small);
  scHashDestroy(ctx);
  if (!ok) wipe(out, outLen);
  return ok;
}

// Turns a number into the counter block that scDeriveKeyKdf3 expects. A size of 0 means the usual
// 4 bytes, and 0x10000 is the upper limit.
bool scDeriveKeyKdf3Counter(unsigned char* out, int outLen, SCHashAlgo algo, const unsigned char* z,
                            unsigned int zLen, int counterStart, unsigned int counterSize,
                            const unsigned char* otherInfo, int otherInfoLen) {
  if (counterSize == 0) counterSize = 4;
  if (counterSize > 0x10000) return false;
  std::vector<unsigned char> block(counterSize, 0);
  const unsigned int v = static_cast<unsigned int>(counterStart);
  const unsigned int w = counterSize < 4 ? counterSize : 4;
  // The value is placed big-endian at the end of the block, with zeros in front. If the block has
  // fewer than 4 bytes the high bytes are lost: 0x00012345 with size 2 becomes 23 45.
  for (unsigned int i = 0; i < w; ++i) block[counterSize - 1 - i] = static_cast<unsigned char>(v >> (8 * i));
  return scDeriveKeyKdf3(out, outLen, algo, z, static_cast<int>(zLen), block.data(), counterSize, otherInfo,
                         otherInfoLen);
}

// ---- Random generators ----

namespace {
// The flag opened lets the caller tell a device that does not exist from one that failed while
// being read. True is returned only if all len bytes arrived.
bool readDevice(const char* path, unsigned char* p, std::size_t len, bool& opened) {
  int fd = ::open(path, O_RDONLY | O_CLOEXEC);
  opened = fd >= 0;
  if (fd < 0) return false;
  std::size_t got = 0;
  while (got < len) {
    ssize_t r = ::read(fd, p + got, len - got);
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0) break;
    got += static_cast<std::size_t>(r);
  }
  ::close(fd);
  return got == len;
}
}  // namespace

bool scOsGenRandom(void* buf, std::size_t len) {
  if (len == 0) return true;
  if (!buf) return false;
  unsigned char* p = static_cast<unsigned char*>(buf);
  std::size_t got = 0;
  bool useDevices = false;
  while (got < len) {
    ssize_t r = ::getrandom(p + got, len - got, 0);
    // A signal can interrupt the call before any byte is delivered; it is then simply repeated. A
    // short result is no error either, as the loop continues behind the bytes already received.
    if (r < 0 && errno == EINTR) continue;
    // ENOSYS means that the kernel lacks getrandom, and it is the one error that leads to the
    // device files. Other errors end the function with false.
    if (r < 0 && errno == ENOSYS) {
      useDevices = true;
      break;
    }
    if (r <= 0) return false;
    got += static_cast<std::size_t>(r);
  }
  if (!useDevices) return true;
  bool opened = false;
  if (readDevice("/dev/urandom", p, len, opened)) return true;
  // /dev/random is tried only if /dev/urandom could not be opened. Once it was open, a failed read
  // is final.
  if (opened) return false;
  return readDevice("/dev/random", p, len, opened);
}

namespace {
// Process-wide state of the seeding: the counter goes into each seed record, so two records made
// at the same moment still differ.
unsigned int g_rbgCalls = 0;
bool g_crandSeeded = false;

// The raw material for a seed. It is copied into a 256-byte buffer in scRbgCtxPrepare, so the
// struct must not grow beyond that size.
struct SeedRecord {
  unsigned int counter;
  long long seconds;
  long long tvSec;
  long long tvUsec;
  long long pid;
  long long sidXorPpid;
  long long hostId;
  int crand;
  unsigned char os[64];
};
}  // namespace

bool scRbgCtxInit(LvRbgDss32* rbg, const unsigned char* seed, std::size_t seedLen) {
  if (!rbg || !seed) return false;
  try {
    rbg->init(seed, static_cast<unsigned int>(seedLen));
  } catch (...) {
    return false;
  }
  return true;
}

// Seeds the generator from a record of system values and 64 bytes of system randomness, mixed with
// SHA-1 and the caller's optional extra data. It can be called again on an existing generator to
// seed it anew.
bool scRbgCtxPrepare(LvRbgDss32* rbg, const unsigned char* extra, std::size_t extraLen) {
  if (!rbg) return false;
  unsigned int n = 0;
  try {
    n = rbg->getSeedMaxOctets();
  } catch (...) {
    return false;
  }
  // The seed is taken from the front of the 256-byte record, so its length is capped at that size.
  if (n > 256) n = 256;
  // srand runs once per process. Calling it each time would restart the same rand sequence for all
  // calls within one second.
  if (!g_crandSeeded) {
    std::srand(static_cast<unsigned int>(std::time(nullptr)));
    g_crandSeeded = true;
  }
  ++g_rbgCalls;

  unsigned char record[256];
  std::memset(record, 0, sizeof record);
  SeedRecord s;
  // Clears the padding between the fields too, since the struct is copied and hashed as raw bytes.
  std::memset(&s, 0, sizeof s);
  s.counter = g_rbgCalls;
  s.seconds = static_cast<long long>(std::time(nullptr));
  struct timeval tv;
  ::gettimeofday(&tv, nullptr);
  s.tvSec = tv.tv_sec;
  s.tvUsec = tv.tv_usec;
  s.pid = ::getpid();
  s.sidXorPpid = static_cast<long long>(::getsid(0)) ^ static_cast<long long>(::getppid());
  s.hostId = ::gethostid();
  s.crand = std::rand();
  const bool osOk = scOsGenRandom(s.os, sizeof s.os);
  std::memcpy(record, &s, sizeof s);
  wipe(&s, sizeof s);
  // Without system randomness there is no seed at all: the remaining fields are times and process
  // ids, which can be guessed.
  if (!osOk) {
    wipe(record, sizeof record);
    return false;
  }

  bool ok = true;
  SCHashCtx* sha = scHashCreate(SC_HASH_ALGO_SHA1);
  if (!sha) ok = false;
  unsigned int tag = 0x5EED0001u;
  unsigned char digest[20];
  // Each round hashes the tag, the whole record and extra, then XORs the digest into the next 20
  // bytes. Hashing all 256 bytes lets material behind position n influence the seed as well. With
  // n = 64 there are four rounds, the last covering 4 bytes. The changing tag gives every round a
  // different input.
  for (unsigned int off = 0; ok && off < n; off += 20, ++tag) {
    const unsigned char t[4] = {static_cast<unsigned char>(tag >> 24), static_cast<unsigned char>(tag >> 16),
                                static_cast<unsigned char>(tag >> 8), static_cast<unsigned char>(tag)};
    ok = scHashInit(sha) && scHashStep(sha, t, 4) && scHashStep(sha, record, sizeof record) &&
         (!extra || extraLen == 0 || scHashStep(sha, extra, static_cast<unsigned int>(extraLen))) &&
         scHashFinish(sha, digest, sizeof digest) == 20;
    const unsigned int m = (n - off) < 20 ? n - off : 20;
    if (ok) scXorBlocks(record + off, digest, record + off, m);
  }
  scHashDestroy(sha);
  wipe(digest, sizeof digest);
  if (ok) ok = scRbgCtxInit(rbg, record, n);
  wipe(record, sizeof record);
  return ok;
}

// Returns a seeded generator or null, never an unseeded one. The caller owns it and releases it
// with scRbgCtxDestroy.
LvRbgDss32* scRbgCtxCreate(const unsigned char* extra, std::size_t extraLen) {
  LvRbgDss32* rbg = nullptr;
  try {
    rbg = new LvRbgDss32();
  } catch (...) {
    return nullptr;
  }
  if (!scRbgCtxPrepare(rbg, extra, extraLen)) {
    delete rbg;
    return nullptr;
  }
  return rbg;
}

bool scRbgCtxGenRandom(LvRbg* rbg, unsigned char* buf, std::size_t len) {
  if (!rbg) return false;
  if (len == 0) return true;
  if (!buf) return false;
  try {
    while (len) {
      // fillOctets is given an unsigned int, while len is a size_t, so large requests are split. A
      // length of 0x10000001 leads to two calls, the second for a single byte.
      const unsigned int step = len > 0x10000000u ? 0x10000000u : static_cast<unsigned int>(len);
      rbg->fillOctets(buf, step);
      buf += step;
      len -= step;
    }
  } catch (...) {
    return false;
  }
  return true;
}

// Fills the whole buffer first and then replaces just the zero bytes, one at a time. The other
// bytes stay as drawn, so each position takes values from 1 to 255. If it returns false, the
// buffer may still contain zeros.
bool scRbgCtxGenNonzeroRandom(LvRbg* rbg, unsigned char* buf, std::size_t len) {
  if (!scRbgCtxGenRandom(rbg, buf, len)) return false;
  for (std::size_t i = 0; i < len; ++i) {
    // A zero byte is drawn again; 1000 zero draws in a row mean a broken generator.
    for (int tries = 0; buf[i] == 0; ++tries)
      if (tries == 1000 || !scRbgCtxGenRandom(rbg, buf + i, 1)) return false;
  }
  return true;
}

// Accepts null, as delete does; scDhGenerateKeyPair relies on this when the caller brought a
// generator.
void scRbgCtxDestroy(LvRbg* rbg) { delete rbg; }

// Creates, seeds and discards a generator for each call. For many small requests it is cheaper to
// keep one from scRbgCtxCreate and draw from it.
bool scGenRandom(unsigned char* buf, std::size_t len, const unsigned char* extra, std::size_t extraLen) {
  LvRbgDss32* rbg = scRbgCtxCreate(extra, extraLen);
  if (!rbg) return false;
  const bool ok = scRbgCtxGenRandom(rbg, buf, len);
  scRbgCtxDestroy(rbg);
  return ok;
}

bool scGenNonzeroRandom(unsigned char* buf, std::size_t len, const unsigned char* extra, std::size_t extraLen) {
  LvRbgDss32* rbg = scRbgCtxCreate(extra, extraLen);
  if (!rbg) return false;
  const bool ok = scRbgCtxGenNonzeroRandom(rbg, buf, len);
  scRbgCtxDestroy(rbg);
  return ok;
}

// ---- Diffie-Hellman over GF(p) ----

namespace {
// Limits P to 4096 bytes, that is 32768 bits, and sizes the buffers through which numbers leave
// the library.
const unsigned int kMaxDhBytes = 4096;

// The member pointer selects getP, getQ or getG, so the three numbers share one path. A length of
// 0 from the library counts as failure.
bool exportNumber(SCBigNum& to, unsigned (LvGFpKeyDomain::*get)(LvOctet*, unsigned) const,
                  const LvGFpKeyDomain& d) {
  SecretBlock buf(kMaxDhBytes);
  const unsigned n = (d.*get)(buf.bytes.data(), kMaxDhBytes);
  return n > 0 && to.setNumber(buf.bytes.data(), n);
}

// Sets P, Q and G into the domain and marks it valid without checking it.
void importDomain(LvGFpKeyDomain& d, const SCDssParams& p) {
  d.setP(p.P.getNumber(), p.P.getLength());
  d.setQ(p.Q.getNumber(), p.Q.getLength());
  d.setG(p.G.getNumber(), p.G.getLength());
  d.setValidWithoutValidation();
}

bool setMinimal(SCBigNum& to, const LvOctet* bytes, unsigned int len) {
  return to.setNumberNormalized(bytes, len);
}
}  // namespace

bool scDhGenerateParamsFromSeed(const unsigned char* seed, int seedLen, unsigned int pBits, unsigned int qBits,
                                SCDssParams& out, SCDhProgressCallback callback, void* context) {
  // The seed needs at least 20 bytes and P must be at least 32 bits longer than Q: with a Q of 160
  // bits, P starts at 192.
  if (!seed || seedLen < 20 || pBits < qBits + 32 || pBits > 8 * kMaxDhBytes) return false;
  try {
    LvGFpKeyDomain d;
    // The library takes qBits before pBits, the reverse of this function's own order.
    if (!d.generateParams(seed, static_cast<unsigned>(seedLen), qBits, pBits, callback, context)) return false;
    // The numbers are stored one after another, so a failure at Q or G leaves the earlier ones in
    // out. The result may be used only if true is returned.
    return exportNumber(out.P, &LvGFpKeyDomain::getP, d) && exportNumber(out.Q, &LvGFpKeyDomain::getQ, d) &&
           exportNumber(out.G, &LvGFpKeyDomain::getG, d);
  } catch (...) {
    return false;
  }
}

// Draws a 20-byte seed, the minimum that scDhGenerateParamsFromSeed accepts, from the given
// generator or, if rbg is null, from a temporary one.
bool scDhGenerateParams(unsigned int pBits, unsigned int qBits, SCDssParams& out, LvRbg* rbg,
                        SCDhProgressCallback callback, void* context) {
  unsigned char seed[20];
  const bool drawn = rbg ? scRbgCtxGenRandom(rbg, seed, sizeof seed) : scGenRandom(seed, sizeof seed, nullptr, 0);
  const bool ok = drawn && scDhGenerateParamsFromSeed(seed, sizeof seed, pBits, qBits, out, callback, context);
  wipe(seed, sizeof seed);
  return ok;
}

bool scDhGenerateKeyPair(const SCDssParams& params, SCBigNum& privateX, SCBigNum& publicY, LvRbg* rbg) {
  // Stays null when the caller supplies rbg, so the cleanup at the end destroys a generator made
  // here but leaves the caller's alone.
  LvRbgDss32* own = nullptr;
  if (!rbg) {
    own = scRbgCtxCreate(nullptr, 0);
    if (!own) return false;
    rbg = own;
  }
  bool ok = false;
  try {
    LvDhGFpKeyDomain d;
    importDomain(d, params);
    LvDhGFpPublicKey pub;
    LvDhGFpPrivateKey priv;
    generateKeyPair(pub, priv, &d, rbg);
    // The private value passes through this buffer, hence a SecretBlock: it is wiped on leaving
    // the try block, also when an exception is thrown.
    SecretBlock buf(kMaxDhBytes);
    unsigned n = priv.getX(buf.bytes.data(), kMaxDhBytes);
    ok = n > 0 && setMinimal(privateX, buf.bytes.data(), n);
    n = pub.getY(buf.bytes.data(), kMaxDhBytes);
    ok = ok && n > 0 && setMinimal(publicY, buf.bytes.data(), n);
  } catch (...) {
    ok = false;
  }
  // The private key may already be stored when reading the public one fails. Clearing it keeps
  // half a key pair from being taken for a usable one.
  if (!ok) privateX.clear();
  scRbgCtxDestroy(own);
  return ok;
}

// Computes the shared secret from the own private value and the peer's public value. A peer value
// refused by the library arrives here as an exception and becomes false, with secret left
// unassigned.
bool scDhGenerateSecret(const SCDssParams& params, const SCBigNum& privateX, const SCBigNum& peerY,
                        SCBigNum& secret) {
  // Without Q the subgroup check of the peer's value cannot be made.
  if (params.Q.isZero() || params.P.isZero() || params.P.getNormalizedLength() > kMaxDhBytes) return false;
  try {
    LvDhGFpKeyDomain d;
    importDomain(d, params);
    LvDhGFpPublicKey peer;
    // d, peer and own are handed over by address, so they must stay alive until the secret has
    // been read. As locals of the same block they do.
    peer.setDomain(&d);
    peer.setY(peerY.getNormalizedNumber(), peerY.getNormalizedLength());
    LvDhGFpPrivateKey own;
    own.setDomain(&d);
    own.setX(privateX.getNormalizedNumber(), privateX.getNormalizedLength());
    LvDhGFpSecret agreement;
    agreement.setPublicKey(&peer);
    agreement.setPrivateKey(&own);
    agreement.generateSecret();  // refuses y outside [2, p - 2] and y^q != 1
    // At least one byte is reserved so that data() points to real storage even if the library
    // reports a length of 0; the test for n > 0 then decides.
    SecretBlock buf(agreement.getSecretOctets() ? agreement.getSecretOctets() : 1);
    const unsigned n = agreement.getSecret(buf.bytes.data(), static_cast<unsigned>(buf.bytes.size()));
    return n > 0 && setMinimal(secret, buf.bytes.data(), n);
  } catch (...) {
    return false;
  }
}
