/*
 * Sets and reads the options of a context, the process-wide download option, the token choice and
 * the library's information text. Numeric options with their own value codes are translated
 * through the tables below; the others go to the configuration unchanged once their identifier is
 * known to it. A hash or signature scheme is first compared with the current signing key, and a
 * refusal leaves its reason in the context's report. The API forms check or guard the context and
 * then call the Int forms, which expect a valid context. The warning count is cleared at the start
 * of each numeric or text operation, and the numeric calls and the text setter turn a non-zero
 * count into the warning code.
 */
#include "src/api/core/optapi_int.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "LvHash.h"
#include "ZirizException.h"
#include "asnoids.h"
#include "src/api/core/callframe.h"
#include "src/api/core/logwriter.h"
#include "src/misc/algnames.h"
#include "src/misc/copyrigh.h"
#include "src/src/profiles/mrvprofile_int.h"
#include "src/src/tsl/tslmanager.h"

namespace {

constexpr long kOptAddSigner = 2;
constexpr long kOptHashAlgo = 15;
constexpr long kOptSymAlgo = 21;
constexpr long kOptSigScheme = 25;
constexpr long kOptSkipSigInfo = 31;
constexpr long kOptWget = 44;
constexpr long kOptSealHashAlgo = 53;

// The configuration manager's answer for an exhausted memory.
constexpr int kCfgNoMemory = -2;
constexpr int kNoMemory = 100;
// A signature scheme or hash that cannot be used.
constexpr int kSigNotSupported = 159;

// Option hash values (index) and the library's algorithms; `settable` marks the
// values a caller may choose.
struct HashRow {
  long option;
  LvHashAlgo algo;
  bool settable;
};
// The rows serve both directions: MD5 and RIPEMD128 can be reported as the current hash but are
// refused as a new value.
constexpr HashRow kHashes[] = {
    {1, LV_HASH_DHF_ALGO_SHA1, true},        {2, LV_HASH_DHF_ALGO_MD5, false},
    {3, LV_HASH_DHF_ALGO_SHA224, true},      {4, LV_HASH_DHF_ALGO_SHA256, true},
    {5, LV_HASH_DHF_ALGO_SHA384, true},      {6, LV_HASH_DHF_ALGO_SHA512, true},
    {7, LV_HASH_DHF_ALGO_RIPEMD128, false},  {8, LV_HASH_DHF_ALGO_RIPEMD160, true},
    {9, LV_HASH_DHF_ALGO_SHA3_224, true},    {10, LV_HASH_DHF_ALGO_SHA3_256, true},
    {11, LV_HASH_DHF_ALGO_SHA3_384, true},   {12, LV_HASH_DHF_ALGO_SHA3_512, true},
};

const HashRow* settableHash(long option)
{
  for (const HashRow& r : kHashes)
    if (r.option == option && r.settable)
      return &r;
  return nullptr;
}

// The option value of a library algorithm; an algorithm without a row (GHASH)
// cannot be an option's answer.
long optionOfHash(LvHashAlgo algo)
{
  for (const HashRow& r : kHashes)
    if (r.algo == algo)
      return r.option;
  ZIRIZ_ASSERT(false);
  return 0;
}

struct SymRow {
  long option;
  const ASNobjectId* oid;
};
const SymRow kSyms[] = {
    {2, &OID_DES_EDE3_CBC}, {4, &OID_AES128_CBC}, {5, &OID_AES192_CBC}, {6, &OID_AES256_CBC},
};

// Turns the configuration manager's answers into interface codes: -2 becomes 100 and 1 becomes
// success; any other answer fails the assertion.
int cfgResult(int rc)
{
  if (rc == kCfgNoMemory)
    return kNoMemory;
  ZIRIZ_ASSERT(rc == 1);
  return mrvrc::kOk;
}

// An error entry (class "E") of the report.
void reportError(MRVctx* ctx, const std::string& text)
{
  InfoFile::Tag error("E");
  error.msgClass = 2;
  ctx->report << error << text.c_str();
}

// Gives an empty text for an unnamed algorithm, because the callers append the result to a
// std::string, which must not be given a null pointer.
const char* hashName(LvHashAlgo algo)
{
  const char* n = getHashAlgoName(algo);
  return n != nullptr ? n : "";
}

// The user's signing key as far as the key manager knows it: its scheme (-1
// unknown) and length in bytes (0 unknown); false without a signing key.
struct SigningKey {
  KeyScheme scheme = -1;
  int bytes = 0;
  const SignedCertificate* cert = nullptr;
};

bool signingKey(const MRVctx* ctx, SigningKey& key)
{
  const KeyManager& km = ctx->keyManager;
  // A loaded certificate takes precedence over the key flags, and it is the one source that fills
  // `key.cert`, which the RSA-PSS binding checks need.
  if (km.signCert) {
    const TBSCertificate& tbs = km.signCert->tbsCertificate;
    key.cert = km.signCert.get();
    key.scheme = KeyManager::getKeyScheme(*km.signCert);
    const int len = tbs.keyLen();
    // An elliptic-curve length is taken as bits and rounded up to bytes, so 521 gives 66; the
    // length of other keys is used as it comes.
    key.bytes = tbs.subjectPublicKeyInfo.algorithm.algorithm == OID_EC_PUBLIC_KEY ? (len + 7) / 8 : len;
    return true;
  }
  if ((km.keyFlags & KMF_SIGN_KEY) == 0)
    return false;
  key.scheme = km.signKeyScheme;
  int bits = km.getKeyLen(KT_SIG);
  // Without a length for the signature key the encryption key's length is used; if that is 0 too,
  // the length stays unknown and the size checks are skipped.
  if (bits == 0)
    bits = km.getKeyLen(KT_ENC);
  key.bytes = (bits + 7) / 8;
  return true;
}

// Whether a hash may be used with the signing key's scheme; any hash without
// a signing key.
bool isHashAlgoSupportedWithSigKey(const MRVctx* ctx, LvHashAlgo hash)
{
  SigningKey key;
  if (!signingKey(ctx, key))
    return true;
  return isHashAlgoSupportedForScheme(key.scheme, hash);
}

int setHash(MRVctx* ctx, long value, bool second)
{
  const HashRow* row = settableHash(value);
  if (row == nullptr)
    return mrvrc::kInvPar;
  // The key check comes before the configuration is changed, so a refused hash leaves the earlier
  // setting in place.
  if (!isHashAlgoSupportedWithSigKey(ctx, row->algo)) {
    reportError(ctx, std::string("Funkcja skrótu ") + hashName(row->algo) +
                         " nie jest wspierana z aktualnym schematem klucza do podpisywania");
    return kSigNotSupported;
  }
  return cfgResult(ctx->cfgManager.setHashAlgo(row->algo, true, second));
}

int setSym(MRVctx* ctx, long value)
{
  for (const SymRow& r : kSyms)
    if (r.option == value)
      return cfgResult(ctx->cfgManager.getCfgFile().setSymAlgo(*r.oid));
  return mrvrc::kInvPar;
}

int getSym(MRVctx* ctx, long* out)
{
  const ASNobjectId& algo = ctx->cfgManager.getCfgFile().getSymAlgo(ctx->cfgManager.getDevType() == KDEV_VORTA);
  for (const SymRow& r : kSyms)
    if (algo == *r.oid) {
      *out = r.option;
      return mrvrc::kOk;
    }
  return mrvrc::kInvPar;
}

// The signature scheme (high byte of an option value) and the library's scheme.
constexpr int kSchemeOfOption[] = {-1, 0, 1, 2, 3};
// The inverse of the table above: option byte 4 stands for scheme 3, and scheme 3 gives 4 back.
// Index 0 of the first table is a filler, since option bytes start at 1.
constexpr long kOptionOfScheme[] = {1, 2, 3, 4};

constexpr int kSchemeMismatch = 166;
constexpr KeyScheme kRsa = 0;
constexpr KeyScheme kRsaPss = 3;

// The length of the DER DigestInfo of a hash (its identifier with NULL
// parameters and the digest); 0 for a hash without an identifier.
long digestInfoLength(LvHashAlgo hash, unsigned int& digest)
{
  ASNobjectId oid;
  digest = 0;
  if (digestToOidAndLen(hash, &oid, &digest, nullptr) != 1)
    return 0;
  std::vector<char> der;
  if (oid.writeToVector(der) <= 0)
    return 0;
  // Each 2 is a tag and a one-byte length, or the whole NULL. SHA-256 has an 11-byte encoded
  // identifier, so the inner sequence takes 15 bytes and the result is 2 + 15 + 2 + 32 = 51. The
  // one-byte lengths hold because even a 64-byte digest keeps the total below 128.
  const long algId = 2 + static_cast<long>(der.size()) + 2;
  return 2 + algId + 2 + static_cast<long>(digest);
}

// The RSA-PSS parameters the certificate's key is bound to, when it has any.
bool boundPssParameters(const SignedCertificate* cert)
{
  // The null test must come first, as a key known only through its flags has no certificate.
  if (cert == nullptr || KeyManager::getKeyScheme(*cert) != kRsaPss)
    return false;
  const AlgorithmIdentifier& alg = cert->tbsCertificate.subjectPublicKeyInfo.algorithm;
  return alg.parametersPresent;
}

// The choice checked against the signing key: 0, or 159/166 with the reason
// in the report.
int checkSchemeAgainstKey(MRVctx* ctx, KeyScheme scheme, LvHashAlgo hash, const AlgorithmIdentifier& id)
{
  SigningKey key;
  if (!signingKey(ctx, key))
    return mrvrc::kOk;
  if (key.bytes > 0) {
    unsigned int digest = 0;
    const long info = digestInfoLength(hash, digest);
    // RSA-PSS needs room for the digest, a salt of the same length and two more bytes. SHA-512
    // needs 130 bytes, so a 1024-bit key of 128 bytes is refused.
    if (scheme == kRsaPss && key.bytes < 2 * static_cast<int>(digest) + 2) {
      reportError(ctx, std::string("Podane parametry podpisu RSA PSS ") + hashName(hash) +
                           " są zbyt długie dla aktualnego klucza do podpisywania");
      return kSigNotSupported;
    }
    // PKCS#1 v1.5 padding adds at least 11 bytes to the DigestInfo: with SHA-256 that is 51 + 11,
    // so a key of 62 bytes passes and one of 61 does not.
    if (scheme == kRsa && !(info + 10 < key.bytes)) {
      reportError(ctx, std::string("Podane parametry podpisu RSA PKCS#1 ") + hashName(hash) +
                           " są zbyt długie dla aktualnego klucza do podpisywania");
      return kSigNotSupported;
    }
  }
  // A key whose scheme is unknown (-1) cannot contradict the choice, so once the length has passed
  // the choice is accepted.
  if (key.scheme < 0)
    return mrvrc::kOk;
  if (key.scheme == scheme) {
    // A key bound to RSA-PSS parameters takes no others.
    if (scheme == kRsaPss && boundPssParameters(key.cert) &&
        !(id == key.cert->tbsCertificate.subjectPublicKeyInfo.algorithm)) {
      std::string chosen, bound;
      buildSignatureAlgoDescription(chosen, id, true);
      buildPublicKeyAlgoDescription(bound, key.cert->tbsCertificate.subjectPublicKeyInfo.algorithm, true);
      reportError(ctx, "Podany schemat podpisu " + chosen + " jest niezgodny z algorytmem podpisu " + bound +
                           "  wymuszonym przez certyfikat");
      return kSchemeMismatch;
    }
    return mrvrc::kOk;
  }
  // The one permitted difference: a plain RSA key may sign with RSA-PSS. The reverse, an RSA-PSS
  // key with PKCS#1 v1.5, falls through to the refusal.
  if (key.scheme == kRsa && scheme == kRsaPss)
    return mrvrc::kOk;
  // Either name may be null, so both are replaced by an empty text when the message is put
  // together.
  const char* chosenName = getSignatureSchemeName(scheme);
  const char* keyName = getSignatureSchemeName(key.scheme);
  ctx->report << (std::string("Podany schemat podpisu ") + (chosenName ? chosenName : "") +
                  " nie może być użyty z aktualnym kluczem do podpisywania (który jest typu " +
                  (keyName ? keyName : "") + ")")
                     .c_str();
  return kSigNotSupported;
}

int setSigScheme(MRVctx* ctx, long value)
{
  // The range test keeps the shift and mask to two bytes: 0x0404 (1028) splits into scheme byte 4,
  // RSA-PSS, and hash value 4, SHA-256.
  if (value < 0 || value > 0xffff)
    return mrvrc::kInvPar;
  const long schemeByte = value >> 8;
  const HashRow* hash = settableHash(value & 0xff);
  if (schemeByte < 1 || schemeByte > 4 || hash == nullptr)
    return mrvrc::kInvPar;
  const KeyScheme scheme = kSchemeOfOption[schemeByte];
  AlgorithmIdentifier id;
  // The pair must have both a name and an identifier; the identifier built here is what the key
  // check compares and the configuration stores.
  if (getSignatureAlgoName(scheme, hash->algo) == nullptr || buildSignatureAlgorithmIdentifier(id, scheme, hash->algo) != 1)
    return kSigNotSupported;
  const int checked = checkSchemeAgainstKey(ctx, scheme, hash->algo, id);
  if (checked != mrvrc::kOk)
    return checked;
  return ctx->cfgManager.setSignatureAlgorithmIdentifier(id, true, true) == 1 ? mrvrc::kOk : kNoMemory;
}

int getSigScheme(MRVctx* ctx, long* out)
{
  AlgorithmIdentifier id;
  SigningKey key;
  const bool haveKey = signingKey(ctx, key);
  // The sources are tried in order: parameters fixed by the certificate, then the configured
  // identifier, then the default for the key's scheme. Without a key, a missing configured
  // identifier ends in code 100.
  if (haveKey && boundPssParameters(key.cert)) {
    // The certificate's RSA-PSS parameters decide.
    id = key.cert->tbsCertificate.subjectPublicKeyInfo.algorithm;
  } else if (!ctx->cfgManager.getSignatureAlgorithmIdentifier(id, false)) {
    // Without a configured identifier, the default of the key's scheme.
    if (!haveKey || !ConfigurationManager::getDefaultSignatureAlgorithmIdentifier(key.scheme, id))
      return kNoMemory;
  }
  LvHashAlgo hash = static_cast<LvHashAlgo>(0);
  const KeyScheme scheme = getSignatureAlgorithmScheme(id, &hash);
  // A hash without a row leaves 0 in the low byte here, where optionOfHash would fail its
  // assertion. Scheme 3 with SHA-256 gives 4 * 256 + 4 = 1028, the value setSigScheme accepts.
  long hashOption = 0;
  for (const HashRow& r : kHashes)
    if (r.algo == hash)
      hashOption = r.option;
  // An algorithm of none of the four kinds has scheme byte 0.
  *out = (scheme >= 0 && scheme <= 3 ? kOptionOfScheme[scheme] * 256 : 0) + hashOption;
  return mrvrc::kOk;
}

bool knownIntOpt(const MRVctx* ctx, long id)
{
  // The range is tested before the cast, so an identifier too large for int cannot be cut down to
  // that of another option.
  return id >= 0 && id <= 0x7fffffff && ctx->cfgManager.getCfgFile().isSuchIntOpt(static_cast<int>(id));
}

// Values outside int cannot be stored by the configuration: refused, not cut.
bool fitsInt(long value) { return value >= -2147483647L - 1 && value <= 2147483647L; }

void logLine(int level, const char* text, const char* function, const std::string* params = nullptr) noexcept
{
  // The function is noexcept, so an exception escaping from the log would end the process; a
  // failed log entry is dropped and the option call goes on.
  try {
    LogWriter::Get(nullptr).write(level, text, function, params != nullptr ? params->c_str() : nullptr);
  } catch (...) {
  }
}

}  // namespace

// ---------------------------------------------------------------- process-wide options

bool isGlobalOption(long id) { return id == kOptWget; }

int mrvSetGlobalOption(long id, long value)
{
  if (id != kOptWget)
    return mrvrc::kInvPar;
  // The setting lives in the single TSLManager instance, so it applies to every context in the
  // process; any non-zero value turns it on.
  TSLManager::getInstance()->setUseWget(value != 0);
  return mrvrc::kOk;
}

int mrvGetGlobalOption(long id, long* out)
{
  if (id != kOptWget || out == nullptr)
    return mrvrc::kInvPar;
  *out = TSLManager::getInstance()->useWget() ? 1 : 0;
  return mrvrc::kOk;
}

// ---------------------------------------------------------------- numeric options

int mrvSetOptionInt(MRVctx* ctx, long id, long value)
{
  // Cleared first because the final return tests this count, and a warning left from an earlier
  // call would otherwise turn a success into the warning code.
  ctx->warnings = 0;
  int rc = mrvrc::kOk;
  switch (id) {
  case kOptAddSigner:
    // The caller's values 3 and 4 are stored as 0 and 1; mrvGetOptionInt maps them back.
    if (value != 3 && value != 4)
      return mrvrc::kInvPar;
    rc = cfgResult(ctx->cfgManager.setIntOpt(kOptAddSigner, value == 4 ? 1 : 0, true));
    break;
  case kOptHashAlgo:
    rc = setHash(ctx, value, false);
    break;
  case kOptSealHashAlgo:
    rc = setHash(ctx, value, true);
    break;
  case kOptSymAlgo:
    rc = setSym(ctx, value);
    break;
  case kOptSkipSigInfo:
    // Kept in the context itself and not passed to the configuration manager, so there is no
    // configuration result to translate.
    ctx->skipSigInfo = value != 0;
    return mrvrc::kOk;
  case kOptSigScheme:
    rc = setSigScheme(ctx, value);
    break;
  default:
    // Option 1 is refused for writing as it is for reading. The value must fit int before the cast
    // below; on platforms with a 64-bit long it may not.
    if (id == 1 || !knownIntOpt(ctx, id) || !fitsInt(value))
      return mrvrc::kInvPar;
    rc = cfgResult(ctx->cfgManager.setIntOpt(static_cast<int>(id), static_cast<int>(value), true));
    break;
  }
  if (rc != mrvrc::kOk)
    return rc;
  return ctx->warnings != 0 ? mrvrc::kWarning : mrvrc::kOk;
}

int mrvSetCtxOption(MRVctx* ctx, long id, long value)
{
  // The context is checked before resetApiCtx touches it. This form adds no exception guard of its
  // own, unlike mrvSetOptionAPI, so an exception from the work reaches the caller.
  const int rc = checkMRVctx(ctx);
  if (rc != 0)
    return rc;
  resetApiCtx(ctx);
  return mrvSetOptionInt(ctx, id, value);
}

int checkHashWithSigningKey(MRVctx* ctx)
{
  // Tests the hash already configured rather than a new choice, so a key that does not suit the
  // present setting is detected. Without a signing key any hash passes.
  const LvHashAlgo hash = ctx->cfgManager.getHashAlgo(false, true, false);
  if (isHashAlgoSupportedWithSigKey(ctx, hash))
    return mrvrc::kOk;
  const char* name = getHashAlgoName(hash);
  if (name != nullptr)
    reportError(ctx, std::string("Funkcja skrótu ") + name +
                         " nie jest wspierana z aktualnym schematem klucza do podpisywania");
  return kSigNotSupported;
}

int mrvSetOptionAPI(MRVctx* ctx, long id, long value)
{
  // A process-wide option is handled before the context is looked at, so `ctx` may be null for it.
  if (isGlobalOption(id))
    return mrvSetGlobalOption(id, value);
  return mrvApiCallBasic(ctx, [&] { return mrvSetOptionInt(ctx, id, value); });
}

int mrvGetOptionInt(MRVctx* ctx, long id, long* out)
{
  static const char kFunction[] = "mrvGetOptionInt";
  const std::string params = "mrvGetOptionInt optionType: " + std::to_string(id);
  logLine(0, "BEGIN", params.c_str());
  ctx->warnings = 0;
  switch (id) {
  case 1:
    return mrvrc::kInvPar;
  case kOptSigScheme: {
    const int rc = getSigScheme(ctx, out);
    if (rc != mrvrc::kOk)
      return rc;
    break;
  }
  case kOptAddSigner: {
    // Stored 0 and 1 become 3 and 4, the values the setter takes; any other stored number is
    // answered as 0.
    const int stored = ctx->cfgManager.getIntOpt(kOptAddSigner);
    *out = stored == 0 ? 3 : stored == 1 ? 4 : 0;
    break;
  }
  case kOptHashAlgo:
  case kOptSealHashAlgo:
    *out = optionOfHash(ctx->cfgManager.getHashAlgo(false, true, id == kOptSealHashAlgo));
    break;
  case kOptSymAlgo: {
    const int rc = getSym(ctx, out);
    if (rc != mrvrc::kOk)
      return rc;
    break;
  }
  // Kept in the context, as it was set.
  case kOptSkipSigInfo:
    *out = ctx->skipSigInfo ? 1 : 0;
    break;
  default:
    if (!knownIntOpt(ctx, id))
      return mrvrc::kInvPar;
    *out = ctx->cfgManager.getIntOpt(static_cast<int>(id));
    break;
  }
  // `*out` is already filled at this point, so a caller that receives the warning code still has
  // the value.
  if (ctx->warnings != 0) {
    logLine(2, "WMRV_GENERIC_WARNING", kFunction);
    return mrvrc::kWarning;
  }
  logLine(0, "MRV_OK", kFunction);
  return mrvrc::kOk;
}

int mrvGetCtxOption(MRVctx* ctx, long id, long* out)
{
  const int rc = checkMRVctx(ctx);
  if (rc != 0)
    return rc;
  // The Int form writes through `out` without testing it, so the null check has to be made here.
  if (out == nullptr)
    return mrvrc::kInvPar;
  ctx->reportMem.free_mem();
  return mrvGetOptionInt(ctx, id, out);
}

int mrvGetOptionAPI(MRVctx* ctx, long id, long* out)
{
  if (isGlobalOption(id))
    return mrvGetGlobalOption(id, out);
  const int rc = checkMRVctx(ctx);
  if (rc != 0)
    return rc;
  if (out == nullptr)
    return mrvrc::kInvPar;
  ctx->reportMem.free_mem();
  return mrvGuardBasic([&] { return mrvGetOptionInt(ctx, id, out); });
}

// ---------------------------------------------------------------- text options

const char* mrvGetTextOptionInt(MRVctx* ctx, long id)
{
  ctx->warnings = 0;
  if (id < 0 || id > 0x7fffffff)
    return nullptr;
  // The configuration's pointer is passed on as it is; no copy is made here for the caller to
  // free.
  return ctx->cfgManager.getStringOpt(static_cast<int>(id));
}

const char* mrvGetTextOptionAPI(MRVctx* ctx, long id)
{
  if (checkMRVctx(ctx) != 0)
    return nullptr;
  resetApiCtx(ctx);
  // The result is a pointer and cannot carry an error code, so exceptions end here in null. Null
  // therefore also stands for a bad context or an identifier out of range; a ZirizException
  // additionally leaves its text with keepText.
  try {
    return mrvGetTextOptionInt(ctx, id);
  } catch (const ZirizException& e) {
    mrvframe::keepText(e.what());
  } catch (...) {
  }
  return nullptr;
}

int mrvSetTextOptionInt(MRVctx* ctx, long id, const char* text)
{
  ctx->warnings = 0;
  // The identifier is tested first, so the cast is reached with a value that fits int. Every
  // refusal by the configuration, whatever its cause, becomes code 20.
  if (id < 0 || id > 0x7fffffff || ctx->cfgManager.setStringOpt(static_cast<int>(id), text) != 1)
    return mrvrc::kInvPar;
  return ctx->warnings != 0 ? mrvrc::kWarning : mrvrc::kOk;
}

int mrvSetTextOptionAPI(MRVctx* ctx, long id, const char* text)
{
  return mrvApiCallBasic(ctx, [&] { return mrvSetTextOptionInt(ctx, id, text); });
}

// ---------------------------------------------------------------- token choice

int mrvSetTokenSnAPI(MRVctx* ctx, const char* ident, int first)
{
  const int rc = checkMRVctx(ctx);
  if (rc != 0)
    return rc;
  // The context must have `authDone` set before a token can be chosen; this is tested before the
  // identifier, so its code wins when both are wrong.
  if (ctx->authDone == 0)
    return mrvrc::kNotInited;
  // At least 48 characters are required, and a longer text is accepted. The null test must stand
  // first because strlen reads the text.
  if (ident == nullptr || std::strlen(ident) < 48)
    return mrvrc::kInvPar;
  return mrvRunBasic(
      ctx,
      [&] {
        ctx->keyManager.setTokenSN(ident, first != 0);
        return mrvrc::kOk;
      },
      false);
}

// ---------------------------------------------------------------- library information

int mrvLibraryInfoAPI(char* buf, int len)
{
  if (buf == nullptr || len <= 0)
    return mrvrc::kInvPar;
  return mrvGuardBasic([&] {
    const Copyright texts;
    char info[256];
    // The text is built in a local buffer first, so the caller's buffer stays unchanged when the
    // result does not fit.
    const int n = std::snprintf(info, sizeof info, "MORVELAN %s (%s, 0000-00-00#000000000) %s", texts[4], texts[5],
                                texts[0]);
    ZIRIZ_ASSERT(n >= 0 && static_cast<std::size_t>(n) < sizeof info);
    // `n` leaves out the terminator: a text of 100 characters needs `len` 101. A short buffer is
    // answered with 20, and the needed size is not reported.
    if (n + 1 > len)
      return mrvrc::kInvPar;
    std::memcpy(buf, info, static_cast<std::size_t>(n) + 1);
    return mrvrc::kOk;
  });
}
