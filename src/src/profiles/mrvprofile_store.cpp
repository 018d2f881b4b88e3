#include "src/src/profiles/mrvprofile_store.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <stdexcept>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include <dirent.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include "src/src/config/cfgio.h"
#include "libut/StrUtils.h"
#include "libut/SystemRoot.h"
#include "src/api/core/MrvApiException.h"
#include "src/db/FileSemaphore.h"
#include "src/db/db_mrv.h"
#include "src/misc/pathutils.h"
#include "src/src/net/srvdsc.h"

namespace {

const int kNoProfileName = 177;  // a profile without a name cannot be saved

#ifndef MORVELAN_INSTALL_PREFIX
#define MORVELAN_INSTALL_PREFIX "/opt/morvelan_signer"
#endif

const char kUserFile[] = "~/.mrvprofiles.conf";
const char kSysFileOpt[] = "/opt/morvelan/etc/mrvprofiles.conf";
const char kSysFileEtc[] = "/etc/morvelan/mrvprofiles.conf";
const char kSignerUserFile[] = "~/.davuzudezprofiles.conf";
const char kSignerSysFileEtc[] = "/etc/morvelan_signer/mrvprofiles.conf";
const char kEtcFile[] = "/etc/mrvprofiles.conf";  // below an installed tree

const char kHomeNode[] = "\\MRV_HOME\\";

// A system file under the tree's system folder, kept for the life of the process.
const std::string* systemFile(const char* path) { return new std::string(suiteSystemPath(path)); }

const std::string* ownFile(std::string path) { return new std::string(std::move(path)); }

std::string withoutClosingSlash(std::string path)
{
  while (path.size() > 1 && path.back() == '/')
    path.pop_back();
  return path;
}

// What lies directly below a node: values only, sub-keys not counted.
const UCMNodeType kValueMask = static_cast<UCMNodeType>(UCM_LONG | UCM_STRING | UCM_BINARY);

std::string expandHome(const char* path)
{
  const char* p = path ? path : "";
  if (p[0] == '~' && p[1] == '/') {
    const char* home = std::getenv("HOME");
    return std::string(home ? home : "/") + (p + 1);
  }
  return p;
}

std::string nodeOf(const std::string& name) { return "\\" + name + "\\"; }

bool hasValuesBelow(const UniversalConfMgr& store, const std::string& prefix)
{
  UniversalConfMgr::Iterator it;
  return store.getIterator(it, prefix.c_str(), kValueMask);
}

// The file an operation on the medium works on; MrvApiException 20 when there
// is none (a caller's file without a path, or an unknown medium).
std::string fileOf(int medium, const char* path)
{
  const char* name = getCfgFileName(medium, path);
  if (!name || !*name)
    throw MrvApiException(EMRV_API_INV_PAR, "Brak nazwy pliku z profilami");
  return name;
}

// Whole-file changes of a profile file hold this lock from load to save, so
// that two writers never lose each other's profiles.
std::string lockPathOf(const std::string& fileName) { return expandHome(fileName.c_str()) + ".lck"; }

void loadIfExists(UniversalConfMgr& store, const std::string& fileName)
{
  const std::string expanded = expandHome(fileName.c_str());
  if (fileExists(expanded.c_str()))
    store.loadFromFile(fileName.c_str());
}

// The database files a profile's file database may create in its directory,
// besides the numbered CRL files.
std::vector<std::string> dbFileNames()
{
  std::vector<std::string> names(DbMrv::m_dbFileNames, DbMrv::m_dbFileNames + DbMrv::kDbFileCount);
  for (const char* extra : {"netCertTime.dta", "netCertTime.idx", "db.lck", "crl_idx.chk", "crl_idx.asn.bak",
                            "crl_idx.chk.bak", "crl_rollback_log.txt", "crt_journal"}) {
    bool present = false;
    for (const std::string& n : names)
      present = present || n == extra;
    if (!present)
      names.emplace_back(extra);
  }
  return names;
}

bool endsWith(const std::string& text, const char* suffix)
{
  const size_t n = std::strlen(suffix);
  return text.size() >= n && text.compare(text.size() - n, n, suffix) == 0;
}

// "<n>.crl", "<n>.chk" and their ".bak" copies, as the CRL store names them.
bool isNumberedCrlFile(std::string name)
{
  if (endsWith(name, ".bak"))
    name.resize(name.size() - 4);
  if (!endsWith(name, ".crl") && !endsWith(name, ".chk"))
    return false;
  name.resize(name.size() - 4);
  size_t i = (!name.empty() && name[0] == '-') ? 1 : 0;
  if (i == name.size())
    return false;
  for (; i < name.size(); ++i)
    if (name[i] < '0' || name[i] > '9')
      return false;
  return true;
}

std::vector<std::string> numberedCrlFiles(const std::string& dir)
{
  std::vector<std::string> out;
  DIR* d = ::opendir(dir.c_str());
  if (!d)
    return out;
  while (const dirent* e = ::readdir(d))
    if (isNumberedCrlFile(e->d_name))
      out.emplace_back(e->d_name);
  ::closedir(d);
  return out;
}

}  // namespace

// ---------------------------------------------------------------- file names

std::string& getStrUserCfgFilePath()
{
  static std::string* text = new std::string;
  return *text;
}

std::string& getStrSysCfgFilePath()
{
  static std::string* text = new std::string;
  return *text;
}

std::string& getStrDbInstDir()
{
  static std::string* text = new std::string;
  return *text;
}

namespace {

std::string installPrefix() { return withoutClosingSlash(MORVELAN_INSTALL_PREFIX); }

// `path` with its links resolved, as /proc/self/exe names the program; as
// given when it does not exist.
std::string resolved(const std::string& path)
{
  char* real = ::realpath(path.c_str(), nullptr);
  if (real == nullptr)
    return path;
  std::string out(real);
  std::free(real);
  return out;
}

// The folder above the running program's folder, "" when it cannot be read.
std::string programTree()
{
  char target[4096];
  const ssize_t n = ::readlink("/proc/self/exe", target, sizeof target - 1);
  if (n <= 0)
    return std::string();
  std::string path(target, static_cast<size_t>(n));
  for (int up = 0; up < 2; ++up) {
    const size_t slash = path.find_last_of('/');
    if (slash == std::string::npos)
      return std::string();
    path.resize(slash);
  }
  return path.empty() ? std::string("/") : path;
}

}  // namespace

const std::string& chooseSystemProfileFile(const std::string& installed, const std::string& beside,
                                           const std::string& system)
{
  for (const std::string* candidate : {&installed, &beside, &system})
    if (!candidate->empty() && fileExists(candidate->c_str()))
      return *candidate;
  return installed;
}

const char* getDefaultCfgFileNameForMorvelan(int medium)
{
  switch (medium) {
  case PROFILE_MEDIA_USER: return kUserFile;
  case PROFILE_MEDIA_SYSTEM: {
    // The core's own prefix, then the tree the program was copied in, then
    // the system's folder. The installed signer's tree (the install prefix)
    // keeps its etc/ file for the signer's profiles alone.
    static const std::string* const opt = systemFile(kSysFileOpt);
    static const std::string* const etc = systemFile(kSysFileEtc);
    static const std::string* const beside = [] {
      const std::string tree = programTree();
      return ownFile(tree.empty() || tree == resolved(installPrefix()) ? std::string() : tree + kEtcFile);
    }();
    return chooseSystemProfileFile(*opt, *beside, *etc).c_str();
  }
  default: return nullptr;
  }
}

const char* getDefaultCfgFileNameForMorvelanSigner(int medium)
{
  switch (medium) {
  case PROFILE_MEDIA_USER: return kSignerUserFile;
  case PROFILE_MEDIA_SYSTEM: {
    // Under the install prefix, then in the tree the program was copied in,
    // then in the system's folder.
    static const std::string* const installed = ownFile(installPrefix() + kEtcFile);
    static const std::string* const etc = systemFile(kSignerSysFileEtc);
    static const std::string* const beside = [] {
      const std::string tree = programTree();
      return ownFile(tree.empty() ? std::string() : tree + kEtcFile);
    }();
    return chooseSystemProfileFile(*installed, *beside, *etc).c_str();
  }
  default: return nullptr;
  }
}

const char* getDefaultCfgFileName(int medium)
{
  if (medium == PROFILE_MEDIA_USER && !getStrUserCfgFilePath().empty())
    return getStrUserCfgFilePath().c_str();
  if (medium == PROFILE_MEDIA_SYSTEM && !getStrSysCfgFilePath().empty())
    return getStrSysCfgFilePath().c_str();
  return getDefaultCfgFileNameForMorvelan(medium);
}

const char* getCfgFileName(int medium, const char* path)
{
  return medium == PROFILE_MEDIA_PATH ? path : getDefaultCfgFileName(medium);
}

bool setDefaultCfgFileName(int medium, const char* path)
{
  if (medium == PROFILE_MEDIA_USER)
    getStrUserCfgFilePath() = path ? path : "";
  else if (medium == PROFILE_MEDIA_SYSTEM)
    getStrSysCfgFilePath() = path ? path : "";
  else
    return false;
  return true;
}

bool fileExists(const char* path)
{
  if (!path)
    return false;
  FILE* f = std::fopen(path, "r");
  if (!f)
    return false;
  std::fclose(f);
  return true;
}

bool dirExists(const char* path)
{
  struct stat st;
  return path && ::stat(path, &st) == 0;
}

void setDefaultDbInstDir(const char* path) { getStrDbInstDir() = path ? path : ""; }

bool getDefaultDbInstDir(std::string& out)
{
  if (!getStrDbInstDir().empty()) {
    out = getStrDbInstDir();
    return true;
  }
  const char* sys = getDefaultCfgFileName(PROFILE_MEDIA_SYSTEM);
  if (!sys || !*sys)
    return false;
  const std::string name(sys);
  const size_t slash = name.rfind('/');
  out = (slash == std::string::npos ? std::string() : name.substr(0, slash + 1)) + "db/";
  return true;
}

// ---------------------------------------------------------------- reading

void readAcceptedKeyUsages(UniversalConfMgr& store, const std::string& prefix,
                           std::map<std::string, ASNobjectId>& usages)
{
  UniversalConfMgr::Iterator it;
  if (!store.getIterator(it, (prefix + "extKeyUsages\\").c_str(), UCM_STRING))
    return;
  for (; !it.atEnd; ++it) {
    std::string caption, text;
    try {
      it.getDescr(nullptr, &caption, nullptr);
      it.getData(text);
    } catch (const std::exception&) {
      throw MrvApiException(EMRV_INV_REG, "Błąd odczytu akceptowanych rozszerzonych zastosowań klucza z rejestru");
    }
    ASNobjectId oid;
    if (oid.build(text.c_str()) != 1)
      throw MrvApiException(EMRV_INV_REG, "Niepoprawna wartość rozszerzonego zastosowania klucza w rejestrze");
    usages[caption] = oid;
  }
}

void MrvProfile::readSrvConf(UniversalConfMgr& store, const std::string& prefix)
{
  // Servers of the node join those already held; a sequence number the
  // profile already uses keeps the profile's server.
  std::map<int, SrvParams> servers;
  readAllServers(&store, prefix.c_str(), servers);
  for (auto& s : servers)
    m_servers.emplace(s.first, std::move(s.second));

  std::string address, sealId, user;
  if (readVardoConfiguration(&store, prefix.c_str(), address, sealId, user)) {
    m_vardoAddress = address;
    m_vardoSealId = sealId;
    m_vardoUser = user;
  }

  // The trusted-list manager is given the proxy of the bound profile by the
  // configuration manager; reading a profile does not touch it.
  bool useSystem = false;
  std::string host, proxyUser, password;
  int port = 0;
  if (readProxy(&store, prefix.c_str(), useSystem, host, port, proxyUser, password)) {
    m_useSystemProxySettings = useSystem;
    m_proxyAddress = host;
    m_proxyPort = port;
    m_proxyUser = proxyUser;
    m_proxyPassword.swap(password);
  }
  std::fill(password.begin(), password.end(), '\0');
}

MrvProfile* readProfile(UniversalConfMgr& store, const char* name)
{
  if (!name)
    return nullptr;
  try {
    const std::string prefix = nodeOf(name);
    if (!hasValuesBelow(store, prefix))
      return nullptr;
    long type = 0;
    if (!store.getData((prefix + "Type").c_str(), type, false))
      return nullptr;
    if (type != MRVPROFILE_TYPE_PKCS12 && type != MRVPROFILE_TYPE_VORTA23 && type != MRVPROFILE_TYPE_PKCS11 &&
        type != MRVPROFILE_TYPE_MEMORY)
      return nullptr;
    std::unique_ptr<MrvProfile> profile(createProfileOfType(type));
    if (!profile)
      return nullptr;

    readAcceptedKeyUsages(store, prefix, profile->getAcceptedExtKeyUsages());
    profile->readSrvConf(store, prefix);
    profile->setNameFromStore(name);

    std::string text;
    if (store.getData((prefix + "RootsFile").c_str(), text, false))
      profile->setAttr(MRVPROFILE_ATTR_ROOTS_FILE, text);
    if (store.getData((prefix + "RootsReg").c_str(), text, false))
      profile->setAttr(MRVPROFILE_ATTR_ROOTS_REG, text);
    long emptyPassword = 0;
    if (store.getData((prefix + "RootsEmptyPassword").c_str(), emptyPassword, false)) {
      const int64_t value = emptyPassword;
      profile->setAttr(MRVPROFILE_ATTR_ROOTS_EMPTY_PASSWORD, reinterpret_cast<const char*>(&value),
                       static_cast<long>(sizeof value));
    }
    if (store.getData((prefix + "VrtLibPath").c_str(), text, false))
      profile->setAttr(MRVPROFILE_ATTR_VORTA_LIB, text);

    if (!profile->loadCfgDependingOnDevType(&store, prefix))
      return nullptr;

    CfgIo io(store, prefix);
    profile->getDbConfig().loadCfg(io);
    return profile.release();
  } catch (...) {
    return nullptr;
  }
}

// ---------------------------------------------------------------- writing

void MrvProfile::saveProfile(ProfileMedia medium, const char* path) const
{
  if (m_name.empty())
    throw MrvApiException(kNoProfileName);
  const std::string fileName = fileOf(medium, path);
  FileSemaphore sem(lockPathOf(fileName));
  SemGuard lock(sem, 1);

  // The file is read and written under its own lock too, which the desktop
  // programs' writers of the same file take.
  UniversalConfMgr saved;
  saved.updateFile(fileName.c_str(), [&](UniversalConfMgr& store) {
    const std::string prefix = nodeOf(m_name);
    store.remove(prefix.c_str());
    store.setData((prefix + "Type").c_str(), static_cast<long>(m_type));
    if (!m_rootsFile.empty())
      store.setData((prefix + "RootsFile").c_str(), m_rootsFile.c_str());
    if (!m_rootsReg.empty())
      store.setData((prefix + "RootsReg").c_str(), m_rootsReg.c_str());
    store.setData((prefix + "RootsEmptyPassword").c_str(), static_cast<long>(m_rootsEmptyPassword));
    if (!m_vortaLib.empty())
      store.setData((prefix + "VrtLibPath").c_str(), m_vortaLib.c_str());

    if (m_type != MRVPROFILE_TYPE_MEMORY) {
      CfgIo io(store, prefix);
      m_dbConfig.saveCfg(io);
    }

    const std::string usagesNode = prefix + "extKeyUsages\\";
    store.remove(usagesNode.c_str());
    for (const auto& u : m_extKeyUsages) {
      std::string oid;
      u.second.convToString(oid);
      store.setData((usagesNode + u.first).c_str(), oid.c_str());
    }

    writeAllServers(&store, prefix.c_str(), m_servers);
    writeVardoConfiguration(&store, prefix.c_str(), m_vardoAddress.c_str(), m_vardoSealId.c_str(),
                            m_vardoUser.c_str());
    writeProxy(&store, prefix.c_str(), m_useSystemProxySettings, m_proxyAddress.c_str(), m_proxyPort,
               m_proxyUser.c_str(), m_proxyPassword.c_str());

    saveCfgDependingOnProfileType(&store, prefix);

    if (medium == PROFILE_MEDIA_USER) {
      const std::time_t now = std::time(nullptr);
      std::tm local{};
      localtime_r(&now, &local);
      char stamp[32];
      std::snprintf(stamp, sizeof stamp, "%.4d%.2d%.2d%.2d%.2d%.2d", local.tm_year + 1900, local.tm_mon + 1,
                    local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec);
      store.setData((prefix + "LastProfileUpdate").c_str(), stamp);
    }
  });
}

void MrvProfile::saveProfileWithRollbackIfError(ProfileMedia medium, const char* path)
{
  try {
    saveProfile(medium, path);
  } catch (...) {
    // Back to the shared settings the file still holds; the typed ones stay.
    try {
      UniversalConfMgr store;
      loadIfExists(store, fileOf(medium, path));
      std::unique_ptr<MrvProfile> stored(readProfile(store, m_name.c_str()));
      if (stored) {
        // The no-proxy list and the texts of ids 43 to 52 are not kept in
        // the file: they stay as they are.
        const std::string noProxy = m_noProxyList;
        const std::vector<std::string> texts(std::begin(m_extraTexts), std::end(m_extraTexts));
        MrvProfile::operator=(*stored);
        m_noProxyList = noProxy;
        std::copy(std::begin(texts), std::end(texts), std::begin(m_extraTexts));
      }
    } catch (...) {
    }
    throw;
  }
}

void removeProfile(ProfileMedia medium, const char* path, const char* name)
{
  const std::string fileName = fileOf(medium, path);
  FileSemaphore sem(lockPathOf(fileName));
  SemGuard lock(sem, 1);
  // A missing file is an error, as on loading it.
  if (!fileExists(expandHome(fileName.c_str()).c_str())) {
    UniversalConfMgr missing;
    missing.loadFromFile(fileName.c_str());
  }
  UniversalConfMgr store;
  store.updateFile(fileName.c_str(), [name](UniversalConfMgr& now) {
    if (name)
      now.remove(nodeOf(name).c_str());
  });
}

void removeProfile(ProfileMedia medium, const char* path, const MrvProfile* profile)
{
  removeProfile(medium, path, profile ? profile->getName().c_str() : nullptr);
}

// ---------------------------------------------------------------- enumeration

MrvProfile* getProfileByName(ProfileMedia medium, const char* path, const char* name)
{
  try {
    UniversalConfMgr store;
    store.loadFromFile(fileOf(medium, path).c_str());
    return readProfile(store, name);
  } catch (...) {
    return nullptr;
  }
}

namespace {

std::string childName(const UniversalConfMgr::Iterator& it)
{
  std::string name;
  it.getDescr(nullptr, &name, nullptr);
  if (!name.empty() && name.back() == '\\')
    name.pop_back();
  return name;
}

// The node that the signing application adds to the user's file to keep the
// session of a token profile open: when that profile is not in the file, the
// node holds this one value and nothing else, and is no profile.
bool isKeepSessionNode(const UniversalConfMgr& store, const std::string& name)
{
  const std::string prefix = nodeOf(name);
  UniversalConfMgr::Iterator it;
  if (store.getIterator(it, prefix.c_str(), UCM_KEY))
    return false;
  if (!store.getIterator(it, prefix.c_str(), kValueMask))
    return false;
  std::string value;
  it.getDescr(nullptr, &value, nullptr);
  ++it;
  return it.atEnd && strcasecmp(value.c_str(), "PKCS11KeepSessionOpen") == 0;
}

void skipNonProfiles(const UniversalConfMgr& store, UniversalConfMgr::Iterator& it)
{
  while (!it.atEnd && isKeepSessionNode(store, childName(it)))
    ++it;
}

}  // namespace

ProfileIterator::ProfileIterator(const char* fileName) : m_store(new UniversalConfMgr)
{
  m_store->loadFromFile(fileName);
  m_store->getIterator(m_it, "\\", UCM_KEY);
  skipNonProfiles(*m_store, m_it);
}

ProfileIterator::~ProfileIterator() = default;

void ProfileIterator::advance()
{
  ++m_it;
  skipNonProfiles(*m_store, m_it);
}

long ProfileIterator::count() const
{
  long n = 0;
  UniversalConfMgr::Iterator it;
  m_store->getIterator(it, "\\", UCM_KEY);
  for (skipNonProfiles(*m_store, it); !it.atEnd; ++it, skipNonProfiles(*m_store, it))
    ++n;
  return n;
}

std::string ProfileIterator::currentName() const { return childName(m_it); }

void getProfileIterator(ProfileMedia medium, const char* path, long* count, ProfileIterator** out)
{
  if (out)
    *out = nullptr;
  if (count)
    *count = 0;
  const std::string fileName = fileOf(medium, path);
  // No file yet (a first start) is a store without profiles; a file that is
  // there but cannot be read is still the store's failure.
  struct stat st;
  if (::stat(expandHome(fileName.c_str()).c_str(), &st) != 0 && errno == ENOENT)
    return;
  std::unique_ptr<ProfileIterator> it(new ProfileIterator(fileName.c_str()));
  if (it->atEnd())
    return;
  if (count)
    *count = it->count();
  if (out)
    *out = it.release();
}

MrvProfile* getNextProfile(ProfileIterator* it)
{
  if (!it || it->atEnd())
    return nullptr;
  const std::string name = it->currentName();
  MrvProfile* profile = readProfile(it->store(), name.c_str());
  it->advance();
  return profile;
}

MrvProfile* getProfile(ProfileMedia medium, const char* path, int index)
{
  try {
    ProfileIterator* raw = nullptr;
    long count = 0;
    getProfileIterator(medium, path, &count, &raw);
    std::unique_ptr<ProfileIterator> it(raw);
    if (!it || index < 0 || index >= count)
      return nullptr;
    for (int i = 0; i < index; ++i)
      it->advance();
    return readProfile(it->store(), it->currentName().c_str());
  } catch (...) {
    return nullptr;
  }
}

// ---------------------------------------------------------------- installation-wide settings

bool MrvProfile::tryLoadSettingsFromDbDir()
{
  try {
    // Only a database of files names a folder; asking another type for one
    // fails by an exception, which costs a start-up more than the rest of
    // this check.
    const auto* factory = m_dbConfig.getCurrentFactory();
    if (factory == nullptr || std::strcmp(factory->getDbType(), "morvelan") != 0)
      return true;
    std::string dir;
    if (getAttr(MRVPROFILE_ATTR_DB, dir) != 0 || dir.size() > 254)
      return true;
    ZUDAVARUVO::trimStr(dir);
    if (dir.empty())
      return true;
    if (dir.back() != '/')
      dir += '/';
    const std::string fileName = dir + "mrvprofiles.conf";
    if (!dirExists(expandHome(fileName.c_str()).c_str()))
      return true;
    UniversalConfMgr store;
    store.loadFromFile(fileName.c_str());
    if (hasValuesBelow(store, kHomeNode)) {
      readAcceptedKeyUsages(store, kHomeNode, m_extKeyUsages);
      readSrvConf(store, kHomeNode);
    }
    return true;
  } catch (...) {
    return false;
  }
}

// ---------------------------------------------------------------- creation undo

MrvProfileCreationGuard::~MrvProfileCreationGuard()
{
  try {
    cleanProfile();
  } catch (...) {
  }
}

void MrvProfileCreationGuard::forgetDb()
{
  m_dbDir.clear();
  m_dbDirCreated = false;
  m_dbRecorded = false;
  m_missingDbFiles.clear();
  m_presentNumberedFiles.clear();
}

void MrvProfileCreationGuard::setDBCreated(const char* dir)
{
  forgetDb();
  const std::string given(dir ? dir : "");
  if (given.empty() || given.size() >= 510)
    return;
  m_dbDir = given;
  if (m_dbDir.size() > 1 && m_dbDir.back() == '/')
    m_dbDir.pop_back();
  m_dbRecorded = true;
  m_dbDirCreated = !dirExists(m_dbDir.c_str());
  for (const std::string& name : dbFileNames()) {
    std::string path = m_dbDir + "/" + name;
    if (path.size() > 509)
      path.resize(509);
    if (!dirExists(path.c_str()))
      m_missingDbFiles.push_back(path);
  }
  m_presentNumberedFiles = numberedCrlFiles(m_dbDir);
}

void MrvProfileCreationGuard::setPkcs12FileCreated(const char* path)
{
  m_pkcs12File.clear();
  m_pkcs12Created = false;
  const std::string text(path ? path : "");
  if (text.size() >= 509)
    return;
  m_pkcs12File = text;
  m_pkcs12Created = true;
}

void MrvProfileCreationGuard::setRootsFileCreated(const char* path)
{
  m_roots.clear();
  m_rootsFileCreated = false;
  const std::string text(path ? path : "");
  if (text.size() >= 509)
    return;
  m_roots = text;
  m_rootsFileCreated = true;
}

void MrvProfileCreationGuard::setRootsRegCreated(const char* name)
{
  m_roots.clear();
  m_rootsRegCreated = false;
  const std::string text(name ? name : "");
  if (text.size() >= 509)
    return;
  m_roots = text;
  m_rootsRegCreated = true;
}

void MrvProfileCreationGuard::cleanProfile()
{
  if (committed == 0) {
    for (const std::string& path : m_missingDbFiles)
      ::unlink(path.c_str());
    if (m_dbRecorded) {
      // CRL files of the store that appeared after the directory was recorded.
      const std::vector<std::string>& before = m_presentNumberedFiles;
      for (const std::string& name : numberedCrlFiles(m_dbDir)) {
        bool existed = false;
        for (const std::string& b : before)
          existed = existed || b == name;
        if (!existed)
          ::unlink((m_dbDir + "/" + name).c_str());
      }
    }
    if (m_dbDirCreated)
      ::rmdir(m_dbDir.c_str());
    if (m_pkcs12Created)
      ::unlink(m_pkcs12File.c_str());
    if (m_rootsFileCreated)
      ::unlink(m_roots.c_str());
    if (m_rootsRegCreated)
      deleteRegValue(m_roots.c_str());
  }
  forgetDb();
  m_pkcs12File.clear();
  m_pkcs12Created = false;
  m_roots.clear();
  m_rootsFileCreated = false;
  m_rootsRegCreated = false;
}
