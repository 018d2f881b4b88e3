#include "src/pkcs11/pkcs11impl/front/app.h"

#include <pthread.h>
#include <sys/mman.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <exception>
#include <new>
#include <vector>

#include "ZirizException.h"
#include "sc_reader.h"
#include "src/pkcs11/pkcs11impl/front/constants.h"
#include "src/pkcs11/pkcs11impl/card/cardrecord.h"
#include "src/pkcs11/pkcs11impl/card/pkcs15token.h"
#include "src/pkcs11/pkcs11impl/card/scardmgr.h"
#include "src/pkcs11/pkcs11impl/card/scardslotmgr.h"

namespace {

CPkcs11SlotManager* makeCardSlotManager() { return new SCardSlotManager(0); }

// Slot managers a child process inherited at fork: their readers hold the
// parent's connections, so the child neither uses nor frees them.
std::vector<CPkcs11SlotManager*>& abandonedManagers()
{
  static std::vector<CPkcs11SlotManager*>* list = new std::vector<CPkcs11SlotManager*>();
  return *list;
}

// The process id, asked of the kernel once and again in a child after a
// fork: every PKCS#11 call compares it with the initialising process, and a
// system call per call would cost more than a short call's own work. The
// cached value lives in a page the kernel clears in the child of any fork,
// also one made without the C library's fork(); the fork handler clears it
// as well, for kernels without such pages.
class PidCache {
public:
  PidCache()
  {
    const long page = sysconf(_SC_PAGESIZE);
    m_size = page > 0 ? static_cast<std::size_t>(page) : 4096;
    void* area = mmap(nullptr, m_size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (area != MAP_FAILED) {
#ifdef MADV_WIPEONFORK
      if (madvise(area, m_size, MADV_WIPEONFORK) == 0) m_slot = new (area) std::atomic<pid_t>(0);
#endif
      if (!m_slot) munmap(area, m_size);
    }
    if (!m_slot) m_slot = &m_fallback;
    pthread_atfork(nullptr, nullptr, &forgetInChild);
  }
  PidCache(const PidCache&) = delete;
  PidCache& operator=(const PidCache&) = delete;

  pid_t Get()
  {
    std::atomic<pid_t>* slot = m_slot;
    if (!slot) return getpid();  // before the module's statics are built
    pid_t pid = slot->load(std::memory_order_relaxed);
    if (pid == 0) {
      pid = getpid();
      slot->store(pid, std::memory_order_relaxed);
    }
    return pid;
  }

private:
  static void forgetInChild();

  std::atomic<pid_t>* m_slot = nullptr;
  std::atomic<pid_t> m_fallback{0};
  std::size_t m_size = 0;
};

PidCache g_pidCache;

void PidCache::forgetInChild() { g_pidCache.m_slot->store(0, std::memory_order_relaxed); }

CK_ULONG currentPid() { return static_cast<CK_ULONG>(g_pidCache.Get()); }

// How long the reader service's word on a card is waited for after a
// command failed, and how often it is asked meanwhile.
constexpr int kReaderWordMs = 1500;
constexpr int kReaderAskMs = 20;

// The reader reports the card gone or changed since the card layer last
// looked; the change is not taken as seen, so that the card layer notices it
// too.
bool readerReportsChange(SCReader& reader)
{
  for (int waited = 0; waited <= kReaderWordMs; waited += kReaderAskMs) {
    long state;
    try {
      state = reader.GetState(false);
    } catch (const std::exception&) {
      return false;
    }
    if (state < 0 || !(state & SC_RS_PRESENT) || (state & SC_RS_CHANGED)) return true;
    usleep(kReaderAskMs * 1000);
  }
  return false;
}

}  // namespace

CPkcs11App::CPkcs11App(SlotManagerFactory factory) : m_factory(factory ? factory : &makeCardSlotManager)
{
  // Cloud objects are numbered with the card and session objects.
  m_CloudManager.newObjectHandle = [this] { return NewHandleAboveAll(); };
}

CPkcs11App::~CPkcs11App()
{
  if (IsForkedChild() || (m_BusyPid != 0 && m_BusyPid != currentPid())) {
    if (m_pSlotManager) abandonedManagers().push_back(m_pSlotManager);
    m_pSlotManager = nullptr;
    m_Lock.Abandon();
    m_CardLock.Abandon();
  }
  m_Sessions.Clean();
  if (m_pSlotManager) {
    m_pSlotManager->FreeSlots();
    delete m_pSlotManager;
  }
  delete[] m_pSlotIds;
  delete[] m_pszInitCardLastError;
}

CPkcs11App* CPkcs11App::getInstance()
{
  static CPkcs11App instance(&makeCardSlotManager);
  return &instance;
}

bool CPkcs11App::IsApiInit() const { return m_InitPid != 0 && m_InitPid == currentPid(); }

bool CPkcs11App::IsForkedChild() const { return m_InitPid != 0 && m_InitPid != currentPid(); }

void CPkcs11App::ResetCounters()
{
  // Session and object handles count on for the life of the process, so that
  // a handle from before C_Finalize (or of the parent before a fork) never
  // names what a later C_Initialize made.
  m_ulNextSlotId = 0;
}

void CPkcs11App::Cleanup()
{
  ResetCounters();
  SetInitializeCardLastErrorDescription(nullptr);
}

void CPkcs11App::SetInitializeCardLastErrorDescription(const char* text)
{
  delete[] m_pszInitCardLastError;
  m_pszInitCardLastError = nullptr;
  if (text && *text) {
    m_pszInitCardLastError = new char[std::strlen(text) + 1];
    std::strcpy(m_pszInitCardLastError, text);
  }
}

void CPkcs11App::DropInheritedState()
{
  // The sessions are memory only; the slot manager and the lock belong to
  // the parent's readers and threads and are left untouched.
  m_Sessions.Clean();
  if (m_pSlotManager) abandonedManagers().push_back(m_pSlotManager);
  m_pSlotManager = nullptr;
  delete[] m_pSlotIds;
  m_pSlotIds = nullptr;
  m_ulSlotIdCount = 0;
  m_Lock.Abandon();
  m_CardLock.Abandon();
  // The parent's logins that were waiting are not in this process.
  m_Logins = 0;
  m_CloudManager.forgetLoginWaits();
  ResetCounters();
  m_InitPid = 0;
}

namespace {
// Marks the process as inside Initialize or Finalize for the scope.
class BusyMark {
public:
  explicit BusyMark(CK_ULONG& pid) : m_pid(pid) { m_pid = currentPid(); }
  ~BusyMark() { m_pid = 0; }
  BusyMark(const BusyMark&) = delete;
  BusyMark& operator=(const BusyMark&) = delete;

private:
  CK_ULONG& m_pid;
};
}  // namespace

CK_RV CPkcs11App::Initialize(void* pInitArgs)
{
  // A child forked while a thread of the parent was half-way through
  // Initialize or Finalize inherits a half-built state: dropped like the
  // state of an initialised parent.
  const bool interrupted = m_BusyPid != 0 && m_BusyPid != currentPid();
  if (IsForkedChild() || interrupted) DropInheritedState();
  if (m_InitPid != 0) return CKR_CRYPTOKI_ALREADY_INITIALIZED;
  BusyMark busy(m_BusyPid);
  CK_C_INITIALIZE_ARGS* args = static_cast<CK_C_INITIALIZE_ARGS*>(pInitArgs);
  CK_RV rv = m_Lock.Initialize(args);
  if (rv != CKR_OK) return rv;
  m_CardLock.Initialize(args);
  ResetCounters();
  SetInitializeCardLastErrorDescription(nullptr);
  rv = InitializeSlotManager(pInitArgs);
  if (rv != CKR_OK) return rv;
  // The module's lock is made last.
  rv = m_CardLock.Create(nullptr);
  if (rv == CKR_OK) rv = m_Lock.Create(nullptr);
  if (rv != CKR_OK) {
    // A failed mutex leaves nothing behind, so that a later call can work.
    if (m_CardLock.HasMutex()) m_CardLock.Destroy();
    CleanupSlotManager();
    return rv;
  }
  m_InitPid = currentPid();
  return CKR_OK;
}

CK_RV CPkcs11App::InitializeSlotManager(void* pInitArgs)
{
  ZIRIZ_ASSERT(m_pSlotManager == NULL);
  m_pSlotManager = m_factory();
  if (!m_pSlotManager) return CKR_HOST_MEMORY;
  UpdateSlotManagerOptions();
  CK_RV rv = m_pSlotManager->InitSlots(static_cast<CK_C_INITIALIZE_ARGS*>(pInitArgs));
  if (rv != CKR_OK) {
    CleanupSlotManager();
    return rv;
  }
  delete[] m_pSlotIds;
  m_pSlotIds = nullptr;
  m_ulSlotIdCount = 0;
  UpdateSlotIdTable();
  return CKR_OK;
}

void CPkcs11App::CleanupSlotManager()
{
  if (m_pSlotManager) {
    m_pSlotManager->FreeSlots();
    delete m_pSlotManager;
    m_pSlotManager = nullptr;
  }
  delete[] m_pSlotIds;
  m_pSlotIds = nullptr;
  m_ulSlotIdCount = 0;
}

CK_RV CPkcs11App::Finalize(void* pReserved)
{
  if (!IsApiInit()) return CKR_CRYPTOKI_NOT_INITIALIZED;
  if (pReserved) return CKR_ARGUMENTS_BAD;
  BusyMark busy(m_BusyPid);
  {
    CallLock guard(*this, Reach::All);
    if (guard.rv != CKR_OK) return guard.rv;
    for (CK_ULONG i = 0; i < m_ulSlotIdCount; ++i) CloseAllSessions_unlocked(m_pSlotIds[i]);
    // Sessions left are those of cloud slots: they end too, with the logins
    // of their slots.
    m_Sessions.Clean();
    m_CloudManager.endAllSessions();
    // No call begins on the remote-signing client any more; one in flight
    // goes on without the lock.
    m_CloudManager.detachServices();
    CleanupSlotManager();
    ResetCounters();
    SetInitializeCardLastErrorDescription(nullptr);
    m_InitPid = 0;
  }
  // The call in flight at the remote-signing service returns (aborted when
  // it takes long) before its client goes; the sessions left there close.
  m_CloudManager.finishReleasedServices();
  // A login or signature that let the lock go finds its session gone when
  // it takes the lock back: the locks stay until it has left.
  WaitForServiceCalls();
  const CK_RV cards = m_CardLock.Destroy();
  const CK_RV rv = m_Lock.Destroy();
  return rv != CKR_OK ? rv : cards;
}

// ---- the locks of a call --------------------------------------------------------------------

CPkcs11App::ServicePass::ServicePass(CPkcs11App& app) : m_app(app)
{
  std::lock_guard<std::mutex> hold(m_app.m_LoginsMutex);
  ++m_app.m_Logins;
}

CPkcs11App::ServicePass::~ServicePass()
{
  {
    std::lock_guard<std::mutex> hold(m_app.m_LoginsMutex);
    --m_app.m_Logins;
  }
  m_app.m_LoginsLeft.notify_all();
}

void CPkcs11App::WaitForServiceCalls()
{
  std::unique_lock<std::mutex> hold(m_LoginsMutex);
  m_LoginsLeft.wait(hold, [this] { return m_Logins == 0; });
}

bool CPkcs11App::ReachesCard(Reach reach, CK_ULONG id) const
{
  switch (reach) {
    case Reach::None:
      return false;
    case Reach::Session: {
      const CPkcs11Session* s = FindSession(id);
      return s && !IsCloudSlot(s->m_slotId);
    }
    case Reach::Slot:
      return id != ~0UL && FindSlot(id) != nullptr;
    case Reach::All:
      break;
  }
  return true;
}

CPkcs11App::CallLock::CallLock(CPkcs11App& app, Reach reach, CK_ULONG id) : m_app(app)
{
  rv = app.m_Lock.Lock();
  if (rv != CKR_OK) return;
  m_module = true;
  Pkcs11CallScope::Enter();
  m_scope = true;
  if (!app.ReachesCard(reach, id)) return;
  if (app.m_CardLock.TryLock() == CKR_OK) {
    m_cards = true;
    return;
  }
  // The card lock is busy (or cannot be tried): waited for without the
  // module's lock, which is taken again after it.
  app.m_Lock.Unlock();
  m_module = false;
  rv = app.m_CardLock.Lock();
  if (rv != CKR_OK) return;
  m_cards = true;
  rv = TakeModuleAgain();
}

CPkcs11App::CallLock::~CallLock()
{
  if (m_module) m_app.m_Lock.Unlock();
  if (m_cards) m_app.m_CardLock.Unlock();
  if (m_scope) Pkcs11CallScope::Leave();
}

void CPkcs11App::CallLock::LetModuleGo()
{
  if (!m_module) return;
  m_app.m_Lock.Unlock();
  m_module = false;
}

CK_RV CPkcs11App::CallLock::TakeModuleAgain()
{
  if (m_module) return CKR_OK;
  rv = m_app.m_Lock.Lock();
  m_module = rv == CKR_OK;
  return rv;
}

// ---- options ------------------------------------------------------------------------------

bool CPkcs11App::SetHotplugType(int type)
{
  if (type < 0 || type > 3) return false;
  m_HotplugType = type;
  UpdateSlotManagerOptions();
  return true;
}

void CPkcs11App::SetVirtualSlotPerPhysicalCount(int count)
{
  m_VirtualSlotsPerPhysical = count;
  UpdateSlotManagerOptions();
}

bool CPkcs11App::SetGenerateCertLabelsBehaviour(int behaviour)
{
  if (behaviour < 0 || behaviour > 2) return false;
  m_GenerateCertLabels = behaviour;
  return true;
}

bool CPkcs11App::SetInitTokenConfigFilename(const char* name)
{
  m_InitTokenConfigFile = name ? name : "";
  return true;
}

bool CPkcs11App::SetInitProfileName(const char* name) { return SCardManager::GetInstance().SetInitProfileName(name); }
const char* CPkcs11App::GetInitProfileName() const { return SCardManager::GetInstance().GetInitProfileName(); }

void CPkcs11App::SetCloudConfigurationPath(const char* path)
{
  const char* def = m_CloudManager.getConfFile().c_str();
  if (FILE* f = std::fopen(def, "r")) {
    std::fclose(f);
    m_CloudConfigPath = def;
    return;
  }
  m_CloudConfigPath = path ? path : "";
}

void CPkcs11App::UpdateSlotManagerOptions()
{
  if (!m_pSlotManager) return;
  if (m_HotplugType < 0 || m_HotplugType > 3) {
    m_Logger.LogEntry("CPkcs11App::UpdateSlotManagerOptions", StateError, CKR_ARGUMENTS_BAD,
                      "Invalid value of HotplugType options: %d, defaulting to 'compat'", m_HotplugType);
    return;
  }
  const CK_BBOOL full = m_HotplugType == 3 ? CK_TRUE : CK_FALSE;
  m_pSlotManager->SetOption(CPkcs11SlotManager::OptionFullHotplug, &full, 1);
  const CK_ULONG virtualSlots = static_cast<CK_ULONG>(static_cast<long>(m_VirtualSlotsPerPhysical));
  m_pSlotManager->SetOption(CPkcs11SlotManager::OptionVirtualSlots, &virtualSlots, 8);
  CK_ULONG perReader = 0;
  if (m_HotplugType <= 1) perReader = m_VirtualSlotsPerPhysical < 1 ? 1 : static_cast<CK_ULONG>(m_VirtualSlotsPerPhysical);
  m_pSlotManager->SetOption(CPkcs11SlotManager::OptionSlotsPerReader, &perReader, 8);
}

// ---- information ----------------------------------------------------------------------------

CK_RV CPkcs11App::GetInfo(CK_INFO* pInfo)
{
  if (!IsApiInit()) return CKR_CRYPTOKI_NOT_INITIALIZED;
  if (!pInfo) return CKR_ARGUMENTS_BAD;
  pInfo->cryptokiVersion = {2, 13};
  CPkcs11Token::SetPkcs11String(pInfo->manufacturerID, sizeof pInfo->manufacturerID, LibraryManufacturerID, -1);
  pInfo->flags = 0;
  CPkcs11Token::SetPkcs11String(pInfo->libraryDescription, sizeof pInfo->libraryDescription, LibraryDescription, -1);
  pInfo->libraryVersion = {kLibraryVersionMajor, kLibraryVersionMinor};
  return CKR_OK;
}

// ---- look-ups ---------------------------------------------------------------------------------

CPkcs11Session* CPkcs11App::FindSession(CK_SESSION_HANDLE h, __ListPosition** out) const
{
  if (h == 0) return nullptr;
  for (__ListPosition* p = m_Sessions.GetHeadPosition(); p; p = p->pNodeNext) {
    CPkcs11Session* s = static_cast<CPkcs11Session*>(p->pElement);
    if (s->GetHandle() == h) {
      if (out) *out = p;
      return s;
    }
  }
  return nullptr;
}

CPkcs11Token* CPkcs11App::FindTokenBySlotId(CK_SLOT_ID id) const
{
  if (id == ~0UL || !m_pSlotManager) return nullptr;
  CPkcs11Slot* slot = m_pSlotManager->GetSlotById(id);
  return slot ? slot->GetToken() : nullptr;
}

CPkcs11Slot* CPkcs11App::FindSlot(CK_SLOT_ID id) const
{
  return m_pSlotManager ? m_pSlotManager->GetSlotById(id) : nullptr;
}

CK_ULONG CPkcs11App::GetSlotCount() const { return m_pSlotManager ? m_pSlotManager->GetSlotCount() : 0; }

CPkcs11Slot* CPkcs11App::GetSlotByIndex(int index) const
{
  return m_pSlotManager ? m_pSlotManager->GetSlot(index) : nullptr;
}

CPkcs11Token* CPkcs11App::GetTokenBySlotIndex(int index) const
{
  CPkcs11Slot* slot = GetSlotByIndex(index);
  return slot ? slot->GetToken() : nullptr;
}

CPkcs11Slot* CPkcs11App::FindSlotBySessionId(CK_SESSION_HANDLE h) const
{
  CPkcs11Session* s = FindSession(h);
  return s ? FindSlot(s->m_slotId) : nullptr;
}

bool CPkcs11App::CardWentAway(CK_SLOT_ID slot)
{
  if (IsCloudSlot(slot)) return false;
  CPkcs11Token* token = FindTokenBySlotId(slot);
  if (!token) return false;
  // The reader is asked afresh, not the check made earlier in this call.
  SCardManager::ForgetCallRefresh();
  const CK_RV present = token->IsTokenPresent();
  if (present != CKR_OK && present != CKR_INTERNAL_CARD_NOT_INITIALIZED && present != CKR_INTERNAL_CARD_NOT_ACTIVATED)
    return true;
  if (token->WasTokenReplaced()) return true;
  // A card pulled in the middle of a command fails it before the reader
  // service has noticed the removal: its word is waited for, a short while.
  CPkcs15Token* card = dynamic_cast<CPkcs15Token*>(token);
  SCReaderInfo* info = card ? card->GetReaderInfo() : nullptr;
  SCReader* reader = info ? info->GetReader() : nullptr;
  return reader && reader->IsInited() && readerReportsChange(*reader);
}

CK_RV CPkcs11App::CleanupIfNeeded(CK_RV rv, CK_SLOT_ID slot, bool namesSlot)
{
  if (rv == CKR_INTERNAL_CARD_NOT_INITIALIZED || rv == CKR_INTERNAL_CARD_NOT_ACTIVATED) return CKR_TOKEN_NOT_RECOGNIZED;
  // A card pulled in the middle of a command fails it as a communication
  // error: the card's absence is the answer.
  if (rv == CKR_DEVICE_ERROR && CardWentAway(slot)) rv = CKR_DEVICE_REMOVED;
  if (namesSlot && rv == CKR_DEVICE_REMOVED) rv = CKR_TOKEN_NOT_PRESENT;
  if (rv == CKR_DEVICE_REMOVED || rv == CKR_SESSION_CLOSED || rv == CKR_TOKEN_NOT_PRESENT)
    CloseAllSessions_unlocked(slot);
  return rv;
}

CK_RV CPkcs11App::CleanupIfNeeded_Session(CK_RV rv, CK_SESSION_HANDLE h)
{
  CPkcs11Session* s = FindSession(h);
  if (!s) return CKR_SESSION_HANDLE_INVALID;
  return CleanupIfNeeded(rv, s->m_slotId);
}
