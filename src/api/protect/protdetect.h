#ifndef SRC_API_PROTECT_PROTDETECT_H
#define SRC_API_PROTECT_PROTDETECT_H
/* What kind of protected document a file or buffer holds (S/MIME, CMS
   enveloped or signed data, PDF, XML, ASiC, RFC 1421 messages) and which data
   its signature covers, as a ReferenceList the caller releases with
   mrvDeleteObject. A C header; the detection's C++ side is protdetect_int.h.

   0 with `*sigFmt` set, 89 not recognised (also after one pass through the
   Base64 decoder), 56 a file that does not open, 59 a read or seek failure,
   20 a null input or format, an empty buffer; `refList` may be null and
   `*refList` is written only when a list is made. The Ex forms also hand out
   `*kind` (1 enveloped, 2 signed, 3 signed and enveloped data) and `*base64`
   (1 when the input was Base64 text); they write no call log. */
#include "src/api/core/mrvcapi.h"

MRV_EXTERN_C_BEGIN
int mrvGetMessageProtTypeMem(MRVctx* mrvCtx, const char* in, long len, SignatureFileFormat* sigFmt,
                             ReferenceList** refList) MRV_NOEXCEPT;
int mrvGetMessageProtType(MRVctx* mrvCtx, const char* fileName, SignatureFileFormat* sigFmt,
                          ReferenceList** refList) MRV_NOEXCEPT;
int mrvGetMessageProtTypeMemEx(MRVctx* mrvCtx, const char* in, long len, SignatureFileFormat* sigFmt, int* kind,
                               int* base64, ReferenceList** refList) MRV_NOEXCEPT;
int mrvGetMessageProtTypeEx(MRVctx* mrvCtx, const char* fileName, SignatureFileFormat* sigFmt, int* kind,
                            int* base64, ReferenceList** refList) MRV_NOEXCEPT;
MRV_EXTERN_C_END

#endif /* SRC_API_PROTECT_PROTDETECT_H */
