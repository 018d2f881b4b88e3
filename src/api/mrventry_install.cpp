// The logged entry points of the certificate and CRL objects, installing the
// user's certificate, the network queries, the CRL check, the device and the
// network cache, the bulk network downloads, the electronic seal, and the error
// text: each writes its BEGIN entry, calls its
// implementation (the function of the same name with the suffix API) with the
// same arguments, writes its END entry and returns the result unchanged.
#include "calllog.h"
#include "crlapi.h"
#include "crtapi.h"
#include "errtextapi.h"
#include "installapi.h"
#include "mrvnet.h"
#include "sealapi.h"
#include "mrvcodes.h"

int mrvAllocateCertFromMem(const void* data, long size, SignedCertificate** out) noexcept
{
  return calllog::callInteger("mrvAllocateCertFromMem", [&] { return mrvAllocateCertFromMemAPI(data, size, out); });
}

int mrvAllocateCertFromFile(const char* path, SignedCertificate** out) noexcept
{
  return calllog::callInteger("mrvAllocateCertFromFile", [&] { return mrvAllocateCertFromFileAPI(path, out); });
}

int mrvAllocateDnFromMem(const void* data, long size, DistinguishedName** out) noexcept
{
  return calllog::callInteger("mrvAllocateDnFromMem", [&] { return mrvAllocateDnFromMemAPI(data, size, out); });
}

int mrvAllocateCertsFromMem(const void* data, long size, CertListFormat format, CertificateList** out) noexcept
{
  return calllog::callInteger("mrvAllocateCertsFromMem",
                              [&] { return mrvAllocateCertsFromMemAPI(data, size, format, out); });
}

int mrvAllocateCertsFromFile(const char* path, CertListFormat format, CertificateList** out) noexcept
{
  return calllog::callInteger("mrvAllocateCertsFromFile",
                              [&] { return mrvAllocateCertsFromFileAPI(path, format, out); });
}

int mrvNofCertsOnList(const CertificateList* list, long* count) noexcept
{
  return calllog::callInteger("mrvNofCertsOnList", [&] { return mrvNofCertsOnListAPI(list, count); });
}

int mrvGetCopyOfCertFromList(const CertificateList* list, long index, SignedCertificate** out) noexcept
{
  return calllog::callInteger("mrvGetCopyOfCertFromList",
                              [&] { return mrvGetCopyOfCertFromListAPI(list, index, out); });
}

int mrvGetCopyOfIssuerDn(const SignedCertificate* cert, DistinguishedName** out) noexcept
{
  return calllog::callInteger("mrvGetCopyOfIssuerDn", [&] { return mrvGetCopyOfIssuerDnAPI(cert, out); });
}

int mrvGetCopyOfSubjectDn(const SignedCertificate* cert, DistinguishedName** out) noexcept
{
  return calllog::callInteger("mrvGetCopyOfSubjectDn", [&] { return mrvGetCopyOfSubjectDnAPI(cert, out); });
}

int mrvAreZedesEqual(const SignedCertificate* a, const SignedCertificate* b, long* out) noexcept
{
  return calllog::callInteger("mrvAreZedesEqual", [&] { return mrvAreZedesEqualAPI(a, b, out); });
}

int mrvAreDNsEqual(const DistinguishedName* a, const DistinguishedName* b, long* out) noexcept
{
  return calllog::callInteger("mrvAreDNsEqual", [&] { return mrvAreDNsEqualAPI(a, b, out); });
}

int mrvIsCertVerifiedBy(const SignedCertificate* issuer, const SignedCertificate* cert, long* out) noexcept
{
  return calllog::callInteger("mrvIsCertVerifiedBy", [&] { return mrvIsCertVerifiedByAPI(issuer, cert, out); });
}

int mrvIsCAAutoCert(const SignedCertificate* cert, long* out) noexcept
{
  return calllog::callInteger("mrvIsCAAutoCert", [&] { return mrvIsCAAutoCertAPI(cert, out); });
}

int mrvCertIsInValidityPeriod(const SignedCertificate* cert, long year, long month, long day, long hour, long minute,
                              long second, long* out) noexcept
{
  return calllog::callInteger("mrvCertIsInValidityPeriod", [&] {
    return mrvCertIsInValidityPeriodAPI(cert, year, month, day, hour, minute, second, out);
  });
}

int mrvGetCertValidityTime(const SignedCertificate* cert, unsigned long which, long* year, long* month, long* day,
                           long* hour, long* minute, long* second) noexcept
{
  return calllog::callInteger("mrvGetCertValidityTime", [&] {
    return mrvGetCertValidityTimeAPI(cert, which, year, month, day, hour, minute, second);
  });
}

int mrvCompareValidityTimes(const SignedCertificate* a, const SignedCertificate* b, bool notAfter, long* out) noexcept
{
  return calllog::callInteger("mrvCompareValidityTimes",
                              [&] { return mrvCompareValidityTimesAPI(a, b, notAfter, out); });
}

int mrvCertGetKeyUsage(const SignedCertificate* cert, unsigned long* bits) noexcept
{
  return calllog::callInteger("mrvCertGetKeyUsage", [&] { return mrvCertGetKeyUsageAPI(cert, bits); });
}

int mrvSetKeyUsageInSpec(unsigned long* usageWord, long bit, int state) noexcept
{
  return calllog::callInteger("mrvSetKeyUsageInSpec", [&] { return mrvSetKeyUsageInSpecAPI(usageWord, bit, state); });
}

int mrvGetKeyUsageFromSpec(unsigned long usageWord, long bit, int* state) noexcept
{
  return calllog::callInteger("mrvGetKeyUsageFromSpec",
                              [&] { return mrvGetKeyUsageFromSpecAPI(usageWord, bit, state); });
}

int mrvCertGetExtKeyUsageCount(const SignedCertificate* cert, unsigned long* count) noexcept
{
  return calllog::callInteger("mrvCertGetExtKeyUsageCount", [&] { return mrvCertGetExtKeyUsageCountAPI(cert, count); });
}

int mrvCertGetExtKeyUsage(const SignedCertificate* cert, long index, char* buf, long* len) noexcept
{
  return calllog::callInteger("mrvCertGetExtKeyUsage", [&] { return mrvCertGetExtKeyUsageAPI(cert, index, buf, len); });
}

int mrvCertGetSubjectAltNameCount(const SignedCertificate* cert, long* count) noexcept
{
  return calllog::callInteger("mrvCertGetSubjectAltNameCount",
                              [&] { return mrvCertGetSubjectAltNameCountAPI(cert, count); });
}

int mrvCertGetSubjectAltName(const SignedCertificate* cert, int index, GeneralNameTypes* type, char** text) noexcept
{
  return calllog::callInteger("mrvCertGetSubjectAltName",
                              [&] { return mrvCertGetSubjectAltNameAPI(cert, index, type, text); });
}

int mrvGetSubjKeyId(const SignedCertificate* cert, void** out, long* len) noexcept
{
  return calllog::callInteger("mrvGetSubjKeyId", [&] { return mrvGetSubjKeyIdAPI(cert, out, len); });
}

int mrvDnToXmlString(DistinguishedName* dn, void** out, long* len) noexcept
{
  return calllog::callInteger("mrvDnToXmlString", [&] { return mrvDnToXmlStringAPI(dn, out, len); });
}

int mrvXmlStringToDn(const char* text, DistinguishedName** out) noexcept
{
  return calllog::callInteger("mrvXmlStringToDn", [&] { return mrvXmlStringToDnAPI(text, out); });
}

int mrvClearSetUserCrtAndKeys(MRVctx* ctx, bool signing) noexcept
{
  return calllog::callInteger("mrvClearSetUserCrtAndKeys", [&] { return mrvClearSetUserCrtAndKeysAPI(ctx, signing); });
}

int mrvAllocateCrlFromMem(const void* data, long size, SignedCertRevList** out) noexcept
{
  return calllog::callInteger("mrvAllocateCrlFromMem", [&] { return mrvAllocateCrlFromMemAPI(data, size, out); });
}

int mrvAllocateCrlFromFile(const char* path, SignedCertRevList** out) noexcept
{
  return calllog::callInteger("mrvAllocateCrlFromFile", [&] { return mrvAllocateCrlFromFileAPI(path, out); });
}

int mrvGetCopyOfCrlIssuerDn(const SignedCertRevList* crl, DistinguishedName** out) noexcept
{
  return calllog::callInteger("mrvGetCopyOfCrlIssuerDn", [&] { return mrvGetCopyOfCrlIssuerDnAPI(crl, out); });
}

int mrvGetCrlLastUpdate(const SignedCertRevList* crl, long* year, long* month, long* day, long* hour, long* minute,
                        long* second) noexcept
{
  return calllog::callInteger("mrvGetCrlLastUpdate",
                              [&] { return mrvGetCrlLastUpdateAPI(crl, year, month, day, hour, minute, second); });
}

int mrvGetVerifiedCrlForIssuer(MRVctx* ctx, const DistinguishedName* issuer, long arl, char** der, int* len) noexcept
{
  return calllog::callInteger("mrvGetVerifiedCrlForIssuer",
                              [&] { return mrvGetVerifiedCrlForIssuerAPI(ctx, issuer, arl, der, len); });
}

int mrvGetVerifiedCrl(MRVctx* ctx, const SignedCertificate* cert, char** der, int* len) noexcept
{
  return calllog::callInteger("mrvGetVerifiedCrl", [&] { return mrvGetVerifiedCrlAPI(ctx, cert, der, len); });
}

int mrvInstallUsrCrtMem(MRVctx* ctx, const void* data, long size) noexcept
{
  return calllog::callInteger("mrvInstallUsrCrtMem", [&] { return mrvInstallUsrCrtMemAPI(ctx, data, size); });
}

int mrvInstallUsrCrtFile(MRVctx* ctx, const char* crtFile) noexcept
{
  return calllog::callIntegerWithParams(
      "mrvInstallUsrCrtFile",
      [&] {
        calllog::Params p;
        p.file("crtFile", crtFile);
        return p;
      },
      [&] { return mrvInstallUsrCrtFileAPI(ctx, crtFile); });
}

int mrvGetUserCrt(MRVctx* ctx, bool signing, void** der, long* len) noexcept
{
  return calllog::callInteger("mrvGetUserCrt", [&] { return mrvGetUserCrtAPI(ctx, signing, der, len); });
}

int mrvGetUserDN2(MRVctx* ctx, long signing, DistinguishedName** out) noexcept
{
  return calllog::callInteger("mrvGetUserDN2", [&] { return mrvGetUserDN2API(ctx, signing, out); });
}

int mrvGetUserAllCerts(MRVctx* ctx, CertificateList** out) noexcept
{
  return calllog::callInteger("mrvGetUserAllCerts", [&] { return mrvGetUserAllCertsAPI(ctx, out); });
}

int mrvGetCertsFromNetworkSN(MRVctx* ctx, const DistinguishedName* issuer, const char* serial, int len,
                             CertificateList** out) noexcept
{
  return calllog::callInteger("mrvGetCertsFromNetworkSN",
                              [&] { return mrvGetCertsFromNetworkSNAPI(ctx, issuer, serial, len, out); });
}

int mrvGetCertsFromNetwork(MRVctx* ctx, const DistinguishedName* issuer, const DistinguishedName* subject,
                           CertificateList** out) noexcept
{
  return calllog::callInteger("mrvGetCertsFromNetwork",
                              [&] { return mrvGetCertsFromNetworkAPI(ctx, issuer, subject, out); });
}

int mrvVerifyCrl(MRVctx* ctx, const SignedCertRevList* crl, long* verified, bool* expired) noexcept
{
  return calllog::callInteger("mrvVerifyCrl", [&] { return mrvVerifyCrlAPI(ctx, crl, verified, expired); });
}

int mrvGetDeviceTime(MRVctx* ctx, long* year, long* month, long* day, long* hour, long* minute, long* second) noexcept
{
  return calllog::callInteger("mrvGetDeviceTime",
                              [&] { return mrvGetDeviceTimeAPI(ctx, year, month, day, hour, minute, second); });
}

int mrvGetVortaId(MRVctx* ctx, char* buf, int* len) noexcept
{
  return calllog::callInteger("mrvGetVortaId", [&] { return mrvGetVortaIdAPI(ctx, buf, len); });
}

int mrvNetCacheClear() noexcept
{
  return calllog::callInteger("mrvNetCacheClear", [&] { return mrvNetCacheClearAPI(); });
}

int mrvNetCacheSetTimeout(int seconds) noexcept
{
  return calllog::callInteger("mrvNetCacheSetTimeout", [&] { return mrvNetCacheSetTimeoutAPI(seconds); });
}

int mrvNetCacheGetTimeout() noexcept
{
  return calllog::callInteger("mrvNetCacheGetTimeout", [&] { return mrvNetCacheGetTimeoutAPI(); });
}

int mrvNetCacheSetMaxLen(int entries) noexcept
{
  return calllog::callInteger("mrvNetCacheSetMaxLen", [&] { return mrvNetCacheSetMaxLenAPI(entries); });
}

int mrvNetCacheGetMaxLen() noexcept
{
  return calllog::callInteger("mrvNetCacheGetMaxLen", [&] { return mrvNetCacheGetMaxLenAPI(); });
}

int mrvNetGetAllCRLs(MRVctx* ctx, long* crlCount, long timeoutMs) noexcept
{
  return calllog::callInteger("mrvNetGetAllCRLs", [&] { return mrvNetGetAllCRLsAPI(ctx, crlCount, timeoutMs); });
}

int mrvNetGetCertificatesFromAllDCs(MRVctx* ctx, int incremental, long* certCount, long* serverCount,
                                    long timeoutMs) noexcept
{
  return calllog::callInteger("mrvNetGetCertificatesFromAllDCs", [&] {
    return mrvNetGetCertificatesFromAllDCsAPI(ctx, incremental, certCount, serverCount, timeoutMs);
  });
}

int mrvNetGetAllCertificatesFromLdap(MRVctx* ctx, const char* serverName, const char* filter,
                                     CertificateList** certs, long* certCount, long* serverCount,
                                     int* timeLimit) noexcept
{
  return calllog::callInteger("mrvNetGetAllCertificatesFromLdap", [&] {
    return mrvNetGetAllCertificatesFromLdapAPI(ctx, serverName, filter, certs, certCount, serverCount, timeLimit);
  });
}

int mrvTestVardoConnection(MRVctx* ctx, bool rememberPin) noexcept
{
  return calllog::callInteger("mrvTestVardoConnection", [&] { return mrvTestVardoConnectionAPI(ctx, rememberPin); });
}

int mrvTimestampSeal(MRVctx* ctx, const char* inputFileName, const char* outputFileName) noexcept
{
  return calllog::callInteger("mrvTimestampSeal",
                              [&] { return mrvTimestampSealAPI(ctx, inputFileName, outputFileName); });
}

int mrvGetSealCertificate(MRVctx* ctx, bool rememberPin, SignedCertificate* cert) noexcept
{
  return calllog::callInteger("mrvGetSealCertificate",
                              [&] { return mrvGetSealCertificateAPI(ctx, rememberPin, cert); });
}

int mrvSignSeal(MRVctx* ctx, const char* inputFileName, const char* outputFileName, const char* signatureFormat,
                const char* signatureType, const char* signatureForm, const PdfSigAppCtx* pdfSigAppCtx) noexcept
{
  return calllog::callInteger("mrvSignSeal", [&] {
    return mrvSignSealAPI(ctx, inputFileName, outputFileName, signatureFormat, signatureType, signatureForm,
                          pdfSigAppCtx);
  });
}

const char* mrvErrorText(MRVctx* mrvCtx, int code) noexcept
{
  calllog::beginCode("mrvErrorText", code);
  const char* result = calllog::guarded([&] { return mrvErrorTextAPI(mrvCtx, code); });
  if (calllog::enabled())
    calllog::endPointer("mrvErrorText", result);
  return result;
}
