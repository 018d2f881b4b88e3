#pragma once
// The configuration program's facade over the remote-signing account: the
// cloud-token configuration, one in-memory TLS context per service with that
// service's trust anchors, the activation and keys clients, the registration
// of this computer as a device and the account certificates of a key.
// Failures reach the windows as exceptions whose texts are ready to show.
#include <string>

#include "tolvo/TolvoConfig.h"

struct MRVctx;
class MrvProfile;
class ActivatorManager;
class KeyIdManager;

class TolvoManager {
public:
  TolvoManager();
  ~TolvoManager();
  TolvoManager(const TolvoManager&) = delete;
  TolvoManager& operator=(const TolvoManager&) = delete;

  // Loads the configuration; the result is kept for init.
  bool reloadConfig(const std::string& configPath, const std::string& tlsCertPath, const std::string& subCaPath,
                    const std::string& caCertPath);
  // Appends a token with this device and certificate and reads the token
  // list back; TolvoException when the device is not in it afterwards.
  void saveConfig(const std::string& devId, const std::string& certificate);
  // Builds the TLS contexts and clients that do not exist yet; every failure
  // throws std::runtime_error with the configuration-failed text.
  void init();
  // Registers this computer for `keyId` and waits for the user's decision on
  // the phone. Reports through `failed` and `errorText`; `deviceId` receives
  // the new device identifier. Runs on a worker thread.
  void activate(bool& failed, std::string& errorText, std::string& deviceId, const std::string* keyId,
                const std::string* deviceName, const std::string* description);
  // The account certificate of `keyId` as the keys service sends it.
  void getCertificateById(const std::string& keyId, std::string& certificate);
  bool checkCertificateIsInConfiguration(const std::string& certificate);
  void updateCertificateInConfiguration(const std::string& certificate);
  // Not offered: always throws TolvoException.
  void registerCert(const std::string& certificate);
  // Builds the TLS context of one service from its CA certificate (a trusted
  // root) and up to two files of intermediate certificates; replaces the
  // service's previous context on success.
  void setTlsMrvCtx(TolvoConfig::ConfigType type, const std::string& caCertPath, const std::string& subCaPath,
                    const std::string& sub2CaPath);

  bool activatorServerInited() const { return activatorReady; }
  bool keyIdServerInited() const { return keyIdReady; }
  TolvoConfig& config() { return tolvoConfig; }
  const TolvoConfig& config() const { return tolvoConfig; }

private:
  MRVctx* activationTlsCtx = nullptr;
  MRVctx* keysTlsCtx = nullptr;
  MrvProfile* profileInProgress = nullptr;
  bool configLoaded = false;
  TolvoConfig tolvoConfig;
  ActivatorManager* activatorServer = nullptr;
  KeyIdManager* keyIdServer = nullptr;
  bool activatorReady = false;
  bool keyIdReady = false;
};
