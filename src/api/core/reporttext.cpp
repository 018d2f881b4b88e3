#include "src/api/core/reporttext_int.h"

#include <cstring>
#include <mutex>
#include <new>

#include "src/src/profiles/mrvprofilefilereader.h"

namespace {

struct ReportText {
  std::mutex mutex;
  std::string text;
};

ReportText& reportText()
{
  static ReportText r;
  return r;
}

// The profile file reader reports where no context exists: its text becomes
// the process-wide report text (a null text clears it).
void profileReaderReport(const char* text)
{
  if (text == nullptr)
    mrvClearReportTextNoCtx();
  else
    mrvSetReportTextNoCtx(text);
}

}  // namespace

// Points the profile file reader at the report text before any API call runs.
void connectProfileReaderReport() { setProfileFileReaderReportSink(profileReaderReport); }

namespace {
const bool kReaderConnected = (connectProfileReaderReport(), true);
}  // namespace

void mrvSetReportTextNoCtx(const char* text) noexcept
{
  if (text == nullptr)
    return;
  try {
    std::string next(text);
    ReportText& r = reportText();
    std::lock_guard<std::mutex> lock(r.mutex);
    r.text.swap(next);
  } catch (...) {
    // Out of memory or a lock failure: the text stays as it was.
  }
}

void mrvClearReportTextNoCtx() noexcept
{
  ReportText& r = reportText();
  std::lock_guard<std::mutex> lock(r.mutex);
  r.text.clear();
}

std::string reportTextNoCtx()
{
  ReportText& r = reportText();
  std::lock_guard<std::mutex> lock(r.mutex);
  return r.text;
}

int mrvGetReportTextNoCtx(char** text, long* len) noexcept
{
  if (text == nullptr || len == nullptr)
    return 20;
  try {
    const std::string copy = reportTextNoCtx();
    char* buffer = new char[copy.size() + 1];
    std::memcpy(buffer, copy.c_str(), copy.size() + 1);
    *text = buffer;
    *len = static_cast<long>(copy.size());
    return 0;
  } catch (...) {
    return 100;
  }
}
