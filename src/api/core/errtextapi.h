#ifndef SRC_API_CORE_ERRTEXTAPI_H
#define SRC_API_CORE_ERRTEXTAPI_H
// The Polish text of an API result code, kept in the context until the next
// call that writes a text there (copy it to keep it); it also shows the
// device's own error. A failure's detail (the text an internal failure kept)
// follows the code's text, as "text: detail", only when the last call on
// `mrvCtx` failed with that code and its thread kept the detail during the
// call: code 0 and the other success codes give their plain text, and the
// failure of another context's call, or of a call on another thread, never
// shows. Without a context the code's own text stands (37 and 145: the
// calling thread's kept text of the device library's failure).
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
