// ConfigurationManager: the configuration of one context of the core. It binds
// the context to a signing profile and keeps what the other managers read on
// every operation (device type, roots, PKCS#11 and CSP settings), the user's
// signed configuration record, and the session settings of the context: integer
// overrides, string options, the hashes and signature algorithms for signing and
// sealing, the signature policy and the critical certificate policies.
// Results are CommonError codes or booleans; impossible states throw
// ZirizException. One thread uses a manager at a time, like its context.
#ifndef SRC_SRC_CFGMGR_H
#define SRC_SRC_CFGMGR_H

#include <map>
#include <memory>
#include <string>

#include "LvHash.h"
#include "algid.h"
#include "asnint.h"
#include "asnocstr.h"
#include "asnseql.h"
#include "certpol.h"
#include "src/src/profiles/mrvprofile_int.h"
#include "src/src/config/pcfgfile.h"
#include "src/db/ServerUsage.h"
#include "src/src/certstore/srvdb.h"
#include "src/src/net/srvdsc.h"

struct MRVctx;
class DbConfig;
class DistinguishedName;

// A server description as a fixed SEQUENCE { INTEGER, OCTET STRING, INTEGER,
// OCTET STRING, OCTET STRING }.
class CMServerDesc : public ASNsequenceF {
public:
  CMServerDesc();
  CMServerDesc(const CMServerDesc& other);
  ~CMServerDesc() override;
  CMServerDesc& operator=(const CMServerDesc& other);

  long read_contents(GenericFile* file, long length) override;
  long write_contents(GenericFile* file) const override;
  long lenOfBody() const override;
  void digestOfBody(LvHash* hash) const override;

  ASNinteger number1;
  ASNoctstr octets1;
  ASNinteger number2;
  ASNoctstr octets2;
  ASNoctstr octets3;
};

class ConfigurationManager {
public:
  // The names getName can give; there is one.
  enum NameId { NAME_AUTH_LOCK = 0 };

  // Nothing bound, device type 0, session hashes for signing and sealing set to
  // SHA-256, no overrides.
  ConfigurationManager();
  virtual ~ConfigurationManager();
  ConfigurationManager(const ConfigurationManager&) = delete;
  // Copies the record, the derived profile settings, the overrides, the session
  // hashes and signature algorithms, the critical policies and a copy of the
  // bound profile; keeps its own context (and rebinds the server front to it).
  // String options and the signature policy are not copied.
  ConfigurationManager& operator=(const ConfigurationManager& other);

  // --- binding and profile
  // Binds the context (not owned); 0.
  int init(MRVctx* ctx);
  // Binds the profile and derives the settings from it: 0, 33 for a null
  // profile, 40 when the database-directory settings cannot be read, or the
  // code of a failed attribute read (no profile is then bound). Takes ownership
  // on 0. Hands the profile's proxy to the trusted-list manager when it has one.
  int setup(MrvProfile* profile, bool readDbSettings);
  MrvProfile* getProfile() const { return m_profile; }
  int getDevType() const { return m_devType; }
  // The bound profile's own database configuration (not a copy); null when no
  // profile is bound.
  DbConfig* getDbConfig();
  // 0 and a new copy of the bound profile (types 1, 3, 5, 7), null when none.
  int copyProfile(MrvProfile** out) const;
  // Key type 0 signing, 1 decryption, 2 one key for both, -1 none.
  bool isKeyTypeSupported(int keyType) const;
  // PIN type 2 signing key, 4 decryption key, 8 trusted-roots password, 16.
  int getPINInfo(int pinType, long* flags, long* second) const;
  // Makes sure the database exists: copies the installation's default one or
  // creates an empty one. `created` is set to 0.
  int testAndCopyDB(int& created, DbConfig* config);
  // The path of the lock that serialises authentication with this profile
  // across processes. Throws MrvApiException 99 when it cannot be made.
  std::string getName(int id) const;

  // Server walks of the bound profile: 0, or 31 at the end.
  int getFirstSrv(SrvSeekCtx* cursor, ServerUsage usage, const DistinguishedName* caName, SrvDsc& out);
  int getNextSrv(SrvSeekCtx* cursor, SrvDsc& out);

  // --- options
  // The session override, else the record's value or default.
  int getIntOpt(int id) const;
  // Session: sets the override, 1. Otherwise the record's option (1 or -2).
  int setIntOpt(int id, int value, bool session);
  static bool isSuchStringOpt(int id);
  // The stored text or null.
  const char* getStringOpt(int id) const;
  // 0 when the id is no string option; a null text removes it; 1.
  int setStringOpt(int id, const char* text);
  // Writes the defaults into the record: 1, or the first other result.
  int setDefaultSettings();

  // --- algorithms of signing and sealing
  static LvHashAlgo getDefaultHashAlgo(int keyScheme);
  static bool getDefaultSignatureAlgorithmIdentifier(int keyScheme, AlgorithmIdentifier& out);
  LvHashAlgo getHashAlgo(bool fromRecordOnly, bool useDefault, bool seal) const;
  int setHashAlgo(LvHashAlgo hash, bool session, bool seal);
  void clearHashAlgo(bool sessionOnly);
  bool getSignatureAlgorithmIdentifier(AlgorithmIdentifier& out, bool fromRecordOnly) const;
  int setSignatureAlgorithmIdentifier(const AlgorithmIdentifier& id, bool alsoHash, bool session);
  void clearSignatureAlgorithmIdentifier(bool alsoHash, bool sessionOnly);
  // Rewrites a signature algorithm identifier (RSA-PSS, RSA PKCS#1 v1.5, DSA,
  // ECDSA) for another hash; false when it cannot be rebuilt.
  static bool updateAlgorithmId(AlgorithmIdentifier& id, LvHashAlgo hash);

  // --- policies
  // The record's policy identifiers and false; only anyPolicy and true when
  // the record has none.
  bool getUserPolicies(CertificatePolicies& out) const;
  void getCriticalPolicies(CertificatePolicies& out) const;
  void setCriticalPolicies(CertificatePolicies& policies);
  // Stores the signature policy (a null URI as empty); 1.
  int setSigPolicy(const char* oid, LvHashAlgo hashAlgo, const char* hashB64, const char* sigPolicyURI);
  const std::string& getSigPolicyOid() const { return m_sigPolicyOid; }
  LvHashAlgo getSigPolicyHashAlgo() const { return m_sigPolicyHash; }
  const std::string& getSigPolicyHashB64() const { return m_sigPolicyHashB64; }
  const std::string& getSigPolicyURI() const { return m_sigPolicyURI; }

  // Kept for callers; they do nothing.
  void getLastLoggedProfile() const {}
  void setLastLoggedProfile() {}
  int loadUserDNPattern() { return 0; }

  // --- derived profile settings
  MRVCfgFile& getCfgFile() { return m_cfgFile; }
  const MRVCfgFile& getCfgFile() const { return m_cfgFile; }
  long getProfileType() const { return m_profileType; }
  const std::string& getProfileName() const { return m_profileName; }
  const std::string& getVortaLib() const { return m_vortaLib; }
  const std::string& getPkcs11Lib() const { return m_pkcs11Lib; }
  void setPkcs11Lib(const std::string& lib) { m_pkcs11Lib = lib; }
  const std::string& getPkcs11LibList() const { return m_pkcs11LibList; }
  bool getSyncByLib() const { return m_syncByLib; }
  bool getKeepSessionOpen() const { return m_keepSessionOpen; }
  bool hasSignToken() const { return m_signToken; }
  bool hasDecryptToken() const { return m_decryptToken; }
  const std::string& getRootsFile() const { return m_rootsFile; }
  const std::string& getRootsReg() const { return m_rootsReg; }
  bool isRootsFile() const { return m_isRootsFile; }
  bool isRootsReg() const { return m_isRootsReg; }
  bool isRootsEmptyPassword() const { return m_rootsEmptyPassword; }
  bool isKeyInMemory() const { return m_keyInMemory; }
  const std::string& getCspProvider() const { return m_cspProvider; }
  const std::string& getCspContainer() const { return m_cspContainer; }
  long getCspProvType() const { return m_cspProvType; }
  long getCspKeySpec() const { return m_cspKeySpec; }
  char getCspOption() const { return m_cspOption; }

  // The directory of the per-user lock files (created with mode 0700 when
  // missing): $XDG_RUNTIME_DIR, else ~/.cache.
  static std::string lockDirectory();

private:
  void unbind();

  MRVctx* m_ctx = nullptr;
  SrvDb m_srvDb;
  MrvProfile* m_profile = nullptr;
  long m_profileType = 0;
  std::string m_profileName;
  MRVCfgFile m_cfgFile;
  int m_devType = KDEV_NOT_DEF;
  std::string m_vortaLib;
  std::string m_pkcs11Lib;
  std::string m_pkcs11LibList;
  bool m_syncByLib = false;
  bool m_keepSessionOpen = false;
  bool m_signToken = false;
  bool m_decryptToken = false;
  std::string m_rootsFile;
  std::string m_rootsReg;
  bool m_isRootsFile = false;
  bool m_isRootsReg = false;
  bool m_rootsEmptyPassword = false;
  bool m_keyInMemory = false;
  std::string m_cspProvider;
  std::string m_cspContainer;
  long m_cspProvType = 0;
  long m_cspKeySpec = 0;
  char m_cspOption = 0;
  CertificatePolicies m_criticalPolicies;
  std::map<int, int> m_intOverrides;
  std::map<int, std::string> m_stringOpts;
  LvHashAlgo m_sessionHash = LV_HASH_DHF_ALGO_SHA256;
  bool m_sessionHashSet = true;
  LvHashAlgo m_sessionSealHash = LV_HASH_DHF_ALGO_SHA256;
  bool m_sessionSealHashSet = true;
  std::unique_ptr<AlgorithmIdentifier> m_sessionSigAlgo;
  std::unique_ptr<AlgorithmIdentifier> m_sessionSealSigAlgo;
  std::string m_sigPolicyOid;
  LvHashAlgo m_sigPolicyHash = LV_HASH_DHF_ALGO_SHA256;
  std::string m_sigPolicyHashB64;
  std::string m_sigPolicyURI;
};

#endif
