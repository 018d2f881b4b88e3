// Signs one file as a program that starts, signs and ends: a detached CMS
// signature (SHA-256, bare DER) with a PKCS#12 key file, through the C
// interface, with nothing else loaded or asked for. The measure of what a
// whole process costs, start-up included.
//
//   api_sign_once KEYFILE INPUT SIGNATURE      (password in MRV_KEY_PASSWORD)
//
// Exit status 0 when the signature was written, 1 otherwise.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "src/api/core/ctxapi.h"
#include "src/api/core/mrvobject.h"
#include "src/api/core/optapi.h"
#include "src/api/core/pinapi.h"
#include "src/api/core/profileapi.h"
#include "src/api/messages/detachedapi.h"
#include "src/src/profiles/mrvprofile.h"

namespace {

bool ok(int rc) { return rc == 0 || rc == 10; }

int setText(MrvProfile* p, long attr, const char* text)
{
  return mrvSetProfileAttr(p, attr, text, static_cast<long>(std::strlen(text)));
}

}  // namespace

int main(int argc, char** argv)
{
  const char* password = std::getenv("MRV_KEY_PASSWORD");
  if (argc != 4 || password == nullptr) {
    std::fprintf(stderr, "usage: api_sign_once KEYFILE INPUT SIGNATURE (password in MRV_KEY_PASSWORD)\n");
    return 1;
  }
  MrvProfile* profile = mrvCreateProfile(MRVPROFILE_TYPE_PKCS12);
  if (profile == nullptr || setText(profile, MRVPROFILE_ATTR_NAME, "SIGN_ONCE") != 0 ||
      setText(profile, MRVPROFILE_ATTR_PKCS12_FILE, argv[1]) != 0 ||
      setText(profile, MRVPROFILE_ATTR_DB_TYPE, "w pamieci") != 0)
    return 1;
  MRVctx* ctx = nullptr;
  // 2 to 5 are successes for devices and services a key file never uses.
  const int init = mrvInitEx(&ctx, profile);
  if (init > 10 || ctx == nullptr)
    return 1;
  int rc = mrvSetOption(ctx, 18, 1);  // no network
  if (rc == 0)
    rc = mrvStorePIN(ctx, 1, password);
  if (rc == 0)
    rc = mrvStorePIN(ctx, 2, password);
  if (rc == 0)
    rc = mrvAuthenticateEx(ctx, 0);
  if (ok(rc))
    rc = mrvDetachedSignMessageFile(ctx, argv[2], argv[3], 0);
  if (!ok(rc))
    std::fprintf(stderr, "api_sign_once: %d\n", rc);
  mrvCleanPIN(ctx, 0xff);
  const int end = mrvDeinit(ctx);
  return ok(rc) && end == 0 ? 0 : 1;
}
