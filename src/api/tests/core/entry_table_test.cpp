// Every logged entry point that takes a handle, called with a null handle and
// with a foreign one: each answers its code (20 for null, 21 for a foreign
// context, 20 for another foreign handle), or its empty answer where it
// returns no code, and leaves the foreign handle as it was. The entries of the
// log table are called from the table itself, at every handle parameter, with
// a live handle of every other kind (context, profile, iterators, search
// filter, certificate, name, certificate list, CRL) and with memory that is
// no handle; the entries with answers of their own are rows written here. The
// other arguments are usable, so that the handle is all that is wrong.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

#include "src/api/tests/core/api_testutil.h"

#include "src/api/core/crlapi_int.h"
#include "src/api/core/crtapi_int.h"
#include "src/api/core/ctxapi_int.h"
#include "src/api/core/errtextapi_int.h"
#include "src/api/core/handlekind.h"
#include "src/api/core/hashlistapi.h"
#include "src/api/core/installapi_int.h"
#include "src/api/core/mrvctx.h"
#include "src/api/core/mrventry_int.h"
#include "src/api/core/mrvlog_int.h"
#include "src/api/core/mrvnet_int.h"
#include "src/api/core/mrvobject_int.h"
#include "src/api/core/optapi_int.h"
#include "src/api/core/pinapi_int.h"
#include "src/api/core/profileapi_int.h"
#include "src/api/messages/addsignapi.h"
#include "src/api/messages/countersignapi.h"
#include "src/api/messages/detachedapi_int.h"
#include "src/api/messages/longformapi.h"
#include "src/api/messages/tsapi.h"
#include "src/api/protect/pdfprotectapi.h"
#include "src/api/protect/pwdcrypt_int.h"
#include "src/api/seals/sealapi_int.h"
#include "src/src/certstore/dbsearchfilter.h"
#include "src/src/profiles/mrvprofile_int.h"
#include "crl.h"
#include "src/api/tests/core/call_result.h"

namespace {

// A foreign handle's answer that the table does not test: object handles of
// the library's own types are views as often as not, so the entry points
// cannot tell a foreign one from a real one and only refuse null.
constexpr long long kNotChecked = -999;

struct Row {
  const char* name;
  std::function<long long(void* handle)> call;
  long long onNull;
  long long onForeign;
};

// Usable arguments besides the handle.
long lv = 0;
long lv2 = 0;
int iv = 0;
bool bv = false;
unsigned long uv = 0;
char buf[64] = {};
char* cp = nullptr;
void* vp = nullptr;
MRVctx* ctxOut = nullptr;
DistinguishedName* dnOut = nullptr;
CertificateList* listOut = nullptr;
SignedCertificate* certOut = nullptr;
SignedCertificate sealCert;
SignedCertRevList* crlOut = nullptr;
MrvProfile* profOut = nullptr;
ServerIterator* srvIt = nullptr;
GeneralNameTypes gnt = GNT_DNS;
const char kText[] = "text";

// A pointer answer as the table compares it: 1 for a pointer, 0 for null.
long long ptr(const void* p) { return p != nullptr ? 1 : 0; }

// Rows by the kind of handle: the handle is the first argument of the call.
#define CTX(fn, ...)                                                                                                   \
  {#fn,                                                                                                                \
   [](void* h) -> long long {                                                                                          \
     MRVctx* c = static_cast<MRVctx*>(h);                                                                              \
     return fn(__VA_ARGS__);                                                                                           \
   },                                                                                                                  \
   20, 21}
// An entry point without a code: the answer as the expression gives it.
#define CTXV(fn, nullAnswer, foreignAnswer, ...)                                                                       \
  {#fn,                                                                                                                \
   [](void* h) -> long long {                                                                                          \
     MRVctx* c = static_cast<MRVctx*>(h);                                                                              \
     return (__VA_ARGS__);                                                                                             \
   },                                                                                                                  \
   nullAnswer, foreignAnswer}
#define PROF(fn, ...)                                                                                                  \
  {#fn,                                                                                                                \
   [](void* h) -> long long {                                                                                          \
     MrvProfile* p = static_cast<MrvProfile*>(h);                                                                      \
     return fn(__VA_ARGS__);                                                                                           \
   },                                                                                                                  \
   20, 20}
#define SRVIT(fn, ...)                                                                                                 \
  {#fn,                                                                                                                \
   [](void* h) -> long long {                                                                                          \
     ServerIterator* s = static_cast<ServerIterator*>(h);                                                              \
     return fn(__VA_ARGS__);                                                                                           \
   },                                                                                                                  \
   20, 20}
#define OBJ(fn, T, ...)                                                                                                \
  {#fn,                                                                                                                \
   [](void* h) -> long long {                                                                                          \
     const T* o = static_cast<const T*>(h);                                                                            \
     return fn(__VA_ARGS__);                                                                                           \
   },                                                                                                                  \
   20, kNotChecked}

const std::vector<Row>& rows()
{
  static const std::vector<Row> table = {
      // Options, reports, warnings and errors.
      CTX(mrvSetOption, c, 5, 1),
      CTX(mrvGetOption, c, 5, &lv),
      CTXV(mrvGetTextOption, 0, 0, ptr(mrvGetTextOption(c, 1))),
      CTX(mrvSetTextOption, c, 1, kText),
      CTX(mrvSetTokenSn, c, "012345678901234567890123456789012345678901234567", 1),
      CTXV(mrvGetWarnings, 0, 0, static_cast<long long>(mrvGetWarnings(c))),
      // The warning's text needs no context; a bad one has an empty report.
      CTXV(mrvWarningText, 1, 1, ptr(mrvWarningText(c, 0x1000))),
      CTXV(mrvReportText, 0, 0, static_cast<long long>(std::strlen(mrvReportText(c)))),
      CTXV(mrvAddTextToReport, 0, 0, (mrvAddTextToReport(c, kText, 4), 0)),
      CTXV(mrvGetLastServerError, -1, -1, mrvGetLastServerError(c)),
      CTXV(mrvErrorText, 1, 1, ptr(mrvErrorText(c, 20))),
      CTX(mrvSetConfigPkcsLib, c, "/nonexistent/module.so"),
      CTX(mrvReloadDevice, c),
      CTXV(mrvGetProfileFromCtx, 0, 0, ptr(mrvGetProfileFromCtx(c))),
      // Contexts, PINs, authentication, the device and the generator.
      CTX(mrvCloneCtx, c, &ctxOut),
      CTX(mrvDeinit, c),
      CTX(mrvIsKeyDevPresent, c),
      CTX(mrvStorePINUtf8, c, 1, "1234"),
      CTX(mrvStorePIN, c, 1, "1234"),
      CTX(mrvCleanPIN, c, 1),
      CTX(mrvAuthenticateEx, c, 0),
      CTX(mrvSetNewPINUtf8, c, "4321"),
      CTX(mrvSetNewPIN, c, "4321"),
      CTX(mrvGetPINInfo, c, 1, &lv, &lv2),
      CTX(mrvLogoutDevice, c),
      CTX(mrvGetSessionValidity, c, kText, kText, &cp, &bv),
      CTX(mrvUserSgnCrtStatus, c, &lv, &lv2),
      CTX(mrvRbgInit, c, kText, 4),
      CTX(mrvRbgFill, c, buf, 8),
      // Installing, the user's certificates, the network, CRLs, the device.
      CTX(mrvInstallMemCrt, c, kText, 4, 1, &lv),
      CTX(mrvInstallFileCrt, c, "/nonexistent", 1, &lv),
      CTX(mrvInstallMemCrl, c, kText, 4, 1),
      CTX(mrvInstallFileCrl, c, "/nonexistent", 1),
      CTX(mrvInstallUsrCrtMem, c, kText, 4),
      CTX(mrvInstallUsrCrtFile, c, "/nonexistent"),
      CTX(mrvGetUserCrt, c, true, &vp, &lv),
      CTX(mrvGetUserDN2, c, 1, &dnOut),
      CTX(mrvGetUserAllCerts, c, &listOut),
      CTX(mrvGetCertsFromNetworkSN, c, reinterpret_cast<DistinguishedName*>(buf), kText, 2, &listOut),
      CTX(mrvGetCertsFromNetwork, c, reinterpret_cast<DistinguishedName*>(buf),
          reinterpret_cast<DistinguishedName*>(buf), &listOut),
      CTX(mrvVerifyCrl, c, reinterpret_cast<SignedCertRevList*>(buf), &lv, &bv),
      CTX(mrvGetDeviceTime, c, &lv, &lv, &lv, &lv, &lv, &lv),
      CTX(mrvGetVortaId, c, buf, &iv),
      CTX(mrvGetVerifiedCrlForIssuer, c, reinterpret_cast<DistinguishedName*>(buf), 0, &cp, &iv),
      CTX(mrvGetVerifiedCrl, c, reinterpret_cast<SignedCertificate*>(buf), &cp, &iv),
      CTX(mrvClearSetUserCrtAndKeys, c, true),
      // Bulk downloads and the electronic seal.
      CTX(mrvNetGetAllCRLs, c, &lv, 1000),
      CTX(mrvNetGetCertificatesFromAllDCs, c, 0, &lv, &lv2, 1000),
      CTX(mrvNetGetAllCertificatesFromLdap, c, kText, kText, &listOut, &lv, &lv2, &iv),
      CTX(mrvTestVardoConnection, c, false),
      CTX(mrvTimestampSeal, c, kText, kText),
      CTX(mrvGetSealCertificate, c, false, &sealCert),
      CTX(mrvSignSeal, c, kText, kText, kText, kText, kText, nullptr),
      // Profiles and their servers, proxies and settings.
      {"mrvInitEx", [](void* h) -> long long { return mrvInitEx(&ctxOut, static_cast<MrvProfile*>(h)); }, 20, 20},
      PROF(mrvDeleteProfileFromRegistry, p, 0),
      PROF(mrvSetProfileAttr, p, 1, kText, 4),
      PROF(mrvGetProfileAttr, p, 1, buf, &lv),
      PROF(mrvWriteProfile, p, 2, "/nonexistent/profile"),
      PROF(mrvGetServerIterator, p, nullptr, 0, &lv, &srvIt),
      PROF(mrvGetServerByName, p, kText, &cp, &cp, &cp),
      PROF(mrvAddServer, p, 1, nullptr, kText, "ldap://127.0.0.1:1/", kText, kText),
      PROF(mrvUpdateServer, p, kText, "ldap://127.0.0.1:1/", kText, kText),
      PROF(mrvSetServerPeriod, p, kText, 10),
      PROF(mrvGetServerPeriod, p, kText, &lv),
      PROF(mrvSetServerWindowsAuthentication, p, kText, 1),
      PROF(mrvServerMoveFirst, p, kText),
      PROF(mrvServerMoveLast, p, kText),
      PROF(mrvDelServer, p, kText),
      PROF(mrvAddProxy, p, "127.0.0.1", 1, kText, kText),
      PROF(mrvGetProxy, p, &cp, &iv, &cp, &cp, &bv),
      PROF(mrvUseProxyForUrl, p, "http://127.0.0.1/", &bv),
      PROF(mrvGetProxyForUrl, p, "http://127.0.0.1/", &cp, &iv, &cp, &cp),
      PROF(mrvSetUseSystemProxySettings, p, true),
      PROF(mrvDeleteProxy, p),
      PROF(mrvGetVardoConfiguration, p, &cp, &cp, &cp),
      PROF(mrvSetVardoConfiguration, p, kText, kText, kText),
      PROF(mrvDeleteVardoConfiguration, p),
      PROF(mrvAddAcceptedExtendedKeyUsage, p, kText, "1.2.3"),
      PROF(mrvDelAcceptedExtendedKeyUsage, p, kText),
      PROF(mrvGetAcceptedExtendedKeyUsagesCount, p, &lv),
      PROF(mrvGetAcceptedExtendedKeyUsage, p, 0, &cp, &cp),
      SRVIT(mrvGetNextServer, s, &cp, &cp, &cp, &cp),
      SRVIT(mrvGetNextServerDn, s, &dnOut, &cp, &cp, &cp, &cp),
      SRVIT(mrvGetServerWindowsAuthentication, s, &lv),
      {"mrvGetNextProfile",
       [](void* h) -> long long { return mrvGetNextProfile(static_cast<ProfileIterator*>(h), &profOut); }, 20, 20},
      {"mrvDeleteObject", [](void* h) -> long long { return mrvDeleteObject(h); }, 20, 20},
      {"mrvDeleteBuffer", [](void* h) -> long long { return mrvDeleteBuffer(h, 0); }, 20, kNotChecked},
      // Certificate, name and CRL objects.
      OBJ(mrvNofCertsOnList, CertificateList, o, &lv),
      OBJ(mrvGetCopyOfCertFromList, CertificateList, o, 0, &certOut),
      OBJ(mrvGetCopyOfIssuerDn, SignedCertificate, o, &dnOut),
      OBJ(mrvGetCopyOfSubjectDn, SignedCertificate, o, &dnOut),
      OBJ(mrvAreZedesEqual, SignedCertificate, o, o, &lv),
      OBJ(mrvAreDNsEqual, DistinguishedName, o, o, &lv),
      OBJ(mrvIsCertVerifiedBy, SignedCertificate, o, o, &lv),
      OBJ(mrvIsCAAutoCert, SignedCertificate, o, &lv),
      OBJ(mrvCertIsInValidityPeriod, SignedCertificate, o, 2026, 1, 1, 0, 0, 0, &lv),
      OBJ(mrvGetCertValidityTime, SignedCertificate, o, 0, &lv, &lv, &lv, &lv, &lv, &lv),
      OBJ(mrvCompareValidityTimes, SignedCertificate, o, o, true, &lv),
      OBJ(mrvCertGetKeyUsage, SignedCertificate, o, &uv),
      OBJ(mrvCertGetExtKeyUsageCount, SignedCertificate, o, &uv),
      OBJ(mrvCertGetExtKeyUsage, SignedCertificate, o, 0, buf, &lv),
      OBJ(mrvCertGetSubjectAltNameCount, SignedCertificate, o, &lv),
      OBJ(mrvCertGetSubjectAltName, SignedCertificate, o, 0, &gnt, &cp),
      OBJ(mrvGetSubjKeyId, SignedCertificate, o, &vp, &lv),
      OBJ(mrvDnToXmlString, DistinguishedName, const_cast<DistinguishedName*>(o), &vp, &lv),
      OBJ(mrvGetCopyOfCrlIssuerDn, SignedCertRevList, o, &dnOut),
      OBJ(mrvGetCrlLastUpdate, SignedCertRevList, o, &lv, &lv, &lv, &lv, &lv, &lv),
      OBJ(mrvAllocateCertFromMem, char, o, 4, &certOut),
      OBJ(mrvAllocateDnFromMem, char, o, 4, &dnOut),
      OBJ(mrvAllocateCertsFromMem, char, o, 4, 1, &listOut),
      OBJ(mrvAllocateCrlFromMem, char, o, 4, &crlOut),
      OBJ(mrvAllocateCertFromFile, char, o, &certOut),
      OBJ(mrvAllocateCertsFromFile, char, o, 1, &listOut),
      OBJ(mrvAllocateCrlFromFile, char, o, &crlOut),
      OBJ(mrvXmlStringToDn, char, o, &dnOut),
  };
  return table;
}

// Memory of a context's size that does not start with the live tag.
struct Foreign {
  Foreign() { std::memset(bytes, 'F', sizeof bytes); bytes[sizeof bytes - 1] = 0; }
  alignas(MRVctx) unsigned char bytes[sizeof(MRVctx)];
};

}  // namespace

TEST(CoreEntryTable, NullAndForeignHandles)
{
  for (const Row& r : rows()) {
    SCOPED_TRACE(r.name);
    EXPECT_EQ(r.onNull, r.call(nullptr));
    if (r.onForeign == kNotChecked)
      continue;
    Foreign foreign;
    const Foreign untouched;
    EXPECT_EQ(r.onForeign, r.call(foreign.bytes));
    EXPECT_EQ(0, std::memcmp(foreign.bytes, untouched.bytes, sizeof foreign.bytes));
  }
  // Nothing was handed out.
  EXPECT_EQ(ctxOut, nullptr);
  EXPECT_EQ(listOut, nullptr);
  EXPECT_EQ(dnOut, nullptr);
}

namespace {

// The text of a context's report.
std::string reportText(const MRVctx& ctx)
{
  return std::string(reinterpret_cast<const char*>(ctx.reportMem.pBuf), static_cast<std::size_t>(ctx.reportMem.len));
}

// Handle parameters whose null stands for "none".
bool nullAccepted(const std::string& entry, int at)
{
  struct Optional {
    const char* entry;
    int at;
  };
  static const Optional optional[] = {
      // Detection reads a context only for the references of XML signatures.
      {"mrvGetMessageProtType", 0},
      {"mrvGetMessageProtTypeMem", 0},
      // Searches without an issuer or a filter.
      {"mrvFindCertInDb3", 3},
      {"mrvGetCrtDbSearchCtx", 1},
      // A missing context is an internal error here (141).
      {"mrvPkcs11GetTokenIterator", 0},
      // Time stamps through the signing context when there is no context of
      // their own.
      {"mrvAddArchiveFormFile", 3},
      {"mrvAddArchiveFormMem", 5},
      {"mrvAddDetachedArchiveFormFile", 4},
      {"mrvTimeStampDetachedSignatureFile", 1},
      {"mrvTimeStampMessageFile", 1},
      {"mrvTimeStampMessageMem", 1},
      // Without a designated signature every signature is counter-signed.
      {"mrvCounterSignSignatureFile", 1},
      {"mrvCounterSignDetachedSignatureFile", 1},
      // The default appearance.
      {"mrvDigestPdfFile", 7},
  };
  for (const Optional& o : optional)
    if (entry == o.entry && at == o.at)
      return true;
  return false;
}

}  // namespace

// A live context's report and warnings are not what a call on another handle
// changes.
TEST(CoreEntryTable, LiveContextIsNotTouched)
{
  MRVctx live;
  mrvAddTextToReport(&live, kText, 4);
  live.warnings = 0x1000;
  const std::string report(reinterpret_cast<const char*>(live.reportMem.pBuf),
                           static_cast<std::size_t>(live.reportMem.len));
  for (const Row& r : rows()) {
    r.call(nullptr);
    if (r.onForeign != kNotChecked) {
      Foreign foreign;
      r.call(foreign.bytes);
    }
  }
  EXPECT_EQ(report, std::string(reinterpret_cast<const char*>(live.reportMem.pBuf),
                                static_cast<std::size_t>(live.reportMem.len)));
  EXPECT_EQ(0x1000u, live.warnings);
}

// The logged error text and the header-only text of the libraries below the
// interface read the same table.
TEST(CoreEntryTable, ErrorTextsAgreeWithTheHeaderTable)
{
  MRVctx ctx;
  for (int code : {0, 10, 20, 21, 73, 158, 9999}) {
    SCOPED_TRACE(code);
    const std::string logged = mrvErrorText(&ctx, code);
    EXPECT_EQ(logged, mrvcodes::errorText(&ctx, code));
    EXPECT_EQ(logged, mrvcodes::errorText(nullptr, code));
  }
}

// With the call log on: the error text logs its code and a pointer result, the
// user-certificate file install logs its file name, and each ends with its
// result.
TEST(CoreEntryTable, LoggedForms)
{
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  static const char* const kVar = "MRVAPI_TEST_ENTRY_LOG";
  std::unique_ptr<apitest::TempDir> own;
  std::string path;
  if (const char* inherited = std::getenv(kVar)) {
    path = inherited;
  } else {
    own = std::make_unique<apitest::TempDir>();
    path = own->file("morvelan.log");
    ::setenv(kVar, path.c_str(), 1);
  }
  EXPECT_EXIT(
      {
        ::setenv("MORVELAN_CALL_LOG", "file", 1);
        if (::chdir(std::filesystem::path(path).parent_path().c_str()) != 0)
          ::_exit(2);
        const bool text = mrvErrorText(nullptr, 20) != nullptr;
        const int install = mrvInstallUsrCrtFile(nullptr, "/no/such/user.pem");
        ::_exit(text && install == 20 ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
  ::unsetenv(kVar);
  const std::vector<std::string> got = apitest::lines(path);
  ASSERT_EQ(4u, got.size());
  EXPECT_NE(std::string::npos, got[0].find("Funkcja: mrvErrorText. ")) << got[0];
  EXPECT_NE(std::string::npos, got[0].find("BEGIN. kod: 20")) << got[0];
  EXPECT_EQ(0u, got[1].rfind("INFO. ", 0)) << got[1];
  EXPECT_NE(std::string::npos, got[1].find("END. Wynik: != NULL")) << got[1];
  EXPECT_NE(std::string::npos, got[2].find("Funkcja: mrvInstallUsrCrtFile. ")) << got[2];
  EXPECT_NE(std::string::npos, got[2].find("crtFile: /no/such/user.pem")) << got[2];
  EXPECT_EQ(0u, got[3].rfind("ERROR. ", 0)) << got[3];
  EXPECT_NE(std::string::npos, got[3].find("END. Wynik: 20. ")) << got[3];
}

// ---------------------------------------------------------------- the table's entries, by kind of handle

namespace {

// The handles the generated calls hold, one of each kind, and memory that is
// no handle at all. Each is passed in turn at every handle parameter of
// another kind.
enum class Kind { Raw, Context, Profile, ServerIt, HashIt, Filter, Cert, Dn, CertList, Crl };

const char* kindName(Kind k)
{
  static const char* const names[] = {"raw memory", "context", "profile", "server iterator", "digest iterator",
                                      "search filter", "certificate", "name", "certificate list", "CRL"};
  return names[static_cast<int>(k)];
}

// The kind of a handle parameter's class; Raw for one the test holds none of.
template <class T>
constexpr Kind kindOfClass()
{
  if constexpr (std::is_same<T, MRVctx>::value)
    return Kind::Context;
  else if constexpr (std::is_same<T, MrvProfile>::value)
    return Kind::Profile;
  else if constexpr (std::is_same<T, ServerIterator>::value)
    return Kind::ServerIt;
  else if constexpr (std::is_same<T, HashAlgoIterator>::value)
    return Kind::HashIt;
  else if constexpr (std::is_same<T, DbSearchFilter>::value)
    return Kind::Filter;
  else if constexpr (std::is_same<T, SignedCertificate>::value)
    return Kind::Cert;
  else if constexpr (std::is_same<T, DistinguishedName>::value)
    return Kind::Dn;
  else if constexpr (std::is_same<T, CertificateList>::value)
    return Kind::CertList;
  else if constexpr (std::is_same<T, SignedCertRevList>::value)
    return Kind::Crl;
  else
    return Kind::Raw;
}

// Handle parameters are pointers to classes; the library's own types among
// them take any address the registry does not know (it may be a view), so
// raw memory is passed only where the interface can tell.
template <class P>
constexpr bool isHandleParam()
{
  if constexpr (std::is_pointer<P>::value)
    return std::is_class<std::remove_cv_t<std::remove_pointer_t<P>>>::value;
  else
    return false;
}

template <class P>
constexpr bool takesViews()
{
  using T = std::remove_cv_t<std::remove_pointer_t<P>>;
  return handlekind::isLibraryHandle<T> || (!handlekind::isObjectHandle<T> && !std::is_same<T, MRVctx>::value);
}

struct Handles {
  Handles()
  {
    std::memset(raw, 'F', sizeof raw);
    mrvHandOutInt(0, &cert);
    mrvHandOutInt(0, &dn);
    mrvHandOutInt(0, &list);
    mrvHandOutInt(0, &crl);
  }
  ~Handles()
  {
    for (void* h : {static_cast<void*>(profile), static_cast<void*>(serverIt), static_cast<void*>(hashIt),
                    static_cast<void*>(filter), static_cast<void*>(cert), static_cast<void*>(dn),
                    static_cast<void*>(list), static_cast<void*>(crl)})
      EXPECT_EQ(0, mrvDeleteObject(h));
  }
  void* of(Kind k)
  {
    switch (k) {
    case Kind::Raw: return raw;
    case Kind::Context: return &ctx;
    case Kind::Profile: return profile;
    case Kind::ServerIt: return serverIt;
    case Kind::HashIt: return hashIt;
    case Kind::Filter: return filter;
    case Kind::Cert: return cert;
    case Kind::Dn: return dn;
    case Kind::CertList: return list;
    case Kind::Crl: return crl;
    }
    return nullptr;
  }

  alignas(std::max_align_t) unsigned char raw[4096];
  MRVctx ctx;
  MrvProfile* profile = mrvCreateProfile(MRVPROFILE_TYPE_PKCS12);
  ServerIterator* serverIt = new ServerIterator({});
  HashAlgoIterator* hashIt = new HashAlgoIterator;
  DbSearchFilter* filter = new DbSearchFilter;
  SignedCertificate* cert = new SignedCertificate;
  DistinguishedName* dn = new DistinguishedName;
  CertificateList* list = new CertificateList;
  SignedCertRevList* crl = new SignedCertRevList;
};

// One call: the handle at parameter `at`, every other handle parameter a
// live handle of its kind where the test holds one (else null), the other
// pointers zeroed memory of their own, numbers 0.
struct Slot {
  int at;
  void* handle;
  Handles* valid;
  unsigned char* scratch;
};

// `index` counts the parameters: the braced list that calls this runs left
// to right.
template <class P>
P argFor(const Slot& s, int& counter)
{
  const int index = counter++;
  if constexpr (isHandleParam<P>()) {
    using T = std::remove_cv_t<std::remove_pointer_t<P>>;
    if (index == s.at)
      return static_cast<P>(s.handle);
    constexpr Kind kind = kindOfClass<T>();
    return kind == Kind::Raw ? nullptr : static_cast<P>(s.valid->of(kind));
  } else if constexpr (std::is_same<P, const char*>::value) {
    return "";
  } else if constexpr (std::is_pointer<P>::value) {
    // A cleared block of its own for every other pointer.
    return reinterpret_cast<P>(s.scratch + 512 * index);
  } else {
    return P{};
  }
}

struct TableEntry {
  const char* name;
  // The positions and kinds of its handle parameters.
  std::vector<std::pair<int, Kind>> handles;
  // Whether the library's views are taken at each of those positions.
  std::vector<bool> views;
  bool pointerResult;
  long long (*call)(const Slot&);
};

#define ENTRY_TYPE(...) ENTRY_TYPE_(__VA_ARGS__, ~)
#define ENTRY_TYPE_(type, name, ...) type
#define ENTRY_ARG(...) ENTRY_ARG_(__VA_ARGS__, ~)
#define ENTRY_ARG_(type, name, ...) argFor<type>(s, i)
#define ENTRY_HANDLE(...) ENTRY_HANDLE_(__VA_ARGS__, ~)
#define ENTRY_HANDLE_(type, name, ...)                                                                                 \
  if (isHandleParam<type>()) {                                                                                         \
    e.handles.emplace_back(i, kindOfClass<std::remove_cv_t<std::remove_pointer_t<type>>>());                           \
    e.views.push_back(takesViews<type>());                                                                             \
  }                                                                                                                    \
  ++i;
#define ENTRY_ROW(ret, fn, impl, text, ...)                                                                            \
  [] {                                                                                                                 \
    TableEntry e{#fn, {}, {}, std::is_pointer<ret>::value, [](const Slot& s) -> long long {                            \
                   int i = 0;                                                                                          \
                   std::tuple<MRVLOG_MAP(ENTRY_TYPE, __VA_ARGS__)> args{MRVLOG_MAP(ENTRY_ARG, __VA_ARGS__)};           \
                   return resultOf([&] { return std::apply([](auto... a) { return fn(a...); }, args); });         \
                 }};                                                                                                   \
    int i = 0;                                                                                                         \
    MRVLOG_MAP_STMT(ENTRY_HANDLE, __VA_ARGS__)                                                                         \
    return e;                                                                                                          \
  }(),
#define ENTRY_ROW0(ret, fn, impl)

// MRVLOG_MAP joins with commas; the handle scan needs statements.
#define MRVLOG_MAP_STMT(f, ...) MRVLOG_CAT(ENTRY_STMT, MRVLOG_NARGS(__VA_ARGS__))(f, __VA_ARGS__)
#define ENTRY_STMT1(f, a) f a
#define ENTRY_STMT2(f, a, ...) f a ENTRY_STMT1(f, __VA_ARGS__)
#define ENTRY_STMT3(f, a, ...) f a ENTRY_STMT2(f, __VA_ARGS__)
#define ENTRY_STMT4(f, a, ...) f a ENTRY_STMT3(f, __VA_ARGS__)
#define ENTRY_STMT5(f, a, ...) f a ENTRY_STMT4(f, __VA_ARGS__)
#define ENTRY_STMT6(f, a, ...) f a ENTRY_STMT5(f, __VA_ARGS__)
#define ENTRY_STMT7(f, a, ...) f a ENTRY_STMT6(f, __VA_ARGS__)
#define ENTRY_STMT8(f, a, ...) f a ENTRY_STMT7(f, __VA_ARGS__)
#define ENTRY_STMT9(f, a, ...) f a ENTRY_STMT8(f, __VA_ARGS__)
#define ENTRY_STMT10(f, a, ...) f a ENTRY_STMT9(f, __VA_ARGS__)
#define ENTRY_STMT11(f, a, ...) f a ENTRY_STMT10(f, __VA_ARGS__)
#define ENTRY_STMT12(f, a, ...) f a ENTRY_STMT11(f, __VA_ARGS__)
#define ENTRY_STMT13(f, a, ...) f a ENTRY_STMT12(f, __VA_ARGS__)
#define ENTRY_STMT14(f, a, ...) f a ENTRY_STMT13(f, __VA_ARGS__)

const std::vector<TableEntry>& tableEntries()
{
  static const std::vector<TableEntry> entries = {
      MRVLOG_ENTRIES(ENTRY_ROW, ENTRY_ROW0, ENTRY_ROW, ENTRY_ROW)
          MRVLOG_CORE_ENTRIES(ENTRY_ROW, ENTRY_ROW0, ENTRY_ROW, ENTRY_ROW)};
  return entries;
}

}  // namespace

// Every entry of the table, at every handle parameter, called with a null
// handle and with a handle of every other kind the test holds (and with
// memory that is no handle, where the interface can tell): each refuses it
// with 20 (21 for a context that is none), or null where it answers a
// pointer, and leaves the handle as it was.
TEST(CoreEntryTable, EveryTableEntryRefusesHandlesOfAnotherKind)
{
  Handles h;
  Handles valid;
  ASSERT_NE(nullptr, h.profile);
  ASSERT_NE(nullptr, valid.profile);
  mrvAddTextToReport(&h.ctx, kText, 4);
  const std::string report = reportText(h.ctx);
  const std::vector<unsigned char> rawBefore(h.raw, h.raw + sizeof h.raw);
  std::vector<unsigned char> scratch(512 * 16);
  // Entries with an answer of their own for a handle that is none are rows
  // of the table above, with that answer.
  std::set<std::string> ownAnswers;
  for (const Row& r : rows())
    ownAnswers.insert(r.name);
  std::size_t tested = 0;
  for (const TableEntry& e : tableEntries()) {
    if (ownAnswers.count(e.name) != 0)
      continue;
    for (std::size_t n = 0; n < e.handles.size(); ++n) {
      const int at = e.handles[n].first;
      const Kind own = e.handles[n].second;
      SCOPED_TRACE(std::string(e.name) + " parameter " + std::to_string(at));
      const auto expect = [&](void* handle, bool context, const char* what) {
        std::fill(scratch.begin(), scratch.end(), 0);
        const Slot s{at, handle, &valid, scratch.data()};
        const long long got = e.call(s);
        if (e.pointerResult)
          EXPECT_EQ(0, got) << what;
        else
          EXPECT_EQ(context ? 21 : 20, got) << what;
      };
      // Null is refused wherever a handle is asked for; a context's code for
      // null is 20 as well.
      if (!nullAccepted(e.name, at))
        expect(nullptr, false, "null");
      for (int k = 0; k <= static_cast<int>(Kind::Crl); ++k) {
        const Kind kind = static_cast<Kind>(k);
        if (kind == own || (kind == Kind::Raw && e.views[n]))
          continue;
        expect(h.of(kind), own == Kind::Context, kindName(kind));
        ++tested;
      }
    }
  }
  EXPECT_GT(tested, 0u);
  EXPECT_EQ(report, reportText(h.ctx));
  EXPECT_EQ(0, std::memcmp(rawBefore.data(), h.raw, sizeof h.raw));
}
