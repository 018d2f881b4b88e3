// The process-wide trusted-list manager: the store of loaded lists keyed by
// territory ("EU" for the list of lists), their files under the database
// directory, signature and EU checks, downloads, and the trust decisions that
// path building and CRL checking ask of the lists.
//
// Operations whose names end in Int expect the caller to hold the manager's
// lock exclusively; the same name without the ending takes it.
#ifndef SRC_TSLMANAGER_H
#define SRC_TSLMANAGER_H

#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <shared_mutex>
#include <string>
#include <vector>

#include "src/src/net/srvdsc.h"
#include "src/src/tsl/tsl.h"

struct MRVctx;
class CertificatePath;
class InfoFile;
class AuthorityKeyIdentifier;
class SignedCertRevList;
class DistinguishedName;
class UniversalConfMgr;

namespace utils {
// True when the path exists or was created with its missing parents.
bool createDirectoryPathIfNotExists(const std::string& path);
// Copies through a temporary file in the destination's directory, flushed and
// renamed over the destination; false (logged) on error.
bool copyAndOverwriteFile(const std::string& source, const std::string& destination);
// Writes `bytes` to `path` through a temporary file in the same directory,
// flushed to disk and renamed over `path`; false on error (the old file stays).
bool writeFileReplacing(const std::string& path, const std::vector<char>& bytes);
bool isTildePresentInPath(const std::string& path);
void extendTildeToUserPath(std::string& path);
void extendTildeToUserPathIfIsPresent(std::string& path);
}  // namespace utils

// Escapes "@", ":", "!", "#" and "$" for a URL's credentials.
void replaceSpecialCharacters(std::string& text);

class TSLManager {
public:
  // Created on first use, never destroyed.
  static TSLManager* getInstance();

  // ---- configuration
  void initSeed(const void* bytes, std::size_t length);
  // Null: no effect; a leading "~" is the user's home.
  void setMrvDbDir(const char* dir);
  std::string getMrvDbDir() const;
  // The proxy in force: empty texts and port 0 until one is set.
  void getProxy(std::string& address, int& port, std::string& user, std::string& password) const;
  // Keeps the proxy (null texts are empty) for the downloads and stops using
  // the system's proxy settings; the result of handing it to the internal
  // context (0 when that context does not exist yet).
  int setProxy(const char* address, int port, const char* user, const char* password);
  // True until a proxy of the manager's own is set.
  bool usesSystemProxySettings() const;
  // Downloads with the external tool "wget" instead of the built-in HTTP client.
  void setUseWget(bool on) { m_useWget = on; }
  bool useWget() const { return m_useWget; }
  // The address of the EU list of lists.
  void setEuListUrl(const std::string& url);
  std::string getEuListUrl() const;
  // The EU list is accepted only when signed by one of these certificates,
  // given by the SHA-256 digests of their DER encodings (32 bytes each; other
  // lengths are passed over). Empty at start: every EU list is refused.
  void setEuListSigners(const std::vector<std::string>& sha256Digests);
  // The digests in force, in byte order.
  std::vector<std::string> getEuListSigners() const;
  // Reads the manager's settings from the configuration store of the database
  // directory ("mrvprofiles.conf" there, node "\MRV_HOME\"): the EU list
  // signers. Without a directory, a file or the setting the set is empty. A
  // store that cannot be read or a value that is no digest fails with code 24
  // and leaves the set empty.
  void loadSettings();

  // The EU list signers of a configuration store below `base` (a node ending
  // in "\"): every string value under base + "TSL\EU_SIGNERS\", whatever its
  // name, is one signer's SHA-256 digest in hexadecimal (sha256FromHex). False
  // when there is none; code 24 for an entry of any other kind.
  static bool readEuListSigners(const UniversalConfMgr& store, const char* base, std::vector<std::string>& digests);
  // Replaces that setting with `digests` (raw, 32 bytes each), named 1, 2, ...;
  // an empty list removes it.
  static void writeEuListSigners(UniversalConfMgr& store, const char* base, const std::vector<std::string>& digests);
  // 32 bytes from 64 hexadecimal digits of either case, optionally in pairs
  // separated by ":" (as fingerprints are printed); false for anything else.
  static bool sha256FromHex(const std::string& text, std::string& raw);
  // 64 capital hexadecimal digits.
  static std::string sha256ToHex(const std::string& raw);

  // ---- store
  // `path` the storage path of CC, `dir` the list directory; 20 for a code
  // that is neither "EU" nor two capital letters.
  void createTSLFileName(std::string& path, std::string& dir, const std::string& CC) const;
  // The storage path of CC, under the shared lock.
  std::string storagePathOf(const std::string& CC) const;
  int getTslCount() const;
  void loadTSL(const std::string& CC);
  void loadTSLInt(const std::string& CC);
  // 0 when both loaded, else 0x20000 (EU) | 0x40000 (PL).
  int loadAllTSL();
  std::string loadTSLFromFile(const std::string& path);
  std::string loadTSLFromVec(const std::vector<char>& bytes);
  void installTSL(const std::string& path);
  void installTSLInt(const std::string& path);
  void installTSL(const std::vector<char>& bytes);
  void installTSLInt(const std::vector<char>& bytes);
  void removeTSL(const std::string& CC);
  void removeTSLInt(const std::string& CC);
  // One step of the walk over the EU list's territories: a null *code starts,
  // a null *code on return ends. The texts stay valid for the process.
  void enumerateTSL(const char** code, const char** url, int* state, long* age);
  void chceckIsVerifiedByCertificateFromEuTSL(const TSL& list) const;
  // Whether a list of CC is loaded, and its next-update text.
  bool isLoaded(const std::string& CC) const;
  std::string nextUpdateOf(const std::string& CC) const;

  // ---- downloads
  std::string getUrl4TSL(const std::string& CC);
  std::string getUrl4TSLInt(const std::string& CC);
  static std::string urlEncode(const std::string& text);
  int downloadTSL(const std::string& CC);
  int downloadTSLInt(const std::string& CC);
  int downloadTSLMrv(const std::string& CC);
  int downloadTSLWget(const std::string& CC);
  void downloadEUAndPLTsl();
  // A refresh the manager makes on its own behalf (a verification that finds
  // a list missing or stale, the start-up refresh): downloadTSLInt, but its
  // failure keeps no text, since nobody asks for its code; a later failure of
  // the caller's own call must not be told with this download's cause.
  int refreshTSLInt(const std::string& CC);
  // Seconds since the epoch of a next-update text; 0 when it does not parse.
  static long long parseTime(const std::string& text);

  // ---- trust decisions
  // `asking` is the context whose path is built: with its option 18 (no
  // network) set nothing is downloaded.
  bool isVerifiedByTsl(const SignedCertificate& certificate, AuthorityKeyIdentifier* keyId, const char* serviceType,
                       unsigned maxAgeDays, CertificatePath& path, InfoFile* report, const MRVctx* asking = nullptr);
  static bool isVerifiedByTslInt(const TSL& list, const SignedCertificate& certificate, AuthorityKeyIdentifier* keyId,
                                 const char* serviceType, CertificatePath& path, InfoFile* report);
  int isCrlVerifiedByRootFromAnyTsl(const SignedCertRevList& crl, const AuthorityKeyIdentifier* keyId,
                                    InfoFile* report);
  static int isCrlVerifiedByRootFromTslItemList(const SignedCertRevList& crl, const AuthorityKeyIdentifier* keyId,
                                                const std::vector<TSL::TSPService*>& services, InfoFile* report);
  void getCrlUrlsForCa(const DistinguishedName& caName, std::vector<std::string>& addresses);
  static void getCrlUrlsForCaItemList(const DistinguishedName& caName, const std::vector<TSL::TSPService*>& services,
                                      std::vector<std::string>& addresses);
  bool isAvailableSrvInTsl(ServerUsage usage, const DistinguishedName& caName);

  TSLManager(const TSLManager&) = delete;
  TSLManager& operator=(const TSLManager&) = delete;

  // Marks the calling thread as working inside the manager's lock (checking
  // or fetching a list). Decisions asked from there (a TLS peer's path while a
  // list is downloaded) answer "not listed" instead of taking the lock again.
  class BusyMark {
  public:
    BusyMark();
    ~BusyMark();
    BusyMark(const BusyMark&) = delete;
    BusyMark& operator=(const BusyMark&) = delete;
    static bool busy();
  };

private:
  TSLManager();
  ~TSLManager();

  // The internal context, made on first use (callers hold the lock).
  MRVctx* internalCtx();
  // A text that stays valid for the process.
  const char* pooled(const std::string& text);
  // Downloads are allowed for this asking context.
  bool mayDownload(const MRVctx* asking) const;
  // Refuses an EU list whose signer is not one of the configured signers
  // (code 94), saying why in the process-wide report text.
  void checkEuListSigner(const SignedCertificate& signer) const;
  TSL* find(const std::string& CC) const;

  std::string dbDir;
  std::atomic<bool> m_useWget{false};
  std::map<std::string, std::unique_ptr<TSL>> lists;
  MRVctx* ctx = nullptr;
  mutable std::shared_mutex lock;

  // The proxy and the EU settings have a lock of their own: the profile code
  // reads the proxy from inside calls that hold the main lock.
  mutable std::mutex m_settingsLock;
  std::string proxyHost;
  std::string proxyUser;
  std::string proxyPassword;
  int proxyPort = 0;
  bool m_useSystemSettings = true;
  std::string m_euUrl;
  std::set<std::string> m_euSigners;

  std::mutex m_poolLock;
  std::set<std::string> m_pool;
  std::vector<unsigned char> m_pendingSeed;
};

#endif
