#include "sc_fileheader_setcos441.h"

#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "ZirizException.h"
#include "sc_buffer.h"
#include "sc_errors.h"

namespace {

constexpr unsigned short kTypeRsaKey = 111;
constexpr unsigned short kTypeIsf = 300;
constexpr unsigned short kTypeRecognised = 800;

// Rule header bits.
constexpr unsigned char kRuleKey = 0x20;
constexpr unsigned char kRuleInit = 0x40;
constexpr unsigned char kRuleExtended = 0x80;

// A broken promise of the caller about templates and references.
[[noreturn]] void assertionFailed(const char* expression, int line)
{
  throw ZirizException(std::string("Assertion ") + expression + " failed in libsmartcard/sc_fileheader_setcos441",
                       line);
}
#define SC441_ASSERT(cond, text)          \
  do {                                    \
    if (!(cond))                          \
      assertionFailed(text, __LINE__);    \
  } while (0)

using Rules = std::vector<unsigned char>;

void add(Rules& r, std::initializer_list<unsigned char> bytes) { r.insert(r.end(), bytes); }

unsigned char sysRef(unsigned char y) { return static_cast<unsigned char>(y | 0x20); }

// The AM byte of one row of a bit-set template: `masks` gives the AM bit of the
// READ, UPDATE, EXEC and DELETE columns.
unsigned char rowBits(unsigned long long templ, int row, const unsigned char (&masks)[4])
{
  unsigned char am = 0;
  for (int c = 0; c < 4; ++c)
    if ((templ >> (row * 4 + c)) & 1)
      am = static_cast<unsigned char>(am | masks[c]);
  return am;
}

void writeRows(Rules& r, unsigned long long templ, const unsigned char (&masks)[4], unsigned char userPinRef,
               unsigned char soPinRef, unsigned char sysKeyRef)
{
  unsigned char am = rowBits(templ, 0, masks);
  if (am != 0)
    add(r, {0x01, am});
  am = rowBits(templ, 1, masks);
  if (am != 0) {
    SC441_ASSERT(userPinRef != SC_PD_UNUSED, "userPinRef != SC_PD_UNUSED");
    add(r, {0x02, am, userPinRef});
  }
  am = rowBits(templ, 2, masks);
  if (am != 0) {
    SC441_ASSERT(soPinRef != SC_PD_UNUSED, "soPinRef != SC_PD_UNUSED");
    add(r, {0x02, am, soPinRef});
  }
  am = rowBits(templ, 3, masks);
  if (am != 0) {
    SC441_ASSERT(sysKeyRef != SC_PD_UNUSED, "sysKeyRef != SC_PD_UNUSED");
    add(r, {0x22, am, sysRef(sysKeyRef)});
  }
}

// The AM bit a plain rule must carry for (kind, file type), or 0 when plain
// rules do not answer that question.
unsigned char accessModeBit(std::uint32_t kind, unsigned short type, unsigned short fid)
{
  bool data = type == SC_FT_TRANSPARENT || type == SC_FT_LINEAR_FIXED || type == SC_FT_LINEAR_VARIABLE;
  bool df = type == SC_FT_DF;
  switch (kind) {
  case SC_AK_READ: return data || type == kTypeRsaKey ? 0x01 : 0;
  case SC_AK_UPDATE:
  case SC_AK_WRITE: return data ? 0x02 : 0;
  case SC_AK_APPEND: return type == SC_FT_LINEAR_FIXED || type == SC_FT_LINEAR_VARIABLE ? 0x04 : 0;
  case SC_AK_CREATE_EF:
  case SC_AK_CREATE_KEY: return df ? 0x02 : 0;
  case SC_AK_CREATE_DF: return df ? 0x04 : 0;
  case SC_AK_DELETE: return 0x40;
  case SC_AK_DELETE_CHILD: return df ? 0x01 : 0;
  case SC_AK_WRITE_KEY: return type == kTypeRsaKey ? 0x04 : 0;
  case SC_AK_TERMINATE: return df && fid == 0x3F00 ? 0x20 : 0;
  default: return 0;
  }
}

bool allowedInCreation(std::uint32_t kind, unsigned short type, unsigned short fid)
{
  bool data = type == SC_FT_TRANSPARENT || type == SC_FT_LINEAR_FIXED || type == SC_FT_LINEAR_VARIABLE;
  switch (kind) {
  case SC_AK_READ:
  case SC_AK_UPDATE:
  case SC_AK_WRITE: return data || type == kTypeRsaKey;
  case SC_AK_APPEND: return type == SC_FT_LINEAR_FIXED || type == SC_FT_LINEAR_VARIABLE;
  case SC_AK_DELETE: return true;
  case SC_AK_CREATE_EF:
  case SC_AK_CREATE_KEY:
  case SC_AK_CREATE_DF:
  case SC_AK_DELETE_CHILD: return type == SC_FT_DF;
  case SC_AK_TERMINATE: return type == SC_FT_DF && fid == 0x3F00;
  case SC_AK_WRITE_KEY:
  case SC_AK_SIGN:
  case SC_AK_DECIPHER:
  case SC_AK_PSO: return type == kTypeRsaKey;
  default: return false;
  }
}

}  // namespace

SCFileHeader_SetCOS441* SCFileHeader_SetCOS441::CreateNew(bool) { return new (std::nothrow) SCFileHeader_SetCOS441(); }

SCFileHeader* SCFileHeader_SetCOS441::Create(bool fcp) const { return CreateNew(fcp); }

// ---- type, size, capacity --------------------------------------------------------------

unsigned short SCFileHeader_SetCOS441::GetType() const
{
  unsigned short n = 0;
  const unsigned char* p = GetExactDataObject(0x82, &n);
  if (p == nullptr || (n != 1 && n != 5))
    return SC_FT_UNKNOWN;
  switch (p[0]) {
  case 0x01: return SC_FT_TRANSPARENT;
  case 0x02:
  case 0x03: return SC_FT_LINEAR_FIXED;
  case 0x04:
  case 0x05: return SC_FT_LINEAR_VARIABLE;
  case 0x06:
  case 0x07: return SC_FT_CYCLIC;
  case 0x0A: return kTypeIsf;
  case 0x11: return kTypeRsaKey;
  case 0x1E: return kTypeRecognised;
  case 0x38: return SC_FT_DF;
  default: return SC_FT_UNKNOWN;
  }
}

bool SCFileHeader_SetCOS441::SetType(unsigned short type)
{
  unsigned char descriptor = 0;
  unsigned short length = 5;
  switch (type) {
  case SC_FT_DF: descriptor = 0x38; length = 1; break;
  case SC_FT_TRANSPARENT: descriptor = 0x01; length = 1; break;
  case kTypeRsaKey: descriptor = 0x11; length = 1; break;
  case SC_FT_LINEAR_FIXED: descriptor = 0x02; break;
  case SC_FT_LINEAR_VARIABLE: descriptor = 0x04; break;
  case SC_FT_CYCLIC: descriptor = 0x06; break;
  case kTypeIsf: descriptor = 0x0A; break;
  case kTypeRecognised: descriptor = 0x1E; break;
  default: return false;
  }
  unsigned char v[5] = {0, 0, 0, 0, 0};
  unsigned short n = 0;
  const unsigned char* p = GetExactDataObject(0x82, &n);
  if (p != nullptr && n >= 1 && n <= 4)
    std::memcpy(v, p, n);
  v[1] = 0x41;
  v[0] = descriptor;
  return SetDataObject(0x82, v, length);
}

unsigned int SCFileHeader_SetCOS441::GetDirCapacity(unsigned short* capacity) const
{
  if (capacity != nullptr)
    *capacity = 0xFFFF;
  return GetType() == SC_FT_DF ? GetSize() / 2u : 0u;
}

bool SCFileHeader_SetCOS441::SetDirCapacity(unsigned short capacity)
{
  if (GetType() != SC_FT_DF || capacity > 0x7FFF)
    return false;
  return SetSize(static_cast<unsigned short>(capacity * 2));
}

unsigned int SCFileHeader_SetCOS441::GetKeyBits() const
{
  unsigned short t = GetType();
  if (t == kTypeIsf)
    return 128;
  if (t != kTypeRsaKey)
    return 0;
  unsigned short s = GetSize();
  if (s > 502)
    return 1024;
  if (s >= 411)
    return 864;
  if (s >= 395)
    return 768;
  if (s >= 299)
    return 640;
  return 512;
}

bool SCFileHeader_SetCOS441::SetKeyBits(unsigned int n)
{
  if (n > 0x4000)
    return false;
  unsigned int size = n + ((2 * (n / 2) + 30) & ~31u) + 3 * (((n + 1) / 2 + 15) & ~15u) + 74;
  if (size > 0xFFFF)
    return false;
  return SetSize(static_cast<unsigned short>(size));
}

bool SCFileHeader_SetCOS441::IsKeyFile() const
{
  unsigned short t = GetType();
  return t == kTypeRsaKey || t == kTypeIsf;
}

// ---- PIN and key definitions -------------------------------------------------------------

bool SCFileHeader_SetCOS441::SetPinDefinitions(const unsigned char* value, unsigned short length)
{
  return SetDataObject(0xA5, value, length);
}

const unsigned char* SCFileHeader_SetCOS441::GetPinDefinitions(unsigned short* length) const
{
  return GetDataObject(0xA5, length);
}

long SCFileHeader_SetCOS441::SetPinDefinitions(unsigned long long templ)
{
  static const unsigned char kFull[] = {0xC1, 0x06, 0x81, 0x82, 0x87, 0x88, 0x89, 0x8A,
                                        0xC2, 0x04, 0x83, 0x84, 0x85, 0x86};
  static const unsigned char kTwo[] = {0xC1, 0x02, 0x81, 0x82, 0xC2, 0x00};
  static const unsigned char kOne[] = {0xC1, 0x01, 0x81, 0xC2, 0x00};
  const unsigned char* v = nullptr;
  unsigned short n = 0;
  switch (templ & 0xFFFFFFFFull) {
  case 0x80000010:
  case 0x80000011:
  case 0x80000012:
  case 0x80000013:
  case 0x80000014:
  case 0x8000001A: v = kFull; n = sizeof kFull; break;
  case 0x80000020:
  case 0x80000021:
  case 0x80000022:
  case 0x80000024: v = kTwo; n = sizeof kTwo; break;
  case 0x80000023: v = kOne; n = sizeof kOne; break;
  default: return SC_E_UNKNOWN_AC_TEMPLATE;
  }
  return SetPinDefinitions(v, n) ? SC_OK : SC_E_NO_MEMORY;
}

bool SCFileHeader_SetCOS441::FindReferenceList(unsigned char listTag, unsigned char* count) const
{
  unsigned short n = 0;
  const unsigned char* p = GetPinDefinitions(&n);
  if (p == nullptr || n < 2)
    return false;
  unsigned int at = 0;
  if (p[0] != listTag) {
    // The wanted list may only follow the other one directly.
    at = p[1] + 2u;
    if (at + 2 > n || p[at] != listTag)
      return false;
  }
  if (at + 2u + p[at + 1] > n)
    return false;  // the list claims more references than the object holds
  *count = p[at + 1];
  return true;
}

bool SCFileHeader_SetCOS441::IsPinReferencePresent(unsigned char reference) const
{
  unsigned char count = 0;
  return FindReferenceList(0xC1, &count) && count >= (reference & 7);
}

bool SCFileHeader_SetCOS441::IsKeyReferencePresent(unsigned char reference) const
{
  unsigned char count = 0;
  return FindReferenceList(0xC2, &count) && count >= (reference & 0x1F);
}

// ---- writing rules ------------------------------------------------------------------------

long SCFileHeader_SetCOS441::StoreRules(const unsigned char* rules, unsigned short length)
{
  return SCFileHeader::SetAccessConditions(rules, length) ? SC_OK : SC_E_NO_MEMORY;
}

long SCFileHeader_SetCOS441::SetAccessConditions(unsigned long long templ, const SCSecurityObjectInfo& info)
{
  switch (GetType()) {
  case SC_FT_DF: return SetAccessConditionsForDir(templ, info);
  case SC_FT_TRANSPARENT: return SetAccessConditionsForBinaryFile(templ, info);
  case kTypeRsaKey: return SetAccessConditionsForRSAKeyFile(templ, info, 0);
  case SC_FT_LINEAR_FIXED:
  case SC_FT_LINEAR_VARIABLE:
  case SC_FT_CYCLIC:
  case kTypeIsf:
  case kTypeRecognised:
  case SC_FT_INTERNAL: return SC_E_UNIMPLEMENTED_FEATURE;
  default: return SC_E_INVALID_FILE_TYPE;
  }
}

long SCFileHeader_SetCOS441::SetAccessConditionsForDir(unsigned long long templ, const SCSecurityObjectInfo& info)
{
  const unsigned char userPinRef = info.getUserPinRef();
  const unsigned char soPinRef = info.getSoPinRef();
  const unsigned char sysKeyRef = info.getSysKeyRef();
  const bool hasU = userPinRef != SC_PD_UNUSED, hasS = soPinRef != SC_PD_UNUSED, hasY = sysKeyRef != SC_PD_UNUSED;
  const unsigned char y = sysRef(sysKeyRef);
  Rules r;
  unsigned long long t = templ & 0xFFFFFFFFull;
  switch (t) {
  case 0x80000010:
  case 0x80000020: add(r, {0x01, 0x5F}); break;
  case 0x80000011:
  case 0x80000012:
  case 0x80000013:
  case 0x80000014:
    SC441_ASSERT(sysKeyRef != SC_PD_UNUSED, "sysKeyRef != SC_PD_UNUSED");
    if (t <= 0x80000012)
      add(r, {0x22, 0x40, y});
    add(r, {0x22, 0x07, y});
    if ((t == 0x80000011 || t == 0x80000013) && hasS)
      add(r, {0x02, 0x07, soPinRef});
    if (userPinRef < 0x80)
      add(r, {0x02, 0x20, userPinRef});
    break;
  case 0x8000001A:
    if (hasY)
      add(r, {0x22, 0x47, y});
    if (hasS)
      add(r, {0x02, 0x47, soPinRef});
    break;
  case 0x80000021:
    if (hasU)
      add(r, {0x02, 0x03, userPinRef});
    if (hasS)
      add(r, {0x02, 0x47, soPinRef});
    if (hasY)
      add(r, {0x22, 0x47, y});
    break;
  case 0x80000022:
    if (hasU)
      add(r, {0x02, 0x03, userPinRef});
    if (hasY)
      add(r, {0x22, 0x47, y});
    break;
  case 0x80000025:
    if (hasU)
      add(r, {0x02, 0x47, userPinRef});
    if (hasS)
      add(r, {0x02, 0x41, soPinRef});
    if (hasY)
      add(r, {0x22, 0x41, y});
    break;
  case 0x80000023:
  case 0x80000024:
    assertionFailed("(char*)\"Nie ma możliwości tworzenia profilu kwalifikowanego\" == NULL", __LINE__);
  default: return SC_E_UNKNOWN_AC_TEMPLATE;
  }
  return StoreRules(r.data(), static_cast<unsigned short>(r.size()));
}

long SCFileHeader_SetCOS441::SetAccessConditionsForBinaryFile(unsigned long long templ,
                                                              const SCSecurityObjectInfo& info)
{
  unsigned long long t = templ & 0xFFFFFFFFull;
  if ((t & SC_AC_TEMPLATE) != 0)
    assertionFailed("(char*)\"Brak obsługi szablonów uprawnień do plików binarnych\" == NULL", __LINE__);
  static const unsigned char kMasks[4] = {0x01, 0x02, 0x00, 0x40};
  Rules r;
  writeRows(r, t, kMasks, info.getUserPinRef(), info.getSoPinRef(), info.getSysKeyRef());
  return StoreRules(r.data(), static_cast<unsigned short>(r.size()));
}

long SCFileHeader_SetCOS441::SetAccessConditionsForRSAKeyFile(unsigned long long templ,
                                                              const SCSecurityObjectInfo& info,
                                                              unsigned short psoMode)
{
  unsigned long long t = templ & 0xFFFFFFFFull;
  if ((t & SC_AC_TEMPLATE) != 0)
    return SC_E_UNKNOWN_AC_TEMPLATE;
  SC441_ASSERT((SC_AC_EXEC_ALL & t) == SC_AC_EXEC_CHV, "(SC_AC_EXEC_ALL & templ) == SC_AC_EXEC_CHV");
  const unsigned char userPinRef = info.getUserPinRef();
  const unsigned char otPinRef = info.getOtpPinRef();
  SC441_ASSERT(userPinRef != SC_PD_UNUSED || otPinRef != SC_PD_UNUSED,
               "userPinRef != SC_PD_UNUSED || otPinRef != SC_PD_UNUSED");
  // The private-key rule names the user PIN only: without it there is no rule
  // to write (the one-time PIN never guards these operations).
  SC441_ASSERT(userPinRef != SC_PD_UNUSED, "userPinRef != SC_PD_UNUSED");
  static const unsigned char kMasks[4] = {0x01, 0x04, 0x00, 0x40};
  Rules r;
  writeRows(r, t, kMasks, userPinRef, info.getSoPinRef(), info.getSysKeyRef());
  if ((psoMode & 2) != 0)
    add(r, {0x85, 0x31, 0x2A, 0x80, 0x86, userPinRef});
  else if ((psoMode & 1) != 0)
    add(r, {0x8A, 0x3A, 0x2A, 0x9E, 0x9A, 0x02, 0x2A, 0x9E, 0x9A, 0x12, userPinRef});
  else
    add(r, {0x88, 0x32, 0x2A, 0x9E, 0x9A, 0x2A, 0x80, 0x86, userPinRef});
  return StoreRules(r.data(), static_cast<unsigned short>(r.size()));
}

long SCFileHeader_SetCOS441::SetAccessConditionsForISF(unsigned long long templ, const SCSecurityObjectInfo& info)
{
  unsigned long long t = templ & 0xFFFFFFFFull;
  if ((t & 0x80000030ull) == 0)
    assertionFailed("(char*)\"Niepoprawny szablon dla pliku ISF\" == NULL", __LINE__);
  const unsigned char soPinRef = info.getSoPinRef();
  Rules r;
  switch (t) {
  case 0x80000010:
  case 0x80000011:
  case 0x80000013:
  case 0x8000001A:
    add(r, {0x85, 0x12, 0xDA, 0x02, 0xDA, 0x06});
    add(r, {0x85, 0x12, 0xDA, 0x01, 0xDA, 0x05});
    if (soPinRef != SC_PD_UNUSED)
      add(r, {0x86, 0x12, 0xDA, 0x09, 0xDA, 0x0D, soPinRef});
    break;
  case 0x80000012:
  case 0x80000014: add(r, {0x85, 0x12, 0xDA, 0x02, 0xDA, 0x06}); break;
  case 0x80000020:
  case 0x80000021:
    SC441_ASSERT(soPinRef != SC_PD_UNUSED, "soPinRef != SC_PD_UNUSED");
    add(r, {0x85, 0x12, 0xDA, 0x01, 0xDA, 0x05});
    add(r, {0x86, 0x12, 0xDA, 0x09, 0xDA, 0x0D, soPinRef});
    break;
  case 0x80000022: add(r, {0x85, 0x12, 0xDA, 0x01, 0xDA, 0x05}); break;
  default: return SC_E_UNKNOWN_AC_TEMPLATE;
  }
  return StoreRules(r.data(), static_cast<unsigned short>(r.size()));
}

// ---- analysing rules -----------------------------------------------------------------------

long SCFileHeader_SetCOS441::AnalyseACCondition(const unsigned char* rule, unsigned short remaining,
                                                SCAccessInfo& access) const
{
  if (rule == nullptr || remaining == 0)
    return SC_W_INVALID_FILEHDR_FORMAT;
  const unsigned char h = rule[0];
  const unsigned short length = static_cast<unsigned short>((h & 0x0F) + 1);
  if (length > remaining)
    return SC_W_INVALID_FILEHDR_FORMAT;
  if (length == 1)
    return 1;
  SCFileLifeStatus life = GetLifeStatus();
  if ((h & kRuleInit) != 0 ? life != SC_FLS_INITIALISATION : life != SC_FLS_ACTIVATED)
    return length;
  const unsigned short type = GetType();
  const std::uint32_t kind = access.operation;
  unsigned short refAt = 2;  // where the reference byte would start
  if ((h & kRuleExtended) == 0) {
    unsigned char bit = accessModeBit(kind, type, GetFid());
    if (bit == 0 || (rule[1] & bit) == 0)
      return length;
  } else {
    const unsigned char d = rule[1];
    const unsigned int k = d & 0x03;
    const unsigned int size = 1u + ((d & 0x40) ? 1 : 0) + ((d & 0x20) ? 1 : 0) + ((d & 0x10) ? 1 : 0) +
                              ((d & 0x08) ? 1 : 0);
    if (2u + k * size > length)
      return SC_W_INVALID_FILEHDR_FORMAT;
    bool pso = false, sign = false, decipher = false;
    for (unsigned int i = 0; i < k; ++i) {
      const unsigned char* p = rule + 2 + i * size;
      unsigned int at = (d & 0x40) ? 1 : 0;
      const unsigned char ins = p[at++];
      int p1 = (d & 0x20) ? p[at++] : -1;
      int p2 = (d & 0x10) ? p[at++] : -1;
      if (ins != 0x2A)
        continue;
      pso = true;
      if (p1 == 0x9E)
        sign = true;
      else if (p1 == 0x80)
        decipher = true;
      if (p2 == 0x9A)
        sign = true;
      else if (p2 == 0x86)
        decipher = true;
    }
    const bool noParams = (d & 0x30) == 0;
    bool applies = false;
    if (kind == SC_AK_PSO)
      applies = pso;
    else if (kind == SC_AK_SIGN)
      applies = noParams || sign;
    else if (kind == SC_AK_DECIPHER)
      applies = noParams || decipher;
    if (!applies)
      return length;
    refAt = static_cast<unsigned short>(2 + k * size);
  }
  std::uint16_t condition = 0;
  if (refAt < length) {
    const unsigned char ref = rule[length - 1];
    condition = (h & kRuleKey) != 0 ? static_cast<std::uint16_t>(0x8000 | (ref & 0x9F))
                                    : static_cast<std::uint16_t>(0xC000 | (ref & 0x87));
  }
  if (!access.IsConditionPresent(condition) && !access.AddCondition(condition))
    return SC_E_NO_MEMORY;
  return length;
}

long SCFileHeader_SetCOS441::AnalyseAccessConditions(SCAccessInfo& access, const SCSecurityObjectInfo*) const
{
  access.SetConditionNever();
  const unsigned short type = GetType();
  const SCFileLifeStatus life = GetLifeStatus();
  const std::uint32_t kind = access.operation;
  if (life == SC_FLS_CREATION) {
    if (allowedInCreation(kind, type, GetFid()))
      access.SetConditionAlways();
    return SC_OK;
  }
  if (kind == SC_AK_READ && type == SC_FT_DF) {
    access.SetConditionAlways();
    return SC_OK;
  }
  unsigned short n = 0;
  const unsigned char* rules = GetAccessConditions(&n);
  if (rules == nullptr)
    return SC_OK;
  unsigned short at = 0;
  while (at < n) {
    long used = AnalyseACCondition(rules + at, static_cast<unsigned short>(n - at), access);
    if (used < 0)
      return used;
    at = static_cast<unsigned short>(at + used);
  }
  return SC_OK;
}
