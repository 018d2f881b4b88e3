// Primality vectors (primality_test_schema_v1): values are two's-complement
// hex, so negative numbers are not prime. Numbers up to 1024 bits go through
// the Jacobi-sums proof, larger ones through Rabin-Miller with 64 bases a
// caller cannot know (the proof of a number of several thousand bits takes minutes).
#include <string>
#include <vector>

#include "lvasym.h"
#include "runner.h"

namespace {

using wycheproof::Json;
using wycheproof::Outcome;

const bool primalityHandler = wycheproof::registerHandler(
    {"primality_test_schema_v1.json", [](const Json& file) { return file["algorithm"].str() == "PrimalityTest"; },
     [](const Json&, const Json&, const Json& test) {
         const std::string& hexValue = test["value"].str();
         const std::vector<uint8_t> v = wycheproof::unhex(hexValue);
         if (!v.empty() && (v[0] & 0x80)) return Outcome::Rejected;  // negative
         const LvN n(v.data(), (unsigned)v.size(), 0);
         bool prime;
         if (n.bits() <= 1024) {
             prime = isPrime(n);
         } else {
             prime = isProbablePrimeHostile(n);
         }
         return prime ? Outcome::Accepted : Outcome::Rejected;
     }});

}  // namespace
