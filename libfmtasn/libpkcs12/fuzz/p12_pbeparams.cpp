// Fuzz target: a PBE AlgorithmIdentifier from hostile BER handed to the PKCS#12
// decryptor (PBES1 and PBES2 parameters, RC2 versions, IVs, key lengths), then
// a decryption of the rest of the input. Counts above a few thousand are left
// out to keep each run short; the decryptor's own limit is tested elsewhere.
#include <cstdint>

#include "MemFile.h"
#include "asnoids.h"
#include "p12pbe.h"
#include "tools/fuzz/roundtrip.h"

namespace {

const int kMaxFuzzIterations = 4096;

bool cheap(const AlgorithmIdentifier& alg)
{
    int n = 0;
    if (alg.algorithm == OID_pkcs5PBES2) {
        Pbe2Parameters p;
        Pbkdf2Params kdf;
        if (p.readAny(&alg.parameters) != 1 || kdf.readAny(&p.keyDerivationFunc.parameters) != 1)
            return true;
        return !pbeIterationsFromAsn(kdf.iterationCount, n) || n <= kMaxFuzzIterations;
    }
    PbeParameters p;
    if (p.readAny(&alg.parameters) != 1)
        return true;
    return !pbeIterationsFromAsn(p.iterations, n) || n <= kMaxFuzzIterations;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > 1 << 14)
        return 0;
    MemFile m(const_cast<uint8_t*>(data), static_cast<long>(size), 0, 0);
    AlgorithmIdentifier alg;
    long r = alg.read(&m, static_cast<long>(size), 0);
    if (r <= 0 || !cheap(alg))
        return 0;
    PfxDecryption dec;
    int code = dec.init(alg, L"fuzz");
    FUZZ_CHECK(code >= -3 && code <= 1);
    if (code != 1)
        return 0;
    ASNoctstr rest(0);
    rest.build(reinterpret_cast<const char*>(data) + r, size - static_cast<size_t>(r));
    auto out = dec.decryptBc(rest);
    FUZZ_CHECK(out.first == 0 || out.first == 1 || out.first == -3);
    FUZZ_CHECK((out.first == 1) == static_cast<bool>(out.second));
    return 0;
}
