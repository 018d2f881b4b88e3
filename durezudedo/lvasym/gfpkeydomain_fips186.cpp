// Generation of GF(p) domains by the FIPS 186-2 procedure (any sizes) and by
// FIPS 186-3 A.1.1.2, both finished by a generator of prime order q.
#include <cstring>
#include <memory>
#include <vector>

#include "LvException.h"
#include "LvRbgDss.h"
#include "LvSha1.h"
#include "lvdlinternal.h"
#include "lvgfpkeydomain.h"
#include "lvprime/lvprime.h"

namespace {

// A seed or a generation that finds nothing in this many q candidates is
// given up (a prime q turns up long before for every usable size).
const unsigned kMaxQCandidates = 1u << 20;

// A nonzero answer from the callback becomes an LvInterruptException carrying that value. Without
// a callback nothing happens.
void poll(int (*interrupt)(void*), void* ctx) {
    if (!interrupt) return;
    const int r = interrupt(ctx);
    if (r != 0)
        LV_THROW_ARGS(LvInterruptException, (r), "function terminated by user or application",
                      "void LvGFpKeyDomain::generateGFpKeyDomain_Fips186_2(LvOctet*, unsigned, unsigned, int (*)(void*), "
                      "void*)");
}

}  // namespace

// Installs a found pair p, q. The old generator is deleted while the group it refers to still
// stands, and the new group is set before the new generator. The cofactor division is exact
// because both searches build p as 1 modulo 2q.
void LvGFpKeyDomain::finish(const LvN& p, const LvN& q) {
    delete gen;
    gen = nullptr;
    gfp = LvMultiplicativeModulusGroup(p, LV_MODULUS_PRIME | LV_MODULUS_MONTGOMERY);
    setGroup(&gfp);
    setGroupOrder(LvModulus(p - 1u, 0));
    setGenOrder(LvModulus(q, LV_MODULUS_PRIME | LV_MODULUS_MONTGOMERY));
    setCofactor((p - 1u) / q);
    const LvZn g(rootOfPrimeDegree(p, q), &gfp);
    setGen(&g);
}

bool LvGFpKeyDomain::generateParams(const LvOctet* s, unsigned seedLen, unsigned qBits, unsigned pBits,
                                    int (*interrupt)(void*), void* ctx) {
    valid = LV_UNCHECKED;
    // q must be at least 32 bits shorter than p: a 160-bit q needs a p of 192 bits or more. A
    // refusal keeps the old seed, though the verdict is already reset.
    if (qBits == 0 || qBits + 32 > pBits || seedLen < 20 || s == nullptr) return false;
    // Octets past the twentieth are ignored. The member itself goes to the search, which
    // overwrites it with the starting seed of the round that succeeds, so that validation() can
    // replay it together with counter.
    seed = LvOctMem(s, 20, true);
    generateGFpKeyDomain_Fips186_2(seed, qBits, pBits, interrupt, ctx);
    validation();
    return true;
}

bool LvGFpKeyDomain::generateParams(LvRbg* rbg, unsigned qBits, unsigned pBits, int (*interrupt)(void*),
                                    void* ctx) {
    valid = LV_UNCHECKED;
    if (qBits == 0 || qBits + 32 > pBits || rbg == nullptr) return false;
    seed = LvOctMem(20u);
    rbg->fillOctets(seed, 20);
    generateGFpKeyDomain_Fips186_2(seed, qBits, pBits, interrupt, ctx);
    validation();
    return true;
}

void LvGFpKeyDomain::generateGFpKeyDomain_Fips186_2(LvOctet* callerSeed, unsigned qBits, unsigned pBits,
                                                    int (*interrupt)(void*), void* ctx) {
    valid = LV_UNCHECKED;
    if (qBits == 0 || pBits > LV_MODULUS_MAX_BITS || callerSeed == nullptr)
        LV_THROW(LvArgumentRangeException, "Size of domain is out of range.",
                 "void LvGFpKeyDomain::generateGFpKeyDomain_Fips186_2(LvOctet*, unsigned, unsigned, int (*)(void*), "
                 "void*)");
    const unsigned nq = (qBits + 159) / 160;
    const unsigned np = (pBits + 159) / 160;
    // The number of p candidates per q grows by 4096 for each started 1024 bits: 1024 bits give
    // 4096, 2048 bits give 8192.
    const unsigned limit = 4096 * ((pBits + 1023) / 1024);
    if (qBits <= 2) {
        // A q of one or two bits is raised to three, where the construction below yields 5 or 7. p
        // grows by the same amount, so the gap between the sizes stays: 2 and 40 become 3 and 41.
        pBits = pBits + 3 - qBits;
        qBits = 3;
    }
    LvOctet S[20];
    std::memcpy(S, callerSeed, 20);
    LvRbgDss31 rbg;
    rbg.setOsEntropy(false);
    std::vector<LvN> qBases(50), pBases(50);
    const LvN qTop = LvN(1u, 1) << (qBits - 1);
    const LvN pTop = LvN(1u, 1) << (pBits - 1);
    for (unsigned round = 0;; ++round) {
        if (round >= kMaxQCandidates)
            LV_THROW(LvInternalErrorException, "No domain found for this seed.",
                     "void LvGFpKeyDomain::generateGFpKeyDomain_Fips186_2(LvOctet*, unsigned, unsigned, int "
                     "(*)(void*), void*)");
        counter = 0u;
        // S moves on with every hash, so the value that starts this round is saved now; it is the
        // domain's seed if the round succeeds. A failed round does not rewind S, and the next one
        // starts where the hashing stopped.
        std::memcpy(callerSeed, S, 20);
        // q from 2·nq hashes, hashes j and j + nq XORed into one block.
        LvOctMem U(nq * 20);
        LvSha1 sha;
        for (unsigned j = 0; j < 2 * nq; ++j) {
            sha.init();
            sha.step(S, 20);
            sha.finish();
            lvdl::incrementSeed(S, 20);
            LvOctet* block = (LvOctet*)U + 20 * (nq - 1 - (j % nq));
            for (unsigned k = 0; k < 20; ++k) block[k] ^= sha.getHashPtr()[k];
        }
        U[U.count() - 1] |= 1;
        const LvN q = qTop + LvN(U, U.count(), 0) % qTop;
        rbg.init(callerSeed, 20);
        for (unsigned k = 0; k < 50; ++k) {
            qBases[k].random(160 * nq, &rbg);
            // A zero base would say nothing about q, so it is replaced by a small nonzero one.
            if (qBases[k] == 0u) qBases[k] = k + 1;
            poll(interrupt, ctx);
        }
        if (!rabinMillerTest(q, qBases.data(), 50)) continue;
        // The bases for p are drawn only once q has passed, and then serve all p candidates of
        // this q.
        for (unsigned k = 0; k < 50; ++k) {
            pBases[k].random(pBits, &rbg);
            if (pBases[k] == 0u) pBases[k] = k + 1;
        }
        const LvN q2 = q * 2u;
        for (;;) {
            LvOctMem W(np * 20);
            for (unsigned k = 0; k < np; ++k) {
                sha.init();
                sha.step(S, 20);
                sha.finish();
                lvdl::incrementSeed(S, 20);
                // The first hash lands in the last, least significant 20 octets. For 1024 bits, np
                // = 7 gives 1120 bits, which the next step cuts to 1023 before adding 2^1023.
                std::memcpy((LvOctet*)W + 20 * (np - 1 - k), sha.getHashPtr(), 20);
            }
            const LvN X = pTop + LvN(W, W.count(), 0) % pTop;
            const LvN p = X - X % q2 + 1u;
            // Taking off X % q2 can push p below 2^(pBits - 1). Such a candidate is dropped
            // without a primality test but still counted, since counter tells validation() how
            // many groups of hashes to pass over.
            if (p.bits() == pBits && rabinMillerTest(p, pBases.data(), 50)) {
                finish(p, q);
                return;
            }
            counter += 1u;
            if (interrupt) {
                const int r = interrupt(ctx);
                if (r != 0) {
                    // poll() is not used here because the domain is changed before the throw: the
                    // generator goes, and the group is rebuilt on the last candidate without the
                    // prime flag.
                    delete gen;
                    gen = nullptr;
                    gfp = LvMultiplicativeModulusGroup(p, 0);
                    setGroup(&gfp);
                    LV_THROW_ARGS(LvInterruptException, (r), "function terminated by user or application",
                                  "void LvGFpKeyDomain::generateGFpKeyDomain_Fips186_2(LvOctet*, unsigned, unsigned, "
                                  "int (*)(void*), void*)");
                }
            }
            // counter has already been raised, so with a limit of 4096 the candidates 0 to 4095
            // are tried before the search moves to a new q.
            if (!(counter < limit)) break;
        }
    }
}

namespace {

struct LevelRow {
    int level;
    int qBits;
    int pBits;
};
const LevelRow kLevels[] = {{256, 512, 15360}, {192, 384, 7680}, {128, 256, 3072}, {112, 224, 2048}, {80, 160, 1024}};

}  // namespace

void LvGFpKeyDomain::generateGFpKeyDomain_Fips186_3(LvOctet* s, int seedBits, int qBits, int pBits, LvHash* hash,
                                                    int (*interrupt)(void*), void* ctx) {
    (void)interrupt;
    (void)ctx;
    // The method returns nothing, so a refusal is visible only in the operation status and its
    // text; callers have to read them.
    auto refuse = [this](const char* text) {
        setOperationStatus(LV_OPERATION_STATUS_FAILED);
        setOperationStatusStr(LvConvASCII(text));
    };
    if (!hash || !s || seedBits <= 0 || qBits < 2 || pBits < 2 || pBits > (int)LV_MODULUS_MAX_BITS ||
        qBits >= pBits) {
        refuse("Domain size is out of range.");
        return;
    }
    const int outlen = 8 * (int)hash->getHashOctets();
    if (securityOptions() & LV_SECURITY_OPTION_CHECK_IF_SHALL_IS_FULFILLED) {
        if (seedBits < qBits) {
            refuse("CheckIfShallIsFulfilled option is enabled: seedBits shall be at least equal to qBits for domain "
                   "generation process.");
            return;
        }
        if (outlen < qBits) {
            refuse("CheckIfShallIsFulfilled option is enabled: hash function output shall be at least equal to qBits "
                   "for domain generation process.");
            return;
        }
    }
    if (securityLevel() != 0) {
        for (const LevelRow& row : kLevels) {
            if (securityLevel() > row.level && (qBits < row.qBits || pBits < row.pBits)) {
                refuse("Domain size is too small for this security level.");
                return;
            }
        }
    }
    if (standards() & LV_STANDARD_FIPS) {
        const int remembered = hash->standards();
        // The FIPS flag is set on the caller's hash just for this question and put back before the
        // answer is acted on, so a refusal leaves its settings unchanged too.
        hash->setStandards(remembered | LV_STANDARD_FIPS);
        const bool approved = hash->checkRquirements();
        hash->setStandards(remembered);
        if (!approved) {
            refuse("Hash function is not approved by NIST.");
            return;
        }
        if (qBits != 160 && qBits != 224 && qBits != 256) {
            refuse("Fips standard is enabled: qBits must be equal to 160, 224 or 256 for domain generation process. "
                   "Check FIPS 186-3 A.1.1.2 (1).");
            return;
        }
        if (qBits == 160 && pBits != 1024) {
            refuse("Fips standard is enabled: pBits must be equal to 1024 when qBits is 160 for domain generation "
                   "process. Check FIPS 186-3 A.1.1.2 (1).");
            return;
        }
        if (qBits == 224 && pBits != 2048) {
            refuse("Fips standard is enabled: pBits must be equal to 2048 when qBits is 224 for domain generation "
                   "process. Check FIPS 186-3 A.1.1.2 (1).");
            return;
        }
        if (qBits == 256 && pBits != 2048 && pBits != 3072) {
            refuse("Fips standard is enabled: pBits must be equal to 2048 or 3072 when qBits is 256 for domain "
                   "generation process. Check FIPS 186-3 A.1.1.2 (1).");
            return;
        }
    }
    const unsigned T = pBits <= 1024 ? 40 : pBits <= 2048 ? 56 : pBits <= 3072 ? 64 : pBits <= 7680 ? 96 : 128;
    // The number of Rabin-Miller bases is the value for the size of p, capped at a quarter of q's
    // bits: 256 and 3072 bits give 64, while 160 and 3072 bits give 40.
    const unsigned r = (unsigned)qBits / 4 < T ? (unsigned)qBits / 4 : T;
    const unsigned seedOctets = ((unsigned)seedBits + 7) / 8;
    LvRbgDss31 rbg;
    rbg.setOsEntropy(false);
    rbg.init(s, seedOctets);  // fewer than 20 octets raise LvBadKeyLengthException here
    std::vector<LvN> qBases(r), pBases(r);
    for (unsigned i = 0; i < r; ++i) {
        qBases[i].random((unsigned)qBits, &rbg);
        if (qBases[i] == 0u) qBases[i] = i + 1;
        pBases[i].random((unsigned)pBits, &rbg);
        if (pBases[i] == 0u) pBases[i] = i + 1;
    }
    // This limit holds even when the option checked further up is off.
    if (seedBits < qBits) {
        refuse("Seed is too small. Check FIPS 186-3 A.1.1.2 (2).");
        return;
    }
    // Rounded up: 2048 bits from a 256-bit hash take n = 8, while 1024 bits from a 160-bit hash
    // take 7 and leave 96 bits to be cut off by the reduction modulo pTop.
    const unsigned n = ((unsigned)pBits + (unsigned)outlen - 1) / (unsigned)outlen;
    const unsigned h = hash->getHashOctets();
    const LvN qTop = LvN(1u, 1) << (unsigned)(qBits - 1);
    const LvN pTop = LvN(1u, 1) << (unsigned)(pBits - 1);
    std::vector<LvOctet> arg(seedOctets);
    LvOctMem W(n * h);
    for (unsigned candidates = 0; candidates < kMaxQCandidates; ++candidates) {
        // s is raised in place before it is hashed, so the first q comes from the caller's seed
        // plus one. On success the caller's buffer holds the seed that gave q.
        lvdl::incrementSeed(s, seedOctets);
        hash->init();
        hash->step(s, seedOctets);
        hash->finish();
        LvN U = LvN(hash->getHashPtr(), h, 0) % qTop;
        // qTop is even and U lies below it, so an even U is at most qTop - 2 and adding 1 cannot
        // carry into the top bit. q is odd and keeps qBits bits.
        if (U.isEven()) U += 1u;
        const LvN q = qTop + U;
        if (!rabinMillerTest(q, qBases.data(), r)) continue;
        const LvN q2 = q * 2u;
        unsigned long long offset = 0;
        for (unsigned c = 0; c < 4u * (unsigned)pBits; ++c) {
            for (unsigned j = 1; j <= n; ++j) {
                // Offsets are added to a copy, so s remains the seed of this q. j starts at 1
                // because the hash of s itself went into q: with n = 8 the first candidate uses s
                // + 1 to s + 8, the second s + 9 to s + 16.
                std::memcpy(arg.data(), s, seedOctets);
                lvdl::addToSeed(arg.data(), seedOctets, offset + j);
                hash->init();
                hash->step(arg.data(), seedOctets);
                hash->finish();
                std::memcpy((LvOctet*)W + h * (n - j), hash->getHashPtr(), h);
            }
            const LvN X = pTop + LvN(W, W.count(), 0) % pTop;
            const LvN p = X - X % q2 + 1u;
            if (p > pTop && rabinMillerTest(p, pBases.data(), r)) {
                finish(p, q);
                setOperationStatus(LV_OPERATION_STATUS_OK);
                setOperationStatusStr(LvConvASCII("DSA domain generated."));
                return;
            }
            // The offset moves on for candidates that were too small as well as for composite
            // ones, so each candidate gets its own range of offsets.
            offset += n;
        }
    }
    refuse("No domain found for this seed.");
}
