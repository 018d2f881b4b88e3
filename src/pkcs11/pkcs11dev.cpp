#include "pkcs11dev.h"

#include <cerrno>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <dlfcn.h>
#include <fcntl.h>
#include <link.h>
#include <stdexcept>
#include <sys/stat.h>
#include <unistd.h>

#include "asnocstr.h"
#include "libut/Charset.h"
#include "libut/Logger.h"
#include "libut/StrUtils.h"
#include "libut/ZirizException.h"
#include "ecdomain.h"
#include "ecpubkey.h"
#include "signcert.h"
#include "LvException.h"
#include "pkcs11attrsize.h"
#include "lvgeneraldsa.h"
#include "src/src/report/infofile.h"

// Process-wide tables, in construction order: the mutexes, the use counts, the
// path map. They are destroyed in reverse, so the path map goes first.
ZUDAVARUVO::Abs_Mutex PKCS11Device::pkcs11libraryMutex(true, true);
ZUDAVARUVO::Abs_Mutex PKCS11Device::moduleCountersMutex(true, true);
Pkcs11LibraryManager PKCS11Device::moduleCounters;
std::map<std::string, std::shared_ptr<PKCS11LibInfo>> PKCS11Device::pkcs11libraries;

namespace {

// Attribute values above this are refused before anything is allocated.
constexpr CK_ULONG kMaxAttributeLen = 16UL * 1024 * 1024;
// A list search stops with an error beyond this many handles.
constexpr std::size_t kMaxSearchHandles = 65536;
constexpr CK_ULONG kSearchChunk = 64;

CK_BBOOL kTrue = CK_TRUE;
CK_BBOOL kFalse = CK_FALSE;

bool logOn(ILogger::Severity s)
{
  Logger& l = Logger::get();
  return l.enabled && l.level >= s;
}

}  // namespace

// The debug and information lines of the session and object operations: the
// text (a literal, or an expression that builds a std::string) is made only
// when the log takes lines of that severity, not on every call.
#define P11D_LOG(severity, write, text)               \
  do {                                                \
    if (logOn(severity))                              \
      Logger::get().write(std::string(text).c_str()); \
  } while (false)
#define P11D_DEBUG(text) P11D_LOG(ILogger::Debug, debug, text)
#define P11D_INFO(text) P11D_LOG(ILogger::Info, info, text)

namespace {

class Locker {
public:
  explicit Locker(ZUDAVARUVO::Abs_Mutex& m) : m_(m) { m_.lock(); }
  ~Locker() { m_.unlock(); }
  Locker(const Locker&) = delete;
  Locker& operator=(const Locker&) = delete;

private:
  ZUDAVARUVO::Abs_Mutex& m_;
};

// Creates the missing directories of `path` with mode 0700; false on failure.
bool makeLockDirs(const std::string& path)
{
  struct stat st {};
  if (::stat(path.c_str(), &st) == 0)
    return S_ISDIR(st.st_mode);
  const std::size_t slash = path.find_last_of('/');
  if (slash != std::string::npos && slash > 0 && !makeLockDirs(path.substr(0, slash)))
    return false;
  return ::mkdir(path.c_str(), 0700) == 0 || errno == EEXIST;
}

// The user's folder of lock files, as the configuration's locks have it:
// $XDG_RUNTIME_DIR, else ~/.cache; empty when it cannot be made.
std::string lockDirectory()
{
  std::string dir;
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  if (runtime != nullptr && *runtime != 0) {
    dir = runtime;
  } else {
    const char* home = std::getenv("HOME");
    dir = home != nullptr && *home != 0 ? home : "/";
    if (dir.back() != '/')
      dir += '/';
    dir += ".cache";
  }
  while (dir.size() > 1 && dir.back() == '/')
    dir.pop_back();
  return makeLockDirs(dir) ? dir : std::string();
}

// The module lock: an exclusive fcntl lock on the file `name` of the user's
// lock folder (never the working directory: the lock is the same for every
// process of the user, and nothing is written where the user did not ask),
// held for the scope. Inert with OS locking. The file is never opened through
// a symbolic link; when it cannot be opened or locked the call goes on
// without the lock and the log says so.
class ModuleLock {
public:
  ModuleLock(const std::string& name, bool osLocking) : fd_(-1)
  {
    if (osLocking)
      return;
    if (name.empty())
      throw std::runtime_error("Could not create FileSemaphore on empty file");
    const std::string dir = lockDirectory();
    if (dir.empty()) {
      warn(name, errno);
      return;
    }
    const std::string path = dir + "/" + name;
    fd_ = ::open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd_ < 0) {
      warn(path, errno);
      return;
    }
    struct flock fl = {};
    fl.l_type = F_WRLCK;
    fl.l_whence = SEEK_SET;
    while (::fcntl(fd_, F_OFD_SETLKW, &fl) != 0) {
      if (errno == EINTR)
        continue;
      warn(path, errno);
      ::close(fd_);
      fd_ = -1;
      return;
    }
  }
  ~ModuleLock()
  {
    if (fd_ >= 0)
      ::close(fd_);  // closing the description releases its lock
  }
  ModuleLock(const ModuleLock&) = delete;
  ModuleLock& operator=(const ModuleLock&) = delete;

private:
  static void warn(const std::string& name, int err)
  {
    if (logOn(ILogger::Warning))
      Logger::get().warning(("PKCS11Device: module lock file " + name + " could not be locked (" +
                             std::strerror(err) + "), going on without the lock")
                                .c_str());
  }
  int fd_;
};

void add(CK_ATTRIBUTE* t, CK_ULONG& n, CK_ATTRIBUTE_TYPE type, const void* value, CK_ULONG len)
{
  t[n].type = type;
  t[n].pValue = const_cast<void*>(value);
  t[n].ulValueLen = len;
  ++n;
}

void addBytes(CK_ATTRIBUTE* t, CK_ULONG& n, CK_ATTRIBUTE_TYPE type, const unsigned char* v, CK_ULONG len)
{
  if (v != nullptr && len != 0)
    add(t, n, type, v, len);
}

void addLabel(CK_ATTRIBUTE* t, CK_ULONG& n, const char* label)
{
  if (label != nullptr)
    add(t, n, CKA_LABEL, label, std::strlen(label));
}

// A CKA_ID passed with a signed length counts only when the length is positive.
void addId(CK_ATTRIBUTE* t, CK_ULONG& n, const unsigned char* id, int idLen)
{
  if (id != nullptr && idLen > 0)
    add(t, n, CKA_ID, id, static_cast<CK_ULONG>(idLen));
}

CK_BYTE_PTR bytes(const unsigned char* p) { return const_cast<CK_BYTE_PTR>(p); }

}  // namespace

std::string handleToHexString(CK_ULONG handle)
{
  char buf[32];
  std::snprintf(buf, sizeof buf, "0x%08lx", handle);
  return buf;
}

std::string convertPathToSyncName(const char* path)
{
  if (path == nullptr)
    return std::string();
  const std::size_t n = std::strlen(path);
  if (n == 0 || path[n - 1] == '/')
    return std::string();
  const char* slash = std::strrchr(path, '/');
  std::string name(slash ? slash + 1 : path);
  for (char& c : name)
    c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return name;
}

PKCS11LibInfo::~PKCS11LibInfo()
{
  if (handle != nullptr)
    dlclose(handle);
}

Pkcs11LibraryInfo::~Pkcs11LibraryInfo()
{
  if (ownOpen != nullptr)
    dlclose(ownOpen);
}

int Pkcs11LibraryManager::getCount(void* handle) const
{
  auto it = entries.find(handle);
  return it == entries.end() ? 0 : it->second->count;
}

void Pkcs11LibraryManager::incrementCount(void* handle)
{
  auto it = entries.find(handle);
  if (it != entries.end()) {
    ++it->second->count;
    return;
  }
  auto entry = std::make_shared<Pkcs11LibraryInfo>();
  entry->handle = handle;
  entry->count = 1;
  // The entry's own open of the library: the loader hands back the same handle
  // with its reference count raised, and the entry closes it when it goes.
  struct link_map* lm = nullptr;
  if (handle != nullptr && dlinfo(handle, RTLD_DI_LINKMAP, &lm) == 0 && lm != nullptr && lm->l_name != nullptr &&
      lm->l_name[0] != '\0')
    entry->ownOpen = dlopen(lm->l_name, RTLD_NOW | RTLD_NOLOAD);
  entries.emplace(handle, entry);
}

void Pkcs11LibraryManager::decrementCount(void* handle)
{
  auto it = entries.find(handle);
  if (it == entries.end())
    return;
  if (it->second->count-- <= 1)
    entries.erase(it);
}

void Pkcs11LibraryManager::clear()
{
  Locker g(PKCS11Device::moduleCountersMutex);
  entries.clear();
}

// ---------------------------------------------------------------------------
// Life cycle and loading

PKCS11Device::PKCS11Device()
    : cloneUncounted(false), libLoaded(false), cloned(false), slotNum(0), hSession(0), isSession(-1),
      readOnlySession(false), loggedIn(0), useOsLocking(false), isLuna(false), report(nullptr), lastRv(0)
{
}

PKCS11Device::~PKCS11Device()
{
  try {
    initLibMap(nullptr, false);
  } catch (...) {
  }
}

int PKCS11Device::initLib(const char* path, bool osLocking) { return initLibMap(path, osLocking); }

int PKCS11Device::initLib(const char* path) { return initLib(path, false); }

bool PKCS11Device::getHandle(const char* path, std::shared_ptr<PKCS11LibInfo>& out)
{
  auto it = pkcs11libraries.find(path);
  if (it == pkcs11libraries.end())
    return false;
  out = it->second;
  return true;
}

void PKCS11Device::putHandle(const char* path, const std::shared_ptr<PKCS11LibInfo>& record)
{
  pkcs11libraries[path] = record;
}

void PKCS11Device::closeLoadedSession()
{
  if (isSession != -1 && isSession < slotNum && module) {
    ModuleLock lock(syncName, useOsLocking);
    module->functions.C_CloseSession(hSession);
  }
}

namespace {

CK_RV initializeModule(const CK_FUNCTION_LIST* f, bool osLocking)
{
  if (!osLocking)
    return f->C_Initialize(nullptr);
  CK_C_INITIALIZE_ARGS args = {};
  args.flags = CKF_OS_LOCKING_OK;
  return f->C_Initialize(&args);
}

}  // namespace

int PKCS11Device::initLibMap(const char* path, bool osLocking)
{
  if (path != nullptr)
    P11D_INFO(std::string("Run PKCS11Device::initLibMap init library: ") + path);
  else
    P11D_INFO("Run PKCS11Device::initLibMap deinit library");

  closeLoadedSession();
  isSession = -1;
  loggedIn = 0;
  slotList.clear();
  slotNum = 0;
  libLoaded = false;
  cloned = false;
  if (path == nullptr)
    return 0;

  useOsLocking = osLocking;
  syncName = convertPathToSyncName(path);
  if (syncName.empty()) {
    reportError("initLib", "convertPathToSyncName", E_P11D_LOAD, 0);
    return E_P11D_LOAD;
  }

  Locker g(pkcs11libraryMutex);
  module.reset();
  std::shared_ptr<PKCS11LibInfo> record;
  if (!getHandle(path, record)) {
    void* h = dlopen(path, RTLD_NOW);
    if (h == nullptr) {
      reportError("initLib", "LoadLibrary", E_P11D_LOAD, 0);
      return E_P11D_LOAD;
    }
    auto getList = reinterpret_cast<CK_C_GetFunctionList>(dlsym(h, "C_GetFunctionList"));
    if (getList == nullptr) {
      reportError("initLib", "GetProcAddress", E_P11D_NO_INTERFACE, 0);
      return E_P11D_NO_INTERFACE;  // the library stays open, as the loader left it
    }
    ModuleLock lock(syncName, useOsLocking);
    CK_FUNCTION_LIST_PTR list = nullptr;
    lastRv = static_cast<uint32_t>(getList(&list));
    if (lastRv == CKR_OK && list == nullptr)
      lastRv = CKR_GENERAL_ERROR;
    if (lastRv != CKR_OK) {
      reportError("initLib", "pFunctionList", E_P11D_PKCS, lastRv);
      return E_P11D_PKCS;
    }
    lastRv = initializeModule(list, useOsLocking);
    if (lastRv != CKR_OK && lastRv != CKR_CRYPTOKI_ALREADY_INITIALIZED) {
      reportError("initLib", "C_Initialize", E_P11D_PKCS, lastRv);
      return E_P11D_PKCS;
    }
    record = std::make_shared<PKCS11LibInfo>();
    record->functions = *list;
    record->handle = h;
    putHandle(path, record);
  }
  module = record;
  libPath = path;
  libLoaded = true;
  return 0;
}

int PKCS11Device::initLibCounter(const char* path, bool osLocking)
{
  P11D_INFO(std::string("Run PKCS11Device::initLibCounter (libName=") + (path ? path : "") + ")");

  if (isSession != -1 && isSession < slotNum && module) {
    ModuleLock lock(syncName, useOsLocking);
    module->functions.C_CloseAllSessions(slotList[isSession]);
  }
  isSession = -1;
  loggedIn = 0;
  if (module) {
    Locker g(moduleCountersMutex);
    if (moduleCounters.getCount(module->handle) == 1) {
      ModuleLock lock(syncName, useOsLocking);
      module->functions.C_Finalize(nullptr);
    }
    moduleCounters.decrementCount(module->handle);
    module.reset();
  }
  slotList.clear();
  slotNum = 0;
  libLoaded = false;
  cloned = false;
  if (path == nullptr)
    return 0;

  void* h = dlopen(path, RTLD_NOW);
  if (h == nullptr) {
    reportError("initLib", "LoadLibrary", E_P11D_LOAD, 0);
    if (logOn(ILogger::Error)) {
      const char* e = dlerror();
      Logger::get().error((std::string("PKCS11Device::initLibCounter returned error: ") + (e ? e : "")).c_str());
    }
    return E_P11D_LOAD;
  }
  // From here the record owns this client's open of the library.
  auto record = std::make_shared<PKCS11LibInfo>();
  record->handle = h;
  syncName = convertPathToSyncName(path);
  if (syncName.empty()) {
    reportError("initLib", "convertPathToSyncName", E_P11D_LOAD, 0);
    return E_P11D_LOAD;
  }
  useOsLocking = osLocking;
  auto getList = reinterpret_cast<CK_C_GetFunctionList>(dlsym(h, "C_GetFunctionList"));
  if (getList == nullptr) {
    reportError("initLib", "GetProcAddress", E_P11D_NO_INTERFACE, 0);
    return E_P11D_NO_INTERFACE;
  }
  {
    ModuleLock lock(syncName, useOsLocking);
    CK_FUNCTION_LIST_PTR list = nullptr;
    lastRv = static_cast<uint32_t>(getList(&list));
    if (lastRv == CKR_OK && list == nullptr)
      lastRv = CKR_GENERAL_ERROR;
    if (lastRv != CKR_OK) {
      reportError("initLib", "pFunctionList", E_P11D_PKCS, lastRv);
      return E_P11D_PKCS;
    }
    record->functions = *list;
  }
  Locker g(moduleCountersMutex);
  if (moduleCounters.getCount(h) == 0) {
    ModuleLock lock(syncName, useOsLocking);
    lastRv = initializeModule(&record->functions, useOsLocking);
    if (lastRv != CKR_OK && lastRv != CKR_CRYPTOKI_ALREADY_INITIALIZED) {
      reportError("initLib", "C_Initialize", E_P11D_PKCS, lastRv);
      return E_P11D_PKCS;
    }
  }
  moduleCounters.incrementCount(h);
  module = record;
  libPath = path;
  libLoaded = true;
  return 0;
}

void PKCS11Device::unloadHandles()
{
  for (auto& entry : pkcs11libraries)
    entry.second->functions.C_Finalize(nullptr);
  pkcs11libraries.clear();
  moduleCounters.clear();
}

int PKCS11Device::cloneDevice(PKCS11Device& source)
{
  if (libLoaded || cloned)
    return E_P11D_ALREADY_INIT;
  cloned = true;
  libLoaded = source.libLoaded;
  module = source.module;
  libPath = source.libPath;
  syncName = source.syncName;
  useOsLocking = source.useOsLocking;
  isLuna = source.isLuna;
  cloneUncounted = source.cloneUncounted;
  slotNum = source.slotNum;
  slotList = source.slotList;
  isSession = -1;
  loggedIn = 0;
  if (module && !source.cloneUncounted) {
    Locker g(moduleCountersMutex);
    moduleCounters.incrementCount(module->handle);
  }
  return 0;
}

// ---------------------------------------------------------------------------
// Errors

void PKCS11Device::reportError(const char* operation, const char* what, int code, CK_RV rv)
{
  if (report == nullptr)
    return;
  std::string text;
  if (operation != nullptr) {
    text += operation;
    text += ": ";
  }
  if (what != nullptr && *what != '\0') {
    text += what;
    text += " zwróciła błąd: ";
  }
  text += getP11DErrTxt(code, ml::PL);
  if (rv != 0) {
    text += ": ";
    text += getPKCS11LibErrTxt(rv, ml::PL);
  }
  *report << text;
  if (logOn(ILogger::Error))
    Logger::get().error(("PKCS11Device::reportError. " + text).c_str());
}

int PKCS11Device::getLastError()
{
  if (!module || module->handle == nullptr)
    return 0;
  typedef int (*GetLastErrorFn)();
  auto fn = reinterpret_cast<GetLastErrorFn>(dlsym(module->handle, "KARVEN_PKCS_CLOUD_GetLastError"));
  return fn ? fn() : 0;
}

bool PKCS11Device::noSession(const char* operation)
{
  if (isSession != -1)
    return false;
  reportError(operation, "isSession == -1", E_P11D_NO_SESSION, 0);
  return true;
}

void PKCS11Device::recoverSession()
{
  if (isSession < 0 || !module || static_cast<std::size_t>(isSession) >= slotList.size())
    return;
  const CK_RV failed = lastRv;
  auto userState = [](const CK_SESSION_INFO& i) {
    return i.state == CKS_RO_USER_FUNCTIONS || i.state == CKS_RW_USER_FUNCTIONS || i.state == CKS_RW_SO_FUNCTIONS;
  };
  CK_SESSION_INFO info = {};
  if (fl()->C_GetSessionInfo(hSession, &info) == CKR_OK) {
    if (loggedIn && !userState(info)) {
      P11D_INFO("PKCS11Device::recoverSession. The session lost its login");
      loggedIn = 0;
    }
    lastRv = failed;
    return;
  }
  P11D_INFO("PKCS11Device::recoverSession. Session handle " + handleToHexString(hSession) +
            " is gone, opening a new one");
  (void)fl()->C_CloseSession(hSession);
  const CK_FLAGS flags = readOnlySession ? CKF_SERIAL_SESSION : (CKF_SERIAL_SESSION | CKF_RW_SESSION);
  CK_SESSION_HANDLE h = 0;
  if (fl()->C_OpenSession(slotList[static_cast<std::size_t>(isSession)], flags, nullptr, nullptr, &h) != CKR_OK) {
    isSession = -1;
    loggedIn = 0;
    lastRv = failed;
    return;
  }
  hSession = h;
  // The token may still hold the login of another session of this process.
  info = {};
  if (!(fl()->C_GetSessionInfo(hSession, &info) == CKR_OK && userState(info)))
    loggedIn = 0;
  lastRv = failed;
}

// ---------------------------------------------------------------------------
// Slots and tokens

int PKCS11Device::initSlots(int tokenPresent)
{
  slotList.clear();
  slotNum = 0;
  ModuleLock lock(syncName, useOsLocking);
  if (!module)
    return E_P11D_PKCS;
  const CK_BBOOL present = tokenPresent != 0 ? CK_TRUE : CK_FALSE;
  CK_ULONG count = 0;
  lastRv = fl()->C_GetSlotList(present, nullptr, &count);
  if (lastRv != CKR_OK)
    return lastRv == CKR_BUFFER_TOO_SMALL ? E_P11D_MEMORY : E_P11D_PKCS;
  P11D_DEBUG("PKCS11Device::initSlots. Number of slots: " + std::to_string(count));
  if (count == 0)
    return 0;
  if (count > 65536) {  // no reader has that many slots; refuse before allocating
    reportError("initSlots", "C_GetSlotList", E_P11D_PKCS, 0);
    return E_P11D_PKCS;
  }
  std::vector<CK_SLOT_ID> slots(count);
  const CK_ULONG capacity = count;
  lastRv = fl()->C_GetSlotList(present, slots.data(), &count);
  if (lastRv != CKR_OK || count > capacity) {
    reportError("initSlots", "C_GetSlotList", E_P11D_PKCS, lastRv);
    if (logOn(ILogger::Error))
      Logger::get().error("PKCS11Device::initSlots. END return E_P11D_PKCS ");
    return E_P11D_PKCS;
  }
  slots.resize(count);
  slotList.swap(slots);
  slotNum = static_cast<int32_t>(count);
  P11D_DEBUG("PKCS11Device::initSlots. END return OK ");
  return 0;
}

#define P11_CHECK_SLOT(name)                                                          \
  if (slotIdx < 0 || slotIdx >= slotNum) {                                            \
    reportError(name, "slotIdx < 0 || slotIdx >= slotNum", E_P11D_SLOT_INDEX, 0);     \
    return E_P11D_SLOT_INDEX;                                                         \
  }

int PKCS11Device::getSlotInfo(int slotIdx, CK_SLOT_INFO* info)
{
  P11_CHECK_SLOT("getSlotInfo")
  ModuleLock lock(syncName, useOsLocking);
  lastRv = fl()->C_GetSlotInfo(slotList[slotIdx], info);
  if (lastRv != CKR_OK) {
    reportError("getSlotInfo", "C_GetSlotInfo", E_P11D_PKCS, lastRv);
    return E_P11D_PKCS;
  }
  return 0;
}

int PKCS11Device::getTokenInfo(int slotIdx, CK_TOKEN_INFO* info)
{
  P11_CHECK_SLOT("getTokenInfo")
  ModuleLock lock(syncName, useOsLocking);
  lastRv = fl()->C_GetTokenInfo(slotList[slotIdx], info);
  if (lastRv == CKR_TOKEN_NOT_PRESENT) {
    reportError("getTokenInfo", "C_GetTokenInfo", E_P11D_NO_TOKEN, lastRv);
    return E_P11D_NO_TOKEN;
  }
  if (lastRv != CKR_OK) {
    reportError("getTokenInfo", "C_GetTokenInfo", E_P11D_PKCS, lastRv);
    return E_P11D_PKCS;
  }
  if (std::memcmp(info->model, "Luna", 4) == 0)
    isLuna = true;
  return 0;
}

namespace {

// Copies a blank-padded 32-character field without its trailing blanks.
void copyTrimmed(char* out, const CK_UTF8CHAR* field)
{
  std::size_t n = 32;
  while (n > 0 && field[n - 1] == ' ')
    --n;
  std::memcpy(out, field, n);
  out[n] = '\0';
}

}  // namespace

void PKCS11Device::getLibInfo(int& cryptokiMajor, int& cryptokiMinor, char* manufacturer, char* description,
                              int& libraryMajor, int& libraryMinor)
{
  cryptokiMajor = cryptokiMinor = libraryMajor = libraryMinor = 0;
  if (manufacturer)
    manufacturer[0] = '\0';
  if (description)
    description[0] = '\0';
  if (!libLoaded || !module)
    return;
  CK_INFO info = {};
  ModuleLock lock(syncName, useOsLocking);
  lastRv = fl()->C_GetInfo(&info);
  if (lastRv != CKR_OK)
    return;
  cryptokiMajor = info.cryptokiVersion.major;
  cryptokiMinor = info.cryptokiVersion.minor;
  libraryMajor = info.libraryVersion.major;
  libraryMinor = info.libraryVersion.minor;
  if (manufacturer)
    copyTrimmed(manufacturer, info.manufacturerID);
  if (description)
    copyTrimmed(description, info.libraryDescription);
}

int PKCS11Device::getRSAMechanismInfo(int slotIdx, PKCS11RSADescr* descr)
{
  if (descr == nullptr)
    return E_P11D_NOT_FOUND;
  P11_CHECK_SLOT("getRSAMechanismInfo")
  *descr = PKCS11RSADescr();
  ModuleLock lock(syncName, useOsLocking);
  CK_MECHANISM_INFO mi = {};
  lastRv = fl()->C_GetMechanismInfo(slotList[slotIdx], CKM_RSA_PKCS_KEY_PAIR_GEN, &mi);
  if (lastRv == CKR_OK) {
    descr->canGenerate = (mi.flags & CKF_GENERATE_KEY_PAIR) ? 1 : 0;
    descr->minKeySize = static_cast<int32_t>(mi.ulMinKeySize);
    descr->maxKeySize = static_cast<int32_t>(mi.ulMaxKeySize);
  } else if (lastRv != CKR_MECHANISM_INVALID) {
    reportError("getRSAMechanismInfo", "C_GetMechanismInfo", E_P11D_PKCS, lastRv);
    return E_P11D_PKCS;
  }
  mi = CK_MECHANISM_INFO();
  lastRv = fl()->C_GetMechanismInfo(slotList[slotIdx], CKM_RSA_PKCS, &mi);
  if (lastRv == CKR_OK) {
    if (mi.flags & CKF_HW) {
      descr->minKeySize = static_cast<int32_t>(mi.ulMinKeySize);
      descr->maxKeySize = static_cast<int32_t>(mi.ulMaxKeySize);
      descr->canSign = (mi.flags & CKF_SIGN) ? 1 : 0;
      descr->canVerify = (mi.flags & CKF_VERIFY) ? 1 : 0;
      descr->canEncrypt = (mi.flags & CKF_ENCRYPT) ? 1 : 0;
      descr->canDecrypt = (mi.flags & CKF_DECRYPT) ? 1 : 0;
    }
  } else if (lastRv != CKR_MECHANISM_INVALID) {
    reportError("getRSAMechanismInfo", "C_GetMechanismInfo", E_P11D_PKCS, lastRv);
    return E_P11D_PKCS;
  }
  return 0;
}

int PKCS11Device::getDSAMechanismInfo(int slotIdx, PKCS11DSADescr* descr)
{
  if (descr == nullptr)
    return E_P11D_NOT_FOUND;
  P11_CHECK_SLOT("getDSAMechanismInfo")
  *descr = PKCS11DSADescr();
  ModuleLock lock(syncName, useOsLocking);
  const CK_MECHANISM_TYPE mechs[3] = {CKM_DSA_KEY_PAIR_GEN, CKM_DSA_PARAMETER_GEN, CKM_DSA};
  for (int i = 0; i < 3; ++i) {
    CK_MECHANISM_INFO mi = {};
    lastRv = fl()->C_GetMechanismInfo(slotList[slotIdx], mechs[i], &mi);
    if (lastRv == CKR_MECHANISM_INVALID)
      continue;
    if (lastRv != CKR_OK) {
      reportError("getDSAMechanismInfo", "C_GetMechanismInfo", E_P11D_PKCS, lastRv);
      return E_P11D_PKCS;
    }
    if (i == 2 && !(mi.flags & CKF_HW))
      continue;
    descr->minKeySize = static_cast<int32_t>(mi.ulMinKeySize);
    descr->maxKeySize = static_cast<int32_t>(mi.ulMaxKeySize);
    if (i == 0) {
      descr->canGenerate = (mi.flags & CKF_GENERATE_KEY_PAIR) ? 1 : 0;
    } else if (i == 1) {
      descr->canGenerateParams = 1;
    } else {
      descr->canSign = (mi.flags & CKF_SIGN) ? 1 : 0;
      descr->canVerify = (mi.flags & CKF_VERIFY) ? 1 : 0;
    }
  }
  return 0;
}

// ---------------------------------------------------------------------------
// Sessions and login

int PKCS11Device::openSession(int slotIdx, bool readOnly)
{
  P11D_INFO("Run PKCS11Device::openSession, slot: " + std::to_string(slotIdx));
  P11_CHECK_SLOT("openSession")
  if (isSession != -1) {
    reportError("openSession", "isSession != -1", E_P11D_SESSION_EXISTS, 0);
    return E_P11D_SESSION_EXISTS;
  }
  const CK_FLAGS flags = readOnly ? CKF_SERIAL_SESSION : (CKF_SERIAL_SESSION | CKF_RW_SESSION);
  ModuleLock lock(syncName, useOsLocking);
  CK_SESSION_HANDLE h = 0;
  lastRv = fl()->C_OpenSession(slotList[slotIdx], flags, nullptr, nullptr, &h);
  if (lastRv != CKR_OK) {
    reportError("openSession", "C_OpenSession", E_P11D_PKCS, lastRv);
    return E_P11D_PKCS;
  }
  hSession = h;
  P11D_DEBUG("PKCS11Device::openSession. Opened session handle: " + handleToHexString(hSession) +
           " for slot: " + handleToHexString(slotList[slotIdx]));
  isSession = slotIdx;
  readOnlySession = readOnly;
  return 0;
}

int PKCS11Device::closeSession()
{
  P11D_INFO("Run PKCS11Device::closeSession, session handle: " + handleToHexString(hSession));
  if (isSession == -1)
    return E_P11D_NO_SESSION;
  isSession = -1;
  loggedIn = 0;
  P11D_DEBUG("PKCS11Device::closeSession. Session handle: " + handleToHexString(hSession));
  ModuleLock lock(syncName, useOsLocking);
  // Only C_CloseSession's own answer counts: an earlier call's failure
  // (kept in lastRv for its caller) says nothing about this one.
  const CK_RV rv = fl()->C_CloseSession(hSession);
  if (rv != CKR_OK) {
    lastRv = rv;
    reportError("closeSession", "C_CloseSession", E_P11D_PKCS, lastRv);
    return E_P11D_PKCS;
  }
  return 0;
}

int PKCS11Device::closeSession(CK_SESSION_HANDLE h)
{
  if (!module)
    return E_P11D_PKCS;
  lastRv = fl()->C_CloseSession(h);
  if (lastRv != CKR_OK) {
    reportError("closeSession", "C_CloseSession", E_P11D_PKCS, lastRv);
    return E_P11D_PKCS;
  }
  return 0;
}

int PKCS11Device::getSessionInfo(CK_SESSION_INFO* info)
{
  P11D_INFO("Run PKCS11Device::getSessionInfo ");
  if (isSession == -1)
    return -1;
  ModuleLock lock(syncName, useOsLocking);
  lastRv = fl()->C_GetSessionInfo(hSession, info);
  if (lastRv != CKR_OK) {
    loggedIn = 0;
    isSession = -1;
    return -1;
  }
  return isSession;
}

int PKCS11Device::getReadOnlySession(bool& readOnly)
{
  if (noSession("getReadOnlySession"))
    return E_P11D_NO_SESSION;
  readOnly = readOnlySession;
  return 0;
}

int PKCS11Device::login(const unsigned char* pin, int pinLen, bool asSO, bool externalPin)
{
  P11D_INFO("Run PKCS11Device::login BEGIN");
  if (noSession("login"))
    return E_P11D_NO_SESSION;
  const CK_USER_TYPE user = asSO ? CKU_SO : CKU_USER;
  if (externalPin) {
    ModuleLock lock(syncName, useOsLocking);
    lastRv = fl()->C_Login(hSession, user, nullptr, 0);
    if (lastRv != CKR_OK && lastRv != CKR_USER_ALREADY_LOGGED_IN) {
      reportError("login", "C_Login external PIN", E_P11D_PKCS, lastRv);
      return E_P11D_PKCS;
    }
    P11D_INFO("Run PKCS11Device::login with externPin OK");
  } else {
    if (pin == nullptr || pinLen <= 0)
      return E_P11D_PARAMS;
    ModuleLock lock(syncName, useOsLocking);
    lastRv = fl()->C_Login(hSession, user, bytes(pin), static_cast<CK_ULONG>(pinLen));
    if (lastRv != CKR_OK && lastRv != CKR_USER_ALREADY_LOGGED_IN) {
      reportError("login", "C_Login PIN", E_P11D_PKCS, lastRv);
      return E_P11D_PKCS;
    }
    P11D_INFO("Run PKCS11Device::login OK");
  }
  loggedIn = 1;
  return 0;
}

int PKCS11Device::login(const unsigned char* pin, int pinLen, CK_USER_TYPE userType)
{
  if (isSession == -1)
    return E_P11D_NO_SESSION;
  lastRv = fl()->C_Login(hSession, userType, bytes(pin), pinLen > 0 ? static_cast<CK_ULONG>(pinLen) : 0);
  if (lastRv == CKR_OK || lastRv == CKR_USER_ALREADY_LOGGED_IN) {
    loggedIn = 1;
    return 0;
  }
  return E_P11D_PKCS;
}

int PKCS11Device::logout()
{
  P11D_INFO("Run PKCS11Device::logout");
  if (noSession("logout"))
    return E_P11D_NO_SESSION;
  ModuleLock lock(syncName, useOsLocking);
  lastRv = fl()->C_Logout(hSession);
  if (lastRv == CKR_OK) {
    loggedIn = 0;
    return 0;
  }
  if (lastRv == CKR_SESSION_HANDLE_INVALID || lastRv == CKR_USER_NOT_LOGGED_IN)
    loggedIn = 0;
  reportError("logout", "C_Logout", E_P11D_PKCS, lastRv);
  return E_P11D_PKCS;
}

int PKCS11Device::changePIN(const unsigned char* oldPin, int oldLen, const unsigned char* newPin, int newLen)
{
  return setPin("changePIN", CKU_USER, oldPin, oldLen, newPin, newLen);
}

int PKCS11Device::changePIN(const unsigned char* oldPin, int oldLen, const unsigned char* newPin, int newLen,
                            unsigned int userType)
{
  // The user's PIN goes through the four-argument form, so that a derived
  // device class's change applies; the security officer's is changed here.
  if (userType == CKU_USER)
    return changePIN(oldPin, oldLen, newPin, newLen);
  if (userType != CKU_SO)
    return E_P11D_PARAMS;
  return setPin("changePIN", CKU_SO, oldPin, oldLen, newPin, newLen);
}

// Logs in as `userType` with the current PIN unless the session is logged in
// already, sets the new PIN in the session with C_SetPIN, and logs out again
// when it logged in itself, so that the session's login state is as before.
int PKCS11Device::setPin(const char* operation, CK_USER_TYPE userType, const unsigned char* oldPin, int oldLen,
                         const unsigned char* newPin, int newLen)
{
  P11D_INFO(std::string("Run PKCS11Device::") + operation);
  if (noSession(operation))
    return E_P11D_NO_SESSION;
  if (oldPin == nullptr || oldLen <= 0 || newPin == nullptr || newLen <= 0)
    return E_P11D_PARAMS;
  ModuleLock lock(syncName, useOsLocking);
  // The security officer always logs in: a user's login of the session
  // would make C_SetPIN change the user's PIN instead.
  bool ownLogin = false;
  if (!loggedIn || userType != CKU_USER) {
    lastRv = fl()->C_Login(hSession, userType, bytes(oldPin), static_cast<CK_ULONG>(oldLen));
    if (lastRv != CKR_OK && lastRv != CKR_USER_ALREADY_LOGGED_IN) {
      reportError(operation, "C_Login PIN", E_P11D_PKCS, lastRv);
      return E_P11D_PKCS;
    }
    ownLogin = lastRv == CKR_OK;
  }
  lastRv = fl()->C_SetPIN(hSession, bytes(oldPin), static_cast<CK_ULONG>(oldLen), bytes(newPin),
                          static_cast<CK_ULONG>(newLen));
  const CK_RV setRv = lastRv;
  if (ownLogin)
    (void)fl()->C_Logout(hSession);
  lastRv = setRv;
  if (lastRv != CKR_OK) {
    reportError(operation, "C_SetPIN", E_P11D_PKCS, lastRv);
    return E_P11D_PKCS;
  }
  P11D_INFO(std::string("Run PKCS11Device::") + operation + " OK");
  return 0;
}

int PKCS11Device::initPIN(const unsigned char* soPin, int soPinLen, const unsigned char* newPin, int newLen)
{
  P11D_INFO("Run PKCS11Device::initPIN");
  if (noSession("initPIN"))
    return E_P11D_NO_SESSION;
  if (soPin == nullptr || soPinLen <= 0 || newPin == nullptr || newLen <= 0)
    return E_P11D_PARAMS;
  ModuleLock lock(syncName, useOsLocking);
  lastRv = fl()->C_Login(hSession, CKU_SO, bytes(soPin), static_cast<CK_ULONG>(soPinLen));
  if (lastRv != CKR_OK && lastRv != CKR_USER_ALREADY_LOGGED_IN) {
    reportError("initPIN", "C_Login PIN", E_P11D_PKCS, lastRv);
    return E_P11D_PKCS;
  }
  const bool ownLogin = lastRv == CKR_OK;
  lastRv = fl()->C_InitPIN(hSession, bytes(newPin), static_cast<CK_ULONG>(newLen));
  const CK_RV initRv = lastRv;
  if (ownLogin)
    (void)fl()->C_Logout(hSession);
  lastRv = initRv;
  if (lastRv != CKR_OK) {
    reportError("initPIN", "C_InitPIN", E_P11D_PKCS, lastRv);
    return E_P11D_PKCS;
  }
  return 0;
}

int PKCS11Device::terminateToken(int slotIdx, const unsigned char* pin, int pinLen)
{
  P11D_INFO("Run PKCS11Device::terminateToken, slot: " + std::to_string(slotIdx));
  // The security officer's PIN reaches the module in UTF-8; the converted copy
  // is wiped on every way out.
  std::vector<char> utf8;
  struct Wipe {
    std::vector<char>& b;
    ~Wipe() { ZeroizeMemory(b.data(), b.size()); }
  } wipe{utf8};
  int utf8PINLen = 0;
  if (pinLen > 0) {
    if (pin == nullptr)
      return E_P11D_PARAMS;
    const std::size_t cap = 6 * static_cast<std::size_t>(pinLen) + 6;
    utf8.resize(cap);
    utf8PINLen =
        systemDefault2Utf8(reinterpret_cast<const char*>(pin), pinLen, utf8.data(), static_cast<int>(cap - 1));
    ZIRIZ_ASSERT(utf8PINLen > 0);
  }
  P11_CHECK_SLOT("terminateToken")
  if (!module)
    return E_P11D_PKCS;
  // The token keeps its label; C_InitToken refuses while this client has a
  // session on it.
  CK_TOKEN_INFO info;
  std::memset(&info, 0, sizeof info);
  const int got = getTokenInfo(slotIdx, &info);
  if (got != 0)
    return got;
  if (utf8PINLen == 0 && !(info.flags & CKF_PROTECTED_AUTHENTICATION_PATH))
    return E_P11D_PARAMS;
  if (isSession == slotIdx)
    (void)closeSession();
  ModuleLock lock(syncName, useOsLocking);
  lastRv = fl()->C_InitToken(slotList[slotIdx],
                             utf8PINLen > 0 ? reinterpret_cast<CK_UTF8CHAR_PTR>(utf8.data()) : nullptr,
                             static_cast<CK_ULONG>(utf8PINLen), info.label);
  if (lastRv == CKR_FUNCTION_NOT_SUPPORTED || lastRv == CKR_TOKEN_WRITE_PROTECTED) {
    reportError("terminateToken", "C_InitToken", E_P11D_REFUSED, lastRv);
    return E_P11D_REFUSED;
  }
  if (lastRv != CKR_OK) {
    reportError("terminateToken", "C_InitToken", E_P11D_PKCS, lastRv);
    return E_P11D_PKCS;
  }
  return 0;
}

// ---------------------------------------------------------------------------
// Object search

int PKCS11Device::findOne(const char* operation, CK_ATTRIBUTE* tmpl, CK_ULONG count, CK_OBJECT_HANDLE& h)
{
  ModuleLock lock(syncName, useOsLocking);
  lastRv = fl()->C_FindObjectsInit(hSession, tmpl, count);
  if (lastRv != CKR_OK) {
    reportError(operation, "C_FindObjectsInit", E_P11D_PKCS, lastRv);
    return E_P11D_PKCS;
  }
  CK_OBJECT_HANDLE found[2] = {0, 0};
  CK_ULONG n = 0;
  lastRv = fl()->C_FindObjects(hSession, found, 2, &n);
  if (lastRv != CKR_OK) {
    reportError(operation, "C_FindObjects", E_P11D_PKCS, lastRv);
    return E_P11D_PKCS;
  }
  lastRv = fl()->C_FindObjectsFinal(hSession);
  if (lastRv != CKR_OK) {
    reportError(operation, "C_FindObjectsFinal", E_P11D_PKCS, lastRv);
    return E_P11D_PKCS;
  }
  if (n > 2) {  // more than there was room for: the module's answer is unusable
    reportError(operation, "C_FindObjects", E_P11D_PKCS, 0);
    return E_P11D_PKCS;
  }
  if (n == 0)
    return E_P11D_NOT_FOUND;
  if (n == 2)
    return E_P11D_TOO_MANY;
  h = found[0];
  return 0;
}

int PKCS11Device::findPublicKey(const char* operation, CK_KEY_TYPE type, CK_OBJECT_HANDLE& h, const char* label,
                                const unsigned char* id, int idLen, const unsigned char* subject,
                                CK_ULONG subjectLen)
{
  if (noSession(operation))
    return E_P11D_NO_SESSION;
  CK_OBJECT_CLASS cls = CKO_PUBLIC_KEY;
  CK_KEY_TYPE kt = type;
  CK_ATTRIBUTE t[6];
  CK_ULONG n = 0;
  add(t, n, CKA_CLASS, &cls, sizeof cls);
  add(t, n, CKA_TOKEN, &kTrue, 1);
  addLabel(t, n, label);
  add(t, n, CKA_KEY_TYPE, &kt, sizeof kt);
  addId(t, n, id, idLen);
  addBytes(t, n, CKA_SUBJECT, subject, subjectLen);
  return findOne(operation, t, n, h);
}

int PKCS11Device::findPrivateKey(const char* operation, CK_KEY_TYPE type, CK_OBJECT_HANDLE& h, const char* label,
                                 const unsigned char* id, CK_ULONG idLen, const unsigned char* subject,
                                 CK_ULONG subjectLen, const unsigned char* modulus, CK_ULONG modulusLen)
{
  if (noSession(operation))
    return E_P11D_NO_SESSION;
  CK_OBJECT_CLASS cls = CKO_PRIVATE_KEY;
  CK_KEY_TYPE kt = type;
  CK_ATTRIBUTE t[8];
  CK_ULONG n = 0;
  add(t, n, CKA_CLASS, &cls, sizeof cls);
  add(t, n, CKA_TOKEN, &kTrue, 1);
  add(t, n, CKA_PRIVATE, &kTrue, 1);
  add(t, n, CKA_KEY_TYPE, &kt, sizeof kt);
  addLabel(t, n, label);
  addBytes(t, n, CKA_ID, id, idLen);
  addBytes(t, n, CKA_SUBJECT, subject, subjectLen);
  addBytes(t, n, CKA_MODULUS, modulus, modulusLen);
  return findOne(operation, t, n, h);
}

int PKCS11Device::getRSAPublicKeyHandle(CK_OBJECT_HANDLE& h, const char* label, const unsigned char* id, int idLen,
                                        const unsigned char* subject, CK_ULONG subjectLen)
{
  return findPublicKey("getRSAPublicKeyHandle", CKK_RSA, h, label, id, idLen, subject, subjectLen);
}

int PKCS11Device::getECPublicKeyHandle(CK_OBJECT_HANDLE& h, const char* label, const unsigned char* id, int idLen,
                                       const unsigned char* subject, CK_ULONG subjectLen)
{
  return findPublicKey("getECPublicKeyHandle", CKK_EC, h, label, id, idLen, subject, subjectLen);
}

int PKCS11Device::getRSAPrivateKeyHandle(CK_OBJECT_HANDLE& h, const char* label, const unsigned char* id,
                                         CK_ULONG idLen, const unsigned char* subject, CK_ULONG subjectLen,
                                         const unsigned char* modulus, CK_ULONG modulusLen)
{
  return findPrivateKey("getRSAPrivateKeyHandle", CKK_RSA, h, label, id, idLen, subject, subjectLen, modulus,
                        modulusLen);
}

int PKCS11Device::getECPrivateKeyHandle(CK_OBJECT_HANDLE& h, const char* label, const unsigned char* id,
                                        CK_ULONG idLen, const unsigned char* subject, CK_ULONG subjectLen,
                                        const unsigned char* modulus, CK_ULONG modulusLen)
{
  return findPrivateKey("getECPrivateKeyHandle", CKK_EC, h, label, id, idLen, subject, subjectLen, modulus,
                        modulusLen);
}

int PKCS11Device::getKeyCertHandle(CK_OBJECT_HANDLE& h, const char* label, const unsigned char* id, int idLen,
                                   const unsigned char* issuer, CK_ULONG issuerLen,
                                   const unsigned char* serialNumber, CK_ULONG serNumLen)
{
  if (noSession("getKeyCertHandle"))
    return E_P11D_NO_SESSION;
  if (label == nullptr && (id == nullptr || idLen == 0) && (issuer == nullptr || issuerLen == 0) &&
      (serialNumber == nullptr || serNumLen == 0)) {
    reportError("getKeyCertHandle",
                "label == NULL && ( id == NULL || idLen == 0 ) && ( issuer == NULL || issuerLen == 0 ) && "
                "( serialNumber == NULL || serNumLen == 0 )",
                E_P11D_NOT_FOUND, 0);
    return E_P11D_NOT_FOUND;
  }
  CK_OBJECT_CLASS cls = CKO_CERTIFICATE;
  CK_CERTIFICATE_TYPE ct = CKC_X_509;
  CK_ATTRIBUTE t[7];
  CK_ULONG n = 0;
  add(t, n, CKA_CLASS, &cls, sizeof cls);
  add(t, n, CKA_TOKEN, &kTrue, 1);
  addLabel(t, n, label);
  add(t, n, CKA_CERTIFICATE_TYPE, &ct, sizeof ct);
  addId(t, n, id, idLen);
  addBytes(t, n, CKA_ISSUER, issuer, issuerLen);
  addBytes(t, n, CKA_SERIAL_NUMBER, serialNumber, serNumLen);
  return findOne("getKeyCertHandle", t, n, h);
}

int PKCS11Device::getDataObjectHandle(CK_OBJECT_HANDLE& h, const char* label)
{
  if (noSession("getDataObjectHandle"))
    return E_P11D_NO_SESSION;
  if (label == nullptr) {
    reportError("getDataObjectHandle", "label == NULL", E_P11D_NOT_FOUND, 0);
    return E_P11D_NOT_FOUND;
  }
  CK_OBJECT_CLASS cls = CKO_DATA;
  CK_ATTRIBUTE t[3];
  CK_ULONG n = 0;
  add(t, n, CKA_CLASS, &cls, sizeof cls);
  add(t, n, CKA_TOKEN, &kTrue, 1);
  addLabel(t, n, label);
  return findOne("getDataObjectHandle", t, n, h);
}

int PKCS11Device::getAllHandlesInt(std::vector<CK_OBJECT_HANDLE>& out, CK_ATTRIBUTE* tmpl, int count)
{
  if (!module)
    return E_P11D_PKCS;
  const std::size_t before = out.size();
  lastRv = fl()->C_FindObjectsInit(hSession, tmpl, static_cast<CK_ULONG>(count));
  if (lastRv != CKR_OK) {
    fl()->C_FindObjectsFinal(hSession);
    return E_P11D_PKCS;
  }
  CK_OBJECT_HANDLE chunk[kSearchChunk];
  for (;;) {
    CK_ULONG n = 0;
    lastRv = fl()->C_FindObjects(hSession, chunk, kSearchChunk, &n);
    // An answer beyond the room given, or a search that does not end, fails.
    if (lastRv != CKR_OK || n > kSearchChunk || out.size() - before + n > kMaxSearchHandles) {
      fl()->C_FindObjectsFinal(hSession);
      out.resize(before);
      return E_P11D_PKCS;
    }
    if (n == 0)
      break;
    out.insert(out.end(), chunk, chunk + n);
  }
  lastRv = fl()->C_FindObjectsFinal(hSession);
  return lastRv == CKR_OK ? 0 : E_P11D_PKCS;
}

namespace {

std::string handleListText(const char* prefix, CK_SESSION_HANDLE s, const std::vector<CK_OBJECT_HANDLE>& v)
{
  std::string t = prefix + handleToHexString(s) + ", returned handles [";
  for (CK_OBJECT_HANDLE h : v)
    t += handleToHexString(h) + ", ";
  return t + "]";
}

}  // namespace

int PKCS11Device::getAllPrivateKeyHandles(std::vector<CK_OBJECT_HANDLE>& out, const char* label,
                                          const unsigned char* id, CK_ULONG idLen, const unsigned char* subject,
                                          CK_ULONG subjectLen, const unsigned char* modulus, CK_ULONG modulusLen)
{
  P11D_INFO(" PKCS11Device::getAllPrivateKeyHandles. BEGIN");
  if (noSession("getAllPrivateKeyHandles"))
    return E_P11D_NO_SESSION;
  CK_OBJECT_CLASS cls = CKO_PRIVATE_KEY;
  CK_ATTRIBUTE t[7];
  CK_ULONG n = 0;
  add(t, n, CKA_CLASS, &cls, sizeof cls);
  add(t, n, CKA_TOKEN, &kTrue, 1);
  add(t, n, CKA_PRIVATE, &kTrue, 1);
  addLabel(t, n, label);
  addBytes(t, n, CKA_ID, id, idLen);
  addBytes(t, n, CKA_SUBJECT, subject, subjectLen);
  addBytes(t, n, CKA_MODULUS, modulus, modulusLen);
  int r;
  {
    ModuleLock lock(syncName, useOsLocking);
    r = getAllHandlesInt(out, t, static_cast<int>(n));
  }
  if (logOn(ILogger::Debug))
    P11D_DEBUG(handleListText("PKCS11Device::getAllPrivateKeyHandles. Session handle: ", hSession, out));
  return r;
}

int PKCS11Device::getAllPublicKeyHandles(std::vector<CK_OBJECT_HANDLE>& out, const char* label,
                                         const unsigned char* id, CK_ULONG idLen, const unsigned char* subject,
                                         CK_ULONG subjectLen)
{
  if (noSession("getAllPublicKeyHandles"))
    return E_P11D_NO_SESSION;
  CK_OBJECT_CLASS cls = CKO_PUBLIC_KEY;
  CK_ATTRIBUTE t[5];
  CK_ULONG n = 0;
  add(t, n, CKA_CLASS, &cls, sizeof cls);
  add(t, n, CKA_TOKEN, &kTrue, 1);
  addLabel(t, n, label);
  addBytes(t, n, CKA_ID, id, idLen);
  addBytes(t, n, CKA_SUBJECT, subject, subjectLen);
  int r;
  {
    ModuleLock lock(syncName, useOsLocking);
    r = getAllHandlesInt(out, t, static_cast<int>(n));
  }
  if (logOn(ILogger::Debug))
    P11D_DEBUG(handleListText("PKCS11Device::getAllPublicKeyHandles. Session handle: ", hSession, out));
  return r;
}

int PKCS11Device::getAllKeyCertHandles(std::vector<CK_OBJECT_HANDLE>& out, const char* label,
                                       const unsigned char* id, CK_ULONG idLen, const unsigned char* subject,
                                       CK_ULONG subjectLen, const unsigned char* issuer, CK_ULONG issuerLen,
                                       const unsigned char* serialNumber, CK_ULONG serNumLen)
{
  if (noSession("getAllKeyCertHandles"))
    return E_P11D_NO_SESSION;
  CK_OBJECT_CLASS cls = CKO_CERTIFICATE;
  CK_CERTIFICATE_TYPE ct = CKC_X_509;
  CK_ATTRIBUTE t[8];
  CK_ULONG n = 0;
  add(t, n, CKA_CLASS, &cls, sizeof cls);
  add(t, n, CKA_TOKEN, &kTrue, 1);
  add(t, n, CKA_CERTIFICATE_TYPE, &ct, sizeof ct);
  addLabel(t, n, label);
  addBytes(t, n, CKA_SUBJECT, subject, subjectLen);
  addBytes(t, n, CKA_ID, id, idLen);
  addBytes(t, n, CKA_ISSUER, issuer, issuerLen);
  addBytes(t, n, CKA_SERIAL_NUMBER, serialNumber, serNumLen);
  int r;
  {
    ModuleLock lock(syncName, useOsLocking);
    r = getAllHandlesInt(out, t, static_cast<int>(n));
  }
  if (logOn(ILogger::Debug))
    P11D_DEBUG(handleListText("PKCS11Device::getAllKeyCertHandles. Session handle: ", hSession, out));
  return r;
}

// ---------------------------------------------------------------------------
// Attributes and objects

CK_ULONG firstAttributeBufferSize(CK_ATTRIBUTE_TYPE type)
{
  switch (type) {
  case CKA_CLASS:
  case CKA_CERTIFICATE_TYPE:
  case CKA_KEY_TYPE:
  case CKA_MODULUS_BITS:
  case CKA_VALUE_LEN:
    return 8;
  case CKA_TOKEN:
  case CKA_PRIVATE:
  case CKA_LOCAL:
  case CKA_MODIFIABLE:
  case CKA_ALWAYS_AUTHENTICATE:
    return 1;
  default:
    return (type >= CKA_ENCRYPT && type <= CKA_DERIVE) ? 1 : 4096;
  }
}

namespace {

// A zeroed array that is wiped before it is released.
struct WipedArray {
  explicit WipedArray(CK_ULONG n) : p(new unsigned char[n]()), n(n) {}
  ~WipedArray() { reset(); }
  void reset()
  {
    if (p) {
      ZeroizeMemory(p, n);
      delete[] p;
      p = nullptr;
    }
  }
  unsigned char* release()
  {
    unsigned char* r = p;
    p = nullptr;
    return r;
  }
  unsigned char* p;
  CK_ULONG n;
};

}  // namespace

unsigned char* PKCS11Device::getObjectAttribute(CK_OBJECT_HANDLE object, CK_ATTRIBUTE_TYPE type, CK_ULONG& length)
{
  const char* op = "getObjectAttribute";
  if (isSession == -1) {
    reportError(op, "isSession == -1", E_P11D_NO_SESSION, 0);
    throw P11DeviceException(E_P11D_NO_SESSION);
  }
  P11D_DEBUG("PKCS11Device::getObjectAttribute. Object handle: " + handleToHexString(object) +
           ", attr type: " + handleToHexString(type));
  const CK_ULONG size = firstAttributeBufferSize(type);
  ModuleLock lock(syncName, useOsLocking);
  WipedArray first(size);
  CK_ATTRIBUTE a = {type, first.p, size};
  lastRv = fl()->C_GetAttributeValue(hSession, object, &a, 1);
  if (lastRv == CKR_OK && a.ulValueLen >= 1 && a.ulValueLen <= size) {
    unsigned char* copy = new unsigned char[a.ulValueLen];
    std::memcpy(copy, first.p, a.ulValueLen);
    length = a.ulValueLen;
    return copy;
  }
  if (lastRv == CKR_OK && (a.ulValueLen == 0 || a.ulValueLen == CK_UNAVAILABLE_INFORMATION)) {
    reportError(op, "readAttr.ulValueLen == -1", E_P11D_NO_ATTRIBUTE, 0);
    throw P11DeviceException(E_P11D_NO_ATTRIBUTE);
  }
  if (lastRv != CKR_OK && lastRv != CKR_BUFFER_TOO_SMALL) {
    reportError(op, "C_GetAttributeValue", E_P11D_PKCS, lastRv);
    throw P11DeviceException(E_P11D_PKCS);
  }
  // The value does not fit the first buffer: learn its length unless the module
  // told it, then read it into an array of exactly that size.
  CK_ULONG need = a.ulValueLen;
  first.reset();
  if (need == size || need == CK_UNAVAILABLE_INFORMATION) {
    a = {type, nullptr, 0};
    lastRv = fl()->C_GetAttributeValue(hSession, object, &a, 1);
    if (lastRv != CKR_OK) {
      reportError(op, "C_GetAttributeValue", E_P11D_PKCS, lastRv);
      throw P11DeviceException(E_P11D_PKCS);
    }
    if (a.ulValueLen == CK_UNAVAILABLE_INFORMATION) {
      reportError(op, "readAttr.ulValueLen == -1", E_P11D_PKCS, 0);
      throw P11DeviceException(E_P11D_PKCS);
    }
    need = a.ulValueLen;
  }
  if (need == 0) {
    reportError(op, "readAttr.ulValueLen == -1", E_P11D_NO_ATTRIBUTE, 0);
    throw P11DeviceException(E_P11D_NO_ATTRIBUTE);
  }
  if (need > kMaxAttributeLen) {
    reportError(op, "C_GetAttributeValue", E_P11D_PKCS, lastRv);
    throw P11DeviceException(E_P11D_PKCS);
  }
  WipedArray value(need);
  a = {type, value.p, need};
  lastRv = fl()->C_GetAttributeValue(hSession, object, &a, 1);
  if (lastRv == CKR_OK && a.ulValueLen > need)
    lastRv = CKR_BUFFER_TOO_SMALL;  // longer than the buffer given: never read past it
  if (lastRv != CKR_OK) {
    reportError(op, "C_GetAttributeValue", E_P11D_PKCS, lastRv);
    throw P11DeviceException(E_P11D_PKCS);
  }
  if (a.ulValueLen == 0) {
    reportError(op, "readAttr.ulValueLen == -1", E_P11D_NO_ATTRIBUTE, 0);
    throw P11DeviceException(E_P11D_NO_ATTRIBUTE);
  }
  length = a.ulValueLen;
  return value.release();
}

int PKCS11Device::getObjectAttributeTab(CK_OBJECT_HANDLE object, CK_ATTRIBUTE* attrTab, CK_ULONG attrTabLen)
{
  if (attrTab == nullptr || attrTabLen == 0) {
    reportError("getObjectAttributeTab", "attrTab == NULL || attrTabLen == 0", E_P11D_PARAMS, 0);
    return E_P11D_PARAMS;
  }
  if (noSession("getObjectAttributeTab"))
    return E_P11D_NO_SESSION;
  std::vector<CK_ULONG> capacity(attrTabLen);
  for (CK_ULONG i = 0; i < attrTabLen; ++i)
    capacity[i] = attrTab[i].ulValueLen;
  ModuleLock lock(syncName, useOsLocking);
  lastRv = fl()->C_GetAttributeValue(hSession, object, attrTab, attrTabLen);
  if (lastRv == CKR_ATTRIBUTE_TYPE_INVALID) {
    for (CK_ULONG i = 0; i < attrTabLen; ++i)
      if (attrTab[i].ulValueLen == CK_UNAVAILABLE_INFORMATION)
        attrTab[i].ulValueLen = 0;
  } else if (lastRv != CKR_OK) {
    reportError("getObjectAttributeTab", "C_GetAttributeValue", E_P11D_PKCS, lastRv);
    return E_P11D_PKCS;
  }
  for (CK_ULONG i = 0; i < attrTabLen; ++i) {
    if (attrTab[i].pValue != nullptr && attrTab[i].ulValueLen != CK_UNAVAILABLE_INFORMATION &&
        attrTab[i].ulValueLen > capacity[i]) {
      attrTab[i].ulValueLen = 0;
      lastRv = CKR_BUFFER_TOO_SMALL;
      reportError("getObjectAttributeTab", "C_GetAttributeValue", E_P11D_PKCS, lastRv);
      return E_P11D_PKCS;
    }
  }
  return 0;
}

int PKCS11Device::setObjectAttribute(CK_OBJECT_HANDLE object, CK_ATTRIBUTE_TYPE type, const void* value,
                                     CK_ULONG length)
{
  if (noSession("setObjectAttribute"))
    return E_P11D_NO_SESSION;
  CK_ATTRIBUTE a = {type, const_cast<void*>(value), length};
  ModuleLock lock(syncName, useOsLocking);
  lastRv = fl()->C_SetAttributeValue(hSession, object, &a, 1);
  if (lastRv != CKR_OK) {
    reportError("setObjectAttribute", "C_SetAttributeValue", E_P11D_PKCS, lastRv);
    return E_P11D_PKCS;
  }
  return 0;
}

int PKCS11Device::createDataObject(CK_OBJECT_HANDLE& h, const char* label, int modifiable, int isPrivate,
                                   const char* application, const unsigned char* value, CK_ULONG valueLen)
{
  if (noSession("createDataObject"))
    return E_P11D_NO_SESSION;
  CK_OBJECT_CLASS cls = CKO_DATA;
  CK_ATTRIBUTE t[7];
  CK_ULONG n = 0;
  add(t, n, CKA_CLASS, &cls, sizeof cls);
  add(t, n, CKA_TOKEN, &kTrue, 1);
  add(t, n, CKA_PRIVATE, isPrivate != 0 ? &kTrue : &kFalse, 1);
  add(t, n, CKA_MODIFIABLE, modifiable != 0 ? &kTrue : &kFalse, 1);
  addLabel(t, n, label);
  if (application != nullptr)
    add(t, n, CKA_APPLICATION, application, std::strlen(application));
  addBytes(t, n, CKA_VALUE, value, valueLen);
  ModuleLock lock(syncName, useOsLocking);
  lastRv = fl()->C_CreateObject(hSession, t, n, &h);
  if (lastRv != CKR_OK) {
    reportError("createDataObject", "C_CreateObject", E_P11D_PKCS, lastRv);
    return E_P11D_PKCS;
  }
  return 0;
}

int PKCS11Device::deleteObject(CK_OBJECT_HANDLE object)
{
  if (noSession("deleteObject"))
    return E_P11D_NO_SESSION;
  ModuleLock lock(syncName, useOsLocking);
  lastRv = fl()->C_DestroyObject(hSession, object);
  if (lastRv != CKR_OK) {
    reportError("deleteObject", "C_DestroyObject", E_P11D_PKCS, lastRv);
    return E_P11D_PKCS;
  }
  return 0;
}

int PKCS11Device::addKeyCertificate(CK_OBJECT_HANDLE& h, const unsigned char* certificate, CK_ULONG certLen,
                                    const unsigned char* subject, CK_ULONG subjectLen, const char* label,
                                    const unsigned char* id, int idLen, const unsigned char* issuer,
                                    CK_ULONG issuerLen, const unsigned char* serialNumber, CK_ULONG serNumLen)
{
  if (noSession("addKeyCertificate"))
    return E_P11D_NO_SESSION;
  if (certificate == nullptr || certLen == 0 || subject == nullptr || subjectLen == 0) {
    reportError("addKeyCertificate", "certificate == NULL || certLen == 0 || subject == NULL || subjectLen == 0",
                E_P11D_PARAMS, 0);
    return E_P11D_PARAMS;
  }
  CK_OBJECT_CLASS cls = CKO_CERTIFICATE;
  CK_CERTIFICATE_TYPE ct = CKC_X_509;
  CK_ATTRIBUTE t[9];
  CK_ULONG n = 0;
  add(t, n, CKA_CLASS, &cls, sizeof cls);
  add(t, n, CKA_TOKEN, &kTrue, 1);
  addLabel(t, n, label);
  add(t, n, CKA_CERTIFICATE_TYPE, &ct, sizeof ct);
  add(t, n, CKA_SUBJECT, subject, subjectLen);
  addId(t, n, id, idLen);
  addBytes(t, n, CKA_ISSUER, issuer, issuerLen);
  addBytes(t, n, CKA_SERIAL_NUMBER, serialNumber, serNumLen);
  add(t, n, CKA_VALUE, certificate, certLen);
  ModuleLock lock(syncName, useOsLocking);
  lastRv = fl()->C_CreateObject(hSession, t, n, &h);
  if (lastRv != CKR_OK) {
    reportError("addKeyCertificate", "C_CreateObject", E_P11D_PKCS, lastRv);
    return E_P11D_PKCS;
  }
  return 0;
}

int PKCS11Device::getCertificate(const std::vector<unsigned char>& ckaId, SignedCertificate& certificate)
{
  if (logOn(ILogger::Debug)) {
    std::string hex;
    ZUDAVARUVO::cs_Bin2Hex(ckaId.data(), static_cast<int>(ckaId.size()), "", hex);
    P11D_DEBUG("PKCS11Device::getCertificate. CKA_ID: " + hex);
  }
  CK_OBJECT_HANDLE h = 0;
  int r = getKeyCertHandle(h, nullptr, ckaId.data(), static_cast<int>(ckaId.size()), nullptr, 0, nullptr, 0);
  if (r != 0)
    return r;
  P11D_DEBUG("PKCS11Device::getCertificate. Cert handle: " + handleToHexString(h));
  CK_ULONG len = 0;
  unsigned char* value = nullptr;
  try {
    value = getObjectAttribute(h, CKA_VALUE, len);
  } catch (const P11DeviceException& e) {
    return e.code;
  }
  const long read = certificate.readFromBuff(reinterpret_cast<const char*>(value), static_cast<long>(len), 0);
  delete[] value;
  return read > 0 ? 0 : E_P11D_BAD_CERT;
}

int PKCS11Device::getRSAPublicKey(CK_OBJECT_HANDLE key, unsigned char* modulus, CK_ULONG& modulusLen,
                                  unsigned char* exponent, CK_ULONG& exponentLen)
{
  if (noSession("getRSAPublicKey"))
    return E_P11D_NO_SESSION;
  CK_ATTRIBUTE t[2] = {{CKA_MODULUS, modulus, modulusLen}, {CKA_PUBLIC_EXPONENT, exponent, exponentLen}};
  ModuleLock lock(syncName, useOsLocking);
  lastRv = fl()->C_GetAttributeValue(hSession, key, t, 2);
  if (lastRv == CKR_OK && ((modulus != nullptr && t[0].ulValueLen > modulusLen) ||
                           (exponent != nullptr && t[1].ulValueLen > exponentLen)))
    lastRv = CKR_BUFFER_TOO_SMALL;
  if (lastRv != CKR_OK) {
    reportError("getRSAPublicKey", "C_GetAttributeValue", E_P11D_PKCS, lastRv);
    return E_P11D_PKCS;
  }
  modulusLen = t[0].ulValueLen;
  exponentLen = t[1].ulValueLen;
  return 0;
}

int PKCS11Device::getECPublicKey(CK_OBJECT_HANDLE key, const ECDomainParameters& domain, ECPublicKey& publicKey)
{
  CK_ULONG len = 0;
  unsigned char* value = nullptr;
  try {
    value = getObjectAttribute(key, CKA_EC_POINT, len);
  } catch (const P11DeviceException&) {
    return E_P11D_PKCS;
  }
  std::unique_ptr<unsigned char[]> guard(value);
  ASNoctstr point;
  if (point.readFromBuff(reinterpret_cast<const char*>(value), static_cast<long>(len), 0) <= 0)
    return E_P11D_BAD_CERT;
  const LvGeneralDsaKeyDomain* lvDomain = domain.getLvDomain();
  if (lvDomain == nullptr)
    return E_P11D_BAD_CERT;
  try {
    LvGeneralDsaPublicKey lvKey;
    lvKey.setDomain(lvDomain);
    lvKey.setH(reinterpret_cast<const unsigned char*>(point.getMemory()),
               static_cast<unsigned int>(point.getContentsLength()));
    if (!publicKey.buildEC(lvKey) || !publicKey.setKeyDomain(domain))
      return E_P11D_BAD_CERT;
  } catch (const LvException&) {
    return E_P11D_BAD_CERT;  // not a point of the domain's curve
  }
  return 0;
}

void PKCS11Device::addAttribute(CK_ATTRIBUTE* table, int index, CK_ATTRIBUTE_TYPE type, const void* value,
                                CK_ULONG length)
{
  table[index].type = type;
  table[index].pValue = const_cast<void*>(value);
  table[index].ulValueLen = length;
}

// ---------------------------------------------------------------------------
// Private-key operations

int PKCS11Device::sign(const char* operation, CK_MECHANISM_TYPE mechanism, CK_OBJECT_HANDLE key,
                       const unsigned char* data, int dataLen, unsigned char* signature, CK_ULONG& signatureLen,
                       const unsigned char* contextPin, int contextPinLen)
{
  ModuleLock lock(syncName, useOsLocking);
  CK_MECHANISM mech = {mechanism, nullptr, 0};
  lastRv = fl()->C_SignInit(hSession, &mech, key);
  if (lastRv != CKR_OK) {
    reportError(operation, "C_SignInit", E_P11D_PKCS, lastRv);
    recoverSession();
    return E_P11D_PKCS;
  }
  const CK_ULONG capacity = signatureLen;
  const CK_ULONG inLen = dataLen > 0 ? static_cast<CK_ULONG>(dataLen) : 0;
  if (contextPin != nullptr) {
    const CK_RV loginRv = fl()->C_Login(hSession, CKU_CONTEXT_SPECIFIC, bytes(contextPin),
                                        contextPinLen > 0 ? static_cast<CK_ULONG>(contextPinLen) : 0);
    if (loginRv != CKR_OK && loginRv != CKR_OPERATION_NOT_INITIALIZED) {
      // Ends the pending operation; its answer does not matter.
      fl()->C_Sign(hSession, bytes(data), inLen, signature, &signatureLen);
      signatureLen = 0;
      lastRv = loginRv;
      reportError(operation, "C_Login for CKU_CONTEXT_SPECIFIC", E_P11D_PKCS, loginRv);
      return E_P11D_PKCS;
    }
  }
  lastRv = fl()->C_Sign(hSession, bytes(data), inLen, signature, &signatureLen);
  if (lastRv == CKR_OK && signatureLen > capacity) {
    lastRv = CKR_BUFFER_TOO_SMALL;
    signatureLen = 0;
  }
  if (lastRv != CKR_OK) {
    reportError(operation, "C_Sign", E_P11D_PKCS, lastRv);
    // As in decryptRSA: refused input leaves the session as it was; any
    // other failure (a lost session, a service that dropped its login) may
    // not.
    if (lastRv != CKR_DATA_INVALID && lastRv != CKR_DATA_LEN_RANGE && lastRv != CKR_BUFFER_TOO_SMALL)
      recoverSession();
    return E_P11D_PKCS;
  }
  return 0;
}

int PKCS11Device::signRSA(CK_OBJECT_HANDLE key, const unsigned char* data, int dataLen, unsigned char* signature,
                          CK_ULONG& signatureLen, const unsigned char* contextPin, int contextPinLen)
{
  if (noSession("signRSA"))
    return E_P11D_NO_SESSION;
  if (logOn(ILogger::Debug))
    P11D_DEBUG("PKCS11Device::signRSA. Session handle: " + handleToHexString(hSession) +
             ", key handle: " + handleToHexString(key));
  return sign("signRSA", CKM_RSA_PKCS, key, data, dataLen, signature, signatureLen, contextPin, contextPinLen);
}

int PKCS11Device::signRSAWithMechanism(CK_OBJECT_HANDLE key, const unsigned char* data, int dataLen,
                                       unsigned char* signature, CK_ULONG& signatureLen,
                                       CK_MECHANISM_TYPE mechanism, const unsigned char* contextPin,
                                       int contextPinLen)
{
  if (noSession("signRSAWithMechanism"))
    return E_P11D_NO_SESSION;
  if (logOn(ILogger::Debug))
    P11D_DEBUG("PKCS11Device::signRSAwithMechanis. Session handle: " + handleToHexString(hSession) +
             ", key handle: " + handleToHexString(key) + ", mechanism type: " + handleToHexString(mechanism));
  return sign("signRSAWithMechanism", mechanism, key, data, dataLen, signature, signatureLen, contextPin,
              contextPinLen);
}

int PKCS11Device::signECDSA(CK_OBJECT_HANDLE key, const unsigned char* data, int dataLen, unsigned char* signature,
                            CK_ULONG& signatureLen, const unsigned char* contextPin, int contextPinLen)
{
  if (noSession("signECDSA"))
    return E_P11D_NO_SESSION;
  if (logOn(ILogger::Debug))
    P11D_DEBUG("PKCS11Device::signECDSA. Session handle: " + handleToHexString(hSession) +
             ", key handle: " + handleToHexString(key));
  return sign("signECDSA", CKM_ECDSA, key, data, dataLen, signature, signatureLen, contextPin, contextPinLen);
}

int PKCS11Device::verifyRSA(CK_OBJECT_HANDLE key, const unsigned char* data, int dataLen,
                            const unsigned char* signature, CK_ULONG signatureLen)
{
  if (noSession("verifyRSA"))
    return E_P11D_NO_SESSION;
  ModuleLock lock(syncName, useOsLocking);
  CK_MECHANISM mech = {CKM_RSA_PKCS, nullptr, 0};
  lastRv = fl()->C_VerifyInit(hSession, &mech, key);
  if (lastRv != CKR_OK) {
    reportError("verifyRSA", "C_VerifyInit", E_P11D_PKCS, lastRv);
    return E_P11D_PKCS;
  }
  lastRv = fl()->C_Verify(hSession, bytes(data), dataLen > 0 ? static_cast<CK_ULONG>(dataLen) : 0, bytes(signature),
                          signatureLen);
  if (lastRv != CKR_OK) {
    reportError("verifyRSA", "C_Verify", E_P11D_PKCS, lastRv);
    return E_P11D_PKCS;
  }
  return 0;
}

bool PKCS11Device::decryptionKeyUnusable(CK_RV rv)
{
  switch (rv) {
  case CKR_TOKEN_NOT_PRESENT:
  case CKR_DEVICE_REMOVED:
  case CKR_SESSION_HANDLE_INVALID:
  case CKR_SESSION_CLOSED:
  case CKR_USER_NOT_LOGGED_IN:
  case CKR_KEY_HANDLE_INVALID:
  case CKR_KEY_TYPE_INCONSISTENT:
  case CKR_KEY_FUNCTION_NOT_PERMITTED:
  case CKR_MECHANISM_INVALID:
  case CKR_CRYPTOKI_NOT_INITIALIZED:
    return true;
  default:
    return false;
  }
}

int PKCS11Device::decryptRSA(CK_OBJECT_HANDLE key, const unsigned char* encrypted, int encryptedLen,
                             unsigned char* out, CK_ULONG& outLen)
{
  if (noSession("decryptRSA"))
    return E_P11D_NO_SESSION;
  ModuleLock lock(syncName, useOsLocking);
  CK_MECHANISM mech = {CKM_RSA_PKCS, nullptr, 0};
  lastRv = fl()->C_DecryptInit(hSession, &mech, key);
  if (lastRv != CKR_OK) {
    reportError("decryptRSA", "C_DecryptInit", E_P11D_PKCS, lastRv);
    recoverSession();
    return E_P11D_PKCS;
  }
  const CK_ULONG capacity = outLen;
  lastRv = fl()->C_Decrypt(hSession, bytes(encrypted), encryptedLen > 0 ? static_cast<CK_ULONG>(encryptedLen) : 0,
                           out, &outLen);
  if (lastRv == CKR_OK && outLen > capacity) {
    lastRv = CKR_BUFFER_TOO_SMALL;
    outLen = 0;
  }
  if (lastRv != CKR_OK) {
    if (decryptionKeyUnusable(lastRv))
      reportError("decryptRSA", "C_Decrypt", E_P11D_PKCS, lastRv);
    else
      P11D_DEBUG("PKCS11Device::decryptRSA. C_Decrypt refused the ciphertext: " + getPKCS11LibErrTxt(lastRv, ml::EN));
    // A refused ciphertext leaves the session as it was; any other failure
    // (CKR_GENERAL_ERROR of a key that does not fit, a lost session) may
    // not.
    if (lastRv != CKR_ENCRYPTED_DATA_INVALID && lastRv != CKR_ENCRYPTED_DATA_LEN_RANGE &&
        lastRv != CKR_BUFFER_TOO_SMALL)
      recoverSession();
    return E_P11D_PKCS;
  }
  return 0;
}

int PKCS11Device::generateRandom(unsigned char* out, CK_ULONG length)
{
  if (noSession("generateRandom"))
    return E_P11D_NO_SESSION;
  ModuleLock lock(syncName, useOsLocking);
  lastRv = fl()->C_GenerateRandom(hSession, out, length);
  if (lastRv != CKR_OK) {
    reportError("generateRandom", "C_GenerateRandom", E_P11D_PKCS, lastRv);
    return E_P11D_PKCS;
  }
  return 0;
}

// ---------------------------------------------------------------------------
// Key generation, key agreement and wrapping

int PKCS11Device::generateRSAKeyPair(CK_OBJECT_HANDLE& hPrivateKey, CK_OBJECT_HANDLE& hPublicKey,
                                     CK_ULONG modulusBits, const unsigned char* publicExponent,
                                     int publicExponentLen, int canSign, int canDecrypt, const char* label,
                                     const unsigned char* id, int idLen, const unsigned char* subject,
                                     CK_ULONG subjectLen)
{
  if (noSession("generateRSAKeyPair"))
    return E_P11D_NO_SESSION;
  CK_OBJECT_CLASS pubCls = CKO_PUBLIC_KEY;
  CK_OBJECT_CLASS prvCls = CKO_PRIVATE_KEY;
  CK_KEY_TYPE kt = CKK_RSA;
  CK_ULONG bits = modulusBits;
  const CK_ULONG expLen = publicExponentLen > 0 ? static_cast<CK_ULONG>(publicExponentLen) : 0;
  CK_ATTRIBUTE pub[11];
  CK_ATTRIBUTE prv[12];
  CK_ULONG np = 0;
  CK_ULONG nv = 0;
  if (!isLuna) {
    add(pub, np, CKA_CLASS, &pubCls, sizeof pubCls);
    add(pub, np, CKA_TOKEN, &kTrue, 1);
    add(pub, np, CKA_KEY_TYPE, &kt, sizeof kt);
    add(pub, np, CKA_MODULUS_BITS, &bits, sizeof bits);
    add(pub, np, CKA_PUBLIC_EXPONENT, publicExponent, expLen);
    add(prv, nv, CKA_CLASS, &prvCls, sizeof prvCls);
    add(prv, nv, CKA_TOKEN, &kTrue, 1);
    add(prv, nv, CKA_PRIVATE, &kTrue, 1);
    add(prv, nv, CKA_KEY_TYPE, &kt, sizeof kt);
    add(prv, nv, CKA_SENSITIVE, &kTrue, 1);
    add(prv, nv, CKA_DECRYPT, canDecrypt != 0 ? &kTrue : &kFalse, 1);
    add(prv, nv, CKA_SIGN, canSign != 0 ? &kTrue : &kFalse, 1);
  } else {
    add(pub, np, CKA_CLASS, &pubCls, sizeof pubCls);
    add(pub, np, CKA_KEY_TYPE, &kt, sizeof kt);
    add(pub, np, CKA_TOKEN, &kTrue, 1);
    add(pub, np, CKA_ENCRYPT, &kTrue, 1);
    add(pub, np, CKA_VERIFY, &kTrue, 1);
    add(pub, np, CKA_WRAP, &kTrue, 1);
    add(pub, np, CKA_MODULUS_BITS, &bits, sizeof bits);
    add(pub, np, CKA_PUBLIC_EXPONENT, publicExponent, expLen);
    add(prv, nv, CKA_CLASS, &prvCls, sizeof prvCls);
    add(prv, nv, CKA_KEY_TYPE, &kt, sizeof kt);
    add(prv, nv, CKA_TOKEN, &kTrue, 1);
    add(prv, nv, CKA_PRIVATE, &kTrue, 1);
    add(prv, nv, CKA_SENSITIVE, &kTrue, 1);
    add(prv, nv, CKA_DECRYPT, &kTrue, 1);
    add(prv, nv, CKA_SIGN, &kTrue, 1);
    add(prv, nv, CKA_UNWRAP, &kTrue, 1);
    add(prv, nv, CKA_EXTRACTABLE, &kFalse, 1);
  }
  addId(pub, np, id, idLen);
  addLabel(pub, np, label);
  addBytes(pub, np, CKA_SUBJECT, subject, subjectLen);
  addId(prv, nv, id, idLen);
  addLabel(prv, nv, label);
  addBytes(prv, nv, CKA_SUBJECT, subject, subjectLen);
  CK_MECHANISM mech = {CKM_RSA_PKCS_KEY_PAIR_GEN, nullptr, 0};
  ModuleLock lock(syncName, useOsLocking);
  lastRv = fl()->C_GenerateKeyPair(hSession, &mech, pub, np, prv, nv, &hPublicKey, &hPrivateKey);
  if (lastRv != CKR_OK) {
    reportError("generateRSAKeyPair", "C_GenerateKeyPair", E_P11D_PKCS, lastRv);
    return E_P11D_PKCS;
  }
  return 0;
}

int PKCS11Device::deriveAndRead(const char* operation, CK_OBJECT_HANDLE baseKey, const unsigned char* peerPoint,
                                CK_ULONG peerPointLen, CK_ATTRIBUTE* tmpl, CK_ULONG count, unsigned char* out,
                                CK_ULONG wantLen)
{
  CK_ECDH1_DERIVE_PARAMS params = {CKD_NULL, 0, nullptr, peerPointLen, bytes(peerPoint)};
  CK_MECHANISM mech = {CKM_ECDH1_DERIVE, &params, sizeof params};
  CK_OBJECT_HANDLE derived = 0;
  lastRv = fl()->C_DeriveKey(hSession, &mech, baseKey, tmpl, count, &derived);
  if (lastRv != CKR_OK) {
    reportError(operation, "C_DeriveKey", E_P11D_PKCS, lastRv);
    // A refused peer point leaves the session as it was; see sign.
    if (lastRv != CKR_MECHANISM_PARAM_INVALID && lastRv != CKR_DOMAIN_PARAMS_INVALID)
      recoverSession();
    return E_P11D_PKCS;
  }
  unsigned char value[128] = {};
  CK_ATTRIBUTE a = {CKA_VALUE, value, sizeof value};
  lastRv = fl()->C_GetAttributeValue(hSession, derived, &a, 1);
  if (lastRv == CKR_OK && a.ulValueLen > sizeof value)
    lastRv = CKR_BUFFER_TOO_SMALL;
  // The derived secret lives only as long as it takes to read it.
  fl()->C_DestroyObject(hSession, derived);
  int r = 0;
  if (lastRv != CKR_OK) {
    reportError(operation, "C_GetAttributeValue", E_P11D_PKCS, lastRv);
    if (lastRv != CKR_BUFFER_TOO_SMALL)
      recoverSession();
    r = E_P11D_PKCS;
  } else if (a.ulValueLen != wantLen) {
    r = E_P11D_PKCS;
  } else {
    std::memcpy(out, value, wantLen);
  }
  ZeroizeMemory(value, sizeof value);
  return r;
}

int PKCS11Device::generateDHSecret(const unsigned char* peerPoint, CK_ULONG peerPointLen,
                                   CK_OBJECT_HANDLE privateKey, unsigned char* secret, CK_ULONG& secretLen)
{
  if (noSession("generateDHSecret"))
    return E_P11D_NO_SESSION;
  if (secret == nullptr || secretLen < 32)
    return E_P11D_PKCS;  // no room for the 32-byte secret
  CK_OBJECT_CLASS cls = CKO_SECRET_KEY;
  CK_KEY_TYPE kt = CKK_GENERIC_SECRET;
  CK_ULONG valueLen = 32;
  CK_ATTRIBUTE t[6];
  CK_ULONG n = 0;
  add(t, n, CKA_CLASS, &cls, sizeof cls);
  add(t, n, CKA_KEY_TYPE, &kt, sizeof kt);
  add(t, n, CKA_PRIVATE, &kFalse, 1);
  add(t, n, CKA_SENSITIVE, &kFalse, 1);
  add(t, n, CKA_EXTRACTABLE, &kTrue, 1);
  add(t, n, CKA_VALUE_LEN, &valueLen, sizeof valueLen);
  const int r = deriveAndRead("generateDHSecret", privateKey, peerPoint, peerPointLen, t, n, secret, 32);
  if (r == 0)
    secretLen = 32;
  return r;
}

int PKCS11Device::deriveECKey(unsigned char* out, unsigned int outLen, const unsigned char* peerPoint,
                              unsigned int peerPointLen, const unsigned char* keyId, unsigned int keyIdLen)
{
  if (noSession("deriveKey"))
    return E_P11D_NO_SESSION;
  if (keyIdLen > 256) {
    reportError("deriveKey", "keyIdLen > 256", E_P11D_PARAMS, 0);
    return E_P11D_PARAMS;
  }
  unsigned char id[256];
  if (keyIdLen > 0)
    std::memcpy(id, keyId, keyIdLen);
  CK_OBJECT_HANDLE key = 0;
  const int found = getECPrivateKeyHandle(key, nullptr, id, keyIdLen, nullptr, 0, nullptr, 0);
  if (found != 0)
    return found;
  CK_OBJECT_CLASS cls = CKO_SECRET_KEY;
  CK_KEY_TYPE kt = CKK_GENERIC_SECRET;
  CK_ULONG valueLen = outLen;
  CK_ATTRIBUTE t[10];
  CK_ULONG n = 0;
  add(t, n, CKA_CLASS, &cls, sizeof cls);
  add(t, n, CKA_KEY_TYPE, &kt, sizeof kt);
  add(t, n, CKA_ENCRYPT, &kTrue, 1);
  add(t, n, CKA_DECRYPT, &kTrue, 1);
  add(t, n, CKA_SENSITIVE, &kFalse, 1);
  add(t, n, CKA_WRAP, &kTrue, 1);
  add(t, n, CKA_UNWRAP, &kTrue, 1);
  add(t, n, CKA_VALUE_LEN, &valueLen, sizeof valueLen);
  add(t, n, CKA_TOKEN, &kFalse, 1);
  add(t, n, CKA_EXTRACTABLE, &kTrue, 1);
  return deriveAndRead("deriveKey", key, peerPoint, peerPointLen, t, n, out, outLen);
}

int PKCS11Device::generateSessionKey(const unsigned char* value, CK_ULONG valueLen, CK_OBJECT_HANDLE& h)
{
  // A session object: it must never outlive the wrap that needs it.
  static const char kLabel[] = "session key";
  if (!module)
    return E_P11D_PKCS;
  CK_OBJECT_CLASS cls = CKO_SECRET_KEY;
  CK_KEY_TYPE kt = CKK_GENERIC_SECRET;
  CK_ATTRIBUTE t[9];
  CK_ULONG n = 0;
  add(t, n, CKA_CLASS, &cls, sizeof cls);
  add(t, n, CKA_KEY_TYPE, &kt, sizeof kt);
  add(t, n, CKA_TOKEN, &kFalse, 1);
  add(t, n, CKA_SENSITIVE, &kTrue, 1);
  add(t, n, CKA_LABEL, kLabel, sizeof kLabel - 1);
  add(t, n, CKA_EXTRACTABLE, &kTrue, 1);
  add(t, n, CKA_WRAP, &kTrue, 1);
  add(t, n, CKA_DERIVE, &kTrue, 1);
  add(t, n, CKA_VALUE, value, valueLen);
  lastRv = fl()->C_CreateObject(hSession, t, n, &h);
  if (lastRv != CKR_OK) {
    reportError("generateSessionKey", "C_CreateObject", E_P11D_PKCS, lastRv);
    return E_P11D_PKCS;
  }
  return 0;
}

int PKCS11Device::wrapKey(CK_OBJECT_HANDLE wrappingKey, const unsigned char* keyValue, CK_ULONG keyValueLen,
                          unsigned char* wrapped, CK_ULONG& wrappedLen)
{
  if (noSession("wrapKey"))
    return E_P11D_NO_SESSION;
  CK_OBJECT_HANDLE temp = 0;
  const int r = generateSessionKey(keyValue, keyValueLen, temp);
  if (r != 0)
    return r;
  CK_MECHANISM mech = {CKM_AES_KEY_WRAP, nullptr, 0};
  const CK_ULONG capacity = wrappedLen;
  lastRv = fl()->C_WrapKey(hSession, &mech, wrappingKey, temp, wrapped, &wrappedLen);
  if (lastRv == CKR_OK && wrappedLen > capacity) {
    lastRv = CKR_BUFFER_TOO_SMALL;
    wrappedLen = 0;
  }
  if (lastRv != CKR_OK) {
    const CK_RV wrapRv = lastRv;
    fl()->C_DestroyObject(hSession, temp);
    lastRv = wrapRv;
    reportError("wrapKey", "C_WrapKey", E_P11D_PKCS, lastRv);
    return E_P11D_PKCS;
  }
  lastRv = fl()->C_DestroyObject(hSession, temp);
  if (lastRv != CKR_OK) {
    reportError("wrapKey", "C_DestroyObject", E_P11D_PKCS, lastRv);
    return E_P11D_PKCS;
  }
  return 0;
}

int PKCS11Device::unwrapKey(CK_OBJECT_HANDLE unwrappingKey, const unsigned char* wrapped, CK_ULONG wrappedLen,
                            CK_OBJECT_HANDLE& h, UNWRAP_TYPE type)
{
  if (noSession("unwrapKey"))
    return E_P11D_NO_SESSION;
  CK_OBJECT_CLASS cls = CKO_SECRET_KEY;
  CK_KEY_TYPE kt = CKK_GENERIC_SECRET;
  CK_ATTRIBUTE t[4];
  CK_ULONG n = 0;
  add(t, n, CKA_CLASS, &cls, sizeof cls);
  add(t, n, CKA_KEY_TYPE, &kt, sizeof kt);
  add(t, n, CKA_TOKEN, &kFalse, 1);
  if (type == 0)
    add(t, n, CKA_EXTRACTABLE, &kTrue, 1);
  else if (type == 1)
    add(t, n, CKA_EXTRACTABLE, &kFalse, 1);
  CK_MECHANISM mech = {CKM_AES_KEY_WRAP, nullptr, 0};
  lastRv = fl()->C_UnwrapKey(hSession, &mech, unwrappingKey, bytes(wrapped), wrappedLen, t, n, &h);
  if (lastRv != CKR_OK) {
    reportError("unwrapKey", "C_UnwrapKey", E_P11D_PKCS, lastRv);
    return E_P11D_PKCS;
  }
  return 0;
}
