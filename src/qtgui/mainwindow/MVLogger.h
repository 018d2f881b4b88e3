#pragma once
// The GUI's logging interface. The desktop programs keep no log of their
// own through it: every write is dropped.
#include <string>

class MVLogger {
public:
  // Severity of a line; callers use 3 and 7.
  using LogLevel = int;

  // The process-wide logger, created on first use.
  static MVLogger* instance();

  // Does nothing.
  void write(LogLevel level, std::string text);

  MVLogger(const MVLogger&) = delete;
  MVLogger& operator=(const MVLogger&) = delete;

private:
  MVLogger() = default;
};
