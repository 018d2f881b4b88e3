// Common key and certificate attributes, key identifiers, paths, algorithm
// information and the common object attributes from hostile DER, chosen by a leading byte. Each value is
// read, written, read back from its own encoding and written again: the two
// encodings must be equal, and a copy must write the same octets.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <stdexcept>
#include <vector>

#include "MemFile.h"
#include "ZirizException.h"
#include "libpkcs15/asnpkcs15algorithminfo.h"
#include "libpkcs15/asnpkcs15commonauthenticationobjectattributes.h"
#include "libpkcs15/asnpkcs15commoncertificateattributes.h"
#include "libpkcs15/asnpkcs15commondataobjectattributes.h"
#include "libpkcs15/asnpkcs15commonkeyattributes.h"
#include "libpkcs15/asnpkcs15commonobjectattributes.h"
#include "libpkcs15/asnpkcs15keyidentifiers.h"
#include "libpkcs15/asnpkcs15path.h"

namespace {

bool encodeTo(const ASNobject& v, std::vector<char>& out)
{
    out.clear();
    MemFile m;
    if (v.write(&m) <= 0)
        return false;
    const unsigned char* p = m[0];
    out.assign(reinterpret_cast<const char*>(p), reinterpret_cast<const char*>(p) + m.length());
    return static_cast<long>(out.size()) == v.getLength();
}

template <class T>
void roundTrip(const uint8_t* data, size_t size)
{
    T v;
    MemFile in(const_cast<uint8_t*>(data), static_cast<long>(size), 0, 0);
    if (v.read(&in, static_cast<long>(size), 0) <= 0)
        return;
    std::vector<char> first, second, copied;
    if (!encodeTo(v, first))
        abort();
    T again;
    if (again.readFromBuff(first.data(), static_cast<long>(first.size()), 0) != static_cast<long>(first.size()))
        abort();
    if (!encodeTo(again, second) || second != first)
        abort();
    T c;
    c = v;
    if (!encodeTo(c, copied) || copied != first)
        abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    const uint8_t* body = data + 1;
    const size_t n = size - 1;
    try {
        switch (data[0] % 8) {
        case 0:
            roundTrip<ASNPkcs15CommonKeyAttributes>(body, n);
            break;
        case 1:
            roundTrip<ASNPkcs15CommonCertificateAttributes>(body, n);
            break;
        case 2:
            roundTrip<ASNPkcs15KeyIdentifiers>(body, n);
            break;
        case 3:
            roundTrip<ASNPkcs15Path>(body, n);
            break;
        case 4:
            roundTrip<ASNPkcs15CommonObjectAttributes>(body, n);
            break;
        case 5:
            roundTrip<ASNPkcs15CommonAuthObjectAttributes>(body, n);
            break;
        case 6:
            roundTrip<ASNPkcs15CommonDataObjectAttributes>(body, n);
            break;
        default:
            roundTrip<ASNPkcs15AlgorithmInfo>(body, n);
            break;
        }
    } catch (const std::bad_alloc&) {
    }
    return 0;
}
