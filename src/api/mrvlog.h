#pragma once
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
//       mrvlog.cpp or beside its implementation), declared with C linkage
//   BX(ret, name, impl, text, (type, param)...)  shell still beside its
//       implementation and declared there with C++ linkage
// `text` is MRVLOG_NOTEXT or MRVLOG_TEXT(...), the calls on a calllog::Params
// that build the BEGIN line's parameter text (only while the log is on).
// Entries whose frame differs (a text result, unsigned or no result, quiet
// defaults) stay written out in mrventry.cpp.
#include "src/api/addrlist.h"
#include "src/api/base64api.h"
#include "src/api/calist.h"
#include "src/api/calllog.h"
#include "src/api/crlapi.h"
#include "src/api/crtapi.h"
#include "src/api/ctxapi.h"
#include "src/api/errtextapi.h"
#include "src/api/hashapi.h"
#include "src/api/hashlistapi.h"
#include "src/api/installapi.h"
#include "src/api/msgctxapi.h"
#include "src/api/mrventry.h"
#include "src/api/mrvobject.h"
#include "src/api/numberapi.h"
#include "src/api/optapi.h"
#include "src/api/pdfdssapi.h"
#include "src/api/pemprotectapi.h"
#include "src/api/pinapi.h"
#include "src/api/profileapi.h"
#include "src/api/protdetect.h"
#include "src/api/protectapi.h"
#include "src/api/rawkeyapi.h"
#include "src/api/resultapi.h"
#include "src/api/searchapi.h"
#include "src/api/sigpolicyapi.h"
#include "src/api/tokenapi.h"
#include "src/pdf/pdfappearance.h"
#include "src/src/tslapi.h"

// ---------------------------------------------------------------- parameter lists

#define MRVLOG_CAT_(a, b) a##b
#define MRVLOG_CAT(a, b) MRVLOG_CAT_(a, b)
#define MRVLOG_NARGS_(_1, _2, _3, _4, _5, _6, _7, _8, _9, _10, _11, _12, _13, _14, N, ...) N
#define MRVLOG_NARGS(...) MRVLOG_NARGS_(__VA_ARGS__, 14, 13, 12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1, 0)

// f applied to each (type, name) pair, joined by commas.
#define MRVLOG_MAP1(f, a) f a
#define MRVLOG_MAP2(f, a, ...) f a, MRVLOG_MAP1(f, __VA_ARGS__)
#define MRVLOG_MAP3(f, a, ...) f a, MRVLOG_MAP2(f, __VA_ARGS__)
#define MRVLOG_MAP4(f, a, ...) f a, MRVLOG_MAP3(f, __VA_ARGS__)
#define MRVLOG_MAP5(f, a, ...) f a, MRVLOG_MAP4(f, __VA_ARGS__)
#define MRVLOG_MAP6(f, a, ...) f a, MRVLOG_MAP5(f, __VA_ARGS__)
#define MRVLOG_MAP7(f, a, ...) f a, MRVLOG_MAP6(f, __VA_ARGS__)
#define MRVLOG_MAP8(f, a, ...) f a, MRVLOG_MAP7(f, __VA_ARGS__)
#define MRVLOG_MAP9(f, a, ...) f a, MRVLOG_MAP8(f, __VA_ARGS__)
#define MRVLOG_MAP10(f, a, ...) f a, MRVLOG_MAP9(f, __VA_ARGS__)
#define MRVLOG_MAP11(f, a, ...) f a, MRVLOG_MAP10(f, __VA_ARGS__)
#define MRVLOG_MAP12(f, a, ...) f a, MRVLOG_MAP11(f, __VA_ARGS__)
#define MRVLOG_MAP13(f, a, ...) f a, MRVLOG_MAP12(f, __VA_ARGS__)
#define MRVLOG_MAP14(f, a, ...) f a, MRVLOG_MAP13(f, __VA_ARGS__)
#define MRVLOG_MAP(f, ...) MRVLOG_CAT(MRVLOG_MAP, MRVLOG_NARGS(__VA_ARGS__))(f, __VA_ARGS__)

#define MRVLOG_DECL(type, name) type name
#define MRVLOG_ARG(type, name) name
#define MRVLOG_NAME(type, name) #name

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

// ---------------------------------------------------------------- declarations

#include "src/api/mrvlog_table.h"

#define MRVLOG_DECLARE(ret, name, impl, text, ...) ret name(MRVLOG_MAP(MRVLOG_DECL, __VA_ARGS__)) noexcept;
#define MRVLOG_DECLARE0(ret, name, impl) ret name() noexcept;
#define MRVLOG_SKIP(...)
extern "C" {
MRVLOG_ENTRIES(MRVLOG_DECLARE, MRVLOG_DECLARE0, MRVLOG_SKIP, MRVLOG_SKIP)
MRVLOG_CORE_ENTRIES(MRVLOG_DECLARE, MRVLOG_DECLARE0, MRVLOG_SKIP, MRVLOG_SKIP)
}
#undef MRVLOG_DECLARE
#undef MRVLOG_DECLARE0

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
};

// Every entry of the table, in table order.
const EntryInfo* entries(int* count) noexcept;

}  // namespace mrvlog
