#include "sc_fileheader_classic.h"

#include <new>

#include "sc_buffer.h"
#include "sc_errors.h"

namespace {

constexpr unsigned short kAccessBytes = 9;

bool isRecordDescriptor(unsigned char d)
{
  d &= 0x3F;
  return d == 0x02 || d == 0x05 || d == 0x06;
}

bool addUnique(SCAccessInfo& access, std::uint16_t c)
{
  return access.IsConditionPresent(c) || access.AddCondition(c);
}

}  // namespace

SCFileHeader_ClassIC* SCFileHeader_ClassIC::CreateNew(bool fcp)
{
  return new (std::nothrow) SCFileHeader_ClassIC(fcp ? SC_FH_FCP : SC_FH_FCI);
}

SCFileHeader* SCFileHeader_ClassIC::Create(bool fcp) const { return CreateNew(fcp); }

bool SCFileHeader_ClassIC::IsKeyFile(unsigned short type) { return type == 111 || type == 113 || type == 201; }

bool SCFileHeader_ClassIC::IsKeyFile() const { return IsKeyFile(GetType()); }

unsigned short SCFileHeader_ClassIC::GetType() const
{
  unsigned short n = 0;
  const unsigned char* p = GetExactDataObject(0x82, &n);
  if (p != nullptr && n >= 2) {
    switch (p[0] & 0x3F) {
    case 0x01: return SC_FT_TRANSPARENT;
    case 0x02: return SC_FT_LINEAR_FIXED;
    case 0x05: return SC_FT_LINEAR_VARIABLE;
    case 0x06: return SC_FT_CYCLIC;
    case 0x38: return SC_FT_DF;
    default: return SC_FT_UNKNOWN;
    }
  }
  p = GetExactDataObject(0x85, &n);
  if (p == nullptr || n != 8)
    return SC_FT_UNKNOWN;
  switch (p[4]) {
  case 0x0D:
  case 0x89: return 111;
  case 0x0C:
  case 0x88: return p[0] == 0x35 || p[0] == 0x36 ? 112 : 113;
  case 0x03:
  case 0x82: return 201;
  case 0x87: return 300;
  default: return SC_FT_INTERNAL;
  }
}

bool SCFileHeader_ClassIC::SetType(unsigned short type)
{
  static const unsigned char kDescriptor[6] = {0, 0x38, 0x01, 0x02, 0x05, 0x06};
  if (GetType() == type)
    return true;
  if (type < 1 || type > 5)
    return false;
  const unsigned char v[3] = {kDescriptor[type], 0x00, 0x00};
  return SetDataObject(0x82, v, 3);
}

unsigned short SCFileHeader_ClassIC::GetSize() const
{
  const bool df = GetType() == SC_FT_DF;
  for (unsigned int tag : {df ? 0x81u : 0x80u, df ? 0x80u : 0x81u}) {
    unsigned short n = 0;
    const unsigned char* p = GetExactDataObject(tag, &n);
    if (p != nullptr)
      return n == 2 ? static_cast<unsigned short>((p[0] << 8) | p[1]) : 0;
  }
  return 0;
}

bool SCFileHeader_ClassIC::SetSize(unsigned short size)
{
  const unsigned char b[2] = {static_cast<unsigned char>(size >> 8), static_cast<unsigned char>(size)};
  return SetDataObject(GetType() == SC_FT_DF ? 0x81 : 0x80, b, 2);
}

bool SCFileHeader_ClassIC::GetRecordInformation(unsigned short* recordLength, unsigned short* recordCount) const
{
  unsigned short n = 0;
  const unsigned char* p = GetExactDataObject(0x82, &n);
  if (p == nullptr || n != 3 || !isRecordDescriptor(p[0]))
    return false;
  const unsigned short length = p[2];
  if (recordLength != nullptr)
    *recordLength = length;
  if (recordCount != nullptr)
    *recordCount = length == 0 ? 0 : static_cast<unsigned short>(GetSize() / length);
  return true;
}

bool SCFileHeader_ClassIC::SetRecordInformation(unsigned short recordLength, unsigned short)
{
  unsigned short n = 0;
  const unsigned char* p = GetExactDataObject(0x82, &n);
  if (p == nullptr || n != 3 || !isRecordDescriptor(p[0]) || recordLength > 0xFF)
    return false;
  const unsigned char v[3] = {p[0], p[1], static_cast<unsigned char>(recordLength)};
  return SetDataObject(0x82, v, 3);
}

SCFileLifeStatus SCFileHeader_ClassIC::GetLifeStatus() const { return SC_FLS_ACTIVATED; }

bool SCFileHeader_ClassIC::SetLifeStatus(SCFileLifeStatus status)
{
  return status == SC_FLS_DEFAULT || status == SC_FLS_ACTIVATED;
}

unsigned int SCFileHeader_ClassIC::GetDirCapacity(unsigned short* capacity) const
{
  if (GetType() != SC_FT_DF)
    return 0;
  if (capacity != nullptr)
    *capacity = 0xFFFF;
  return GetSize();
}

bool SCFileHeader_ClassIC::SetDirCapacity(unsigned short capacity)
{
  return GetType() == SC_FT_DF && SetSize(capacity);
}

unsigned int SCFileHeader_ClassIC::GetKeyBits() const { return 0; }
bool SCFileHeader_ClassIC::SetKeyBits(unsigned int) { return false; }
bool SCFileHeader_ClassIC::IsPinReferencePresent(unsigned char) const { return false; }

// ---- templates to access bytes --------------------------------------------------------------

unsigned char SCFileHeader_ClassIC::GetObjRefFromPermissionTempl(PermType perm, unsigned long long templ,
                                                                 const SCSecurityObjectInfo& info)
{
  const unsigned long long f = templ >> perm;
  if ((f & 1) != 0)
    return 0x00;
  if (perm == PERM_EXEC && (templ & (1ull << 27)) != 0)
    return (f & 0x10) != 0 ? info.getUserPinAndOtpPinObjectRef() : info.getOtpPinRef();
  const bool chv = (f & 0x10) != 0, so = (f & 0x100) != 0, sys = (f & 0x1000) != 0, puk = (f & 0x10000) != 0;
  if (chv && so && sys)
    return info.getUserOrAdmObjectRef();
  if (chv && so)
    return info.getUserOrSoPinRef();
  if (chv && sys)
    return info.getUserOrSysObjectRef();
  if (so && sys)
    return info.getAdmObjectRef();
  if (chv)
    return puk ? info.getUserPinChangeObjectRef() : info.getUserPinRef();
  if (so)
    return puk ? info.getSoPinOrUserPukObjectRef() : info.getSoPinRef();
  if (sys)
    return info.getSysKeyRef();
  return puk ? info.getUserPukRef() : SC_PD_UNUSED;
}

long SCFileHeader_ClassIC::SetAccessConditions(unsigned long long templ, const SCSecurityObjectInfo& info)
{
  switch (GetType()) {
  case SC_FT_DF: return SetAccessConditionsForDir(templ, info);
  case SC_FT_TRANSPARENT: return SetAccessConditionsForBinaryFile(templ, info);
  case SC_FT_LINEAR_FIXED:
  case SC_FT_LINEAR_VARIABLE: return SetAccessConditionsForRecordFile(templ, info);
  default: return SC_E_INVALID_FILE_TYPE;
  }
}

long SCFileHeader_ClassIC::SetAccessConditionsForDir(unsigned long long templ, const SCSecurityObjectInfo& info)
{
  const unsigned long long t = templ & 0xFFFFFFFFull;
  const unsigned char U = info.getUserPinRef(), Y = info.getSysKeyRef(), A = info.getAdmObjectRef(),
                      UA = info.getUserOrAdmObjectRef(), UY = info.getUserOrSysObjectRef(), N = 0xFF;
  unsigned char b[kAccessBytes];
  auto set = [&b](std::initializer_list<unsigned char> v) {
    unsigned int i = 0;
    for (unsigned char x : v)
      b[i++] = x;
  };
  if ((t & SC_AC_TEMPLATE) == 0) {
    const unsigned char r1 = GetObjRefFromPermissionTempl(PERM_UPDATE, t, info);
    const unsigned char r3 = GetObjRefFromPermissionTempl(PERM_DELETE, t, info);
    set({0, N, r1, N, 0, r3, N, r1, N});
  } else {
    switch (t) {
    case 0x80000010: set({0, 0, 0, 0, 0, 0, 0, 0, 0}); break;
    case 0x80000011:
    case 0x80000012:
    case 0x80000013:
    case 0x80000014: set({0, A, Y, N, 0, N, Y, A, N}); break;
    case 0x80000015: set({0, N, U, N, 0, N, N, A, N}); break;
    case 0x80000016: set({0, N, 0, N, 0, N, Y, A, N}); break;
    case 0x80000020: set({0, 0, 0, 0, 0, 0, 0, 0, N}); break;
    case 0x80000021:
    case 0x80000026: set({0, N, A, N, 0, A, N, UA, N}); break;
    case 0x80000022: set({0, N, Y, N, 0, Y, N, UY, N}); break;
    case 0x80000025:
      if (U == SC_PD_UNUSED)
        return SC_E_BAD_PARAMS;
      set({0, N, U, N, 0, UA, N, U, N});
      break;
    default: return SC_E_UNKNOWN_AC_TEMPLATE;
    }
  }
  return SCFileHeader::SetAccessConditions(b, kAccessBytes) ? SC_OK : SC_E_NO_MEMORY;
}

long SCFileHeader_ClassIC::WriteFileBytes(unsigned long long templ, const SCSecurityObjectInfo& info, bool records)
{
  const unsigned long long t = templ & 0xFFFFFFFFull;
  if ((t & SC_AC_TEMPLATE) != 0)
    return SC_E_UNKNOWN_AC_TEMPLATE;
  unsigned char column[4] = {0xFF, 0xFF, 0xFF, 0xFF};
  for (PermType perm : {PERM_READ, PERM_UPDATE, PERM_DELETE}) {
    const unsigned long long f = t >> perm;
    if ((f & 1) != 0 || (perm == PERM_UPDATE && ((t >> PERM_DELETE) & 1) != 0)) {
      column[perm] = 0x00;
      continue;
    }
    if ((f & 0x1110) == 0 || (f & 0x10000) != 0)
      continue;  // no row, or the PUK row: never
    const unsigned char ref = GetObjRefFromPermissionTempl(perm, t & ~(0x10000ull << perm), info);
    if (ref == SC_PD_UNUSED)
      return SC_E_BAD_PARAMS;
    column[perm] = ref == 0x00 ? 0xFF : ref;  // a reference 0 would read as "always"
  }
  const unsigned char r = column[PERM_READ], u = column[PERM_UPDATE], d = column[PERM_DELETE];
  const unsigned char b[kAccessBytes] = {r, u, static_cast<unsigned char>(records ? u : 0xFF), 0xFF, 0xFF, d,
                                         0xFF, 0xFF, 0xFF};
  return SCFileHeader::SetAccessConditions(b, kAccessBytes) ? SC_OK : SC_E_NO_MEMORY;
}

long SCFileHeader_ClassIC::SetAccessConditionsForBinaryFile(unsigned long long templ,
                                                            const SCSecurityObjectInfo& info)
{
  return WriteFileBytes(templ, info, false);
}

long SCFileHeader_ClassIC::SetAccessConditionsForRecordFile(unsigned long long templ,
                                                            const SCSecurityObjectInfo& info)
{
  return WriteFileBytes(templ, info, true);
}

// ---- access bytes to conditions --------------------------------------------------------------

long SCFileHeader_ClassIC::AnalyseACCondition(unsigned char ref, SCAccessInfo& access,
                                              const SCSecurityObjectInfo* info)
{
  if (ref == 0x00)
    return access.SetConditionAlways() ? SC_OK : SC_E_NO_MEMORY;
  if (ref == 0xFF)
    return SC_OK;
  if (info == nullptr)
    return addUnique(access, ref) ? SC_OK : SC_E_NO_MEMORY;
  const SCSecurityObjectInfo& s = *info;
  for (unsigned char pin : {s.userPinRef, s.otpPinRef, s.soPinRef, s.otpPukRef, s.userPukRef, s.soPukRef})
    if (ref == pin)
      return addUnique(access, static_cast<std::uint16_t>(0xC000 | ref)) ? SC_OK : SC_E_NO_MEMORY;
  for (unsigned char key : {s.extAuthKeyRef, s.libAuthKeyRef})
    if (ref == key)
      return addUnique(access, static_cast<std::uint16_t>(0x8000 | ref)) ? SC_OK : SC_E_NO_MEMORY;

  struct Member {
    unsigned char ref;
    std::uint16_t kind;
  };
  const Member so{s.soPinRef, 0xC000}, user{s.userPinRef, 0xC000}, sys{s.extAuthKeyRef, 0x8000},
    userPuk{s.userPukRef, 0xC000};
  struct Combined {
    unsigned char ref;
    Member members[3];
    int count;
  };
  const Combined combined[] = {
    {s.admObjectRef, {so, sys, {}}, 2},         {s.userOrSoPinRef, {so, user, {}}, 2},
    {s.userOrAdmObjectRef, {user, so, sys}, 3}, {s.userOrSysObjectRef, {user, sys, {}}, 2},
    {s.soPinOrUserPukObjectRef, {so, userPuk, {}}, 2},
  };
  for (const Combined& c : combined) {
    if (c.ref == SC_PD_UNUSED || c.ref != ref)
      continue;
    bool added = false;
    for (int i = 0; i < c.count; ++i) {
      const Member& m = c.members[i];
      if (m.ref == SC_PD_UNUSED)
        continue;
      if (!addUnique(access, static_cast<std::uint16_t>(m.kind | m.ref)))
        return SC_E_NO_MEMORY;
      added = true;
    }
    if (added)
      return SC_OK;
  }
  if (s.userPinAndOtpPinObjectRef != SC_PD_UNUSED && ref == s.userPinAndOtpPinObjectRef &&
      s.otpPinRef != SC_PD_UNUSED)
    return addUnique(access, static_cast<std::uint16_t>(0xC000 | s.otpPinRef)) ? SC_OK : SC_E_NO_MEMORY;
  return addUnique(access, ref) ? SC_OK : SC_E_NO_MEMORY;
}

long SCFileHeader_ClassIC::AnalyseAccessConditions(SCAccessInfo& access, const SCSecurityObjectInfo* info) const
{
  access.SetConditionNever();
  unsigned short n = 0;
  const unsigned char* b = GetAccessConditions(&n);
  if (b == nullptr || n != kAccessBytes)
    return SC_W_INVALID_FILEHDR_FORMAT;
  const unsigned short type = GetType();
  const bool df = type == SC_FT_DF;
  int at = -1;
  switch (access.operation) {
  case SC_AK_READ: at = type >= 1 && type <= 5 ? 0 : -1; break;
  case SC_AK_UPDATE:
  case SC_AK_WRITE: at = type >= 2 && type <= 5 ? 1 : -1; break;
  case SC_AK_APPEND: at = type >= 3 && type <= 5 ? 2 : -1; break;
  case SC_AK_CREATE_EF:
  case SC_AK_CREATE_DF: at = df ? 7 : -1; break;
  case SC_AK_CREATE_KEY:
  case SC_AK_WRITE_KEY: at = df ? 2 : -1; break;
  case SC_AK_DELETE: at = 5; break;
  case SC_AK_RESIZE: at = type == SC_FT_TRANSPARENT ? 5 : -1; break;
  case SC_AK_DELETE_CHILD:
    if (df && GetFid() != 0x3F00)
      return access.SetConditionAlways() ? SC_OK : SC_E_NO_MEMORY;
    return SC_OK;
  default: return SC_OK;
  }
  if (at < 0)
    return SC_OK;
  return AnalyseACCondition(b[at], access, info);
}
