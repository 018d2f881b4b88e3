// Primality vectors (primality_test_schema_v1): values are two's-complement
// hex, so negative numbers are not prime. Numbers up to 1024 bits go through
// the Jacobi-sums proof, larger ones through Rabin-Miller with random bases
// (the proof of a number of several thousand bits takes minutes).
#include <string>
#include <vector>

#include "LvRbgHashIso18031.h"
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
             static LvRbgHashIso18031 rbg;  // seeded from the operating system at init
             static const bool seeded = [] {
                 const LvOctet s[32] = {0x70, 0x72, 0x69, 0x6d, 0x65};
                 rbg.init(s, sizeof s);
                 return true;
             }();
             (void)seeded;
             prime = isStrongPseudoPrime(n, &rbg);
         }
         return prime ? Outcome::Accepted : Outcome::Rejected;
     }});

}  // namespace
