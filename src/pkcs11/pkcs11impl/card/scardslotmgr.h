// The card slot manager: a fixed or growing number of card slots per reader,
// one per possible PKCS#15 application index, refreshed from the card
// manager's reader list whenever the module front asks.
#ifndef PKCS11IMPL_SCARDSLOTMGR_H
#define PKCS11IMPL_SCARDSLOTMGR_H

#include "PtrList.h"
#include "src/pkcs11/pkcs11impl/front/logger.h"
#include "src/pkcs11/pkcs11impl/card/pkcs15slot.h"
#include "src/pkcs11/pkcs11impl/front/slot.h"

class SCardSlotManager : public CPkcs11SlotManager {
public:
  explicit SCardSlotManager(bool allowRemoval);
  ~SCardSlotManager() override;

  CK_RV InitSlots(CK_C_INITIALIZE_ARGS* args) override;
  CK_RV RefreshSlots() override;
  CK_RV FreeSlots() override;
  CPkcs11Slot* GetSlot(int index) override;
  CPkcs11Slot* GetSlotById(CK_SLOT_ID id) override;
  CK_ULONG GetSlotCount() override;
  CK_RV GetOption(Option id, void* value, CK_ULONG* len) override;
  CK_RV SetOption(Option id, const void* value, CK_ULONG len) override;

  bool AppendSlotsForReader(const char* readerName, int count);
  int GetSlotCountForReader(const char* readerName) const;
  // Deletes the first `count` slots of the reader (all when negative);
  // answers the number of slots left in the list.
  int RemoveSlotsForReader(const char* readerName, int count);
  void SetEnableLockLogging(bool) {}
  // The slot list as text: "id@reader[#index]" entries; the caller frees it.
  char* DumpSlotList() const;
  Pkcs11Logger& GetLogger() { return m_logger; }

  // The simulated reader library exports its functions under this prefix.
  static const char* const kNolbexFunctionPrefix;

private:
  Pkcs11Logger m_logger{"SCard Manager: "};
  TypedPointerList<CPkcs15Slot> m_slots{true};
  CK_ULONG m_minSlotsPerReader = 0;
  CK_ULONG m_maxSlotsPerReader = 0;
  CK_BBOOL m_allowSlotRemoval = CK_FALSE;
};

#endif
