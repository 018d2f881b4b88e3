// The logged entry points of the result objects' accessors: each writes its
// BEGIN entry, calls its implementation (the function of the same name with
// the suffix API) with the same arguments, writes its END entry and returns
// the result unchanged.
#include "calllog.h"
#include "resultapi.h"

int mrvSignatureStatus(const SigInfo* sigInfo, long* status, long* qual, long* reason) noexcept
{
  return calllog::callInteger("mrvSignatureStatus",
                              [&] { return mrvSignatureStatusAPI(sigInfo, status, qual, reason); });
}

int mrvGetSenderDN(const SigInfo* sigInfo, DistinguishedName** dn) noexcept
{
  return calllog::callInteger("mrvGetSenderDN", [&] { return mrvGetSenderDNAPI(sigInfo, dn); });
}

int mrvGetSenderCertificateIssuerDN(const SigInfo* sigInfo, DistinguishedName** dn) noexcept
{
  return calllog::callInteger("mrvGetSenderCertificateIssuerDN",
                              [&] { return mrvGetSenderCertificateIssuerDNAPI(sigInfo, dn); });
}

int mrvGetSenderCertificate(const SigInfo* sigInfo, SignedCertificate** cert) noexcept
{
  return calllog::callInteger("mrvGetSenderCertificate", [&] { return mrvGetSenderCertificateAPI(sigInfo, cert); });
}

int mrvGetSenderCertificateSerial(const SigInfo* sigInfo, char* buff, long* len) noexcept
{
  return calllog::callInteger("mrvGetSenderCertificateSerial",
                              [&] { return mrvGetSenderCertificateSerialAPI(sigInfo, buff, len); });
}

int mrvGetSigHashAlgoName(const SigInfo* sigInfo, char** sigHashAlgoName) noexcept
{
  return calllog::callInteger("mrvGetSigHashAlgoName",
                              [&] { return mrvGetSigHashAlgoNameAPI(sigInfo, sigHashAlgoName); });
}

int mrvGetDocHashAlgoNames(const SigInfo* sigInfo, char** hashAlgoName) noexcept
{
  return calllog::callInteger("mrvGetDocHashAlgoNames",
                              [&] { return mrvGetDocHashAlgoNamesAPI(sigInfo, hashAlgoName); });
}

int mrvGetSenderTransactionLimits(SigInfo* sigInfo, long* amount, long* exp, char* alphCurrency, long* numCurrency) noexcept
{
  return calllog::callInteger("mrvGetSenderTransactionLimits",
                              [&] { return mrvGetSenderTransactionLimitsAPI(sigInfo, amount, exp, alphCurrency, numCurrency); });
}

int mrvGetSenderRole(const SigInfo* sigInfo, long* role) noexcept
{
  return calllog::callInteger("mrvGetSenderRole", [&] { return mrvGetSenderRoleAPI(sigInfo, role); });
}

int mrvGetSignatureTime(SigInfo* sigInfo, long* yyyy, long* mm, long* dd, long* hh, long* m, long* s, long* tsIndex) noexcept
{
  return calllog::callInteger("mrvGetSignatureTime",
                              [&] { return mrvGetSignatureTimeAPI(sigInfo, yyyy, mm, dd, hh, m, s, tsIndex); });
}

int mrvGetSignatureForm(SigInfo* sigInfo, SignatureForm* signatureForm) noexcept
{
  return calllog::callInteger("mrvGetSignatureForm", [&] { return mrvGetSignatureFormAPI(sigInfo, signatureForm); });
}

int mrvGetMessageSignatureCount(const MsgInfo* msgInfo, long* count) noexcept
{
  return calllog::callInteger("mrvGetMessageSignatureCount",
                              [&] { return mrvGetMessageSignatureCountAPI(msgInfo, count); });
}

int mrvGetMessageSignature(MsgInfo* msgInfo, long idx, SigInfo** sigInfo) noexcept
{
  return calllog::callInteger("mrvGetMessageSignature",
                              [&] { return mrvGetMessageSignatureAPI(msgInfo, idx, sigInfo); });
}

int mrvMsgStatus(MsgInfo* msgInfo, long* status) noexcept
{
  return calllog::callInteger("mrvMsgStatus", [&] { return mrvMsgStatusAPI(msgInfo, status); });
}

int mrvMsgType(MsgInfo* msgInfo, long* type) noexcept
{
  return calllog::callInteger("mrvMsgType", [&] { return mrvMsgTypeAPI(msgInfo, type); });
}

int mrvMsgType30(MsgInfo* msgInfo, long* type) noexcept
{
  return calllog::callInteger("mrvMsgType30", [&] { return mrvMsgType30API(msgInfo, type); });
}

int mrvCertStatus(const CertInfo* certInfo, long* status, long* qual, long* reason) noexcept
{
  return calllog::callInteger("mrvCertStatus", [&] { return mrvCertStatusAPI(certInfo, status, qual, reason); });
}

int mrvGetSignaturePath(SigInfo* sigInfo, CertificatePath** path) noexcept
{
  return calllog::callInteger("mrvGetSignaturePath", [&] { return mrvGetSignaturePathAPI(sigInfo, path); });
}

int mrvGetCertificatePath(CertInfo* certInfo, CertificatePath** path) noexcept
{
  return calllog::callInteger("mrvGetCertificatePath", [&] { return mrvGetCertificatePathAPI(certInfo, path); });
}

int mrvGetPathLen(const CertificatePath* path, long* length) noexcept
{
  return calllog::callInteger("mrvGetPathLen", [&] { return mrvGetPathLenAPI(path, length); });
}

int mrvGetPathItem(const CertificatePath* path, long idx, SignedCertificate** cert, long* certStatus, long* revocationStatus, long* revocationSource) noexcept
{
  return calllog::callInteger("mrvGetPathItem",
                              [&] { return mrvGetPathItemAPI(path, idx, cert, certStatus, revocationStatus, revocationSource); });
}

int mrvGetPathCrlLastUpdate(CertificatePath* path, long idx, long* yyyy, long* mm, long* dd, long* hh, long* m, long* s) noexcept
{
  return calllog::callInteger("mrvGetPathCrlLastUpdate",
                              [&] { return mrvGetPathCrlLastUpdateAPI(path, idx, yyyy, mm, dd, hh, m, s); });
}

int mrvGetRevocationInfo(MRVctx* mrvCtx, SignedCertificate* cert, long* revocationStatus, long* revocationSource, long* yyyy, long* mm, long* dd, long* hh, long* m, long* s) noexcept
{
  return calllog::callInteger("mrvGetRevocationInfo",
                              [&] { return mrvGetRevocationInfoAPI(mrvCtx, cert, revocationStatus, revocationSource, yyyy, mm, dd, hh, m, s); });
}

int mrvGetSignatureTimeStampCount(const SigInfo* sigInfo, long* count) noexcept
{
  return calllog::callInteger("mrvGetSignatureTimeStampCount",
                              [&] { return mrvGetSignatureTimeStampCountAPI(sigInfo, count); });
}

int mrvGetSignatureTimeStamp(const SigInfo* sigInfo, long idx, TimeStampToken** timeStampToken) noexcept
{
  return calllog::callInteger("mrvGetSignatureTimeStamp",
                              [&] { return mrvGetSignatureTimeStampAPI(sigInfo, idx, timeStampToken); });
}

int mrvGetSignatureArchiveTimeStampCount(SigInfo* sigInfo, long* count) noexcept
{
  return calllog::callInteger("mrvGetSignatureArchiveTimeStampCount",
                              [&] { return mrvGetSignatureArchiveTimeStampCountAPI(sigInfo, count); });
}

int mrvGetSignatureArchiveTimeStamp(SigInfo* sigInfo, long idx, TimeStampToken** timeStampToken) noexcept
{
  return calllog::callInteger("mrvGetSignatureArchiveTimeStamp",
                              [&] { return mrvGetSignatureArchiveTimeStampAPI(sigInfo, idx, timeStampToken); });
}

int mrvGetSignatureSignedAttributesCount(SigInfo* sigInfo, long* count) noexcept
{
  return calllog::callInteger("mrvGetSignatureSignedAttributesCount",
                              [&] { return mrvGetSignatureSignedAttributesCountAPI(sigInfo, count); });
}

int mrvGetSignatureSignedAttribute(SigInfo* sigInfo, long idx, SignedAttributeType* type, long lang, void** value, long* valueLen) noexcept
{
  return calllog::callInteger("mrvGetSignatureSignedAttribute",
                              [&] { return mrvGetSignatureSignedAttributeAPI(sigInfo, idx, type, lang, value, valueLen); });
}

int mrvGetReferenceCount(ReferenceList* refList, long* count) noexcept
{
  return calllog::callInteger("mrvGetReferenceCount", [&] { return mrvGetReferenceCountAPI(refList, count); });
}

int mrvGetReference(ReferenceList* refList, long idx, Reference** ref) noexcept
{
  return calllog::callInteger("mrvGetReference", [&] { return mrvGetReferenceAPI(refList, idx, ref); });
}

int mrvGetReferenceType(Reference* ref, long* type) noexcept
{
  return calllog::callInteger("mrvGetReferenceType", [&] { return mrvGetReferenceTypeAPI(ref, type); });
}

int mrvGetReferenceUriType(Reference* ref, long* type) noexcept
{
  return calllog::callInteger("mrvGetReferenceUriType", [&] { return mrvGetReferenceUriTypeAPI(ref, type); });
}

int mrvGetReferenceUri(Reference* ref, char** uri, long* uriLen) noexcept
{
  return calllog::callInteger("mrvGetReferenceUri", [&] { return mrvGetReferenceUriAPI(ref, uri, uriLen); });
}

int mrvGetDNItemCount(const DistinguishedName* dn, long* count) noexcept
{
  return calllog::callInteger("mrvGetDNItemCount", [&] { return mrvGetDNItemCountAPI(dn, count); });
}

int mrvGetDNItem(MRVctx* mrvCtx, const DistinguishedName* dn, int index, long* type, char* buff, long* len) noexcept
{
  return calllog::callInteger("mrvGetDNItem", [&] { return mrvGetDNItemAPI(mrvCtx, dn, index, type, buff, len); });
}

int mrvGetDNMem(const DistinguishedName* dn, void** outMem, long* outMemLen) noexcept
{
  return calllog::callInteger("mrvGetDNMem", [&] { return mrvGetDNMemAPI(dn, outMem, outMemLen); });
}

int mrvGetCrtMem(const SignedCertificate* crt, void** outMem, long* outMemLen) noexcept
{
  return calllog::callInteger("mrvGetCrtMem", [&] { return mrvGetCrtMemAPI(crt, outMem, outMemLen); });
}

int mrvGetDNMemEx(const DistinguishedName* dn, void** outMem, long* outMemLen, long fmtSpec) noexcept
{
  return calllog::callInteger("mrvGetDNMemEx", [&] { return mrvGetDNMemExAPI(dn, outMem, outMemLen, fmtSpec); });
}
