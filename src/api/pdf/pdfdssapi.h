#pragma once
// The DSS map interface: long-term validation data for a PDF signature that
// the caller holds only as its /Contents text, and the accessors that hand
// the map's contents out as texts and as a certificate iterator.
#include <memory>
#include <vector>

#include "src/api/core/mrvobject_int.h"
#include "src/pdf/pdfdssmap.h"

struct MRVctx;
class HashPairList;
class CertificateList;
class SignedCertificate;

// Hands out the certificates it was given, each once; the rest die with it.
class MrvCertificatesIterator : public MRVObject {
public:
  MrvCertificatesIterator() = default;
  MrvCertificatesIterator(const MrvCertificatesIterator&) = delete;
  MrvCertificatesIterator& operator=(const MrvCertificatesIterator&) = delete;
  ~MrvCertificatesIterator() override;

  void init(const std::vector<std::shared_ptr<SignedCertificate>>& certificates);
  // The next certificate, now the caller's; null when none is left.
  SignedCertificate* getNext();

private:
  std::vector<SignedCertificate*> m_certificates;
  std::int32_t m_next = 0;
};

// A new map filled for the signature of `contents` (hexadecimal, no angle
// brackets) against the digests of `hashPairList`; `crtList` may be null.
int mrvGetLongForSigFromPdfAPI(MRVctx* ctx, const char* contents, long contentsLen, const HashPairList* hashPairList,
                               const CertificateList* crtList, OCSPPdfDssMap** pdfDssMapOut);
int mrvGetAllKeysFromDSSAPI(const OCSPPdfDssMap* map, char** outText, long* outLength);
int mrvGetTimeFromDSSForKeyAPI(const OCSPPdfDssMap* map, const char* key, long keyLength, char** outText,
                               long* outLength);
int mrvGetCRLsFromDSSForKeyAPI(const OCSPPdfDssMap* map, const char* key, long keyLength, char** outText,
                               long* outLength);
int mrvGetOCSPsFromDSSForKeyAPI(const OCSPPdfDssMap* map, const char* key, long keyLength, char** outText,
                                long* outLength);
int mrvGetCertificatesFromDSSForKeyAPI(const OCSPPdfDssMap* map, const char* key, long keyLength, long* outCount,
                                       MrvCertificatesIterator** outIterator);
int mrvGetNextCertificateAPI(MrvCertificatesIterator* iterator, SignedCertificate** outCertificate);

// Each value as one-line Base64, joined with ";".
std::string listToStringOfHex(const std::list<std::string>& values);

// The logged entry points of the DSS map interface: each writes its BEGIN and
// END entries around the implementation of the same name with the suffix API
// and returns its result unchanged.
extern "C" {
int mrvGetLongForSigFromPdf(MRVctx* mrvCtx, const char* contents, long contentsLen, const HashPairList* hashPairList,
                            const CertificateList* crtList, OCSPPdfDssMap** pdfDssMapOut) noexcept;
int mrvGetAllKeysFromDSS(const OCSPPdfDssMap* dssDataMap, char** outBuff, long* outLen) noexcept;
int mrvGetTimeFromDSSForKey(const OCSPPdfDssMap* dssDataMap, const char* key, long keyLen, char** outBuff,
                            long* outLen) noexcept;
int mrvGetCertificatesFromDSSForKey(const OCSPPdfDssMap* dssDataMap, const char* key, long keyLen, long* certCount,
                                    MrvCertificatesIterator** certIt) noexcept;
int mrvGetNextCertificate(MrvCertificatesIterator* certificatesIterator, SignedCertificate** crt) noexcept;
int mrvGetCRLsFromDSSForKey(const OCSPPdfDssMap* dssDataMap, const char* key, long keyLen, char** outBuff,
                            long* outLen) noexcept;
int mrvGetOCSPsFromDSSForKey(const OCSPPdfDssMap* dssDataMap, const char* key, long keyLen, char** outBuff,
                             long* outLen) noexcept;
}
