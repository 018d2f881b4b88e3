// The abstract smart-card reader and the process-wide registry of reader back
// ends.
//
// A back end derives from SCReader and implements the private operations _Init
// to _TransmitAPDU; everything above them (preconditions, protocol choice, lock
// nesting, the card object's hooks) lives here once. The registry, like the rest
// of the card library's process-wide state, is set up once and not guarded:
// callers serialise.
#ifndef LIBSMARTCARD_SC_READER_H
#define LIBSMARTCARD_SC_READER_H

#include <cstdint>

#include "sc_errors.h"

class SCReader;

// Connection flags (SCReader::m_flags and the argument of Init, Connect,
// Reconnect and Disconnect).
constexpr unsigned long SC_RF_SCOPE_MASK = 0x7;          // 2 system, else user
constexpr unsigned long SC_RF_SCOPE_USER = 0x1;
constexpr unsigned long SC_RF_SCOPE_SYSTEM = 0x2;
constexpr unsigned long SC_RF_NO_PROBE = 0x8;            // Init: no attribute probe
constexpr unsigned long SC_RF_EXCLUSIVE = 0x10;
constexpr unsigned long SC_RF_SHARED = 0x20;             // only here Lock reaches the back end
constexpr unsigned long SC_RF_FALLBACK_GENERIC = 0x40;   // generic card when nothing recognises it
constexpr unsigned long SC_RF_NO_CARD_OBJECT = 0x80;
constexpr unsigned long SC_RF_GENERIC_CARD = 0x100;      // generic card without recognition
constexpr unsigned long SC_RF_CARD_NOT_OWNED = 0x800;
constexpr unsigned long SC_RF_LEAVE_CARD = 0x1000;
constexpr unsigned long SC_RF_RESET_CARD = 0x2000;
constexpr unsigned long SC_RF_UNPOWER_CARD = 0x4000;
constexpr unsigned long SC_RF_DISPOSITION_MASK = 0x7000;
constexpr unsigned long SC_RF_PROTO_T0 = 0x10000;
constexpr unsigned long SC_RF_PROTO_T1 = 0x20000;
constexpr unsigned long SC_RF_PROTO_RAW = 0x40000;
constexpr unsigned long SC_RF_PROTO_T15 = 0x80000;
constexpr unsigned long SC_RF_PROTO_MASK = 0xF0000;

// Reader state word of GetState and the waiting operations.
constexpr long SC_RS_PRESENT = 0x1;
constexpr long SC_RS_MUTE = 0x2;
constexpr long SC_RS_IN_USE = 0x4;
constexpr long SC_RS_EXCLUSIVE = 0xC;
constexpr long SC_RS_CHANGED = 0x8000;

// What the reader needs of the card object attached to it. The card object
// derives from this; the reader calls the hooks at connect, reconnect, lock,
// unlock and disconnect and deletes the object when it owns it.
class SCReaderCardLink {
public:
  virtual ~SCReaderCardLink();
  // The reader the card is attached to, or null.
  virtual SCReader* GetAttachedReader() const = 0;
  virtual long AttachToReader(SCReader* reader, bool readerOwnsCard) = 0;
  virtual void DetachFromReader() = 0;
  virtual long OnConnect(unsigned long flags);
  virtual long OnReconnect(unsigned long flags);
  virtual long OnDisconnect(unsigned long flags);
  virtual long OnLock(unsigned int level);
  virtual long OnUnlock(unsigned int level);
  // The APDU trace of the commands the reader sends by itself (GET RESPONSE):
  // the reader calls the log hooks only while IsApduLogEnabled is true.
  virtual bool IsApduLogEnabled() const;
  virtual void logCommand(unsigned char cla, unsigned char ins, unsigned char p1, unsigned char p2,
                          const unsigned char* data, unsigned short lc, unsigned short* responseLength,
                          const char* prefix);
  virtual void logResponse(unsigned short sw, const unsigned char* data, unsigned short* length, const char* prefix);
  virtual void logError(long code, const char* prefix);
};

// Makes the card object for a connected reader. `genericOnly`: a generic card
// without recognition; otherwise the recognised driver, or a generic card when
// none recognises it and `fallbackGeneric` is set. The card library installs
// its factory with SCReader::SetCardFactory.
using SCCardFactory = long (*)(SCReader* reader, SCReaderCardLink** card, bool genericOnly, bool fallbackGeneric);

// One registered back end.
using SCGetReaderListFn = long (*)(char* buffer, unsigned int* size, unsigned int scope);
using SCCreateReaderFn = SCReader* (*)(char const* readerName);
using SCUnloadFn = void (*)();

constexpr unsigned int SC_DRIVER_NAME_MAX = 31;

struct SCDriverEntry {
  SCGetReaderListFn getReaderList;
  SCCreateReaderFn createReader;
  SCUnloadFn unload;  // may be null
  char name[SC_DRIVER_NAME_MAX + 1];
};

// The enabled back ends. At start-up it points to the built-in default list
// ("PC/SC" alone), which is never freed; any other array belongs to the list.
struct SCDriverList {
  SCDriverEntry* entries;
  std::uint32_t count;
  ~SCDriverList();  // unloads every enabled back end at process exit
};

class SCReader {
public:
  // Reader parameters; the owner fills them before connecting.
  struct Params {
    std::uint32_t flags = 0;
    std::int16_t maxT0Send = 255;
    std::int16_t maxT0Recv = 256;
    std::uint16_t maxT1Send = 0xFFFF;
    std::uint16_t maxT1Recv = 0xFFFF;
    std::int32_t apduWaitTime = 0;
  };

  // Params flag bits.
  static constexpr std::uint32_t PF_PINPAD_MASK = 0x3;
  static constexpr std::uint32_t PF_PINPAD_FOUND = 0x4;
  static constexpr std::uint32_t PF_FORCE_DEFAULT_PROTOCOLS = 0x8;
  static constexpr std::uint32_t PF_DEFAULT_PROTOCOLS = 0xF0;
  static constexpr std::uint32_t PF_DISABLED_PROTOCOLS = 0xF00;
  static constexpr std::uint32_t PF_RECONNECT_ON_PROTO_FAIL = 0x1000;
  static constexpr std::uint32_t PF_RECONNECT_ON_SHARE_FAIL = 0x2000;
  static constexpr std::uint32_t PF_RESET_ON_PROTO_FAIL = 0x4000;
  static constexpr std::uint32_t PF_RESET_ON_SHARE_FAIL = 0x8000;
  static constexpr std::uint32_t PF_FALLBACK_ANY_PROTOCOL = 0x10000;
  static constexpr std::uint32_t PF_STATE_BITS_COMPARE = 0x20000;

  enum PinOperationType { PIN_VERIFY = 0, PIN_MODIFY = 1 };
  enum PinType { PIN_ASCII = 0, PIN_BCD = 1, PIN_FORMAT2 = 2 };
  enum PinpadCallbackType { PINPAD_CB_START = 0, PINPAD_CB_END = 1 };
  using PinpadCallback = long (*)(PinpadCallbackType, void*, void*);

  explicit SCReader(char const* name);
  virtual ~SCReader();
  SCReader(const SCReader&) = delete;
  SCReader& operator=(const SCReader&) = delete;

  // ---- registry of back ends -------------------------------------------
  static bool SetDriverSubsystemList(char const* list);
  static int GetDriverSubsystemList(char* buffer, int size);
  static int GetAllAvailableDriverSubsystemList(char* buffer, int size);
  static bool IsDriverSubsystemEnabled(char const* name);
  static bool AddDriverSubsystem(char const* name);
  static bool AddExternalDriverSubsystem(char const* name, SCGetReaderListFn list, SCCreateReaderFn create,
                                         SCUnloadFn unload);
  static bool DeleteDriverSubsystem(char const* name);
  static void ReleaseDriverSubsystems();

  // ---- readers ------------------------------------------------------------
  // A new multi-string (names NUL-terminated, ending with an empty name) of the
  // readers of every enabled back end; free it with FreeReaderList.
  static long GetReaderList(char** ppReaderList, unsigned int scope);
  static void FreeReaderList(char* list);
  static long GetReaderCount(unsigned int scope);
  static long CreateReaderContext(char const* readerName, SCReader** ppNewReader, unsigned int scope);

  static void SetCardFactory(SCCardFactory factory);

  // ---- context and connection --------------------------------------------
  long Init(unsigned long flags);
  long Release();
  long Connect(unsigned long flags);
  long Reconnect(unsigned long flags);
  long Disconnect(unsigned long flags);

  long Lock();
  long Unlock(bool releaseAll);
  bool IsLocked() const { return m_bConnected && m_lockCount != 0; }

  long GetState(bool remember);
  bool IsCardPresent();
  long CheckCardState();
  long GetCardResetData(unsigned char* atr, unsigned int* dataLen);

  virtual long WaitForCardInsert(unsigned int timeoutMs);
  virtual long WaitForCardRemove(unsigned int timeoutMs);
  virtual long WaitForCardChange(unsigned int timeoutMs);
  virtual long CheckForPinpadPresent();
  virtual long PerformPinOperation(PinOperationType op, unsigned char const* data, unsigned short dataLen, int, int,
                                   int, int, PinType pinType, unsigned int, unsigned short, PinpadCallback callback,
                                   void* context, unsigned char* resp, unsigned short* respLen);
  virtual char const* GetVendorName() { return nullptr; }
  virtual unsigned long GetReaderVersion() { return 0; }

  void SetAutoRecognizePinpadPresent() { m_params.flags &= ~PF_PINPAD_MASK; }
  void SetForceRecognizePinpadPresent() { m_params.flags = (m_params.flags & ~PF_PINPAD_MASK) | 2u; }
  void SetForceRecognizePinpadAbsent() { m_params.flags = (m_params.flags & ~PF_PINPAD_MASK) | 1u; }

  char const* GetName() const { return m_name; }
  bool SetName(char const* name);

  bool IsInited() const { return m_bInited; }
  bool IsConnected() const { return m_bConnected; }
  unsigned long GetFlags() const { return m_flags; }
  unsigned int GetLockCount() const { return m_lockCount; }
  SCReaderCardLink* GetCard() const { return m_pCard; }
  // Binding of a card object that attaches itself (SCCard::AttachToReader).
  void SetCard(SCReaderCardLink* card) { m_pCard = card; }
  void SetCardNotOwned(bool notOwned)
  {
    m_flags = notOwned ? (m_flags | SC_RF_CARD_NOT_OWNED) : (m_flags & ~SC_RF_CARD_NOT_OWNED);
  }
  void SetAutoGetResponse(bool on) { m_bAutoGetResponse = on; }
  bool GetAutoGetResponse() const { return m_bAutoGetResponse; }

  // ---- APDU transmission ----------------------------------------------------
  // One command APDU, short or extended as the active protocol allows, with the
  // rest of a long T=0 answer collected by GET RESPONSE. `respLen`: capacity of
  // `resp` (and Le) on entry, data bytes received on return; the status word
  // stays in m_lastSw. No allocation once the buffers have grown.
  long SendCommand(unsigned char cla, unsigned char ins, unsigned char p1, unsigned char p2,
                   unsigned char const* data, unsigned short dataLen, unsigned char* resp, unsigned short* respLen);
  long TransmitAPDU(unsigned char const* cmd, unsigned int cmdLen, unsigned char* resp, unsigned int* respLen);
  long HandleSwAutoGetResponse(unsigned char* dst, unsigned short capacity);
  bool IncreaseBuffersIfNeeded(unsigned short dataLen, unsigned short expectedLen);
  unsigned short GetMaxApduSendBytes() const;
  unsigned short GetMaxApduRecvBytes() const;
  std::uint16_t GetLastSw() const { return m_lastSw; }
  Params& GetParams() { return m_params; }

  // Moves whenever what was read from the card may no longer hold through
  // this reader object: at every connect, reconnect and disconnect, and at
  // every command that is not known to leave the card's contents alone.
  // Caches of card contents keep the value they were filled under.
  std::uint64_t GetCardEpoch() const { return m_cardEpoch; }
  // Whether a command with this instruction byte leaves the card's files,
  // keys and reference data as they were (reads, selections, verifications,
  // security operations and authentications).
  static bool IsReadOnlyInstruction(unsigned char ins);

  static unsigned long long GetCurrentTimeInMiliseconds();
  static void WaitMiliseconds(unsigned long ms);

protected:
  virtual long _Init(unsigned long* flags) = 0;
  virtual long _Release() = 0;
  virtual long _WaitForChange(unsigned int timeoutMs, bool remember) = 0;
  virtual long _Connect(unsigned long* flags) = 0;
  virtual long _Disconnect(unsigned long* flags) = 0;
  virtual long _Reconnect(unsigned long* flags);
  virtual long _CardState(unsigned char* atr, unsigned int* atrLen) = 0;
  virtual long _Lock() = 0;
  virtual long _Unlock() = 0;
  virtual long _TransmitAPDU(unsigned char const* cmd, unsigned int cmdLen, unsigned char* resp,
                             unsigned int* respLen) = 0;

  long HandleConnectProtocolNegotiate(unsigned long request);
  long HandleConnectShareNegotiate(unsigned long request);
  long HandleReconnectProtocolNegotiate(unsigned long request);

  bool m_bAutoGetResponse = true;
  std::uint16_t m_lastSw = 0;
  unsigned char* m_sendBuf = nullptr;
  std::uint32_t m_sendBufSize = 0;
  unsigned char* m_recvBuf = nullptr;
  std::uint32_t m_recvBufSize = 0;
  unsigned long m_flags = 0;
  bool m_bInited = false;
  bool m_bConnected = false;
  char* m_name = nullptr;
  SCReaderCardLink* m_pCard = nullptr;
  std::uint32_t m_lockCount = 0;
  Params m_params;

private:
  std::uint64_t m_cardEpoch = 0;
  long WaitForPresence(unsigned int timeoutMs, bool wantCard);
  long ProtocolsAllowed(unsigned long* protocols) const;
};

// Precondition texts of the reader.
extern const char* const kSCReaderNotInited;
extern const char* const kSCCardNotConnected;
extern const char* const kSCCardConnectedTwice;

#endif
