// Run under valgrind's memcheck: the key-generation seed, the private key and
// the signing randomness are marked undefined, so any branch or memory index
// that depends on them is reported. The values the algorithm publishes on
// purpose are marked defined inside the code.
#include <valgrind/memcheck.h>

#include <cstdio>
#include <cstring>
#include <vector>

#include "lvml_dsa_core.h"

int main()
{
    for (int level : {2, 3, 5}) {
        const lvmldsa::Params* P = lvmldsa::paramsForLevel(level);
        std::vector<uint8_t> pk(P->pkBytes), sk(P->skBytes), sig(P->sigBytes);
        uint8_t seed[32], rnd[32];
        for (int i = 0; i < 32; ++i) {
            seed[i] = static_cast<uint8_t>(i * 37 + level);
            rnd[i] = static_cast<uint8_t>(i * 11 + 3);
        }
        VALGRIND_MAKE_MEM_UNDEFINED(seed, sizeof seed);
        lvmldsa::keyGen(*P, seed, pk.data(), sk.data());

        VALGRIND_MAKE_MEM_UNDEFINED(sk.data(), sk.size());
        VALGRIND_MAKE_MEM_UNDEFINED(rnd, sizeof rnd);
        static const uint8_t prefix[2] = {0, 0};
        static const uint8_t msg[] = "constant-time check";
        lvmldsa::Msg m = {{prefix, nullptr, msg}, {2, 0, sizeof msg - 1}};
        if (!lvmldsa::signInternal(*P, sk.data(), m, rnd, sig.data()))
            return 2;
        VALGRIND_MAKE_MEM_DEFINED(sk.data(), sk.size());
        VALGRIND_MAKE_MEM_DEFINED(pk.data(), pk.size());
        VALGRIND_MAKE_MEM_DEFINED(sig.data(), sig.size());
        if (!lvmldsa::verifyInternal(*P, pk.data(), m, sig.data()))
            return 3;
        std::printf("ML-DSA level %d: key generation and signing checked\n", level);
    }
    return 0;
}
