// The qualified-certificate statements of a signer's certificate over hostile
// DER: the reader answers without a fault, changes nothing for a value that
// does not decode as a whole, and the limit it reports is either unreadable
// (an amount or exponent beyond 8 bytes) or a currency of at most three
// characters. Reading the same value twice gives the same answer.
#include <cstdint>
#include <cstring>

#include "src/api/messages/siginfo.h"
#include "tools/fuzz/roundtrip.h"

namespace {

bool same(const QcStatementValues& a, const QcStatementValues& b)
{
  return a.senderRole == b.senderRole && a.limitAmount == b.limitAmount && a.limitExponent == b.limitExponent &&
         a.limitOverflow == b.limitOverflow && std::memcmp(a.limitCurrency, b.limitCurrency, 3) == 0 &&
         a.limitCurrencyCode == b.limitCurrencyCode;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
  QcStatementValues first;
  const bool ok = readQcStatements(data, size, first);
  if (!ok)
    FUZZ_CHECK(same(first, QcStatementValues()));
  QcStatementValues again;
  FUZZ_CHECK(readQcStatements(data, size, again) == ok);
  FUZZ_CHECK(same(first, again));
  // Statements read on top of earlier ones keep the overflow once set.
  QcStatementValues twice = first;
  readQcStatements(data, size, twice);
  FUZZ_CHECK(twice.limitOverflow == first.limitOverflow);
  return 0;
}
