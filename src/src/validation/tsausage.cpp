/*
 * Judges one certificate in a single pass: the extension list is walked to find the key-purpose
 * extension, which is then decoded and tested. The first test that fails decides the fault, and
 * the text function turns that fault into a Polish report line.
 */
#include "src/src/validation/tsausage.h"

#include "asnoids.h"
#include "asnseql.h"
#include "signcert.h"
#include "x509ext.h"

TsaUsageFault tsaUsageFault(const SignedCertificate& cert)
{
  const Extension* usage = nullptr;
  const Extensions& all = cert.tbsCertificate.extensions.inner;
  for (__ListPosition* p = all.GetHeadPosition(); p != nullptr;) {
    const Extension* e = all.GetNext(p);
    if (e == nullptr || !(e->extnID == OID_EXT_KEY_USAGE))
      continue;
    // A second match ends the walk before anything is decoded, so a duplicate gives NotSole even
    // if the first one is malformed.
    if (usage != nullptr)
      return TsaUsageFault::NotSole;
    usage = e;
  }
  if (usage == nullptr)
    return TsaUsageFault::Missing;
  ASNsequenceList<ASNobjectId> purposes;
  // Decoding comes before the critical flag, so an undecodable extension that is also not critical
  // gives Malformed.
  if (purposes.readFromOctStr(&usage->extnValue, 0) <= 0)
    return TsaUsageFault::Malformed;
  if (static_cast<int>(usage->critical) == 0)
    return TsaUsageFault::NotCritical;
  __ListPosition* p = purposes.GetHeadPosition();
  const ASNobjectId* purpose = p != nullptr ? purposes.GetNext(p) : nullptr;
  // GetNext has moved p on, so a non-null p means a second purpose; an empty list leaves purpose
  // null and also gives NotSole.
  if (purpose == nullptr || p != nullptr || !(*purpose == OID_KP_TIME_STAMPING))
    return TsaUsageFault::NotSole;
  return TsaUsageFault::None;
}

const char* tsaUsageFaultText(TsaUsageFault fault)
{
  switch (fault) {
  case TsaUsageFault::None: return "";
  case TsaUsageFault::Missing: return "certyfikat serwera znacznika czasu nie zawiera rozszerzenia ExtendedKeyUsage";
  case TsaUsageFault::Malformed:
    return "błędny format rozszerzenia ExtendedKeyUsage certyfikatu serwera znacznika czasu";
  case TsaUsageFault::NotCritical:
    return "rozszerzenie ExtendedKeyUsage certyfikatu serwera znacznika czasu nie jest krytyczne";
  case TsaUsageFault::NotSole:
    return "rozszerzenie ExtendedKeyUsage certyfikatu serwera znacznika czasu nie wskazuje wyłącznie znakowania czasu";
  }
  return "";
}
