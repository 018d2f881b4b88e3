// The module's own exported functions: the version text, the vendor PIN and
// token-data calls, and card initialisation with its error text.
#include <cstring>

#include "app.h"
#include "constants.h"
#include "main.h"
#include "p11names.h"

// The PIN and token-data entry points hand their session handle to vendorCall, which logs the
// start, takes the result from the application object's SessionOperation and logs that as well.
// Those that test an output pointer do so first, so a null one is answered with CKR_ARGUMENTS_BAD
// and leaves no log entry. InitializeCard and GetLastErrorString share the error text kept in the
// application object: the first sets it, the second reads it out into the caller's buffer.
#define P11_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

// The caller's name goes into the start and the result entry, so the two can be paired in the log.
// An exception from SessionOperation becomes CKR_GENERAL_ERROR here, since a C caller cannot
// handle one.
CK_RV vendorCall(const char* name, CK_SESSION_HANDLE h)
{
  CPkcs11App* app = CPkcs11App::getInstance();
  try {
    app->GetLogger().LogEntry(name, StateStarting, CKR_OK, "Session: %08lX", h);
    const CK_RV rv = app->SessionOperation(h);
    app->GetLogger().LogEntry(name, rv == CKR_OK ? StateComplete : StateError, rv, nullptr);
    return rv;
  } catch (...) {
    app->GetLogger().LogEntry(name, StateError, CKR_GENERAL_ERROR, "Exception caught!!");
    return CKR_GENERAL_ERROR;
  }
}

}  // namespace

P11_EXPORT const char* KARVEN_PKCS11_GetVersionString() { return library_version; }

P11_EXPORT CK_RV KARVEN_PKCS11_GetPinList(CK_SESSION_HANDLE hSession, CK_OBJECT_HANDLE*, CK_ULONG* pulCount)
{
  if (!pulCount) return CKR_ARGUMENTS_BAD;
  return vendorCall("KARVEN_PKCS11_GetPinList", hSession);
}

P11_EXPORT CK_RV KARVEN_PKCS11_GetPinInfo(CK_SESSION_HANDLE hSession, CK_OBJECT_HANDLE, CK_KARVEN_PIN_INFO* pPinInfo)
{
  if (!pPinInfo) return CKR_ARGUMENTS_BAD;
  return vendorCall("KARVEN_PKCS11_GetPinInfo", hSession);
}

P11_EXPORT CK_RV KARVEN_PKCS11_GetPinStatus(CK_SESSION_HANDLE hSession, CK_OBJECT_HANDLE, CK_ULONG* pPinStatus)
{
  if (!pPinStatus) return CKR_ARGUMENTS_BAD;
  return vendorCall("KARVEN_PKCS11_GetPinStatus", hSession);
}

P11_EXPORT CK_RV KARVEN_PKCS11_InitPin(CK_SESSION_HANDLE hSession, CK_OBJECT_HANDLE, CK_UTF8CHAR*, CK_ULONG,
                                       CK_UTF8CHAR*, CK_ULONG, CK_UTF8CHAR*, CK_ULONG)
{
  return vendorCall("KARVEN_PKCS11_InitPin", hSession);
}

P11_EXPORT CK_RV KARVEN_PKCS11_ChangePin(CK_SESSION_HANDLE hSession, CK_OBJECT_HANDLE, CK_UTF8CHAR*, CK_ULONG,
                                         CK_UTF8CHAR*, CK_ULONG)
{
  return vendorCall("KARVEN_PKCS11_ChangePin", hSession);
}

P11_EXPORT CK_RV KARVEN_PKCS11_UnblockPin(CK_SESSION_HANDLE hSession, CK_OBJECT_HANDLE, CK_UTF8CHAR*, CK_ULONG,
                                          CK_UTF8CHAR*, CK_ULONG)
{
  return vendorCall("KARVEN_PKCS11_UnblockPin", hSession);
}

P11_EXPORT CK_RV KARVEN_PKCS11_GetTokenData(CK_SESSION_HANDLE hSession, CK_ATTRIBUTE_TYPE, CK_BYTE*, CK_ULONG* pulDataLen)
{
  if (!pulDataLen) return CKR_ARGUMENTS_BAD;
  return vendorCall("KARVEN_PKCS11_GetTokenData", hSession);
}

P11_EXPORT CK_RV KARVEN_PKCS11_SetTokenData(CK_SESSION_HANDLE hSession, CK_ATTRIBUTE_TYPE, CK_BYTE*, CK_ULONG)
{
  return vendorCall("KARVEN_PKCS11_SetTokenData", hSession);
}

P11_EXPORT CK_BBOOL InitializeCard(unsigned char* readerName, const char* profileName)
{
  CPkcs11App* app = CPkcs11App::getInstance();
  try {
    // A null pointer must not reach a %s conversion, so each null name is replaced by a fixed text
    // first.
    app->GetLogger().LogEntry("InitializeCard", StateStarting, CKR_OK, "readerName: %s, profileName: %s",
                              readerName ? reinterpret_cast<const char*>(readerName) : "<null>",
                              profileName ? profileName : "<null>");
    // Card initialisation needs the card layer's PKCS#15 application, which
    // the blank-card tokens do not have.
    app->SetInitializeCardLastErrorDescription("Card initialisation is not available");
    app->GetLogger().LogEntry("InitializeCard", StateError, CKR_FUNCTION_NOT_SUPPORTED, "Cause: %s",
                              app->GetInitializeCardLastErrorDescription());
    return CK_FALSE;
  } catch (...) {
    return CK_FALSE;
  }
}

// The text set by InitializeCard has 36 characters, 37 bytes with its zero. With a null buffer the
// call only reports 37; a 37-byte buffer receives everything; a 10-byte one receives "Card init"
// and a zero, while the length becomes 37 and the result is CK_FALSE, so the caller can retry with
// enough room.
P11_EXPORT CK_BBOOL GetLastErrorString(char* pszStringBuf, CK_ULONG* pcbBuflen)
{
  CPkcs11App* app = CPkcs11App::getInstance();
  try {
    const char* text = app->GetInitializeCardLastErrorDescription();
    if (!text) text = "";
    const CK_ULONG len = std::strlen(text);
    const CK_ULONG n = len + 1;
    CK_BBOOL result;
    if (!pcbBuflen) {
      result = CK_FALSE;
    } else if (!pszStringBuf) {
      *pcbBuflen = n;
      result = CK_TRUE;
    } else if (*pcbBuflen > len) {
      // n includes the terminating zero, and a size greater than len leaves room for it.
      std::memcpy(pszStringBuf, text, n);
      *pcbBuflen = n;
      result = CK_TRUE;
    } else {
      // A size of zero has no room even for the terminator, and *pcbBuflen - 1 would wrap round to
      // the largest CK_ULONG.
      if (*pcbBuflen != 0) {
        std::memcpy(pszStringBuf, text, *pcbBuflen - 1);
        pszStringBuf[*pcbBuflen - 1] = '\0';
      }
      *pcbBuflen = n;
      result = CK_FALSE;
    }
    app->GetLogger().LogEntry("GetLastErrorString", StateComplete, CKR_OK, "Return value: %s, ErrorDescription: %s",
                              result ? "TRUE" : "FALSE", text);
    return result;
  } catch (...) {
    return CK_FALSE;
  }
}
