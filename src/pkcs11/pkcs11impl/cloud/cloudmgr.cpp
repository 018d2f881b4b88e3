// The cloud-token manager: construction, configuration reloads, the slot
// list and its numbering, certificate decoding, slot, token and mechanism
// information.
#include "src/pkcs11/pkcs11impl/cloud/cloudmgr.h"

#include <cctype>
#include <cstring>
#include <chrono>
#include <fstream>
#include <thread>

#include "Base64.h"
#include "StrUtils.h"
#include "src/api/core/ctxapi_int.h"
#include "src/pkcs11/pkcs11impl/front/hashhelpers.h"
#include "libfmtasn/libx509/ecstdtab.h"
#include "rsapukey.h"
#include "signcert.h"
#include "src/pkcs11/pkcs11impl/cloud/tolvoconnector.h"
#include "src/pkcs11/pkcs11impl/cloud/vardoconnector.h"

namespace {

// Takes `m` within `wait`, trying it in slices of 5 ms. (A timed mutex's
// try_lock_for goes through pthread_mutex_clocklock, which the thread checker
// does not follow: the unlock after it then reads as that of a lock never
// taken.)
bool lockWithin(std::mutex& m, std::chrono::milliseconds wait)
{
  const auto until = std::chrono::steady_clock::now() + wait;
  for (;;) {
    if (m.try_lock()) return true;
    if (std::chrono::steady_clock::now() >= until) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

}  // namespace


namespace novaricloud {

std::string getSessionIDRepresentation(std::string id, int n)
{
  if (n < 0 || id.size() < 2 * static_cast<size_t>(n)) return id;
  return id.substr(0, static_cast<size_t>(n)) + "**" + id.substr(id.size() - static_cast<size_t>(n));
}

std::string getSessionIDRepresentation(long long id, int n) { return getSessionIDRepresentation(std::to_string(id), n); }

bool exists_test(const std::string& path)
{
  std::ifstream in(path);
  return in.good();
}

void addAttribute(CK_ATTRIBUTE* list, CK_ULONG at, CK_ATTRIBUTE_TYPE type, const void* value, CK_ULONG length)
{
  list[at].type = type;
  list[at].pValue = const_cast<void*>(value);
  list[at].ulValueLen = length;
}

void wipeString(std::string& s)
{
  // The whole buffer, past the text too: a shorter value assigned before
  // leaves the tail of a longer one there.
  s.resize(s.capacity());
  ZeroizeMemory(&s[0], s.size());
  s.clear();
}

CloudSlot::~CloudSlot() { wipeString(sessionPin); }

Session::~Session()
{
  // The PIN or seal password of the login.
  wipeString(pin);
}

// ---- construction ----------------------------------------------------------------

CPkcs11ColudManager::CPkcs11ColudManager() { setDefaults(); }

CPkcs11ColudManager::CPkcs11ColudManager(const std::string& path)
{
  setDefaults();
  if (!path.empty()) reload(path);
}

CPkcs11ColudManager::~CPkcs11ColudManager()
{
  joinAbandonedCalls(true);
  dynamicToken.reset();
  sessions.clear();
  wipeString(lastSignPin);
  for (CloudSlot& s : slots) wipeString(s.sessionPin);
  wipeString(proxy.password);
  proxy = CtxProxyParam();
  sealServer.reset();
  signServer.reset();
  slots.clear();
  // The TLS contexts are ended by releaseServices (C_Finalize): the core they
  // belong to may already be torn down when the module is unloaded.
}

void CPkcs11ColudManager::releaseServices()
{
  detachServices();
  finishReleasedServices();
}

void CPkcs11ColudManager::detachServices()
{
  std::unique_ptr<connector::TolvoServiceManager> client;
  {
    std::lock_guard<std::mutex> hold(signClientMutex);
    client = std::move(signServer);
  }
  std::unique_ptr<connector::VardoServiceManager> seal;
  {
    std::lock_guard<std::mutex> hold(sealClientMutex);
    seal = std::move(sealServer);
  }
  std::lock_guard<std::mutex> hold(retiredMutex);
  if (retiredSealServer) {
    static_cast<void>(retiredSealServer.release());
    retiredSealTlsCtx = nullptr;
  }
  if (retiredSealTlsCtx) mrvDeinit(retiredSealTlsCtx);
  retiredSealServer = std::move(seal);
  retiredSealTlsCtx = sealTlsCtx;
  sealTlsCtx = nullptr;
  for (std::string& id : sealSessionsToClose) {
    retiredSealSessions.push_back(id);
    wipeString(id);
  }
  sealSessionsToClose.clear();
  // A client an earlier release had to leave is not freed here either.
  if (retiredSignServer) {
    static_cast<void>(retiredSignServer.release());
    retiredSignTlsCtx = nullptr;
  }
  if (retiredSignTlsCtx) mrvDeinit(retiredSignTlsCtx);
  retiredSignServer = std::move(client);
  retiredSignTlsCtx = signTlsCtx;
  signTlsCtx = nullptr;
  for (std::string& id : signSessionsToClose) {
    retiredSignSessions.push_back(id);
    wipeString(id);
  }
  signSessionsToClose.clear();
}

void CPkcs11ColudManager::finishReleasedServices()
{
  static const char F[] = "releaseServices";
  std::unique_ptr<connector::TolvoServiceManager> client;
  MRVctx* ctx = nullptr;
  std::vector<std::string> open;
  std::unique_ptr<connector::VardoServiceManager> seal;
  MRVctx* sealCtx = nullptr;
  std::vector<std::string> sealOpen;
  {
    std::lock_guard<std::mutex> hold(retiredMutex);
    client = std::move(retiredSignServer);
    ctx = retiredSignTlsCtx;
    retiredSignTlsCtx = nullptr;
    open.swap(retiredSignSessions);
    seal = std::move(retiredSealServer);
    sealCtx = retiredSealTlsCtx;
    retiredSealTlsCtx = nullptr;
    sealOpen.swap(retiredSealSessions);
  }
  auto wipeAll = [](std::vector<std::string>& ids) {
    for (std::string& id : ids) wipeString(id);
    ids.clear();
  };
  // The seal client first, the same way: held, its mutex tells that no call
  // runs on it any more.
  if (seal) {
    bool sealAborted = false;
    bool left = false;
    if (!lockWithin(sealServiceMutex, serviceCallGrace)) {
      logger.LogEntry(F, StateWarning, CKR_OK, "a call at the remote-seal service is still running: aborted");
      seal->abort();
      sealAborted = true;
      if (!lockWithin(sealServiceMutex, serviceAbortWait)) {
        logger.LogEntry(F, StateError, CKR_GENERAL_ERROR,
                        "the aborted call at the remote-seal service did not return: its client is left");
        static_cast<void>(seal.release());
        sealCtx = nullptr;
        left = true;
      }
    }
    if (!left) {
      std::unique_lock<std::mutex> calls(sealServiceMutex, std::adopt_lock);
      // The aborted call has returned: the sessions are closed anew, each
      // close bounded by short time-outs, until one gets no answer.
      bool unreachable = false;
      if (sealAborted && !sealOpen.empty()) {
        seal->resume();
        seal->setTimeouts(connector::SERVICE_CLOSE_CONNECT_TIMEOUT, connector::SERVICE_CLOSE_IO_TIMEOUT);
      }
      for (const std::string& id : sealOpen) {
        if (unreachable) {
          logger.LogEntry(F, StateWarning, CKR_OK, "sealServer session %s left open: the client was aborted",
                          getSessionIDRepresentation(id, 2).c_str());
          continue;
        }
        std::string text;
        const int rc = seal->closeSession(id, &text);
        if (rc != 0) {
          logger.LogEntry(F, StateError, CKR_GENERAL_ERROR, "sealServer closeSession error = %s", text.c_str());
          unreachable = sealAborted && (rc == connector::RC_FAILURE || rc == connector::RC_SECURE_CHANNEL);
        }
      }
      seal.reset();
    }
  }
  wipeAll(sealOpen);
  if (sealCtx) mrvDeinit(sealCtx);
  if (client) {
    // Held, no call runs on the client: a call that found it has returned.
    bool aborted = false;
    if (!lockWithin(signServiceMutex, serviceCallGrace)) {
      logger.LogEntry(F, StateWarning, CKR_OK, "a call at the remote-signing service is still running: aborted");
      client->abort();
      aborted = true;
      if (!lockWithin(signServiceMutex, serviceAbortWait)) {
        // Freeing the client (or its context) would pull it from under the
        // call: both are left.
        logger.LogEntry(F, StateError, CKR_GENERAL_ERROR,
                        "the aborted call at the remote-signing service did not return: its client is left");
        static_cast<void>(client.release());
        wipeAll(open);
        // The call that did not return may be a cancelled login's: its
        // thread is left as well.
        std::lock_guard<std::mutex> hold(abandonedMutex);
        for (AbandonedCall& c : abandonedCalls)
          if (c.thread.joinable()) c.thread.detach();
        abandonedCalls.clear();
        return;
      }
    }
    std::unique_lock<std::mutex> calls(signServiceMutex, std::adopt_lock);
    // A cancelled login that has not yet closed the session it opened at
    // the service has it closed here.
    {
      std::lock_guard<std::mutex> waits(loginWaitMutex);
      for (LoginWait* w : loginWaits)
        if ((w->cancelled || w->ending) && !w->serviceSession.empty()) {
          open.push_back(w->serviceSession);
          wipeString(w->serviceSession);
        }
    }
    // As for the seal client: after an abort the sessions are closed anew,
    // bounded, until one close gets no answer.
    bool unreachable = false;
    if (aborted && !open.empty()) {
      client->resume();
      client->setTimeouts(connector::SERVICE_CLOSE_CONNECT_TIMEOUT, connector::SERVICE_CLOSE_IO_TIMEOUT);
    }
    for (const std::string& id : open) {
      if (unreachable) {
        logger.LogEntry(F, StateWarning, CKR_OK, "signServer session %s left open: the client was aborted",
                        getSessionIDRepresentation(id, 2).c_str());
        continue;
      }
      std::string text;
      const int rc = client->closeSignSession(id, text);
      if (rc != 0) {
        logger.LogEntry(F, StateError, CKR_GENERAL_ERROR, "signServer closeSession error = %s", text.c_str());
        unreachable = aborted && (rc == connector::RC_FAILURE || rc == connector::RC_SECURE_CHANNEL);
      }
    }
    client.reset();
  }
  wipeAll(open);
  if (ctx) mrvDeinit(ctx);
  // The cancelled logins' calls have returned (the client's mutex was free):
  // their threads end.
  joinAbandonedCalls(true);
}

connector::TolvoServiceManager* CPkcs11ColudManager::currentSignServer()
{
  std::lock_guard<std::mutex> hold(signClientMutex);
  return signServer.get();
}

connector::VardoServiceManager* CPkcs11ColudManager::currentSealServer()
{
  std::lock_guard<std::mutex> hold(sealClientMutex);
  return sealServer.get();
}

void CPkcs11ColudManager::setDefaults()
{
  noRightsPin = "274905";
  logger.Enable(true);
}

const std::string& CPkcs11ColudManager::getConfFile()
{
  static const std::string name = "novariCloud.ini";
  return name;
}

void CPkcs11ColudManager::init(const std::string& path)
{
  logger.Enable(true);
  firstSlotId = ~0UL;
  sessionCount = 0;
  rwSessionCount = 0;
  configured = false;
  if (!path.empty()) reload(path);
}

CK_ULONG CPkcs11ColudManager::getSlotCount() const
{
  if (config.onlyDynamicDevId) return dynamicToken ? 1 : 0;
  return static_cast<CK_ULONG>(config.signTokens.size() + config.sealTokens.size());
}

std::list<CloudSlot>::iterator CPkcs11ColudManager::getSlot(CK_SLOT_ID id)
{
  for (auto it = slots.begin(); it != slots.end(); ++it)
    if (it->slotId == id) return it;
  return slots.end();
}

void CPkcs11ColudManager::relinkSlotTokens()
{
  for (CloudSlot& slot : slots) {
    remoteToken* found = nullptr;
    if (dynamicToken && slot.token == dynamicToken.get()) {
      found = dynamicToken.get();
    } else if (slot.kind == SIGN) {
      for (tolvoToken& t : config.signTokens)
        if (t.devId == slot.devId) found = &t;
    } else {
      for (vardoToken& t : config.sealTokens)
        if (t.devId == slot.devId) found = &t;
    }
    slot.token = found;
  }
}

// ---- reload -------------------------------------------------------------------------

bool CPkcs11ColudManager::reload(const std::string& path)
{
  logger.LogEntry("reload", StateInfo, CKR_OK, "path = %s", path.c_str());
  configured = config.reload(path);
  if (!configured) {
    // The token records the slots referred to are gone with the old file.
    slots.clear();
    logger.LogEntry("reload", StateInfo, CKR_OK, "Cloud configuration reloading error.");
    return false;
  }
  relinkSlotTokens();
  for (CloudType kind : {SEAL, SIGN}) {
    MRVctx*& ctx = kind == SEAL ? sealTlsCtx : signTlsCtx;
    const std::string& root = config.getTlsCert(kind);
    if (ctx || root.empty()) continue;
    const std::string& sub = config.getTlsSub(kind);
    setTlsMrvCtx(kind, root, sub.empty() ? std::string("subCa.cer") : sub);
  }
  if (proxy.host.empty()) {
    proxy.host = config.proxyHost;
    proxy.port = config.proxyPort;
    proxy.user = config.proxyUser;
    proxy.password = config.proxyPassword;
    logger.LogEntry("reload proxy", StateInfo, CKR_OK, "proxy param - host: %s, port: %d, user: %s, password_len: %ld ",
                    proxy.host.c_str(), static_cast<int>(proxy.port), proxy.user.c_str(),
                    static_cast<long>(proxy.password.size()));
  }
  const std::string& sealUrl = config.getUrl(SEAL);
  if (!sealUrl.empty()) {
    logger.LogEntry("reload seal", StateInfo, CKR_OK, "URL = %s", sealUrl.c_str());
    if (!sealServer) {
      try {
        std::lock_guard<std::mutex> hold(sealClientMutex);
        sealServer.reset(new connector::VardoServiceManager(sealTlsCtx, sealUrl.c_str(), proxy));
      } catch (const std::exception& e) {
        logger.LogEntry("reload seal", StateError, CKR_SESSION_HANDLE_INVALID, "%s", e.what());
        return false;
      }
    }
  }
  const std::string& signUrl = config.getUrl(SIGN);
  if (!signUrl.empty()) {
    logger.LogEntry("reload sign", StateInfo, CKR_OK, "URL = %s", signUrl.c_str());
    if (!signServer) {
      try {
        std::lock_guard<std::mutex> hold(signClientMutex);
        signServer.reset(new connector::TolvoServiceManager(signTlsCtx, signUrl.c_str(), proxy));
      } catch (const std::exception& e) {
        logger.LogEntry("reload sign", StateError, CKR_SESSION_HANDLE_INVALID, "%s", e.what());
        return false;
      }
    }
  }
  logger.LogEntry("reload", StateInfo, CKR_OK, "END");
  return true;
}

// ---- slots ---------------------------------------------------------------------------

void CPkcs11ColudManager::setSlotNumbers(const CK_SLOT_ID& firstId)
{
  struct Kept {
    std::string sessionId, sessionPin;
    int maxInactivity;
    time_t inactivityExpiry, validTo;
    ~Kept() { wipeString(sessionPin); }
  };
  std::map<std::string, Kept> kept;
  for (const CloudSlot& s : slots)
    kept[s.devId] = Kept{s.sessionId, s.sessionPin, s.maxInactivity, s.inactivityExpiry, s.validTo};

  firstSlotId = nextSlotId = firstId;
  slots.clear();

  auto build = [&](remoteToken* token, const std::string& label) {
    slots.emplace_back();
    CloudSlot& slot = slots.back();
    slot.slotId = nextSlotId++;
    slot.label = label;
    slot.token = token;
    slot.devId = token->devId;
    slot.kind = token->getCloudType();
    auto k = kept.find(slot.devId);
    if (k != kept.end()) {
      slot.sessionId = k->second.sessionId;
      slot.sessionPin = k->second.sessionPin;
      slot.maxInactivity = k->second.maxInactivity;
      slot.inactivityExpiry = k->second.inactivityExpiry;
      slot.validTo = k->second.validTo;
    }
  };
  if (config.onlyDynamicDevId) {
    if (dynamicToken) build(dynamicToken.get(), labelBase);
  } else {
    for (size_t i = 0; i < config.signTokens.size(); ++i) {
      tolvoToken& t = config.signTokens[i];
      build(&t, !t.tokenName.empty() ? t.tokenName : i == 0 ? labelBase : labelBase + std::to_string(i));
    }
    for (size_t i = 0; i < config.sealTokens.size(); ++i)
      build(&config.sealTokens[i], i == 0 ? labelBase : labelBase + std::to_string(i));
  }
  for (auto it = slots.begin(); it != slots.end();) {
    if (!setCertInfo(*it, OWN_CERT, nullptr)) {
      it = slots.erase(it);
      continue;
    }
    setAddData(*it);
    setCertInfo(*it, CA_CERT, nullptr);
    ++it;
  }
}

namespace {

void stripLeadingZeros(std::vector<unsigned char>& v)
{
  size_t n = 0;
  while (n < v.size() && v[n] == 0) ++n;
  v.erase(v.begin(), v.begin() + static_cast<long>(n));
}

bool encode(const ASNobject& object, std::vector<unsigned char>& out)
{
  std::vector<char> der;
  if (object.writeToVector(der) <= 0) return false;
  out.assign(der.begin(), der.end());
  return true;
}

// The hexadecimal SHA-1 of the device id, bytes separated by blanks.
std::vector<unsigned char> devIdLabel(const std::string& devId)
{
  unsigned char digest[20];
  ZUDAVARUVO::hashData(ZUDAVARUVO::HASH_SHA1, reinterpret_cast<const unsigned char*>(devId.data()), devId.size(),
                       digest);
  static const char hex[] = "0123456789ABCDEF";
  std::vector<unsigned char> out;
  for (int i = 0; i < 20; ++i) {
    if (i) out.push_back(' ');
    out.push_back(static_cast<unsigned char>(hex[digest[i] >> 4]));
    out.push_back(static_cast<unsigned char>(hex[digest[i] & 15]));
  }
  return out;
}

// r and s of the order of the key's named curve (0: not a curve we know).
CK_ULONG ecSignatureLength(const SubPubKeyInfo& spki)
{
  if (spki.ecParams.getType() != 2) return 0;
  const StdECDesc* desc = getStdECDescByOID(spki.ecParams.namedCurve);
  if (!desc || !desc->epDomain) return 0;
  unsigned char order[160];
  return 2 * static_cast<CK_ULONG>(desc->epDomain->getGenOrder(order, sizeof order));
}

}  // namespace

bool CPkcs11ColudManager::setCertInfo(CloudSlot& slot, CertType type, SignedCertificate* cert)
{
  if (!config.validCofiguration()) return false;
  auto fail = [this](const char* text) {
    logger.LogEntry("setCertInfo", StateError, CKR_GENERAL_ERROR, "%s", text);
    return false;
  };
  try {
    SignedCertificate read;
    if (cert) {
      read = *cert;
    } else if (!getSignedCertificate(read, type, slot)) {
      return fail("parse certificate");
    }
    CardObjectInfo& info = type == OWN_CERT ? slot.certInfo : slot.caInfo;
    if (type == OWN_CERT) {
      slot.certCount = slot.privateKeyCount = slot.publicKeyCount = 0;
    } else {
      slot.caCount = 0;
    }
    if (!encode(read, info.value)) return fail("certificate write to vector");
    if (!encode(read.tbsCertificate.serialNumber, info.serialNumber)) return fail("parse serialNumber");
    if (!encode(read.tbsCertificate.issuer, info.issuer)) return fail("parse issuer");
    unsigned char keyId[20];
    if (!read.tbsCertificate.subjectPublicKeyInfo.computeKeyIdentifierSha1Hash(keyId))
      return fail("compute key identifier sha1 hash");
    info.id.assign(keyId, keyId + 20);
    if (!encode(read.tbsCertificate.subject, info.subject)) return fail("parse subject");
    if (type == OWN_CERT) {
      info.label = devIdLabel(slot.devId);
    } else {
      info.label = {'c', 'a'};
    }
    const SubPubKeyInfo& spki = read.tbsCertificate.subjectPublicKeyInfo;
    info.modulus.clear();
    info.publicExponent.clear();
    info.signatureLength = 0;
    if (spki.isEcKey()) {
      info.keyType = CKK_EC;
      info.signatureLength = ecSignatureLength(spki);
    } else if (spki.isRsaKey()) {
      RSAPublicKey key;
      if (!spki.getRSA(key, nullptr)) return fail("Unsupported key type.");
      const unsigned char* n = reinterpret_cast<const unsigned char*>(key.modulus.getMemory());
      const unsigned char* e = reinterpret_cast<const unsigned char*>(key.publicExponent.getMemory());
      info.modulus.assign(n, n + key.modulus.getContentsLength());
      info.publicExponent.assign(e, e + key.publicExponent.getContentsLength());
      stripLeadingZeros(info.modulus);
      stripLeadingZeros(info.publicExponent);
      info.keyType = CKK_RSA;
      info.signatureLength = static_cast<CK_ULONG>(info.modulus.size());
    } else {
      info.keyType = CK_UNAVAILABLE_INFORMATION;
      return fail("Unsupported key type.");
    }
    if (type == OWN_CERT) {
      setcertAtr(slot.certAttributes, slot.certInfo);
      slot.certCount = CloudSlot::CertAttributeCount;
      setprvKeyAtr(slot);
      setpublKeyAtr(slot);
    } else {
      setcertAtr(slot.caAttributes, slot.caInfo);
      slot.caCount = CloudSlot::CertAttributeCount;
    }
    return true;
  } catch (const std::exception& e) {
    return fail(e.what());
  }
}

bool CPkcs11ColudManager::getSignedCertificate(SignedCertificate& cert, CertType type, CloudSlot& slot)
{
  auto info = [this](const char* text) {
    logger.LogEntry("getSignedCertificate", StateInfo, CKR_OK, "%s", text);
    return false;
  };
  if (!slot.token) return info(type == CA_CERT ? "Unsupported certificate type" : "Reading certificate failed");
  std::string text;
  if (type == OWN_CERT) {
    text = slot.token->crt;
  } else {
    const CloudType kind = slot.token->getCloudType();
    if (kind != SEAL && kind != SIGN) return info("Unsupported certificate type");
    text = config.getCaCrt(kind);
  }
  if (text.empty()) return info("Reading certificate failed");

  static const char begin[] = "-----BEGIN CERTIFICATE-----";
  static const char end[] = "-----END CERTIFICATE-----";
  size_t from = 0, to = text.size();
  const size_t b = text.find(begin);
  if (b != std::string::npos) {
    const size_t e = text.find(end, b);
    if (e == std::string::npos) return info("Decoding certificate failed");
    from = b + sizeof begin - 1;
    to = e;
  }
  std::string b64;
  for (size_t i = from; i < to; ++i)
    if (!std::isspace(static_cast<unsigned char>(text[i]))) b64.push_back(text[i]);
  if (b64.empty() || b64.size() % 4 != 0) return info("Decoding certificate failed");
  std::vector<char> der(b64.size() / 4 * 3);
  const long n = base64_decode_buffer(b64.data(), static_cast<long>(b64.size()), der.data());
  if (n <= 0) return info("Decoding certificate failed");
  // The certificate must fill the decoded bytes.
  if (cert.readFromBuff(der.data(), n, 0) != n) return info("Decoding certificate failed");
  return true;
}

// ---- information ------------------------------------------------------------------------

namespace {

void blankFill(CK_UTF8CHAR* field, size_t size, const std::string& text)
{
  std::memset(field, ' ', size);
  std::memcpy(field, text.data(), std::min(size, text.size()));
}

}  // namespace

CK_RV CPkcs11ColudManager::getSlotInfo(CK_SLOT_ID slotId, CK_SLOT_INFO* info)
{
  logger.LogEntry("getSlotInfo", StateInfo, CKR_OK, "slotID = %lu", slotId);
  std::memset(info, 0, sizeof *info);
  std::memset(info->slotDescription, ' ', sizeof info->slotDescription);
  auto slot = getSlot(slotId);
  if (slot == slots.end() || !slot->token) {
    logger.LogEntry("getSlotInfo", StateError, CKR_SLOT_ID_INVALID, "Couldn't find cloud slot");
    return CKR_SLOT_ID_INVALID;
  }
  const std::string reader = slot->token->getReaderName();
  blankFill(info->slotDescription, sizeof info->slotDescription, reader);
  blankFill(info->manufacturerID, sizeof info->manufacturerID, manufacturer);
  info->flags = CKF_TOKEN_PRESENT | CKF_REMOVABLE_DEVICE | CKF_HW_SLOT;
  info->hardwareVersion = {1, 1};
  info->firmwareVersion = {1, 0};
  logger.LogEntry("getSlotInfo", StateInfo, CKR_OK, "slotName = %s, manufacturerID = %s, flags = %ld", reader.c_str(),
                  manufacturer.c_str(), static_cast<long>(info->flags));
  logger.LogEntry("getSlotInfo", StateInfo, CKR_OK, "END");
  return CKR_OK;
}

CK_RV CPkcs11ColudManager::getTokenInfo(CK_SLOT_ID slotId, CK_TOKEN_INFO* info)
{
  logger.LogEntry("getTokenInfo", StateInfo, CKR_OK, "slotID = %ld", static_cast<long>(slotId));
  std::memset(info, 0, sizeof *info);
  std::memset(info->label, ' ', sizeof info->label);
  auto slot = getSlot(slotId);
  if (slot == slots.end() || !slot->token) {
    logger.LogEntry("getTokenInfo", StateError, CKR_SLOT_ID_INVALID, "Couldn't find cloud slot");
    return CKR_SLOT_ID_INVALID;
  }
  const std::string reader = slot->token->getReaderName();
  blankFill(info->label, sizeof info->label, slot->label);
  blankFill(info->manufacturerID, sizeof info->manufacturerID, manufacturer);
  blankFill(info->model, sizeof info->model, reader);
  std::memset(info->serialNumber, ' ', sizeof info->serialNumber);
  info->flags = CKF_RNG | CKF_LOGIN_REQUIRED | CKF_USER_PIN_INITIALIZED | CKF_TOKEN_INITIALIZED;
  if (slot->inactivityExpiry != 0) {
    info->ulMaxSessionCount = info->ulMaxRwSessionCount = 0;
  } else {
    info->ulMaxSessionCount = info->ulMaxRwSessionCount = slot->maxInactivity == 0 ? 4 : 0;
  }
  if (slot->inactivityExpiry != 0 || slot->maxInactivity == 0) {
    info->ulSessionCount = slot->sessionId.empty() ? 0 : 1;
    info->ulRwSessionCount = rwSessionCount;
  }
  info->ulMaxPinLen = 40;
  info->ulMinPinLen = 0;
  info->hardwareVersion = {1, 0};
  info->firmwareVersion = {1, 0};
  time_t t;
  if (slot->inactivityExpiry != 0) {
    t = slot->inactivityExpiry;
    logger.LogEntry("getTokenInfo", StateInfo, CKR_OK, "Setting future token time for maxInactivity %ld",
                    static_cast<long>(slot->maxInactivity));
  } else {
    t = time(nullptr);
    logger.LogEntry("getTokenInfo", StateInfo, CKR_OK, "Setting current token time");
  }
  struct tm tmv;
  char text[32] = {};
  if (gmtime_r(&t, &tmv)) strftime(text, sizeof text, "%Y%m%d%H%M%S00", &tmv);
  std::memcpy(info->utcTime, text, std::min(sizeof info->utcTime, std::strlen(text)));
  logger.LogEntry("getSession", StateInfo, CKR_OK, "pInfo->utcTime = %s", text);
  logger.LogEntry("getTokenInfo", StateInfo, CKR_OK, "END");
  return CKR_OK;
}

CK_RV CPkcs11ColudManager::getTokenAttribute(CK_SESSION_HANDLE, CK_ULONG type, CK_BYTE* data, CK_ULONG* len)
{
  if (data) *data = type == CKA_KARVEN_NOVARI_TOKEN ? 1 : 0;
  *len = 1;
  return CKR_OK;
}

CK_RV CPkcs11ColudManager::GetMechanismList(CK_SLOT_ID slotId, CK_MECHANISM_TYPE* list, CK_ULONG* count)
{
  auto slot = getSlot(slotId);
  if (slot == slots.end()) {
    // An id that names no slot, as for card slots.
    logger.LogEntry("getObjectSize", StateError, CKR_SLOT_ID_INVALID, "Session slot not found");
    return CKR_SLOT_ID_INVALID;
  }
  switch (slot->certInfo.keyType) {
    case CKK_RSA:
      if (list) {
        if (*count < 1) {
          *count = 1;
          return CKR_BUFFER_TOO_SMALL;
        }
        list[0] = CKM_RSA_PKCS;
      }
      *count = 1;
      return CKR_OK;
    case CKK_EC:
      *count = 0;
      return CKR_OK;
    default:
      return CKR_GENERAL_ERROR;
  }
}

CK_RV CPkcs11ColudManager::GetMechanismInfo(CK_MECHANISM_TYPE type, CK_MECHANISM_INFO* info)
{
  if (type == CKM_RSA_PKCS) {
    info->ulMinKeySize = 1024;
    info->ulMaxKeySize = 4096;
    info->flags = CKF_HW | CKF_SIGN;
    return CKR_OK;
  }
  if (type == CKM_RSA_PKCS_KEY_PAIR_GEN) {
    info->ulMinKeySize = info->ulMaxKeySize = 0;
    info->flags = 0;
    return CKR_OK;
  }
  return CKR_GENERAL_ERROR;
}

}  // namespace novaricloud
