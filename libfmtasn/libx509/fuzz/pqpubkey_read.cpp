// Fuzz target: the Kyber, SPHINCS+ and FALCON public-key sequences from
// hostile DER. A key that reads writes DER that reads back to the same octets,
// and its digest covers that encoding.
// Built in the module's build only.
#include <cstddef>
#include <cstdint>

#include <cstdlib>
#include <vector>

#include "pqpubkeys.h"

static void pqCheckOne(PQOctetStringSequence& key, PQOctetStringSequence& again, const std::vector<char>& in)
{
    if (key.readFromVector(in, 0) <= 0)
        return;
    std::vector<char> out;
    if (key.writeToVector(out) <= 0 || static_cast<long>(out.size()) != key.getLength())
        abort();
    if (again.readFromVector(out, 0) != static_cast<long>(out.size()) || again != key)
        abort();
    std::vector<char> again2;
    if (again.writeToVector(again2) <= 0 || again2 != out)
        abort();
    std::vector<char> d1, d2;
    key.computeDigest(LV_HASH_DHF_ALGO_SHA256, d1);
    again.computeDigest(LV_HASH_DHF_ALGO_SHA256, d2);
    if (d1 != d2)
        abort();
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::vector<char> in(data, data + size);
    {
        KyberPublicKey a, b;
        pqCheckOne(a, b, in);
    }
    {
        SPHINCSPPLUSPublicKey a, b;
        pqCheckOne(a, b, in);
    }
    {
        FALCONPublicKey a, b;
        pqCheckOne(a, b, in);
    }
    return 0;
}
