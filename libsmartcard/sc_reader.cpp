#include "sc_reader.h"

#include <cctype>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "ZirizException.h"
#include "sc_card.h"
#include "sc_reader_backends.h"

const char* const kSCReaderNotInited = "Czytnik musi być wcześniej zainicjowany !!!";
const char* const kSCCardNotConnected = "Karta musi być wcześniej podłączona!!! ";
const char* const kSCCardConnectedTwice = "Karty nie można podłączać dwa razy bez jej zwalniania w międzyczasie !!!";

SCReaderCardLink::~SCReaderCardLink() = default;
long SCReaderCardLink::OnConnect(unsigned long) { return SC_OK; }
long SCReaderCardLink::OnReconnect(unsigned long) { return SC_OK; }
long SCReaderCardLink::OnDisconnect(unsigned long) { return SC_OK; }
long SCReaderCardLink::OnLock(unsigned int) { return SC_OK; }
long SCReaderCardLink::OnUnlock(unsigned int) { return SC_OK; }

namespace {


const SCDriverEntry kKnownBackEnds[2] = {
  {scPcscGetReaderList, scPcscCreateReader, scPcscUnload, "PC/SC"},
  {scNolbexGetReaderList, scNolbexCreateReader, scNolbexUnload, "VORTA-SECK"},
};

SCDriverEntry g_defaultEntries[1] = {
  {scPcscGetReaderList, scPcscCreateReader, scPcscUnload, "PC/SC"},
};

SCDriverList g_drivers = {g_defaultEntries, 1};

// Connected cards get their card object from the card factory; until card
// recognition installs its own, that is the generic card.
SCCardFactory g_cardFactory = &SCCard::CreateCard;

// Reader lists start here and grow only when a back end asks for more.
constexpr unsigned int kListStart = 4096;
// A back end that keeps asking for more is given up on after this many rounds.
constexpr int kListGrowRounds = 4;
// No reader list of a back end may claim more than this.
constexpr unsigned int kListMax = 1u << 24;

bool sameName(const char* a, const char* b) { return std::strncmp(a, b, SC_DRIVER_NAME_MAX) == 0; }

void copyName(char* out, const char* name)
{
  std::strncpy(out, name, SC_DRIVER_NAME_MAX);
  out[SC_DRIVER_NAME_MAX] = '\0';
}

const SCDriverEntry* knownBackEnd(const char* name)
{
  for (const SCDriverEntry& e : kKnownBackEnds)
    if (sameName(e.name, name))
      return &e;
  return nullptr;
}

void freeEntries(SCDriverEntry* entries)
{
  if (entries != g_defaultEntries)
    delete[] entries;
}

void replaceEntries(SCDriverEntry* entries, std::uint32_t count)
{
  freeEntries(g_drivers.entries);
  g_drivers.entries = entries;
  g_drivers.count = count;
}

// Length of the well-formed part of a back end's multi-string in `data[0..size)`:
// the offset of its terminating empty name. -1 when the list is not terminated
// within `size` bytes.
long listEnd(const char* data, unsigned int size)
{
  unsigned int i = 0;
  while (i < size) {
    if (data[i] == '\0')
      return i;  // the empty name
    const void* nul = std::memchr(data + i, '\0', size - i);
    if (nul == nullptr)
      return -1;
    i = static_cast<unsigned int>(static_cast<const char*>(nul) - data) + 1;
  }
  return -1;
}

// One back end's list into a buffer of its own, grown when it asks. Returns the
// buffer (caller frees) or null when the back end fails.
char* listOneBackEnd(const SCDriverEntry& e, unsigned int scope, unsigned int* length)
{
  unsigned int cap = kListStart;
  char* buf = new char[cap];
  for (int round = 0; round <= kListGrowRounds; ++round) {
    unsigned int size = cap - 1;
    long r = e.getReaderList(buf, &size, scope);
    if (r == SC_E_INSUFFICIENT_BUFFER && size >= cap && size < kListMax && round < kListGrowRounds) {
      delete[] buf;
      cap = size + 1;
      buf = nullptr;
      buf = new char[cap];
      continue;
    }
    if (r < 0 || size > cap - 1)
      break;
    long end = listEnd(buf, size);
    if (end < 0)
      break;
    *length = static_cast<unsigned int>(end);
    return buf;
  }
  delete[] buf;
  return nullptr;
}

}  // namespace

SCDriverList::~SCDriverList()
{
  for (std::uint32_t i = 0; i < count; ++i)
    if (entries[i].unload != nullptr)
      entries[i].unload();
  freeEntries(entries);
  entries = nullptr;
  count = 0;
}

// ---- registry ---------------------------------------------------------------

bool SCReader::SetDriverSubsystemList(char const* list)
{
  if (list == nullptr || *list == '\0') {
    replaceEntries(g_defaultEntries, 1);
    return true;
  }
  std::vector<const SCDriverEntry*> wanted;
  const char* p = list;
  while (true) {
    const char* comma = std::strchr(p, ',');
    const char* end = comma != nullptr ? comma : p + std::strlen(p);
    const char* b = p;
    while (b < end && std::isspace(static_cast<unsigned char>(*b)))
      ++b;
    const char* e = end;
    while (e > b && std::isspace(static_cast<unsigned char>(e[-1])))
      --e;
    if (e > b) {
      std::string piece(b, e);
      // A name longer than a registry name can hold names no back end.
      const SCDriverEntry* known = piece.size() <= SC_DRIVER_NAME_MAX ? knownBackEnd(piece.c_str()) : nullptr;
      if (known == nullptr || piece != known->name)
        return false;
      wanted.push_back(known);
    }
    if (comma == nullptr)
      break;
    p = comma + 1;
  }
  if (wanted.empty())
    return true;
  SCDriverEntry* fresh = new SCDriverEntry[wanted.size()];
  for (std::size_t i = 0; i < wanted.size(); ++i)
    fresh[i] = *wanted[i];
  for (std::uint32_t i = 0; i < g_drivers.count; ++i) {
    bool kept = false;
    for (const SCDriverEntry* w : wanted)
      kept = kept || sameName(w->name, g_drivers.entries[i].name);
    if (!kept && g_drivers.entries[i].unload != nullptr)
      g_drivers.entries[i].unload();
  }
  replaceEntries(fresh, static_cast<std::uint32_t>(wanted.size()));
  return true;
}

namespace {

int joinNames(const SCDriverEntry* entries, std::uint32_t count, char* buffer, int size)
{
  std::string joined;
  for (std::uint32_t i = 0; i < count; ++i) {
    if (i != 0)
      joined += ',';
    joined += entries[i].name;
  }
  if (joined.empty()) {
    if (buffer != nullptr && size > 0)
      buffer[0] = '\0';
    return 0;
  }
  int needed = static_cast<int>(joined.size()) + 1;
  if (buffer == nullptr || size < needed)
    return -needed;
  std::memcpy(buffer, joined.c_str(), static_cast<std::size_t>(needed));
  return needed;
}

}  // namespace

int SCReader::GetDriverSubsystemList(char* buffer, int size)
{
  return joinNames(g_drivers.entries, g_drivers.count, buffer, size);
}

int SCReader::GetAllAvailableDriverSubsystemList(char* buffer, int size)
{
  return joinNames(kKnownBackEnds, 2, buffer, size);
}

bool SCReader::IsDriverSubsystemEnabled(char const* name)
{
  if (name == nullptr)
    return false;
  for (std::uint32_t i = 0; i < g_drivers.count; ++i)
    if (sameName(g_drivers.entries[i].name, name))
      return true;
  return false;
}

bool SCReader::AddDriverSubsystem(char const* name)
{
  const SCDriverEntry* known = name != nullptr ? knownBackEnd(name) : nullptr;
  if (known == nullptr || std::strcmp(known->name, name) != 0)
    return false;
  return AddExternalDriverSubsystem(known->name, known->getReaderList, known->createReader, known->unload);
}

bool SCReader::AddExternalDriverSubsystem(char const* name, SCGetReaderListFn list, SCCreateReaderFn create,
                                          SCUnloadFn unload)
{
  if (name == nullptr || *name == '\0' || list == nullptr || create == nullptr || IsDriverSubsystemEnabled(name))
    return false;
  SCDriverEntry* fresh = new SCDriverEntry[g_drivers.count + 1];
  for (std::uint32_t i = 0; i < g_drivers.count; ++i)
    fresh[i] = g_drivers.entries[i];
  SCDriverEntry& e = fresh[g_drivers.count];
  e.getReaderList = list;
  e.createReader = create;
  e.unload = unload;
  copyName(e.name, name);
  replaceEntries(fresh, g_drivers.count + 1);
  return true;
}

bool SCReader::DeleteDriverSubsystem(char const* name)
{
  if (name == nullptr)
    return false;
  std::uint32_t at = g_drivers.count;
  for (std::uint32_t i = 0; i < g_drivers.count && at == g_drivers.count; ++i)
    if (sameName(g_drivers.entries[i].name, name))
      at = i;
  if (at == g_drivers.count)
    return false;
  SCUnloadFn unload = g_drivers.entries[at].unload;
  SCDriverEntry* fresh = nullptr;
  std::uint32_t n = g_drivers.count - 1;
  if (n != 0) {
    fresh = new SCDriverEntry[n];
    for (std::uint32_t i = 0, j = 0; i < g_drivers.count; ++i)
      if (i != at)
        fresh[j++] = g_drivers.entries[i];
  }
  replaceEntries(fresh, n);
  if (unload != nullptr)
    unload();
  return true;
}

void SCReader::ReleaseDriverSubsystems()
{
  for (std::uint32_t i = 0; i < g_drivers.count; ++i)
    if (g_drivers.entries[i].unload != nullptr)
      g_drivers.entries[i].unload();
}

void SCReader::SetCardFactory(SCCardFactory factory) { g_cardFactory = factory; }

// ---- reader enumeration -------------------------------------------------------

long SCReader::GetReaderList(char** ppReaderList, unsigned int scope)
{
  ZIRIZ_ASSERT(ppReaderList);
  *ppReaderList = nullptr;
  unsigned int cap = kListStart;
  unsigned int used = 0;  // offset of the list's terminating empty name
  std::unique_ptr<char[]> buf(new char[cap]);
  for (std::uint32_t i = 0; i < g_drivers.count; ++i) {
    const SCDriverEntry& e = g_drivers.entries[i];
    for (int round = 0; round <= kListGrowRounds; ++round) {
      unsigned int space = cap - used - 1;
      unsigned int size = space;
      long r = e.getReaderList(buf.get() + used, &size, scope);
      if (r == SC_E_INSUFFICIENT_BUFFER && size > space && size < kListMax && round < kListGrowRounds) {
        unsigned int grown = used + 1 + size;
        std::unique_ptr<char[]> bigger(new char[grown]);
        std::memcpy(bigger.get(), buf.get(), used);
        buf = std::move(bigger);
        cap = grown;
        continue;
      }
      // Anything but a terminated list within the space given leaves this back
      // end's readers out; the next one writes over whatever it left.
      if (r >= 0 && size <= space) {
        long end = listEnd(buf.get() + used, size);
        if (end >= 0)
          used += static_cast<unsigned int>(end);
      }
      break;
    }
    ZIRIZ_ASSERT(used < cap);
  }
  char* out = new char[used + 1];
  std::memcpy(out, buf.get(), used);
  out[used] = '\0';
  *ppReaderList = out;
  return SC_OK;
}

void SCReader::FreeReaderList(char* list) { delete[] list; }

long SCReader::GetReaderCount(unsigned int scope)
{
  char* list = nullptr;
  long r = GetReaderList(&list, scope);
  if (r < 0)
    return r;
  long n = 0;
  for (const char* p = list; *p != '\0'; p += std::strlen(p) + 1)
    ++n;
  FreeReaderList(list);
  return n;
}

long SCReader::CreateReaderContext(char const* readerName, SCReader** ppNewReader, unsigned int scope)
{
  ZIRIZ_ASSERT(readerName && *readerName);
  ZIRIZ_ASSERT(ppNewReader);
  *ppNewReader = nullptr;
  for (std::uint32_t i = 0; i < g_drivers.count; ++i) {
    const SCDriverEntry& e = g_drivers.entries[i];
    unsigned int length = 0;
    char* list = listOneBackEnd(e, scope, &length);
    if (list == nullptr)
      continue;
    bool found = false;
    for (unsigned int p = 0; p < length && !found; p += static_cast<unsigned int>(std::strlen(list + p)) + 1)
      found = std::strcmp(list + p, readerName) == 0;
    delete[] list;
    if (!found)
      continue;
    SCReader* reader = e.createReader(readerName);
    if (reader == nullptr)
      return SC_E_NO_MEMORY;
    if (reader->GetName() == nullptr || std::strcmp(reader->GetName(), readerName) != 0) {
      delete reader;
      throw ZirizException(
        std::string("Assertion strcmp((*ppNewReader)->GetName(), readerName) == 0 failed in " __FILE__), __LINE__);
    }
    *ppNewReader = reader;
    return SC_OK;
  }
  return SC_E_READER_NOT_FOUND;
}

// ---- the reader object ----------------------------------------------------------

SCReader::SCReader(char const* name) { SetName(name); }

SCReader::~SCReader()
{
  if (m_pCard != nullptr) {
    SCReaderCardLink* card = m_pCard;
    m_pCard = nullptr;
    card->DetachFromReader();
    if ((m_flags & SC_RF_CARD_NOT_OWNED) == 0)
      delete card;
  }
  delete[] m_name;
  if (m_sendBuf != nullptr)
    ZeroizeMemory(m_sendBuf, m_sendBufSize);
  if (m_recvBuf != nullptr)
    ZeroizeMemory(m_recvBuf, m_recvBufSize);
  delete[] m_sendBuf;
  delete[] m_recvBuf;
}

bool SCReader::SetName(char const* name)
{
  char* copy = nullptr;
  if (name != nullptr) {
    std::size_t n = std::strlen(name);
    copy = new char[n + 1];
    std::memcpy(copy, name, n + 1);
  }
  delete[] m_name;
  m_name = copy;
  return true;
}

long SCReader::Init(unsigned long flags)
{
  ZIRIZ_ASSERT(!m_bInited);
  long r = _Init(&flags);
  if (r < 0)
    return r;
  m_bInited = true;
  unsigned long scope = (flags & SC_RF_SCOPE_MASK) == SC_RF_SCOPE_SYSTEM ? SC_RF_SCOPE_SYSTEM : SC_RF_SCOPE_USER;
  m_flags = (m_flags & ~SC_RF_SCOPE_MASK) | scope;
  return SC_OK;
}

long SCReader::Release()
{
  if (m_bConnected)
    Disconnect(0);
  m_bInited = false;
  return _Release();
}

// The protocols left when the parameters disable some: every protocol not
// disabled. 0 in `*protocols` (and no change) when none are disabled.
long SCReader::ProtocolsAllowed(unsigned long* protocols) const
{
  unsigned long disabled = (static_cast<unsigned long>(m_params.flags) & PF_DISABLED_PROTOCOLS) << 8;
  *protocols = 0;
  if (disabled == 0)
    return SC_OK;
  *protocols = SC_RF_PROTO_MASK & ~disabled;
  return *protocols == 0 ? SC_E_CARD_PROTO_MISMATCH : SC_OK;
}

namespace {
constexpr unsigned long kKeptRequestBits = 0x3F0 | SC_RF_PROTO_MASK;
}

long SCReader::Connect(unsigned long flags)
{
  if (!m_bInited)
    throw ZirizException(kSCReaderNotInited);
  if (m_bConnected)
    throw ZirizException(kSCCardConnectedTwice);

  unsigned long request = flags;
  unsigned long allowed = 0;
  long r = ProtocolsAllowed(&allowed);
  if (r < 0)
    return r;
  if (allowed != 0) {
    request = (request & ~SC_RF_PROTO_MASK) | allowed;
  } else if ((request & SC_RF_PROTO_MASK) != 0 || (m_params.flags & PF_FORCE_DEFAULT_PROTOCOLS) != 0) {
    unsigned long defaults = (static_cast<unsigned long>(m_params.flags) & PF_DEFAULT_PROTOCOLS) << 12;
    request = (request & ~SC_RF_PROTO_MASK) | defaults;
  }

  unsigned long before = m_flags;
  m_flags = (m_flags & ~kKeptRequestBits) | (request & kKeptRequestBits);
  ++m_cardEpoch;
  r = _Connect(&m_flags);
  if (r == SC_E_CARD_PROTO_MISMATCH)
    r = HandleConnectProtocolNegotiate(m_flags);
  if (r == SC_E_CARD_IS_USED)
    r = HandleConnectShareNegotiate(m_flags);
  if (r < 0) {
    m_flags = before;
    return r;
  }

  m_bConnected = true;
  if ((request & SC_RF_NO_CARD_OBJECT) != 0)
    return SC_OK;

  // Without the card library's factory no card object can be made.
  if (g_cardFactory == nullptr)
    return SC_E_UNIMPLEMENTED_FEATURE;

  SCReaderCardLink* pNewCard = nullptr;
  bool genericOnly = (request & SC_RF_GENERIC_CARD) != 0;
  bool owned = genericOnly || (request & SC_RF_CARD_NOT_OWNED) == 0;
  r = g_cardFactory(this, &pNewCard, genericOnly, (request & SC_RF_FALLBACK_GENERIC) != 0);
  if (r < 0) {
    // The factory keeps nothing it made when it fails.
    return r;
  }
  ZIRIZ_ASSERT(pNewCard);
  SCReaderCardLink* card = pNewCard;
  if (card->GetAttachedReader() != this) {
    r = card->AttachToReader(this, owned);
    if (r < 0) {
      if (card != m_pCard)
        delete card;
      return r;
    }
  }

  if (m_pCard != nullptr && m_pCard != card) {
    SCReaderCardLink* old = m_pCard;
    m_pCard = nullptr;
    old->DetachFromReader();
    if ((m_flags & SC_RF_CARD_NOT_OWNED) == 0)
      delete old;
  }
  if (owned)
    m_flags &= ~SC_RF_CARD_NOT_OWNED;
  else
    m_flags |= SC_RF_CARD_NOT_OWNED;
  m_pCard = card;
  return m_pCard->OnConnect(m_flags);
}

long SCReader::HandleConnectProtocolNegotiate(unsigned long request)
{
  const std::uint32_t pf = m_params.flags;
  const unsigned long wanted = request & SC_RF_PROTO_MASK;
  long r = SC_E_CARD_PROTO_MISMATCH;

  if (wanted != 0 && (pf & (PF_RECONNECT_ON_PROTO_FAIL | PF_RESET_ON_PROTO_FAIL)) != 0) {
    m_flags &= ~SC_RF_PROTO_MASK;
    r = _Connect(&m_flags);
    if (r == SC_E_CARD_PROTO_MISMATCH)
      return r;
    if (r >= 0) {
      if ((m_flags & wanted) != 0)
        return SC_OK;
      // Connected, but with a protocol not asked for: reconnect with the asked ones.
      r = SC_E_CARD_PROTO_MISMATCH;
      if ((pf & PF_RECONNECT_ON_PROTO_FAIL) != 0) {
        unsigned long saved = m_flags;
        m_flags = (m_flags & ~(SC_RF_PROTO_MASK | SC_RF_DISPOSITION_MASK)) | wanted | SC_RF_LEAVE_CARD;
        r = _Reconnect(&m_flags);
        if (r >= 0)
          return SC_OK;
        m_flags = saved;
        if (r != SC_E_CARD_PROTO_MISMATCH)
          return r;
      }
      if ((pf & PF_RESET_ON_PROTO_FAIL) != 0) {
        m_flags = (m_flags & ~(SC_RF_PROTO_MASK | SC_RF_DISPOSITION_MASK)) | wanted | SC_RF_RESET_CARD;
        r = _Reconnect(&m_flags);
        m_flags &= ~SC_RF_DISPOSITION_MASK;
        if (r >= 0)
          return SC_OK;
      }
      if ((pf & PF_FALLBACK_ANY_PROTOCOL) != 0) {
        m_flags &= ~SC_RF_PROTO_MASK;
        r = _Reconnect(&m_flags);
        if (r >= 0)
          return SC_OK;
      }
      // Leave the card connected by the back end neither here nor at the service.
      unsigned long leave = (request & ~SC_RF_DISPOSITION_MASK) | SC_RF_LEAVE_CARD;
      _Disconnect(&leave);
      return r;
    }
  }
  if ((pf & PF_FALLBACK_ANY_PROTOCOL) != 0) {
    m_flags &= ~SC_RF_PROTO_MASK;
    return _Connect(&m_flags);
  }
  return r;
}

long SCReader::HandleConnectShareNegotiate(unsigned long) { return SC_E_CARD_IS_USED; }

long SCReader::Reconnect(unsigned long flags)
{
  if (!m_bConnected)
    throw ZirizException(kSCCardNotConnected);
  unsigned long copy = flags;
  unsigned long allowed = 0;
  long r = ProtocolsAllowed(&allowed);
  if (r < 0)
    return r;
  if (allowed != 0)
    copy = (copy & ~SC_RF_PROTO_MASK) | allowed;
  unsigned long request = copy;
  ++m_cardEpoch;
  r = _Reconnect(&copy);
  if (r >= 0) {
    m_flags = (m_flags & ~kKeptRequestBits) | (copy & kKeptRequestBits);
  } else if (r == SC_E_CARD_PROTO_MISMATCH) {
    r = HandleReconnectProtocolNegotiate(request);
    if (r < 0)
      return r;
  } else {
    return r;
  }
  return m_pCard != nullptr ? m_pCard->OnReconnect(flags) : SC_OK;
}

long SCReader::HandleReconnectProtocolNegotiate(unsigned long request)
{
  const std::uint32_t pf = m_params.flags;
  const unsigned long wanted = request & SC_RF_PROTO_MASK;
  long r = SC_E_CARD_PROTO_MISMATCH;
  if ((pf & PF_RECONNECT_ON_PROTO_FAIL) != 0) {
    unsigned long saved = m_flags;
    m_flags = (m_flags & ~(SC_RF_PROTO_MASK | SC_RF_DISPOSITION_MASK)) | wanted | SC_RF_LEAVE_CARD;
    r = _Reconnect(&m_flags);
    if (r >= 0)
      return SC_OK;
    m_flags = saved;
    if (r != SC_E_CARD_PROTO_MISMATCH)
      return r;
  }
  if ((pf & PF_RESET_ON_PROTO_FAIL) != 0) {
    m_flags = (m_flags & ~(SC_RF_PROTO_MASK | SC_RF_DISPOSITION_MASK)) | wanted | SC_RF_RESET_CARD;
    r = _Reconnect(&m_flags);
    m_flags &= ~SC_RF_DISPOSITION_MASK;
    if (r >= 0)
      return SC_OK;
  }
  if ((pf & PF_FALLBACK_ANY_PROTOCOL) != 0) {
    m_flags = (m_flags | request) & ~SC_RF_PROTO_MASK;
    return _Reconnect(&m_flags);
  }
  return r;
}

long SCReader::Disconnect(unsigned long flags)
{
  ++m_cardEpoch;
  Unlock(true);
  if (m_pCard != nullptr) {
    SCReaderCardLink* card = m_pCard;
    card->OnDisconnect(flags);
    card->DetachFromReader();
    m_pCard = nullptr;
    if ((m_flags & SC_RF_CARD_NOT_OWNED) != 0)
      m_flags &= ~SC_RF_CARD_NOT_OWNED;
    else
      delete card;
  }
  m_bConnected = false;
  m_lockCount = 0;
  return _Disconnect(&flags);
}

long SCReader::_Reconnect(unsigned long* flags)
{
  long r = _Disconnect(flags);
  if (r < 0)
    return r;
  return _Connect(flags);
}

// ---- transactions ------------------------------------------------------------------

long SCReader::Lock()
{
  if (!m_bConnected)
    throw ZirizException(kSCCardNotConnected);
  if ((m_flags & SC_RF_SHARED) == 0)
    return SC_OK;
  if (m_lockCount != 0) {
    ++m_lockCount;
    return SC_OK;
  }
  long r = _Lock();
  if (r < 0)
    return r;
  m_lockCount = 1;
  if (m_pCard != nullptr) {
    long h = m_pCard->OnLock(1);
    if (h < 0) {
      m_lockCount = 0;
      _Unlock();
      return h;
    }
  }
  return SC_OK;
}

long SCReader::Unlock(bool releaseAll)
{
  if (m_lockCount == 0 || (m_flags & SC_RF_SHARED) == 0)
    return SC_OK;
  if (m_lockCount > 1 && !releaseAll) {
    --m_lockCount;
    return SC_OK;
  }
  if (m_pCard != nullptr)
    m_pCard->OnUnlock(1);
  long r = _Unlock();
  if (releaseAll) {
    m_lockCount = 0;
    return r;
  }
  if (r < 0)
    return r;
  m_lockCount = 0;
  return r;
}

// ---- card state -----------------------------------------------------------------------

long SCReader::GetState(bool remember)
{
  if (!m_bInited)
    throw ZirizException(kSCReaderNotInited);
  return _WaitForChange(0, remember);
}

bool SCReader::IsCardPresent()
{
  long s = GetState(false);
  return s >= 0 && (s & (SC_RS_PRESENT | SC_RS_MUTE)) == SC_RS_PRESENT;
}

long SCReader::CheckCardState()
{
  if (!m_bConnected)
    throw ZirizException(kSCCardNotConnected);
  return _CardState(nullptr, nullptr);
}

long SCReader::GetCardResetData(unsigned char* atr, unsigned int* dataLen)
{
  if (!m_bConnected)
    throw ZirizException(kSCCardNotConnected);
  ZIRIZ_ASSERT(dataLen);
  return _CardState(atr, dataLen);
}

long SCReader::WaitForCardChange(unsigned int timeoutMs)
{
  if (!m_bInited)
    throw ZirizException(kSCReaderNotInited);
  return _WaitForChange(timeoutMs, true);
}

namespace {
unsigned long long monotonicMs()
{
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<unsigned long long>(ts.tv_sec) * 1000ull + static_cast<unsigned long long>(ts.tv_nsec) / 1000000ull;
}
}  // namespace

long SCReader::WaitForPresence(unsigned int timeoutMs, bool wantCard)
{
  if (!m_bInited)
    throw ZirizException(kSCReaderNotInited);
  auto reached = [wantCard](long s) {
    return wantCard ? (s & (SC_RS_PRESENT | SC_RS_MUTE)) == SC_RS_PRESENT : (s & SC_RS_PRESENT) == 0;
  };
  long s = GetState(false);
  if (s < 0)
    return s;
  if (reached(s))
    return SC_OK;
  // The wait measures on the monotonic clock: a wall clock that jumps or cannot
  // be read must neither end it early nor keep it going forever.
  unsigned long long start = monotonicMs();
  while (true) {
    s = WaitForCardChange(timeoutMs);
    if (s < 0)
      return s;
    if (reached(s))
      return SC_OK;
    if (timeoutMs == 0)
      return SC_E_TIMEOUT;
    if (timeoutMs == 0xFFFFFFFFu)
      continue;
    WaitMiliseconds(1);
    unsigned long long now = monotonicMs();
    unsigned long long passed = now >= start ? now - start : 0;
    if (passed > timeoutMs)
      return SC_E_TIMEOUT;
    timeoutMs -= static_cast<unsigned int>(passed);
    start = now;
  }
}

long SCReader::WaitForCardInsert(unsigned int timeoutMs) { return WaitForPresence(timeoutMs, true); }

long SCReader::WaitForCardRemove(unsigned int timeoutMs) { return WaitForPresence(timeoutMs, false); }

long SCReader::CheckForPinpadPresent()
{
  m_params.flags &= ~PF_PINPAD_FOUND;
  return SC_E_UNSUPPORTED_FEATURE;
}

long SCReader::PerformPinOperation(PinOperationType, unsigned char const*, unsigned short, int, int, int, int,
                                   PinType, unsigned int, unsigned short, PinpadCallback, void*, unsigned char*,
                                   unsigned short*)
{
  return SC_E_UNSUPPORTED_FEATURE;
}

unsigned long long SCReader::GetCurrentTimeInMiliseconds()
{
  timespec ts{};
  if (clock_gettime(CLOCK_REALTIME, &ts) != 0)
    return 0;
  return static_cast<unsigned long long>(ts.tv_sec) * 1000ull + static_cast<unsigned long long>(ts.tv_nsec) / 1000000ull;
}

void SCReader::WaitMiliseconds(unsigned long ms)
{
  timespec ts{};
  ts.tv_sec = static_cast<time_t>(ms / 1000);
  ts.tv_nsec = static_cast<long>((ms % 1000) * 1000000L);
  while (nanosleep(&ts, &ts) != 0 && errno == EINTR) {
  }
}
