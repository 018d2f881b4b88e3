#ifndef SRC_API_CORE_ERRTEXTAPI_H
#define SRC_API_CORE_ERRTEXTAPI_H
// The Polish text of an API result code, kept in the context until the next
// call that writes a text there (copy it to keep it); it also shows the kept
// failure text and the device's own error.
#include "src/api/core/mrvcapi.h"

MRV_EXTERN_C_BEGIN

const char* mrvErrorText(MRVctx* mrvCtx, int code) MRV_NOEXCEPT;
// The texts of a verification status, a signature form and a signature file
// format (SignatureFileFormat); null when the table has no row for the value.
const char* mrvVerStatusText(int state) MRV_NOEXCEPT;
const char* mrvSignatureFormText(unsigned form) MRV_NOEXCEPT;
const char* mrvSignatureFileFormatText(int format) MRV_NOEXCEPT;

MRV_EXTERN_C_END

#endif
