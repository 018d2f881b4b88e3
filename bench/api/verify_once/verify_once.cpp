// Verifies one detached CMS signature as a program that starts, verifies and
// ends, through the C interface, with a key file profile that is never
// logged in to (no key is read): the measure of what a whole verifying
// process costs, start-up included, beside `openssl cms -verify`.
//
//   api_verify_once KEYFILE CONTENT SIGNATURE
//
// Prints the verification's code; exit status 0 when the call returned a
// result (the signature read and checked), 1 otherwise.
#include <cstdio>
#include <cstring>

#include "src/api/core/ctxapi.h"
#include "src/api/core/mrvobject.h"
#include "src/api/core/optapi.h"
#include "src/api/core/profileapi.h"
#include "src/api/messages/detachedapi.h"
#include "src/src/profiles/mrvprofile.h"

namespace {

int setText(MrvProfile* p, long attr, const char* text)
{
  return mrvSetProfileAttr(p, attr, text, static_cast<long>(std::strlen(text)));
}

}  // namespace

int main(int argc, char** argv)
{
  if (argc != 4) {
    std::fprintf(stderr, "usage: api_verify_once KEYFILE CONTENT SIGNATURE\n");
    return 1;
  }
  MrvProfile* profile = mrvCreateProfile(MRVPROFILE_TYPE_PKCS12);
  if (profile == nullptr || setText(profile, MRVPROFILE_ATTR_NAME, "VERIFY_ONCE") != 0 ||
      setText(profile, MRVPROFILE_ATTR_PKCS12_FILE, argv[1]) != 0 ||
      setText(profile, MRVPROFILE_ATTR_DB_TYPE, "w pamieci") != 0)
    return 1;
  MRVctx* ctx = nullptr;
  const int init = mrvInitEx(&ctx, profile);
  if (init > 10 || ctx == nullptr)
    return 1;
  int rc = mrvSetOption(ctx, 18, 1);  // no network
  MsgInfo* info = nullptr;
  if (rc == 0)
    rc = mrvVerifyDetachedSignatureFile(ctx, argv[2], argv[3], &info);
  std::printf("%d\n", rc);
  if (info != nullptr)
    (void)mrvDeleteObject(info);
  const int end = mrvDeinit(ctx);
  return info != nullptr && end == 0 ? 0 : 1;
}
