#ifndef SRC_API_CORE_MRVCAPI_H
#define SRC_API_CORE_MRVCAPI_H
/* The ground of the public headers of the C interface: they compile as C11
   and as C++17. Handles are opaque to C (incomplete structs); C++ sees the
   classes they are. Every entry point has C linkage and, in C++, is noexcept.
   The C++ declarations that go with an interface header (working functions,
   helpers) are in the header of the same name with the suffix "_int". */

#ifdef __cplusplus
#define MRV_NOEXCEPT noexcept
#define MRV_EXTERN_C_BEGIN extern "C" {
#define MRV_EXTERN_C_END }
/* A handle type: the class or struct it is in C++, an incomplete struct in C. */
#define MRV_HANDLE_CLASS(name) class name
#define MRV_HANDLE_STRUCT(name) struct name
/* An enumeration with a fixed underlying type: the enum in C++, the
   underlying type in C (the same in every call). MRV_ENUM defines it with its
   values, MRV_ENUM_DECL only names it. */
#define MRV_ENUM(name, type) enum name : type
#define MRV_ENUM_DECL(name, type) enum name : type
#define MRV_ANON_ENUM(type) enum : type
#else
#include <stdbool.h> /* bool of C is the bool of C++ in the interface's calls */
#define MRV_NOEXCEPT
#define MRV_EXTERN_C_BEGIN
#define MRV_EXTERN_C_END
#define MRV_HANDLE_CLASS(name) typedef struct name name
#define MRV_HANDLE_STRUCT(name) typedef struct name name
#define MRV_ENUM(name, type) \
  typedef type name;         \
  enum name##Values
#define MRV_ENUM_DECL(name, type) typedef type name
#define MRV_ANON_ENUM(type) enum
#endif

/* Contexts, profiles and iterators. */
MRV_HANDLE_STRUCT(MRVctx);
MRV_HANDLE_CLASS(MrvProfile);
MRV_HANDLE_CLASS(ProfileIterator);
MRV_HANDLE_CLASS(ServerIterator);
MRV_HANDLE_CLASS(Pkcs11TokenIterator);
MRV_HANDLE_CLASS(MrvCertificatesIterator);
MRV_HANDLE_CLASS(HashAlgoIterator);
/* Certificates, names, revocation lists. */
MRV_HANDLE_CLASS(SignedCertificate);
MRV_HANDLE_CLASS(CertificateList);
MRV_HANDLE_CLASS(DistinguishedName);
MRV_HANDLE_CLASS(SignedCertRevList);
MRV_HANDLE_CLASS(CertificatePath);
MRV_HANDLE_CLASS(CertInfo);
MRV_HANDLE_CLASS(ASNinteger);
/* Messages and their results. */
MRV_HANDLE_CLASS(SMIMEctx);
MRV_HANDLE_CLASS(MsgInfo);
MRV_HANDLE_CLASS(SigInfo);
MRV_HANDLE_CLASS(TimeStampToken);
MRV_HANDLE_CLASS(ReferenceList);
MRV_HANDLE_CLASS(Reference);
MRV_HANDLE_STRUCT(ExternalSigCtx);
/* Databases, digests, PDF. */
MRV_HANDLE_CLASS(DbSearchFilter);
MRV_HANDLE_CLASS(DbSearchCtx);
MRV_HANDLE_CLASS(HashPairList);
MRV_HANDLE_CLASS(PdfSigAppCtx);
MRV_HANDLE_CLASS(OCSPPdfDssMap);

/* Numbers the calls take as plain integers. */
typedef int SignatureForm;
typedef int CertListFormat;

/* The most that mrvGetTSLFilename writes, its terminating zero included; a
   longer name answers 120 (buffer too short). mrvGetTSLFilenameEx takes the
   caller's buffer length instead. */
#define MRV_TSL_FILENAME_MAX 4096

/* The enumerations of the calls, with their values (the digest algorithm
   HashAlgo is in mrvhashalgo.h, which the headers that take one include, for
   the module's code has a HashAlgo of its own). */
#include "src/api/core/mrvenums.h"

#endif /* SRC_API_CORE_MRVCAPI_H */
