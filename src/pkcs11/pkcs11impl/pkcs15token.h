// The card token of one reader. This form knows blank cards only: without a
// card it is not present, a card in the reader has no initialised PKCS#15
// structure, and the token information shows the label "KARVEN" write
// protected.
#ifndef PKCS11IMPL_PKCS15TOKEN_H
#define PKCS11IMPL_PKCS15TOKEN_H

#include <string>

#include "handles.h"
#include "slot.h"

class SCReader;

class CPkcs15Token : public CPkcs11Token {
public:
  explicit CPkcs15Token(const char* readerName);
  ~CPkcs15Token() override;

  CK_RV IsTokenPresent() override;
  bool WasTokenReplaced() override;
  void ClearReplacedMark() override;
  CK_RV GetTokenInfo(CK_TOKEN_INFO* info) override;
  CK_RV IsTokenModifiable() override;

  CK_RV CreateObject(CK_ATTRIBUTE* tmpl, CK_ULONG count, CK_OBJECT_HANDLE h) override;
  CK_RV GetObjectAttributes(CK_OBJECT_HANDLE h, CK_ATTRIBUTE* tmpl, CK_ULONG count) override;
  CK_RV SetObjectAttributes(CK_OBJECT_HANDLE h, CK_ATTRIBUTE* tmpl, CK_ULONG count) override;
  CK_RV DestroyObject(CK_OBJECT_HANDLE h) override;
  CK_RV IsValidObjectHandle(CK_OBJECT_HANDLE h) override;

  // Whether a card is in the reader (false when the reader is gone).
  bool IsCardInReader();
  const std::string& GetReaderName() const { return m_readerName; }

private:
  std::string m_readerName;
  SCReader* m_reader = nullptr;
  bool m_seenCard = false;
  bool m_lastPresent = false;
  bool m_replaced = false;
  CPkcs11ObjectHandleMap m_handles;
};

class CPkcs15Slot : public CPkcs11Slot {
public:
  explicit CPkcs15Slot(const char* readerName);
  ~CPkcs15Slot() override;

  CK_RV GetSlotInfo(CK_SLOT_INFO* info) override;
  CPkcs11Token* GetToken() override { return &m_token; }
  Pkcs11Lock* GetLockPointer() override { return &m_lock; }
  const std::string& GetReaderName() const { return m_token.GetReaderName(); }

private:
  CPkcs15Token m_token;
  Pkcs11Lock m_lock;
};

#endif
