// Files of the ClassIC applet: binary-file creation within the free space and
// deletions that keep the free-space cache honest.
#include <memory>

#include "sc_buffer.h"
#include "sc_card_classic.h"
#include "sc_fileheader_classic.h"

unsigned int SCCard_ClassIC::BinaryFileSpace(unsigned int size)
{
  return size == 0 ? 128u : ((size + 127u) & ~63u);
}

long SCCard_ClassIC::CreateBinaryFile(int size, unsigned short fid, SCFileLifeStatus, unsigned long long permissions,
                                      const SCSecurityObjectInfo& info, SCFileHeader** header)
{
  if (header != nullptr)
    *header = nullptr;
  if (size < 0)
    return SC_E_BAD_PARAMS;
  const unsigned int need = BinaryFileSpace(static_cast<unsigned int>(size));
  if (need > 0x7FFF)
    return SC_E_NO_SPACE_ON_CARD;
  SCTransactionGuard guard(*this, true);
  long free = GetCardFreeSpace();
  if (free < 0)
    free = 0;  // unknown: no check
  if (free > 0 && static_cast<unsigned long>(free) < need)
    return SC_E_NO_SPACE_ON_CARD;
  std::unique_ptr<SCFileHeader_ClassIC> h(SCFileHeader_ClassIC::CreateNew(true));
  if (!h)
    return SC_E_NO_MEMORY;
  static const unsigned char one = 0x01;
  if (!h->SetType(SC_FT_TRANSPARENT) || !h->SetSize(static_cast<unsigned short>(size == 0 ? 1 : size)) ||
      !h->SetFid(fid) || !h->SetDataObject(0x85, &one, 1))
    return SC_E_NO_MEMORY;
  long r = h->SetAccessConditionsForBinaryFile(permissions, info);
  if (r < 0)
    return r;
  unsigned char fcp[40];
  r = h->Write(fcp, sizeof fcp);
  if (r < 0)
    return r;
  InvalidateFreeSpace();
  r = CreateFile(fcp, static_cast<unsigned short>(r));
  InvalidateFreeSpace();
  if (r == SC_CardStatus(0x6A84))
    return SC_E_NO_SPACE_ON_CARD;
  if (r == SC_CardStatus(0x6A89))
    return SC_E_ALREADY_EXISTS;
  if (r < 0)
    return r;
  if (header != nullptr)
    *header = h.release();
  return SC_OK;
}

long SCCard_ClassIC::ResizeBinaryFile(unsigned short fid, int size, SCFileHeader** header)
{
  // The card's answer when memory runs out while the file is re-created.
  constexpr long kNoSpaceOnRecreate = sc_detail::code(0xE000000000000027ULL);
  if (header != nullptr)
    *header = nullptr;
  if (size < 0 || size > 0xFFFF)
    return SC_E_BAD_PARAMS;
  const unsigned int need = BinaryFileSpace(static_cast<unsigned int>(size));
  if (need > 0x7FFF)
    return SC_E_NO_SPACE_ON_CARD;
  SCTransactionGuard guard(*this, true);
  long free = GetCardFreeSpace();
  SCFileHeader* selected = nullptr;
  long r = SelectById(fid, &selected);
  std::unique_ptr<SCFileHeader, void (*)(SCFileHeader*)> h(selected, SCFileHeader::Destroy);
  if (r < 0)
    return r;
  if (!h)
    return SC_E_UNSUPPORTED_FEATURE;
  if (h->GetType() != SC_FT_TRANSPARENT)
    return SC_E_INVALID_FILE_TYPE;
  const unsigned int old = h->GetSize();
  if (old == static_cast<unsigned int>(size))
    return SC_OK;
  const unsigned int had = BinaryFileSpace(old);
  if (free > 0 && need > had && need - had > static_cast<unsigned long>(free))
    return SC_E_NO_SPACE_ON_CARD;
  if (!h->SetSize(static_cast<unsigned short>(size)))
    return SC_E_NO_MEMORY;
  unsigned char fcp[64];
  long n = h->Write(fcp, sizeof fcp);
  if (n < 2)
    return n < 0 ? n : SC_E_INVALID_DATA_FORMAT;
  if (fcp[0] == 0x6F)
    fcp[0] = 0x62;  // re-created from the FCP template
  r = DeleteFileById(fid);
  if (r < 0)
    return r;
  InvalidateFreeSpace();
  r = CreateFile(fcp, static_cast<unsigned short>(n));
  InvalidateFreeSpace();
  if (r == SC_CardStatus(0x6A84))
    return kNoSpaceOnRecreate;
  if (r < 0)
    return r;
  if (header != nullptr)
    *header = h.release();
  return SC_OK;
}

long SCCard_ClassIC::DeleteFileById(unsigned short fid)
{
  if (fid == 0xFFFF)
    return SC_E_UNSUPPORTED_FEATURE;
  long r = SCCard_GlobalPlatform::DeleteFileById(fid);
  if (r == SC_CardStatus(0x6985))
    return SC_E_DIR_NOT_EMPTY;
  if (r >= 0)
    InvalidateFreeSpace();
  return r;
}

long SCCard_ClassIC::DeleteDir(unsigned short fid)
{
  long r = SCCard_GlobalPlatform::DeleteDir(fid);
  if (r == SC_CardStatus(0x6985))
    return SC_E_DIR_NOT_EMPTY;
  if (r >= 0)
    InvalidateFreeSpace();
  return r;
}
