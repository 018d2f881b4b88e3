// The logged entry points of the PDF long-term data: each writes its BEGIN
// entry, calls its implementation (the function of the same name with the
// suffix API) with the same arguments, writes its END entry and returns the
// result unchanged.
#include "calllog.h"
#include "pdfdssapi.h"

int mrvGetLongForSigFromPdf(MRVctx* mrvCtx, const char* contents, long contentsLen, const HashPairList* hashPairList,
                            const CertificateList* crtList, OCSPPdfDssMap** pdfDssMapOut) noexcept
{
  return calllog::callInteger("mrvGetLongForSigFromPdf", [&] {
    return mrvGetLongForSigFromPdfAPI(mrvCtx, contents, contentsLen, hashPairList, crtList, pdfDssMapOut);
  });
}

int mrvGetAllKeysFromDSS(const OCSPPdfDssMap* dssDataMap, char** outBuff, long* outLen) noexcept
{
  return calllog::callInteger("mrvGetAllKeysFromDSS",
                              [&] { return mrvGetAllKeysFromDSSAPI(dssDataMap, outBuff, outLen); });
}

int mrvGetTimeFromDSSForKey(const OCSPPdfDssMap* dssDataMap, const char* key, long keyLen, char** outBuff,
                            long* outLen) noexcept
{
  return calllog::callInteger("mrvGetTimeFromDSSForKey",
                              [&] { return mrvGetTimeFromDSSForKeyAPI(dssDataMap, key, keyLen, outBuff, outLen); });
}

int mrvGetCertificatesFromDSSForKey(const OCSPPdfDssMap* dssDataMap, const char* key, long keyLen, long* certCount,
                                    MrvCertificatesIterator** certIt) noexcept
{
  return calllog::callInteger("mrvGetCertificatesFromDSSForKey", [&] {
    return mrvGetCertificatesFromDSSForKeyAPI(dssDataMap, key, keyLen, certCount, certIt);
  });
}

int mrvGetNextCertificate(MrvCertificatesIterator* certificatesIterator, SignedCertificate** crt) noexcept
{
  return calllog::callInteger("mrvGetNextCertificate",
                              [&] { return mrvGetNextCertificateAPI(certificatesIterator, crt); });
}

int mrvGetCRLsFromDSSForKey(const OCSPPdfDssMap* dssDataMap, const char* key, long keyLen, char** outBuff,
                            long* outLen) noexcept
{
  return calllog::callInteger("mrvGetCRLsFromDSSForKey",
                              [&] { return mrvGetCRLsFromDSSForKeyAPI(dssDataMap, key, keyLen, outBuff, outLen); });
}

int mrvGetOCSPsFromDSSForKey(const OCSPPdfDssMap* dssDataMap, const char* key, long keyLen, char** outBuff,
                             long* outLen) noexcept
{
  return calllog::callInteger("mrvGetOCSPsFromDSSForKey",
                              [&] { return mrvGetOCSPsFromDSSForKeyAPI(dssDataMap, key, keyLen, outBuff, outLen); });
}
