// The OCSP checks over arbitrary bytes. The input is a two-octet big-endian
// length, a certificate of that length, then an OCSPResponse. The response is
// unwrapped; a basic response is matched against the certificate, judged at
// its own times with and without the demand for later evidence, its
// extensions and its responder identifier are tested against the
// certificate. The certificate's CRL distribution points and
// authorityInfoAccess are analysed as path verification does. Whatever is
// found must lie inside the response; nothing may crash or hang.
#include <cstdint>
#include <cstdlib>
#include <list>
#include <string>
#include <vector>

#include "src/src/certstore/certmgr.h"
#include "distpoint.h"
#include "ocspresp.h"
#include "src/src/validation/revmgr.h"
#include "src/api/core/mrvctx.h"

namespace {

MRVctx& context()
{
  static MRVctx* ctx = new MRVctx();
  return *ctx;
}

bool holds(ASNsequenceList<SingleResponse>& list, const SingleResponse* s)
{
  for (__ListPosition* p = list.GetHeadPosition(); p != nullptr;)
    if (ASNsequenceList<SingleResponse>::GetNext(p) == s)
      return true;
  return false;
}

void analyseCertificate(SignedCertificate& cert)
{
  EXTENSION_PRESENCE freshest = EXT_ABSENT, cdp = EXT_ABSENT;
  std::list<std::string> freshestUrls, cdpUrls;
  (void)CertificateManager::readAndAnalyseCRLDistributionPointsInCert(cert, freshest, cdp, freshestUrls, cdpUrls);
  const Extension* aiaExt = cert.tbsCertificate.extensions.inner.findExtension("1.3.6.1.5.5.7.1.1");
  if (aiaExt == nullptr)
    return;
  ASNsequenceList<AccessDescription> aia;
  if (aia.readFromOctStr(&aiaExt->extnValue, 0) <= 0)
    return;
  std::list<std::string> urls;
  (void)CertificateManager::readURLFromAuthorityInformationAccess(aia, urls, ASNobjectId("1.3.6.1.5.5.7.48.1"));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
  if (size < 2)
    return 0;
  const size_t certLength = (static_cast<size_t>(data[0]) << 8) | data[1];
  if (certLength > size - 2)
    return 0;
  const char* bytes = reinterpret_cast<const char*>(data) + 2;
  MRVctx& ctx = context();
  ctx.reportMem.free_mem();
  RevocationManager& rev = ctx.revManager;

  SignedCertificate cert;
  const std::vector<char> certDer(bytes, bytes + certLength);
  const bool haveCert = !certDer.empty() && cert.readFromVector(certDer, 0) == static_cast<long>(certLength);
  if (haveCert)
    analyseCertificate(cert);

  const std::vector<char> responseDer(bytes + certLength, bytes + (size - 2));
  OCSPResponse response;
  if (responseDer.empty() || response.readFromVector(responseDer, 0) <= 0)
    return 0;
  BasicOCSPResponse basic;
  if (!rev.correctBasicResponseFromOcspResponse(response, basic))
    return 0;
  (void)rev.hasValidExtensions(basic.tbsResponseData);
  if (!haveCert)
    return 0;

  ASNsequenceList<SingleResponse>& singles = basic.tbsResponseData.responses;
  SingleResponse* found = nullptr;
  if (rev.getOcspValidForCertificate(cert, nullptr, basic, &found) && !holds(singles, found))
    std::abort();
  for (bool later : {false, true}) {
    bool retry = false;
    SingleResponse* usable = nullptr;
    const bool ok =
        rev.checkIfOcspValidForCertificate(basic.tbsResponseData.producedAt, later, cert, nullptr, basic, &usable,
                                           retry, 7);
    if (ok != (usable != nullptr) || (ok && !holds(singles, usable)))
      std::abort();
    // Nothing but a match can be usable.
    if (ok && found == nullptr)
      std::abort();
  }
  bool signedBy = false;
  const int r = rev.checkSignature(cert, basic, signedBy);
  if (r != 0 && r != 1 && r != 48)
    std::abort();
  if (signedBy && r != 0)
    std::abort();
  return 0;
}
