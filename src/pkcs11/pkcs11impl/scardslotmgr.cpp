#include "scardslotmgr.h"

#include <cstring>
#include <string>
#include <vector>

#include "sc_pcsc.h"
#include "sc_reader.h"
#include "sc_sim.h"
#include "scardmgr.h"

const char* const SCardSlotManager::kNolbexFunctionPrefix = "Sim";

namespace {
// Readers beyond this many are not listed as slots.
constexpr int kMaxReaders = 64;
}  // namespace

SCardSlotManager::SCardSlotManager(int) {}

SCardSlotManager::~SCardSlotManager() { m_slots.Clean(); }

CK_RV SCardSlotManager::InitSlots(CK_C_INITIALIZE_ARGS* args)
{
  CK_RV rv = CPkcs11SlotManager::InitSlots(args);
  if (rv != CKR_OK) return rv;
  rv = m_lock.Create(nullptr);
  if (rv != CKR_OK) return rv;
  SCardManager& mgr = SCardManager::GetInstance();
  if (const char* subsystems = mgr.GetEnabledReaderSubsystems()) SCReader::SetDriverSubsystemList(subsystems);
  if (const char* pcsc = mgr.GetPcscLibraryPath()) SCReaderPcsc::LoadPcscFunctions(pcsc);
  if (const char* nolbex = mgr.GetNolbexLibraryPath()) SCReaderNolbex::LoadNolbexFunctions(nolbex, kNolbexFunctionPrefix);
  return readReaders();
}

CK_RV SCardSlotManager::readReaders()
{
  char* list = nullptr;
  long r = SCReader::GetReaderList(&list, SC_RF_SCOPE_USER);
  std::vector<std::string> names;
  if (r >= 0 && list) {
    for (const char* p = list; *p && names.size() < static_cast<std::size_t>(kMaxReaders); p += std::strlen(p) + 1)
      if (SCardManager::GetInstance().IsReaderAllowed(p)) names.emplace_back(p);
  }
  if (list) SCReader::FreeReaderList(list);
  // Slots of readers that are gone leave; new readers get new slots at the end.
  for (__ListPosition* p = m_slots.GetHeadPosition(); p;) {
    __ListPosition* here = p;
    CPkcs15Slot* slot = TypedPointerList<CPkcs15Slot>::GetNext(p);
    bool kept = false;
    for (const std::string& n : names) kept = kept || n == slot->GetReaderName();
    if (!kept) {
      m_slots.RemoveAt(here);
      delete slot;
    }
  }
  for (const std::string& n : names) {
    bool known = false;
    for (__ListPosition* p = m_slots.GetHeadPosition(); p && !known;)
      known = TypedPointerList<CPkcs15Slot>::GetNext(p)->GetReaderName() == n;
    if (!known) m_slots.AddTail(new CPkcs15Slot(n.c_str()));
  }
  return CKR_OK;
}

CK_RV SCardSlotManager::RefreshSlots()
{
  Pkcs11LockGuard guard(m_lock);
  if (guard.rv != CKR_OK) return guard.rv;
  return readReaders();
}

CK_RV SCardSlotManager::FreeSlots()
{
  m_slots.Clean();
  m_lock.Destroy();
  return CKR_OK;
}

CPkcs11Slot* SCardSlotManager::GetSlot(int index)
{
  __ListPosition* p = m_slots.FindIndex(index);
  return p ? TypedPointerList<CPkcs15Slot>::GetAt(p) : nullptr;
}

CK_ULONG SCardSlotManager::GetSlotCount() { return static_cast<CK_ULONG>(m_slots.GetCount()); }

CK_RV SCardSlotManager::GetOption(Option id, void* value, CK_ULONG* len)
{
  if (!value && !len) return CKR_OK;
  switch (id) {
    case OptionLogging: return AssignOptionValue(value, len, &m_logging, 1);
    case OptionFullHotplug: return AssignOptionValue(value, len, &m_fullHotplug, 1);
    case OptionSlotsPerReader: return AssignOptionValue(value, len, &m_slotsPerReader, 8);
    case OptionVirtualSlots: return AssignOptionValue(value, len, &m_virtualSlots, 8);
    default: return CKR_ATTRIBUTE_TYPE_INVALID;
  }
}

CK_RV SCardSlotManager::SetOption(Option id, const void* value, CK_ULONG len)
{
  switch (id) {
    case OptionLogging:
      GetOptionValueBool(value, len, m_logging);
      m_logger.Enable(m_logging != CK_FALSE);
      return CKR_OK;
    case OptionFullHotplug: return GetOptionValueBool(value, len, m_fullHotplug);
    case OptionSlotsPerReader: return GetOptionValueUlong(value, len, m_slotsPerReader);
    case OptionVirtualSlots: return GetOptionValueUlong(value, len, m_virtualSlots);
    default: return CKR_ATTRIBUTE_TYPE_INVALID;
  }
}
