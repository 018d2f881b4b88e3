// Helpers of the certificate and extension tests: hexadecimal fixtures, DER of
// our objects, and libcrypto values turned into DER.
#ifndef X509C_UTIL_H
#define X509C_UTIL_H

#include <string>
#include <vector>

#include "MemFile.h"
#include "asnbase.h"
#include "suite_asn.h"
#include "suite_ossl.h"

namespace x509c {

inline std::vector<char> hexBytes(const std::string& h) { return suitetest::unhex<std::vector<char>>(h); }

inline std::string toHex(const std::vector<char>& v) { return suitetest::hexOf(v); }

inline std::vector<char> der(const ASNobject& o)
{
    std::vector<char> v;
    o.writeToVector(v);
    return v;
}

// Reads `bytes` into `o` with the given flags; the read result.
inline long readInto(ASNobject& o, const std::vector<char>& bytes, unsigned char flags = 0)
{
    return suitetest::readAll(o, bytes, flags);
}

// DER produced by a libcrypto i2d function.
template <class T, class F>
std::vector<char> i2dVec(const T* value, F i2d)
{
    return suitetest::i2dBytes<std::vector<char>>(value, i2d);
}

}  // namespace x509c

#endif
