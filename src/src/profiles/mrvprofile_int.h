// Signing profiles: where the user's keys are (a PKCS#12 key file, the Vorta
// device, a PKCS#11 token, a CSP, keys in memory, the remote-signing or the
// remote-seal service) and the settings every kind shares: name, database, trust
// roots, servers, proxy, remote-seal service and accepted extended key usages.
// Every setting is reached through one numeric attribute interface answering
// CommonError codes; key-usage and server operations throw MrvApiException.
#ifndef SRC_MRVPROFILE_H
#define SRC_MRVPROFILE_H
#include "src/src/profiles/mrvprofile.h"

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "config/univcfgmgr.h"
#include "libfmtasn/libasn/asnobjid.h"
#include "src/api/core/mrvobject_int.h"
#include "src/db/ServerUsage.h"
#include "src/db/dbconfig.h"
#include "src/src/profiles/srvparams.h"

class DistinguishedName;





// A walk over copies of some servers of a profile, in profile order.
class ServerIterator : public MRVObject {
public:
  explicit ServerIterator(std::vector<SrvParams> servers) : m_servers(std::move(servers)) {}
  ~ServerIterator() override = default;

  long getCount() const { return static_cast<long>(m_servers.size()); }
  bool atEnd() const { return m_pos >= m_servers.size(); }
  // The server at the position; the caller checks atEnd first.
  const SrvParams& current() const { return m_servers[m_pos]; }
  void advance() { ++m_pos; }

private:
  std::vector<SrvParams> m_servers;
  std::size_t m_pos = 0;
};

// The server of the map with the name (upper-cased, then compared byte by byte),
// walking the map in order; end() when none.
std::map<int, SrvParams>::iterator findSrv(std::map<int, SrvParams>& servers, const std::string& name);
std::map<int, SrvParams>::const_iterator findSrvConst(const std::map<int, SrvParams>& servers,
                                                      const std::string& name);

// The common base of the typed profiles. Not locked: one thread changes a
// profile at a time.
class MrvProfile : public MRVObject {
public:
  // The tag of a live profile (20 characters); never stored.
  static const char MRV_PROFILE_MAGIC[21];

  ~MrvProfile() override;
  MrvProfile(const MrvProfile&) = delete;

  // Copies every shared setting: name, type, roots file and entry, roots-empty-
  // password, Vorta library, accepted key usages, servers, the proxy (address,
  // port, user, password, use-system-settings flag, no-proxy list), the
  // database configuration, the three flags, the remote-seal service (address,
  // seal id, user), the texts of ids 43 to 52 and the tag. Every profile copy
  // (ConfigurationManager::copyProfile, a context's clone) goes through it, so
  // a copy is the whole profile and shares nothing with its source.
  MrvProfile& operator=(const MrvProfile& other);

  // --- attributes (CommonError codes: 0, 33, 34, 37, 38; see the ids above)
  virtual long setAttr(long id, const char* value, long length);
  virtual long setAttr(long id, const std::string& value);
  // The decimal text of the value, set as a text.
  virtual long setAttr(long id, long value);
  // `*length` holds the buffer size on entry; a null buffer asks for the size.
  virtual long getAttr(long id, char* buffer, long* length) const;

  // Reads the type's own keys below `prefix` (a profile node "\<name>\").
  virtual bool loadCfgDependingOnDevType(UniversalConfMgr* store, const std::string& prefix) = 0;
  // Writes the type's own keys below `prefix`.
  virtual void saveCfgDependingOnProfileType(UniversalConfMgr* store, const std::string& prefix) const = 0;
  // Reads the type's keys in the layout of the profile file reader.
  virtual bool loadProfile(UniversalConfMgr* store, const char* prefix) = 0;

  // Convenience forms over getAttr: the text or bytes of an attribute, and a
  // number read from its text (28 when the text holds no number in range).
  long getAttr(long id, std::string& out) const;
  long getAttr(long id, std::vector<char>& out) const;
  long getAttr(long id, long& out) const;

  // The library paths of a ';'-separated list, empty pieces included; the empty
  // list gives one empty path.
  static std::vector<std::string> splitLibs(std::string list);
  // The directory of the database installed with the suite: the process-wide
  // override when one is set (true), else false. A null path clears it.
  static bool getDefaultDbInstDir(std::string& out);
  static void setDefaultDbInstDir(const char* path);

  bool isValidMrvProfile() const;

  // --- database configuration (ids 2, 17 to 20)
  long setDbAttr(const char* name, const char* value, long length);
  long copyDbAttr(const char* name, char* buffer, long* length) const;
  DbConfig& getDbConfig() { return m_dbConfig; }
  const DbConfig& getDbConfig() const { return m_dbConfig; }

  // --- accepted extended key usages, by upper-cased caption. MrvApiException
  // 20 for an identifier that does not parse, an empty caption, a caption kept
  // with another identifier, or an index out of range.
  void addAcceptedExtKeyUsage(const char* caption, const char* oidText);
  void delAcceptedExtKeyUsage(const char* caption);
  long getAcceptedExtKeyUsagesCount() const;
  void getAcceptedExtKeyUsage(long index, std::string& caption, ASNobjectId& oid) const;
  std::map<std::string, ASNobjectId>& getAcceptedExtKeyUsages() { return m_extKeyUsages; }
  const std::map<std::string, ASNobjectId>& getAcceptedExtKeyUsages() const { return m_extKeyUsages; }

  // --- servers, by sequence number (the order they are tried in). Names are
  // compared upper-cased. MrvApiException 152 for a name already present, 168
  // for a name not found, 20 for a name a profile file cannot keep.
  void addSrv(const SrvParams& server);
  void updateSrv(const SrvParams& server);
  void delSrv(const char* name);
  void moveSrvFirst(const char* name);
  void moveSrvLast(const char* name);
  bool findSrv(const char* name, SrvParams* out) const;
  // Copies of the servers of the usage whose CA name text equals `caName`
  // (every one of the usage when it is empty), by their sequence numbers.
  void getSrvListForCa(const std::string& caName, ServerUsage usage, std::map<int, SrvParams>& out) const;
  // A new iterator over the servers of the usage (and of the CA when given);
  // deleted when `out` is null.
  void getServerIterator(ServerUsage usage, const DistinguishedName* ca, long* count, ServerIterator** out) const;
  // A copy of the iterator's server; MrvApiException 20 at the end.
  SrvParams getNextServer(ServerIterator* it) const;
  SrvParams getServer(const ServerIterator* it) const;
  std::map<int, SrvParams>& getServers() { return m_servers; }
  const std::map<int, SrvParams>& getServers() const { return m_servers; }

  // --- proxy
  // Sets the proxy (null texts empty); when it differs from the trusted-list
  // manager's, hands it over there and clears the use-system-settings flag.
  void insertProxy(const char* address, int port, const char* user, const char* password);
  void deleteProxy();
  void getProxy(std::string& address, int& port, std::string& user, std::string& password,
                bool& useSystemSettings) const;
  void getProxyForUrl(const std::string& url, std::string& address, int& port, std::string& user,
                      std::string& password) const;
  void setUseProxyFromSystemSettings(bool use);
  // Reads the system's proxy settings; nothing to read on this platform.
  void readProxyFromSystem();
  // False when the URL matches an entry of the no-proxy list (used only with
  // the system settings); true otherwise and on any error.
  bool useProxyForSpecifiedUrl(const std::string& url) const;

  // --- remote-seal service
  void setVardoConfiguration(const char* address, const char* sealId, const char* user);
  void getVardoConfiguration(std::string& address, std::string& sealId, std::string& user) const;
  void deleteVardoConfiguration();

  // Takes a name read from a profile file as it is (setAttr refuses names that
  // a profile file cannot keep).
  void setNameFromStore(const std::string& name) { m_name = name; }
  const std::string& getName() const { return m_name; }
  long getType() const { return m_type; }

  // --- persistence (defined with the profile files, mrvprofile_store.cpp)
  void saveProfile(ProfileMedia medium, const char* path) const;
  void saveProfileWithRollbackIfError(ProfileMedia medium, const char* path);
  bool tryLoadSettingsFromDbDir();
  void readSrvConf(UniversalConfMgr& store, const std::string& prefix);

protected:
  explicit MrvProfile(long type);

  // Attribute helpers shared by the typed profiles.
  // 33 for a null length pointer or a negative size.
  static bool badLength(const long* length) { return length == nullptr || *length < 0; }
  // Variable-length delivery of bytes.
  static long copyOut(const char* data, std::size_t size, char* buffer, long* length);
  static long copyOut(const std::string& value, char* buffer, long* length)
  {
    return copyOut(value.data(), value.size(), buffer, length);
  }
  // A flag given as an 8-byte 0 or 1; false when refused.
  static bool readFlag(const char* value, long length, bool& out);
  // A flag delivered as an 8-byte integer.
  static long flagOut(bool flag, char* buffer, long* length);
  // An 8-byte integer value; false when refused.
  static bool readInt64(const char* value, long length, int64_t& out);

  MrvProfile& assignBase(const MrvProfile& other) { return MrvProfile::operator=(other); }

  DbConfig m_dbConfig;
  int64_t m_type;
  std::string m_name;
  bool m_ignoreSftFile = false;
  bool m_keepSessionOpen = false;
  bool m_selectTolvoLib = false;
  char m_tag[20];
  std::string m_rootsFile;
  std::string m_rootsReg;
  std::string m_vortaLib;
  int64_t m_rootsEmptyPassword = 0;
  std::map<std::string, ASNobjectId> m_extKeyUsages;
  std::map<int, SrvParams> m_servers;
  std::string m_proxyAddress;
  int m_proxyPort = 0;
  std::string m_proxyUser;
  std::string m_proxyPassword;
  bool m_useSystemProxySettings = false;
  std::string m_noProxyList;
  std::string m_vardoAddress;
  std::string m_vardoSealId;
  std::string m_vardoUser;
  std::string m_extraTexts[9];  // ids 43, 44, 46 to 52

private:
  long setTextAttr(std::string& member, const char* value, long length);
};

// Type 1: a PKCS#12 key file.
class Pkcs12Profile : public MrvProfile {
public:
  Pkcs12Profile();
  ~Pkcs12Profile() override;
  Pkcs12Profile& operator=(const Pkcs12Profile& other);
  using MrvProfile::getAttr;
  using MrvProfile::setAttr;
  long setAttr(long id, const char* value, long length) override;
  long getAttr(long id, char* buffer, long* length) const override;
  bool loadCfgDependingOnDevType(UniversalConfMgr* store, const std::string& prefix) override;
  void saveCfgDependingOnProfileType(UniversalConfMgr* store, const std::string& prefix) const override;
  bool loadProfile(UniversalConfMgr* store, const char* prefix) override;

private:
  std::string m_file;
  std::string m_data;
};

// Type 3: the Vorta hardware device.
class Vorta23Profile : public MrvProfile {
public:
  Vorta23Profile();
  Vorta23Profile& operator=(const Vorta23Profile& other);
  using MrvProfile::getAttr;
  using MrvProfile::setAttr;
  long setAttr(long id, const char* value, long length) override;
  long getAttr(long id, char* buffer, long* length) const override;
  bool loadCfgDependingOnDevType(UniversalConfMgr* store, const std::string& prefix) override;
  void saveCfgDependingOnProfileType(UniversalConfMgr* store, const std::string& prefix) const override;
  bool loadProfile(UniversalConfMgr* store, const char* prefix) override;

private:
  int64_t m_vortaType = 1;
  bool m_cardIdDefault = true;
  std::string m_cardId;
};

// Type 5: a PKCS#11 token.
class Pkcs11Profile : public MrvProfile {
public:
  Pkcs11Profile();
  Pkcs11Profile& operator=(const Pkcs11Profile& other);
  using MrvProfile::getAttr;
  using MrvProfile::setAttr;
  long setAttr(long id, const char* value, long length) override;
  long getAttr(long id, char* buffer, long* length) const override;
  bool loadCfgDependingOnDevType(UniversalConfMgr* store, const std::string& prefix) override;
  void saveCfgDependingOnProfileType(UniversalConfMgr* store, const std::string& prefix) const override;
  bool loadProfile(UniversalConfMgr* store, const char* prefix) override;

  // A key selector: a token label or a key identifier with its default state.
  struct KeySel {
    bool isDefault = false;
    std::string value;
  };

private:
  std::string m_lib;
  std::string m_libList;
  bool m_syncByLib = true;
  bool m_initFlag = false;
  std::string m_certFilter;
  int64_t m_certFilterField = 0;
  std::string m_cert;
  std::string m_readerName;
  KeySel m_sTok;
  KeySel m_dTok;
  KeySel m_sId;
  KeySel m_dId;
  int64_t m_sUsage = 0;
  int64_t m_dUsage = 0;
  int64_t m_externSPin = 0;
  int64_t m_externDPin = 0;
  bool m_disableAutoExternPins = false;
};

// Type 6: a cryptographic service provider.
class CspProfile : public MrvProfile {
public:
  CspProfile();
  CspProfile& operator=(const CspProfile& other);
  using MrvProfile::getAttr;
  using MrvProfile::setAttr;
  long setAttr(long id, const char* value, long length) override;
  long getAttr(long id, char* buffer, long* length) const override;
  bool loadCfgDependingOnDevType(UniversalConfMgr* store, const std::string& prefix) override;
  void saveCfgDependingOnProfileType(UniversalConfMgr* store, const std::string& prefix) const override;
  bool loadProfile(UniversalConfMgr* store, const char* prefix) override;

private:
  bool loadKeys(UniversalConfMgr* store, const std::string& prefix);

  std::string m_provider;
  std::string m_container;
  int64_t m_provType = 0;
  int64_t m_keySpec = 0;
  char m_option = 1;
  std::string m_cert;
};

// Type 7: keys held in memory.
class MemoryProfile : public MrvProfile {
public:
  MemoryProfile();
  MemoryProfile& operator=(const MemoryProfile& other);
  using MrvProfile::getAttr;
  using MrvProfile::setAttr;
  long setAttr(long id, const char* value, long length) override;
  long getAttr(long id, char* buffer, long* length) const override;
  bool loadCfgDependingOnDevType(UniversalConfMgr* store, const std::string& prefix) override;
  void saveCfgDependingOnProfileType(UniversalConfMgr* store, const std::string& prefix) const override;
  bool loadProfile(UniversalConfMgr* store, const char* prefix) override;
};

// Types 8 and 9: a remote service with a parameter, a URL and the signing
// certificate.
class RemoteServiceProfile : public MrvProfile {
public:
  using MrvProfile::getAttr;
  using MrvProfile::setAttr;
  long setAttr(long id, const char* value, long length) override;
  long getAttr(long id, char* buffer, long* length) const override;
  void saveCfgDependingOnProfileType(UniversalConfMgr* store, const std::string& prefix) const override;
  bool loadProfile(UniversalConfMgr* store, const char* prefix) override;

protected:
  RemoteServiceProfile(long type, long paramId, long urlId);
  void assignRemote(const RemoteServiceProfile& other);

private:
  long m_paramId;
  long m_urlId;
  std::string m_param;
  std::string m_url;
  std::string m_cert;
};

// Type 8: the remote-signing service.
class TolvoProfile : public RemoteServiceProfile {
public:
  TolvoProfile();
  TolvoProfile& operator=(const TolvoProfile& other);
  bool loadCfgDependingOnDevType(UniversalConfMgr* store, const std::string& prefix) override;
};

// Type 9: the remote-seal service.
class VardoProfile : public RemoteServiceProfile {
public:
  VardoProfile();
  VardoProfile& operator=(const VardoProfile& other);
  bool loadCfgDependingOnDevType(UniversalConfMgr* store, const std::string& prefix) override;
};

// A new profile of the type, with its constructor's defaults; null for a type
// no class serves.
MrvProfile* createProfileOfType(long type);

#endif
