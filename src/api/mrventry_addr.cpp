// The logged entry points of the recipient address lists and of the names
// built attribute by attribute: each writes its BEGIN entry, calls its
// implementation (the function of the same name with the suffix API) with the
// same arguments, writes its END entry and returns the result unchanged.
#include "addrlist.h"
#include "calllog.h"

int mrvInitAdrList(char* list, int size) noexcept
{
  return calllog::callInteger("mrvInitAdrList", [&] { return mrvInitAdrListAPI(list, size); });
}

int mrvAllocateAdrList(char** list, int size) noexcept
{
  return calllog::callInteger("mrvAllocateAdrList", [&] { return mrvAllocateAdrListAPI(list, size); });
}

int mrvBuildDnAdrList(char* list, int size, int code, const char* value) noexcept
{
  return calllog::callInteger("mrvBuildDnAdrList", [&] { return mrvBuildDnAdrListAPI(list, size, code, value); });
}

int mrvAddDnToAdrListMem(char* list, int size, const void* der, long derLength) noexcept
{
  return calllog::callInteger("mrvAddDnToAdrListMem",
                              [&] { return mrvAddDnToAdrListMemAPI(list, size, der, derLength); });
}

int mrvAddDnToAdrListFile(char* list, int size, const char* dnFile) noexcept
{
  return calllog::callIntegerWithParams(
      "mrvAddDnToAdrListFile", [&] { return calllog::Params().file("dnFile", dnFile); },
      [&] { return mrvAddDnToAdrListFileAPI(list, size, dnFile); });
}

int mrvAddCertToAdrListMem(char* list, int size, const void* certificate, long certificateLength) noexcept
{
  return calllog::callInteger("mrvAddCertToAdrListMem",
                              [&] { return mrvAddCertToAdrListMemAPI(list, size, certificate, certificateLength); });
}

int mrvAddCertToAdrListFile(char* list, int size, const char* crtFile) noexcept
{
  return calllog::callIntegerWithParams(
      "mrvAddCertToAdrListFile", [&] { return calllog::Params().file("crtFile", crtFile); },
      [&] { return mrvAddCertToAdrListFileAPI(list, size, crtFile); });
}

int mrvAddIssuerSubjectToAdrList(char* list, int size, const char* issuer, const char* subject) noexcept
{
  return calllog::callInteger("mrvAddIssuerSubjectToAdrList",
                              [&] { return mrvAddIssuerSubjectToAdrListAPI(list, size, issuer, subject); });
}

int mrvAddSubjectToAdrList(char* list, int size, const char* subject) noexcept
{
  return calllog::callInteger("mrvAddSubjectToAdrList", [&] { return mrvAddSubjectToAdrListAPI(list, size, subject); });
}

int mrvGetRecipientCertificates(MRVctx* mrvCtx, const char* list, CertificateList** certificates) noexcept
{
  return calllog::callInteger("mrvGetRecipientCertificates",
                              [&] { return mrvGetRecipientCertificatesAPI(mrvCtx, list, certificates); });
}

int mrvBuildDnInit(DistinguishedName** name) noexcept
{
  return calllog::callInteger("mrvBuildDnInit", [&] { return mrvBuildDnInitAPI(name); });
}

int mrvBuildDn(DistinguishedName* name, int code, const char* value, long length) noexcept
{
  return calllog::callInteger("mrvBuildDn", [&] { return mrvBuildDnAPI(name, code, value, length); });
}
