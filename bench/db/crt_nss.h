// The NSS side of the certificate benchmarks, apart from the suite's headers
// (both name key types alike). One database per process.
#ifndef BENCH_DB_CRT_NSS_H
#define BENCH_DB_CRT_NSS_H

#include <string>
#include <vector>

namespace crtnss {

using Der = std::vector<unsigned char>;

// Opens (creating when missing) the sql: database in `dir` read-write.
bool open(const std::string& dir);
void close();
// Imports into the internal key slot under `nick`.
bool import(const Der& der, const std::string& nick);
// Finds by the issuer's DER and the serial number's contents octets.
bool findByIssuerSerial(const Der& issuer, const Der& serialValue);

}  // namespace crtnss

#endif
