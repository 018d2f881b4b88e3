// The logged entry points made from the table: each writes its BEGIN line (with
// its parameter text when the row has one, built only while the log is on),
// calls its implementation with its own arguments, writes its END line while
// the log is on and returns the result unchanged.
#include "mrvlog.h"

#include <atomic>

namespace calllog {

namespace {
std::atomic<unsigned long> g_paramTexts{0};
}

unsigned long paramTextsBuilt() noexcept { return g_paramTexts.load(std::memory_order_relaxed); }
void countParamText() noexcept { g_paramTexts.fetch_add(1, std::memory_order_relaxed); }

}  // namespace calllog

#define MRVLOG_SHELL(ret, name, impl, text, ...)                                                                       \
  extern "C" ret name(MRVLOG_MAP(MRVLOG_DECL, __VA_ARGS__)) noexcept                                                   \
  {                                                                                                                    \
    return calllog::callEntry(#name, text, [&] { return impl(MRVLOG_MAP(MRVLOG_ARG, __VA_ARGS__)); });                 \
  }
#define MRVLOG_SHELL0(ret, name, impl)                                                                                 \
  extern "C" ret name() noexcept { return calllog::callEntry(#name, MRVLOG_NOTEXT, [&] { return impl(); }); }
#define MRVLOG_NONE(...)

MRVLOG_ENTRIES(MRVLOG_SHELL, MRVLOG_SHELL0, MRVLOG_NONE, MRVLOG_NONE)
MRVLOG_CORE_ENTRIES(MRVLOG_SHELL, MRVLOG_SHELL0, MRVLOG_NONE, MRVLOG_NONE)

// The download of one trusted list: the trusted-list manager reports its
// failures as codes, but nothing it throws may cross the C boundary, so this
// entry catches every exception itself (161, the text kept as the last error
// text).
extern "C" int mrvNetGetTSL(const char* countryCode) noexcept
{
  return calllog::callCatchingAll("mrvNetGetTSL", [&] { return mrvNetGetTSLAPI(countryCode); });
}

// ---------------------------------------------------------------- the list of entries

namespace {

#define MRVLOG_PARAMS(ret, name, impl, text, ...)                                                                      \
  constexpr const char* name##_params[] = {MRVLOG_MAP(MRVLOG_NAME, __VA_ARGS__)};
#define MRVLOG_PARAMS0(ret, name, impl)
MRVLOG_ENTRIES(MRVLOG_PARAMS, MRVLOG_PARAMS0, MRVLOG_PARAMS, MRVLOG_PARAMS)
MRVLOG_CORE_ENTRIES(MRVLOG_PARAMS, MRVLOG_PARAMS0, MRVLOG_PARAMS, MRVLOG_PARAMS)

#define MRVLOG_COUNT(name) static_cast<int>(sizeof name##_params / sizeof name##_params[0])
#define MRVLOG_INFO_E(ret, name, impl, text, ...) {#name, MRVLOG_HALF, true, true, name##_params, MRVLOG_COUNT(name)},
#define MRVLOG_INFO_E0(ret, name, impl) {#name, MRVLOG_HALF, true, true, nullptr, 0},
#define MRVLOG_INFO_B(ret, name, impl, text, ...) {#name, MRVLOG_HALF, false, true, name##_params, MRVLOG_COUNT(name)},
#define MRVLOG_INFO_BX(ret, name, impl, text, ...)                                                                     \
  {#name, MRVLOG_HALF, false, false, name##_params, MRVLOG_COUNT(name)},

constexpr mrvlog::EntryInfo kEntries[] = {
#define MRVLOG_HALF true
    MRVLOG_ENTRIES(MRVLOG_INFO_E, MRVLOG_INFO_E0, MRVLOG_INFO_B, MRVLOG_INFO_BX)
#undef MRVLOG_HALF
#define MRVLOG_HALF false
        MRVLOG_CORE_ENTRIES(MRVLOG_INFO_E, MRVLOG_INFO_E0, MRVLOG_INFO_B, MRVLOG_INFO_BX)
#undef MRVLOG_HALF
};

}  // namespace

namespace mrvlog {

const EntryInfo* entries(int* count) noexcept
{
  if (count != nullptr)
    *count = static_cast<int>(sizeof kEntries / sizeof kEntries[0]);
  return kEntries;
}

}  // namespace mrvlog
