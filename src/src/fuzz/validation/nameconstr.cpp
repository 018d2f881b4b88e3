// Name constraints over arbitrary bytes. The input is a two-octet big-endian
// length, a CA certificate of that length, then a certificate below it. The
// CA's constraints are taken and the second certificate's names checked
// against them; every decoded subtree base is matched against every other,
// and the two subjects are matched as names chain. Nothing may crash or hang.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "asnoids.h"
#include "signcert.h"
#include "src/src/validation/nameconstr.h"
#include "x509ext.h"

namespace {

bool readCert(const std::uint8_t* data, std::size_t size, SignedCertificate& out)
{
  const std::vector<char> der(data, data + size);
  return !der.empty() && out.readFromVector(der, 0) > 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
  if (size < 2)
    return 0;
  const std::size_t first = (static_cast<std::size_t>(data[0]) << 8) | data[1];
  if (first > size - 2)
    return 0;
  SignedCertificate ca;
  SignedCertificate below;
  const bool haveCa = readCert(data + 2, first, ca);
  const bool haveBelow = readCert(data + 2 + first, size - 2 - first, below);
  if (!haveCa)
    return 0;
  if (const Extension* ext = ca.tbsCertificate.extensions.inner.findExtension(OID_NAME_CONSTRAINTS)) {
    PathNameConstraints::Subtrees s;
    if (PathNameConstraints::decode(*ext, s)) {
      (void)PathNameConstraints::uncheckedForm(s);
      std::vector<PathNameConstraints::Name> all = s.permitted;
      all.insert(all.end(), s.excluded.begin(), s.excluded.end());
      if (all.size() > 32)
        all.resize(32);
      for (const auto& a : all)
        for (const auto& b : all)
          (void)PathNameConstraints::within(a, b);
    }
  }
  PathNameConstraints names;
  if (!names.take(ca) || !haveBelow)
    return 0;
  std::string why;
  (void)names.allows(below, why);
  (void)below.tbsCertificate.subject.matches(ca.tbsCertificate.subject);
  (void)below.tbsCertificate.subject.isWithin(ca.tbsCertificate.subject);
  (void)below.tbsCertificate.issuer.matches(ca.tbsCertificate.subject);
  return 0;
}
