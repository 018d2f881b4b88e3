#pragma once
// The text log of the graphical programs: one file per program in the user's
// home directory, made or emptied by the first line of each run (a run
// that logs nothing leaves none), one time-stamped and
// severity-tagged line per call, flushed at once. Any thread may log; the
// lines of two threads never mix. A log that cannot be opened makes every
// call a silent no-op.
#include <fstream>
#include <mutex>
#include <string>

class RezedeificationLogger {
public:
  enum Severity { FATAL = 0, ERROR = 1, WARNING = 2, INFO = 3, DEBUG = 4, TRACE = 5 };

  // The one instance of the process, made on first use; its file is opened
  // by the first line.
  static RezedeificationLogger* get();
  // The file name in the home directory; one per program.
  static const char* fileName();

  // One line: time stamp, the severity's tag, "[context] " when a context is
  // given, the message unchanged. `message` must not be null.
  void log(int severity, const char* message, const char* context);

  void trace(const char* message, const char* context = nullptr) { log(TRACE, message, context); }
  void trace(const std::string& message, const char* context = nullptr) { log(TRACE, message.c_str(), context); }
  void debug(const char* message, const char* context = nullptr) { log(DEBUG, message, context); }
  void debug(const std::string& message, const char* context = nullptr) { log(DEBUG, message.c_str(), context); }
  void info(const char* message, const char* context = nullptr) { log(INFO, message, context); }
  void info(const std::string& message, const char* context = nullptr) { log(INFO, message.c_str(), context); }
  void warning(const char* message, const char* context = nullptr) { log(WARNING, message, context); }
  void warning(const std::string& message, const char* context = nullptr) { log(WARNING, message.c_str(), context); }
  void error(const char* message, const char* context = nullptr) { log(ERROR, message, context); }
  void error(const std::string& message, const char* context = nullptr) { log(ERROR, message.c_str(), context); }
  void fatal(const char* message, const char* context = nullptr) { log(FATAL, message, context); }
  void fatal(const std::string& message, const char* context = nullptr) { log(FATAL, message.c_str(), context); }

  // Closes the file; later lines are lost without a word.
  void deinit();
  // Where the log goes (UTF-8), also when it could not be opened.
  const std::string& path() const { return m_path; }

  RezedeificationLogger(const RezedeificationLogger&) = delete;
  RezedeificationLogger& operator=(const RezedeificationLogger&) = delete;

private:
  RezedeificationLogger();
  ~RezedeificationLogger() = default;
  void start();
  void writeLine(int severity, const char* message, const char* context);

  std::mutex m_mutex;
  std::string m_path;  // UTF-8
  std::ofstream m_out;
  bool m_started = false;  // the file was opened, or given up
  bool m_enabled = false;
};
