#ifndef SRC_API_CORE_CRTAPI_H
#define SRC_API_CORE_CRTAPI_H
// Certificate objects of the C interface: reading certificates, names and
// lists of certificates from memory and files, copies, comparisons, validity
// and the extensions that callers show or test (key usage, extended key usage,
// subject alternative names, subject key identifier). These functions take no
// context: argument checks give 20, an assertion failure below gives 141 with
// its text kept, any other exception 161.
// Objects handed out are owned by the caller; buffers are new[] arrays that
// the caller releases with mrvDeleteBufferAPI.
#include "src/api/core/mrvcapi.h"

// Codes of subject alternative names (the CHOICE alternative, 11 for a user
// principal name).
MRV_ENUM(GeneralNameTypes, int) {
  GNT_RFC822 = 1,
  GNT_DNS = 2,
  GNT_X400 = 3,
  GNT_DIRECTORY = 4,
  GNT_EDI_PARTY = 5,
  GNT_URI = 6,
  GNT_IP = 7,
  GNT_REGISTERED_ID = 8,
  GNT_OTHER = 9,
  GNT_UPN = 11
};

MRV_EXTERN_C_BEGIN

int mrvAllocateCertFromMem(const void* data, long size, SignedCertificate** out) MRV_NOEXCEPT;
int mrvAllocateCertFromFile(const char* path, SignedCertificate** out) MRV_NOEXCEPT;
int mrvAllocateDnFromMem(const void* data, long size, DistinguishedName** out) MRV_NOEXCEPT;
int mrvAllocateCertsFromMem(const void* data, long size, CertListFormat format, CertificateList** out) MRV_NOEXCEPT;
int mrvAllocateCertsFromFile(const char* path, CertListFormat format, CertificateList** out) MRV_NOEXCEPT;
int mrvNofCertsOnList(const CertificateList* list, long* count) MRV_NOEXCEPT;
int mrvGetCopyOfCertFromList(const CertificateList* list, long index, SignedCertificate** out) MRV_NOEXCEPT;
int mrvGetCopyOfIssuerDn(const SignedCertificate* cert, DistinguishedName** out) MRV_NOEXCEPT;
int mrvGetCopyOfSubjectDn(const SignedCertificate* cert, DistinguishedName** out) MRV_NOEXCEPT;
int mrvAreZedesEqual(const SignedCertificate* a, const SignedCertificate* b, long* out) MRV_NOEXCEPT;
int mrvAreDNsEqual(const DistinguishedName* a, const DistinguishedName* b, long* out) MRV_NOEXCEPT;
int mrvIsCertVerifiedBy(const SignedCertificate* issuer, const SignedCertificate* cert, long* out) MRV_NOEXCEPT;
int mrvIsCAAutoCert(const SignedCertificate* cert, long* out) MRV_NOEXCEPT;
int mrvCertIsInValidityPeriod(const SignedCertificate* cert, long year, long month, long day, long hour, long minute,
                              long second, long* out) MRV_NOEXCEPT;
int mrvGetCertValidityTime(const SignedCertificate* cert, unsigned long which, long* year, long* month, long* day,
                           long* hour, long* minute, long* second) MRV_NOEXCEPT;
int mrvCompareValidityTimes(const SignedCertificate* a, const SignedCertificate* b, bool notAfter,
                            long* out) MRV_NOEXCEPT;
int mrvCertGetKeyUsage(const SignedCertificate* cert, unsigned long* bits) MRV_NOEXCEPT;
int mrvSetKeyUsageInSpec(unsigned long* usageWord, long bit, int state) MRV_NOEXCEPT;
int mrvGetKeyUsageFromSpec(unsigned long usageWord, long bit, int* state) MRV_NOEXCEPT;
int mrvCertGetExtKeyUsageCount(const SignedCertificate* cert, unsigned long* count) MRV_NOEXCEPT;
int mrvCertGetExtKeyUsage(const SignedCertificate* cert, long index, char* buf, long* len) MRV_NOEXCEPT;
int mrvCertGetSubjectAltNameCount(const SignedCertificate* cert, long* count) MRV_NOEXCEPT;
int mrvCertGetSubjectAltName(const SignedCertificate* cert, int index, GeneralNameTypes* type, char** text) MRV_NOEXCEPT;
int mrvGetSubjKeyId(const SignedCertificate* cert, void** out, long* len) MRV_NOEXCEPT;
int mrvDnToXmlString(DistinguishedName* dn, void** out, long* len) MRV_NOEXCEPT;
int mrvXmlStringToDn(const char* text, DistinguishedName** out) MRV_NOEXCEPT;
int mrvClearSetUserCrtAndKeys(MRVctx* ctx, bool signing) MRV_NOEXCEPT;

MRV_EXTERN_C_END

#endif
