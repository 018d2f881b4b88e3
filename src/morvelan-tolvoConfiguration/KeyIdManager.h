#pragma once
// The client of the remote-signing account's keys service: the account
// certificate of a key identifier.
#include <string>

#include "ServiceManager.h"
#include "KeysServiceKeyEndpointSoapBindingProxy.h"

class KeyIdManager : public ServiceManager {
public:
  KeyIdManager(MRVctx* tlsContext, const char* address, const CtxProxyParam& proxy);
  ~KeyIdManager() override;

  // getCertificateByKeyId: 0 with the certificate text as the service sent
  // it, else a return code with `errorText` (error-code names kept in it).
  int getCertificateById(const std::string& keyId, std::string& certificate, std::string& errorText);

  int processFault(struct soap* s, std::string* text) override;
  bool validConnection() override { return m_connected; }
  void setUrl(const std::string& address) override;

private:
  KeysService::KeyEndpointSoapBindingProxy m_service;
  bool m_connected = false;
};
