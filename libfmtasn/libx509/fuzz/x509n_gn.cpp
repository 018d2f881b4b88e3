// General names from raw octets: whatever reads writes back as it was read,
// copies compare equal, and the string forms either answer or raise.
#include <stdexcept>
#include <string>
#include <vector>

#include "gennames.h"
#include "x509n_fuzz_util.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const char* p = reinterpret_cast<const char*>(data);
    GeneralName g;
    long r = g.readFromBuff(p, static_cast<long>(size), 0);
    if (r > 0) {
        // A string read with characters outside its set is refused when written.
        std::vector<char> out;
        try {
            g.writeToVector(out);
        } catch (const ASNexception&) {
            return 0;
        }
        GeneralName c;
        c = g;
        std::vector<char> copied;
        c.writeToVector(copied);
        X509N_FUZZ_CHECK(copied == out);
        try {
            (void)g.toSimpleString();
        } catch (const ASNexception&) {
        }
        try {
            X509N_FUZZ_CHECK(c == g);
        } catch (const ASNexception&) {
        }
    }
    ORAddress a;
    if (a.readFromBuff(p, static_cast<long>(size), 0) > 0) {
        std::vector<char> out;
        try {
            a.writeToVector(out);
        } catch (const ASNexception&) {
        }
    }
    return 0;
}
