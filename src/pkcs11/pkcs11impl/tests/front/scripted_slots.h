// A slot manager whose slots and tokens the tests script: presence answers,
// replacement marks, logged-in users, and failures of InitSlots.
#ifndef PKCS11IMPL_TESTS_SCRIPTED_SLOTS_H
#define PKCS11IMPL_TESTS_SCRIPTED_SLOTS_H

#include <memory>
#include <vector>

#include "src/pkcs11/pkcs11impl/front/slot.h"

struct ScriptedToken : CPkcs11Token {
  CK_RV present = CKR_OK;
  bool replaced = false;
  int presenceQueries = 0;
  int logouts = 0;
  CK_RV IsTokenPresent() override
  {
    ++presenceQueries;
    return present;
  }
  bool WasTokenReplaced() override { return replaced; }
  void ClearReplacedMark() override { replaced = false; }
  CK_RV Logout() override
  {
    ++logouts;
    return CPkcs11Token::Logout();
  }
  CK_RV GetTokenInfo(CK_TOKEN_INFO* info) override
  {
    SetPkcs11String(info->label, sizeof info->label, "SCRIPTED", -1);
    info->ulSessionCount = m_sessionCount;
    info->ulRwSessionCount = m_rwSessionCount;
    return CKR_OK;
  }
  CK_RV CreateObject(CK_ATTRIBUTE*, CK_ULONG, CK_OBJECT_HANDLE) override { return CKR_FUNCTION_NOT_SUPPORTED; }
  CK_RV GetObjectAttributes(CK_OBJECT_HANDLE, CK_ATTRIBUTE*, CK_ULONG) override { return CKR_OBJECT_HANDLE_INVALID; }
  CK_RV SetObjectAttributes(CK_OBJECT_HANDLE, CK_ATTRIBUTE*, CK_ULONG) override { return CKR_OBJECT_HANDLE_INVALID; }
  CK_RV DestroyObject(CK_OBJECT_HANDLE) override { return CKR_OBJECT_HANDLE_INVALID; }
  CK_RV IsValidObjectHandle(CK_OBJECT_HANDLE h) override
  {
    for (CK_OBJECT_HANDLE x : held)
      if (x == h) return CKR_OK;
    return CKR_OBJECT_HANDLE_INVALID;
  }
  std::vector<CK_OBJECT_HANDLE> held;
};

struct ScriptedSlot : CPkcs11Slot {
  ScriptedToken token;
  bool withToken = true;
  CK_RV GetSlotInfo(CK_SLOT_INFO* info) override
  {
    CPkcs11Slot::GetSlotInfo(info);
    if (token.present == CKR_OK || token.present == CKR_INTERNAL_CARD_NOT_INITIALIZED) info->flags |= CKF_TOKEN_PRESENT;
    return CKR_OK;
  }
  CPkcs11Token* GetToken() override { return withToken ? &token : nullptr; }
};

// What the tests script; shared by the managers the factory makes.
struct SlotScript {
  int slots = 2;
  CK_RV initResult = CKR_OK;
  int managersMade = 0;
  int managersFreed = 0;
  std::vector<std::unique_ptr<ScriptedSlot>>* live = nullptr;
  // Readers added by the next RefreshSlots.
  int addOnRefresh = 0;
};

inline SlotScript& script()
{
  static SlotScript s;
  return s;
}

struct ScriptedSlotManager : CPkcs11SlotManager {
  std::vector<std::unique_ptr<ScriptedSlot>> slots;
  ScriptedSlotManager()
  {
    ++script().managersMade;
    script().live = &slots;
  }
  ~ScriptedSlotManager() override
  {
    ++script().managersFreed;
    if (script().live == &slots) script().live = nullptr;
  }
  CK_RV InitSlots(CK_C_INITIALIZE_ARGS* args) override
  {
    CPkcs11SlotManager::InitSlots(args);
    for (int i = 0; i < script().slots; ++i) slots.emplace_back(new ScriptedSlot());
    return script().initResult;
  }
  CK_RV RefreshSlots() override
  {
    for (; script().addOnRefresh > 0; --script().addOnRefresh) slots.emplace_back(new ScriptedSlot());
    return CKR_OK;
  }
  CPkcs11Slot* GetSlot(int i) override
  {
    return i >= 0 && i < static_cast<int>(slots.size()) ? slots[static_cast<std::size_t>(i)].get() : nullptr;
  }
  CK_ULONG GetSlotCount() override { return slots.size(); }
  CK_RV SetOption(Option, const void*, CK_ULONG) override { return CKR_OK; }
};

inline CPkcs11SlotManager* makeScriptedManager() { return new ScriptedSlotManager(); }

inline ScriptedToken& tokenOf(int i) { return (*script().live)[static_cast<std::size_t>(i)]->token; }

#endif
