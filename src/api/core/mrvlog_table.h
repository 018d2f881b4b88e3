#pragma once
// The tables of logged entry points (see mrvlog.h for the row forms). The
// consumer passes one macro per row form: E, E0, B, BX.
//
// Parameter types are exactly those of the implementation each entry wraps;
// the names in MRVLOG_ENTRIES are the interface's own, those in
// MRVLOG_CORE_ENTRIES the names the shells had before the table.

#define MRVLOG_ENTRIES(E, E0, B, BX)                                                                                   \
  /* Distinguished names. */                                                                                           \
  E(int, mrvGetDNItemCount, mrvGetDNItemCountAPI, MRVLOG_NOTEXT, (const DistinguishedName*, dn), (long*, count))       \
  E(int, mrvGetDNItem, mrvGetDNItemAPI, MRVLOG_NOTEXT, (MRVctx*, mrvCtx), (const DistinguishedName*, dn),              \
    (int, index), (long*, type), (char*, buff), (long*, len))                                                          \
  E(int, mrvGetDNMem, mrvGetDNMemAPI, MRVLOG_NOTEXT, (const DistinguishedName*, dn), (void**, outMem),                 \
    (long*, outMemLen))                                                                                                \
  E(int, mrvGetDNMemEx, mrvGetDNMemExAPI, MRVLOG_NOTEXT, (const DistinguishedName*, dn), (void**, outMem),             \
    (long*, outMemLen), (long, fmtSpec))                                                                               \
  E(int, mrvAllocateDnFromMem, mrvAllocateDnFromMemAPI, MRVLOG_NOTEXT, (const void*, dnMem), (long, dnMemLen),         \
    (DistinguishedName**, dn))                                                                                         \
  E(int, mrvAreDNsEqual, mrvAreDNsEqualAPI, MRVLOG_NOTEXT, (const DistinguishedName*, dnA),                            \
    (const DistinguishedName*, dnB), (long*, equalInfo))                                                               \
  E(int, mrvGetCopyOfIssuerDn, mrvGetCopyOfIssuerDnAPI, MRVLOG_NOTEXT, (const SignedCertificate*, cert),               \
    (DistinguishedName**, issDn))                                                                                      \
  E(int, mrvGetCopyOfSubjectDn, mrvGetCopyOfSubjectDnAPI, MRVLOG_NOTEXT, (const SignedCertificate*, cert),             \
    (DistinguishedName**, subjDn))                                                                                     \
  E(int, mrvXmlStringToDn, mrvXmlStringToDnAPI, MRVLOG_NOTEXT, (const char*, xmlString), (DistinguishedName**, dn))    \
  E(int, mrvDnToXmlString, mrvDnToXmlStringAPI, MRVLOG_NOTEXT, (DistinguishedName*, dn), (void**, outStr),             \
    (long*, len))                                                                                                      \
  /* The user's certificates. */                                                                                       \
  E(int, mrvGetUserDN2, mrvGetUserDN2API, MRVLOG_NOTEXT, (MRVctx*, mrvCtx), (long, sign), (DistinguishedName**, dn))   \
  E(int, mrvGetUserCrt, mrvGetUserCrtAPI, MRVLOG_NOTEXT, (MRVctx*, mrvCtx), (bool, sign), (void**, buff),              \
    (long*, len))                                                                                                      \
  E(int, mrvClearSetUserCrtAndKeys, mrvClearSetUserCrtAndKeysAPI, MRVLOG_NOTEXT, (MRVctx*, mrvCtx), (bool, sign))      \
  E(int, mrvGetUserAllCrts, mrvGetUserAllCertsAPI, MRVLOG_NOTEXT, (MRVctx*, mrvCtx),                                   \
    (CertificateList**, listOfCertificates))                                                                           \
  E(int, mrvGetUserAllCerts, mrvGetUserAllCertsAPI, MRVLOG_NOTEXT, (MRVctx*, mrvCtx),                                  \
    (CertificateList**, listOfCertificates))                                                                           \
  /* Certificate objects and lists. */                                                                                 \
  E(int, mrvGetCrtMem, mrvGetCrtMemAPI, MRVLOG_NOTEXT, (const SignedCertificate*, crt), (void**, outMem),              \
    (long*, outMemLen))                                                                                                \
  E(int, mrvAllocateCertFromFile, mrvAllocateCertFromFileAPI, MRVLOG_TEXT(.file("crtFile", crtFile)),                  \
    (const char*, crtFile), (SignedCertificate**, cert))                                                               \
  E(int, mrvAllocateCertFromMem, mrvAllocateCertFromMemAPI, MRVLOG_NOTEXT, (const void*, crtMem), (long, crtMemLen),   \
    (SignedCertificate**, cert))                                                                                       \
  E(int, mrvAllocateCertsFromFile, mrvAllocateCertsFromFileAPI, MRVLOG_TEXT(.file("crtFile", crtFile)),                \
    (const char*, crtFile), (CertListFormat, format), (CertificateList**, crtList))                                    \
  E(int, mrvAllocateCertsFromMem, mrvAllocateCertsFromMemAPI, MRVLOG_NOTEXT, (const void*, crtMem),                    \
    (long, crtMemLen), (CertListFormat, format), (CertificateList**, crtList))                                         \
  E(int, mrvGetCertsFromNetwork, mrvGetCertsFromNetworkAPI, MRVLOG_NOTEXT, (MRVctx*, mrvCtx),                          \
    (const DistinguishedName*, issDn), (const DistinguishedName*, subjDn), (CertificateList**, crtList))               \
  E(int, mrvGetCertsFromNetworkSN, mrvGetCertsFromNetworkSNAPI, MRVLOG_NOTEXT, (MRVctx*, mrvCtx),                      \
    (const DistinguishedName*, issDn), (const char*, serNumData, (mrvlog::opaque(serNumData))), (int,                  \
      serNumLen), (CertificateList**, crtList))                                                                        \
  E(int, mrvNofCertsOnList, mrvNofCertsOnListAPI, MRVLOG_NOTEXT, (const CertificateList*, crtList), (long*, n))        \
  E(int, mrvGetCopyOfCertFromList, mrvGetCopyOfCertFromListAPI, MRVLOG_NOTEXT, (const CertificateList*, crtList),      \
    (long, idx), (SignedCertificate**, cert))                                                                          \
  /* Certificate questions and verification. */                                                                        \
  E(int, mrvCertIsInValidityPeriod, mrvCertIsInValidityPeriodAPI, MRVLOG_NOTEXT, (const SignedCertificate*, cert),     \
    (long, yyyy), (long, mm), (long, dd), (long, hh), (long, m), (long, s), (long*, validityInfo))                     \
  E(int, mrvIsCAAutoCert, mrvIsCAAutoCertAPI, MRVLOG_NOTEXT, (const SignedCertificate*, cert), (long*, autoInfo))      \
  E(int, mrvGetCertValidityTime, mrvGetCertValidityTimeAPI, MRVLOG_NOTEXT, (const SignedCertificate*, cert),           \
    (unsigned long, notAfter), (long*, yyyy), (long*, mm), (long*, dd), (long*, hh), (long*, m), (long*, s))           \
  E(int, mrvCompareValidityTimes, mrvCompareValidityTimesAPI, MRVLOG_NOTEXT, (const SignedCertificate*, certA),        \
    (const SignedCertificate*, certB), (bool, notAfter), (long*, compareInfo))                                         \
  E(int, mrvIsCertVerifiedBy, mrvIsCertVerifiedByAPI, MRVLOG_NOTEXT, (const SignedCertificate*, verifier),             \
    (const SignedCertificate*, verified), (long*, verificationInfo))                                                   \
  E(int, mrvAreZedesEqual, mrvAreZedesEqualAPI, MRVLOG_NOTEXT, (const SignedCertificate*, certA),                      \
    (const SignedCertificate*, certB), (long*, equalInfo))                                                             \
  E(int, mrvCertGetKeyUsage, mrvCertGetKeyUsageAPI, MRVLOG_NOTEXT, (const SignedCertificate*, cert),                   \
    (unsigned long*, keyUsageTypeInfo))                                                                                \
  E(int, mrvCertGetExtKeyUsageCount, mrvCertGetExtKeyUsageCountAPI, MRVLOG_NOTEXT, (const SignedCertificate*, cert),   \
    (unsigned long*, extKeyUsageCount))                                                                                \
  E(int, mrvCertGetExtKeyUsage, mrvCertGetExtKeyUsageAPI, MRVLOG_NOTEXT, (const SignedCertificate*, cert),             \
    (long, idx), (char*, buff), (long*, len))                                                                          \
  E(int, mrvCertGetSubjectAltNameCount, mrvCertGetSubjectAltNameCountAPI, MRVLOG_NOTEXT,                               \
    (const SignedCertificate*, cert), (long*, count))                                                                  \
  E(int, mrvCertGetSubjectAltName, mrvCertGetSubjectAltNameAPI, MRVLOG_NOTEXT, (const SignedCertificate*, cert),       \
    (int, idx), (GeneralNameTypes*, type), (char**, valueUtf8))                                                        \
  E(int, mrvCertGetSerialNumberText, mrvCertGetSerialNumberTextAPI, MRVLOG_NOTEXT, (const SignedCertificate*, cert),   \
    (char**, buffer), (long*, len))                                                                                    \
  E(int, mrvSetKeyUsageInSpec, mrvSetKeyUsageInSpecAPI, MRVLOG_NOTEXT, (unsigned long*, keyUsageSpec),                 \
    (long, keyUsage), (int, keyUsageValue))                                                                            \
  E(int, mrvGetKeyUsageFromSpec, mrvGetKeyUsageFromSpecAPI, MRVLOG_NOTEXT, (unsigned long, keyUsageSpec),              \
    (long, keyUsage), (int*, keyUsageValue))                                                                           \
  E(int, mrvGetSubjKeyId, mrvGetSubjKeyIdAPI, MRVLOG_NOTEXT, (const SignedCertificate*, crt), (void**, outMem),        \
    (long*, outMemLen))                                                                                                \
  E(int, mrvVerifyCert, mrvVerifyCertAPI, MRVLOG_NOTEXT, (MRVctx*, mrvCtx), (SignedCertificate*, cert),                \
    (CertInfo**, certInfo))                                                                                            \
  E(int, mrvCertStatus, mrvCertStatusAPI, MRVLOG_NOTEXT, (const CertInfo*, certInfo), (long*, status), (long*, qual),  \
    (long*, reason))                                                                                                   \
  /* Revocation lists. */                                                                                              \
  E(int, mrvGetVerifiedCrl, mrvGetVerifiedCrlAPI, MRVLOG_NOTEXT, (MRVctx*, mrvCtx), (const SignedCertificate*, crt),   \
    (char**, crlBuf), (int*, crlLen))                                                                                  \
  E(int, mrvGetVerifiedCrlForIssuer, mrvGetVerifiedCrlForIssuerAPI, MRVLOG_NOTEXT, (MRVctx*, mrvCtx),                  \
    (const DistinguishedName*, crlIssuer), (long, crlForCa), (char**, crlBuf), (int*, crlLen))                         \
  E(int, mrvAllocateCrlFromMem, mrvAllocateCrlFromMemAPI, MRVLOG_NOTEXT, (const void*, crlMem), (long, crlMemLen),     \
    (SignedCertRevList**, crl))                                                                                        \
  E(int, mrvAllocateCrlFromFile, mrvAllocateCrlFromFileAPI, MRVLOG_TEXT(.file("crlFile", crlFile)),                    \
    (const char*, crlFile), (SignedCertRevList**, crl))                                                                \
  E(int, mrvVerifyCrl, mrvVerifyCrlAPI, MRVLOG_NOTEXT, (MRVctx*, mrvCtx), (const SignedCertRevList*, crl),             \
    (long*, crlVerified), (bool*, overTerm))                                                                           \
  E(int, mrvGetCrlLastUpdate, mrvGetCrlLastUpdateAPI, MRVLOG_NOTEXT, (const SignedCertRevList*, crl), (long*, year),   \
    (long*, month), (long*, day), (long*, hour), (long*, min), (long*, sec))                                           \
  E(int, mrvGetCopyOfCrlIssuerDn, mrvGetCopyOfCrlIssuerDnAPI, MRVLOG_NOTEXT, (const SignedCertRevList*, crl),          \
    (DistinguishedName**, issDn))                                                                                      \
  /* Trusted roots and certification authorities. */                                                                   \
  E(int, mrvGetCACount, mrvGetCACountAPI, MRVLOG_NOTEXT, (MRVctx*, mrvCtx), (unsigned long*, count))                   \
  E(int, mrvGetCADescription, mrvGetCADescriptionAPI, MRVLOG_NOTEXT, (MRVctx*, mrvCtx), (unsigned long, index),        \
    (DistinguishedName**, dn), (unsigned long*, root), (unsigned long*, qual))                                         \
  E(int, mrvGetRootCount, mrvGetRootCountAPI, MRVLOG_NOTEXT, (MRVctx*, mrvCtx), (unsigned long*, count))               \
  E(int, mrvGetRootCert, mrvGetRootCertAPI, MRVLOG_NOTEXT, (MRVctx*, mrvCtx), (unsigned long, index),                  \
    (SignedCertificate**, cert), (unsigned long*, location), (unsigned long*, qual))                                   \
  E(int, mrvInstallRoot, mrvInstallRootAPI, MRVLOG_NOTEXT, (MRVctx*, mrvCtx), (SignedCertificate*, cert),              \
    (TrustPointLocation, location), (unsigned long, qual))                                                             \
  E(int, mrvRemoveRoot, mrvRemoveRootAPI, MRVLOG_NOTEXT, (MRVctx*, mrvCtx), (unsigned long, index))                    \
  /* The network cache: the getters' results are the values themselves. */                                             \
  E0(int, mrvNetCacheClear, mrvNetCacheClearAPI)                                                                       \
  E(int, mrvNetCacheSetTimeout, mrvNetCacheSetTimeoutAPI, MRVLOG_NOTEXT, (int, timeout))                               \
  E0(int, mrvNetCacheGetTimeout, mrvNetCacheGetTimeoutAPI)                                                             \
  E(int, mrvNetCacheSetMaxLen, mrvNetCacheSetMaxLenAPI, MRVLOG_NOTEXT, (int, maxLen))                                  \
  E0(int, mrvNetCacheGetMaxLen, mrvNetCacheGetMaxLenAPI)                                                               \
  /* The hardware signing device. */                                                                                   \
  E(int, mrvGetDeviceTime, mrvGetDeviceTimeAPI, MRVLOG_NOTEXT, (MRVctx*, mrvCtx), (long*, yyyy), (long*, mm),          \
    (long*, dd), (long*, hh), (long*, m), (long*, s))                                                                  \
  E(int, mrvGetVortaId, mrvGetVortaIdAPI, MRVLOG_NOTEXT, (MRVctx*, mrvCtx), (char*, vrtId), (int*, vrtIdLen))          \
  /* Trusted lists. mrvNetGetTSL has a frame of its own (mrvlog.cpp). */                                               \
  E(int, mrvInitTSLManager, mrvInitTSLManagerAPI, MRVLOG_NOTEXT, (const void*, seed), (long, seedLen),                 \
    (const char*, tslCacheDir))                                                                                        \
  E0(int, mrvLoadAllTSL, mrvLoadAllTSLAPI)                                                                             \
  E0(int, mrvDownloadTSL, mrvDownloadTSLAPI)                                                                           \
  E(int, mrvInstallTSL, mrvInstallTSLAPI, MRVLOG_NOTEXT, (const char*, fileName))                                      \
  E(int, mrvRemoveTSL, mrvRemoveTSLAPI, MRVLOG_NOTEXT, (const char*, issuer))                                          \
  B(int, mrvNetGetTSL, mrvNetGetTSLAPI, MRVLOG_NOTEXT, (const char*, countryCode))                                     \
  E(int, mrvEnumerateTSL, mrvEnumerateTSLAPI, MRVLOG_NOTEXT, (const char**, countryCode), (const char**, url),         \
    (int*, status), (long*, lastFetchDiff))                                                                            \
  /* mrvGetTSLFilename writes at most MRV_TSL_FILENAME_MAX bytes; the Ex form takes the buffer's length. */         \
  E(int, mrvGetTSLFilename, mrvGetTSLFilenameAPI, MRVLOG_NOTEXT, (const char*, countryCode), (char*, filename))        \
  E(int, mrvGetTSLFilenameEx, mrvGetTSLFilenameExAPI, MRVLOG_NOTEXT, (const char*, countryCode), (char*, filename),   \
    (long, filenameLen))                                                                                               \
  E0(int, mrvStopDownloadingTSL, mrvStopDownloadingTSLAPI)                                                             \
  E(int, mrvSetEuTSLSigners, mrvSetEuTSLSignersAPI, MRVLOG_NOTEXT, (const char*, sha256Digests))                       \
  E(int, mrvGetEuTSLSigners, mrvGetEuTSLSignersAPI, MRVLOG_NOTEXT, (char**, sha256Digests), (long*, length))           \
  /* Hashing and Base64. */                                                                                            \
  B(int, mrvHashMem, mrvHashMemAPI, MRVLOG_NOTEXT, (const void*, mem), (long, memLen), (long, hashType),               \
    (void*, hashBuf), (long*, hashBufLen))                                                                             \
  E(int, mrvHashFile, mrvHashFileAPI, MRVLOG_TEXT(.file("inFile", inFile)), (const char*, inFile), (long, hashType),   \
    (void*, hashBuf), (long*, hashBufLen))                                                                             \
  B(int, mrvBase64EncodeMem, mrvBase64EncodeMemAPI, MRVLOG_NOTEXT, (const void*, inMem), (long, inMemLen),             \
    (char**, outBase64), (long*, outBase64Len), (long, lineLen))                                                       \
  E(int, mrvBase64EncodeFile, mrvBase64EncodeFileAPI,                                                                  \
    MRVLOG_TEXT(.file("inFile", inFile).file("outFile", outFile)), (const char*, inFile), (const char*, outFile),      \
    (long, lineLen))                                                                                                   \
  B(int, mrvBase64DecodeMem, mrvBase64DecodeMemAPI, MRVLOG_NOTEXT,                                                     \
    (const char*, inBase64Mem, (mrvlog::opaque(inBase64Mem))),                                                         \
    (long, inBase64MemLen), (void**, outMem), (long*, outMemLen))                                                      \
  E(int, mrvBase64DecodeFile, mrvBase64DecodeFileAPI,                                                                  \
    MRVLOG_TEXT(.file("inFile", inFile).file("outFile", outFile)), (const char*, inFile), (const char*, outFile))      \
  /* RFC 1421 messages. */                                                                                             \
  E(int, mrvProtectMsgFile, mrvProtectMsgFileAPI,                                                                      \
    MRVLOG_TEXT(.file("inFile", inFile).file("outFile", outFile).file("outFile2", outFile2).type(type)),               \
    (MRVctx*, mrvCtx), (const char*, adr), (const char*, inFile), (const char*, outFile), (const char*, outFile2),     \
    (int, type))                                                                                                       \
  B(int, mrvProtectMsgMem, mrvProtectMsgMemAPI, MRVLOG_NOTEXT, (MRVctx*, mrvCtx), (const char*, adr),                  \
    (const void*, inMem), (long, inMemLen), (void**, outMem), (long*, outMemLen), (void**, outMem2),                   \
    (long*, outMemLen2), (int, type))                                                                                  \
  E(int, mrvUnprotectMsgFile, mrvUnprotectMsgFileAPI,                                                                  \
     MRVLOG_TEXT(.file("inFile", inFile).file("outFile", outFile).file("outFile2", outFile2)), (MRVctx*, mrvCtx),      \
     (const char*, inFile), (const char*, outFile), (const char*, outFile2), (MsgInfo**, msgInfo))                     \
  E(int, mrvUnprotectMsgMem, mrvUnprotectMsgMemAPI, MRVLOG_NOTEXT, (MRVctx*, mrvCtx), (const void*, inMem),            \
     (long, inMemLen), (void**, outMem), (long*, outMemLen), (void**, outMem2), (long*, outMemLen2),                   \
     (MsgInfo**, msgInfo))                                                                                             \
  /* Format detection and references. */                                                                               \
  E(int, mrvGetMessageProtType, mrvGetMessageProtTypeAPI, MRVLOG_TEXT(.file("fileName", fileName)), (MRVctx*, mrvCtx), \
     (const char*, fileName), (SignatureFileFormat*, sigFmt), (ReferenceList**, refList))                              \
  E(int, mrvGetMessageProtTypeMem, mrvGetMessageProtTypeMemAPI, MRVLOG_NOTEXT, (MRVctx*, mrvCtx),                      \
    (const char*, in, (mrvlog::opaque(in))),                                                                           \
     (long, len), (SignatureFileFormat*, sigFmt), (ReferenceList**, refList))                                          \
  E(int, mrvGetReferenceCount, mrvGetReferenceCountAPI, MRVLOG_NOTEXT, (ReferenceList*, refList), (long*, count))      \
  E(int, mrvGetReference, mrvGetReferenceAPI, MRVLOG_NOTEXT, (ReferenceList*, refList), (long, idx),                   \
    (Reference**, ref))                                                                                                \
  E(int, mrvGetReferenceType, mrvGetReferenceTypeAPI, MRVLOG_NOTEXT, (Reference*, ref), (long*, type))                 \
  E(int, mrvGetReferenceUriType, mrvGetReferenceUriTypeAPI, MRVLOG_NOTEXT, (Reference*, ref), (long*, type))           \
  E(int, mrvGetReferenceUri, mrvGetReferenceUriAPI, MRVLOG_NOTEXT, (Reference*, ref), (char**, uri), (long*, uriLen))  \
  /* Numbers. */                                                                                                       \
  E(int, mrvReadNumberFromMem, mrvReadNumberFromMemAPI, MRVLOG_NOTEXT, (ASNinteger**, number),                         \
    (NumberFormat, format), (const char*, buff, (mrvlog::opaque(buff))), (long, buffLen))                              \
  E(int, mrvWriteNumberToMem, mrvWriteNumberToMemAPI, MRVLOG_NOTEXT, (const ASNinteger*, number),                      \
    (NumberFormat, format), (char*, buff), (long*, buffLen))                                                           \
  E(int, mrvDeleteNumber, mrvDeleteNumberAPI, MRVLOG_NOTEXT, (ASNinteger*, number))                                    \
  /* Certificate database, signature policy and recipients. */                                                         \
  E(int, mrvFindCertInDb1, mrvFindCertInDb1API, MRVLOG_NOTEXT, (MRVctx*, mrvCtx), (SignedCertificate**, crt),          \
    (const DistinguishedName*, caName), (const ASNinteger*, serNumb))                                                  \
  E(int, mrvFindCertInDb2, mrvFindCertInDb2API, MRVLOG_NOTEXT, (MRVctx*, mrvCtx), (CertificateList**, certList),       \
    (const char*, netAddr), (int, encOnly))                                                                            \
  E(int, mrvFindCertInDb3, mrvFindCertInDb3API, MRVLOG_NOTEXT, (MRVctx*, mrvCtx), (CertificateList**, certList),       \
    (const DistinguishedName*, subject), (DistinguishedName*, issuer), (int, encOnly))                                 \
  E(int, mrvGetDbSearchFilterCtx, mrvGetDbSearchFilterCtxAPI, MRVLOG_NOTEXT, (DbSearchFilter**, filter))               \
  E(int, mrvSetCrtDbSearchFilter, mrvSetCrtDbSearchFilterAPI, MRVLOG_NOTEXT, (DbSearchFilter*, filter),                \
    (SearchFilterType, type), (int, onoff), (const char*, value, (mrvlog::opaque(value))), (long, valueLen))           \
  E(int, mrvGetCrtDbSearchCtx, mrvGetCrtDbSearchCtxAPI, MRVLOG_NOTEXT, (MRVctx*, mrvCtx),                              \
    (const DbSearchFilter*, filter), (DbSearchCtx**, searchCtx))                                                       \
  E(int, mrvGetCrtDbCount, mrvGetCrtDbCountAPI, MRVLOG_NOTEXT, (const DbSearchCtx*, searchCtx), (int*, count))         \
  E(int, mrvGetCrtDbFetch, mrvGetCrtDbFetchAPI, MRVLOG_NOTEXT, (DbSearchCtx*, searchCtx), (int, beginIdx),             \
    (int, count), (CertificateList**, certList))                                                                       \
  E(int, mrvSetSigPolicy, mrvSetSigPolicyAPI, MRVLOG_NOTEXT, (MRVctx*, mrvCtx), (const char*, oid),                    \
    (HashAlgo, hashAlgo), (const char*, hashB64), (const char*, sigPolicyURI))                                         \
  E(int, mrvCheckRecipient, mrvCheckRecipientAPI, MRVLOG_NOTEXT, (MRVctx*, mrvCtx), (const char*, address),            \
     (void**, outMem), (long*, outMemLen))                                                                             \
  /* The visible PDF signature; the page of mrvSetPdfSigAppOption is 1 or more, */                                     \
  /* or -1 for the last page of each document signed (PDF_SIG_APP_PAGE in mrvenums.h). */                              \
  E(int, mrvCreatePdfSigAppCtx, mrvCreatePdfSigAppCtxAPI, MRVLOG_NOTEXT, (PdfSigAppCtx**, pdfSigAppCtx))               \
  E(int, mrvSetPdfSigAppImage, mrvSetPdfSigAppImageAPI, MRVLOG_NOTEXT, (PdfSigAppCtx*, pdfSigAppCtx),                  \
    (const char*, image, (mrvlog::opaque(image))), (int, imageLen), (int, imageWidth), (int, imageHeight))             \
  E(int, mrvSetPdfSigAppRect, mrvSetPdfSigAppRectAPI, MRVLOG_NOTEXT, (PdfSigAppCtx*, pdfSigAppCtx), (int, rect_x),     \
    (int, rect_y), (int, rect_width), (int, rect_height))                                                              \
  E(int, mrvSetPdfSigAppOption, mrvSetPdfSigAppOptionAPI, MRVLOG_NOTEXT, (PdfSigAppCtx*, pdfSigAppCtx),                \
    (PdfSigAppOption, optType), (int, optValue))                                                                       \
  E(int, mrvSetPdfSigAppVectorDoc, mrvSetPdfSigAppVectorDocAPI, MRVLOG_NOTEXT, (PdfSigAppCtx*, pdfSigAppCtx),          \
    (const char*, inMem, (mrvlog::opaque(inMem))), (long, inMemLen))                                                   \
  E(int, mrvGetPdfDigest, mrvGetPdfDigestAPI, MRVLOG_NOTEXT, (const PdfSigAppCtx*, pdfSigAppCtx),                      \
    (HashAlgo*, hashAlgo), (char**, outbuff), (long*, outLen))                                                         \
  /* Long-term validation data of PDF signatures. */                                                                   \
  E(int, mrvCreateHashPairList, mrvCreateHashPairListAPI, MRVLOG_NOTEXT, (const char*, keys), (const char*, values),   \
    (HashPairList**, hashpairList))                                                                                    \
  E(int, mrvGetLongForSigFromPdf, mrvGetLongForSigFromPdfAPI, MRVLOG_NOTEXT, (MRVctx*, mrvCtx),                        \
    (const char*, contents, (mrvlog::countedText(contents, contentsLen))), (long, contentsLen), (const HashPairList*,  \
      hashPairList),                                                                                                   \
    (const CertificateList*, crtList), (OCSPPdfDssMap**, pdfDssMapOut))                                                \
  E(int, mrvGetAllKeysFromDSS, mrvGetAllKeysFromDSSAPI, MRVLOG_NOTEXT, (const OCSPPdfDssMap*, dssDataMap),             \
    (char**, outBuff), (long*, outLen))                                                                                \
  E(int, mrvGetTimeFromDSSForKey, mrvGetTimeFromDSSForKeyAPI, MRVLOG_NOTEXT, (const OCSPPdfDssMap*, dssDataMap),       \
    (const char*, key, (mrvlog::countedText(key, keyLen))), (long, keyLen), (char**, outBuff), (long*, outLen))        \
  E(int, mrvGetCertificatesFromDSSForKey, mrvGetCertificatesFromDSSForKeyAPI, MRVLOG_NOTEXT,                           \
    (const OCSPPdfDssMap*, dssDataMap), (const char*, key, (mrvlog::countedText(key, keyLen))), (long,                 \
      keyLen), (long*, certCount),                                                                                     \
    (MrvCertificatesIterator**, certIt))                                                                               \
  E(int, mrvGetNextCertificate, mrvGetNextCertificateAPI, MRVLOG_NOTEXT,                                               \
    (MrvCertificatesIterator*, certificatesIterator), (SignedCertificate**, crt))                                      \
  E(int, mrvGetCRLsFromDSSForKey, mrvGetCRLsFromDSSForKeyAPI, MRVLOG_NOTEXT, (const OCSPPdfDssMap*, dssDataMap),       \
    (const char*, key, (mrvlog::countedText(key, keyLen))), (long, keyLen), (char**, outBuff), (long*, outLen))        \
  E(int, mrvGetOCSPsFromDSSForKey, mrvGetOCSPsFromDSSForKeyAPI, MRVLOG_NOTEXT, (const OCSPPdfDssMap*, dssDataMap),     \
    (const char*, key, (mrvlog::countedText(key, keyLen))), (long, keyLen), (char**, outBuff), (long*, outLen))        \
  /* PKCS#11 tokens and libraries. */                                                                                  \
  E(int, mrvPkcs11GetTokenIterator, mrvPkcs11GetTokenIteratorAPI, MRVLOG_NOTEXT, (MRVctx*, mrvCtx),                    \
    (Pkcs11TokenIterator**, it))                                                                                       \
  E(int, mrvPkcs11GetTokenInfo, mrvPkcs11GetTokenInfoAPI, MRVLOG_NOTEXT, (Pkcs11TokenIterator*, it),                   \
    (char*, slotDescription), (char*, manufacturerID), (char*, tokenLabel), (char**, keyId), (long*, keyIdLen),        \
    (SignedCertificate**, crt), (char**, libName), (long*, libNameLen), (char*, tokenModel),                           \
    (char*, tokenSerialNumber))                                                                                        \
  E(int, mrvSignTokenIsTolvo, mrvSignTokenIsTolvoAPI, MRVLOG_NOTEXT, (MRVctx*, mrvCtx), (bool*, out))                  \
  E(int, mrvCheckIfCardMatchesProfile, mrvCheckIfCardMatchesProfileAPI, MRVLOG_NOTEXT, (MRVctx*, mrvCtx))              \
  E0(int, mrvUnloadPkcs11Libraries, mrvUnloadPkcs11LibrariesAPI)

// The core's other entries (contexts, options, profiles, PINs, address lists,
// result objects and the rest), in the same row forms.
#define MRVLOG_CORE_ENTRIES(E, E0, B, BX)                                                                              \
  E(int, mrvSetOption, mrvSetOptionAPI, MRVLOG_NOTEXT, (MRVctx*, mrvCtx), (long, id), (long, value))                   \
  E(int, mrvGetOption, mrvGetOptionAPI, MRVLOG_NOTEXT, (MRVctx*, mrvCtx), (long, id), (long*, out))                    \
  E(int, mrvSetTextOption, mrvSetTextOptionAPI, MRVLOG_NOTEXT, (MRVctx*, mrvCtx), (long, id), (const char*, text))     \
  E(int, mrvSetTokenSn, mrvSetTokenSnAPI, MRVLOG_NOTEXT, (MRVctx*, mrvCtx), (const char*, ident), (int, first))        \
  E(int, mrvLibraryInfo, mrvLibraryInfoAPI, MRVLOG_NOTEXT, (char*, buf), (int, len))                                   \
  E(int, mrvDeleteBuffer, mrvDeleteBufferAPI, MRVLOG_NOTEXT, (void*, buffer), (long, length))                          \
  E(int, mrvDeleteObject, mrvDeleteObjectAPI, MRVLOG_NOTEXT, (void*, object))                                          \
  E(int, mrvErrorValue, mrvErrorValueAPI, MRVLOG_NOTEXT, (const char*, name))                                          \
  E(const char*, mrvReasonText, mrvReasonTextAPI, MRVLOG_NOTEXT, (int, reason))                                        \
  E(int, mrvGetNumberOfWarnings, mrvGetNumberOfWarningsAPI, MRVLOG_NOTEXT, (unsigned long, mask))                      \
  E(const char*, mrvWarningText, mrvWarningTextAPI, MRVLOG_NOTEXT, (MRVctx*, mrvCtx), (unsigned long, bit))            \
  E(const char*, mrvReportText, mrvReportTextAPI, MRVLOG_NOTEXT, (MRVctx*, mrvCtx))                                    \
  E(long, mrvGetLastServerError, mrvGetLastServerErrorAPI, MRVLOG_NOTEXT, (MRVctx*, mrvCtx))                           \
  E(long, mrvGetProfileCount, mrvGetProfileCountAPI, MRVLOG_NOTEXT, (int, commonProfile))                              \
  E(int, mrvGetProfileCountExt, mrvGetProfileCountExtAPI, MRVLOG_NOTEXT, (int, commonProfile), (long*, profileCount))  \
  E(int, mrvGetProfileIterator, mrvGetProfileIteratorAPI, MRVLOG_NOTEXT, (int, profileMedia),                          \
    (const char*, profileFileOrRegName), (long*, profileCount), (ProfileIterator**, profileIterator))                  \
  E(int, mrvGetNextProfile, mrvGetNextProfileAPI, MRVLOG_NOTEXT, (ProfileIterator*, profileIterator),                  \
    (MrvProfile**, profile))                                                                                           \
  E(MrvProfile*, mrvGetProfile, mrvGetProfileAPI, MRVLOG_NOTEXT, (long, idx), (int, commonProfile))                    \
  E(MrvProfile*, mrvReadProfile, mrvReadProfileAPI, MRVLOG_NOTEXT, (int, profileMedia),                                \
    (const char*, profileFileName), (const char*, profileName))                                                        \
  E(MrvProfile*, mrvGetProfileByName, mrvGetProfileByNameAPI, MRVLOG_NOTEXT, (const char*, profileName),               \
    (int, commonProfile))                                                                                              \
  E(MrvProfile*, mrvCreateProfile, mrvCreateProfileAPI, MRVLOG_NOTEXT, (long, profType))                               \
  E(MrvProfile*, mrvGetProfileFromCtx, mrvGetProfileFromCtxAPI, MRVLOG_NOTEXT, (MRVctx*, mrvCtx))                      \
  E(int, mrvDeleteProfileFromRegistry, mrvDeleteProfileFromRegistryAPI, MRVLOG_NOTEXT, (MrvProfile*, profile),         \
    (int, commonProfile))                                                                                              \
  E(int, mrvSetProfileAttr, mrvSetProfileAttrAPI, MRVLOG_NOTEXT, (MrvProfile*, profile), (long, type),                 \
    (const char*, buff), (long, bufflen))                                                                              \
  E(int, mrvWriteProfile, mrvWriteProfileAPI, MRVLOG_NOTEXT, (MrvProfile*, profile), (int, profileMedia),              \
    (const char*, profileFileName))                                                                                    \
  E(int, mrvRemoveProfile, mrvRemoveProfileAPI, MRVLOG_NOTEXT, (int, profileMedia), (const char*, profileFileName),    \
    (const char*, profileName))                                                                                        \
  E(int, mrvGetServerIterator, mrvGetServerIteratorAPI, MRVLOG_NOTEXT, (MrvProfile*, profile),                         \
    (const DistinguishedName*, caDn), (long, usage), (long*, count), (ServerIterator**, serverIterator))               \
  E(int, mrvGetNextServer, mrvGetNextServerAPI, MRVLOG_NOTEXT, (ServerIterator*, serverIterator),                      \
    (char**, srvName), (char**, url), (char**, user), (char**, pass))                                                  \
  E(int, mrvGetNextServerDn, mrvGetNextServerDnAPI, MRVLOG_NOTEXT, (ServerIterator*, serverIterator),                  \
    (DistinguishedName**, caDn), (char**, srvName), (char**, url), (char**, user), (char**, pass))                     \
  E(int, mrvGetServerWindowsAuthentication, mrvGetServerWindowsAuthenticationAPI, MRVLOG_NOTEXT, (ServerIterator*,     \
    serverIterator), (long*, on))                                                                                      \
  E(int, mrvGetServerByName, mrvGetServerByNameAPI, MRVLOG_NOTEXT, (MrvProfile*, profile), (const char*, srvName),     \
    (char**, url), (char**, user), (char**, pass))                                                                     \
  E(int, mrvAddServer, mrvAddServerAPI, MRVLOG_NOTEXT, (MrvProfile*, profile), (long, usage),                          \
    (const DistinguishedName*, caDn), (const char*, srvName), (const char*, url), (const char*, user),                 \
    (const char*, pass))                                                                                               \
  E(int, mrvUpdateServer, mrvUpdateServerAPI, MRVLOG_NOTEXT, (MrvProfile*, profile), (const char*, srvName),           \
    (const char*, url), (const char*, user), (const char*, pass))                                                      \
  E(int, mrvSetServerPeriod, mrvSetServerPeriodAPI, MRVLOG_NOTEXT, (MrvProfile*, profile), (const char*, srvName),     \
    (long, periodSeconds))                                                                                             \
  E(int, mrvGetServerPeriod, mrvGetServerPeriodAPI, MRVLOG_NOTEXT, (MrvProfile*, profile), (const char*, srvName),     \
    (long*, periodSeconds))                                                                                            \
  E(int, mrvSetServerWindowsAuthentication, mrvSetServerWindowsAuthenticationAPI, MRVLOG_NOTEXT, (MrvProfile*,         \
    profile), (const char*, srvName), (long, on))                                                                      \
  E(int, mrvServerMoveFirst, mrvServerMoveFirstAPI, MRVLOG_NOTEXT, (MrvProfile*, profile), (const char*, srvName))     \
  E(int, mrvServerMoveLast, mrvServerMoveLastAPI, MRVLOG_NOTEXT, (MrvProfile*, profile), (const char*, srvName))       \
  E(int, mrvDelServer, mrvDelServerAPI, MRVLOG_NOTEXT, (MrvProfile*, profile), (const char*, srvName))                 \
  E(int, mrvAddProxy, mrvAddProxyAPI, MRVLOG_NOTEXT, (MrvProfile*, profile), (const char*, proxyAddr),                 \
    (int, proxyPort), (const char*, proxyUser), (const char*, proxyPass))                                              \
  E(int, mrvGetProxy, mrvGetProxyAPI, MRVLOG_NOTEXT, (MrvProfile*, profile), (char**, proxyAddr),                      \
    (int*, proxyPort), (char**, proxyUser), (char**, proxyPass), (bool*, useProxyFromSystemSettings))                  \
  E(int, mrvUseProxyForUrl, mrvUseProxyForUrlAPI, MRVLOG_NOTEXT, (MrvProfile*, profile, (mrvlog::asConst(profile))),   \
    (const char*, url),                                                                                                \
    (bool*, out))                                                                                                      \
  E(int, mrvGetProxyForUrl, mrvGetProxyForUrlAPI, MRVLOG_NOTEXT, (MrvProfile*, profile, (mrvlog::asConst(profile))),   \
    (const char*, url),                                                                                                \
    (char**, proxyAddr), (int*, proxyPort), (char**, proxyUser), (char**, proxyPass))                                  \
  E(int, mrvSetUseSystemProxySettings, mrvSetUseSystemProxySettingsAPI, MRVLOG_NOTEXT, (MrvProfile*, profile),         \
    (bool, useProxyFromSystemSettings))                                                                                \
  E(int, mrvDeleteProxy, mrvDeleteProxyAPI, MRVLOG_NOTEXT, (MrvProfile*, profile))                                     \
  E(int, mrvGetVardoConfiguration, mrvGetVardoConfigurationAPI, MRVLOG_NOTEXT,                                         \
    (MrvProfile*, profile, (mrvlog::asConst(profile))),                                                                \
    (char**, vardoAddr), (char**, sealID), (char**, vardoUser))                                                        \
  E(int, mrvSetVardoConfiguration, mrvSetVardoConfigurationAPI, MRVLOG_NOTEXT, (MrvProfile*, profile),                 \
    (const char*, vardoAddr), (const char*, sealID), (const char*, vardoUser))                                         \
  E(int, mrvDeleteVardoConfiguration, mrvDeleteVardoConfigurationAPI, MRVLOG_NOTEXT, (MrvProfile*, profile))           \
  E(int, mrvAddAcceptedExtendedKeyUsage, mrvAddAcceptedExtendedKeyUsageAPI, MRVLOG_NOTEXT, (MrvProfile*, profile),     \
    (const char*, name), (const char*, oidTxt))                                                                        \
  E(int, mrvDelAcceptedExtendedKeyUsage, mrvDelAcceptedExtendedKeyUsageAPI, MRVLOG_NOTEXT, (MrvProfile*, profile),     \
    (const char*, name))                                                                                               \
  E(int, mrvGetAcceptedExtendedKeyUsagesCount, mrvGetAcceptedExtendedKeyUsagesCountAPI, MRVLOG_NOTEXT, (MrvProfile*,   \
    profile), (long*, count))                                                                                          \
  E(int, mrvGetAcceptedExtendedKeyUsage, mrvGetAcceptedExtendedKeyUsageAPI, MRVLOG_NOTEXT, (MrvProfile*, profile),     \
    (int, idx), (char**, name), (char**, oidTxt))                                                                      \
  E(int, mrvSetConfigPkcsLib, mrvSetConfigPkcsLibAPI, MRVLOG_NOTEXT, (MRVctx*, mrvCtx), (const char*, pkcs11LibPath))  \
  E(int, mrvReloadDevice, mrvReloadDeviceAPI, MRVLOG_NOTEXT, (MRVctx*, mrvCtx))                                        \
  E(int, mrvEnumerateVorta, mrvEnumerateVortaAPI, MRVLOG_NOTEXT, (unsigned char*, pos), (long, vortaType),             \
    (long, vortaSubType), (const char*, dbPath), (const char*, vortaLibPath), (MrvProfile**, pp))                      \
  E(int, mrvInitEx, mrvInitExAPI, MRVLOG_NOTEXT, (MRVctx**, out), (MrvProfile*, profile))                              \
  E(int, mrvCloneCtx, mrvCloneCtxAPI, MRVLOG_NOTEXT, (MRVctx*, mrvCtx), (MRVctx**, newCtx))                            \
  E(int, mrvDeinit, mrvDeinitAPI, MRVLOG_NOTEXT, (MRVctx*, mrvCtx))                                                    \
  E(int, mrvIsKeyDevPresent, mrvIsKeyDevPresentAPI, MRVLOG_NOTEXT, (MRVctx*, mrvCtx))                                  \
  E(int, mrvStorePINUtf8, mrvStorePINUtf8API, MRVLOG_NOTEXT, (MRVctx*, mrvCtx), (long, type), (const char*, pinUtf8))  \
  E(int, mrvStorePIN, mrvStorePINAPI, MRVLOG_NOTEXT, (MRVctx*, mrvCtx), (long, type), (const char*, pin))              \
  E(int, mrvCleanPIN, mrvCleanPINAPI, MRVLOG_NOTEXT, (MRVctx*, mrvCtx), (long, mask))                                  \
  E(int, mrvAuthenticateEx, mrvAuthenticateExAPI, MRVLOG_NOTEXT, (MRVctx*, mrvCtx), (int, serwerMode))                 \
  E(int, mrvInstallMemCrt, mrvInstallMemCrtAPI, MRVLOG_NOTEXT, (MRVctx*, mrvCtx),                                      \
    (const char*, crt, (mrvlog::opaque(crt))),                                                                         \
    (int, len), (int, flag), (long*, count))                                                                           \
  E(int, mrvInstallFileCrt, mrvInstallFileCrtAPI, MRVLOG_NOTEXT, (MRVctx*, mrvCtx), (const char*, path), (int, flag),  \
    (long*, count))                                                                                                    \
  E(int, mrvInstallMemCrl, mrvInstallMemCrlAPI, MRVLOG_NOTEXT, (MRVctx*, mrvCtx),                                      \
    (const char*, crl, (mrvlog::opaque(crl))),                                                                         \
    (int, len), (int, flag))                                                                                           \
  E(int, mrvInstallFileCrl, mrvInstallFileCrlAPI, MRVLOG_NOTEXT, (MRVctx*, mrvCtx), (const char*, path), (int, flag))  \
  E(int, mrvCreateDB, mrvCreateDBAPI, MRVLOG_NOTEXT, (const char*, dir))                                               \
  E(int, mrvSetNewPINUtf8, mrvSetNewPINUtf8API, MRVLOG_NOTEXT, (MRVctx*, mrvCtx), (const char*, pinUtf8))              \
  E(int, mrvSetNewPIN, mrvSetNewPINAPI, MRVLOG_NOTEXT, (MRVctx*, mrvCtx), (const char*, pin))                          \
  E(int, mrvGetPINInfo, mrvGetPINInfoAPI, MRVLOG_NOTEXT, (MRVctx*, mrvCtx), (int, operation), (long*, needed),         \
    (long*, fileKey))                                                                                                  \
  E(int, mrvLogoutDevice, mrvLogoutDeviceAPI, MRVLOG_NOTEXT, (MRVctx*, mrvCtx))                                        \
  E(int, mrvGetSessionValidity, mrvGetSessionValidityAPI, MRVLOG_NOTEXT, (MRVctx*, mrvCtx), (const char*, slotName),   \
    (const char*, tokenName), (char**, time), (bool*, isPINTime))                                                      \
  E(int, mrvUserSgnCrtStatus, mrvUserSgnCrtStatusAPI, MRVLOG_NOTEXT, (MRVctx*, mrvCtx), (long*, present),              \
    (long*, status))                                                                                                   \
  E(int, mrvRbgInit, mrvRbgInitAPI, MRVLOG_NOTEXT, (MRVctx*, mrvCtx), (const void*, seed), (int, len))                 \
  E(int, mrvRbgFill, mrvRbgFillAPI, MRVLOG_NOTEXT, (MRVctx*, mrvCtx), (char*, buf), (int, len))                        \
  E(int, mrvInitAdrList, mrvInitAdrListAPI, MRVLOG_NOTEXT, (char*, list), (int, size))                                 \
  E(int, mrvAllocateAdrList, mrvAllocateAdrListAPI, MRVLOG_NOTEXT, (char**, list), (int, size))                        \
  E(int, mrvBuildDnAdrList, mrvBuildDnAdrListAPI, MRVLOG_NOTEXT, (char*, list), (int, size), (int, code),              \
    (const char*, value))                                                                                              \
  E(int, mrvAddDnToAdrListMem, mrvAddDnToAdrListMemAPI, MRVLOG_NOTEXT, (char*, list), (int, size),                     \
    (const void*, der), (long, derLength))                                                                             \
  E(int, mrvAddCertToAdrListMem, mrvAddCertToAdrListMemAPI, MRVLOG_NOTEXT, (char*, list), (int, size),                 \
    (const void*, certificate), (long, certificateLength))                                                             \
  E(int, mrvAddIssuerSubjectToAdrList, mrvAddIssuerSubjectToAdrListAPI, MRVLOG_NOTEXT, (char*, list), (int, size),     \
    (const char*, issuer), (const char*, subject))                                                                     \
  E(int, mrvAddSubjectToAdrList, mrvAddSubjectToAdrListAPI, MRVLOG_NOTEXT, (char*, list), (int, size),                 \
    (const char*, subject))                                                                                            \
  E(int, mrvGetRecipientCertificates, mrvGetRecipientCertificatesAPI, MRVLOG_NOTEXT, (MRVctx*, mrvCtx),                \
    (const char*, list), (CertificateList**, certificates))                                                            \
  E(int, mrvBuildDnInit, mrvBuildDnInitAPI, MRVLOG_NOTEXT, (DistinguishedName**, name))                                \
  E(int, mrvBuildDn, mrvBuildDnAPI, MRVLOG_NOTEXT, (DistinguishedName*, name), (int, code),                            \
    (const char*, value, (mrvlog::opaque(value))), (long, valueLen))                                                   \
  E(int, mrvSetVerifyTime, mrvSetVerifyTimeAPI, MRVLOG_NOTEXT, (MRVctx*, mrvCtx), (long, yyyy), (long, mm),            \
    (long, dd), (long, hh), (long, m), (long, s))                                                                      \
  E(int, mrvSetCurrentTime, mrvSetCurrentTimeAPI, MRVLOG_NOTEXT, (MRVctx*, mrvCtx), (long, yyyy), (long, mm),          \
    (long, dd), (long, hh), (long, m), (long, s))                                                                      \
  E(int, mrvGetVerifyTime, mrvGetVerifyTimeAPI, MRVLOG_NOTEXT, (MRVctx*, mrvCtx), (long*, yyyy), (long*, mm),          \
    (long*, dd), (long*, hh), (long*, m), (long*, s))                                                                  \
  E(int, mrvSignRawMem, mrvSignRawMemAPI, MRVLOG_NOTEXT, (MRVctx*, mrvCtx), (RawSigMode, processMode),                 \
    (HashAlgo, hashAlgo), (const void*, data), (long, dataLen), (void**, sgn), (long*, sgnLen))                        \
  E(int, mrvDecryptRawMem, mrvDecryptRawMemAPI, MRVLOG_NOTEXT, (MRVctx*, mrvCtx), (const void*, inMem),                \
    (long, inMemLen), (void**, outMem), (long*, outMemLen))                                                            \
  E(int, mrvGenerateSecretECIESMem, mrvGenerateSecretECIESMemAPI, MRVLOG_NOTEXT, (MRVctx*, mrvCtx),                    \
    (const void*, extPubKey), (long, extPubKeyLen), (int, bitsToGenerate), (void**, outMem), (long*, outMemLen))       \
  E(int, mrvSignatureStatus, mrvSignatureStatusAPI, MRVLOG_NOTEXT, (const SigInfo*, sigInfo), (long*, status),         \
    (long*, qual), (long*, reason))                                                                                    \
  E(int, mrvGetSenderDN, mrvGetSenderDNAPI, MRVLOG_NOTEXT, (const SigInfo*, sigInfo), (DistinguishedName**, dn))       \
  E(int, mrvGetSenderCertificateIssuerDN, mrvGetSenderCertificateIssuerDNAPI, MRVLOG_NOTEXT, (const SigInfo*,          \
    sigInfo), (DistinguishedName**, dn))                                                                               \
  E(int, mrvGetSenderCertificate, mrvGetSenderCertificateAPI, MRVLOG_NOTEXT, (const SigInfo*, sigInfo),                \
    (SignedCertificate**, cert))                                                                                       \
  E(int, mrvGetSenderCertificateSerial, mrvGetSenderCertificateSerialAPI, MRVLOG_NOTEXT, (const SigInfo*, sigInfo),    \
    (char*, buff), (long*, len))                                                                                       \
  E(int, mrvGetSigHashAlgoName, mrvGetSigHashAlgoNameAPI, MRVLOG_NOTEXT, (const SigInfo*, sigInfo),                    \
    (char**, sigHashAlgoName))                                                                                         \
  E(int, mrvGetDocHashAlgoNames, mrvGetDocHashAlgoNamesAPI, MRVLOG_NOTEXT, (const SigInfo*, sigInfo),                  \
    (char**, hashAlgoName))                                                                                            \
  E(int, mrvGetSenderTransactionLimits, mrvGetSenderTransactionLimitsAPI, MRVLOG_NOTEXT, (SigInfo*, sigInfo),          \
    (long*, amount), (long*, exp), (char*, alphCurrency), (long*, numCurrency))                                        \
  E(int, mrvGetSenderRole, mrvGetSenderRoleAPI, MRVLOG_NOTEXT, (const SigInfo*, sigInfo), (long*, role))               \
  E(int, mrvGetSignatureTime, mrvGetSignatureTimeAPI, MRVLOG_NOTEXT, (SigInfo*, sigInfo), (long*, yyyy),               \
    (long*, mm), (long*, dd), (long*, hh), (long*, m), (long*, s), (long*, tsIndex))                                   \
  E(int, mrvGetSignatureForm, mrvGetSignatureFormAPI, MRVLOG_NOTEXT, (SigInfo*, sigInfo),                              \
    (SignatureForm*, signatureForm))                                                                                   \
  E(int, mrvGetMessageSignatureCount, mrvGetMessageSignatureCountAPI, MRVLOG_NOTEXT, (const MsgInfo*, msgInfo),        \
    (long*, count))                                                                                                    \
  E(int, mrvGetMessageSignature, mrvGetMessageSignatureAPI, MRVLOG_NOTEXT, (MsgInfo*, msgInfo), (long, idx),           \
    (SigInfo**, sigInfo))                                                                                              \
  E(int, mrvMsgStatus, mrvMsgStatusAPI, MRVLOG_NOTEXT, (MsgInfo*, msgInfo), (long*, status))                           \
  E(int, mrvMsgType, mrvMsgTypeAPI, MRVLOG_NOTEXT, (MsgInfo*, msgInfo), (long*, type))                                 \
  E(int, mrvMsgType30, mrvMsgType30API, MRVLOG_NOTEXT, (MsgInfo*, msgInfo), (long*, type))                             \
  E(int, mrvGetSignaturePath, mrvGetSignaturePathAPI, MRVLOG_NOTEXT, (SigInfo*, sigInfo), (CertificatePath**, path))   \
  E(int, mrvGetCertificatePath, mrvGetCertificatePathAPI, MRVLOG_NOTEXT, (CertInfo*, certInfo),                        \
    (CertificatePath**, path))                                                                                         \
  E(int, mrvGetPathLen, mrvGetPathLenAPI, MRVLOG_NOTEXT, (const CertificatePath*, path), (long*, length))              \
  E(int, mrvGetPathItem, mrvGetPathItemAPI, MRVLOG_NOTEXT, (const CertificatePath*, path), (long, idx),                \
    (SignedCertificate**, cert), (long*, certStatus), (long*, revocationStatus), (long*, revocationSource))            \
  E(int, mrvGetPathCrlLastUpdate, mrvGetPathCrlLastUpdateAPI, MRVLOG_NOTEXT, (CertificatePath*, path), (long, idx),    \
    (long*, yyyy), (long*, mm), (long*, dd), (long*, hh), (long*, m), (long*, s))                                      \
  E(int, mrvGetRevocationInfo, mrvGetRevocationInfoAPI, MRVLOG_NOTEXT, (MRVctx*, mrvCtx),                              \
    (SignedCertificate*, cert), (long*, revocationStatus), (long*, revocationSource), (long*, yyyy), (long*, mm),      \
    (long*, dd), (long*, hh), (long*, m), (long*, s))                                                                  \
  E(int, mrvGetSignatureTimeStampCount, mrvGetSignatureTimeStampCountAPI, MRVLOG_NOTEXT, (const SigInfo*, sigInfo),    \
    (long*, count))                                                                                                    \
  E(int, mrvGetSignatureTimeStamp, mrvGetSignatureTimeStampAPI, MRVLOG_NOTEXT, (const SigInfo*, sigInfo),              \
    (long, idx), (TimeStampToken**, timeStampToken))                                                                   \
  E(int, mrvGetSignatureArchiveTimeStampCount, mrvGetSignatureArchiveTimeStampCountAPI, MRVLOG_NOTEXT, (SigInfo*,      \
    sigInfo), (long*, count))                                                                                          \
  E(int, mrvGetSignatureArchiveTimeStamp, mrvGetSignatureArchiveTimeStampAPI, MRVLOG_NOTEXT, (SigInfo*, sigInfo),      \
    (long, idx), (TimeStampToken**, timeStampToken))                                                                   \
  E(int, mrvGetSignatureSignedAttributesCount, mrvGetSignatureSignedAttributesCountAPI, MRVLOG_NOTEXT, (SigInfo*,      \
    sigInfo), (long*, count))                                                                                          \
  E(int, mrvGetSignatureSignedAttribute, mrvGetSignatureSignedAttributeAPI, MRVLOG_NOTEXT, (SigInfo*, sigInfo),        \
    (long, idx), (SignedAttributeType*, type), (long, lang), (void**, value), (long*, valueLen))                       \
  E(int, mrvGetNextHashAlgo, mrvGetNextHashAlgoAPI, MRVLOG_NOTEXT, (HashAlgoIterator*, hashAlgoIterator),              \
    (HashAlgo*, hashAlgo))                                                                                             \
  E(int, mrvHashAlgorithmsFromContents, mrvHashAlgorithmsFromContentsAPI, MRVLOG_NOTEXT, (MRVctx*, mrvCtx),            \
    (const char*, contents, (mrvlog::countedText(contents, contentsLen))), (long, contentsLen), (HashAlgoIterator**,   \
      iterator))                                                                                                       \
  E(int, mrvInstallUsrCrtMem, mrvInstallUsrCrtMemAPI, MRVLOG_NOTEXT, (MRVctx*, mrvCtx), (const void*, data),           \
    (long, size))                                                                                                      \
  E(int, mrvAddDnToAdrListFile, mrvAddDnToAdrListFileAPI, MRVLOG_TEXT(.file("dnFile", dnFile)), (char*, list),         \
    (int, size), (const char*, dnFile))                                                                                \
  E(int, mrvAddCertToAdrListFile, mrvAddCertToAdrListFileAPI, MRVLOG_TEXT(.file("crtFile", crtFile)), (char*, list),   \
    (int, size), (const char*, crtFile))                                                                               \
  E(int, mrvInstallUsrCrtFile, mrvInstallUsrCrtFileAPI, MRVLOG_TEXT(.file("crtFile", crtFile)), (MRVctx*, mrvCtx),     \
    (const char*, crtFile))                                                                                            \
  /* Shells beside their implementations in the other build; declared with C++ linkage in their headers. */            \
  /* Declared in src/api/longformapi.h. */                                                                             \
  B(int, mrvAddArchiveFormFile, mrvAddArchiveFormFileAPI, MRVLOG_NOTEXT, (MRVctx*, mrvCtx), (const char*, inFile),    \
    (const char*, outFile), (MRVctx*, mrvTstCtx))                                                                      \
  B(int, mrvAddArchiveFormMem, mrvAddArchiveFormMemAPI, MRVLOG_NOTEXT, (MRVctx*, mrvCtx), (const void*, inMem),       \
    (long, inMemLen), (void**, outMem), (long*, outMemLen), (MRVctx*, mrvTstCtx))                                      \
  B(int, mrvAddDetachedArchiveFormFile, mrvAddDetachedArchiveFormFileAPI, MRVLOG_NOTEXT, (MRVctx*, mrvCtx),           \
    (const char*, inFile), (const char*, inDetachedSignatureFile), (const char*, outFile), (MRVctx*, mrvTstCtx))       \
  B(int, mrvAddDetachedArchiveFormMem, mrvAddDetachedArchiveFormMemAPI, MRVLOG_NOTEXT, (MRVctx*, mrvCtx),             \
    (const void*, inMem), (long, inMemLen), (const void*, inSgnMem), (long, inSgnMemLen), (void**, outMem),            \
    (long*, outMemLen), (MRVctx*, mrvTstCtx))                                                                          \
  B(int, mrvAddDetachedLongFormFile, mrvAddDetachedLongFormFileAPI, MRVLOG_NOTEXT, (MRVctx*, mrvCtx),                 \
    (const char*, inFile), (const char*, inDetachedSignatureFile), (const char*, outFile))                             \
  B(int, mrvAddDetachedLongFormMem, mrvAddDetachedLongFormMemAPI, MRVLOG_NOTEXT, (MRVctx*, mrvCtx),                   \
    (const void*, inMem), (long, inMemLen), (const void*, inSgnMem), (long, inSgnMemLen), (void**, outMem),            \
    (long*, outMemLen))                                                                                                \
  B(int, mrvAddLongFormFile, mrvAddLongFormFileAPI, MRVLOG_NOTEXT, (MRVctx*, mrvCtx), (const char*, inFile),          \
    (const char*, outFile))                                                                                            \
  B(int, mrvAddLongFormMem, mrvAddLongFormMemAPI, MRVLOG_NOTEXT, (MRVctx*, mrvCtx), (const void*, inMem),             \
    (long, inMemLen), (void**, outMem), (long*, outMemLen))                                                            \
  /* Declared in src/api/detachedapi.h. */                                                                             \
  B(int, mrvAddDetachedSignatureFile, mrvAddDetachedSignatureFileAPI, MRVLOG_NOTEXT, (MRVctx*, mrvCtx),               \
    (const char*, inFile), (const char*, inDetachedSignatureFile), (const char*, outFile), (int, timeStampSignature))  \
  B(int, mrvAddDetachedSignatureMem, mrvAddDetachedSignatureMemAPI, MRVLOG_NOTEXT, (MRVctx*, mrvCtx),                 \
    (const void*, inMem), (long, inMemLen), (const void*, inDetachedSignatureMem), (long, inDetachedSignatureMemLen),  \
    (void**, outDetachedSignatureMem), (long*, outDetachedSignatureMemLen), (int, timeStampSignature))                 \
  B(int, mrvDetachedSignMessageFile, mrvDetachedSignMessageFileAPI, MRVLOG_NOTEXT, (MRVctx*, mrvCtx),                 \
    (const char*, inFile), (const char*, detachedSignatureFile), (int, timeStampSignature))                            \
  B(int, mrvDetachedSignMessageMem, mrvDetachedSignMessageMemAPI, MRVLOG_NOTEXT, (MRVctx*, mrvCtx),                   \
    (const void*, inMem), (long, inMemLen), (void**, detachedSignatureMem), (long*, detachedSignatureLen),             \
    (int, timeStampSignature))                                                                                         \
  B(int, mrvTimeStampDetachedSignatureFile, mrvTimeStampDetachedSignatureFileAPI, MRVLOG_NOTEXT, (MRVctx*, mrvCtx),   \
    (MRVctx*, mrvTstCtx), (const char*, inFile), (const char*, outFile))                                               \
  B(int, mrvTimeStampDetachedSignatureMem, mrvTimeStampDetachedSignatureMemAPI, MRVLOG_NOTEXT, (MRVctx*, mrvCtx),     \
    (MRVctx*, mrvTstCtx), (const void*, inDetachedSignatureMem), (long, inDetachedSignatureMemLen),                    \
    (void**, outDetachedSignatureMem), (long*, outDetachedSignatureMemLen))                                            \
  B(int, mrvVerifyDetachedSignatureFile, mrvVerifyDetachedSignatureFileAPI, MRVLOG_NOTEXT, (MRVctx*, mrvCtx),         \
    (const char*, inFile), (const char*, detachedSignatureFile), (MsgInfo**, msgInfo))                                 \
  B(int, mrvVerifyDetachedSignatureMem, mrvVerifyDetachedSignatureMemAPI, MRVLOG_NOTEXT, (MRVctx*, mrvCtx),           \
    (const void*, inMem), (long, inMemLen), (const void*, detachedSignatureMem), (long, detachedSignatureMemLen),      \
    (MsgInfo**, msgInfo))                                                                                              \
  /* Declared in src/api/addsignapi.h. */                                                                              \
  B(int, mrvAddMessageSignatureFile, mrvAddMessageSignatureFileAPI, MRVLOG_NOTEXT, (MRVctx*, mrvCtx),                 \
    (const char*, inFile), (const char*, outFile), (int, timeStampSignature))                                          \
  B(int, mrvAddMessageSignatureMem, mrvAddMessageSignatureMemAPI, MRVLOG_NOTEXT, (MRVctx*, mrvCtx),                   \
    (const void*, inMem), (long, inMemLen), (void**, outMem), (long*, outMemLen), (int, timeStampSignature))           \
  /* Declared in src/api/countersignapi.h. */                                                                          \
  B(int, mrvCounterSignAllDetachedSignaturesFile, mrvCounterSignAllDetachedSignaturesFileAPI, MRVLOG_NOTEXT,          \
    (MRVctx*, mrvCtx), (MsgInfo*, message), (const char*, inFile), (const char*, outFile), (int, withTimeStamp))       \
  B(int, mrvCounterSignAllSignaturesFile, mrvCounterSignAllSignaturesFileAPI, MRVLOG_NOTEXT, (MRVctx*, mrvCtx),       \
    (MsgInfo*, message), (const char*, inFile), (const char*, outFile), (int, withTimeStamp))                          \
  B(int, mrvCounterSignDetachedSignatureFile, mrvCounterSignDetachedSignatureFileAPI, MRVLOG_NOTEXT,                  \
    (MRVctx*, mrvCtx), (const SigInfo*, signature), (const char*, inFile), (const char*, outFile),                     \
    (int, withTimeStamp))                                                                                              \
  B(int, mrvCounterSignDetachedSignatureMem, mrvCounterSignDetachedSignatureMemAPI, MRVLOG_NOTEXT, (MRVctx*, mrvCtx), \
    (const SigInfo*, signature), (const void*, in), (long, inLength), (void**, out), (long*, outLength),               \
    (int, withTimeStamp))                                                                                              \
  B(int, mrvCounterSignSignatureFile, mrvCounterSignSignatureFileAPI, MRVLOG_NOTEXT, (MRVctx*, mrvCtx),               \
    (const SigInfo*, signature), (const char*, inFile), (const char*, outFile), (int, withTimeStamp))                  \
  B(int, mrvCounterSignSignatureMem, mrvCounterSignSignatureMemAPI, MRVLOG_NOTEXT, (MRVctx*, mrvCtx),                 \
    (const SigInfo*, signature), (const void*, in), (long, inLength), (void**, out), (long*, outLength),               \
    (int, withTimeStamp))                                                                                              \
  B(int, mrvGetCounterSignature, mrvGetCounterSignatureAPI, MRVLOG_NOTEXT, (const SigInfo*, sigInfo), (long, idx),    \
    (SigInfo**, ctrSigInfo))                                                                                           \
  B(int, mrvGetCounterSignatureCount, mrvGetCounterSignatureCountAPI, MRVLOG_NOTEXT, (const SigInfo*, sigInfo),       \
    (long*, count))                                                                                                    \
  B(int, mrvVerifyCounterSignature, mrvVerifyCounterSignatureAPI, MRVLOG_NOTEXT, (MRVctx*, mrvCtx),                   \
    (SigInfo*, ctrSigInfo))                                                                                            \
  /* Declared in src/api/pdfprotectapi.h. */                                                                           \
  B(int, mrvCreateExternalPdfSignatureFile, mrvCreateExternalPdfSignatureFileAPI, MRVLOG_NOTEXT, (MRVctx*, mrvCtx),   \
    (ExternalSigCtx*, pdfExtSigCtx), (const char*, signature, (mrvlog::opaque(signature))), (long, signatureLen),      \
    (const char*, inFile), (const char*, outFile), (int, type), (PdfSigAppCtx*, pdfSigAppCtx))                         \
  B(int, mrvDigestPdfFile, mrvDigestPdfFileAPI, MRVLOG_NOTEXT, (MRVctx*, mrvCtx), (const char*, inFile),              \
    (const char*, outFile), (const SignedCertificate*, cert), (void**, outMem), (long*, outMemLen),                    \
    (ExternalSigCtx**, pdfExtSigCtx), (PdfSigAppCtx*, pdfSigAppCtx))                                                   \
  B(int, mrvIsPdfEncrypted, mrvIsPdfEncryptedAPI, MRVLOG_NOTEXT, (const char*, inFile), (bool*, isEncrypted))         \
  B(int, mrvProtectPdfFile, mrvProtectPdfFileAPI, MRVLOG_NOTEXT, (MRVctx*, mrvCtx), (const char*, adr),               \
    (const char*, inFile), (const char*, outFile), (int, type), (PdfSigAppCtx*, pdfSigAppCtx))                         \
  B(int, mrvProtectPdfMem, mrvProtectPdfMemAPI, MRVLOG_NOTEXT, (MRVctx*, mrvCtx), (const char*, adr),                 \
    (const void*, inMem), (long, inMemLen), (void**, outMem), (long*, outMemLen), (int, type),                         \
    (PdfSigAppCtx*, pdfSigAppCtx))                                                                                     \
  /* Declared in src/api/pwdcrypt.h. */                                                                                \
  B(int, mrvDecryptFile, mrvDecryptFileAPI, MRVLOG_NOTEXT, (const char*, inFile), (const char*, outFile),             \
    (const char*, password))                                                                                           \
  B(int, mrvDecryptMem, mrvDecryptMemAPI, MRVLOG_NOTEXT, (const char*, inbuff, (mrvlog::opaque(inbuff))),             \
    (long, inlen), (char**, out), (long*, outLength), (const char*, password))                                         \
  B(int, mrvEncryptFile, mrvEncryptFileAPI, MRVLOG_NOTEXT, (const char*, inFile), (const char*, outFile),             \
    (const char*, password))                                                                                           \
  B(int, mrvEncryptMem, mrvEncryptMemAPI, MRVLOG_NOTEXT, (const char*, inbuff, (mrvlog::opaque(inbuff))),             \
    (long, inlen), (char**, out), (long*, outLength), (const char*, password))                                         \
  /* Declared in src/api/tsapi.h. */                                                                                   \
  B(int, mrvGetTimeStampCertificate, mrvGetTimeStampCertificateAPI, MRVLOG_NOTEXT,                                    \
    (const TimeStampToken*, timeStampToken), (SignedCertificate**, crt))                                               \
  B(int, mrvGetTimeStampIssuerDN, mrvGetTimeStampIssuerDNAPI, MRVLOG_NOTEXT, (const TimeStampToken*, timeStampToken), \
    (DistinguishedName**, dn))                                                                                         \
  B(int, mrvGetTimeStampServersCount, mrvGetTimeStampServersCountAPI, MRVLOG_NOTEXT, (MRVctx*, mrvCtx),               \
    (unsigned long*, serversCount))                                                                                    \
  B(int, mrvGetTimeStampSubjectDN, mrvGetTimeStampSubjectDNAPI, MRVLOG_NOTEXT,                                        \
    (const TimeStampToken*, timeStampToken), (DistinguishedName**, dn))                                                \
  B(int, mrvTimeStampMessageFile, mrvTimeStampMessageFileAPI, MRVLOG_NOTEXT, (MRVctx*, mrvCtx), (MRVctx*, mrvTstCtx), \
    (const char*, inFile), (const char*, outFile))                                                                     \
  B(int, mrvTimeStampMessageMem, mrvTimeStampMessageMemAPI, MRVLOG_NOTEXT, (MRVctx*, mrvCtx), (MRVctx*, mrvTstCtx),   \
    (const void*, inMem), (long, inMemLen), (void**, outMem), (long*, outMemLen))                                      \
  B(int, mrvTimeStampStatus, mrvTimeStampStatusAPI, MRVLOG_NOTEXT, (const TimeStampToken*, timeStampToken),           \
    (long*, wasVerified), (long*, status), (long*, qual), (long*, reason))                                             \
  B(int, mrvTimeStampTime, mrvTimeStampTimeAPI, MRVLOG_NOTEXT, (const TimeStampToken*, timeStampToken),               \
    (long*, yyyy), (long*, mm), (long*, dd), (long*, hh), (long*, m), (long*, s))                                      \
  B(int, mrvVerifyTimeStamp, mrvVerifyTimeStampAPI, MRVLOG_NOTEXT, (MRVctx*, mrvCtx),                                 \
    (TimeStampToken*, timeStampToken))                                                                                 \
  /* Declared in src/api/protectapi.h. */                                                                              \
  B(int, mrvProtectMessageFile, mrvProtectMessageFileAPI, MRVLOG_NOTEXT, (MRVctx*, mrvCtx), (const char*, adr),       \
    (const char*, inFile), (const char*, outFile), (int, type))                                                        \
  B(int, mrvProtectMessageMem, mrvProtectMessageMemAPI, MRVLOG_NOTEXT, (MRVctx*, mrvCtx), (const char*, adr),         \
    (const void*, inMem), (long, inMemLen), (void**, outMem), (long*, outMemLen), (int, type))                         \
  B(int, mrvUnprotectMessageFile, mrvUnprotectMessageFileAPI, MRVLOG_NOTEXT, (MRVctx*, mrvCtx),                       \
    (const char*, inFile), (const char*, outFile), (MsgInfo**, msgInfo))                                               \
  B(int, mrvUnprotectMessageMem, mrvUnprotectMessageMemAPI, MRVLOG_NOTEXT, (MRVctx*, mrvCtx), (const void*, inMem),   \
    (long, inMemLen), (void**, outMem), (long*, outMemLen), (MsgInfo**, msgInfo))                                      \
  B(int, mrvUnprotectMessageReservedMem, mrvUnprotectMessageReservedMemAPI, MRVLOG_NOTEXT, (MRVctx*, mrvCtx),         \
    (const char*, inMem, (mrvlog::opaque(inMem))), (long, inMemLen), (char*, outMem), (long*, outMemLen),              \
    (MsgInfo**, msgInfo))
