// The remote-signing configuration manager.
#include "TolvoManager.h"

#include <time.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <stdexcept>

#include "ActivatorManager.h"
#include "KeyIdManager.h"
#include "TolvoException.h"
#include "cardservice/RezedeificationLogger.h"
#include "src/api/core/MrvApiException.h"
#include "src/api/core/calist_int.h"
#include "src/api/core/crtapi_int.h"
#include "src/api/core/ctxapi_int.h"
#include "src/api/core/installapi_int.h"
#include "src/api/core/mrvlog_int.h"
#include "src/api/core/mrvobject_int.h"
#include "src/api/core/pinapi_int.h"
#include "src/api/core/profileapi_int.h"
#include "tolvo/TolvoTranslator.h"

namespace {

RezedeificationLogger* const logger = RezedeificationLogger::get();

using Type = TolvoConfig::ConfigType;

// The database type of a profile whose certificates live in memory.
constexpr char kMemoryDb[] = "w pamieci";
// The intermediate certificates looked for when the configuration names none.
constexpr char kDefaultSubCa[] = "subCa.cer";
// The wait for the user's decision outlasts the service's own time-out by
// this much, and never lasts longer than kMaxWaitSeconds.
constexpr int kWaitMarginSeconds = 30;
constexpr int kMaxWaitSeconds = 15 * 60;

std::string communication(CommunicationCode code)
{
  return getStringFromCommunicationCode(code);
}

[[noreturn]] void configurationFailed()
{
  throw std::runtime_error(communication(CC_CONFIGURATION_FAILED));
}

// Turns a non-zero return code into an exception, so that the steps of setTlsMrvCtx share one
// clean-up block.
void check(int rc)
{
  if (rc != 0)
    throw MrvApiException(rc);
}

// Really opens the file, so one that exists but may not be read counts as absent too.
bool readable(const std::string& path)
{
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (f == nullptr)
    return false;
  std::fclose(f);
  return true;
}

// One full second, resumed after a signal interrupted it.
void sleepOneSecond()
{
  timespec left{1, 0};
  // nanosleep writes the unslept rest back into the same struct: interrupted after 0.3 s, the next
  // round sleeps the remaining 0.7 s. Any error other than EINTR ends the loop.
  while (::nanosleep(&left, &left) != 0 && errno == EINTR) {
  }
}

void wipe(std::string& s)
{
  // Overwritten before clear, which by itself only resets the length.
  std::fill(s.begin(), s.end(), '\0');
  s.clear();
}

}  // namespace

// Starts without a loaded configuration: configLoaded stays false until reloadConfig succeeds, and
// init refuses to run before that.
TolvoManager::TolvoManager() : tolvoConfig("", "", "", "", true) {}

TolvoManager::~TolvoManager()
{
  // The clients' transports use the contexts: they go first.
  delete keyIdServer;
  delete activatorServer;
  if (activationTlsCtx != nullptr)
    mrvDeinit(activationTlsCtx);
  if (keysTlsCtx != nullptr)
    mrvDeinit(keysTlsCtx);
}

bool TolvoManager::reloadConfig(const std::string& configPath, const std::string& tlsCertPath,
                                const std::string& subCaPath, const std::string& caCertPath)
{
  configLoaded = tolvoConfig.reload(configPath, tlsCertPath, subCaPath, caCertPath);
  return configLoaded;
}

void TolvoManager::saveConfig(const std::string& devId, const std::string& certificate)
{
  // The model writes nothing, silently, for a certificate it refuses or a
  // file it cannot replace: only the token list read back tells whether the
  // device is stored.
  const bool written = tolvoConfig.writeToConfig(devId, certificate);
  bool stored = false;
  // An exception while reading leaves the device unconfirmed, so it ends in the same
  // TolvoException as a failed write.
  try {
    tolvoConfig.readTokens();
    for (const auto& token : tolvoConfig.getTokens())
      stored = stored || token.first == devId;
  } catch (const std::exception& e) {
    logger->error(std::string("TolvoManager::saveConfig. readTokens error ") + e.what());
  }
  // The list alone does not prove this write: a device identifier stored earlier would be found in
  // it even when nothing was written now.
  if (!written || !stored) {
    logger->error("TolvoManager::saveConfig. the new device is not in the configuration");
    throw TolvoException(communication(CC_CERTIFICATE_NOT_SAVED));
  }
}

void TolvoManager::setTlsMrvCtx(TolvoConfig::ConfigType type, const std::string& caCertPath,
                                const std::string& subCaPath, const std::string& sub2CaPath)
{
  profileInProgress = mrvCreateProfile(MRVPROFILE_TYPE_MEMORY);
  if (profileInProgress == nullptr)
    configurationFailed();
  // The new context is built in a local and reaches its slot only after the last step, so a
  // failure leaves the service's previous context in place.
  MRVctx* made = nullptr;
  SignedCertificate* root = nullptr;
  try {
    // The length leaves out the terminating NUL: 9 for "w pamieci".
    check(mrvSetProfileAttr(profileInProgress, MRVPROFILE_ATTR_DB_TYPE, kMemoryDb,
                            static_cast<long>(sizeof kMemoryDb - 1)));
    // An empty host means that no proxy is added to the profile.
    if (!tolvoConfig.getProxyHost().empty()) {
      check(mrvAddProxy(profileInProgress, tolvoConfig.getProxyHost().c_str(), tolvoConfig.getProxyPort(),
                        tolvoConfig.getProxyUser().c_str(), tolvoConfig.getProxyPassword().c_str()));
    }
    // The context owns the profile from here on, also when it fails.
    MrvProfile* handed = profileInProgress;
    // Cleared before the call, not after it: if mrvInitEx fails, the catch block must not delete a
    // profile that is no longer ours.
    profileInProgress = nullptr;
    check(mrvInitEx(&made, handed));
    check(mrvAuthenticateEx(made, 0));

    logger->info("root path = " + caCertPath);
    // The root is mandatory, unlike the intermediate files below; the text shown names the path
    // that could not be loaded.
    if (mrvAllocateCertFromFile(caCertPath.c_str(), &root) != 0 || root == nullptr)
      throw std::runtime_error(communication(CC_TLS_CERTIFICATE_PREFIX) + caCertPath);
    check(mrvInstallRoot(made, root, KM_LOCATION_CONFIG, 0));

    struct {
      const std::string& path;
      const char* counted;
    } const subs[] = {{subCaPath, "subPath wczytano ="}, {sub2CaPath, "sub2Path wczytano ="}};
    for (const auto& sub : subs) {
      logger->info("sub path " + sub.path);
      // An intermediate file that is unnamed or cannot be opened is skipped, but one that opens
      // and then fails to install aborts the whole context.
      if (sub.path.empty() || !readable(sub.path))
        continue;
      long count = 0;
      check(mrvInstallFileCrt(made, sub.path.c_str(), 1, &count));
      logger->info(sub.counted + std::to_string(count));
    }
  } catch (...) {
    // Frees whatever existed at the point of failure. The profile is deleted here only if it was
    // not yet handed to a context.
    if (root != nullptr)
      mrvDeleteObject(root);
    if (made != nullptr)
      mrvDeinit(made);
    if (profileInProgress != nullptr)
      mrvDeleteObject(profileInProgress);
    profileInProgress = nullptr;
    throw;
  }
  // A reference to the member pointer, so the assignment below stores the context in the manager
  // itself.
  MRVctx*& slot = type == Type::Activation ? activationTlsCtx : keysTlsCtx;
  if (slot != nullptr)
    mrvDeinit(slot);
  slot = made;
  mrvDeleteObject(root);
}

// Works in a fixed order: both TLS contexts, then the activation client, then the keys client,
// since each client is constructed with its context. What already exists is kept, so a repeated
// call after a failure resumes with the missing pieces.
void TolvoManager::init()
{
  if (!configLoaded)
    configurationFailed();
  for (const Type type : {Type::Activation, Type::Keys}) {
    MRVctx* const& slot = type == Type::Activation ? activationTlsCtx : keysTlsCtx;
    if (slot != nullptr)
      continue;
    // Every address is an https one, and an https service is not reached
    // without a root to check its certificate against.
    if (tolvoConfig.getTlsCert(type).empty()) {
      logger->error("Configruation error no TLS root for " + tolvoConfig.getUrl(type));
      configurationFailed();
    }
    const std::string& sub = tolvoConfig.getTlsSub(type);
    try {
      // With no intermediate file configured, subCa.cer is tried; setTlsMrvCtx passes over it when
      // it cannot be opened.
      setTlsMrvCtx(type, tolvoConfig.getTlsCert(type), sub.empty() ? std::string(kDefaultSubCa) : sub,
                   tolvoConfig.getTlsSub2(type));
    } catch (const std::exception& e) {
      logger->error(std::string("Configruation error ") + e.what());
      configurationFailed();
    }
  }

  CtxProxyParam proxy;
  proxy.host = tolvoConfig.getProxyHost();
  proxy.port = tolvoConfig.getProxyPort();
  proxy.user = tolvoConfig.getProxyUser();
  proxy.password = tolvoConfig.getProxyPassword();
  // The destructor clears this function's copy of the password on every way out, including the
  // throws below. It is declared after proxy and so runs while the string still exists.
  struct Wipe {
    std::string& s;
    ~Wipe() { wipe(s); }
  } wipePassword{proxy.password};

  const std::string& activationUrl = tolvoConfig.getUrl(Type::Activation);
  if (activationUrl.empty())
    configurationFailed();
  logger->info("Reload sign URL = " + activationUrl);
  if (activatorServer == nullptr) {
    try {
      activatorServer = new ActivatorManager(activationTlsCtx, activationUrl.c_str(), proxy);
    } catch (const std::exception& e) {
      logger->error(std::string("Configruation error ") + e.what());
      configurationFailed();
    }
  }
  // Set before the keys service is dealt with, so a failure there still leaves activation usable.
  activatorReady = true;

  const std::string& keysUrl = tolvoConfig.getUrl(Type::Keys);
  if (keysUrl.empty()) {
    logger->error("Configruation error ");
    configurationFailed();
  }
  logger->info("reload sign URL = " + keysUrl);
  if (keyIdServer == nullptr) {
    try {
      keyIdServer = new KeyIdManager(keysTlsCtx, keysUrl.c_str(), proxy);
    } catch (const std::exception& e) {
      logger->error(std::string("Configruation error ") + e.what());
      configurationFailed();
    }
  }
  keyIdReady = true;
}

// Registers first, then polls about once a second until a decision, an error or the deadline.
// deviceId is written only when the service reports GENERATED.
void TolvoManager::activate(bool& failed, std::string& errorText, std::string& deviceId, const std::string* keyId,
                            const std::string* deviceName, const std::string* description)
{
  failed = false;
  if (!activatorReady || activatorServer == nullptr) {
    failed = true;
    errorText = communication(CC_CONNECTION_INIT_FAILED);
    return;
  }
  std::string internalId, clientText;
  if (activatorServer->activate(internalId, keyId, deviceName, description, clientText) != 0) {
    failed = true;
    logger->error("activatorServer->activate error. " + clientText);
    // The raw text goes to the log; the user gets the message looked up from it.
    errorText = getStringFromErrorCode(clientText);
    return;
  }
  // The service decides within its own time-out; a service that never does
  // (or sends a time-out out of range) does not keep the user waiting for
  // longer than the bound.
  const int serviceTimeout = std::clamp(activatorServer->timeoutSeconds(), 0, kMaxWaitSeconds);
  // A service time-out of 120 gives 150 seconds, a negative one 30, and 2000 is clamped to 900 and
  // stays there despite the margin. Clamping before adding also keeps the sum from overflowing.
  // The steady clock makes the wait immune to changes of the system time.
  const auto deadline = std::chrono::steady_clock::now() +
                        std::chrono::seconds(std::min(serviceTimeout + kWaitMarginSeconds, kMaxWaitSeconds));
  for (;;) {
    DevIDStatus status = AWAITING_ACCEPTANCE;
    std::string generated, pollText;
    if (activatorServer->getDeviceIdByInternalId(status, generated, internalId, pollText) != 0) {
      // A lost connection or a refused poll ends the wait with its cause.
      failed = true;
      logger->error("activatorServer->getDeviceIdByInternalId error. " + pollText);
      errorText = getStringFromErrorCode(pollText);
      return;
    }
    switch (status) {
    case GENERATED:
      deviceId = generated;
      return;
    case TRANSACTION_REJECTED:
      failed = true;
      errorText = communication(CC_TRANSACTION_REJECTED);
      return;
    case TRANSACTION_TIMED_OUT:
      failed = true;
      errorText = communication(CC_RESPONSE_TIMEOUT);
      return;
    // Any other status, AWAITING_ACCEPTANCE included, means there is no decision yet.
    default:
      break;
    }
    // Counts the coming sleep in: the wait ends now if the next poll would start after the
    // deadline. As the check follows the poll, the service is asked at least once.
    if (std::chrono::steady_clock::now() + std::chrono::seconds(1) > deadline) {
      failed = true;
      logger->error("TolvoManager::activate. no decision within the time-out");
      errorText = communication(CC_RESPONSE_TIMEOUT);
      return;
    }
    sleepOneSecond();
  }
}

void TolvoManager::getCertificateById(const std::string& keyId, std::string& certificate)
{
  logger->info("TolvoManager::getCertificateById. BEGIN");
  if (!keyIdReady || keyIdServer == nullptr) {
    logger->error("TolvoManager::getCertificateById.END Server error! keyIdServerInited = false");
    throw std::runtime_error(communication(CC_KEYS_SERVICE_NOT_SET));
  }
  std::string errorText;
  std::string received;
  if (keyIdServer->getCertificateById(keyId, received, errorText) != 0) {
    logger->error("TolvoManager::getCertificateById. END Wystąpił błąd podczas pobierania certyfikatu! " +
                  errorText);
    throw std::runtime_error(getStringFromErrorCode(errorText));
  }
  // Assigned only after success, so the caller's string is unchanged when this method throws.
  certificate = received;
}

bool TolvoManager::checkCertificateIsInConfiguration(const std::string& certificate)
{
  SignedCertificate* decoded = nullptr;
  // Both a non-zero code and a null result count as unreadable; an object returned along with an
  // error code is still released.
  if (mrvAllocateCertFromMem(certificate.data(), static_cast<long>(certificate.size()), &decoded) != 0 ||
      decoded == nullptr) {
    if (decoded != nullptr)
      mrvDeleteObject(decoded);
    throw std::runtime_error(communication(CC_CERTIFICATE_READ_ERROR));
  }
  // Releases the decoded certificate after the lookup, also when the lookup throws.
  struct Release {
    SignedCertificate* c;
    ~Release() { mrvDeleteObject(c); }
  } release{decoded};
  return tolvoConfig.isCertInConfiguration(decoded);
}

void TolvoManager::updateCertificateInConfiguration(const std::string& certificate)
{
  tolvoConfig.updateCertificateInConfiguration(certificate);
}

// The argument is not read; the exception carries the same text as a failed saveConfig.
void TolvoManager::registerCert(const std::string&)
{
  throw TolvoException(communication(CC_CERTIFICATE_NOT_SAVED));
}
