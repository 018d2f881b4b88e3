#pragma once
// The call log of the C interface. Every logged entry point hands a BEGIN and an
// END entry to the one process-wide writer; the writer drops them unless the
// environment variable MORVELAN_CALL_LOG, read once when the writer is made,
// switches it on: "file" appends to "morvelan.log" in the working directory
// (opened without following a symbolic link, created 0600), "syslog" sends the
// entries to the system log. Unset or any other value: nothing is written.
// In the file an entry becomes one line: level, time stamp, the function, thread
// id and text, and the parameter text.
//
// Secrets never reach the log: parameters are named, and the value of a parameter
// whose name marks a secret (see LogParams::isSecretName), or that the caller wraps
// with LogWriter::secret, is written as "***".
#include <atomic>
#include <cstddef>
#include <string>
#include <type_traits>

#include "zudavaruvo/LogFile.h"

// A parameter value the caller marks secret. It keeps only whether the value
// was present, never the value itself.
class LogSecret {
public:
  explicit LogSecret(bool present) : m_present(present) {}
  bool present() const { return m_present; }

private:
  bool m_present;
};

// The parameter text of an entry: "name: value, name: value". Values are made
// printable (control octets as \xNN) and long ones are cut, so that an entry stays
// one bounded line.
class LogParams {
public:
  // Longest value written in full; longer ones end in "...(N bytes)".
  static constexpr std::size_t kMaxValue = 256;

  LogParams& add(const char* name, const char* value);  // null → "NULL"
  LogParams& add(const char* name, const std::string& value);
  // Any integer, in decimal.
  template <class T, typename std::enable_if<std::is_integral<T>::value, int>::type = 0>
  LogParams& add(const char* name, T value)
  {
    return addNumber(name, std::to_string(value));
  }
  LogParams& add(const char* name, const LogSecret& value);
  // Octets written in hexadecimal (or "***" when the name marks a secret).
  LogParams& addBytes(const char* name, const void* data, std::size_t length);
  // A handle, written as its address.
  LogParams& addHandle(const char* name, const void* handle);

  const std::string& text() const { return m_text; }
  const char* c_str() const { return m_text.c_str(); }

  // Names whose values are always masked, compared without case: names ending in
  // "pass", "password", "pin" or "puk" ("pass", "proxyPass", "newPin", ...).
  static bool isSecretName(const char* name);

private:
  void item(const char* name, const std::string& value);
  LogParams& addNumber(const char* name, const std::string& decimal);

  std::string m_text;
};

class LogWriter {
public:
  // The process-wide writer. The first call makes it and reads MORVELAN_CALL_LOG
  // after the first initialisation; every call runs the initialisation step,
  // which changes nothing after the first. The application name is not kept.
  static LogWriter& Get(const char* applicationName = nullptr);

  // A writer of its own appending to `fileName` (null or empty: off). The file
  // is opened as the process-wide log file is: a symbolic link or a file that is
  // not a regular file leaves the writer off.
  explicit LogWriter(const char* fileName);
  LogWriter(const LogWriter&) = delete;
  LogWriter& operator=(const LogWriter&) = delete;
  ~LogWriter();

  // Runs the log file's one-time initialisation; nothing else.
  void init(const char* applicationName);
  // Callers test this before they build a parameter text.
  bool enabled() const { return m_file.enabled(); }
  // 0 off, 2 file, 4 system log.
  int mode() const { return m_file.currentMode(); }

  // One entry. `level` is a LogFile::LogLevel (0 info, 1 warning, 2 error,
  // 4 debug). A raw parameter text is masked from the first secret name in it
  // ("pass: ...") to its end; callers that log secrets build it with LogParams.
  // Data, when given, is written on the same line under its label.
  void write(int level, const char* text, const char* function, const char* parameters = nullptr,
             const char* dataLabel = nullptr, const char* data = nullptr, long dataLength = 0);
  void write(int level, const char* text, const char* function, const LogParams& parameters);

  // Calls of write() so far, whether the log is on or not (so that a test can
  // see which entries still hand their BEGIN to a writer that is off).
  unsigned long writeCalls() const { return m_writeCalls.load(std::memory_order_relaxed); }

  // Marks a parameter value secret: LogParams writes "***" for it ("NULL" when
  // the value is null).
  static LogSecret secret(const void* value) { return LogSecret(value != nullptr); }
  static LogSecret secret(const std::string&) { return LogSecret(true); }

private:
  // The log file with the mode switch that the writer owns.
  class File : public LogFile {
  public:
    File(const char* fileName, const char* oldFileName) : LogFile(fileName, oldFileName) {}
    // Opens the file for appending (O_NOFOLLOW, created 0600, regular files
    // only) and switches to file mode; false, and the mode stays off, when it
    // cannot be opened.
    bool openAppend();
    void toSystemLog() { mode = ToSystemLog; }
    int currentMode() const { return mode; }
  };

  struct FromEnvironment {};
  explicit LogWriter(FromEnvironment);

  // Writes one line; `parameters` (null for none) is printable and masked.
  void emit(int level, const char* text, const char* function, const std::string* parameters);

  File m_file;
  std::atomic<unsigned long> m_writeCalls{0};
};
