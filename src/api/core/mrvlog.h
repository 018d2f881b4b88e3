#ifndef SRC_API_CORE_MRVLOG_H
#define SRC_API_CORE_MRVLOG_H
// The logged entry points of the C interface that one table generates
// (src/api/core/mrvlog_table.h): names, certificates, CRLs, roots, network
// cache, device, trusted lists, digests, Base64, messages, detection,
// numbers, database search, policy, PDF appearance and DSS data, tokens, and
// the core's other entries. Every one has C linkage.
#include "src/api/core/calist.h"
#include "src/api/core/crlapi.h"
#include "src/api/core/crtapi.h"
#include "src/api/core/ctxapi.h"
#include "src/api/core/errtextapi.h"
#include "src/api/core/installapi.h"
#include "src/api/core/mrvcapi.h"
#include "src/api/core/mrventry.h"
#include "src/api/core/mrvobject.h"
#include "src/api/core/optapi.h"
#include "src/api/core/pinapi.h"
#include "src/api/core/profileapi.h"
#include "src/api/messages/addrlist.h"
#include "src/api/messages/msgctxapi.h"
#include "src/api/messages/resultapi.h"
#include "src/api/protect/protectapi.h"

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

// A pair is (type, name) or (type, name, (value)), where the third element is
// the value that the module's trace renders in place of the parameter itself
// (a constant view, a counted text, an opaque buffer).
#define MRVLOG_DECL(...) MRVLOG_DECL_(__VA_ARGS__, ~)
#define MRVLOG_DECL_(type, name, ...) type name
#define MRVLOG_ARG(...) MRVLOG_ARG_(__VA_ARGS__, ~)
#define MRVLOG_ARG_(type, name, ...) name
#define MRVLOG_NAME(...) MRVLOG_NAME_(__VA_ARGS__, ~)
#define MRVLOG_NAME_(type, name, ...) #name
#define MRVLOG_SECOND_(type, name, ...) name
#define MRVLOG_TRACED_(type, name, value, ...) value
// The traced value of a pair: its third element, else the parameter.
#define MRVLOG_TRACED(...) MRVLOG_TRACED_(__VA_ARGS__, MRVLOG_SECOND_(__VA_ARGS__, ~), ~)

// ---------------------------------------------------------------- declarations

#include "src/api/core/mrvlog_table.h"

#define MRVLOG_DECLARE(ret, name, impl, text, ...) ret name(MRVLOG_MAP(MRVLOG_DECL, __VA_ARGS__)) MRV_NOEXCEPT;
#define MRVLOG_DECLARE0(ret, name, impl) ret name(void) MRV_NOEXCEPT;
MRV_EXTERN_C_BEGIN
MRVLOG_ENTRIES(MRVLOG_DECLARE, MRVLOG_DECLARE0, MRVLOG_DECLARE, MRVLOG_DECLARE)
MRVLOG_CORE_ENTRIES(MRVLOG_DECLARE, MRVLOG_DECLARE0, MRVLOG_DECLARE, MRVLOG_DECLARE)
MRV_EXTERN_C_END
#undef MRVLOG_DECLARE
#undef MRVLOG_DECLARE0

#endif
