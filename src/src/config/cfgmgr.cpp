/*
 * Holds the profile and the options that a context works with. init ties the manager to its
 * context, then setup takes over a profile, publishes it in the context and caches its attributes
 * in members that later calls such as getName read. Integer options and algorithms have two
 * layers: values set for the session live in members, the others in the m_cfgFile record, and
 * readers look at the session first unless told to use the record only. The profile is owned here
 * while the context borrows the pointer, so the context is updated before an old profile is
 * deleted.
 */
#include "src/src/config/cfgmgr.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <memory>
#include <vector>

#include "LvHashFactory.h"
#include "LvSha1.h"
#include "ZirizException.h"
#include "algmap.h"
#include "asnoids.h"
#include "rsaparam.h"
#include "seqparts.h"
#include "src/api/core/MrvApiException.h"
#include "src/api/core/mrvctx.h"
#include "src/db/dbmanager.h"
#include "src/misc/algnames.h"
#include "src/misc/pathutils.h"
#include "src/src/tsl/tslmanager.h"

namespace {

// CommonError codes answered here.
constexpr int kOk = 0;
constexpr int kDbError = 2;
constexpr int kBadParam = 33;
constexpr int kNoProfile = 39;
constexpr int kOtherError = 40;
constexpr int kDbCopyError = 43;
constexpr int kDbNotFound = 47;
// Profile attribute answers.
constexpr long kAttrDefault = 37;
constexpr long kAttrNone = 38;
// The code of the C interface for a lock that cannot be made.
constexpr int kLockError = 99;
// Size of a PKCS#11 token label as the profile delivers it.
constexpr long kTokenSize = 32;
// The name of the authentication lock of the devices that are no key file.
const char kFixedLockName[] = "MRV_CORE_AUTHENTICATION_LOCK";
static_assert(sizeof(kFixedLockName) - 1 == 28, "the fixed lock name has 28 characters");

// The database configuration of a context, for the context's database manager.
DbConfig* contextDbConfig(MRVctx* ctx) { return ctx ? ctx->cfgManager.getDbConfig() : nullptr; }

// Every program with a context links this unit, so its database managers find
// the profile's configuration.
const bool kResolverRegistered = (DbManager::setContextConfigResolver(&contextDbConfig), true);

// An attribute delivered as an 8-byte integer.
long readInt64Attr(const MrvProfile& profile, long id, int64_t& out)
{
  // `len` carries the buffer size in. `out` is written only on success, so a caller's starting
  // value survives an attribute that cannot be read, and memcpy takes the eight bytes in the
  // machine's own byte order.
  char buf[8] = {};
  long len = sizeof(buf);
  const long rc = profile.getAttr(id, buf, &len);
  if (rc == kOk)
    std::memcpy(&out, buf, sizeof(out));
  return rc;
}

// A token attribute into a 32-byte buffer: 0 a value, 37 default, 38 none.
long readToken(const MrvProfile& profile, long id, char (&buf)[kTokenSize])
{
  // Zeroed first because isKeyTypeSupported compares all 32 bytes of two such buffers, and bytes
  // the profile does not fill have to be equal in both.
  std::memset(buf, 0, sizeof(buf));
  long len = kTokenSize;
  return profile.getAttr(id, buf, &len);
}

template <class T>
MrvProfile* cloneAs(const MrvProfile& source)
{
  // The type number chose T, and the cast checks that the object really is one; otherwise the
  // assignment would have no source. The unique_ptr frees the half-made copy if the assignment
  // throws, and release() passes ownership to the caller.
  const T* typed = dynamic_cast<const T*>(&source);
  ZIRIZ_ASSERT(typed != nullptr);
  auto copy = std::make_unique<T>();
  *copy = *typed;
  return copy.release();
}

// A new profile of the source's type that is a copy of it; `allowAll` also
// admits the CSP and the two remote-service types.
MrvProfile* cloneProfile(const MrvProfile& source, bool allowAll)
{
  switch (source.getType()) {
  case MRVPROFILE_TYPE_PKCS12: return cloneAs<Pkcs12Profile>(source);
  case MRVPROFILE_TYPE_VORTA23: return cloneAs<Vorta23Profile>(source);
  case MRVPROFILE_TYPE_PKCS11: return cloneAs<Pkcs11Profile>(source);
  case MRVPROFILE_TYPE_MEMORY: return cloneAs<MemoryProfile>(source);
  default: break;
  }
  // The four types above can be copied in any case. For the rest the flag decides: copyProfile
  // passes false, so a CSP profile ends in the assertion there, while the assignment operator
  // passes true and gets its copy.
  ZIRIZ_ASSERT(allowAll);
  switch (source.getType()) {
  case MRVPROFILE_TYPE_CSP: return cloneAs<CspProfile>(source);
  case MRVPROFILE_TYPE_TOLVO: return cloneAs<TolvoProfile>(source);
  case MRVPROFILE_TYPE_VARDO: return cloneAs<VardoProfile>(source);
  default: break;
  }
  ZIRIZ_ASSERT(!"profile type without a class");
  return nullptr;
}

// Removes every attribute of `type` from the record.
void removeField(MRVCfgFile& record, const ASNobjectId& type)
{
  while (Attribute* a = record.findField(type))
    record.Delete(a);
}

// Creates the missing directories of `path` with mode 0700; false on failure.
bool makeDirs(const std::string& path)
{
  struct stat st {};
  if (::stat(path.c_str(), &st) == 0)
    return S_ISDIR(st.st_mode);
  // Parents come first: for /home/u/.cache the call recurses to /home/u, finds it and then makes
  // the last part. The test for a slash beyond index 0 ends the recursion at the root.
  const std::size_t slash = path.find_last_of('/');
  if (slash != std::string::npos && slash > 0 && !makeDirs(path.substr(0, slash)))
    return false;
  // EEXIST counts as success because another process can create the directory between the stat and
  // the mkdir.
  return ::mkdir(path.c_str(), 0700) == 0 || errno == EEXIST;
}

// Two upper-case digits for each byte, high half first: 0x4F gives "4F". getName builds a file
// name from the result, so another letter case would name a different lock.
std::string toHex(const unsigned char* data, std::size_t size)
{
  static const char kDigits[] = "0123456789ABCDEF";
  std::string out;
  for (std::size_t i = 0; i < size; ++i) {
    out += kDigits[data[i] >> 4];
    out += kDigits[data[i] & 0x0F];
  }
  return out;
}

}  // namespace

// ------------------------------------------------------------------ CMServerDesc

CMServerDesc::CMServerDesc() : ASNsequenceF(0) {}

CMServerDesc::CMServerDesc(const CMServerDesc& other) : ASNsequenceF(0) { *this = other; }

CMServerDesc::~CMServerDesc() {}

CMServerDesc& CMServerDesc::operator=(const CMServerDesc& other)
{
  if (this == &other)
    return *this;
  number1 = other.number1;
  octets1 = other.octets1;
  number2 = other.number2;
  octets2 = other.octets2;
  octets3 = other.octets3;
  return *this;
}

// Reads the fields in the order in which write_contents puts them. The same five also make up
// lenOfBody and digestOfBody; a field added to one of the four methods belongs in all of them, or
// length and digest would no longer match the encoding.
long CMServerDesc::read_contents(GenericFile* file, long length)
{
  return seqparts::read(file, length, seqparts::readFlags(*this), {&number1, &octets1, &number2, &octets2, &octets3});
}

long CMServerDesc::write_contents(GenericFile* file) const
{
  return seqparts::write(file, {&number1, &octets1, &number2, &octets2, &octets3});
}

long CMServerDesc::lenOfBody() const
{
  return number1.getLength() + octets1.getLength() + number2.getLength() + octets2.getLength() +
         octets3.getLength();
}

void CMServerDesc::digestOfBody(LvHash* hash) const
{
  number1.computeDigest(hash);
  octets1.computeDigest(hash);
  number2.computeDigest(hash);
  octets2.computeDigest(hash);
  octets3.computeDigest(hash);
}

// --------------------------------------------------------- ConfigurationManager

ConfigurationManager::ConfigurationManager() { (void)kResolverRegistered; }

ConfigurationManager::~ConfigurationManager()
{
  if (m_ctx && m_ctx->profile == m_profile)
    m_ctx->profile = nullptr;
  delete m_profile;
}

// Has to run before setup, which publishes the profile through m_ctx; setting the context later
// does not catch up on that.
int ConfigurationManager::init(MRVctx* ctx)
{
  m_ctx = ctx;
  return kOk;
}

// Lets go of the profile without deleting it. setup uses this on its error paths, so after a
// failed setup the profile again belongs to the caller, and neither this manager nor the context
// points to it.
void ConfigurationManager::unbind()
{
  if (m_ctx && m_ctx->profile == m_profile)
    m_ctx->profile = nullptr;
  m_profile = nullptr;
}

int ConfigurationManager::setup(MrvProfile* profile, bool readDbSettings)
{
  if (!profile)
    return kBadParam;
  // Passing the profile already held is allowed and must not delete it. Another one replaces the
  // old profile at once, so a setup that fails further down leaves the manager with none rather
  // than with the previous one.
  if (m_profile != profile) {
    if (m_ctx && m_ctx->profile == m_profile)
      m_ctx->profile = nullptr;
    delete m_profile;
  }
  m_profile = profile;
  // The server front works on the context's profile: let it be this one.
  if (m_ctx)
    m_ctx->profile = profile;
  m_srvDb.setup(m_ctx);

  if (readDbSettings && !profile->tryLoadSettingsFromDbDir()) {
    unbind();
    return kOtherError;
  }

  int64_t type = 0;
  long rc = readInt64Attr(*profile, MRVPROFILE_ATTR_TYPE, type);
  std::string name;
  if (rc == kOk)
    rc = profile->getAttr(MRVPROFILE_ATTR_NAME, name);
  if (rc != kOk) {
    unbind();
    return static_cast<int>(rc);
  }
  m_profileType = static_cast<long>(type);
  m_profileName = name;

  profile->getAttr(MRVPROFILE_ATTR_ROOTS_FILE, m_rootsFile);
  profile->getAttr(MRVPROFILE_ATTR_ROOTS_REG, m_rootsReg);
  m_isRootsFile = !m_rootsFile.empty();
  m_isRootsReg = !m_rootsReg.empty();
  int64_t emptyPassword = 0;
  ZIRIZ_ASSERT(readInt64Attr(*profile, MRVPROFILE_ATTR_ROOTS_EMPTY_PASSWORD, emptyPassword) == kOk);
  m_rootsEmptyPassword = emptyPassword != 0;
  profile->getAttr(MRVPROFILE_ATTR_VORTA_LIB, m_vortaLib);

  rc = kOk;
  switch (m_profileType) {
  case MRVPROFILE_TYPE_PKCS12: {
    m_devType = KDEV_SFT;
    long len = 0;
    // A null buffer asks for the length alone. Data held in the profile itself sets m_keyInMemory,
    // which makes getName derive the lock from the data instead of from a file path.
    rc = profile->getAttr(MRVPROFILE_ATTR_PKCS12_DATA, nullptr, &len);
    if (rc == kOk)
      m_keyInMemory = len != 0;
    break;
  }
  case MRVPROFILE_TYPE_VORTA23: m_devType = KDEV_VORTA; break;
  case MRVPROFILE_TYPE_PKCS11: {
    m_devType = KDEV_PKCS11;
    int64_t sync = 0, keep = 0;
    // Each read runs only while rc is still good, so the first failure is the code returned, and
    // the two flags are taken over only when all four reads worked.
    rc = profile->getAttr(MRVPROFILE_ATTR_PKCS11_LIB, m_pkcs11Lib);
    if (rc == kOk)
      rc = profile->getAttr(MRVPROFILE_ATTR_PKCS11_LIB_LIST, m_pkcs11LibList);
    if (rc == kOk)
      rc = readInt64Attr(*profile, MRVPROFILE_ATTR_PKCS11_SYNC_BY_LIB, sync);
    if (rc == kOk)
      rc = readInt64Attr(*profile, MRVPROFILE_ATTR_KEEP_SESSION_OPEN, keep);
    if (rc != kOk)
      break;
    m_syncByLib = sync != 0;
    m_keepSessionOpen = keep != 0;
    char token[kTokenSize];
    long t = readToken(*profile, MRVPROFILE_ATTR_SKEY_TOKEN, token);
    m_signToken = t == kOk || t == kAttrDefault;
    t = readToken(*profile, MRVPROFILE_ATTR_DKEY_TOKEN, token);
    m_decryptToken = t == kOk || t == kAttrDefault;
    break;
  }
  case MRVPROFILE_TYPE_CSP: {
    m_devType = KDEV_CSP;
    int64_t provType = 0, keySpec = 0;
    char option = 0;
    long optionLen = 1;
    rc = profile->getAttr(MRVPROFILE_ATTR_CSP_PROVIDER, m_cspProvider);
    if (rc == kOk)
      rc = profile->getAttr(MRVPROFILE_ATTR_CSP_CONTAINER, m_cspContainer);
    if (rc == kOk)
      rc = readInt64Attr(*profile, MRVPROFILE_ATTR_CSP_PROV_TYPE, provType);
    if (rc == kOk)
      rc = readInt64Attr(*profile, MRVPROFILE_ATTR_CSP_KEY_SPEC, keySpec);
    if (rc == kOk)
      rc = profile->getAttr(MRVPROFILE_ATTR_CSP_OPTION, &option, &optionLen);
    if (rc != kOk)
      break;
    m_cspProvType = static_cast<long>(provType);
    m_cspKeySpec = static_cast<long>(keySpec);
    m_cspOption = option;
    break;
  }
  case MRVPROFILE_TYPE_MEMORY: m_devType = KDEV_MEMORY; break;
  case MRVPROFILE_TYPE_TOLVO: m_devType = KDEV_TOLVO; break;
  case MRVPROFILE_TYPE_VARDO: m_devType = KDEV_VARDO; break;
  default: ZIRIZ_ASSERT(!"unknown profile type");
  }
  if (rc != kOk) {
    unbind();
    return static_cast<int>(rc);
  }

  // The trusted lists are downloaded through the profile's proxy.
  std::string address, user, password;
  int port = 0;
  bool useSystem = false;
  profile->getProxy(address, port, user, password, useSystem);
  // Address and port are needed together; with either absent setProxy is not called and the
  // manager of the lists keeps what it had.
  if (!address.empty() && port != 0)
    TSLManager::getInstance()->setProxy(address.c_str(), port, user.c_str(), password.c_str());
  return kOk;
}

DbConfig* ConfigurationManager::getDbConfig() { return m_profile ? &m_profile->getDbConfig() : nullptr; }

int ConfigurationManager::copyProfile(MrvProfile** out) const
{
  if (!out)
    return kBadParam;
  *out = m_profile ? cloneProfile(*m_profile, false) : nullptr;
  return kOk;
}

bool ConfigurationManager::isKeyTypeSupported(int keyType) const
{
  if (!m_profile || keyType == -1)
    return false;
  switch (m_profileType) {
  case MRVPROFILE_TYPE_PKCS12:
  case MRVPROFILE_TYPE_CSP: return true;
  case MRVPROFILE_TYPE_VORTA23: return keyType == 0 || keyType == 1;
  case MRVPROFILE_TYPE_MEMORY: return false;
  case MRVPROFILE_TYPE_PKCS11: {
    char sign[kTokenSize], decrypt[kTokenSize];
    const long s = readToken(*m_profile, MRVPROFILE_ATTR_SKEY_TOKEN, sign);
    const long d = readToken(*m_profile, MRVPROFILE_ATTR_DKEY_TOKEN, decrypt);
    ZIRIZ_ASSERT(s == kOk || s == kAttrDefault || s == kAttrNone);
    ZIRIZ_ASSERT(d == kOk || d == kAttrDefault || d == kAttrNone);
    const bool hasSign = s != kAttrNone;
    const bool hasDecrypt = d != kAttrNone;
    // Type 0 needs the signing token, 1 the decryption token, and 2 both on the same token. With
    // signing on A and decryption on B the answers are true, true and false.
    switch (keyType) {
    case 0: return hasSign;
    case 1: return hasDecrypt;
    case 2: return hasSign && hasDecrypt && std::memcmp(sign, decrypt, kTokenSize) == 0;
    default: return false;
    }
  }
  default: break;
  }
  ZIRIZ_ASSERT(!"key types of this profile type are not known");
  return false;
}

int ConfigurationManager::getPINInfo(int pinType, long* flags, long* second) const
{
  if (!m_profile)
    return kNoProfile;
  // Exactly one of the four bits is accepted: 6, which is 2 and 4 together, answers 33.
  if ((pinType != 2 && pinType != 4 && pinType != 8 && pinType != 16) || !flags || !second)
    return kBadParam;
  *flags = 0;
  *second = 0;
  // The roots come with a PIN only when a source is configured and its password is not marked
  // empty; otherwise type 8 falls to the later test and answers success with no flags. After both
  // tests only types 2 and 4 remain.
  if ((m_isRootsFile || m_isRootsReg) && !m_rootsEmptyPassword && pinType == 8) {
    *flags = 8;
    return kOk;
  }
  if (pinType == 16) {
    *flags |= 0x40;
    return kOk;
  }
  if (pinType == 8)
    return kOk;

  int64_t type = 0;
  ZIRIZ_ASSERT(readInt64Attr(*m_profile, MRVPROFILE_ATTR_TYPE, type) == kOk);
  switch (type) {
  case MRVPROFILE_TYPE_PKCS12:
    *second = 1;
    *flags |= 1;
    return kOk;
  case MRVPROFILE_TYPE_VORTA23: return kOk;
  case MRVPROFILE_TYPE_PKCS11: {
    char token[kTokenSize];
    const long s = readToken(*m_profile, MRVPROFILE_ATTR_SKEY_TOKEN, token);
    const long d = readToken(*m_profile, MRVPROFILE_ATTR_DKEY_TOKEN, token);
    ZIRIZ_ASSERT(s == kOk || s == kAttrDefault || s == kAttrNone);
    ZIRIZ_ASSERT(d == kOk || d == kAttrDefault || d == kAttrNone);
    // A default token on one side also counts for the other. With no signing token and a default
    // decryption token, type 2 gives flag 1; with no decryption token and a named signing token,
    // type 4 gives no flag.
    if (pinType == 2 && (s == kOk || s == kAttrDefault || d == kAttrDefault))
      *flags |= 1;
    if (pinType == 4 && (d == kOk || d == kAttrDefault || s == kAttrDefault))
      *flags |= 2;
    return kOk;
  }
  case MRVPROFILE_TYPE_CSP: return kBadParam;
  default: break;
  }
  ZIRIZ_ASSERT(!"PINs of this profile type are not known");
  return kBadParam;
}

int ConfigurationManager::testAndCopyDB(int& created, DbConfig* config)
{
  created = 0;
  std::unique_ptr<DbManager> own;
  DbManager* manager = nullptr;
  if (config) {
    own = std::make_unique<DbManager>();
    own->init(config);
    manager = own.get();
  } else {
    ZIRIZ_ASSERT(m_ctx != nullptr);
    manager = &m_ctx->dbManager;
  }

  const int state = manager->isDbCreated();
  // Only 47 leads on to making a database. An existing one and any other trouble are answered as
  // they are, so nothing is copied over a database in another state.
  if (state != kDbNotFound)
    return state;

  std::string instDir;
  if (getInstDir(instDir)) {
    const int r = manager->copyDb(instDir.c_str());
    if (r == 1)
      return kOk;
    if (r == 0)
      return kDbCopyError;
    ZIRIZ_ASSERT(r == 3);
  }
  const int r = manager->createDb();
  if (r == 1)
    return kOk;
  ZIRIZ_ASSERT(r == 0);
  return kDbError;
}

std::string ConfigurationManager::lockDirectory()
{
  std::string dir;
  // An empty variable counts as unset. HOME=/home/u/ gives /home/u/.cache, and without HOME the
  // directory is /.cache.
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  if (runtime && *runtime) {
    dir = runtime;
  } else {
    const char* home = std::getenv("HOME");
    dir = (home && *home) ? home : "/";
    if (dir.back() != '/')
      dir += '/';
    dir += ".cache";
  }
  // Callers append "/" and a name, so trailing slashes go; the size test keeps a bare "/" whole.
  while (dir.size() > 1 && dir.back() == '/')
    dir.pop_back();
  if (!makeDirs(dir))
    throw MrvApiException(kLockError, "");
  return dir;
}

std::string ConfigurationManager::getName(int id) const
{
  ZIRIZ_ASSERT(id == NAME_AUTH_LOCK);
  // Devices other than a key file all share one lock name, whatever the profile. A key file gets a
  // lock of its own: from its data when that sits in the profile, else from its path.
  if (m_devType != KDEV_SFT)
    return lockDirectory() + "/" + kFixedLockName;
  if (!m_profile)
    throw MrvApiException(kLockError, "");

  if (m_keyInMemory) {
    std::vector<char> data;
    if (m_profile->getAttr(MRVPROFILE_ATTR_PKCS12_DATA, data) != kOk)
      throw MrvApiException(kLockError, "");
    std::string digest;
    try {
      // The digest serves as a name: programs holding the same data arrive at the same 40 digits
      // and so at the same lock.
      LvSha1 sha;
      sha.process(reinterpret_cast<const unsigned char*>(data.data()), static_cast<unsigned int>(data.size()));
      unsigned char out[20];
      sha.getHash(sizeof(out), out);
      digest = toHex(out, sizeof(out));
    } catch (const std::exception& e) {
      throw ZirizException(e.what());
    }
    // The name is a file of the lock directory; a backslash would be part of
    // the file name, so it becomes '_'.
    return lockDirectory() + "/Global_" + digest;
  }

  std::string path;
  if (m_profile->getAttr(MRVPROFILE_ATTR_PKCS12_FILE, path) != kOk)
    throw MrvApiException(kLockError, "");
  path += ".lck";
  // The limit includes the suffix: a path of 250 characters gives 254 and passes, 251 gives 255
  // and is refused.
  if (path.size() > 254)
    throw MrvApiException(kLockError, "");
  return path;
}

int ConfigurationManager::getFirstSrv(SrvSeekCtx* cursor, ServerUsage usage, const DistinguishedName* caName,
                                      SrvDsc& out)
{
  return m_srvDb.getFirst(cursor, usage, caName, out);
}

int ConfigurationManager::getNextSrv(SrvSeekCtx* cursor, SrvDsc& out) { return m_srvDb.getNext(cursor, out); }

// ------------------------------------------------------------------- options

int ConfigurationManager::getIntOpt(int id) const
{
  // An override hides the record, so a value later written to the record for the same option is
  // not seen here while the override exists.
  const auto it = m_intOverrides.find(id);
  if (it != m_intOverrides.end())
    return it->second;
  return m_cfgFile.getIntOpt(id);
}

int ConfigurationManager::setIntOpt(int id, int value, bool session)
{
  if (session) {
    m_intOverrides[id] = value;
    return 1;
  }
  return m_cfgFile.setIntOpt(id, value);
}

bool ConfigurationManager::isSuchStringOpt(int id) { return id == 36 || id == 42 || id == 43; }

const char* ConfigurationManager::getStringOpt(int id) const
{
  const auto it = m_stringOpts.find(id);
  return it == m_stringOpts.end() ? nullptr : it->second.c_str();
}

int ConfigurationManager::setStringOpt(int id, const char* text)
{
  if (!isSuchStringOpt(id))
    return 0;
  // Null removes the option, so getStringOpt answers null again; an empty text stays stored and is
  // returned as "".
  if (!text)
    m_stringOpts.erase(id);
  else
    m_stringOpts[id] = text;
  return 1;
}

int ConfigurationManager::setDefaultSettings()
{
  // The device type comes from setup, so that has to run before. All values go to the record; the
  // first answer other than 1 ends the call and leaves the values written before it in place.
  int r = m_cfgFile.setSymAlgo(m_devType == KDEV_VORTA ? OID_DES_EDE3_CBC : OID_AES256_CBC);
  if (r != 1)
    return r;
  r = setHashAlgo(LV_HASH_DHF_ALGO_SHA256, false, false);
  if (r != 1)
    return r;
  static const int kBefore[][2] = {{7, 0}, {8, 0}, {9, 0}, {10, 0}, {11, 0}, {6, 0}, {3, 1}, {4, 0}, {5, 0}};
  for (const auto& o : kBefore)
    if ((r = m_cfgFile.setIntOpt(o[0], o[1])) != 1)
      return r;
  if ((r = m_cfgFile.setProtMsgFmt(1)) != 1)
    return r;
  static const int kAfter[][2] = {{2, 1},   {12, 0},  {14, 0}, {13, 0}, {16, 0}, {17, 30}, {32, 0},
                                  {18, 0},  {19, 0},  {22, 0}, {27, 1}, {33, 0}, {34, 0},  {35, 1},
                                  {37, 0},  {38, 1},  {39, 7}, {40, 300}, {41, 0}, {44, 0}, {46, 0},
                                  {49, 0},  {50, 0},  {51, 86400}};
  for (const auto& o : kAfter)
    if ((r = m_cfgFile.setIntOpt(o[0], o[1])) != 1)
      return r;
  return 1;
}

// ------------------------------------------------------------------ algorithms

LvHashAlgo ConfigurationManager::getDefaultHashAlgo(int keyScheme)
{
  // RSA-PSS and every other scheme sign with SHA-256 unless told otherwise.
  (void)keyScheme;
  return LV_HASH_DHF_ALGO_SHA256;
}

bool ConfigurationManager::getDefaultSignatureAlgorithmIdentifier(int keyScheme, AlgorithmIdentifier& out)
{
  return buildSignatureAlgorithmIdentifier(out, keyScheme, getDefaultHashAlgo(keyScheme)) == 1;
}

LvHashAlgo ConfigurationManager::getHashAlgo(bool fromRecordOnly, bool useDefault, bool seal) const
{
  if (!fromRecordOnly) {
    if (!seal && m_sessionHashSet)
      return m_sessionHash;
    if (seal && m_sessionSealHashSet)
      return m_sessionSealHash;
  }
  // A signature algorithm already names a hash, so it is asked before the separate hash field:
  // with a sha256WithRSAEncryption identifier in the record, that field is not read.
  AlgorithmIdentifier id;
  bool fromRecord = false;
  if (!fromRecordOnly && m_sessionSigAlgo) {
    id = *m_sessionSigAlgo;
  } else if (m_cfgFile.getSignatureAlgorithmIdentifier(id)) {
    fromRecord = true;
  } else {
    return m_cfgFile.getHashAlgo(useDefault, seal);
  }
  if (fromRecord && !fromRecordOnly && m_sessionHashSet)
    updateAlgorithmId(id, m_sessionHash);
  LvHashAlgo hash = useDefault ? LV_HASH_DHF_ALGO_SHA256 : static_cast<LvHashAlgo>(0);
  signatureAlgoIdToDigestParameters(id, &hash, nullptr);
  return hash;
}

int ConfigurationManager::setHashAlgo(LvHashAlgo hash, bool session, bool seal)
{
  if (session) {
    LvHashAlgo& sessionHash = seal ? m_sessionSealHash : m_sessionHash;
    bool& sessionSet = seal ? m_sessionSealHashSet : m_sessionHashSet;
    std::unique_ptr<AlgorithmIdentifier>& sigAlgo = seal ? m_sessionSealSigAlgo : m_sessionSigAlgo;
    sessionHash = hash;
    sessionSet = true;
    // The signature algorithm has to carry the same hash. Without one for the session, the
    // record's is copied and the copy rewritten, so the record stays as it is; if the record has
    // none either, the hash stands alone.
    if (sigAlgo) {
      updateAlgorithmId(*sigAlgo, hash);
    } else {
      AlgorithmIdentifier fromRecord;
      if (m_cfgFile.getSignatureAlgorithmIdentifier(fromRecord)) {
        sigAlgo = std::make_unique<AlgorithmIdentifier>(fromRecord);
        updateAlgorithmId(*sigAlgo, hash);
      }
    }
    return 1;
  }
  // Rewritten before the hash field because getHashAlgo prefers the signature algorithm; changing
  // only the field would have no effect. Answers 0 when the algorithm cannot take the hash and -2
  // when the record refuses it.
  AlgorithmIdentifier id;
  if (m_cfgFile.getSignatureAlgorithmIdentifier(id)) {
    if (!updateAlgorithmId(id, hash))
      return 0;
    if (m_cfgFile.setSignaturaAlgorithmIdentifier(id) != 1)
      return -2;
  }
  return m_cfgFile.setHashAlgo(hash, seal);
}

void ConfigurationManager::clearHashAlgo(bool sessionOnly)
{
  m_sessionHashSet = false;
  if (!sessionOnly)
    removeField(m_cfgFile, OID_MRV_CONFIG_HASH_ALGO);
}

bool ConfigurationManager::getSignatureAlgorithmIdentifier(AlgorithmIdentifier& out, bool fromRecordOnly) const
{
  if (fromRecordOnly)
    return m_cfgFile.getSignatureAlgorithmIdentifier(out);
  if (m_sessionSigAlgo) {
    out = *m_sessionSigAlgo;
    return true;
  }
  if (!m_cfgFile.getSignatureAlgorithmIdentifier(out))
    return false;
  // The session hash is put into the caller's copy, not the record. This case arises when the hash
  // was set while the record had no signature algorithm and one was written later.
  if (m_sessionHashSet)
    updateAlgorithmId(out, m_sessionHash);
  return true;
}

int ConfigurationManager::setSignatureAlgorithmIdentifier(const AlgorithmIdentifier& id, bool alsoHash, bool session)
{
  if (session) {
    m_sessionSigAlgo = std::make_unique<AlgorithmIdentifier>(id);
    if (!alsoHash)
      return 1;
    LvHashAlgo hash = LV_HASH_DHF_ALGO_SHA256;
    if (!signatureAlgoIdToDigestParameters(id, &hash, nullptr))
      return 0;
    m_sessionHash = hash;
    m_sessionHashSet = true;
    return 1;
  }
  if (m_cfgFile.setSignaturaAlgorithmIdentifier(id) != 1)
    return 0;
  if (!alsoHash)
    return 1;
  LvHashAlgo hash = m_cfgFile.getHashAlgo(true, false);
  const bool found = signatureAlgoIdToDigestParameters(id, &hash, nullptr);
  const int written = m_cfgFile.setHashAlgo(hash, false);
  return found && written == 1 ? 1 : 0;
}

void ConfigurationManager::clearSignatureAlgorithmIdentifier(bool alsoHash, bool sessionOnly)
{
  if (alsoHash) {
    m_sessionHashSet = false;
    if (!sessionOnly)
      removeField(m_cfgFile, OID_MRV_CONFIG_HASH_ALGO);
  }
  if (!sessionOnly)
    removeField(m_cfgFile, OID_MRV_CONFIG_SIGNATURE_ALGO);
  m_sessionSigAlgo.reset();
}

bool ConfigurationManager::updateAlgorithmId(AlgorithmIdentifier& id, LvHashAlgo hash)
{
  LvHashAlgo current = LV_HASH_DHF_ALGO_SHA256;
  if (!signatureAlgoIdToDigestParameters(id, &current, nullptr))
    throw ZirizException((std::string("Assertion signatureAlgoIdToDigestParameters( algoId, &hashAlgo, NULL ) "
                                      "failed in ") +
                          __FILE__)
                             .c_str());
  // Nothing to swap, and the identifier keeps its parameters exactly, such as a salt length that
  // the rebuild below would change.
  if (current == hash)
    return true;

  if (id.algorithm == OID_RSASSA_PSS) {
    RsaPssParams old(0x30);
    if (id.parametersPresent && old.readAny(&id.parameters) != 1)
      return false;
    LvMgfAlgo mgf = LV_MGF_ALGO_MGF1;
    if (static_cast<int>(current) != 0) {
      LvHashAlgo oldMgfHash = LV_HASH_DHF_ALGO_SHA1;
      const int m = old.getMaskGenAlgorithm(&oldMgfHash);
      if (m < 0)
        return false;
      mgf = static_cast<LvMgfAlgo>(m);
    }
    RsaPssParams params(0x30);
    // The new hash serves for the message and the mask alike, and the salt becomes as long as the
    // digest, 32 octets for SHA-256.
    if (!params.build(hash, mgf, hash, LvGenericHash::getGenericHashOctets(hash), 1))
      return false;
    return id.build(OID_RSASSA_PSS, &params);
  }
  // The other families name the hash in the algorithm identifier itself, so the family is kept and
  // a new identifier built: ecdsa-with-SHA256 with SHA-384 becomes ecdsa-with-SHA384.
  if (isRsaPkcsV15SigAndDigOid(id.algorithm))
    return id.buildRsaPkcsV15SignAlgoId(hash);
  if (isDsaSigAndDigOid(id.algorithm))
    return id.buildDsaSignAlgoId(hash);
  if (isECDsaSigAndDigOid(id.algorithm))
    return id.buildEcdsaSignAlgoId(hash);
  ZIRIZ_ASSERT(!"signature algorithm without a hash to rewrite");
  return false;
}

// -------------------------------------------------------------------- policies

bool ConfigurationManager::getUserPolicies(CertificatePolicies& out) const
{
  out.clean();
  ASNsequenceList<PolicyIdAndNote> stored;
  if (m_cfgFile.getPolicies(stored) == 1) {
    for (__ListPosition* p = stored.GetHeadPosition(); p != nullptr;)
      out.add(ASNsequenceList<PolicyIdAndNote>::GetNext(p)->policy);
  }
  // False means the record has policies of its own; true that it had none and the any-policy
  // identifier was put in.
  if (out.GetCount() > 0)
    return false;
  out.add(OID_ANY_POLICY);
  return true;
}

void ConfigurationManager::getCriticalPolicies(CertificatePolicies& out) const
{
  out.clean();
  out = m_criticalPolicies;
}

void ConfigurationManager::setCriticalPolicies(CertificatePolicies& policies) { m_criticalPolicies = policies; }

int ConfigurationManager::setSigPolicy(const char* oid, LvHashAlgo hashAlgo, const char* hashB64,
                                       const char* sigPolicyURI)
{
  m_sigPolicyOid = oid ? oid : "";
  m_sigPolicyHash = hashAlgo;
  m_sigPolicyHashB64 = hashB64 ? hashB64 : "";
  m_sigPolicyURI = sigPolicyURI ? sigPolicyURI : "";
  return 1;
}

// ------------------------------------------------------------------------ copy

ConfigurationManager& ConfigurationManager::operator=(const ConfigurationManager& other)
{
  if (this == &other)
    return *this;
  // Cloned before any member changes, because cloneProfile can throw and the target should then be
  // left as it was.
  MrvProfile* copy = other.m_profile ? cloneProfile(*other.m_profile, true) : nullptr;

  m_cfgFile = other.m_cfgFile;
  m_profileType = other.m_profileType;
  m_profileName = other.m_profileName;
  m_devType = other.m_devType;
  m_vortaLib = other.m_vortaLib;
  m_pkcs11Lib = other.m_pkcs11Lib;
  m_syncByLib = other.m_syncByLib;
  m_keepSessionOpen = other.m_keepSessionOpen;
  m_signToken = other.m_signToken;
  m_decryptToken = other.m_decryptToken;
  m_rootsFile = other.m_rootsFile;
  m_rootsReg = other.m_rootsReg;
  m_isRootsFile = other.m_isRootsFile;
  m_isRootsReg = other.m_isRootsReg;
  m_keyInMemory = other.m_keyInMemory;
  m_intOverrides = other.m_intOverrides;
  m_sessionHash = other.m_sessionHash;
  m_sessionHashSet = other.m_sessionHashSet;
  m_sessionSealHash = other.m_sessionSealHash;
  m_sessionSealHashSet = other.m_sessionSealHashSet;
  m_sessionSigAlgo =
      other.m_sessionSigAlgo ? std::make_unique<AlgorithmIdentifier>(*other.m_sessionSigAlgo) : nullptr;
  m_sessionSealSigAlgo =
      other.m_sessionSealSigAlgo ? std::make_unique<AlgorithmIdentifier>(*other.m_sessionSealSigAlgo) : nullptr;
  m_criticalPolicies = other.m_criticalPolicies;
  m_cspProvider = other.m_cspProvider;
  m_cspContainer = other.m_cspContainer;
  m_cspProvType = other.m_cspProvType;
  m_cspKeySpec = other.m_cspKeySpec;
  m_cspOption = other.m_cspOption;

  // m_ctx is not copied: the target stays with its own context, whose pointer moves to the new
  // profile before the old one is deleted. Two null pointers match as well, so a context without a
  // profile receives the copy.
  if (m_ctx && m_ctx->profile == m_profile)
    m_ctx->profile = copy;
  delete m_profile;
  m_profile = copy;
  m_srvDb.setup(m_ctx);
  return *this;
}
