// TSL::read over arbitrary bytes, then what the decisions do with a list: the
// qualifications of every service evaluated against each listed certificate.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "src/api/core/MrvApiException.h"
#include "src/src/tsl/tsl.h"

namespace {

void evaluate(const TSL& list)
{
  for (const TSL::TSProvider& p : list.providers)
    for (const TSL::TSPService& s : p.services)
      for (const auto& kv : s.certificates) {
        std::vector<bool> flags(TSL::kQualifierFlags, false);
        s.getQualifiers(flags, *kv.second);
        for (const TSL::QualificationElement& q : s.qualifications)
          (void)TSL::QualificationElement::isCriteriaMet(q.criteria, *kv.second);
      }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
  if (size > (1u << 20))
    return 0;
  TSL list;
  try {
    list.read(std::vector<char>(data, data + size));
  } catch (const MrvApiException&) {
    return 0;
  }
  evaluate(list);
  return 0;
}
