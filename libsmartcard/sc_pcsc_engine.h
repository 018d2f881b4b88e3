// The state, status and transmit logic that the PC/SC-style reader back ends
// share. A back end describes itself once (its bound library, its class name
// for precondition texts, its trace writer and its status translation) and its
// reader class calls these steps with its own handles.
#ifndef LIBSMARTCARD_SC_PCSC_ENGINE_H
#define LIBSMARTCARD_SC_PCSC_ENGINE_H

#include <cstdarg>
#include <cstddef>
#include <string>

#include "sc_pcsc.h"

struct SCPcscBackend {
  SCPcscLibrary& lib;
  // "<className>::<function>(): <text>" is the text of a broken precondition.
  const char* className;
  // One trace line; the writer itself decides whether tracing is on.
  void (*logv)(const char* function, bool start, long code, const char* format, va_list args);
  bool (*logEnabled)();
  long (*translate)(long code);
};

// One symbol to bind: `withA` also tries the name with "A" appended.
struct SCPcscBinding {
  const char* name;
  void** slot;
  bool required;
  bool withA;
};

class SCPcscEngine {
public:
  // PC/SC status values used by both back ends.
  static constexpr long kSuccess = 0;
  static constexpr long kInvalidHandle = 0x80100003L;
  static constexpr long kInsufficientBuffer = 0x80100008L;
  static constexpr long kTimeout = 0x8010000AL;
  static constexpr long kNoLibrary = -1;

  constexpr explicit SCPcscEngine(const SCPcscBackend& backend) : m_be(backend) {}

  void Log(const char* function, bool start, long code, const char* format, ...) const
    __attribute__((format(printf, 5, 6)));
  [[noreturn]] void Precondition(const char* function, const char* text) const;

  // Binds every symbol of `table` from `handle`; false with the loader's text
  // when a required one is missing (the handle is then closed).
  static bool BindAll(void* handle, const char* prefix, const SCPcscBinding* table, std::size_t count,
                      std::string* error);

  // The reader names of the service (after the library is loaded). With
  // `bufferNeedsSize` a buffer without a size is not handed to the library.
  long ReaderList(char* buffer, unsigned int* size, unsigned int scope, bool bufferNeedsSize) const;
  bool IsValidContext(const SCARDCONTEXT* context) const;
  // A new context for the scope in *flags; *flags then names the scope used.
  long Establish(const char* name, unsigned long* flags, SCARDCONTEXT* context) const;
  // Releases the context; *released says the reader's other state is to go too.
  long ReleaseContext(const char* name, SCARDCONTEXT& context, bool* released) const;
  // A lost context is marked (-1) and traced as "<text with the reader name>".
  bool ContextLost(const char* pcscFunction, const char* text, const char* name, SCARDCONTEXT& context) const;
  // The checks in front of every call on a connected card: 0 to go on, else
  // the result to return.
  long Enter(const char* pcscFunction, const char* function, const char* name, SCARDCONTEXT& context,
             SCARDHANDLE card) const;
  void ConnectPreconditions(const char* function, SCARDCONTEXT context, SCARDHANDLE card, const char* name,
                            const unsigned long* flags, bool reconnect) const;
  // The traced connect; with `retryT0` an unresponsive card on T=0|T=1 is
  // asked once more on T=0.
  LONG Connect(const char* name, SCARDCONTEXT context, DWORD share, DWORD protocols, SCARDHANDLE* card,
               DWORD* active, bool retryT0) const;
  long Disconnect(const char* name, SCARDCONTEXT& context, SCARDHANDLE& card, DWORD disposition) const;
  long Transaction(bool begin, const char* name, SCARDCONTEXT& context, SCARDHANDLE card) const;
  long Transmit(const char* name, SCARDCONTEXT& context, SCARDHANDLE card, const SCARD_IO_REQUEST* pci,
                unsigned char const* cmd, unsigned int cmdLen, unsigned char* resp, unsigned int* respLen) const;
  // The raw status of the card and its ATR; `logBuffers` traces the caller's
  // buffer addresses.
  long Status(const char* name, SCARDHANDLE card, unsigned char* atr, unsigned int* atrLen, bool logBuffers) const;
  long CardState(const char* name, SCARDCONTEXT& context, SCARDHANDLE card, unsigned char* atr,
                 unsigned int* atrLen, bool logBuffers) const;
  // One status-change call on the reader's record. `contextAsPointer` traces
  // the context as a pointer; `retryEmpty` looks once more when the service
  // reports the card gone and has no error texts of its own.
  LONG StatusChange(const char* name, SCARDCONTEXT context, DWORD last, DWORD* now, unsigned int timeoutMs,
                    bool contextAsPointer, bool retryEmpty) const;
  static long ConvertChangeFlags(unsigned long state, bool withChange, bool connected);

  // The start of a wait for a change: the state to wait from (the remembered
  // one, or what the service reports now). True with *result when the wait
  // ends here: an error, or no time to wait.
  template <typename Reader, typename State>
  bool WaitStart(Reader& reader, const char* name, unsigned int timeoutMs, bool remember, State& remembered,
                 bool& haveRemembered, State* last, long* result) const
  {
    *last = remembered;
    if (haveRemembered && remember)
      return false;
    State now = 0;
    LONG rv = reader.GetStatusChange(0, &now, 0);
    if (rv != kSuccess && rv != kTimeout) {
      Log("SCardGetStatusChange", false, rv, "_WaitForChange(%s): rvPcsc not SCARD_S_SUCCESS or SCARD_E_TIMEOUT!",
          name);
      *result = m_be.translate(rv);
      return true;
    }
    if (timeoutMs == 0) {
      if (remember) {
        remembered = now;
        haveRemembered = true;
      }
      *result = reader.ConvertChangeFlags(now, true);
      return true;
    }
    *last = now;
    return false;
  }

  const SCPcscBackend& Backend() const { return m_be; }

private:
  const SCPcscBackend& m_be;
};

// The row of a status: the back end's own rows first, then those of the
// service that both back ends share.
const SCPcscErrorRow* scPcscFindServiceError(const SCPcscErrorRow* own, unsigned int ownCount, long code);

unsigned int scPcscHex32(long v);
unsigned long long scPcscMonotonicMs();

#endif
