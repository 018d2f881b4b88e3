#pragma once
// The C++ side of src/api/messages/resultapi.h: working functions and helpers of the interface code.
#include "src/api/messages/resultapi.h"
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
#include "libfmtasn/libx509/dname.h"
#include "libfmtasn/libx509/signcert.h"
#include "src/api/messages/certinfo.h"
#include "src/api/messages/formatdetect.h"
#include "src/api/messages/msginfo.h"
#include "src/api/messages/referencelist.h"
#include "src/api/messages/siginfo.h"
#include "src/api/cades/signatureproperties.h"
#include "src/src/validation/certpath.h"
#include "src/src/net/timestamptoken.h"

struct MRVctx;

int mrvSignatureStatusAPI(const SigInfo* sigInfo, long* status, long* qual, long* reason);
int mrvGetSenderDNAPI(const SigInfo* sigInfo, DistinguishedName** dn);
int mrvGetSenderCertificateIssuerDNAPI(const SigInfo* sigInfo, DistinguishedName** dn);
int mrvGetSenderCertificateAPI(const SigInfo* sigInfo, SignedCertificate** cert);
int mrvGetSenderCertificateSerialAPI(const SigInfo* sigInfo, char* buff, long* len);
int mrvGetSigHashAlgoNameAPI(const SigInfo* sigInfo, char** sigHashAlgoName);
int mrvGetDocHashAlgoNamesAPI(const SigInfo* sigInfo, char** hashAlgoName);
int mrvGetSenderTransactionLimitsAPI(SigInfo* sigInfo, long* amount, long* exp, char* alphCurrency,
                                     long* numCurrency);
int mrvGetSenderRoleAPI(const SigInfo* sigInfo, long* role);
int mrvGetSignatureTimeAPI(SigInfo* sigInfo, long* yyyy, long* mm, long* dd, long* hh, long* m, long* s,
                           long* tsIndex);
int mrvGetSignatureFormAPI(SigInfo* sigInfo, SignatureForm* signatureForm);
int mrvGetMessageSignatureCountAPI(const MsgInfo* msgInfo, long* count);
int mrvGetMessageSignatureAPI(MsgInfo* msgInfo, long idx, SigInfo** sigInfo);
int mrvMsgStatusAPI(MsgInfo* msgInfo, long* status);
int mrvMsgTypeAPI(MsgInfo* msgInfo, long* type);
int mrvMsgType30API(MsgInfo* msgInfo, long* type);
int mrvCertStatusAPI(const CertInfo* certInfo, long* status, long* qual, long* reason);
int mrvGetSignaturePathAPI(SigInfo* sigInfo, CertificatePath** path);
int mrvGetCertificatePathAPI(CertInfo* certInfo, CertificatePath** path);
// The path's items minus one: the anchor at its end is never reported.
int mrvGetPathLenAPI(const CertificatePath* path, long* length);
// Item `idx` (0: the signer's certificate) with its verdicts; `cert` is a
// new copy for the caller.
int mrvGetPathItemAPI(const CertificatePath* path, long idx, SignedCertificate** cert, long* certStatus,
                      long* revocationStatus, long* revocationSource);
int mrvGetPathCrlLastUpdateAPI(CertificatePath* path, long idx, long* yyyy, long* mm, long* dd, long* hh, long* m,
                               long* s);
// Checks the revocation status of one certificate: 0, 20, 21; 155 with every
// output zeroed when the check itself fails; 141 for a state the caller has
// no value for.
int mrvGetRevocationInfoAPI(MRVctx* mrvCtx, SignedCertificate* cert, long* revocationStatus, long* revocationSource,
                            long* yyyy, long* mm, long* dd, long* hh, long* m, long* s);
int mrvGetSignatureTimeStampCountAPI(const SigInfo* sigInfo, long* count);
int mrvGetSignatureTimeStampAPI(const SigInfo* sigInfo, long idx, TimeStampToken** timeStampToken);
int mrvGetSignatureArchiveTimeStampCountAPI(SigInfo* sigInfo, long* count);
int mrvGetSignatureArchiveTimeStampAPI(SigInfo* sigInfo, long idx, TimeStampToken** timeStampToken);
int mrvGetSignatureSignedAttributesCountAPI(SigInfo* sigInfo, long* count);
int mrvGetSignatureSignedAttributeAPI(SigInfo* sigInfo, long idx, SignedAttributeType* type, long lang,
                                      void** value, long* valueLen);
int mrvGetReferenceCountAPI(ReferenceList* refList, long* count);
int mrvGetReferenceAPI(ReferenceList* refList, long idx, Reference** ref);
int mrvGetReferenceTypeAPI(Reference* ref, long* type);
int mrvGetReferenceUriTypeAPI(Reference* ref, long* type);
int mrvGetReferenceUriAPI(Reference* ref, char** uri, long* uriLen);
int mrvGetDNItemCountAPI(const DistinguishedName* dn, long* count);
int mrvGetDNItemAPI(MRVctx* mrvCtx, const DistinguishedName* dn, int index, long* type, char* buff, long* len);
int mrvGetDNMemAPI(const DistinguishedName* dn, void** outMem, long* outMemLen);
int mrvGetCrtMemAPI(const SignedCertificate* crt, void** outMem, long* outMemLen);
// Forms: 1 DER, 2 DER of a normalised copy, 3 to 6 UTF-8 text (short or long
// type names, "; " or CR LF between attributes), 7 the XML string form.
int mrvGetDNMemExAPI(const DistinguishedName* dn, void** outMem, long* outMemLen, long fmtSpec);

