// AODF entries and their parts from hostile DER: whole entries, PIN
// attributes and the common authentication attributes, chosen by a leading
// byte. Each value is
// read, written, read back from its own encoding and written again: the two
// encodings must be equal, and a copy must write the same octets.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <stdexcept>
#include <vector>

#include "MemFile.h"
#include "ZirizException.h"
#include "libpkcs15/asnpkcs15commonauthenticationobjectattributes.h"
#include "libpkcs15/asnpkcs15object.h"
#include "libpkcs15/asnpkcs15pinattributes.h"
#include "libfmtasn/libasn/asnbool.h"

namespace {

typedef ASNPkcs15Object<ASNPkcs15CommonAuthObjectAttributes, ASNnull, ASNPkcs15PinAttributes> PinEntry;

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
    try {
        if (data[0] % 3 == 1)
            roundTrip<ASNPkcs15CommonAuthObjectAttributes>(data + 1, size - 1);
        else if (data[0] % 3 == 2)
            roundTrip<PinEntry>(data + 1, size - 1);
        else
            roundTrip<ASNPkcs15PinAttributes>(data + 1, size - 1);
    } catch (const std::bad_alloc&) {
    }
    return 0;
}
