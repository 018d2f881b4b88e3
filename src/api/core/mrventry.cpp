// The logged entry points whose frame differs from the table's (mrvlog.cpp):
// a text result, unsigned results, results without a value and an attribute
// query whose default answer is no failure. Each writes its BEGIN entry, calls
// its implementation with the same arguments, writes its END entry where it has
// one and returns the result unchanged.
#include "src/api/core/calllog.h"
#include "src/api/core/mrventry_int.h"
#include "src/api/core/optapi_int.h"
#include "src/api/core/profileapi_int.h"
#ifdef SUITE_MODULE_BUILD
#include "src/api/core/mrvlog_int.h"
#endif

#ifndef SUITE_MODULE_BUILD
const char* mrvGetTextOption(MRVctx* mrvCtx, long id) noexcept
{
  calllog::begin("mrvGetTextOption");
  const char* result = calllog::guarded([&] { return mrvGetTextOptionAPI(mrvCtx, id); });
  if (calllog::enabled())
    calllog::endText("mrvGetTextOption", result);
  return result;
}

unsigned long mrvGetWarnings(MRVctx* mrvCtx) noexcept
{
  return calllog::callInteger("mrvGetWarnings", [&] { return mrvGetWarningsAPI(mrvCtx); });
}

unsigned long mrvGetWarning(unsigned long mask, unsigned index) noexcept
{
  return calllog::callInteger("mrvGetWarning", [&] { return mrvGetWarningAPI(mask, index); });
}

void mrvAddTextToReport(MRVctx* mrvCtx, const char* text, int len) noexcept
{
  calllog::callVoid("mrvAddTextToReport", [&] { mrvAddTextToReportAPI(mrvCtx, text, len); });
}

void mrvReportTextGlobal(char** out) noexcept
{
  calllog::callVoid("mrvReportTextGlobal", [&] { mrvReportTextGlobalAPI(out); });
}

int mrvGetProfileAttr(MrvProfile* profile, long type, char* buff, long* buffLen) noexcept
{
  calllog::begin("mrvGetProfileAttr");
  const int result = calllog::guarded([&] { return mrvGetProfileAttrAPI(profile, type, buff, buffLen); });
  if (calllog::enabled()) {
    // Attributes 7 and 8 holding their default value is no failure.
    const bool quiet = (type == 7 || type == 8) && result == 133;
    calllog::endInteger("mrvGetProfileAttr", result, quiet ? LogFile::Info : calllog::levelOf(result));
  }
  return result;
}
#else
// The module's build: the same entries, traced (mrvlog.h).

const char* mrvGetTextOption(MRVctx* mrvCtx, long id) noexcept
{
  return mrvlog::traced(MRVLOG_TRACE_NAME(mrvGetTextOptionAPI), [&] { return mrvGetTextOptionAPI(mrvCtx, id); },
                        MRVLOG_P(mrvCtx), MRVLOG_P(id));
}

unsigned long mrvGetWarnings(MRVctx* mrvCtx) noexcept
{
  return mrvlog::traced(MRVLOG_TRACE_NAME(mrvGetWarningsAPI), [&] { return mrvGetWarningsAPI(mrvCtx); },
                        MRVLOG_P(mrvCtx));
}

unsigned long mrvGetWarning(unsigned long mask, unsigned index) noexcept
{
  return mrvlog::traced(MRVLOG_TRACE_NAME(mrvGetWarningAPI), [&] { return mrvGetWarningAPI(mask, index); },
                        MRVLOG_P(mask), MRVLOG_P(index));
}

// `text` is read by count: its bytes never enter the line.
void mrvAddTextToReport(MRVctx* mrvCtx, const char* text, int len) noexcept
{
  mrvlog::traced(MRVLOG_TRACE_NAME(mrvAddTextToReportAPI), [&] { mrvAddTextToReportAPI(mrvCtx, text, len); },
                 MRVLOG_P(mrvCtx), mrvlog::param("text", mrvlog::opaque(text)), MRVLOG_P(len));
}

void mrvReportTextGlobal(char** out) noexcept
{
  mrvlog::traced(MRVLOG_TRACE_NAME(mrvReportTextGlobalAPI), [&] { mrvReportTextGlobalAPI(out); }, MRVLOG_P(out));
}

int mrvGetProfileAttr(MrvProfile* profile, long type, char* buff, long* buffLen) noexcept
{
  return mrvlog::traced(MRVLOG_TRACE_NAME(mrvGetProfileAttrAPI),
                        [&] { return mrvGetProfileAttrAPI(profile, type, buff, buffLen); }, MRVLOG_P(profile),
                        MRVLOG_P(type), MRVLOG_P(buff), MRVLOG_P(buffLen));
}
#endif  // SUITE_MODULE_BUILD
