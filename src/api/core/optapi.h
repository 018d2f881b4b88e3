#ifndef SRC_API_CORE_OPTAPI_H
#define SRC_API_CORE_OPTAPI_H
// Context options: numeric and text options of a context, the process-wide
// options, the choice of the token by its identification and the library
// information string. The …API functions return result codes and never throw;
// the …Int and …Ctx forms are the layers below them for other interface code.
#include "src/api/core/mrvcapi.h"

MRV_EXTERN_C_BEGIN

int mrvSetOption(MRVctx* mrvCtx, long id, long value) MRV_NOEXCEPT;
int mrvGetOption(MRVctx* mrvCtx, long id, long* out) MRV_NOEXCEPT;
const char* mrvGetTextOption(MRVctx* mrvCtx, long id) MRV_NOEXCEPT;
int mrvSetTextOption(MRVctx* mrvCtx, long id, const char* text) MRV_NOEXCEPT;
int mrvSetTokenSn(MRVctx* mrvCtx, const char* ident, int first) MRV_NOEXCEPT;
int mrvLibraryInfo(char* buf, int len) MRV_NOEXCEPT;

MRV_EXTERN_C_END

#endif
