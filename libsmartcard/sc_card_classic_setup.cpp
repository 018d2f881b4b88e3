// Installation of the ClassIC applet on a GlobalPlatform card.
#include <cstring>
#include <string>
#include <utility>

#include "StrUtils.h"
#include "sc_card_classic.h"

namespace {

constexpr unsigned int kInstallParams = 23;

bool validKeyRef(unsigned char r) { return r < 32 || r == 0xFF; }

}  // namespace

long SCCard_ClassIC::WriteInstallParams(unsigned char* buffer, unsigned int bufferLength, unsigned char systemKeyRef,
                                        unsigned char macKeyRef, unsigned char encKeyRef, const unsigned char* key,
                                        unsigned int keyLength, unsigned int parameter1, unsigned int parameter2)
{
  if (parameter1 < 1 || parameter1 > 127 || parameter2 < 8 || parameter2 > 127)
    return SC_E_BAD_PARAMS;
  if (key != nullptr && keyLength != 16)
    return SC_E_INVALID_KEY_LENGTH;
  if (!validKeyRef(systemKeyRef) || !validKeyRef(macKeyRef) || !validKeyRef(encKeyRef))
    return SC_E_BAD_PARAMS;
  if (buffer == nullptr)
    return kInstallParams;
  if (bufferLength < kInstallParams)
    return SC_E_INSUFFICIENT_BUFFER;
  buffer[0] = 0xC9;
  buffer[1] = 0x15;
  buffer[2] = static_cast<unsigned char>(parameter1);
  buffer[3] = static_cast<unsigned char>(parameter2);
  buffer[4] = systemKeyRef;
  buffer[5] = macKeyRef;
  buffer[6] = encKeyRef;
  if (key != nullptr) {
    std::memcpy(buffer + 7, key, 16);
  } else if (!GetDefaultGpKey(buffer + 7)) {
    return SC_E_BAD_PARAMS;
  }
  return kInstallParams;
}

long SCCard_ClassIC::InitializeCardClassIC(unsigned char systemKeyRef, unsigned char macKeyRef,
                                           unsigned char encKeyRef, const unsigned char* key, unsigned int keyLength,
                                           unsigned int parameter1, unsigned int parameter2, bool selectable)
{
  InvalidateFreeSpace();
  const long r = GPInstallClassICApplet(systemKeyRef, macKeyRef, encKeyRef, key, keyLength, parameter1, parameter2,
                                        selectable);
  if (r == SC_CardStatus(0x6D00) || (r >= 0 && lastSW == 0x6D00))
    return SC_E_ALREADY_INITIALIZED;
  return r;
}

long SCCard_ClassIC::InitializeCard(const unsigned char* data, unsigned int length)
{
  if (length < 45 || length > 78)
    return SC_CardStatus(0x6700);
  if (data == nullptr)
    return SC_E_INVALID_DATA_VALUE;
  unsigned int at = 0;
  const unsigned char* aids[3];
  unsigned int aidLengths[3];
  for (int i = 0; i < 3; ++i) {
    const unsigned int n = data[at];
    if (n < 5 || n > 16 || at + 1 + n > length)
      return SC_E_INVALID_DATA_VALUE;
    aids[i] = data + at + 1;
    aidLengths[i] = n;
    at += 1 + n;
  }
  if (at + 3 > length || data[at] != 0x01)
    return SC_E_INVALID_DATA_VALUE;
  const unsigned char privileges = data[at + 1];
  at += 2;
  const unsigned int paramLength = data[at];
  if (paramLength <= 22 || at + 1 + paramLength + 1 != length || data[at + 1 + paramLength] != 0x00)
    return SC_E_INVALID_DATA_VALUE;
  const unsigned char* params = data + at + 1;
  // The parameters must hold a C9 element of 21 bytes.
  bool found = false;
  for (unsigned int i = 0; i + 1 < paramLength && !found;) {
    const unsigned char tag = params[i], l = params[i + 1];
    if (i + 2u + l > paramLength)
      break;
    found = tag == 0xC9 && l == 21;
    i += 2u + l;
  }
  if (!found)
    return SC_E_INVALID_DATA_VALUE;
  InvalidateFreeSpace();
  long r = GPInstallForInstallAndMakeSelectable(aids[0], aidLengths[0], aids[1], aidLengths[1], aids[2], aidLengths[2],
                                                privileges, params, paramLength, nullptr, 0, false);
  if (r >= 0 && lastSW == 0x6D00)
    return SC_E_ALREADY_INITIALIZED;
  return r == SC_CardStatus(0x6D00) ? SC_E_ALREADY_INITIALIZED : r;
}

long SCCard_ClassIC::InitializeCard(unsigned long long templ, const SCSecurityObjectInfo& info, SCFileLifeStatus,
                                    const char* mfName, int mfNameLength, const unsigned char* key,
                                    unsigned int keyLength, const char* soPin, PinInitParams* soPinParams,
                                    const char* userPin, PinInitParams* userPinParams, const unsigned char*,
                                    unsigned int)
{
  unsigned char defaultKey[16];
  if (key == nullptr || keyLength == 0) {
    if (!GetDefaultGpKey(defaultKey))
      return SC_E_BAD_PARAMS;
    key = defaultKey;
    keyLength = 16;
  }
  struct Wipe {
    unsigned char* p;
    ~Wipe() { ZeroizeMemory(p, 16); }
  } wipe{defaultKey};
  const unsigned char k0 = info.extAuthKeyRef;
  const unsigned char mac = info.extAuthMacKeyRef != 0xFF ? info.extAuthMacKeyRef : k0;
  const unsigned char enc =
      info.extAuthEncKeyRef != 0xFF ? info.extAuthEncKeyRef : static_cast<unsigned char>(mac % 30 + 1);
  SCTransactionGuard guard(*this, true);
  long r = InitializeCardClassIC(k0, mac, enc, key, keyLength, 64, 64, true);
  if (r < 0)
    return r;
  DestroySMContext();
  r = SelectClassICApplet(nullptr);
  if (r < 0)
    return r;
  m_lifeCycle = 1;
  const unsigned int flags = templ == 0x80000015 ? 0x0001 : 0x0201;
  r = CreateDefaultMfBSObjects(info, nullptr, key, keyLength, userPin, -1, userPinParams, soPin, -1, soPinParams, templ,
                               nullptr, 0, flags);
  if (r < 0)
    return r;
  if (userPin != nullptr || templ != 0x80000015)
    r = ModifyDirAttributes(templ, info, reinterpret_cast<const unsigned char*>(mfName), mfName ? mfNameLength : 0,
                            GetMFHeader(), SM_MODE_DEFAULT);
  return r;
}

long SCCard_ClassIC::SetupIso7816ClassicSM(unsigned char keyRef, const unsigned char* key, const unsigned char* macKey,
                                           const unsigned char* encKey, SCSmCtx::SecLevel level)
{
  long r = SC_OK;
  if (key != nullptr && keyRef != 0xFF) {
    if ((macKey == nullptr && encKey == nullptr) || level == SCSmCtx::level_none)
      return SetupIso7816SM(keyRef, SC_BC_ALGO_3DES112, nullptr, 0, key, 16, level, SCSmCtx::mode_iso7816,
                            static_cast<SCSmCtx::SMModeImpl>(3), SC_MAC_ALGO_DEFAULT, SC_BC_ALGO_DEFAULT,
                            SC_PAD_ALGO_DEFAULT, SC_ENC_ALGO_DEFAULT, SC_BC_ALGO_DEFAULT, SC_PAD_ALGO_DEFAULT);
    r = SetupIso7816SM(keyRef, SC_BC_ALGO_3DES112, nullptr, 0, key, 16, SCSmCtx::level_none, SCSmCtx::mode_iso7816,
                       static_cast<SCSmCtx::SMModeImpl>(3), SC_MAC_ALGO_DEFAULT, SC_BC_ALGO_DEFAULT,
                       SC_PAD_ALGO_DEFAULT, SC_ENC_ALGO_DEFAULT, SC_BC_ALGO_DEFAULT, SC_PAD_ALGO_DEFAULT);
    if (r < 0)
      return r;
    if (macKey == nullptr)
      macKey = key;
    if (encKey == nullptr)
      encKey = key;
  }
  if (macKey == nullptr || encKey == nullptr)
    return SC_E_BAD_PARAMS;
  if (!CreateSMContext(SCSmCtx::mode_iso7816, static_cast<SCSmCtx::SMModeImpl>(3)) || smContext == nullptr)
    return SC_E_NO_MEMORY;
  return smContext->SetupIso7816(level, SC_MAC_ALGO_RETAIL, SC_BC_ALGO_DES, SC_PAD_ALGO_ZEROPAD, macKey, 16, nullptr,
                                 0, SC_ENC_ALGO_CBC, SC_BC_ALGO_3DES112, SC_PAD_ALGO_GUARDPAD, encKey, 16, nullptr, 0);
}

long SCCard_ClassIC::DeleteCard()
{
  InvalidateFreeSpace();
  SCTransactionGuard guard(*this, true);
  // DELETE goes to the card manager, not to the applet.
  long r = SelectCardManagerApplet(nullptr);
  if (r < 0)
    return r;
  r = GPDeleteApplet(appletId, sizeof appletId);
  if (r == SC_CardStatus(0x6985) || (r >= 0 && lastSW == 0x6985))
    return SC_E_UNSUPPORTED_FEATURE;
  return r;
}

long SCCard_ClassIC::TerminateCard() { return SC_E_UNSUPPORTED_FEATURE; }

// ---- default MF objects ------------------------------------------------------------

namespace {

bool defined(unsigned char r) { return r != SC_REF_NONE; }
bool global(unsigned char r) { return defined(r) && (r & 0x80) == 0; }
unsigned char low5(unsigned char r) { return static_cast<unsigned char>(r & 0x1F); }
unsigned char orNone(unsigned char r) { return defined(r) ? low5(r) : 0xFF; }
bool allFF(const unsigned char* b, unsigned int n)
{
  for (unsigned int i = 0; i < n; ++i)
    if (b[i] != 0xFF)
      return false;
  return true;
}

}  // namespace

long SCCard_ClassIC::CreateDefaultMfBSObjects(const SCSecurityObjectInfo& info, SCFileHeader* givenHeader,
                                              const unsigned char* key, unsigned int keyLength, const char* userPin,
                                              int userPinLength, PinInitParams* userPinParams, const char* soPin,
                                              int soPinLength, PinInitParams* soPinParams, unsigned long long templ,
                                              const unsigned char* newKey, unsigned int newKeyLength,
                                              unsigned int flags)
{
  static const char* const kWho = "SCCard_ClassIC::CreateDefaultMfBSObjects(): ";
  // 1-2. The MF's conditions.
  SCFileHeader* mf = givenHeader;
  if (mf == nullptr) {
    mf = GetMFHeader();
    if (mf == nullptr) {
      long r = ReadMFHeader();
      if (r < 0) {
        logData("%sError reading MF header", kWho);
        return r;
      }
      mf = GetMFHeader();
    }
    if (mf == nullptr) {
      logData("%sMF header was not read", kWho);
      return SC_E_CARD_UNSUPPORTED;
    }
  }
  unsigned short acLength = 0, smLength = 0;
  const unsigned char* acp = mf->GetAccessConditions(&acLength);
  const unsigned char* smp = mf->GetDataObject(0xCB, &smLength);
  if (acp == nullptr || acLength != 9 || (smp != nullptr && smLength != 24)) {
    if (givenHeader != nullptr) {
      logData("%sInvalid MF header was given - no AC or no SM conditions", kWho);
      return SC_E_BAD_PARAMS;
    }
    logData("%sInvalid MF header read from card - no AC or no SM conditions", kWho);
    return SC_E_CARD_UNSUPPORTED;
  }
  unsigned char ac[9], sm[24];
  std::memcpy(ac, acp, 9);
  if (smp != nullptr)
    std::memcpy(sm, smp, 24);
  else
    std::memset(sm, 0xFF, 24);
  const bool smUsed = !allFF(sm, 24);

  // 3. The current administration key.
  unsigned char k = info.extAuthKeyRef;
  bool ok = true;
  if (smUsed) {
    ok = sm[2] == sm[12] && sm[12] == sm[14] && sm[2] != 0xFF && sm[3] == sm[13] && sm[13] == sm[15] &&
         sm[3] != 0xFF;
    k = ac[6] != 0x00 ? ac[6] : info.extAuthKeyRef;
  }
  if (!ok || k == 0xFF) {
    logData("%sunsupported MF header type and contents - can't modify card contents", kWho);
    return SC_E_CARD_INCORRECTLY_INITIALIZED;
  }
  // 5. Modes (checked before anything is sent).
  const int envMode = sm[13] == 0xFF && sm[12] == 0xFF ? SM_MODE_PLAIN : SM_MODE_DEFAULT;
  int delMode;
  if (sm[10] == 0xFF && sm[11] == 0xFF)
    delMode = SM_MODE_PLAIN;
  else if (sm[10] != 0xFF && sm[11] != 0xFF)
    delMode = SM_MODE_DEFAULT;
  else
    return SC_E_CARD_INCORRECTLY_INITIALIZED;
  const int createMode = smUsed ? SM_MODE_DEFAULT : SM_MODE_PLAIN;

  SCTransactionGuard guard(*this, true);
  // 4. Authentication with the applet key.
  if (key != nullptr && keyLength != 0) {
    long r = SetupIso7816ClassicSM(k, key, nullptr, nullptr, smUsed ? SCSmCtx::level_default : SCSmCtx::level_none);
    if (r < 0) {
      logData("%sSysKey Authentication failed", kWho);
      return r;
    }
  }
  // 6.
  const unsigned char U = info.userPinRef, S = info.soPinRef, A = info.admObjectRef, UA = info.userOrAdmObjectRef,
                      US = info.userOrSysObjectRef, UO = info.userOrSoPinRef, UP = info.userPukRef,
                      SP = info.soPukRef;
  unsigned char G = ac[2];
  // 7.
  if ((flags & 0x10000) != 0 && ac[6] != 0xFF) {
    const unsigned char zeros[9] = {0};
    long r = ModifyDirAttributes(nullptr, 0, zeros, nullptr, mf, envMode);
    if (r >= 0 || r == SC_E_BAD_PARAMS) {
      std::memset(ac, 0, 9);
      G = 0;
    } else if (r != SC_E_ACCESS_DENIED) {
      return r;
    }
  }
  // 8.
  unsigned long long P;
  unsigned char D;
  if (templ == 0x80000012) {
    P = 0x8000;
    D = k;
  } else if (templ >= 0x80000013 && templ <= 0x80000015) {
    P = 0;
    D = 0xFF;
  } else {
    P = 0x8800;
    D = A;
  }
  unsigned char comboAc[7];
  long r = BuildAccessConditionsForBSO(comboAc, 0x1000, P, info);
  if (r < 0)
    return r;
  const bool createOnly = (flags & 0x0001) != 0;
  auto isGone = [](long v) { return v >= 0 || v == SC_E_NO_REFERENCED_DATA || v == SC_E_ACCESS_DENIED; };
  // Deletes an object first (unless create-only), optionally only when the
  // guard allows it; 0 or the error that ends the step.
  auto deleteFirst = [&](unsigned char id, BsoType kind, bool guardTest) -> long {
    if (createOnly || (guardTest && !canDeleteBso(info, id, G)))
      return SC_OK;
    long v = DeleteBso(kind, low5(id), delMode);
    return isGone(v) ? SC_OK : v;
  };
  auto writeCombo = [&](unsigned char id, unsigned char a, unsigned char b, unsigned char how) -> long {
    const unsigned char value[3] = {a, b, how};
    return PutBsoComponent(low5(id), 0x1000, value, 3, comboAc, 0xFF, 0xFF, 0xFF, 0xFF, nullptr, createMode);
  };
  auto orDenied = [](long v) { return v == SC_E_ACCESS_DENIED ? SC_OK : v; };

  // 9. The default security environment.
  const unsigned char E = info.defaultSecurityEnvironment;
  if (E != 0xFF) {
    bool create = createOnly, deleteRefused = false;
    if (!createOnly) {
      r = RestoreSeo(E);
      if (r == SC_E_ACCESS_DENIED) {
        long d = DeleteSeo(E, delMode);
        if (!isGone(d))
          return d;
        deleteRefused = d == SC_E_ACCESS_DENIED;
        create = true;
      } else if (r == SC_E_NO_REFERENCED_DATA || r == SC_E_FILE_NOT_FOUND) {
        create = true;
      } else if (r < 0) {
        return r;
      }
    }
    if (create) {
      r = CreateSeo(E, 0, 0, 0, 0, envMode);
      if (r == SC_E_ACCESS_DENIED)
        return deleteRefused ? SC_E_CARD_INCORRECTLY_INITIALIZED : r;
      if (r < 0)
        return r;
    }
  }

  // Initialises a PIN on a copy of the caller's record; a PIN that already
  // exists is verified instead.
  auto initPin = [&](unsigned char ref, const char* pin, int pinLength, PinInitParams* caller, unsigned char change,
                     bool soDefaults) -> long {
    PinInitParams p;
    if (caller != nullptr) {
      p = *caller;
    } else if (soDefaults) {
      p.pinFlags = 0x0200;
      p.pinTryLimit = 10;
    }
    if (p.changeReference == -2)
      p.changeReference = change == 0xFF ? -2 : change;
    if (p.adminReference == -2)
      p.adminReference = D == 0xFF ? -2 : D;
    long v = InitializePinBso(ref, p, pin, pinLength, createMode);
    if (caller != nullptr)
      *caller = p;
    if (v == SC_E_PIN_ALREADY_INITIALIZED) {
      const unsigned int n = static_cast<unsigned int>(pinLength < 0 ? std::strlen(pin) : pinLength);
      unsigned int stored = p.pinMaxLength > 0 && p.pinMaxLength <= 127 ? static_cast<unsigned int>(p.pinMaxLength)
                                                                        : 127u;
      if (stored < n)
        stored = n;
      std::string padded(pin, n);
      padded.resize(stored, static_cast<char>(p.pinPadding >= 0 ? p.pinPadding : 0xFF));
      v = VerifyPin(ref, padded.c_str(), static_cast<int>(padded.size()));
      ZeroizeMemory(&padded[0], padded.size());
    }
    return v;
  };
  const bool hasSoPin = soPin != nullptr && (soPinLength > 0 || (soPinLength < 0 && soPin[0] != 0));
  const bool hasUserPin = userPin != nullptr && (userPinLength > 0 || (userPinLength < 0 && userPin[0] != 0));

  // 10. The SO PIN.
  if (global(S)) {
    if ((flags & 0x0010) == 0) {
      if (defined(A) && A != k && A != S) {
        if ((r = deleteFirst(A, BSO_COMBINATION, true)) < 0 || (r = writeCombo(A, low5(k), low5(S), 0xFF)) < 0)
          return r;
      }
      const unsigned char C = info.soPinChangeObjectRef;
      if (defined(C)) {
        if (defined(SP) && SP != C && C != S) {
          if ((r = deleteFirst(C, BSO_COMBINATION, false)) < 0 || (r = writeCombo(C, low5(S), low5(SP), 0xFF)) < 0)
            return r;
        }
      }
      if (defined(SP) && (r = deleteFirst(SP, BSO_PIN, false)) < 0)
        return r;
      if ((r = deleteFirst(S, BSO_PIN, true)) < 0)
        return r;
    }
    if (hasSoPin && (flags & 0x0020) == 0) {
      r = initPin(S, soPin, soPinLength, soPinParams, info.soPinChangeObjectRef, true);
      if (r < 0)
        return r;
    }
  }
  // 11.
  if ((flags & 0x0100) == 0 && global(U)) {
    if (defined(UO) && UO != S && UO != U && UO != A && UO != UA) {
      if ((r = deleteFirst(UO, BSO_COMBINATION, true)) < 0 || (r = writeCombo(UO, orNone(S), low5(U), 0xFF)) < 0)
        return r;
    }
    const unsigned char SU = info.soPinOrUserPukObjectRef;
    if (defined(SU) && SU != S && SU != UP) {
      if ((r = deleteFirst(SU, BSO_COMBINATION, false)) < 0 ||
          (r = orDenied(writeCombo(SU, orNone(S), orNone(UP), 0xFF))) < 0)
        return r;
    }
  }
  // 12. The user PIN.
  if (global(U)) {
    const unsigned char C2 = info.userPinChangeObjectRef;
    const bool initUser = hasUserPin && (flags & 0x0200) == 0;
    if ((flags & 0x0100) == 0) {
      if (defined(C2) && defined(UP) && C2 != UP && C2 != U) {
        if ((r = deleteFirst(C2, BSO_COMBINATION, false)) < 0 ||
            (r = orDenied(writeCombo(C2, low5(U), low5(UP), 0xFF))) < 0)
          return r;
      }
      if (defined(UP) && (r = deleteFirst(UP, BSO_PIN, false)) < 0)
        return r;
      if ((r = deleteFirst(U, BSO_PIN, true)) < 0)
        return r;
    }
    if (initUser && (r = initPin(U, userPin, userPinLength, userPinParams, C2, false)) < 0)
      return r;
    if ((flags & 0x0100) == 0) {
      if (defined(A) && A != k && A != S && defined(UA) && UA != U && UA != k) {
        if ((r = deleteFirst(UA, BSO_COMBINATION, true)) < 0 ||
            (r = orDenied(writeCombo(UA, low5(U), low5(A), 0xFF))) < 0)
          return r;
      }
      if (defined(US) && US != U && US != k && US != A) {
        if ((r = deleteFirst(US, BSO_COMBINATION, true)) < 0 ||
            (r = orDenied(writeCombo(US, low5(U), low5(k), 0xFF))) < 0)
          return r;
        if (US != S && US != UA && defined(UA)) {
          if ((r = deleteFirst(UA, BSO_COMBINATION, true)) < 0 ||
              (r = orDenied(writeCombo(UA, low5(U), orNone(A), 0xFF))) < 0)
            return r;
        }
      }
      const unsigned char UOtp = info.userPinAndOtpPinObjectRef;
      if (defined(UOtp) && UOtp != U) {
        if ((r = deleteFirst(UOtp, BSO_COMBINATION, false)) < 0 ||
            (r = orDenied(writeCombo(UOtp, low5(U), orNone(info.otpPinRef), 0x00))) < 0)
          return r;
      }
    }
  }
  // 13. A new system key.
  if (newKey != nullptr && newKeyLength != 0 &&
      (key == nullptr || keyLength != newKeyLength || std::memcmp(key, newKey, newKeyLength) != 0)) {
    const unsigned short nl = static_cast<unsigned short>(newKeyLength);
    if (info.extAuthKeyRef == k || sm[12] == 0xFF || sm[13] == 0xFF) {
      r = ChangeKeyData(k, 0x2000, newKey, nl, sm[12] == 0xFF || sm[13] == 0xFF ? SM_MODE_PLAIN : SM_MODE_DEFAULT);
      if (r < 0)
        return r;
    } else {
      r = PutBsoComponent(info.extAuthKeyRef, 0x2000, newKey, nl, ac, 0xFF, 0xFF, 0xFF, 0xFF, nullptr,
                          SM_MODE_DEFAULT);
      if (r >= 0 || r == SC_E_NO_REFERENCED_DATA) {
        for (const auto& d : {std::make_pair(BSO_SM_KEY, sm[13]), std::make_pair(BSO_SM_KEY, sm[12]),
                              std::make_pair(BSO_AUTH_KEY, k)}) {
          long v = DeleteBso(d.first, low5(d.second), SM_MODE_DEFAULT);
          if (v < 0 && v != SC_E_NO_REFERENCED_DATA)
            return v;
        }
        DestroySMContext();
      } else {
        return r;
      }
    }
  }
  return SC_OK;
}
