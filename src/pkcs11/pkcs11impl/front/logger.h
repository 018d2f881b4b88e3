// Pkcs11Logger: one entry of the module's call log becomes one line of the
// card log ("<prefix><function>() <tag><<rv name>> <message>"); the Print
// helpers turn buffers, lists, mechanisms and templates into entry texts.
#ifndef PKCS11IMPL_LOGGER_H
#define PKCS11IMPL_LOGGER_H

#include <cstdarg>

#include "p11types.h"

enum Pkcs11LogState {
  StateError = 0,
  StateStarting = 1,
  StateInside = 2,
  StateComplete = 3,
  StateWarning = 4,
  StateInfo = 5,
  StateDebug = 6,
};

class Pkcs11Logger {
public:
  static constexpr unsigned LogEnabled = 0x1;
  static constexpr unsigned LogDebugEnabled = 0x100;

  explicit Pkcs11Logger(const char* prefix);
  ~Pkcs11Logger();
  Pkcs11Logger(const Pkcs11Logger&) = delete;
  Pkcs11Logger& operator=(const Pkcs11Logger&) = delete;

  void LogEntry(const char* function, int state, CK_RV rv, const char* fmt, ...) const
    __attribute__((format(printf, 5, 6)));
  void VarLogEntry(const char* function, int state, CK_RV rv, const char* fmt, va_list args) const
    __attribute__((format(printf, 5, 0)));

  bool IsEnabled() const { return (flags & LogEnabled) != 0; }
  void Enable(bool on) { flags = on ? (flags | LogEnabled) : (flags & ~LogEnabled); }
  void EnableByState(int state, bool on);
  const char* GetPrefix() const { return logPrefix; }

  // The texts below are new arrays owned by the caller (FreeMem).
  static char* PrintBuffer(const unsigned char* data, CK_ULONG len);
  static char* PrintMechanism(const CK_MECHANISM* mechanism, const char* separator = "\n");
  static char* PrintUlongList(const CK_ULONG* list, const CK_ULONG* count, bool hex, bool values, bool withLen);
  static char* PrintMechanismTypeList(const CK_ULONG* list, CK_ULONG count);
  static char* PrintTemplate(const CK_ATTRIBUTE* attributes, CK_ULONG count, bool withValues, const char* separator);
  static void FreeMem(char* text);
  static void FreeMemAndUnset(char** text);
  static void FreeMemAndUnset(int n, ...);

  unsigned int flags = 0;
  char* logPrefix = nullptr;
};

// Assembles one entry and hands it to the card log.
void Pkcs11Logger_WriteLogEntry(const char* prefix, const char* function, int state, CK_RV rv, const char* fmt,
                                va_list args) __attribute__((format(printf, 5, 0)));

#endif
