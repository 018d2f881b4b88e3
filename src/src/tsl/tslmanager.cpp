/*
 * Verifies signed trusted lists, keeps the accepted ones in memory by territory and stores them as
 * XML files under the database directory. Both file and byte input end in loadTSLFromVec, which
 * replaces a territory's list only after its signature and signer checks have passed; installing
 * then also writes the checked bytes to disk. The configured signer digests decide whether an EU
 * list is accepted, and the loaded EU list decides about national ones, so settings come first,
 * then the EU list, then the rest. A shared mutex guards the lists and the directory. A second
 * mutex guards the proxy and EU settings, and where both are needed it is taken inside the first.
 */
#include "src/src/tsl/tslmanager.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <random>

#include "Logger.h"
#include "StrUtils.h"
#include "src/src/net/netthreads.h"
#include "src/api/core/MrvApiException.h"
#include "src/api/core/ctxapi_int.h"
#include "src/api/core/mrvctx.h"
#include "src/api/core/pinapi_int.h"
#include "src/api/core/profileapi_int.h"
#include "src/api/core/reporttext.h"
#include "src/src/config/univcfgmgr.h"

namespace {

const char kLogTag[] = "tsl";

// The characters are overwritten before clear(), which only resets the length and would leave a
// password readable in the buffer.
void wipe(std::string& s)
{
  if (!s.empty())
    ZeroizeMemory(&s[0], s.size());
  s.clear();
}

void logError(const std::string& text)
{
  Logger& l = Logger::get();
  if (l.enabled && l.level > 0)
    l.error(text.c_str(), kLogTag);
}

const char kDefaultEuUrl[] = "https://ec.europa.eu/tools/lotl/eu-lotl.xml";

// The installation-wide settings of a database directory live in its profile
// settings file, below the node the profile code reads them from too.
const char kSettingsFile[] = "mrvprofiles.conf";
const char kHomeNode[] = "\\MRV_HOME\\";
// Appended straight to a base node that already ends in a backslash, giving
// "\MRV_HOME\TSL\EU_SIGNERS\"; entry names follow directly, so the closing backslash is needed
// too.
const char kEuSignersKey[] = "TSL\\EU_SIGNERS\\";
// Code 24, EMRV_INV_REG: a configuration entry that cannot be used.
constexpr int kInvalidSetting = 24;

const char kNotAllowedSigner[] = "Europejska lista TSL nie jest podpisana certyfikatem uprawnionego wystawcy";

// Outside text quoted in an error text: at most this many characters.
std::string quoted(const std::string& text)
{
  return text.size() <= 80 ? text : text.substr(0, 80) + "...";
}

}  // namespace

// ----------------------------------------------------------------- utils

namespace utils {

// Creates one level per pass. For "/a/b" the prefixes are "/a" and then, when find returns npos,
// the whole path "/a/b".
bool createDirectoryPathIfNotExists(const std::string& path)
{
  if (path.empty())
    return false;
  struct stat st {};
  if (::stat(path.c_str(), &st) == 0)
    return S_ISDIR(st.st_mode);
  std::string partial;
  std::size_t at = 0;
  while (at != std::string::npos) {
    // Searching from at + 1 skips a leading slash on the first pass and the slash just handled on
    // later ones.
    at = path.find('/', at + 1);
    partial = path.substr(0, at);
    if (partial.empty())
      continue;
    // EEXIST is no failure: the parent may have been there already, or another process may have
    // created it a moment earlier.
    if (::mkdir(partial.c_str(), 0700) != 0 && errno != EEXIST)
      return false;
  }
  // mkdir reports EEXIST for an ordinary file as well, so only this last look proves that the path
  // is a directory.
  return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// The order is write, fsync, close, rename. Readers of the path see either the whole old file or
// the whole new one, and the data is on disk before the name points to it.
bool writeFileReplacing(const std::string& path, const std::vector<char>& bytes)
{
  const std::size_t slash = path.rfind('/');
  const std::string dir = slash == std::string::npos ? std::string(".") : path.substr(0, slash + 1);
  // The temporary file must share the target's directory, because rename cannot move a file across
  // file systems.
  std::string tmpl = (slash == std::string::npos ? std::string() : dir) + ".tsl-XXXXXX";
  std::vector<char> name(tmpl.begin(), tmpl.end());
  // mkstemp replaces the X characters in place and needs a writable, zero-terminated buffer.
  name.push_back('\0');
  const int fd = ::mkstemp(name.data());
  if (fd < 0)
    return false;
  bool ok = true;
  std::size_t done = 0;
  // write may take only part of the data, so the loop goes on from the count done. An interrupted
  // call is repeated; a result of zero counts as failure, which keeps the loop from running for
  // ever.
  while (ok && done < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR)
      continue;
    if (n <= 0)
      ok = false;
    else
      done += static_cast<std::size_t>(n);
  }
  ok = ok && ::fsync(fd) == 0;
  // close stands before "&& ok" so that the descriptor is released even when an earlier step
  // failed.
  ok = ::close(fd) == 0 && ok;
  ok = ok && ::rename(name.data(), path.c_str()) == 0;
  if (!ok) {
    ::unlink(name.data());
    return false;
  }
  // The rename itself reaches the disk with the directory.
  const int dfd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY);
  // The new file is already in place here, so a directory that cannot be opened or flushed does
  // not turn the result into a failure.
  if (dfd >= 0) {
    ::fsync(dfd);
    ::close(dfd);
  }
  return true;
}

bool copyAndOverwriteFile(const std::string& source, const std::string& destination)
{
  try {
    std::vector<char> bytes;
    TSL::readDataFromFile(source, bytes);
    if (!writeFileReplacing(destination, bytes))
      throw std::runtime_error(std::strerror(errno));
    return true;
  } catch (const std::exception& e) {
    logError("copyAndOverwriteFile. src: " + source + ", dst: " + destination + ", exception: " + e.what());
    return false;
  }
}

// rfind with position 0 tests only the start of the text. "~" and "~/db" match; "~name/db" does
// not.
bool isTildePresentInPath(const std::string& path) { return path == "~" || path.rfind("~/", 0) == 0; }

// Replaces the first character whatever it is, so callers test for the tilde first. With HOME set
// to "/home/u", "~/db" becomes "/home/u/db".
void extendTildeToUserPath(std::string& path)
{
  if (path.empty())
    return;
  const char* home = std::getenv("HOME");
  path.replace(0, 1, home != nullptr ? home : "/home");
}

void extendTildeToUserPathIfIsPresent(std::string& path)
{
  if (isTildePresentInPath(path))
    extendTildeToUserPath(path);
}

}  // namespace utils

// ----------------------------------------------------------------- life

namespace {
// A counter rather than a flag, so that when marks are nested the end of the inner one leaves the
// thread marked. Being per thread, it needs no lock.
thread_local int t_busy = 0;
}

TSLManager::BusyMark::BusyMark() { ++t_busy; }
TSLManager::BusyMark::~BusyMark() { --t_busy; }
bool TSLManager::BusyMark::busy() { return t_busy > 0; }

TSLManager::TSLManager() : m_euUrl(kDefaultEuUrl) {}

TSLManager::~TSLManager()
{
  if (ctx != nullptr)
    mrvDeinit(ctx);
  wipe(proxyPassword);
}

// The language makes the first initialisation of a local static thread-safe. Only the pointer is
// static, so no destructor runs at exit and late callers still find a live object.
TSLManager* TSLManager::getInstance()
{
  // The download caches outlive the manager.
  (void)NetGlobalCache::getInstance();
  static TSLManager* instance = new TSLManager;
  return instance;
}

// Builds a context of the manager's own, with its random generator seeded, the size limit set and
// any stored proxy handed over. The member is set only after initialisation has succeeded, so a
// call after a failure tries again.
MRVctx* TSLManager::internalCtx()
{
  if (ctx != nullptr)
    return ctx;
  MrvProfile* profile = mrvCreateProfile(7);
  if (profile == nullptr)
    throw std::runtime_error("TSLManager::init(). mrvCreateProfile error");
  // The last argument is the length of the text without its terminator; the two must change
  // together.
  int rc = mrvSetProfileAttr(profile, 17, "w pamieci", 9);
  if (rc != 0) {
    delete profile;
    throw MrvApiException(rc, "TSLManager::init(). mrvSetProfileAttr(MRVPROFILE_ATTR_DB_TYPE) error");
  }
  MRVctx* made = nullptr;
  rc = mrvInitEx(&made, profile);
  if (rc != 0)
    throw MrvApiException(rc, "TSLManager::init(). mrvInitEx error");
  std::random_device device("default");
  std::mt19937 mt(device());
  std::uniform_int_distribution<int> byte(0, 255);
  unsigned char seed[32];
  for (unsigned char& b : seed)
    b = static_cast<unsigned char>(byte(mt));
  mrvRbgInit(made, seed, sizeof seed);
  // Bytes that initSeed received before there was a context are handed over here, after the
  // locally made seed.
  if (!m_pendingSeed.empty())
    mrvRbgInit(made, m_pendingSeed.data(), static_cast<int>(m_pendingSeed.size()));
  // Lists are at most 64 MiB.
  made->netManager.maxBodySize = 64u * 1024u * 1024u;
  ctx = made;
  std::string host, user, password;
  int port = 0;
  bool own = false;
  {
    // The values are copied out and the lock released before the profile calls below: they call
    // back into getProxy, which locks the same non-recursive mutex and would deadlock.
    std::lock_guard<std::mutex> g(m_settingsLock);
    host = proxyHost;
    user = proxyUser;
    password = proxyPassword;
    port = proxyPort;
    own = !m_useSystemSettings;
  }
  if (own) {
    mrvSetUseSystemProxySettings(ctx->profile, false);
    mrvAddProxy(ctx->profile, host.c_str(), port, user.c_str(), password.c_str());
  }
  // This is a second copy of the password, so it is wiped as well; the member keeps its own.
  wipe(password);
  return ctx;
}

// With a context the bytes go to its generator at once; without one they wait for internalCtx.
// Until then a later call replaces the waiting bytes instead of adding to them.
void TSLManager::initSeed(const void* bytes, std::size_t length)
{
  if (bytes == nullptr || length == 0)
    return;
  std::unique_lock<std::shared_mutex> g(lock);
  if (ctx != nullptr) {
    mrvRbgInit(ctx, bytes, static_cast<int>(length));
    return;
  }
  const auto* b = static_cast<const unsigned char*>(bytes);
  m_pendingSeed.assign(b, b + length);
}

// Changes only where files are looked for from now on: lists already loaded stay loaded, and
// loadSettings must be called again to read the new directory's signers.
void TSLManager::setMrvDbDir(const char* dir)
{
  if (dir == nullptr)
    return;
  std::string d = dir;
  if (utils::isTildePresentInPath(d))
    utils::extendTildeToUserPath(d);
  std::unique_lock<std::shared_mutex> g(lock);
  dbDir = d;
}

std::string TSLManager::getMrvDbDir() const
{
  std::shared_lock<std::shared_mutex> g(lock);
  return dbDir;
}

void TSLManager::getProxy(std::string& address, int& port, std::string& user, std::string& password) const
{
  std::lock_guard<std::mutex> g(m_settingsLock);
  address = proxyHost;
  port = proxyPort;
  user = proxyUser;
  password = proxyPassword;
}

int TSLManager::setProxy(const char* address, int port, const char* user, const char* password)
{
  {
    // The block ends this lock before mrvAddProxy runs, since the callback into getProxy needs the
    // same mutex.
    std::lock_guard<std::mutex> g(m_settingsLock);
    proxyHost = address ? address : "";
    proxyPort = port;
    proxyUser = user ? user : "";
    wipe(proxyPassword);
    proxyPassword = password ? password : "";
    m_useSystemSettings = false;
  }
  // The profile code calls back into getProxy, which finds the values equal.
  MRVctx* c = ctx;
  if (c == nullptr)
    return 0;
  mrvSetUseSystemProxySettings(c->profile, false);
  return mrvAddProxy(c->profile, address ? address : "", port, user ? user : "", password ? password : "");
}

bool TSLManager::usesSystemProxySettings() const
{
  std::lock_guard<std::mutex> g(m_settingsLock);
  return m_useSystemSettings;
}

void TSLManager::setEuListUrl(const std::string& url)
{
  std::lock_guard<std::mutex> g(m_settingsLock);
  m_euUrl = url;
}

std::string TSLManager::getEuListUrl() const
{
  std::lock_guard<std::mutex> g(m_settingsLock);
  return m_euUrl;
}

// The new set is built before locking and swapped in whole, so a concurrent check sees the old
// signers or the new ones, never a mixture. Duplicate digests collapse into one.
void TSLManager::setEuListSigners(const std::vector<std::string>& sha256Digests)
{
  std::set<std::string> signers;
  for (const std::string& d : sha256Digests)
    if (d.size() == 32)
      signers.insert(d);
  std::lock_guard<std::mutex> g(m_settingsLock);
  m_euSigners.swap(signers);
}

std::vector<std::string> TSLManager::getEuListSigners() const
{
  std::lock_guard<std::mutex> g(m_settingsLock);
  return std::vector<std::string>(m_euSigners.begin(), m_euSigners.end());
}

void TSLManager::loadSettings()
{
  const std::string dir = getMrvDbDir();
  // Whatever happens below, no signer of an earlier setting stays in force.
  setEuListSigners({});
  if (dir.empty())
    return;
  const std::string path = dir + (dir.back() == '/' ? "" : "/") + kSettingsFile;
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0)
    return;
  UniversalConfMgr store;
  // A store that fails to load is reported under the same code as a bad entry, so callers handle
  // one kind of error for unusable settings.
  try {
    store.loadFromFile(path.c_str());
  } catch (const std::runtime_error& e) {
    throw MrvApiException(kInvalidSetting, e.what());
  }
  std::vector<std::string> digests;
  readEuListSigners(store, kHomeNode, digests);
  // Reached only when every entry was readable. One bad entry throws before this, so a partly read
  // set never comes into force.
  setEuListSigners(digests);
}

// Collects raw digests in the store's iteration order. After an exception `digests` may hold the
// entries read so far, so callers use it only on a normal return.
bool TSLManager::readEuListSigners(const UniversalConfMgr& store, const char* base, std::vector<std::string>& digests)
{
  digests.clear();
  const std::string node = std::string(base != nullptr ? base : "") + kEuSignersKey;
  UniversalConfMgr::Iterator it;
  // All node types are asked for so that an entry of the wrong type is found and refused instead
  // of being passed over silently.
  const auto everything = static_cast<UCMNodeType>(UCM_KEY | UCM_LONG | UCM_STRING | UCM_BINARY);
  if (!store.getIterator(it, node.c_str(), everything))
    return false;
  for (; !it.atEnd; ++it) {
    std::string name;
    UCMNodeType type = UCM_KEY;
    it.getDescr(nullptr, &name, &type);
    std::string text, raw;
    if (type == UCM_STRING)
      it.getData(text);
    if (type != UCM_STRING || !sha256FromHex(text, raw))
      throw MrvApiException(kInvalidSetting, "Niepoprawny skrót SHA-256 uprawnionego wystawcy europejskiej listy TSL "
                                             "w konfiguracji: " +
                                                 quoted(node + name));
    digests.push_back(raw);
  }
  return !digests.empty();
}

void TSLManager::writeEuListSigners(UniversalConfMgr& store, const char* base, const std::vector<std::string>& digests)
{
  const std::string node = std::string(base != nullptr ? base : "") + kEuSignersKey;
  // Removing the node first drops leftovers: going from three signers to two would otherwise leave
  // entry "3" valid.
  store.remove(node.c_str());
  int n = 0;
  for (const std::string& d : digests)
    store.setData((node + std::to_string(++n)).c_str(), sha256ToHex(d).c_str());
}

// Two digits make one byte: 'A' is kept in `high` as 10, then 'F' gives (10 << 4) | 15 = 0xAF.
// `raw` is empty after a failure, since the result is swapped in only at the end.
bool TSLManager::sha256FromHex(const std::string& text, std::string& raw)
{
  raw.clear();
  std::string out;
  int high = -1;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    // Refuses a colon inside a pair, at the start, at the end or before another colon. Colons need
    // not stand between all pairs, so "ABCD:EF" is fine as part of a digest.
    if (c == ':') {
      // Only between two whole pairs.
      if (high >= 0 || out.empty() || i + 1 == text.size() || text[i + 1] == ':')
        return false;
      continue;
    }
    const int v = hex2char(c);
    // With 32 bytes complete, one more digit is refused here, so overlong input stops early.
    if (v < 0 || out.size() == 32)
      return false;
    if (high < 0) {
      high = v;
    } else {
      out += static_cast<char>((high << 4) | v);
      high = -1;
    }
  }
  // Catches a dangling single digit and text that is too short.
  if (high >= 0 || out.size() != 32)
    return false;
  raw.swap(out);
  return true;
}

std::string TSLManager::sha256ToHex(const std::string& raw)
{
  static const char kDigits[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(raw.size() * 2);
  // Taking each byte as unsigned keeps the shift from giving a negative index for values above
  // 127. 0xAF yields "AF".
  for (unsigned char b : raw) {
    out += kDigits[b >> 4];
    out += kDigits[b & 15];
  }
  return out;
}

// Elements of a std::set do not move when others are added, so the pointer stays valid as long as
// the entry remains. Equal texts share one entry, so repeated walks do not make the pool grow. It
// has its own lock because callers may hold the main one only shared.
const char* TSLManager::pooled(const std::string& text)
{
  std::lock_guard<std::mutex> g(m_poolLock);
  return m_pool.insert(text).first->c_str();
}

// ----------------------------------------------------------------- store

void TSLManager::createTSLFileName(std::string& path, std::string& dir, const std::string& CC) const
{
  // The code becomes part of a file name, so it is checked before any path is built.
  if (!isValidTslTerritory(CC))
    throw MrvApiException(20, "Niepoprawny kod kraju: " + CC);
  // With "/db" and "PL" the results are "/db/tsl/" and "/db/tsl/PL.xml"; an empty directory gives
  // the relative "tsl/". dbDir is read without locking, so the caller holds the lock.
  dir = dbDir;
  dir += (dir.empty() || dir.back() == '/') ? "tsl/" : "/tsl/";
  path = dir + CC + ".xml";
}

std::string TSLManager::storagePathOf(const std::string& CC) const
{
  std::shared_lock<std::shared_mutex> g(lock);
  std::string path, dir;
  createTSLFileName(path, dir, CC);
  return path;
}

int TSLManager::getTslCount() const
{
  std::shared_lock<std::shared_mutex> g(lock);
  return static_cast<int>(lists.size());
}

// Takes no lock, because its callers already hold one. The pointer is good only while that lock is
// held: replacing or removing the list frees the object.
TSL* TSLManager::find(const std::string& CC) const
{
  auto it = lists.find(CC);
  return it == lists.end() ? nullptr : it->second.get();
}

bool TSLManager::isLoaded(const std::string& CC) const
{
  std::shared_lock<std::shared_mutex> g(lock);
  return find(CC) != nullptr;
}

std::string TSLManager::nextUpdateOf(const std::string& CC) const
{
  std::shared_lock<std::shared_mutex> g(lock);
  const TSL* l = find(CC);
  return l != nullptr ? l->nextUpdate : std::string();
}

void TSLManager::loadTSL(const std::string& CC)
{
  std::unique_lock<std::shared_mutex> g(lock);
  loadTSLInt(CC);
}

void TSLManager::loadTSLInt(const std::string& CC)
{
  std::string path, dir;
  createTSLFileName(path, dir, CC);
  // Tested beforehand so that a missing or unreadable file gets its own code, 56, apart from
  // errors in the list itself.
  if (::access(path.c_str(), R_OK) != 0)
    throw MrvApiException(56, "Brak pliku z listą TSL dla: " + CC);
  loadTSLFromFile(path);
}

int TSLManager::loadAllTSL()
{
  {
    // The shared lock must end with this block: loadTSL takes the same mutex exclusively and would
    // wait for its own thread.
    std::shared_lock<std::shared_mutex> g(lock);
    if (dbDir.empty())
      return 0x20000 | 0x40000;
  }
  int flags = 0;
  try {
    // The EU list goes first, because the Polish one is checked against the EU list in the store.
    // If only the EU load fails the result is 0x20000; if both fail, 0x60000.
    loadTSL(TSL::euTerritoryCode);
  } catch (const MrvException&) {
    flags |= 0x20000;
  }
  try {
    loadTSL(TSL::plTerritoryCode);
  } catch (const MrvException&) {
    flags |= 0x40000;
  }
  return flags;
}

std::string TSLManager::loadTSLFromFile(const std::string& path)
{
  std::vector<char> bytes;
  TSL::readDataFromFile(path, bytes);
  // The key is the territory stated inside the list, not the one in the file's name.
  const std::string key = loadTSLFromVec(bytes);
  // The load time of a stored list is its file's modification time.
  struct stat st {};
  if (::stat(path.c_str(), &st) == 0)
    lists[key]->loadTime = st.st_mtime;
  return key;
}

// Nothing in the store changes until all checks have passed; a refused list throws and the earlier
// one of that territory stays in use. The caller holds the lock exclusively.
std::string TSLManager::loadTSLFromVec(const std::vector<char>& bytes)
{
  BusyMark busy;
  auto list = std::make_unique<TSL>();
  try {
    list->readAndVerify(internalCtx(), bytes);
  } catch (const MrvException&) {
    // A refused EU list leaves no reason of an earlier refusal in the report
    // text.
    if (list->schemeTerritory == TSL::euTerritoryCode)
      mrvClearReportTextNoCtx();
    throw;
  }
  // Copied now because the list object is moved into the store below while the key is still
  // needed.
  const std::string key = list->schemeTerritory;
  if (key == TSL::euTerritoryCode) {
    // An EU list has no list above it to vouch for its signer, so it is measured against the
    // configured digests; other territories are measured against the EU list.
    checkEuListSigner(*list->signerCertificate);
  } else {
    chceckIsVerifiedByCertificateFromEuTSL(*list);
  }
  removeTSLInt(key);
  lists[key] = std::move(list);
  return key;
}

void TSLManager::checkEuListSigner(const SignedCertificate& signer) const
{
  // The report text tells about the latest check only.
  mrvClearReportTextNoCtx();
  const std::string digest = tslCertificateDigest(signer, LV_HASH_DHF_ALGO_SHA256);
  // The size is read under the same lock as the lookup, so the report can tell an empty set from
  // one that lacks this certificate. With an empty set the lookup never matches.
  std::size_t configured = 0;
  {
    std::lock_guard<std::mutex> g(m_settingsLock);
    if (m_euSigners.count(digest) != 0)
      return;
    configured = m_euSigners.size();
  }
  std::string why = std::string(kNotAllowedSigner) + "\nSkrót SHA-256 certyfikatu, którym podpisano listę: " +
                    sha256ToHex(digest) + "\n";
  if (configured == 0)
    why += "Zbiór uprawnionych wystawców europejskiej listy TSL jest pusty";
  else
    why += "Zbiór uprawnionych wystawców europejskiej listy TSL (" + std::to_string(configured) +
           ") nie zawiera tego certyfikatu";
  // The full reason, with the digest and the number of signers, goes to the report text and the
  // log; the exception carries only the short sentence.
  mrvSetReportTextNoCtx(why.c_str());
  logError(why);
  throw MrvApiException(94, kNotAllowedSigner);
}

void TSLManager::installTSL(const std::string& path)
{
  std::unique_lock<std::shared_mutex> g(lock);
  installTSLInt(path);
}

void TSLManager::installTSL(const std::vector<char>& bytes)
{
  std::unique_lock<std::shared_mutex> g(lock);
  installTSLInt(bytes);
}

void TSLManager::installTSLInt(const std::string& path)
{
  // The bytes checked are the bytes stored: the file is read once.
  std::vector<char> bytes;
  TSL::readDataFromFile(path, bytes);
  installTSLInt(bytes);
}

void TSLManager::installTSLInt(const std::vector<char>& bytes)
{
  // Verification comes before writing, so a refused list never reaches the disk.
  const std::string key = loadTSLFromVec(bytes);
  // Without a database directory the list lives in memory only, and that counts as success.
  if (dbDir.empty())
    return;
  std::string path, dir;
  createTSLFileName(path, dir, key);
  if (!utils::createDirectoryPathIfNotExists(dir))
    throw MrvApiException(62, dir);
  // By now the list is already in the store, so code 62 means that it was not saved, not that it
  // was refused.
  if (!utils::writeFileReplacing(path, bytes))
    throw MrvApiException(62, path);
}

void TSLManager::removeTSL(const std::string& CC)
{
  std::unique_lock<std::shared_mutex> g(lock);
  removeTSLInt(CC);
}

void TSLManager::removeTSLInt(const std::string& CC) { lists.erase(CC); }

// The returned code is itself the cursor, so no lock is held between steps. With entries AT and
// BE, null gives AT, AT gives BE, and BE gives null. If the EU list is replaced during a walk and
// no longer has the current code, the next step fails with 20.
void TSLManager::enumerateTSL(const char** code, const char** url, int* state, long* age)
{
  std::shared_lock<std::shared_mutex> g(lock);
  const TSL* eu = find(TSL::euTerritoryCode);
  if (eu == nullptr)
    throw MrvApiException(170, "Brak EU TSL");
  if (code == nullptr)
    throw MrvApiException(20, "countryCode == NULL");
  auto it = eu->otherTslPointers.begin();
  if (*code != nullptr) {
    const std::string current = *code;
    it = eu->otherTslPointers.find(current);
    if (it == eu->otherTslPointers.end())
      throw MrvApiException(20, "Niepoprawny kod kraju: " + current);
    ++it;
  }
  if (it == eu->otherTslPointers.end()) {
    *code = nullptr;
    // At the end only the code is set; url, state and age keep what the caller had in them.
    return;
  }
  *code = pooled(it->first);
  if (url != nullptr)
    *url = pooled(it->second->location);
  std::string path, dir;
  bool fileKnown = false;
  struct stat st {};
  // The territory comes from the EU list's content. Testing it here keeps createTSLFileName from
  // throwing and ending the walk at an odd entry, which is reported as having no file.
  if (!dbDir.empty() && isValidTslTerritory(it->first)) {
    createTSLFileName(path, dir, it->first);
    fileKnown = ::stat(path.c_str(), &st) == 0;
  }
  // 1 means loaded, whether or not a file exists; 2 means only a file is there; 0 means neither.
  if (state != nullptr)
    *state = find(it->first) != nullptr ? 1 : fileKnown ? 2 : 0;
  // Seconds since the file was last modified. A list held only in memory has no file and gives -1.
  if (age != nullptr)
    *age = fileKnown ? static_cast<long>(std::time(nullptr) - st.st_mtime) : -1;
}

// Needs the EU list in the store beforehand. Its absence and a signer it does not name both give
// code 94 and differ only in the text.
void TSLManager::chceckIsVerifiedByCertificateFromEuTSL(const TSL& list) const
{
  const TSL* eu = find(TSL::euTerritoryCode);
  if (eu == nullptr)
    throw MrvApiException(94, "Brak EU TSL dla potwierdzenia certyfikatu użytego do weryfikacji krajowej listy TSL");
  if (!list.isVerifiedByCertificateFromEUTSL(*eu))
    throw MrvApiException(94, "Lista TSL nie jest podpisana certyfikatem wskazanym w europejskiej liście TSL");
}
