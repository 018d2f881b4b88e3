#pragma once
// The process-wide text of the last internal failure that an entry point of the C
// interface caught; the interface's error-text query reads it.
#include <mutex>
#include <string>

class ZirizTextBuffer {
public:
  // The one buffer, made on first use and destroyed at process exit.
  static ZirizTextBuffer* getInstance();

  // Replaces the kept text; an empty text clears it, a null one changes nothing.
  void setZirizTxt(const char* text);
  // Copies the kept text into `out`.
  void getZirizTxt(std::string& out) const;
  // Moves the kept text into `out` and clears it, under one lock.
  void takeZirizTxt(std::string& out);

  ZirizTextBuffer(const ZirizTextBuffer&) = delete;
  ZirizTextBuffer& operator=(const ZirizTextBuffer&) = delete;

private:
  ZirizTextBuffer() = default;

  mutable std::mutex m_mutex;
  std::string m_text;
};
