// Making, cloning and ending contexts, and the key-device presence test.
#include "src/api/core/netprefetch.h"
#include "src/api/core/ctxapi_int.h"

#include <dirent.h>
#include <sys/random.h>
#include <sys/stat.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <mutex>
#include <new>
#include <string>
#include <vector>

#include "libut/Logger.h"
#include "libut/no_oop.h"
#include "src/api/core/callframe.h"
#include "src/api/core/calllog.h"
#include "src/api/core/mrvctx.h"
#include "src/api/core/optapi_int.h"
#include "src/api/core/profileapi_int.h"
#include "src/db/dbconfig.h"
#include "src/db/dbmanager.h"
#include "src/src/profiles/mrvprofile_int.h"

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

void coreLog(ILogger::Severity severity, const std::string& text)
{
  Logger& l = Logger::get();
  if (l.enabled && l.level >= severity)
    l.log(severity, text.c_str());
}

// Whether the context's loaded PKCS#11 module is the suite's own, the one that
// signs remotely: its library description begins with "KARVEN PKCS#11".
bool isTolvoSupported(MRVctx* ctx)
{
  if (ctx->cfgManager.getDevType() != 4 || ctx->keyManager.moduleLoaded == 0)
    return false;
  int cMajor = 0, cMinor = 0, lMajor = 0, lMinor = 0;
  char manufacturer[64] = {};
  char description[64] = {};
  ctx->keyManager.pkcs11Dev.getLibInfo(cMajor, cMinor, manufacturer, description, lMajor, lMinor);
  static const char kOwn[] = "KARVEN PKCS#11";
  return std::strncmp(description, kOwn, sizeof kOwn - 1) == 0;
}

// Profile attribute 57 asks for a module that signs remotely: the modules of
// attribute 45 are loaded in turn until one does, and that one is written into
// the profile. 2 when one was found (or none was asked for), 195 when none
// does; the last module tried stays loaded.
int choosePkcs11Module(MRVctx* ctx, MrvProfile* profile)
{
  char flag[8] = {};
  long length = sizeof flag;
  std::int64_t select = 0;
  if (profile->getAttr(MRVPROFILE_ATTR_SELECT_TOLVO_LIB, flag, &length) != 0 || length != sizeof flag)
    return 2;
  std::memcpy(&select, flag, sizeof select);
  if (select == 0)
    return 2;
  std::string list;
  if (profile->getAttr(MRVPROFILE_ATTR_PKCS11_LIB_LIST, list) != 0)
    list.clear();
  for (const std::string& module : MrvProfile::splitLibs(list)) {
    if (module.empty())
      continue;
    (void)mrvSetConfigPkcsLib(ctx, module.c_str());
    // A module that does not load makes the key manager fall back on another
    // one of the list, which is not the one asked about here.
    if (mrvReloadDevice(ctx) != 0 || ctx->cfgManager.getPkcs11Lib() != module)
      continue;
    if (isTolvoSupported(ctx)) {
      (void)mrvSetProfileAttr(profile, MRVPROFILE_ATTR_PKCS11_LIB, module.c_str(), static_cast<long>(module.size()));
      return 2;
    }
  }
  return 195;
}

std::string withSlash(const std::string& dir)
{
  return !dir.empty() && dir.back() == '/' ? dir : dir + "/";
}

bool isDirectory(const std::string& path)
{
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

}  // namespace

bool CopyDirTo(const std::string& from, const std::string& to)
{
  (void)createDirectoryPath(to.c_str(), true);
  DIR* dir = ::opendir(from.c_str());
  if (dir == nullptr)
    return false;
  std::unique_ptr<DIR, int (*)(DIR*)> closer(dir, ::closedir);
  // Names first, so that nothing below changes the directory while it is read.
  std::vector<std::string> names;
  while (const dirent* e = ::readdir(dir)) {
    const std::string name = e->d_name;
    if (name != "." && name != "..")
      names.push_back(name);
  }
  for (const std::string& name : names) {
    const std::string source = from + "/" + name;
    const std::string target = to + "/" + name;
    // Links are not followed: only plain files and directories are copied.
    struct stat st {};
    if (::lstat(source.c_str(), &st) != 0)
      continue;
    if (S_ISREG(st.st_mode))
      (void)copyFile(source.c_str(), target.c_str());
    else if (S_ISDIR(st.st_mode))
      (void)CopyDirTo(source, target);
  }
  return true;
}

int copyTSLFromInstDir(const char* dbDir)
{
  std::string instDir;
  if (dbDir == nullptr || !MrvProfile::getDefaultDbInstDir(instDir))
    return 0;
  const std::string source = withSlash(instDir) + "tsl";
  const std::string target = withSlash(dbDir) + "tsl";
  struct stat st {};
  if (::stat((target + "/EU.xml").c_str(), &st) == 0 || !isDirectory(source) || !isDirectory(dbDir))
    return 0;
  if (!CopyDirTo(source, target))
    throw MrvApiException(167, "Kopiowanie list TSL z katalogu instalacyjnego");
  return 0;
}

int mrvCreateDBAPI(const char* dir)
{
  if (dir == nullptr)
    return mrvrc::kInvPar;
  try {
    DbConfig config;
    config.setAttr("dbtype", "morvelan");
    config.setAttr("db", dir);
    DbManager db;
    db.init(&config);
    switch (db.isDbCreated()) {
    case 0: break;
    case 47:
      if (db.createDb() != 1)
        return 158;
      break;
    case 2: return 158;
    case 46: return 160;
    case 49: return 167;
    default: throw ZirizException("Assertion isDbCreated failed in src/api/ctxapi");
    }
    db.deinit();
    (void)copyTSLFromInstDir(dir);
    return 0;
  } catch (const MrvApiException& e) {
    coreLog(ILogger::Error, e.what());
    return e.getCode();
  } catch (const ZirizException& e) {
    mrvframe::keepText(e.what());
    return mrvrc::kInternalError;
  } catch (...) {
    return mrvrc::kUnknownException;
  }
}

int mrvInitExAPI(MRVctx** out, MrvProfile* profile)
{
  {
    Logger& l = Logger::get();
    if (l.enabled && l.level >= ILogger::Info) {
      char info[512] = {};
      (void)mrvLibraryInfo(info, sizeof info);
      info[sizeof info - 1] = 0;
      l.log(ILogger::Info, (std::string("mrvInitExAPI. ") + info).c_str());
    }
  }
  (void)plStandard(nullptr);
  if (profile == nullptr) {
    coreLog(ILogger::Error, "MrvProfile is NULL");
    return mrvrc::kInvPar;
  }
  // The context takes the profile over: nothing but a live profile may be
  // kept or deleted.
  if (mrvLiveAsInt<MrvProfile>(profile) == nullptr) {
    coreLog(ILogger::Error, "MrvProfile is no profile");
    return mrvrc::kInvPar;
  }
  if (out == nullptr) {
    coreLog(ILogger::Error, "mrvCtx is NULL");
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
    int rc = initResultForDevType(ctx->cfgManager.getDevType());
    if (rc == 24) {
      (void)ctx->keyManager.deviceDeinit();
      return rc;
    }
    if (ctx->cfgManager.getDevType() == 4)
      rc = choosePkcs11Module(ctx.get(), profile);
    *out = ctx.release();
    return rc;
  });
}

int mrvCloneCtxInt(MRVctx* src, MRVctx** out)
{
  return mrvGuardBasic([&]() -> int {
    // What the source fetched from the network goes to the databases first;
    // the clone starts with empty net stores.
    const int moved = src->moveFromNetStoreToDB();
    if (moved > mrvrc::kWarning)
      return moved;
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
      to.tokenLabel = from.tokenLabel;
    }
    ctx->sessionStart = src->sessionStart;
    ctx->keepPins = src->keepPins;
    ctx->keepSignPin = src->keepSignPin;
    ctx->lastDevError = src->lastDevError;
    std::memcpy(ctx->errText, src->errText, sizeof ctx->errText);
    try {
      for (__ListPosition* p = src->caList.GetHeadPosition(); p != nullptr;) {
        std::unique_ptr<CADescription> copy(new CADescription(*TypedPointerList<CADescription>::GetNext(p)));
        ctx->caList.AddTail(copy.get());
        copy.release();
      }
      for (__ListPosition* p = src->rootList.GetHeadPosition(); p != nullptr;) {
        std::unique_ptr<RootDescription> copy(new RootDescription(*TypedPointerList<RootDescription>::GetNext(p)));
        ctx->rootList.AddTail(copy.get());
        copy.release();
      }
      if (src->verifyTime != nullptr)
        ctx->verifyTime = new ASNgenTime(*src->verifyTime);
    } catch (const std::bad_alloc&) {
      return 100;
    }

    ctx->cfgManager.init(ctx.get());
    // The profile's copy is whole: the clone works with the same remote-seal
    // service as its source.
    ctx->cfgManager = src->cfgManager;
    // A key file's private keys stay with the context that opened the file:
    // the clone's own key manager holds none until it authenticates once
    // itself (with the PINs it carries), and until then it answers 22, as a
    // context whose PIN was wiped does.
    if (ctx->cfgManager.getDevType() == KDEV_SFT && ctx->authDone != 0) {
      ctx->authDone = 0;
      ctx->funAvailable = 0x5;
    }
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
    ctx->dbManager.initForClone(src->dbManager, ctx.get());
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
  std::lock_guard<std::mutex> turn(ctx->cloneLock);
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
    // The PINs go first: a context whose net store cannot be saved stays
    // alive, so that the caller may end it again, but holds no PIN.
    ctx->removePINs();
    const int moved = ctx->moveFromNetStoreToDB();
    if (moved > mrvrc::kWarning)
      return moved;
    cache2Db(ctx);
    (void)ctx->keyManager.deviceDeinit();
    delete ctx;
    return 0;
  });
}

int mrvCancelPendingCalls(MRVctx* ctx, int cancel) MRV_NOEXCEPT
{
  // Only the flag: the thread that works on the context reads it in its
  // waits, nothing else of the context is touched here.
  const int rc = checkMRVctx(ctx);
  if (rc != 0)
    return rc;
  ctx->callsCancelled.store(cancel != 0, std::memory_order_release);
  return 0;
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
