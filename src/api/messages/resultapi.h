#ifndef SRC_API_MESSAGES_RESULTAPI_H
#define SRC_API_MESSAGES_RESULTAPI_H
// The read-only functions of the result objects: the status of a signature, a
// message or a certificate, the signer's certificate, names and serial number,
// hash algorithms, signing time, time stamps and signed attributes, the
// certification path with its verdicts, the data references, and the
// encodings and texts of names and certificates; and the revocation check of
// one certificate on demand.
//
// None of them but mrvGetDNItemAPI and mrvGetRevocationInfoAPI takes a
// context, and none touches a report. A null required argument or an index
// out of range gives 20 with nothing written. Handles of result objects
// (SigInfo, MsgInfo, CertInfo, ReferenceList) that are not live give 20 as
// well. Views stay owned by the object they come from; copies and buffers
// belong to the caller (mrvDeleteObject, mrvDeleteBuffer).
#include "src/api/core/mrvcapi.h"

MRV_EXTERN_C_BEGIN


// Without logged form.
int mrvGetSignatureFileFormat(MsgInfo* msgInfo, SignatureFileFormat* format) MRV_NOEXCEPT;
int mrvGetDNMemRaw(const DistinguishedName* dn, void** outMem, long* outMemLen);

// The logged entry points (mrventry_result.cpp).
int mrvSignatureStatus(const SigInfo* sigInfo, long* status, long* qual, long* reason) MRV_NOEXCEPT;
int mrvGetSenderDN(const SigInfo* sigInfo, DistinguishedName** dn) MRV_NOEXCEPT;
int mrvGetSenderCertificateIssuerDN(const SigInfo* sigInfo, DistinguishedName** dn) MRV_NOEXCEPT;
int mrvGetSenderCertificate(const SigInfo* sigInfo, SignedCertificate** cert) MRV_NOEXCEPT;
int mrvGetSenderCertificateSerial(const SigInfo* sigInfo, char* buff, long* len) MRV_NOEXCEPT;
int mrvGetSigHashAlgoName(const SigInfo* sigInfo, char** sigHashAlgoName) MRV_NOEXCEPT;
int mrvGetDocHashAlgoNames(const SigInfo* sigInfo, char** hashAlgoName) MRV_NOEXCEPT;
int mrvGetSenderTransactionLimits(SigInfo* sigInfo, long* amount, long* exp, char* alphCurrency,
                                  long* numCurrency) MRV_NOEXCEPT;
int mrvGetSenderRole(const SigInfo* sigInfo, long* role) MRV_NOEXCEPT;
int mrvGetSignatureTime(SigInfo* sigInfo, long* yyyy, long* mm, long* dd, long* hh, long* m, long* s,
                        long* tsIndex) MRV_NOEXCEPT;
int mrvGetSignatureForm(SigInfo* sigInfo, SignatureForm* signatureForm) MRV_NOEXCEPT;
int mrvGetMessageSignatureCount(const MsgInfo* msgInfo, long* count) MRV_NOEXCEPT;
int mrvGetMessageSignature(MsgInfo* msgInfo, long idx, SigInfo** sigInfo) MRV_NOEXCEPT;
int mrvMsgStatus(MsgInfo* msgInfo, long* status) MRV_NOEXCEPT;
int mrvMsgType(MsgInfo* msgInfo, long* type) MRV_NOEXCEPT;
int mrvMsgType30(MsgInfo* msgInfo, long* type) MRV_NOEXCEPT;
int mrvCertStatus(const CertInfo* certInfo, long* status, long* qual, long* reason) MRV_NOEXCEPT;
int mrvGetSignaturePath(SigInfo* sigInfo, CertificatePath** path) MRV_NOEXCEPT;
int mrvGetCertificatePath(CertInfo* certInfo, CertificatePath** path) MRV_NOEXCEPT;
int mrvGetPathLen(const CertificatePath* path, long* length) MRV_NOEXCEPT;
int mrvGetPathItem(const CertificatePath* path, long idx, SignedCertificate** cert, long* certStatus,
                   long* revocationStatus, long* revocationSource) MRV_NOEXCEPT;
int mrvGetPathCrlLastUpdate(CertificatePath* path, long idx, long* yyyy, long* mm, long* dd, long* hh, long* m,
                            long* s) MRV_NOEXCEPT;
int mrvGetRevocationInfo(MRVctx* mrvCtx, SignedCertificate* cert, long* revocationStatus, long* revocationSource,
                         long* yyyy, long* mm, long* dd, long* hh, long* m, long* s) MRV_NOEXCEPT;
int mrvGetSignatureTimeStampCount(const SigInfo* sigInfo, long* count) MRV_NOEXCEPT;
int mrvGetSignatureTimeStamp(const SigInfo* sigInfo, long idx, TimeStampToken** timeStampToken) MRV_NOEXCEPT;
int mrvGetSignatureArchiveTimeStampCount(SigInfo* sigInfo, long* count) MRV_NOEXCEPT;
int mrvGetSignatureArchiveTimeStamp(SigInfo* sigInfo, long idx, TimeStampToken** timeStampToken) MRV_NOEXCEPT;
int mrvGetSignatureSignedAttributesCount(SigInfo* sigInfo, long* count) MRV_NOEXCEPT;
int mrvGetSignatureSignedAttribute(SigInfo* sigInfo, long idx, SignedAttributeType* type, long lang, void** value,
                                   long* valueLen) MRV_NOEXCEPT;
int mrvGetReferenceCount(ReferenceList* refList, long* count) MRV_NOEXCEPT;
int mrvGetReference(ReferenceList* refList, long idx, Reference** ref) MRV_NOEXCEPT;
int mrvGetReferenceType(Reference* ref, long* type) MRV_NOEXCEPT;
int mrvGetReferenceUriType(Reference* ref, long* type) MRV_NOEXCEPT;
int mrvGetReferenceUri(Reference* ref, char** uri, long* uriLen) MRV_NOEXCEPT;
int mrvGetDNItemCount(const DistinguishedName* dn, long* count) MRV_NOEXCEPT;
int mrvGetDNItem(MRVctx* mrvCtx, const DistinguishedName* dn, int index, long* type, char* buff,
                 long* len) MRV_NOEXCEPT;
int mrvGetDNMem(const DistinguishedName* dn, void** outMem, long* outMemLen) MRV_NOEXCEPT;
int mrvGetCrtMem(const SignedCertificate* crt, void** outMem, long* outMemLen) MRV_NOEXCEPT;
int mrvGetDNMemEx(const DistinguishedName* dn, void** outMem, long* outMemLen, long fmtSpec) MRV_NOEXCEPT;


MRV_EXTERN_C_END

#endif
