// The servers, the HTTP proxy and the remote-seal settings of a signing profile
// in the configuration store, and the protected form of stored passwords.
#ifndef SRC_SRVPARAMS_H
#define SRC_SRVPARAMS_H

#include <cstdint>
#include <map>
#include <string>

#include "config/univcfgmgr.h"
#include "src/db/ServerUsage.h"
#include "src/src/net/srvdsc.h"

// The stored form of one server of a profile. Under a profile's base path B the
// server named N is the key B + "SRV\" + N + "\".
struct SrvParams {
  std::string url;
  std::string name;
  std::string caName;  // the CA's DN in the XML text form; empty when none
  ServerUsage usage = ServerUsage(0);
  std::string user;
  std::string password;  // in clear, only in memory
  int64_t last = 0;      // carried to and from the descriptor with the period; never stored
  int64_t period = 0;    // refresh period in seconds
  int64_t caNameUtf8 = 1;
  int64_t winAuth = 0;
  bool legacyPassword = false;  // the password came from the older clear-text "PASS"

  SrvParams() = default;
  SrvParams(const SrvParams& other) = default;
  SrvParams& operator=(const SrvParams& other) = default;
  explicit SrvParams(const SrvDsc& dsc);
  ~SrvParams();

  // Fills the record from a descriptor and builds its URL; MrvApiException 20
  // for a descriptor the URL cannot be built from.
  SrvParams& operator=(const SrvDsc& dsc);

  // Reads the server at `keyPath` (B + "SRV\" + N + "\"); the name is not set.
  // False when "SEQUENCE", "URL" or a known "USAGE" is missing.
  bool readSrv(const UniversalConfMgr* store, const char* keyPath, int& sequence);
  // Writes the server under base + "SRV\" + name + "\" with the given sequence
  // number. MrvApiException 152 when that key already holds a server, 20 for a
  // name the store cannot keep, a URL that does not parse or an unknown usage
  // (nothing written then).
  void writeSrv(UniversalConfMgr* store, const char* base, int sequence) const;
};

// Every server under base + "SRV\" into `servers`, by sequence number; servers
// stored incompletely are skipped. MrvApiException 24 when two share a number.
void readAllServers(const UniversalConfMgr* store, const char* base, std::map<int, SrvParams>& servers);
// Every server of the map, in ascending order, with its key as sequence number.
void writeAllServers(UniversalConfMgr* store, const char* base, const std::map<int, SrvParams>& servers);

// "CRT", "CRL", "DAT", "OCSP" or "ARCH"; MrvApiException 20 for another value.
const char* getSrvUsageTxt(ServerUsage usage);
// 18000 for certificate servers, 3600 for CRL servers, 0 otherwise.
int getDefaultSrvPeriod(ServerUsage usage);

// The protected form of a stored password: Base64 (one line) of a random 16-byte
// IV followed by the AES-128-CBC encryption (PKCS#7 padding) of the password
// under the installation key (instkey.h).
void encryptAndB64EncodePassword(const std::string& clear, std::string& out);
// The clear password of a protected form (`stored` and `out` may be one string).
// A text that is not Base64, is shorter than IV and one block, is not whole
// blocks or has a wrong padding throws LvEncryptionDecryptionException.
void decodeB64AndDecryptPassword(const std::string& stored, std::string& out);

// The proxy under base + "PROXY\HTTP\". True when an address is stored, or
// when only a non-zero "USESYSTEMSETTINGS" is.
bool readProxy(const UniversalConfMgr* store, const char* base, bool& useSystemSettings, std::string& host,
               int& port, std::string& user, std::string& password);
// Port 0 removes the proxy key; a null password keeps a stored one.
void writeProxy(UniversalConfMgr* store, const char* base, bool useSystemSettings, const char* host, int port,
                const char* user, const char* password);

// The remote-seal service under base + "VARDO\": true when its address and seal
// identifier are stored; the outputs are empty otherwise.
bool readVardoConfiguration(const UniversalConfMgr* store, const char* base, std::string& address,
                            std::string& sealId, std::string& user);
// Null texts are stored empty; an empty base stores nothing.
void writeVardoConfiguration(UniversalConfMgr* store, const char* base, const char* address, const char* sealId,
                             const char* user);

#endif
