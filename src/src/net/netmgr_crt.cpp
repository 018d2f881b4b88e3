// Certificate queries of the network manager: searches of the certificate
// servers configured for a CA (LDAP directories and directory-protocol
// servers) by subject, e-mail address or issuer and serial number, cached per
// CA, selector and value, and filtered so that only the certificates that
// really match the request are returned; full downloads from
// directory-protocol servers.
#include <cctype>
#include <climits>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "ZirizException.h"
#include "src/src/net/dcproto.h"
#include "src/src/names/dnutils.h"
#include "src/src/net/ldapclient.h"
#include "src/src/net/netmgr.h"
#include "src/src/net/netmgr_internal.h"
#include "src/src/certstore/srvdb.h"

using namespace netmgr_detail;

// The content octets of an integer as upper-case hexadecimal without leading
// "0" characters; "0" when nothing remains or the integer is empty. `out`
// holds twice the content length plus two bytes.
void asnInt2Hex(ASNinteger& value, char* out);

namespace {

const CommonError kNoMemory = CommonError(1);
const CommonError kDbError = CommonError(2);
const CommonError kCrtNotFound = CommonError(14);
const CommonError kConnectFailed = CommonError(17);
const CommonError kNoServer = CommonError(31);
const CommonError kBadParameter = CommonError(33);

// The size of the buffers the LDAP filters are built in, the final NUL
// included.
const size_t kFilterSize = 1024;
const char* const kKeyUsageOid = "2.5.29.15";

void reportDebug(MRVctx* ctx, const std::string& text) { ctx->report << classTag("D", 4) << text; }

// The address an e-mail query carries: its octets up to the first zero byte.
std::string addressOf(const ASNoctstr& value)
{
  const char* data = value.getMemory();
  const long length = value.getContentsLength();
  if (data == nullptr || length <= 0)
    return std::string();
  const void* nul = std::memchr(data, 0, static_cast<size_t>(length));
  return std::string(data, nul != nullptr ? static_cast<const char*>(nul) - data : length);
}

// The certificates of `certs` from position `first` on (0 is the head).
std::vector<SignedCertificate*> tailOf(ASNsequenceList<SignedCertificate>& certs, int first)
{
  std::vector<SignedCertificate*> out;
  int i = 0;
  for (__ListPosition* p = certs.GetHeadPosition(); p != nullptr; ++i) {
    SignedCertificate* c = certs.GetNext(p);
    if (i >= first)
      out.push_back(c);
  }
  return out;
}

// Whether a certificate's key may encrypt: 1 yes (also without a key-usage
// extension, or with one that does not decode), 0 no, -1 out of memory.
int mayEncrypt(const SignedCertificate& cert)
{
  const Extension* ext = cert.tbsCertificate.extensions.inner.findExtension(kKeyUsageOid);
  if (ext == nullptr)
    return 1;
  ASNbitstr bits;
  const long r = bits.readFromOctStr(&ext->extnValue, 0);
  if (r == -2)
    return -1;
  if (r <= 0)
    return 1;
  return (bits[2] != 0 || bits[3] != 0) ? 1 : 0;
}

// Removes the certificates whose key may not encrypt, each with a warning
// when `warn` is set; false after a memory failure (the walk stops there).
bool keyUsageFilter(MRVctx* ctx, ASNsequenceList<SignedCertificate>& certs, bool warn)
{
  for (SignedCertificate* cert : tailOf(certs, 0)) {
    const int ok = mayEncrypt(*cert);
    if (ok < 0)
      return false;
    if (ok == 0) {
      if (warn)
        ctx->report << classTag("W", 3) << "Pobrany certyfikat jest niepoprawny. Numer seryjny: "
                    << cert->tbsCertificate.serialNumber
                    << ". Powód: Brak KEY_ENCIPHERMENT lub DATA_ENCIPHERMENT.";
      certs.Delete(cert);
    }
  }
  return true;
}

}  // namespace

void asnInt2Hex(ASNinteger& value, char* out)
{
  ZIRIZ_ASSERT(out != nullptr);
  const char* data = value.getMemory();
  const long length = value.getContentsLength();
  if (data == nullptr || length <= 0) {
    std::strcpy(out, "0");
    return;
  }
  std::vector<char> hex(2 * static_cast<size_t>(length) + 1);
  bufToHex(data, static_cast<int>(length), hex.data());
  const char* p = hex.data();
  while (*p == '0')
    ++p;
  std::strcpy(out, *p != '\0' ? p : "0");
}

// ----------------------------------------------------------------- one search

CommonError NetworkManager::queryForCertificates(const DistinguishedName& caName, int selector,
                                                 const ASNobject* value, ASNsequenceList<SignedCertificate>& certs)
{
  ZIRIZ_ASSERT(ctx != nullptr);
  ZIRIZ_ASSERT(value != nullptr);
  CommonError cached = CE_OK;
  try {
    if (cacheMgr.getCrtQueryFromCache(selector, caName, value, certs, &cached)) {
      reportLine(ctx, "Certyfikaty pobrane z cache. Liczba: " + std::to_string(certs.GetCount()));
      return cached;
    }
  } catch (const std::bad_alloc&) {
    return kNoMemory;
  }

  NetMgrSrvSeekCtx seek;
  SrvDsc server;
  int search = ctx->cfgManager.getFirstSrv(&seek, SU_CRT, &caName, server);
  if (search != 0)
    return CommonError(search);
  for (;;) {
    const CommonError rc = queryForCertificatesSrv(&server, selector, value, certs);
    if (rc == CE_OK) {
      cacheMgr.addCrtQueryToCache(selector, caName, value, certs, CE_OK);
      return CE_OK;
    }
    if (rc == kDbError)
      return kDbError;
    search = ctx->cfgManager.getNextSrv(&seek, server);
    if (search == kNoServer)
      return rc;
    if (search != 0)
      return CommonError(search);
  }
}

CommonError NetworkManager::queryForCertificatesSrv(SrvDsc* server, int selector, const ASNobject* value,
                                                    ASNsequenceList<SignedCertificate>& certs)
{
  ZIRIZ_ASSERT(ctx != nullptr);
  ZIRIZ_ASSERT(server != nullptr);
  if (ctx->cfgManager.getIntOpt(18) != 0) {
    reportWarning(ctx, "Praca sieciowa jest wyłączona");
    return CE_OK;
  }
  ZIRIZ_ASSERT(server->usage == SU_CRT);
  if (server->type == ST_DC) {
    if (!isDottedQuad(server->address))
      return kConnectFailed;
    return queryForCertificatesDc(server->address.c_str(), server->port, selector, value, certs);
  }
  ZIRIZ_ASSERT(server->type == ST_LDAP);
  return queryForCertificatesLdap(server, selector, value, certs);
}

CommonError NetworkManager::queryForCertificatesLdap(SrvDsc* server, int selector, const ASNobject* value,
                                                     ASNsequenceList<SignedCertificate>& certs)
{
  ZIRIZ_ASSERT(ctx != nullptr);
  ZIRIZ_ASSERT(server != nullptr);
  ZIRIZ_ASSERT(value != nullptr);
  LdapClient client;
  client.connectTimeout = ctx->cfgManager.getIntOpt(17);
  client.cancelFlag = &ctx->callsCancelled;
  if (timeoutMs > 0)
    client.networkTimeout = static_cast<int>(timeoutMs >= 1000 ? timeoutMs / 1000 : 1);

  const int before = certs.GetCount();
  const DistinguishedName* subject = nullptr;
  const ASNCertificateID* id = nullptr;
  std::string address;
  int rc = 0;
  if (selector == 1) {
    const auto* text = dynamic_cast<const ASNoctstr*>(value);
    ZIRIZ_ASSERT(text != nullptr);
    address = addressOf(*text);
    const std::string v = ldapFilterValue(address);
    const std::string filter = "(|(mail=" + v + ")(cn=" + v + "))";
    if (filter.size() >= kFilterSize)
      return kBadParameter;
    rc = client.findCerts(server, filter.c_str(), certs, nullptr);
  } else if (selector == 2) {
    id = dynamic_cast<const ASNCertificateID*>(value);
    ZIRIZ_ASSERT(id != nullptr);
    ASNinteger serial;
    serial = id->serialNumber;
    std::vector<char> hex(2 * static_cast<size_t>(serial.getContentsLength()) + 2);
    asnInt2Hex(serial, hex.data());
    const std::string filter = "(serialNumber=" + ldapFilterValue(hex.data()) + ")";
    if (filter.size() >= kFilterSize)
      return kBadParameter;
    rc = client.findCerts(server, filter.c_str(), certs, nullptr);
  } else {
    ZIRIZ_ASSERT(selector == 0);
    subject = dynamic_cast<const DistinguishedName*>(value);
    ZIRIZ_ASSERT(subject != nullptr);
    DistinguishedName name(*subject);
    rc = client.findCerts(server, name, certs);
  }
  if (rc != 0)
    return CommonError(rc);

  const bool noCheck = ctx->cfgManager.getIntOpt(22) != 0;
  for (SignedCertificate* cert : tailOf(certs, before)) {
    const TBSCertificate& tbs = cert->tbsCertificate;
    if (selector == 2) {
      if (!(static_cast<const ASNoctstr&>(tbs.serialNumber) == id->serialNumber)) {
        reportDebug(ctx, " Usunięcie znalezionego certyfikatu: niezgodny numer seryjny");
        certs.Delete(cert);
      } else if (!(tbs.issuer == id->issuer)) {
        reportDebug(ctx, "Usunięcie znalezionego certyfikatu: niezgodny DN wystawcy");
        certs.Delete(cert);
      }
    } else if (selector == 0) {
      if (!noCheck && !(tbs.subject == *subject)) {
        reportDebug(ctx, "Usunięcie znalezionego certyfikatu: niezgodny DN podmiotu");
        certs.Delete(cert);
      }
    } else if (!noCheck && !isEmailInCrt(*cert, address.c_str(), false)) {
      reportDebug(ctx, "Usunięcie znalezionego certyfikatu: niezgodny adres email");
      certs.Delete(cert);
    }
  }
  return certs.GetCount() > before ? CommonError(rc) : kCrtNotFound;
}

// ----------------------------------------------------------------- by request

CommonError NetworkManager::queryForCertificates(const DistinguishedName& caName, const char* email,
                                                 ASNsequenceList<SignedCertificate>& certs, int keyUsageCheck,
                                                 int noEmailCheck)
{
  ZIRIZ_ASSERT(ctx != nullptr);
  ZIRIZ_ASSERT(email != nullptr);
  ASNoctstr value;
  if (value.build(email, static_cast<unsigned long>(std::strlen(email)) + 1) <= 0)
    return kNoMemory;
  const CommonError rc = queryForCertificates(caName, 1, &value, certs);
  reportLine(ctx, "Funkcja queryForCertificates: " + std::to_string(static_cast<unsigned>(rc)) +
                      ". Liczba certyfikatów: " + std::to_string(static_cast<unsigned>(certs.GetCount())));
  if (noEmailCheck == 0) {
    for (SignedCertificate* cert : tailOf(certs, 0)) {
      if (!isEmailInCrt(*cert, email, false)) {
        ctx->report << classTag("W", 3) << "Pobrany certyfikat jest niepoprawny. Numer seryjny: "
                    << cert->tbsCertificate.serialNumber << ". Powód: brak adresu email.";
        certs.Delete(cert);
      }
    }
  }
  if (keyUsageCheck != 0 && !keyUsageFilter(ctx, certs, true))
    return kNoMemory;
  return rc;
}

CommonError NetworkManager::queryForCertificates(const DistinguishedName& caName, const DistinguishedName& subject,
                                                 ASNsequenceList<SignedCertificate>& certs, int keyUsageCheck)
{
  ZIRIZ_ASSERT(ctx != nullptr);
  const CommonError rc = queryForCertificates(caName, 0, &subject, certs);
  for (SignedCertificate* cert : tailOf(certs, 0)) {
    if (!(cert->tbsCertificate.subject == subject))
      certs.Delete(cert);
  }
  if (keyUsageCheck != 0 && !keyUsageFilter(ctx, certs, false))
    return kNoMemory;
  return rc;
}

CommonError NetworkManager::queryForCertificates(const DistinguishedName& caName, const ASNinteger& serial,
                                                 ASNsequenceList<SignedCertificate>& certs)
{
  ZIRIZ_ASSERT(ctx != nullptr);
  ASNCertificateID id;
  id.issuer = caName;
  id.serialNumber = serial;
  const CommonError rc = queryForCertificates(caName, 2, &id, certs);
  if (certs.GetCount() > 0) {
    const TBSCertificate& first = certs.GetAt(certs.GetHeadPosition())->tbsCertificate;
    if (!(first.issuer == caName) || !(static_cast<const ASNoctstr&>(first.serialNumber) == serial))
      certs.Clean();
  }
  return rc;
}

// ----------------------------------------------------------------- full download

CommonError NetworkManager::queryForAllCertificates(const SrvDsc* server, bool incremental, long* count)
{
  ZIRIZ_ASSERT(ctx != nullptr);
  ZIRIZ_ASSERT(server != nullptr);
  SrvDb store;
  store.setup(ctx);
  // A server without a stored number has not been imported from yet.
  int last = 0;
  if (incremental) {
    const int found = store.getLastImportNr(server->usage, server->name.c_str(), last);
    if (found == kNoServer)
      last = 0;
    else if (found != 0)
      return kDbError;
  }
  ASNinteger number;
  number = static_cast<unsigned long long>(last < 0 ? 0 : last);
  const CommonError rc = queryForAllCertificates(server->address.c_str(), server->port, number, count);
  if (rc != CE_OK)
    return rc;
  // The store keeps a 32-bit number; a larger one from the server is not
  // stored, so the next incremental download starts from the old one.
  if (number.significantBytes() > 4 || static_cast<unsigned long long>(number) > static_cast<unsigned long long>(INT_MAX)) {
    reportError(ctx, "Numer ostatniego importu z serwera " + server->name + " jest poza zakresem");
    return rc;
  }
  if (store.setLastImportNr(server->usage, server->name.c_str(), static_cast<int>(static_cast<unsigned long long>(number))) != 0)
    reportError(ctx, getErrDesc(kDbError));
  return rc;
}

CommonError NetworkManager::queryForAllCertificates(const DistinguishedName& caName, bool incremental, long* count)
{
  ZIRIZ_ASSERT(ctx != nullptr);
  NetMgrSrvSeekCtx seek;
  SrvDsc server;
  int search = ctx->cfgManager.getFirstSrv(&seek, SU_CRT, &caName, server);
  while (search == 0) {
    if (server.type == ST_DC) {
      const CommonError rc = queryForAllCertificates(&server, incremental, count);
      if (rc == CE_OK || rc == kNoMemory || rc == kDbError)
        return rc;
    }
    search = ctx->cfgManager.getNextSrv(&seek, server);
  }
  return search == kNoServer ? CE_OK : CommonError(search);
}
