#include "src/pkcs11/pkcs11impl/card/pkcs15slot.h"

#include <cstdlib>
#include <cstring>

#include "libsmartcard/sc_reader.h"
#include "src/pkcs11/pkcs11impl/card/scardmgr.h"
#include "src/pkcs11/pkcs11impl/front/scutils.h"

CPkcs15Slot::CPkcs15Slot(const char* readerName, int appIndex) { SetCardInfo(readerName, appIndex); }

CPkcs15Slot::~CPkcs15Slot() { release(); }

void CPkcs15Slot::SetCardInfo(const char* readerName, int appIndex)
{
  SCUtils::AllocString(&m_readerName, readerName);
  m_appIndex = appIndex;
}

CK_RV CPkcs15Slot::Init(CK_SLOT_ID id, bool createToken)
{
  CPkcs11Slot::Init(id, createToken);
  if (createToken) {
    CPkcs15Token* token = new CPkcs15Token();
    delete m_token;
    m_token = token;
    m_token->Setup(m_readerName, m_appIndex);
    m_token->SetLock(GetLockPointer());
  }
  return CKR_OK;
}

void CPkcs15Slot::release()
{
  std::free(m_readerName);
  m_readerName = nullptr;
  m_appIndex = -1;
  if (m_token) {
    m_token->Cleanup();
    delete m_token;
    m_token = nullptr;
  }
}

void CPkcs15Slot::Cleanup()
{
  release();
  CPkcs11Slot::Cleanup();
}

CK_RV CPkcs15Slot::GetSlotInfo(CK_SLOT_INFO* info)
{
  if (!info) return CKR_ARGUMENTS_BAD;
  SCardManager& mgr = SCardManager::GetInstance();
  SCReaderInfo* rec = m_readerName ? mgr.FindReaderInfoByName(m_readerName) : nullptr;
  if (!rec || !rec->GetReader()) return CKR_FUNCTION_FAILED;
  SCReader* reader = rec->GetReader();
  CPkcs11Token::SetPkcs11String(info->slotDescription, sizeof info->slotDescription, m_readerName, -1);
  const char* vendor = reader->GetVendorName();
  if (vendor && *vendor) {
    CPkcs11Token::SetPkcs11String(info->manufacturerID, sizeof info->manufacturerID, vendor, -1);
  } else {
    const char* space = std::strchr(m_readerName, ' ');
    const int n = space ? static_cast<int>(space - m_readerName) : static_cast<int>(std::strlen(m_readerName));
    CPkcs11Token::SetPkcs11String(info->manufacturerID, sizeof info->manufacturerID, m_readerName, n);
  }
  info->flags = CKF_REMOVABLE_DEVICE | CKF_HW_SLOT;
  const long r = mgr.RefreshReaderInfo(rec, m_appIndex, false);
  if (r == SC_E_NO_MEMORY) return CKR_HOST_MEMORY;
  if (rec->GetAppInfoByIndex(m_appIndex) || (reader->GetCard() && m_appIndex == 0) ||
      rec->GetFlag(READER_FLAG_CARD_UNUSABLE))
    info->flags |= CKF_TOKEN_PRESENT;
  const unsigned long ifd = reader->GetReaderVersion();
  info->firmwareVersion.major = static_cast<CK_BYTE>((ifd >> 24) & 0xFF);
  info->firmwareVersion.minor = static_cast<CK_BYTE>((ifd >> 16) & 0xFF);
  const unsigned long conn = reader->IsConnected() ? reader->GetFlags() : 0;
  const unsigned long proto = conn & SC_RF_PROTO_MASK;
  info->hardwareVersion.minor = proto == SC_RF_PROTO_T1 ? 1 : proto == SC_RF_PROTO_RAW ? 14 : proto == SC_RF_PROTO_T15 ? 15 : 0;
  if (!reader->IsConnected())
    info->hardwareVersion.major = 16;
  else if (conn & SC_RF_SHARED)
    info->hardwareVersion.major = 1;
  else if (conn & SC_RF_EXCLUSIVE)
    info->hardwareVersion.major = 2;
  else if (conn & 0x200)
    info->hardwareVersion.major = 15;
  else
    info->hardwareVersion.major = static_cast<CK_BYTE>(16 + ((conn & 0xF0) >> 4));
  return CKR_OK;
}
