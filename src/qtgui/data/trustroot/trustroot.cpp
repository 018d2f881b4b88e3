// morvelan_trustroot STORE PROFILE CA_FILE [CRL_FILE]
// Trusts the self-signed CA certificate CA_FILE (DER or PEM) in the user's
// list of the profile PROFILE of the profile store STORE: the profile's own
// trust points, read by that profile only, never a system store. With
// CRL_FILE, that CA's CRL goes into the profile's database, and the
// profile's record takes a CRL issued before a signature as its revocation
// data (a CA without a CRL service, as the demonstration one, publishes one
// CRL only). The key file's password (or the PIN) comes from the first line
// of standard input.
// The profile's database is made first when it does not exist yet, as the
// signing program makes it at its start. Exit codes: 0 trusted (or trusted
// before), 1 a failure, 2 a usage error.
#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <memory>
#include <string>

#include "src/api/core/calist.h"
#include "src/api/core/crtapi_int.h"
#include "src/api/core/installapi_int.h"
#include "src/api/core/ctxapi_int.h"
#include "src/api/core/mrvctx.h"
#include "src/api/core/mrventry.h"
#include "src/api/core/mrvlog_int.h"
#include "src/api/core/mrvobject_int.h"
#include "src/api/core/pinapi_int.h"
#include "src/api/core/profileapi_int.h"
#include "src/src/profiles/mrvprofile.h"

namespace {

// The answer of mrvInstallRoot for a root trusted there already.
constexpr int kAlreadyTrusted = 39;
// The PIN kind of the key (the key file's password).
constexpr long kKeyPin = 1;
// The record's option: a CRL for a signature must be issued after it.
constexpr int kOptNewerCrl = 35;

int usage()
{
  std::fputs("usage: morvelan_trustroot STORE PROFILE CA_FILE [CRL_FILE]  (the password on standard input)\n",
             stderr);
  return 2;
}

int fail(const std::string& what, int rc, MRVctx* ctx)
{
  std::fprintf(stderr, "morvelan_trustroot: %s: %d\n", what.c_str(), rc);
  const char* report = ctx != nullptr ? mrvReportText(ctx) : nullptr;
  if (report != nullptr && *report != '\0')
    std::fprintf(stderr, "%s\n", report);
  return 1;
}

// The profile's database folder of the suite's own kind ("" for another
// kind), made with its files when it is missing.
int makeDatabase(MrvProfile* profile)
{
  char type[64] = {};
  long length = sizeof type - 1;
  if (mrvGetProfileAttr(profile, MRVPROFILE_ATTR_DB_TYPE, type, &length) > 10 ||
      std::strcmp(type, "morvelan") != 0)
    return 0;
  char dir[4096] = {};
  length = sizeof dir - 1;
  const int rc = mrvGetProfileAttr(profile, MRVPROFILE_ATTR_DB, dir, &length);
  if (rc > 10)
    return rc;
  std::string path(dir);
  if (path.empty())
    return 0;
  if (::mkdir(path.c_str(), 0700) != 0 && errno != EEXIST)
    return 56;
  if (path.back() != '/')
    path += '/';
  return mrvCreateDB(path.c_str()) > 10 ? 56 : 0;
}

}  // namespace

int main(int argc, char** argv)
{
  if ((argc != 4 && argc != 5) || argv[1][0] == '\0' || argv[2][0] == '\0' || argv[3][0] == '\0' ||
      (argc == 5 && argv[4][0] == '\0'))
    return usage();
  std::string password;
  std::getline(std::cin, password);

  MrvProfile* profile = mrvReadProfile(PROFILE_MEDIA_PATH, argv[1], argv[2]);
  if (profile == nullptr) {
    std::fprintf(stderr, "morvelan_trustroot: no profile %s in %s\n", argv[2], argv[1]);
    return 1;
  }
  if (const int rc = makeDatabase(profile); rc != 0) {
    mrvDeleteObject(profile);
    return fail("the profile's database", rc, nullptr);
  }
  MRVctx* ctx = nullptr;
  // The context owns the profile from here on.
  int rc = mrvInitEx(&ctx, profile);
  if (rc > 10)
    return fail("mrvInitEx", rc, nullptr);
  std::unique_ptr<MRVctx, int (*)(MRVctx*) noexcept> owned(ctx, &mrvDeinit);
  rc = mrvStorePIN(ctx, kKeyPin, password.c_str());
  std::fill(password.begin(), password.end(), '\0');
  if (rc != 0)
    return fail("mrvStorePIN", rc, ctx);
  if ((rc = mrvAuthenticateEx(ctx, 0)) > 10)
    return fail("mrvAuthenticateEx", rc, ctx);
  // The option is kept in the record with the root below.
  if (argc == 5 && ctx->cfgManager.setIntOpt(kOptNewerCrl, 0, false) != 1)
    return fail("the CRL option", 0, ctx);
  SignedCertificate* root = nullptr;
  if ((rc = mrvAllocateCertFromFile(argv[3], &root)) != 0 || root == nullptr)
    return fail(std::string("reading ") + argv[3], rc, ctx);
  rc = mrvInstallRoot(ctx, root, KM_LOCATION_CONFIG, 0);
  mrvDeleteObject(root);
  if (rc != 0 && rc != kAlreadyTrusted)
    return fail("mrvInstallRoot", rc, ctx);
  // The CRL verifies against the root trusted now.
  if (argc == 5 && (rc = mrvInstallFileCrl(ctx, argv[4], 1)) > 10)
    return fail(std::string("installing ") + argv[4], rc, ctx);
  return 0;
}
