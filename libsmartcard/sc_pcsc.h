// The PC/SC reader back end ("PC/SC" in the reader registry).
//
// pcsc-lite is loaded at run time and bound symbol by symbol; the library is
// never linked, so a machine without it still runs everything that needs no
// reader. The PC/SC types are pcsc-lite's own (on amd64 DWORD is unsigned long
// and LONG long), so every call matches the library's real prototypes.
#ifndef LIBSMARTCARD_SC_PCSC_H
#define LIBSMARTCARD_SC_PCSC_H

#include <cstdarg>
#include <cstddef>
#include <cstdint>
#include <mutex>

#include <winscard.h>

#include "sc_pcsc_style.h"
#include "sc_reader.h"

// One bound PC/SC library: entry points, handle, load state and the loader's
// text of a failed attempt. Shared in shape by the PC/SC and the simulated back
// end; each binds its own instance.
struct SCPcscLibrary {
  using EstablishContextFn = LONG (*)(DWORD, LPCVOID, LPCVOID, LPSCARDCONTEXT);
  using ReleaseContextFn = LONG (*)(SCARDCONTEXT);
  using ConnectFn = LONG (*)(SCARDCONTEXT, LPCSTR, DWORD, DWORD, LPSCARDHANDLE, LPDWORD);
  using ReconnectFn = LONG (*)(SCARDHANDLE, DWORD, DWORD, DWORD, LPDWORD);
  using DisconnectFn = LONG (*)(SCARDHANDLE, DWORD);
  using BeginTransactionFn = LONG (*)(SCARDHANDLE);
  using EndTransactionFn = LONG (*)(SCARDHANDLE, DWORD);
  using StatusFn = LONG (*)(SCARDHANDLE, LPSTR, LPDWORD, LPDWORD, LPDWORD, LPBYTE, LPDWORD);
  using GetStatusChangeFn = LONG (*)(SCARDCONTEXT, DWORD, SCARD_READERSTATE*, DWORD);
  using ControlFn = LONG (*)(SCARDHANDLE, DWORD, LPCVOID, DWORD, LPVOID, DWORD, LPDWORD);
  using TransmitFn = LONG (*)(SCARDHANDLE, const SCARD_IO_REQUEST*, LPCBYTE, DWORD, SCARD_IO_REQUEST*, LPBYTE,
                              LPDWORD);
  using ListReaderGroupsFn = LONG (*)(SCARDCONTEXT, LPSTR, LPDWORD);
  using ListReadersFn = LONG (*)(SCARDCONTEXT, LPCSTR, LPSTR, LPDWORD);
  using CancelFn = LONG (*)(SCARDCONTEXT);
  using GetAttribFn = LONG (*)(SCARDHANDLE, DWORD, LPBYTE, LPDWORD);
  using SetAttribFn = LONG (*)(SCARDHANDLE, DWORD, LPCBYTE, DWORD);
  using StringifyFn = const char* (*)(LONG);
  using SetTimeoutFn = LONG (*)(SCARDCONTEXT, DWORD);
  using CancelTransactionFn = LONG (*)(SCARDHANDLE);
  using IsValidContextFn = LONG (*)(SCARDCONTEXT);
  using GetVersionFn = LONG (*)(void);

  EstablishContextFn establishContext = nullptr;
  ReleaseContextFn releaseContext = nullptr;
  ReconnectFn reconnect = nullptr;
  DisconnectFn disconnect = nullptr;
  BeginTransactionFn beginTransaction = nullptr;
  EndTransactionFn endTransaction = nullptr;
  ControlFn control = nullptr;
  TransmitFn transmit = nullptr;
  CancelFn cancel = nullptr;
  GetAttribFn getAttrib = nullptr;
  SetAttribFn setAttrib = nullptr;
  ConnectFn connect = nullptr;
  StatusFn status = nullptr;
  GetStatusChangeFn getStatusChange = nullptr;
  ListReaderGroupsFn listReaderGroups = nullptr;
  ListReadersFn listReaders = nullptr;
  StringifyFn stringifyError = nullptr;
  SetTimeoutFn setTimeout = nullptr;
  CancelTransactionFn cancelTransaction = nullptr;
  IsValidContextFn isValidContext = nullptr;
  GetVersionFn getVersion = nullptr;
  const SCARD_IO_REQUEST* t0Pci = nullptr;
  const SCARD_IO_REQUEST* t1Pci = nullptr;
  const SCARD_IO_REQUEST* rawPci = nullptr;

  void* handle = nullptr;
  int loadState = -1;  // -1 never tried or unloaded, 0 a load failed (or one runs), 1 loaded
  char* loadError = nullptr;

  // The state is published last, after every entry point: a reader of another
  // thread that sees 1 sees the bound pointers.
  bool IsLoaded() const { return __atomic_load_n(&loadState, __ATOMIC_ACQUIRE) == 1; }
  // Opens the PC/SC library (null or empty: libpcsclite.so.1, then
  // libpcsclite.so) and binds its entry points. True when bound, now or by an
  // earlier call; false after a failure, with the reason in the load error
  // text. A failed attempt is not repeated until Clear.
  bool BindFunctions(const char* path);
  // Closes the library and forgets every entry point and the error text.
  void Clear();
  void SetLoadError(const char* text);

protected:
  // Held across every first binding: readers may open from two threads.
  static std::mutex& BindMutex();
  // Steps shared by the bindings: true when a result is already known (in *bound).
  bool StartAttempt(bool* bound);
  // Records the loader's (or the system's) text of a failed open or lookup.
  void SetLoaderError();
  void Publish() { __atomic_store_n(&loadState, 1, __ATOMIC_RELEASE); }
};

// The simulated card reader library: the PC/SC functions under an optional
// name prefix (at most 60 characters), in place of real readers.
struct SCNolbexLibrary : SCPcscLibrary {
  // Opens `path` (null or empty: libnolbex.so) and binds prefix + name for
  // each function. Same results and states as the PC/SC binding.
  bool BindFunctions(const char* path, const char* prefix);
};

// One row of a back end's error table.
struct SCPcscErrorRow {
  long code;
  const char* name;
  const char* text;
};

class SCReaderPcsc : public SCReaderPcscStyle {
public:
  enum FuncDir { FUNC_START = 0, FUNC_COMPLETE = 1 };

  explicit SCReaderPcsc(char const* readerName);
  ~SCReaderPcsc() override;

  // ---- the registry's entry points and the library ------------------------
  static long GetReaderList(char* buffer, unsigned int* size, unsigned int scope);
  static SCReader* CreateReaderClass(char const* readerName);
  static long LoadPcscFunctions(char const* path);
  static void UnloadPcscFunctions();
  static char const* GetLoadErrorDescription();
  static bool IsLibraryLoaded();

  static void EnableLogging(bool on);
  static bool IsLoggingEnabled();
  static char const* GetSymbolicErrorCode(unsigned int code);
  static char const* GetErrorDescription(unsigned int code);
  static long TranslatePcscError(long code);
  static void LogEntry(char const* function, FuncDir direction, unsigned int code, char const* format, ...)
    __attribute__((format(printf, 4, 5)));

  static char const* const subsystemName;

  // ---- per reader ----------------------------------------------------------------
  long CheckForPinpadPresent() override;
  long PerformPinOperation(PinOperationType op, unsigned char const* data, unsigned short dataLen, int, int, int,
                           int, PinType pinType, unsigned int, unsigned short, PinpadCallback callback,
                           void* context, unsigned char* resp, unsigned short* respLen) override;
  char const* GetVendorName() override { return m_vendorName; }
  unsigned long GetReaderVersion() override { return m_readerVersion; }

  // The raw PC/SC call on the reader's one reader-state record.
  long GetStatusChange(unsigned long lastState, unsigned long* newState, unsigned int timeoutMs);
  // The reader state word of a PC/SC event state; `withChange` keeps the
  // changed bit (0x8000).
  long ConvertChangeFlags(unsigned long pcscState, bool withChange) const;
  long PcscCheckPinpadPresent(CardContext* context, char const* readerName);

  CardContext GetContextHandle() const { return m_hContext; }

protected:
  long _Init(unsigned long* flags) override;
  long _WaitForChange(unsigned int timeoutMs, bool remember) override;
  long _Connect(unsigned long* flags) override;
  long _Reconnect(unsigned long* flags) override;
  void OnContextReleased() override;
  DWORD DisconnectDisposition(unsigned long flags) const override;
  const SCARD_IO_REQUEST* TransmitPci(SCARD_IO_REQUEST* local) const override;

private:
  std::uint64_t m_rememberedState = 0;
  char* m_vendorName = nullptr;
  std::uint32_t m_readerVersion = 0;

  static bool m_bEnableLog;
};

extern SCPcscLibrary pcscLibrary;

// ---- shared by the PC/SC-style back ends ---------------------------------------

// The first row of `table[0..count)` whose code equals `code`, or null.
const SCPcscErrorRow* scPcscFindErrorRow(const SCPcscErrorRow* table, unsigned int count, long code);

// Writes one trace line through the card log: the head "<subsystem>: <prefix><function>() [...]",
// then ": " and the detail (formatted when `format` holds a '%'). A line that
// would not fit in 4096 bytes is written as the head with "... \" and the
// detail on a line of its own.
void scPcscWriteLog(char const* subsystem, char const* prefix, char const* function, bool start, bool ok,
                    char const* name, char const* text, char const* format, va_list args);

// The names of a multi-string joined by commas, at most `length` bytes read.
void scPcscJoinNames(char const* list, unsigned long length, char* out, std::size_t outSize);

// Binds `name`, or `name` + "A" when `withA` and the plain name is missing.
void* scPcscBindSymbol(void* handle, char const* prefix, char const* name, bool withA);

#endif
