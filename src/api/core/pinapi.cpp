// PINs and authentication.
#include "src/api/core/pinapi_int.h"

#include <sys/random.h>

#include <cstdint>
#include <cstring>
#include <ctime>
#include <memory>
#include <string>
#include <vector>

#include "libut/Charset.h"
#include "libut/Logger.h"
#include "src/api/core/callframe.h"
#include "src/api/core/crtapi_int.h"
#include "src/api/core/netprefetch.h"
#include "src/api/core/optapi_int.h"
#include "src/db/FileSemaphore.h"
#include "src/api/core/mrvctx.h"
#include "src/api/core/mrvlog_int.h"
#include "src/src/validation/certpath.h"
#include "src/src/profiles/mrvprofile_int.h"

namespace {

constexpr long kMaxPinLength = 32768;

// The PIN types of the cache; the system code-page form refuses the
// remote-seal password (64).
bool isStorableType(long type) { return type == 1 || type == 2 || type == 8 || type == 16 || type == 64; }
bool isCodePageType(long type) { return type != 64 && isStorableType(type); }

// Erases a cached PIN: its bytes zeroed, the string emptied, flag and time
// cleared. The key manager's copy of a token PIN goes with it, so that a PIN
// the context no longer holds (or holds anew) is not tried from the copy.
void erasePin(MRVctx* ctx, int slot)
{
  if (slot < 0)
    return;
  MRVctx::StoredPin& p = ctx->pins[slot];
  kmWipe(p.value);
  p.stored = false;
  p.storedAt = 0;
  ctx->keyManager.forgetPinCopy(slot == MRVctx::pinSlot(1) ? 1 : slot == MRVctx::pinSlot(2) ? 2 : 0);
}

// Ends what the wiped token PINs of `types` (bits 1 and 2) unlocked. A key
// file is opened with the signing PIN: its private keys are wiped (the
// certificates stay) and the context is no longer authenticated, so that
// signing and decryption answer 22 until the PIN is stored again and
// mrvAuthenticateEx opens the file anew. A token session that is logged in is
// logged out, so that the token's next use logs in with the PIN again.
void closeUnlockedKeys(MRVctx* ctx, long types)
{
  KeyManager& km = ctx->keyManager;
  const int devType = ctx->cfgManager.getDevType();
  if (devType == KDEV_SFT) {
    if ((types & 1) == 0)
      return;
    km.forgetStoreKeys();
    ctx->authDone = 0;
    // What an initialised context does without its PIN stays: verification
    // and encryption need no private key.
    ctx->funAvailable = 0x5;
  } else if (devType == KDEV_PKCS11 && (types & (1 | 2)) != 0 && km.pkcs11Dev.isSession != -1 &&
             km.pkcs11Dev.loggedIn != 0) {
    // The logout closes the session whatever the token answers.
    (void)km.logoutPKCS11Token();
  }
}

void erasePinsOnly(MRVctx* ctx)
{
  for (int i = 0; i < 5; ++i)
    erasePin(ctx, i);
}

void eraseAllPins(MRVctx* ctx)
{
  erasePinsOnly(ctx);
  ctx->sessionStart = 0;
}

void coreLog(ILogger::Severity severity, const std::string& text)
{
  Logger& l = Logger::get();
  if (l.enabled && l.level >= severity)
    l.log(severity, text.c_str());
}

// Overwrites a copy of a PIN before its memory goes back.
void wipeString(std::string& s)
{
  if (!s.empty()) {
    volatile char* v = &s[0];
    for (std::size_t i = 0; i < s.size(); ++i)
      v[i] = 0;
  }
  s.clear();
}

// An 8-byte flag of the profile; false when it cannot be read.
bool profileFlag(const MrvProfile* profile, long id)
{
  if (profile == nullptr)
    return false;
  char value[8] = {};
  long length = sizeof value;
  if (profile->getAttr(id, value, &length) != 0 || length != sizeof value)
    return false;
  std::int64_t v = 0;
  std::memcpy(&v, value, sizeof v);
  return v != 0;
}

void setProfileFlag(MrvProfile* profile, long id, bool on)
{
  if (profile == nullptr)
    return;
  std::int64_t v = on ? 1 : 0;
  std::string value(8, '\0');
  std::memcpy(&value[0], &v, sizeof v);
  (void)profile->setAttr(id, value);
}

// Blanks at both ends removed; the field ends at its first zero byte.
std::string trimmedField(const unsigned char* field, std::size_t size)
{
  std::size_t n = 0;
  while (n < size && field[n] != 0)
    ++n;
  std::size_t b = 0;
  while (b < n && field[b] == ' ')
    ++b;
  while (n > b && field[n - 1] == ' ')
    --n;
  return std::string(reinterpret_cast<const char*>(field) + b, n - b);
}

// The answer of the key manager's profile initialisation as a result code;
// -1 for an answer that has no meaning here.
int mapInitProfile(int answer)
{
  switch (answer) {
  case 4: return 100;
  case 6: return 83;
  case 7: return 86;
  case 8: return 85;
  case 12: case 19: case 44: case 47: return 84;
  case 13: return 46;
  case 20: case 21: return 39;
  case 23: return 40;
  case 25: return 44;
  case 27: return 45;
  case 31: return 130;
  case 35: return 41;
  case 36: return 42;
  case 40: return 129;
  case 41: return 33;
  case 42: return 147;
  case 43: return 34;
  case 46: return 31;
  case 48: return 35;
  case 49: return 36;
  case 50: return 144;
  case 52: return 146;
  case 58: return 154;
  case 60: return 165;
  case 62: return 182;
  case 63: return 192;
  case 64: return 181;
  case 65: return 193;
  case 75: return 196;
  case 80: return 204;
  case 81: return 64;
  case 83: return 65;
  default: return -1;
  }
}

int mapLogin(int answer)
{
  switch (answer) {
  case 4: return 100;
  case 13: return 46;
  case 24: return 43;
  case 27: return 45;
  case 48: return 35;
  case 49: return 36;
  case 60: return 165;
  default: return 44;
  }
}

// The end of the remote-signing session that the token of `label` (profile
// attribute 5 when null or empty) in the slot described by `slotDesc` reports
// in its utcTime field: 0, 1 no label, 31 no module, 79 the slots cannot be
// listed, 38 no slot, 73 no such token.
int readSessionTime(MRVctx* ctx, const char* slotDesc, const char* label, std::string& out)
{
  KeyManager& km = ctx->keyManager;
  std::string wanted;
  if (label != nullptr && *label != 0) {
    wanted = label;
  } else {
    const MrvProfile* profile = ctx->cfgManager.getProfile();
    if (profile == nullptr || profile->getAttr(MRVPROFILE_ATTR_SKEY_TOKEN, wanted) != 0)
      return 1;
    if (wanted.size() > 32)
      wanted.resize(32);
  }
  wanted = trimmedField(reinterpret_cast<const unsigned char*>(wanted.data()), wanted.size());
  if (km.moduleLoaded == 0)
    return 31;
  if (km.pkcs11Dev.initSlots(1) != E_P11D_OK)
    return 79;
  if (km.pkcs11Dev.slotNum < 1)
    return 38;
  const std::string desc = slotDesc != nullptr ? slotDesc : "";
  for (int i = 0; i < km.pkcs11Dev.slotNum; ++i) {
    CK_SLOT_INFO slot;
    CK_TOKEN_INFO token;
    std::memset(&slot, 0, sizeof slot);
    std::memset(&token, 0, sizeof token);
    if (km.pkcs11Dev.getSlotInfo(i, &slot) != E_P11D_OK || km.pkcs11Dev.getTokenInfo(i, &token) != E_P11D_OK)
      continue;
    if (trimmedField(slot.slotDescription, sizeof slot.slotDescription) != desc ||
        trimmedField(token.label, sizeof token.label) != wanted)
      continue;
    out = trimmedField(token.utcTime, sizeof token.utcTime);
    return 0;
  }
  return 73;
}

// The PINs that have outlived their time are erased: all of them when the
// remote-signing session (of a signing token that is a remote-signing one,
// `tolvo`) is over, and each one stored longer ago than the remembering time
// allows. Otherwise a PIN that serves one use (remembering time 0) is left
// alone: it goes when it is used (MRVctx::getPIN), when the device logs out,
// when a login refuses it and when the context ends. What an expired signing
// or decryption PIN unlocked goes with it, as with its wipe
// (closeUnlockedKeys).
void expirePins(MRVctx* ctx, bool tolvo)
{
  const ConfigurationManager& cfg = ctx->cfgManager;
  const long long margin = cfg.getIntOpt(50);
  const long long now = static_cast<long long>(std::time(nullptr));
  if (tolvo && ctx->sessionStart != 0 &&
      now - ctx->sessionStart > static_cast<long long>(cfg.getIntOpt(51)) - margin) {
    long held = 0;
    for (int type : {1, 2})
      if (ctx->pins[MRVctx::pinSlot(type)].stored)
        held |= type;
    eraseAllPins(ctx);
    closeUnlockedKeys(ctx, held);
    return;
  }
  long expired = 0;
  for (int type : {1, 2, 8, 16, 64}) {
    const int slot = MRVctx::pinSlot(type);
    if (!ctx->pinOutlived(slot, now))
      continue;
    erasePin(ctx, slot);
    expired |= type;
  }
  closeUnlockedKeys(ctx, expired);
}

// The query's expiry: whether the signing token is a remote-signing one is
// asked through the logged entry.
void expirePins(MRVctx* ctx)
{
  bool tolvo = false;
  if (mrvSignTokenIsTolvo(ctx, &tolvo) != 0)
    tolvo = false;
  expirePins(ctx, tolvo);
}

int mapChangePin(int answer)
{
  switch (answer) {
  case 4: return 100;
  case 6: return 83;
  case 7: case 8: return 85;
  case 13: return 46;
  case 46: return 31;
  case 60: return 165;
  default: throw ZirizException("Assertion changePin failed in src/api/pinapi");
  }
}

int mapSessionTime(int answer)
{
  switch (answer) {
  case 1: return 134;
  case 31: return 130;
  case 38: return 67;
  case 42: return 147;
  case 73: return 194;
  default: return 161;
  }
}

// A new zero-terminated copy that the caller releases with mrvDeleteBuffer.
char* newBuffer(const std::string& text)
{
  char* out = new char[text.size() + 1];
  std::memcpy(out, text.c_str(), text.size() + 1);
  return out;
}

}  // namespace

void mrvExpireUnlockedKeysInt(MRVctx* ctx) noexcept
{
  // The marks that keep PINs over the profile's initialisation hold until the
  // next query.
  if (ctx->keepPins)
    return;
  try {
    expirePins(ctx, ctx->keyManager.signTokenIsTolvoToken());
  } catch (...) {
    // The expiry is also the context's own PIN answer (MRVctx::getPIN): an
    // outlived PIN is never handed out, whatever failed here.
  }
}

int mrvStorePINInt(MRVctx* ctx, long type, const char* pin, long len)
{
  const int slot = MRVctx::pinSlot(static_cast<int>(type));
  if (slot < 0)
    throw ZirizException("Assertion pinSlot failed in src/api/pinapi");
  erasePin(ctx, slot);
  MRVctx::StoredPin& p = ctx->pins[slot];
  p.value.assign(pin, static_cast<std::size_t>(len));
  p.tokenLabel = ctx->signTokenLabel();
  p.stored = true;
  p.storedAt = static_cast<long long>(std::time(nullptr));
  if (type == 1 && ctx->sessionStart == 0)
    ctx->sessionStart = p.storedAt;
  return 0;
}

int mrvStorePINUtf8API(MRVctx* ctx, long type, const char* pin)
{
  const int rc = checkMRVctx(ctx);
  if (rc != 0)
    return rc;
  if (!isStorableType(type) || pin == nullptr)
    return mrvrc::kInvPar;
  return mrvRunBasic(ctx, [&]() {
    const std::size_t len = std::strlen(pin);
    if (len >= static_cast<std::size_t>(kMaxPinLength))
      return 121;
    return mrvStorePINInt(ctx, type, pin, static_cast<long>(len));
  });
}

int mrvStorePINAPI(MRVctx* ctx, long type, const char* pin)
{
  const int rc = checkMRVctx(ctx);
  if (rc != 0)
    return rc;
  if (!isCodePageType(type) || pin == nullptr)
    return mrvrc::kInvPar;
  return mrvRunBasic(ctx, [&]() {
    const std::size_t len = std::strlen(pin);
    if (len >= static_cast<std::size_t>(kMaxPinLength))
      return 121;
    if (len == 0)
      return mrvStorePINInt(ctx, type, "", 0);
    // The converted text is wiped before its memory goes back.
    std::string utf8;
    const bool ok = ZUDAVARUVO::cs_systemDefault2Utf8(pin, static_cast<int>(len), utf8);
    int result = 164;
    if (ok)
      result = mrvStorePINInt(ctx, type, utf8.data(), static_cast<long>(utf8.size()));
    volatile char* v = &utf8[0];
    for (std::size_t i = 0; i < utf8.size(); ++i)
      v[i] = 0;
    return result;
  });
}

int mrvCleanPINAPI(MRVctx* ctx, long mask)
{
  return mrvApiCallBasic(ctx, [&]() {
    // Bits of no PIN type are ignored, so that MRV_PIN_ALL (0xff) or ~0
    // wipes every type; a mask that names none is refused.
    if ((mask & static_cast<long>(1 | 2 | 8 | 16 | 64)) == 0)
      return mrvrc::kInvPar;
    for (int type : {1, 2, 8, 16, 64}) {
      if ((mask & type) == 0)
        continue;
      erasePin(ctx, MRVctx::pinSlot(type));
      if (type == 1)
        ctx->sessionStart = 0;
    }
    closeUnlockedKeys(ctx, mask);
    return mrvrc::kOk;
  });
}

namespace {

// The database state at authentication as a result code: 0, or -1 for a
// state that has no meaning here.
int mapDbState(int state)
{
  switch (state) {
  case 0: return 0;
  case 2: case 47: return 158;
  case 46: return 160;
  case 49: return 167;
  default: return -1;
  }
}

// The key identifiers of a token profile (attributes 7 signing, 8 decryption)
// handed to the key manager; an unreadable or empty one is skipped.
void setProfileKeyIds(MRVctx* ctx)
{
  const MrvProfile* profile = ctx->cfgManager.getProfile();
  if (profile == nullptr)
    return;
  const long ids[2] = {7, 8};
  for (int type = 0; type < 2; ++type) {
    std::vector<char> raw;
    if (profile->getAttr(ids[type], raw) != 0 || raw.empty() || raw.size() > 255)
      continue;
    ctx->keyManager.setKeyId(std::vector<unsigned char>(raw.begin(), raw.end()), type);
  }
}

int authenticate(MRVctx* ctx, int reserved)
{
  resetApiCtx(ctx);
  InfoFile::Level level(ctx->report, "RaportInicjowaniaPakietu");
  if (reserved != 0)
    return 137;
  ctx->warnings = 0;
  KeyManager& km = ctx->keyManager;
  ConfigurationManager& cfg = ctx->cfgManager;
  const int devType = cfg.getDevType();

  // Authentication against one database is serialised across processes for
  // key files and hardware devices; the lock ends with this scope at the
  // latest.
  const bool lockless = devType >= 4 && devType <= 8;
  std::unique_ptr<FileSemaphore> lock(new FileSemaphore(lockless ? std::string() : cfg.getName(0), lockless ? 1 : 0));
  if (lock->p(1) == 0)
    return 99;
  auto release = [&]() -> bool {
    const bool ok = lockless || lock->v() == 1;
    lock.reset();
    return ok;
  };

  const int db = mapDbState(ctx->dbManager.isDbCreated());
  if (db < 0)
    throw ZirizException("Assertion isDbCreated failed in src/api/pinapi");
  if (db != 0)
    return db;

  int remembered = 0;
  // A key file's opening replaces what an earlier one took in: the file
  // counts as opened (the key manager marks the context ready when the file
  // opens with its password) only once the profile's initialisation has
  // checked and taken in its configuration record.
  if (devType == KDEV_SFT)
    ctx->profileReady = false;
  // The log-in reads the profile's roots file too: its roots are trusted
  // from here on.
  const int answer = km.initProfile(true);
  if (answer == 0) {
    if (!release())
      return 99;
    const int loaded = ctx->loadUserCertificate();
    if (loaded != 0 && loaded != 72)
      return loaded;
  } else if (answer == 24 || answer == 37) {
    if (!release())
      return 99;
    remembered = answer == 24 ? 43 : 131;
  } else {
    const int rc = mapInitProfile(answer);
    if (rc < 0)
      throw ZirizException("Assertion initProfile failed in src/api/pinapi");
    // A PIN the token rejected or blocked is not offered again.
    if (answer == 13 || answer == 52 || answer == 75)
      eraseAllPins(ctx);
    // A key file that did not open leaves no key of an earlier opening
    // behind.
    if (devType == KDEV_SFT) {
      closeUnlockedKeys(ctx, 1);
      ctx->profileReady = false;
    }
    return release() ? rc : 99;
  }

  if (devType == 4)
    setProfileKeyIds(ctx);

  ctx->funAvailable = 0x5;
  if (km.isSignEncryptCrt())
    ctx->funAvailable |= 0x2 | 0x8;
  else if (km.isEncryptOnlyCrt())
    ctx->funAvailable |= 0x8;
  else if (km.isSignOnlyCrt())
    ctx->funAvailable |= 0x2;
  // A signing certificate whose key usage allows digital signatures signs,
  // whatever its other bits.
  if (km.signCert) {
    unsigned long usage = 0;
    if (mrvCertGetKeyUsageAPI(km.signCert.get(), &usage) == 0 && (usage & 1) != 0)
      ctx->funAvailable |= 0x2;
  }
  ctx->authDone = 1;
  if ((km.keyFlags & (KMF_CFG_READ | KMF_CFG_SETTLED)) == 0)
    return 32;
  if (devType != 7 && devType != 8) {
    const int hash = checkHashWithSigningKey(ctx);
    if (hash != 0)
      return hash;
  }

  const int moved = ctx->moveFromNetStoreToDB();
  if (moved > 10)
    return moved;
  cache2Db(ctx);
  if (cfg.getIntOpt(41) != 0)
    runNetThreadsForProfile(cfg.getProfile(), ctx);

  if (remembered != 0)
    return remembered;
  if (devType == 4 && cfg.getIntOpt(46) != 0) {
    const int login = km.openSessionAndLogin(1);
    if (login != 0) {
      coreLog(ILogger::Debug, "openSessionAndLogin returned error " + std::to_string(login));
      // A PIN the token rejected or blocked is not offered again.
      if (login == 13 || login == 27)
        eraseAllPins(ctx);
      return mapLogin(login);
    }
  }
  coreLog(ILogger::Debug, std::string("mrvAuthenticateExAPI END return:") +
                              (ctx->warnings != 0 ? "WMRV_GENERIC_WARNING" : "0"));
  return applyWarningRule(ctx, 0);
}

}  // namespace

int mrvAuthenticateExAPI(MRVctx* ctx, int reserved)
{
  coreLog(ILogger::Debug, "mrvAuthenticateExAPI START");
  const int checked = checkMRVctx(ctx);
  if (checked != 0)
    return checked;
  if (ctx->initDone == 0)
    return mrvrc::kNotInited;
  try {
    return authenticate(ctx, reserved);
  } catch (const ZirizException& e) {
    mrvframe::keepText(e.what());
    return mrvrc::kInternalError;
  } catch (const MrvApiException& e) {
    // The lock's name that cannot be made.
    return e.getCode() == 99 ? 99 : mrvrc::kUnknownException;
  } catch (const std::exception& e) {
    try {
      coreLog(ILogger::Debug, std::string("mrvAuthenticateExAPI exception: ") + e.what());
    } catch (...) {
    }
    return mrvrc::kUnknownException;
  } catch (...) {
    return mrvrc::kUnknownException;
  }
}

bool mrvKeyFileOpenedInt(const MRVctx* ctx) noexcept
{
  return ctx != nullptr && ctx->profileReady && ctx->cfgManager.getDevType() == KDEV_SFT;
}

int mrvSetNewPINUtf8API(MRVctx* ctx, const char* newPin)
{
  if (newPin == nullptr || *newPin == 0)
    return mrvrc::kInvPar;
  const int checked = checkMRVctx(ctx);
  if (checked != 0)
    return checked;
  if (ctx->authDone == 0)
    return mrvrc::kNotInited;
  // Neither the report nor the warning mask belongs to this call.
  return mrvGuardBasic([&]() -> int {
    if (ctx->cfgManager.getDevType() != 1)
      return 137;
    KMPin pin;
    bool external = false;
    if (ctx->getPIN(1, pin, &external, false) != 0 || external)
      return mrvrc::kNotInited;
    std::string current(pin.data(), pin.size());
    kmWipe(pin);
    std::string next(newPin);
    int answer = 0;
    try {
      answer = ctx->keyManager.changePin(current, next);
    } catch (...) {
      wipeString(current);
      wipeString(next);
      throw;
    }
    wipeString(current);
    wipeString(next);
    if (answer != 0)
      return mapChangePin(answer);
    return mrvStorePINInt(ctx, 1, newPin, static_cast<long>(std::strlen(newPin)));
  });
}

int mrvSetNewPINAPI(MRVctx* ctx, const char* newPin)
{
  if (newPin == nullptr || *newPin == 0)
    return mrvrc::kInvPar;
  const std::size_t len = std::strlen(newPin);
  std::string utf8;
  int rc = 164;
  try {
    if (len <= static_cast<std::size_t>(INT32_MAX) &&
        ZUDAVARUVO::cs_systemDefault2Utf8(newPin, static_cast<int>(len), utf8))
      rc = mrvSetNewPINUtf8API(ctx, utf8.c_str());
  } catch (...) {
    rc = mrvrc::kUnknownException;
  }
  wipeString(utf8);
  return rc;
}

int mrvGetPINInfoAPI(MRVctx* ctx, int operation, long* needed, long* fileKey)
{
  const int checked = checkMRVctx(ctx);
  if (checked != 0)
    return checked;
  resetApiCtx(ctx);
  if ((operation != 2 && operation != 4 && operation != 8 && operation != 16) || needed == nullptr ||
      fileKey == nullptr)
    return mrvrc::kInvPar;
  coreLog(ILogger::Debug, "mrvGetPINInfoAPI. BEGIN ");
  int rc = 0;
  try {
    rc = [&]() -> int {
      if (!ctx->keepPins)
        expirePins(ctx);
      // A signing PIN stored for another token than the profile's is not
      // this profile's: it goes rather than being offered to this token.
      for (int type : {1, 16})
        if (ctx->pinOfAnotherToken(type))
          erasePin(ctx, MRVctx::pinSlot(type));
      // The marks that kept PINs over the profile's initialisation end with
      // the next query.
      ctx->keepPins = false;
      ctx->keepSignPin = false;

      *needed = 0;
      long fromProfile = 0;
      const int cfg = ctx->cfgManager.getPINInfo(operation, &fromProfile, fileKey);
      if (cfg == 39)
        return mrvrc::kNotInited;
      if (cfg != 0)
        throw ZirizException("Assertion cfgManager.getPINInfo failed in src/api/pinapi");
      KeyManager& km = ctx->keyManager;
      int fromDevice = 0;
      if (km.getPINInfo(operation, &fromDevice) != 0)
        throw ZirizException("Assertion keyManager.getPINInfo failed in src/api/pinapi");

      bool signExternal = false;
      bool decryptExternal = false;
      MrvProfile* profile = ctx->cfgManager.getProfile();
      if (ctx->cfgManager.getDevType() == 4 && operation != 16) {
        if (profileFlag(profile, MRVPROFILE_ATTR_AUTO_EXTERN_PINS)) {
          signExternal = profileFlag(profile, MRVPROFILE_ATTR_EXTERN_SPIN);
          decryptExternal = profileFlag(profile, MRVPROFILE_ATTR_EXTERN_DPIN);
        } else {
          bool allowed = false;
          (void)km.checkIfLibAllowsExternPin(allowed);
          setProfileFlag(profile, MRVPROFILE_ATTR_EXTERN_SPIN, allowed);
          setProfileFlag(profile, MRVPROFILE_ATTR_EXTERN_DPIN, allowed);
          signExternal = decryptExternal = allowed;
        }
      }

      const long asked = fromProfile | static_cast<long>(fromDevice);
      auto held = [&](int type) { return ctx->pins[MRVctx::pinSlot(type)].stored; };
      if ((asked & 1) != 0 && !held(1) && !signExternal)
        *needed |= 1;
      if ((asked & 16) != 0 && !held(16) && !signExternal)
        *needed |= 16;
      if ((asked & 2) != 0 && !held(2) && !decryptExternal)
        *needed |= 2;
      if ((asked & 8) != 0 && !held(8))
        *needed |= 8;
      if ((fromProfile & 64) != 0 && !held(64))
        *needed |= 64;
      return applyWarningRule(ctx, 0);
    }();
  } catch (const ZirizException& e) {
    mrvframe::keepText(e.what());
    coreLog(ILogger::Debug, std::string("mrvGetPINInfoAPI END return EMRV_INTERNAL_ERROR: ") + e.what());
    return mrvrc::kInternalError;
  } catch (...) {
    coreLog(ILogger::Debug, "mrvGetPINInfoAPI. EMRV_UNKNOWN_EXCEPTION ");
    return mrvrc::kUnknownException;
  }
  if (rc == 0 || rc == mrvrc::kWarning)
    coreLog(ILogger::Debug,
            std::string("mrvGetPINInfoAPI END return : ") + (rc == 0 ? "MRV_OK" : "WMRV_GENERIC_WARNING"));
  return rc;
}

int mrvLogoutDeviceAPI(MRVctx* ctx)
{
  const int checked = checkMRVctx(ctx);
  if (checked != 0)
    return checked;
  // The key manager's own codes are passed on as they are. The token PINs
  // the context holds (and the key manager's copies) end with the login they
  // served, whatever the logout answers. A key file has no token to log out:
  // its keys go as with the wipe of the signing PIN, and the call answers 0.
  return mrvGuardBasic([&]() -> int {
    for (int type : {1, 2, 16})
      erasePin(ctx, MRVctx::pinSlot(type));
    ctx->sessionStart = 0;
    ctx->keyManager.forgetPinCopies();
    if (ctx->cfgManager.getDevType() == KDEV_SFT) {
      closeUnlockedKeys(ctx, 1);
      return 0;
    }
    return ctx->keyManager.logoutPKCS11Token();
  });
}

int mrvGetSessionValidityAPI(MRVctx* ctx, const char* a, const char* b, char** end, bool* valid)
{
  if (end == nullptr || valid == nullptr)
    return mrvrc::kInvPar;
  const int checked = checkMRVctx(ctx);
  if (checked != 0)
    return checked;
  return mrvGuardBasic([&]() -> int {
    std::string serverEnd;
    const int answer = readSessionTime(ctx, a, b, serverEnd);
    if (answer != 0)
      return mapSessionTime(answer);
    const std::time_t localEnd =
        static_cast<std::time_t>(ctx->sessionStart + static_cast<long long>(ctx->cfgManager.getIntOpt(51)));
    std::tm tm{};
    char text[32] = {};
    if (gmtime_r(&localEnd, &tm) == nullptr || std::strftime(text, sizeof text, "%Y%m%d%H%M%S00", &tm) == 0)
      throw ZirizException("Assertion gmtime_r failed in src/api/pinapi");
    const std::string local(text);
    // std::string compares byte-wise, then by length.
    const bool serviceFirst = serverEnd.empty() || serverEnd < local;
    *end = newBuffer(serviceFirst ? serverEnd : local);
    *valid = serviceFirst;
    return 0;
  });
}

int mrvUserSgnCrtStatusAPI(MRVctx* ctx, long* present, long* status)
{
  return mrvApiCallBasic(ctx, [&]() -> int {
    if (ctx->authDone == 0)
      return mrvrc::kNotInited;
    if (present == nullptr || status == nullptr)
      return mrvrc::kInvPar;
    if (ctx->userCert == nullptr) {
      *present = 0;
      return 72;
    }
    *present = 1;
    cache2Db(ctx);
    InfoFile::Level level(ctx->report, "Budowa ścieżki certyfikacyjnej certyfikatu do podpisywania użytkownika.");
    CertificatePath path;
    const int rc = ctx->certManager.findPath(path, *ctx->userCert, PATH_TYPE_CERTIFICATE, false, nullptr,
                                             ctx->cfgManager.getIntOpt(54) != 0);
    switch (rc) {
    case 0: *status = path.getSignatureTypeForFirstCertificate(); return 0;
    case 1: return 100;
    case 2: return 158;
    // An issuer that is found nowhere leaves the path unbuilt as well.
    case 10:
    case 14: {
      InfoFile w = (ctx->report << static_cast<const char*>(nullptr));
      w.msgClass = 2;
      w.write("Brak możliwości zbudowania ścieżki certyfikatów");
      return 28;
    }
    default: throw ZirizException("Assertion findPath failed in src/api/pinapi");
    }
  });
}

int mrvRbgInitAPI(MRVctx* ctx, const void* seed, int len)
{
  return mrvApiCallBasic(ctx, [&]() -> int {
    if (seed == nullptr || len <= 0)
      return mrvrc::kInvPar;
    // The caller's seed is joined by fresh system bytes, so that a weak or
    // repeated seed never makes the generator predictable.
    constexpr int kSystemBytes = 32;
    std::vector<unsigned char> material(static_cast<std::size_t>(len) + kSystemBytes);
    std::memcpy(material.data(), seed, static_cast<std::size_t>(len));
    int rc = 0;
    if (getrandom(material.data() + len, kSystemBytes, 0) != kSystemBytes)
      rc = 31;
    else
      rc = ctx->keyManager.rbgInit(material.data(), static_cast<int>(material.size()));
    volatile unsigned char* v = material.data();
    for (std::size_t i = 0; i < material.size(); ++i)
      v[i] = 0;
    if (rc == 31)
      return 31;
    if (rc == 4)
      return 100;
    if (rc != 0)
      throw ZirizException("Assertion rbgInit failed in src/api/pinapi");
    return 0;
  });
}

int mrvRbgFillAPI(MRVctx* ctx, char* buf, int len)
{
  const int checked = checkMRVctx(ctx);
  if (checked != 0)
    return checked;
  resetApiCtx(ctx);
  return mrvGuardBasic([&]() -> int {
    ctx->warnings = 0;
    if (buf == nullptr || len <= 0)
      return mrvrc::kInvPar;
    KeyManager& km = ctx->keyManager;
    if ((km.keyFlags & KMF_RBG_READY) == 0)
      return 31;
    const int answer = km.rbgFill(buf, len);
    if (answer == 20)
      return 39;
    if (answer == 46)
      return 31;
    if (answer != 0)
      throw ZirizException("Assertion rbgFill failed in src/api/pinapi");
    return applyWarningRule(ctx, 0);
  });
}
