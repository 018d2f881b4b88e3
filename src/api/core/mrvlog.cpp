// The logged entry points made from the table: each writes its BEGIN line (with
// its parameter text when the row has one, built only while the log is on),
// calls its implementation with its own arguments, writes its END line while
// the log is on and returns the result unchanged.
#include "src/api/core/mrvlog_int.h"

#include <array>
#include <atomic>
#include <cstring>
#include <tuple>
#include <stdexcept>

#include "src/api/core/handlekind.h"
#ifdef SUITE_MODULE_BUILD
#include "src/api/core/mrvctx.h"
#include "src/api/core/mrvobject_int.h"
#include "src/src/profiles/mrvprofile_int.h"
#endif

namespace calllog {

namespace {
std::atomic<unsigned long> g_paramTexts{0};
}

unsigned long paramTextsBuilt() noexcept { return g_paramTexts.load(std::memory_order_relaxed); }
void countParamText() noexcept { g_paramTexts.fetch_add(1, std::memory_order_relaxed); }

}  // namespace calllog

#ifdef SUITE_MODULE_BUILD
// The module's build: every entry of the table, those whose shells the other
// build writes by hand included, is a traced shell made from its row.
#define MRVLOG_SHELL(ret, name, impl, text, ...)                                                                       \
  extern "C" ret name(MRVLOG_MAP(MRVLOG_DECL, __VA_ARGS__)) noexcept { MRVLOG_TRACE_BODY(name, impl, __VA_ARGS__) }
#define MRVLOG_SHELL0(ret, name, impl)                                                                                 \
  extern "C" ret name() noexcept { MRVLOG_TRACE_BODY0(name, impl) }
#define MRVLOG_SHELLX(ret, name, impl, text, ...)                                                                      \
  ret name(MRVLOG_MAP(MRVLOG_DECL, __VA_ARGS__)) noexcept { MRVLOG_TRACE_BODY(name, impl, __VA_ARGS__) }

MRVLOG_ENTRIES(MRVLOG_SHELL, MRVLOG_SHELL0, MRVLOG_SHELL, MRVLOG_SHELLX)
MRVLOG_CORE_ENTRIES(MRVLOG_SHELL, MRVLOG_SHELL0, MRVLOG_SHELL, MRVLOG_SHELLX)
#else
#define MRVLOG_SHELL(ret, name, impl, text, ...)                                                                       \
  extern "C" ret name(MRVLOG_MAP(MRVLOG_DECL, __VA_ARGS__)) noexcept                                                   \
  {                                                                                                                    \
    return calllog::callEntry(#name, text, [&] {                                                                       \
      return handlekind::checked<ret>([&] { return impl(MRVLOG_MAP(MRVLOG_ARG, __VA_ARGS__)); },                       \
                                      MRVLOG_MAP(MRVLOG_ARG, __VA_ARGS__));                                            \
    });                                                                                                                \
  }
#define MRVLOG_SHELL0(ret, name, impl)                                                                                 \
  extern "C" ret name() noexcept { return calllog::callEntry(#name, MRVLOG_NOTEXT, [&] { return impl(); }); }
#define MRVLOG_NONE(...)

MRVLOG_ENTRIES(MRVLOG_SHELL, MRVLOG_SHELL0, MRVLOG_NONE, MRVLOG_NONE)
MRVLOG_CORE_ENTRIES(MRVLOG_SHELL, MRVLOG_SHELL0, MRVLOG_NONE, MRVLOG_NONE)

#ifndef SUITE_MODULE_BUILD
// The download of one trusted list: the trusted-list manager reports its
// failures as codes, but nothing it throws may cross the C boundary, so this
// entry catches every exception itself (161, the text kept as the last error
// text).
extern "C" int mrvNetGetTSL(const char* countryCode) noexcept
{
  return calllog::callCatchingAll("mrvNetGetTSL", [&] { return mrvNetGetTSLAPI(countryCode); });
}
#endif
#endif  // SUITE_MODULE_BUILD

// ---------------------------------------------------------------- the list of entries

#ifdef SUITE_MODULE_BUILD
// Which parameters the trace writes as text read through them: the types of
// the traced values, taken from the declared (never defined) result of a
// function that would build them as the shell does.
namespace mrvlog {
namespace texts {
template <class Tuple, std::size_t... I>
constexpr std::array<bool, sizeof...(I)> textFlags(std::index_sequence<I...>)
{
  return {{mrvlog::rendersText<typename std::tuple_element_t<I, Tuple>::second_type>()...}};
}
}  // namespace texts
}  // namespace mrvlog
#define MRVLOG_DECLVAL(...) MRVLOG_DECLVAL_(__VA_ARGS__, ~)
#define MRVLOG_DECLVAL_(type, name, ...) std::declval<type>()
#define MRVLOG_TEXTS(ret, name, impl, text, ...)                                                                       \
  auto name##_traced(MRVLOG_MAP(MRVLOG_DECL, __VA_ARGS__))                                                             \
      ->decltype(std::make_tuple(MRVLOG_MAPX(MRVLOG_PAIR, #name, __VA_ARGS__)));                                       \
  using name##_tuple = decltype(name##_traced(MRVLOG_MAP(MRVLOG_DECLVAL, __VA_ARGS__)));                               \
  constexpr auto name##_texts =                                                                                        \
      textFlags<name##_tuple>(std::make_index_sequence<std::tuple_size<name##_tuple>::value>());
#define MRVLOG_TEXTS0(ret, name, impl)
namespace mrvlog {
namespace texts {
MRVLOG_ENTRIES(MRVLOG_TEXTS, MRVLOG_TEXTS0, MRVLOG_TEXTS, MRVLOG_TEXTS)
MRVLOG_CORE_ENTRIES(MRVLOG_TEXTS, MRVLOG_TEXTS0, MRVLOG_TEXTS, MRVLOG_TEXTS)
}  // namespace texts
}  // namespace mrvlog
#define MRVLOG_TEXTS_OF(name) mrvlog::texts::name##_texts.data()
#else
#define MRVLOG_TEXTS_OF(name) nullptr
#endif


namespace {

#define MRVLOG_PARAMS(ret, name, impl, text, ...)                                                                      \
  constexpr const char* name##_params[] = {MRVLOG_MAP(MRVLOG_NAME, __VA_ARGS__)};
#define MRVLOG_PARAMS0(ret, name, impl)
MRVLOG_ENTRIES(MRVLOG_PARAMS, MRVLOG_PARAMS0, MRVLOG_PARAMS, MRVLOG_PARAMS)
MRVLOG_CORE_ENTRIES(MRVLOG_PARAMS, MRVLOG_PARAMS0, MRVLOG_PARAMS, MRVLOG_PARAMS)


#define MRVLOG_COUNT(name) static_cast<int>(sizeof name##_params / sizeof name##_params[0])
#define MRVLOG_INFO_E(ret, name, impl, text, ...)                                                                      \
  {#name, MRVLOG_HALF, true, true, name##_params, MRVLOG_COUNT(name), MRVLOG_TEXTS_OF(name)},
#define MRVLOG_INFO_E0(ret, name, impl) {#name, MRVLOG_HALF, true, true, nullptr, 0, nullptr},
#define MRVLOG_INFO_B(ret, name, impl, text, ...)                                                                      \
  {#name, MRVLOG_HALF, false, true, name##_params, MRVLOG_COUNT(name), MRVLOG_TEXTS_OF(name)},
#define MRVLOG_INFO_BX(ret, name, impl, text, ...)                                                                     \
  {#name, MRVLOG_HALF, false, false, name##_params, MRVLOG_COUNT(name), MRVLOG_TEXTS_OF(name)},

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

// ---------------------------------------------------------------- trace texts

namespace mrvlog {

void appendEscaped(std::string& out, const char* text, std::size_t n)
{
  static const char hex[] = "0123456789ABCDEF";
  for (std::size_t i = 0; i < n; ++i) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    if (c < 0x20 || c == 0x7F) {
      out += "\\x";
      out += hex[c >> 4];
      out += hex[c & 0xF];
    } else {
      out += static_cast<char>(c);
    }
  }
}

std::string renderCounted(const char* p, long n)
{
  if (p == nullptr)
    return "nullptr";
  std::string out;
  if (n <= 0)
    return out;
  std::size_t len = 0;
  while (len < static_cast<unsigned long>(n) && p[len] != 0)
    ++len;
  appendEscaped(out, p, len);
  return out;
}

}  // namespace mrvlog

#ifdef SUITE_MODULE_BUILD
// ---------------------------------------------------------------- call trace renderers

namespace mrvlog {

namespace {
std::atomic<unsigned long> g_traceNames{0};

const char* const kHashNames[] = {"NONE",      "SHA1",      "SHA224",     "SHA256",    "SHA384",
                                  "SHA512",    "RIPEMD128", "RIPEMD160",  "MD5",       "SHA3_224",
                                  "SHA3_256",  "SHA3_384",  "SHA3_512"};
}  // namespace

unsigned long traceNamesBuilt() noexcept { return g_traceNames.load(std::memory_order_relaxed); }

std::string countedName(const char* implementation)
{
  std::string name = extractMrvFuncName(implementation);
  g_traceNames.fetch_add(1, std::memory_order_relaxed);
  return name;
}

std::string extractMrvFuncName(const char* name)
{
  if (name == nullptr)
    throw std::logic_error("extractMrvFuncName: null name");
  std::string s(name);
  if (s.size() < 3)
    throw std::out_of_range("extractMrvFuncName: name shorter than three characters");
  if (s.compare(s.size() - 3, 3, "API") == 0)
    s.resize(s.size() - 3);
  return s;
}

template <>
std::string logMrvParamValue<MRVctx>(MRVctx* context)
{
  if (context == nullptr)
    return "nullptr";
  // A handle without the live tag is not read any further.
  if (checkMRVctx(context) != 0)
    return "<data>";
  if (context->authDone != 0)
    return "inited";
  return context->initDone != 0 ? "started" : "not_started";
}

template <>
std::string logMrvParamValue<MrvProfile>(MrvProfile* profile)
{
  if (profile == nullptr)
    return "nullptr";
  // Only a live profile object is asked for its name; the handle itself is
  // looked up, not read.
  MRVObject* object = MRVObject::liveObject(profile);
  const MrvProfile* live = object != nullptr ? dynamic_cast<const MrvProfile*>(object) : nullptr;
  if (live == nullptr || !live->isValidMrvProfile())
    return "<data>";
  std::string name;
  if (live->getAttr(0, name) != 0)
    return "<profile_without_name>";
  std::string out;
  appendEscaped(out, name.data(), name.size());
  return out;
}

template <>
std::string logMrvParamValue<HashAlgo>(HashAlgo* algorithm)
{
  if (algorithm == nullptr)
    return "nullptr";
  const int v = static_cast<int>(*algorithm);
  if (v >= 0 && v < static_cast<int>(sizeof kHashNames / sizeof kHashNames[0]))
    return kHashNames[v];
  return "invalid - " + std::to_string(v);
}

template <>
std::string logMrvParamValue<const char>(const char* text)
{
  if (text == nullptr)
    return "nullptr";
  std::string out;
  appendEscaped(out, text, std::strlen(text));
  return out;
}

template <>
std::string logMrvParamValue<bool>(bool* value)
{
  if (value == nullptr)
    return "nullptr";
  return *value ? "true" : "false";
}

template <>
std::string logMrvParamValue<long>(long* value)
{
  if (value == nullptr)
    return "nullptr";
  return std::to_string(*value);
}

std::string serverUsageName(ServerUsage usage)
{
  switch (static_cast<int>(usage)) {
  case 1: return "CRT_SERVER";
  case 2: return "CRL_SERVER";
  case 3: return "DAT_SERVER";
  case 4: return "OCSP_SERVER";
  case 5: return "ARCH_SERVER";
  default: return "<invalid>";
  }
}

std::string logMrvRetValue(int result) { return std::to_string(result); }
std::string logMrvRetValue(long result) { return std::to_string(result); }
std::string logMrvRetValue(const char* result) { return result != nullptr ? "<pointer_to_data>" : "nullptr"; }
std::string logMrvRetValue(char* result) { return logMrvRetValue(static_cast<const char*>(result)); }
std::string logMrvRetValue(MrvProfile* result) { return result != nullptr ? "<profile>" : "nullptr"; }

void writeLine(Logger& logger, bool error, const std::string& line) noexcept
{
  try {
    if (error)
      logger.error(line.c_str(), "mrvapi");
    else
      logger.info(line.c_str(), "mrvapi");
  } catch (...) {
  }
}

}  // namespace mrvlog
#endif  // SUITE_MODULE_BUILD
