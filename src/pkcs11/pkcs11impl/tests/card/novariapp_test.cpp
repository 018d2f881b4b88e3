// The maker's applications are told by their profile identifier: any
// identifier below the maker's profile arc, and nothing else.
#include <gtest/gtest.h>

#include "libpkcs15/scpkcs15app.h"
#include "src/pkcs11/pkcs11impl/card/scardmgr.h"

namespace {

TEST(NovariApp, ProfileIdentifierBelowTheMakersArc)
{
  struct Case {
    const char* oid;
    bool own;
  };
  const Case cases[] = {
      {"1.3.6.1.4.1.32473.9.2.7.1", true},
      {"1.3.6.1.4.1.32473.9.2.7.0", true},
      {"1.3.6.1.4.1.32473.9.2.7.1.2.3", true},
      {"1.3.6.1.4.1.32473.9.2.7.123456789012345678901234567890", true},  // an arc beyond 64 bits
      {"1.3.6.1.4.1.32473.9.2.7", false},                                // the arc itself
      {"1.3.6.1.4.1.32473.9.2.70", false},
      {"1.3.6.1.4.1.32473.9.2.6.1", false},
      {"1.3.6.1.4.1.32473.9.2", false},
      {"2.5.4.3", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.oid);
    ASNPkcs15DIRRecord dir;
    dir.wasDdo = true;
    dir.ddo.oid = c.oid;
    dir.ddo.wasOid = true;
    SCPkcs15App app(nullptr, &dir);
    EXPECT_EQ(SCardManager::IsNovariApp(&app), c.own);
  }
}

TEST(NovariApp, NoProfileIdentifier)
{
  ASNPkcs15DIRRecord dir;
  SCPkcs15App app(nullptr, &dir);
  EXPECT_FALSE(SCardManager::IsNovariApp(&app));  // no DDO
  dir.wasDdo = true;
  EXPECT_FALSE(SCardManager::IsNovariApp(&app));  // a DDO without an identifier
  SCPkcs15App noRecord(nullptr, nullptr);
  EXPECT_FALSE(SCardManager::IsNovariApp(&noRecord));
}

}  // namespace
