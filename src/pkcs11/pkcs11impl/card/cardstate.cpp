// The card manager's picture of the hardware: the reader list and the state
// of the card in each reader, brought up to date on demand.
#include <cstring>
#include <string>
#include <vector>

#include "libpkcs15/scpkcs15card.h"
#include "libsmartcard/bertlv.h"
#include "libsmartcard/sc_fileheader_ias.h"
#include "libsmartcard/sc_reader.h"
#include "src/pkcs11/pkcs11impl/card/scardmgr.h"

namespace {

const char* const kRefreshFn = "SCardManager::RefreshReaderList";

struct ListKind {
  unsigned scope;
  const char* name;
};
constexpr ListKind kListKinds[] = {{0, "default"}, {2, "system"}, {1, "user"}};

// Reader names are bounded so that a misbehaving back end cannot make the
// walk run on.
constexpr std::size_t kMaxReaderNames = 256;

std::vector<std::string> splitReaderList(const char* list)
{
  std::vector<std::string> names;
  if (!list) return names;
  for (const char* p = list; *p && names.size() < kMaxReaderNames; p += std::strlen(p) + 1) names.emplace_back(p);
  return names;
}

const char* yesNo(bool b) { return b ? "true" : "false"; }

bool isPresent(long state) { return state >= 0 && (state & (SC_RS_PRESENT | SC_RS_MUTE)) == SC_RS_PRESENT; }

long absentCode(long state) { return (state & SC_RS_MUTE) ? SC_E_CARD_UNSUPPORTED : SC_E_NO_SMARTCARD; }

bool isSubsystemError(long code)
{
  return code == SC_E_READER_SUBSYSTEM_NOT_RUNNING || code == SC_E_READER_SUBSYSTEM_RESTARTED ||
         code == SC_E_READER_NOT_FOUND || code == SC_E_READER_NOT_AVAILABLE;
}

bool isConnectionLoss(long code)
{
  return code == SC_E_COMM_FAILED || code == SC_E_TRANSMISSION_FAILED || code == SC_E_CARD_REMOVED ||
         code == SC_E_CARD_WAS_RESET;
}

// Whether the last read of the card's application list ended because the
// connection no longer reached the card. The card view keeps that result and
// answers it again while the connection looks sound (a card swapped before
// the reader noticed), so such a connection is taken as lost and redone.
bool lastReadLostConnection(SCReaderInfo* info)
{
  const SCPkcs15Card* p15 = info->GetPkcs15Card();
  return p15 && (p15->GetFlags() & (SCPkcs15Card::FLAG_LIST_TRIED | SCPkcs15Card::FLAG_LIST_COMPLETE)) &&
         isConnectionLoss(p15->GetLastResult());
}

}  // namespace

long SCardManager::RefreshReaderList()
{
  applyBackEndLogging();
  char* list = nullptr;
  long r = 0;
  const ListKind* kind = nullptr;
  for (const ListKind& k : kListKinds) {
    kind = &k;
    if (list) SCReader::FreeReaderList(list);
    list = nullptr;
    r = SCReader::GetReaderList(&list, k.scope);
    if (&k == &kListKinds[2]) break;
    if (r == SC_E_READER_SUBSYSTEM_NOT_RUNNING) {
      LogEntry(r, "%s: %s%s connection", kRefreshFn, "error for ", k.name);
      continue;
    }
    if (r >= 0 && (!list || !*list)) {
      LogEntry(r, "%s: %s%s connection", kRefreshFn, "No readers for ", k.name);
      continue;
    }
    break;
  }
  if (r < 0 && (m_pkcs15Flags & CF_RETURN_SUBSYSTEM_ERRORS)) {
    LogEntry(r, "%s: Failed to get reader list for %s connection", kRefreshFn, kind->name);
    if (list) SCReader::FreeReaderList(list);
    return r;
  }
  std::vector<std::string> names;
  try {
    names = splitReaderList(r >= 0 ? list : nullptr);
  } catch (...) {
    if (list) SCReader::FreeReaderList(list);
    return SC_E_NO_MEMORY;
  }
  if (list) SCReader::FreeReaderList(list);
  applyBackEndLogging();
  if (names.empty()) LogEntry(0, "%s: No readers found for %s connection.", kRefreshFn, kind->name);

  for (const std::string& n : names) {
    const char* name = n.c_str();
    SCReaderInfo* info = m_readers.FindReaderInfoByName(name);
    if (info && info->GetReader()) {
      info->SetFlag(false, READER_FLAG_DISABLED);
      continue;
    }
    SCReader* reader = nullptr;
    long c = SCReader::CreateReaderContext(name, &reader, kind->scope);
    if (c < 0 || !reader) {
      if (c >= 0) c = SC_E_NO_MEMORY;
      char sym[128];
      LogEntry(c, "%s: Failed to create reader context for '%s' (error %s), reader ignored", kRefreshFn, name,
               GetSymbolicErrorCode(c, sym, sizeof sym));
      delete reader;
      if (info) info->SetFlag(true, READER_FLAG_DISABLED);
      continue;
    }
    const long init = CheckSetupAndInitReader(reader);
    std::uint32_t flag = 0;
    if (init == SC_E_PKCS15_IGNORE_READER) {
      LogEntry(init, "%s: Reader %s configured to ignore", kRefreshFn, name);
      flag = READER_FLAG_IGNORED;
    } else if (init == SC_E_READER_NOT_FOUND || init == SC_E_READER_NOT_AVAILABLE) {
      LogEntry(init, "%s: Failed to initialize reader %s, disabling", kRefreshFn, name);
      flag = READER_FLAG_DISABLED;
    } else if (init < 0) {
      LogEntry(init, "%s: Failed to initialize reader %s, keeping unconfigured", kRefreshFn, name);
    }
    if (!info) {
      info = m_readers.AddCardInfo(name);
      if (!info) {
        delete reader;
        continue;
      }
      LogEntry(0, "%s: Adding reader information for %s for tracking", kRefreshFn, name);
    }
    info->SetReader(reader);
    if (flag) info->SetFlag(true, flag);
  }

  for (__ListPosition* p = m_readers.GetHeadPosition(); p;) {
    SCReaderInfo* info = SCReaderInfoList::GetNext(p);
    bool listed = false;
    for (const std::string& n : names) listed = listed || n == info->GetName();
    if (!listed) {
      LogEntry(0, "%s: Reader %s not found in system - disabling it", kRefreshFn, info->GetName());
      info->SetFlag(true, READER_FLAG_DISABLED);
    }
  }
  return 0;
}

unsigned SCardManager::connectMode() const
{
  unsigned mode = 0;
  if (m_pkcs15Flags & CF_FORCE_CONNECT_EXCLUSIVE)
    mode = SC_RF_EXCLUSIVE;
  else if (m_pkcs15Flags & CF_FORCE_CONNECT_SHARED)
    mode = SC_RF_SHARED;
  if (m_pkcs15Flags & CF_CONNECT_UNKNOWN_CARDS) mode |= SC_RF_FALLBACK_GENERIC;
  return mode;
}

long SCardManager::CheckCardStateAndReconnectIfNeeded(SCReaderInfo* info)
{
  ForgetCallMemo();
  if (!info || !info->GetReader()) return SC_E_READER_NOT_AVAILABLE;
  SCReader* reader = info->GetReader();
  const char* name = info->GetName() ? info->GetName() : "";
  const bool wasConnected = reader->IsConnected();
  const bool wasInited = reader->IsInited();
  bool needClean = false;
  bool needConnect = false;
  bool needInit = false;
  bool needDeinit = false;
  bool connected = false;
  long state = 0;
  long result = 0;

  bool decided = false;
  if (wasInited) {
    state = reader->GetState(true);
    LogEntry(state, "SCPkcs15Lib::CheckCardState...(reader %s) get state: %08lx", name,
             static_cast<unsigned long>(state) & 0xFFFFFFFFul);
  } else {
    const long r = InitReader(reader);
    LogEntry(r, "SCPkcs15Lib::CheckCardState...(reader %s) reader init (wasn't inited)", name);
    if (r == SC_E_BAD_USAGE) {
      needClean = wasConnected;
      needDeinit = needInit = true;
      result = r;
      decided = true;
    } else if (r == 0) {
      state = reader->GetState(true);
      LogEntry(state, "SCPkcs15Lib::CheckCardState...(reader %s) get state: %08lx", name,
               static_cast<unsigned long>(state) & 0xFFFFFFFFul);
    } else {
      state = r;
    }
  }

  if (!decided) {
    if (!wasInited && state >= 0) {
      state |= SC_RS_CHANGED;
      if (isPresent(state)) {
        needConnect = true;
      } else {
        result = absentCode(state);
      }
      needClean = wasConnected;
    } else if (isSubsystemError(state)) {
      result = state;
      needClean = true;
      if (wasInited) needDeinit = needInit = true;
    } else if (state < 0 || !isPresent(state)) {
      result = state < 0 ? state : absentCode(state);
      needClean = wasConnected;
    } else if (state & SC_RS_CHANGED) {
      needConnect = true;
      needClean = wasConnected;
    } else if (!wasConnected) {
      state |= SC_RS_CHANGED;
      needConnect = true;
    } else {
      long cs = reader->CheckCardState();
      if (cs == 0 && lastReadLostConnection(info)) {
        cs = SC_E_COMM_FAILED;
        LogEntry(cs, "SCPkcs15Lib::CheckCardState...(reader %s) last card read failed, connection redone", name);
      }
      if (cs == SC_E_CARD_WAS_RESET) {
        const long rc = reader->Reconnect(0);
        if (rc < 0) {
          result = rc;
        } else {
          state |= SC_RS_CHANGED;
          needClean = needConnect = true;
        }
      } else if (isSubsystemError(cs) || cs == SC_E_CARD_REMOVED || cs == SC_E_COMM_FAILED) {
        state |= SC_RS_CHANGED;
        needClean = needConnect = true;
      } else {
        result = cs;
      }
    }
  }

  LogEntry(result, "SCPkcs15Lib::CheckCardState...(reader %s) need init: %d, need deinit:%d", name, needInit ? 1 : 0,
           needDeinit ? 1 : 0);
  if (needClean) {
    if (reader->IsConnected()) reader->Disconnect(0);
    info->DiscardCardStateInfo(true);
    LogEntry(result, "SCPkcs15Lib::CheckCardState...(reader %s) CARD disconnect and clean data", name);
  }
  if (needDeinit) {
    reader->Release();
    LogEntry(result, "SCPkcs15Lib::CheckCardState...(reader %s) reader release", name);
  }
  bool connectAnyway = false;
  if (needInit) {
    const long r = InitReader(reader);
    LogEntry(r, "SCPkcs15Lib::CheckCardState...(reader %s) reader (re)init", name);
    if (r == 0) {
      state = reader->GetState(true);
      result = state;
      connectAnyway = isPresent(state);
    } else {
      result = r;
    }
  }
  if (result >= 0 && (needConnect || connectAnyway) && !reader->IsConnected()) {
    connected = true;
    long c = reader->Connect(connectMode());
    LogEntry(c, "SCPkcs15Lib::CheckCardState...(reader %s) CARD connect", name);
    // A connection that fails because the card or the reader is gone keeps
    // its code; only a connection that succeeds without a card object makes
    // the card unsupported.
    if (c >= 0 && !reader->GetCard()) c = SC_E_CARD_UNSUPPORTED;
    // A connection left open without a card object would pass the next
    // check as a working card.
    if (c < 0 && reader->IsConnected()) reader->Disconnect(0);
    result = c < 0 ? c : 0;
  }
  const bool changed = (state >= 0) && (state & SC_RS_CHANGED);
  LogEntry(result,
           "SCPkcs15Lib::CheckCardStateAndReconnectIfNeeded(reader %s), readerState: %08lx, wasConnected: %s, "
           "bNeedClean: %s, bNeedConnect: %s, bNeedReaderInit: %s, bNeedReaderDeInit: %s, stateChanged: %s, rv=%08lx",
           name, static_cast<unsigned long>(state) & 0xFFFFFFFFul, yesNo(wasConnected), yesNo(needClean),
           yesNo(connected), yesNo(needInit), yesNo(needDeinit), yesNo(changed),
           static_cast<unsigned long>(result) & 0xFFFFFFFFul);
  if (result < 0) return result;
  if (!wasConnected) return 1;
  return changed ? 2 : 0;
}

namespace {

// Whether the BER-TLV objects in `data` hold an A4 template whose 83 value
// is `pinRef` and whose 95 value (usage qualifier) is 08, a PIN verification.
bool verifiesPin(const unsigned char* data, size_t length, unsigned char pinRef)
{
  while (data && length > 0) {
    unsigned int tag = 0;
    const unsigned char* value = nullptr;
    size_t valueLength = 0;
    const size_t n = asnBerTlvReadObject(data, length, &tag, &value, &valueLength);
    if (n == 0 || n > length) return false;
    if (tag == 0xA4 && value) {
      bool refMatches = false, usageIsPin = false;
      const unsigned char* in = value;
      size_t rest = valueLength;
      while (rest > 0) {
        unsigned int t = 0;
        const unsigned char* v = nullptr;
        size_t vl = 0;
        const size_t m = asnBerTlvReadObject(in, rest, &t, &v, &vl);
        if (m == 0 || m > rest) break;
        if (t == 0x83) refMatches = vl == 1 && v && v[0] == pinRef;
        if (t == 0x95) usageIsPin = vl == 1 && v && v[0] == 0x08;
        in += m;
        rest -= m;
      }
      if (refMatches && usageIsPin) return true;
    }
    data += n;
    length -= n;
  }
  return false;
}

}  // namespace

void SCardManager::UpdateSseForPinRef_IAS(SCFileHeaderList& headers, unsigned char newValue, unsigned char pinRef,
                                          const unsigned char* aid, unsigned aidLength)
{
  const bool fromTail = (pinRef & 0x80) != 0;
  __ListPosition* pos = fromTail ? headers.GetTailPosition() : headers.GetHeadPosition();
  while (pos != nullptr) {
    SCFileHeader* h = fromTail ? SCFileHeaderList::GetPrev(pos) : SCFileHeaderList::GetNext(pos);
    auto* ias = dynamic_cast<SCFileHeader_IAS*>(h);
    if (!ias || (ias->GetHeaderObjectTag() & 0xFFFFFF80u) != 0xBFFB00u) continue;
    unsigned int length = 0;
    const unsigned char* doup = ias->GetSdoDoupData(&length);
    if (!verifiesPin(doup, length, pinRef)) continue;
    if (ias->SetSdoSseAtDataPin(newValue, 255, 0, 255) && aid && aidLength > 0 && aidLength <= 0xFFFF)
      ias->SetAid(aid, static_cast<unsigned short>(aidLength));
    return;
  }
}
