#ifndef SRC_API_CORE_PROFILEAPI_H
#define SRC_API_CORE_PROFILEAPI_H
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
#include "src/api/core/mrvcapi.h"

MRV_EXTERN_C_BEGIN


long mrvGetProfileCount(int commonProfile) MRV_NOEXCEPT;
int mrvGetProfileCountExt(int commonProfile, long* profileCount) MRV_NOEXCEPT;
int mrvGetProfileIterator(int profileMedia, const char* profileFileOrRegName, long* profileCount,
                          ProfileIterator** profileIterator) MRV_NOEXCEPT;
int mrvGetNextProfile(ProfileIterator* profileIterator, MrvProfile** profile) MRV_NOEXCEPT;
MrvProfile* mrvGetProfile(long idx, int commonProfile) MRV_NOEXCEPT;
MrvProfile* mrvReadProfile(int profileMedia, const char* profileFileName, const char* profileName) MRV_NOEXCEPT;
MrvProfile* mrvGetProfileByName(const char* profileName, int commonProfile) MRV_NOEXCEPT;
MrvProfile* mrvCreateProfile(long profType) MRV_NOEXCEPT;
MrvProfile* mrvGetProfileFromCtx(MRVctx* mrvCtx) MRV_NOEXCEPT;
int mrvDeleteProfileFromRegistry(MrvProfile* profile, int commonProfile) MRV_NOEXCEPT;
int mrvSetProfileAttr(MrvProfile* profile, long type, const char* buff, long bufflen) MRV_NOEXCEPT;
int mrvGetProfileAttr(MrvProfile* profile, long type, char* buff, long* buffLen) MRV_NOEXCEPT;
int mrvWriteProfile(MrvProfile* profile, int profileMedia, const char* profileFileName) MRV_NOEXCEPT;
int mrvRemoveProfile(int profileMedia, const char* profileFileName, const char* profileName) MRV_NOEXCEPT;

int mrvGetServerIterator(MrvProfile* profile, const DistinguishedName* caDn, long usage, long* count,
                         ServerIterator** serverIterator) MRV_NOEXCEPT;
int mrvGetNextServer(ServerIterator* serverIterator, char** srvName, char** url, char** user, char** pass) MRV_NOEXCEPT;
int mrvGetNextServerDn(ServerIterator* serverIterator, DistinguishedName** caDn, char** srvName, char** url,
                       char** user, char** pass) MRV_NOEXCEPT;
int mrvGetServerWindowsAuthentication(ServerIterator* serverIterator, long* on) MRV_NOEXCEPT;
int mrvGetServerByName(MrvProfile* profile, const char* srvName, char** url, char** user, char** pass) MRV_NOEXCEPT;
int mrvAddServer(MrvProfile* profile, long usage, const DistinguishedName* caDn, const char* srvName,
                 const char* url, const char* user, const char* pass) MRV_NOEXCEPT;
int mrvUpdateServer(MrvProfile* profile, const char* srvName, const char* url, const char* user,
                    const char* pass) MRV_NOEXCEPT;
int mrvSetServerPeriod(MrvProfile* profile, const char* srvName, long periodSeconds) MRV_NOEXCEPT;
int mrvGetServerPeriod(MrvProfile* profile, const char* srvName, long* periodSeconds) MRV_NOEXCEPT;
int mrvSetServerWindowsAuthentication(MrvProfile* profile, const char* srvName, long on) MRV_NOEXCEPT;
int mrvServerMoveFirst(MrvProfile* profile, const char* srvName) MRV_NOEXCEPT;
int mrvServerMoveLast(MrvProfile* profile, const char* srvName) MRV_NOEXCEPT;
int mrvDelServer(MrvProfile* profile, const char* srvName) MRV_NOEXCEPT;

int mrvAddProxy(MrvProfile* profile, const char* proxyAddr, int proxyPort, const char* proxyUser,
                const char* proxyPass) MRV_NOEXCEPT;
int mrvGetProxy(MrvProfile* profile, char** proxyAddr, int* proxyPort, char** proxyUser, char** proxyPass,
                bool* useProxyFromSystemSettings) MRV_NOEXCEPT;
int mrvUseProxyForUrl(MrvProfile* profile, const char* url, bool* out) MRV_NOEXCEPT;
int mrvGetProxyForUrl(MrvProfile* profile, const char* url, char** proxyAddr, int* proxyPort, char** proxyUser,
                      char** proxyPass) MRV_NOEXCEPT;
int mrvSetUseSystemProxySettings(MrvProfile* profile, bool useProxyFromSystemSettings) MRV_NOEXCEPT;
int mrvDeleteProxy(MrvProfile* profile) MRV_NOEXCEPT;

int mrvGetVardoConfiguration(MrvProfile* profile, char** vardoAddr, char** sealID, char** vardoUser) MRV_NOEXCEPT;
int mrvSetVardoConfiguration(MrvProfile* profile, const char* vardoAddr, const char* sealID,
                             const char* vardoUser) MRV_NOEXCEPT;
int mrvDeleteVardoConfiguration(MrvProfile* profile) MRV_NOEXCEPT;

int mrvAddAcceptedExtendedKeyUsage(MrvProfile* profile, const char* name, const char* oidTxt) MRV_NOEXCEPT;
int mrvDelAcceptedExtendedKeyUsage(MrvProfile* profile, const char* name) MRV_NOEXCEPT;
int mrvGetAcceptedExtendedKeyUsagesCount(MrvProfile* profile, long* count) MRV_NOEXCEPT;
int mrvGetAcceptedExtendedKeyUsage(MrvProfile* profile, int idx, char** name, char** oidTxt) MRV_NOEXCEPT;

int mrvSetConfigPkcsLib(MRVctx* mrvCtx, const char* pkcs11LibPath) MRV_NOEXCEPT;
int mrvReloadDevice(MRVctx* mrvCtx) MRV_NOEXCEPT;

int mrvEnumerateVorta(unsigned char* pos, long vortaType, long vortaSubType, const char* dbPath,
                      const char* vortaLibPath, MrvProfile** pp) MRV_NOEXCEPT;

int mrvDeleteBuffer(void* buffer, long length) MRV_NOEXCEPT;

MRV_EXTERN_C_END

#endif
