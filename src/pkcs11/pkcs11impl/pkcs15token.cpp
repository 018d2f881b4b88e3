#include "pkcs15token.h"

#include <cstring>

#include "constants.h"
#include "sc_reader.h"

CPkcs15Token::CPkcs15Token(const char* readerName) : m_readerName(readerName ? readerName : "") {}

CPkcs15Token::~CPkcs15Token() { delete m_reader; }

bool CPkcs15Token::IsCardInReader()
{
  try {
    if (!m_reader) {
      SCReader* reader = nullptr;
      if (SCReader::CreateReaderContext(m_readerName.c_str(), &reader, SC_RF_SCOPE_USER) < 0 || !reader)
        return false;
      if (reader->Init(SC_RF_SCOPE_USER | SC_RF_NO_PROBE) < 0) {
        delete reader;
        return false;
      }
      m_reader = reader;
    }
    return m_reader->IsCardPresent();
  } catch (const std::exception&) {
    return false;
  }
}

CK_RV CPkcs15Token::IsTokenPresent()
{
  const bool present = IsCardInReader();
  // A card that left the reader, or came in after one had left, is a new card.
  if (present != m_lastPresent && m_seenCard) m_replaced = true;
  if (present) m_seenCard = true;
  m_lastPresent = present;
  return present ? CKR_INTERNAL_CARD_NOT_INITIALIZED : CKR_TOKEN_NOT_PRESENT;
}

bool CPkcs15Token::WasTokenReplaced() { return m_replaced; }
void CPkcs15Token::ClearReplacedMark() { m_replaced = false; }

CK_RV CPkcs15Token::GetTokenInfo(CK_TOKEN_INFO* info)
{
  if (!info) return CKR_ARGUMENTS_BAD;
  if (!IsCardInReader()) return CKR_TOKEN_NOT_PRESENT;
  std::memset(info, 0, sizeof *info);
  SetPkcs11String(info->label, sizeof info->label, "KARVEN", -1);
  SetPkcs11String(info->manufacturerID, sizeof info->manufacturerID, TokenManufacturerIDDefault, -1);
  SetPkcs11String(info->model, sizeof info->model, "PKCS#15", -1);
  SetPkcs11TokenSerialNumber(info->serialNumber, nullptr, 0);
  m_tokenFlags = CKF_WRITE_PROTECTED;
  info->flags = m_tokenFlags;
  info->ulMaxSessionCount = m_maxSessionCount;
  info->ulSessionCount = m_sessionCount;
  info->ulMaxRwSessionCount = m_maxRwSessionCount;
  info->ulRwSessionCount = m_rwSessionCount;
  info->ulTotalPublicMemory = CK_UNAVAILABLE_INFORMATION;
  info->ulFreePublicMemory = CK_UNAVAILABLE_INFORMATION;
  info->ulTotalPrivateMemory = CK_UNAVAILABLE_INFORMATION;
  info->ulFreePrivateMemory = CK_UNAVAILABLE_INFORMATION;
  std::memset(info->utcTime, ' ', sizeof info->utcTime);
  return CKR_OK;
}

CK_RV CPkcs15Token::IsTokenModifiable() { return CKR_TOKEN_WRITE_PROTECTED; }

CK_RV CPkcs15Token::CreateObject(CK_ATTRIBUTE*, CK_ULONG, CK_OBJECT_HANDLE) { return CKR_TOKEN_WRITE_PROTECTED; }

CK_RV CPkcs15Token::GetObjectAttributes(CK_OBJECT_HANDLE, CK_ATTRIBUTE*, CK_ULONG)
{
  return CKR_OBJECT_HANDLE_INVALID;
}

CK_RV CPkcs15Token::SetObjectAttributes(CK_OBJECT_HANDLE, CK_ATTRIBUTE*, CK_ULONG)
{
  return CKR_OBJECT_HANDLE_INVALID;
}

CK_RV CPkcs15Token::DestroyObject(CK_OBJECT_HANDLE) { return CKR_OBJECT_HANDLE_INVALID; }

CK_RV CPkcs15Token::IsValidObjectHandle(CK_OBJECT_HANDLE h)
{
  return m_handles.Find(h) ? CKR_OK : CKR_OBJECT_HANDLE_INVALID;
}

// ---- slot ---------------------------------------------------------------------------------

CPkcs15Slot::CPkcs15Slot(const char* readerName) : m_token(readerName) {}
CPkcs15Slot::~CPkcs15Slot() = default;

CK_RV CPkcs15Slot::GetSlotInfo(CK_SLOT_INFO* info)
{
  if (!info) return CKR_ARGUMENTS_BAD;
  CPkcs11Slot::GetSlotInfo(info);
  const std::string& name = m_token.GetReaderName();
  CPkcs11Token::SetPkcs11String(info->slotDescription, sizeof info->slotDescription, name.c_str(),
                                static_cast<int>(name.size()));
  CPkcs11Token::SetPkcs11String(info->manufacturerID, sizeof info->manufacturerID, SlotManufacturerIDDefault, -1);
  info->flags = CKF_REMOVABLE_DEVICE | CKF_HW_SLOT;
  if (m_token.IsCardInReader()) info->flags |= CKF_TOKEN_PRESENT;
  return CKR_OK;
}
