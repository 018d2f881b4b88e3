// GeneralizedTime contents: what decodes, encodes and decodes to the same fields.
#include <cstdint>
#include <cstring>
#include <vector>

#include "asn_fuzz_util.h"
#include "asngent.h"

// Tries the input as bare time contents and then, behind a built header, as a whole element.
// Contents that decode must encode to the length the value reports, and an element that reads must
// write as many octets as getLength gives.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    ASNgenTime t(0);
    if (t.decodeBody(reinterpret_cast<const char*>(data), static_cast<long>(size)) == 1) {
        char buf[128];
        long n = t.encodeBody(buf, sizeof buf);
        FUZZ_CHECK(n > 0 && n < 128);
        FUZZ_CHECK(t.lenOfBody() == n);
        ASNgenTime u(0);
        // Contents can decode yet fail isTimeValid; the second decoding is required only of valid
        // times.
        if (t.isTimeValid()) {
            FUZZ_CHECK(u.decodeBody(buf, n) == 1);
            FUZZ_CHECK(u == t);
            FUZZ_CHECK(u.offsetHours == t.offsetHours && u.offsetMinutes == t.offsetMinutes);
        }
        (void)t.toString();
    }
    if (size < 120) {
        std::vector<char> der = {0x18, static_cast<char>(size)};
        der.insert(der.end(), data, data + size);
        MemFile m(der.data(), static_cast<long>(der.size()), 0, 0);
        ASNgenTime r(0);
        if (r.read(&m, static_cast<long>(der.size()), 0) > 0) {
            MemFile out;
            FUZZ_CHECK(r.write(&out) == r.getLength());
        }
    }
    return 0;
}
