// The simulated reader back end ("VORTA-SECK" in the reader registry).
//
// It drives a separate simulated reader library ("libnolbex.so" by default)
// that exports PC/SC-style functions under names with a configurable prefix.
// It works like the PC/SC back end, with a smaller symbol set, no reader probe,
// no connect retry and its own status translation.
#ifndef LIBSMARTCARD_SC_SIM_H
#define LIBSMARTCARD_SC_SIM_H

#include "sc_pcsc.h"

class SCReaderNolbex : public SCReaderPcscStyle {
public:
  enum FuncDir { FUNC_START = 0, FUNC_COMPLETE = 1 };

  explicit SCReaderNolbex(char const* readerName);
  ~SCReaderNolbex() override;

  static long GetReaderList(char* buffer, unsigned int* size, unsigned int scope);
  static SCReader* CreateReaderClass(char const* readerName);
  // `path` null or empty: "libnolbex.so"; `prefix` null: no prefix (at most 60
  // characters).
  static long LoadNolbexFunctions(char const* path, char const* prefix);
  static void UnloadNolbexFunctions();
  static char const* GetLoadErrorDescription();
  static bool IsLibraryLoaded();
  static char const* GetFunctionPrefix();

  static void EnableLogging(bool on);
  static bool IsLoggingEnabled();
  static char const* GetSymbolicErrorCode(long code);
  static char const* GetErrorDescription(long code);
  static long TranslateNolbexError(long code);
  static void LogEntry(char const* function, FuncDir direction, long code, char const* format, ...)
    __attribute__((format(printf, 4, 5)));

  static char const* const subsystemName;

  long GetStatusChange(unsigned int lastState, unsigned int* newState, unsigned int timeoutMs);
  long ConvertChangeFlags(unsigned int state, bool withChange) const;

protected:
  long _Init(unsigned long* flags) override;
  long _WaitForChange(unsigned int timeoutMs, bool remember) override;
  long _Connect(unsigned long* flags) override;
  void OnContextReleased() override { m_rememberedState = 0; }
  DWORD DisconnectDisposition(unsigned long flags) const override;
  const SCARD_IO_REQUEST* TransmitPci(SCARD_IO_REQUEST* local) const override;

private:
  std::uint32_t m_rememberedState = 0;

  static bool m_bEnableLog;
};

extern SCNolbexLibrary nolbexLibrary;

#endif
