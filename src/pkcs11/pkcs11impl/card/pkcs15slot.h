// A card slot: one reader and one PKCS#15 application index on the card in
// that reader, owning the slot's token.
#ifndef PKCS11IMPL_PKCS15SLOT_H
#define PKCS11IMPL_PKCS15SLOT_H

#include "src/pkcs11/pkcs11impl/card/pkcs15token.h"
#include "src/pkcs11/pkcs11impl/front/slot.h"

class CPkcs15Slot : public CPkcs11Slot {
public:
  CPkcs15Slot(const char* readerName, int appIndex);
  ~CPkcs15Slot() override;

  void SetCardInfo(const char* readerName, int appIndex);
  CK_RV Init(CK_SLOT_ID id, bool createToken) override;
  void Cleanup() override;
  CK_RV GetSlotInfo(CK_SLOT_INFO* info) override;
  CPkcs11Token* GetToken() override { return m_token; }
  Pkcs11Lock* GetLockPointer() override { return nullptr; }

  const char* GetReaderName() const { return m_readerName; }
  int GetAppIndex() const { return m_appIndex; }

private:
  void release();

  char* m_readerName = nullptr;
  int m_appIndex = -1;
  CPkcs15Token* m_token = nullptr;
};

#endif
