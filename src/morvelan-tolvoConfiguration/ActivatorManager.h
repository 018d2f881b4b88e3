#pragma once
// The client of the remote-signing account's activation service: asks for a
// device identifier for a key and polls the registration's state until the
// user has decided on the phone.
#include <string>

#include "ServiceManager.h"
#include "ActivationServiceActivationEndpointSoapBindingProxy.h"

// The registration's state, numbered as the service's deviceIdStatus.
enum DevIDStatus : int {
  AWAITING_ACCEPTANCE = 0,
  TRANSACTION_REJECTED = 1,
  TRANSACTION_TIMED_OUT = 2,
  GENERATED = 3,
  INACTIVE = 4
};

class ActivatorManager : public ServiceManager {
public:
  ActivatorManager(MRVctx* tlsContext, const char* address, const CtxProxyParam& proxy);
  ~ActivatorManager() override;

  // createNewDeviceId; a null pointer leaves its element out. 0 with
  // `internalId`, else a return code with `errorText`.
  int activate(std::string& internalId, const std::string* keyId, const std::string* deviceName,
               const std::string* description, std::string& errorText);
  // getDeviceIdByInternalId: 0 with `status` (and `deviceId` once GENERATED),
  // else a return code with `errorText`; on failure both keep their values.
  int getDeviceIdByInternalId(DevIDStatus& status, std::string& deviceId, const std::string& internalId,
                              std::string& errorText);

  // timeoutSeconds of the last successful createNewDeviceId: how long the
  // service waits for the user's decision.
  int timeoutSeconds() const { return m_timeoutSeconds; }

  int processFault(struct soap* s, std::string* text) override;
  bool validConnection() override { return m_connected; }
  void setUrl(const std::string& address) override;

private:
  ActivationService::ActivationEndpointSoapBindingProxy m_service;
  bool m_connected = false;
  int m_timeoutSeconds = 0;
};
