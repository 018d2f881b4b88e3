#ifndef SRC_API_CORE_MRVENUMS_H
#define SRC_API_CORE_MRVENUMS_H
/* The values of the enumerations the interface's calls take or hand out. A C
   header (C11 and C++17); the suite's C++ code takes the same enumerations
   from here. The digest algorithm numbers are in mrvhashalgo.h. */
#include "src/api/core/mrvcapi.h"

/* The format a detection reports (mrvGetMessageProtType) and a message's
   information records. */
MRV_ENUM(SignatureFileFormat, int){
    SIG_UNKNOWN = -1,
    SIG_SMIME = 0,
    SIG_PKCS7_ENVELOPED_DATA = 1,
    SIG_PKCS7_SIGNED_DATA = 2,
    SIG_XML = 4,
    SIG_DUD = 5,
    SIG_PDF = 6,
    SIG_ASIC = 7
};

/* Code of a signed attribute as the interface hands it out. */
MRV_ENUM(SignedAttributeType, int){
    SIGATTR_UNKNOWN = 0,
    SIGATTR_PKCS9_MESSAGE_DIGEST = 1,
    SIGATTR_PKCS9_CONTENT_TYPE = 2,
    SIGATTR_PKCS9_SIGNING_TIME = 3,
    SIGATTR_PKCS9_SIGNING_CERTIFICATE = 4,
    SIGATTR_ETSI_SIG_POLICY_ID = 5,
    SIGATTR_PKCS9_RANDOM_NONCE = 6,
    SIGATTR_PKCS9_SEQUENCE_NUMBER = 7,
    SIGATTR_XADES_SIGNING_TIME = 8,
    SIGATTR_XADES_SIGNING_CERTIFICATE = 9,
    SIGATTR_PKCS9_CONTENT_HINT = 10,
    SIGATTR_PKCS9_ISSUER_AND_SERIAL_NUMBER = 11,
    SIGATTR_SIGNED_FILE_NAME = 12,
    SIGATTR_PKCS9_COMMITMENT_TYPE_INDICATION = 13,
    SIGATTR_XADES_COMMITMENT_TYPE = 14,
    SIGATTR_XADES_SIGNATURE_POLICY = 15,
    SIGATTR_XADES_PRODUCTION_PLACE = 16,
    SIGATTR_XADES_SIGNER_ROLE = 17,
    SIGATTR_XADES_DATA_OBJECT_FORMAT = 18
};

/* Which criterion of a database search filter is switched. */
MRV_ENUM(SearchFilterType, int){
    SEARCH_FILTER_STATUS = 0,
    SEARCH_FILTER_KEY_USAGE = 1,
    SEARCH_FILTER_EMAIL = 2,
    SEARCH_FILTER_SER_NUM = 3,
    SEARCH_FILTER_PERIOD = 4,
    SEARCH_FILTER_DN = 5
};

/* The certificate statuses a search may ask for; the search ignores values
   it does not know. */
MRV_ENUM(SearchFilterCrtStatus, int){
    SEARCH_CRT_VALID = 0,        /* certificate status 1 */
    SEARCH_CRT_REVOKED = 1,      /* certificate status 2 */
    SEARCH_CRT_SUSPENDED = 2,    /* certificate status 5 (on hold) */
    SEARCH_CRT_OUT_OF_PERIOD = 3 /* certificate status 3 (expired) or 4 (not yet valid) */
};

/* The key usages a search may ask for (other values are ignored likewise). */
MRV_ENUM(SearchFilterCrtKeyUsage, int){
    SEARCH_KU_ENCRYPTION = 0,  /* keyEncipherment or dataEncipherment only */
    SEARCH_KU_SIGNATURE = 1,   /* digitalSignature or nonRepudiation only */
    SEARCH_KU_SIGN_AND_ENC = 2 /* at least one of each pair */
};

/* How mrvSignRawMem takes its data (RSA keys): the bytes to be signed as
   given, a digest made with the hash (wrapped into its DigestInfo), or the
   message itself, hashed and signed by a PKCS#11 token in one mechanism. EC
   keys always take a digest. */
MRV_ENUM(RawSigMode, int){
    RAW_SIG_DATA = 0,
    RAW_SIG_DIGEST = 1,
    RAW_SIG_MESSAGE = 3
};

/* The options of a PDF signature's appearance (mrvSetPdfSigAppOption).
   PDF_SIG_APP_PAGE: the page the visible signature goes on, 1 the first
   (the default), or -1 the last page of whichever document the context then
   signs; 0 and values below -1 answer 20 and leave the page as it was. A
   page beyond the document's last ends the signing with 178. */
MRV_ENUM(PdfSigAppOption, int){
    PDF_SIG_APP_PAGE = 1
};

/* The forms of a serial number (mrvGetNumberMem and its kin). */
MRV_ENUM(NumberFormat, int){
    NUMBER_FORMAT_DER = 0,
    NUMBER_FORMAT_HEX = 1,
    NUMBER_FORMAT_UINT64 = 2
};

/* The values of the plain integer types (their typedefs are in mrvcapi.h).
   CertListFormat of mrvAllocateCertsFromFile / ...Mem: DER or text blocks,
   one after another (the only format; any other answers 20). */
enum CertListFormatValues { MRV_CERT_LIST_CONCATENATED = 1 };

/* SignatureForm (mrvGetSignatureForm); 0 before analysis. */
enum SignatureFormValues {
  MRV_SIGFORM_NONE = 0,
  MRV_SIGFORM_RAW = 2,
  MRV_SIGFORM_PLAIN = 3,
  MRV_SIGFORM_BES = 4,
  MRV_SIGFORM_T = 5,
  MRV_SIGFORM_C = 6,
  MRV_SIGFORM_X_TYPE1 = 7,
  MRV_SIGFORM_X_TYPE2 = 8,
  MRV_SIGFORM_X_L = 9,
  MRV_SIGFORM_X_L_TYPE1 = 10,
  MRV_SIGFORM_X_L_TYPE2 = 11,
  MRV_SIGFORM_A = 12
};

#endif /* SRC_API_CORE_MRVENUMS_H */
