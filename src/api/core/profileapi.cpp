#include "src/api/core/profileapi_int.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <vector>

#include "src/api/core/MrvApiException.h"
#include "libfmtasn/libx509/dname.h"
#include "libut/ZirizException.h"
#include "src/api/core/mrvctx.h"
#include "src/api/core/mrvobject_int.h"
#include "src/src/names/conv_xml.h"
#include "src/src/profiles/mrvprofile_int.h"
#include "src/src/profiles/mrvprofile_store.h"
#include "src/src/profiles/srvparams.h"
#include "src/src/keys/vorta.h"
#include "src/api/core/zirizbuffer.h"
#include "src/api/core/mrvexception.h"

namespace {

// Codes of the profile attribute functions.
constexpr long kAttrOk = 0;
constexpr long kAttrInvPar = 33;
constexpr long kAttrBufferShort = 34;
constexpr long kAttrDefault = 37;
constexpr long kAttrNoValue = 38;

void keepFailureText(const char* text)
{
  ZirizTextBuffer::getInstance()->setZirizTxt(text);
}

// The object behind a handle when it is a live MRVObject of type T; null
// otherwise. The registry is asked first, so a foreign pointer is never read.
template <class T>
T* liveHandle(const void* handle)
{
  if (handle == nullptr || !MRVObject::isLiveHandle(handle))
    return nullptr;
  return dynamic_cast<T*>(static_cast<MRVObject*>(const_cast<void*>(handle)));
}

MrvProfile* validProfile(const MrvProfile* profile)
{
  MrvProfile* p = liveHandle<MrvProfile>(profile);
  return p && p->isValidMrvProfile() ? p : nullptr;
}

ProfileMedia mediumOf(int commonProfile)
{
  return commonProfile == 0 ? PROFILE_MEDIA_USER : PROFILE_MEDIA_SYSTEM;
}

void wipe(std::string& s)
{
  std::fill(s.begin(), s.end(), '\0');
  s.clear();
}

// A copy of the server that the caller names; MrvApiException 168 when absent.
SrvParams serverNamed(const MrvProfile& profile, const char* name)
{
  SrvParams server;
  if (!profile.findSrv(name, &server))
    throw MrvApiException(EMRV_SRV_NOT_FND, "Serwer nie znaleziony");
  return server;
}

void outServer(const SrvParams& s, char** srvName, char** url, char** user, char** pass)
{
  outString(srvName, s.name);
  outString(url, s.url);
  outString(user, s.user);
  outString(pass, s.password);
}

}  // namespace

// ---------------------------------------------------------------- helpers

void outString(char** out, const std::string& text)
{
  if (out == nullptr)
    return;
  char* copy = new char[text.size() + 1];
  std::memcpy(copy, text.c_str(), text.size() + 1);
  *out = copy;
}

int profileAttrCodeToApi(long code)
{
  switch (code) {
  case kAttrOk: return 0;
  case kAttrInvPar: return EMRV_API_INV_PAR;
  case kAttrBufferShort: return EMRV_BUFF_TO_SHORT;
  case kAttrDefault: return EMRV_ATTR_HAS_DEFAULT_VALUE;
  case kAttrNoValue: return EMRV_ATTR_HAS_NO_VALUE;
  default: return EMRV_INTERNAL_ERROR;
  }
}

int callWithApiGuard(const std::function<int()>& work)
{
  try {
    return work();
  }
#ifdef SUITE_MODULE_BUILD
  catch (...) {
    return mrvHandleException<MrvError>();
  }
#else
  catch (const MrvApiException& e) {
    keepFailureText(e.what());
    return e.getCode();
  } catch (const std::exception& e) {
    keepFailureText(e.what());
    return EMRV_INTERNAL_ERROR;
  } catch (...) {
    return EMRV_UNKNOWN_EXCEPTION;
  }
#endif
}

// ---------------------------------------------------------------- profiles

long mrvGetProfileCountAPI(int commonProfile)
{
  try {
    long count = 0;
    if (mrvGetProfileIterator(mediumOf(commonProfile), nullptr, &count, nullptr) != 0)
      return 0;
    return count;
  } catch (const std::exception& e) {
    keepFailureText(e.what());
  } catch (...) {
  }
  return 0;
}

int mrvGetProfileCountExtAPI(int commonProfile, long* profileCount)
{
  return mrvGetProfileIterator(mediumOf(commonProfile), nullptr, profileCount, nullptr);
}

int mrvGetProfileIteratorAPI(int profileMedia, const char* profileFileOrRegName, long* profileCount,
                             ProfileIterator** profileIterator)
{
  if (profileMedia != PROFILE_MEDIA_USER && profileMedia != PROFILE_MEDIA_SYSTEM &&
      profileMedia != PROFILE_MEDIA_PATH)
    return EMRV_API_INV_PAR;
  return callWithApiGuard([&] {
    getProfileIterator(static_cast<ProfileMedia>(profileMedia), profileFileOrRegName, profileCount,
                       profileIterator);
    return 0;
  });
}

int mrvGetNextProfileAPI(ProfileIterator* profileIterator, MrvProfile** profile)
{
  ProfileIterator* it = liveHandle<ProfileIterator>(profileIterator);
  if (it == nullptr)
    return EMRV_API_INV_PAR;
  return callWithApiGuard([&] {
    std::unique_ptr<MrvProfile> next(getNextProfile(it));
    if (profile)
      *profile = next.release();
    return 0;
  });
}

MrvProfile* mrvGetProfileAPI(long idx, int commonProfile)
{
  try {
    if (idx < 0 || idx > 0x7fffffffL)
      return nullptr;
    return getProfile(mediumOf(commonProfile), nullptr, static_cast<int>(idx));
  }
#ifdef SUITE_MODULE_BUILD
  catch (...) {
    return mrvHandleException<MrvProfile*>();
  }
#else
  catch (const std::exception& e) {
    keepFailureText(e.what());
  } catch (...) {
  }
#endif
  return nullptr;
}

MrvProfile* mrvReadProfileAPI(int profileMedia, const char* profileFileName, const char* profileName)
{
  try {
    return getProfileByName(static_cast<ProfileMedia>(profileMedia), profileFileName, profileName);
  }
#ifdef SUITE_MODULE_BUILD
  catch (...) {
    return mrvHandleException<MrvProfile*>();
  }
#else
  catch (const ZirizException& e) {
    keepFailureText(e.what());
  } catch (...) {
  }
#endif
  return nullptr;
}

MrvProfile* mrvGetProfileByNameAPI(const char* profileName, int commonProfile)
{
  if (profileName == nullptr)
    return nullptr;
  try {
    std::string wanted(profileName);
    for (char& c : wanted)
      c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    const long count = mrvGetProfileCount(commonProfile);
    for (long i = 0; i < count; ++i) {
      MrvProfile* p = mrvGetProfile(i, commonProfile);
      if (p == nullptr)
        continue;
      long length = 0;
      if (mrvGetProfileAttr(p, MRVPROFILE_ATTR_NAME, nullptr, &length) > 10 || length < 0) {
        mrvDeleteObject(p);
        return nullptr;
      }
      std::vector<char> name(static_cast<std::size_t>(length) + 1, '\0');
      if (mrvGetProfileAttr(p, MRVPROFILE_ATTR_NAME, name.data(), &length) > 10) {
        mrvDeleteObject(p);
        return nullptr;
      }
      if (std::strcmp(name.data(), wanted.c_str()) == 0)
        return p;
      mrvDeleteObject(p);
    }
  }
#ifdef SUITE_MODULE_BUILD
  catch (...) {
    return mrvHandleException<MrvProfile*>();
  }
#else
  catch (const std::exception& e) {
    keepFailureText(e.what());
  } catch (...) {
  }
#endif
  return nullptr;
}

MrvProfile* mrvCreateProfileAPI(long profType)
{
  try {
    switch (profType) {
    case MRVPROFILE_TYPE_PKCS12:
    case MRVPROFILE_TYPE_VORTA23:
    case MRVPROFILE_TYPE_PKCS11:
    case MRVPROFILE_TYPE_CSP:
    case MRVPROFILE_TYPE_MEMORY:
    case MRVPROFILE_TYPE_TOLVO:
    case MRVPROFILE_TYPE_VARDO: return createProfileOfType(profType);
    default: return nullptr;
    }
  }
#ifdef SUITE_MODULE_BUILD
  catch (...) {
    return mrvHandleException<MrvProfile*>();
  }
#else
  catch (const std::exception& e) {
    keepFailureText(e.what());
  } catch (...) {
  }
#endif
  return nullptr;
}

MrvProfile* mrvGetProfileFromCtxAPI(MRVctx* mrvCtx)
{
  return checkMRVctx(mrvCtx) == 0 ? mrvCtx->cfgManager.getProfile() : nullptr;
}

int mrvDeleteProfileFromRegistryAPI(MrvProfile* profile, int)
{
  if (validProfile(profile) == nullptr)
    return EMRV_API_INV_PAR;
  // Profiles live in profile files only; there is no registry to remove from.
  return EMRV_INV_WRK_MODE;
}

int mrvSetProfileAttrAPI(MrvProfile* profile, long type, const char* buff, long bufflen)
{
  MrvProfile* p = validProfile(profile);
  if (p == nullptr)
    return EMRV_API_INV_PAR;
  return callWithApiGuard([&] { return p->setAttr(type, buff, bufflen) == 0 ? 0 : int(EMRV_API_INV_PAR); });
}

int mrvGetProfileAttrAPI(MrvProfile* profile, long type, char* buff, long* buffLen)
{
  MrvProfile* p = validProfile(profile);
  if (p == nullptr)
    return EMRV_API_INV_PAR;
  return callWithApiGuard([&] {
    const long code = p->getAttr(type, buff, buffLen);
    const int answer = profileAttrCodeToApi(code);
    if (answer == EMRV_INTERNAL_ERROR)
      keepFailureText(("Nieoczekiwany wynik getAttr: " + std::to_string(code)).c_str());
    return answer;
  });
}

int mrvWriteProfileAPI(MrvProfile* profile, int profileMedia, const char* profileFileName)
{
  MrvProfile* p = validProfile(profile);
  if (p == nullptr)
    return EMRV_API_INV_PAR;
  return callWithApiGuard([&] {
    p->saveProfile(static_cast<ProfileMedia>(profileMedia), profileFileName);
    return 0;
  });
}

int mrvRemoveProfileAPI(int profileMedia, const char* profileFileName, const char* profileName)
{
  if (profileName == nullptr)
    return EMRV_API_INV_PAR;
  return callWithApiGuard([&] {
    removeProfile(static_cast<ProfileMedia>(profileMedia), profileFileName, profileName);
    return 0;
  });
}

// ---------------------------------------------------------------- servers

int mrvGetServerIteratorAPI(MrvProfile* profile, const DistinguishedName* caDn, long usage, long* count,
                            ServerIterator** serverIterator)
{
  MrvProfile* p = validProfile(profile);
  if (p == nullptr)
    return EMRV_API_INV_PAR;
  return callWithApiGuard([&] {
    p->getServerIterator(static_cast<ServerUsage>(usage), caDn, count, serverIterator);
    return 0;
  });
}

int mrvGetNextServerAPI(ServerIterator* serverIterator, char** srvName, char** url, char** user, char** pass)
{
  return mrvGetNextServerDnAPI(serverIterator, nullptr, srvName, url, user, pass);
}

int mrvGetNextServerDnAPI(ServerIterator* serverIterator, DistinguishedName** caDn, char** srvName, char** url,
                          char** user, char** pass)
{
  ServerIterator* it = liveHandle<ServerIterator>(serverIterator);
  if (it == nullptr)
    return EMRV_API_INV_PAR;
  return callWithApiGuard([&] {
    if (it->atEnd())
      throw MrvApiException(EMRV_API_INV_PAR);
    SrvParams s(it->current());
    it->advance();
    std::unique_ptr<DistinguishedName> dn;
    if (caDn) {
      dn.reset(new DistinguishedName);
      // A server kept without a CA name gives an empty name.
      if (!s.caName.empty())
        XmlStringToDn(s.caName, *dn);
    }
    outServer(s, srvName, url, user, pass);
    if (caDn)
      *caDn = dn.release();
    return 0;
  });
}

int mrvGetServerWindowsAuthenticationAPI(ServerIterator* serverIterator, long* on)
{
  ServerIterator* it = liveHandle<ServerIterator>(serverIterator);
  if (it == nullptr || on == nullptr)
    return EMRV_API_INV_PAR;
  return callWithApiGuard([&] {
    if (it->atEnd())
      throw MrvApiException(EMRV_API_INV_PAR);
    *on = static_cast<long>(it->current().winAuth);
    return 0;
  });
}

int mrvGetServerByNameAPI(MrvProfile* profile, const char* srvName, char** url, char** user, char** pass)
{
  MrvProfile* p = validProfile(profile);
  if (p == nullptr || srvName == nullptr)
    return EMRV_API_INV_PAR;
  return callWithApiGuard([&] {
    SrvParams s;
    if (!p->findSrv(srvName, &s))
      return int(EMRV_SRV_NOT_FND);
    outString(url, s.url);
    outString(user, s.user);
    outString(pass, s.password);
    return 0;
  });
}

int mrvAddServerAPI(MrvProfile* profile, long usage, const DistinguishedName* caDn, const char* srvName,
                    const char* url, const char* user, const char* pass)
{
  MrvProfile* p = validProfile(profile);
  if (p == nullptr || srvName == nullptr || url == nullptr)
    return EMRV_API_INV_PAR;
  return callWithApiGuard([&] {
    SrvParams s;
    s.name = srvName;
    s.url = url;
    s.usage = static_cast<ServerUsage>(usage);
    if (user)
      s.user = user;
    if (pass)
      s.password = pass;
    if (caDn)
      DnToXmlString(caDn, s.caName);
    s.period = getDefaultSrvPeriod(s.usage);
    p->addSrv(s);
    return 0;
  });
}

int mrvUpdateServerAPI(MrvProfile* profile, const char* srvName, const char* url, const char* user,
                       const char* pass)
{
  MrvProfile* p = validProfile(profile);
  if (p == nullptr || srvName == nullptr || url == nullptr)
    return EMRV_API_INV_PAR;
  return callWithApiGuard([&] {
    SrvParams s = serverNamed(*p, srvName);
    s.url = url;
    s.user = user ? user : "";
    wipe(s.password);
    s.password = pass ? pass : "";
    p->updateSrv(s);
    return 0;
  });
}

int mrvSetServerPeriodAPI(MrvProfile* profile, const char* srvName, long periodSeconds)
{
  MrvProfile* p = validProfile(profile);
  if (p == nullptr || srvName == nullptr || periodSeconds < 0)
    return EMRV_API_INV_PAR;
  return callWithApiGuard([&] {
    SrvParams s = serverNamed(*p, srvName);
    s.period = periodSeconds;
    p->updateSrv(s);
    return 0;
  });
}

int mrvGetServerPeriodAPI(MrvProfile* profile, const char* srvName, long* periodSeconds)
{
  MrvProfile* p = validProfile(profile);
  if (p == nullptr || srvName == nullptr || periodSeconds == nullptr)
    return EMRV_API_INV_PAR;
  return callWithApiGuard([&] {
    *periodSeconds = static_cast<long>(serverNamed(*p, srvName).period);
    return 0;
  });
}

int mrvSetServerWindowsAuthenticationAPI(MrvProfile* profile, const char* srvName, long on)
{
  MrvProfile* p = validProfile(profile);
  if (p == nullptr || srvName == nullptr)
    return EMRV_API_INV_PAR;
  return callWithApiGuard([&] {
    SrvParams s = serverNamed(*p, srvName);
    s.winAuth = on;
    p->updateSrv(s);
    return 0;
  });
}

int mrvServerMoveFirstAPI(MrvProfile* profile, const char* srvName)
{
  MrvProfile* p = validProfile(profile);
  if (p == nullptr)
    return EMRV_API_INV_PAR;
  return callWithApiGuard([&] {
    p->moveSrvFirst(srvName);
    return 0;
  });
}

int mrvServerMoveLastAPI(MrvProfile* profile, const char* srvName)
{
  MrvProfile* p = validProfile(profile);
  if (p == nullptr)
    return EMRV_API_INV_PAR;
  return callWithApiGuard([&] {
    p->moveSrvLast(srvName);
    return 0;
  });
}

int mrvDelServerAPI(MrvProfile* profile, const char* srvName)
{
  MrvProfile* p = validProfile(profile);
  if (p == nullptr)
    return EMRV_API_INV_PAR;
  return callWithApiGuard([&] {
    p->delSrv(srvName);
    return 0;
  });
}

// ---------------------------------------------------------------- proxy

int mrvAddProxyAPI(MrvProfile* profile, const char* proxyAddr, int proxyPort, const char* proxyUser,
                   const char* proxyPass)
{
  MrvProfile* p = validProfile(profile);
  if (p == nullptr)
    return EMRV_API_INV_PAR;
  return callWithApiGuard([&] {
    p->insertProxy(proxyAddr, proxyPort, proxyUser, proxyPass);
    return 0;
  });
}

int mrvGetProxyAPI(MrvProfile* profile, char** proxyAddr, int* proxyPort, char** proxyUser, char** proxyPass,
                   bool* useProxyFromSystemSettings)
{
  MrvProfile* p = validProfile(profile);
  if (p == nullptr)
    return EMRV_API_INV_PAR;
  return callWithApiGuard([&] {
    std::string address, user, password;
    int port = 0;
    bool useSystem = false;
    p->getProxy(address, port, user, password, useSystem);
    outString(proxyAddr, address);
    outString(proxyUser, user);
    outString(proxyPass, password);
    wipe(password);
    if (proxyPort)
      *proxyPort = port;
    if (useProxyFromSystemSettings)
      *useProxyFromSystemSettings = useSystem;
    return 0;
  });
}

int mrvUseProxyForUrlAPI(MrvProfile* profile, const char* url, bool* out)
{
  MrvProfile* p = validProfile(profile);
  if (p == nullptr || url == nullptr || out == nullptr)
    return EMRV_API_INV_PAR;
  return callWithApiGuard([&] {
    *out = p->useProxyForSpecifiedUrl(url);
    return 0;
  });
}

int mrvGetProxyForUrlAPI(MrvProfile* profile, const char* url, char** proxyAddr, int* proxyPort,
                         char** proxyUser, char** proxyPass)
{
  MrvProfile* p = validProfile(profile);
  if (p == nullptr || url == nullptr)
    return EMRV_API_INV_PAR;
  return callWithApiGuard([&] {
    std::string address, user, password;
    int port = 0;
    p->getProxyForUrl(url, address, port, user, password);
    outString(proxyAddr, address);
    outString(proxyUser, user);
    outString(proxyPass, password);
    wipe(password);
    if (proxyPort)
      *proxyPort = port;
    return 0;
  });
}

int mrvSetUseSystemProxySettingsAPI(MrvProfile* profile, bool useProxyFromSystemSettings)
{
  MrvProfile* p = validProfile(profile);
  if (p == nullptr)
    return EMRV_API_INV_PAR;
  return callWithApiGuard([&] {
    p->setUseProxyFromSystemSettings(useProxyFromSystemSettings);
    return 0;
  });
}

int mrvDeleteProxyAPI(MrvProfile* profile)
{
  MrvProfile* p = validProfile(profile);
  if (p == nullptr)
    return EMRV_API_INV_PAR;
  return callWithApiGuard([&] {
    p->deleteProxy();
    return 0;
  });
}

// ---------------------------------------------------------------- remote seal

int mrvGetVardoConfigurationAPI(MrvProfile* profile, char** vardoAddr, char** sealID, char** vardoUser)
{
  MrvProfile* p = validProfile(profile);
  if (p == nullptr)
    return EMRV_API_INV_PAR;
  return callWithApiGuard([&] {
    std::string address, sealId, user;
    p->getVardoConfiguration(address, sealId, user);
    if (address.empty())
      return int(EMRV_NO_VARDO_CONFIG);
    outString(vardoAddr, address);
    outString(sealID, sealId);
    outString(vardoUser, user);
    return 0;
  });
}

int mrvSetVardoConfigurationAPI(MrvProfile* profile, const char* vardoAddr, const char* sealID,
                                const char* vardoUser)
{
  MrvProfile* p = validProfile(profile);
  if (p == nullptr)
    return EMRV_API_INV_PAR;
  return callWithApiGuard([&] {
    p->setVardoConfiguration(vardoAddr, sealID, vardoUser);
    return 0;
  });
}

int mrvDeleteVardoConfigurationAPI(MrvProfile* profile)
{
  MrvProfile* p = validProfile(profile);
  if (p == nullptr)
    return EMRV_API_INV_PAR;
  return callWithApiGuard([&] {
    p->deleteVardoConfiguration();
    return 0;
  });
}

// ---------------------------------------------------------------- accepted key usages

int mrvAddAcceptedExtendedKeyUsageAPI(MrvProfile* profile, const char* name, const char* oidTxt)
{
  MrvProfile* p = validProfile(profile);
  if (p == nullptr)
    return EMRV_API_INV_PAR;
  return callWithApiGuard([&] {
    p->addAcceptedExtKeyUsage(name, oidTxt);
    return 0;
  });
}

int mrvDelAcceptedExtendedKeyUsageAPI(MrvProfile* profile, const char* name)
{
  MrvProfile* p = validProfile(profile);
  if (p == nullptr)
    return EMRV_API_INV_PAR;
  return callWithApiGuard([&] {
    p->delAcceptedExtKeyUsage(name);
    return 0;
  });
}

int mrvGetAcceptedExtendedKeyUsagesCountAPI(MrvProfile* profile, long* count)
{
  MrvProfile* p = validProfile(profile);
  if (p == nullptr || count == nullptr)
    return EMRV_API_INV_PAR;
  return callWithApiGuard([&] {
    *count = p->getAcceptedExtKeyUsagesCount();
    return 0;
  });
}

int mrvGetAcceptedExtendedKeyUsageAPI(MrvProfile* profile, int idx, char** name, char** oidTxt)
{
  MrvProfile* p = validProfile(profile);
  if (p == nullptr)
    return EMRV_API_INV_PAR;
  return callWithApiGuard([&] {
    std::string caption;
    ASNobjectId oid;
    p->getAcceptedExtKeyUsage(idx, caption, oid);
    std::string dotted;
    if (!oid.convToString(dotted))
      throw MrvApiException(EMRV_INV_REG, "Błąd konwersji identyfikatora obiektu");
    outString(name, caption);
    outString(oidTxt, dotted);
    return 0;
  });
}

// ---------------------------------------------------------------- context

int mrvSetConfigPkcsLibAPI(MRVctx* mrvCtx, const char* pkcs11LibPath)
{
  if (const int rc = checkMRVctx(mrvCtx))
    return rc;
  return callWithApiGuard([&] {
    if (pkcs11LibPath == nullptr)
      throw std::invalid_argument("Brak ścieżki do biblioteki PKCS#11");
    // The key manager takes it at its next device initialisation.
    mrvCtx->cfgManager.setPkcs11Lib(pkcs11LibPath);
    return 0;
  });
}

int mrvReloadDeviceAPI(MRVctx* mrvCtx)
{
  if (const int rc = checkMRVctx(mrvCtx))
    return rc;
  return callWithApiGuard([&] { return static_cast<int>(mrvCtx->keyManager.deviceInit()); });
}

// ---------------------------------------------------------------- Vorta devices

namespace {

constexpr int kVortaErrNone = 1;       // the device answered
constexpr int kVortaErrNoCard = 0x213; // the device is there without a card
constexpr std::size_t kDeviceKindOffset = 58;
constexpr std::size_t kCardIdOffset = 16;
constexpr std::size_t kCardIdLength = 16;
// Device numbers are one byte; the walk ends after the last of them.
constexpr int kMaxDeviceNumber = 255;

std::mutex g_vortaMutex;
bool g_vortaChecked = false;

}  // namespace

int mrvEnumerateVortaAPI(unsigned char* pos, long vortaType, long vortaSubType, const char* dbPath,
                         const char* vortaLibPath, MrvProfile** pp)
{
  if (pos == nullptr || vortaType != 3 || (vortaSubType != 0 && vortaSubType != 1) || dbPath == nullptr ||
      pp == nullptr)
    return EMRV_API_INV_PAR;
  return callWithApiGuard([&] {
    {
      std::lock_guard<std::mutex> lock(g_vortaMutex);
      if (!g_vortaChecked) {
        if (!VtIsCompatible(vortaSubType == 1 ? 0x511 : 0x20400))
          return int(EMRV_VRT);
        KeyManager().waitForVorta();
        g_vortaChecked = true;
      }
    }
    *pp = nullptr;
    unsigned char card[VORTA_CARD_RECORD_SIZE];
    bool found = false;
    while (!found && *pos < kMaxDeviceNumber) {
      unsigned char device[VORTA_DEVICE_RECORD_SIZE] = {};
      const int number = *pos;
      *pos = static_cast<unsigned char>(number + 1);
      VtGetVortaInfo(0, number, device);
      const int error = VtGetLastError();
      if (error != kVortaErrNone && error != kVortaErrNoCard)
        return 0;
      if (device[kDeviceKindOffset] == 2 || device[kDeviceKindOffset] == 3) {
        std::memset(card, 0, sizeof card);
        VtGetTMRInfo(device, 0, 0, card);
        const int cardError = VtGetLastError();
        if (cardError == kVortaErrNone || cardError == kVortaErrNoCard) {
          found = true;
          break;
        }
      }
      if (error == kVortaErrNoCard)
        return 0;
    }
    if (!found)
      return 0;
    MrvProfile* profile = mrvCreateProfile(MRVPROFILE_TYPE_VORTA23);
    if (profile == nullptr)
      throw ZirizException("Assertion profile != nullptr failed in src/api/profileapi.cpp");
    int code = mrvSetProfileAttr(profile, MRVPROFILE_ATTR_VORTA_CARD_ID,
                                 reinterpret_cast<const char*>(card + kCardIdOffset), kCardIdLength);
    if (code <= 10)
      code = mrvSetProfileAttr(profile, MRVPROFILE_ATTR_DB, dbPath, static_cast<long>(std::strlen(dbPath) + 1));
    if (code <= 10 && vortaLibPath)
      code = mrvSetProfileAttr(profile, MRVPROFILE_ATTR_VORTA_LIB, vortaLibPath,
                               static_cast<long>(std::strlen(vortaLibPath) + 1));
    if (code > 10) {
      mrvDeleteObject(profile);
      return code;
    }
    *pp = profile;
    return 0;
  });
}
