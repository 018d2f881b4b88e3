#pragma once
// The C++ side of src/api/core/profileapi.h: working functions and helpers of the interface code.
#include "src/api/core/profileapi.h"
// The profile, server, proxy and remote-seal functions of the C interface.
//
// Every function exists twice: the logged entry point (mrvGetServerByName) writes
// its BEGIN and END entries to the call log and calls the working function of the
// same name with the suffix API (mrvGetServerByNameAPI) with the same arguments.
//
// Handles: a profile handle is a MrvProfile*, iterators are ProfileIterator* and
// ServerIterator*. Every handle is looked up in the registry of live MRVObjects
// and checked for its type before it is used, so a null, released or foreign
// pointer, or a handle of another kind, answers 20 and is never read through.
// Profiles and iterators that the functions hand out are owned by the caller and
// released with mrvDeleteObject; text outputs are new zero-terminated arrays
// released with mrvDeleteBuffer.
//
// Result codes: 0 success, 20 invalid parameter, 24 invalid configuration, 39 no
// Vorta device interface, 113 wrong working mode, 120 buffer too short, 133 the
// attribute has its default value, 134 the attribute has no value, 141 internal
// error, 161 unknown exception, 168 server not found, 214 no remote-seal service;
// codes a profile operation raises (152 server exists, ...) pass through.
#include <functional>
#include <string>

class DistinguishedName;
class MrvProfile;
class ProfileIterator;
class ServerIterator;
struct MRVctx;

enum ProfileApiResult : int {
  // 20 EMRV_API_INV_PAR and 24 EMRV_INV_REG: see src/src/net/srvdsc.h.
  EMRV_VRT = 39,                     // Vorta device interface missing or incompatible
  EMRV_INV_WRK_MODE = 113,           // wrong working mode
  EMRV_BUFF_TO_SHORT = 120,          // buffer too short
  EMRV_ATTR_HAS_DEFAULT_VALUE = 133, // the attribute has its default value
  EMRV_ATTR_HAS_NO_VALUE = 134,      // the attribute has no value
  EMRV_INTERNAL_ERROR = 141,
  EMRV_UNKNOWN_EXCEPTION = 161,
  EMRV_SRV_NOT_FND = 168,
  EMRV_NO_VARDO_CONFIG = 214
};

// ---------------------------------------------------------------- helpers

// Writes a new copy of `text` (with its terminating zero) to `*out` when `out`
// is not null; the caller releases it with mrvDeleteBuffer.
void outString(char** out, const std::string& text);

// Releases a buffer the interface handed out; `length` bytes (when positive) are
// cleared first. 20 for a null buffer.

// The answer of the C interface for a code of the profile attribute functions:
// 0 → 0, 33 → 20, 34 → 120, 37 → 133, 38 → 134, anything else 141.
int profileAttrCodeToApi(long code);

// Runs `work` under the exception guard of the interface: an MrvApiException
// answers its code, any other std::exception 141, anything else 161; the text
// of a std::exception is kept as the text of the last failure.
int callWithApiGuard(const std::function<int()>& work);

// ---------------------------------------------------------------- working functions

long mrvGetProfileCountAPI(int commonProfile);
int mrvGetProfileCountExtAPI(int commonProfile, long* profileCount);
int mrvGetProfileIteratorAPI(int profileMedia, const char* profileFileOrRegName, long* profileCount,
                             ProfileIterator** profileIterator);
int mrvGetNextProfileAPI(ProfileIterator* profileIterator, MrvProfile** profile);
MrvProfile* mrvGetProfileAPI(long idx, int commonProfile);
MrvProfile* mrvReadProfileAPI(int profileMedia, const char* profileFileName, const char* profileName);
MrvProfile* mrvGetProfileByNameAPI(const char* profileName, int commonProfile);
MrvProfile* mrvCreateProfileAPI(long profType);
MrvProfile* mrvGetProfileFromCtxAPI(MRVctx* mrvCtx);
int mrvDeleteProfileFromRegistryAPI(MrvProfile* profile, int commonProfile);
int mrvSetProfileAttrAPI(MrvProfile* profile, long type, const char* buff, long bufflen);
int mrvGetProfileAttrAPI(MrvProfile* profile, long type, char* buff, long* buffLen);
int mrvWriteProfileAPI(MrvProfile* profile, int profileMedia, const char* profileFileName);
int mrvRemoveProfileAPI(int profileMedia, const char* profileFileName, const char* profileName);

int mrvGetServerIteratorAPI(MrvProfile* profile, const DistinguishedName* caDn, long usage, long* count,
                            ServerIterator** serverIterator);
int mrvGetNextServerAPI(ServerIterator* serverIterator, char** srvName, char** url, char** user, char** pass);
// The CA name output receives a new DistinguishedName owned by the caller.
int mrvGetNextServerDnAPI(ServerIterator* serverIterator, DistinguishedName** caDn, char** srvName, char** url,
                          char** user, char** pass);
int mrvGetServerWindowsAuthenticationAPI(ServerIterator* serverIterator, long* on);
int mrvGetServerByNameAPI(MrvProfile* profile, const char* srvName, char** url, char** user, char** pass);
int mrvAddServerAPI(MrvProfile* profile, long usage, const DistinguishedName* caDn, const char* srvName,
                    const char* url, const char* user, const char* pass);
int mrvUpdateServerAPI(MrvProfile* profile, const char* srvName, const char* url, const char* user,
                       const char* pass);
int mrvSetServerPeriodAPI(MrvProfile* profile, const char* srvName, long periodSeconds);
int mrvGetServerPeriodAPI(MrvProfile* profile, const char* srvName, long* periodSeconds);
int mrvSetServerWindowsAuthenticationAPI(MrvProfile* profile, const char* srvName, long on);
int mrvServerMoveFirstAPI(MrvProfile* profile, const char* srvName);
int mrvServerMoveLastAPI(MrvProfile* profile, const char* srvName);
int mrvDelServerAPI(MrvProfile* profile, const char* srvName);

int mrvAddProxyAPI(MrvProfile* profile, const char* proxyAddr, int proxyPort, const char* proxyUser,
                   const char* proxyPass);
int mrvGetProxyAPI(MrvProfile* profile, char** proxyAddr, int* proxyPort, char** proxyUser, char** proxyPass,
                   bool* useProxyFromSystemSettings);
int mrvUseProxyForUrlAPI(MrvProfile* profile, const char* url, bool* out);
int mrvGetProxyForUrlAPI(MrvProfile* profile, const char* url, char** proxyAddr, int* proxyPort,
                         char** proxyUser, char** proxyPass);
int mrvSetUseSystemProxySettingsAPI(MrvProfile* profile, bool useProxyFromSystemSettings);
int mrvDeleteProxyAPI(MrvProfile* profile);

int mrvGetVardoConfigurationAPI(MrvProfile* profile, char** vardoAddr, char** sealID, char** vardoUser);
int mrvSetVardoConfigurationAPI(MrvProfile* profile, const char* vardoAddr, const char* sealID,
                                const char* vardoUser);
int mrvDeleteVardoConfigurationAPI(MrvProfile* profile);

int mrvAddAcceptedExtendedKeyUsageAPI(MrvProfile* profile, const char* name, const char* oidTxt);
int mrvDelAcceptedExtendedKeyUsageAPI(MrvProfile* profile, const char* name);
int mrvGetAcceptedExtendedKeyUsagesCountAPI(MrvProfile* profile, long* count);
int mrvGetAcceptedExtendedKeyUsageAPI(MrvProfile* profile, int idx, char** name, char** oidTxt);

int mrvSetConfigPkcsLibAPI(MRVctx* mrvCtx, const char* pkcs11LibPath);
int mrvReloadDeviceAPI(MRVctx* mrvCtx);

// `pos` is the device index byte: the next call with the same byte continues
// after the device found. Type 3 only, sub-type 0 or 1.
int mrvEnumerateVortaAPI(unsigned char* pos, long vortaType, long vortaSubType, const char* dbPath,
                         const char* vortaLibPath, MrvProfile** pp);

