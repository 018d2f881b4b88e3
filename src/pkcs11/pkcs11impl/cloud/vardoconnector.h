// The module's client of the remote-seal service: seal sessions opened with
// the seal password and the signed authentication token of the token store,
// digests signed in them, and the key operations of the service.
#ifndef PKCS11IMPL_VARDOCONNECTOR_H
#define PKCS11IMPL_VARDOCONNECTOR_H

#include <ctime>
#include <functional>
#include <string>
#include <vector>

#include "src/pkcs11/pkcs11impl/cloud/signconnector.h"

namespace connector {

class SignServiceSoapBindingProxy;

// One key of the key listing.
struct SSKeyInfo {
  time_t expirationUseKey = 0;  // 0 when absent
  std::string sid;              // empty when absent
  int status = -1;              // 0 Loaded, 1 Unloaded, -1 absent
  int numberOpenSession = 0;
};

// Largest decoded authentication token and largest digest, in bytes.
constexpr std::size_t VARDO_MAX_TOKEN = 10000;
constexpr std::size_t VARDO_MAX_HASH = 5000;

class VardoServiceManager : public ServiceManager {
public:
  // ServiceManager's constructor and exceptions.
  VardoServiceManager(MRVctx* ctx, const char* url, const CtxProxyParam& proxy);
  ~VardoServiceManager() override;

  int validConnection() override { return 1; }
  void setUrl(const std::string& url) override;

  // Each returns a ReturnCodes value: 0 success, 10 empty authentication
  // token (nothing sent), 1, 2 or a service error (4..29) otherwise.
  // `password` is lower-cased in place; with a non-empty password the token
  // is read from the file in `tokenFolder`, or from shared memory when the
  // folder is empty.
  int openSession(const std::string& keyId, std::string* password, std::string& sessionId,
                  const std::string& tokenFolder, std::string* text);
  int closeSession(const std::string& sessionId, std::string* text);
  int cloneSession(const std::string& sessionId, std::string& newSessionId, std::string* text);
  int getChellenge(const std::string& keyId, std::string& challenge, std::string* text);
  int getKeyInfo(const std::string& token, std::vector<SSKeyInfo>& keys, std::string* text);
  // A digest over VARDO_MAX_HASH bytes is refused with 2, nothing sent.
  int sign(const std::string& sessionId, std::string* password, std::vector<char> hash, std::string* description,
           std::vector<char>& signature, std::string* text);
  int unloadSealKey(std::string token, std::string* text);
  int updateSealKeyUsagePeriod(std::string token, std::string* text);

  // Classification of the failed call that left its fault in the context.
  int processFault(SignServiceSoapBindingProxy* proxy, int soapError, std::string* text);
  static int processFault(struct soap* s, int soapError, std::string* text);
  // The result of the service's error code: a name or a number of the
  // service's enumeration; 9 for anything else.
  static int resultOfCode(const std::string& code);

private:
  // Decodes a token for a request: false (result 2) when it decodes to more
  // than VARDO_MAX_TOKEN bytes; text that is not Base64 gives no bytes.
  bool decodeToken(const std::string& token, std::vector<unsigned char>& out) const;
  // Decodes and wipes the token, sends it through `send` and turns the
  // answer into a result code; the decoded bytes are wiped after the call.
  int sendWithToken(std::string& token, std::string* text,
                    const std::function<int(std::vector<unsigned char>&)>& send);

  SignServiceSoapBindingProxy* m_proxy = nullptr;
};

}  // namespace connector

#endif
