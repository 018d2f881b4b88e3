/*
 * Keeps the list of PKCS#11 slots in step with the readers the card manager reports. A refresh
 * works out how many slots each reader should have, from the two slot limits and, when either is
 * zero, from the applications on its card, then appends or removes the difference. Slots are
 * matched to readers by name and carry an application index. InitSlots has to come first because
 * it creates the lock that refreshing takes, and FreeSlots empties the list before destroying that
 * lock. New option values for slot counts and removal take effect at the next refresh.
 */
#include "src/pkcs11/pkcs11impl/card/scardslotmgr.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "libpkcs15/scpkcs15card.h"
#include "libsmartcard/sc_reader.h"
#include "src/pkcs11/pkcs11impl/card/scardmgr.h"

const char* const SCardSlotManager::kNolbexFunctionPrefix = "Sim";

namespace {
const char* const kRefresh = "RefreshSlots";

// A null name on either side matches nothing, so a slot without a reader name is neither counted
// nor removed.
bool sameReader(const CPkcs15Slot* slot, const char* name)
{
  return slot->GetReaderName() && name && std::strcmp(slot->GetReaderName(), name) == 0;
}
}  // namespace

SCardSlotManager::SCardSlotManager(bool allowRemoval) : m_allowSlotRemoval(allowRemoval ? CK_TRUE : CK_FALSE)
{
  m_logger.flags = Pkcs11Logger::LogEnabled | Pkcs11Logger::LogDebugEnabled;
  // A start failure shows up later as reader-list errors.
  SCardManager::GetInstance().Initialize();
}

SCardSlotManager::~SCardSlotManager()
{
  SCardManager::GetInstance().Release();
  m_slots.Clean();
}

CK_RV SCardSlotManager::InitSlots(CK_C_INITIALIZE_ARGS* args)
{
  m_logger.LogEntry("InitSlots", StateStarting, CKR_OK, "Initializing slot list");
  // The lock must exist before RefreshSlots, which takes it and returns its error if that fails.
  CK_RV rv = m_lock.Initialize(args);
  if (rv == CKR_OK) rv = m_lock.Create(nullptr);
  if (rv != CKR_OK) return rv;
  rv = RefreshSlots();
  m_logger.LogEntry("InitSlots", StateComplete, rv, "Initialized slot list, have %d slots", m_slots.GetCount());
  return rv;
}

CK_RV SCardSlotManager::RefreshSlots()
{
  m_logger.LogEntry(kRefresh, StateStarting, CKR_OK,
                    "Refreshing slots, slots per card: min: %d, max: %d, have already %d slots%s",
                    static_cast<int>(m_minSlotsPerReader), static_cast<int>(m_maxSlotsPerReader), m_slots.GetCount(),
                    m_allowSlotRemoval ? ", removing slots allowed" : "");
  // Held for the whole refresh. The counting, appending, removing and dumping helpers called below
  // take no lock themselves.
  Pkcs11LockGuard guard(m_lock);
  if (guard.rv != CKR_OK) return guard.rv;
  SCardManager& mgr = SCardManager::GetInstance();
  const long listResult = mgr.RefreshReaderList();
  // If the reader list can't be refreshed, the slots stay as they were. The error is only logged
  // and the method still returns CKR_OK.
  if (listResult >= 0) {
    for (__ListPosition* p = mgr.GetReaders().GetHeadPosition(); p;) {
      SCReaderInfo* info = SCReaderInfoList::GetNext(p);
      const char* name = info->GetName();
      if (!name) continue;
      // Stays 0 for an ignored or disabled reader, which makes all its slots surplus further down.
      int target = 0;
      const bool vanished = info->GetFlag(READER_FLAG_IGNORED | READER_FLAG_DISABLED);
      if (!vanished) {
        // The card is read only when a limit is zero, that is when the application count matters.
        // With both limits set, the smaller one is the answer: 1 and 4 give one slot whatever the
        // card holds.
        if (m_minSlotsPerReader == 0 || m_maxSlotsPerReader == 0) {
          m_logger.LogEntry(kRefresh, StateDebug, CKR_OK, "Refreshing reader %s contents to get app count", name);
          const long r = mgr.RefreshReaderInfo(info, -1, false);
          if (r < 0) {
            char sym[128];
            m_logger.LogEntry(kRefresh, StateWarning, SCardManager::MapToPkcs11Error(r, false),
                              "Refreshing reader contents failed with error %s, error ignored",
                              SCardManager::GetSymbolicErrorCode(r, sym, sizeof sym));
          }
          int count = info->GetPkcs15Card() ? info->GetPkcs15Card()->GetProfileCount() : 0;
          if (count > 0) {
            m_logger.LogEntry(kRefresh, StateDebug, CKR_OK, "Found %d apps on card in reader %s", count, name);
          } else {
            m_logger.LogEntry(kRefresh, StateDebug, CKR_OK, "No apps found on card in reader %s, assuming one slot",
                              name);
            count = 1;
          }
          // A maximum of 0 means no upper limit. Five applications with minimum 0 and maximum 3
          // give 3 slots; one application with minimum 2 and maximum 0 gives 2. An empty reader
          // counts as one application, so a card inserted later has a slot to appear in.
          if (m_maxSlotsPerReader && static_cast<CK_ULONG>(count) > m_maxSlotsPerReader)
            target = static_cast<int>(m_maxSlotsPerReader);
          else
            target = static_cast<CK_ULONG>(count) > m_minSlotsPerReader ? count : static_cast<int>(m_minSlotsPerReader);
        } else {
          target = static_cast<int>(m_minSlotsPerReader < m_maxSlotsPerReader ? m_minSlotsPerReader
                                                                             : m_maxSlotsPerReader);
        }
      }
      const int have = GetSlotCountForReader(name);
      if (have < target) {
        m_logger.LogEntry(kRefresh, StateInside, CKR_OK, "Creating additional %d slots for reader %s", target - have,
                          name);
        AppendSlotsForReader(name, target - have);
      } else if (have > target) {
        // Without permission to remove, surplus slots stay in the list, so slot objects already
        // handed out remain valid.
        if (!m_allowSlotRemoval) {
          m_logger.LogEntry(kRefresh, StateInside, CKR_OK, "Have extra %d slots on reader %s, leaving reserved",
                            have - target, name);
        } else if (vanished) {
          m_logger.LogEntry(kRefresh, StateInside, CKR_OK, "Removing all %d slots for nonexistent reader %s", have,
                            name);
          RemoveSlotsForReader(name, -1);
        } else {
          m_logger.LogEntry(kRefresh, StateInside, CKR_OK, "Removing extra %d slots for reader %s", have - target,
                            name);
          RemoveSlotsForReader(name, have - target);
        }
      }
    }
  }
  // The dump is allocated with malloc and released with free below. It may be null when memory is
  // short, hence the empty text in its place.
  char* dump = DumpSlotList();
  if (listResult < 0)
    m_logger.LogEntry(kRefresh, StateError, SCardManager::MapToPkcs11Error(listResult, false),
                      "Slots refreshed, have %d slots: %s%s", m_slots.GetCount(), dump ? dump : "", ", error ignored");
  else
    m_logger.LogEntry(kRefresh, StateComplete, CKR_OK, "Slots refreshed, have %d slots: %s%s", m_slots.GetCount(),
                      dump ? dump : "", "");
  std::free(dump);
  return CKR_OK;
}

CK_RV SCardSlotManager::FreeSlots()
{
  {
    // The inner block releases the lock before Destroy is called on it.
    Pkcs11LockGuard guard(m_lock);
    m_slots.Clean();
  }
  m_lock.Destroy();
  return CKR_OK;
}

CPkcs11Slot* SCardSlotManager::GetSlot(int index)
{
  if (index < 0) return nullptr;
  __ListPosition* p = m_slots.FindIndex(index);
  return p ? TypedPointerList<CPkcs15Slot>::GetAt(p) : nullptr;
}

CPkcs11Slot* SCardSlotManager::GetSlotById(CK_SLOT_ID id)
{
  for (__ListPosition* p = m_slots.GetHeadPosition(); p;) {
    CPkcs15Slot* slot = TypedPointerList<CPkcs15Slot>::GetNext(p);
    if (slot->GetSlotId() == id) return slot;
  }
  return nullptr;
}

CK_ULONG SCardSlotManager::GetSlotCount() { return static_cast<CK_ULONG>(m_slots.GetCount()); }

bool SCardSlotManager::AppendSlotsForReader(const char* readerName, int count)
{
  if (!readerName) return false;
  // A count below one still adds one slot. Indexes go on from those present: a reader with slots 0
  // and 1 that gets two more receives 2 and 3.
  if (count < 1) count = 1;
  const int first = GetSlotCountForReader(readerName);
  for (int i = 0; i < count; ++i) m_slots.AddTail(new CPkcs15Slot(readerName, first + i));
  return true;
}

int SCardSlotManager::GetSlotCountForReader(const char* readerName) const
{
  int n = 0;
  for (__ListPosition* p = m_slots.GetHeadPosition(); p;)
    if (sameReader(TypedPointerList<CPkcs15Slot>::GetNext(p), readerName)) ++n;
  return n;
}

int SCardSlotManager::RemoveSlotsForReader(const char* readerName, int count)
{
  // The name may belong to a slot about to be deleted.
  const std::string name = readerName ? readerName : "";
  // A negative count never reaches zero, so -1 removes every slot of the reader. The position
  // moves on before its node is removed, since the node can't be used to advance afterwards. The
  // return value is the number of slots left for all readers together.
  for (__ListPosition* p = m_slots.GetHeadPosition(); p && count != 0;) {
    __ListPosition* here = p;
    CPkcs15Slot* slot = TypedPointerList<CPkcs15Slot>::GetNext(p);
    if (!sameReader(slot, name.c_str())) continue;
    m_slots.RemoveAt(here);
    delete slot;
    if (count > 0) --count;
  }
  return m_slots.GetCount();
}

char* SCardSlotManager::DumpSlotList() const
{
  std::string text;
  for (__ListPosition* p = m_slots.GetHeadPosition(); p;) {
    const CPkcs15Slot* slot = TypedPointerList<CPkcs15Slot>::GetNext(p);
    if (!text.empty()) text += ", ";
    char head[48];
    // An id with all bits set marks a slot that has no id yet. A slot with id 1 and application 0
    // in reader R is shown as 00000001@R[#0].
    if (slot->GetSlotId() == ~0UL)
      std::snprintf(head, sizeof head, "<unassigned id>@");
    else
      std::snprintf(head, sizeof head, "%08lu@", slot->GetSlotId());
    text += head;
    text += slot->GetReaderName() ? slot->GetReaderName() : "";
    char tail[24];
    std::snprintf(tail, sizeof tail, "[#%d]", slot->GetAppIndex());
    text += tail;
  }
  if (text.empty()) text = "<empty>";
  char* out = static_cast<char*>(std::malloc(text.size() + 1));
  if (out) std::memcpy(out, text.c_str(), text.size() + 1);
  return out;
}

CK_RV SCardSlotManager::GetOption(Option id, void* value, CK_ULONG* len)
{
  // With neither a buffer nor a length there is nothing to report, so this succeeds even for an
  // unknown option. Otherwise AssignOptionValue gets the size of the value: 1 byte for the
  // switches, 8 for the slot limits.
  if (!value && !len) return CKR_OK;
  switch (id) {
    case OptionLogging: {
      const CK_BBOOL on = m_logger.IsEnabled() ? CK_TRUE : CK_FALSE;
      return AssignOptionValue(value, len, &on, 1);
    }
    case OptionFullHotplug: return AssignOptionValue(value, len, &m_allowSlotRemoval, 1);
    case OptionSlotsPerReader: return AssignOptionValue(value, len, &m_maxSlotsPerReader, 8);
    case OptionVirtualSlots: return AssignOptionValue(value, len, &m_minSlotsPerReader, 8);
    default: return CKR_ATTRIBUTE_TYPE_INVALID;
  }
}

CK_RV SCardSlotManager::SetOption(Option id, const void* value, CK_ULONG len)
{
  switch (id) {
    case OptionLogging: {
      // Parsed into a local first, so a malformed value leaves logging as it was. The other
      // options are handed over as members for the helper to fill.
      CK_BBOOL on = CK_FALSE;
      const CK_RV rv = GetOptionValueBool(value, len, on);
      if (rv == CKR_OK) m_logger.Enable(on != CK_FALSE);
      return rv;
    }
    case OptionFullHotplug: return GetOptionValueBool(value, len, m_allowSlotRemoval);
    case OptionSlotsPerReader: return GetOptionValueUlong(value, len, m_maxSlotsPerReader);
    case OptionVirtualSlots: return GetOptionValueUlong(value, len, m_minSlotsPerReader);
    default: return CKR_ATTRIBUTE_TYPE_INVALID;
  }
}
