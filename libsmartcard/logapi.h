// The card log: one process-wide destination (a file or standard error), off
// until a caller picks one. The destination is set once at start-up by the
// owner of the process and is not guarded. Callers mask secrets before logging.
#ifndef LIBSMARTCARD_LOGAPI_H
#define LIBSMARTCARD_LOGAPI_H

#include <cstdarg>

extern "C" {

// A non-empty path: checks that the file can be appended to (created with mode
// 0600) and remembers it, cut at 1024 characters; returns the system error number
// when it cannot be opened, leaving the destination unchanged. A null or empty
// path selects standard error (2 when the process has none). 0 on success.
int logAddFileLog(const char* path);
// Switches the log off.
void logDelFileLog(void);

// One line "<time> [<pid>, <tid>]: <text>". Module and level are ignored.
void logWrite(const char* module, int level, const char* text);
void logWriteVar(const char* module, int level, const char* format, ...) __attribute__((format(printf, 3, 4)));
void logWriteArgPtr(const char* module, int level, const char* format, va_list arguments)
  __attribute__((format(printf, 3, 0)));

// Local time "YYYY-MM-DD, hh:mm:ss.mmm" into a buffer of at least 50 bytes.
char* getStrCurrentTime(char* buffer);

// Kept for callers; they have no effect.
int logInitialize(void);
void logFinalize(void);
void logSetLevel(int level);
void logEnableModule(const char* module);
void logDisableModule(const char* module);
int logAddModule(const char* module);

}

#endif
