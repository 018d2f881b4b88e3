// The in-memory core context that carries the TLS of one cloud service.
#include "src/api/core/calist_int.h"
#include "src/pkcs11/pkcs11impl/cloud/cloudmgr.h"
#include "src/api/core/crtapi_int.h"
#include "src/api/core/ctxapi_int.h"
#include "src/api/core/installapi_int.h"
#include "src/api/core/mrvobject_int.h"
#include "src/api/core/optapi_int.h"
#include "src/api/core/pinapi_int.h"
#include "src/api/core/profileapi_int.h"

namespace novaricloud {

namespace {
constexpr long MemoryProfile = 7;
constexpr long ProfileDbType = 17;
constexpr long OptionNoNet = 18;
}  // namespace

bool CPkcs11ColudManager::setTlsMrvCtx(CloudType kind, const std::string& rootPath, const std::string& subPath)
{
  static const char F[] = "setTlsMrvCtx";
  MrvProfile* profile = mrvCreateProfile(MemoryProfile);
  if (!profile) {
    logger.LogEntry(F, StateError, CKR_GENERAL_ERROR, "mrvCreateProfile error");
    return false;
  }
  int rc = mrvSetProfileAttr(profile, ProfileDbType, "w pamieci", 9);
  if (rc != 0) {
    logger.LogEntry(F, StateError, CKR_GENERAL_ERROR, "mrvSetProfileAttr DB_TYPE error: %d", rc);
    mrvDeleteObject(profile);
    return false;
  }
  if (!config.proxyHost.empty())
    mrvAddProxy(profile, config.proxyHost.c_str(), config.proxyPort, config.proxyUser.c_str(),
                config.proxyPassword.c_str());
  MRVctx* ctx = nullptr;
  // The context owns the profile from here on, also when it fails.
  rc = mrvInitEx(&ctx, profile);
  if (rc != 0 || !ctx) {
    logger.LogEntry(F, StateError, CKR_GENERAL_ERROR, "mrvInitEx error: %d", rc);
    return false;
  }
  auto fail = [&](const char* format, long code) {
    logger.LogEntry(F, StateError, CKR_GENERAL_ERROR, format, code);
    mrvDeinit(ctx);
    return false;
  };
  rc = mrvAuthenticateEx(ctx, 0);
  if (rc != 0) return fail("mrvAuthenticateEx error: %ld", rc);
  logger.LogEntry(F, StateInfo, CKR_OK, "path = %s", rootPath.c_str());
  SignedCertificate* root = nullptr;
  rc = mrvAllocateCertFromFile(rootPath.c_str(), &root);
  if (rc == 0) {
    try {
      rc = mrvInstallRootAPI(ctx, root, static_cast<TrustPointLocation>(1), 0);
    } catch (const std::exception&) {
      rc = -1;
    }
  }
  if (root) mrvDeleteObject(root);
  if (rc != 0) return fail("function returned code %ld", rc);
  logger.LogEntry(F, StateInfo, CKR_OK, "path = %s", subPath.c_str());
  if (!subPath.empty() && exists_test(subPath)) {
    long count = 0;
    rc = mrvInstallFileCrt(ctx, subPath.c_str(), 1, &count);
    if (rc != 0) return fail("function returned code %ld", rc);
    logger.LogEntry(F, StateInfo, CKR_OK, "wczytano = %ld", count);
  }
  if (config.noNet) {
    rc = mrvSetOption(ctx, OptionNoNet, 1);
    if (rc != 0) return fail("function returned code %ld", rc);
    logger.LogEntry(F, StateInfo, CKR_OK, "true");
  }
  (kind == SEAL ? sealTlsCtx : signTlsCtx) = ctx;
  return true;
}

}  // namespace novaricloud
