#pragma once
// The text log of the card-service programs and of the operations that log
// like them (the seal): one line per call, written to the program's log file
// that the engine opened (MrvGuiCtx::initLog); without one nothing is written.
class RezedeificationLogger {
public:
  // "INFO", the tag in brackets when given, and the text; any thread.
  static void info(const char* text, const char* tag = nullptr);
};
