// Time texts: what decodes prints back to the same text and reads back as the
// same instant; conversions and comparisons never fault; the raw input also as
// an encoded time.
#include <cstring>
#include <string>
#include <vector>

#include "x509n_fuzz_util.h"
#include "x509time.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const char* text = reinterpret_cast<const char*>(data);
    // The cap also bounds the arithmetic on g below: at most 200000 days forward and 200 months
    // back.
    const int n = static_cast<int>(size > 200 ? 200 : size);
    X509time t;
    int type = -1;
    if (X509time::decode(&t, text, n, &type) > 0) {
        char buf[96];
        int len = t.encode(buf, sizeof buf);
        X509N_FUZZ_CHECK(len > 0);
        X509time u;
        // The second decode starts from the type that the first one left, not from -1.
        int utype = type;
        X509N_FUZZ_CHECK(X509time::decode(&u, buf, len, &utype) == len);
        X509N_FUZZ_CHECK(X509time::compare_times(t, u, true) == 0);
        (void)t.exportTime(false);
        (void)t.exportTime(true);
        std::tm tm;
        (void)t.exportTime(tm, true, true);
        (void)t.exportTime(tm, false, false);
        X509time g(t);
        g.toGMTime();
        X509N_FUZZ_CHECK(X509time::compare_times(t, g, true) == 0);
        // The offset is 19800 seconds, five and a half hours; it may change how g is expressed but
        // not the instant, so g must still compare equal to t.
        g.toLocalTime(3600 * 5 + 1800);
        X509N_FUZZ_CHECK(X509time::compare_times(t, g, true) == 0);
        // g is shifted only after its last comparison, and t stays as decoded for the DER write
        // that follows.
        g.addDays(static_cast<int>(n) * 1000);
        g.addMonths(-n);
        (void)t.compare(0L);
        (void)t.getDayOfWeek(true);
        std::vector<char> der;
        X509N_FUZZ_CHECK(t.writeToVector(der) > 0);
        X509time r(static_cast<unsigned char>(0xFF));
        X509N_FUZZ_CHECK(r.readFromBuff(der.data(), static_cast<long>(der.size()), 0) ==
                         static_cast<long>(der.size()));
    }
    X509time raw;
    (void)raw.readFromBuff(text, static_cast<long>(size), 0);
    if (size >= 8) {
        X509time::X509_FILETIME ft;
        std::memcpy(&ft, data, sizeof ft);
        long long tt = 0;
        if (X509time::fromFILETIME(ft, tt)) {
            X509time b;
            b.build(static_cast<long>(tt), true);
            // The seconds must come back unchanged only when the built year lies in 1970 to 9999;
            // outside that range the check accepts whatever exportTime returns.
            X509N_FUZZ_CHECK(b.exportTime(false) == tt || b.year < 1970 || b.year > 9999);
        }
    }
    return 0;
}
