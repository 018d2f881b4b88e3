// PINs and authentication.
#include "pinapi.h"

#include <ctime>
#include <string>

#include "libut/Charset.h"
#include "src/api/callframe.h"
#include "src/api/mrvctx.h"

namespace {

// An exclusive bound: 32767 bytes pass and 32768 give 121. The bytes are counted as the caller
// passed them, before any conversion to UTF-8.
constexpr long kMaxPinLength = 32768;

bool isStorableType(long type) { return type == 1 || type == 2 || type == 8 || type == 16; }

// Erases a cached PIN: its bytes zeroed, the string emptied, flag and time
// cleared.
void erasePin(MRVctx* ctx, int slot)
{
  MRVctx::StoredPin& p = ctx->pins[slot];
  kmWipe(p.value);
  p.stored = false;
  p.storedAt = 0;
}

// Clears the session start too, so the next signing-token PIN stored begins a new one.
void eraseAllPins(MRVctx* ctx)
{
  for (int i = 0; i < 4; ++i)
    erasePin(ctx, i);
  ctx->sessionStart = 0;
}

// The answer of the key manager's profile initialisation as a result code;
// -1 for an answer that has no meaning here.
int mapInitProfile(int answer)
{
  // Several answers may share a code, as 12, 19, 44 and 47 all give 84. The caller deals with 0,
  // 24 and 37 itself, and turns -1 into an assertion.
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
  default: return -1;
  }
}

// Only for a failed login: there is no "unknown" result, any unlisted answer becomes 44, and so
// would 0.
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

}  // namespace

// Relies on its callers for a valid context, a non-null PIN and a sensible length; only the type
// is checked here, by assertion.
int mrvStorePINInt(MRVctx* ctx, long type, const char* pin, long len)
{
  const int slot = MRVctx::pinSlot(static_cast<int>(type));
  if (slot < 0)
    throw ZirizException("Assertion pinSlot failed in src/api/pinapi");
  // The old PIN is wiped before the assignment, which could otherwise move to a new buffer and
  // release the old bytes unwiped.
  erasePin(ctx, slot);
  MRVctx::StoredPin& p = ctx->pins[slot];
  p.value.assign(pin, static_cast<std::size_t>(len));
  p.stored = true;
  p.storedAt = static_cast<long long>(std::time(nullptr));
  // Only the first signing-token PIN sets the session start. One stored at 1000 and replaced at
  // 1600 leaves sessionStart at 1000 while storedAt becomes 1600.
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
  if (!isStorableType(type) || pin == nullptr)
    return mrvrc::kInvPar;
  return mrvRunBasic(ctx, [&]() {
    const std::size_t len = std::strlen(pin);
    if (len >= static_cast<std::size_t>(kMaxPinLength))
      return 121;
    // An empty PIN needs no conversion. It is still marked as stored, which differs from having no
    // PIN.
    if (len == 0)
      return mrvStorePINInt(ctx, type, "", 0);
    // The converted text is wiped before its memory goes back.
    std::string utf8;
    const bool ok = ZUDAVARUVO::cs_systemDefault2Utf8(pin, static_cast<int>(len), utf8);
    // Stands unless the conversion succeeds; a failed conversion also goes on to the wipe below,
    // since it may have left part of the PIN in the string.
    int result = 164;
    if (ok)
      result = mrvStorePINInt(ctx, type, utf8.data(), static_cast<long>(utf8.size()));
    // Volatile keeps the compiler from dropping writes to a string that is about to be destroyed.
    volatile char* v = &utf8[0];
    for (std::size_t i = 0; i < utf8.size(); ++i)
      v[i] = 0;
    return result;
  });
}

int mrvCleanPINAPI(MRVctx* ctx, long mask)
{
  return mrvApiCallBasic(ctx, [&]() {
    // An unknown bit refuses the whole mask before anything is erased: 9 erases types 1 and 8,
    // while 5 erases nothing because bit 4 is no PIN type.
    if ((mask & ~static_cast<long>(1 | 2 | 8 | 16 | 64)) != 0)
      return mrvrc::kInvPar;
    for (int type : {1, 2, 8, 16}) {
      if ((mask & type) == 0)
        continue;
      erasePin(ctx, MRVctx::pinSlot(type));
      if (type == 1)
        ctx->sessionStart = 0;
    }
    return mrvrc::kOk;
  });
}

int mrvAuthenticateExAPI(MRVctx* ctx, int reserved)
{
  const int checked = checkMRVctx(ctx);
  if (checked != 0)
    return checked;
  if (ctx->initDone == 0)
    return mrvrc::kNotInited;
  return mrvGuardBasic([&]() -> int {
    resetApiCtx(ctx);
    InfoFile::Level level(ctx->report, "RaportInicjowaniaPakietu");
    if (reserved != 0)
      return 137;
    ctx->warnings = 0;
    KeyManager& km = ctx->keyManager;
    // Answers 24 and 37 do not end the call: their code is kept here and returned only after the
    // available functions and authDone have been set.
    int remembered = 0;
    const int answer = km.initProfile(false);
    if (answer == 0) {
      // The user's certificate: the signing one, else the encryption one.
      const std::shared_ptr<SignedCertificate>& cert = km.signCert ? km.signCert : km.encCert;
      // The context owns a copy of its own, replaced at each successful initialisation and null
      // when the key manager has neither certificate.
      delete ctx->userCert;
      ctx->userCert = cert ? new SignedCertificate(*cert) : nullptr;
    } else if (answer == 24) {
      remembered = 43;
    } else if (answer == 37) {
      remembered = 131;
    } else {
      const int rc = mapInitProfile(answer);
      if (rc < 0)
        throw ZirizException("Assertion initProfile failed in src/api/pinapi");
      // A PIN the token rejected or blocked is not offered again.
      if (answer == 13 || answer == 52 || answer == 75)
        eraseAllPins(ctx);
      return rc;
    }

    // Bits 0x5 are always granted; 0x2 is added for signing and 0x8 for encryption. Both kinds
    // give 0xF, encryption only 0xD, signing only 0x7.
    ctx->funAvailable = 0x5;
    if (km.isSignEncryptCrt())
      ctx->funAvailable |= 0x2 | 0x8;
    else if (km.isEncryptOnlyCrt())
      ctx->funAvailable |= 0x8;
    else if (km.isSignOnlyCrt())
      ctx->funAvailable |= 0x2;
    // Set ahead of the remaining checks, so a return of 32, a remembered code or a failed login
    // below still leaves the context marked as authenticated.
    ctx->authDone = 1;
    // Tested before the remembered code, so a missing configuration (32) takes precedence over 43
    // and 131.
    if ((km.keyFlags & (KMF_CFG_READ | KMF_CFG_SETTLED)) == 0)
      return 32;
    if (remembered != 0)
      return remembered;
    if (ctx->cfgManager.getDevType() == 4 && ctx->cfgManager.getIntOpt(46) != 0) {
      const int login = km.openSessionAndLogin(1);
      if (login != 0)
        return mapLogin(login);
    }
    return applyWarningRule(ctx, 0);
  });
}
