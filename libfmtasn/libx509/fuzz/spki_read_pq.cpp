// Fuzz target: SubjectPublicKeyInfo with ML-DSA and composite keys from
// hostile DER. The first input octet picks a signature identifier; a key
// that reads is verified against the rest of the input under it, which must
// give a result code and never throw or crash.
// Built in the module's build only.
#include <cstddef>
#include <cstdint>

#include <cstdlib>
#include <stdexcept>
#include <vector>

#include "subpubki.h"

static const char* const kSpkiPqSigOids[] = {
    "2.16.840.1.101.3.4.3.17", "2.16.840.1.101.3.4.3.18", "2.16.840.1.101.3.4.3.19", "1.3.6.1.5.5.7.6.37",
    "1.3.6.1.5.5.7.6.38",      "1.3.6.1.5.5.7.6.39",      "1.3.6.1.5.5.7.6.40",      "1.3.6.1.5.5.7.6.45",
    "1.3.6.1.5.5.7.6.49",      "1.3.6.1.5.5.7.6.53",      "1.2.840.113549.1.1.11",   "1.2.840.113549.1.1.10",
    "1.2.840.10045.4.3.2",     "2.16.840.1.101.3.4.3.32", "1.3.101.112",             "1.2.3.4"};

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    const std::vector<char> in(data + 1, data + size);
    SubPubKeyInfo key;
    const long r = key.readFromVector(in, 0);
    if (r <= 0)
        return 0;
    std::vector<char> out;
    if (key.writeToVector(out) <= 0)
        abort();
    SubPubKeyInfo again;
    if (again.readFromVector(out, 0) != static_cast<long>(out.size()) || !(again == key))
        abort();
    AlgorithmIdentifier alg;
    alg.build(ASNobjectId(kSpkiPqSigOids[data[0] % (sizeof kSpkiPqSigOids / sizeof kSpkiPqSigOids[0])]), nullptr);
    const size_t used = static_cast<size_t>(r) < in.size() ? static_cast<size_t>(r) : in.size();
    const std::vector<char> rest(in.begin() + static_cast<long>(used), in.end());
    ASNbitstr sig;
    sig.build(rest.data(), static_cast<long>(rest.size()), 0);
    const unsigned char msg[3] = {'a', 'b', 'c'};
    const int v = key.verifySignature(alg, msg, sizeof msg, sig);
    if (v < -4 || v > 1)
        abort();
    return 0;
}
