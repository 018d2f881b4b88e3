#pragma once
// The C++ side of format detection (protdetect.h).
#include "src/api/protect/protdetect.h"
// What kind of protected document a file or buffer holds (S/MIME, CMS
// enveloped or signed data, PDF, XML, ASiC, RFC 1421 messages) and which data its signature
// covers, as a ReferenceList the caller releases with mrvDeleteObject.
#include "libut/GenericFile.h"
#include "src/api/messages/formatdetect.h"
#include "src/api/messages/referencelist.h"


// The most bytes the CMS walk reads into its buffer.
inline constexpr unsigned long kPkcs7WalkLimit = 8192000;

// Whether `in`, from its current position, starts with a CMS ContentInfo (or
// a bare SignedData) the walk accepts. `*kind` receives 1 for enveloped, 2
// for signed, 3 for signed-and-enveloped data; `*detached` is set to 1 (and
// never cleared) when the content is absent. The stream is left where the
// read ended. A null `kind` or `detached` answers false.
bool isPkcs7Signature(GenericFile* in, int* kind, int* detached);

// The detection core: 0 with `*sigFmt` (and `*kind`, `*base64`) set, 89 not
// recognised (also after one pass through the Base64 decoder), 59 a read or
// seek failure, or the code of a recogniser that failed. `refList` may be
// null; `*refList` is written only when a list is made.
int mrvGetMessageProtTypeGF(MRVctx* mrvCtx, GenericFile* in, SignatureFileFormat* sigFmt, int* kind, int* base64,
                            ReferenceList** refList);

int mrvGetMessageProtTypeMemAPI(MRVctx* mrvCtx, const char* in, long len, SignatureFileFormat* sigFmt,
                                ReferenceList** refList) noexcept;
int mrvGetMessageProtTypeAPI(MRVctx* mrvCtx, const char* fileName, SignatureFileFormat* sigFmt,
                             ReferenceList** refList) noexcept;

