#include "sc_fileheader_setcos43.h"

#include <new>

SCFileHeader_SetCOS43* SCFileHeader_SetCOS43::CreateNew(bool) { return new (std::nothrow) SCFileHeader_SetCOS43(); }

SCFileHeader* SCFileHeader_SetCOS43::Create(bool fcp) const { return CreateNew(fcp); }

unsigned short SCFileHeader_SetCOS43::GetType() const
{
  unsigned short n = 0;
  const unsigned char* p = GetExactDataObject(0x82, &n);
  if (p == nullptr || n != 1)
    return SC_FT_UNKNOWN;
  switch (p[0]) {
  case 0x01: return SC_FT_TRANSPARENT;
  case 0x02:
  case 0x03: return SC_FT_LINEAR_FIXED;
  case 0x04:
  case 0x05: return SC_FT_LINEAR_VARIABLE;
  case 0x06:
  case 0x07: return SC_FT_CYCLIC;
  case 0x08: return 110;
  case 0x09: return (GetFid() & 0x80) != 0 ? 201 : 300;  // key files: the id tells the kind
  case 0x38: return SC_FT_DF;
  default: return SC_FT_UNKNOWN;
  }
}

bool SCFileHeader_SetCOS43::SetType(unsigned short) { return false; }

const unsigned char* SCFileHeader_SetCOS43::Proprietary() const
{
  unsigned short n = 0;
  const unsigned char* p = GetExactDataObject(0x85, &n);
  return p != nullptr && n == 3 ? p : nullptr;
}

bool SCFileHeader_SetCOS43::GetRecordInformation(unsigned short* recordLength, unsigned short* recordCount) const
{
  if (!IsRecordFile())
    return false;
  const unsigned char* p = Proprietary();
  if (p == nullptr)
    return false;
  if (recordLength != nullptr)
    *recordLength = p[1];
  if (recordCount != nullptr)
    *recordCount = p[2];
  return true;
}

bool SCFileHeader_SetCOS43::SetRecordInformation(unsigned short, unsigned short) { return false; }

SCFileLifeStatus SCFileHeader_SetCOS43::GetLifeStatus() const
{
  const unsigned char* p = Proprietary();
  if (p == nullptr)
    return SC_FLS_UNKNOWN;
  return (p[0] & 0x01) != 0 ? SC_FLS_ACTIVATED : SC_FLS_DEACTIVATED;
}

bool SCFileHeader_SetCOS43::SetLifeStatus(SCFileLifeStatus) { return false; }
