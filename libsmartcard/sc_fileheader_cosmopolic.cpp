#include "sc_fileheader_cosmopolic.h"

#include <new>

#include "sc_buffer.h"
#include "sc_errors.h"

namespace {

constexpr unsigned short kBlock = 8;

struct TypeRow {
  unsigned char descriptor;
  unsigned short type;
};
const TypeRow kTypes[] = {{0x38, 1},   {0x01, 2},   {0x04, 4},   {0x14, 111}, {0x12, 112},
                          {0x13, 113}, {0x16, 121}, {0x15, 122}, {0x11, 201}, {0x17, 202}};

// The references a writer needs, checked against the PIN numbers of the applet.
struct Refs {
  unsigned char u, s, o, k;
  bool hasU() const { return u != SC_PD_UNUSED; }
  bool hasS() const { return s != SC_PD_UNUSED; }
  bool hasO() const { return o != SC_PD_UNUSED; }
};

bool refsValid(const Refs& r, bool key)
{
  return (!r.hasU() || (r.u & 7) == 1) && (!r.hasS() || (r.s & 7) == 4) && (!key || !r.hasO() || (r.o & 7) == 2);
}

// One column of a bit-set template as an access byte; false when a row names
// a PIN that is absent.
bool column(unsigned long long templ, int c, const Refs& r, unsigned char* out)
{
  if ((templ >> c) & 1) {
    *out = 0x00;
    return true;
  }
  const bool chv = (templ >> (4 + c)) & 1, so = (templ >> (8 + c)) & 1;
  if (!chv && !so) {
    *out = 0xFF;
    return true;
  }
  unsigned char v = 0x20;
  if (chv) {
    if (!r.hasU())
      return false;
    v = static_cast<unsigned char>(v | (r.u & 7));
  }
  if (so) {
    if (!r.hasS())
      return false;
    v = static_cast<unsigned char>(v | (r.s & 7));
  }
  *out = v;
  return true;
}

bool addUnique(SCAccessInfo& access, std::uint16_t c)
{
  return access.IsConditionPresent(c) || access.AddCondition(c);
}

}  // namespace

SCFileHeader_CosmopolIC::SCFileHeader_CosmopolIC(bool fcp) : SCFileHeader_GlobalPlatform(fcp ? SC_FH_FCP : SC_FH_FCI)
{
  SetSortedWrite(true);
}

SCFileHeader_CosmopolIC* SCFileHeader_CosmopolIC::CreateNew(bool fcp)
{
  return new (std::nothrow) SCFileHeader_CosmopolIC(fcp);
}

SCFileHeader* SCFileHeader_CosmopolIC::Create(bool fcp) const { return CreateNew(fcp); }

bool SCFileHeader_CosmopolIC::IsKeyFile(unsigned short t)
{
  return t == 111 || t == 112 || t == 113 || t == 121 || t == 122 || t == 201 || t == 202;
}

bool SCFileHeader_CosmopolIC::IsKeyFile() const { return IsKeyFile(GetType()); }

unsigned short SCFileHeader_CosmopolIC::GetType() const
{
  unsigned short n = 0;
  const unsigned char* p = GetExactDataObject(0x82, &n);
  if (p == nullptr || n < 2)
    return SC_FT_UNKNOWN;
  for (const TypeRow& r : kTypes)
    if (r.descriptor == (p[0] & 0x3F))
      return r.type;
  return SC_FT_UNKNOWN;
}

bool SCFileHeader_CosmopolIC::SetType(unsigned short type)
{
  if (GetType() == type)
    return true;
  for (const TypeRow& r : kTypes) {
    if (r.type != type)
      continue;
    const bool data = type == SC_FT_TRANSPARENT || type == SC_FT_LINEAR_VARIABLE;
    const unsigned char v[5] = {r.descriptor, static_cast<unsigned char>(data ? 0x01 : 0x00), 0, 0, 0};
    return SetDataObject(0x82, v, type == SC_FT_LINEAR_VARIABLE && !IsHeaderFCP() ? 5 : 2);
  }
  return false;
}

unsigned short SCFileHeader_CosmopolIC::GetSize() const
{
  unsigned short n = 0;
  const unsigned char* p = GetExactDataObject(IsHeaderFCP() ? 0x85 : 0x80, &n);
  if (p != nullptr && n == 2)
    return static_cast<unsigned short>((p[0] << 8) | p[1]);
  p = GetExactDataObject(0x85, &n);
  if (p == nullptr || n != 2)
    return 0;
  const unsigned int b = static_cast<unsigned int>((p[0] << 8) | p[1]);
  const unsigned int bytes = (b + 7) >> 3;
  unsigned int size = 0;
  switch (GetType()) {
  case SC_FT_DF: size = p[1]; break;
  case 111: size = ((b + 15) >> 4) * 5; break;
  case 112: size = bytes + 8; break;
  case 113: size = bytes * 2; break;
  case 121: size = bytes * 2 + 40; break;
  case 122: size = bytes * 3 + 20; break;
  case 201:
  case 202: size = (static_cast<unsigned int>(p[0]) << 5) | (p[1] >> 3); break;
  default: size = 0;
  }
  return static_cast<unsigned short>(size > 0xFFFF ? 0xFFFF : size);
}

bool SCFileHeader_CosmopolIC::SetSize(unsigned short size)
{
  const unsigned char b[2] = {static_cast<unsigned char>(size >> 8), static_cast<unsigned char>(size)};
  return SetDataObject(IsHeaderFCP() ? 0x85 : 0x80, b, 2);
}

bool SCFileHeader_CosmopolIC::GetRecordInformation(unsigned short* recordLength, unsigned short* recordCount) const
{
  if (GetType() != SC_FT_LINEAR_VARIABLE)
    return false;
  unsigned short n = 0;
  unsigned short length = 0, count = 0;
  if (IsHeaderFCP()) {
    const unsigned char* p = GetExactDataObject(0x85, &n);
    if (p == nullptr || n != 2)
      return false;
    length = 255;
    count = p[1];
  } else {
    const unsigned char* p = GetExactDataObject(0x82, &n);
    if (p == nullptr || n != 5)
      return false;
    length = static_cast<unsigned short>((p[2] << 8) | p[3]);
    count = p[4];
  }
  if (recordLength != nullptr)
    *recordLength = length;
  if (recordCount != nullptr)
    *recordCount = count;
  return true;
}

bool SCFileHeader_CosmopolIC::SetRecordInformation(unsigned short, unsigned short) { return false; }

SCFileLifeStatus SCFileHeader_CosmopolIC::GetLifeStatus() const { return SC_FLS_ACTIVATED; }

bool SCFileHeader_CosmopolIC::SetLifeStatus(SCFileLifeStatus status)
{
  return status == SC_FLS_ACTIVATED || status == SC_FLS_DEFAULT;
}

const unsigned char* SCFileHeader_CosmopolIC::GetAid(unsigned short* length) const
{
  return SCFileHeader_GlobalPlatform::GetAid(length);
}

bool SCFileHeader_CosmopolIC::SetAid(const unsigned char*, unsigned short) { return true; }

unsigned int SCFileHeader_CosmopolIC::GetDirCapacity(unsigned short* capacity) const
{
  if (capacity != nullptr)
    *capacity = 0xFFFF;
  unsigned short n = 0;
  const unsigned char* p = GetExactDataObject(0x85, &n);
  if (GetType() != SC_FT_DF || p == nullptr || n != 2)
    return 0;
  if (IsHeaderFCP())
    return p[1] != 0 ? p[1] : 31;
  if (capacity != nullptr)
    *capacity = p[0];
  return p[1];
}

bool SCFileHeader_CosmopolIC::SetDirCapacity(unsigned short capacity)
{
  if (GetType() != SC_FT_DF || capacity > 127)
    return false;
  unsigned char v[2] = {0, static_cast<unsigned char>(capacity)};
  if (!IsHeaderFCP()) {
    unsigned short n = 0;
    const unsigned char* p = GetExactDataObject(0x85, &n);
    if (p != nullptr && n == 2)
      v[0] = p[0];
  }
  return SetDataObject(0x85, v, 2);
}

unsigned int SCFileHeader_CosmopolIC::GetKeyBits() const
{
  if (!IsKeyFile())
    return 0;
  unsigned short n = 0;
  const unsigned char* p = GetExactDataObject(0x85, &n);
  return p != nullptr && n == 2 ? static_cast<unsigned int>((p[0] << 8) | p[1]) : 0;
}

bool SCFileHeader_CosmopolIC::SetKeyBits(unsigned int bits)
{
  if (bits > 0xFFFF)
    return false;
  const unsigned char b[2] = {static_cast<unsigned char>(bits >> 8), static_cast<unsigned char>(bits)};
  return SetDataObject(0x85, b, 2);
}

bool SCFileHeader_CosmopolIC::IsPinReferencePresent(unsigned char reference) const
{
  const unsigned char r = reference & 0x7F;
  if ((r != 1 && r != 2 && r != 4) || GetType() != SC_FT_DF)
    return false;
  unsigned short n = 0;
  const unsigned char* p = GetAccessConditions(&n);
  return p != nullptr && n == kBlock && p[4] != 0xFF;
}

// ---- writers -----------------------------------------------------------------------------------

long SCFileHeader_CosmopolIC::Store(const unsigned char* block)
{
  return SCFileHeader::SetAccessConditions(block, kBlock) ? SC_OK : SC_E_NO_MEMORY;
}

long SCFileHeader_CosmopolIC::SetAccessConditions(unsigned long long templ, const SCSecurityObjectInfo& info)
{
  const unsigned short t = GetType();
  switch (t) {
  case SC_FT_DF: return SetAccessConditionsForDir(templ, info);
  case SC_FT_TRANSPARENT: return SetAccessConditionsForBinaryFile(templ, info);
  case SC_FT_LINEAR_VARIABLE: return SetAccessConditionsForRecordFile(templ, info);
  default: return IsKeyFile(t) ? SetAccessConditionsForKeyFile(templ, info, 0) : SC_E_INVALID_FILE_TYPE;
  }
}

long SCFileHeader_CosmopolIC::SetAccessConditionsForBinaryFile(unsigned long long templ,
                                                               const SCSecurityObjectInfo& info)
{
  const unsigned long long t = templ & 0xFFFFFFFFull;
  if ((t & SC_AC_TEMPLATE) != 0)
    return SC_E_UNKNOWN_AC_TEMPLATE;
  const Refs r{info.getUserPinRef(), info.getSoPinRef(), SC_PD_UNUSED, SC_PD_UNUSED};
  unsigned char read = 0, update = 0;
  if (!refsValid(r, false) || !column(t, 0, r, &read) || !column(t, 1, r, &update))
    return SC_E_BAD_PARAMS;
  const unsigned char b[kBlock] = {update, update, read, update, 0xFF, 0xFF, 0xFF, 0xFF};
  return Store(b);
}

long SCFileHeader_CosmopolIC::SetAccessConditionsForRecordFile(unsigned long long templ,
                                                               const SCSecurityObjectInfo& info)
{
  const unsigned long long t = templ & 0xFFFFFFFFull;
  if ((t & SC_AC_TEMPLATE) != 0)
    return SC_E_UNKNOWN_AC_TEMPLATE;
  const Refs r{info.getUserPinRef(), info.getSoPinRef(), SC_PD_UNUSED, SC_PD_UNUSED};
  unsigned char read = 0, update = 0, del = 0;
  if (!refsValid(r, false) || !column(t, 0, r, &read) || !column(t, 1, r, &update) || !column(t, 3, r, &del))
    return SC_E_BAD_PARAMS;
  const unsigned char b[kBlock] = {update, update, read, del, 0xFF, 0xFF, 0xFF, 0xFF};
  return Store(b);
}

long SCFileHeader_CosmopolIC::SetAccessConditionsForKeyFile(unsigned long long templ,
                                                            const SCSecurityObjectInfo& info, unsigned short usage)
{
  const unsigned long long t = templ & 0xFFFFFFFFull;
  if ((t & SC_AC_TEMPLATE) != 0)
    return SC_E_UNKNOWN_AC_TEMPLATE;
  const Refs r{info.getUserPinRef(), info.getSoPinRef(), info.getOtpPinRef(), SC_PD_UNUSED};
  if (!refsValid(r, true))
    return SC_E_BAD_PARAMS;
  unsigned char update = 0, x = 0;
  if (!column(t, 1, r, &update))
    return SC_E_BAD_PARAMS;
  if ((t >> 2) & 1) {
    x = 0x00;
  } else if ((t >> 27) & 1) {
    if (!r.hasO())
      return SC_E_BAD_PARAMS;
    if ((t >> 6) & 1) {
      if (!r.hasU())
        return SC_E_BAD_PARAMS;
      x = static_cast<unsigned char>(((r.u | r.o) & 7) | 0x28);
    } else {
      x = static_cast<unsigned char>((r.o & 7) | 0x20);
    }
  } else if (!column(t, 2, r, &x)) {
    return SC_E_BAD_PARAMS;
  }
  unsigned char b[kBlock] = {update, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
  const bool noCrypt = (usage & 1) != 0, noSign = (usage & 2) != 0;
  auto place = [&b, x](std::initializer_list<int> at) {
    for (int i : at)
      b[i] = x;
  };
  switch (GetType()) {
  case 111:
  case 113:
    if (!noSign)
      place({3});
    if (!noCrypt)
      place({1});
    if (!noSign || !noCrypt)
      place({5});
    break;
  case 112:
    if (!noSign)
      place({4});
    if (!noCrypt)
      place({2});
    if (!noSign || !noCrypt)
      place({6});
    break;
  case 121:
    if (!noSign)
      place({3});
    break;
  case 122:
    if (!noSign)
      place({4});
    break;
  case 201:
  case 202:
    if (!noSign)
      place({3, 4});
    if (!noCrypt)
      place({1, 2});
    if (!noSign || !noCrypt)
      place({5, 6});
    break;
  default: return SC_E_INVALID_FILE_TYPE;
  }
  return Store(b);
}

long SCFileHeader_CosmopolIC::SetAccessConditionsForDir(unsigned long long templ, const SCSecurityObjectInfo& info)
{
  const unsigned long long t = templ & 0xFFFFFFFFull;
  const Refs r{info.getUserPinRef(), info.getSoPinRef(), SC_PD_UNUSED, info.getSysKeyRef()};
  if (!refsValid(r, false))
    return SC_E_BAD_PARAMS;
  const unsigned char u1 = static_cast<unsigned char>((r.u & 7) | 0x20), s1 = 0x24,
                      k1 = static_cast<unsigned char>((r.k & 0x1F) | 0x40), F = 0xFF;
  unsigned char b[kBlock];
  auto set = [&b](std::initializer_list<unsigned char> v) {
    int i = 0;
    for (unsigned char x : v)
      b[i++] = x;
    b[7] = 0xFF;
  };
  const bool hasK = r.k != SC_PD_UNUSED;
  if ((t & SC_AC_TEMPLATE) == 0) {
    unsigned char upd = 0, exec = 0, read = 0, del = 0;
    if (!column(t, 1, r, &upd) || !column(t, 2, r, &exec) || !column(t, 0, r, &read) || !column(t, 3, r, &del))
      return SC_E_BAD_PARAMS;
    if (r.hasU() || r.hasS()) {
      const unsigned char pins =
        static_cast<unsigned char>(0x20 | (r.hasS() ? (r.s & 7) : 0) | (r.hasU() ? (r.u & 7) : 0));
      set({upd, exec, read, del, pins, 0x00, 0x00});
    } else {
      set({upd, exec, read, del, F, F, F});
    }
    return Store(b);
  }
  switch (t) {
  case 0x80000020: set({0, 0, 0, 0, 0, 0, 0}); break;
  case 0x80000021:
    if (r.hasS())
      set({static_cast<unsigned char>(r.hasU() ? (s1 | (r.u & 7)) : s1), s1, 0, s1, s1, 0, 0});
    else if (r.hasU() || !hasK)
      return SC_E_BAD_PARAMS;
    else
      set({k1, k1, 0, k1, k1, 0, 0});
    break;
  case 0x80000022:
    if (r.hasS() || r.hasU() || !hasK)
      return SC_E_BAD_PARAMS;
    set({k1, k1, 0, k1, k1, 0, 0});
    break;
  case 0x80000025:
    if (!r.hasU())
      return SC_E_BAD_PARAMS;
    if (r.hasS())
      set({u1, u1, 0, static_cast<unsigned char>(u1 | (r.s & 7)), F, F, F});
    else
      set({u1, u1, 0, u1, F, F, F});
    break;
  case 0x80000026:
    if (r.hasS())
      set({s1, s1, 0, s1, F, F, F});
    else if (r.hasU() || !hasK)
      return SC_E_BAD_PARAMS;
    else
      set({k1, k1, 0, k1, F, F, F});
    break;
  default: return SC_E_UNKNOWN_AC_TEMPLATE;
  }
  return Store(b);
}

// ---- analysis ------------------------------------------------------------------------------------

bool SCFileHeader_CosmopolIC::AnalyseACCondition(unsigned char accessByte, SCAccessInfo& access)
{
  access.SetConditionNever();
  if (accessByte == 0x00)
    return access.SetConditionAlways();
  const unsigned char k = accessByte & 0x1F;
  switch (accessByte & 0xE0) {
  case 0x20:
    for (int bit = 0; bit < 3; ++bit)
      if ((accessByte >> bit) & 1)
        if (!addUnique(access, static_cast<std::uint16_t>(0xC000 | (1 << bit))))
          return false;
    return true;
  case 0x40: return addUnique(access, static_cast<std::uint16_t>(0x8000 | k));
  case 0x60: return addUnique(access, static_cast<std::uint16_t>(0x4000 | k));
  default: return true;
  }
}

long SCFileHeader_CosmopolIC::AnalyseAccessConditions(SCAccessInfo& access, const SCSecurityObjectInfo*) const
{
  access.SetConditionNever();
  const unsigned short type = GetType();
  const bool key = IsKeyFile(type);
  unsigned short n = 0;
  const unsigned char* b = GetAccessConditions(&n);
  if (b == nullptr || n != kBlock)
    return SC_W_INVALID_FILEHDR_FORMAT;
  const std::uint32_t kind = access.operation;
  if (kind == SC_AK_DELETE || kind == SC_AK_TERMINATE)
    return SC_OK;
  int at = -1;
  if (key) {
    switch (kind) {
    case SC_AK_READ:
      if (type == 112 || type == 122)
        return access.SetConditionAlways() ? SC_OK : SC_E_NO_MEMORY;
      return SC_OK;
    case SC_AK_UPDATE: at = 0; break;
    case SC_AK_DECIPHER: at = 1; break;
    case SC_AK_ENCIPHER: at = 2; break;
    case SC_AK_SIGN: at = 3; break;
    case SC_AK_VERIFY: at = 4; break;
    case SC_AK_PSO:
      for (int i = 1; i <= 6; ++i) {
        SCAccessInfo one;
        if (!AnalyseACCondition(b[i], one))
          return SC_E_NO_MEMORY;
        if (one.count > 0 && !addUnique(access, one.conditions[0]))
          return SC_E_NO_MEMORY;
      }
      return SC_OK;
    default: return SC_OK;
    }
  } else if (type == SC_FT_DF) {
    switch (kind) {
    case SC_AK_CREATE_EF:
    case SC_AK_CREATE_KEY:
    case SC_AK_CREATE_DF: at = 0; break;
    case SC_AK_WRITE_KEY: at = 1; break;
    case SC_AK_READ: at = 2; break;
    case SC_AK_DELETE_CHILD: at = 3; break;
    default: return SC_OK;
    }
  } else if (type == SC_FT_TRANSPARENT || type == SC_FT_LINEAR_VARIABLE) {
    switch (kind) {
    case SC_AK_RESIZE: at = type == SC_FT_TRANSPARENT ? 0 : -1; break;
    case SC_AK_APPEND: at = type == SC_FT_LINEAR_VARIABLE ? 0 : -1; break;
    case SC_AK_UPDATE: at = 1; break;
    case SC_AK_READ: at = 2; break;
    case SC_AK_WRITE: at = 3; break;
    default: return SC_OK;
    }
  }
  if (at < 0)
    return SC_OK;
  return AnalyseACCondition(b[at], access) ? SC_OK : SC_E_NO_MEMORY;
}
