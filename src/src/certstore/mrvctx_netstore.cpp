// Moving what the context collected from the network (certificates and CRLs
// met while building paths) into the certificate and CRL databases. Kept with
// the managers, so that the TLS stack and the API layer share one definition.
#include "libut/ZirizException.h"
#include "src/api/core/mrvcodes.h"
#include "src/api/core/mrvctx.h"
#include "src/api/core/netprefetch.h"

namespace {

[[noreturn]] void assertionFailed()
{
  throw ZirizException("Assertion FALSE failed in src/src/mrvctx_netstore.cpp");
}

}  // namespace

int MRVctx::moveFromNetStoreToDB()
{
  if (netStore.IsEmpty() && netStoreCrls.empty())
    return mrvrc::kOk;
  for (__ListPosition* p = netStore.GetHeadPosition(); p != nullptr;) {
    SignedCertificate* cert = netStore.GetNext(p);
    if (cert == nullptr)
      continue;
    const int rc = certManager.insert(*cert);
    if (rc == 0 || rc == 13)
      continue;
    if (rc == 2)
      return mrvrc::kDb;
    assertionFailed();
  }
  netStore.Clean();
  for (const auto& crl : netStoreCrls) {
    const int rc = revManager.insert(*crl);
    if (rc == 0 || rc == 4 || rc == 6)
      continue;
    if (rc == 1)
      return mrvrc::kMem;
    if (rc == 2)
      return mrvrc::kDb;
    assertionFailed();
  }
  netStoreCrls.clear();
  return mrvrc::kOk;
}

// cache2Db and runNetThreadsForProfile live with the background downloads
// (netthreads.cpp).
