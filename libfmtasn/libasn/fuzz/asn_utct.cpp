// UTCTime contents: what decodes encodes to a text that decodes to the same fields
// (a zero offset such as -0000 is written back as Z).
#include <cstdint>
#include <cstring>
#include <vector>

#include "asn_fuzz_util.h"
#include "asnutct.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    ASNutct t;
    const char* text = reinterpret_cast<const char*>(data);
    if (t.decodeBody(text, static_cast<long>(size)) == 1) {
        char buf[32];
        long n = t.encodeBody(buf, sizeof buf);
        FUZZ_CHECK(n > 0 && static_cast<size_t>(n) <= size);
        FUZZ_CHECK(t.lenOfBody() == n);
        ASNutct u;
        FUZZ_CHECK(u.decodeBody(buf, n) == 1 && u == t);
    }
    if (size < 120) {
        std::vector<char> der = {0x17, static_cast<char>(size)};
        der.insert(der.end(), data, data + size);
        MemFile m(der.data(), static_cast<long>(der.size()), 0, 0);
        ASNutct r;
        if (r.read(&m, static_cast<long>(der.size()), 0) > 0) {
            MemFile out;
            FUZZ_CHECK(r.write(&out) == r.getLength());
        }
    }
    return 0;
}
