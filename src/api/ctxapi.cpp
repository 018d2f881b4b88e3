// Making, cloning and ending contexts, and the key-device presence test.
#include "ctxapi.h"

#include <sys/random.h>

#include <cstring>
#include <memory>

#include "src/api/callframe.h"
#include "src/api/calllog.h"
#include "src/api/mrvctx.h"
#include "src/src/mrvprofile.h"

namespace {

// Wipes a buffer of key material before it is released.
void wipe(void* data, std::size_t length)
{
  volatile unsigned char* p = static_cast<volatile unsigned char*>(data);
  for (std::size_t i = 0; i < length; ++i)
    p[i] = 0;
}

// The result of a successful initialisation for the profile's device type, or
// 24 for a type that cannot be used.
int initResultForDevType(int devType)
{
  switch (devType) {
  case 1:
  case 6: return 0;
  case 2: return 3;
  case 4:
  case 5: return 2;
  case 7: return 4;
  case 8: return 5;
  default: return 24;
  }
}

int mapDeviceInit(long answer)
{
  switch (answer) {
  case 0: return 0;
  case 28: return 38;
  case 29: return mrvrc::kVrtLib;
  case 30: return mrvrc::kVrtDllFncLoad;
  case 31: return 130;
  case 66: return 184;
  case 67: return 185;
  default: throw ZirizException("Assertion deviceInit failed in src/api/ctxapi");
  }
}

}  // namespace

int mrvInitExAPI(MRVctx** out, MrvProfile* profile)
{
  if (profile == nullptr)
    return mrvrc::kInvPar;
  if (out == nullptr) {
    delete profile;
    return mrvrc::kInvPar;
  }
  std::unique_ptr<MrvProfile> pending(profile);
  std::unique_ptr<MRVctx> ctx;
  return mrvGuardBasic([&]() -> int {
    ctx.reset(new MRVctx);
    if (ctx->cfgManager.init(ctx.get()) != 0)
      return 100;
    // The configuration manager owns the profile once it is bound; a failed
    // binding leaves it with us, and it is deleted with the context.
    if (ctx->cfgManager.setup(pending.get(), true) != 0)
      return 24;
    pending.release();
    if (ctx->keyManager.init(ctx.get()) == 4)
      return 100;
    ctx->certManager.init(ctx.get());
    ctx->revManager.init(ctx.get());
    ctx->dbManager.init(ctx.get());
    if (ctx->netManager.init(ctx.get()) != 0)
      return 27;
    ctx->initDone = 1;
    const int device = mapDeviceInit(ctx->keyManager.deviceInit());
    if (device != 0)
      return device;
    ctx->funAvailable = 0x5;
    const int rc = initResultForDevType(ctx->cfgManager.getDevType());
    if (rc == 24) {
      (void)ctx->keyManager.deviceDeinit();
      return rc;
    }
    *out = ctx.release();
    return rc;
  });
}

int mrvCloneCtxInt(MRVctx* src, MRVctx** out)
{
  return mrvGuardBasic([&]() -> int {
    std::unique_ptr<MRVctx> ctx(new MRVctx);
    ctx->initDone = src->initDone;
    ctx->authDone = src->authDone;
    ctx->serverMode = src->serverMode;
    ctx->funAvailable = src->funAvailable;
    if (src->userCert != nullptr)
      ctx->userCert = new SignedCertificate(*src->userCert);
    for (std::size_t i = 0; i < sizeof src->pins / sizeof src->pins[0]; ++i) {
      const MRVctx::StoredPin& from = src->pins[i];
      MRVctx::StoredPin& to = ctx->pins[i];
      to.value.assign(from.value.data(), from.value.size());
      to.stored = from.stored;
      to.external = from.external;
      to.storedAt = from.storedAt;
    }
    ctx->sessionStart = src->sessionStart;
    ctx->keepPins = src->keepPins;
    ctx->keepSignPin = src->keepSignPin;
    ctx->lastDevError = src->lastDevError;
    std::memcpy(ctx->errText, src->errText, sizeof ctx->errText);

    ctx->cfgManager.init(ctx.get());
    ctx->cfgManager = src->cfgManager;
    if (ctx->keyManager.init(ctx.get()) == 4)
      return 100;
    // The clone works with the same key device: the module is loaded once per
    // process and counted, so the clone takes its own reference.
    if (src->initDone != 0) {
      const int device = mapDeviceInit(ctx->keyManager.deviceInit());
      if (device != 0)
        return device;
    }

    // The clone's generator is seeded from the source's output and fresh
    // system bytes, so that the two contexts never draw the same stream.
    if ((src->keyManager.keyFlags & KMF_RBG_READY) != 0) {
      unsigned char seed[72];
      const int drawn = src->keyManager.rbgFill(seed, 40);
      int rc = 0;
      if (drawn == 20)
        rc = 39;
      else if (drawn == 46)
        rc = 31;
      else if (drawn != 0)
        rc = -1;
      else if (getrandom(seed + 40, 32, 0) != 32)
        rc = 31;
      else if (ctx->keyManager.rbgInit(seed, sizeof seed) != 0)
        rc = 100;
      wipe(seed, sizeof seed);
      if (rc < 0)
        throw ZirizException("Assertion rbgFill failed in src/api/ctxapi");
      if (rc != 0)
        return rc;
    }

    ctx->revManager.init(ctx.get());
    ctx->revManager = src->revManager;
    ctx->revManager.init(ctx.get());
    ctx->dbManager.init(ctx.get());
    ctx->certManager.init(ctx.get());
    ctx->certManager.clone(ctx.get());
    if (ctx->netManager.init(ctx.get()) != 0)
      return 27;
    *out = ctx.release();
    return src->warnings != 0 ? mrvrc::kWarning : 0;
  });
}

int mrvCloneCtxAPI(MRVctx* ctx, MRVctx** out)
{
  if (ctx == nullptr || out == nullptr)
    return mrvrc::kInvPar;
  const int rc = checkMRVctx(ctx);
  if (rc != 0)
    return rc;
  resetApiCtx(ctx);
  return mrvCloneCtxInt(ctx, out);
}

int mrvDeinitAPI(MRVctx* ctx)
{
  const int rc = checkMRVctx(ctx);
  if (rc != 0)
    return rc;
  ctx->warnings = 0;
  return mrvGuardBasic([&]() -> int {
    (void)ctx->keyManager.deviceDeinit();
    delete ctx;
    return 0;
  });
}

int mrvIsKeyDevPresentAPI(MRVctx* ctx)
{
  return mrvApiCallBasic(ctx, [&]() -> int {
    if (ctx->authDone == 0)
      return mrvrc::kNotInited;
    const int answer = ctx->keyManager.openSession(3);
    switch (answer) {
    case 0: (void)ctx->keyManager.closeSession(); return 0;
    case 13: return 46;
    case 23: return 40;
    case 24: return 43;
    case 25: return 44;
    case 31:
    case 36: return 42;
    case 37: return 131;
    case 48: return 35;
    case 49: return 36;
    case 50: return 144;
    case 60: return 165;
    default: throw ZirizException("Assertion openSession failed in src/api/ctxapi");
    }
  });
}
