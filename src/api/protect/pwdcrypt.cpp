/*
 * Encrypts and decrypts files and memory blocks under a password, with a DER header in front of a
 * Triple DES body. The entry points turn the password text into a short-lived Password holding
 * running hash states, and the file or memory form then wraps the input and output as GenericFile
 * streams for one of two cores. Each core derives its key and IVs from the SHA-1 state, the salt
 * and the iteration count; encryption writes header then body, decryption reads them in that
 * order. A check value in the header lets decryption refuse a wrong password before it writes
 * output. The order init, update or build, use, clean must be kept for a Password, since the cores
 * need its SHA-1 state unfinished.
 */
#include "src/api/protect/pwdcrypt_int.h"

#include <sys/random.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <new>
#include <string>

#include "LvDes.h"
#include "LvEcbCbc.h"
#include "LvException.h"
#include "asnoids.h"
#include "src/api/core/calllog.h"
#include "src/api/core/handlekind.h"
#include "src/src/keys/cbcfilestream.h"
#include "libut/StrUtils.h"
#include "libut/File.h"
#include "libut/ZirizException.h"
#include "src/api/core/callframe.h"
#include "src/api/messages/fileforms.h"
#include "src/api/core/mrvcodes.h"

namespace {

// Decryption returns this for a wrong password and also for input that does not parse as a header,
// so callers cannot tell the two apart.
constexpr int kPassword = 46;       // EMRV_PASSWORD
constexpr int kOpenOutFile = 57;    // EMRV_OP_OUTFILE
constexpr int kReadInFile = 59;     // EMRV_RD_INFILE
constexpr int kWriteOutFile = 62;   // EMRV_WR_OUTFILE

constexpr int kVersion = 2;
// Written into the header by encryption; decryption takes the count from the header, so changing
// this value leaves existing files readable.
constexpr int kIterations = 10000;
// Headers of other writers may ask for more, never for a denial of service.
constexpr long kMaxIterations = 10000000;
// Decryption demands exactly these lengths in the header before it uses the bytes, so changing
// either one makes existing files unreadable.
constexpr unsigned kSaltOctets = 8;
constexpr unsigned kCheckOctets = 16;
const char kMagic[] = "NCRYPT";
// Counts the letters only: the array kMagic has 7 bytes with its terminating zero, which is not
// written to the header.
constexpr unsigned kMagicOctets = 6;

// Leaves by exception, so it may be called only from code that runs inside guarded, as its callers
// here do; otherwise the exception would escape a noexcept function.
[[noreturn]] void assertion(const char* what)
{
  throw ZirizException((std::string("Assertion ") + what + " failed in src/api/pwdcrypt").c_str());
}

// The guard of every operation here: a failure of the crypto library counts
// as an assertion (141, its text kept).
template <class Work>
int guarded(Work&& work) noexcept
{
  // The inner try sits inside the lambda so that the translated exception is still thrown within
  // mrvGuardBasic, which turns it into a return code.
  return mrvGuardBasic([&]() -> int {
    try {
      return work();
    } catch (const LvException& e) {
      throw ZirizException(e.what());
    }
  });
}

// Input and output may be the same buffer, as in the loop of derive: the data is fully hashed
// before getHash writes the result.
void sha1(const unsigned char* data, unsigned length, unsigned char out[20])
{
  LvSha1 h;
  h.init();
  h.step(data, length);
  h.finish();
  h.getHash(20, out);
}

// What the password, salt and count give: T, the 24-byte key, the IV of the
// check value and the IV of the body. Wiped when released.
struct DerivedKeys {
  // All 20 bytes feed the key derivation, but the check value covers only the first 16, two cipher
  // blocks.
  unsigned char t[20];
  unsigned char key[24];
  unsigned char checkIv[8];
  unsigned char bodyIv[8];
  ~DerivedKeys() { ZeroizeMemory(this, sizeof *this); }
};

// Hashes password and salt, then hashes the result again until SHA-1 has run `iterations` times on
// the way to `a`. With 10000 that is one run for the first T, 9998 in the loop and one for `a`.
// The password state is copied, so the caller's stays open and can serve another salt.
void derive(const LvSha1& password, const unsigned char* salt, long iterations, DerivedKeys& k)
{
  LvSha1 h(password);
  h.step(salt, kSaltOctets);
  h.finish();
  h.getHash(20, k.t);
  // Starting at 2 and stopping below the count leaves room for the first hash above and the one
  // that makes `a`; moving either bound changes the keys and makes existing files unreadable.
  for (long i = 2; i < iterations; ++i)
    sha1(k.t, 20, k.t);
  unsigned char a[20];
  unsigned char b[20];
  sha1(k.t, 20, a);
  // One SHA-1 result is 20 bytes and the key needs 24, so a second hash supplies the rest: key
  // bytes 0 to 19 come from `a`, 20 to 23 from b[0..3], and b[4..11] becomes the IV of the check
  // value.
  sha1(a, 20, b);
  std::memcpy(k.key, a, 20);
  std::memcpy(k.key + 20, b, 4);
  LvDes::setOddParity(k.key, 3);
  std::memcpy(k.checkIv, b + 4, 8);
  // Copied from key bytes 8 to 15 after the parity bits were set. Doing it before setOddParity
  // would give another IV, and the first body block of existing files would decrypt wrongly.
  std::memcpy(k.bodyIv, k.key + 8, 8);
  ZeroizeMemory(a, sizeof a);
  ZeroizeMemory(b, sizeof b);
}

// Triple DES in CBC mode without padding over 16 bytes (the check value).
void checkCipher(LvSymEncDir dir, const DerivedKeys& k, const unsigned char* in, unsigned char* out)
{
  // No padding, because input and output are both exactly two 8-byte blocks; padding would make
  // the encrypted value longer than the 16 bytes the header holds.
  LvCbc cbc(LV_BC_ALGO_TDES, LV_SYM_ENC_PAD_NONE);
  cbc.setKey(k.key, sizeof k.key);
  cbc.init(dir, k.checkIv, sizeof k.checkIv);
  // The count from step is the offset at which finish continues, so it does not matter how the
  // cipher splits the 16 bytes between the two calls.
  unsigned n = cbc.step(in, kCheckOctets, out);
  n += cbc.finish(out + n);
  if (n != kCheckOctets)
    assertion("checkLength == 16");
}

// Collects the differences of all n bytes with OR instead of stopping at the first one, so the
// running time does not show how many leading bytes agreed.
bool equalConstantTime(const unsigned char* a, const unsigned char* b, std::size_t n)
{
  unsigned char diff = 0;
  for (std::size_t i = 0; i < n; ++i)
    diff |= static_cast<unsigned char>(a[i] ^ b[i]);
  return diff == 0;
}

// Loops because getrandom may be interrupted by a signal (EINTR, tried again) or return fewer
// bytes than asked. If it gives 5, the next call asks for 3 at offset 5. Any other error gives
// false, and the salt must then not be used.
bool randomSalt(unsigned char* salt)
{
  std::size_t got = 0;
  while (got < kSaltOctets) {
    const ssize_t r = ::getrandom(salt + got, kSaltOctets - got, 0);
    if (r < 0) {
      if (errno == EINTR)
        continue;
      return false;
    }
    got += static_cast<std::size_t>(r);
  }
  return true;
}

// Turns a result of the stream cipher into an interface code. A cipher failure while decrypting
// counts as a wrong password; while encrypting there is no such explanation, so it falls through
// to the assertion, as do unknown results.
int mapCipherResult(int rc, bool decrypting)
{
  switch (rc) {
  case SYMF_OK: return mrvrc::kOk;
  case SYMF_MEMORY: return mrvrc::kMem;
  case SYMF_READ: return kReadInFile;
  case SYMF_WRITE: return kWriteOutFile;
  case SYMF_CIPHER:
    if (decrypting)
      return kPassword;
    [[fallthrough]];
  default: assertion("symResult");
  }
}

// Both hash states must exist; after mrvCleanPassword they are null, so a cleaned Password is
// refused rather than used.
bool usable(const Password* p) { return p != nullptr && p->md5Ctx != nullptr && p->shs1Ctx != nullptr; }

// Runs `form` over a local password built from the text, released on every path.
template <class Form>
int withPassword(const char* passwordText, Form&& form)
{
  // Value-initialised, so both pointers are null before mrvInitPassword fills them.
  Password password{};
  int rc = mrvInitPassword(&password);
  if (rc > mrvrc::kWarning)
    return rc;
  // The form runs only if the text was accepted, so a null text fails here before any file is
  // opened. The result of the cleaning call is dropped, to keep that of the form.
  rc = mrvBuildPassword(passwordText, &password);
  if (rc <= mrvrc::kWarning)
    rc = form(&password);
  mrvCleanPassword(&password);
  return rc;
}

}  // namespace

// ---------------------------------------------------------------- header

PBEParameter::PBEParameter() : ASNsequenceF(0), salt(0), iterationCount(0) {}

// Returns 1 on success, the failing part's own result if that is zero or negative, or EASN_NOMATCH
// if the parts do not fill `length` exactly. With a length of 14 and a salt taking 10, the count
// must take 4; if it takes 3, the sum is 13 and there is no match.
long PBEParameter::read_contents(GenericFile* file, long length)
{
  const unsigned char f = static_cast<unsigned char>(flags & 0xFF);
  long used = salt.read(file, length, f);
  if (used <= 0)
    return used;
  // Nothing is left for the count, so it is refused before a read with a zero or negative length.
  if (used >= length)
    return EASN_NOMATCH;
  const long r = iterationCount.read(file, length - used, f);
  if (r <= 0)
    return r;
  return used + r == length ? 1 : EASN_NOMATCH;
}

long PBEParameter::write_contents(GenericFile* file) const
{
  long r = salt.write(file);
  if (r <= 0)
    return r;
  r = iterationCount.write(file);
  return r <= 0 ? r : 1;
}

// Must add up the same parts that write_contents writes, as the encoded length of the sequence has
// to agree with its body.
long PBEParameter::lenOfBody() const { return salt.getLength() + iterationCount.getLength(); }

AlgoInfo::AlgoInfo() : ASNsequenceF(0) {}

// Same scheme as PBEParameter: the identifier, then the nested parameters, which together must use
// up the whole length.
long AlgoInfo::read_contents(GenericFile* file, long length)
{
  const unsigned char f = static_cast<unsigned char>(flags & 0xFF);
  long used = algorithm.read(file, length, f);
  if (used <= 0)
    return used;
  if (used >= length)
    return EASN_NOMATCH;
  const long r = params.read(file, length - used, f);
  if (r <= 0)
    return r;
  return used + r == length ? 1 : EASN_NOMATCH;
}

long AlgoInfo::write_contents(GenericFile* file) const
{
  long r = algorithm.write(file);
  if (r <= 0)
    return r;
  r = params.write(file);
  return r <= 0 ? r : 1;
}

long AlgoInfo::lenOfBody() const { return algorithm.getLength() + params.getLength(); }

HeaderForCrypt::HeaderForCrypt() : ASNsequenceF(0), magic(0), version(0), check(0) {}

long HeaderForCrypt::read_contents(GenericFile* file, long length)
{
  const unsigned char f = static_cast<unsigned char>(flags & 0xFF);
  // This order is the layout of the header; write_contents repeats it, and the two lists must be
  // kept the same.
  ASNobject* const parts[] = {&magic, &version, &check, &algoInfo};
  long used = 0;
  for (ASNobject* p : parts) {
    // Checked before each part, so a sequence that ends early is no match, while the check after
    // the loop catches surplus bytes at the end.
    if (used >= length)
      return EASN_NOMATCH;
    const long r = p->read(file, length - used, f);
    if (r <= 0)
      return r;
    used += r;
  }
  return used == length ? 1 : EASN_NOMATCH;
}

long HeaderForCrypt::write_contents(GenericFile* file) const
{
  const ASNobject* const parts[] = {&magic, &version, &check, &algoInfo};
  for (const ASNobject* p : parts) {
    const long r = p->write(file);
    if (r <= 0)
      return r;
  }
  return 1;
}

long HeaderForCrypt::lenOfBody() const
{
  return magic.getLength() + version.getLength() + check.getLength() + algoInfo.getLength();
}

// Fills the fields for writing and returns 1, or 0 if a value could not be built, which the caller
// reports as out of memory. `salt` must point to 8 bytes and `checkValue` to 16; both are binary,
// not zero-terminated text.
int HeaderForCrypt::build(int iterations, const char* salt, const char* checkValue, int headerVersion)
{
  if (magic.build(kMagic, kMagicOctets) == 0)
    return 0;
  version = static_cast<unsigned long long>(headerVersion);
  algoInfo.algorithm = OID_SHA1_WITH_DES;
  algoInfo.params.iterationCount = static_cast<unsigned long long>(iterations);
  if (check.build(checkValue, kCheckOctets) == 0 || algoInfo.params.salt.build(salt, kSaltOctets) == 0)
    return 0;
  return 1;
}

// Reads the big-endian content octets by hand. 27 10 gives 0x27, then 0x2710, that is 10000; a
// single FF gives -1. Empty content or more than 4 octets gives false and leaves `count`
// untouched.
bool HeaderForCrypt::getIterCount(long& count) const
{
  const ASNinteger& n = algoInfo.params.iterationCount;
  const long len = n.getContentsLength();
  const unsigned char* p = reinterpret_cast<const unsigned char*>(n.getMemory());
  if (len <= 0 || p == nullptr || len > 4)
    return false;
  // Two's complement, sign-extended from the first octet.
  std::uint32_t v = (p[0] & 0x80) != 0 ? 0xFFFFFFFFu : 0u;
  // Each shift pushes out 8 bits of the sign fill, so with 4 octets none of it is left and the
  // value is just those octets.
  for (long i = 0; i < len; ++i)
    v = (v << 8) | p[i];
  count = static_cast<long>(static_cast<std::int32_t>(v));
  return true;
}

// ---------------------------------------------------------------- password

int mrvInitPassword(Password* password) noexcept
{
  return guarded([&]() -> int {
    if (password == nullptr)
      return mrvrc::kInvPar;
    password->md5Ctx = new LvMd5;
    password->shs1Ctx = new LvSha1;
    password->md5Ctx->init();
    password->shs1Ctx->init();
    return mrvrc::kOk;
  });
}

// Adds one byte to both hashes, for callers that receive a password character by character; the
// result equals that of mrvBuildPassword over the same bytes.
int mrvUpdatePassword(char c, Password* password) noexcept
{
  return guarded([&]() -> int {
    if (!usable(password))
      return mrvrc::kInvPar;
    const unsigned char b = static_cast<unsigned char>(c);
    password->md5Ctx->step(&b, 1);
    password->shs1Ctx->step(&b, 1);
    return mrvrc::kOk;
  });
}

int mrvFinalPassword(Password* password) noexcept
{
  return guarded([&]() -> int {
    if (!usable(password))
      return mrvrc::kInvPar;
    // Finishes copies, not the states themselves: derive still has to add the salt to the SHA-1
    // state, and further characters may follow.
    LvMd5 md5(*password->md5Ctx);
    LvSha1 sha(*password->shs1Ctx);
    md5.finish();
    sha.finish();
    // The digest is 36 bytes: MD5 in 0 to 15, SHA-1 in 16 to 35. The cores here do not read it;
    // they work from shs1Ctx.
    md5.getHash(16, password->digest);
    sha.getHash(20, password->digest + 16);
    return mrvrc::kOk;
  });
}

// The pointers must be null or come from mrvInitPassword, since they are deleted. They are null
// afterwards, so a second call does no harm.
int mrvCleanPassword(Password* password) noexcept
{
  return guarded([&]() -> int {
    if (password == nullptr)
      return mrvrc::kInvPar;
    // Deleted before the wipe, which overwrites the pointers too.
    delete password->md5Ctx;
    delete password->shs1Ctx;
    ZeroizeMemory(password, sizeof *password);
    password->md5Ctx = nullptr;
    password->shs1Ctx = nullptr;
    return mrvrc::kOk;
  });
}

int mrvBuildPassword(const char* passwordText, Password* password) noexcept
{
  return guarded([&]() -> int {
    if (password == nullptr || passwordText == nullptr)
      return mrvrc::kInvPar;
    if (!usable(password))
      assertion("password->shs1Ctx && password->md5Ctx");
    // The terminating zero is not hashed. Text is added to what the states already hold, so
    // building twice without a new init gives the password of both texts joined.
    for (const char* p = passwordText; *p != '\0'; ++p) {
      const unsigned char b = static_cast<unsigned char>(*p);
      password->md5Ctx->step(&b, 1);
      password->shs1Ctx->step(&b, 1);
    }
    if (mrvFinalPassword(password) != mrvrc::kOk)
      assertion("mrvFinalPassword() == 0");
    return mrvrc::kOk;
  });
}

// ---------------------------------------------------------------- cores

int pwdEncryptGenericFile(GenericFile* in, long length, GenericFile* out, Password* password)
{
  return guarded([&]() -> int {
    if (password == nullptr || password->shs1Ctx == nullptr)
      assertion("password->shs1Ctx");
    if (in == nullptr || out == nullptr || length < 0)
      return mrvrc::kInvPar;
    // A fresh random salt for every file: equal plaintexts under one
    // password no longer give equal files, and the input is read once.
    unsigned char salt[kSaltOctets];
    if (!randomSalt(salt))
      assertion("getrandom");
    DerivedKeys k;
    derive(*password->shs1Ctx, salt, kIterations, k);
    unsigned char checkValue[kCheckOctets];
    // The check value is the first 16 bytes of T encrypted under the derived key; decryption
    // derives T again and compares.
    checkCipher(LV_SYM_ENC_DIR_ENCRYPT, k, k.t, checkValue);
    HeaderForCrypt header;
    if (header.build(kIterations, reinterpret_cast<const char*>(salt), reinterpret_cast<const char*>(checkValue),
                     kVersion) == 0)
      return mrvrc::kMem;
    // Rewound because `length` counts from the start of the input, wherever the caller left the
    // position.
    if (in->set_pos(0) != 0)
      return kReadInFile;
    if (header.write(out) <= 0)
      return kWriteOutFile;
    const int rc = mapCipherResult(
        symEncryptFile(in, length, out, LV_BC_ALGO_TDES, k.key, sizeof k.key, k.bodyIv, sizeof k.bodyIv), false);
    if (rc != mrvrc::kOk)
      return rc;
    // An input longer than `length` (a file that grew since its size was
    // taken) is not encrypted in part.
    unsigned char more;
    // One further byte is asked for: getting it means the input was longer than stated, and the
    // call fails although the body has been written.
    std::uint64_t got = 0;
    if (in->read(1, &more, &got) == 0 && got != 0)
      return kReadInFile;
    return mrvrc::kOk;
  });
}

// Reads from the current position of `in`, with `length` covering header and body. The header is
// checked in full, then the password, and only then is the body decrypted.
int pwdDecryptGenericFile(GenericFile* in, long length, GenericFile* out, Password* password)
{
  return guarded([&]() -> int {
    if (in == nullptr || out == nullptr || length < 0)
      return mrvrc::kInvPar;
    HeaderForCrypt header;
    // On success this is the number of bytes the header took, so the body is `length - used`: 1000
    // bytes with a header of 70 leave 930.
    const long used = header.read(in, length, 0);
    if (used == EASN_MEM)
      return mrvrc::kMem;
    if (used == EASN_FILE)
      return kReadInFile;
    // Memory and read errors were sorted out above; what remains is input that is not such a
    // header.
    if (used <= 0 || used > length)
      return kPassword;
    // The lengths are compared before the bytes are used: memcmp reads 6, derive 8 and checkCipher
    // 16, whatever the header claims.
    if (header.magic.getContentsLength() != static_cast<long>(kMagicOctets) ||
        std::memcmp(header.magic.getMemory(), kMagic, kMagicOctets) != 0 ||
        header.check.getContentsLength() != static_cast<long>(kCheckOctets) ||
        header.algoInfo.params.salt.getContentsLength() != static_cast<long>(kSaltOctets))
      return kPassword;
    long iterations = 0;
    // The limit is applied before derive, whose running time grows with this number taken from the
    // input.
    if (!header.getIterCount(iterations) || iterations > kMaxIterations)
      return kPassword;
    if (password == nullptr || password->shs1Ctx == nullptr)
      assertion("password->shs1Ctx");
    DerivedKeys k;
    derive(*password->shs1Ctx, reinterpret_cast<const unsigned char*>(header.getSalt()), iterations, k);
    unsigned char stored[kCheckOctets];
    checkCipher(LV_SYM_ENC_DIR_DECRYPT, k, reinterpret_cast<const unsigned char*>(header.check.getMemory()), stored);
    // Only 16 of the 20 bytes of T take part, as many as the check value holds.
    const bool matches = equalConstantTime(stored, k.t, kCheckOctets);
    ZeroizeMemory(stored, sizeof stored);
    if (!matches)
      return kPassword;
    return mapCipherResult(symDecryptFile(in, length - used, out, LV_BC_ALGO_TDES, k.key, sizeof k.key, k.bodyIv,
                                          sizeof k.bodyIv),
                           true);
  });
}

// ---------------------------------------------------------------- file and memory forms

namespace {

// Opens both files, runs the core and commits the output only if everything succeeded. The input
// is checked and opened first, so a missing input leaves the output path untouched.
template <class Core>
int fileForm(const char* inFile, const char* outFile, Password* password, bool decrypting, Core&& core)
{
  return guarded([&]() -> int {
    File in;
    long size = -1;
    if (inFile == nullptr)
      return mrvrc::kOpenInFile;
    // Encryption takes the size by path before opening; the core's read past that size notices
    // growth in between. Decryption asks the opened file instead.
    if (!decrypting)
      size = fileLength(inFile);
    if ((!decrypting && size < 0) || in.open(inFile, "rb") != 0)
      return mrvrc::kOpenInFile;
    if (decrypting) {
      const std::int64_t n = in.length();
      if (n < 0 || n > 0x7FFFFFFFFFFFLL)
        return mrvrc::kOpenInFile;
      size = static_cast<long>(n);
    }
    // Never open the output over the input: the input is read while the
    // output is written.
    if (outFile == nullptr || sameFilePaths(inFile, outFile))
      return kOpenOutFile;
    // Decrypted output is overwritten before it is removed after a failure.
    OutputFile out(decrypting);
    // OutputFile reports success as 1, whereas open on the input and commit report it as 0.
    if (out.fopen(outFile, "wb") != 1)
      return kOpenOutFile;
    int rc = core(&in, size, &out, password);
    // Closed before the commit, since closing may still fail on buffered data; that failure
    // replaces the core's result.
    if (out.fclose() != 1)
      rc = kWriteOutFile;
    if (rc == mrvrc::kOk && out.commit() != 0)
      rc = kWriteOutFile;
    return rc;
  });
}

// `*out` and `*outLength` are set only on success, so after a failure the caller has nothing to
// release. A zero inLength is allowed, a null `in` is not.
template <class Core>
int memForm(const char* in, long inLength, char** out, long* outLength, Password* password, Core&& core)
{
  return guarded([&]() -> int {
    if (in == nullptr || inLength < 0 || out == nullptr || outLength == nullptr)
      return mrvrc::kInvPar;
    MemFile input(const_cast<char*>(in), inLength, 0);
    SafeMemFile output;
    const int rc = core(&input, inLength, &output, password);
    if (rc != mrvrc::kOk)
      return rc;
    // Taken before detach hands the buffer over, as it also decides which kind of buffer is
    // returned.
    const long n = static_cast<long>(output.len);
    // An empty result still hands out a buffer the caller can release.
    char* buffer = n > 0 ? reinterpret_cast<char*>(output.detach()) : new char[1]();
    *out = buffer;
    *outLength = n;
    return mrvrc::kOk;
  });
}

}  // namespace

// The flag must match the core: it selects how the size is taken and how the output is handled
// after a failure.
int mrvEncryptFileInt(const char* inFile, const char* outFile, Password* password)
{
  return fileForm(inFile, outFile, password, false, pwdEncryptGenericFile);
}

int mrvDecryptFileInt(const char* inFile, const char* outFile, Password* password)
{
  return fileForm(inFile, outFile, password, true, pwdDecryptGenericFile);
}

int mrvEncryptMemInt(const char* in, long inLength, char** out, long* outLength, Password* password)
{
  return memForm(in, inLength, out, outLength, password, pwdEncryptGenericFile);
}

int mrvDecryptMemInt(const char* in, long inLength, char** out, long* outLength, Password* password)
{
  return memForm(in, inLength, out, outLength, password, pwdDecryptGenericFile);
}

int mrvEncryptFileAPI(const char* inFile, const char* outFile, const char* passwordText)
{
  return withPassword(passwordText, [&](Password* p) { return mrvEncryptFileInt(inFile, outFile, p); });
}

int mrvDecryptFileAPI(const char* inFile, const char* outFile, const char* passwordText)
{
  return withPassword(passwordText, [&](Password* p) { return mrvDecryptFileInt(inFile, outFile, p); });
}

int mrvEncryptMemAPI(const char* in, long inLength, char** out, long* outLength, const char* passwordText)
{
  return withPassword(passwordText, [&](Password* p) { return mrvEncryptMemInt(in, inLength, out, outLength, p); });
}

int mrvDecryptMemAPI(const char* in, long inLength, char** out, long* outLength, const char* passwordText)
{
  return withPassword(passwordText, [&](Password* p) { return mrvDecryptMemInt(in, inLength, out, outLength, p); });
}

// ---------------------------------------------------------------- logged entry points

#ifndef SUITE_MODULE_BUILD  // traced in mrvlog.cpp
int mrvEncryptFile(const char* inFile, const char* outFile, const char* passwordText) noexcept
{
  // Only the two paths are passed to the log parameters; the password text is left out and must
  // stay out.
  return calllog::callIntegerWithParams(
      "mrvEncryptFile", [&] { return calllog::Params().file("inFile", inFile).file("outFile", outFile); },
      [&] {
        return handlekind::checked<int>([&] { return mrvEncryptFileAPI(inFile, outFile, passwordText); }, inFile,
                                        outFile, passwordText);
      });
}
#endif

#ifndef SUITE_MODULE_BUILD  // traced in mrvlog.cpp
int mrvDecryptFile(const char* inFile, const char* outFile, const char* passwordText) noexcept
{
  return calllog::callIntegerWithParams(
      "mrvDecryptFile", [&] { return calllog::Params().file("inFile", inFile).file("outFile", outFile); },
      [&] {
        return handlekind::checked<int>([&] { return mrvDecryptFileAPI(inFile, outFile, passwordText); }, inFile,
                                        outFile, passwordText);
      });
}
#endif

#ifndef SUITE_MODULE_BUILD  // traced in mrvlog.cpp
int mrvEncryptMem(const char* in, long inLength, char** out, long* outLength, const char* passwordText) noexcept
{
  // Uses the form without parameters, so neither the data nor the password is handed to the log.
  return calllog::callInteger("mrvEncryptMem", [&] {
    return handlekind::checked<int>([&] { return mrvEncryptMemAPI(in, inLength, out, outLength, passwordText); }, in,
                                    inLength, out, outLength, passwordText);
  });
}
#endif

#ifndef SUITE_MODULE_BUILD  // traced in mrvlog.cpp
int mrvDecryptMem(const char* in, long inLength, char** out, long* outLength, const char* passwordText) noexcept
{
  return calllog::callInteger("mrvDecryptMem", [&] {
    return handlekind::checked<int>([&] { return mrvDecryptMemAPI(in, inLength, out, outLength, passwordText); }, in,
                                    inLength, out, outLength, passwordText);
  });
}
#endif
