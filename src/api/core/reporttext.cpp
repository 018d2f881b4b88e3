#include "src/api/core/reporttext.h"

#include <mutex>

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

void mrvSetReportTextNoCtx(const char* text)
{
  if (text == nullptr)
    return;
  std::string next(text);
  ReportText& r = reportText();
  std::lock_guard<std::mutex> lock(r.mutex);
  r.text.swap(next);
}

void mrvClearReportTextNoCtx()
{
  ReportText& r = reportText();
  std::lock_guard<std::mutex> lock(r.mutex);
  r.text.clear();
}

std::string mrvGetReportTextNoCtx()
{
  ReportText& r = reportText();
  std::lock_guard<std::mutex> lock(r.mutex);
  return r.text;
}
