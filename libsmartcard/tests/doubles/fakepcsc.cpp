// A scripted PC/SC-style library for the reader back-end tests.
//
// It exports the PC/SC functions under FAKE_PREFIX (empty for the PC/SC back
// end, "Sim" for the simulated one), optionally only with "A" appended, and
// optionally without pcsc_stringify_error or the raw protocol record. Behind
// the readers sit cardsim cards. The tests script it through the fake_*
// functions (see fakepcsc.h) and read back the calls it saw.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <winscard.h>
#include <reader.h>

#include "cardsim_card.h"
#include "cardsim_classic.h"
#include "cardsim_ias.h"
#include "fakepcsc.h"

#define FAKE_CAT2(a, b) a##b
#define FAKE_CAT(a, b) FAKE_CAT2(a, b)
#define FAKE_NAME(n) FAKE_CAT(FAKE_PREFIX, n)
#ifdef FAKE_A_NAMES
#define FAKE_NAME_A(n) FAKE_CAT(FAKE_NAME(n), A)
#else
#define FAKE_NAME_A(n) FAKE_NAME(n)
#endif
#define FAKE_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

struct Reader {
  std::string name;
  bool present = true;
  bool mute = false;
  unsigned long events = 0;  // the service's event counter (bits 16 to 31)
  cardsim::Card card;
  long exclusiveHolder = 0;
  int sharedHolders = 0;
  // A ClassIC card hosted instead of the generic one (fake_host_classic).
  std::shared_ptr<cardsim::ClassicCard> classic;
  // An IAS-ECC card hosted instead of the generic one (fake_host_ias).
  std::shared_ptr<cardsim::IasCard> ias;
  // Answer replay (fake_set_replay): 1 records every answer by its command,
  // 2 answers recorded commands from the record without asking the card.
  int replay = 0;
  std::map<cardsim::Bytes, cardsim::Bytes> canned;
};

struct Force {
  std::string function;
  long result;
  int times;
};

struct Handle {
  long id;
  std::size_t reader;
  DWORD share;
  DWORD protocol;
};

struct State {
  std::vector<Reader> readers;
  std::vector<long> contexts;
  std::vector<Handle> handles;
  std::vector<Force> forces;
  std::string calls;
  bool contextsValid = true;
  bool serviceDown = false;
  std::string vendor = "Fake Vendor";
  unsigned long version = 0x01020003;
  int insertAfterPolls = -1;
  int removeAfterPolls = -1;
  long nextId = 0x100;
  bool bogusLengths = false;  // report lengths beyond the buffers given
  std::vector<unsigned char> lastCommand;
  bool quiet = false;  // no call log (fake_set_quiet)
};

State& st()
{
  static State s;
  return s;
}

void logCall(const std::string& line)
{
  if (!st().quiet)
    st().calls += line + "\n";
}

const cardsim::Bytes& atrOf(const Reader& r)
{
  return r.classic ? r.classic->Atr() : r.ias ? r.ias->Atr() : r.card.Atr();
}

void resetCard(Reader& r)
{
  if (r.classic)
    r.classic->Reset();
  else if (r.ias)
    r.ias->Reset();
  else
    r.card.Reset();
}

cardsim::Bytes processOn(Reader& r, const cardsim::Bytes& apdu)
{
  if (r.replay == 2) {
    const auto hit = r.canned.find(apdu);
    if (hit != r.canned.end())
      return hit->second;
  }
  cardsim::Bytes out = r.classic ? r.classic->Process(apdu) : r.ias ? r.ias->Process(apdu) : r.card.Process(apdu);
  if (r.replay == 1)
    r.canned[apdu] = out;
  return out;
}

bool forced(const char* function, long* result)
{
  for (Force& f : st().forces)
    if (f.function == function && f.times != 0) {
      if (f.times > 0)
        --f.times;
      *result = f.result;
      return true;
    }
  return false;
}

bool validContext(SCARDCONTEXT c)
{
  if (!st().contextsValid)
    return false;
  for (long x : st().contexts)
    if (x == c)
      return true;
  return false;
}

Handle* findHandle(SCARDHANDLE h)
{
  for (Handle& x : st().handles)
    if (x.id == h)
      return &x;
  return nullptr;
}

long readerIndex(const char* name)
{
  for (std::size_t i = 0; i < st().readers.size(); ++i)
    if (name != nullptr && st().readers[i].name == name)
      return static_cast<long>(i);
  return -1;
}

void defaults()
{
  State& s = st();
  s = State();
  Reader r;
  r.name = "Fake Reader 0";
  r.events = 1;
  // A program that cannot script the library (a PKCS#11 consumer loading a
  // module over it) gets its first card from the image this names.
  if (const char* image = std::getenv("FAKEPCSC_CARD_IMAGE"))
    r.card.LoadImage(image);
  s.readers.push_back(r);
}

void dropHandle(SCARDHANDLE h)
{
  auto& v = st().handles;
  for (std::size_t i = 0; i < v.size(); ++i)
    if (v[i].id == h) {
      Reader& r = st().readers[v[i].reader];
      if (r.exclusiveHolder == h)
        r.exclusiveHolder = 0;
      else if (v[i].share == SCARD_SHARE_SHARED && r.sharedHolders > 0)
        --r.sharedHolders;
      v.erase(v.begin() + static_cast<std::ptrdiff_t>(i));
      return;
    }
}

void dispose(Reader& r, DWORD disposition)
{
  if (disposition == SCARD_RESET_CARD || disposition == SCARD_UNPOWER_CARD)
    resetCard(r);
}

unsigned long readerState(const Reader& r)
{
  unsigned long s = r.events << 16;
  if (!r.present)
    return s | SCARD_STATE_EMPTY;
  s |= SCARD_STATE_PRESENT;
  if (r.mute)
    s |= SCARD_STATE_MUTE;
  if (r.exclusiveHolder != 0)
    s |= SCARD_STATE_EXCLUSIVE | SCARD_STATE_INUSE;
  else if (r.sharedHolders != 0)
    s |= SCARD_STATE_INUSE;
  return s;
}

}  // namespace

// ---- scripting ------------------------------------------------------------------------

FAKE_EXPORT void fake_reset() { defaults(); }

FAKE_EXPORT void fake_set_readers(const char* const* names, int count)
{
  st().readers.clear();
  for (int i = 0; i < count; ++i) {
    Reader r;
    r.name = names[i];
    r.events = 1;
    st().readers.push_back(r);
  }
}

FAKE_EXPORT void fake_set_card(int reader, int present, int mute)
{
  if (reader < 0 || static_cast<std::size_t>(reader) >= st().readers.size())
    return;
  Reader& r = st().readers[static_cast<std::size_t>(reader)];
  if (r.present != (present != 0))
    ++r.events;
  r.present = present != 0;
  r.mute = mute != 0;
  if (!r.present)
    resetCard(r);
}

// Swaps the card of a reader for one over a file-system image (a new card:
// the reader's event counter moves); false when the image does not read.
FAKE_EXPORT int fake_load_image(int reader, const char* path)
{
  if (reader < 0 || static_cast<std::size_t>(reader) >= st().readers.size() || path == nullptr)
    return 0;
  Reader& r = st().readers[static_cast<std::size_t>(reader)];
  cardsim::Card card;
  if (!card.LoadImage(path))
    return 0;
  r.card = card;
  r.classic.reset();
  r.ias.reset();
  ++r.events;
  return 1;
}

// Swaps the card of a reader for the ClassIC card simulator, with the applet
// installed or not yet (a new card: the reader's event counter moves).
FAKE_EXPORT int fake_host_classic(int reader, int installed)
{
  if (reader < 0 || static_cast<std::size_t>(reader) >= st().readers.size())
    return 0;
  Reader& r = st().readers[static_cast<std::size_t>(reader)];
  r.classic = std::make_shared<cardsim::ClassicCard>(installed != 0);
  r.ias.reset();
  r.canned.clear();
  r.replay = 0;
  ++r.events;
  return 1;
}

// Swaps the card of a reader for the IAS-ECC card simulator of `model` (see
// cardsim::IasCard; a new card: the reader's event counter moves). With
// `secureMessaging` 0 the personalised models name no secure-messaging key
// in their TokenInfo, so that a consumer talks to the card in plain.
FAKE_EXPORT int fake_host_ias(int reader, int model, int secureMessaging)
{
  if (reader < 0 || static_cast<std::size_t>(reader) >= st().readers.size() || model < 0 ||
      model > cardsim::IasCard::kModelBlankWithRules)
    return 0;
  Reader& r = st().readers[static_cast<std::size_t>(reader)];
  r.ias = std::make_shared<cardsim::IasCard>(model);
  if (secureMessaging == 0 &&
      (model == cardsim::IasCard::kModelPersonalised || model == cardsim::IasCard::kModelNotActivated))
    r.ias->SetDhParameters({}, 0, false);
  r.classic.reset();
  r.canned.clear();
  r.replay = 0;
  ++r.events;
  return 1;
}

// 0: the card answers; 1: it answers and every answer is recorded under its
// command; 2: a recorded command gets its recorded answer without reaching the
// card (a canned-answer card), other commands go to the card.
FAKE_EXPORT void fake_set_replay(int reader, int mode)
{
  if (reader < 0 || static_cast<std::size_t>(reader) >= st().readers.size())
    return;
  st().readers[static_cast<std::size_t>(reader)].replay = mode;
}

// Stops (or resumes) the call log, which otherwise grows with every call.
FAKE_EXPORT void fake_set_quiet(int quiet) { st().quiet = quiet != 0; }

FAKE_EXPORT void fake_force(const char* function, long result, int times)
{
  st().forces.push_back(Force{function, result, times});
}

FAKE_EXPORT void fake_set_contexts_valid(int valid) { st().contextsValid = valid != 0; }
FAKE_EXPORT void fake_set_service_down(int down) { st().serviceDown = down != 0; }
FAKE_EXPORT void fake_set_vendor(const char* vendor, unsigned long version)
{
  st().vendor = vendor != nullptr ? vendor : "";
  st().version = version;
}
FAKE_EXPORT void fake_set_bogus_lengths(int on) { st().bogusLengths = on != 0; }
FAKE_EXPORT void fake_insert_after(int polls) { st().insertAfterPolls = polls; }
FAKE_EXPORT void fake_remove_after(int polls) { st().removeAfterPolls = polls; }
FAKE_EXPORT const char* fake_calls() { return st().calls.c_str(); }
FAKE_EXPORT void fake_clear_calls() { st().calls.clear(); }
FAKE_EXPORT int fake_open_contexts() { return static_cast<int>(st().contexts.size()); }
FAKE_EXPORT int fake_open_handles() { return static_cast<int>(st().handles.size()); }
FAKE_EXPORT unsigned int fake_pin_tries(int reader)
{
  return st().readers.at(static_cast<std::size_t>(reader)).card.PinTries();
}

// ---- the PC/SC functions ----------------------------------------------------------------

FAKE_EXPORT LONG FAKE_NAME(SCardEstablishContext)(DWORD scope, LPCVOID, LPCVOID, LPSCARDCONTEXT ctx)
{
  logCall("SCardEstablishContext scope=" + std::to_string(scope));
  long r = 0;
  if (forced("SCardEstablishContext", &r))
    return r;
  if (st().serviceDown)
    return SCARD_E_NO_SERVICE;
  *ctx = st().nextId++;
  st().contexts.push_back(*ctx);
  st().contextsValid = true;
  return SCARD_S_SUCCESS;
}

FAKE_EXPORT LONG FAKE_NAME(SCardReleaseContext)(SCARDCONTEXT ctx)
{
  logCall("SCardReleaseContext");
  auto& v = st().contexts;
  for (std::size_t i = 0; i < v.size(); ++i)
    if (v[i] == ctx) {
      v.erase(v.begin() + static_cast<std::ptrdiff_t>(i));
      return st().contextsValid ? SCARD_S_SUCCESS : SCARD_E_INVALID_HANDLE;
    }
  return SCARD_E_INVALID_HANDLE;
}

FAKE_EXPORT LONG FAKE_NAME(SCardIsValidContext)(SCARDCONTEXT ctx)
{
  return validContext(ctx) ? SCARD_S_SUCCESS : SCARD_E_INVALID_HANDLE;
}

FAKE_EXPORT LONG FAKE_NAME_A(SCardListReaders)(SCARDCONTEXT ctx, LPCSTR, LPSTR buffer, LPDWORD size)
{
  if (ctx != 0 && !validContext(ctx))
    return SCARD_E_INVALID_HANDLE;
  long r = 0;
  if (forced("SCardListReaders", &r))
    return r;
  std::string multi;
  for (const Reader& x : st().readers)
    multi += x.name + '\0';
  if (multi.empty())
    return SCARD_E_NO_READERS_AVAILABLE;
  multi += '\0';
  if (buffer == nullptr) {
    *size = multi.size();
    return SCARD_S_SUCCESS;
  }
  if (*size < multi.size()) {
    *size = multi.size();
    return SCARD_E_INSUFFICIENT_BUFFER;
  }
  std::memcpy(buffer, multi.data(), multi.size());
  *size = multi.size();
  return SCARD_S_SUCCESS;
}

FAKE_EXPORT LONG FAKE_NAME_A(SCardListReaderGroups)(SCARDCONTEXT, LPSTR, LPDWORD) { return SCARD_E_UNSUPPORTED_FEATURE; }

FAKE_EXPORT LONG FAKE_NAME_A(SCardConnect)(SCARDCONTEXT ctx, LPCSTR name, DWORD share, DWORD protocols,
                                           LPSCARDHANDLE card, LPDWORD active)
{
  logCall("SCardConnect reader=" + std::string(name != nullptr ? name : "") + " share=" + std::to_string(share) +
          " protocols=" + std::to_string(protocols));
  if (!validContext(ctx))
    return SCARD_E_INVALID_HANDLE;
  long r = 0;
  if (forced("SCardConnect", &r))
    return r;
  long i = readerIndex(name);
  if (i < 0)
    return SCARD_E_UNKNOWN_READER;
  Reader& rd = st().readers[static_cast<std::size_t>(i)];
  DWORD proto = 0;
  if (share != SCARD_SHARE_DIRECT) {
    if (!rd.present)
      return SCARD_E_NO_SMARTCARD;
    if (rd.mute)
      return SCARD_W_UNRESPONSIVE_CARD;
    if (rd.exclusiveHolder != 0 || (share == SCARD_SHARE_EXCLUSIVE && rd.sharedHolders != 0))
      return SCARD_E_SHARING_VIOLATION;
    if ((protocols & SCARD_PROTOCOL_T1) != 0)
      proto = SCARD_PROTOCOL_T1;
    else if ((protocols & SCARD_PROTOCOL_T0) != 0)
      proto = SCARD_PROTOCOL_T0;
    else if ((protocols & SCARD_PROTOCOL_RAW) != 0)
      proto = SCARD_PROTOCOL_RAW;
    else
      return SCARD_E_INVALID_VALUE;
    rd.card.SetT0(proto == SCARD_PROTOCOL_T0);
  }
  Handle h{st().nextId++, static_cast<std::size_t>(i), share, proto};
  st().handles.push_back(h);
  if (share == SCARD_SHARE_EXCLUSIVE)
    rd.exclusiveHolder = h.id;
  else if (share == SCARD_SHARE_SHARED)
    ++rd.sharedHolders;
  *card = h.id;
  *active = proto;
  return SCARD_S_SUCCESS;
}

FAKE_EXPORT LONG FAKE_NAME(SCardReconnect)(SCARDHANDLE card, DWORD share, DWORD protocols, DWORD init,
                                           LPDWORD active)
{
  logCall("SCardReconnect share=" + std::to_string(share) + " protocols=" + std::to_string(protocols) +
          " disposition=" + std::to_string(init));
  long r = 0;
  if (forced("SCardReconnect", &r))
    return r;
  Handle* h = findHandle(card);
  if (h == nullptr)
    return SCARD_E_INVALID_HANDLE;
  Reader& rd = st().readers[h->reader];
  dispose(rd, init);
  h->protocol = (protocols & SCARD_PROTOCOL_T1) != 0 ? SCARD_PROTOCOL_T1 : SCARD_PROTOCOL_T0;
  rd.card.SetT0(h->protocol == SCARD_PROTOCOL_T0);
  *active = h->protocol;
  return SCARD_S_SUCCESS;
}

FAKE_EXPORT LONG FAKE_NAME(SCardDisconnect)(SCARDHANDLE card, DWORD disposition)
{
  logCall("SCardDisconnect disposition=" + std::to_string(disposition));
  Handle* h = findHandle(card);
  if (h == nullptr)
    return SCARD_E_INVALID_HANDLE;
  dispose(st().readers[h->reader], disposition);
  dropHandle(card);
  return SCARD_S_SUCCESS;
}

FAKE_EXPORT LONG FAKE_NAME(SCardBeginTransaction)(SCARDHANDLE card)
{
  logCall("SCardBeginTransaction");
  long r = 0;
  if (forced("SCardBeginTransaction", &r))
    return r;
  return findHandle(card) != nullptr ? SCARD_S_SUCCESS : SCARD_E_INVALID_HANDLE;
}

FAKE_EXPORT LONG FAKE_NAME(SCardEndTransaction)(SCARDHANDLE card, DWORD disposition)
{
  logCall("SCardEndTransaction disposition=" + std::to_string(disposition));
  long r = 0;
  if (forced("SCardEndTransaction", &r))
    return r;
  return findHandle(card) != nullptr ? SCARD_S_SUCCESS : SCARD_E_INVALID_HANDLE;
}

FAKE_EXPORT LONG FAKE_NAME_A(SCardStatus)(SCARDHANDLE card, LPSTR names, LPDWORD namesLen, LPDWORD state,
                                          LPDWORD protocol, LPBYTE atr, LPDWORD atrLen)
{
  logCall("SCardStatus");
  long r = 0;
  if (forced("SCardStatus", &r))
    return r;
  Handle* h = findHandle(card);
  if (h == nullptr)
    return SCARD_E_INVALID_HANDLE;
  const Reader& rd = st().readers[h->reader];
  std::string multi = rd.name + '\0' + '\0';
  if (*namesLen < multi.size()) {
    *namesLen = multi.size();
    return SCARD_E_INSUFFICIENT_BUFFER;
  }
  std::memcpy(names, multi.data(), multi.size());
  *namesLen = multi.size();
  if (!rd.present)
    return SCARD_W_REMOVED_CARD;
  *state = SCARD_PRESENT | SCARD_POWERED | SCARD_SPECIFIC;
  *protocol = h->protocol;
  const cardsim::Bytes& a = atrOf(rd);
  if (*atrLen < a.size())
    return SCARD_E_INSUFFICIENT_BUFFER;
  std::memcpy(atr, a.data(), a.size());
  *atrLen = a.size();
  if (st().bogusLengths) {
    *atrLen = 200;
    *namesLen = 100000;
  }
  return SCARD_S_SUCCESS;
}

FAKE_EXPORT LONG FAKE_NAME_A(SCardGetStatusChange)(SCARDCONTEXT ctx, DWORD timeout, SCARD_READERSTATE* states,
                                                   DWORD count)
{
  logCall("SCardGetStatusChange timeout=" + std::to_string(timeout) + " current=" +
          std::to_string(count != 0 ? states[0].dwCurrentState : 0));
  if (!validContext(ctx))
    return SCARD_E_INVALID_HANDLE;
  long r = 0;
  if (forced("SCardGetStatusChange", &r))
    return r;
  for (DWORD i = 0; i < count; ++i) {
    long idx = readerIndex(states[i].szReader);
    if (idx < 0) {
      states[i].dwEventState = SCARD_STATE_UNKNOWN | SCARD_STATE_CHANGED;
      return SCARD_E_UNKNOWN_READER;
    }
  }
  // Scripted insertions and removals happen after a number of polls.
  if (st().insertAfterPolls >= 0 && st().insertAfterPolls-- == 0)
    fake_set_card(0, 1, 0);
  if (st().removeAfterPolls >= 0 && st().removeAfterPolls-- == 0)
    fake_set_card(0, 0, 0);
  bool changed = false;
  for (DWORD i = 0; i < count; ++i) {
    const Reader& rd = st().readers[static_cast<std::size_t>(readerIndex(states[i].szReader))];
    unsigned long now = readerState(rd);
    unsigned long cur = states[i].dwCurrentState & ~static_cast<DWORD>(SCARD_STATE_CHANGED);
    if (now != cur) {
      changed = true;
      now |= SCARD_STATE_CHANGED;
    }
    states[i].dwEventState = now;
    const cardsim::Bytes& a = atrOf(rd);
    states[i].cbAtr = rd.present ? a.size() : 0;
    if (rd.present)
      std::memcpy(states[i].rgbAtr, a.data(), a.size());
  }
  return changed ? SCARD_S_SUCCESS : SCARD_E_TIMEOUT;
}

FAKE_EXPORT LONG FAKE_NAME(SCardControl)(SCARDHANDLE, DWORD, LPCVOID, DWORD, LPVOID, DWORD, LPDWORD)
{
  return SCARD_E_UNSUPPORTED_FEATURE;
}

FAKE_EXPORT LONG FAKE_NAME(SCardTransmit)(SCARDHANDLE card, const SCARD_IO_REQUEST* send, LPCBYTE cmd, DWORD cmdLen,
                                          SCARD_IO_REQUEST*, LPBYTE resp, LPDWORD respLen)
{
  if (!st().quiet)
    logCall("SCardTransmit protocol=" + std::to_string(send != nullptr ? send->dwProtocol : 99) +
            " pcilen=" + std::to_string(send != nullptr ? send->cbPciLength : 0) + " cmd=" +
            cardsim::toHex(cardsim::Bytes(cmd, cmd + cmdLen)));
  long r = 0;
  if (forced("SCardTransmit", &r))
    return r;
  Handle* h = findHandle(card);
  if (h == nullptr)
    return SCARD_E_INVALID_HANDLE;
  Reader& rd = st().readers[h->reader];
  if (!rd.present)
    return SCARD_W_REMOVED_CARD;
  cardsim::Bytes out = processOn(rd, cardsim::Bytes(cmd, cmd + cmdLen));
  if (*respLen < out.size())
    return SCARD_E_INSUFFICIENT_BUFFER;
  std::memcpy(resp, out.data(), out.size());
  *respLen = st().bogusLengths ? *respLen + 100 : out.size();
  return SCARD_S_SUCCESS;
}

FAKE_EXPORT LONG FAKE_NAME(SCardCancel)(SCARDCONTEXT) { return SCARD_S_SUCCESS; }

FAKE_EXPORT LONG FAKE_NAME(SCardGetAttrib)(SCARDHANDLE card, DWORD attribute, LPBYTE buffer, LPDWORD length)
{
  logCall("SCardGetAttrib " + std::to_string(attribute));
  if (findHandle(card) == nullptr)
    return SCARD_E_INVALID_HANDLE;
  if (attribute == SCARD_ATTR_VENDOR_NAME) {
    if (st().vendor.empty())
      return SCARD_E_UNSUPPORTED_FEATURE;
    if (*length < st().vendor.size() + 1)
      return SCARD_E_INSUFFICIENT_BUFFER;
    std::memcpy(buffer, st().vendor.c_str(), st().vendor.size() + 1);
    *length = st().vendor.size() + 1;
    if (st().bogusLengths) {  // no terminator, and a length past the buffer
      std::memset(buffer, 'V', *length = 256);
      *length = 5000;
    }
    return SCARD_S_SUCCESS;
  }
  if (attribute == SCARD_ATTR_VENDOR_IFD_VERSION) {
    if (*length < sizeof(DWORD))
      return SCARD_E_INSUFFICIENT_BUFFER;
    DWORD v = st().version;
    std::memcpy(buffer, &v, sizeof v);
    *length = sizeof v;
    return SCARD_S_SUCCESS;
  }
  return SCARD_E_UNSUPPORTED_FEATURE;
}

FAKE_EXPORT LONG FAKE_NAME(SCardSetAttrib)(SCARDHANDLE, DWORD, LPCBYTE, DWORD) { return SCARD_E_UNSUPPORTED_FEATURE; }

#ifndef FAKE_NO_STRINGIFY
FAKE_EXPORT const char* pcsc_stringify_error(const LONG code)
{
  static char text[64];
  std::snprintf(text, sizeof text, "fake text %lx", static_cast<unsigned long>(code));
  return text;
}
#endif

FAKE_EXPORT const SCARD_IO_REQUEST g_rgSCardT0Pci = {SCARD_PROTOCOL_T0, sizeof(SCARD_IO_REQUEST)};
FAKE_EXPORT const SCARD_IO_REQUEST g_rgSCardT1Pci = {SCARD_PROTOCOL_T1, sizeof(SCARD_IO_REQUEST)};
#ifndef FAKE_NO_RAW_PCI
FAKE_EXPORT const SCARD_IO_REQUEST g_rgSCardRawPci = {SCARD_PROTOCOL_RAW, sizeof(SCARD_IO_REQUEST)};
#endif

// The state starts with one reader holding a card.
namespace {
struct Init {
  Init() { defaults(); }
} g_init;
}  // namespace
