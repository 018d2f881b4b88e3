// The network manager of a context: which configured servers are asked and in
// which order, whether network work is allowed, the protocol and socket of a
// URL, HTTP(S) GET and POST, and the OCSP and time-stamp transports. Results are
// CommonError codes. All managers share the process-wide network cache
// `NetworkManager::cacheMgr`, which also holds the servers that could not be
// reached.
#ifndef SRC_NETMGR_H
#define SRC_NETMGR_H

#include <cstdint>
#include <functional>
#include <list>
#include <string>
#include <vector>

#include "commonerror.h"
#include "src/src/net/netcache.h"
#include "src/src/certstore/srvdb.h"
#include "src/src/net/srvdsc.h"
#include "zudavaruvo/Http_Client.h"

struct MRVctx;
class ASNinteger;
class DistinguishedName;
class RSAPrivateKey;
class OCSPRequest;
class OCSPResponse;
class TimeStampResponse;

namespace ZUDAVARUVO {
class Abs_Socket;
class Tls_Socket_Factory;
}

// The kind of a URL, from the scheme in front of "://".
enum ProtocolType : int {
  PROTOCOL_DC = 1,
  PROTOCOL_LDAP = 2,
  PROTOCOL_FTP = 3,
  PROTOCOL_HTTP = 4,
  PROTOCOL_HTTPS = 5
};

// The cursor of a walk over the configured servers that can pass over the
// servers on the bad-connection list.
class NetMgrSrvSeekCtx : public SrvSeekCtx {
public:
  NetMgrSrvSeekCtx() = default;
  ~NetMgrSrvSeekCtx() override;

  bool skipBadServers = false;
};

// The cipher suites an HTTPS client offers (IANA numbers), strongest first:
// TLS 1.3, ECDHE with GCM, ECDHE with CBC, DHE, RSA key exchange, 3DES last
// (offered only where the TLS_USE_3DES setting enables it).
// The TLS socket factory takes this table as it is; the peer's certification
// path and host name are always verified, there is no switch to turn that off.
constexpr uint16_t kHttpsCipherSuites[] = {
    0x1302,  // TLS_AES_256_GCM_SHA384
    0x1301,  // TLS_AES_128_GCM_SHA256
    0xC02C,  // TLS_ECDHE_ECDSA_WITH_AES_256_GCM_SHA384
    0xC030,  // TLS_ECDHE_RSA_WITH_AES_256_GCM_SHA384
    0xC02B,  // TLS_ECDHE_ECDSA_WITH_AES_128_GCM_SHA256
    0xC02F,  // TLS_ECDHE_RSA_WITH_AES_128_GCM_SHA256
    0xC024,  // TLS_ECDHE_ECDSA_WITH_AES_256_CBC_SHA384
    0xC028,  // TLS_ECDHE_RSA_WITH_AES_256_CBC_SHA384
    0xC023,  // TLS_ECDHE_ECDSA_WITH_AES_128_CBC_SHA256
    0xC027,  // TLS_ECDHE_RSA_WITH_AES_128_CBC_SHA256
    0xC014,  // TLS_ECDHE_RSA_WITH_AES_256_CBC_SHA
    0xC013,  // TLS_ECDHE_RSA_WITH_AES_128_CBC_SHA
    0x006B,  // TLS_DHE_RSA_WITH_AES_256_CBC_SHA256
    0x0067,  // TLS_DHE_RSA_WITH_AES_128_CBC_SHA256
    0xFF33,  // TLS_DHE_VORTA3RSA_WITH_AES_128_CBC_SHA
    0x003D,  // TLS_RSA_WITH_AES_256_CBC_SHA256
    0x003C,  // TLS_RSA_WITH_AES_128_CBC_SHA256
    0x0035,  // TLS_RSA_WITH_AES_256_CBC_SHA
    0x002F,  // TLS_RSA_WITH_AES_128_CBC_SHA
    0x0016,  // TLS_DHE_RSA_WITH_3DES_EDE_CBC_SHA
    0x000A,  // TLS_RSA_WITH_3DES_EDE_CBC_SHA
};
constexpr unsigned kHttpsCipherSuiteCount = sizeof kHttpsCipherSuites / sizeof kHttpsCipherSuites[0];

// The protocol versions the HTTPS client enables (setProtocolVersion order):
// TLS 1.2 and 1.3; TLS 1.0 and 1.1 are off as the TLS stack's defaults are.
struct HttpsProtocolVersions {
  bool tls10, tls11, tls12, tls13;
};
constexpr HttpsProtocolVersions kHttpsProtocolVersions = {false, false, true, true};

// Marks the running thread as inside the check of a TLS peer's certificate.
// The check may fetch CRLs and OCSP responses; an HTTPS request made from
// there would need another peer check and could recurse without end, so every
// HTTPS request of the thread is refused with 52 while a guard lives.
class TlsPeerCheckGuard {
public:
  TlsPeerCheckGuard();
  ~TlsPeerCheckGuard();
  TlsPeerCheckGuard(const TlsPeerCheckGuard&) = delete;
  TlsPeerCheckGuard& operator=(const TlsPeerCheckGuard&) = delete;

  static bool active();
};

class NetworkManager {
public:
  // Default limit of a response body; larger bodies end the request with 22.
  static constexpr uint32_t kDefaultMaxBodySize = 64u * 1024u * 1024u;

  NetworkManager();
  virtual ~NetworkManager();
  NetworkManager(const NetworkManager&) = delete;
  NetworkManager& operator=(const NetworkManager&) = delete;

  // Binds the context (not owned); 0.
  int init(MRVctx* ctx);

  // --- server choice
  // The first configured server of `usage` (and of `caName` when given): 0,
  // 31 when there is none, 17 when `skipBadServers` is set and every one is on
  // the bad-connection list, or the database error.
  CommonError getFirstSrv(NetMgrSrvSeekCtx* seek, ServerUsage usage, const DistinguishedName* caName,
                          bool skipBadServers, SrvDsc& out);
  // The next server of the same walk: 0, 31 at the end, 17 as above.
  CommonError getNextSrv(NetMgrSrvSeekCtx* seek, SrvDsc& out);

  // --- availability
  // Whether network work of this usage is allowed and has a server to ask.
  bool isAvailable(ServerUsage usage, const DistinguishedName* caName) const;
  // Whether the trusted lists name a server for the CA. The trusted-list
  // manager cannot answer that yet: false.
  bool isAvailableSrvInTsl(ServerUsage usage, const DistinguishedName& caName) const;

  // --- protocol and transport
  // Throws std::runtime_error for a URL without "://" or with another scheme.
  static ProtocolType GetProtocolTypeFromUrl(const char* url);
  // A new unconnected socket for HTTP, or a TLS socket of the manager's
  // factory for HTTPS (the caller owns it). Other types fail the core's
  // assertion. Throws when the TLS socket cannot be made.
  ZUDAVARUVO::Abs_Socket* getSocketForUrl(ProtocolType type);
  // The client factory of every HTTPS socket (the suites and versions above),
  // made on first use; owned by the manager.
  ZUDAVARUVO::Tls_Socket_Factory* httpsSocketFactory();

  // --- profile values
  // The profile's CA name; empty without a profile or when it cannot be read.
  std::string getCaName();
  bool getUserIdFromProfile(long& id);
  bool getDomainIdFromProfile(long& id);

  // --- HTTP
  // On 0 `body` holds exactly the response body; untouched otherwise.
  CommonError httpGet(const char* url, std::vector<char>& body);
  CommonError httpPost(const char* url, const char* data, int length, std::vector<char>& body,
                       bool closeConnection);

  // --- OCSP and time stamps
  CommonError queryForOcsp(const DistinguishedName& caName, bool ignoreBadList, OCSPRequest& request,
                           OCSPResponse& response);
  CommonError queryForOcsp(const char* uri, DistinguishedName& caName, bool ignoreBadList, OCSPRequest& request,
                           OCSPResponse& response);
  CommonError queryForOcspSrv(SrvDsc* server, OCSPRequest& request, OCSPResponse& response);
  CommonError queryForOcspHttp(const char* url, const char* proxyAddress, int proxyPort, const char* proxyUser,
                               const char* proxyPassword, const char* httpUser, const char* httpPassword,
                               OCSPRequest& request, OCSPResponse& response);
  CommonError queryForTimeStamp(const char* data, int length, TimeStampResponse* response, const SrvDsc& server,
                                const std::string& httpUser, const std::string& httpPassword);
  CommonError queryForTimeStampHttp(const char* url, const char* proxyAddress, int proxyPort,
                                    const char* proxyUser, const char* proxyPassword, const char* httpUser,
                                    const char* httpPassword, const char* data, int length,
                                    TimeStampResponse* response);

  // --- directory protocol ("dc" servers; netmgr_dc.cpp, socket in dcsocket.h)
  CommonError sendASNObject(class MessageClientSocket& socket, ASNobject& object);
  CommonError queryForCRLDc(const char* address, int port, const DistinguishedName& issuer, X509time* time,
                            ASNsequenceList<SignedCertRevList>& crls);
  CommonError queryForCertificatesDc(const char* address, int port, int selector, const ASNobject* value,
                                     ASNsequenceList<SignedCertificate>& certs);
  CommonError queryForAllCertificates(const char* address, int port, ASNinteger& lastNumber, long* count);

  // --- CRL retrieval (netmgr_crl.cpp). The queries append to `crls`; `report`
  // may be null (no report lines then).
  // By CA name: the cache (with `useCache`), the configured CRL servers, then
  // the distribution points of the trusted lists.
  CommonError queryForCRL(const DistinguishedName& caName, ASNsequenceList<SignedCertRevList>& crls,
                          class InfoFile* report, bool useCache, bool bulkDownload);
  CommonError queryForCRLusingSrvFromDb(const DistinguishedName& caName, ASNsequenceList<SignedCertRevList>& crls,
                                        class InfoFile* report, bool useCache);
  CommonError queryForCrlFromTsl(const DistinguishedName& caName, ASNsequenceList<SignedCertRevList>& crls,
                                 class InfoFile* report, bool bulkDownload);
  // One distribution point (http, https, ldap or ftp URI); `freshest` marks a
  // delta CRL for the cache.
  CommonError queryForCRL(const char* uri, const DistinguishedName& caName, ASNsequenceList<SignedCertRevList>& crls,
                          bool freshest, class InfoFile* report, bool skipCache);
  // One server of any kind; drops CRLs of another issuer (32) or from the
  // future (45).
  CommonError queryForCRLSrv(const SrvDsc* server, ASNsequenceList<SignedCertRevList>& crls);
  CommonError queryForCRLHttp(const char* url, ASNsequenceList<SignedCertRevList>& crls);
  CommonError queryForCRLLdap(const SrvDsc* server, ASNsequenceList<SignedCertRevList>& crls);
  CommonError queryForCRLFtp(const char* host, int port, const char* user, const char* password, const char* path,
                             ASNsequenceList<SignedCertRevList>& crls);

  // --- certificate queries (netmgr_crt.cpp). Selector 0 subject
  // (DistinguishedName), 1 e-mail (ASNoctstr: the address and one zero byte),
  // 2 issuer and serial (ASNCertificateID). The searches append to `certs`.
  CommonError queryForCertificates(const DistinguishedName& caName, int selector, const ASNobject* value,
                                   ASNsequenceList<SignedCertificate>& certs);
  CommonError queryForCertificates(const DistinguishedName& caName, const char* email,
                                   ASNsequenceList<SignedCertificate>& certs, int keyUsageCheck, int noEmailCheck);
  CommonError queryForCertificates(const DistinguishedName& caName, const DistinguishedName& subject,
                                   ASNsequenceList<SignedCertificate>& certs, int keyUsageCheck);
  CommonError queryForCertificates(const DistinguishedName& caName, const ASNinteger& serial,
                                   ASNsequenceList<SignedCertificate>& certs);
  CommonError queryForCertificatesSrv(SrvDsc* server, int selector, const ASNobject* value,
                                      ASNsequenceList<SignedCertificate>& certs);
  CommonError queryForCertificatesLdap(SrvDsc* server, int selector, const ASNobject* value,
                                       ASNsequenceList<SignedCertificate>& certs);
  // Full download from directory-protocol servers into the certificate store.
  CommonError queryForAllCertificates(const SrvDsc* server, bool incremental, long* count);
  CommonError queryForAllCertificates(const DistinguishedName& caName, bool incremental, long* count);

  // --- key archive (keyarchive.cpp). The CA forms walk the CA's archive
  // servers (SU_ARCH); the URL forms ask one HTTPS service.
  CommonError queryForArchivedKey(const DistinguishedName& caName, const ASNinteger& serial, bool getCert,
                                  RSAPrivateKey& key, SignedCertificate* cert);
  CommonError queryForArchivedKeyCerts(const DistinguishedName& caName, ASNsequenceList<SignedCertificate>& certs);
  CommonError queryForArchivedKey(const char* url, const ASNinteger& serial, bool getCert, RSAPrivateKey& key,
                                  SignedCertificate* cert);
  CommonError queryForArchivedKeyCerts(const char* url, ASNsequenceList<SignedCertificate>& certs);
  CommonError queryForArchivedKeyCertsIds(const char* url, std::list<std::string>& ids);

  // Network time-out in milliseconds; the HTTP clients read with it divided by
  // 1000 as their read time-out in seconds.
  long timeoutMs;
  MRVctx* ctx;
  ZUDAVARUVO::Tls_Socket_Factory* httpsFactory;
  // Largest response body a request accepts.
  uint32_t maxBodySize;
  // Time allowed for one whole call (all its redirections, connects, writes
  // and reads) in milliseconds; 0 means twice the read time-out.
  long totalTimeoutMs;

  static CacheManager cacheMgr;

private:
  struct Request;
  // Socket, time-outs, limits and proxy of one request to `url`; 0, or the
  // code that ends the call (the report entry is written).
  CommonError prepareRequest(const char* url, ZUDAVARUVO::Http_Client& client, Request& request, int64_t deadline);
  CommonError skipBad(NetMgrSrvSeekCtx* seek, SrvDsc& server);
  int64_t callDeadline() const;
  // The HTTP POST of one OCSP (`timeStamp` false: `request` is encoded) or
  // time-stamp request (`data`, `length` sent unchanged) with its content type,
  // the proxy and authentication lines of its kind, the client's failure
  // entries and the shared result mapping; on success the reply is decoded
  // into `answer`. Any other exception becomes the assertion exception.
  CommonError postDerRequest(bool timeStamp, const char* url, const char* proxyAddress, int proxyPort,
                             const char* proxyUser, const char* proxyPassword, const char* httpUser,
                             const char* httpPassword, const ASNobject* request, const char* data, int length,
                             ASNobject& answer);
};

// Runs `query` on the configured servers of the usage and CA, in order, until
// one answers 0; servers on the bad-connection list count as 17 unless
// `ignoreBadList` is set, and servers failing with 17 or 21 are put there. The
// result of the last server tried, 31 when none is configured.
CommonError enumerateCaServers(MRVctx* ctx, const DistinguishedName& caName, ServerUsage usage, bool ignoreBadList,
                               std::function<CommonError(MRVctx*, SrvDsc&)> query);

// The user and password of the first configured server of the usage and CA
// whose address equals `url` (both trimmed and lower-cased); the outputs are
// untouched without a match or a URL.
void getHttpAuth(MRVctx* ctx, const char* url, const DistinguishedName& caName, ServerUsage usage,
                 std::string& user, std::string& password);

// Writes the outcome of an HTTP request to the report of `ctx` and returns its
// code. `proxyUser` is the proxy user of the request (may be null or empty).
CommonError mapHttpErrorCodesAndWriteInfoFile(MRVctx* ctx, ZUDAVARUVO::Http_Client& client,
                                              ZUDAVARUVO::httpClientRet result, const char* proxyUser);

#endif
