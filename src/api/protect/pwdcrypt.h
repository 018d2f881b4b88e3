#ifndef SRC_API_PROTECT_PWDCRYPT_H
#define SRC_API_PROTECT_PWDCRYPT_H
// Password-based encryption of files and buffers in the system's own form: a
// 53-byte DER header (magic "NCRYPT", version, password check value, the
// algorithm 2.0.2 with salt and iteration count) followed by the data under
// triple DES in CBC mode with PKCS#7 padding. The key comes from the password
// by iterated SHA-1. No context, no report, no warning bits.
// A C header; the format's C++ side is pwdcrypt_int.h.
#include "src/api/core/mrvcapi.h"

MRV_HANDLE_CLASS(LvMd5);
MRV_HANDLE_CLASS(LvSha1);

// The password of the interface: digest objects that have absorbed the
// password's bytes so far, and the digests of mrvFinalPassword (MD5, then
// SHA-1). Empty (both pointers null) until mrvInitPassword; a caller keeps
// it in its own storage and ends it with mrvCleanPassword.
struct Password {
  LvMd5* md5Ctx;
  LvSha1* shs1Ctx;
  unsigned char digest[36];
};
#ifndef __cplusplus
typedef struct Password Password;
#endif

MRV_EXTERN_C_BEGIN
// The password functions: 0, or 20 for a null record (or one without its
// digest objects where the function needs them); 141 for an assertion or a
// failure of the crypto library, 161 for any other exception.
int mrvInitPassword(Password* password) MRV_NOEXCEPT;
int mrvUpdatePassword(char c, Password* password) MRV_NOEXCEPT;
int mrvFinalPassword(Password* password) MRV_NOEXCEPT;
int mrvCleanPassword(Password* password) MRV_NOEXCEPT;
int mrvBuildPassword(const char* passwordText, Password* password) MRV_NOEXCEPT;

// Logged entry points: the file forms log the two file names, never the password.
int mrvEncryptFile(const char* inFile, const char* outFile, const char* passwordText) MRV_NOEXCEPT;
int mrvDecryptFile(const char* inFile, const char* outFile, const char* passwordText) MRV_NOEXCEPT;
int mrvEncryptMem(const char* in, long inLength, char** out, long* outLength, const char* passwordText) MRV_NOEXCEPT;
int mrvDecryptMem(const char* in, long inLength, char** out, long* outLength, const char* passwordText) MRV_NOEXCEPT;
MRV_EXTERN_C_END

#endif /* SRC_API_PROTECT_PWDCRYPT_H */
