// Bulk downloads of the interface (see mrvnet.h). The authorities are those of
// the context's trusted hierarchy, each handled once; the failures of one
// authority or server are recorded and the walk goes on, and the result of a
// walk is the largest code met.
#include "src/api/core/mrvnet_int.h"

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "commonerror.h"
#include "src/src/net/ldapclient.h"
#include "src/src/profiles/mrvprofile_int.h"
#include "src/src/net/srvdsc.h"
#include "src/src/profiles/srvparams.h"
#include "src/api/core/calist_int.h"
#include "src/api/core/callframe.h"
#include "src/api/core/crtapi_int.h"
#include "src/api/core/mrvctx.h"

namespace {

constexpr int kServerMode = 113;
constexpr int kUserCrt = 72;
constexpr int kSrvNotFound = 168;
// Bound of the walk over the servers of one authority.
constexpr int kMaxServers = 4096;

[[noreturn]] void assertionFailed(const char* what)
{
  throw ZirizException((std::string("Assertion ") + what + " failed in src/api/mrvnet.cpp").c_str());
}

InfoFile::Tag classTag(const char* caption, int msgClass)
{
  InfoFile::Tag t(caption);
  t.msgClass = msgClass;
  return t;
}
void reportError(InfoFile& report, const std::string& text) { report << classTag("E", 2) << text; }
void reportWarning(InfoFile& report, const std::string& text) { report << classTag("W", 3) << text; }
void reportLine(InfoFile& report, const std::string& text) { report << text.c_str(); }
template <class V>
void reportElement(InfoFile& report, const char* caption, const V& value)
{
  report << InfoFile::Tag(caption) << value;
}

std::string apiText(int code)
{
  const mrvcodes::ErrRow* row = mrvcodes::findErr(code);
  return row != nullptr ? row->text : std::to_string(code);
}

// ---- codes of the network layer by download

// Cells of the table that are no interface code.
constexpr int kAssert = -1;  // not expected there: the assertion fails
constexpr int kGoOn = -2;    // cancelled: what was fetched so far is used

struct ErrorMapRow {
  int common;
  int crl, dc, ldap;
};

constexpr ErrorMapRow kErrorMap[] = {
    {1, 100, 100, 72},  {2, 158, 158, 72},        {16, 102, kAssert, 72}, {26, 102, kAssert, 72},
    {45, 102, kAssert, 72}, {29, 102, 107, 72},   {17, 103, 103, 103},    {18, 46, 46, 46},
    {19, 105, 105, 72}, {20, 104, 104, 72},       {23, 104, 104, 72},     {21, 106, 106, 106},
    {22, 107, 107, 107}, {25, 107, 107, 107},     {27, 107, 107, 72},     {24, kGoOn, 0, 72},
    {28, 88, 73, 72},   {31, 108, 108, 72},       {32, 109, kAssert, 72}, {52, 169, 169, 72},
};

enum class Download { Crl, Dc, Ldap };

int mapCommonError(int common, Download d)
{
  for (const ErrorMapRow& r : kErrorMap)
    if (r.common == common) {
      const int v = d == Download::Crl ? r.crl : d == Download::Dc ? r.dc : r.ldap;
      if (v == kAssert)
        assertionFailed("mapped network code");
      return v;
    }
  if (d == Download::Ldap)
    return kUserCrt;
  assertionFailed("mapped network code");
}

// Restores the network manager's time-out on every way out.
class TimeoutGuard {
public:
  TimeoutGuard(MRVctx* ctx, long timeoutMs) : m_ctx(ctx), m_saved(ctx->netManager.timeoutMs)
  {
    ctx->netManager.timeoutMs = timeoutMs;
  }
  ~TimeoutGuard() { m_ctx->netManager.timeoutMs = m_saved; }
  TimeoutGuard(const TimeoutGuard&) = delete;
  TimeoutGuard& operator=(const TimeoutGuard&) = delete;

private:
  MRVctx* m_ctx;
  long m_saved;
};

// The texts of the authority listing, which differ between the downloads.
struct ListingTexts {
  const char* countFailed;
  const char* nameFailed;
  const char* uniqueCaption;
};

// The distinct authorities of the trusted hierarchy, in hierarchy order: 0 or
// the code of the failed step (its error entry written).
int uniqueAuthorities(MRVctx* ctx, const ListingTexts& texts, std::vector<DistinguishedName>& out)
{
  unsigned long count = 0;
  int rc = mrvGetCACountInt(ctx, &count);
  if (rc != 0) {
    reportError(ctx->report, texts.countFailed + apiText(rc));
    return rc;
  }
  reportElement(ctx->report, "Liczność zbioru skonfigurowanych CCK", static_cast<unsigned long>(count));
  for (unsigned long i = 0; i < count; ++i) {
    DistinguishedName* name = nullptr;
    rc = mrvGetCADescriptionInt(ctx, i, &name, nullptr, nullptr);
    std::unique_ptr<DistinguishedName> owned(name);
    if (rc != 0) {
      reportError(ctx->report, texts.nameFailed + apiText(rc));
      return rc;
    }
    if (std::none_of(out.begin(), out.end(), [&](const DistinguishedName& n) { return n == *owned; }))
      out.push_back(*owned);
  }
  reportElement(ctx->report, texts.uniqueCaption, static_cast<unsigned long>(out.size()));
  return 0;
}

// The certificate servers of an authority of one transport, in profile order.
std::vector<SrvDsc> serversOf(MRVctx* ctx, const DistinguishedName& ca, SrvTypes type)
{
  std::vector<SrvDsc> out;
  SrvSeekCtx cursor;
  SrvDsc server;
  int rc = ctx->cfgManager.getFirstSrv(&cursor, SU_CRT, &ca, server);
  for (int n = 0; rc == 0 && n < kMaxServers; ++n) {
    if (server.type == type)
      out.push_back(server);
    rc = ctx->cfgManager.getNextSrv(&cursor, server);
  }
  return out;
}

int warningRule(MRVctx* ctx, int rc) { return rc <= 3 && ctx->warnings != 0 ? 10 : rc; }

// The CRLs of one authority once fetched: each is verified, and stored while
// the authority has no failure. The authority's code.
int verifyAndStore(MRVctx* ctx, ASNsequenceList<SignedCertRevList>& crls, long* crlCount)
{
  int code = 0;
  while (!crls.IsEmpty()) {
    std::unique_ptr<SignedCertRevList> own(static_cast<SignedCertRevList*>(crls.RemoveHead()));
    SignedCertRevList* crl = own.get();
    // The non-verified list takes it unless it holds the same CRL already.
    if (ctx->revManager.insertNonVer(crl) == 1)
      own.release();
    const int verified = ctx->revManager.verifyCrl(crl, nullptr, nullptr, nullptr, nullptr, nullptr, false, nullptr);
    reportElement(ctx->report, "Wynik weryfikacji listy CRL", getErrDesc(static_cast<CommonError>(verified)));
    switch (verified) {
    case 0: {
      if (code != 0)
        break;
      const int inserted = ctx->revManager.insert(*crl);
      reportLine(ctx->report, std::string("Wynik wstawiania listy CRL do bazy danych: ") +
                                  getErrDesc(static_cast<CommonError>(inserted)));
      switch (inserted) {
      case 0:
        if (crlCount != nullptr)
          ++*crlCount;
        break;
      case 1: code = 100; break;
      case 2: code = 158; break;
      case 4: code = 88; break;
      case 6: code = 101; break;
      default: assertionFailed("CRL insert result");
      }
      break;
    }
    case 1: code = 100; break;
    case 2: code = 158; break;
    case 4:
    case 7: code = 111; break;
    case 9: code = 39; break;
    case 10:
    case 11: code = 67; break;
    default: assertionFailed("CRL verification result");
    }
  }
  return code;
}

}  // namespace

int mrvNetGetAllCRLsAPI(MRVctx* ctx, long* crlCount, long timeoutMs)
{
  return mrvApiCallBasic(
      ctx,
      [&]() -> int {
        if (crlCount != nullptr)
          *crlCount = 0;
        InfoFile::Level root(ctx->report, "RaportOperacjiSieciowej");
        if (ctx->serverMode) {
          reportError(ctx->report, "Błąd pobierania list CRL, operacja niewspierana w trybie serwerowym");
          return kServerMode;
        }
        std::vector<DistinguishedName> cas;
        const ListingTexts texts = {"Określenie zbioru skonfigurowanych urzędów nie powiodło się, ret = ",
                                    "Pobranie identyfikatora wyróżniającego urzędu nie powiodło się, ret = ",
                                    "Liczność unikalnych skonfigurowanych urzędów"};
        int rc = uniqueAuthorities(ctx, texts, cas);
        if (rc != 0)
          return rc;
        TimeoutGuard timeout(ctx, timeoutMs);
        InfoFile::Level all(ctx->report, "Pobieranie list CRL");
        int result = 0;
        for (std::size_t k = 0; k < cas.size(); ++k) {
          DistinguishedName& ca = cas[k];
          InfoFile::Level one(ctx->report, ("Urząd " + std::to_string(k + 1)).c_str());
          int code = 0;
          if (!ctx->netManager.isAvailable(SU_CRL, &ca)) {
            ctx->report << InfoFile::Level("CCK") << ca;
            reportWarning(ctx->report, "Brak zdefiniowanych serwerów list CRL");
          } else {
            ASNsequenceList<SignedCertRevList> crls;
            const CommonError fetched = ctx->netManager.queryForCRL(ca, crls, &ctx->report, false, true);
            bool goOn = true;
            if (fetched == 0) {
              reportElement(ctx->report, "Liczba pobranych list CRL", static_cast<unsigned long>(crls.GetCount()));
            } else {
              reportError(ctx->report, std::string("Błąd podczas pobierania list CRL") + getErrDesc(fetched));
              const int mapped = mapCommonError(fetched, Download::Crl);
              if (mapped != kGoOn) {
                code = mapped;
                goOn = false;
              }
            }
            if (goOn) {
              if (crls.IsEmpty()) {
                reportWarning(ctx->report, "Nie pobrano żadnej listy CRL");
                code = 102;
              } else {
                code = verifyAndStore(ctx, crls, crlCount);
              }
            }
          }
          result = std::max(result, code);
        }
        return warningRule(ctx, result);
      },
      false);
}

int mrvNetGetCertificatesFromAllDCsAPI(MRVctx* ctx, int incremental, long* certCount, long* serverCount,
                                       long timeoutMs)
{
  return mrvApiCallBasic(
      ctx,
      [&]() -> int {
        if (certCount != nullptr)
          *certCount = 0;
        if (serverCount != nullptr)
          *serverCount = 0;
        InfoFile::Level root(ctx->report, "RaportOperacjiSieciowej");
        if (ctx->serverMode) {
          reportError(ctx->report, "Błąd pobierania certyfikatów, operacja niewspierana w trybie serwerowym");
          return kServerMode;
        }
        InfoFile::Level listing(ctx->report, "Określenie zbioru skonfigurowanych CCK");
        std::vector<DistinguishedName> cas;
        const ListingTexts texts = {"Określenie zbioru skonfigurowanych CCK nie powiodło się, ret = ",
                                    "Pobranie identyfikatora wyróżniającego CCK nie powiodło się, ret = ",
                                    "Liczność unikalnych skonfigurowanych CCK"};
        int rc = uniqueAuthorities(ctx, texts, cas);
        if (rc != 0)
          return rc;
        reportLine(ctx->report, "Otwarcie baz danych w trybie do zapisu");
        TimeoutGuard timeout(ctx, timeoutMs);
        int result = 0;
        for (DistinguishedName& ca : cas) {
          InfoFile::Level one(ctx->report, "Obsługa CCK");
          ctx->report << ca;
          const std::vector<SrvDsc> servers = serversOf(ctx, ca, ST_DC);
          reportElement(ctx->report, "Liczba skonfigurowanych serwerów", static_cast<unsigned long>(servers.size()));
          int code = 0;
          for (std::size_t i = 0; i < servers.size(); ++i) {
            if (i > 0)
              reportError(ctx->report,
                          "Wystąpił błąd pobierania certyfikatów, kontynuuję pobieranie z zapasowego serwera");
            reportElement(ctx->report, "Przystępuję do pobierania certyfikatów z serwera", servers[i].name);
            long count = 0;
            const CommonError got = ctx->netManager.queryForAllCertificates(&servers[i], incremental != 0, &count);
            reportElement(ctx->report, "Wynik pobierania certyfikatów", getErrDesc(got));
            if (got == 0) {
              if (certCount != nullptr)
                *certCount += count;
              if (serverCount != nullptr)
                ++*serverCount;
              reportLine(ctx->report, "Pobranie certyfikatów powiodło się");
              code = 0;
              break;
            }
            if (got == 1 || got == 2) {
              reportError(ctx->report, "Wystąpił błąd który uniemożliwia kontynuację pobierania certyfikatów");
              return got == 1 ? 100 : 158;
            }
            code = mapCommonError(got, Download::Dc);
          }
          result = std::max(result, code);
        }
        return warningRule(ctx, result);
      },
      false);
}

int netLdapClientFindCerts(LdapClient& client, const SrvDsc& server, const char* filter,
                              ASNsequenceList<SignedCertificate>& certs, InfoFile& report, long* serverCount,
                              int* timeLimit)
{
  reportElement(report, "Przystępuję do pobierania certyfikatów z serwera", server.name);
  const int rc = client.findCerts(&server, filter, certs, timeLimit);
  reportElement(report, "Wynik pobierania certyfikatów", getErrDesc(static_cast<CommonError>(rc)));
  if (rc != 0)
    return mapCommonError(rc, Download::Ldap);
  if (serverCount != nullptr)
    ++*serverCount;
  reportLine(report, "Pobranie certyfikatów powiodło się");
  return 0;
}

int netGetAllCertsFromLdapForAllUniqueCaDn(MRVctx* ctx, LdapClient* client, const char* filter,
                                              ASNsequenceList<SignedCertificate>* certs, long* serverCount,
                                              int* timeLimit)
{
  if (ctx == nullptr || client == nullptr || certs == nullptr)
    return kUserCrt;
  if (serverCount != nullptr)
    *serverCount = 0;
  certs->Clean();
  ctx->warnings = 0;
  InfoFile::Level listing(ctx->report, "Określenie zbioru skonfigurowanych CCK");
  std::vector<DistinguishedName> cas;
  const ListingTexts texts = {"Określenie zbioru skonfigurowanych CCK nie powiodło się: ",
                              "Pobranie identyfikatora wyróżniającego CCK nie powiodło się: ",
                              "Liczność unikalnych skonfigurowanych CCK"};
  if (uniqueAuthorities(ctx, texts, cas) != 0)
    return kUserCrt;
  int result = 0;
  for (DistinguishedName& ca : cas) {
    InfoFile::Level one(ctx->report, "Obsługa CCK");
    ctx->report << ca;
    const std::vector<SrvDsc> servers = serversOf(ctx, ca, ST_LDAP);
    reportElement(ctx->report, "Liczba skonfigurowanych serwerów", static_cast<unsigned long>(servers.size()));
    int code = 0;
    for (std::size_t i = 0; i < servers.size(); ++i) {
      if (i > 0)
        reportError(ctx->report, "Wystąpił błąd pobierania certyfikatów, kontynuuję pobieranie z zapasowego serwera");
      code = netLdapClientFindCerts(*client, servers[i], filter, *certs, ctx->report, serverCount, timeLimit);
      if (code == 0)
        break;
    }
    result = std::max(result, code);
  }
  return result;
}

int mrvNetGetAllCertificatesFromLdapAPI(MRVctx* ctx, const char* serverName, const char* filter,
                                        CertificateList** certs, long* certCount, long* serverCount,
                                        int* timeLimit)
{
  return mrvApiCallBasic(
      ctx,
      [&]() -> int {
        if (certs != nullptr)
          *certs = nullptr;
        if (certCount != nullptr)
          *certCount = 0;
        if (serverCount != nullptr)
          *serverCount = 0;
        InfoFile::Level root(ctx->report, "RaportOperacjiSieciowej");
        const std::string failed = "Błąd pobierania certyfikatów z LDAP";
        if (ctx->serverMode) {
          reportError(ctx->report, failed + ", operacja niewspierana w trybie serwerowym");
          return kServerMode;
        }
        LdapClient client;
        client.connectTimeout = ctx->cfgManager.getIntOpt(17);
        client.cancelFlag = &ctx->callsCancelled;
        std::unique_ptr<CertificateList> list(new CertificateList());
        if (serverName != nullptr && serverName[0] != '\0') {
          const MrvProfile* profile = ctx->cfgManager.getProfile();
          SrvParams params;
          if (profile == nullptr || !profile->findSrv(serverName, &params)) {
            reportError(ctx->report, failed + ", serwer o nazwie: '" + serverName + "' nie został odnaleziony");
            return kSrvNotFound;
          }
          SrvDsc server;
          int rc = 0;
          try {
            server = params;
          } catch (const MrvApiException& e) {
            rc = e.getCode();
          }
          if (rc == 0)
            rc = netLdapClientFindCerts(client, server, filter, *list, ctx->report, serverCount, timeLimit);
          if (rc != 0) {
            reportError(ctx->report, failed + ", wystąpił błąd podczas pobierania certyfikatów z serwera o nazwie: '" +
                                         serverName + "'");
            return rc;
          }
        } else {
          const int rc =
              netGetAllCertsFromLdapForAllUniqueCaDn(ctx, &client, filter, list.get(), serverCount, timeLimit);
          if (rc != 0)
            return rc;
        }
        if (certs != nullptr) {
          if (certCount != nullptr)
            *certCount = list->GetCount();
          *certs = list.release();
          return 0;
        }
        for (__ListPosition* p = list->GetHeadPosition(); p != nullptr;) {
          SignedCertificate* c = CertificateList::GetNext(p);
          const int stored = ctx->certManager.insert(*c);
          if (stored == 0 || stored == CertificateManager::CM_ALREADY_STORED) {
            if (certCount != nullptr)
              ++*certCount;
          } else if (stored == CertificateManager::CM_DB_ERROR) {
            reportError(ctx->report, "Wystąpił błąd podczas zapisywania certyfikatu pobranego z serwera LDAP do bazy "
                                     "danych. Operacja zapisu nie będzie kontynuowana");
            return 158;
          } else {
            assertionFailed("certificate insert result");
          }
        }
        return 0;
      },
      false);
}
