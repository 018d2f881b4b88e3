// Remote signing (device kind 7) and remote seal (kind 8): the clients of the
// two services are set up at device initialisation over a TLS context of
// their own, made from a memory-only profile that carries the user's proxy
// settings; and what the suite's own PKCS#11 module tells about its
// remote-signing tokens (whether it is that module, the session's end).
#include <cstring>
#include <string>

#include "Logger.h"
#include "src/src/keys/keymgr.h"
#include "src/api/core/ctxapi_int.h"
#include "src/api/core/mrvctx.h"
#include "src/api/core/mrvobject_int.h"
#include "src/api/core/pinapi_int.h"
#include "src/api/core/profileapi_int.h"

namespace {

constexpr int kNoLabel = 1;
constexpr int kNotInitialised = 31;
constexpr int kNoSlot = 38;
constexpr int kNoRemoteToken = 73;
constexpr int kSlotsFailed = 79;

void infoLog(const char* text)
{
    Logger& l = Logger::get();
    if (l.enabled && l.level >= ILogger::Info)
        l.log(ILogger::Info, text);
}

// Text of a fixed-width PKCS#11 field: up to its first zero byte, blanks
// trimmed on both sides.
std::string fieldText(const unsigned char* field, std::size_t width)
{
    std::string s(reinterpret_cast<const char*>(field), strnlen(reinterpret_cast<const char*>(field), width));
    const std::size_t b = s.find_first_not_of(' ');
    if (b == std::string::npos)
        return std::string();
    const std::size_t e = s.find_last_not_of(' ');
    return s.substr(b, e - b + 1);
}

std::string trimmed(const std::string& s)
{
    return fieldText(reinterpret_cast<const unsigned char*>(s.data()), s.size());
}

// Releases what the interface handed out, whatever way the set-up ends.
struct ProxyTexts {
    char* host = nullptr;
    char* user = nullptr;
    char* password = nullptr;
    ~ProxyTexts()
    {
        for (char* t : {host, user, password})
            if (t != nullptr)
                (void)mrvDeleteBuffer(t, static_cast<long>(std::strlen(t)));
    }
};

// The SOAP client of the remote-seal service behind the key manager's
// connector interface; its exceptions become results.
class SoapSealConnector final : public VardoSealConnector {
public:
    int init(MRVctx* ctx, const std::string& address) override
    {
        try {
            client.init(ctx, address.c_str(), CtxProxyParam());
            return 0;
        } catch (const std::exception& e) {
            Logger& l = Logger::get();
            if (l.enabled && l.level >= ILogger::Error)
                l.log(ILogger::Error, (std::string("KeyManager::deviceInit. vardo init: ") + e.what()).c_str());
            return 1;
        }
    }
    int sign(std::string& signature, std::string sealId, const std::vector<unsigned char>& digestInfo) override
    {
        try {
            return client.sign(signature, sealId.c_str(), digestInfo.data(), digestInfo.size());
        } catch (const std::exception&) {
            return VSE_TRANSPORT;
        }
    }

private:
    VardoServiceConnector client;
};

}  // namespace

// Remote-seal connector results and the key manager's codes. A reply without
// a signature (1) is the service's failure, and so is a key used outside its
// usage time (16); neither may pass as a signature.
const std::map<int, int> KeyManager::vardoErrorCodesMap = {
    {0, 0},   {1, 82},  {2, 84},  {3, 86},  {4, 85},  {5, 86},  {6, 13},  {7, 82},  {8, 87},  {9, 88},  {10, 88},
    {11, 88}, {12, 84}, {13, 88}, {14, 72}, {15, 82}, {16, 89}, {17, 84}, {18, 90}, {19, 90}, {20, 82},
};

void KeyManager::releaseTlsCtx()
{
    if (tlsCtx != nullptr)
        (void)mrvDeinit(tlsCtx);
    tlsCtx = nullptr;
}

int KeyManager::initTolvoOrVardo(bool tolvo)
{
    const MrvProfile* own = mrvCtx != nullptr ? mrvCtx->cfgManager.getProfile() : nullptr;
    if (own == nullptr)
        return kNotInitialised;
    std::string address;
    std::string id;
    if (own->getAttr(tolvo ? MRVPROFILE_ATTR_TOLVO_URL : MRVPROFILE_ATTR_VARDO_URL, address) != 0 ||
        address.empty())
        return kNotInitialised;
    if (own->getAttr(tolvo ? MRVPROFILE_ATTR_TOLVO_PARAM : MRVPROFILE_ATTR_VARDO_PARAM, id) != 0 || id.empty())
        return kNotInitialised;
    if (tolvo)
        tolvoSessionId = id;
    else
        vardoSealId = id;

    // A context of a memory profile carries the TLS connections.
    MrvProfile* profile = mrvCreateProfile(MRVPROFILE_TYPE_MEMORY);
    if (profile == nullptr) {
        infoLog("KeyManager::deviceInit. initMrvTls() Błąd funkcji mrvCreateProfile");
        return kNotInitialised;
    }
    // Until mrvInitEx takes it over, a failed step releases the profile.
    struct Pending {
        MrvProfile* p;
        ~Pending()
        {
            if (p != nullptr)
                (void)mrvDeleteObject(p);
        }
    } pending{profile};
    static const char kInMemory[] = "w pamieci";
    if (mrvSetProfileAttr(profile, MRVPROFILE_ATTR_DB_TYPE, kInMemory, 9) != 0) {
        infoLog("KeyManager::deviceInit. deviceInit() Błąd funkcji mrvSetProfileAttr (MRVPROFILE_ATTR_DB_TYPE)");
        return kNotInitialised;
    }
    ProxyTexts proxy;
    int port = 0;
    bool useSystem = false;
    if (mrvGetProxy(const_cast<MrvProfile*>(own), &proxy.host, &port, &proxy.user, &proxy.password, &useSystem) !=
        0) {
        infoLog("KeyManager::deviceInit. deviceInit() Błąd funkcji mrvGetProxy()");
        return kNotInitialised;
    }
    if (mrvSetUseSystemProxySettings(profile, useSystem) != 0) {
        infoLog("KeyManager::deviceInit. Błąd funkcji mrvSetUseSystemProxySettings()");
        return kNotInitialised;
    }
    if (port != 0 && mrvAddProxy(profile, proxy.host != nullptr ? proxy.host : "", port,
                                 proxy.user != nullptr ? proxy.user : "",
                                 proxy.password != nullptr ? proxy.password : "") != 0) {
        infoLog("KeyManager::deviceInit. Błąd funkcji mrvAddProxy()");
        return kNotInitialised;
    }
    releaseTlsCtx();
    // mrvInitEx owns the profile from here on, also when it fails.
    pending.p = nullptr;
    MRVctx* created = nullptr;
    if (mrvInitEx(&created, profile) != 0 || created == nullptr) {
        infoLog("KeyManager::deviceInit. Błąd funkcji mrvInitEx()");
        return kNotInitialised;
    }
    tlsCtx = created;
    if (mrvAuthenticateEx(tlsCtx, 0) != 0) {
        infoLog("KeyManager::deviceInit. Błąd funkcji mrvAuthenticateEx()");
        return kNotInitialised;
    }
    // The clients complete and check the address themselves; a failure
    // shows at the first signature.
    if (tolvo) {
        tolvoClient->init(address.c_str());
        // The profile's context's cancel ends a signature the service holds.
        tolvoClient->cancelFlag = mrvCtx != nullptr ? &mrvCtx->callsCancelled : nullptr;
    } else {
        if (!vardoConnector)
            vardoConnector.reset(new SoapSealConnector);
        (void)vardoConnector->init(tlsCtx, address);
    }
    return EKM_OK;
}

bool KeyManager::isTolvoSupported()
{
    if (devType() != KDEV_PKCS11)
        return false;
    int major = 0, minor = 0, libMajor = 0, libMinor = 0;
    char manufacturer[64] = {};
    char description[64] = {};
    pkcs11Dev.getLibInfo(major, minor, manufacturer, description, libMajor, libMinor);
    static const char kOwn[] = "KARVEN PKCS#11";
    return std::strncmp(description, kOwn, sizeof kOwn - 1) == 0;
}

int KeyManager::getSessionTime(const char* slotDescription, const char* tokenLabel, std::string& sessionTime)
{
    std::string label;
    if (tokenLabel != nullptr && *tokenLabel != 0) {
        label = tokenLabel;
    } else {
        const MrvProfile* profile = mrvCtx != nullptr ? mrvCtx->cfgManager.getProfile() : nullptr;
        std::string desc;
        if (profile == nullptr || profile->getAttr(MRVPROFILE_ATTR_SKEY_TOKEN, desc) != 0)
            return kNoLabel;
        label = desc.substr(0, 32);
    }
    label = trimmed(label);
    if (!moduleLoaded)
        return kNotInitialised;
    if (pkcs11Dev.initSlots(1) != E_P11D_OK)
        return kSlotsFailed;
    if (pkcs11Dev.slotNum < 1)
        return kNoSlot;
    const std::string wantSlot = slotDescription != nullptr ? slotDescription : "";
    for (int i = 0; i < pkcs11Dev.slotNum; ++i) {
        CK_SLOT_INFO slot;
        CK_TOKEN_INFO token;
        std::memset(&slot, 0, sizeof slot);
        std::memset(&token, 0, sizeof token);
        if (pkcs11Dev.getSlotInfo(i, &slot) != E_P11D_OK || pkcs11Dev.getTokenInfo(i, &token) != E_P11D_OK)
            continue;
        if (fieldText(slot.slotDescription, sizeof slot.slotDescription) != wantSlot ||
            fieldText(token.label, sizeof token.label) != label)
            continue;
        sessionTime = fieldText(token.utcTime, sizeof token.utcTime);
        return EKM_OK;
    }
    return kNoRemoteToken;
}

int KeyManager::getTolvoSessionTime(std::string& sessionTime)
{
    const MrvProfile* profile = mrvCtx != nullptr ? mrvCtx->cfgManager.getProfile() : nullptr;
    std::string desc;
    if (profile == nullptr || profile->getAttr(MRVPROFILE_ATTR_SKEY_TOKEN, desc) != 0)
        return kNoLabel;
    desc = desc.substr(0, 32);
    return getSessionTime("tolvo", desc.c_str(), sessionTime);
}
