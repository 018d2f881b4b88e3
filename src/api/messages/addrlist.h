#ifndef SRC_API_MESSAGES_ADDRLIST_H
#define SRC_API_MESSAGES_ADDRLIST_H
// Recipient address lists: a byte buffer owned by the caller that names the
// recipients of a message to be encrypted.
//
// Text form (first byte not 0): e-mail addresses separated by ",".
// Byte form (first byte 0): entries, each a zero byte and a kind byte, ended by
// 00 00. Lengths are unsigned 64-bit little-endian numbers.
//   kind 2  items [code][n][value], n 1..128, up to the next entry's zero byte
//   kind 3  L, then the DER of a distinguished name (L bytes)
//   kind 4  L, then the DER of a certificate (L bytes)
//   kind 5  L1, L2, then the issuer's and the subject's name as text
//   kind 6  L, then the subject's name as text
//   kind 1  marks a kind-2 entry still being built (00 01 instead of 00 00)
// The list functions take no context; each leaves the list untouched when it
// fails, and a list built through them holds entries of one kind only. The
// readers that resolve a list are those of src/src/keys/recipients.h.
#include "src/api/core/mrvcapi.h"

MRV_EXTERN_C_BEGIN

int mrvInitAdrList(char* list, int size) MRV_NOEXCEPT;
int mrvAllocateAdrList(char** list, int size) MRV_NOEXCEPT;
int mrvBuildDnAdrList(char* list, int size, int code, const char* value) MRV_NOEXCEPT;
int mrvAddDnToAdrListMem(char* list, int size, const void* der, long derLength) MRV_NOEXCEPT;
int mrvAddDnToAdrListFile(char* list, int size, const char* dnFile) MRV_NOEXCEPT;
int mrvAddCertToAdrListMem(char* list, int size, const void* certificate, long certificateLength) MRV_NOEXCEPT;
int mrvAddCertToAdrListFile(char* list, int size, const char* crtFile) MRV_NOEXCEPT;
int mrvAddIssuerSubjectToAdrList(char* list, int size, const char* issuer, const char* subject) MRV_NOEXCEPT;
int mrvAddSubjectToAdrList(char* list, int size, const char* subject) MRV_NOEXCEPT;
int mrvGetRecipientCertificates(MRVctx* mrvCtx, const char* list, CertificateList** certificates) MRV_NOEXCEPT;
int mrvBuildDnInit(DistinguishedName** name) MRV_NOEXCEPT;
int mrvBuildDn(DistinguishedName* name, int code, const char* value, long length) MRV_NOEXCEPT;

MRV_EXTERN_C_END

#endif
