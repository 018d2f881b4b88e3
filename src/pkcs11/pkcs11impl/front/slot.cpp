#include "src/pkcs11/pkcs11impl/front/slot.h"

#include <cstring>
#include <string>

#include "Charset.h"
#include "StrUtils.h"
#include "p11privkey.h"
#include "p11pubkey.h"

// ---- slot -------------------------------------------------------------------------------

CPkcs11Slot::~CPkcs11Slot() = default;

CK_RV CPkcs11Slot::Init(CK_SLOT_ID id, bool)
{
  m_slotId = id;
  return CKR_OK;
}

void CPkcs11Slot::Cleanup() { m_slotId = ~0UL; }

CK_RV CPkcs11Slot::SetSlotId(CK_SLOT_ID id)
{
  m_slotId = id;
  return CKR_OK;
}

CK_RV CPkcs11Slot::GetSlotInfo(CK_SLOT_INFO* info)
{
  if (!info) return CKR_ARGUMENTS_BAD;
  std::memset(info->slotDescription, ' ', sizeof info->slotDescription);
  std::memset(info->manufacturerID, ' ', sizeof info->manufacturerID);
  info->flags = 0;
  info->hardwareVersion = {0, 0};
  info->firmwareVersion = {0, 0};
  return CKR_OK;
}

CPkcs11Token* CPkcs11Slot::GetToken() { return nullptr; }
Pkcs11Lock* CPkcs11Slot::GetLockPointer() { return nullptr; }

// ---- slot manager -------------------------------------------------------------------------

CPkcs11SlotManager::~CPkcs11SlotManager() = default;

CK_RV CPkcs11SlotManager::InitSlots(CK_C_INITIALIZE_ARGS* args) { return m_lock.Initialize(args); }
CK_RV CPkcs11SlotManager::RefreshSlots() { return CKR_OK; }
CK_RV CPkcs11SlotManager::FreeSlots() { return CKR_OK; }
CPkcs11Slot* CPkcs11SlotManager::GetSlot(int) { return nullptr; }

CPkcs11Slot* CPkcs11SlotManager::GetSlotById(CK_SLOT_ID id)
{
  const CK_ULONG n = GetSlotCount();
  for (CK_ULONG i = 0; i < n; ++i) {
    CPkcs11Slot* slot = GetSlot(static_cast<int>(i));
    if (slot && slot->GetSlotId() == id) return slot;
  }
  return nullptr;
}

CK_ULONG CPkcs11SlotManager::GetSlotCount() { return 0; }

CK_RV CPkcs11SlotManager::GetOption(Option id, void* value, CK_ULONG* len)
{
  if (!value && !len) return CKR_OK;
  if (!len) return CKR_ARGUMENTS_BAD;
  switch (id) {
    case OptionLogging:
    case OptionFullHotplug: {
      const CK_BBOOL v = CK_FALSE;
      return AssignOptionValue(value, len, &v, 1);
    }
    case OptionSlotsPerReader:
    case OptionVirtualSlots: {
      const CK_ULONG v = 1;
      return AssignOptionValue(value, len, &v, 8);
    }
    default:
      return CKR_ATTRIBUTE_TYPE_INVALID;
  }
}

CK_RV CPkcs11SlotManager::SetOption(Option id, const void*, CK_ULONG)
{
  return (id >= OptionLogging && id <= OptionVirtualSlots) ? CKR_ATTRIBUTE_READ_ONLY : CKR_ATTRIBUTE_TYPE_INVALID;
}

CK_RV CPkcs11SlotManager::AssignOptionValue(void* dst, CK_ULONG* dstLen, const void* src, CK_ULONG srcLen)
{
  if (!dstLen) return CKR_ARGUMENTS_BAD;
  if (srcLen != ~0UL && dst) {
    if (*dstLen < srcLen) {
      *dstLen = srcLen;
      return CKR_BUFFER_TOO_SMALL;
    }
    std::memcpy(dst, src, srcLen);
  }
  *dstLen = srcLen;
  return CKR_OK;
}

CK_RV CPkcs11SlotManager::GetOptionValueBool(const void* v, CK_ULONG len, CK_BBOOL& out)
{
  const unsigned char* b = static_cast<const unsigned char*>(v);
  if (!b) {
    out = CK_FALSE;
  } else if (len == 1) {
    out = b[0];
  } else {
    out = CK_FALSE;
    for (CK_ULONG i = 0; i < len; ++i)
      if (b[i]) out = CK_TRUE;
  }
  return CKR_OK;
}

CK_RV CPkcs11SlotManager::GetOptionValueUlong(const void* v, CK_ULONG len, CK_ULONG& out)
{
  if (!v || len != 8) return CKR_ATTRIBUTE_VALUE_INVALID;
  std::memcpy(&out, v, 8);
  return CKR_OK;
}

// ---- token: base behaviour ----------------------------------------------------------------

CPkcs11Token::~CPkcs11Token() = default;

CK_RV CPkcs11Token::GetTokenInfo(CK_TOKEN_INFO*) { return CKR_OK; }

CK_RV CPkcs11Token::GetMechanismList(CK_MECHANISM_TYPE*, CK_ULONG* count)
{
  if (!count) return CKR_ARGUMENTS_BAD;
  *count = 0;
  return CKR_OK;
}

CK_RV CPkcs11Token::GetMechanismInfo(CK_MECHANISM_TYPE, CK_MECHANISM_INFO*) { return CKR_MECHANISM_INVALID; }
CK_RV CPkcs11Token::IsTokenModifiable() { return CKR_OK; }
CK_RV CPkcs11Token::IsMechanismSupported(CK_MECHANISM_TYPE, Pkcs11CryptoFunctionType) { return CKR_MECHANISM_INVALID; }
bool CPkcs11Token::WasTokenReplaced() { return false; }
void CPkcs11Token::ClearReplacedMark() {}
CK_ULONG CPkcs11Token::GetLastDeviceError() { return 0; }
const char* CPkcs11Token::GetLastErrorDescription() { return ""; }
CK_RV CPkcs11Token::IsTokenPresent() { return CKR_OK; }
CK_RV CPkcs11Token::InitToken(CK_UTF8CHAR*, CK_ULONG, CK_UTF8CHAR*) { return CKR_FUNCTION_NOT_SUPPORTED; }

CK_RV CPkcs11Token::InitTokenWithParams(CK_UTF8CHAR*, CK_ULONG, const char*, CK_UTF8CHAR*)
{
  return CKR_FUNCTION_NOT_SUPPORTED;
}

CK_OBJECT_HANDLE CPkcs11Token::GetPinHandleByType(CK_USER_TYPE type) { return GetPinHandle(GetPinObjectByType(type)); }
void* CPkcs11Token::GetPinObjectByType(CK_USER_TYPE) { return nullptr; }
CK_OBJECT_HANDLE CPkcs11Token::GetPinHandle(void*) { return 0; }
void* CPkcs11Token::GetPinObject(CK_OBJECT_HANDLE) { return nullptr; }

CK_USER_TYPE CPkcs11Token::GetPinTypeByHandle(CK_OBJECT_HANDLE h)
{
  if (!HasPinObjects()) return 0;
  void* pin = GetPinObject(h);
  if (!pin) return 0;
  if (!HasPinTypes()) return ~0UL;
  return GetPinType(pin);
}

CK_USER_TYPE CPkcs11Token::GetPinType(void*) { return ~0UL; }

CK_RV CPkcs11Token::Login(CK_OBJECT_HANDLE pinHandle, CK_UTF8CHAR*, int)
{
  m_loggedInUser = GetPinTypeByHandle(pinHandle);
  return m_loggedInUser == ~0UL ? CKR_USER_TYPE_INVALID : CKR_OK;
}

CK_RV CPkcs11Token::Logout()
{
  m_loggedInUser = ~0UL;
  return CKR_OK;
}

void CPkcs11Token::EndSessionAuthentications() {}

CK_RV CPkcs11Token::RefreshObjectsFromCard() { return CKR_OK; }

void CPkcs11Token::RefreshObjectsBeforeUse() {}

CK_USER_TYPE CPkcs11Token::IsLoggedIn() { return m_loggedInUser; }

CK_RV CPkcs11Token::LoginContextSpecific(CK_OBJECT_HANDLE, const CK_UTF8CHAR*, int)
{
  return CKR_OPERATION_NOT_INITIALIZED;
}

CK_RV CPkcs11Token::FindProtectingPin(CK_OBJECT_HANDLE, CK_OBJECT_HANDLE*) { return CKR_NO_EVENT; }
CK_RV CPkcs11Token::GetPinList(PointerList*) { return CKR_OBJECT_HANDLE_INVALID; }
CK_RV CPkcs11Token::GetPinInfo(CK_OBJECT_HANDLE, CK_KARVEN_PIN_INFO*) { return CKR_OBJECT_HANDLE_INVALID; }
CK_RV CPkcs11Token::GetPinStatus(CK_OBJECT_HANDLE, int*) { return CKR_OBJECT_HANDLE_INVALID; }

CK_RV CPkcs11Token::ChangePin(CK_OBJECT_HANDLE, CK_UTF8CHAR*, CK_ULONG, CK_UTF8CHAR*, CK_ULONG)
{
  return CKR_OBJECT_HANDLE_INVALID;
}

CK_RV CPkcs11Token::UnblockPin(CK_OBJECT_HANDLE, CK_UTF8CHAR*, CK_ULONG, CK_UTF8CHAR*, CK_ULONG)
{
  return CKR_OBJECT_HANDLE_INVALID;
}

CK_RV CPkcs11Token::InitPin(CK_OBJECT_HANDLE, CK_UTF8CHAR*, CK_ULONG, CK_UTF8CHAR*, CK_ULONG, CK_UTF8CHAR*, CK_ULONG)
{
  return CKR_OBJECT_HANDLE_INVALID;
}

CK_RV CPkcs11Token::GetObjectSize(CK_OBJECT_HANDLE h, CK_ULONG* size)
{
  CK_RV rv = IsValidObjectHandle(h);
  if (rv == CKR_OK && size) *size = ~0UL;
  return rv;
}

CK_RV CPkcs11Token::FindObjects(CK_ATTRIBUTE*, CK_ULONG, PointerList& found, bool clear)
{
  if (clear) found.RemoveAll();
  return CKR_OK;
}

CK_RV CPkcs11Token::SetHandleForObject(void*, CK_OBJECT_HANDLE, bool) { return CKR_OBJECT_HANDLE_INVALID; }
void CPkcs11Token::AddHandleForObject(void*, CK_OBJECT_HANDLE) {}
CK_RV CPkcs11Token::GetHandleForObject(void*, CK_OBJECT_HANDLE*) const { return CKR_OBJECT_HANDLE_INVALID; }
void CPkcs11Token::CloseHandle(CK_OBJECT_HANDLE) {}
void CPkcs11Token::CloseAllHandles(bool) {}
CK_RV CPkcs11Token::SeedRandom(CK_BYTE*, CK_ULONG) { return CKR_RANDOM_NO_RNG; }
CK_RV CPkcs11Token::GenerateRandom(CK_BYTE*, CK_ULONG) { return CKR_RANDOM_NO_RNG; }

CK_RV CPkcs11Token::GenerateKeyPair(CK_MECHANISM_TYPE, CK_ATTRIBUTE*, CK_ULONG, CK_ATTRIBUTE*, CK_ULONG,
                                    CK_OBJECT_HANDLE, CK_OBJECT_HANDLE, CK_BBOOL*)
{
  return CKR_MECHANISM_INVALID;
}

CK_RV CPkcs11Token::Sign(CK_MECHANISM_TYPE, CK_OBJECT_HANDLE, CK_BYTE*, CK_ULONG, CK_BYTE*, CK_ULONG*)
{
  return CKR_MECHANISM_INVALID;
}

CK_RV CPkcs11Token::Decrypt(CK_MECHANISM_TYPE, CK_OBJECT_HANDLE, CK_BYTE*, CK_ULONG, CK_BYTE*, CK_ULONG*)
{
  return CKR_MECHANISM_INVALID;
}

CK_RV CPkcs11Token::TerminateUsage(CK_UTF8CHAR*, CK_ULONG) { return CKR_FUNCTION_NOT_SUPPORTED; }
CK_RV CPkcs11Token::Activate(CK_ULONG, CK_ULONG) { return CKR_FUNCTION_NOT_SUPPORTED; }
CK_RV CPkcs11Token::GetAdditionalCharacteristics(CK_ULONG, CK_ULONG*) { return CKR_FUNCTION_NOT_SUPPORTED; }
CK_RV CPkcs11Token::GetTokenAttribute(CK_ATTRIBUTE_TYPE, CK_BYTE*, CK_ULONG*) { return CKR_FUNCTION_NOT_SUPPORTED; }
CK_RV CPkcs11Token::SetTokenAttribute(CK_ATTRIBUTE_TYPE, CK_BYTE*, CK_ULONG) { return CKR_FUNCTION_NOT_SUPPORTED; }

// ---- helper routines ----------------------------------------------------------------------

void CPkcs11Token::SetPkcs11String(CK_UTF8CHAR* field, CK_ULONG fieldLen, const char* text, int textLen)
{
  if (!field) return;
  std::memset(field, ' ', fieldLen);
  if (!text) return;
  const CK_ULONG len = textLen < 0 ? std::strlen(text) : static_cast<CK_ULONG>(textLen);
  if (len <= fieldLen) {
    std::memcpy(field, text, len);
    return;
  }
  CK_ULONG take = fieldLen;
  if (isValidUtf8String(text, static_cast<int>(len)) != 0) {
    // The longest prefix that is whole UTF-8: no character is cut.
    while (take > 0 && isValidUtf8String(text, static_cast<int>(take)) == 0) --take;
  }
  std::memcpy(field, text, take);
}

void CPkcs11Token::SetPkcs11TokenSerialNumber(CK_UTF8CHAR* serialNumber, const CK_BYTE* serial, unsigned len)
{
  if (!serialNumber) return;
  std::memset(serialNumber, ' ', 16);
  if (!serial || len == 0) return;
  if (2u * len > 16) {
    serial += len - 8;
    len = 8;
  }
  std::string hex;
  ZUDAVARUVO::cs_Bin2Hex(serial, static_cast<int>(len), "", hex);
  std::memcpy(serialNumber, hex.data(), hex.size() < 16 ? hex.size() : 16);
}

bool CPkcs11Token::SetPkcs11AttributeValue(CK_ATTRIBUTE* attr, const void* value, CK_ULONG len)
{
  if (!attr) return false;
  if (len == ~0UL) {
    attr->ulValueLen = ~0UL;
    return true;
  }
  if (!attr->pValue) {
    attr->ulValueLen = len;
    return true;
  }
  if (attr->ulValueLen < len) {
    attr->ulValueLen = ~0UL;
    return false;
  }
  if (len) std::memcpy(attr->pValue, value, len);
  attr->ulValueLen = len;
  return true;
}

bool CPkcs11Token::SetPkcs11AttributeValue(void* dst, CK_ULONG* dstLen, const void* value, CK_ULONG len)
{
  if (!dstLen) return false;
  if (len == ~0UL) {
    *dstLen = ~0UL;
    return true;
  }
  if (!dst) {
    *dstLen = len;
    return true;
  }
  if (*dstLen < len) {
    *dstLen = len;
    return false;
  }
  if (len) std::memcpy(dst, value, len);
  *dstLen = len;
  return true;
}

namespace {

struct Range {
  CK_ULONG lo, hi, value;
};

const Range kDigests[] = {
    {0x004, 0x004, 0x200}, {0x200, 0x202, 0x200}, {0x391, 0x391, 0x200}, {0x3A0, 0x3A0, 0x200},
    {0x005, 0x005, 0x210}, {0x210, 0x212, 0x210}, {0x380, 0x380, 0x210}, {0x390, 0x390, 0x210},
    {0x3A1, 0x3A4, 0x210}, {0x006, 0x006, 0x220}, {0x00C, 0x00C, 0x220}, {0x00E, 0x00E, 0x220},
    {0x012, 0x012, 0x220}, {0x220, 0x222, 0x220}, {0x381, 0x381, 0x220}, {0x392, 0x392, 0x220},
    {0x3A5, 0x3AB, 0x220}, {0x1042, 0x1042, 0x220}, {0x007, 0x007, 0x230}, {0x230, 0x232, 0x230},
    {0x008, 0x008, 0x240}, {0x240, 0x242, 0x240}, {0x040, 0x040, 0x250}, {0x043, 0x043, 0x250},
    {0x250, 0x252, 0x250}, {0x393, 0x393, 0x250}, {0x041, 0x041, 0x260}, {0x044, 0x044, 0x260},
    {0x260, 0x262, 0x260}, {0x394, 0x394, 0x260}, {0x042, 0x042, 0x270}, {0x045, 0x045, 0x270},
    {0x270, 0x272, 0x270}, {0x395, 0x395, 0x270}, {0x1070, 0x1070, 0x1070},
};

const Range kKeyTypes[] = {
    {0x0000, 0x000E, CKK_RSA},      {0x0040, 0x0045, CKK_RSA},      {0x0401, 0x0401, CKK_RSA},
    {0x0010, 0x0012, CKK_DSA},      {0x2000, 0x2000, CKK_DSA},      {0x0020, 0x0021, CKK_DH},
    {0x2001, 0x2001, CKK_DH},       {0x1040, 0x1042, CKK_EC},       {0x1050, 0x1052, CKK_EC},
    {0x0030, 0x0033, 0x4},          {0x1010, 0x1011, 0x5},          {0x0350, 0x0350, 0x10},
    {0x0100, 0x0105, 0x11},         {0x03AA, 0x03AB, 0x11},         {0x0110, 0x0111, 0x12},
    {0x03A6, 0x03A7, 0x12},         {0x0120, 0x0125, 0x13},         {0x03A0, 0x03A1, 0x13},
    {0x0400, 0x0400, 0x13},         {0x1100, 0x1101, 0x13},         {0x0130, 0x0130, 0x14},
    {0x03A9, 0x03A9, 0x14},         {0x0131, 0x0136, 0x15},         {0x03A8, 0x03A8, 0x15},
    {0x1102, 0x1103, 0x15},         {0x0300, 0x0305, 0x16},         {0x03A2, 0x03A2, 0x16},
    {0x0310, 0x0315, 0x17},         {0x03A3, 0x03A3, 0x17},         {0x0320, 0x0325, 0x18},
    {0x03A4, 0x03A5, 0x18},         {0x0330, 0x0335, 0x19},         {0x0340, 0x0345, 0x1A},
    {0x1000, 0x100A, 0x1B},         {0x1030, 0x1036, 0x1C},         {0x1060, 0x1065, 0x1D},
    {0x0140, 0x0145, 0x1E},         {0x1080, 0x1085, 0x1F},         {0x1104, 0x1105, 0x1F},
    {0x1090, 0x1091, 0x20},         {0x1092, 0x1093, 0x21},
};

const CK_MECHANISM_TYPE kPairGenerators[] = {0x0, 0x10, 0x20, 0x30, 0x1010, 0x1040};
const CK_MECHANISM_TYPE kKeyGenerators[] = {0x100,  0x110,  0x120,  0x130,  0x131,  0x140,  0x300,  0x310,
                                            0x320,  0x330,  0x340,  0x350,  0x370,  0x374,  0x3D0,  0x1000,
                                            0x1030, 0x1060, 0x1080, 0x1090, 0x1092, 0x2000, 0x2001, 0x2002};

CK_ULONG lookup(const Range* table, std::size_t n, CK_ULONG v)
{
  for (std::size_t i = 0; i < n; ++i)
    if (v >= table[i].lo && v <= table[i].hi) return table[i].value;
  return ~0UL;
}

}  // namespace

CK_MECHANISM_TYPE CPkcs11Token::GetDigestMechanismType(CK_MECHANISM_TYPE mech, const void* params, CK_ULONG paramsLen)
{
  if (mech == CKM_RSA_PKCS_OAEP || mech == CKM_RSA_PKCS_PSS) {
    const CK_ULONG need = mech == CKM_RSA_PKCS_OAEP ? 40 : 24;
    if (!params || paramsLen != need) return ~0UL;
    CK_MECHANISM_TYPE hash;
    std::memcpy(&hash, params, sizeof hash);  // hashAlg is the first member of both records
    return hash;
  }
  return lookup(kDigests, sizeof kDigests / sizeof kDigests[0], mech);
}

CK_KEY_TYPE CPkcs11Token::GetKeyTypeByCryptoMechanism(CK_MECHANISM_TYPE mech, const void*, CK_ULONG)
{
  return lookup(kKeyTypes, sizeof kKeyTypes / sizeof kKeyTypes[0], mech);
}

bool CPkcs11Token::IsKeyGenMechanism(CK_MECHANISM_TYPE mech, bool* isPairGenerator)
{
  for (CK_MECHANISM_TYPE m : kPairGenerators)
    if (m == mech) {
      if (isPairGenerator) *isPairGenerator = true;
      return true;
    }
  for (CK_MECHANISM_TYPE m : kKeyGenerators)
    if (m == mech) {
      if (isPairGenerator) *isPairGenerator = false;
      return true;
    }
  return false;
}

CK_RV CPkcs11Token::CheckGenerateKeyPairTemplatesForKeyType(CK_KEY_TYPE type, CK_ATTRIBUTE* privTmpl,
                                                            CK_ULONG privCount, CK_ATTRIBUTE* pubTmpl,
                                                            CK_ULONG pubCount)
{
  if (type > CKK_EC) return CKR_MECHANISM_INVALID;
  CK_RV rv = CPkcs11ObjectPrivateKey::CheckTemplate(privTmpl, privCount, P11_TEMPLATE_CHECK_GENERATE, type, 0);
  if (rv != CKR_OK) return rv;
  return CPkcs11ObjectPublicKey::CheckTemplate(pubTmpl, pubCount, P11_TEMPLATE_CHECK_GENERATE, type, 0);
}

CK_RV CPkcs11Token::CheckGenerateKeyPairTemplates(CK_MECHANISM_TYPE mech, CK_ATTRIBUTE* privTmpl, CK_ULONG privCount,
                                                  CK_ATTRIBUTE* pubTmpl, CK_ULONG pubCount)
{
  CK_KEY_TYPE type;
  switch (mech) {
    case CKM_RSA_PKCS_KEY_PAIR_GEN: type = CKK_RSA; break;
    case CKM_DSA_KEY_PAIR_GEN: type = CKK_DSA; break;
    case 0x20UL /* CKM_DH_PKCS_KEY_PAIR_GEN */: type = CKK_DH; break;
    case CKM_EC_KEY_PAIR_GEN: type = CKK_EC; break;
    default: return CKR_MECHANISM_INVALID;
  }
  return CheckGenerateKeyPairTemplatesForKeyType(type, privTmpl, privCount, pubTmpl, pubCount);
}
