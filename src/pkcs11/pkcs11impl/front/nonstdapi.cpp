// The module's own exported functions: the version text, the vendor PIN and
// token-data calls, and card initialisation with its error text.
#include <cstdio>
#include <cstring>
#include <string>

#include "src/pkcs11/pkcs11impl/front/app.h"
#include "src/pkcs11/pkcs11impl/front/constants.h"
#include "src/pkcs11/pkcs11impl/front/main.h"
#include "p11dump.h"
#include "p11names.h"
#include "pkcs11karven.h"

// Gives the vendor calls and card initialisation a C interface over the one CPkcs11App object. The
// calls that return a CK_RV run through vendorEntry: the body logs the start, forwards the
// arguments, narrows the result with publicCode and logs the outcome. InitializeCard and
// GetLastErrorString catch exceptions themselves, since they answer CK_TRUE or CK_FALSE instead of
// a code. Those two share the error description held by the application object: InitializeCard
// leaves its cause there, and the caller fetches it afterwards with GetLastErrorString, which can
// first be asked for the length.
#define P11_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

// Handed to LogEntry as the format string itself, with no arguments behind it, so this text must
// not contain a percent sign.
constexpr const char* kCaught = "Exception caught!!";

CK_RV publicCode(CK_RV rv)
{
  // Both ends of the range count: 0xFFFFFFF0, 0xFFFFFFF1 and 0xFFFFFFF2 become CKR_GENERAL_ERROR,
  // as do the two CKR_INTERNAL_ codes, while 0xFFFFFFF3 would pass unchanged. Callers apply this
  // before logging, so the log and the program see the same code.
  if ((rv >= 0xFFFFFFF0UL && rv <= 0xFFFFFFF2UL) || rv == CKR_INTERNAL_CARD_NOT_INITIALIZED ||
      rv == CKR_INTERNAL_CARD_NOT_ACTIVATED)
    return CKR_GENERAL_ERROR;
  return rv;
}

void finish(CPkcs11App* app, const char* name, CK_RV rv)
{
  // For results that need no detail text: the null format leaves the entry with its state and
  // code.
  app->GetLogger().LogEntry(name, rv == CKR_OK ? StateComplete : StateError, rv, nullptr);
}

// The shape of a vendor entry point: the body logs and calls, exceptions end
// in CKR_GENERAL_ERROR.
template <class Body>
CK_RV vendorEntry(const char* name, Body&& body)
{
  CPkcs11App* app = CPkcs11App::getInstance();
  try {
    return body(app);
  } catch (...) {
    // Writing the log entry can throw as well, for instance when memory has run out. The inner try
    // keeps that second exception from crossing the C boundary into a caller that cannot handle
    // it.
    try {
      app->GetLogger().LogEntry(name, StateError, CKR_GENERAL_ERROR, kCaught);
    } catch (...) {
    }
    return CKR_GENERAL_ERROR;
  }
}

std::string countText(const CK_ULONG* p, bool max)
{
  // The count is printed as signed, so a value with all bits set shows as -1 instead of a
  // twenty-digit number. With max set, a count of 8 reads "max 8", which marks it as the room the
  // caller offers and not as a result.
  if (!p) return "<null>";
  char buf[48];
  std::snprintf(buf, sizeof buf, "%s%ld", max ? "max " : "", static_cast<long>(*p));
  return buf;
}

// Goes directly before "len=" in the log formats: a null PIN of length 0 reads "NULL,len=0" and a
// given one of length 6 reads "len=6". The PIN's characters are never passed to the logger.
const char* nullMark(const void* p) { return p ? "" : "NULL,"; }

}  // namespace

P11_EXPORT const char* KARVEN_PKCS11_GetVersionString() { return library_version; }

P11_EXPORT CK_RV KARVEN_PKCS11_GetPinList(CK_SESSION_HANDLE hSession, CK_OBJECT_HANDLE* pPinList, CK_ULONG* pulCount)
{
  const char* name = "KARVEN_PKCS11_GetPinList";
  return vendorEntry(name, [&](CPkcs11App* app) {
    Pkcs11Logger& log = app->GetLogger();
    // The texts for the entry are built only when logging is on, which spares the formatting on a
    // silent run.
    if (log.IsEnabled()) {
      char list[32];
      std::snprintf(list, sizeof list, "%p", static_cast<void*>(pPinList));
      log.LogEntry(name, StateStarting, CKR_OK, "Session: %08lX, pPinList: %s, pulCount: %s", hSession,
                   pPinList ? list : "<null>", countText(pulCount, pPinList != nullptr).c_str());
    }
    const CK_RV rv = publicCode(app->KARVEN_PKCS11_GetPinList(hSession, pPinList, pulCount));
    if (log.IsEnabled()) {
      if (rv != CKR_OK) {
        log.LogEntry(name, StateError, rv, "Pin count: %s", countText(pulCount, false).c_str());
      } else {
        // A null pPinList is the query for the count alone, so the entry then shows "<null>" for
        // the pins. With an array given, the first *pulCount handles are listed after success, for
        // example "00000001, 00000002".
        std::string pins = "<null>";
        if (pPinList) {
          pins.clear();
          for (CK_ULONG i = 0; i < *pulCount; ++i) {
            char one[24];
            std::snprintf(one, sizeof one, "%s%08lX", i ? ", " : "", pPinList[i]);
            pins += one;
          }
        }
        log.LogEntry(name, StateComplete, rv, "Pin count: %s, pins: %s", countText(pulCount, false).c_str(),
                     pins.c_str());
      }
    }
    return rv;
  });
}

P11_EXPORT CK_RV KARVEN_PKCS11_GetPinInfo(CK_SESSION_HANDLE hSession, CK_OBJECT_HANDLE hPin, CK_KARVEN_PIN_INFO* pPinInfo)
{
  const char* name = "KARVEN_PKCS11_GetPinInfo";
  return vendorEntry(name, [&](CPkcs11App* app) {
    Pkcs11Logger& log = app->GetLogger();
    // The structure size is read from the caller's memory only if the pointer is set; -1 in the
    // log stands for a null pPinInfo.
    log.LogEntry(name, StateStarting, CKR_OK, "Session: %08lX, hPin: %08lX, pPinInfo: %p, pinInfo.structSize=%ld",
                 hSession, hPin, static_cast<void*>(pPinInfo), pPinInfo ? static_cast<long>(pPinInfo->ulStructSize) : -1L);
    const CK_RV rv = publicCode(app->KARVEN_PKCS11_GetPinInfo(hSession, hPin, pPinInfo));
    if (rv == CKR_OK && pPinInfo && log.IsEnabled()) {
      char dump[640];
      // Starts the buffer as an empty string, so that the %s below has a terminated text even if
      // the dump helper writes nothing.
      dump[0] = '\0';
      GetPkcs11KarvenPinInfoDumpString(pPinInfo, dump, sizeof dump, "\n    ");
      log.LogEntry(name, StateComplete, rv, "\n  Pin info:\n  ( %s\n  )", dump);
    } else {
      finish(app, name, rv);
    }
    return rv;
  });
}

P11_EXPORT CK_RV KARVEN_PKCS11_GetPinStatus(CK_SESSION_HANDLE hSession, CK_OBJECT_HANDLE hPin, CK_ULONG* pPinStatus)
{
  const char* name = "KARVEN_PKCS11_GetPinStatus";
  return vendorEntry(name, [&](CPkcs11App* app) {
    Pkcs11Logger& log = app->GetLogger();
    log.LogEntry(name, StateStarting, CKR_OK, "Session: %08lX, hPin: %08lX, pPinStatus: %p", hSession, hPin,
                 static_cast<void*>(pPinStatus));
    const CK_RV rv = publicCode(app->KARVEN_PKCS11_GetPinStatus(hSession, hPin, pPinStatus));
    // The status is read back through the caller's pointer, so both a successful result and a
    // non-null pointer are needed before it can be named.
    if (rv == CKR_OK && pPinStatus) {
      char status[64];
      log.LogEntry(name, StateComplete, rv, "Pin status: %s",
                   GetPkcs11KarvenPinStatusName(static_cast<long>(*pPinStatus), status, sizeof status));
    } else {
      finish(app, name, rv);
    }
    return rv;
  });
}

P11_EXPORT CK_RV KARVEN_PKCS11_InitPin(CK_SESSION_HANDLE hSession, CK_OBJECT_HANDLE hPin, CK_UTF8CHAR* pProtectingPin,
                                       CK_ULONG ulProtectingPinLen, CK_UTF8CHAR* pNewPin, CK_ULONG ulNewPinLen,
                                       CK_UTF8CHAR* pPuk, CK_ULONG ulPukLen)
{
  const char* name = "KARVEN_PKCS11_InitPin";
  return vendorEntry(name, [&](CPkcs11App* app) {
    app->GetLogger().LogEntry(name, StateStarting, CKR_OK,
                              "Session: %08lx, hPin: %08lX, protecting: %slen=%ld, new: %slen=%ld, puk: %slen=%ld",
                              hSession, hPin, nullMark(pProtectingPin), static_cast<long>(ulProtectingPinLen),
                              nullMark(pNewPin), static_cast<long>(ulNewPinLen), nullMark(pPuk),
                              static_cast<long>(ulPukLen));
    const CK_RV rv = publicCode(app->KARVEN_PKCS11_InitPin(hSession, hPin, pProtectingPin, ulProtectingPinLen, pNewPin,
                                                           ulNewPinLen, pPuk, ulPukLen));
    finish(app, name, rv);
    return rv;
  });
}

P11_EXPORT CK_RV KARVEN_PKCS11_ChangePin(CK_SESSION_HANDLE hSession, CK_OBJECT_HANDLE hPin, CK_UTF8CHAR* pOldPin,
                                         CK_ULONG ulOldPinLen, CK_UTF8CHAR* pNewPin, CK_ULONG ulNewPinLen)
{
  const char* name = "KARVEN_PKCS11_ChangePin";
  return vendorEntry(name, [&](CPkcs11App* app) {
    app->GetLogger().LogEntry(name, StateStarting, CKR_OK, "Session: %08lX, hPin: %08lX, old: %slen=%ld, new: %slen=%ld",
                              hSession, hPin, nullMark(pOldPin), static_cast<long>(ulOldPinLen), nullMark(pNewPin),
                              static_cast<long>(ulNewPinLen));
    const CK_RV rv =
        publicCode(app->KARVEN_PKCS11_ChangePin(hSession, hPin, pOldPin, ulOldPinLen, pNewPin, ulNewPinLen));
    finish(app, name, rv);
    return rv;
  });
}

P11_EXPORT CK_RV KARVEN_PKCS11_UnblockPin(CK_SESSION_HANDLE hSession, CK_OBJECT_HANDLE hPin, CK_UTF8CHAR* pPuk,
                                          CK_ULONG ulPukLen, CK_UTF8CHAR* pNewPin, CK_ULONG ulNewPinLen)
{
  const char* name = "KARVEN_PKCS11_UnblockPin";
  return vendorEntry(name, [&](CPkcs11App* app) {
    app->GetLogger().LogEntry(name, StateStarting, CKR_OK, "Session: %08lX, hPin=%08lX, puk: %slen=%ld, newpin: %slen=%ld",
                              hSession, hPin, nullMark(pPuk), static_cast<long>(ulPukLen), nullMark(pNewPin),
                              static_cast<long>(ulNewPinLen));
    const CK_RV rv = publicCode(app->KARVEN_PKCS11_UnblockPin(hSession, hPin, pPuk, ulPukLen, pNewPin, ulNewPinLen));
    finish(app, name, rv);
    return rv;
  });
}

P11_EXPORT CK_RV KARVEN_PKCS11_GetTokenData(CK_SESSION_HANDLE hSession, CK_ATTRIBUTE_TYPE dataType, CK_BYTE* pData,
                                            CK_ULONG* pulDataLen)
{
  const char* name = "KARVEN_PKCS11_GetTokenData";
  return vendorEntry(name, [&](CPkcs11App* app) {
    Pkcs11Logger& log = app->GetLogger();
    char type[96];
    // The buffer for the type name is declared outside this block because the completion entry
    // below uses it again; the name is then formatted anew.
    if (log.IsEnabled()) {
      char len[48];
      if (pulDataLen) std::snprintf(len, sizeof len, "max %lu", *pulDataLen);
      log.LogEntry(name, StateStarting, CKR_OK, "hSession: %08lX, dataType: %s, pData: %p, *pulDataLen: %s", hSession,
                   GetPkcs11AttributeName(dataType, type, sizeof type), static_cast<void*>(pData),
                   pulDataLen ? len : "<null>");
    }
    const CK_RV rv = publicCode(app->KARVEN_PKCS11_GetTokenData(hSession, dataType, pData, pulDataLen));
    // Three outcomes are told apart. Without a length pointer, or on an error other than
    // CKR_BUFFER_TOO_SMALL, just the code is logged, as there is no length worth reading.
    // CKR_BUFFER_TOO_SMALL logs *pulDataLen as the length the caller must provide, and success
    // logs it as the length of the data.
    if (!pulDataLen || (rv != CKR_OK && rv != CKR_BUFFER_TOO_SMALL))
      finish(app, name, rv);
    else if (rv == CKR_BUFFER_TOO_SMALL)
      log.LogEntry(name, StateError, rv, "Required length: %ld", static_cast<long>(*pulDataLen));
    else if (log.IsEnabled())
      log.LogEntry(name, StateComplete, rv, "dataType: %s, len: %lu", GetPkcs11AttributeName(dataType, type, sizeof type),
                   *pulDataLen);
    return rv;
  });
}

P11_EXPORT CK_RV KARVEN_PKCS11_SetTokenData(CK_SESSION_HANDLE hSession, CK_ATTRIBUTE_TYPE dataType, CK_BYTE* pData,
                                            CK_ULONG ulDataLen)
{
  const char* name = "KARVEN_PKCS11_SetTokenData";
  return vendorEntry(name, [&](CPkcs11App* app) {
    Pkcs11Logger& log = app->GetLogger();
    if (log.IsEnabled()) {
      char type[96];
      log.LogEntry(name, StateStarting, CKR_OK, "hSession: %08lX, dataType: %s, len: %lu", hSession,
                   GetPkcs11AttributeName(dataType, type, sizeof type), ulDataLen);
    }
    const CK_RV rv = publicCode(app->KARVEN_PKCS11_SetTokenData(hSession, dataType, pData, ulDataLen));
    if (log.IsEnabled()) finish(app, name, rv);
    return rv;
  });
}

P11_EXPORT CK_BBOOL InitializeCard(unsigned char* readerName, const char* profileName)
{
  // The application object and its logger are fetched outside the try block because the handler at
  // the end needs both.
  CPkcs11App* app = CPkcs11App::getInstance();
  Pkcs11Logger& log = app->GetLogger();
  try {
    if (log.IsEnabled())
      log.LogEntry("InitializeCard", StateStarting, CKR_OK, "readerName: %s, profileName: %s",
                   readerName ? reinterpret_cast<const char*>(readerName) : "<null>", profileName ? profileName : "<null>");
    // Remembers whether the library was running before this call. If it was not, it is started
    // here for the one operation and ended again below; a library that the program had initialised
    // stays up.
    const bool wasInit = app->IsApiInit();
    if (!wasInit) {
      const CK_RV rv = app->Initialize(nullptr);
      if (rv != CKR_OK) {
        char code[64];
        std::string text = "Error initializing library: ";
        text += GetPkcs11ErrorName(rv, code, sizeof code);
        // The cause is stored as well as logged, because the caller gets nothing but CK_FALSE here
        // and has to ask GetLastErrorString for the reason.
        app->SetInitializeCardLastErrorDescription(text.c_str());
        if (log.IsEnabled()) log.LogEntry("InitializeCard", StateError, rv, "Cause: %s", text.c_str());
        return CK_FALSE;
      }
    }
    const CK_RV rv = publicCode(app->InitCard(readerName, nullptr, 0, profileName));
    if (log.IsEnabled()) {
      if (rv != CKR_OK) {
        const char* cause = app->GetInitializeCardLastErrorDescription();
        log.LogEntry("InitializeCard", StateError, rv, "Cause: %s", cause ? cause : "");
      } else {
        log.LogEntry("InitializeCard", StateComplete, rv, nullptr);
      }
    }
    if (!wasInit && app->IsApiInit()) {
      // Finalising clears the description, which the caller reads next.
      const char* kept = app->GetInitializeCardLastErrorDescription();
      // A copy of the characters is needed, since the pointer refers to the description that
      // Finalize clears. Keeping the pointer alone would lose the cause before it is set again.
      const std::string text = kept ? kept : "";
      app->Finalize(nullptr);
      app->SetInitializeCardLastErrorDescription(text.c_str());
    }
    return rv == CKR_OK ? CK_TRUE : CK_FALSE;
  } catch (...) {
    try {
      log.LogEntry("InitializeCard", StateError, CKR_GENERAL_ERROR, kCaught);
      app->SetInitializeCardLastErrorDescription("Error initializing card: Exception caught!!");
    } catch (...) {
    }
    return CK_FALSE;
  }
}

P11_EXPORT CK_BBOOL GetLastErrorString(char* pszStringBuf, CK_ULONG* pcbBuflen)
{
  CPkcs11App* app = CPkcs11App::getInstance();
  Pkcs11Logger& log = app->GetLogger();
  try {
    char maxText[48];
    // The caller's length is put into text before anything else, because *pcbBuflen is overwritten
    // with the required length further down.
    if (pcbBuflen) std::snprintf(maxText, sizeof maxText, "max: %lu", *pcbBuflen);
    log.LogEntry("GetLastErrorString", StateStarting, CKR_OK, "pszStringBuf: %p, pcbBuflen: %p (%s)",
                 static_cast<void*>(pszStringBuf), static_cast<void*>(pcbBuflen), pcbBuflen ? maxText : "<null>");
    const char* text = app->GetInitializeCardLastErrorDescription();
    if (!text) text = "";
    const CK_ULONG len = std::strlen(text);
    // The reported length includes the terminating zero. For the text "abc", len is 3 and n is 4:
    // a null buffer gets 4 and CK_TRUE, a buffer of 4 takes the whole text and CK_TRUE, and a
    // buffer of 3 gets "ab", the length 4 and CK_FALSE.
    const CK_ULONG n = len + 1;
    CK_BBOOL result;
    if (!pcbBuflen) {
      result = CK_FALSE;
    } else if (!pszStringBuf) {
      *pcbBuflen = n;
      result = CK_TRUE;
    } else if (*pcbBuflen > len) {
      std::memcpy(pszStringBuf, text, n);
      *pcbBuflen = n;
      result = CK_TRUE;
    } else {
      // A short buffer still receives a terminated beginning of the text. The test for 0 matters
      // because the length is unsigned: 0 - 1 would wrap round to a huge copy size. A buffer of 1
      // receives just the terminator.
      if (*pcbBuflen != 0) {
        std::memcpy(pszStringBuf, text, *pcbBuflen - 1);
        pszStringBuf[*pcbBuflen - 1] = '\0';
      }
      *pcbBuflen = n;
      result = CK_FALSE;
    }
    if (log.IsEnabled()) {
      char lenText[32];
      if (pcbBuflen) std::snprintf(lenText, sizeof lenText, "%lu", *pcbBuflen);
      log.LogEntry("GetLastErrorString", StateComplete, CKR_OK,
                   "Return value: %s, pcbBuffLen: %s, ErrorDescription: %s", result ? "TRUE" : "FALSE",
                   pcbBuflen ? lenText : "<null>", text);
    }
    return result;
  } catch (...) {
    try {
      log.LogEntry("GetLastErrorString", StateError, CKR_GENERAL_ERROR, kCaught);
    } catch (...) {
    }
    return CK_FALSE;
  }
}
