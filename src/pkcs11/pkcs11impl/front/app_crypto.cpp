// Random numbers, single-part signing and decryption, and key-pair
// generation of the application object. The key is always a token object;
// the card token (or, for signing, the cloud manager) computes the result.
#include <climits>
#include <cstring>
#include <new>
#include <vector>

#include "src/pkcs11/pkcs11impl/front/app.h"
#include "durezudedo/lvasym/lvrsakeys.h"
#include "durezudedo/lvasym/lvrsasig.h"
#include "p11attr.h"
#include "p11privkey.h"
#include "p11pubkey.h"

namespace {

// The token's answer to CKA_ALWAYS_AUTHENTICATE, read as the operation
// starts; CKR_OK means *always holds the value.
CK_RV readAlwaysAuthenticate(CPkcs11Token* token, CK_OBJECT_HANDLE hKey, CK_BBOOL* always)
{
  *always = CK_FALSE;
  CK_ATTRIBUTE a{CKA_ALWAYS_AUTHENTICATE, always, 1};
  const CK_RV rv = token->GetObjectAttributes(hKey, &a, 1);
  if (rv == CKR_OK) return CKR_OK;
  if (rv == CKR_ATTRIBUTE_TYPE_INVALID) {
    *always = CK_FALSE;
    return CKR_OK;
  }
  if (rv == CKR_HOST_MEMORY || rv == CKR_DEVICE_ERROR || rv == CKR_DEVICE_REMOVED || rv == CKR_TOKEN_NOT_PRESENT)
    return rv;
  return CKR_DEVICE_ERROR;
}

}  // namespace

CK_RV CPkcs11App::SeedRandom(CK_SESSION_HANDLE h, CK_BYTE* pSeed, CK_ULONG ulSeedLen)
{
  if (!IsApiInit()) return CKR_CRYPTOKI_NOT_INITIALIZED;
  if (!pSeed) return CKR_ARGUMENTS_BAD;
  CallLock guard(*this, Reach::Session, h);
  if (guard.rv != CKR_OK) return guard.rv;
  CPkcs11Session* s = FindSession(h);
  if (!s) return CKR_SESSION_HANDLE_INVALID;
  const CK_SLOT_ID slot = s->m_slotId;
  if (IsCloudSlot(slot)) return CKR_GENERAL_ERROR;
  CPkcs11Token* token;
  CK_RV card;
  const CK_RV rv = CheckCardToken(slot, &token, &card);
  if (rv != CKR_OK) return rv;
  return CleanupIfNeeded(token->SeedRandom(pSeed, ulSeedLen), slot);
}

CK_RV CPkcs11App::GenerateRandom(CK_SESSION_HANDLE h, CK_BYTE* pRandom, CK_ULONG ulLen)
{
  if (!IsApiInit()) return CKR_CRYPTOKI_NOT_INITIALIZED;
  // No bytes asked: nothing is written, so no buffer is needed either.
  if (!pRandom && ulLen != 0) return CKR_ARGUMENTS_BAD;
  CallLock guard(*this, Reach::Session, h);
  if (guard.rv != CKR_OK) return guard.rv;
  CPkcs11Session* s = FindSession(h);
  if (!s) return CKR_SESSION_HANDLE_INVALID;
  if (ulLen == 0) return CKR_OK;
  const CK_SLOT_ID slot = s->m_slotId;
  if (IsCloudSlot(slot)) return CKR_GENERAL_ERROR;
  CPkcs11Token* token;
  CK_RV card;
  const CK_RV rv = CheckCardToken(slot, &token, &card);
  if (rv != CKR_OK) return rv;
  return CleanupIfNeeded(token->GenerateRandom(pRandom, ulLen), slot);
}

CK_RV CPkcs11App::CheckKeyForOperation(CK_SESSION_HANDLE h, CK_OBJECT_HANDLE hKey, bool sign, int* alwaysAuthenticate)
{
  CK_OBJECT_CLASS cls = CKO_PRIVATE_KEY;
  CK_BBOOL onToken = CK_FALSE;
  CK_BBOOL allowed = sign ? CK_FALSE : CK_TRUE;
  CK_BBOOL always = CK_FALSE;
  CK_ATTRIBUTE t[4] = {{CKA_CLASS, &cls, sizeof cls},
                       {CKA_TOKEN, &onToken, 1},
                       {sign ? CKA_SIGN : CKA_DECRYPT, &allowed, 1},
                       {CKA_ALWAYS_AUTHENTICATE, &always, 1}};
  CK_RV rv = CKR_ATTRIBUTE_TYPE_INVALID;
  if (alwaysAuthenticate) {
    *alwaysAuthenticate = -1;
    rv = GetAttributeValue_unlocked(h, hKey, t, 4);
    if (rv == CKR_OK) *alwaysAuthenticate = always ? 1 : 0;
  }
  // A key without the fourth attribute (an unsupported type leaves nothing
  // behind to clean up) is judged on the three alone.
  if (rv == CKR_ATTRIBUTE_TYPE_INVALID) {
    cls = CKO_PRIVATE_KEY;
    onToken = CK_FALSE;
    allowed = sign ? CK_FALSE : CK_TRUE;
    t[0].ulValueLen = sizeof cls;
    t[1].ulValueLen = t[2].ulValueLen = 1;
    rv = GetAttributeValue_unlocked(h, hKey, t, 3);
  }
  if (rv != CKR_OK) {
    // Whatever the read says of an unknown or unreadable key, the caller
    // learns that the key handle is not one it may use.
    if (cls == CKO_PUBLIC_KEY || cls == CKO_SECRET_KEY)
      rv = CKR_KEY_TYPE_INCONSISTENT;
    else if (cls != CKO_PRIVATE_KEY || rv == CKR_ATTRIBUTE_TYPE_INVALID || rv == CKR_OBJECT_HANDLE_INVALID)
      rv = CKR_KEY_HANDLE_INVALID;
    return FindSession(h) ? CleanupIfNeeded_Session(rv, h) : rv;
  }
  if (cls == CKO_PUBLIC_KEY || cls == CKO_SECRET_KEY) return CKR_KEY_TYPE_INCONSISTENT;
  if (cls != CKO_PRIVATE_KEY) return CKR_KEY_HANDLE_INVALID;
  if (!allowed) return CKR_KEY_FUNCTION_NOT_PERMITTED;
  if (!onToken) return CKR_KEY_HANDLE_INVALID;
  return CKR_OK;
}

CK_RV CPkcs11App::SignInit(CK_SESSION_HANDLE h, CK_MECHANISM* pMechanism, CK_OBJECT_HANDLE hKey)
{
  if (!IsApiInit()) return CKR_CRYPTOKI_NOT_INITIALIZED;
  if (!pMechanism) return CKR_ARGUMENTS_BAD;
  CallLock guard(*this, Reach::Session, h);
  if (guard.rv != CKR_OK) return guard.rv;
  CPkcs11Session* s = FindSession(h);
  if (!s) return CKR_SESSION_HANDLE_INVALID;
  if (s->m_pOperationState) return CKR_OPERATION_ACTIVE;
  // On a card slot the key's CKA_ALWAYS_AUTHENTICATE comes with the check.
  int alwaysRead = -1;
  CK_RV rv = CheckKeyForOperation(h, hKey, true, IsCloudSlot(s->m_slotId) ? nullptr : &alwaysRead);
  if (rv != CKR_OK) return rv;
  s = FindSession(h);
  if (!s) return CKR_SESSION_HANDLE_INVALID;
  const CK_SLOT_ID slot = s->m_slotId;
  CK_BBOOL always = alwaysRead == 1 ? CK_TRUE : CK_FALSE;
  if (IsCloudSlot(slot)) {
    rv = m_CloudManager.signInit(h, pMechanism, hKey);
    if (rv != CKR_OK) return rv;
  } else {
    CPkcs11Token* token;
    CK_RV card;
    rv = CheckCardToken(slot, &token, &card);
    if (rv != CKR_OK) return rv;
    if (card != CKR_OK) return CKR_KEY_FUNCTION_NOT_PERMITTED;
    rv = token->IsMechanismSupported(pMechanism->mechanism, Pkcs11CryptoSign);
    if (rv != CKR_OK) return CleanupIfNeeded(rv, slot);
    if (alwaysRead < 0) {
      rv = readAlwaysAuthenticate(token, hKey, &always);
      if (rv != CKR_OK) return CleanupIfNeeded(rv, slot);
    }
  }
  CPkcs11OperationState* op = new CPkcs11OperationState(CPkcs11OperationState::OperationSign);
  op->mechanism = pMechanism->mechanism;
  op->signingKey = hKey;
  op->sessionStateAtStart = s->m_state;
  op->contextLoginState = always ? 1 : 0;
  s->m_pOperationState = op;
  return CKR_OK;
}

CK_RV CPkcs11App::DecryptInit(CK_SESSION_HANDLE h, CK_MECHANISM* pMechanism, CK_OBJECT_HANDLE hKey)
{
  if (!IsApiInit()) return CKR_CRYPTOKI_NOT_INITIALIZED;
  if (!pMechanism) return CKR_ARGUMENTS_BAD;
  CallLock guard(*this, Reach::Session, h);
  if (guard.rv != CKR_OK) return guard.rv;
  CPkcs11Session* s = FindSession(h);
  if (!s) return CKR_SESSION_HANDLE_INVALID;
  if (s->m_pOperationState) return CKR_OPERATION_ACTIVE;
  CK_RV rv = CheckKeyForOperation(h, hKey, false);
  if (rv != CKR_OK) return rv;
  s = FindSession(h);
  if (!s) return CKR_SESSION_HANDLE_INVALID;
  const CK_SLOT_ID slot = s->m_slotId;
  if (IsCloudSlot(slot)) return CKR_GENERAL_ERROR;
  CPkcs11Token* token;
  CK_RV card;
  rv = CheckCardToken(slot, &token, &card);
  if (rv != CKR_OK) return rv;
  if (card != CKR_OK) return CKR_KEY_FUNCTION_NOT_PERMITTED;
  rv = token->IsMechanismSupported(pMechanism->mechanism, Pkcs11CryptoDecrypt);
  if (rv != CKR_OK) return CleanupIfNeeded(rv, slot);
  // A key of the qualified-signature part never decrypts.
  CK_BBOOL qualified = CK_FALSE;
  CK_ATTRIBUTE q{CKA_KARVEN_QUALIFIED_OBJECT, &qualified, 1};
  token->GetObjectAttributes(hKey, &q, 1);
  if (qualified) return CKR_KEY_FUNCTION_NOT_PERMITTED;
  CK_BBOOL always = CK_FALSE;
  rv = readAlwaysAuthenticate(token, hKey, &always);
  if (rv != CKR_OK) return CleanupIfNeeded(rv, slot);
  CPkcs11OperationState* op = new CPkcs11OperationState(CPkcs11OperationState::OperationDecrypt);
  op->mechanism = pMechanism->mechanism;
  op->decryptionKey = hKey;
  op->sessionStateAtStart = s->m_state;
  op->contextLoginState = always ? 1 : 0;
  s->m_pOperationState = op;
  return CKR_OK;
}

CK_RV CPkcs11App::Sign(CK_SESSION_HANDLE h, CK_BYTE* pData, CK_ULONG ulDataLen, CK_BYTE* pSignature,
                       CK_ULONG* pulSignatureLen)
{
  if (!IsApiInit()) return CKR_CRYPTOKI_NOT_INITIALIZED;
  if ((!pData && ulDataLen != 0) || !pulSignatureLen) return CKR_ARGUMENTS_BAD;
  // Made before the locks, so that it goes after them.
  ServicePass pass(*this);
  CallLock guard(*this, Reach::Session, h);
  if (guard.rv != CKR_OK) return guard.rv;
  CPkcs11Session* s = FindSession(h);
  if (!s) return CKR_SESSION_HANDLE_INVALID;
  CPkcs11OperationState* op = s->m_pOperationState;
  if (!op || op->operation != CPkcs11OperationState::OperationSign) return CKR_OPERATION_NOT_INITIALIZED;
  const CK_OBJECT_HANDLE key = op->signingKey;
  CPkcs11Session* owner = nullptr;
  CK_RV rv = IsValidObjectHandle(h, key, &owner);
  if (rv != CKR_OK) return CleanupIfNeeded_Session(rv, h);
  if (owner) {
    m_Logger.LogEntry("CPkcs11App::Sign", StateError, CKR_FUNCTION_FAILED,
                      "hObject: %08lx: Can't sign using SESSION OBJECT", key);
    return CKR_FUNCTION_FAILED;
  }
  const CK_SLOT_ID slot = s->m_slotId;
  if (IsCloudSlot(slot)) {
    // The remote-signing service signs without the module's lock: the
    // session is looked up again after it.
    const novaricloud::LoginLockHandover handover{[&guard] { guard.LetModuleGo(); },
                                                  [&guard] { return guard.TakeModuleAgain() == CKR_OK; }};
    rv = m_CloudManager.sign(h, pData, ulDataLen, pSignature, pulSignatureLen, &handover);
    if (rv == CKR_CANT_LOCK) return rv;
    s = FindSession(h);
    if (!s) return CKR_SESSION_HANDLE_INVALID;
    if (rv == CKR_OK && *pulSignatureLen == 0) rv = CKR_FUNCTION_FAILED;
    // A length query and a too small buffer keep the operation for the call
    // that brings the buffer.
    if ((rv == CKR_OK && !pSignature) || rv == CKR_BUFFER_TOO_SMALL) return rv;
    s->CleanOperationState();
    return rv;
  }
  CPkcs11Token* token;
  CK_RV card;
  rv = CheckCardToken(slot, &token, &card);
  if (rv != CKR_OK) return rv;
  if (card != CKR_OK) return CKR_FUNCTION_FAILED;
  if (op->contextLoginState == 1 || op->contextLoginState == 2) {
    s->CleanOperationState();
    return CleanupIfNeeded(CKR_USER_NOT_LOGGED_IN, slot);
  }
  // An ECDSA signature is r and s of the curve's order each: the length
  // asked for and a buffer too small answer it before the card is asked.
  if (op->mechanism == CKM_ECDSA) {
    const CK_ULONG needed = CardEcSignatureLength(token, key);
    if (needed != 0 && (!pSignature || *pulSignatureLen < needed)) {
      const bool query = !pSignature;
      *pulSignatureLen = needed;
      return query ? CKR_OK : CKR_BUFFER_TOO_SMALL;
    }
  }
  rv = token->Sign(op->mechanism, key, pData, ulDataLen, pSignature, pulSignatureLen);
  // A card that answers success without a signature made none.
  if (rv == CKR_OK && *pulSignatureLen == 0) rv = CKR_DEVICE_ERROR;
  if (rv == CKR_BUFFER_TOO_SMALL || (rv == CKR_OK && !pSignature)) return rv;
  s->CleanOperationState();
  return CleanupIfNeeded(rv, slot);
}

namespace {

// One byte-string attribute of an object: its length first, then its value.
CK_RV readValue(CPkcs11App& app, CK_SESSION_HANDLE h, CK_OBJECT_HANDLE hKey, CK_ATTRIBUTE_TYPE type,
                std::vector<unsigned char>& out)
{
  CK_ATTRIBUTE a = {type, nullptr, 0};
  CK_RV rv = app.GetAttributeValue_unlocked(h, hKey, &a, 1);
  if (rv != CKR_OK) return rv;
  if (a.ulValueLen == CK_UNAVAILABLE_INFORMATION || a.ulValueLen > 2048) return CKR_KEY_SIZE_RANGE;
  out.assign(a.ulValueLen, 0);
  a.pValue = out.data();
  rv = app.GetAttributeValue_unlocked(h, hKey, &a, 1);
  if (rv == CKR_OK) out.resize(a.ulValueLen);
  // Leading zero bytes are no part of the number.
  std::size_t zeros = 0;
  while (zeros < out.size() && out[zeros] == 0) ++zeros;
  out.erase(out.begin(), out.begin() + static_cast<long>(zeros));
  return rv;
}

}  // namespace

CK_RV CPkcs11App::VerifyInit(CK_SESSION_HANDLE h, CK_MECHANISM* pMechanism, CK_OBJECT_HANDLE hKey)
{
  if (!IsApiInit()) return CKR_CRYPTOKI_NOT_INITIALIZED;
  if (!pMechanism) return CKR_ARGUMENTS_BAD;
  CallLock guard(*this, Reach::Session, h);
  if (guard.rv != CKR_OK) return guard.rv;
  CPkcs11Session* s = FindSession(h);
  if (!s) return CKR_SESSION_HANDLE_INVALID;
  if (s->m_pOperationState) return CKR_OPERATION_ACTIVE;
  if (pMechanism->mechanism != CKM_RSA_PKCS && pMechanism->mechanism != CKM_RSA_X_509) return CKR_MECHANISM_INVALID;
  if (pMechanism->pParameter || pMechanism->ulParameterLen) return CKR_MECHANISM_PARAM_INVALID;

  CK_OBJECT_CLASS cls = CK_UNAVAILABLE_INFORMATION;
  CK_KEY_TYPE type = CK_UNAVAILABLE_INFORMATION;
  CK_RV rv;
  {
    CK_ATTRIBUTE t[2] = {{CKA_CLASS, &cls, sizeof cls}, {CKA_KEY_TYPE, &type, sizeof type}};
    rv = GetAttributeValue_unlocked(h, hKey, t, 2);
  }
  if (rv == CKR_OBJECT_HANDLE_INVALID) return CKR_KEY_HANDLE_INVALID;
  if (rv != CKR_OK && rv != CKR_ATTRIBUTE_TYPE_INVALID) return rv;
  if (cls == CKO_PRIVATE_KEY || cls == CKO_SECRET_KEY) return CKR_KEY_TYPE_INCONSISTENT;
  if (cls != CKO_PUBLIC_KEY) return CKR_KEY_HANDLE_INVALID;
  if (type != CKK_RSA) return CKR_KEY_TYPE_INCONSISTENT;
  CK_BBOOL allowed = CK_FALSE;
  {
    CK_ATTRIBUTE t = {CKA_VERIFY, &allowed, sizeof allowed};
    rv = GetAttributeValue_unlocked(h, hKey, &t, 1);
  }
  if (rv != CKR_OK || !allowed) return CKR_KEY_FUNCTION_NOT_PERMITTED;
  std::vector<unsigned char> n, e;
  rv = readValue(*this, h, hKey, CKA_MODULUS, n);
  if (rv == CKR_OK) rv = readValue(*this, h, hKey, CKA_PUBLIC_EXPONENT, e);
  if (rv == CKR_HOST_MEMORY) return rv;
  if (rv != CKR_OK || n.empty() || e.empty()) return CKR_KEY_SIZE_RANGE;
  s = FindSession(h);
  if (!s) return CKR_SESSION_HANDLE_INVALID;
  CPkcs11OperationState* op = new CPkcs11OperationState(CPkcs11OperationState::OperationVerify);
  op->mechanism = pMechanism->mechanism;
  op->sessionStateAtStart = s->m_state;
  op->verifyModulus.swap(n);
  op->verifyExponent.swap(e);
  s->m_pOperationState = op;
  return CKR_OK;
}

CK_RV CPkcs11App::Verify(CK_SESSION_HANDLE h, CK_BYTE* pData, CK_ULONG ulDataLen, CK_BYTE* pSignature,
                         CK_ULONG ulSignatureLen)
{
  if (!IsApiInit()) return CKR_CRYPTOKI_NOT_INITIALIZED;
  if ((!pData && ulDataLen != 0) || (!pSignature && ulSignatureLen != 0)) return CKR_ARGUMENTS_BAD;
  CallLock guard(*this, Reach::Session, h);
  if (guard.rv != CKR_OK) return guard.rv;
  CPkcs11Session* s = FindSession(h);
  if (!s) return CKR_SESSION_HANDLE_INVALID;
  CPkcs11OperationState* op = s->m_pOperationState;
  if (!op || op->operation != CPkcs11OperationState::OperationVerify) return CKR_OPERATION_NOT_INITIALIZED;
  // The operation ends with this call, whatever its result.
  const CK_MECHANISM_TYPE mechanism = op->mechanism;
  std::vector<unsigned char> n, e;
  n.swap(op->verifyModulus);
  e.swap(op->verifyExponent);
  s->CleanOperationState();

  const std::size_t k = n.size();
  if (ulSignatureLen != k) return CKR_SIGNATURE_LEN_RANGE;
  std::vector<unsigned char> expected;
  if (mechanism == CKM_RSA_X_509) {
    if (ulDataLen > k) return CKR_DATA_LEN_RANGE;
    expected.assign(pData, pData + ulDataLen);
  } else {
    // EMSA-PKCS1-v1_5 block type 1 around the data (a DigestInfo as a rule).
    if (k < 11 || ulDataLen > k - 11) return CKR_DATA_LEN_RANGE;
    expected.assign(k, 0xFF);
    expected[0] = 0x00;
    expected[1] = 0x01;
    expected[k - ulDataLen - 1] = 0x00;
    if (ulDataLen) std::memcpy(expected.data() + (k - ulDataLen), pData, ulDataLen);
  }
  bool valid = false;
  try {
    LvRsaPublicKey key;
    key.setN(n.data(), static_cast<unsigned int>(n.size()));
    key.setE(e.data(), static_cast<unsigned int>(e.size()));
    LvRsaSig rsa;
    rsa.setPublicKey(&key);
    valid = rsa.verify(expected.data(), static_cast<unsigned int>(expected.size()), pSignature,
                       static_cast<unsigned int>(ulSignatureLen));
  } catch (const std::bad_alloc&) {
    return CKR_HOST_MEMORY;
  } catch (...) {
    valid = false;
  }
  return valid ? CKR_OK : CKR_SIGNATURE_INVALID;
}

void CPkcs11App::EndOperation(CK_SESSION_HANDLE h, int operation)
{
  if (!IsApiInit()) return;
  CallLock guard(*this, Reach::Session, h);
  if (guard.rv != CKR_OK) return;
  CPkcs11Session* s = FindSession(h);
  if (s && s->m_pOperationState && s->m_pOperationState->operation == operation) s->CleanOperationState();
}

CK_RV CPkcs11App::Decrypt(CK_SESSION_HANDLE h, CK_BYTE* pEncrypted, CK_ULONG ulLen, CK_BYTE* pData,
                          CK_ULONG* pulDataLen)
{
  if (!IsApiInit()) return CKR_CRYPTOKI_NOT_INITIALIZED;
  if ((!pEncrypted && ulLen != 0) || !pulDataLen) return CKR_ARGUMENTS_BAD;
  CallLock guard(*this, Reach::Session, h);
  if (guard.rv != CKR_OK) return guard.rv;
  CPkcs11Session* s = FindSession(h);
  if (!s) return CKR_SESSION_HANDLE_INVALID;
  CPkcs11OperationState* op = s->m_pOperationState;
  if (!op || op->operation != CPkcs11OperationState::OperationDecrypt) return CKR_OPERATION_NOT_INITIALIZED;
  const CK_OBJECT_HANDLE key = op->decryptionKey;
  CPkcs11Session* owner = nullptr;
  CK_RV rv = IsValidObjectHandle(h, key, &owner);
  if (rv != CKR_OK) return CleanupIfNeeded_Session(rv, h);
  if (owner) return CKR_FUNCTION_FAILED;
  const CK_SLOT_ID slot = s->m_slotId;
  if (IsCloudSlot(slot)) return CKR_GENERAL_ERROR;
  CPkcs11Token* token;
  CK_RV card;
  rv = CheckCardToken(slot, &token, &card);
  if (rv != CKR_OK) return rv;
  if (card != CKR_OK) return CKR_FUNCTION_FAILED;
  if (op->contextLoginState == 1 || op->contextLoginState == 2) {
    s->CleanOperationState();
    return CleanupIfNeeded(CKR_USER_NOT_LOGGED_IN, slot);
  }
  rv = token->Decrypt(op->mechanism, key, pEncrypted, ulLen, pData, pulDataLen);
  if (rv == CKR_BUFFER_TOO_SMALL || (rv == CKR_OK && !pData)) return rv;
  s->CleanOperationState();
  return CleanupIfNeeded(rv, slot);
}

CK_RV CPkcs11App::GenerateKey(CK_SESSION_HANDLE h, CK_MECHANISM* pMechanism, CK_ATTRIBUTE* pTemplate, CK_ULONG ulCount,
                              CK_OBJECT_HANDLE* phKey)
{
  if (!IsApiInit()) return CKR_CRYPTOKI_NOT_INITIALIZED;
  if (!pMechanism || (!pTemplate && ulCount != 0) || !phKey) return CKR_ARGUMENTS_BAD;
  *phKey = 0;
  CallLock guard(*this, Reach::None);
  if (guard.rv != CKR_OK) return guard.rv;
  CPkcs11Session* s = FindSession(h);
  if (!s) return CKR_SESSION_HANDLE_INVALID;
  if (P11TemplateHasConflictingDuplicates(pTemplate, ulCount)) return CKR_TEMPLATE_INCONSISTENT;
  if (TemplateMakesPrivate(pTemplate, ulCount, CKO_SECRET_KEY) && !MayMakePrivateObjects(h, s))
    return CKR_USER_NOT_LOGGED_IN;
  return CKR_FUNCTION_NOT_SUPPORTED;
}

CK_RV CPkcs11App::MakeSessionPublicKey(CPkcs11Session* s, CPkcs11Token* token, CK_KEY_TYPE type,
                                       CK_OBJECT_HANDLE hPriv, CK_OBJECT_HANDLE hPub, const CK_ATTRIBUTE* pubTmpl,
                                       CK_ULONG pubCount)
{
  // The public values of the new key: modulus and exponent of an RSA key,
  // domain and point of an elliptic-curve key.
  const bool ec = type == CKK_EC;
  CK_ATTRIBUTE values[2] = {{ec ? CKA_EC_PARAMS : CKA_MODULUS, nullptr, 0},
                            {ec ? CKA_EC_POINT : CKA_PUBLIC_EXPONENT, nullptr, 0}};
  CK_RV rv = CompleteCardPrivateKey(token, hPriv, values, 2, {0, 0}, token->GetObjectAttributes(hPriv, values, 2));
  if (rv != CKR_OK) return CleanupIfNeeded(rv, s->m_slotId);
  if (!P11AllocateAttributes(values, 2)) return CKR_HOST_MEMORY;
  const std::vector<CK_ULONG> room = {values[0].ulValueLen, values[1].ulValueLen};
  rv = CompleteCardPrivateKey(token, hPriv, values, 2, room, token->GetObjectAttributes(hPriv, values, 2));
  if (rv == CKR_OK) {
    constexpr CK_ULONG kMax = 100;
    CK_ATTRIBUTE tmpl[kMax];
    static const CK_BBOOL kFalse = CK_FALSE;
    CK_ULONG n = 0;
    tmpl[n++] = values[0];
    tmpl[n++] = values[1];
    // A public template need not name the class and key type; the session
    // object cannot be made without them.
    static const CK_OBJECT_CLASS kPublic = CKO_PUBLIC_KEY;
    if (!P11IsTemplateAttributePresent(pubTmpl, pubCount, CKA_CLASS))
      tmpl[n++] = {CKA_CLASS, const_cast<CK_OBJECT_CLASS*>(&kPublic), sizeof kPublic};
    if (!P11IsTemplateAttributePresent(pubTmpl, pubCount, CKA_KEY_TYPE))
      tmpl[n++] = {CKA_KEY_TYPE, &type, sizeof type};
    for (CK_ULONG i = 0; i < pubCount && n < kMax; ++i) {
      const CK_ATTRIBUTE& a = pubTmpl[i];
      if (a.type == CKA_MODULUS_BITS) continue;
      if (a.type == CKA_TOKEN) {
        tmpl[n++] = {CKA_TOKEN, const_cast<CK_BBOOL*>(&kFalse), 1};
        continue;
      }
      tmpl[n++] = a;
    }
    rv = s->CreateObject(tmpl, n, hPub);
  }
  P11FreeAttributes(values, 2);
  return rv;
}

CK_RV CPkcs11App::GenerateKeyPair(CK_SESSION_HANDLE h, CK_MECHANISM* pMechanism, CK_ATTRIBUTE* pPub, CK_ULONG nPub,
                                  CK_ATTRIBUTE* pPriv, CK_ULONG nPriv, CK_OBJECT_HANDLE* phPub,
                                  CK_OBJECT_HANDLE* phPriv)
{
  if (!IsApiInit()) return CKR_CRYPTOKI_NOT_INITIALIZED;
  if (!pMechanism || !pPub || !pPriv || nPub == 0 || nPriv == 0 || !phPub || !phPriv) return CKR_ARGUMENTS_BAD;
  *phPub = 0;
  *phPriv = 0;
  CallLock guard(*this, Reach::Session, h);
  if (guard.rv != CKR_OK) return guard.rv;
  CPkcs11Session* s = FindSession(h);
  if (!s) return CKR_SESSION_HANDLE_INVALID;
  if (P11TemplateHasConflictingDuplicates(pPub, nPub) || P11TemplateHasConflictingDuplicates(pPriv, nPriv))
    return CKR_TEMPLATE_INCONSISTENT;
  if ((TemplateMakesPrivate(pPriv, nPriv, CKO_PRIVATE_KEY) || TemplateMakesPrivate(pPub, nPub, CKO_PUBLIC_KEY)) &&
      !MayMakePrivateObjects(h, s))
    return CKR_USER_NOT_LOGGED_IN;
  CK_BBOOL privOnToken = CK_FALSE;
  CK_RV rv = P11GetTemplateAttributeBool(pPriv, nPriv, CKA_TOKEN, &privOnToken);
  if (rv == CKR_ATTRIBUTE_NOT_FOUND || (rv == CKR_OK && !privOnToken)) return CKR_TEMPLATE_INCONSISTENT;
  if (rv != CKR_OK) return rv;
  const CK_KEY_TYPE k = CPkcs11Token::GetKeyTypeByCryptoMechanism(pMechanism->mechanism, pMechanism->pParameter,
                                                                  pMechanism->ulParameterLen);
  CK_KEY_TYPE privType = k;
  CK_KEY_TYPE pubType = k;
  rv = P11GetTemplateAttributeKeyType(pPriv, nPriv, &privType);
  if (rv == CKR_ATTRIBUTE_NOT_FOUND)
    privType = k;
  else if (rv != CKR_OK)
    return rv;
  rv = P11GetTemplateAttributeKeyType(pPub, nPub, &pubType);
  if (rv == CKR_ATTRIBUTE_NOT_FOUND)
    pubType = k;
  else if (rv != CKR_OK)
    return rv;
  if (k == ~0UL ? privType != pubType : privType != k) return CKR_TEMPLATE_INCONSISTENT;
  rv = CPkcs11ObjectPrivateKey::CheckTemplate(pPriv, nPriv, P11_TEMPLATE_CHECK_GENERATE, privType, 0);
  if (rv != CKR_OK) return rv;
  rv = CPkcs11ObjectPublicKey::CheckTemplate(pPub, nPub, P11_TEMPLATE_CHECK_GENERATE, pubType, 0);
  if (rv != CKR_OK) return rv;
  CK_BBOOL pubOnToken = CK_FALSE;
  rv = P11GetTemplateAttributeBool(pPub, nPub, CKA_TOKEN, &pubOnToken);
  if (rv == CKR_ATTRIBUTE_NOT_FOUND)
    pubOnToken = CK_FALSE;
  else if (rv != CKR_OK)
    return rv;
  if (!CPkcs11Session::IsSessionRW(s->m_state)) return CKR_SESSION_READ_ONLY;
  const CK_SLOT_ID slot = s->m_slotId;
  if (IsCloudSlot(slot)) return CKR_GENERAL_ERROR;
  CPkcs11Token* token;
  CK_RV card;
  rv = CheckCardToken(slot, &token, &card);
  if (rv != CKR_OK) return rv;
  if (card != CKR_OK) return CKR_TOKEN_WRITE_PROTECTED;
  if (!CPkcs11Session::IsSessionLoggedIn(s->m_state)) return CKR_USER_NOT_LOGGED_IN;
  CK_OBJECT_HANDLE hPriv = 0;
  CK_OBJECT_HANDLE hPub = 0;
  GetNextTwoFreeObjectHandles(&hPriv, &hPub);
  rv = token->GenerateKeyPair(pMechanism->mechanism, pPriv, nPriv, pPub, nPub, hPriv, hPub, &pubOnToken);
  if (rv != CKR_OK) return CleanupIfNeeded(rv, slot);
  if (!pubOnToken) {
    rv = MakeSessionPublicKey(s, token, privType, hPriv, hPub, pPub, nPub);
    if (!FindSession(h)) return rv;
  }
  if (!UpdateLastUsedTwoObjectHandles(hPriv, hPub)) rv = CKR_FUNCTION_FAILED;
  if (rv == CKR_OK) {
    *phPriv = hPriv;
    *phPub = hPub;
  }
  return CleanupIfNeeded(rv, slot);
}
