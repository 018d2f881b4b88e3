// The logged entry points of the C interface: each writes its BEGIN entry,
// calls its implementation (the function of the same name with the suffix API)
// with the same arguments, writes its END entry and returns the result unchanged.
#include "calllog.h"
#include "crtapi.h"
#include "mrventry.h"
#include "mrvobject.h"
#include "profileapi.h"
#include "optapi.h"

// ---------------------------------------------------------------- options and library information

int mrvSetOption(MRVctx* mrvCtx, long id, long value) noexcept
{
  return calllog::callInteger("mrvSetOption", [&] { return mrvSetOptionAPI(mrvCtx, id, value); });
}

int mrvGetOption(MRVctx* mrvCtx, long id, long* out) noexcept
{
  return calllog::callInteger("mrvGetOption", [&] { return mrvGetOptionAPI(mrvCtx, id, out); });
}

const char* mrvGetTextOption(MRVctx* mrvCtx, long id) noexcept
{
  calllog::begin("mrvGetTextOption");
  const char* result = calllog::guarded([&] { return mrvGetTextOptionAPI(mrvCtx, id); });
  if (calllog::enabled())
    calllog::endText("mrvGetTextOption", result);
  return result;
}

int mrvSetTextOption(MRVctx* mrvCtx, long id, const char* text) noexcept
{
  return calllog::callInteger("mrvSetTextOption", [&] { return mrvSetTextOptionAPI(mrvCtx, id, text); });
}

int mrvSetTokenSn(MRVctx* mrvCtx, const char* ident, int first) noexcept
{
  return calllog::callInteger("mrvSetTokenSn", [&] { return mrvSetTokenSnAPI(mrvCtx, ident, first); });
}

int mrvLibraryInfo(char* buf, int len) noexcept
{
  return calllog::callInteger("mrvLibraryInfo", [&] { return mrvLibraryInfoAPI(buf, len); });
}

// ---------------------------------------------------------------- buffers and objects

int mrvDeleteBuffer(void* buffer, long length) noexcept
{
  return calllog::callInteger("mrvDeleteBuffer", [&] { return mrvDeleteBufferAPI(buffer, length); });
}

int mrvDeleteObject(void* object) noexcept
{
  return calllog::callInteger("mrvDeleteObject", [&] { return mrvDeleteObjectAPI(object); });
}

// ---------------------------------------------------------------- errors, warnings, reasons and the report

int mrvErrorValue(const char* name) noexcept
{
  return calllog::callInteger("mrvErrorValue", [&] { return mrvErrorValueAPI(name); });
}

const char* mrvReasonText(int reason) noexcept
{
  return calllog::callPointer("mrvReasonText", [&] { return mrvReasonTextAPI(reason); });
}

unsigned long mrvGetWarnings(MRVctx* mrvCtx) noexcept
{
  return calllog::callInteger("mrvGetWarnings", [&] { return mrvGetWarningsAPI(mrvCtx); });
}

int mrvGetNumberOfWarnings(unsigned long mask) noexcept
{
  return calllog::callInteger("mrvGetNumberOfWarnings", [&] { return mrvGetNumberOfWarningsAPI(mask); });
}

unsigned long mrvGetWarning(unsigned long mask, unsigned index) noexcept
{
  return calllog::callInteger("mrvGetWarning", [&] { return mrvGetWarningAPI(mask, index); });
}

const char* mrvWarningText(MRVctx* mrvCtx, unsigned long bit) noexcept
{
  return calllog::callPointer("mrvWarningText", [&] { return mrvWarningTextAPI(mrvCtx, bit); });
}

const char* mrvReportText(MRVctx* mrvCtx) noexcept
{
  return calllog::callPointer("mrvReportText", [&] { return mrvReportTextAPI(mrvCtx); });
}

void mrvAddTextToReport(MRVctx* mrvCtx, const char* text, int len) noexcept
{
  calllog::callVoid("mrvAddTextToReport", [&] { mrvAddTextToReportAPI(mrvCtx, text, len); });
}

void mrvReportTextGlobal(char** out) noexcept
{
  calllog::callVoid("mrvReportTextGlobal", [&] { mrvReportTextGlobalAPI(out); });
}

long mrvGetLastServerError(MRVctx* mrvCtx) noexcept
{
  return calllog::callInteger("mrvGetLastServerError", [&] { return mrvGetLastServerErrorAPI(mrvCtx); });
}

// ---------------------------------------------------------------- profiles, servers, proxies, devices

long mrvGetProfileCount(int commonProfile) noexcept
{
  return calllog::callInteger("mrvGetProfileCount", [&] { return mrvGetProfileCountAPI(commonProfile); });
}

int mrvGetProfileCountExt(int commonProfile, long* profileCount) noexcept
{
  return calllog::callInteger("mrvGetProfileCountExt",
                              [&] { return mrvGetProfileCountExtAPI(commonProfile, profileCount); });
}

int mrvGetProfileIterator(int profileMedia, const char* profileFileOrRegName, long* profileCount,
                          ProfileIterator** profileIterator) noexcept
{
  return calllog::callInteger("mrvGetProfileIterator", [&] {
    return mrvGetProfileIteratorAPI(profileMedia, profileFileOrRegName, profileCount, profileIterator);
  });
}

int mrvGetNextProfile(ProfileIterator* profileIterator, MrvProfile** profile) noexcept
{
  return calllog::callInteger("mrvGetNextProfile", [&] { return mrvGetNextProfileAPI(profileIterator, profile); });
}

MrvProfile* mrvGetProfile(long idx, int commonProfile) noexcept
{
  return calllog::callPointer("mrvGetProfile", [&] { return mrvGetProfileAPI(idx, commonProfile); });
}

MrvProfile* mrvReadProfile(int profileMedia, const char* profileFileName, const char* profileName) noexcept
{
  return calllog::callPointer("mrvReadProfile",
                              [&] { return mrvReadProfileAPI(profileMedia, profileFileName, profileName); });
}

MrvProfile* mrvGetProfileByName(const char* profileName, int commonProfile) noexcept
{
  return calllog::callPointer("mrvGetProfileByName",
                              [&] { return mrvGetProfileByNameAPI(profileName, commonProfile); });
}

MrvProfile* mrvCreateProfile(long profType) noexcept
{
  return calllog::callPointer("mrvCreateProfile", [&] { return mrvCreateProfileAPI(profType); });
}

MrvProfile* mrvGetProfileFromCtx(MRVctx* mrvCtx) noexcept
{
  return calllog::callPointer("mrvGetProfileFromCtx", [&] { return mrvGetProfileFromCtxAPI(mrvCtx); });
}

int mrvDeleteProfileFromRegistry(MrvProfile* profile, int commonProfile) noexcept
{
  return calllog::callInteger("mrvDeleteProfileFromRegistry",
                              [&] { return mrvDeleteProfileFromRegistryAPI(profile, commonProfile); });
}

int mrvSetProfileAttr(MrvProfile* profile, long type, const char* buff, long bufflen) noexcept
{
  return calllog::callInteger("mrvSetProfileAttr", [&] { return mrvSetProfileAttrAPI(profile, type, buff, bufflen); });
}

int mrvGetProfileAttr(MrvProfile* profile, long type, char* buff, long* buffLen) noexcept
{
  calllog::begin("mrvGetProfileAttr");
  const int result = calllog::guarded([&] { return mrvGetProfileAttrAPI(profile, type, buff, buffLen); });
  if (calllog::enabled()) {
    // Attributes 7 and 8 holding their default value is no failure.
    const bool quiet = (type == 7 || type == 8) && result == 133;
    calllog::endInteger("mrvGetProfileAttr", result, quiet ? LogFile::Info : calllog::levelOf(result));
  }
  return result;
}

int mrvWriteProfile(MrvProfile* profile, int profileMedia, const char* profileFileName) noexcept
{
  return calllog::callInteger("mrvWriteProfile",
                              [&] { return mrvWriteProfileAPI(profile, profileMedia, profileFileName); });
}

int mrvRemoveProfile(int profileMedia, const char* profileFileName, const char* profileName) noexcept
{
  return calllog::callInteger("mrvRemoveProfile",
                              [&] { return mrvRemoveProfileAPI(profileMedia, profileFileName, profileName); });
}

int mrvGetServerIterator(MrvProfile* profile, const DistinguishedName* caDn, long usage, long* count,
                         ServerIterator** serverIterator) noexcept
{
  return calllog::callInteger("mrvGetServerIterator",
                              [&] { return mrvGetServerIteratorAPI(profile, caDn, usage, count, serverIterator); });
}

int mrvGetNextServer(ServerIterator* serverIterator, char** srvName, char** url, char** user, char** pass) noexcept
{
  return calllog::callInteger("mrvGetNextServer",
                              [&] { return mrvGetNextServerAPI(serverIterator, srvName, url, user, pass); });
}

int mrvGetNextServerDn(ServerIterator* serverIterator, DistinguishedName** caDn, char** srvName, char** url,
                       char** user, char** pass) noexcept
{
  return calllog::callInteger("mrvGetNextServerDn",
                              [&] { return mrvGetNextServerDnAPI(serverIterator, caDn, srvName, url, user, pass); });
}

int mrvGetServerWindowsAuthentication(ServerIterator* serverIterator, long* on) noexcept
{
  return calllog::callInteger("mrvGetServerWindowsAuthentication",
                              [&] { return mrvGetServerWindowsAuthenticationAPI(serverIterator, on); });
}

int mrvGetServerByName(MrvProfile* profile, const char* srvName, char** url, char** user, char** pass) noexcept
{
  return calllog::callInteger("mrvGetServerByName",
                              [&] { return mrvGetServerByNameAPI(profile, srvName, url, user, pass); });
}

int mrvAddServer(MrvProfile* profile, long usage, const DistinguishedName* caDn, const char* srvName, const char* url,
                 const char* user, const char* pass) noexcept
{
  return calllog::callInteger("mrvAddServer",
                              [&] { return mrvAddServerAPI(profile, usage, caDn, srvName, url, user, pass); });
}

int mrvUpdateServer(MrvProfile* profile, const char* srvName, const char* url, const char* user,
                    const char* pass) noexcept
{
  return calllog::callInteger("mrvUpdateServer", [&] { return mrvUpdateServerAPI(profile, srvName, url, user, pass); });
}

int mrvSetServerPeriod(MrvProfile* profile, const char* srvName, long periodSeconds) noexcept
{
  return calllog::callInteger("mrvSetServerPeriod",
                              [&] { return mrvSetServerPeriodAPI(profile, srvName, periodSeconds); });
}

int mrvGetServerPeriod(MrvProfile* profile, const char* srvName, long* periodSeconds) noexcept
{
  return calllog::callInteger("mrvGetServerPeriod",
                              [&] { return mrvGetServerPeriodAPI(profile, srvName, periodSeconds); });
}

int mrvSetServerWindowsAuthentication(MrvProfile* profile, const char* srvName, long on) noexcept
{
  return calllog::callInteger("mrvSetServerWindowsAuthentication",
                              [&] { return mrvSetServerWindowsAuthenticationAPI(profile, srvName, on); });
}

int mrvServerMoveFirst(MrvProfile* profile, const char* srvName) noexcept
{
  return calllog::callInteger("mrvServerMoveFirst", [&] { return mrvServerMoveFirstAPI(profile, srvName); });
}

int mrvServerMoveLast(MrvProfile* profile, const char* srvName) noexcept
{
  return calllog::callInteger("mrvServerMoveLast", [&] { return mrvServerMoveLastAPI(profile, srvName); });
}

int mrvDelServer(MrvProfile* profile, const char* srvName) noexcept
{
  return calllog::callInteger("mrvDelServer", [&] { return mrvDelServerAPI(profile, srvName); });
}

int mrvAddProxy(MrvProfile* profile, const char* proxyAddr, int proxyPort, const char* proxyUser,
                const char* proxyPass) noexcept
{
  return calllog::callInteger("mrvAddProxy",
                              [&] { return mrvAddProxyAPI(profile, proxyAddr, proxyPort, proxyUser, proxyPass); });
}

int mrvGetProxy(MrvProfile* profile, char** proxyAddr, int* proxyPort, char** proxyUser, char** proxyPass,
                bool* useProxyFromSystemSettings) noexcept
{
  return calllog::callInteger("mrvGetProxy", [&] {
    return mrvGetProxyAPI(profile, proxyAddr, proxyPort, proxyUser, proxyPass, useProxyFromSystemSettings);
  });
}

int mrvUseProxyForUrl(MrvProfile* profile, const char* url, bool* out) noexcept
{
  return calllog::callInteger("mrvUseProxyForUrl", [&] { return mrvUseProxyForUrlAPI(profile, url, out); });
}

int mrvGetProxyForUrl(MrvProfile* profile, const char* url, char** proxyAddr, int* proxyPort, char** proxyUser,
                      char** proxyPass) noexcept
{
  return calllog::callInteger("mrvGetProxyForUrl", [&] {
    return mrvGetProxyForUrlAPI(profile, url, proxyAddr, proxyPort, proxyUser, proxyPass);
  });
}

int mrvSetUseSystemProxySettings(MrvProfile* profile, bool useProxyFromSystemSettings) noexcept
{
  return calllog::callInteger("mrvSetUseSystemProxySettings",
                              [&] { return mrvSetUseSystemProxySettingsAPI(profile, useProxyFromSystemSettings); });
}

int mrvDeleteProxy(MrvProfile* profile) noexcept
{
  return calllog::callInteger("mrvDeleteProxy", [&] { return mrvDeleteProxyAPI(profile); });
}

int mrvGetVardoConfiguration(MrvProfile* profile, char** vardoAddr, char** sealID, char** vardoUser) noexcept
{
  return calllog::callInteger("mrvGetVardoConfiguration",
                              [&] { return mrvGetVardoConfigurationAPI(profile, vardoAddr, sealID, vardoUser); });
}

int mrvSetVardoConfiguration(MrvProfile* profile, const char* vardoAddr, const char* sealID,
                             const char* vardoUser) noexcept
{
  return calllog::callInteger("mrvSetVardoConfiguration",
                              [&] { return mrvSetVardoConfigurationAPI(profile, vardoAddr, sealID, vardoUser); });
}

int mrvDeleteVardoConfiguration(MrvProfile* profile) noexcept
{
  return calllog::callInteger("mrvDeleteVardoConfiguration", [&] { return mrvDeleteVardoConfigurationAPI(profile); });
}

int mrvAddAcceptedExtendedKeyUsage(MrvProfile* profile, const char* name, const char* oidTxt) noexcept
{
  return calllog::callInteger("mrvAddAcceptedExtendedKeyUsage",
                              [&] { return mrvAddAcceptedExtendedKeyUsageAPI(profile, name, oidTxt); });
}

int mrvDelAcceptedExtendedKeyUsage(MrvProfile* profile, const char* name) noexcept
{
  return calllog::callInteger("mrvDelAcceptedExtendedKeyUsage",
                              [&] { return mrvDelAcceptedExtendedKeyUsageAPI(profile, name); });
}

int mrvGetAcceptedExtendedKeyUsagesCount(MrvProfile* profile, long* count) noexcept
{
  return calllog::callInteger("mrvGetAcceptedExtendedKeyUsagesCount",
                              [&] { return mrvGetAcceptedExtendedKeyUsagesCountAPI(profile, count); });
}

int mrvGetAcceptedExtendedKeyUsage(MrvProfile* profile, int idx, char** name, char** oidTxt) noexcept
{
  return calllog::callInteger("mrvGetAcceptedExtendedKeyUsage",
                              [&] { return mrvGetAcceptedExtendedKeyUsageAPI(profile, idx, name, oidTxt); });
}

int mrvSetConfigPkcsLib(MRVctx* mrvCtx, const char* pkcs11LibPath) noexcept
{
  return calllog::callInteger("mrvSetConfigPkcsLib", [&] { return mrvSetConfigPkcsLibAPI(mrvCtx, pkcs11LibPath); });
}

int mrvReloadDevice(MRVctx* mrvCtx) noexcept
{
  return calllog::callInteger("mrvReloadDevice", [&] { return mrvReloadDeviceAPI(mrvCtx); });
}

int mrvEnumerateVorta(unsigned char* pos, long vortaType, long vortaSubType, const char* dbPath,
                      const char* vortaLibPath, MrvProfile** pp) noexcept
{
  return calllog::callInteger("mrvEnumerateVorta", [&] {
    return mrvEnumerateVortaAPI(pos, vortaType, vortaSubType, dbPath, vortaLibPath, pp);
  });
}

// ---------------------------------------------------------------- contexts, PINs and authentication

#include "ctxapi.h"
#include "pinapi.h"

int mrvInitEx(MRVctx** out, MrvProfile* profile) noexcept
{
  return calllog::callInteger("mrvInitEx", [&] { return mrvInitExAPI(out, profile); });
}

int mrvCloneCtx(MRVctx* ctx, MRVctx** out) noexcept
{
  return calllog::callInteger("mrvCloneCtx", [&] { return mrvCloneCtxAPI(ctx, out); });
}

int mrvDeinit(MRVctx* ctx) noexcept
{
  return calllog::callInteger("mrvDeinit", [&] { return mrvDeinitAPI(ctx); });
}

int mrvIsKeyDevPresent(MRVctx* ctx) noexcept
{
  return calllog::callInteger("mrvIsKeyDevPresent", [&] { return mrvIsKeyDevPresentAPI(ctx); });
}

int mrvStorePINUtf8(MRVctx* ctx, long type, const char* pin) noexcept
{
  return calllog::callInteger("mrvStorePINUtf8", [&] { return mrvStorePINUtf8API(ctx, type, pin); });
}

int mrvStorePIN(MRVctx* ctx, long type, const char* pin) noexcept
{
  return calllog::callInteger("mrvStorePIN", [&] { return mrvStorePINAPI(ctx, type, pin); });
}

int mrvCleanPIN(MRVctx* ctx, long mask) noexcept
{
  return calllog::callInteger("mrvCleanPIN", [&] { return mrvCleanPINAPI(ctx, mask); });
}

int mrvAuthenticateEx(MRVctx* ctx, int reserved) noexcept
{
  return calllog::callInteger("mrvAuthenticateEx", [&] { return mrvAuthenticateExAPI(ctx, reserved); });
}

// ---------------------------------------------------------------- installing certificates and CRLs

#include "installapi.h"

int mrvInstallMemCrt(MRVctx* ctx, const char* data, int size, int flag, long* count) noexcept
{
  return calllog::callInteger("mrvInstallMemCrt", [&] { return mrvInstallMemCrtAPI(ctx, data, size, flag, count); });
}

int mrvInstallFileCrt(MRVctx* ctx, const char* path, int flag, long* count) noexcept
{
  return calllog::callInteger("mrvInstallFileCrt", [&] { return mrvInstallFileCrtAPI(ctx, path, flag, count); });
}

int mrvInstallMemCrl(MRVctx* ctx, const char* data, int size, int flag) noexcept
{
  return calllog::callInteger("mrvInstallMemCrl", [&] { return mrvInstallMemCrlAPI(ctx, data, size, flag); });
}

int mrvInstallFileCrl(MRVctx* ctx, const char* path, int flag) noexcept
{
  return calllog::callInteger("mrvInstallFileCrl", [&] { return mrvInstallFileCrlAPI(ctx, path, flag); });
}
