// Signs a file with a software key file and verifies the signature, through
// the logged entry points of the C interface only.
//
//   example_sign_verify_c [--crl CRL]... KEYFILE ROOTS INPUT SIGNATURE
//
// KEYFILE is a PKCS#12 key file, ROOTS a file of trusted root certificates
// (DER or text blocks, one after another), INPUT the file to sign; the
// detached CMS signature is written to SIGNATURE and then verified against
// INPUT. The key file's password comes from the environment variable
// MRV_KEY_PASSWORD, or from the first line of the file that
// MRV_KEY_PASSWORD_FILE names. The program never goes to the network: CRLs
// for the signer's path are given with --crl.
//
// Exit codes: 0 the signature was made and verifies positively (or short of
// that only for want of a CRL issued after it), 1 a failure or any other
// verdict, 2 a usage error.
//
// A C11 program: the interface's headers declare their entry points with C
// linkage for C and C++ callers alike; handles are opaque, every call
// answers a result code and everything handed out is released explicitly.
#include <stdbool.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "src/api/core/calist.h"
#include "src/api/core/crtapi.h"
#include "src/api/core/ctxapi.h"
#include "src/api/core/errtextapi.h"
#include "src/api/core/installapi.h"
#include "src/api/core/mrvlog.h"
#include "src/api/core/mrvobject.h"
#include "src/api/core/optapi.h"
#include "src/api/core/pinapi.h"
#include "src/api/core/profileapi.h"
#include "src/api/messages/detachedapi.h"
#include "src/api/messages/resultapi.h"
#include "src/src/profiles/mrvprofile.h"

// The no-network option of the context.
enum { kOptionNoNetwork = 18 };
// Statuses of a signature: 4 positive, 3 incomplete; reason 11 of an
// incomplete one: the revocation data was issued before the signing time.
enum { kStatusPositive = 4 };
enum { kStatusIncomplete = 3 };
enum { kReasonCrlTooOld = 11 };

// 0 and 10 (success with warnings) are the successes of most calls.
static bool ok(int rc) { return rc == 0 || rc == 10; }

static int fail(MRVctx* ctx, const char* what, int rc)
{
  fprintf(stderr, "example_sign_verify_c: %s: %d %s\n", what, rc, mrvErrorText(ctx, rc));
  return 1;
}

// A release or wipe call that did not answer 0: said, and 1.
static int released(const char* what, int rc)
{
  if (rc == 0)
    return 0;
  fprintf(stderr, "example_sign_verify_c: %s: %d\n", what, rc);
  return 1;
}

static int usage(void)
{
  fprintf(stderr, "usage: example_sign_verify_c [--crl CRL]... KEYFILE ROOTS INPUT SIGNATURE\n"
                       "  the key file's password is read from MRV_KEY_PASSWORD or from the file\n"
                       "  that MRV_KEY_PASSWORD_FILE names\n");
  return 2;
}

// The password into `buf` (zero-terminated); false when none is given.
static bool readPassword(char* buf, size_t cap)
{
  const char* env = getenv("MRV_KEY_PASSWORD");
  if (env != NULL) {
    if (strlen(env) >= cap)
      return false;
    strcpy(buf, env);
    return true;
  }
  const char* file = getenv("MRV_KEY_PASSWORD_FILE");
  if (file == NULL)
    return false;
  FILE* f = fopen(file, "rb");
  if (f == NULL)
    return false;
  bool got = fgets(buf, (int)(cap), f) != NULL;
  fclose(f);
  if (!got)
    return false;
  buf[strcspn(buf, "\r\n")] = '\0';
  return true;
}

static int setText(MrvProfile* p, long attr, const char* text)
{
  return mrvSetProfileAttr(p, attr, text, (long)(strlen(text)));
}

// Every certificate of `path` becomes a trusted root of this context only.
static int installRoots(MRVctx* ctx, const char* path)
{
  CertificateList* list = NULL;
  int rc = mrvAllocateCertsFromFile(path, 1, &list);
  if (rc != 0)
    return fail(ctx, "reading the roots", rc);
  long count = 0;
  rc = mrvNofCertsOnList(list, &count);
  if (rc == 0 && count == 0) {
    fprintf(stderr, "example_sign_verify_c: no certificate in %s\n", path);
    released("mrvDeleteObject", mrvDeleteObject(list));
    return 1;
  }
  for (long i = 0; rc == 0 && i < count; ++i) {
    SignedCertificate* cert = NULL;
    rc = mrvGetCopyOfCertFromList(list, i, &cert);
    if (rc == 0) {
      rc = mrvInstallRoot(ctx, cert, KM_LOCATION_CONTEXT, 0);
      if (released("mrvDeleteObject", mrvDeleteObject(cert)) != 0 && rc == 0)
        rc = 20;
    }
  }
  if (released("mrvDeleteObject", mrvDeleteObject(list)) != 0 && rc == 0)
    rc = 20;
  return rc == 0 ? 0 : fail(ctx, "installing the roots", rc);
}

// Prints the verdict of each signer; 0 when every signer is positive. A
// signature made a moment ago cannot have revocation data issued after it
// yet: incomplete for that reason alone counts as good here, and says so.
static int report(MsgInfo* info)
{
  long status = 0;
  long count = 0;
  if (mrvMsgStatus(info, &status) != 0 || mrvGetMessageSignatureCount(info, &count) != 0)
    return 1;
  bool good = count > 0;
  for (long i = 0; i < count; ++i) {
    SigInfo* sig = NULL;
    long sigStatus = 0, qual = 0, reason = 0;
    if (mrvGetMessageSignature(info, i, &sig) != 0 || mrvSignatureStatus(sig, &sigStatus, &qual, &reason) != 0)
      return 1;
    DistinguishedName* dn = NULL;
    void* text = NULL;
    long len = 0;
    // Form 3: the name as UTF-8 text.
    if (mrvGetSenderDN(sig, &dn) == 0 && mrvGetDNMemEx(dn, &text, &len, 3) == 0)
      printf("signer %ld: %.*s: status %ld, reason %ld\n", i, (int)(len),
                  (const char*)(text), sigStatus, reason);
    else
      printf("signer %ld: status %ld, reason %ld\n", i, sigStatus, reason);
    // The name is a view into the result; only the text is ours.
    if (text != NULL && released("mrvDeleteBuffer", mrvDeleteBuffer(text, len)) != 0)
      good = false;
    if (sigStatus == kStatusIncomplete && reason == kReasonCrlTooOld)
      printf("signer %ld: positive once a CRL issued after the signing time is installed\n", i);
    else if (sigStatus != kStatusPositive)
      good = false;
  }
  printf("message status %ld (%ld signer%s)\n", status, count, count == 1 ? "" : "s");
  if (good)
    return 0;
  fprintf(stderr, "example_sign_verify_c: the verification is not positive\n");
  return 1;
}

static int run(const char* keyFile, const char* roots, const char* const* crls, int crlCount, const char* input,
        const char* signature, const char* password)
{
  // The profile: a software key file, certificates and CRLs held in memory.
  MrvProfile* profile = mrvCreateProfile(MRVPROFILE_TYPE_PKCS12);
  if (profile == NULL)
    return fail(NULL, "creating the profile", 100);
  int rc = setText(profile, MRVPROFILE_ATTR_NAME, "EXAMPLE_SIGN_VERIFY");
  if (rc == 0)
    rc = setText(profile, MRVPROFILE_ATTR_PKCS12_FILE, keyFile);
  if (rc == 0)
    rc = setText(profile, MRVPROFILE_ATTR_DB_TYPE, "w pamieci");
  if (rc != 0) {
    released("mrvDeleteObject", mrvDeleteObject(profile));
    return fail(NULL, "setting up the profile", rc);
  }

  // The context owns the profile from here on, also when it fails.
  MRVctx* ctx = NULL;
  rc = mrvInitEx(&ctx, profile);
  if (!ok(rc)) {
    // 2 to 5 are successes for devices and services a key file never uses.
    fail(ctx, "mrvInitEx", rc);
    if (ctx != NULL)
      released("mrvDeinit", mrvDeinit(ctx));
    return 1;
  }

  int result = 1;
  do {
    if ((rc = mrvSetOption(ctx, kOptionNoNetwork, 1)) != 0) {
      fail(ctx, "mrvSetOption", rc);
      break;
    }
    // The key file's password opens both its signing and decryption keys.
    if ((rc = mrvStorePIN(ctx, MRV_PIN_SIGN_TOKEN, password)) != 0 ||
        (rc = mrvStorePIN(ctx, MRV_PIN_DECRYPT_TOKEN, password)) != 0) {
      fail(ctx, "mrvStorePIN", rc);
      break;
    }
    if (!ok(rc = mrvAuthenticateEx(ctx, 0))) {
      fail(ctx, "mrvAuthenticateEx", rc);
      break;
    }
    if (installRoots(ctx, roots) != 0)
      break;
    bool crlsOk = true;
    for (int i = 0; i < crlCount && crlsOk; ++i)
      if ((rc = mrvInstallFileCrl(ctx, crls[i], 1)) != 0)
        crlsOk = fail(ctx, crls[i], rc) == 0;
    if (!crlsOk)
      break;

    if (!ok(rc = mrvDetachedSignMessageFile(ctx, input, signature, 0))) {
      fail(ctx, "mrvDetachedSignMessageFile", rc);
      break;
    }
    printf("signature written to %s\n", signature);

    MsgInfo* info = NULL;
    rc = mrvVerifyDetachedSignatureFile(ctx, input, signature, &info);
    if (ok(rc) && info != NULL)
      result = report(info);
    else
      fail(ctx, "mrvVerifyDetachedSignatureFile", rc);
    if (info != NULL && released("mrvDeleteObject", mrvDeleteObject(info)) != 0)
      result = 1;
  } while (false);

  // Wipe the stored PINs: every type.
  if (released("mrvCleanPIN", mrvCleanPIN(ctx, MRV_PIN_ALL)) != 0)
    result = 1;
  if ((rc = mrvDeinit(ctx)) != 0) {
    fprintf(stderr, "example_sign_verify_c: mrvDeinit: %d\n", rc);
    result = 1;
  }
  return result;
}

int main(int argc, char** argv)
{
  const char* crls[16];
  int crlCount = 0;
  int at = 1;
  while (at < argc && strcmp(argv[at], "--crl") == 0) {
    if (at + 1 >= argc || crlCount == 16)
      return usage();
    crls[crlCount++] = argv[at + 1];
    at += 2;
  }
  if (argc - at != 4 || argv[at][0] == '-')
    return usage();
  char password[256];
  if (!readPassword(password, sizeof password)) {
    fprintf(stderr, "example_sign_verify_c: no password in MRV_KEY_PASSWORD or MRV_KEY_PASSWORD_FILE\n");
    return 2;
  }
  int rc = run(argv[at], argv[at + 1], crls, crlCount, argv[at + 2], argv[at + 3], password);
  // The password leaves no copy behind in this program's memory.
  volatile char* wipe = password;
  for (size_t i = 0; i < sizeof password; ++i)
    wipe[i] = '\0';
  return rc;
}
