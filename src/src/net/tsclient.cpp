#include "src/src/net/tsclient.h"

#include <cstring>
#include <list>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "StrUtils.h"
#include "ZirizException.h"
#include "algnames.h"
#include "asnoids.h"
#include "asnseql.h"
#include "x509ext.h"
#include "src/src/keys/msgctx.h"
#include "src/src/net/netmgr_internal.h"
#include "src/src/validation/tsausage.h"
#include "src/api/core/MrvApiException.h"
#include "src/api/core/errtextapi_int.h"
#include "src/api/core/hashapi.h"
#include "src/api/core/mrvcodes.h"
#include "src/api/core/mrvctx.h"
#include "src/api/protect/protectgf.h"
#include "src/api/messages/siginfo.h"
#include "src/api/cades/signatureverifier.h"
#include "src/db/commonerror.h"

using netmgr_detail::reportError;
using netmgr_detail::reportLine;

namespace {

// The domain of the Dalvon time-stamp service and the text its login
// derivation starts with (both fixed by that service).
constexpr char kDalvonDomain[] = "dalvon.pl";
constexpr char kDalvonServiceText[] = "DalvonTimeStampService#01";
static_assert(sizeof kDalvonServiceText - 1 == 25, "the Dalvon service text has 25 characters");

constexpr int kAllServersFail = 128;
constexpr unsigned kMaxDalvonServers = 64;
constexpr std::size_t kMaxStatusText = 1024;

const char kFetchError[] = "Błąd pobrania znacznika czasu: ";
const char kVerifyError[] = "Błąd weryfikacji znacznika czasu: ";

// The host of an http(s) URL as the network manager and the HTTP client
// take it: the authority runs to the first '/', the user information to its
// last '@', the port follows the first ':' after that. Empty for any other
// URL, and for an authority with a character that neither a host name nor
// user information may hold ('?' and '#' among them), so that no crafted URL
// passes for the Dalvon host however a proxy would read it.
std::string urlHost(const std::string& url)
{
  const std::size_t sep = url.find("://");
  if (sep == std::string::npos)
    return std::string();
  std::string scheme = url.substr(0, sep);
  ZUDAVARUVO::toLower(scheme);
  if (scheme != "http" && scheme != "https")
    return std::string();
  const std::size_t begin = sep + 3;
  const std::size_t end = url.find('/', begin);
  const std::string authority = url.substr(begin, end == std::string::npos ? std::string::npos : end - begin);
  for (unsigned char c : authority) {
    const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                    (c != '\0' && std::strchr("-._~%!$&'()*+,;=:@", c) != nullptr);
    if (!ok)
      return std::string();
  }
  const std::size_t at = authority.rfind('@');
  std::string host = at == std::string::npos ? authority : authority.substr(at + 1);
  const std::size_t colon = host.find(':');
  if (colon != std::string::npos)
    host.erase(colon);
  ZUDAVARUVO::toLower(host);
  return host;
}

// Whether the URL's host is the Dalvon domain or a name below it.
bool isDalvonUrl(const std::string& url)
{
  const std::string host = urlHost(url);
  const std::string domain = kDalvonDomain;
  if (host == domain)
    return true;
  return host.size() > domain.size() + 1 &&
         host.compare(host.size() - domain.size() - 1, std::string::npos, "." + domain) == 0;
}

void wipe(std::string& s)
{
  if (!s.empty())
    ZeroizeMemory(&s[0], s.size());
  s.clear();
}

// The status of a response read as an unsigned number; a value of more than
// eight octets counts as unknown.
unsigned long long statusOf(const TimeStampResponse& response)
{
  try {
    return static_cast<unsigned long long>(response.status.status);
  } catch (const std::exception&) {
    return ~0ull;
  }
}

// The highest bit index set in a failure-information bit string, or -1.
long highestSetBit(const ASNbitstr& bits)
{
  for (long pos = bits.getBitCount() - 1; pos >= 0; --pos)
    if (bits[pos] != 0)
      return pos;
  return -1;
}

struct FailBitLine {
  long bit;
  const char* text;
  bool error;
};

constexpr FailBitLine kFailBitLines[] = {
    {0, "Błędny algorytm", true},
    {2, "Błędne żądanie", true},
    {5, "Błędny format danych w żądaniu", true},
    {14, "Niedostępne źródło wiarygodnego czasu", false},
    {15, "Nieakceptowana polityka", false},
    {16, "Nieakceptowane rozszerzenie", false},
    {17, "Brak szczegółowych informacji o błędzie", false},
    {25, "Błąd wewnętrzny serwera znacznika czasu", true},
};

// Signs the request for one server into `signedRequest`: the protect core's
// result (above 10 is a failure).
int signRequest(MRVctx* tsCtx, const std::vector<char>& request, std::vector<char>& signedRequest)
{
  MemFile in;
  in.write(request.size(), request.data());
  in.set_pos(0);
  MemFile out;
  const int rc = mrvProtectMessageGF(tsCtx, nullptr, &in, &out, MSG_SIGN | MSG_TIME_STAMP_REQ);
  if (rc > 10)
    return rc;
  // A signed message is never empty.
  if (out.len <= 0)
    return 94;
  signedRequest.assign(reinterpret_cast<const char*>(out.pBuf),
                       reinterpret_cast<const char*>(out.pBuf) + static_cast<std::size_t>(out.len));
  return rc;
}

// Whether the token's imprint is the caller's digest under the caller's
// algorithm. A token over anything else attests nothing about the caller's
// data, whatever its verification ended with.
bool imprintCovers(const TimeStampTokenInfo& info, LvHashAlgo tokenAlgo, LvHashAlgo algo,
                   const std::string& digest)
{
  const ASNoctstr& hashed = info.messageImprint.hashedMessage;
  if (tokenAlgo != algo || hashed.getContentsLength() != static_cast<long>(digest.size()))
    return false;
  return digest.empty() || std::memcmp(hashed.getMemory(), digest.data(), digest.size()) == 0;
}

// Octets of the nonce each request carries: a 64-bit random number.
constexpr std::size_t kNonceOctets = 8;

// Why a token that decodes does not answer the request that was sent. These
// hold under every option, ignored verification errors included: a replayed
// answer attests no time for the caller's data.
enum class AnswerFault {
  None,
  NonceMissing,
  NonceDiffers,
  PolicyDiffers,
  NoAuthorityCertificate,
};

struct AnswerFaultText {
  AnswerFault fault;
  const char* text;
};

constexpr AnswerFaultText kAnswerFaultTexts[] = {
    {AnswerFault::NonceMissing, "znacznik czasu nie zawiera wartości nonce z żądania"},
    {AnswerFault::NonceDiffers, "wartość nonce znacznika czasu różni się od wartości z żądania"},
    {AnswerFault::PolicyDiffers, "polityka znacznika czasu różni się od polityki wskazanej w żądaniu"},
    {AnswerFault::NoAuthorityCertificate, "znacznik czasu nie zawiera certyfikatu serwera znacznika czasu"},
};

const char* answerFaultText(AnswerFault fault)
{
  for (const AnswerFaultText& row : kAnswerFaultTexts)
    if (row.fault == fault)
      return row.text;
  return "";
}

bool sameOctets(const ASNoctstr& a, const ASNoctstr& b)
{
  const long n = a.getContentsLength();
  if (n != b.getContentsLength())
    return false;
  return n <= 0 || std::memcmp(a.getMemory(), b.getMemory(), static_cast<std::size_t>(n)) == 0;
}

// The certificate among the token's certificates that its one signer names,
// by issuer and serial number or by subject key identifier; null when the
// token carries none of that name.
const SignedCertificate* signerCertificate(const SignedData& token)
{
  __ListPosition* first = token.signerInfos.GetHeadPosition();
  const SignerInfo* signer = first != nullptr ? token.signerInfos.GetNext(first) : nullptr;
  if (signer == nullptr || !token.certificatesPresent)
    return nullptr;
  for (__ListPosition* p = token.certificates.GetHeadPosition(); p != nullptr;) {
    const SignedCertificate* c = ASNsetList<SignedCertificate>::GetNext(p);
    if (c == nullptr)
      continue;
    if (signer->sidIsKeyId) {
      const Extension* e = c->tbsCertificate.extensions.inner.findExtension(OID_SUBJECT_KEY_IDENTIFIER);
      ASNoctstr keyId;
      if (e != nullptr && signer->subjectKeyIdentifier.getContentsLength() > 0 &&
          keyId.readFromOctStr(&e->extnValue, 0) > 0 && sameOctets(keyId, signer->subjectKeyIdentifier))
        return c;
    } else if (signer->issuerAndSerialNumber.serialNumber.getContentsLength() > 0 &&
               c->tbsCertificate.issuer == signer->issuerAndSerialNumber.issuer &&
               sameOctets(c->tbsCertificate.serialNumber, signer->issuerAndSerialNumber.serialNumber)) {
      return c;
    }
  }
  return nullptr;
}

// Why the decoded token is refused before its verification ("" when it is
// not): it does not answer `request`, or its signer is no time-stamping
// authority. The imprint is left to the verification, which holds the token
// to the caller's digest and algorithm.
std::string answerFault(const TimeStampRequest& request, const TimeStampTokenInfo& info, const SignedData& token)
{
  AnswerFault fault = AnswerFault::None;
  if (request.noncePresent && info.noncePresent == 0)
    fault = AnswerFault::NonceMissing;
  else if (request.noncePresent && !sameOctets(info.nonce, request.nonce))
    fault = AnswerFault::NonceDiffers;
  else if (request.reqPolicyPresent && !(info.policy == request.reqPolicy))
    fault = AnswerFault::PolicyDiffers;
  if (fault != AnswerFault::None)
    return answerFaultText(fault);
  // Asked for, the authority's certificate must come with the token; the
  // purpose is read from it.
  const SignedCertificate* authority = signerCertificate(token);
  if (authority == nullptr)
    return request.certReqPresent && static_cast<int>(request.certReq) != 0
               ? answerFaultText(AnswerFault::NoAuthorityCertificate)
               : "";
  return tsaUsageFaultText(tsaUsageFault(*authority));
}

// Whether the context holds the user's certificate, loaded from the key
// manager when it is not there yet.
bool holdsUserCertificate(MRVctx* ctx)
{
  if (ctx->userCert == nullptr)
    ctx->loadUserCertificate();
  return ctx->userCert != nullptr;
}

}  // namespace

void reportTimeStampError(MRVctx* ctx, TimeStampResponse* response)
{
  ZIRIZ_ASSERT(ctx != nullptr);
  ZIRIZ_ASSERT(response != nullptr);
  const unsigned long long status = statusOf(*response);
  if (status <= 1)
    return;
  if (status >= 5) {
    reportError(ctx, "Nieznany powód odrzucenia żądania przez serwer znacznika czasu");
    return;
  }
  reportError(ctx, "Żądanie wystawienia znacznika czasu zostało przez serwer odrzucone");
  InfoFile::Level level(ctx->report, "Powód odrzucenia");
  const PKIStatusInfo& info = response->status;
  bool explained = false;
  if (info.statusStringPresent) {
    for (__ListPosition* p = info.statusString.GetHeadPosition(); p != nullptr;) {
      const ASNany* entry = info.statusString.GetNext(p);
      if (entry == nullptr)
        continue;
      const char* bytes = entry->getMemory();
      const long length = entry->lenOfBody();
      std::size_t n = length > 0 && bytes != nullptr ? static_cast<std::size_t>(length) : 0;
      if (n > kMaxStatusText)
        n = kMaxStatusText;
      const void* nul = n > 0 ? std::memchr(bytes, '\0', n) : nullptr;
      if (nul != nullptr)
        n = static_cast<std::size_t>(static_cast<const char*>(nul) - bytes);
      reportLine(ctx, std::string(bytes != nullptr ? bytes : "", n));
      explained = true;
    }
  }
  long bit = -1;
  if (info.failInfoPresent && info.failInfo.getBitCount() > 0) {
    bit = highestSetBit(info.failInfo);
    for (const FailBitLine& row : kFailBitLines) {
      if (row.bit != bit)
        continue;
      if (row.error)
        reportError(ctx, row.text);
      else
        reportLine(ctx, row.text);
    }
  }
  if (!explained && bit < 0)
    reportLine(ctx, "serwer znacznika czasu nie podał przyczyny błędu");
}

std::array<char, 64> computePassHexHash(const std::string& text)
{
  unsigned char digest[32];
  long length = sizeof digest;
  const int rc = mrvHashMem(text.data(), static_cast<long>(text.size()), 4, digest, &length);
  if (rc != 0)
    throw std::runtime_error("mrvHashMem error: " + std::to_string(rc) + " - " + mrvcodes::errorText(nullptr, rc) +
                             "\n");
  static const char digits[] = "0123456789abcdef";
  std::array<char, 64> out{};
  for (std::size_t i = 0; i < sizeof digest; ++i) {
    out[2 * i] = digits[digest[i] >> 4];
    out[2 * i + 1] = digits[digest[i] & 15];
  }
  ZeroizeMemory(digest, sizeof digest);
  return out;
}

int getTimeStampLoginAndPassword(SignedCertificate* certificate, std::string& login, std::string& password)
{
  if (certificate == nullptr)
    return 20;
  const ASNinteger& serial = certificate->tbsCertificate.serialNumber;
  std::vector<char> hex(static_cast<std::size_t>(2 * serial.getContentsLength() + 2), '\0');
  if (serial.getHex(hex.data(), static_cast<long>(hex.size()), true) != 1)
    hex.assign(2, '\0');
  std::string text(4, '\0');
  for (std::size_t i = 0; i < 4 && hex[i] != '\0'; ++i)
    text[i] = hex[i];

  int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
  certificate->tbsCertificate.validity.notAfter.copyTime(&year, &month, &day, &hour, &minute, &second, false);
  char date[32];
  std::snprintf(date, sizeof date, "%d%02d%02d", year, month, day);
  text += date;

  std::array<char, 64> hash = computePassHexHash(kDalvonServiceText + text);
  login = text;
  password.assign(hash.data(), 8);
  ZeroizeMemory(hash.data(), hash.size());
  return 0;
}

int getDalvonAddress(MRVctx* ctx, std::string& address)
{
  ZIRIZ_ASSERT(ctx != nullptr);
  SrvSeekCtx cursor;
  SrvDsc server;
  unsigned examined = 0;
  for (int rc = ctx->cfgManager.getFirstSrv(&cursor, SU_DAT, nullptr, server); rc == 0;
       rc = ctx->cfgManager.getNextSrv(&cursor, server)) {
    if (isDalvonUrl(server.address)) {
      address = server.address;
      return 0;
    }
    if (++examined >= kMaxDalvonServers)
      return 20;
  }
  return kAllServersFail;
}

int getTimeStampToken(MRVctx* ctx, MRVctx* tsCtx, const unsigned char* dataDigest, unsigned dataDigestLen,
                      LvHashAlgo dataDigestAlgo, TimeStampResponses* responses)
{
  return getTimeStampToken(ctx, tsCtx, dataDigest, dataDigestLen, dataDigestAlgo, nullptr, responses);
}

int getTimeStampToken(MRVctx* ctx, MRVctx* tsCtx, const unsigned char* dataDigest, unsigned dataDigestLen,
                      LvHashAlgo dataDigestAlgo, const ASNobjectId* reqPolicy, TimeStampResponses* responses)
{
  ZIRIZ_ASSERT(ctx != nullptr);
  ZIRIZ_ASSERT(responses != nullptr);
  if (tsCtx == nullptr)
    tsCtx = ctx;

  // The request is encoded once and kept unsigned; a server that wants it
  // signed gets a fresh signature over this encoding.
  TimeStampRequest tsreq;
  unsigned hashBytes = 0;
  ZIRIZ_ASSERT(digestToOidAndLen( dataDigestAlgo, &tsreq.messageImprint.hashAlgorithm.algorithm, &hashBytes, nullptr ));
  ZIRIZ_ASSERT(dataDigestLen == hashBytes);
  ZIRIZ_ASSERT(dataDigest != nullptr);
  tsreq.version = 1ull;
  tsreq.messageImprint.hashAlgorithm.parametersPresent = false;
  ZIRIZ_ASSERT(tsreq.messageImprint.hashedMessage.build(reinterpret_cast<const char*>(dataDigest), dataDigestLen) == 1);
  if (reqPolicy != nullptr) {
    ZIRIZ_ASSERT(reqPolicy->getNumberCount() > 0);
    tsreq.reqPolicy = *reqPolicy;
    tsreq.reqPolicyPresent = true;
  }
  // A fresh nonce binds the answer to this request: a token recorded from
  // an earlier exchange does not carry it.
  unsigned char nonce[kNonceOctets];
  const int drawn = tsCtx->rbg.fill(nonce, sizeof nonce);
  if (drawn != 0) {
    reportError(ctx, std::string(kFetchError) + mrvcodes::errorText(ctx, drawn));
    return kAllServersFail;
  }
  ZIRIZ_ASSERT(tsreq.nonce.buildNonNegative(nonce, sizeof nonce) == 1);
  tsreq.noncePresent = true;
  tsreq.certReq = true;
  tsreq.certReqPresent = true;
  std::vector<char> encoded;
  ZIRIZ_ASSERT(tsreq.writeToVector(encoded) > 0);
  const std::vector<char> request = std::move(encoded);
  const std::string digest(reinterpret_cast<const char*>(dataDigest), dataDigestLen);

  SrvSeekCtx cursor;
  SrvDsc server;
  std::string login, password;
  for (int walk = tsCtx->cfgManager.getFirstSrv(&cursor, SU_DAT, nullptr, server); walk == 0;
       walk = tsCtx->cfgManager.getNextSrv(&cursor, server)) {
    wipe(login);
    wipe(password);
    std::vector<char> signedRequest;
    const std::vector<char>* body = &request;
    if (!server.user.empty()) {
      login = server.user;
      password = server.password;
    } else if (isDalvonUrl(server.address) && holdsUserCertificate(tsCtx)) {
      getTimeStampLoginAndPassword(tsCtx->userCert, login, password);
    } else if (tsCtx->cfgManager.getIntOpt(3) != 0) {
      const int rc = signRequest(tsCtx, request, signedRequest);
      if (rc > 10) {
        reportError(ctx, std::string("Błąd pobierania znacznika czasu: podpisanie żądania znacznika nie powiodło się. "
                                     "mrvProtectMessageGF zwróciła: ") +
                             mrvcodes::errorText(ctx, rc));
        ctx->warnings |= WARN_TS_REQ_SIGN;
        continue;
      }
      body = &signedRequest;
    }

    auto response = std::make_unique<TimeStampResponse>();
    const int rc = static_cast<int>(tsCtx->netManager.queryForTimeStamp(
        body->data(), static_cast<int>(body->size()), response.get(), server, login, password));
    wipe(login);
    wipe(password);
    switch (rc) {
    case 0:
      break;
    case 1:
      return 100;
    case 2:
    case 26:
    case 33:  // a malformed URL, also one a server redirected to
    case 50:
    case 51: {
      const char* text = getErrDesc(static_cast<CommonError>(rc));
      reportError(ctx, std::string(kFetchError) + (text != nullptr ? text : ""));
      continue;
    }
    case 17:
    case 19:
    case 20:
    case 21:
    case 22:  // an answer above the size limit
    case 25:
      reportError(ctx, std::string(kFetchError) + "błąd operacji sieciowych");
      continue;
    case 27:
      reportError(ctx, std::string(kFetchError) + "żądanie zostało odrzucone");
      continue;
    case 28:
      reportError(ctx, std::string(kVerifyError) + "błędny format znacznika czasu");
      continue;
    case 31:
      reportError(ctx, std::string(kFetchError) + mrvcodes::errorText(ctx, kAllServersFail));
      return kAllServersFail;
    default:
      ZIRIZ_ASSERT(rc == 0);
    }

    if (statusOf(*response) > 1) {
      reportTimeStampError(ctx, response.get());
      continue;
    }
    if (!response->timeStampTokenPresent) {
      reportError(ctx, std::string(kVerifyError) + "odpowiedź serwera nie zawiera znacznika czasu");
      continue;
    }
    TimeStampTokenInfo tstInfo;
    LvHashAlgo tokenAlgo = static_cast<LvHashAlgo>(0);
    if (!SignatureVerifier::checkTimeStamp(&response->timeStampToken, &tstInfo, &tokenAlgo)) {
      reportError(ctx, std::string(kVerifyError) + "błędny format znacznika czasu");
      continue;
    }
    const std::string fault = answerFault(tsreq, tstInfo, response->timeStampToken.content.inner);
    if (!fault.empty()) {
      reportError(ctx, std::string(kVerifyError) + fault);
      continue;
    }
    SigInfo result;
    // The verification may reset the context's warning mask on its way (its
    // option guards do); what this walk has set so far stays set.
    const unsigned long warnings = ctx->warnings;
    try {
      SignatureVerifier::verifyTimeStamp(ctx, &response->timeStampToken, &tstInfo, &result, nullptr, {digest},
                                         dataDigestAlgo, nullptr, nullptr, false, false, nullptr);
    } catch (const MrvApiException& e) {
      ctx->warnings |= warnings;
      reportError(ctx, std::string(kVerifyError) + mrvcodes::errorText(ctx, e.getCode()));
      continue;
    }
    ctx->warnings |= warnings;
    if (result.status == 2) {
      reportError(ctx, std::string(kVerifyError) + "znacznik czasu niezaakceptowany z powodu wyniku weryfikacji");
      continue;
    }
    if (result.status != 3 && result.status != 4) {
      ctx->warnings |= WARN_TS_VERIF;
      // Errors may be ignored only for a token over the caller's digest.
      if (tsCtx->cfgManager.getIntOpt(4) == 0 || !imprintCovers(tstInfo, tokenAlgo, dataDigestAlgo, digest))
        continue;
    }
    responses->AddTail(response.release());
    return 0;
  }
  reportError(ctx, std::string(kFetchError) + mrvcodes::errorText(ctx, kAllServersFail));
  return kAllServersFail;
}
