// The texts a refusal of the recertification services brings: the raw
// detail's literal search (parseErrors), the reading of the detail as XML
// and the decoding of server text (normalizeErrorText). Every entry found
// lies inside the input, and the decoding always gives a text.
#include <cstddef>
#include <cstdint>
#include <string>

#include "rezedeification/RezedeificationServiceConnector.h"
#include "tools/fuzz/fuzz_check.h"


extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
  if (size > (1u << 20))
    return 0;
  const QByteArray text(reinterpret_cast<const char*>(data), static_cast<int>(size));
  for (const RezedeificationServiceConnector::ErrorInfo& e : RezedeificationServiceConnector::parseErrors(text)) {
    FUZZ_CHECK(text.contains("<code>" + e.code + "</code>"));
    FUZZ_CHECK(text.contains("<message>" + e.message + "</message>"));
  }
  const std::string zeroEnded(text.constData(), static_cast<std::size_t>(text.size()));
  serviceclient::RezedeFault fault;
  if (serviceclient::parseRezedeFault(zeroEnded.c_str(), fault))
    FUZZ_CHECK(fault.hasProblem || fault.errors.empty());
  const QString decoded = RezedeificationServiceConnector::normalizeErrorText(zeroEnded.c_str());
  FUZZ_CHECK(zeroEnded.empty() || !decoded.isEmpty() || zeroEnded[0] == '\0');
  return 0;
}
