// The card slot manager: one card slot per reader of the enabled reader
// subsystems, refreshed when readers come and go.
#ifndef PKCS11IMPL_SCARDSLOTMGR_H
#define PKCS11IMPL_SCARDSLOTMGR_H

#include "PtrList.h"
#include "logger.h"
#include "pkcs15token.h"
#include "slot.h"

class SCardSlotManager : public CPkcs11SlotManager {
public:
  explicit SCardSlotManager(int);
  ~SCardSlotManager() override;

  CK_RV InitSlots(CK_C_INITIALIZE_ARGS* args) override;
  CK_RV RefreshSlots() override;
  CK_RV FreeSlots() override;
  CPkcs11Slot* GetSlot(int index) override;
  CK_ULONG GetSlotCount() override;
  CK_RV GetOption(Option id, void* value, CK_ULONG* len) override;
  CK_RV SetOption(Option id, const void* value, CK_ULONG len) override;

  // The simulated reader library exports its functions under this prefix.
  static const char* const kNolbexFunctionPrefix;

private:
  CK_RV readReaders();

  TypedPointerList<CPkcs15Slot> m_slots{true};
  Pkcs11Logger m_logger{"SCardSlotManager: "};
  CK_BBOOL m_logging = CK_FALSE;
  CK_BBOOL m_fullHotplug = CK_FALSE;
  CK_ULONG m_slotsPerReader = 1;
  CK_ULONG m_virtualSlots = 1;
};

#endif
