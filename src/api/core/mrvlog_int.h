#pragma once
// The C++ side of src/api/core/mrvlog.h: the call log frame of the entries,
// the list of entries and, in the module's build, the call trace.
#include "src/api/core/mrvlog.h"
// The logged entry points of the C interface, generated from one table
// (mrvlog_table.h: MRVLOG_ENTRIES for the names, certificates, CRLs, roots,
// network cache, device, trusted lists, digests, Base64, messages, detection,
// numbers, database search, policy, PDF appearance and DSS data, and tokens;
// MRVLOG_CORE_ENTRIES for the core's other entries). Each row gives the entry's
// result type, its name, the implementation it wraps, its BEGIN parameter text
// and its parameters as (type, name) pairs. The same rows give the declarations
// below, the shells in mrvlog.cpp and the list of entries with their parameter
// names, so that every parameter of every entry is known in one place.
//
// Row forms (the consumer passes one macro for each):
//   E(ret, name, impl, text, (type, param)...)   shell made from the row
//   E0(ret, name, impl)                          the same, no parameters
//   B(ret, name, impl, text, (type, param)...)   shell written by hand (in
//       mrvlog.cpp or beside its implementation)
//   BX(ret, name, impl, text, (type, param)...)  a form no row uses any more
//       (shells with C++ linkage); consumers still pass a macro for it
// Every row is declared with C linkage in src/api/core/mrvlog.h, so a shell
// written beside its implementation gets C linkage from that declaration.
// `text` is MRVLOG_NOTEXT or MRVLOG_TEXT(...), the calls on a calllog::Params
// that build the BEGIN line's parameter text (only while the log is on).
// Entries whose frame differs (a text result, unsigned or no result, quiet
// defaults) stay written out in mrventry.cpp.
//
// In the module's build (SUITE_MODULE_BUILD) every entry is a traced shell
// instead (the call trace at the end of this header): B rows are made
// here too, and the hand-written shells beside their implementations are left
// out of that build. A pair may carry a third element, the value that the
// trace renders in place of the parameter.
#include "src/api/messages/addrlist_int.h"
#include "src/api/core/base64api.h"
#include "src/api/core/calist_int.h"
#include "src/api/core/calllog.h"
#include "src/api/core/crlapi_int.h"
#include "src/api/core/crtapi_int.h"
#include "src/api/core/ctxapi_int.h"
#include "src/api/core/errtextapi_int.h"
#include "src/api/core/hashapi.h"
#include "src/api/core/hashlistapi.h"
#include "src/api/core/installapi_int.h"
#include "src/api/messages/msgctxapi_int.h"
#include "src/api/core/mrventry_int.h"
#include "src/api/core/mrvobject_int.h"
#include "src/api/core/numberapi.h"
#include "src/api/core/optapi_int.h"
#include "src/api/pdf/pdfdssapi.h"
#include "src/api/protect/pemprotectapi.h"
#include "src/api/core/pinapi_int.h"
#include "src/api/core/profileapi_int.h"
#include "src/api/protect/protdetect_int.h"
#include "src/api/protect/protectapi_int.h"
#include "src/api/core/rawkeyapi.h"
#include "src/api/messages/resultapi_int.h"
#include "src/api/core/searchapi.h"
#include "src/api/cades/sigpolicyapi.h"
#include "src/api/tokens/tokenapi.h"
#include "src/pdf/pdfappearance.h"
#ifdef SUITE_MODULE_BUILD
// The headers of the entries whose shells the module's build makes here.
#include "src/api/messages/addsignapi.h"
#include "src/api/messages/countersignapi.h"
#include "src/api/messages/detachedapi_int.h"
#include "src/api/messages/longformapi.h"
#include "src/api/protect/pdfprotectapi.h"
#include "src/api/protect/protectapi_int.h"
#include "src/api/protect/pwdcrypt_int.h"
#include "src/api/messages/tsapi.h"
#endif
#include "src/src/tsl/tslapi.h"

// ---------------------------------------------------------------- parameter texts

#define MRVLOG_NOTEXT calllog::NoText{}
#define MRVLOG_TEXT(...)                                                                                               \
  [&] {                                                                                                                \
    calllog::Params text_;                                                                                             \
    text_ __VA_ARGS__;                                                                                                 \
    return text_;                                                                                                      \
  }

namespace calllog {

// The text column of a row without a parameter text.
struct NoText {};

// Parameter texts built so far by the entries (a test's witness that none is
// built while the log is off).
unsigned long paramTextsBuilt() noexcept;
void countParamText() noexcept;

// The frame of a generated entry with an integer or pointer result: the plain
// BEGIN, or BEGIN with the parameter text when the row has one.
template <class F>
auto callEntry(const char* function, NoText, F&& impl) noexcept -> decltype(impl())
{
  using R = decltype(impl());
  if constexpr (std::is_pointer<R>::value)
    return callPointer(function, impl);
  else
    return callInteger(function, impl);
}

template <class P, class F>
auto callEntry(const char* function, P&& params, F&& impl) noexcept -> decltype(impl())
{
  return callIntegerWithParams(
      function,
      [&] {
        countParamText();
        return params();
      },
      impl);
}

}  // namespace calllog

#define MRVLOG_SKIP(...)

namespace mrvlog {

// One entry of the table: its name, whether it belongs to the names,
// certificates, CRLs, roots, network cache, trusted lists, digests, messages,
// detection, numbers, database, PDF appearance and DSS, and tokens (rather than
// to the core's other entries), whether its shell is made from the table,
// whether it has C linkage, and its parameter names in order.
struct EntryInfo {
  const char* name;
  bool secondHalf;
  bool fromTable;
  bool cLinkage;
  const char* const* params;
  int paramCount;
  // In the module's build: for each parameter, whether its trace writes text
  // read through it (a `const char*` that is neither protected nor opaque).
  const bool* textParams;
};

// Every entry of the table, in table order.
const EntryInfo* entries(int* count) noexcept;

}  // namespace mrvlog

// ---------------------------------------------------------------- trace texts

#include <cstddef>
#include <string>

namespace mrvlog {

// Appends `n` bytes of `text`, each byte below 0x20 and 0x7F as "\xNN".
void appendEscaped(std::string& out, const char* text, std::size_t n);
// A text read by count: "nullptr" for null, else at most `n` bytes of it,
// ending early at a zero byte, each escaped; nothing for a count of zero or
// less.
std::string renderCounted(const char* p, long n);

}  // namespace mrvlog

// ---------------------------------------------------------------- call trace (module)

#ifdef SUITE_MODULE_BUILD
#include <cstdint>
#include <string>
#include <type_traits>
#include <utility>

#include "libut/Logger.h"
#include "src/db/ServerUsage.h"
#include "src/misc/hashalgo.h"

struct MRVctx;
class MrvProfile;

// In the module's build every entry point of the C interface writes a BEGIN
// line with the name and value of each parameter and an END line with its
// result, through the process-wide Logger under the category "mrvapi". With
// the logger off an entry costs the tests of its one-time guards and of the
// logger's switch: nothing is read, rendered or allocated.
namespace mrvlog {

// The tag that names the trace's back end, the process-wide Logger.
struct ILoggerType {};

// The trace name of an implementation: its name without one trailing "API".
// Throws std::logic_error for null and std::out_of_range below three characters.
std::string extractMrvFuncName(const char* name);

// The renderers of the types with a form of their own. None throws anything but
// std::bad_alloc. A context shows its state only when the handle carries the
// context's live tag, and a profile its name only when the handle is a live
// profile object; any other handle is "<data>" and nothing else of it is read.
template <class T>
std::string logMrvParamValue(T* value);
template <>
std::string logMrvParamValue<MRVctx>(MRVctx* context);
template <>
std::string logMrvParamValue<MrvProfile>(MrvProfile* profile);
template <>
std::string logMrvParamValue<HashAlgo>(HashAlgo* algorithm);
template <>
std::string logMrvParamValue<const char>(const char* text);
template <>
std::string logMrvParamValue<bool>(bool* value);
template <>
std::string logMrvParamValue<long>(long* value);
std::string serverUsageName(ServerUsage usage);
template <class T, class = std::enable_if_t<std::is_same<T, ServerUsage>::value>>
std::string logMrvParamValue(T usage)
{
  return serverUsageName(usage);
}

// The END line's result texts.
std::string logMrvRetValue(int result);
std::string logMrvRetValue(long result);
std::string logMrvRetValue(const char* result);
std::string logMrvRetValue(char* result);
std::string logMrvRetValue(MrvProfile* result);

// A parameter whose content never enters a line (a PIN, a password, a seed, a
// buffer read by count): "<data>" or "nullptr".
struct Opaque {
  const void* p;
};
inline Opaque opaque(const void* p) noexcept { return Opaque{p}; }

// A text read by count: at most `n` bytes of it, ending early at a zero byte;
// nothing at all for a negative count.
struct CountedText {
  const char* p;
  long n;
};
inline CountedText countedText(const char* p, long n) noexcept { return CountedText{p, n}; }

// A non-constant handle traced through its constant view ("<data>").
template <class T>
const T* asConst(T* p) noexcept
{
  return p;
}


// The parameters whose `const char*` carries a PIN, a password, a seed or a
// profile attribute value, by entry point and parameter name.
struct ProtectedParam {
  const char* entry;
  const char* param;
};
constexpr ProtectedParam kProtectedParams[] = {
    {"mrvSetNewPIN", "pin"},       {"mrvStorePIN", "pin"},           {"mrvSetNewPINUtf8", "pinUtf8"},
    {"mrvStorePINUtf8", "pinUtf8"}, {"mrvEncryptFile", "password"},   {"mrvDecryptFile", "password"},
    {"mrvEncryptMem", "password"},  {"mrvDecryptMem", "password"},    {"mrvAddServer", "pass"},
    {"mrvUpdateServer", "pass"},    {"mrvAddProxy", "proxyPass"},     {"mrvInitTSLManager", "seed"},
    {"mrvSetProfileAttr", "buff"},
};

constexpr bool sameText(const char* a, const char* b)
{
  while (*a != 0 && *a == *b) {
    ++a;
    ++b;
  }
  return *a == *b;
}

constexpr bool isProtected(const char* entry, const char* param)
{
  for (const ProtectedParam& p : kProtectedParams)
    if (sameText(p.entry, entry) && sameText(p.param, param))
      return true;
  return false;
}

// The traced form of a parameter: opaque when it is protected.
template <bool Protected, class T>
auto protect(T value) noexcept
{
  if constexpr (Protected)
    return Opaque{value};
  else
    return value;
}

// Appends the rendering of one value by its exact type.
template <class T>
void renderValue(std::string& out, T v)
{
  if constexpr (std::is_same<T, Opaque>::value) {
    out += v.p != nullptr ? "<data>" : "nullptr";
  } else if constexpr (std::is_same<T, CountedText>::value) {
    out += renderCounted(v.p, v.n);
  } else if constexpr (std::is_same<T, bool>::value) {
    out += v ? "1" : "0";
  } else if constexpr (std::is_same<T, ServerUsage>::value) {
    out += serverUsageName(v);
  } else if constexpr (std::is_enum<T>::value) {
    out += std::to_string(static_cast<long long>(v));
  } else if constexpr (std::is_integral<T>::value && std::is_signed<T>::value) {
    out += std::to_string(static_cast<long long>(v));
  } else if constexpr (std::is_integral<T>::value) {
    out += std::to_string(static_cast<unsigned long long>(v));
  } else if constexpr (std::is_pointer<T>::value) {
    using P = std::remove_pointer_t<T>;
    if constexpr (std::is_same<P, MRVctx>::value || std::is_same<P, MrvProfile>::value ||
                  std::is_same<P, HashAlgo>::value || std::is_same<P, const char>::value ||
                  std::is_same<P, bool>::value || std::is_same<P, long>::value)
      out += logMrvParamValue<P>(v);
    else if constexpr (std::is_pointer<P>::value)
      out += v != nullptr ? "<pointer_to_data>" : "nullptr";
    else
      out += v != nullptr ? "<data>" : "nullptr";
  } else {
    static_assert(std::is_pointer<T>::value, "no rendering for this parameter type");
  }
}

// Whether a value of this traced type is written as text read through it.
template <class T>
constexpr bool rendersText()
{
  return std::is_same<T, const char*>::value || std::is_same<T, CountedText>::value;
}

// Writes one line through the logger; a failure to build or write it drops it.
void writeLine(Logger& logger, bool error, const std::string& line) noexcept;

template <class T>
void appendParam(std::string& line, const std::pair<const char*, T>& param)
{
  line += param.first;
  line += ": ";
  renderValue(line, param.second);
  line += ", ";
}

template <class Tag, class... T>
std::enable_if_t<std::is_same<Tag, ILoggerType>::value>
logBeginMrvFunc(const std::string& functionName, std::pair<const char*, T>... parameters) noexcept
{
  static Logger* const logger = &Logger::get();
  if (!logger->enabled)
    return;
  try {
    std::string line = functionName;
    line += " BEGIN. Parametry: ( ";
    (appendParam(line, parameters), ...);
    line += ")";
    writeLine(*logger, false, line);
  } catch (...) {
    // A line that cannot be built is dropped; the call goes on.
  }
}

// Error severity for a result code above 10 (unsigned results compared as
// unsigned); info for everything else.
template <class R>
constexpr bool isErrorResult(R result)
{
  if constexpr (std::is_integral<R>::value)
    return result > 10;
  else
    return false;
}

template <class R>
std::string resultText(R result)
{
  if constexpr (std::is_integral<R>::value && std::is_unsigned<R>::value)
    return logMrvRetValue(static_cast<int>(static_cast<std::uint32_t>(result)));
  else
    return logMrvRetValue(result);
}

template <class Tag, class T>
std::enable_if_t<std::is_same<Tag, ILoggerType>::value> logEndMrvFunc(T result, const std::string& name) noexcept
{
  static Logger* const logger = &Logger::get();
  if (!logger->enabled)
    return;
  try {
    writeLine(*logger, isErrorResult(result), name + " END. Wynik: " + resultText(result));
  } catch (...) {
  }
}

template <class Tag>
std::enable_if_t<std::is_same<Tag, ILoggerType>::value> logEndMrvFunc(const std::string& name) noexcept
{
  static Logger* const logger = &Logger::get();
  if (!logger->enabled)
    return;
  try {
    writeLine(*logger, false, name + " END.");
  } catch (...) {
  }
}

template <class T>
std::pair<const char*, T> param(const char* name, T value) noexcept
{
  return std::pair<const char*, T>(name, value);
}

// The trace name of an entry, built at its first call; null while it cannot be
// built (memory exhausted), when the next call tries again.
template <class Build>
const std::string* traceName(Build&& build) noexcept
{
  try {
    return &build();
  } catch (...) {
    return nullptr;
  }
}

// Names built by the entries so far (a test's witness that a name is built once).
unsigned long traceNamesBuilt() noexcept;
std::string countedName(const char* implementation);

}  // namespace mrvlog

namespace mrvlog {

// The frame of a traced entry: BEGIN, the implementation under the entry's
// exception guard, END, the result unchanged. With the logger off the frame
// costs the test of its logger's one-time guard and of the logger's switch:
// the trace name (`name` builds it once) is not asked for and nothing is read
// through the parameters.
template <class N, class F, class... T>
auto traced(N&& name, F&& impl, std::pair<const char*, T>... parameters) noexcept -> decltype(impl())
{
  using R = decltype(impl());
  static Logger* const logger = &Logger::get();
  if (!logger->enabled)
    return calllog::guarded(impl);
  const std::string* traceName_ = traceName(name);
  if (traceName_ != nullptr)
    logBeginMrvFunc<ILoggerType>(*traceName_, parameters...);
  if constexpr (std::is_void<R>::value) {
    calllog::guarded(impl);
    if (traceName_ != nullptr)
      logEndMrvFunc<ILoggerType>(*traceName_);
  } else {
    const R result = calllog::guarded(impl);
    if (traceName_ != nullptr)
      logEndMrvFunc<ILoggerType>(result, *traceName_);
    return result;
  }
}

}  // namespace mrvlog

// The one-time trace name of the entry whose implementation is `impl`, built
// at the first call that writes a line.
#define MRVLOG_TRACE_NAME(impl)                                                                                        \
  []() -> const std::string& {                                                                                         \
    static const std::string callableName = mrvlog::countedName(#impl);                                                \
    return callableName;                                                                                               \
  }

// mrvlog::param for each pair of an entry, protected parameters made opaque.
#define MRVLOG_EXPAND(...) __VA_ARGS__
#define MRVLOG_PAIR(entry, pair) MRVLOG_PAIR_(entry, MRVLOG_EXPAND pair)
#define MRVLOG_PAIR_(entry, ...) MRVLOG_PAIR__(entry, __VA_ARGS__)
#define MRVLOG_PAIR__(entry, ...)                                                                                      \
  mrvlog::param(MRVLOG_NAME(__VA_ARGS__),                                                                              \
                mrvlog::protect<mrvlog::isProtected(entry, MRVLOG_NAME(__VA_ARGS__))>(MRVLOG_TRACED(__VA_ARGS__)))
#define MRVLOG_MAPX1(f, x, a) f(x, a)
#define MRVLOG_MAPX2(f, x, a, ...) f(x, a), MRVLOG_MAPX1(f, x, __VA_ARGS__)
#define MRVLOG_MAPX3(f, x, a, ...) f(x, a), MRVLOG_MAPX2(f, x, __VA_ARGS__)
#define MRVLOG_MAPX4(f, x, a, ...) f(x, a), MRVLOG_MAPX3(f, x, __VA_ARGS__)
#define MRVLOG_MAPX5(f, x, a, ...) f(x, a), MRVLOG_MAPX4(f, x, __VA_ARGS__)
#define MRVLOG_MAPX6(f, x, a, ...) f(x, a), MRVLOG_MAPX5(f, x, __VA_ARGS__)
#define MRVLOG_MAPX7(f, x, a, ...) f(x, a), MRVLOG_MAPX6(f, x, __VA_ARGS__)
#define MRVLOG_MAPX8(f, x, a, ...) f(x, a), MRVLOG_MAPX7(f, x, __VA_ARGS__)
#define MRVLOG_MAPX9(f, x, a, ...) f(x, a), MRVLOG_MAPX8(f, x, __VA_ARGS__)
#define MRVLOG_MAPX10(f, x, a, ...) f(x, a), MRVLOG_MAPX9(f, x, __VA_ARGS__)
#define MRVLOG_MAPX11(f, x, a, ...) f(x, a), MRVLOG_MAPX10(f, x, __VA_ARGS__)
#define MRVLOG_MAPX12(f, x, a, ...) f(x, a), MRVLOG_MAPX11(f, x, __VA_ARGS__)
#define MRVLOG_MAPX13(f, x, a, ...) f(x, a), MRVLOG_MAPX12(f, x, __VA_ARGS__)
#define MRVLOG_MAPX14(f, x, a, ...) f(x, a), MRVLOG_MAPX13(f, x, __VA_ARGS__)
#define MRVLOG_MAPX(f, x, ...) MRVLOG_CAT(MRVLOG_MAPX, MRVLOG_NARGS(__VA_ARGS__))(f, x, __VA_ARGS__)

// A traced entry's body: `impl` called with the parameters of the pairs.
#define MRVLOG_TRACE_BODY(name, impl, ...)                                                                             \
  return mrvlog::traced(                                                                                               \
      MRVLOG_TRACE_NAME(impl),                                                                                         \
      [&] {                                                                                                            \
        return handlekind::checked<decltype(impl(MRVLOG_MAP(MRVLOG_ARG, __VA_ARGS__)))>(                               \
            [&] { return impl(MRVLOG_MAP(MRVLOG_ARG, __VA_ARGS__)); }, MRVLOG_MAP(MRVLOG_ARG, __VA_ARGS__));           \
      },                                                                                                               \
      MRVLOG_MAPX(MRVLOG_PAIR, #name, __VA_ARGS__));
#define MRVLOG_TRACE_BODY0(name, impl) return mrvlog::traced(MRVLOG_TRACE_NAME(impl), [&] { return impl(); });
#endif  // SUITE_MODULE_BUILD

#ifdef SUITE_MODULE_BUILD
// A traced parameter under its own name.
#define MRVLOG_P(x) mrvlog::param(#x, x)
#endif
