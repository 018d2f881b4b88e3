// One CMS job as a program that starts, opens a PKCS#12 key file (logged in to
// for the jobs that use its key), works and ends, through the C interface
// alone, as a caller's program runs it:
// the side of the whole-process pairs of api_bench that is ours. Bare CMS in
// DER (options 7 and 8), SHA-256, no network; the key file's password comes
// from MRV_KEY_PASSWORD.
//
//   api_cms_once sign KEYFILE INPUT SIGNATURE           detached signature
//   api_cms_once sign-attached KEYFILE INPUT MESSAGE    the content inside
//   api_cms_once encrypt KEYFILE ROOTS CERT INPUT MESSAGE   for CERT
//   api_cms_once verify KEYFILE ROOTS INPUT SIGNATURE   detached signature
//   api_cms_once open KEYFILE ROOTS MESSAGE OUTPUT      verified or decrypted
//
// A verification holds when no signer is negative or unverified (no CRL is
// given: revocation stays open, as for openssl without -crl_check). Exit
// status 0 on success, 1 on a failure, 2 on a usage error.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "src/api/core/calist.h"
#include "src/api/core/crtapi.h"
#include "src/api/core/ctxapi.h"
#include "src/api/core/installapi.h"
#include "src/api/core/mrventry.h"
#include "src/api/core/mrvlog.h"
#include "src/api/core/mrvobject.h"
#include "src/api/core/optapi.h"
#include "src/api/core/pinapi.h"
#include "src/api/core/profileapi.h"
#include "src/api/messages/addrlist.h"
#include "src/api/messages/detachedapi.h"
#include "src/api/messages/resultapi.h"
#include "src/api/protect/protectapi.h"
#include "src/src/keys/msgflags.h"
#include "src/src/profiles/mrvprofile.h"

namespace {

// Options: 7 and 8 bare CMS in DER, 15 the digest (4: SHA-256), 18 no network.
enum { kOptBareCms = 7, kOptSmime = 8, kOptHash = 15, kHashSha256 = 4, kOptNoNetwork = 18 };
// Signature statuses below 3: not verified, not possible, negative.
enum { kStatusIncomplete = 3 };

bool ok(int rc) { return rc == 0 || rc == 10; }

int setText(MrvProfile* p, long attr, const char* text)
{
  return mrvSetProfileAttr(p, attr, text, static_cast<long>(std::strlen(text)));
}

// A context of the key file, logged in to when the job uses its key (a
// verification reads none, as `openssl cms -verify` opens no key); null on
// failure.
MRVctx* open(const char* keyFile, const char* password, bool logIn)
{
  MrvProfile* profile = mrvCreateProfile(MRVPROFILE_TYPE_PKCS12);
  if (profile == nullptr || setText(profile, MRVPROFILE_ATTR_NAME, "CMS_ONCE") != 0 ||
      setText(profile, MRVPROFILE_ATTR_PKCS12_FILE, keyFile) != 0 ||
      setText(profile, MRVPROFILE_ATTR_DB_TYPE, "w pamieci") != 0) {
    if (profile != nullptr)
      mrvDeleteObject(profile);
    return nullptr;
  }
  MRVctx* ctx = nullptr;
  if (mrvInitEx(&ctx, profile) > 10 || ctx == nullptr)
    return nullptr;
  int rc = mrvSetOption(ctx, kOptNoNetwork, 1);
  if (rc == 0 && logIn)
    rc = mrvStorePIN(ctx, MRV_PIN_SIGN_TOKEN, password);
  if (rc == 0 && logIn)
    rc = mrvStorePIN(ctx, MRV_PIN_DECRYPT_TOKEN, password);
  if (rc == 0 && logIn)
    rc = mrvAuthenticateEx(ctx, 0);
  if (ok(rc))
    rc = mrvSetOption(ctx, kOptBareCms, 1);
  if (ok(rc))
    rc = mrvSetOption(ctx, kOptSmime, 0);
  if (ok(rc))
    rc = mrvSetOption(ctx, kOptHash, kHashSha256);
  if (!ok(rc)) {
    std::fprintf(stderr, "api_cms_once: log-in: %d\n", rc);
    mrvDeinit(ctx);
    return nullptr;
  }
  return ctx;
}

// Every certificate of `path` a trusted root of this context.
int installRoots(MRVctx* ctx, const char* path)
{
  CertificateList* list = nullptr;
  int rc = mrvAllocateCertsFromFile(path, 1, &list);
  long n = 0;
  if (rc == 0)
    rc = mrvNofCertsOnList(list, &n);
  for (long i = 0; rc == 0 && i < n; ++i) {
    SignedCertificate* c = nullptr;
    rc = mrvGetCopyOfCertFromList(list, i, &c);
    if (rc == 0)
      rc = mrvInstallRoot(ctx, c, KM_LOCATION_CONTEXT, 0);
    if (c != nullptr)
      mrvDeleteObject(c);
  }
  if (list != nullptr)
    mrvDeleteObject(list);
  return rc == 0 && n > 0 ? 0 : 1;
}

// 0 when the call examined the message and no signer is below incomplete.
int verdict(MRVctx* ctx, int rc, MsgInfo* info)
{
  long count = 0;
  bool good = ok(rc) && info != nullptr && mrvGetMessageSignatureCount(info, &count) == 0 && count > 0;
  if (!good) {
    long status = -1;
    if (info != nullptr)
      mrvMsgStatus(info, &status);
    std::fprintf(stderr, "api_cms_once: %d, %ld signers, status %ld: %s\n", rc, count, status, mrvReportText(ctx));
  }
  for (long i = 0; good && i < count; ++i) {
    SigInfo* sig = nullptr;
    long status = 0, qual = 0, reason = 0;
    good = mrvGetMessageSignature(info, i, &sig) == 0 && mrvSignatureStatus(sig, &status, &qual, &reason) == 0 &&
           status >= kStatusIncomplete;
    if (!good)
      std::fprintf(stderr, "api_cms_once: signer %ld: status %ld, reason %ld\n", i, status, reason);
  }
  if (info != nullptr)
    mrvDeleteObject(info);
  return good ? 0 : 1;
}

int encrypt(MRVctx* ctx, const char* cert, const char* in, const char* out)
{
  constexpr int kListSize = 16384;
  char* list = nullptr;
  int rc = mrvAllocateAdrList(&list, kListSize);
  if (rc == 0)
    rc = mrvAddCertToAdrListFile(list, kListSize, cert);
  if (rc == 0)
    rc = mrvProtectMessageFile(ctx, list, in, out, MSG_ENCRYPT);
  if (list != nullptr)
    mrvDeleteBuffer(list, kListSize);
  if (!ok(rc))
    std::fprintf(stderr, "api_cms_once: %d\n", rc);
  return ok(rc) ? 0 : 1;
}

int job(MRVctx* ctx, const std::string& what, char** a)
{
  if (what == "sign")
    return ok(mrvDetachedSignMessageFile(ctx, a[0], a[1], 0)) ? 0 : 1;
  if (what == "sign-attached")
    return ok(mrvProtectMessageFile(ctx, nullptr, a[0], a[1], MSG_SIGN)) ? 0 : 1;
  // The other forms need the roots: a recipient's certificate counts with a
  // path to one, as a signer's does.
  if (installRoots(ctx, a[0]) != 0)
    return 1;
  if (what == "encrypt")
    return encrypt(ctx, a[1], a[2], a[3]);
  MsgInfo* info = nullptr;
  if (what == "verify") {
    const int rc = mrvVerifyDetachedSignatureFile(ctx, a[1], a[2], &info);
    return verdict(ctx, rc, info);
  }
  const int rc = mrvUnprotectMessageFile(ctx, a[1], a[2], &info);
  // A decrypted message without a signature has no signer to judge.
  long count = 0;
  if (ok(rc) && info != nullptr && mrvGetMessageSignatureCount(info, &count) == 0 && count == 0) {
    mrvDeleteObject(info);
    return 0;
  }
  return verdict(ctx, rc, info);
}

}  // namespace

int main(int argc, char** argv)
{
  struct Form {
    const char* name;
    int args;
  };
  static const Form kForms[] = {{"sign", 3}, {"sign-attached", 3}, {"encrypt", 5}, {"verify", 4}, {"open", 4}};
  const char* password = std::getenv("MRV_KEY_PASSWORD");
  const Form* form = nullptr;
  for (const Form& f : kForms)
    if (argc >= 2 && std::strcmp(argv[1], f.name) == 0 && argc == 2 + f.args)
      form = &f;
  if (form == nullptr || password == nullptr) {
    std::fprintf(stderr, "usage: api_cms_once sign|sign-attached KEYFILE INPUT OUTPUT | encrypt KEYFILE ROOTS CERT "
                         "INPUT OUTPUT | verify KEYFILE ROOTS INPUT SIGNATURE | open KEYFILE ROOTS MESSAGE OUTPUT\n"
                         "  (password in MRV_KEY_PASSWORD)\n");
    return 2;
  }
  MRVctx* ctx = open(argv[2], password, std::strcmp(form->name, "verify") != 0);
  if (ctx == nullptr)
    return 1;
  const int result = job(ctx, form->name, argv + 3);
  if (result != 0)
    std::fprintf(stderr, "api_cms_once: %s failed\n", form->name);
  mrvCleanPIN(ctx, MRV_PIN_ALL);
  return mrvDeinit(ctx) == 0 ? result : 1;
}
