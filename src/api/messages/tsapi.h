#pragma once
// Time-stamping a signed document: a signature time-stamp on every signer
// of a CMS or S/MIME message, obtained through the time-stamp context (or
// the working context when that is null): its servers, network settings and
// credentials, whatever the working context's network settings.
// The logged entry points below are declared first, with C linkage, by the table.
#include "src/api/core/mrvlog.h"
#include "libut/GenericFile.h"

struct MRVctx;
class DistinguishedName;
class SignedCertificate;
class TimeStampToken;

// 0, 22 not authenticated, 89 encrypted CMS, 32/30 key readiness, 125 no
// time-stamp server (or offline) in the context asked, 203 a
// format that cannot be time-stamped (RFC 1421, ASiC), or the engine's
// code. XML documents get signature time-stamps on every ds:Signature, PDF
// documents a document time-stamp, both from the same servers.
int mrvTimeStampMessageGF(MRVctx* mrvCtx, MRVctx* mrvTstCtx, GenericFile* in, GenericFile* out);

int mrvTimeStampMessageMemAPI(MRVctx* mrvCtx, MRVctx* mrvTstCtx, const void* inMem, long inMemLen, void** outMem,
                              long* outMemLen) noexcept;
int mrvTimeStampMessageFileAPI(MRVctx* mrvCtx, MRVctx* mrvTstCtx, const char* inFile, const char* outFile) noexcept;

int mrvTimeStampMessageMem(MRVctx* mrvCtx, MRVctx* mrvTstCtx, const void* inMem, long inMemLen, void** outMem,
                           long* outMemLen) noexcept;
int mrvTimeStampMessageFile(MRVctx* mrvCtx, MRVctx* mrvTstCtx, const char* inFile, const char* outFile) noexcept;

// A token of a verification result verified again by ETSI rules at the
// context's verification time; the verdict (status, reason, qualified mark)
// is recorded in the token and marks it verified.
int mrvVerifyTimeStampAPI(MRVctx* mrvCtx, TimeStampToken* timeStampToken) noexcept;
// The token getters: no context, no report. The certificate and names are
// the token's own (122 / 123 before the verifier stored them).
int mrvTimeStampStatusAPI(const TimeStampToken* timeStampToken, long* wasVerified, long* status, long* qual,
                          long* reason) noexcept;
int mrvTimeStampTimeAPI(const TimeStampToken* timeStampToken, long* yyyy, long* mm, long* dd, long* hh, long* m,
                        long* s) noexcept;
int mrvGetTimeStampCertificateAPI(const TimeStampToken* timeStampToken, SignedCertificate** crt) noexcept;
int mrvGetTimeStampIssuerDNAPI(const TimeStampToken* timeStampToken, DistinguishedName** dn) noexcept;
int mrvGetTimeStampSubjectDNAPI(const TimeStampToken* timeStampToken, DistinguishedName** dn) noexcept;
// The time-stamp servers of the context's profile.
int mrvGetTimeStampServersCountAPI(MRVctx* mrvCtx, unsigned long* serversCount) noexcept;

int mrvVerifyTimeStamp(MRVctx* mrvCtx, TimeStampToken* timeStampToken) noexcept;
int mrvTimeStampStatus(const TimeStampToken* timeStampToken, long* wasVerified, long* status, long* qual,
                       long* reason) noexcept;
int mrvTimeStampTime(const TimeStampToken* timeStampToken, long* yyyy, long* mm, long* dd, long* hh, long* m,
                     long* s) noexcept;
int mrvGetTimeStampCertificate(const TimeStampToken* timeStampToken, SignedCertificate** crt) noexcept;
int mrvGetTimeStampIssuerDN(const TimeStampToken* timeStampToken, DistinguishedName** dn) noexcept;
int mrvGetTimeStampSubjectDN(const TimeStampToken* timeStampToken, DistinguishedName** dn) noexcept;
int mrvGetTimeStampServersCount(MRVctx* mrvCtx, unsigned long* serversCount) noexcept;
